#include "PropWnd.h"

#include <QApplication>
#include <QFocusEvent>
#include <QFontMetrics>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QStyle>

#include "PropItems.h"

// --- In-place edit ---------------------------------------------------------------------------

void EPropEdit::focusOutEvent(QFocusEvent* event) {
  auto* wnd = parentWidget() ? qobject_cast<EPropWnd*>(parentWidget()->parentWidget()) : nullptr;
  QWidget* next = QApplication::focusWidget();
  // Moving to the item's own button: the text is neither committed nor dropped.
  if (wnd && next && next->property("propControlId").toInt() == EPropWnd::kButtonId) wnd->ClearEditFlags();
  QLineEdit::focusOutEvent(event);
  if (wnd && wnd->GetSelectedItem()) wnd->OnEditKillFocus();
}

// --- Window ----------------------------------------------------------------------------------

QColor EPropWnd::ToQColor(ZvColorRef c) { return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF)); }

ZvColorRef EPropWnd::FromQColor(const QColor& c) { return ZvColorRgb(c.red(), c.green(), c.blue()); }

EPropWnd::EPropWnd(QWidget* parent) : QAbstractScrollArea(parent) {
  const QPalette pal = QApplication::palette();
  m_highlight = FromQColor(pal.color(QPalette::Light));
  m_face = FromQColor(pal.color(QPalette::Button));
  m_shadow = FromQColor(pal.color(QPalette::Dark));
  m_font = QFont(QStringLiteral("Tahoma"));
  m_font.setPixelSize(m_fontHeight);
  m_font.setWeight(QFont::Medium);
  setFont(m_font);
  viewport()->setFont(m_font);
  setFrameShape(QFrame::NoFrame);
  setFocusPolicy(Qt::StrongFocus);
  viewport()->setAutoFillBackground(false);
  horizontalScrollBar()->setSingleStep(5);
  verticalScrollBar()->setSingleStep(5);
  horizontalScrollBar()->setPageStep(20);
  verticalScrollBar()->setPageStep(20);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

EPropWnd::~EPropWnd() = default;

QPoint EPropWnd::ScrollOffset() const { return QPoint(horizontalScrollBar()->value(), verticalScrollBar()->value()); }

int EPropWnd::ClientWidth() const { return viewport()->width(); }

void EPropWnd::RepaintAll() {
  viewport()->update();
  if (m_commentPane) m_commentPane->update();
}

void EPropWnd::SetSelectedItem(EBaseProperty* item) {
  if (item == m_selected) return;
  const bool nested = m_changingSelection;
  m_changingSelection = true;
  if (m_selected) m_selected->DestroyControls();
  m_selected = item;
  if (m_selected) m_selected->CreateControls(this);
  m_changingSelection = nested;
  RepaintAll();
}

void EPropWnd::CommitEdit() {
  if (m_selected && m_selected->IsEnabled()) {
    if (m_selected->ApplyEditText()) {
      if (EPropOwner* listener = m_selected->GetListener()) listener->AcceptChange(m_selected->GetValueAddress(), nullptr);
      NotifyChanged();
    }
  }
  viewport()->update();
}

void EPropWnd::EndEdit() {
  // The old edit losing the focus in the middle of a selection change asks to end the
  // edit: the change under way already does that.
  if (m_changingSelection) return;
  SetSelectedItem(nullptr);
}

void EPropWnd::NotifyChanged() {
  if (m_observer) m_observer->OnPropertyChanged();
}

void EPropWnd::OnEditKillFocus() {
  if (m_commitOnKillFocus) CommitEdit();
  if (m_endOnKillFocus) EndEdit();
  m_commitOnKillFocus = m_endOnKillFocus = true;
}

bool EPropWnd::OnCommand(int id) {
  int first = 0, last = 0;
  GetControlIdRange(first, last);
  if (id < first || id > last) return false;
  if (m_selected && m_selected->OnCommand(this, id)) NotifyChanged();
  viewport()->update();
  return true;
}

void EPropWnd::UpdateScrollBars() {
  const QSize v = GetVirtualSize();
  QScrollBar* h = horizontalScrollBar();
  QScrollBar* vb = verticalScrollBar();
  if (v.width() == 0 && v.height() == 0) {
    h->setValue(0);
    vb->setValue(0);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    return;
  }
  int aw = width();
  int ah = height();
  const int barH = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
  const int barW = barH;
  bool needH = false, needV = false;
  if (v.width() > aw) {
    needH = true;
    ah -= barH;
  }
  if (v.height() > ah) {
    needV = true;
    aw -= barW;
    if (!needH && v.width() > aw) {
      needH = true;
      ah -= barH;
    }
  }
  setHorizontalScrollBarPolicy(needH ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(needV ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
  if (needH) {
    h->setRange(0, std::max(0, v.width() - aw));
  } else {
    h->setRange(0, 0);
  }
  if (needV) {
    vb->setRange(0, std::max(0, v.height() - ah));
  } else {
    vb->setRange(0, 0);
  }
  h->setSingleStep(5);
  vb->setSingleStep(5);
  h->setPageStep(20);
  vb->setPageStep(20);
}

void EPropWnd::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  UpdateScrollBars();
}

void EPropWnd::scrollContentsBy(int, int) { viewport()->update(); }

void EPropWnd::DrawFrame(QPainter& p, const QRect& r, bool raised, qint64 fill) const {
  // Win32-style rectangles: right and bottom are exclusive.
  const int left = r.left(), top = r.top(), right = r.left() + r.width(), bottom = r.top() + r.height();
  const QColor light = ToQColor(m_highlight), dark = ToQColor(m_shadow);
  p.setPen(raised ? light : dark);
  p.drawLine(left, bottom - 1, left, top);
  p.drawLine(left, top, right - 1, top);
  p.setPen(raised ? dark : light);
  p.drawLine(right - 1, top, right - 1, bottom - 1);
  p.drawLine(right - 1, bottom - 1, left, bottom - 1);
  if (fill != -1) {
    p.fillRect(QRect(left + m_frameInset, top + m_frameInset, r.width() - 2 * m_frameInset, r.height() - 2 * m_frameInset),
               ToQColor(ZvColorRef(fill)));
  }
}

QString EPropWnd::FitText(const QString& source, int width) const {
  const QFontMetrics fm(m_font);
  QString text = source;
  for (;;) {
    if (fm.horizontalAdvance(text) <= width) return text;
    const qsizetype len = text.size();
    if (len >= 4) {
      text = text.left(len - 4) + QStringLiteral("...");
    } else if (len <= 1) {
      return QString();
    } else {
      text = QString(len - 1, QLatin1Char('.'));
    }
  }
}
