#pragma once
// Drives a modal dialog that code under test runs with exec(): once a modal window of
// the type shows, the action runs on it (from the dialog's own event loop).
#include <QApplication>
#include <QTimer>
#include <functional>

namespace zvtest {

template <typename Dialog>
void WhenModal(std::function<void(Dialog&)> action) {
  auto* poll = new QTimer;
  poll->setInterval(10);
  QObject::connect(poll, &QTimer::timeout, [poll, action] {
    auto* dialog = qobject_cast<Dialog*>(QApplication::activeModalWidget());
    if (!dialog || !dialog->isVisible()) return;
    poll->stop();
    poll->deleteLater();
    action(*dialog);
  });
  poll->start();
}

}  // namespace zvtest
