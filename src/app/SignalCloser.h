#pragma once
// SIGINT and SIGTERM close the main window as the user would, so that shut-down runs
// whole. The handler only writes a byte to a pipe; the user-interface thread reads it and
// closes the window (or, before the window exists, remembers the request).
#include <QObject>
#include <QPointer>
#include <QWidget>

class QSocketNotifier;

class CSignalCloser : public QObject {
  Q_OBJECT
 public:
  CSignalCloser();
  ~CSignalCloser() override;
  // Installs the handlers; false when the pipe or a handler could not be set up.
  bool Install();
  // The window to close; a request that came before it was set closes it at once.
  void SetWindow(QWidget* window);
  bool CloseRequested() const { return m_requested; }

 private:
  void OnSignal();

  int m_fds[2] = {-1, -1};
  QSocketNotifier* m_notifier = nullptr;
  QPointer<QWidget> m_window;
  bool m_requested = false;
  bool m_installed = false;
};
