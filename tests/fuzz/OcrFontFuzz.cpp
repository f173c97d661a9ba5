// OCR font files: any file loads or is refused with a reason and the font unchanged; a
// loaded font is written back as the same bytes.
// Input: one control byte (bit 0: put the right checksum at the end, so the fuzzer gets
// past it; bits 1-2: font kind), then the file.
#include <vector>

#include "FuzzSupport.h"
#include "vision/OcrFont.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  zvfuzz::EnsureApp();
  if (size < 1) return 0;
  const uint8_t control = data[0];
  std::vector<unsigned char> file(data + 1, data + size);
  if ((control & 1) && file.size() >= 4) {
    const unsigned crc = ProCrc32(file.data(), file.size() - 4);
    for (int i = 0; i < 4; ++i) file[file.size() - 4 + size_t(i)] = (unsigned char)(crc >> (8 * i));
  }
  const CProOcrFontKind kind = CProOcrFontKind(1 + ((control >> 1) & 3) % 3);
  const QString path = zvfuzz::ScratchPath("OcrFont", ".cfb");
  zvfuzz::WriteFile(path, file.data(), file.size());

  CProManager::SetLastErrorString("");
  CProOcrFont font(kind);
  font.Add("keep", cv::Mat(2, 3, CV_8UC1, cv::Scalar(255)));
  const std::vector<unsigned char> before = font.Serialize();
  if (!font.Load(path.toStdString())) {
    if (font.Serialize() != before) zvfuzz::Fail("OcrFont", "a refused file changed the font");
    if (CProManager::GetLastErrorString().empty()) zvfuzz::Fail("OcrFont", "a refused file gives no reason");
    QFile::remove(path);
    return 0;
  }
  for (int i = 0; i < font.Count(); ++i) {
    const CProOcrFont::Entry* e = font.At(i);
    if (!e || e->label.empty() || e->image.Mat().empty()) zvfuzz::Fail("OcrFont", "loaded entry is empty");
  }
  if (font.Serialize() != file) zvfuzz::Fail("OcrFont", "loaded font is not written back as the same bytes");
  QFile::remove(path);
  return 0;
}
