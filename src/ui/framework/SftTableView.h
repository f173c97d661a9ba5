#pragma once
// The table view inside a tree/grid control (CSftTree): it paints the rows its model
// shows and hands the user's mouse and keyboard input to the control, which keeps the
// caret and the selection in item numbers of the whole list.
#include <QAccessible>
#include <QStyledItemDelegate>
#include <QTableView>

class CSftTree;

class CSftItemDelegate : public QStyledItemDelegate {
 public:
  explicit CSftItemDelegate(QObject* parent = nullptr) : QStyledItemDelegate(parent) {}
  void SetHighlight(int mode) { m_highlight = mode; }
  void SetFocusFrame(bool on) { m_focusFrame = on; }
  void SetFocusFrameWithoutFocus(bool on) { m_frameWithoutFocus = on; }
  void SetElideMode(Qt::TextElideMode mode) { m_elide = mode; }
  // Per column: the elide mode of its cells, or -1 for the mode SetElideMode gave.
  void SetColumnElideModes(const std::vector<int>& modes) { m_columnElide = modes; }
  // 0 no tint, 1 the row under the mouse, 2 the cell under the mouse.
  void SetHoverTint(int mode) { m_hoverTint = mode; }
  void SetTextMargins(const std::vector<int>& margins) { m_margins = margins; }
  // Whether the cell's text is cut short in a cell of that rectangle.
  bool IsClipped(const QStyleOptionViewItem& option, const QModelIndex& index) const;
  // The text the cell shows in a cell of that rectangle: its whole text, or the text
  // shortened with an ellipsis (where the elide mode says) to the room the style leaves.
  QString ShownText(const QStyleOptionViewItem& option, const QModelIndex& index) const;
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

 protected:
  void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;

 private:
  // The option's text shortened to the room the style draws it in, as the style shortens it
  // when it draws the cell.
  static QString Shorten(const QStyleOptionViewItem& look);
  int m_highlight = 0;
  bool m_focusFrame = true;
  bool m_frameWithoutFocus = false;
  Qt::TextElideMode m_elide = Qt::ElideRight;
  std::vector<int> m_columnElide;
  int m_hoverTint = 0;
  std::vector<int> m_margins;
};

class CSftTableView : public QTableView {
  Q_OBJECT
 public:
  explicit CSftTableView(CSftTree& tree);
  CSftTree& Tree() const { return m_tree; }
  CSftItemDelegate* GetDelegate() const { return m_delegate; }
  void SetClipTips(bool on) { m_clipTips = on; }
  // The rectangle of a cell of the view's window, in viewport coordinates.
  QRect CellRect(int row, int column) const { return visualRect(model()->index(row, column)); }
  // The style options of a cell, as the delegate paints it.
  QStyleOptionViewItem CellOptions(const QModelIndex& index) const;
  // The text a cell of the view's window shows as it is now drawn (shortened when its
  // column is too narrow).
  QString ShownText(int row, int column) const;

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  bool viewportEvent(QEvent* event) override;
  void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
  void selectionChanged(const QItemSelection& selected, const QItemSelection& deselected) override;

 private:
  // An event of the accessibility bus about the cell of the view's index, sent through the
  // cell's interface (see CSftTableAccessible).
  void NotifyCell(QAccessible::Event event, const QModelIndex& index);

  CSftTree& m_tree;
  CSftItemDelegate* m_delegate;
  bool m_clipTips = false;
};
