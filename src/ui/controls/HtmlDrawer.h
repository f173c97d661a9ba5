#pragma once
// Draws a short text in the program's small markup (see HtmlMarkup.h) with a style sheet.
// Two passes over the same prepared text: MeasureMarkup lays it out without drawing and
// records one LineInfo per line, one TableLayout per table and one ImageAnimation per
// animated image strip; DrawMeasuredMarkup walks the text again, reads those records back
// in the same order, draws, and records where the hyperlinks landed for hit testing.
//
// Qt does the fonts, text shaping and painting; the line model (wrapping at break
// characters, justification by blank count, tab stops, vertical alignment on a shared
// baseline) is this drawer's own so lines measure the same in both passes.
#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QRect>
#include <QSize>
#include <QString>
#include <QUrl>
#include <QVector>
#include <functional>

#include "GdiEffects.h"
#include "HtmlMarkup.h"
#include "HtmlStyle.h"
#include "HtmlTable.h"

struct LineInfo {
  int width = 0;
  int height = 0;
  int descent = 0;
  int percentWidth = 0;
  int alignment = 0;
  int blanks = 0;
  int wrapped = 0;
};

struct LinkArea {
  QRect rect;  // inclusive edges are hit: left <= x <= right, top <= y <= bottom
  int kind = 0;  // 1 href, 2 msg
  int index = 0;
  QString target;
};

struct ImageAnimation {
  int frame = 0;
  int frameCount = 0;
  int tick = 0;
  int speed = 0;
};

class CHtmlDrawer {
 public:
  // Markup longer than this is cut before layout: a tooltip is never near it, and it
  // keeps hostile text bounded in time and memory.
  static constexpr int kMaxTextLength = 256 * 1024;
  // Tables nested deeper than this are left out (no room, nothing drawn).
  static constexpr int kMaxTableDepth = 16;
  // Lines beyond this many are not laid out.
  static constexpr int kMaxLines = 100000;

  CHtmlDrawer();
  virtual ~CHtmlDrawer();
  CHtmlDrawer(const CHtmlDrawer&) = delete;
  CHtmlDrawer& operator=(const CHtmlDrawer&) = delete;

  // Wrap and clamp width; 0 = no wrapping.
  CHtmlDrawer& SetWrapWidth(int width);
  int WrapWidth() const { return m_maxWidth; }
  void SetTabStep(int pixels) { m_tabSize = pixels > 0 ? pixels : 32; }
  // Called with the index of the link under the cursor, or -2 when it leaves all links.
  void SetHoverNotify(std::function<void(int)> notify) { m_hoverNotify = std::move(notify); }
  void SetShadowParameters(int offsetX, int offsetY, int darkness, bool soft, int depthX, int depthY);

  // Lays the text out; size gets the width and height (each plus 1), (0, 0) for an empty
  // text. Returns the height, or 1 for an empty text. The device gives the resolution of
  // physical length units (a 96 dpi image when none).
  int MeasureMarkup(QPaintDevice* device, const QString& text, QSize* size);
  // Draws the text kept by the last MeasureMarkup into the rectangle.
  int DrawMeasuredMarkup(QPainter& painter, const QRect& rect);

  // Hover tracking: true when the cursor is over a link with a target (show the hand).
  bool TrackCursor(const QPoint& pt);
  static Qt::CursorShape LinkCursor() { return Qt::PointingHandCursor; }
  // Follows the link under the point; true when an "href" link was handed to the desktop.
  bool ClickAt(const QPoint& pt);
  // Advances the animations by one tick; true when a strip changed its image.
  bool StepAnimations();

  // Part line (from 0) of a string-table entry split at "\n".
  static QString GetStringResourceLine(int id, int line);
  // Hands a link to the desktop: only http, https, mailto and file URLs, as one argument.
  static bool OpenUrl(const QString& url);
  static bool IsOpenableUrl(const QUrl& url);

