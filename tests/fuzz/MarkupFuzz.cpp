// The markup reader and the style values: any text is cut into runs and tags with the
// reading position always moving on, entities and newlines are gone after preparation,
// attributes are read to the end, and style sheets and declarations of any shape load.
#include "FuzzSupport.h"
#include "ui/controls/HtmlMarkup.h"
#include "ui/controls/HtmlStyle.h"

using namespace HtmlMarkup;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  zvfuzz::EnsureApp();
  zvfuzz::Pieces pieces(data, size);
  const QString markup = QString::fromUtf8(pieces.Next());
  const QString sheet = QString::fromUtf8(pieces.Next());
  const QString declarations = QString::fromUtf8(pieces.Rest());

  const QString text = PrepareText(markup);
  if (text.contains(QLatin1Char('\r')) || text.contains(QLatin1Char('\n')) || text.contains(QLatin1Char('\t')))
    zvfuzz::Fail("Markup", "control characters survived preparation");

  HtmlStyle style;
  LengthContext ctx;
  qsizetype pos = 0;
  while (pos < text.size()) {
    const qsizetype before = pos;
    QString tag;
    ReadTextUntilTag(text, pos, tag);
    if (pos <= before || pos > text.size()) zvfuzz::Fail("Markup", "reading position did not move on");
    const QString params = SplitTagName(tag);
    QString styleName;
    bool closing = false;
    GetTagKind(tag, styleName, closing);
    qsizetype p = 0;
    int guard = 0;
    while (p < params.size()) {
      QString name;
      const qsizetype at = p;
      const QString value = GetNextAttribute(params, p, name);
      if (p < at || p > params.size()) zvfuzz::Fail("Markup", "attribute position out of range");
      if (name.isEmpty() && p == at) break;
      HtmlValues::ParseColor(value, 0);
      const int length = HtmlValues::ParseLength(value, style.fontSize, true, ctx);
      if (length > 1000000 || length < -1000000) zvfuzz::Fail("Markup", "length out of bounds");
      ParseImageStyle(value, true, true);
      ParseFontStyleFlags(value, &style.weight, &style.italic, &style.underline, &style.strikeout, &style.overline);
      if (++guard > params.size() + 1) zvfuzz::Fail("Markup", "attribute reader looped");
    }
  }
  qsizetype found = 0;
  while (found < text.size() && FindTagStart(text, found, QStringLiteral("table"))) {
    if (found >= text.size()) zvfuzz::Fail("Markup", "tag found past the end");
    ++found;
  }

  CHtmlStyleSheet styles;
  styles.LoadStyleSheet(sheet);
  styles.ApplyStyleRule(QStringLiteral("body"), style, ctx);
  CHtmlStyleSheet::ApplyDeclarations(declarations, style, ctx);
  CHtmlStyleSheet::ApplyDeclarations(sheet, style, ctx);
  return 0;
}
