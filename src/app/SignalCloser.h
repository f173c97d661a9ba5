#pragma once
// SIGINT and SIGTERM close the main window as the user would, so that shut-down runs
// whole. The handler only writes a byte to a pipe; the user-interface thread reads it and
// closes the window (or, before the window exists, remembers the request).
//
// Modal dialogs and boxes on the screen are closed first, the topmost first, each once
// the loop of the one above it has returned; the window closes after the last of them.
// A modal that refuses to close (a job's progress dialog turns the close into a cancel
// and ends when its job has) is tried again until it has gone: the request is kept until
// the program has ended.
//
// A request that comes during start-up (before SetWindow) must end the program too: the
// message box on screen is closed, and every later message box is answered at once
// without being shown (as if closed: Cancel, else No, else its first button), so no
// further step of start-up or shut-down waits for an operator who asked the program to
// stop. The text of each such box goes to the debug output. The same holds once a
// request has closed the window: a box that comes during the shut-down that follows (a
// device's event still queued, for one) is answered at once, and the event loops are ended
// at once, so that a dialog that such an event opens (and that runs a loop of its own)
// returns at once instead of keeping the program running.
//
// Whatever closes the window (a signal, or the operator's File > Exit), the event loops are
// ended once it has closed: Qt's own quit on the last window closing is dropped when a
// dialog opens in the same turn, and the program would run on with that dialog and no
// main window.
//
// While the window's close that a request asked for runs, ClosingOnRequest() is true: a
// step of closing that would ask the operator (whether to save the modified job) decides
// without asking, since nobody is there to answer.
#include <QObject>
#include <QPointer>
#include <QWidget>

#include "core/MessageBoxService.h"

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
  // True while the main window's close asked for by a signal runs (its close event, and
  // whatever that event asks before the window agrees or refuses).
  static bool ClosingOnRequest();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  class CClosingMessageBoxes : public IMessageBoxService {
   public:
    int Show(const QString& text, const QString& caption, unsigned flags) override;
  };
  void OnSignal();
  void CloseModalsThenWindow();
  void CloseModalsAgain();
  void HoldMessageBoxes();
  void CloseWindow();
  // Ends the event loops once the window has closed on the request.
  void EndEventLoops();

  int m_fds[2] = {-1, -1};
  QSocketNotifier* m_notifier = nullptr;
  QPointer<QWidget> m_window;
  bool m_requested = false;
  bool m_installed = false;
  bool m_windowClosing = false;  // the window's close event is being handled
  int m_closedAtLevel = 0;  // the event loop level a modal window was closed at, or 0
  int m_passes = 0;         // passes of the loop since, at that level or deeper
  // A request looks for modal windows again at this pace while one refuses to close (a
  // job's dialog until its job has ended) and, during start-up, until the main window is
  // set (SetWindow), which then closes at once.
  static constexpr int kRetryMs = 100;
  bool m_retryPending = false;
  CClosingMessageBoxes m_closingBoxes;
  IMessageBoxService* m_previousBoxes = nullptr;
};
