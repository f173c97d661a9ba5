#include "SftTree.h"

#include <QAbstractButton>
#include <QEvent>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyleOptionHeader>
#include <algorithm>
#include <climits>

#include "SftTableView.h"
#include "SftTreeModel.h"
#include "WindowHelpers.h"

namespace {
// Room around a title's or a row number's text when a width is fitted.
constexpr int kTitlePadding = 10;
}  // namespace

CSftCellInfo::CSftCellInfo(const CSftTree& tree, int item_, int column_) : item(item_), column(column_) {
  tree.GetCellInfo(*this);
}

CSftTree::CSftTree(QWidget* parent, int controlId)
    : QWidget(parent),
      m_model(new CSftTreeModel(this)),
      m_view(new CSftTableView(*this)),
      m_pageBar(new QScrollBar(Qt::Vertical, this)) {
  SetControlId(this, controlId);
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(m_view, 1);
  layout->addWidget(m_pageBar);
  m_pageBar->hide();
  setFocusProxy(m_view);
  m_view->setModel(m_model);

  m_model->SetSelectionTest([this](int item) { return IsItemSelected(item); });
  m_model->SetCheckStateQuery([this](int item, int column) { return GetCellCheckState(item, column); });
  m_model->SetToggleHandler([this](int item) { OnToggle(item); });
  m_model->SetShownTextQuery([this](int row, int column) { return m_view->ShownText(row, column); });

  connect(m_view->selectionModel(), &QItemSelectionModel::selectionChanged, this,
          [this](const QItemSelection& selected, const QItemSelection& deselected) {
            OnViewSelectionChanged(selected, deselected);
          });
  connect(m_pageBar, &QScrollBar::valueChanged, this, [this](int value) { ScrollTo(value); });
  connect(m_view->verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
    // While paged the view holds a screenful and never scrolls itself: a scroll it is
    // asked for (keyboard of an accessibility client, a cell brought into view) moves the
    // list instead.
    if (m_paged && value != 0) {
      m_view->verticalScrollBar()->setValue(0);
      ScrollTo(m_top + value);
      return;
    }
    EndEditOnScroll();
  });
  connect(m_view->horizontalScrollBar(), &QScrollBar::valueChanged, this, [this] { EndEditOnScroll(); });

  QHeaderView* columns = m_view->horizontalHeader();
  // The list fits columns itself on a divider's double-click (notification 49).
  QObject::disconnect(columns, SIGNAL(sectionHandleDoubleClicked(int)), m_view, SLOT(resizeColumnToContents(int)));
  connect(columns, &QHeaderView::sectionHandleDoubleClicked, this, [this](int column) {
    m_notifyColumn = column;
    SendNotify(kSftHeaderFit);
  });
  connect(columns, &QHeaderView::sectionResized, this, [this](int column, int, int size) {
    EndEditOnScroll();
    if (!m_applyingWidths && column >= 0 && size_t(column) < m_baseWidths.size()) m_baseWidths[size_t(column)] = size;
  });
  columns->setSectionResizeMode(QHeaderView::Interactive);
  m_view->verticalHeader()->viewport()->installEventFilter(this);
  m_view->viewport()->installEventFilter(this);
  if (auto* corner = m_view->findChild<QAbstractButton*>()) corner->installEventFilter(this);
  // In-place editors are children of the control (see GetEditParent): it sees them come.
  installEventFilter(this);
  ApplyRowHeaderOptions();
  UpdateRowHeight();
}

CSftTree::~CSftTree() {
  // The owner is not asked for rows while the control's windows go.
  m_model->SetVirtualCallbacks(CSftCallbackInfo());
  m_model->SetTextCallback(CSftTextCallbackInfo());
}

void CSftTree::SendNotify(int code) {
  if (!OnNotify(code)) emit Notify(code);
}

void CSftTree::SetCheckBoxName(const QString& name) { m_model->SetCheckBoxName(name); }

void CSftTree::SetAccessibleName(const QString& name) {
  setAccessibleName(name);
  m_view->setAccessibleName(name);
}

QFont CSftTree::GetListFont() const { return m_view->font(); }

// --- Items and cells ---------------------------------------------------------------------

int CSftTree::AddItem(const QString& text) {
  const int item = m_model->AddItem(text);
  if (item >= 0) UpdateRowCount();
  return item;
}

void CSftTree::DeleteAllItems() {
  m_model->DeleteAllItems();
  m_selected.clear();
  m_caretItem = -1;
  m_anchor = -1;
  m_top = 0;
  UpdateRowCount();
}

int CSftTree::GetItemCount() const { return m_model->GetItemCount(); }

int CSftTree::SetCellText(int item, int column, const QString& text) {
  if (!m_model->SetCellText(item, column, text)) return 0;
  InvalidateItem(item);
  return 1;
}

QString CSftTree::GetCellText(int item, int column) const { return m_model->GetCellText(item, column); }

int CSftTree::SetItemData(int item, quintptr data) { return m_model->SetItemData(item, data) ? 1 : 0; }

quintptr CSftTree::GetItemData(int item) const { return m_model->GetItemData(item); }

int CSftTree::SetItemPicture(int item, const QPixmap* picture) {
  if (!m_model->SetItemPicture(item, picture)) return 0;
  UpdateRowHeight();
  if (item == -1)
    Invalidate();
  else
    InvalidateItem(item);
  return 1;
}

