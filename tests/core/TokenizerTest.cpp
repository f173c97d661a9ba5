#include <gtest/gtest.h>

#include "core/Tokenizer.h"
#include "core/TextUtil.h"

namespace {
QStringList Walk(CTokenizer& t) {
  QStringList pieces;
  QString piece;
  while (t.Next(piece) == 0) pieces << piece;
  return pieces;
}

TEST(SeparatorTokenizer, Pieces) {
  struct Case { const char* text; const char* sep; QStringList pieces; } cases[] = {
      {"a|b", "|", {"a", "b"}},
      {"a|b|", "|", {"a", "b", ""}},
      {"", "|", {}},
      {"|", "|", {"", ""}},
      {"a,,b", ",", {"a", "", "b"}},
      {"abc", ",", {"abc"}},
      {"a::b::", "::", {"a", "b", ""}},
      {"a:b", "::", {"a:b"}},
  };
  for (const auto& c : cases) {
    CSeparatorTokenizer t;
    t.Reset(QString::fromLatin1(c.text), QString::fromLatin1(c.sep));
    EXPECT_EQ(Walk(t), c.pieces) << c.text;
  }
  CSeparatorTokenizer oneChar(QStringLiteral("x;y"), QLatin1Char(';'));
  EXPECT_EQ(Walk(oneChar), (QStringList{"x", "y"}));
  CSeparatorTokenizer list(QStringLiteral("|Camera|Log|"));
  EXPECT_EQ(Walk(list), (QStringList{"Camera", "Log", ""}));
  CSeparatorTokenizer defaults;
  EXPECT_EQ(Walk(defaults), QStringList{});
  QString out = "untouched";
  EXPECT_NE(defaults.Next(out), 0);
}

TEST(SeparatorTokenizer, TextMayGoAwayWhileWalking) {
  auto* text = new QString(QStringLiteral("1,2"));
  CSeparatorTokenizer t(*text, QLatin1Char(','));
  delete text;
  EXPECT_EQ(Walk(t), (QStringList{"1", "2"}));
}

TEST(SeparatorTokenizer, TrimmedAndTokenHelpers) {
  CSeparatorTokenizer t(QStringLiteral(" 204 ,\t153 , 255"), QLatin1Char(','));
  QString s;
  EXPECT_EQ(NextTrimmed(t, s, true), 0);
  EXPECT_EQ(s, "204");
  EXPECT_EQ(NextTrimmed(t, s, true), 0);
  EXPECT_EQ(s, "\t153");  // only blanks are trimmed
  EXPECT_EQ(NextTrimmed(t, s, false), 0);
  EXPECT_EQ(s, " 255");
  EXPECT_NE(NextTrimmed(t, s, true), 0);
  CSeparatorTokenizer u(QStringLiteral("p|q"), QLatin1Char('|'));
  EXPECT_EQ(NextToken(u), "p");
  EXPECT_EQ(NextToken(u), "q");
  EXPECT_EQ(NextToken(u), "");
}

TEST(AnsiSeparatorTokenizer, Pieces) {
  CAnsiSeparatorTokenizer t(QByteArray("a\xe9|b||"), '|');
  QList<QByteArray> pieces;
  QByteArray p;
  while (t.Next(p) == 0) pieces << p;
  EXPECT_EQ(pieces, (QList<QByteArray>{"a\xe9", "b", "", ""}));
}

TEST(TextParts, GetPartAndSplitAtChar) {
  struct Case { const char* text; int n; int code; const char* out; } cases[] = {
      {"a|b|c", 0, 0, "a"}, {"a|b|c", 2, 0, "c"}, {"a|b|c", 3, 1, ""}, {"a||c", 1, 0, ""},
      {"a|b|", 2, 0, ""},  {"", 0, 0, ""},      {"", 1, 1, ""},
  };
  for (const auto& c : cases) {
    QString out = "x";
    EXPECT_EQ(GetPart(QString::fromLatin1(c.text), QLatin1Char('|'), c.n, out), c.code) << c.text << c.n;
    EXPECT_EQ(out, QString::fromLatin1(c.out)) << c.text << c.n;
  }
  QString first = "f", rest = "r";
  EXPECT_EQ(SplitAtChar("key=va=lue", '=', first, rest), 0);
  EXPECT_EQ(first, "key");
  EXPECT_EQ(rest, "va=lue");
  EXPECT_EQ(SplitAtChar("novalue", '=', first, rest), 1);
  EXPECT_TRUE(first.isEmpty());
  EXPECT_TRUE(rest.isEmpty());
}
}  // namespace
