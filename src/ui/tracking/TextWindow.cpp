#include "TextWindow.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QPainter>
#include <qdrawutil.h>

namespace {
QColor ToColor(ZvColorRef c) { return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF)); }

// Accessibility clients read the banner's text as its name.
class CTextWindowAccessible : public QAccessibleWidget {
 public:
  explicit CTextWindowAccessible(CTextWindow* window) : QAccessibleWidget(window, QAccessible::StaticText) {}
  QString text(QAccessible::Text kind) const override {
    auto* window = static_cast<CTextWindow*>(widget());
    if (kind == QAccessible::Name && window->accessibleName().isEmpty()) return window->m_text;
    return QAccessibleWidget::text(kind);
  }
};

QAccessibleInterface* TextWindowAccessible(const QString& key, QObject* object) {
  if (key == QLatin1String("CTextWindow") && object && object->isWidgetType())
    return new CTextWindowAccessible(static_cast<CTextWindow*>(object));
  return nullptr;
}
}  // namespace

CTextWindow::CTextWindow(const QString& faceName, int pointSize, QWidget* parent) : QWidget(parent), m_font(faceName) {
  static const bool registered = (QAccessible::installFactory(&TextWindowAccessible), true);
  (void)registered;
  m_font.setWeight(QFont::Bold);
  // Points to pixels of this screen, rounded.
  m_font.setPixelSize(std::max(1, (pointSize * logicalDpiY() + 36) / 72));
  connect(&m_blinkTimer, &QTimer::timeout, this, [this] {
    m_phase = !m_phase;
    update();
  });
}

void CTextWindow::SetBlink(int period) {
  if (period != 0)
    m_blinkTimer.start(period);
  else
    m_blinkTimer.stop();
}

QSize CTextWindow::sizeHint() const {
  const QFontMetrics metrics(m_font);
  return QSize(metrics.horizontalAdvance(m_text) + 16, metrics.height() + 10);
}

void CTextWindow::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  QRect area = rect();
  qDrawWinPanel(&painter, area, palette(), true);
  area.adjust(2, 2, -2, -2);
  painter.fillRect(area, ToColor(m_phase ? m_onBackColor : m_offBackColor));
  painter.setFont(m_font);
  painter.setPen(ToColor(m_phase ? m_onTextColor : m_offTextColor));
  painter.drawText(area, Qt::AlignCenter | Qt::TextSingleLine, m_text);
}
