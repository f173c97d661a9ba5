// Packed bitmaps and .bmp files: any input is taken or refused; a taken bitmap's pixels
// can all be read, converted and written back without reading outside its block.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "FuzzSupport.h"
#include "ui/controls/DibData.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  zvfuzz::EnsureApp();
  // A .bmp file is a 14-byte file header in front of the packed bitmap.
  if (size >= 14 && data[0] == 'B' && data[1] == 'M') {
    data += 14;
    size -= 14;
  }
  CDibData dib;
  if (!dib.Attach(std::vector<uint8_t>(data, data + size))) {
    if (!dib.IsEmpty()) zvfuzz::Fail("DibData", "a refused bitmap is held");
    return 0;
  }
  const int w = dib.GetWidth();
  const int h = dib.GetHeight();
  if (w <= 0 || h <= 0) zvfuzz::Fail("DibData", "a held bitmap has no size");
  // Bounded work per input: large bitmaps are only sampled, at most 65,536 pixels. The
  // step stays in 64 bits: a bitmap may have up to 2^62 pixels, and its step cut to int
  // could be small (or not positive) and leave the loop running for hours.
  const int64_t pixels = int64_t(w) * h;
  const int64_t step = std::max<int64_t>(1, (pixels + 65535) / 65536);
  for (int64_t i = 0; i < pixels; i += step) {
    // Within the bitmap: x below its width and y below its height, both ints.
    const int x = int(i % w), y = int(i / w);
    dib.GetPixelIndex(x, y);
    dib.GetPixelRGB(x, y);
  }
  if (pixels <= 4096) {
    for (int bits : {1, 4, 8, 24}) dib.GetConvertedDIB(bits, true);
    const QString path = zvfuzz::ScratchPath("DibData", ".bmp");
    dib.SaveDIB(path, nullptr, true);
    QFile::remove(path);
  }
  return 0;
}
