#pragma once
// What the program's tables on the accessibility bus share, whichever window they stand for
// (a drawn list offering its items by position, the tree/grid control):
// - CRowTableInterface: a table that is selected by rows only. It has no caption or summary,
//   no column is ever selected, and the window keeps the table's model itself.
// - CTableCellAccessible: a cell that stands for a place in its table. It has no object or
//   children of its own, spans one row and one column, and its table is its parent.
// - InstallAccessibleFactory<W, A>(): makes Qt build an A for every widget of exactly class W.
#include <QAccessible>
#include <QLatin1String>
#include <QList>

class CRowTableInterface : public QAccessibleTableInterface {
 public:
  QAccessibleInterface* caption() const override { return nullptr; }
  QAccessibleInterface* summary() const override { return nullptr; }
  int selectedRowCount() const override { return int(selectedRows().size()); }
  int selectedColumnCount() const override { return 0; }
  QList<int> selectedColumns() const override { return {}; }
  bool isColumnSelected(int) const override { return false; }
  bool selectColumn(int) override { return false; }
  bool unselectColumn(int) override { return false; }
  void modelChange(QAccessibleTableModelChangeEvent*) override {}
};

class CTableCellAccessible : public QAccessibleInterface, public QAccessibleTableCellInterface {
 public:
  explicit CTableCellAccessible(const QAccessibleInterface* table) : m_table(table) {}

  QObject* object() const override { return nullptr; }
  QWindow* window() const override { return m_table->window(); }
  QAccessibleInterface* parent() const override { return const_cast<QAccessibleInterface*>(m_table); }
  QAccessibleInterface* child(int) const override { return nullptr; }
  int childCount() const override { return 0; }
  int indexOfChild(const QAccessibleInterface*) const override { return -1; }
  QAccessibleInterface* childAt(int, int) const override { return nullptr; }
  QAccessibleInterface* focusChild() const override { return nullptr; }
  // A cell says what its window shows: a client cannot rewrite it.
  void setText(QAccessible::Text, const QString&) override {}

  // QAccessibleTableCellInterface
  int columnExtent() const override { return 1; }
  int rowExtent() const override { return 1; }
  QAccessibleInterface* table() const override { return parent(); }

 private:
  const QAccessibleInterface* m_table;
};

// Makes Qt build an A for every widget of exactly class W (once per process and pair).
template <class W, class A>
void InstallAccessibleFactory() {
  static const bool installed = (QAccessible::installFactory([](const QString& className, QObject* object) {
                                   QAccessibleInterface* made = nullptr;
                                   if (className == QLatin1String(W::staticMetaObject.className()) && object &&
                                       object->isWidgetType())
                                     made = new A(static_cast<W*>(object));
                                   return made;
                                 }),
                                 true);
  Q_UNUSED(installed)
}
