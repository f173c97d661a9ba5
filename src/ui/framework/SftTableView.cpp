#include "SftTableView.h"

#include <QApplication>
#include <QCursor>
#include <QHeaderView>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QToolTip>
#include <algorithm>

#include "SftTableAccessible.h"
#include "SftTree.h"
#include "SftTreeModel.h"

void CSftItemDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const {
  QStyledItemDelegate::initStyleOption(option, index);
  // A check state is there for accessibility clients; the owner's picture shows it.
  option->features &= ~QStyleOptionViewItem::HasCheckIndicator;
  if (m_highlight == 2 || (m_highlight == 1 && !(option->widget && option->widget->hasFocus())))
    option->state &= ~QStyle::State_Selected;
  if (!m_focusFrame) option->state &= ~QStyle::State_HasFocus;
  const int column = index.column();
  const int mode = column >= 0 && size_t(column) < m_columnElide.size() ? m_columnElide[size_t(column)] : -1;
  option->textElideMode = mode >= 0 ? Qt::TextElideMode(mode) : m_elide;
}

void CSftItemDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  QStyleOptionViewItem opt(option);
  const int column = index.column();
  if (column >= 0 && size_t(column) < m_margins.size() && m_margins[size_t(column)] > 0)
    opt.rect.adjust(m_margins[size_t(column)], 0, 0, 0);
  if (m_frameWithoutFocus && m_focusFrame && (opt.state & QStyle::State_HasFocus) == 0) {
    const auto* view = qobject_cast<const QAbstractItemView*>(opt.widget);
    if (view && view->currentIndex() == index) opt.state |= QStyle::State_HasFocus;
  }
  if (opt.rect != option.rect) {
    // The margin keeps the cell's background.
    const QVariant background = index.data(Qt::BackgroundRole);
    if (background.canConvert<QBrush>()) painter->fillRect(option.rect, qvariant_cast<QBrush>(background));
  }
  // The style shortens a text too long for its cell at the side the column's elide mode
  // says (initStyleOption); ShownText works out the same text only when it is asked for.
  QStyledItemDelegate::paint(painter, opt, index);
  if (m_hoverTint) {
    const auto* view = qobject_cast<const QAbstractItemView*>(option.widget);
    const QModelIndex hovered =
        view ? view->indexAt(view->viewport()->mapFromGlobal(QCursor::pos())) : QModelIndex();
    if (hovered.isValid() && hovered.row() == index.row() && (m_hoverTint == 1 || hovered.column() == index.column())) {
      QColor tint = option.palette.color(QPalette::Highlight);
      tint.setAlpha(48);
      painter->fillRect(option.rect, tint);
    }
  }
}

QString CSftItemDelegate::Shorten(const QStyleOptionViewItem& look) {
  if (look.text.isEmpty() || look.textElideMode == Qt::ElideNone) return look.text;
  const QWidget* widget = look.widget;
  const QStyle* style = widget ? widget->style() : QApplication::style();
  // The room the style draws a cell's text in: the text rectangle less its margins.
  const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
  const int room = style->subElementRect(QStyle::SE_ItemViewItemText, &look, widget).width() - 2 * margin;
  return QFontMetrics(look.font).elidedText(look.text, look.textElideMode, std::max(0, room));
}

QString CSftItemDelegate::ShownText(const QStyleOptionViewItem& option, const QModelIndex& index) const {
  QStyleOptionViewItem look(option);
  const int column = index.column();
  if (column >= 0 && size_t(column) < m_margins.size() && m_margins[size_t(column)] > 0)
    look.rect.adjust(m_margins[size_t(column)], 0, 0, 0);
  initStyleOption(&look, index);
  return Shorten(look);
}

bool CSftItemDelegate::IsClipped(const QStyleOptionViewItem& option, const QModelIndex& index) const {
  QStyleOptionViewItem opt(option);
  initStyleOption(&opt, index);
  if (opt.text.isEmpty()) return false;
  const QSize needed = sizeHint(option, index);
  int width = option.rect.width();
  const int column = index.column();
  if (column >= 0 && size_t(column) < m_margins.size()) width -= m_margins[size_t(column)];
  return needed.width() > width;
}

CSftTableView::CSftTableView(CSftTree& tree) : QTableView(&tree), m_tree(tree), m_delegate(new CSftItemDelegate(this)) {
  CSftTableAccessible::InstallFactory();
  setItemDelegate(m_delegate);
  setEditTriggers(NoEditTriggers);
  setSelectionMode(ExtendedSelection);
  setSelectionBehavior(SelectRows);
  setVerticalScrollMode(ScrollPerItem);
  setHorizontalScrollMode(ScrollPerPixel);
  setWordWrap(false);
  setTabKeyNavigation(false);
  setShowGrid(false);
  verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  verticalHeader()->setSectionsClickable(false);
  verticalHeader()->setHighlightSections(false);
  horizontalHeader()->setHighlightSections(false);
  horizontalHeader()->setMinimumSectionSize(1);
  horizontalHeader()->setStretchLastSection(false);
  verticalHeader()->hide();
}

