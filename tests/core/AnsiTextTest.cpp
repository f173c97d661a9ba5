#include <gtest/gtest.h>

#include <iconv.h>

#include "core/AnsiText.h"
#include "core/TextUtil.h"

namespace {
// The character the C library's own CP1252 table gives a byte; -1 where the page leaves
// the byte undefined.
int LibraryChar(unsigned char byte) {
  iconv_t cd = iconv_open("UTF-16LE", "CP1252");
  if (cd == iconv_t(-1)) return -2;
  char in[1] = {char(byte)};
  unsigned char out[4] = {};
  char* inp = in;
  char* outp = reinterpret_cast<char*>(out);
  size_t inLeft = 1, outLeft = sizeof out;
  const size_t r = iconv(cd, &inp, &inLeft, &outp, &outLeft);
  iconv_close(cd);
  if (r == size_t(-1) || outLeft != 2) return -1;
  return out[0] | (out[1] << 8);
}

// Every byte reads as the character the page gives it (the five bytes the page leaves
// undefined as the control character of their own value) and writes back as itself.
TEST(AnsiText, EveryByteReadsAsItsCharacterAndWritesBackAsItself) {
  ASSERT_NE(LibraryChar('A'), -2) << "the C library has no CP1252 table";
  QByteArray all;
  for (int b = 0; b < 256; ++b) {
    SCOPED_TRACE(b);
    const bool undefined = b == 0x81 || b == 0x8D || b == 0x8F || b == 0x90 || b == 0x9D;
    const int library = LibraryChar(uchar(b));
    EXPECT_EQ(library < 0, undefined);
    const char16_t c = AnsiByteChar(uchar(b));
    EXPECT_EQ(int(c), undefined ? b : library);
    EXPECT_EQ(AnsiCharByte(c), b);
    all += char(b);
  }
  const QString chars = AnsiToChars(all);
  ASSERT_EQ(chars.size(), 256);
  EXPECT_EQ(AnsiFromChars(chars), all);
  EXPECT_TRUE(AnsiHolds(chars));
  EXPECT_EQ(ToFileText(FromFileText(all)), all);
}

// A character the page holds is its byte; any other one is the substitute, and the first
// of them is found.
TEST(AnsiText, HeldAndUnheldCharacters) {
  const struct {
    const char16_t* text;
    QByteArray bytes;  // with the substitute "?"
    qsizetype firstUnheld;
  } cases[] = {
      {u"Montant (\u20AC)", "Montant (\x80)", -1},
      {u"Tourn\u00E9e C\u0153ur", "Tourn\xE9" "e C\x9Cur", -1},
      {u"Ligne 5 \u2013 S\u00FCd", "Ligne 5 \x96 S\xFC" "d", -1},
      {u"Ma\u00EBlle L\u0153illet", "Ma\xEBlle L\x9Cillet", -1},
      {u"\u201EQuote\u201C \u2019 \u2014 \u0152 \u0178 \u017D \u02DC \u2122", "\x84Quote\x93 \x92 \x97 \x8C \x9F \x8E \x98 \x99",
       -1},
      {u"\u0081\u008D\u008F\u0090\u009D", "\x81\x8D\x8F\x90\x9D", -1},
      {u"\u0080", "?", 0},                      // the byte 0x80 made wide: the page's 0x80 is the euro sign
      {u"a\u0085b", "a?b", 1},                  // another C1 control: its byte is the ellipsis
      {u"\u0141ukasz", "?ukasz", 0},            // Polish L with stroke: Central European only
      {u"x \u03A9", "x ?", 2},                  // Greek
      {u"\u2713", "?", 0},
      {u"\u0100", "?", 0},
      {u"a\U0001F600", "a??", 1},               // each half of a surrogate pair
  };
  for (const auto& c : cases) {
    const QString text = QString::fromUtf16(c.text);
    SCOPED_TRACE(text.toStdString());
    EXPECT_EQ(AnsiFromChars(text), c.bytes);
    EXPECT_EQ(AnsiFirstUnheld(text), c.firstUnheld);
    EXPECT_EQ(IsFileText(text), c.firstUnheld < 0);
    if (c.firstUnheld < 0) {
      EXPECT_EQ(AnsiToChars(c.bytes), text);
      EXPECT_TRUE(FileTextRefusal(text).isEmpty());
    } else {
      // The refusal names the whole text and the character the page has no room for.
      const QString refusal = FileTextRefusal(text);
      const QString unheld = text.mid(c.firstUnheld, text.at(c.firstUnheld).isHighSurrogate() ? 2 : 1);
      EXPECT_TRUE(refusal.contains(QLatin1Char('"') + text + QLatin1Char('"'))) << refusal.toStdString();
      EXPECT_TRUE(refusal.contains(QStringLiteral("code page 1252 has no room for \"%1\"").arg(unheld)))
          << refusal.toStdString();
    }
  }
  EXPECT_EQ(AnsiFromChars(u"\u0141", '*'), "*");
}

// Text made wide from bytes (one character per byte) and the file text of the same bytes
// turn into each other; a typed character above 255 keeps its place.
TEST(AnsiText, BytesMadeWideAndFileText) {
  const struct {
    const char16_t* wide;
    const char16_t* fileText;
  } cases[] = {
      {u"Montant (\u0080)", u"Montant (\u20AC)"},
      {u"C\u009Cur \u0096 \u00E9", u"C\u0153ur \u2013 \u00E9"},
      {u"\u0081\u008D\u008F\u0090\u009D", u"\u0081\u008D\u008F\u0090\u009D"},
      {u"ASCII 0-9", u"ASCII 0-9"},
  };
  for (const auto& c : cases) {
    const QString wide = QString::fromUtf16(c.wide), fileText = QString::fromUtf16(c.fileText);
    SCOPED_TRACE(fileText.toStdString());
    EXPECT_EQ(FileTextOfBytes(wide), fileText);
    EXPECT_EQ(BytesOfFileText(fileText), wide);
    EXPECT_EQ(ToFileText(FileTextOfBytes(wide)), wide.toLatin1()) << "the same bytes as the text made wide";
  }
  // Every byte, both ways.
  QString allWide;
  for (int b = 0; b < 256; ++b) allWide += QChar(char16_t(b));
  EXPECT_EQ(BytesOfFileText(FileTextOfBytes(allWide)), allWide);
  // A typed euro sign (above 255) is no byte made wide: it stays, and is written as 0x80.
  EXPECT_EQ(FileTextOfBytes(u"\u20AC \u0141"), QString::fromUtf16(u"\u20AC \u0141"));
  // As bytes it is 0x80. A character the page has no byte for stays itself, never "?",
  // which a read may hold (an OCR read's unread character) and would then be equal to.
  EXPECT_EQ(BytesOfFileText(QString::fromUtf16(u"\u20AC \u0141?")), QString::fromUtf16(u"\u0080 \u0141?"));
  // Bytes made wide (a read) are bytes already: they come back as they are, the same text.
  const QString read = QString::fromUtf16(u"K\u0080\u009C\u0081\u00E9");
  const QString asBytes = BytesOfFileText(read);
  EXPECT_EQ(asBytes, read);
  EXPECT_TRUE(asBytes.isSharedWith(read)) << "no copy of a text without a character beyond 255";
}
}  // namespace
