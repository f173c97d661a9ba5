#include "HtmlDrawer.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QIcon>
#include <QStringList>
#include <algorithm>

#include "core/InputFile.h"
#include "core/StringTable.h"

using namespace HtmlMarkup;

namespace {

int CountChar(const QString& text, QChar c) { return int(text.count(c)); }

// Icons drawn at a percentage are a percentage of this side.
constexpr int kSystemIconSize = 32;
// Largest drawn image side: bigger requests are cut to it.
constexpr int kMaxImageSide = 4096;

const QString kBreakChars = QStringLiteral(" -.,!:;)}]?");

}  // namespace

CHtmlDrawer::CHtmlDrawer() {
  m_translateNewlines = true;
  m_maxWidth = 0;
  SetShadowParameters(4, 4, 50, true, 7, 7);
  m_tabSize = 32;
  m_sheet.LoadDefaultStyleSheet();
}

CHtmlDrawer::~CHtmlDrawer() = default;

CHtmlDrawer& CHtmlDrawer::SetWrapWidth(int width) {
  m_maxWidth = std::max(0, width);
  return *this;
}

void CHtmlDrawer::SetShadowParameters(int offsetX, int offsetY, int darkness, bool soft, int depthX, int depthY) {
  m_shadowOffsetX = offsetX;
  m_shadowOffsetY = offsetY;
  m_shadowDarkness = std::clamp(darkness, 0, 100);
  m_shadowSoft = soft;
  m_shadowDepthX = depthX;
  m_shadowDepthY = depthY;
  const int v = MulDiv(255, 100 - m_shadowDarkness, 100);
  m_shadowColour = MakeColorRef(v, v, v);
}

// ---------------------------------------------------------------------------------------
// Passes

int CHtmlDrawer::MeasureMarkup(QPaintDevice* device, const QString& text, QSize* size) {
  QImage scratch;
  if (!device) {
    scratch = QImage(1, 1, QImage::Format_RGB32);
    device = &scratch;
  }
  m_device = device;
  m_painter = nullptr;
  m_justifyExtra = m_justifyBlanks = 0;
  m_left = 0;
  m_top = 0;
  m_right = m_maxWidth;
  m_bottom = 0;
  m_text = PrepareText(text.left(kMaxTextLength), m_translateNewlines);
  QSize s(0, 0);
  if (m_text.isEmpty()) {
    m_lines.clear();
    m_tables.clear();
    m_animations.clear();
    m_linkAreas.clear();
    if (size) *size = s;
    m_device = nullptr;
    return 1;
  }
  m_pass = 1;
  m_tables.clear();
  LayoutPass(s, QRect(QPoint(0, 0), QPoint(m_maxWidth - 1, -1)));
  if (s == QSize(0, 0)) m_text.clear();
  if (m_maxWidth != 0 && m_maxWidth < s.width()) s.setWidth(m_maxWidth);
  s += QSize(1, 1);
  if (size) *size = s;
  m_device = nullptr;
  return s.height();
}

int CHtmlDrawer::DrawMeasuredMarkup(QPainter& painter, const QRect& rect) {
  if (m_text.isEmpty()) return 0;
  m_painter = &painter;
  m_device = painter.device();
  m_pass = 0;
  m_justifyExtra = m_justifyBlanks = 0;
  QSize s(0, 0);
  painter.save();
  LayoutPass(s, rect);
  painter.restore();
  m_painter = nullptr;
  m_device = nullptr;
  return s.height();
}

void CHtmlDrawer::LayoutPass(QSize& size, QRect rect) {
  m_linkAreas.clear();
  if (Measuring()) {
    m_lines.clear();
    m_animations.clear();
  }
  m_lineCounter = 0;
  m_tableCounter = m_linkCounter = m_animationCounter = -1;
  m_tableDepth = 0;
  m_styleStack.clear();
  m_style.Reset();
  m_sheet.ApplyStyleRule(QStringLiteral("body"), m_style, Lengths());
  SelectStyleFont();

  const qsizetype n = m_text.size();
  qsizetype pos = 0;
  while (pos < n) {
    qsizetype tableStart = pos;
    const bool haveTable = FindTagStart(m_text, tableStart, QStringLiteral("table"));
    if (tableStart > pos) {
      const QSize seg = LayoutSegment(m_text.mid(pos, tableStart - pos), rect);
      size.setWidth(std::max(size.width(), seg.width()));
      size.setHeight(size.height() + seg.height());
      if (!Measuring()) rect.setTop(rect.top() + seg.height());
    }
    if (!haveTable) break;
    const qsizetype end = std::max(HtmlTable::FindTableEnd(m_text, tableStart), tableStart + 1);
    const QSize t = LayoutTable(m_text.mid(tableStart, end - tableStart), rect);
    size.setWidth(std::max(size.width(), t.width()));
    size.setHeight(size.height() + t.height());
    if (!Measuring()) rect.setTop(rect.top() + t.height());
    pos = end;
  }
  m_styleStack.clear();
  // The record begun after the last line ended holds nothing.
  if (Measuring() && m_lines.size() > m_lineCounter) m_lines.resize(m_lineCounter);
}

LengthContext CHtmlDrawer::Lengths() const {
  LengthContext ctx;
  ctx.dpiY = m_device ? std::max(1, m_device->logicalDpiY()) : 96;
  ctx.emHeight = m_metrics.height();
  // The extent of the text "x": its line height, as for any text run.
  ctx.exHeight = m_metrics.size(0, QStringLiteral("x")).height();
  return ctx;
}

void CHtmlDrawer::SelectStyleFont() {
  QFont f(m_style.face);
  f.setPixelSize(std::clamp(m_style.fontSize, 1, 1000));
  f.setWeight(QFont::Weight(std::clamp(m_style.weight, 1, 1000)));
  f.setItalic(m_style.italic != 0);
  f.setUnderline(m_style.underline != 0);
  f.setStrikeOut(m_style.strikeout != 0);
  f.setKerning(false);
  m_font = f;
  m_metrics = QFontMetrics(m_font);
  if (m_painter) {
    m_painter->setFont(m_font);
    m_painter->setPen(ToQColor(m_style.textColour));
    m_painter->setBackgroundMode(m_style.backMode == 2 ? Qt::OpaqueMode : Qt::TransparentMode);
    m_painter->setBackground(ToQColor(m_style.backColour));
  }
}

