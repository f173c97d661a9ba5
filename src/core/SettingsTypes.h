#pragma once
// Small value types shared by the sections of the settings file.
#include <QString>

#include "IniFile.h"  // ZvColorRef, ZvColorRgb

// A serial configuration text ("115200,8,N,1,N") decoded into the codes of the serial
// port family: parity 0 none, 1 odd, 2 even, 3 mark, 4 space; stop bits 0 one,
// 1 one and a half, 2 two; handshake 0 none, 1 hardware, 2 XON/XOFF.
struct CSerialConfig {
  int baudRate = 300;
  int dataBits = 8;
  int parity = 0;
  int stopBits = 0;
  int handshake = 0;
  bool operator==(const CSerialConfig& o) const = default;
};

// Decodes the five comma-separated tokens baud rate, data bits, parity, stop bits and
// handshake. Missing or unusable tokens give 300 baud, 8 data bits, no parity, one stop
// bit, no handshake. With sAlsoXonXoff, an "s" handshake also selects XON/XOFF.
CSerialConfig DecodeSerialConfig(const QString& text, bool sAlsoXonXoff);
