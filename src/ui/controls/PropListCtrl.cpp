#include "PropListCtrl.h"

#include <utility>

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTimerEvent>

namespace {

constexpr int kSlide[11] = {0, 1, 3, 6, 10, 15, 21, 28, 36, 45, 55};

EPropImage MakeExpandImage(bool expanded) {
  EPropImage img;
  img.width = img.height = 9;
  img.pixels.assign(81, 0);
  for (int y = 0; y < 9; ++y) {
    // Shaded from white at the top row to a greyish tint at the bottom row.
    const int shade = 255 - y * 4;
    const uint32_t fill = (uint32_t(shade) << 16) | (uint32_t(shade) << 8) | uint32_t(std::min(255, shade + 6));
    for (int x = 0; x < 9; ++x) img.pixels[size_t(y * 9 + x)] = fill;
  }
  for (int i = 0; i < 9; ++i) {
    img.pixels[size_t(i)] = img.pixels[size_t(72 + i)] = img.pixels[size_t(i * 9)] = img.pixels[size_t(i * 9 + 8)] = 0x7898B5;
  }
  for (int corner : {0, 8, 72, 80}) img.pixels[size_t(corner)] = 0xB0C2D3;
  for (int x = 2; x <= 6; ++x) img.pixels[size_t(4 * 9 + x)] = 0;
  if (!expanded) {
    for (int y = 2; y <= 6; ++y) img.pixels[size_t(y * 9 + 4)] = 0;
  }
  return img;
}

}  // namespace

const EPropImage& EPropListCtrl::ExpandImage(bool expanded) {
  static const EPropImage open = MakeExpandImage(true);
  static const EPropImage closed = MakeExpandImage(false);
  return expanded ? open : closed;
}

EPropListCtrl::EPropListCtrl(QWidget* parent) : EPropWnd(parent) {
  setObjectName(QStringLiteral("EPropListCtrl"));
  viewport()->setMouseTracking(true);
  viewport()->installEventFilter(this);
}

EPropListCtrl::~EPropListCtrl() {
  m_closing = true;
  if (m_selected) m_selected->DestroyControls();
  m_selected = nullptr;
  m_container.Clear();
  SetOwnerLink(nullptr);
}

EPropOwner::~EPropOwner() {
  // Each list unlinks itself from m_lists as it lets go.
  while (!m_lists.empty()) m_lists.back()->OnOwnerDestroyed();
}

void EPropListCtrl::SetOwnerLink(EPropOwner* owner) {
  if (m_owner) std::erase(m_owner->m_lists, this);
  m_owner = owner;
  if (m_owner) m_owner->m_lists.push_back(this);
}

void EPropListCtrl::OnOwnerDestroyed() {
  const bool wasClosing = m_closing;
  m_closing = true;  // the controls going away must not move the focus or commit
  // Deselected first: the edit losing the focus as it goes commits only a selected item.
  EBaseProperty* selected = std::exchange(m_selected, nullptr);
  if (selected) selected->DestroyControls();
  m_container.Clear();
  m_closing = wasClosing;
  SetOwnerLink(nullptr);
  LayoutRows();
  viewport()->update();
}

void EPropListCtrl::childEvent(QChildEvent* event) { EPropWnd::childEvent(event); }

int EPropListCtrl::IndexOfVisible(const EBaseProperty* item) const {
  for (size_t i = 0; i < m_visible.size(); ++i) {
    if (m_visible[i] == item) return int(i);
  }
  return -1;
}

void EPropListCtrl::LayoutRows() {
  const QFontMetrics fm(m_font);
  const int n = m_container.GetItemCount();
  if (size_t(n) > m_visible.capacity()) m_visible.reserve(size_t(n));
  m_visible.clear();
  for (int i = 0; i < n; ++i) m_container.GetItem(i)->SetHasChildren(false);
  for (int i = 1; i < n; ++i) {
    if (m_container.GetItem(i)->GetLevel() > m_container.GetItem(i - 1)->GetLevel())
      m_container.GetItem(i - 1)->SetHasChildren(true);
  }
  int y = 0, lastLevel = 0;
  bool prevVisible = true, prevExpanded = true;
  m_widestValue = 0;
  for (int i = 0; i < n; ++i) {
    EBaseProperty* item = m_container.GetItem(i);
    const bool visible = !(item->GetLevel() > lastLevel && !(prevVisible && prevExpanded));
    if (visible) {
      const int h = item->GetHeight(fm) + 2 * m_frameInset;
      item->SetRowRect(QRect(0, y, 0, h));
      m_visible.push_back(item);
      y += h;
      lastLevel = item->GetLevel();
      m_widestValue = std::max(m_widestValue, item->GetValueWidth(fm));
    } else {
      item->SetRowRect(QRect(0, y, 0, 0));
    }
    prevVisible = visible;
    prevExpanded = item->IsExpanded();
  }
  m_virtualSize = QSize(m_split + m_splitGap + m_widestValue, y);
  UpdateScrollBars();
}