bool CHtmlDrawer::PushOrPopStyle(bool closing) {
  if (!closing) {
    m_styleStack.append(m_style);
    return true;
  }
  if (!m_styleStack.isEmpty() && m_styleStack.last().name == m_style.name) {
    m_style = m_styleStack.takeLast();
    m_style.name.clear();
    return true;
  }
  m_style.name.clear();
  return false;
}

// ---------------------------------------------------------------------------------------
// Line model

int CHtmlDrawer::BeginLine(int x) {
  const int avail = m_right - m_left;
  if (Measuring()) {
    m_line = LineInfo();
    m_line.alignment = m_style.hAlign;
    if (m_lines.size() <= m_lineCounter) m_lines.resize(m_lineCounter + 1);
    m_lines[m_lineCounter] = m_line;
    return x;
  }
  m_line = m_lineCounter < m_lines.size() ? m_lines[m_lineCounter] : LineInfo();
  if (m_line.percentWidth != 0) m_line.width += MulDiv(avail, m_line.percentWidth, 100);
  if (m_line.alignment == 3 && m_line.wrapped) {
    m_justifyExtra = avail - m_line.width;
    m_justifyBlanks = m_line.blanks;
  } else {
    m_justifyExtra = m_justifyBlanks = 0;
  }
  if (m_line.alignment == 1) return m_left + (avail - m_line.width) / 2;
  if (m_line.alignment == 2) return m_left + avail - m_line.width;
  return x;
}

void CHtmlDrawer::EndLine(int& x, int& y, int count, int& widest) {
  if (Measuring()) {
    if (m_line.height == 0) m_line.height = m_metrics.height();
    widest = std::max(widest, x - m_left);
    m_line.width = x - m_left;
    m_line.height += m_line.descent;
    if (m_lines.size() <= m_lineCounter) m_lines.resize(m_lineCounter + 1);
    m_lines[m_lineCounter] = m_line;
  }
  ++m_lineCounter;
  const long long advance = (long long)std::clamp(count, 1, 1000) * m_line.height;
  y = int(std::min<long long>((long long)y + advance, 1 << 28));
  x = BeginLine(m_left);
}

int CHtmlDrawer::TextRunTop(int y, int h) {
  if (Measuring()) {
    m_line.descent = std::max(m_line.descent, h - m_metrics.ascent());
    m_line.height = std::max(m_line.height, m_metrics.ascent());
    return y;
  }
  switch (m_style.vAlign) {
    case 1: return y + (m_line.height - m_metrics.height()) / 2;
    case 2: return y + m_line.height - m_metrics.ascent();
    case 3: return y + m_line.height - m_line.descent - m_metrics.ascent();
    default: return y;
  }
}

int CHtmlDrawer::ObjectTop(int y, int h) {
  if (Measuring()) {
    m_line.height = std::max(m_line.height, h);
    return y;
  }
  switch (m_style.vAlign) {
    case 1: return y + (m_line.height - h) / 2;
    case 2: return y + m_line.height - h;
    case 3: return y + m_line.height - m_line.descent - h;
    default: return y;
  }
}

void CHtmlDrawer::AdvanceToTabStop(int& x, int count) {
  count = std::clamp(count, 1, 1000);
  const int r = (x - m_left) % m_tabSize;
  if (r != 0) {
    x += m_tabSize - r;
    --count;
  }
  x += count * m_tabSize;
}

int CHtmlDrawer::TextWidth(const QString& text) const {
  const int natural = m_metrics.horizontalAdvance(text);
  if (m_justifyBlanks <= 0 || m_justifyExtra == 0) return natural;
  const long long blanks = CountChar(text, QLatin1Char(' '));
  return natural + int(blanks * m_justifyExtra / m_justifyBlanks);
}

// Width of the text, or of a prefix already wider than limit: long runs are measured
// in growing prefixes so that wrapping a long text does not measure all of it per line.
int CHtmlDrawer::BoundedWidth(const QString& text, int limit) const {
  for (qsizetype n = 256; n < text.size(); n *= 4) {
    const int w = m_metrics.horizontalAdvance(QStringView(text).first(n).toString());
    if (w > limit) return w;
  }
  return m_metrics.horizontalAdvance(text);
}

QString CHtmlDrawer::SplitTextToFit(const QString& text, int fullWidth, int space, bool lineEmpty, int* pieceWidth,
                                    QString* rest) {
  // The last break character whose prefix fits; widths of the stretches between break
  // characters are added up, so the search is linear in the text it looks at.
  qsizetype cut = -1;
  qsizetype from = 1;
  long long width = 0;
  qsizetype measuredTo = 0;
  while (from < text.size()) {
    qsizetype b = -1;
    for (qsizetype i = from; i < text.size(); ++i)
      if (kBreakChars.contains(text[i])) {
        b = i;
        break;
      }
    if (b < 0) break;
    width += m_metrics.horizontalAdvance(text.mid(measuredTo, b - measuredTo));
    measuredTo = b;
    if (width > space) break;
    cut = b;
    from = b + 1;
  }
  if (cut >= 0) {
    QString piece = text.left(cut + 1);
    while (piece.endsWith(QLatin1Char(' '))) piece.chop(1);
    qsizetype k = cut + 1;
    while (k < text.size() && text[k] == QLatin1Char(' ')) ++k;
    *rest = text.mid(k);
    *pieceWidth = TextWidth(piece);
    if (!piece.isEmpty()) return piece;
    // Only blanks before the cut: nothing to place on this line.
    if (!lineEmpty) {
      *rest = text;
      *pieceWidth = 0;
      return QString();
    }
  }
  if (!lineEmpty) {
    *rest = text;
    *pieceWidth = 0;
    return QString();
  }
  (void)fullWidth;
  // An empty line: the longest prefix of at least one character that fits.
  qsizetype hi = 1;
  while (hi < text.size() && m_metrics.horizontalAdvance(text.left(hi)) <= space) hi *= 2;
  hi = std::min(hi, text.size());
  qsizetype lo = 1;
  if (m_metrics.horizontalAdvance(text.left(hi)) <= space) {
    lo = hi;
  } else {
    // Invariant: prefix lo fits (or lo is 1), prefix hi does not.
    while (hi - lo > 1) {
      const qsizetype mid = (lo + hi) / 2;
      if (m_metrics.horizontalAdvance(text.left(mid)) <= space)
        lo = mid;
      else
        hi = mid;
    }
  }
  if (lo < text.size() && text[lo - 1].isHighSurrogate()) ++lo;
  QString piece = text.left(lo);
  *rest = text.mid(lo);
  *pieceWidth = TextWidth(piece);
  return piece;
}

