#pragma once
// Single-instance check. The first instance that has shown its main window publishes it:
// it holds a lock file and listens on a local socket, both named after the program's
// title. A later instance that finds the lock held asks the first one, over the socket,
// to bring its main window to the front, and then ends.
#include <QLocalServer>
#include <QLockFile>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>

class CInstanceChecker : public QObject {
  Q_OBJECT
 public:
  // key: the shared name ("CInstanceChecker_MMF_" followed by the program's title).
  explicit CInstanceChecker(const QString& key);
  ~CInstanceChecker() override;

  // "CInstanceChecker_MMF_" + title, made safe for a file and socket name.
  static QString MakeMappingName(const QString& title);

  // True when another live instance has published its main window.
  bool FindPreviousInstance();
  // Asks the previous instance to bring its main window to the front. True when it
  // answered that it did.
  bool BringPreviousToFront(int timeoutMs = 2000);
  // Publishes this instance (once its main window is shown): true when this instance now
  // holds the name. activate runs on this thread whenever a later instance asks.
  bool PublishMainWindow(std::function<void()> activate);
  bool IsPublished() const { return m_server != nullptr; }

 private:
  void OnNewConnection();

  QString m_key;
  QString m_lockPath;
  std::unique_ptr<QLockFile> m_lock;
  std::unique_ptr<QLocalServer> m_server;
  std::function<void()> m_activate;
};
