// The 8-bit text of the logs and the record server's lines: the program's own texts in
// code page 1252, records' and reads' 8-bit text made wide as the bytes they came from.
#include <gtest/gtest.h>

#include <QString>

#include "core/AnsiText.h"
#include "core/EightBitText.h"

// A record's or a read's 8-bit text made wide (every byte its own character) comes back
// as its bytes: the C1 range a 1252 data file fills with € œ „ … included.
TEST(LogText, EveryByteMadeWideComesBackAsItself) {
  for (int b = 0; b < 256; ++b) {
    SCOPED_TRACE(b);
    EXPECT_EQ(LogText(QString(QChar(char16_t(b)))), QByteArray(1, char(b)));
  }
}

// The program's own texts read from its 1252 files (Settings.ini's machine id, the
// operators of ZVSystem.cfg) are written as the bytes those files hold.
TEST(LogText, EveryByteOfTheProgramsOwnFilesComesBackAsItself) {
  for (int b = 0; b < 256; ++b) {
    SCOPED_TRACE(b);
    const QByteArray byte(1, char(b));
    EXPECT_EQ(LogText(AnsiToChars(byte)), byte);
  }
}

TEST(LogText, OwnTextsAreWrittenInCodePage1252AndWhatItCannotHoldAsAStar) {
  struct Case {
    const char* utf8;
    QByteArray bytes;
  };
  const Case cases[] = {
      {"Ligne 5 \xE2\x80\x93 S\xC3\xBC" "d", "Ligne 5 \x96 S\xFC" "d"},
      {"Ma\xC3\xAB" "lle L\xC5\x93illet", "Ma\xEBlle L\x9Cillet"},
      {"\xE2\x82\xAC \xE2\x80\x9E" "a\xE2\x80\x9C \xE2\x80\x94 \xE2\x84\xA2", "\x80 \x84" "a\x93 \x97 \x99"},
      {"\xC5\x81ukasz", "*ukasz"},                    // Ł: not in 1252
      {"\xCE\xA9 \xD0\x96", "* *"},                    // Greek and Cyrillic letters
      {"box \xF0\x9F\x93\xA6", "box **"},             // beyond the 16-bit range: two halves
      {"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.utf8);
    EXPECT_EQ(LogText(QString::fromUtf8(c.utf8)), c.bytes);
  }
}