void CHtmlDrawer::PlaceTextRun(QString text, int& x, int& y, int& lineStart, int& widest, int& remainWidth,
                               int& remainBlanks) {
  switch (m_style.textTransform) {
    case 1: text = text.toUpper(); break;
    case 2: text = text.toLower(); break;
    case 3: {
      text = text.toLower();
      for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c >= QLatin1Char('a') && c <= QLatin1Char('z') && (i == 0 || text[i - 1] == QLatin1Char(' ')))
          text[i] = c.toUpper();
      }
      break;
    }
    default: break;
  }
  const int avail = m_right - m_left;
  while (!text.isEmpty() && m_lineCounter < kMaxLines) {
    m_justifyExtra = m_justifyBlanks = 0;
    const int space = avail + m_left - x;
    const bool wrapping = m_maxWidth != 0 && avail != 0;
    const int fullWidth = wrapping ? BoundedWidth(text, std::max(space, 0)) : m_metrics.horizontalAdvance(text);
    const int runTop = TextRunTop(y, m_metrics.height());
    QString piece = text;
    QString rest;
    int pieceWidth = fullWidth;
    if (wrapping && fullWidth > space) piece = SplitTextToFit(text, avail, space, x == lineStart, &pieceWidth, &rest);
    if (Measuring()) {
      m_line.alignment = m_style.hAlign;
      m_line.blanks += CountChar(piece, QLatin1Char(' '));
    } else if (pieceWidth > 0) {
      if (remainWidth == pieceWidth && piece.endsWith(QLatin1Char(' '))) {
        QString trimmed = piece;
        while (trimmed.endsWith(QLatin1Char(' '))) trimmed.chop(1);
        const int newWidth = TextWidth(trimmed);
        remainBlanks = CountChar(trimmed, QLatin1Char(' '));
        remainWidth += newWidth - pieceWidth;
        piece = trimmed;
        pieceWidth = newWidth;
      }
      if (m_line.alignment == 3 && m_line.wrapped) {
        m_justifyExtra = space - remainWidth;
        m_justifyBlanks = remainBlanks;
      }
      remainWidth -= pieceWidth;
      pieceWidth = TextWidth(piece);
      AddLinkArea(x, runTop, x + pieceWidth, runTop + m_metrics.height());
      QFont f = m_font;
      if (m_justifyBlanks > 0 && m_justifyExtra != 0) f.setWordSpacing(qreal(m_justifyExtra) / m_justifyBlanks);
      m_painter->setFont(f);
      if (m_style.backMode == 2)
        m_painter->fillRect(QRect(x, runTop, pieceWidth, m_metrics.height()), ToQColor(m_style.backColour));
      m_painter->setPen(ToQColor(m_style.textColour));
      m_painter->drawText(QPoint(x, runTop + m_metrics.ascent()), piece);
      m_painter->setFont(m_font);
      remainBlanks -= CountChar(piece, QLatin1Char(' '));
      if (m_style.overline) {
        m_effects.DrawLine(*m_painter, x, runTop, x + pieceWidth, runTop, m_style.textColour, PEN_SOLID,
                           m_style.weight >= 700 ? 2 : 1);
      }
    }
    x += pieceWidth;
    text = rest;
    if (!text.isEmpty()) {
      m_line.wrapped = 1;
      EndLine(x, y, 1, widest);
      lineStart = x;
      remainWidth = m_line.width;
      remainBlanks = m_line.blanks;
    }
  }
  m_justifyExtra = m_justifyBlanks = 0;
}

// ---------------------------------------------------------------------------------------
// Segments, tags and objects

QSize CHtmlDrawer::LayoutSegment(const QString& segment, const QRect& rect) {
  // A stray "<" of the segment is made literal first: it would otherwise swallow the
  // closing tag placed after the segment ("ab<" drew "ab</body>", "ab<cd" drew "ab").
  const QString text = QStringLiteral("<body>") + EscapeStrayOpeners(segment) + QStringLiteral("</body>");
  m_left = rect.left();
  m_top = rect.top();
  m_right = rect.left() + rect.width();
  m_bottom = rect.top() + rect.height();
  const int firstLine = m_lineCounter;
  int widest = 0;
  int x = BeginLine(m_left);
  int y = m_top;
  int lineStart = x;
  int remainWidth = m_line.width;
  int remainBlanks = m_line.blanks;
  qsizetype pos = 0;
  while (pos < text.size() && m_lineCounter < kMaxLines) {
    QString tag;
    const QString run = ReadTextUntilTag(text, pos, tag);
    if (!run.isEmpty()) PlaceTextRun(run, x, y, lineStart, widest, remainWidth, remainBlanks);
    if (tag.isEmpty()) continue;
    const int before = m_lineCounter;
    HandleTag(tag, x, y, lineStart, widest);
    if (m_lineCounter != before) {
      remainWidth = m_line.width;
      remainBlanks = m_line.blanks;
    }
  }
  if (x != lineStart) {
    m_line.wrapped = 0;
    EndLine(x, y, 1, widest);
  }
  m_justifyExtra = m_justifyBlanks = 0;
  int result = widest;
  for (int i = firstLine; i < m_lineCounter && i < m_lines.size(); ++i) {
    const LineInfo& l = m_lines[i];
    if (l.percentWidth != 0) result = std::max(result, l.width + MulDiv(l.percentWidth, widest, 100));
  }
  return QSize(result, y - rect.top());
}

