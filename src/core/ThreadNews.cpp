#include "ThreadNews.h"

#include <QCoreApplication>
#include <QEvent>

namespace {
QEvent::Type NewsType() {
  static const QEvent::Type type = QEvent::Type(QEvent::registerEventType());
  return type;
}
}  // namespace

CThreadNews::CThreadNews(std::function<void()> handler) : m_handler(std::move(handler)) {}

void CThreadNews::Post() {
  if (!m_waiting.exchange(true)) QCoreApplication::postEvent(this, new QEvent(NewsType()), Qt::HighEventPriority);
}

bool CThreadNews::event(QEvent* e) {
  if (e->type() != NewsType()) return QObject::event(e);
  m_waiting = false;
  if (m_handler) m_handler();
  return true;
}
