#pragma once
// A window that draws its items itself, on the accessibility bus: a list whose items are
// the drawn items by position. The window's interface says how many items there are, what
// each is called, what it says, where it is drawn and whether it is selected; this class
// keeps one registered item interface per position and answers the list's questions.
//
// A window that can hold thousands of items (the log) lists only the items in view as its
// children, as a platform's virtual list does, so that a screen reader walking the window
// meets a screenful whatever the window holds; any item is still answered for by its
// position, through the table interface (a table of one column whose rows are the items).
#include <QAccessible>
#include <QAccessibleWidget>
#include <QHash>
#include <optional>
#include <utility>

#include "ui/controls/TableAccessible.h"

class CDrawnListAccessible : public QAccessibleWidget, public CRowTableInterface {
 public:
  explicit CDrawnListAccessible(QWidget* widget);
  ~CDrawnListAccessible() override;

  void* interface_cast(QAccessible::InterfaceType t) override;

  // The children: every item, or for a window that lists the items in view only, those
  // items (child 0 being the first of them).
  int childCount() const override;
  QAccessibleInterface* child(int index) const override;
  int indexOfChild(const QAccessibleInterface* child) const override;
  QAccessibleInterface* childAt(int x, int y) const override;

  // The interface of the item at a position, in view or not; null when it holds none.
  QAccessibleInterface* Item(int position) const;

  // What the window supplies for the item at a position (0 = first). The list asks only
  // while the window lives, and asks about an item only while its position holds one.
  virtual int ItemCount() const = 0;
  virtual QString ItemName(int position) const = 0;
  virtual QString ItemDescription(int) const { return QString(); }
  // Where the item is drawn, in screen coordinates.
  virtual QRect ItemRect(int position) const = 0;
  virtual bool ItemSelected(int position) const = 0;
  virtual bool ItemMultiSelectable(int) const { return true; }
  // The item under a screen point, or -1.
  virtual int ItemAt(const QPoint& global) const = 0;
  // The part of the window the items are drawn in: an item outside it is offscreen.
  virtual QWidget* ItemArea() const { return widget(); }
  // For a window that lists only the items in view: their positions, first to end (the
  // end excluded). None (the default): every item is a child.
  virtual std::optional<std::pair<int, int>> ItemsInView() const { return std::nullopt; }
  // The item interfaces ask whether their position holds an item now.
  bool HasItem(int position) const;
  // Whether the list offers its items by position as a table (it lists the items in view only).
  bool IsVirtualList() const { return ItemsInView().has_value(); }

  // QAccessibleTableInterface: one column, a row per item, every row answered.
  QString columnDescription(int) const override { return QString(); }
  QString rowDescription(int) const override { return QString(); }
  int columnCount() const override;
  int rowCount() const override;
  QAccessibleInterface* cellAt(int row, int column) const override;
  int selectedCellCount() const override;
  QList<QAccessibleInterface*> selectedCells() const override;
  QList<int> selectedRows() const override;
  bool isRowSelected(int row) const override;
  // The window keeps its own selection: a client reads it but does not change it.
  bool selectRow(int) override { return false; }
  bool unselectRow(int) override { return false; }

 private:
  // The children's positions, first to end, clamped to the items there are.
  std::pair<int, int> ChildRange(int count) const;
  // Interfaces of positions beyond the item count leave the cache.
  void DropGoneItems(int count) const;

  mutable QHash<int, QAccessible::Id> m_items;  // position -> registered interface
};
