#include "OcrFont.h"

#include <QChar>
#include <QSaveFile>
#include <QString>
#include <QUtf8StringView>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "core/AnsiText.h"
#include "core/InputFile.h"

namespace {
constexpr char kMagic[8] = {'Z', 'V', 'O', 'C', 'R', 'F', 'N', 'T'};
constexpr size_t kHeaderSize = 8 + 4 + 4 + 4;

void PutU16(std::vector<unsigned char>& out, unsigned v) {
  out.push_back(static_cast<unsigned char>(v & 0xff));
  out.push_back(static_cast<unsigned char>((v >> 8) & 0xff));
}
void PutU32(std::vector<unsigned char>& out, unsigned v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<unsigned char>((v >> (8 * i)) & 0xff));
}
unsigned GetU16(const unsigned char* p) { return unsigned(p[0]) | (unsigned(p[1]) << 8); }
unsigned GetU32(const unsigned char* p) {
  return unsigned(p[0]) | (unsigned(p[1]) << 8) | (unsigned(p[2]) << 16) | (unsigned(p[3]) << 24);
}
const char* KindName(unsigned kind) {
  switch (kind) {
    case PRO_FONT_BINARY: return "binary OCR font";
    case PRO_FONT_BINARY2: return "binary OCR font (second kind)";
    case PRO_FONT_GREY: return "logo font";
    default: return "unknown font kind";
  }
}
}  // namespace

bool ProUtf8Chars(const std::string& text, std::u32string& chars) {
  chars.clear();
  // ASCII (most labels, read at every glyph found) as it is; the rest through Qt's
  // decoder: overlong forms, surrogates and codes beyond Unicode are not UTF-8.
  if (std::all_of(text.begin(), text.end(), [](char b) { return (b & 0x80) == 0; })) {
    chars.assign(text.begin(), text.end());
    return true;
  }
  if (!QUtf8StringView(text.data(), qsizetype(text.size())).isValidUtf8()) return false;
  for (const uint c : QString::fromUtf8(text.data(), qsizetype(text.size())).toUcs4()) chars.push_back(char32_t(c));
  return true;
}

std::string ProCharUtf8(char32_t c) {
  if (c < 0x80) return std::string(1, char(c));
  if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = 0xFFFD;
  return QString::fromUcs4(&c, 1).toStdString();
}

bool CProOcrFont::CanHoldLabelChar(char32_t c) {
  // A read is 16-bit text with one character per glyph; U+FFFD is what a code page gives
  // for a character it has no byte for, and a read holding it would look like one.
  if (c > 0xFFFF || c == 0xFFFD) return false;
  const QChar q{char16_t(c)};
  // Not printed (controls, format characters, surrogates, private and unassigned codes)
  // or printed as nothing (blanks): no glyph shows them.
  if (!q.isPrint() || q.isSpace()) return false;
  const QChar::Category category = q.category();
  return category != QChar::Mark_NonSpacing && category != QChar::Mark_Enclosing;
}

std::string CProOcrFont::DescribeChar(char32_t c) {
  char code[16];
  std::snprintf(code, sizeof code, "U+%04X", unsigned(c));
  if (c > 0x10FFFF || !QChar::isPrint(c) || QChar::isSpace(c)) return code;
  return "\"" + ProCharUtf8(c) + "\" (" + code + ")";
}

unsigned ProCrc32(const unsigned char* data, size_t size) {
  static unsigned table[256];
  static bool init = [] {
    for (unsigned i = 0; i < 256; ++i) {
      unsigned c = i;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      table[i] = c;
    }
    return true;
  }();
  (void)init;
  unsigned crc = 0xFFFFFFFFu;
  for (size_t i = 0; i < size; ++i) crc = table[(crc ^ data[i]) & 0xff] ^ (crc >> 8);
  return crc ^ 0xFFFFFFFFu;
}

