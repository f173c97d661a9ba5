// The 8-bit text of records: in the file's code page for an 8-bit page (the file's own
// bytes, "*" for a character the page cannot hold), by the Latin-1 rule for UTF-16 and
// the double-byte page, and back to the characters the screens show.
#include <gtest/gtest.h>

#include "datafile/RecordText.h"

namespace {

struct PageCase {
  const char* name;
  int codePage;
  QString chars;      // characters of a field or a typed key
  QByteArray bytes;   // its 8-bit text
  QString shown;      // that text shown again
};

TEST(RecordText, CharactersAsEightBitTextAndBackPerCodePage) {
  const QString punctuation = QStringLiteral("\u20ac\u0153\u2019\u201e\u201c\u2013\u2014");
  const std::vector<PageCase> cases = {
      // 1252: the euro sign and the punctuation of 0x80-0x9F are the page's bytes.
      {"1252", 1252, QStringLiteral("301,00 ") + punctuation, QByteArray("301,00 \x80\x9c\x92\x84\x93\x96\x97"),
       QStringLiteral("301,00 ") + punctuation},
      {"1252 Latin-1 letters", 1252, QStringLiteral("Z\u00fcrich \u00e9"), QByteArray("Z\xfcrich \xe9"),
       QStringLiteral("Z\u00fcrich \u00e9")},
      {"1252 beyond the page", 1252, QStringLiteral("a\u65e5\u0100b"), QByteArray("a**b"), QStringLiteral("a**b")},
      // 0 is the system's ANSI page, 1252.
      {"0", 0, QStringLiteral("\u20ac"), QByteArray("\x80"), QStringLiteral("\u20ac")},
      {"1251", 1251, QStringLiteral("\u0416\u20ac\u00e9"), QByteArray("\xc6\x88*"), QStringLiteral("\u0416\u20ac*")},
      // Without an 8-bit page: below 256 its own byte, else "*".
      {"UTF-16 LE", 0xFFFF, QStringLiteral("\u00e9\u20ac\u0080"), QByteArray("\xe9*\x80"), QStringLiteral("\u00e9*\u0080")},
      {"UTF-16 BE", 0xFFFE, QStringLiteral("\u00e9\u20ac"), QByteArray("\xe9*"), QStringLiteral("\u00e9*")},
      {"932", 932, QStringLiteral("a\u65e5\u00e9"), QByteArray("a*\xe9"), QStringLiteral("a*\u00e9")},
  };
  for (const PageCase& c : cases) {
    SCOPED_TRACE(c.name);
    const CRecordText text(c.codePage);
    EXPECT_EQ(text.HasEightBitPage(), c.codePage != 0xFFFF && c.codePage != 0xFFFE && c.codePage != 932);
    EXPECT_EQ(text.ToBytes(c.chars), c.bytes);
    std::string out;
    text.ToBytes(c.chars, out);
    EXPECT_EQ(QByteArray::fromStdString(out), c.bytes);
    EXPECT_EQ(text.ToChars(c.bytes), c.shown);
    // The engine's records are the same 8-bit text made wide.
    EXPECT_EQ(text.ToChars(QString::fromLatin1(c.bytes)), c.shown);
  }
}

// Every byte of an 8-bit page comes back as itself, the bytes the page leaves undefined
// included, so a record's bytes pass through unchanged.
TEST(RecordText, EveryByteOfAnEightBitPageIsKept) {
  for (int page : {1252, 1250, 28591}) {
    SCOPED_TRACE(page);
    const CRecordText text(page);
    QByteArray all;
    for (int b = 1; b < 256; ++b) all.append(char(b));
    EXPECT_EQ(text.ToBytes(text.ToChars(all)), all);
  }
}

// A key is looked up as the operator types it (the page's characters) or as a reader
// reads it (the code's bytes made wide): both give the file's bytes.
TEST(RecordText, KeysTypedOrReadGiveTheFilesBytes) {
  const CRecordText cp1252(1252);
  EXPECT_EQ(cp1252.KeyBytes(QStringLiteral("K\u20ac1")), QByteArray("K\x80" "1"));
  EXPECT_EQ(cp1252.KeyBytes(QString::fromLatin1("K\x80" "1")), QByteArray("K\x80" "1"));
  EXPECT_EQ(cp1252.KeyBytes(QStringLiteral("\u00e9\u65e5")), QByteArray("\xe9*"));
  const CRecordText cp1251(1251);
  EXPECT_EQ(cp1251.KeyBytes(QStringLiteral("\u0416")), QByteArray("\xc6"));
  EXPECT_EQ(cp1251.KeyBytes(QString::fromLatin1("\xc6")), QByteArray("\xc6"));
  const CRecordText utf16(0xFFFF);
  EXPECT_EQ(utf16.KeyBytes(QStringLiteral("\u00e9\u20ac")), QByteArray("\xe9*"));
}

TEST(RecordText, TheLoadedFilesTextIsTheLatin1RuleUntilSet) {
  CRecordText::SetLoaded(CRecordText());
  EXPECT_FALSE(CRecordText::Loaded().HasEightBitPage());
  EXPECT_EQ(CRecordText::Loaded().ToChars(QByteArray("\x80")), QString(QChar(0x80)));
  CRecordText::SetLoaded(CRecordText(1252));
  EXPECT_EQ(CRecordText::Loaded().ToChars(QByteArray("\x80")), QStringLiteral("\u20ac"));
  CRecordText::SetLoaded(CRecordText());
}

}  // namespace
