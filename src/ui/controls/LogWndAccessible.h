#pragma once
// The log window on the accessibility bus: a list named "Log" whose items are the stored
// lines, oldest first, each named by its text and selected as the line is. A screen reader
// (or a test driving the program through the bus) reads the log as the operator sees it.
#include <QAccessibleWidget>
#include <QHash>

class CLogWnd;

class CLogWndAccessible : public QAccessibleWidget {
 public:
  explicit CLogWndAccessible(CLogWnd* log);
  ~CLogWndAccessible() override;

  // Makes Qt use this interface for every log window (once per process).
  static void InstallFactory();

  QString text(QAccessible::Text t) const override;
  int childCount() const override;
  QAccessibleInterface* child(int index) const override;
  int indexOfChild(const QAccessibleInterface* child) const override;
  QAccessibleInterface* childAt(int x, int y) const override;

  CLogWnd* Log() const;
  // The line's place on the screen (empty when the log is gone).
  QRect LineRect(int position) const;

 private:
  // Interfaces of lines that are no longer stored leave the cache.
  void DropGoneLines(int stored) const;

  mutable QHash<int, QAccessible::Id> m_lines;  // display position -> registered interface
};
