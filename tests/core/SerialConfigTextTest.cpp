// The five-field serial configuration text of the settings file.
#include <gtest/gtest.h>

#include "core/SerialConfigText.h"

TEST(SerialConfigText, DecodesEveryFieldByItsRule) {
  struct Case {
    const char* text;
    bool sAlsoXonXoff;
    SerialLineSettings expected;
  } cases[] = {
      {"115200,8,N,1,N", false, {115200, 8, 0, 0, 0}},
      {"9600,7,E,2,X", false, {9600, 7, 2, 2, 2}},
      {"4800,5,o,1.5,h", false, {4800, 5, 1, 1, 1}},
      {"19200,6,Mark,1,Hardware", false, {19200, 6, 3, 0, 1}},
      {"19200,8,space,2.0,xon", false, {19200, 8, 4, 2, 2}},
      {"", false, {300, 8, 0, 0, 0}},                    // absent configuration
      {"0,8,N,1,N", false, {300, 8, 0, 0, 0}},           // baud <= 0 becomes 300
      {"-1200,8,N,1,N", false, {300, 8, 0, 0, 0}},
      {"abc,8,N,1,N", false, {300, 8, 0, 0, 0}},
      {"38400baud,9,Q,3,Z", false, {38400, 8, 0, 0, 0}},  // leading number; others fall back
      {"57600,4,n,1.25,n", false, {57600, 8, 0, 0, 0}},
      {" 2400 , 7 , e , 2 , x ", false, {2400, 7, 2, 2, 2}},  // blanks around fields
      {"1200,7,E", false, {1200, 7, 2, 0, 0}},               // missing fields take fallbacks
      {"9600,8,N,1,S", false, {9600, 8, 0, 0, 0}},           // "s" is no handshake here...
      {"9600,8,N,1,S", true, {9600, 8, 0, 0, 2}},            // ...but XON/XOFF for external readers
      {"99999999999,8,N,1,N", false, {2147483647, 8, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    const SerialLineSettings s = ParseSerialConfigText(QString::fromLatin1(c.text), c.sAlsoXonXoff);
    EXPECT_EQ(s.baudRate, c.expected.baudRate) << c.text;
    EXPECT_EQ(s.dataBits, c.expected.dataBits) << c.text;
    EXPECT_EQ(s.parity, c.expected.parity) << c.text;
    EXPECT_EQ(s.stopBits, c.expected.stopBits) << c.text;
    EXPECT_EQ(s.handshake, c.expected.handshake) << c.text;
  }
}

TEST(SerialConfigText, WritesFiveFieldsThatReadBackTheSame) {
  struct Case {
    SerialLineSettings settings;
    const char* text;
  } cases[] = {
      {{115200, 8, 0, 0, 0}, "115200,8,N,1,N"},
      {{9600, 7, 2, 2, 2}, "9600,7,E,2,X"},
      {{4800, 5, 1, 1, 1}, "4800,5,O,1.5,H"},
      {{300, 6, 3, 0, 0}, "300,6,M,1,N"},
      {{1200, 8, 4, 2, 1}, "1200,8,S,2,H"},
      {{9600, 3, 9, 7, 5}, "9600,8,N,1,N"},  // codes out of range: fallbacks
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FormatSerialConfigText(c.settings), QString::fromLatin1(c.text));
    SerialLineSettings normalised = ParseSerialConfigText(QString::fromLatin1(c.text));
    EXPECT_EQ(ParseSerialConfigText(FormatSerialConfigText(normalised)), normalised) << c.text;
  }
}
