#include "HtmlStyle.h"

#include <QGuiApplication>
#include <QPalette>
#include <QRegularExpression>
#include <QStringList>
#include <algorithm>
#include <cmath>

#include "HtmlMarkup.h"

using HtmlMarkup::AtoI;
using HtmlMarkup::StrToUL;

void HtmlStyle::Reset() {
  const int keepWidth = width, keepHeight = height;
  *this = HtmlStyle();
  width = keepWidth;
  height = keepHeight;
}

namespace {

// Lengths are clamped here so that no markup value can ask for a giant font or object.
constexpr int kMaxLength = 1000000;

int ClampLength(long long v) { return int(std::clamp<long long>(v, -kMaxLength, kMaxLength)); }

QHash<QString, ColorRef> BuildColorNames() {
  QHash<QString, ColorRef> names;
  // The named colours of CSS: only the "gray" spellings (and "lightgrey") exist.
  static const char* const kSkipped[] = {"grey",          "darkgrey",       "darkslategrey", "dimgrey",
                                         "lightgray",     "lightslategrey", "slategrey",     "transparent"};
  for (const QString& n : QColor::colorNames()) {
    bool skip = false;
    for (const char* s : kSkipped) skip = skip || n == QLatin1String(s);
    if (skip) continue;
    names.insert(n, FromQColor(QColor::fromString(n)));
  }
  names.insert(QStringLiteral("darkseagreen"), MakeColorRef(0x8F, 0xBC, 0x8B));

  // System colour keywords, from the application's palette when one exists.
  struct Sys {
    const char* name;
    QPalette::ColorGroup group;
    QPalette::ColorRole role;
    ColorRef fallback;
  };
  const QPalette::ColorGroup A = QPalette::Active, I = QPalette::Inactive, D = QPalette::Disabled;
  const Sys kSystem[] = {
      {"activeborder", A, QPalette::Window, MakeColorRef(212, 208, 200)},
      {"activecaption", A, QPalette::Highlight, MakeColorRef(10, 36, 106)},
      {"appworkspace", A, QPalette::Dark, MakeColorRef(128, 128, 128)},
      {"background", A, QPalette::Window, MakeColorRef(58, 110, 165)},
      {"buttonface", A, QPalette::Button, MakeColorRef(212, 208, 200)},
      {"buttonhighlight", A, QPalette::Light, MakeColorRef(255, 255, 255)},
      {"buttonshadow", A, QPalette::Mid, MakeColorRef(128, 128, 128)},
      {"buttontext", A, QPalette::ButtonText, MakeColorRef(0, 0, 0)},
      {"captiontext", A, QPalette::HighlightedText, MakeColorRef(255, 255, 255)},
      {"graytext", D, QPalette::Text, MakeColorRef(128, 128, 128)},
      {"highlight", A, QPalette::Highlight, MakeColorRef(10, 36, 106)},
      {"highlighttext", A, QPalette::HighlightedText, MakeColorRef(255, 255, 255)},
      {"inactiveborder", I, QPalette::Window, MakeColorRef(212, 208, 200)},
      {"inactivecaption", I, QPalette::Highlight, MakeColorRef(128, 128, 128)},
      {"inactivecaptiontext", I, QPalette::HighlightedText, MakeColorRef(212, 208, 200)},
      {"infobackground", A, QPalette::ToolTipBase, MakeColorRef(255, 255, 225)},
      {"infotext", A, QPalette::ToolTipText, MakeColorRef(0, 0, 0)},
      {"menu", A, QPalette::Window, MakeColorRef(212, 208, 200)},
      {"menutext", A, QPalette::WindowText, MakeColorRef(0, 0, 0)},
      {"scrollbar", A, QPalette::Mid, MakeColorRef(212, 208, 200)},
      {"threeddarkshadow", A, QPalette::Shadow, MakeColorRef(64, 64, 64)},
      {"threedface", A, QPalette::Button, MakeColorRef(212, 208, 200)},
      {"threedhighlight", A, QPalette::Light, MakeColorRef(255, 255, 255)},
      {"threedlightshadow", A, QPalette::Midlight, MakeColorRef(212, 208, 200)},
      {"threedshadow", A, QPalette::Dark, MakeColorRef(128, 128, 128)},
      {"window", A, QPalette::Base, MakeColorRef(255, 255, 255)},
      {"windowframe", A, QPalette::Shadow, MakeColorRef(0, 0, 0)},
      {"windowtext", A, QPalette::Text, MakeColorRef(0, 0, 0)},
  };
  const bool havePalette = qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr;
  const QPalette palette = havePalette ? QGuiApplication::palette() : QPalette();
  for (const Sys& s : kSystem)
    names.insert(QLatin1String(s.name), havePalette ? FromQColor(palette.color(s.group, s.role)) : s.fallback);
  return names;
}

const QHash<QString, ColorRef>& ColorNames() {
  static const QHash<QString, ColorRef> names = BuildColorNames();
  return names;
}

int HexDigit(QChar c) {
  const char ch = c.toLatin1();
  if (ch >= '0' && ch <= '9') return ch - '0';
  if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
  if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
  return -1;
}

}  // namespace

