#pragma once
// The style record of the rich text drawer, its style sheet and the value parsers shared
// by the sheet and the markup: colours (with the colour-name table), lengths with their
// units, and the keyword tables.
#include <QHash>
#include <QString>

#include "GdiEffects.h"

struct HtmlStyle {
  QString name;
  int fontSize = 16;
  int weight = 400;
  int italic = 0;
  int underline = 0;
  int strikeout = 0;
  int overline = 0;
  QString face = QStringLiteral("Verdana");
  ColorRef textColour = MakeColorRef(0, 0, 0);
  ColorRef backColour = MakeColorRef(255, 255, 255);
  ColorRef borderLight = MakeColorRef(0, 0, 0);
  ColorRef borderDark = MakeColorRef(0, 0, 0);
  ColorRef backMidColour = MakeColorRef(255, 255, 255);
  ColorRef backEndColour = MakeColorRef(255, 255, 255);
  int backMode = 1;  // 1 transparent, 2 opaque
  int backEffect = -1;
  QString backImage;
  int hAlign = 0;  // 0 left, 1 centre, 2 right, 3 justify
  int vAlign = 3;  // 0 top, 1 middle, 2 bottom, 3 baseline
  int borderStyle = 0;
  int borderWidth = 0;
  int width = 0;   // kept by Reset
  int height = 0;  // kept by Reset
  int textTransform = 0;
  int cellPadding = 2;
  int cellSpacing = 0;
  int linkKind = 0;  // 0 none, 1 href, 2 msg
  QString linkTarget;

  // Every field back to its default except width and height.
  void Reset();
};

// What a length in "ex" and "em" and a physical unit are measured against.
struct LengthContext {
  int dpiY = 96;
  int emHeight = 16;  // height of the current font
  int exHeight = 8;   // height of the text "x" in the current font
};

namespace HtmlValues {

ColorRef ParseColor(const QString& value, ColorRef def);
// Names are lower case and looked up exactly; the system colours are those of the
// application's palette when one exists.
ColorRef LookupColorName(const QString& name, ColorRef def);
int ParseLength(const QString& value, int current, bool htmlSizes, const LengthContext& ctx = LengthContext());
int ParseBorderWidthKeyword(const QString& value, int current, const LengthContext& ctx = LengthContext());
void ParseTextDecoration(const QString& value, HtmlStyle& style);
int ParseFontStyleKeyword(const QString& value, int current);
int ParseFontWeightKeyword(const QString& value, int current);
int ParseTextAlignKeyword(const QString& value, int current);
int ParseVerticalAlignKeyword(const QString& value, int current);
int ParseTextTransformKeyword(const QString& value, int current);
int ParseBorderStyleKeyword(const QString& value, int current);
int ParseBackgroundEffectKeyword(const QString& value, int current, const LengthContext& ctx = LengthContext());

}  // namespace HtmlValues

class CHtmlStyleSheet {
 public:
  CHtmlStyleSheet();

  // The built-in sheet, one rule a line.
  static QString DefaultStyleSheet();
  // Replaces all rules by those of the text; an empty text loads the built-in sheet.
  void LoadStyleSheet(const QString& sheet);
  void LoadDefaultStyleSheet() { LoadStyleSheet(QString()); }
  const QString& SheetText() const { return m_text; }

  // The declarations of the (case-insensitive) selector; null when there is none.
  QString FindStyleRule(const QString& selector) const;
  void AddStyleRule(const QString& selector, const QString& declarations);
  int RuleCount() const { return int(m_rules.size()); }
  void ApplyStyleRule(const QString& selector, HtmlStyle& style, const LengthContext& ctx = LengthContext()) const;
  static void ApplyDeclarations(const QString& declarations, HtmlStyle& style,
                                const LengthContext& ctx = LengthContext());
  static QString ReadDeclarationValue(const QString& text, qsizetype& pos);

 private:
  QHash<QString, QString> m_rules;
  QString m_text;
};
