#pragma once
// The tree/grid control's view (CSftTableView) on the accessibility bus: a table named as
// the control, whose children are its column headers and, for the rows in view only, the
// row headers (when the control shows them) and the cells, as a platform's virtual list
// does. A screen reader walking the window meets a screenful whether the list holds 20
// items or 20 million. Every cell of every item is still answered for through the table
// interface: a row is an item of the whole list (not of the screenful the view holds of a
// long list) and the row count is the item count.
//
// A cell stands for a place (item, column): when the items change, it names whatever is
// there now, as the screen does. The view sends its focus and selection events through
// the cells (see CSftTableView), so that they name the cells a client was given.
#include <QAccessible>
#include <QAccessibleWidget>
#include <QHash>
#include <utility>

#include "ui/controls/TableAccessible.h"

class CSftTableView;
class CSftTreeModel;

class CSftTableAccessible : public QAccessibleWidget, public CRowTableInterface {
 public:
  explicit CSftTableAccessible(CSftTableView* view);
  ~CSftTableAccessible() override;

  // Makes Qt use this interface for every such view (once per process).
  static void InstallFactory();

  CSftTableView* View() const;
  CSftTreeModel* Model() const;

  void* interface_cast(QAccessible::InterfaceType t) override;
  QString text(QAccessible::Text t) const override;
  int childCount() const override;
  QAccessibleInterface* child(int index) const override;
  int indexOfChild(const QAccessibleInterface* child) const override;
  QAccessibleInterface* childAt(int x, int y) const override;
  QAccessibleInterface* focusChild() const override;

  // The interfaces of a cell, of a column's title and of an item's row header, in view or
  // not; null where the list holds none.
  QAccessibleInterface* Cell(int item, int column) const;
  QAccessibleInterface* ColumnHeader(int column) const;
  QAccessibleInterface* RowHeader(int item) const;
  // The items whose rows are drawn in the view (partly shown ones too), first to end.
  std::pair<int, int> ItemsInView() const;
  // Whether the row headers are shown (and so are children).
  bool RowHeadersShown() const;

  // QAccessibleTableInterface: a row per item of the list, a column per column.
  QString columnDescription(int column) const override;
  QString rowDescription(int row) const override;
  int columnCount() const override;
  int rowCount() const override;
  QAccessibleInterface* cellAt(int row, int column) const override;
  int selectedCellCount() const override;
  QList<QAccessibleInterface*> selectedCells() const override;
  QList<int> selectedRows() const override;
  bool isRowSelected(int row) const override;
  bool selectRow(int row) override;
  bool unselectRow(int row) override;

  // For the cells: whether a cell is selected, and the model index of an item's cell while
  // the view holds the item's row (invalid otherwise).
  bool IsCellSelected(int item, int column) const;
  QModelIndex IndexOf(int item, int column) const;
  // Where an item's row lies, in screen coordinates (top and height); held by the view or
  // not.
  std::pair<int, int> RowSpan(int item) const;

 private:
  enum Kind { kCell, kColumnHeader, kRowHeader };
  QAccessibleInterface* Part(Kind kind, int item, int column) const;
  // Interfaces of places the list no longer holds leave the cache; when it has grown
  // large, so do those out of view.
  void DropGoneParts() const;
  bool Holds(Kind kind, int item, int column) const;
  // The view's index of a row's first cell, the row brought into the view if need be;
  // invalid for a row the list does not hold.
  QModelIndex HeldRow(int row) const;

  mutable QHash<quint64, QAccessible::Id> m_parts;
};