namespace HtmlValues {

ColorRef ParseColor(const QString& value, ColorRef def) {
  if (value.isEmpty()) return def;
  if (value[0] == QLatin1Char('#')) {
    if (value.size() != 7) return def;
    // Blue, green, red pairs read as one hexadecimal number, stopping at a non-digit.
    const QString hex = value.mid(5, 2) + value.mid(3, 2) + value.mid(1, 2);
    ColorRef c = 0;
    for (QChar ch : hex) {
      const int d = HexDigit(ch);
      if (d < 0) break;
      c = c * 16 + ColorRef(d);
    }
    return c;
  }
  if (value[0].isDigit() && value[0].unicode() < 128) return StrToUL(value);
  return LookupColorName(value, def);
}

ColorRef LookupColorName(const QString& name, ColorRef def) { return ColorNames().value(name, def); }

int ParseLength(const QString& value, int current, bool htmlSizes, const LengthContext& ctx) {
  if (value.isEmpty()) return current;
  if (value.back() == QLatin1Char('%')) return ClampLength((long long)MulDiv(current, AtoI(value.chopped(1)), 100));
  QString v = value;
  if (v.startsWith(QLatin1Char('+')) || v.startsWith(QLatin1Char('-'))) v.remove(0, 1);
  long long number = AtoI(v);
  const QString unit = v.size() >= 2 ? v.right(2) : QString();
  if (unit == QLatin1String("px")) return ClampLength(number);
  if (unit == QLatin1String("ex")) return ClampLength(number * ctx.exHeight);
  if (unit == QLatin1String("em")) return ClampLength(number * ctx.emHeight);
  number *= ctx.dpiY;
  if (unit == QLatin1String("in")) return ClampLength(number);
  if (unit == QLatin1String("cm")) return ClampLength((long long)std::trunc(number / 2.54));
  if (unit == QLatin1String("mm")) return ClampLength((long long)std::trunc(number / 25.4));
  if (unit == QLatin1String("pt")) return ClampLength(number / 72);
  if (unit == QLatin1String("pc")) return ClampLength(number / 6);
  long long whole = StrToUL(v);
  if (htmlSizes && whole >= 1 && whole <= 7) {
    static const int kSizes[] = {8, 10, 12, 14, 18, 24, 36};
    return kSizes[whole - 1];
  }
  return ClampLength(whole);
}

int ParseBorderWidthKeyword(const QString& value, int current, const LengthContext& ctx) {
  if (value == QLatin1String("thin")) return MulDiv(75, current, 100);
  if (value == QLatin1String("thick")) return MulDiv(125, current, 100);
  if (value == QLatin1String("medium")) return current;
  return ParseLength(value, current, false, ctx);
}

void ParseTextDecoration(const QString& value, HtmlStyle& style) {
  const QStringList words =
      value.isEmpty() ? QStringList{QStringLiteral("none")}
                      : value.split(QRegularExpression(QStringLiteral("[ ,]")), Qt::SkipEmptyParts);
  for (const QString& w : words) {
    if (w == QLatin1String("none")) {
      style.underline = style.strikeout = style.overline = 0;
    } else if (w == QLatin1String("underline")) {
      style.underline = 1;
    } else if (w == QLatin1String("line-through")) {
      style.strikeout = 1;
    } else if (w == QLatin1String("overline")) {
      style.overline = 1;
    }
  }
}

namespace {
struct Keyword {
  const char* word;
  int value;
};
template <size_t N>
int LookupKeyword(const QString& value, const Keyword (&table)[N], int current) {
  for (const Keyword& k : table)
    if (value == QLatin1String(k.word)) return k.value;
  return current;
}
}  // namespace

int ParseFontStyleKeyword(const QString& value, int current) {
  static const Keyword k[] = {{"normal", 0}, {"", 0}, {"italic", 1}, {"oblique", 1}};
  return LookupKeyword(value, k, current);
}

int ParseFontWeightKeyword(const QString& value, int current) {
  static const Keyword k[] = {{"normal", 400}, {"", 400}, {"bold", 700}, {"bolder", 900}, {"lighter", 100}};
  for (const Keyword& kw : k)
    if (value == QLatin1String(kw.word)) return kw.value;
  (void)current;
  return AtoI(value);
}

int ParseTextAlignKeyword(const QString& value, int current) {
  static const Keyword k[] = {{"left", 0}, {"", 0}, {"center", 1}, {"right", 2}};
  return LookupKeyword(value, k, current);
}

int ParseVerticalAlignKeyword(const QString& value, int current) {
  static const Keyword k[] = {{"baseline", 3}, {"", 3}, {"middle", 1}, {"vcenter", 1}, {"top", 0}, {"bottom", 2}};
  return LookupKeyword(value, k, current);
}

int ParseTextTransformKeyword(const QString& value, int current) {
  static const Keyword k[] = {{"none", 0}, {"", 0}, {"uppercase", 1}, {"lowercase", 2}, {"capitalize", 3}};
  return LookupKeyword(value, k, current);
}

int ParseBorderStyleKeyword(const QString& value, int current) {
  static const Keyword k[] = {{"none", 0}, {"", 0}, {"solid", 1}, {"dotted", 3}, {"dashed", 2}, {"double", 6}};
  return LookupKeyword(value, k, current);
}

int ParseBackgroundEffectKeyword(const QString& value, int current, const LengthContext& ctx) {
  if (value.isEmpty()) return current;
  static const Keyword k[] = {{"transparent", -1}, {"solid", 0},       {"hgradient", 1},  {"vgradient", 2},
                              {"hcgradient", 3},   {"vcgradient", 4},  {"3hgradient", 5}, {"3vgradient", 6},
                              {"noise", 7},        {"diagshade", 8},   {"hshade", 9},     {"vshade", 10},
                              {"hbump", 11},       {"vbump", 12},      {"softbump", 13},  {"hardbump", 14},
                              {"metal", 15}};
  for (const Keyword& kw : k)
    if (value == QLatin1String(kw.word)) return kw.value;
  return ParseLength(value, current, false, ctx);
}

}  // namespace HtmlValues