void CHtmlDrawer::HandleTag(QString tag, int& x, int& y, int& lineStart, int& widest) {
  const QString params = SplitTagName(tag);
  if (tag.isEmpty()) return;
  m_style.name.clear();
  bool closing = false;
  QString styleName;
  const int kind = GetTagKind(tag, styleName, closing);
  if (kind == TAG_UNKNOWN) return;
  if (!styleName.isEmpty()) {
    m_style.name = styleName;
    const bool changed = PushOrPopStyle(closing);
    if (closing) {
      if (changed) SelectStyleFont();
      return;
    }
    const LengthContext ctx = Lengths();
    switch (kind) {
      case TAG_BOLD: m_style.weight = std::min(m_style.weight * 2, 900); break;
      case TAG_ITALIC: m_style.italic = !m_style.italic; break;
      case TAG_UNDERLINE: m_style.underline = !m_style.underline; break;
      case TAG_STRIKEOUT: m_style.strikeout = !m_style.strikeout; break;
      case TAG_FONT: {
        qsizetype p = 0;
        while (p < params.size()) {
          QString name;
          const qsizetype before = p;
          const QString value = GetNextAttribute(params, p, name);
          if (name.isEmpty() && p == before) break;
          if (name == QLatin1String("face")) {
            m_style.face = value;
          } else if (name == QLatin1String("size")) {
            m_style.fontSize = HtmlValues::ParseLength(value, m_style.fontSize, true, ctx);
          } else if (name == QLatin1String("color")) {
            m_style.textColour = HtmlValues::ParseColor(value, m_style.textColour);
          } else if (name == QLatin1String("style")) {
            ParseFontStyleFlags(value, &m_style.weight, &m_style.italic, &m_style.underline, &m_style.strikeout,
                                &m_style.overline);
          } else if (name == QLatin1String("weight")) {
            m_style.weight = HtmlValues::ParseFontWeightKeyword(value, m_style.weight);
          } else if (name == QLatin1String("bkgnd")) {
            if (value.isEmpty() || value == QLatin1String("transparent")) {
              m_style.backMode = 1;
            } else {
              m_style.backMode = 2;
              m_style.backColour = HtmlValues::ParseColor(value, m_style.backColour);
            }
          }
        }
        break;
      }
      case TAG_LEFT: m_style.hAlign = 0; break;
      case TAG_CENTER: m_style.hAlign = 1; break;
      case TAG_RIGHT: m_style.hAlign = 2; break;
      case TAG_JUSTIFY: m_style.hAlign = 3; break;
      case TAG_BASELINE: m_style.vAlign = 3; break;
      case TAG_TOP: m_style.vAlign = 0; break;
      case TAG_VCENTER: m_style.vAlign = 1; break;
      case TAG_BOTTOM: m_style.vAlign = 2; break;
      case TAG_NAMED_STYLE: m_sheet.ApplyStyleRule(tag, m_style, ctx); break;
      case TAG_SPAN: {
        qsizetype p = 0;
        while (p < params.size()) {
          QString name;
          const qsizetype before = p;
          const QString value = GetNextAttribute(params, p, name);
          if (name.isEmpty() && p == before) break;
          if (name == QLatin1String("class")) m_sheet.ApplyStyleRule(QLatin1Char('.') + value, m_style, ctx);
        }
        break;
      }
      case TAG_LINK: {
        m_style.linkKind = 2;
        m_style.linkTarget.clear();
        qsizetype p = 0;
        while (p < params.size()) {
          QString name;
          const qsizetype before = p;
          const QString value = GetNextAttribute(params, p, name);
          if (name.isEmpty() && p == before) break;
          if (name == QLatin1String("href")) {
            m_style.linkKind = 1;
            m_style.linkTarget = value;
          } else if (name == QLatin1String("msg")) {
            m_style.linkKind = 2;
            m_style.linkTarget = value;
          }
        }
        ++m_linkCounter;
        m_sheet.ApplyStyleRule(m_linkCounter == m_hoveredLink ? QStringLiteral("a:hover") : QStringLiteral("a:link"),
                               m_style, ctx);
        break;
      }
      default: break;
    }
    SelectStyleFont();
    return;
  }
  // Object tags, opening or closing alike.
  switch (kind) {
    case TAG_HLINE: PlaceHorizontalLine(params, x, y); break;
    case TAG_BREAK:
    case TAG_TAB: {
      const int count = params.isEmpty() ? 1 : HtmlValues::ParseLength(params.mid(1), 1, false, Lengths());
      if (kind == TAG_BREAK) {
        m_line.wrapped = 0;
        EndLine(x, y, count, widest);
        lineStart = x;
      } else {
        AdvanceToTabStop(x, count);
      }
      break;
    }
    case TAG_BITMAP:
    case TAG_ICON:
    case TAG_IMAGELIST: PlaceImage(kind, params, x, y, widest); break;
    case TAG_STRING: PlaceString(params, x, y); break;
    default: break;
  }
}