  CGdiEffects& GetGdiEffects() { return m_effects; }
  void LoadStyleSheet(const QString& sheet) { m_sheet.LoadStyleSheet(sheet); }
  void LoadDefaultStyleSheet() { m_sheet.LoadDefaultStyleSheet(); }
  const CHtmlStyleSheet& StyleSheet() const { return m_sheet; }

  // What the passes recorded, for the tooltip and for checks.
  const QString& PreparedText() const { return m_text; }
  const QVector<LineInfo>& Lines() const { return m_lines; }
  const QVector<TableLayout>& Tables() const { return m_tables; }
  const QVector<LinkArea>& LinkAreas() const { return m_linkAreas; }
  const QVector<ImageAnimation>& Animations() const { return m_animations; }
  int HoveredLink() const { return m_hoveredLink; }

 private:
  bool Measuring() const { return m_pass == 1; }
  void LayoutPass(QSize& size, QRect rect);
  QSize LayoutSegment(const QString& segment, const QRect& rect);
  QSize LayoutTable(const QString& text, const QRect& rect);
  void LayoutTableRow(const QString& text, const QRect& rect, TableLayout& layout, int row);
  void LayoutTableCell(const QString& text, const QRect& rect, TableCell& cell);
  void TileBackgroundBitmap(const QRect& rect, const QString& background);

  int BeginLine(int x);
  void EndLine(int& x, int& y, int count, int& widest);
  int TextRunTop(int y, int h);
  int ObjectTop(int y, int h);
  void AdvanceToTabStop(int& x, int count);
  void PlaceTextRun(QString text, int& x, int& y, int& lineStart, int& widest, int& remainWidth,
                    int& remainBlanks);
  QString SplitTextToFit(const QString& text, int fullWidth, int space, bool lineEmpty, int* pieceWidth,
                         QString* rest);
  void HandleTag(QString tag, int& x, int& y, int& lineStart, int& widest);
  void PlaceImage(int kind, const QString& params, int& x, int& y, int& widest);
  void PlaceHorizontalLine(const QString& params, int& x, int& y);
  void PlaceString(const QString& params, int& x, int& y);
  bool PushOrPopStyle(bool closing);
  void SelectStyleFont();
  void AddLinkArea(int left, int top, int right, int bottom);
  int TextWidth(const QString& text) const;
  int BoundedWidth(const QString& text, int limit) const;
  LengthContext Lengths() const;
  QImage LoadImageFile(const QString& path) const;

  // Tables of the prepared text.
  QVector<TableLayout> m_tables;
  int m_tableCounter = -1;
  int m_tableDepth = 0;
  std::function<void(int)> m_hoverNotify;
  HtmlStyle m_style;
  LineInfo m_line;
  CGdiEffects m_effects;
  int m_left = 0, m_top = 0, m_right = 0, m_bottom = 0;
  QPainter* m_painter = nullptr;
  QPaintDevice* m_device = nullptr;
  QString m_text;
  int m_pass = 1;
  int m_tabSize = 32;
  int m_maxWidth = 0;
  int m_lineCounter = 0;
  int m_hoveredLink = -2;
  int m_linkCounter = -1;
  int m_animationCounter = -1;
  bool m_translateNewlines = true;
  bool m_shadowSoft = true;
  int m_shadowOffsetX = 4, m_shadowOffsetY = 4, m_shadowDepthX = 7, m_shadowDepthY = 7, m_shadowDarkness = 50;
  ColorRef m_shadowColour = MakeColorRef(128, 128, 128);
  // Justification of the text being drawn: extra pixels over blanks.
  int m_justifyExtra = 0;
  int m_justifyBlanks = 0;
  QFont m_font;
  QFontMetrics m_metrics{QFont()};
  CHtmlStyleSheet m_sheet;
  QVector<LineInfo> m_lines;
  QVector<HtmlStyle> m_styleStack;
  QVector<LinkArea> m_linkAreas;
  QVector<ImageAnimation> m_animations;
};