void EPropListCtrl::SetOwner(EPropOwner* owner) {
  CommitEdit();
  EndEdit();
  QString remembered;
  bool haveName = false;
  if (m_container.GetTabCount() > 0 && m_container.GetCurrentTab() >= 0) {
    remembered = m_container.GetTab(m_container.GetCurrentTab())->name;
    haveName = true;
  }
  m_container.Clear();
  SetOwnerLink(owner);
  if (m_owner) {
    m_owner->FillProperties(m_container);
    int select = 0;
    for (int i = 0; haveName && i < m_container.GetTabCount(); ++i) {
      if (m_container.GetTab(i)->name == remembered) select = i;
    }
    m_container.SetCurrentTab(select);
    if (m_autoSize) AutoSizeNameColumn();
  }
  LayoutRows();
  RepaintAll();
}

void EPropListCtrl::SelectTab(int index) {
  if (index == m_container.GetCurrentTab()) return;
  EndEdit();
  m_container.SetCurrentTab(index);
  LayoutRows();
  if (m_autoSize) AutoSizeNameColumn();
  RepaintAll();
}

void EPropListCtrl::AutoSizeNameColumn() {
  const QFontMetrics fm(m_font);
  for (int i = 0; i < m_container.GetItemCount(); ++i) {
    m_split = std::max(m_split, fm.horizontalAdvance(m_container.GetItem(i)->GetName()) + 8);
  }
  m_virtualSize.setWidth(m_split + m_splitGap + m_widestValue);
  UpdateScrollBars();
}

void EPropListCtrl::MoveSelection(int delta) {
  const int index = IndexOfVisible(m_selected);
  if (!m_selected || index < 0) return;
  const int next = index + delta;
  EBaseProperty* item = (next >= 0 && next < int(m_visible.size())) ? m_visible[size_t(next)] : nullptr;
  SetSelectedItem(item);
  EnsureVisible(item);
}

void EPropListCtrl::EnsureVisible(EBaseProperty* item) {
  if (!item) return;
  const QRect row = item->GetRowRect();
  const int top = row.top(), bottom = row.top() + row.height();
  const int viewTop = verticalScrollBar()->value();
  const int viewH = viewport()->height();
  int position = viewTop;
  if (bottom > viewTop + viewH) position = bottom - viewH;
  if (top < position) position = top;
  if (position != viewTop) verticalScrollBar()->setValue(position);
}

void EPropListCtrl::Collapse(EBaseProperty* item) {
  if (!item || !item->HasChildren()) return;
  item->SetExpanded(false);
  LayoutRows();
  viewport()->update();
}

void EPropListCtrl::Expand(EBaseProperty* item) {
  if (!item || !item->HasChildren()) return;
  item->SetExpanded(true);
  const QFontMetrics fm(m_font);
  int at = -1;
  const int n = m_container.GetItemCount();
  for (int i = 0; i < n; ++i) {
    if (m_container.GetItem(i) == item) at = i;
  }
  int revealed = 0;
  for (int i = at + 1; at >= 0 && i < n; ++i) {
    EBaseProperty* next = m_container.GetItem(i);
    if (next->GetLevel() <= item->GetLevel()) break;
    revealed += next->GetHeight(fm) + 2 * m_frameInset;
  }
  m_animDistance = revealed;
  LayoutRows();
  m_animRow = IndexOfVisible(item) + 1;
  if (at >= 0 && at < n - 1) {
    EBaseProperty probe(nullptr, QString(), nullptr, false);
    QRect extended = item->GetRowRect();
    extended.setHeight(extended.height() + revealed);
    probe.SetRowRect(extended);
    EnsureVisible(&probe);
  }
  m_animStep = 0;
  m_animating = true;
  m_animTimer.start(1000 / 60, this);
  viewport()->update();
}

void EPropListCtrl::Toggle(EBaseProperty* item) {
  if (!item || !item->HasChildren()) return;
  if (item->IsExpanded()) {
    Collapse(item);
  } else {
    Expand(item);
  }
}

void EPropListCtrl::timerEvent(QTimerEvent* event) {
  if (event->timerId() == m_animTimer.timerId()) {
    viewport()->repaint();
    return;
  }
  EPropWnd::timerEvent(event);
}