bool CProOcrFont::Add(const std::string& label, const cv::Mat& image) {
  std::u32string chars;
  if (label.empty() || int(label.size()) > kMaxLabel || !ProUtf8Chars(label, chars) || image.empty() ||
      image.cols > kMaxSide || image.rows > kMaxSide || Count() >= kMaxEntries)
    return false;
  Entry e;
  e.label = label;
  e.image.Assign(image);
  m_entries.push_back(std::move(e));
  return true;
}

bool CProOcrFont::Remove(int i) {
  if (i < 0 || i >= Count()) return false;
  m_entries.erase(m_entries.begin() + i);
  return true;
}

bool ProAnsiLabel(const std::string& label, std::string& bytes) {
  bytes.clear();
  if (std::all_of(label.begin(), label.end(), [](char b) { return (b & 0x80) == 0; })) {
    bytes = label;
    return true;
  }
  const QString text = QString::fromUtf8(label.data(), qsizetype(label.size()));
  if (!AnsiHolds(text)) return false;
  const QByteArray ansi = AnsiFromChars(text);
  // Version 1 reads a label that is UTF-8 as UTF-8: page bytes that happen to form it
  // ("Ã©" as 0xC3 0xA9) would come back as other text ("é"). Never so for one character.
  if (QUtf8StringView(ansi.constData(), ansi.size()).isValidUtf8()) return false;
  bytes.assign(ansi.constData(), size_t(ansi.size()));
  return true;
}

std::vector<unsigned char> CProOcrFont::Serialize() const {
  // Version 1, which every earlier version of the program reads, whenever it holds every
  // label as code page bytes; version 2 (UTF-8) only for a label beyond the page.
  std::vector<std::string> labels(m_entries.size());
  bool ansi = true;
  for (size_t i = 0; i < m_entries.size() && ansi; ++i) ansi = ProAnsiLabel(m_entries[i].label, labels[i]);
  if (!ansi)
    for (size_t i = 0; i < m_entries.size(); ++i) labels[i] = m_entries[i].label;
  std::vector<unsigned char> out(kMagic, kMagic + 8);
  PutU32(out, ansi ? 1 : kVersion);
  PutU32(out, unsigned(m_kind));
  PutU32(out, unsigned(m_entries.size()));
  for (size_t i = 0; i < m_entries.size(); ++i) {
    const std::string& label = labels[i];
    PutU16(out, unsigned(label.size()));
    out.insert(out.end(), label.begin(), label.end());
    const cv::Mat& m = m_entries[i].image.Mat();
    PutU16(out, unsigned(m.cols));
    PutU16(out, unsigned(m.rows));
    for (int y = 0; y < m.rows; ++y) out.insert(out.end(), m.ptr<unsigned char>(y), m.ptr<unsigned char>(y) + m.cols);
  }
  PutU32(out, ProCrc32(out.data(), out.size()));
  return out;
}