void CHtmlDrawer::PlaceHorizontalLine(const QString& params, int& x, int& y) {
  HtmlStyle copy = m_style;
  copy.borderWidth = 1;
  const LengthContext ctx = Lengths();
  m_sheet.ApplyStyleRule(QStringLiteral("hr"), copy, ctx);
  int width = 100;
  bool percent = true;
  int thickness = copy.borderWidth;
  ColorRef colour = copy.textColour;
  qsizetype p = 0;
  while (p < params.size()) {
    QString name;
    const qsizetype before = p;
    const QString value = GetNextAttribute(params, p, name);
    if (name.isEmpty() && p == before) break;
    if (name == QLatin1String("width")) {
      percent = IsPercent(value);
      width = percent ? AtoI(value.chopped(1)) : HtmlValues::ParseLength(value, width, false, ctx);
    } else if (name == QLatin1String("size")) {
      thickness = HtmlValues::ParseLength(value, thickness, false, ctx);
    } else if (name == QLatin1String("color")) {
      colour = HtmlValues::ParseColor(value, colour);
    }
  }
  width = std::clamp(width, 0, percent ? 1000 : kMaxImageSide);
  thickness = std::clamp(thickness, 0, 256);
  int onLine = width;
  if (percent) {
    if (Measuring()) {
      m_line.percentWidth += width;
      onLine = 1;
    } else {
      onLine = MulDiv(m_right - m_left, width, 100);
    }
  }
  if (Measuring()) {
    m_line.height = std::max(m_line.height, thickness + 8);
    m_line.alignment = m_style.hAlign;
  } else {
    const int mid = y + m_line.height / 2;
    m_effects.DrawLine(*m_painter, x, mid, x + onLine, mid, colour, PEN_SOLID, thickness);
  }
  x += onLine;
}

void CHtmlDrawer::PlaceString(const QString& params, int& x, int& y) {
  int id = 0;
  qsizetype p = 0;
  while (p < params.size()) {
    QString name;
    const qsizetype before = p;
    const QString value = GetNextAttribute(params, p, name);
    if (name.isEmpty() && p == before) break;
    if (name == QLatin1String("idres")) id = HtmlValues::ParseLength(value, id, false, Lengths());
    // "iddll" and "srcdll" name a library to load a string from: markup never loads one.
  }
  QString text;
  if (id != 0) LoadResString(text, id);
  if (text.isEmpty()) return;
  const int w = m_metrics.horizontalAdvance(text);
  if (Measuring()) m_line.alignment = m_style.hAlign;
  const int top = TextRunTop(y, m_metrics.height());
  if (!Measuring()) {
    AddLinkArea(x, top, x + w, top + m_metrics.height());
    m_painter->drawText(QPoint(x, top + m_metrics.ascent()), text);
  }
  x += w;
}

QImage CHtmlDrawer::LoadImageFile(const QString& path) const {
  if (path.isEmpty()) return QImage();
  // A file of the disk goes through the guarded open (no FIFO, no device, a bounded size);
  // the program's own resources are read as they are.
  QImage image;
  if (path.startsWith(QLatin1Char(':'))) {
    image.load(path);
  } else {
    constexpr qint64 kMaxImageFileBytes = 64 * 1024 * 1024;
    QByteArray bytes;
    if (ZvInputFile::ReadAll(path, kMaxImageFileBytes, bytes)) image.loadFromData(bytes);
  }
  if (image.isNull() || image.width() > 8192 || image.height() > 8192) return QImage();
  return image;
}

