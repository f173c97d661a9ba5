// Data Matrix grid decoder: any codeword stream decodes into bytes or is refused without
// fault; any word with any erasures is either refused or corrected into a true Reed-Solomon
// codeword (its check symbols those of its data) with the errata it claims; any grid of
// any size decodes or is refused.
#include "FuzzSupport.h"
#include "vision/DataMatrixCodec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const std::vector<uint8_t> bytes(data, data + size);

  std::string text;
  ZvDmDecodeData(bytes, text);

  // Reed-Solomon: the first byte chooses the check symbol count, the second the erasures.
  const int ecc = 1 + data[0] % 64;
  if (int(size) - 2 > ecc && size - 2 <= 255) {
    std::vector<uint8_t> word(data + 2, data + size);
    std::vector<int> erasures;
    for (int i = 0; i < int(word.size()) && int(erasures.size()) < (data[1] % (ecc + 1)); i += 1 + data[1] % 5)
      erasures.push_back(i);
    const std::vector<uint8_t> before = word;
    const ZvDmRsOutcome o = ZvDmRsDecode(word, ecc, erasures);
    if (!o.ok && word != before) zvfuzz::Fail("DataMatrixCodec", "a refused word was changed");
    if (o.ok) {
      const std::vector<uint8_t> payload(word.begin(), word.end() - ecc);
      if (ZvDmRsEncode(payload, ecc) != word) zvfuzz::Fail("DataMatrixCodec", "corrected word is no codeword");
      int changed = 0;
      for (size_t i = 0; i < word.size(); ++i) changed += word[i] != before[i];
      if (o.spare() < 0 || changed > o.errors + o.erasures) zvfuzz::Fail("DataMatrixCodec", "errata miscounted");
    }
  }

  // A grid: the first byte picks the size, each later bit one module.
  const ZvDmSize& s = ZvDmSizes()[data[0] % ZvDmSizes().size()];
  std::vector<float> soft(size_t(s.rows) * size_t(s.cols), 0.f);
  for (size_t i = 0; i < soft.size() && i / 8 + 1 < size; ++i)
    soft[i] = (data[1 + i / 8] >> (i % 8)) & 1 ? 1.f : -1.f;
  ZvDmGridRead read;
  if (ZvDmDecodeGrid(soft, s, 4, read) && read.spare < 4) zvfuzz::Fail("DataMatrixCodec", "read below the reserve");
  return 0;
}