const QPixmap* CSftTree::GetItemBitmap(int item) const { return item < 0 ? nullptr : m_model->GetItemPicture(item); }

int CSftTree::SetCellInfo(const CSftCellInfo& info) {
  if (!m_model->SetCellInfo(info)) return 0;
  UpdateRowHeight();
  if (info.item == -1)
    Invalidate();
  else
    InvalidateItem(info.item);
  return 1;
}

int CSftTree::GetCellInfo(CSftCellInfo& info) const { return m_model->GetCellInfo(info) ? 1 : 0; }

int CSftTree::SetItemInfo(const CSftItemInfo& info) { return SetItemPicture(info.item, info.picture); }

void CSftTree::InvalidateItem(int item) {
  m_model->InvalidateItem(item);
  const int row = m_model->ToRow(item);
  if (row >= 0) {
    m_view->viewport()->update();
    m_view->verticalHeader()->viewport()->update();
  }
}

void CSftTree::Invalidate(bool updateNow) {
  m_model->InvalidateAll();
  m_view->viewport()->update();
  m_view->verticalHeader()->viewport()->update();
  if (updateNow) {
    m_view->viewport()->repaint();
    m_view->verticalHeader()->viewport()->repaint();
  }
}

int CSftTree::SetVirtualCallbacks(const CSftCallbackInfo& info) {
  if (!info.itemCallback) return 0;
  m_model->SetVirtualCallbacks(info);
  m_selected.clear();
  m_caretItem = -1;
  m_anchor = -1;
  m_top = 0;
  UpdateRowCount();
  return 1;
}

int CSftTree::SetVirtualItemCount(int count, int, int) {
  if (!m_model->IsCallbackSupplied()) return 0;
  m_model->SetVirtualItemCount(count);
  UpdateRowCount();
  return 1;
}

int CSftTree::SetTextCallback(const CSftTextCallbackInfo& info, int) {
  m_model->SetTextCallback(info);
  return 1;
}

// --- Rows shown --------------------------------------------------------------------------

void CSftTree::UpdateRowCount() {
  const int count = GetItemCount();
  const bool paged = count > kPagedItemCount;
  if (paged != m_paged) {
    m_paged = paged;
    m_top = 0;
    m_view->verticalScrollBar()->setValue(0);
    m_view->setVerticalScrollBarPolicy(paged ? Qt::ScrollBarAlwaysOff
                                             : m_verticalBar < 0 ? Qt::ScrollBarAsNeeded
                                             : m_verticalBar == 0 ? Qt::ScrollBarAlwaysOff
                                                                  : Qt::ScrollBarAlwaysOn);
    m_pageBar->setVisible(paged && m_verticalBar != 0);
  }
  // Selection and caret keep only items that still exist.
  if (count == 0) {
    m_selected.clear();
  } else if (!m_selected.empty() && m_selected.rbegin()->second >= count) {
    SetSelected(count, std::max(count, m_selected.rbegin()->second), false);
  }
  if (m_caretItem >= count) m_caretItem = count - 1;
  if (m_anchor >= count) m_anchor = -1;
  UpdateWindow();
}

int CSftTree::FullyVisibleRows() const {
  const int height = m_view->verticalHeader()->defaultSectionSize();
  return std::max(1, m_view->viewport()->height() / std::max(1, height));
}

int CSftTree::MaxTop() const { return std::max(0, GetItemCount() - FullyVisibleRows()); }

void CSftTree::UpdateWindow() {
  const int count = GetItemCount();
  if (!m_paged) {
    m_model->SetWindow(0, count);
  } else {
    m_top = std::clamp(m_top, 0, MaxTop());
    const int rows = std::min(count - m_top, FullyVisibleRows() + 1);
    m_model->SetWindow(m_top, rows);
    const QSignalBlocker block(m_pageBar);
    m_pageBar->setRange(0, MaxTop());
    m_pageBar->setPageStep(FullyVisibleRows());
    m_pageBar->setSingleStep(1);
    m_pageBar->setValue(m_top);
  }
  MirrorSelection();
}

void CSftTree::ScrollTo(int top) {
  if (!m_paged) {
    m_view->verticalScrollBar()->setValue(top);
    return;
  }
  top = std::clamp(top, 0, MaxTop());
  if (top == m_top) return;
  EndEditOnScroll();
  m_top = top;
  UpdateWindow();
}

void CSftTree::UpdateRowHeight() {
  const int text = QFontMetrics(m_view->font()).height() + 4;
  const int height = std::max(text, m_model->GetTallestPicture());
  QHeaderView* rows = m_view->verticalHeader();
  rows->setMinimumSectionSize(1);
  if (rows->defaultSectionSize() != height) {
    rows->setDefaultSectionSize(height);
    UpdateWindow();
  }
}

void CSftTree::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  UpdateWindow();
  ApplySpareWidth();
}

void CSftTree::changeEvent(QEvent* event) {
  if (event->type() == QEvent::FontChange) {
    m_view->setFont(font());
    UpdateRowHeight();
  }
  QWidget::changeEvent(event);
}

