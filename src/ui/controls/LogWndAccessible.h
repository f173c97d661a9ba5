#pragma once
// The log window on the accessibility bus: a list named "Log" whose items are the stored
// lines, oldest first, each named by its text and selected as the line is. A screen reader
// (or a test driving the program through the bus) reads the log as the operator sees it.
// An item stands for a display position: when the ring drops its oldest line the texts
// move up one item, as they do on the screen. The log holds thousands of lines: the list's
// children are the lines in the window, and any line is read by its row.
#include "ui/controls/DrawnListAccessible.h"

class CLogWnd;

class CLogWndAccessible : public CDrawnListAccessible {
 public:
  explicit CLogWndAccessible(CLogWnd* log);

  // Makes Qt use this interface for every log window (once per process).
  static void InstallFactory();

  QString text(QAccessible::Text t) const override;

  int ItemCount() const override;
  QString ItemName(int position) const override;
  QRect ItemRect(int position) const override;
  bool ItemSelected(int position) const override;
  int ItemAt(const QPoint& global) const override;
  QWidget* ItemArea() const override;
  std::optional<std::pair<int, int>> ItemsInView() const override;

  CLogWnd* Log() const;
};