void CHtmlDrawer::PlaceImage(int kind, const QString& params, int& x, int& y, int& widest) {
  ImageAttributes a;
  const LengthContext ctx = Lengths();
  const bool hasOffset = m_shadowOffsetX != 0 || m_shadowOffsetY != 0;
  qsizetype p = 0;
  while (p < params.size()) {
    QString name;
    const qsizetype before = p;
    const QString value = GetNextAttribute(params, p, name);
    if (name.isEmpty() && p == before) break;
    if (name == QLatin1String("index")) a.index = HtmlValues::ParseLength(value, a.index, false, ctx);
    else if (name == QLatin1String("idres")) a.resourceId = HtmlValues::ParseLength(value, a.resourceId, false, ctx);
    else if (name == QLatin1String("iddll")) a.libraryId = HtmlValues::ParseLength(value, a.libraryId, false, ctx);
    else if (name == QLatin1String("handle")) a.handle = HtmlValues::ParseLength(value, a.handle, false, ctx);
    else if (name == QLatin1String("cx")) a.cellWidth = HtmlValues::ParseLength(value, a.cellWidth, false, ctx);
    else if (name == QLatin1String("cy")) a.cellHeight = HtmlValues::ParseLength(value, a.cellHeight, false, ctx);
    else if (name == QLatin1String("speed")) a.speed = HtmlValues::ParseLength(value, a.speed, false, ctx);
    else if (name == QLatin1String("width")) {
      a.widthPercent = IsPercent(value);
      a.width = HtmlValues::ParseLength(a.widthPercent ? value.chopped(1) : value, a.width, false, ctx);
    } else if (name == QLatin1String("height")) {
      a.heightPercent = IsPercent(value);
      a.height = HtmlValues::ParseLength(a.heightPercent ? value.chopped(1) : value, a.height, false, ctx);
    } else if (name == QLatin1String("file")) a.file = value;
    else if (name == QLatin1String("srcdll")) a.library = value;
    else if (name == QLatin1String("mask")) {
      a.maskColour = HtmlValues::ParseColor(value, a.maskColour);
      a.masked = true;
    } else if (name == QLatin1String("style")) a.style = a.hotStyle = ParseImageStyle(value, m_shadowSoft, hasOffset);
    else if (name == QLatin1String("hotstyle")) a.hotStyle = ParseImageStyle(value, m_shadowSoft, hasOffset);
  }
  // Images come from the program's resources or from files; a library named in markup
  // is never loaded, and handles of another process's objects do not exist here.
  QImage image;
  if (a.resourceId != 0) {
    for (const char* ext : {".png", ".bmp", ".ico"}) {
      image = LoadImageFile(QStringLiteral(":/bitmaps/%1%2").arg(a.resourceId).arg(QLatin1String(ext)));
      if (!image.isNull()) break;
    }
  } else if (!a.file.isEmpty()) {
    if (kind == TAG_ICON) {
      const QIcon icon(a.file);
      const int w = a.widthPercent ? MulDiv(kSystemIconSize, a.width, 100) : a.width;
      const int h = a.heightPercent ? MulDiv(kSystemIconSize, a.height, 100) : a.height;
      if (!icon.isNull() && w > 0 && h > 0 && w <= kMaxImageSide && h <= kMaxImageSide)
        image = icon.pixmap(QSize(w, h)).toImage().scaled(w, h);
    } else {
      image = LoadImageFile(a.file);
    }
  }
  if (image.isNull()) return;

  const bool shadow = ((a.style | a.hotStyle) & (IMGS_SHADOW | IMGS_SOFT_SHADOW)) != 0;
  int drawW = 0, drawH = 0;
  int cellW = a.cellWidth, cellH = a.cellHeight;
  int imageNumber = a.index;
  if (kind == TAG_ICON) {
    drawW = image.width();
    drawH = image.height();
  } else {
    int baseW = image.width(), baseH = image.height();
    if (kind == TAG_IMAGELIST) {
      if (cellW <= 0 && cellH <= 0) cellW = cellH = std::min(image.width(), image.height());
      else if (cellW <= 0) cellW = cellH;
      else if (cellH <= 0) cellH = cellW;
      baseW = cellW;
      baseH = cellH;
    }
    drawW = a.widthPercent ? MulDiv(baseW, a.width, 100) : a.width;
    drawH = a.heightPercent ? MulDiv(baseH, a.height, 100) : a.height;
  }
  drawW = std::clamp(drawW, 0, kMaxImageSide);
  drawH = std::clamp(drawH, 0, kMaxImageSide);
  if (kind == TAG_IMAGELIST) {
    const long long count = (cellW > 0 && cellH > 0) ? (long long)(image.width() / cellW) * (image.height() / cellH) : 0;
    if (a.speed != 0) {
      if (Measuring()) {
        ImageAnimation anim;
        anim.frame = a.index;
        anim.frameCount = int(std::min<long long>(count, INT_MAX));
        anim.speed = a.speed;
        m_animations.append(anim);
      }
      ++m_animationCounter;
      if (!Measuring() && m_animationCounter < m_animations.size()) imageNumber = m_animations[m_animationCounter].frame;
    }
    if (imageNumber < 0 || imageNumber >= count) return;
  }
  int onLineW = drawW, onLineH = drawH;
  if (shadow && drawW != 0 && drawH != 0) {
    onLineW += m_shadowOffsetX;
    onLineH += m_shadowOffsetY;
  }
  const int avail = m_right - m_left;
  if (m_maxWidth != 0 && avail != 0 && x + onLineW > m_right) {
    m_line.wrapped = 1;
    EndLine(x, y, 1, widest);
  }
  if (Measuring()) m_line.alignment = m_style.hAlign;
  const int top = ObjectTop(y, onLineH);
  if (!Measuring() && drawW > 0 && drawH > 0) {
    AddLinkArea(x, top, x + onLineW, top + onLineH);
    const int style = (m_style.linkKind != 0 && m_linkCounter == m_hoveredLink) ? a.hotStyle : a.style;
    if (kind == TAG_BITMAP)
      m_effects.DrawBitmap(*m_painter, x, top, drawW, drawH, image, a.masked, a.maskColour, style, shadow,
                           m_shadowOffsetX, m_shadowOffsetY, m_shadowDepthX, m_shadowDepthY, m_shadowColour);
    else if (kind == TAG_ICON)
      m_effects.DrawIcon(*m_painter, x, top, drawW, drawH, image, style, shadow, m_shadowOffsetX, m_shadowOffsetY,
                         m_shadowDepthX, m_shadowDepthY, m_shadowColour);
    else
      m_effects.DrawImageStripCell(*m_painter, x, top, drawW, drawH, image, imageNumber, cellW, cellH, a.masked,
                                   a.maskColour, style, shadow, m_shadowOffsetX, m_shadowOffsetY, m_shadowDepthX,
                                   m_shadowDepthY, m_shadowColour);
  }
  x += onLineW;
}

void CHtmlDrawer::AddLinkArea(int left, int top, int right, int bottom) {
  if (Measuring() || m_style.linkKind == 0) return;
  LinkArea area;
  area.rect = QRect(QPoint(left, top), QPoint(right, bottom));
  area.kind = m_style.linkKind;
  area.index = m_linkCounter;
  area.target = m_style.linkTarget;
  m_linkAreas.append(area);
}

// ---------------------------------------------------------------------------------------
// Tables

