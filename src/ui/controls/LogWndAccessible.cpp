#include "LogWndAccessible.h"

#include <QScrollBar>

#include "LogWnd.h"

namespace {

// One line of the log, named by its text. It stands for a display position: when the ring
// drops its oldest line the texts move up one item, as they do on the screen.
class CLogLineAccessible : public QAccessibleInterface {
 public:
  CLogLineAccessible(const CLogWndAccessible* list, int position) : m_list(list), m_position(position) {}

  bool isValid() const override {
    const CLogWnd* log = m_list->Log();
    return log && m_position < log->GetStoredLines();
  }
  QObject* object() const override { return nullptr; }
  QWindow* window() const override { return m_list->window(); }
  QAccessibleInterface* parent() const override { return const_cast<CLogWndAccessible*>(m_list); }
  QAccessibleInterface* child(int) const override { return nullptr; }
  int childCount() const override { return 0; }
  int indexOfChild(const QAccessibleInterface*) const override { return -1; }
  QAccessibleInterface* childAt(int, int) const override { return nullptr; }
  QAccessibleInterface* focusChild() const override { return nullptr; }
  QString text(QAccessible::Text t) const override {
    const CLogWnd* log = m_list->Log();
    return log && t == QAccessible::Name ? log->GetLineText(m_position) : QString();
  }
  void setText(QAccessible::Text, const QString&) override {}
  QRect rect() const override { return m_list->LineRect(m_position); }
  QAccessible::Role role() const override { return QAccessible::ListItem; }
  QAccessible::State state() const override {
    QAccessible::State s;
    const CLogWnd* log = m_list->Log();
    if (!log) {
      s.invalid = true;
      return s;
    }
    s.selectable = true;
    s.multiSelectable = true;
    s.selected = log->IsLineSelected(m_position);
    // A line scrolled out of the window is there but not on the screen.
    const QRect line = rect();
    const QRect view(log->viewport()->mapToGlobal(QPoint(0, 0)), log->viewport()->size());
    if (!log->isVisible()) s.invisible = true;
    if (!line.intersects(view)) s.offscreen = true;
    return s;
  }

 private:
  const CLogWndAccessible* m_list;
  int m_position;
};

QAccessibleInterface* LogWndFactory(const QString& className, QObject* object) {
  if (className == QLatin1String("CLogWnd") && object && object->isWidgetType())
    return new CLogWndAccessible(static_cast<CLogWnd*>(object));
  return nullptr;
}

}  // namespace

CLogWndAccessible::CLogWndAccessible(CLogWnd* log) : QAccessibleWidget(log, QAccessible::List) {}

CLogWndAccessible::~CLogWndAccessible() {
  for (QAccessible::Id id : std::as_const(m_lines)) QAccessible::deleteAccessibleInterface(id);
}

void CLogWndAccessible::InstallFactory() {
  static const bool installed = (QAccessible::installFactory(&LogWndFactory), true);
  Q_UNUSED(installed)
}

CLogWnd* CLogWndAccessible::Log() const { return static_cast<CLogWnd*>(widget()); }

QString CLogWndAccessible::text(QAccessible::Text t) const {
  // The window shows no caption of its own; it is the program's log.
  if (t == QAccessible::Name && widget() && widget()->accessibleName().isEmpty()) return CLogWnd::tr("Log");
  return QAccessibleWidget::text(t);
}

int CLogWndAccessible::childCount() const {
  const CLogWnd* log = Log();
  const int stored = log ? log->GetStoredLines() : 0;
  DropGoneLines(stored);
  return stored;
}

QAccessibleInterface* CLogWndAccessible::child(int index) const {
  const CLogWnd* log = Log();
  const int stored = log ? log->GetStoredLines() : 0;
  DropGoneLines(stored);
  if (index < 0 || index >= stored) return nullptr;
  if (const auto found = m_lines.constFind(index); found != m_lines.constEnd())
    return QAccessible::accessibleInterface(*found);
  QAccessibleInterface* line = new CLogLineAccessible(this, index);
  m_lines.insert(index, QAccessible::registerAccessibleInterface(line));
  return line;
}

int CLogWndAccessible::indexOfChild(const QAccessibleInterface* child) const {
  if (!child || child->parent() != this) return -1;
  for (auto it = m_lines.constBegin(); it != m_lines.constEnd(); ++it)
    if (QAccessible::accessibleInterface(it.value()) == child) return it.key();
  return -1;
}

QAccessibleInterface* CLogWndAccessible::childAt(int x, int y) const {
  const CLogWnd* log = Log();
  if (!log || log->GetLineHeight() <= 0) return nullptr;
  const QPoint local = log->viewport()->mapFromGlobal(QPoint(x, y));
  if (!log->viewport()->rect().contains(local)) return nullptr;
  const int position = (local.y() + log->GetVerticalPosition()) / log->GetLineHeight();
  return child(position);
}

QRect CLogWndAccessible::LineRect(int position) const {
  const CLogWnd* log = Log();
  if (!log) return {};
  const int h = log->GetLineHeight();
  const QPoint origin = log->viewport()->mapToGlobal(QPoint(0, 0));
  return QRect(origin.x() - log->horizontalScrollBar()->value(), origin.y() + position * h - log->GetVerticalPosition(),
               qMax(log->viewport()->width(), log->GetExtent()), h);
}

void CLogWndAccessible::DropGoneLines(int stored) const {
  for (auto it = m_lines.begin(); it != m_lines.end();) {
    if (it.key() >= stored) {
      QAccessible::deleteAccessibleInterface(it.value());
      it = m_lines.erase(it);
    } else {
      ++it;
    }
  }
}