bool CProOcrFont::Deserialize(const std::vector<unsigned char>& bytes, std::string& error) {
  if (bytes.size() < kHeaderSize + 4) {
    error = "file too short for a font header";
    return false;
  }
  if (std::memcmp(bytes.data(), kMagic, 8) != 0) {
    error = "not a font file (bad magic)";
    return false;
  }
  const unsigned char* p = bytes.data();
  const unsigned version = GetU32(p + 8);
  const unsigned kind = GetU32(p + 12);
  const unsigned count = GetU32(p + 16);
  if (version < 1 || version > kVersion) {
    error = "unsupported font file version " + std::to_string(version);
    return false;
  }
  if (kind != unsigned(m_kind)) {
    error = std::string("font file holds a ") + KindName(kind) + ", expected a " + KindName(unsigned(m_kind));
    return false;
  }
  if (count > unsigned(kMaxEntries)) {
    error = "font file entry count " + std::to_string(count) + " out of range";
    return false;
  }
  const size_t end = bytes.size() - 4;  // the checksum follows the entries
  size_t pos = kHeaderSize;
  std::vector<Entry> entries;
  entries.reserve(count);
  for (unsigned i = 0; i < count; ++i) {
    const std::string where = "font entry " + std::to_string(i) + ": ";
    if (end - pos < 2) {
      error = where + "truncated";
      return false;
    }
    const unsigned labelLen = GetU16(p + pos);
    pos += 2;
    if (labelLen == 0 || labelLen > unsigned(kMaxLabel)) {
      error = where + "label length " + std::to_string(labelLen) + " out of range";
      return false;
    }
    if (end - pos < labelLen + 4) {
      error = where + "truncated";
      return false;
    }
    Entry e;
    e.label.assign(reinterpret_cast<const char*>(p + pos), labelLen);
    pos += labelLen;
    std::u32string chars;
    if (!ProUtf8Chars(e.label, chars)) {
      if (version != 1) {
        error = where + "the label is not UTF-8 text";
        return false;
      }
      // A version 1 label beyond ASCII that is not UTF-8: the program's own 8-bit text.
      e.label = AnsiToChars(QByteArrayView(e.label.data(), qsizetype(e.label.size()))).toStdString();
      if (e.label.size() > size_t(kMaxLabel)) {
        error = where + "the label is longer than " + std::to_string(kMaxLabel) + " bytes as UTF-8";
        return false;
      }
    }
    const unsigned w = GetU16(p + pos);
    const unsigned h = GetU16(p + pos + 2);
    pos += 4;
    if (w == 0 || h == 0 || w > unsigned(kMaxSide) || h > unsigned(kMaxSide)) {
      error = where + "size " + std::to_string(w) + "x" + std::to_string(h) + " out of range";
      return false;
    }
    if (end - pos < size_t(w) * h) {
      error = where + "truncated pixels";
      return false;
    }
    cv::Mat m(int(h), int(w), CV_8UC1, const_cast<unsigned char*>(p + pos));
    e.image.Assign(m);
    pos += size_t(w) * h;
    entries.push_back(std::move(e));
  }
  if (pos != end) {
    error = "font file length does not match its entries (" + std::to_string(end - pos) + " bytes left over)";
    return false;
  }
  if (ProCrc32(p, end) != GetU32(p + end)) {
    error = "font file checksum mismatch (corrupt file)";
    return false;
  }
  m_entries = std::move(entries);
  return true;
}

bool CProOcrFont::Save(const std::string& path) const {
  const std::vector<unsigned char> bytes = Serialize();
  QSaveFile f(QString::fromStdString(path));
  // Unbuffered, so that a short write shows in the write's own result.
  if (!f.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
    CProManager::SetLastErrorString("cannot write font file " + path + ": " + f.errorString().toStdString());
    return false;
  }
  const char* data = reinterpret_cast<const char*>(bytes.data());
  const qint64 size = qint64(bytes.size());
  qint64 written = 0;
  while (written < size) {
    const qint64 n = f.write(data + written, size - written);
    if (n <= 0) {
      const std::string why = f.errorString().toStdString();
      f.cancelWriting();
      CProManager::SetLastErrorString("cannot write font file " + path + ": " + why);
      return false;
    }
    written += n;
  }
  if (!f.commit()) {
    CProManager::SetLastErrorString("cannot write font file " + path + ": " + f.errorString().toStdString());
    return false;
  }
  return true;
}

bool CProOcrFont::Load(const std::string& path, std::string* why) {
  const auto fail = [&](const std::string& text) {
    CProManager::SetLastErrorString(text);
    if (why) *why = text;
    return false;
  };
  // Only a regular file of at most kMaxFileSize is read: a FIFO would hold the open for
  // ever and a device (a link to /dev/zero) would never end.
  QByteArray data;
  QString refusal;
  if (!ZvInputFile::ReadAll(QString::fromStdString(path), kMaxFileSize, data, &refusal))
    return fail("font file \"" + path + "\" " + refusal.toStdString());
  std::vector<unsigned char> bytes(data.begin(), data.end());
  std::string error;
  if (!Deserialize(bytes, error)) return fail("font file " + path + ": " + error);
  return true;
}