QSize CHtmlDrawer::LayoutTable(const QString& text, const QRect& rect) {
  ++m_tableCounter;
  if (Measuring()) {
    const QSize grid = m_tableDepth < kMaxTableDepth ? HtmlTable::CountTableGrid(text) : QSize(0, 0);
    m_tables.append(TableLayout(grid.width(), grid.height()));
  }
  if (m_tableCounter >= m_tables.size() || m_tableDepth >= kMaxTableDepth) return QSize(0, 0);
  ++m_tableDepth;
  const int index = m_tableCounter;
  TableLayout layout = m_tables[index];
  const int columns = layout.Columns(), rows = layout.Rows();

  m_style.name = QStringLiteral("table");
  PushOrPopStyle(false);
  const LengthContext ctx = Lengths();
  m_sheet.ApplyStyleRule(QStringLiteral("table"), m_style, ctx);
  qsizetype contentStart = 0;
  HtmlTable::ParseTableAttributes(HtmlTable::TagParameters(text, 0, &contentStart), m_style, true, ctx);
  SelectStyleFont();
  const HtmlStyle tableStyle = m_style;
  const int border = tableStyle.borderWidth;
  const int borderAdd = tableStyle.borderStyle == PEN_DOUBLE ? 6 : 2 * border;
  const int inset = tableStyle.borderStyle == PEN_DOUBLE ? 3 : border;

  // A table without rows or cells takes no room in either pass.
  const bool empty = columns == 0 && rows == 0;
  QRect tableRect;
  if (!Measuring() && !empty) {
    int width = layout.TableWidth(tableStyle.cellSpacing, 0, 0) + borderAdd;
    const int height = layout.TableHeight(tableStyle.cellSpacing, 0, 0) + borderAdd;
    const int avail = rect.width();
    if (width < avail) {
      layout.ShareExtraWidth(avail - width);
      width = layout.TableWidth(tableStyle.cellSpacing, 0, 0) + borderAdd;
    }
    int left = rect.left();
    if (width < avail) {
      if (tableStyle.hAlign == 1) left += (avail - width) / 2;
      else if (tableStyle.hAlign == 2) left = rect.left() + avail - width;
    }
    tableRect = QRect(left, rect.top(), width, height);
    if (tableStyle.backEffect >= 0) {
      m_effects.FillEffect(*m_painter, tableStyle.backEffect, tableRect, tableStyle.backColour,
                           tableStyle.backMidColour, tableStyle.backEndColour, 5, 0);
    } else if (!tableStyle.backImage.isEmpty()) {
      TileBackgroundBitmap(tableRect, tableStyle.backImage);
    }
    if (border > 0)
      m_effects.DrawRectangle(*m_painter, tableRect, tableStyle.borderLight, tableStyle.borderDark,
                              tableStyle.borderStyle, border);
  }
  const QRect inner = tableRect.adjusted(inset, inset, -inset, -inset);

  qsizetype pos = contentStart;
  const QString rowTag = QStringLiteral("tr");
  for (int row = 0; row < rows && pos < text.size(); ++row) {
    const qsizetype rowStart = HtmlTable::FindTag(text, pos, text.size(), rowTag);
    if (rowStart < 0) break;
    const qsizetype rowEnd = std::max(HtmlTable::FindRowEnd(text, rowStart), rowStart + 1);
    LayoutTableRow(text.mid(rowStart, rowEnd - rowStart), inner, layout, row);
    pos = std::max(rowEnd + 5, rowStart + 1);
  }

  QSize size;
  if (Measuring()) {
    layout.DistributeSizes();
    size = QSize(layout.TableWidth(tableStyle.cellSpacing, border, tableStyle.borderStyle),
                 layout.TableHeight(tableStyle.cellSpacing, border, tableStyle.borderStyle));
  } else {
    size = tableRect.size();
  }
  if (empty) size = QSize(0, 0);
  m_tables[index] = layout;
  m_style.name = QStringLiteral("table");
  if (PushOrPopStyle(true)) SelectStyleFont();
  --m_tableDepth;
  return size;
}

void CHtmlDrawer::LayoutTableRow(const QString& text, const QRect& rect, TableLayout& layout, int row) {
  m_style.name = QStringLiteral("tr");
  PushOrPopStyle(false);
  const LengthContext ctx = Lengths();
  m_sheet.ApplyStyleRule(QStringLiteral("tr"), m_style, ctx);
  qsizetype pos = 0;
  HtmlTable::ParseTableAttributes(HtmlTable::TagParameters(text, 0, &pos), m_style, false, ctx);
  SelectStyleFont();
  const int spacing = m_style.cellSpacing;

  int column = 0;
  const QString cellTag = QStringLiteral("td");
  while (pos < text.size() && column < layout.Columns()) {
    const qsizetype cellStart = HtmlTable::FindTag(text, pos, text.size(), cellTag);
    if (cellStart < 0) break;
    while (column < layout.Columns() && layout.Cell(row, column).colspan == -1) ++column;
    if (column >= layout.Columns()) break;
    const qsizetype cellEnd = std::max(HtmlTable::FindCellEnd(text, cellStart), cellStart + 1);
    TableCell& cell = layout.Cell(row, column);

    QRect cellRect;
    if (!Measuring()) {
      long long left = rect.left() + spacing;
      for (int c = 0; c < column; ++c) left += layout.columnWidths[c] + spacing + 1;
      long long top = rect.top() + spacing;
      for (int r = 0; r < row; ++r) top += layout.rowHeights[r] + spacing + 1;
      const int cs = std::max(cell.colspan, 1), rs = std::max(cell.rowspan, 1);
      long long w = (long long)(cs - 1) * (spacing + 1), h = (long long)(rs - 1) * (spacing + 1);
      for (int c = column; c < column + cs && c < layout.Columns(); ++c) w += layout.columnWidths[c];
      for (int r = row; r < row + rs && r < layout.Rows(); ++r) h += layout.rowHeights[r];
      cellRect = QRect(int(std::min<long long>(left, 1 << 28)), int(std::min<long long>(top, 1 << 28)),
                       int(std::min<long long>(w, 1 << 28)), int(std::min<long long>(h, 1 << 28)));
    }
    LayoutTableCell(text.mid(cellStart, cellEnd - cellStart), cellRect, cell);
    int advance = 1;
    if (Measuring()) {
      advance = layout.PlaceCell(row, column, cell.colspan, cell.rowspan).width();
    } else {
      advance = std::max(cell.colspan, 1);
    }
    column += std::max(advance, 1);
    pos = std::max(cellEnd, cellStart + 1);
  }
  m_style.name = QStringLiteral("tr");
  if (PushOrPopStyle(true)) SelectStyleFont();
}