QString EPropListCtrl::GetCommentText(QString& name) {
  if (!m_owner) return QString();
  if (m_selected) {
    name = m_selected->GetName();
    return m_selected->GetComment();
  }
  return m_container.GetDescription();
}

void EPropListCtrl::paintEvent(QPaintEvent*) {
  QPainter p(viewport());
  p.setFont(m_font);
  const QRect client = viewport()->rect();
  const QPoint offset = ScrollOffset();
  const QColor face = ToQColor(m_face);
  if (m_container.GetItemCount() == 0) {
    DrawFrame(p, client, true, m_face);
    QString text = QStringLiteral("NO PROPERTIES");
    if (m_observer) m_observer->GetEmptyText(text);
    p.setPen(Qt::black);
    const QFontMetrics fm(m_font);
    p.drawText(client.width() / 2 - fm.horizontalAdvance(text) / 2, 10 + fm.ascent(), text);
  } else {
    p.translate(-offset);
    const QRect view = client.translated(offset);
    const int viewRight = view.left() + view.width();
    const int viewBottom = view.top() + view.height();
    int slide = 0;
    int lastBottom = 0;
    for (size_t i = 0; i < m_visible.size(); ++i) {
      EBaseProperty* item = m_visible[i];
      const QRect remembered = item->GetRowRect();
      const int nameLeft = item->GetLevel() * 13;
      const int nameTextLeft = nameLeft + m_frameInset + 4;
      int nameTextRight = m_split - (m_frameInset + 4);
      int glyphLeft = 0;
      if (item->HasChildren()) {
        glyphLeft = nameTextRight - 9;
        nameTextRight = glyphLeft - 4;
      }
      int top = remembered.top();
      if (m_animating && int(i) >= m_animRow) {
        slide = -(m_animDistance * kSlide[10 - std::min(10, m_animStep)] / 55);
        if (int(i) == m_animRow) p.setClipRect(QRect(QPoint(offset.x(), remembered.top()), QPoint(viewRight, viewBottom)));
        top += slide;
      }
      const int bottom = top + remembered.height();
      if (bottom < view.top()) continue;
      if (top >= viewBottom) break;
      p.fillRect(QRect(0, top, nameLeft, remembered.height()), face);
      const QRect nameCell(nameLeft, top, m_split - nameLeft, remembered.height());
      DrawFrame(p, nameCell, true, item->GetBackColor(this));
      p.setPen(Qt::black);
      p.drawText(QRect(nameTextLeft, top, std::max(0, nameTextRight - nameTextLeft), remembered.height()),
                 Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
                 FitText(item->GetName(), nameTextRight - nameTextLeft));
      if (item->HasChildren()) {
        item->SetExpandBox(QRect(glyphLeft, top + 6, 9, 9));
        const QRect box(glyphLeft, top + 6, 9, 9);
        EPropDrawImage(p, ExpandImage(item->IsExpanded()), &box);
      }
      const QRect valueCell(m_split + m_splitGap, top, std::max(0, viewRight - (m_split + m_splitGap)), remembered.height());
      DrawFrame(p, valueCell, true, -1);
      item->SetRowRect(valueCell.adjusted(m_frameInset, m_frameInset, -m_frameInset, -m_frameInset));
      item->Draw(p, this);
      item->SetRowRect(remembered);
      lastBottom = bottom;
    }
    p.setClipping(false);
    m_splitBar = QRect(m_split, 0, m_splitGap, lastBottom);
    DrawFrame(p, m_splitBar, true, m_face);
    const int total = m_virtualSize.height();
    if (viewBottom > total + slide) {
      DrawFrame(p, QRect(0, total + slide, viewRight, viewBottom - (total + slide)), true, m_face);
    }
  }
  if (m_animating && ++m_animStep >= 11) {
    m_animTimer.stop();
    m_animating = false;
  }
}

void EPropListCtrl::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  const QPoint pt = ToContent(event->position().toPoint());
  setFocus();
  if (m_container.GetItemCount() == 0) return;
  if (m_splitBar.contains(pt)) {
    m_dragSplit = m_split;
    m_dragX = pt.x();
    viewport()->setCursor(Qt::SizeHorCursor);
    return;
  }
  EBaseProperty* hit = nullptr;
  for (int i = 0; i < m_container.GetItemCount(); ++i) {
    EBaseProperty* item = m_container.GetItem(i);
    const QRect r = item->GetRowRect();
    if (r.height() > 0 && r.top() <= pt.y() && pt.y() < r.top() + r.height()) {
      hit = item;
      break;
    }
  }
  if (hit && hit->HasChildren() && hit->GetExpandBox().contains(pt)) Toggle(hit);
  if (hit && !hit->IsSelectable()) hit = nullptr;
  SetSelectedItem(hit);
  EnsureVisible(hit);
  if (m_selected && m_selected->OnClick(this, pt.x(), pt.y())) NotifyChanged();
  viewport()->update();
}

