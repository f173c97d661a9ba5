// Style values: colours, lengths, keywords, declarations and the style sheet.
#include <gtest/gtest.h>

#include <functional>

#include "ui/controls/HtmlStyle.h"

using namespace HtmlValues;

TEST(HtmlStyle, Colours) {
  const ColorRef def = MakeColorRef(1, 2, 3);
  struct Case {
    const char* value;
    ColorRef colour;
  } cases[] = {
      {"", def},
      {"#ff9900", MakeColorRef(255, 153, 0)},
      {"#f90", def},  // a "#" value needs 7 characters
      {"#12zz56", 0x56u},  // reading stops at the first non-digit (blue, green, red order)
      {"255", MakeColorRef(255, 0, 0)},
      {"0xff0000", MakeColorRef(0, 0, 255)},
      {"red", MakeColorRef(255, 0, 0)},
      {"Red", def},  // names are looked up as written
      {"blue ", def},
      {"darkseagreen", MakeColorRef(0x8F, 0xBC, 0x8B)},
      {"lightgrey", MakeColorRef(211, 211, 211)},
      {"lightgray", def},
      {"grey", def},
      {"nosuchcolour", def},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseColor(QLatin1String(c.value), def), c.colour) << c.value;
  EXPECT_NE(LookupColorName(QStringLiteral("infobackground"), def), def);
  EXPECT_NE(LookupColorName(QStringLiteral("windowtext"), def), def);
}

TEST(HtmlStyle, Lengths) {
  LengthContext ctx;
  ctx.dpiY = 96;
  ctx.emHeight = 15;
  ctx.exHeight = 7;
  struct Case {
    const char* value;
    int current;
    bool html;
    int result;
  } cases[] = {
      {"", 9, false, 9},        {"10pt", 0, true, 13},   {"2em", 0, false, 30},   {"3ex", 0, false, 21},
      {"150%", 16, false, 24},  {"3", 0, true, 12},      {"4", 0, true, 14},      {"4", 0, false, 4},
      {"+1", 0, true, 8},       {"12px", 0, false, 12},  {"1in", 0, false, 96},   {"1cm", 0, false, 37},
      {"10mm", 0, false, 37},   {"1pc", 0, false, 16},   {"0x10", 0, false, 16},  {"abc", 5, false, 0},
      {"99999999999pt", 0, false, 1000000},  // clamped, not overflowed
  };
  for (const Case& c : cases)
    EXPECT_EQ(ParseLength(QLatin1String(c.value), c.current, c.html, ctx), c.result) << c.value;
}

TEST(HtmlStyle, Keywords) {
  EXPECT_EQ(ParseFontWeightKeyword(QStringLiteral("550"), 400), 550);
  EXPECT_EQ(ParseFontWeightKeyword(QStringLiteral("heavy"), 400), 0);
  EXPECT_EQ(ParseFontWeightKeyword(QStringLiteral("bolder"), 400), 900);
  EXPECT_EQ(ParseTextAlignKeyword(QStringLiteral("justify"), 2), 2);
  EXPECT_EQ(ParseTextAlignKeyword(QStringLiteral("center"), 0), 1);
  EXPECT_EQ(ParseVerticalAlignKeyword(QStringLiteral("vcenter"), 3), 1);
  EXPECT_EQ(ParseTextTransformKeyword(QStringLiteral("capitalize"), 0), 3);
  EXPECT_EQ(ParseBorderStyleKeyword(QStringLiteral("double"), 0), 6);
  EXPECT_EQ(ParseBorderWidthKeyword(QStringLiteral("thin"), 4), 3);
  EXPECT_EQ(ParseBorderWidthKeyword(QStringLiteral("thick"), 4), 5);
  EXPECT_EQ(ParseBackgroundEffectKeyword(QStringLiteral("metal"), -1), 15);
  EXPECT_EQ(ParseBackgroundEffectKeyword(QStringLiteral("transparent"), 3), -1);
  EXPECT_EQ(ParseBackgroundEffectKeyword(QString(), 3), 3);
  EXPECT_EQ(ParseFontStyleKeyword(QStringLiteral("oblique"), 0), 1);
  HtmlStyle s;
  s.underline = 1;
  ParseTextDecoration(QStringLiteral("overline,line-through"), s);
  EXPECT_EQ(s.underline + s.strikeout * 2 + s.overline * 4, 7);
  ParseTextDecoration(QString(), s);
  EXPECT_EQ(s.underline + s.strikeout + s.overline, 0);
}

