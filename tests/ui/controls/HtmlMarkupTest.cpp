// The markup reader: text preparation, runs and tags, tag names and attributes.
#include <gtest/gtest.h>

#include <QStringList>

#include "ui/controls/HtmlMarkup.h"

using namespace HtmlMarkup;

namespace {

// Cuts prepared text into "text" and "<tag>" pieces the way the drawer reads it.
QStringList Tokens(const QString& raw) {
  const QString text = PrepareText(raw);
  QStringList out;
  qsizetype pos = 0;
  while (pos < text.size()) {
    QString tag;
    const qsizetype before = pos;
    const QString run = ReadTextUntilTag(text, pos, tag);
    if (!run.isEmpty()) out << run;
    if (!tag.isEmpty()) out << QLatin1Char('<') + tag + QLatin1Char('>');
    EXPECT_GT(pos, before) << "reader stalled in " << raw.toStdString();
    if (pos <= before) break;
  }
  return out;
}

}  // namespace

TEST(HtmlMarkup, TokenizerCutsRunsAndTags) {
  struct Case {
    const char* text;
    QStringList tokens;
  } cases[] = {
      {"a <<b> c", {"a <", "b> c"}},
      {"&lt;b&gt;", {"<", "b>"}},
      {"&amp;lt;", {"<"}},
      {"&amp;amp;", {"&amp;"}},
      {"x<b>y</b>", {"x", "<b>", "y", "</b>"}},
      {"a<", {"a<"}},
      {"a < b", {"a ", " b"}},         // a "<" without ">" is dropped, the rest is text
      {"a< x>b", {"a", "< x>", "b"}},  // a tag starting with a blank (dropped by the drawer)
      {"one\r\ntwo\tthree", {"one", "<br>", "two", "<t>", "three"}},
      {"", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(Tokens(QString::fromUtf8(c.text)), c.tokens) << c.text;
}

TEST(HtmlMarkup, EntitiesBecomeUnicodeCharacters) {
  struct Case {
    const char* entity;
    QString text;
  } cases[] = {
      {"&bull;", QStringLiteral("\u2022")},   {"&copy;", QStringLiteral("\u00A9")},
      {"&euro;", QStringLiteral("\u20AC")},   {"&iquest;", QStringLiteral("\u00BF")},
      {"&para;", QStringLiteral("\u00B6")},   {"&pound;", QStringLiteral("\u00A3")},
      {"&reg;", QStringLiteral("\u00AE")},    {"&trade;", QStringLiteral("\u2122")},
      {"&quot;", QStringLiteral("\"")},       {"&nbsp;", QStringLiteral(" ")},
      {"&unknown;", QStringLiteral("&unknown;")},
  };
  for (const Case& c : cases) EXPECT_EQ(PrepareText(QLatin1String(c.entity)), c.text) << c.entity;
}

TEST(HtmlMarkup, TagNamesAndParameters) {
  struct Case {
    const char* tag;
    const char* name;
    const char* params;
  } cases[] = {
      {"font face=Arial size='3'", "font", "face=Arial size='3'"},
      {"br=3", "br", "=3"},
      {"br 2", "br", "2"},
      {"b", "b", ""},
      {" b", "", "b"},
  };
  for (const Case& c : cases) {
    QString tag = QLatin1String(c.tag);
    const QString params = SplitTagName(tag);
    EXPECT_EQ(tag, QLatin1String(c.name)) << c.tag;
    EXPECT_EQ(params, QLatin1String(c.params)) << c.tag;
  }
}

TEST(HtmlMarkup, AttributesWithQuotesAndBlanks) {
  const QString params = QStringLiteral("face=Arial size='3' color = \"#990000\" flag face=Courier New");
  qsizetype pos = 0;
  QStringList pairs;
  while (pos < params.size()) {
    QString name;
    const QString value = GetNextAttribute(params, pos, name);
    if (name.isEmpty()) break;
    pairs << name + QLatin1Char('=') + value;
  }
  EXPECT_EQ(pairs, (QStringList{"face=Arial", "size=3", "color=#990000", "flag=", "face=Courier", "New="}));
}

TEST(HtmlMarkup, TagKindsAreLowerCaseOnly) {
  struct Case {
    const char* name;
    int kind;
    const char* style;
    bool closing;
  } cases[] = {
      {"b", TAG_BOLD, "bold", false},          {"/b", TAG_BOLD, "bold", true},
      {"B", TAG_UNKNOWN, "", false},           {"em", TAG_ITALIC, "italic", false},
      {"bottom", TAG_BOTTOM, "vcenter", false}, {"br", TAG_BREAK, "", false},
      {"/br", TAG_BREAK, "", true},            {"h3", TAG_NAMED_STYLE, "h3", false},
      {"span", TAG_SPAN, "span", false},       {"a", TAG_LINK, "link", false},
      {"ilst", TAG_IMAGELIST, "", false},      {"table", TAG_UNKNOWN, "", false},
  };
  for (const Case& c : cases) {
    QString style;
    bool closing = false;
    EXPECT_EQ(GetTagKind(QLatin1String(c.name), style, closing), c.kind) << c.name;
    EXPECT_EQ(style, QLatin1String(c.style)) << c.name;
    EXPECT_EQ(closing, c.closing) << c.name;
  }
}

TEST(HtmlMarkup, FindTagStartSkipsLiteralAngles) {
  const QString text = QStringLiteral("x<<table <tables <table>");
  qsizetype pos = 0;
  ASSERT_TRUE(FindTagStart(text, pos, QStringLiteral("table")));
  EXPECT_EQ(pos, 9);  // "<tables" also matches: a plain prefix search
  pos = 10;
  ASSERT_TRUE(FindTagStart(text, pos, QStringLiteral("table")));
  EXPECT_EQ(pos, 17);
  pos = 18;
  EXPECT_FALSE(FindTagStart(text, pos, QStringLiteral("table")));
  EXPECT_EQ(pos, text.size());
}

TEST(HtmlMarkup, FontStyleFlagsAndImageStyles) {
  int weight = 400, italic = 1, underline = 0, strikeout = 0, overline = 0;
  ParseFontStyleFlags(QStringLiteral("+b-i"), &weight, &italic, &underline, &strikeout, &overline);
  EXPECT_EQ(weight, 700);
  EXPECT_EQ(italic, 0);
  ParseFontStyleFlags(QStringLiteral("-xb uo"), &weight, &italic, &underline, &strikeout, &overline);
  EXPECT_EQ(weight, 400);  // the pending "-" survives the unknown x
  EXPECT_EQ(underline, 1);
  EXPECT_EQ(overline, 1);

  EXPECT_EQ(ParseImageStyle(QStringLiteral("gdl"), true, true), 0x7);
  EXPECT_EQ(ParseImageStyle(QStringLiteral("s"), true, true), 0x200);
  EXPECT_EQ(ParseImageStyle(QStringLiteral("s"), false, true), 0x100);
  EXPECT_EQ(ParseImageStyle(QStringLiteral("s"), true, false), 0);
  EXPECT_EQ(ParseImageStyle(QString(), true, true), 0);
}

TEST(HtmlMarkup, NumberReadersFollowTheCLibrary) {
  EXPECT_EQ(AtoI(QStringLiteral("  42px")), 42);
  EXPECT_EQ(AtoI(QStringLiteral("-7")), -7);
  EXPECT_EQ(AtoI(QStringLiteral("x")), 0);
  EXPECT_EQ(AtoI(QStringLiteral("99999999999999")), INT_MAX);
  EXPECT_EQ(StrToUL(QStringLiteral("0x1F")), 31u);
  EXPECT_EQ(StrToUL(QStringLiteral("017")), 15u);
  EXPECT_EQ(StrToUL(QStringLiteral("255")), 255u);
  EXPECT_EQ(StrToUL(QStringLiteral("0x")), 0u);
}
