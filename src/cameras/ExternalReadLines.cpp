#include "ExternalReadLines.h"

void CExternalLineBuffer::Add(const uint8_t* data, int length, int delimiter, QStringList& lines, int& overlong) {
  for (int i = 0; i < length; ++i) {
    uint8_t byte = data[i];
    if (byte == 0) byte = '@';
    const bool ends = int(byte) == delimiter;
    if (m_discarding) {
      if (ends) m_discarding = false;
      continue;
    }
    m_line.append(char(byte));
    if (ends) {
      lines.append(QString::fromLatin1(m_line));
      m_line.clear();
    } else if (m_line.size() >= kMaxLineLength) {
      ++overlong;
      m_line.clear();
      m_discarding = true;
    }
  }
}

QString FormatReceiveLog(int cameraNumber, const uint8_t* data, int length) {
  QString out = QString::asprintf("Camera %d: %d bytes received", cameraNumber, length);
  QString text, hex;
  int inRow = 0;
  for (int i = 0; i < length; ++i) {
    const uint8_t b = data[i];
    text += (b < 0x20 || b == 0x7F) ? QChar('.') : QChar(char16_t(b));
    hex += QString::asprintf("%02X ", b);
    if (++inRow == 10) {
      out += QStringLiteral("\n[") + text + QStringLiteral("] ") + hex;
      text.clear();
      hex.clear();
      inRow = 0;
    }
  }
  if (inRow > 0) out += QStringLiteral("\n[") + text + QString(10 - inRow, QChar(' ')) + QStringLiteral("] ") + hex;
  return out;
}

QString HexDump(const QString& text) {
  QString out;
  for (QChar c : text) out += QString::asprintf("%02X ", unsigned(c.unicode() & 0xFF));
  return out;
}
