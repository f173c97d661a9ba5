#pragma once
// The values of [Camera.External.Default] that external code readers use: the serial
// settings a new external camera starts with, the line delimiter (one character for
// every external camera), the trim set and the fail code.
#include <QString>

struct CExternalReaderSettings {
  QString portName = QStringLiteral("COM1");
  int baudRate = 115200;
  int dataBits = 8;
  int parity = 0;     // 0 none, 1 odd, 2 even, 3 mark, 4 space
  int stopBits = 0;   // 0 one, 1 one and a half, 2 two
  int handshake = 0;  // 0 none, 1 hardware, 2 XON/XOFF
  char lineDelimiter = 10;
  QString trimChars = QStringLiteral(" \r\n");  // characters trimmed from both ends of a read
  QString failCode;                             // the text a reader sends for a failed read
};