// ---------------------------------------------------------------------------------------

CHtmlStyleSheet::CHtmlStyleSheet() { LoadDefaultStyleSheet(); }

QString CHtmlStyleSheet::DefaultStyleSheet() {
  static const char* const kLines[] = {
      "body {font-size: 10pt; color:black; font-family:Verdana}",
      "p {font-size: 10pt; color:black; font-family:Verdana; font-weight:bold}",
      "h1 {font-size: 14pt; color:black; font-family:Verdana; font-weight:bold}",
      "h2 {font-size: 13pt; color:#ff9900; font-family:Verdana; font-weight:bold}",
      "h3 {font-size: 12pt; color:#ff9900; font-family:Arial; font-weight:bold}",
      "h4 {font-size: 10pt; color:black; font-family:Verdana; font-weight:bold}",
      "h5 {font-size: 9pt; color:#ff9900; font-family:Verdana; font-weight:bold}",
      "h6 {font-size: 65%; color:#626262; font-family:Verdana; font-weight:normal}",
      "pre {font-size: 9pt; font-family:\"Courier\"; background-color:#fbedbb}",
      "code {color:#990000; font-family:Arial}",
      "a:link {text-decoration:none; color:blue}",
      "a:hover {text-decoration:underline; color:blue}",
      "sub {font-size:65%; vertical-align:bottom}",
      "sup {font-size:65%; vertical-align:top}",
      "big {font-size:125%}",
      "small {font-size:75%}",
      ".cpp-comment {color:green; font-style:italic}",
  };
  QString sheet;
  for (const char* line : kLines) sheet += QLatin1String(line) + QLatin1String("\r\n");
  return sheet;
}

void CHtmlStyleSheet::LoadStyleSheet(const QString& sheet) {
  m_rules.clear();
  if (sheet.isEmpty()) {
    LoadStyleSheet(DefaultStyleSheet());
    return;
  }
  m_text = sheet;
  qsizetype pos = 0;
  while (pos < sheet.size()) {
    if (!HtmlMarkup::SkipToIdentifier(sheet, pos)) break;
    const qsizetype start = pos;
    while (pos < sheet.size() && sheet[pos] != QLatin1Char(' ') && sheet[pos] != QLatin1Char('{')) ++pos;
    if (pos >= sheet.size()) break;
    const QString selector = sheet.mid(start, pos - start);
    const qsizetype open = sheet.indexOf(QLatin1Char('{'), pos);
    if (open < 0) break;
    const qsizetype close = sheet.indexOf(QLatin1Char('}'), open + 1);
    if (close < 0) break;
    AddStyleRule(selector, sheet.mid(open + 1, close - open - 1));
    pos = close;
  }
}