void EPropListCtrl::mouseDoubleClickEvent(QMouseEvent* event) {
  if (m_selected && m_selected->HasChildren()) Toggle(m_selected);
  viewport()->update();
  Q_UNUSED(event);
}

void EPropListCtrl::mouseMoveEvent(QMouseEvent* event) {
  const QPoint pt = ToContent(event->position().toPoint());
  if ((event->buttons() & Qt::LeftButton) && m_dragSplit >= 0) {
    m_split = std::max(0, m_dragSplit + (pt.x() - m_dragX));
    m_virtualSize.setWidth(m_split + m_splitGap + m_widestValue);
    UpdateScrollBars();
    viewport()->update();
    viewport()->setCursor(Qt::SizeHorCursor);
    return;
  }
  if (!(event->buttons() & Qt::LeftButton)) {
    m_dragSplit = m_dragX = -1;
    viewport()->setCursor(m_splitBar.contains(pt) ? Qt::SizeHorCursor : Qt::ArrowCursor);
  }
}

void EPropListCtrl::mouseReleaseEvent(QMouseEvent*) { m_dragSplit = m_dragX = -1; }

bool EPropListCtrl::HandleKey(QKeyEvent* event, bool listHasFocus) {
  switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
      // Leaving the edit commits it (its loss of focus), then nothing stays selected.
      if (m_selected) setFocus();
      EndEdit();
      return true;
    case Qt::Key_Escape:
      ClearCommitOnKillFocus();
      EndEdit();
      m_commitOnKillFocus = m_endOnKillFocus = true;
      return true;
    case Qt::Key_Up: MoveSelection(-1); return true;
    case Qt::Key_Down: MoveSelection(1); return true;
    case Qt::Key_PageUp: MoveSelection(-3); return true;
    case Qt::Key_PageDown: MoveSelection(3); return true;
    case Qt::Key_Tab: MoveSelection(1); return true;
    case Qt::Key_Backtab: MoveSelection(-1); return true;
    case Qt::Key_Home:
    case Qt::Key_End:
      if (m_selected && listHasFocus && !m_visible.empty()) {
        EBaseProperty* item = event->key() == Qt::Key_Home ? m_visible.front() : m_visible.back();
        SetSelectedItem(item);
        EnsureVisible(item);
        return true;
      }
      return false;
    case Qt::Key_Right:
      if (m_selected && listHasFocus && m_selected->HasChildren() && !m_selected->IsExpanded()) {
        Expand(m_selected);
        return true;
      }
      return false;
    case Qt::Key_Left:
      if (m_selected && listHasFocus && m_selected->HasChildren() && m_selected->IsExpanded()) {
        Collapse(m_selected);
        return true;
      }
      return false;
    case Qt::Key_Space:
      if (m_selected && listHasFocus) {
        if (m_selected->OnSpace()) {
          NotifyChanged();
          viewport()->update();
        }
        if (m_selected && m_selected->HasChildren()) Toggle(m_selected);
        return true;
      }
      return false;
    default: return false;
  }
}

void EPropListCtrl::keyPressEvent(QKeyEvent* event) {
  if (!HandleKey(event, true)) EPropWnd::keyPressEvent(event);
}

bool EPropListCtrl::event(QEvent* event) {
  // Tab and Shift+Tab move the selection inside the list instead of the focus.
  if (event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) {
      HandleKey(key, true);
      return true;
    }
  }
  return EPropWnd::event(event);
}

bool EPropListCtrl::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::ChildAdded && watched == viewport()) {
    if (auto* child = static_cast<QChildEvent*>(event)->child(); child && child->isWidgetType()) child->installEventFilter(this);
  }
  // Keys aimed at the in-place edit or button reach the list first.
  if (event->type() == QEvent::KeyPress && watched != viewport() && watched->parent() == viewport()) {
    if (HandleKey(static_cast<QKeyEvent*>(event), false)) return true;
  }
  if (event->type() == QEvent::ShortcutOverride && watched != viewport() && watched->parent() == viewport()) {
    const int k = static_cast<QKeyEvent*>(event)->key();
    if (k == Qt::Key_Escape || k == Qt::Key_Return || k == Qt::Key_Enter) {
      event->accept();
      return true;
    }
  }
  return EPropWnd::eventFilter(watched, event);
}