TEST(HtmlStyle, DeclarationsAreLowerCasedAndBorderRulesHold) {
  struct Case {
    const char* declarations;
    std::function<void(const HtmlStyle&)> check;
  } cases[] = {
      {"color: Red", [](const HtmlStyle& s) { EXPECT_EQ(s.textColour, MakeColorRef(255, 0, 0)); }},
      {"color: blue ;", [](const HtmlStyle& s) { EXPECT_EQ(s.textColour, MakeColorRef(0, 0, 0)); }},
      {"color: #f90", [](const HtmlStyle& s) { EXPECT_EQ(s.textColour, MakeColorRef(0, 0, 0)); }},
      {"border-width: 3",
       [](const HtmlStyle& s) {
         EXPECT_EQ(s.borderWidth, 3);
         EXPECT_EQ(s.borderStyle, 1);
       }},
      {"border-style: dashed",
       [](const HtmlStyle& s) {
         EXPECT_EQ(s.borderWidth, 1);
         EXPECT_EQ(s.borderStyle, 2);
       }},
      {"border-width: thin",
       [](const HtmlStyle& s) {
         EXPECT_EQ(s.borderWidth, 0);
         EXPECT_EQ(s.borderStyle, 0);
       }},
      {"font-family: \"Courier New\"; font-size: 2", [](const HtmlStyle& s) {
         EXPECT_EQ(s.face, QStringLiteral("courier new"));
         EXPECT_EQ(s.fontSize, 10);
       }},
      {"background-color: yellow; margin: 4; padding: 3",
       [](const HtmlStyle& s) {
         EXPECT_EQ(s.backMode, 2);
         EXPECT_EQ(s.backColour, MakeColorRef(255, 255, 0));
         EXPECT_EQ(s.cellPadding, 4);
         EXPECT_EQ(s.cellSpacing, 3);
       }},
      {"nonsense; :: ;; {", [](const HtmlStyle& s) { EXPECT_EQ(s.fontSize, 16); }},
  };
  for (const Case& c : cases) {
    HtmlStyle s;
    CHtmlStyleSheet::ApplyDeclarations(QLatin1String(c.declarations), s);
    SCOPED_TRACE(c.declarations);
    c.check(s);
  }
}

TEST(HtmlStyle, StyleSheetRules) {
  CHtmlStyleSheet sheet;
  EXPECT_EQ(sheet.RuleCount(), 17);
  HtmlStyle h2;
  sheet.ApplyStyleRule(QStringLiteral("H2"), h2);
  EXPECT_EQ(h2.textColour, MakeColorRef(255, 153, 0));
  EXPECT_EQ(h2.weight, 700);
  EXPECT_EQ(h2.fontSize, 17);  // 13pt at 96 dpi
  HtmlStyle pre;
  sheet.ApplyStyleRule(QStringLiteral("pre"), pre);
  EXPECT_EQ(pre.face, QStringLiteral("courier"));

  sheet.LoadStyleSheet(QStringLiteral("td {color:red}\n.Note x y {font-weight:bold}\nTD {color:green}\nbroken {"));
  EXPECT_EQ(sheet.RuleCount(), 2);
  EXPECT_EQ(sheet.FindStyleRule(QStringLiteral("td")), QStringLiteral("color:green"));
  EXPECT_EQ(sheet.FindStyleRule(QStringLiteral(".note")), QStringLiteral("font-weight:bold"));
  EXPECT_TRUE(sheet.FindStyleRule(QStringLiteral("body")).isNull());
  sheet.LoadStyleSheet(QString());
  EXPECT_EQ(sheet.RuleCount(), 17);
}

TEST(HtmlStyle, ResetKeepsCellSize) {
  HtmlStyle s;
  s.width = 40;
  s.height = 9;
  s.fontSize = 99;
  s.linkKind = 1;
  s.Reset();
  EXPECT_EQ(s.width, 40);
  EXPECT_EQ(s.height, 9);
  EXPECT_EQ(s.fontSize, 16);
  EXPECT_EQ(s.linkKind, 0);
}