void CHtmlDrawer::LayoutTableCell(const QString& text, const QRect& rect, TableCell& cell) {
  if (Measuring()) cell.contentWidth = cell.contentHeight = 0;
  m_style.name = QStringLiteral("td");
  PushOrPopStyle(false);
  const LengthContext ctx = Lengths();
  m_sheet.ApplyStyleRule(QStringLiteral("td"), m_style, ctx);
  m_style.width = m_style.height = 0;
  qsizetype pos = 0;
  const QSize spans = HtmlTable::ParseTableAttributes(HtmlTable::TagParameters(text, 0, &pos), m_style, false, ctx);
  SelectStyleFont();
  const HtmlStyle cellStyle = m_style;
  const int pad = cellStyle.cellPadding + cellStyle.borderWidth;

  QRect content;
  if (Measuring()) {
    cell.colspan = spans.width();
    cell.rowspan = spans.height();
    cell.contentWidth = cellStyle.width;
    cell.contentHeight = 0;
    cell.fixed = cellStyle.width > 0 ? 1 : 0;
    content = QRect(0, 0, cellStyle.width, 0);
  } else {
    if (cellStyle.backEffect >= 0)
      m_effects.FillEffect(*m_painter, cellStyle.backEffect, rect, cellStyle.backColour, cellStyle.backMidColour,
                           cellStyle.backEndColour, 5, 0);
    m_effects.DrawRectangle(*m_painter, rect, cellStyle.borderDark, cellStyle.borderLight, cellStyle.borderStyle,
                            cellStyle.borderWidth > 0 ? 1 : 0);
    content = rect.adjusted(pad, pad, -pad, -pad);
    if (cellStyle.vAlign == 1) content.moveTop(content.top() + (content.height() - cell.contentHeight) / 2);
    else if (cellStyle.vAlign == 2) content.moveTop(content.top() + content.height() - cell.contentHeight);
  }

  int measuredWidth = 0, measuredHeight = 0;
  const QString tableTag = QStringLiteral("table");
  while (pos < text.size()) {
    const qsizetype nested = HtmlTable::FindTag(text, pos, text.size(), tableTag);
    const qsizetype stop = nested < 0 ? text.size() : nested;
    if (stop > pos) {
      // Each segment is laid out in the cell's own rectangle at the current top.
      const QSize seg = LayoutSegment(text.mid(pos, stop - pos), content);
      measuredWidth = std::max(measuredWidth, seg.width());
      measuredHeight += seg.height();
      content.setTop(content.top() + seg.height());
      if (!Measuring()) content.setHeight(std::max(0, content.height()));
    }
    if (nested < 0) break;
    const qsizetype end = std::max(HtmlTable::FindTableEnd(text, nested), nested + 1);
    const QSize t = LayoutTable(text.mid(nested, end - nested), content);
    measuredWidth = std::max(measuredWidth, t.width());
    measuredHeight += t.height();
    content.setTop(content.top() + t.height());
    pos = end;
  }
  if (Measuring()) {
    cell.contentWidth = std::max(cell.contentWidth, measuredWidth);
    cell.contentHeight = measuredHeight;
    cell.width = std::max(cell.contentWidth, cellStyle.width) + 2 * pad;
    cell.height = std::max(cell.contentHeight, cellStyle.height) + 2 * pad;
  }
  m_style.name = QStringLiteral("td");
  if (PushOrPopStyle(true)) SelectStyleFont();
}

void CHtmlDrawer::TileBackgroundBitmap(const QRect& rect, const QString& background) {
  if (background.size() <= 5 || !m_painter) return;
  qsizetype pos = 0;
  if (!SkipToIdentifier(background, pos)) return;
  const qsizetype start = pos;
  while (pos < background.size() && background[pos] != QLatin1Char(' ') && background[pos] != QLatin1Char(':')) ++pos;
  const QString name = background.mid(start, pos - start);
  const QString value = CHtmlStyleSheet::ReadDeclarationValue(background, pos).trimmed();
  QImage image;
  if (name == QLatin1String("idres"))
    image = LoadImageFile(QStringLiteral(":/bitmaps/%1.png").arg(AtoI(value)));
  else if (name == QLatin1String("file"))
    image = LoadImageFile(value);
  if (image.isNull()) return;
  m_effects.TileBlt(*m_painter, rect.left(), rect.top(), rect.width(), rect.height(), image, 0, 0, image.width(),
                    image.height());
}

// ---------------------------------------------------------------------------------------
// Links and animation

bool CHtmlDrawer::TrackCursor(const QPoint& pt) {
  for (const LinkArea& a : m_linkAreas) {
    if (pt.x() >= a.rect.left() && pt.x() <= a.rect.right() && pt.y() >= a.rect.top() && pt.y() <= a.rect.bottom()) {
      if (a.index != m_hoveredLink) {
        m_hoveredLink = a.index;
        if (m_hoverNotify) m_hoverNotify(a.index);
      }
      return !a.target.isEmpty();
    }
  }
  if (m_hoveredLink != -2) {
    m_hoveredLink = -2;
    if (m_hoverNotify) m_hoverNotify(-2);
  }
  return false;
}

bool CHtmlDrawer::ClickAt(const QPoint& pt) {
  for (const LinkArea& a : m_linkAreas) {
    if (pt.x() >= a.rect.left() && pt.x() <= a.rect.right() && pt.y() >= a.rect.top() && pt.y() <= a.rect.bottom()) {
      if (a.target.isEmpty() || a.kind != 1) return false;
      return OpenUrl(a.target);
    }
  }
  return false;
}

bool CHtmlDrawer::IsOpenableUrl(const QUrl& url) {
  if (!url.isValid()) return false;
  const QString scheme = url.scheme().toLower();
  return scheme == QLatin1String("http") || scheme == QLatin1String("https") || scheme == QLatin1String("mailto") ||
         scheme == QLatin1String("file");
}

bool CHtmlDrawer::OpenUrl(const QString& url) {
  const QUrl u(url.trimmed(), QUrl::StrictMode);
  if (!IsOpenableUrl(u)) return false;
  return QDesktopServices::openUrl(u);
}

bool CHtmlDrawer::StepAnimations() {
  bool changed = false;
  for (ImageAnimation& a : m_animations) {
    if (a.frameCount <= 0) continue;
    if (++a.tick >= a.speed) {
      a.tick = 0;
      if (++a.frame >= a.frameCount) a.frame = 0;
      changed = true;
    }
  }
  return changed;
}

QString CHtmlDrawer::GetStringResourceLine(int id, int line) {
  if (id == 0 || line < 0) return QString();
  QString text;
  if (!LoadResString(text, id)) return QString();
  const QStringList parts = text.split(QLatin1Char('\n'));
  return line < parts.size() ? parts[line] : QString();
}
