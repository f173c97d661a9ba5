#pragma once
// How an external code reader's bytes become lines and log text. A reader sends each
// read as a line of any bytes ended by the delimiter character; the delimiter stays at
// the end of the line text and a NUL byte is stored as '@'. A line that grows past
// kMaxLineLength without its delimiter is dropped together with everything up to the
// next delimiter, and reported once, so a reader that never sends its delimiter cannot
// make the buffer grow without bound.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdint>

class CExternalLineBuffer {
 public:
  static constexpr int kInitialSize = 512;
  static constexpr int kMaxLineLength = 64 * 1024;

  CExternalLineBuffer() { m_line.reserve(kInitialSize); }

  // Adds received bytes. Every line ended by the delimiter is appended to lines; when a
  // line grew too long, overlong is increased once for that line.
  void Add(const uint8_t* data, int length, int delimiter, QStringList& lines, int& overlong);

  // Bytes of the line not yet ended.
  int PendingCount() const { return int(m_line.size()); }
  bool IsDiscarding() const { return m_discarding; }

 private:
  QByteArray m_line;
  bool m_discarding = false;
};

// The receive log of one chunk: "Camera %d: %d bytes received", then rows of ten bytes,
// "\n[<text>] <hex>", where the text column shows each byte ('.' for a control
// character) and the hex column each byte as two hexadecimal digits and a blank; a last
// short row is padded with blanks to ten text columns.
QString FormatReceiveLog(int cameraNumber, const uint8_t* data, int length);

// Each character's code (0..255) as two hexadecimal digits followed by a blank.
QString HexDump(const QString& text);
