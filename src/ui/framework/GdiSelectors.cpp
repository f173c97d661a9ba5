#include "GdiSelectors.h"

#include <QPainter>

CPenSelector::CPenSelector(QPainter& painter, Qt::PenStyle style, int width, const QColor& color)
    : m_painter(painter), m_pen(QBrush(color), width, style, Qt::SquareCap, Qt::MiterJoin), m_previous(painter.pen()) {
  m_painter.setPen(m_pen);
}

CPenSelector::~CPenSelector() { m_painter.setPen(m_previous); }

CFontSelector::CFontSelector(QPainter& painter, const CLogFont& description)
    : m_painter(painter), m_font(description.ToFont()), m_previous(painter.font()) {
  m_painter.setFont(m_font);
}

CFontSelector::~CFontSelector() { m_painter.setFont(m_previous); }

CFontSelectGuard::CFontSelectGuard(QPainter* painter, const QFont& font) : m_painter(painter) {
  if (!m_painter) return;
  m_previous = m_painter->font();
  m_painter->setFont(font);
}

CFontSelectGuard::~CFontSelectGuard() {
  if (m_painter) m_painter->setFont(m_previous);
}