QStyleOptionViewItem CSftTableView::CellOptions(const QModelIndex& index) const {
  QStyleOptionViewItem option;
  initViewItemOption(&option);
  option.rect = visualRect(index);
  return option;
}

QString CSftTableView::ShownText(int row, int column) const {
  const QModelIndex index = model()->index(row, column);
  return index.isValid() ? m_delegate->ShownText(CellOptions(index), index) : QString();
}

void CSftTableView::mousePressEvent(QMouseEvent* event) {
  const QModelIndex index = indexAt(event->position().toPoint());
  setFocus(Qt::MouseFocusReason);
  if (!index.isValid()) return;
  if (event->button() != Qt::LeftButton && event->button() != Qt::RightButton) return;
  m_tree.OnMousePress(m_tree.m_model->ToItem(index.row()), index.column(), event->modifiers(),
                      event->button() == Qt::RightButton);
}

void CSftTableView::mouseMoveEvent(QMouseEvent* event) {
  if (!(event->buttons() & Qt::LeftButton)) return QTableView::mouseMoveEvent(event);
  const QModelIndex index = indexAt(event->position().toPoint());
  if (index.isValid()) m_tree.OnMouseDrag(m_tree.m_model->ToItem(index.row()));
}

void CSftTableView::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  const QModelIndex index = indexAt(event->position().toPoint());
  m_tree.OnMouseRelease(index.isValid() ? m_tree.m_model->ToItem(index.row()) : -1, index.column());
}

void CSftTableView::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  const QModelIndex index = indexAt(event->position().toPoint());
  if (index.isValid()) m_tree.OnDoubleClick(m_tree.m_model->ToItem(index.row()), index.column());
}

void CSftTableView::keyPressEvent(QKeyEvent* event) {
  if (m_tree.OnKey(event->key(), event->modifiers(), event->text())) {
    event->accept();
    return;
  }
  // Enter, Escape and Tab belong to the dialog around the list.
  event->ignore();
}

void CSftTableView::wheelEvent(QWheelEvent* event) {
  if (!m_tree.m_paged) return QTableView::wheelEvent(event);
  QApplication::sendEvent(m_tree.m_pageBar, event);
}

bool CSftTableView::viewportEvent(QEvent* event) {
  if (event->type() == QEvent::Paint) m_tree.m_model->BeginPaint();
  if (event->type() == QEvent::ToolTip && m_clipTips) {
    auto* help = static_cast<QHelpEvent*>(event);
    const QModelIndex index = indexAt(help->pos());
    if (index.isValid()) {
      const QStyleOptionViewItem option = CellOptions(index);
      if (m_delegate->IsClipped(option, index)) {
        QToolTip::showText(help->globalPos(), index.data(Qt::DisplayRole).toString(), viewport(), option.rect);
        return true;
      }
    }
  }
  return QTableView::viewportEvent(event);
}

void CSftTableView::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
  // Not QTableView's: its focus event names the cell by its place among the children of
  // a table that has every cell as a child; ours has the rows in view only.
  QAbstractItemView::currentChanged(current, previous);  // NOLINT(bugprone-parent-virtual-call)
  if (current.isValid()) NotifyCell(QAccessible::Focus, current);
  m_tree.OnViewCurrentChanged(current);
}

void CSftTableView::selectionChanged(const QItemSelection& selected, const QItemSelection& deselected) {
  // As currentChanged: the events name the cells themselves.
  QAbstractItemView::selectionChanged(selected, deselected);  // NOLINT(bugprone-parent-virtual-call)
  if (!selected.isEmpty()) NotifyCell(QAccessible::SelectionAdd, selected.first().topLeft());
  if (!deselected.isEmpty()) NotifyCell(QAccessible::SelectionRemove, deselected.first().topLeft());
}

void CSftTableView::NotifyCell(QAccessible::Event event, const QModelIndex& index) {
  if (!QAccessible::isActive() || !index.isValid()) return;
  auto* table = dynamic_cast<CSftTableAccessible*>(QAccessible::queryAccessibleInterface(this));
  QAccessibleInterface* cell = table ? table->Cell(m_tree.m_model->ToItem(index.row()), index.column()) : nullptr;
  if (!cell) return;
  QAccessibleEvent notice(cell, event);
  QAccessible::updateAccessibility(&notice);
}
