#include "RecordText.h"

#include <mutex>

#include "core/EightBitText.h"

namespace {
std::mutex g_loadedMutex;
CRecordText g_loaded;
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

QByteArray CRecordText::KeyBytes(QStringView key) const {
  QByteArray out(key.size(), Qt::Uninitialized);
  char* p = out.data();
  for (const QChar q : key) {
    const char16_t c = q.unicode();
    const int b = m_page ? m_page->CharByte(c) : -1;
    *p++ = b >= 0 ? char(b) : c < 256 ? char(c) : '*';
  }
  return out;
}

CRecordText CRecordText::Loaded() {
  std::lock_guard<std::mutex> lock(g_loadedMutex);
  return g_loaded;
}

void CRecordText::SetLoaded(const CRecordText& text) {
  std::lock_guard<std::mutex> lock(g_loadedMutex);
  g_loaded = text;
}
