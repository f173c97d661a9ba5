#pragma once
// The serial configuration text of the settings file: five comma-separated fields,
// baud rate, data bits, parity, stop bits and handshake ("115200,8,N,1,N"). The decoded
// values are the codes of the serial port family (CSerialPort).
#include <QString>

struct SerialLineSettings {
  int baudRate = 300;
  int dataBits = 8;
  int parity = 0;     // 0 none, 1 odd, 2 even, 3 mark, 4 space
  int stopBits = 0;   // 0 one, 1 one and a half, 2 two
  int handshake = 0;  // 0 none, 1 hardware, 2 XON/XOFF

  bool operator==(const SerialLineSettings&) const = default;
};

// Decodes the text; every field that is missing or unreadable takes its fallback, so
// an empty text gives 300 baud, 8 data bits, no parity, one stop bit, no handshake.
// With sAlsoXonXoff a handshake field starting with "s" also selects XON/XOFF.
SerialLineSettings ParseSerialConfigText(const QString& text, bool sAlsoXonXoff = false);

// Writes the five fields: "115200,8,N,1,N"; parity N/O/E/M/S, stop bits 1/1.5/2,
// handshake N/H/X. Codes out of range are written as their fallbacks (N, 1, N).
QString FormatSerialConfigText(const SerialLineSettings& settings);