QString CHtmlStyleSheet::FindStyleRule(const QString& selector) const {
  const auto it = m_rules.constFind(selector.toLower());
  return it == m_rules.constEnd() ? QString() : *it;
}

void CHtmlStyleSheet::AddStyleRule(const QString& selector, const QString& declarations) {
  m_rules.insert(selector.toLower(), declarations);
}

void CHtmlStyleSheet::ApplyStyleRule(const QString& selector, HtmlStyle& style, const LengthContext& ctx) const {
  const auto it = m_rules.constFind(selector.toLower());
  if (it != m_rules.constEnd()) ApplyDeclarations(*it, style, ctx);
}

QString CHtmlStyleSheet::ReadDeclarationValue(const QString& text, qsizetype& pos) {
  if (!HtmlMarkup::ExpectChar(text, pos, QLatin1Char(':'))) return QString();
  HtmlMarkup::SkipCharsFromSet(text, pos, QStringLiteral(" ;"));
  if (pos < text.size() && text[pos] == QLatin1Char('"')) {
    const qsizetype end = text.indexOf(QLatin1Char('"'), pos + 1);
    if (end < 0) {
      pos = text.size();
      return QString();
    }
    QString value = text.mid(pos + 1, end - pos - 1);
    pos = end + 1;
    return value;
  }
  qsizetype end = text.indexOf(QLatin1Char(';'), pos);
  if (end < 0) end = text.size();
  QString value = text.mid(pos, end - pos);
  pos = end;
  return value;
}

void CHtmlStyleSheet::ApplyDeclarations(const QString& declarations, HtmlStyle& style, const LengthContext& ctx) {
  using namespace HtmlValues;
  const QString text = declarations.toLower();
  qsizetype pos = 0;
  while (pos < text.size()) {
    if (!HtmlMarkup::SkipToIdentifier(text, pos)) break;
    const qsizetype start = pos;
    while (pos < text.size() && text[pos] != QLatin1Char(' ') && text[pos] != QLatin1Char(':')) ++pos;
    const QString prop = text.mid(start, pos - start);
    const qsizetype before = pos;
    const QString value = ReadDeclarationValue(text, pos);
    if (pos == before && pos < text.size()) ++pos;  // no ":" - step on so the loop ends
    if (prop == QLatin1String("font-size")) {
      style.fontSize = ParseLength(value, style.fontSize, true, ctx);
    } else if (prop == QLatin1String("font-family")) {
      if (!value.isEmpty()) style.face = value;
    } else if (prop == QLatin1String("font-style")) {
      style.italic = ParseFontStyleKeyword(value, style.italic);
    } else if (prop == QLatin1String("font-weight")) {
      style.weight = ParseFontWeightKeyword(value, style.weight);
    } else if (prop == QLatin1String("text-align")) {
      style.hAlign = ParseTextAlignKeyword(value, style.hAlign);
    } else if (prop == QLatin1String("text-transform")) {
      style.textTransform = ParseTextTransformKeyword(value, style.textTransform);
    } else if (prop == QLatin1String("color")) {
      style.textColour = ParseColor(value, style.textColour);
    } else if (prop == QLatin1String("background-color")) {
      if (value.isEmpty() || value == QLatin1String("transparent")) {
        style.backMode = 1;
      } else {
        style.backMode = 2;
        style.backColour = ParseColor(value, style.backColour);
      }
    } else if (prop == QLatin1String("text-decoration")) {
      ParseTextDecoration(value, style);
    } else if (prop == QLatin1String("vertical-align")) {
      style.vAlign = ParseVerticalAlignKeyword(value, style.vAlign);
    } else if (prop == QLatin1String("border-color")) {
      style.borderLight = style.borderDark = ParseColor(value, style.borderLight);
    } else if (prop == QLatin1String("border-width") || prop == QLatin1String("size")) {
      style.borderWidth = ParseBorderWidthKeyword(value, style.borderWidth, ctx);
      if (style.borderWidth == 0)
        style.borderStyle = 0;
      else if (style.borderStyle == 0)
        style.borderStyle = 1;
    } else if (prop == QLatin1String("border-style")) {
      style.borderStyle = ParseBorderStyleKeyword(value, style.borderStyle);
      if (style.borderStyle != 0 && style.borderWidth == 0) style.borderWidth = 1;
    } else if (prop == QLatin1String("margin")) {
      style.cellPadding = ParseLength(value, style.cellPadding, false, ctx);
    } else if (prop == QLatin1String("padding")) {
      style.cellSpacing = ParseLength(value, style.cellSpacing, false, ctx);
    }
  }
}
