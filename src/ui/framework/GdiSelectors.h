#pragma once
// Guards that select a pen or a font into a painter for one stretch of drawing and put the
// painter's previous one back when they end, so that drawing code never leaves a painter
// with a pen or font it did not expect.
//
//   CPenSelector pen(painter, Qt::SolidLine, 1, Qt::black);   // a pen of its own
//   CFontSelector font(painter, CLogFont("Verdana", -11));    // a font made from a description
//   CFontSelectGuard guard(&painter, m_valueFont);            // the caller's font
#include <QColor>
#include <QFont>
#include <QPen>

#include "WindowHelpers.h"

class QPainter;

class CPenSelector {
 public:
  CPenSelector(QPainter& painter, Qt::PenStyle style, int width, const QColor& color);
  ~CPenSelector();
  CPenSelector(const CPenSelector&) = delete;
  CPenSelector& operator=(const CPenSelector&) = delete;
  const QPen& GetPen() const { return m_pen; }

 private:
  QPainter& m_painter;
  QPen m_pen;
  QPen m_previous;
};

class CFontSelector {
 public:
  CFontSelector(QPainter& painter, const CLogFont& description);
  ~CFontSelector();
  CFontSelector(const CFontSelector&) = delete;
  CFontSelector& operator=(const CFontSelector&) = delete;
  const QFont& GetFont() const { return m_font; }

 private:
  QPainter& m_painter;
  QFont m_font;
  QFont m_previous;
};

// Without a painter (null) it does nothing.
class CFontSelectGuard {
 public:
  CFontSelectGuard(QPainter* painter, const QFont& font);
  ~CFontSelectGuard();
  CFontSelectGuard(const CFontSelectGuard&) = delete;
  CFontSelectGuard& operator=(const CFontSelectGuard&) = delete;

 private:
  QPainter* m_painter;
  QFont m_previous;
};
