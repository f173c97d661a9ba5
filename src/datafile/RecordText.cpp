#include "RecordText.h"

#include <mutex>

#include "core/DebugTrace.h"
#include "core/EightBitText.h"

namespace {
// The platform's 8-bit page, in which the program's own files are held (core/AnsiText.h).
constexpr int kPlatformPage = 1252;

std::mutex g_loadedMutex;
std::optional<CRecordText> g_loaded;  // none until a data file's front sets it
}  // namespace

CRecordText::CRecordText(int codePage) {
  CCodePage page(codePage);
  if (page.GetKind() == CCodePage::SingleByte) m_page = page;
}

void CRecordText::ToBytes(QStringView chars, QByteArray& out) const {
  if (!m_page) {
    EightBitText(chars, out);
    return;
  }
  out.resize(chars.size());
  char* p = out.data();
  for (const QChar c : chars) *p++ = ToByte(c.unicode());
}

void CRecordText::ToBytes(QStringView chars, std::string& out) const {
  out.resize(size_t(chars.size()));
  char* p = out.data();
  for (const QChar c : chars) *p++ = ToByte(c.unicode());
}

QByteArray CRecordText::ToBytes(QStringView chars) const {
  QByteArray out;
  ToBytes(chars, out);
  return out;
}

QString CRecordText::ToChars(QByteArrayView bytes) const {
  QString out(bytes.size(), Qt::Uninitialized);
  QChar* p = out.data();
  for (const char b : bytes) *p++ = QChar(ToChar(uint8_t(b)));
  return out;
}

QString CRecordText::ToChars(QStringView wide) const {
  QString out(wide.size(), Qt::Uninitialized);
  QChar* p = out.data();
  for (const QChar c : wide) *p++ = c.unicode() < 256 ? QChar(ToChar(uint8_t(c.unicode()))) : c;
  return out;
}

QString CRecordText::ToWide(QStringView chars) const {
  QString out(chars.size(), Qt::Uninitialized);
  QChar* p = out.data();
  for (const QChar q : chars) {
    const char16_t c = q.unicode();
    if (!m_page) {
      *p++ = QChar(uint8_t(ToByte(c)));
      continue;
    }
    const int b = m_page->CharByte(c);
    *p++ = b >= 0 ? QChar(char16_t(b)) : QChar(CCodePage::kUnmapped);
  }
  return out;
}

namespace {
// The byte of one character of text made wide: below 256 its own value; above, its byte
// in the page, -1 when the page (or a file without one) cannot hold it.
int WideByte(const std::optional<CCodePage>& page, char16_t c) {
  if (c < 256) return c;
  return page ? page->CharByte(c) : -1;
}

// The text's bytes (byteOf gives each character's, -1 for none); none when a character
// has no byte.
template <typename ByteOf>
std::optional<QByteArray> AllBytes(QStringView text, ByteOf byteOf) {
  QByteArray out(text.size(), Qt::Uninitialized);
  char* p = out.data();
  for (const QChar q : text) {
    const int b = byteOf(q.unicode());
    if (b < 0) return std::nullopt;
    *p++ = char(b);
  }
  return out;
}
}  // namespace

QByteArray CRecordText::WideBytes(QStringView wide) const {
  QByteArray out(wide.size(), Qt::Uninitialized);
  char* p = out.data();
  for (const QChar q : wide) {
    const int b = WideByte(m_page, q.unicode());
    *p++ = b >= 0 ? char(b) : '*';
  }
  return out;
}

std::optional<QByteArray> CRecordText::KeyBytes(QStringView typed) const {
  if (!m_page) return ToBytes(typed);
  return AllBytes(typed, [this](char16_t c) { return m_page->CharByte(c); });
}

std::optional<QByteArray> CRecordText::ReadKeyBytes(QStringView wide) const {
  if (!m_page) return WideBytes(wide);
  return AllBytes(wide, [this](char16_t c) { return WideByte(m_page, c); });
}

bool CRecordText::SameRead(QStringView a, QStringView b) const {
  if (a.size() != b.size()) return false;
  for (qsizetype i = 0; i < a.size(); ++i) {
    const char16_t x = a[i].unicode(), y = b[i].unicode();
    if (x == y) continue;
    const int bx = WideByte(m_page, x);
    if (bx < 0 || bx != WideByte(m_page, y)) return false;
  }
  return true;
}

QByteArray CRecordText::TraceText(QStringView wide) const { return ZvTraceText(ToChars(wide)); }

QString CRecordText::QuotedText(QStringView wide) const { return ZvQuotedText(ToChars(wide)); }

void CRecordText::LogBytes(QStringView wide, QByteArray& out) const {
  out.resize(wide.size());
  char* p = out.data();
  for (const QChar q : wide) {
    const char16_t c = q.unicode();
    const int b = c < 256 || !m_page ? -1 : m_page->CharByte(c);
    *p++ = b >= 0 ? char(b) : LogTextByte(c);
  }
}

QByteArray CRecordText::LogBytes(QStringView wide) const {
  QByteArray out;
  LogBytes(wide, out);
  return out;
}

CRecordText CRecordText::WithoutDataFile() {
  // Never destroyed: a data-file front that goes at the program's end may still ask.
  static const CRecordText* const platform = new CRecordText(kPlatformPage);
  return *platform;
}

CRecordText CRecordText::Loaded() {
  std::lock_guard<std::mutex> lock(g_loadedMutex);
  return g_loaded ? *g_loaded : WithoutDataFile();
}

void CRecordText::SetLoaded(const CRecordText& text) {
  std::lock_guard<std::mutex> lock(g_loadedMutex);
  g_loaded = text;
}
