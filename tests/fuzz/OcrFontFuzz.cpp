// OCR font files: any file loads or is refused with a reason and the font unchanged. A
// loaded font is written as version 1 when code page 1252 holds every label (each
// character as the page's byte, and those bytes not readable as other UTF-8 text), as
// version 2 (UTF-8) otherwise; a file already in that format is written back as the same
// bytes, any other reads back from what was written with the same labels and glyphs.
// Input: one control byte (bit 0: put the right checksum at the end, so the fuzzer gets
// past it; bits 1-2: font kind), then the file.
#include <QString>
#include <QUtf8StringView>

#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "core/AnsiText.h"
#include "vision/OcrFont.h"

namespace {

unsigned U16(const std::vector<unsigned char>& b, size_t at) { return unsigned(b[at]) | (unsigned(b[at + 1]) << 8); }

// The labels' bytes as they stand in a file that loaded (so its layout is sound).
std::vector<std::string> RawLabels(const std::vector<unsigned char>& file) {
  std::vector<std::string> labels;
  const unsigned count = unsigned(file[16]) | (unsigned(file[17]) << 8) | (unsigned(file[18]) << 16) |
                         (unsigned(file[19]) << 24);
  size_t pos = 20;
  for (unsigned i = 0; i < count; ++i) {
    const unsigned length = U16(file, pos);
    labels.emplace_back(reinterpret_cast<const char*>(file.data() + pos + 2), length);
    pos += 2 + length;
    pos += 4 + size_t(U16(file, pos)) * U16(file, pos + 2);
  }
  return labels;
}

// The label as version 1 holds it, character by character in the page; false when one is
// beyond the page or the bytes would read back as other text.
bool PageBytes(const std::string& label, std::string& bytes) {
  bytes.clear();
  const QString text = QString::fromUtf8(label.data(), qsizetype(label.size()));
  bool beyondAscii = false;
  for (const QChar c : text) {
    const int b = AnsiCharByte(c.unicode());
    if (b < 0) return false;
    beyondAscii = beyondAscii || b >= 0x80;
    bytes.push_back(char(b));
  }
  return !beyondAscii || !QUtf8StringView(bytes.data(), qsizetype(bytes.size())).isValidUtf8();
}

bool SameFont(const CProOcrFont& a, const CProOcrFont& b) {
  if (a.Count() != b.Count()) return false;
  for (int i = 0; i < a.Count(); ++i) {
    const cv::Mat& x = a.At(i)->image.Mat();
    const cv::Mat& y = b.At(i)->image.Mat();
    if (a.At(i)->label != b.At(i)->label || x.size() != y.size() || cv::countNonZero(x != y) != 0) return false;
  }
  return true;
}

}  // namespace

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
  QFile::remove(path);
  for (int i = 0; i < font.Count(); ++i) {
    const CProOcrFont::Entry* e = font.At(i);
    if (!e || e->label.empty() || e->image.Mat().empty()) zvfuzz::Fail("OcrFont", "loaded entry is empty");
  }

  // The format the labels call for, and whether the file is in it.
  std::vector<std::string> pageLabels(size_t(font.Count()));
  bool versionOne = true;
  for (int i = 0; i < font.Count() && versionOne; ++i) versionOne = PageBytes(font.At(i)->label, pageLabels[size_t(i)]);
  const unsigned version = versionOne ? 1 : 2;
  const std::vector<std::string> raw = RawLabels(file);
  bool inFormat = file[8] == version && raw.size() == size_t(font.Count());
  for (int i = 0; inFormat && i < font.Count(); ++i)
    inFormat = raw[size_t(i)] == (versionOne ? pageLabels[size_t(i)] : font.At(i)->label);

  const std::vector<unsigned char> written = font.Serialize();
  if (written.size() < 20 || written[8] != version || written[9] != 0 || written[10] != 0 || written[11] != 0)
    zvfuzz::Fail("OcrFont", "loaded font is not written in the version its labels call for");
  if (inFormat && written != file) zvfuzz::Fail("OcrFont", "a font in the format its labels call for is not written back as the same bytes");
  CProOcrFont again(kind);
  std::string error;
  if (!again.Deserialize(written, error)) zvfuzz::Fail("OcrFont", "a written font does not load");
  if (!SameFont(font, again)) zvfuzz::Fail("OcrFont", "a written font reads back with other labels or glyphs");
  if (again.Serialize() != written) zvfuzz::Fail("OcrFont", "a written font is not written again as the same bytes");
  return 0;
}
