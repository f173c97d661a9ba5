// The 8-bit text of records: in the file's code page for an 8-bit page (the file's own
// bytes, "*" for a character the page cannot hold), by the Latin-1 rule for UTF-16 and
// the double-byte page, and back to the characters the screens show.
#include <gtest/gtest.h>

#include <optional>
#include <vector>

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

// A key the operator types is the page's characters: each one the page holds is the
// file's byte, and a key holding one the page cannot hold matches nothing, never the
// letter that has the same value in the page (on 1251 "\u00e9" is not "\u0439", on 1250
// "\u00c5" is not "\u0139"). A key the engine holds is 8-bit text made wide (a reader's
// read of the byte 0x80 arrives as U+0080): its bytes as they are, a character beyond 255
// (a literal of a key mask) its byte in the page.
TEST(RecordText, KeysTypedOrHeldByTheEngineGiveTheFilesBytesOrNothing) {
  struct Case {
    const char* name;
    int codePage;
    QString key;
    std::optional<QByteArray> typed;  // KeyBytes
    std::optional<QByteArray> held;   // ReadKeyBytes
  };
  const std::optional<QByteArray> none;
  const std::vector<Case> cases = {
      {"1252 euro sign", 1252, QStringLiteral("K\u20ac1"), QByteArray("K\x80" "1"), QByteArray("K\x80" "1")},
      {"1252 byte 0x80 made wide", 1252, QString::fromLatin1("K\x80" "1"), none, QByteArray("K\x80" "1")},
      {"1252 Latin-1 letter", 1252, QStringLiteral("Z\u00fcrich"), QByteArray("Z\xfcrich"), QByteArray("Z\xfcrich")},
      {"1252 beyond the page", 1252, QStringLiteral("\u00e9\u65e5"), none, none},
      {"1251 letter", 1251, QStringLiteral("\u0439\u0416"), QByteArray("\xe9\xc6"), QByteArray("\xe9\xc6")},
      {"1251 its bytes made wide", 1251, QString::fromLatin1("\xe9\xc6"), none, QByteArray("\xe9\xc6")},
      {"1251 a Latin-1 letter it cannot hold", 1251, QStringLiteral("\u00e9t\u00e9"), none, QByteArray("\xe9t\xe9")},
      {"1250 letter", 1250, QStringLiteral("\u0139\u00c1"), QByteArray("\xc5\xc1"), QByteArray("\xc5\xc1")},
      {"1250 a Latin-1 letter it cannot hold", 1250, QStringLiteral("\u00c5"), none, QByteArray("\xc5")},
      {"1251 a hand-typed character kept without a byte", 1251, QStringLiteral("L\ufffd" "2"), none, none},
      // Without an 8-bit page keys are written as the records are: "*" beyond 255.
      {"UTF-16", 0xFFFF, QStringLiteral("\u00e9\u20ac"), QByteArray("\xe9*"), QByteArray("\xe9*")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const CRecordText text(c.codePage);
    EXPECT_EQ(text.KeyBytes(c.key), c.typed);
    EXPECT_EQ(text.ReadKeyBytes(c.key), c.held);
  }
}

// A read corrected by hand is kept as the engine keeps a reader's: the page's bytes made
// wide, so that it shows, is looked up, logged and sent to a printer as the file's bytes;
// a character the page cannot hold is kept as U+FFFD (no byte), written "*" and shown as
// the replacement character. Text made wide goes back to its 8-bit text unchanged.
TEST(RecordText, ReadsTypedByHandAreHeldAsTheFilesBytesMadeWide) {
  struct Case {
    const char* name;
    int codePage;
    QString typed;
    QString wide;      // ToWide
    QByteArray bytes;  // WideBytes of it
  };
  const std::vector<Case> cases = {
      {"1252", 1252, QStringLiteral("L\u20ac" "2 \u0153"), QString::fromLatin1("L\x80" "2 \x9c"), "L\x80" "2 \x9c"},
      {"1252 beyond the page", 1252, QStringLiteral("L\u0141"), QStringLiteral("L\ufffd"), "L*"},
      {"1251", 1251, QStringLiteral("\u0439\u00e9"), QStringLiteral("\u00e9\ufffd"), "\xe9*"},
      {"UTF-16", 0xFFFF, QStringLiteral("\u00e9\u20ac"), QStringLiteral("\u00e9*"), "\xe9*"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const CRecordText text(c.codePage);
    EXPECT_EQ(text.ToWide(c.typed), c.wide);
    EXPECT_EQ(text.WideBytes(c.wide), c.bytes);
    // On an 8-bit page a character kept without a byte matches no key.
    EXPECT_EQ(text.ReadKeyBytes(c.wide).has_value(), !text.HasEightBitPage() || !c.bytes.contains('*'));
  }
  // Every byte of an 8-bit page, shown and typed again, is the same byte made wide.
  const CRecordText cp1252(1252);
  QByteArray all;
  for (int b = 1; b < 256; ++b) all.append(char(b));
  EXPECT_EQ(cp1252.ToWide(cp1252.ToChars(all)), QString::fromLatin1(all));
  EXPECT_EQ(cp1252.WideBytes(QString::fromLatin1(all)), all);
  // A character beyond 255 in text made wide (a key mask's literal) is its byte in the page.
  EXPECT_EQ(cp1252.WideBytes(QStringLiteral("\u20ac%1").arg(QChar(0x80))), QByteArray("\x80\x80"));
}

// A record's text in the trace is the page's characters; what is a control stays escaped.
TEST(RecordText, TheTraceShowsARecordsTextAsThePagesCharacters) {
  const CRecordText cp1252(1252);
  EXPECT_EQ(cp1252.TraceText(QString::fromLatin1("All\xe9" "e du B\x9cuf")), QByteArray("All\xc3\xa9" "e du B\xc5\x93uf"));
  EXPECT_EQ(cp1252.TraceText(QString::fromLatin1("617693,14 \x80")), QByteArray("617693,14 \xe2\x82\xac"));
  // 0x81 is no character of 1252: it stays the control U+0081, escaped; so do line ends.
  EXPECT_EQ(cp1252.TraceText(QString::fromLatin1("a\x81" "b\nc")), QByteArray("a\\xC2\\x81" "b\\nc"));
  EXPECT_EQ(CRecordText().TraceText(QString::fromLatin1("\x80")), QByteArray("\\xC2\\x80"));
}

// Without a data file (a record server's or a printer's records, a job without one) the
// records are in the platform's page, 1252, as for a data file in that page: a server's
// byte 0x80 shows as the euro sign, and a typed euro sign is kept and asked for as 0x80
// (never "*"). A file without an 8-bit page takes the Latin-1 rule while it is loaded.
TEST(RecordText, WithoutADataFileRecordsAreInThePlatformsPage) {
  const auto expectPlatformPage = [](const CRecordText& none) {
    EXPECT_TRUE(none.HasEightBitPage());
    EXPECT_EQ(none.ToChars(QByteArray("L\x80" "2")), QStringLiteral("L\u20ac" "2"));
    EXPECT_EQ(none.ToChars(QString::fromLatin1("L\x80" "2")), QStringLiteral("L\u20ac" "2"));
    const QString kept = none.ToWide(QStringLiteral("L\u20ac" "2"));
    EXPECT_EQ(kept, QString::fromLatin1("L\x80" "2"));
    EXPECT_EQ(none.ReadKeyBytes(kept), std::optional<QByteArray>("L\x80" "2"));
    EXPECT_EQ(none.KeyBytes(QStringLiteral("L\u20ac" "2")), std::optional<QByteArray>("L\x80" "2"));
  };
  {
    SCOPED_TRACE("no data file loaded yet");
    expectPlatformPage(CRecordText::Loaded());
  }
  CRecordText::SetLoaded(CRecordText(0xFFFF));
  EXPECT_FALSE(CRecordText::Loaded().HasEightBitPage());
  EXPECT_EQ(CRecordText::Loaded().ToChars(QByteArray("\x80")), QString(QChar(0x80)));
  CRecordText::SetLoaded(CRecordText(1251));
  EXPECT_EQ(CRecordText::Loaded().ToChars(QByteArray("\x80")), QStringLiteral("\u0402"));
  CRecordText::SetLoaded(CRecordText::WithoutDataFile());
  {
    SCOPED_TRACE("the data file released");
    expectPlatformPage(CRecordText::Loaded());
  }
}

// The logs write a read's and a record's text in the page the key lookup and the printers
// use: a character beyond 255 (an OCR font's letter) as its byte in the file's page; one
// the page cannot hold as the program's own texts are written (1252, else "*"); a
// character below 256 is the byte it was made wide from, whatever the page.
TEST(RecordText, LogBytesWriteCharactersBeyond255InTheFilesPage) {
  const struct {
    const char* name;
    int codePage;
    QString wide;
    QByteArray bytes;
  } cases[] = {
      {"1251 letter", 1251, QStringLiteral("\u0416" "1"), QByteArray("\xc6" "1")},
      {"1251 euro sign", 1251, QStringLiteral("\u20ac"), QByteArray("\x88")},
      {"1251 bytes made wide", 1251, QString::fromLatin1("\x80\xe9"), QByteArray("\x80\xe9")},
      {"1251 lacks the letter, 1252 holds it", 1251, QStringLiteral("\u0153"), QByteArray("\x9c")},
      {"neither holds it", 1251, QStringLiteral("\u65e5"), QByteArray("*")},
      {"1252", 1252, QStringLiteral("\u20ac\u0416"), QByteArray("\x80*")},
      {"UTF-16: as the program's own texts", 0xFFFF, QStringLiteral("\u20ac\u0416\u00e9"), QByteArray("\x80*\xe9")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(CRecordText(c.codePage).LogBytes(c.wide).toHex(' '), c.bytes.toHex(' '));
  }
}

}  // namespace