bool CSftTree::eventFilter(QObject* watched, QEvent* event) {
  if (watched == m_view->viewport()) {
    if (event->type() == QEvent::Resize) {
      UpdateWindow();
      ApplySpareWidth();
    }
    return false;
  }
  if (watched == this) {
    if (event->type() == QEvent::ChildAdded && m_editState == 2) {
      // The owner's in-place editor: its Enter, its Escape and its loss of focus end the edit.
      auto* child = qobject_cast<QWidget*>(static_cast<QChildEvent*>(event)->child());
      if (child) {
        m_editor = child;
        child->installEventFilter(this);
      }
    }
    return false;
  }
  if (watched == m_view->verticalHeader()->viewport()) {
    if (event->type() == QEvent::MouseButtonPress) {
      auto* mouse = static_cast<QMouseEvent*>(event);
      const int row = m_view->verticalHeader()->logicalIndexAt(mouse->position().toPoint());
      if (row >= 0) OnRowHeaderPressed(row);
      return true;
    }
    return false;
  }
  if (watched == m_editor && m_editState == 2) {
    if (event->type() == QEvent::KeyPress) {
      const int key = static_cast<QKeyEvent*>(event)->key();
      if (key == Qt::Key_Escape) {
        SendNotify(kSftEndEditCancel);
        return true;
      }
      // Enter stores the edit; it does not reach the dialog's default button.
      if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        SendNotify(kSftEndEditStore);
        return true;
      }
    }
    if (event->type() == QEvent::FocusOut) {
      const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
      // Another window coming to the front or a menu leaves the edit open.
      if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason) SendNotify(kSftEndEditStore);
    }
    return false;
  }
  if (event->type() == QEvent::Paint) {
    if (auto* corner = qobject_cast<QAbstractButton*>(watched)) {
      PaintCorner(corner);
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

void CSftTree::PaintCorner(QAbstractButton* corner) {
  QStyleOptionHeader option;
  option.initFrom(corner);
  option.state = QStyle::State_None | QStyle::State_Raised | QStyle::State_Horizontal;
  if (corner->isEnabled()) option.state |= QStyle::State_Enabled;
  option.rect = corner->rect();
  option.position = QStyleOptionHeader::OnlyOneSection;
  option.text = m_rowHeaderTitle;
  option.textAlignment = Qt::AlignCenter;
  QPainter painter(corner);
  painter.setFont(m_view->verticalHeader()->font());
  option.fontMetrics = painter.fontMetrics();
  corner->style()->drawControl(QStyle::CE_Header, &option, &painter, corner);
}

void CSftTree::EndEditOnScroll() {
  if (m_editState == 2 && m_editor) SendNotify(kSftEndEditStore);
}

// --- Columns and headers -----------------------------------------------------------------

int CSftTree::SetColumns(int count, const CSftColumnInfo* columns) {
  std::vector<CSftColumnInfo> list;
  if (columns && count > 0) list.assign(columns, columns + count);
  m_model->SetColumns(list);
  m_baseWidths.clear();
  std::vector<int> margins;
  std::vector<int> elides;
  for (const CSftColumnInfo& c : list) {
    m_baseWidths.push_back(std::max(1, c.width));
    margins.push_back(std::max(0, c.textMargin));
    elides.push_back(std::clamp(c.elide, -1, 3));
  }
  m_view->GetDelegate()->SetTextMargins(margins);
  m_view->GetDelegate()->SetColumnElideModes(elides);
  UpdateRowHeight();
  UpdateWindow();
  for (size_t c = 0; c < list.size(); ++c)
    if (list[c].autoWidth) m_baseWidths[c] = MeasureColumn(int(c), -1);
  ApplySpareWidth();
  return int(list.size());
}

int CSftTree::GetColumns(CSftColumnInfo* columns) const {
  const std::vector<CSftColumnInfo>& list = m_model->GetColumns();
  if (columns) {
    for (size_t c = 0; c < list.size(); ++c) {
      columns[c] = list[c];
      columns[c].width = GetColumnWidth(int(c));
    }
  }
  return int(list.size());
}

int CSftTree::GetColumnWidth(int column) const {
  return column >= 0 && column < m_model->GetColumnCount() ? m_view->horizontalHeader()->sectionSize(column) : 0;
}

int CSftTree::GetFittedColumnWidth(int column) const {
  return column >= 0 && size_t(column) < m_baseWidths.size() ? m_baseWidths[size_t(column)] : 0;
}

int CSftTree::SetColumnTitle(int column, const QString& title) { return m_model->SetColumnTitle(column, title) ? 1 : 0; }

QString CSftTree::GetColumnTitle(int column) const { return m_model->GetColumnTitle(column); }

void CSftTree::SetRowHeaderTitle(const QString& title) {
  m_rowHeaderTitle = title;
  if (auto* corner = m_view->findChild<QAbstractButton*>()) corner->update();
}

void CSftTree::SetRowHeaderWidth(int pixels) {
  m_rowHeaderWidth = std::max(1, pixels);
  m_view->verticalHeader()->setFixedWidth(m_rowHeaderWidth);
}

int CSftTree::GetRowHeaderWidth() const { return m_view->verticalHeader()->width(); }

int CSftTree::MeasureColumn(int column, int fitValue) const {
  const std::vector<CSftColumnInfo>& list = m_model->GetColumns();
  if (column < 0 || size_t(column) >= list.size()) return 0;
  const CSftColumnInfo& info = list[size_t(column)];
  int width = QFontMetrics(m_view->horizontalHeader()->font()).horizontalAdvance(info.title) + kTitlePadding;
  const int windowRows = m_model->GetWindowRows();
  int first = std::max(0, m_view->rowAt(0));
  int rows = 0;
  if (fitValue < 0) {
    rows = std::min(windowRows - first, FullyVisibleRows() + 1);
  } else {
    rows = std::min(windowRows - first, fitValue);
  }
  for (int r = first; r < first + rows; ++r) {
    const QModelIndex index = m_model->index(r, column);
    const QStyleOptionViewItem option = m_view->CellOptions(index);
    width = std::max(width, m_view->GetDelegate()->sizeHint(option, index).width() + info.textMargin);
  }
  return width + info.fitMargin;
}

void CSftTree::FitColumnWidths(int column, int fitValue, int fitFlag) {
  m_fitValue = fitValue;
  m_fitFlag = fitFlag;
  const int count = m_model->GetColumnCount();
  for (int c = 0; c < count; ++c) {
    if (column != -1 && c != column) continue;
    const int measured = MeasureColumn(c, fitValue);
    int& base = m_baseWidths[size_t(c)];
    base = fitFlag ? measured : std::max(base, measured);
  }
  ApplySpareWidth();
}

void CSftTree::RecalcWidths(int fitValue, int fitFlag) {
  m_fitValue = fitValue;
  m_fitFlag = fitFlag;
  const std::vector<CSftColumnInfo>& list = m_model->GetColumns();
  for (size_t c = 0; c < list.size(); ++c) {
    if (!list[c].autoWidth) continue;
    const int measured = MeasureColumn(int(c), fitValue);
    m_baseWidths[c] = fitFlag ? measured : std::max(m_baseWidths[c], measured);
  }
  ApplySpareWidth();
}

void CSftTree::FitRowHeaderWidth(int fitValue, int fitFlag) {
  m_fitValue = fitValue;
  m_fitFlag = fitFlag;
  QHeaderView* header = m_view->verticalHeader();
  const QFontMetrics metrics(header->font());
  int width = metrics.horizontalAdvance(m_rowHeaderTitle);
  const int first = std::max(0, m_view->rowAt(0));
  const int rows = fitValue < 0 ? FullyVisibleRows() + 1 : fitValue;
  for (int r = first; r < std::min(m_model->GetWindowRows(), first + rows); ++r) {
    int w = metrics.horizontalAdvance(m_model->headerData(r, Qt::Vertical, Qt::DisplayRole).toString());
    const QVariant picture = m_model->headerData(r, Qt::Vertical, Qt::DecorationRole);
    if (picture.canConvert<QPixmap>()) w += qvariant_cast<QPixmap>(picture).width() + 4;
    width = std::max(width, w);
  }
  width += kTitlePadding;
  if (fitFlag || width > GetRowHeaderWidth()) SetRowHeaderWidth(width);
}

void CSftTree::ApplySpareWidth() {
  const int count = m_model->GetColumnCount();
  if (count == 0 || int(m_baseWidths.size()) != count) return;
  std::vector<int> widths = m_baseWidths;
  const int available = m_view->viewport()->width();
  long long sum = 0;
  for (int w : widths) sum += w;
  if (sum < available) {
    const int spare = int(available - sum);
    if (m_spareMode == 1) {
      const int target = m_spareColumn < 0 || m_spareColumn >= count ? count - 1 : m_spareColumn;
      widths[size_t(target)] += spare;
    } else if (m_spareMode == 2 && sum > 0) {
      int given = 0;
      for (int c = 0; c < count; ++c) {
        const int share = c == count - 1 ? spare - given : int((long long)spare * m_baseWidths[size_t(c)] / sum);
        widths[size_t(c)] += share;
        given += share;
      }
    }
  } else if (sum > available && m_squeezeMinimum > 0) {
    // Each column gives up the same share of its width above the minimum: first the
    // columns that keep their width least, then, while that is not enough, those that keep
    // it more too.
    const std::vector<CSftColumnInfo>& list = m_model->GetColumns();
    auto squeeze = [&](int level) {
      long long above = 0;
      long long floor = 0;
      for (int c = 0; c < count; ++c) {
        if (list[size_t(c)].keepWidth > level) {
          floor += widths[size_t(c)];
        } else {
          above += std::max(0, widths[size_t(c)] - m_squeezeMinimum);
          floor += m_squeezeMinimum;
        }
      }
      const long long room = std::max(0LL, (long long)available - floor);
      for (int c = 0; c < count; ++c) {
        if (list[size_t(c)].keepWidth > level) continue;
        const int extra = std::max(0, widths[size_t(c)] - m_squeezeMinimum);
        const int share = above > 0 ? int(extra * std::min(room, above) / above) : 0;
        widths[size_t(c)] = std::min(widths[size_t(c)], m_squeezeMinimum + share);
      }
    };
    std::vector<int> levels;
    for (const CSftColumnInfo& c : list) levels.push_back(c.keepWidth);
    std::sort(levels.begin(), levels.end());
    levels.erase(std::unique(levels.begin(), levels.end()), levels.end());
    for (int level : levels) {
      squeeze(level);
      sum = 0;
      for (int w : widths) sum += w;
      if (sum <= available) break;
    }
  }
  m_applyingWidths = true;
  QHeaderView* header = m_view->horizontalHeader();
  for (int c = 0; c < count; ++c)
    if (header->sectionSize(c) != widths[size_t(c)]) header->resizeSection(c, widths[size_t(c)]);
  m_applyingWidths = false;
}

void CSftTree::SetHeaderFont(const QFont& font, bool redraw) {
  m_view->horizontalHeader()->setFont(font);
  if (redraw) m_view->horizontalHeader()->update();
}

void CSftTree::SetSecondHeaderFont(const QFont& font, bool redraw) {
  m_view->verticalHeader()->setFont(font);
  if (auto* corner = m_view->findChild<QAbstractButton*>()) corner->setFont(font);
  if (redraw) m_view->verticalHeader()->update();
}

QFont CSftTree::GetHeaderFont() const { return m_view->horizontalHeader()->font(); }

void CSftTree::GetColors(CSftColors& colors) const { colors = m_model->GetColors(); }

void CSftTree::SetColors(const CSftColors& colors) {
  m_model->SetColors(colors);
  QPalette palette = m_view->palette();
  const auto apply = [&](int word, QPalette::ColorRole role) {
    const QColor c = SftColorToQColor(colors.words[word]);
    if (c.isValid()) palette.setColor(role, c);
  };
  apply(CSftColors::kWindow, QPalette::Base);
  apply(CSftColors::kText, QPalette::Text);
  apply(CSftColors::kSelection, QPalette::Highlight);
  apply(CSftColors::kSelectionText, QPalette::HighlightedText);
  m_view->setPalette(palette);
}

// --- Selection -----------------------------------------------------------------------------

bool CSftTree::IsItemSelected(int item) const {
  auto it = m_selected.upper_bound(item);
  if (it == m_selected.begin()) return false;
  --it;
  return item <= it->second;
}

void CSftTree::SetSelected(int first, int last, bool selected) {
  if (first > last) std::swap(first, last);
  if (selected) {
    first = std::max(first, 0);
    last = std::min(last, GetItemCount() - 1);
    if (first > last) return;
  }
  // The ranges that overlap [first, last], or touch it when selecting.
  const int reach = selected ? 1 : 0;
  auto it = m_selected.upper_bound(last + reach);
  std::vector<std::pair<int, int>> hit;
  while (it != m_selected.begin()) {
    auto prev = std::prev(it);
    if (prev->second < first - reach) break;
    hit.push_back(*prev);
    it = m_selected.erase(prev);
  }
  if (selected) {
    int a = first, b = last;
    for (const auto& [x, y] : hit) {
      a = std::min(a, x);
      b = std::max(b, y);
    }
    m_selected[a] = b;
  } else {
    for (const auto& [x, y] : hit) {
      if (x < first) m_selected[x] = first - 1;
      if (y > last) m_selected[last + 1] = y;
    }
  }
}

void CSftTree::ClearSelection() { m_selected.clear(); }

void CSftTree::MirrorSelection() {
  QItemSelectionModel* selection = m_view->selectionModel();
  if (!selection) return;
  m_mirroring = true;
  QItemSelection mirror;
  const int offset = m_model->GetWindowOffset();
  const int rows = m_model->GetWindowRows();
  const int columns = m_model->GetColumnCount();
  const int caretRow = m_model->ToRow(m_caretItem);
  if (rows > 0 && columns > 0) {
    if (m_wholeRows) {
      auto it = m_selected.upper_bound(offset);
      if (it != m_selected.begin()) --it;
      for (; it != m_selected.end() && it->first < offset + rows; ++it) {
        const int a = std::max(it->first, offset) - offset;
        const int b = std::min(it->second, offset + rows - 1) - offset;
        if (a <= b) mirror.select(m_model->index(a, 0), m_model->index(b, columns - 1));
      }
    } else if (caretRow >= 0 && IsItemSelected(m_caretItem)) {
      const QModelIndex cell = m_model->index(caretRow, std::clamp(m_caretColumn, 0, columns - 1));
      mirror.select(cell, cell);
    }
  }
  selection->select(mirror, QItemSelectionModel::ClearAndSelect);
  if (caretRow >= 0 && columns > 0)
    selection->setCurrentIndex(m_model->index(caretRow, std::clamp(m_caretColumn, 0, columns - 1)),
                               QItemSelectionModel::NoUpdate);
  else
    selection->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
  m_mirroring = false;
  m_view->viewport()->update();
  m_view->verticalHeader()->viewport()->update();
}

void CSftTree::OnViewSelectionChanged(const QItemSelection& selected, const QItemSelection& deselected) {
  if (m_mirroring) return;
  // A selection made in the view itself (an accessibility client): the rows it touched
  // take the view's state.
  const auto before = m_selected;
  QItemSelectionModel* selection = m_view->selectionModel();
  const auto take = [&](const QItemSelection& changed) {
    for (const QItemSelectionRange& range : changed) {
      for (int r = range.top(); r <= range.bottom(); ++r) {
        bool any = false;
        for (int c = 0; c < m_model->GetColumnCount() && !any; ++c) any = selection->isSelected(m_model->index(r, c));
        const int item = m_model->ToItem(r);
        SetSelected(item, item, any);
      }
    }
  };
  take(deselected);
  take(selected);
  if (!m_multiSelect && GetSelectedCount() > 1) {
    const int keep = m_model->ToItem(m_view->currentIndex().row());
    ClearSelection();
    if (keep >= 0) SetSelected(keep, keep, true);
  }
  MirrorSelection();
  if (m_selected != before) SendNotify(kSftSelChange);
}

void CSftTree::OnViewCurrentChanged(const QModelIndex& current) {
  if (m_mirroring || !current.isValid()) return;
  m_caretItem = m_model->ToItem(current.row());
  m_caretColumn = current.column();
}

int CSftTree::GetSelection() const { return m_selected.empty() ? -1 : m_selected.begin()->first; }

void CSftTree::SetSelection(int item) {
  ClearSelection();
  if (item >= 0 && item < GetItemCount()) {
    SetSelected(item, item, true);
    m_caretItem = item;
    m_anchor = item;
  }
  MirrorSelection();
}

void CSftTree::SelectItem(int item, int flag) {
  if (item == -1)
    SetSelected(0, std::max(0, GetItemCount() - 1), flag != 0);
  else if (item >= 0 && item < GetItemCount())
    SetSelected(item, item, flag != 0);
  MirrorSelection();
}

void CSftTree::SelectRange(int flag, int first, int last) {
  if (first > last) std::swap(first, last);
  first = std::max(first, 0);
  last = std::min(last, GetItemCount() - 1);
  if (first <= last) SetSelected(first, last, flag != 0);
  MirrorSelection();
}

int CSftTree::GetSelectedCount() const {
  long long n = 0;
  for (const auto& [a, b] : m_selected) n += b - a + 1;
  return int(std::min<long long>(n, INT_MAX));
}

int CSftTree::GetSelectedItems(int count, int* items) const {
  int n = 0;
  if (!items) return 0;
  for (const auto& [a, b] : m_selected)
    for (int i = a; i <= b && n < count; ++i) items[n++] = i;
  return n;
}

void CSftTree::SetCaret(int item, int column) {
  m_caretItem = item >= 0 && item < GetItemCount() ? item : -1;
  m_caretColumn = std::max(0, column);
  MirrorSelection();
}

// --- Scrolling -------------------------------------------------------------------------------

void CSftTree::EnsureItemVisible(int item) {
  if (item < 0 || item >= GetItemCount()) return;
  if (m_paged) {
    const int visible = FullyVisibleRows();
    if (item < m_top)
      ScrollTo(item);
    else if (item >= m_top + visible)
      ScrollTo(item - visible + 1);
    return;
  }
  if (m_model->GetColumnCount() > 0) m_view->scrollTo(m_model->index(item, 0), QAbstractItemView::EnsureVisible);
}

void CSftTree::EnsureCellVisible(int item, int column) {
  EnsureItemVisible(item);
  const int row = m_model->ToRow(item);
  if (row < 0 || column < 0 || column >= m_model->GetColumnCount()) return;
  // Only the horizontal position changes: the row is in view already.
  QScrollBar* bar = m_view->horizontalScrollBar();
  QHeaderView* header = m_view->horizontalHeader();
  const int left = header->sectionPosition(column);
  const int right = left + header->sectionSize(column);
  const int width = m_view->viewport()->width();
  if (left < bar->value())
    bar->setValue(left);
  else if (right > bar->value() + width)
    bar->setValue(std::min(left, right - width));
}

void CSftTree::SetTopIndex(int item) {
  if (item < 0) return;
  if (m_paged)
    ScrollTo(item);
  else
    m_view->verticalScrollBar()->setValue(std::min(item, m_view->verticalScrollBar()->maximum()));
}

int CSftTree::GetTopIndex() const {
  if (m_paged) return m_top;
  const int row = m_view->rowAt(0);
  return row < 0 ? 0 : m_model->ToItem(row);
}

int CSftTree::GetVisibleRowCount() const { return FullyVisibleRows(); }

int CSftTree::GetCellRect(int item, int column, int, QRect& rect, int) const {
  const int row = m_model->ToRow(item);
  if (row < 0 || column < 0 || column >= m_model->GetColumnCount()) return 0;
  const QRect cell = m_view->CellRect(row, column);
  if (!cell.isValid() || !cell.intersects(m_view->viewport()->rect())) return 0;
  rect = QRect(m_view->viewport()->mapTo(this, cell.topLeft()), cell.size());
  return 1;
}

int CSftTree::GetCellEditRect(int item, int column, QRect& rect) const {
  QRect cell;
  if (!GetCellRect(item, column, 1, cell)) return 0;
  // A cell cut by the list's edge: the editor covers the part shown, never the headers or
  // the scroll bars.
  const QWidget* viewport = m_view->viewport();
  rect = cell & QRect(viewport->mapTo(this, QPoint(0, 0)), viewport->size());
  return 1;
}

QWidget* CSftTree::GetEditParent(int item, int column) const {
  // The control itself, not the view's viewport: accessibility clients (screen readers)
  // see a view's cells but never the widgets on its viewport, while every child widget of
  // the control is one of its accessible children.
  QRect unused;
  return GetCellRect(item, column, 1, unused) ? const_cast<CSftTree*>(this) : nullptr;
}

// --- User input ------------------------------------------------------------------------------

void CSftTree::MoveCaret(int item, int column, Qt::KeyboardModifiers modifiers) {
  const int count = GetItemCount();
  if (count == 0) return;
  item = std::clamp(item, 0, count - 1);
  column = std::clamp(column, 0, std::max(0, m_model->GetColumnCount() - 1));
  const auto before = m_selected;
  m_caretItem = item;
  m_caretColumn = column;
  if (m_multiSelect && (modifiers & Qt::ShiftModifier)) {
    if (m_anchor < 0) m_anchor = item;
    if (!(modifiers & Qt::ControlModifier)) ClearSelection();
    SetSelected(m_anchor, item, true);
  } else if (m_multiSelect && (modifiers & Qt::ControlModifier)) {
    // The caret moves alone.
  } else {
    ClearSelection();
    SetSelected(item, item, true);
    m_anchor = item;
  }
  EnsureCellVisible(item, column);
  MirrorSelection();
  if (m_selected != before) SendNotify(kSftSelChange);
}

void CSftTree::OnMousePress(int item, int column, Qt::KeyboardModifiers modifiers, bool rightButton) {
  if (item < 0) return;
  const bool onCaret = item == m_caretItem && column == m_caretColumn;
  m_pressItem = item;
  m_pressColumn = column;
  if (rightButton && IsItemSelected(item)) {
    SetCaret(item, column);
    return;
  }
  if (m_multiSelect && (modifiers & Qt::ControlModifier) && !(modifiers & Qt::ShiftModifier)) {
    // Ctrl+click adds or removes the item.
    m_caretItem = item;
    m_caretColumn = column;
    m_anchor = item;
    SetSelected(item, item, !IsItemSelected(item));
    MirrorSelection();
    SendNotify(kSftSelChange);
  } else {
    MoveCaret(item, column, modifiers);
  }
  if (!rightButton && m_mouseEdit == 1 && onCaret) SendNotify(kSftEditRequest);
}

void CSftTree::OnMouseDrag(int item) {
  if (m_pressItem < 0 || item < 0 || item == m_caretItem) return;
  MoveCaret(item, m_caretColumn, m_multiSelect ? Qt::ShiftModifier : Qt::NoModifier);
}

void CSftTree::OnMouseRelease(int item, int) {
  const int pressed = m_pressItem;
  m_pressItem = -1;
  if (m_clickNotify && item >= 0 && item == pressed) SendNotify(kSftItemClick);
}

void CSftTree::OnDoubleClick(int item, int column) {
  if (item < 0) return;
  // The press before the double-click has normally placed the caret already.
  if (item != m_caretItem || column != m_caretColumn || !IsItemSelected(item)) MoveCaret(item, column, Qt::NoModifier);
  m_pressItem = item;
  SendNotify(kSftDoubleClick);
  if (m_mouseEdit == 2) SendNotify(kSftEditRequest);
}

bool CSftTree::OnKey(int key, Qt::KeyboardModifiers modifiers, const QString& text) {
  const int count = GetItemCount();
  if (count == 0 || m_editState == 2) return false;
  const int item = m_caretItem < 0 ? 0 : m_caretItem;
  const int column = m_caretColumn;
  const int lastColumn = std::max(0, m_model->GetColumnCount() - 1);
  const int page = std::max(1, FullyVisibleRows() - 1);
  const bool ctrl = modifiers & Qt::ControlModifier;
  switch (key) {
    case Qt::Key_Up: MoveCaret(m_caretItem < 0 ? 0 : item - 1, column, modifiers); return true;
    case Qt::Key_Down: MoveCaret(m_caretItem < 0 ? 0 : item + 1, column, modifiers); return true;
    case Qt::Key_PageUp: MoveCaret(item - page, column, modifiers); return true;
    case Qt::Key_PageDown: MoveCaret(item + page, column, modifiers); return true;
    case Qt::Key_Home:
      if (ctrl || m_wholeRows)
        MoveCaret(0, column, modifiers & ~Qt::ControlModifier);
      else
        MoveCaret(item, 0, modifiers);
      return true;
    case Qt::Key_End:
      if (ctrl || m_wholeRows)
        MoveCaret(count - 1, column, modifiers & ~Qt::ControlModifier);
      else
        MoveCaret(item, lastColumn, modifiers);
      return true;
    case Qt::Key_Left:
    case Qt::Key_Right: {
      const int step = key == Qt::Key_Left ? -1 : 1;
      if (!m_wholeRows) {
        MoveCaret(item, std::clamp(column + step, 0, lastColumn), modifiers);
      } else {
        QScrollBar* bar = m_view->horizontalScrollBar();
        bar->setValue(bar->value() + step * bar->singleStep() * 4);
      }
      return true;
    }
    case Qt::Key_Space:
      if (m_caretItem >= 0 && m_clickNotify) {
        SendNotify(kSftItemClick);
        return true;
      }
      if (m_caretItem >= 0 && m_multiSelect && ctrl) {
        SetSelected(m_caretItem, m_caretItem, !IsItemSelected(m_caretItem));
        MirrorSelection();
        SendNotify(kSftSelChange);
        return true;
      }
      break;
    case Qt::Key_F2:
      if (m_caretItem >= 0) {
        SendNotify(kSftEditRequest);
        return true;
      }
      return false;
    default: break;
  }
  const bool printable = !text.isEmpty() && text.at(0).isPrint() && !(modifiers & (Qt::ControlModifier | Qt::AltModifier));
  if (!printable) return false;
  if (m_typeToEdit && m_caretItem >= 0) {
    SendNotify(kSftEditRequest);
    return true;
  }
  if (m_typeSearch && count <= kPagedItemCount) {
    for (int k = 1; k <= count; ++k) {
      const int candidate = (item + k) % count;
      if (GetCellText(candidate, 0).startsWith(text, Qt::CaseInsensitive)) {
        MoveCaret(candidate, column, Qt::NoModifier);
        break;
      }
    }
    return true;
  }
  return false;
}

void CSftTree::OnRowHeaderPressed(int row) {
  const int item = m_model->ToItem(row);
  if (item < 0 || item >= GetItemCount()) return;
  m_view->setFocus(Qt::MouseFocusReason);
  SetCaret(item, m_caretColumn);
  SendNotify(kSftRowHeaderClick);
}

void CSftTree::OnToggle(int item) {
  if (item < 0 || item >= GetItemCount()) return;
  SetCaret(item, 0);
  SendNotify(kSftItemClick);
}

// --- Options ---------------------------------------------------------------------------------

void CSftTree::SetOption402(int value) {
  m_verticalBar = value;
  if (m_paged)
    m_pageBar->setVisible(value != 0);
  else
    m_view->setVerticalScrollBarPolicy(value < 0    ? Qt::ScrollBarAsNeeded
                                       : value == 0 ? Qt::ScrollBarAlwaysOff
                                                    : Qt::ScrollBarAlwaysOn);
}

void CSftTree::SetOption413(int value) {
  m_view->setHorizontalScrollBarPolicy(value == 0 ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
}

void CSftTree::SetOption414(int value) {
  m_elide = std::clamp(value, 0, 3);
  m_view->GetDelegate()->SetElideMode(Qt::TextElideMode(m_elide));
  m_view->viewport()->update();
}

void CSftTree::SetOption417(int value) {
  m_view->horizontalHeader()->setSectionResizeMode(value ? QHeaderView::Interactive : QHeaderView::Fixed);
}

void CSftTree::SetOption418(int value) {
  m_wholeRows = value != 0;
  MirrorSelection();
}

void CSftTree::SetOption420(int value) {
  m_focusFrame = value != 0;
  m_view->GetDelegate()->SetFocusFrame(m_focusFrame);
  m_view->viewport()->update();
}

void CSftTree::SetOption432(int value) { m_clickNotify = value != 0; }

void CSftTree::SetOption435(int value) { m_typeToEdit = value != 0; }

void CSftTree::SetOption436(int value) {
  m_editState = value;
  if (value != 2) m_editor = nullptr;
  m_view->GetDelegate()->SetFocusFrameWithoutFocus(value == 1);
  m_view->viewport()->update();
}

void CSftTree::SetOption438(int value) { m_view->horizontalHeader()->setVisible(value != 0); }

void CSftTree::SetOption440(int value) {
  m_view->horizontalHeader()->setHighlightSections(value != 0);
  m_view->verticalHeader()->setHighlightSections(value != 0);
}

void CSftTree::SetOption441(int value) { m_model->SetVolatileRows(value != 0); }

void CSftTree::SetOption447(int value) { m_view->horizontalHeader()->setSectionsClickable(value != 0); }

void CSftTree::SetOption451(int value) { m_mouseEdit = value; }

void CSftTree::SetOption454(int value) { m_view->horizontalHeader()->setSectionsMovable(value != 0); }

void CSftTree::SetOption455(int value) { m_view->setAlternatingRowColors(value != 0); }

void CSftTree::SetOption456(int value) { m_view->setShowGrid(value != 0); }

void CSftTree::SetOption457(int value) {
  m_rowHeaderShown = value != 0;
  ApplyRowHeaderOptions();
}

void CSftTree::SetOption458(int value) {
  m_view->setMouseTracking(value != 0);
  m_view->viewport()->setAttribute(Qt::WA_Hover, value != 0);
  m_view->GetDelegate()->SetHoverTint(value ? (m_wholeRows ? 1 : 2) : 0);
}

void CSftTree::SetOption459(int value) { m_model->SetTextAlignment(value); }

void CSftTree::SetOption460(int value) {
  m_rowHeaderMode = value;
  ApplyRowHeaderOptions();
}

void CSftTree::SetOption462(int value) {
  m_clipTips = value != 0;
  m_view->SetClipTips(m_clipTips);
}

void CSftTree::SetOption464(int value) {
  m_multiSelect = value != 0;
  if (!m_multiSelect && GetSelectedCount() > 1) {
    const int keep = m_caretItem >= 0 && IsItemSelected(m_caretItem) ? m_caretItem : GetSelection();
    ClearSelection();
    SetSelected(keep, keep, true);
    MirrorSelection();
  }
}

void CSftTree::SetOption466(int value) {
  m_selectionDisplay = value;
  m_view->GetDelegate()->SetHighlight(value);
  m_view->viewport()->update();
}

void CSftTree::SetOption490(int value) {
  m_model->SetItemPicturesInColumn0(value != 0);
  m_view->viewport()->update();
}

void CSftTree::SetSqueezeToFit(int minimumWidth) {
  m_squeezeMinimum = std::max(0, minimumWidth);
  ApplySpareWidth();
}

void CSftTree::SetOption497(int mode, int column) {
  m_spareMode = mode;
  m_spareColumn = column;
  ApplySpareWidth();
}

void CSftTree::SetOption510(int value) { m_typeSearch = value != 0; }

void CSftTree::ApplyRowHeaderOptions() {
  m_model->SetRowHeaderContent(m_rowHeaderMode);
  m_view->verticalHeader()->setVisible(m_rowHeaderShown);
  m_view->verticalHeader()->setDefaultAlignment(Qt::AlignCenter);
  if (m_rowHeaderWidth > 0) m_view->verticalHeader()->setFixedWidth(m_rowHeaderWidth);
}
