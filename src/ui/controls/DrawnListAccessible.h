#pragma once
// A window that draws its items itself, on the accessibility bus: a list whose items are
// the drawn items by position. The window's interface says how many items there are, what
// each is called, what it says, where it is drawn and whether it is selected; this class
// keeps one registered item interface per position and answers the list's questions.
#include <QAccessible>
#include <QAccessibleWidget>
#include <QHash>
#include <QLatin1String>

class CDrawnListAccessible : public QAccessibleWidget {
 public:
  explicit CDrawnListAccessible(QWidget* widget);
  ~CDrawnListAccessible() override;

  int childCount() const override;
  QAccessibleInterface* child(int index) const override;
  int indexOfChild(const QAccessibleInterface* child) const override;
  QAccessibleInterface* childAt(int x, int y) const override;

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
  // The item interfaces ask whether their position holds an item now.
  bool HasItem(int position) const;

 protected:
  // Makes Qt build a List for every widget of exactly class W (once per process).
  template <class W, class L>
  static void InstallFactoryFor() {
    static const bool installed = (QAccessible::installFactory([](const QString& className, QObject* object) {
                                     QAccessibleInterface* list = nullptr;
                                     if (className == QLatin1String(W::staticMetaObject.className()) && object &&
                                         object->isWidgetType())
                                       list = new L(static_cast<W*>(object));
                                     return list;
                                   }),
                                   true);
    Q_UNUSED(installed)
  }

 private:
  // Interfaces of positions beyond the item count leave the cache.
  void DropGoneItems(int count) const;

  mutable QHash<int, QAccessible::Id> m_items;  // position -> registered interface
};
