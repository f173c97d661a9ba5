#include "LogWndAccessible.h"

#include <QScrollBar>
#include <algorithm>

#include "LogWnd.h"

CLogWndAccessible::CLogWndAccessible(CLogWnd* log) : CDrawnListAccessible(log) {}

void CLogWndAccessible::InstallFactory() { InstallAccessibleFactory<CLogWnd, CLogWndAccessible>(); }

CLogWnd* CLogWndAccessible::Log() const { return static_cast<CLogWnd*>(widget()); }

QString CLogWndAccessible::text(QAccessible::Text t) const {
  // The window shows no caption of its own; it is the program's log.
  if (t == QAccessible::Name && widget() && widget()->accessibleName().isEmpty()) return CLogWnd::tr("Log");
  return QAccessibleWidget::text(t);
}

int CLogWndAccessible::ItemCount() const { return Log()->GetStoredLines(); }

QString CLogWndAccessible::ItemName(int position) const { return Log()->GetLineText(position); }

bool CLogWndAccessible::ItemSelected(int position) const { return Log()->IsLineSelected(position); }

QWidget* CLogWndAccessible::ItemArea() const { return Log()->viewport(); }

int CLogWndAccessible::ItemAt(const QPoint& global) const {
  const CLogWnd* log = Log();
  if (log->GetLineHeight() <= 0) return -1;
  const QPoint local = log->viewport()->mapFromGlobal(global);
  if (!log->viewport()->rect().contains(local)) return -1;
  return (local.y() + log->GetVerticalPosition()) / log->GetLineHeight();
}

QRect CLogWndAccessible::ItemRect(int position) const {
  const CLogWnd* log = Log();
  const int h = log->GetLineHeight();
  const QPoint origin = log->viewport()->mapToGlobal(QPoint(0, 0));
  return QRect(origin.x() - log->horizontalScrollBar()->value(), origin.y() + position * h - log->GetVerticalPosition(),
               qMax(log->viewport()->width(), log->GetExtent()), h);
}

std::optional<std::pair<int, int>> CLogWndAccessible::ItemsInView() const {
  // The lines drawn in the window, partly shown ones included; none before the font is
  // measured.
  const CLogWnd* log = Log();
  const int h = log->GetLineHeight();
  if (h <= 0) return std::make_pair(0, 0);
  const int top = log->GetVerticalPosition();
  const int height = std::max(0, log->viewport()->height());
  return std::make_pair(top / h, (top + height + h - 1) / h);
}
