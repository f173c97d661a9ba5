#include "SignalCloser.h"

#include <QApplication>
#include <QEvent>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>

#include "core/DebugOutput.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {
int g_writeFd = -1;
// Set while CSignalCloser::CloseWindow runs the window's close (user-interface thread only).
bool g_closingOnRequest = false;

void HandleSignal(int) {
  // The interrupted code may be about to read errno: the write must not change it.
  const int savedErrno = errno;
  if (g_writeFd >= 0) {
    const char byte = 1;
    [[maybe_unused]] ssize_t n = ::write(g_writeFd, &byte, 1);
  }
  errno = savedErrno;
}
}  // namespace

CSignalCloser::CSignalCloser() = default;

bool CSignalCloser::ClosingOnRequest() { return g_closingOnRequest; }

void CSignalCloser::CloseWindow() {
  // The close event runs inside close(): what it asks is asked while the flag is set.
  const bool outer = g_closingOnRequest;
  g_closingOnRequest = true;
  m_window->close();
  g_closingOnRequest = outer;
}

int CSignalCloser::CClosingMessageBoxes::Show(const QString& text, const QString& caption, unsigned flags) {
  ZvDebug::Output(QStringLiteral("Message box not shown, the program is closing: %1%2\n")
                      .arg(caption.isEmpty() ? QString() : caption + QStringLiteral(": "), text));
  return ZvUnansweredBoxAnswer(flags);
}

CSignalCloser::~CSignalCloser() {
  ZvSetStopRequested(false);
  // Only while still installed: the program may have put back its own service already.
  if (ZvGetMessageBoxService() == &m_closingBoxes) ZvSetMessageBoxService(m_previousBoxes);
  if (m_installed) {
    ::signal(SIGINT, SIG_DFL);
    ::signal(SIGTERM, SIG_DFL);
    g_writeFd = -1;
  }
  for (int fd : m_fds)
    if (fd >= 0) ::close(fd);
}

bool CSignalCloser::Install() {
  if (m_installed) return true;
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, m_fds) != 0) return false;
  g_writeFd = m_fds[0];
  m_notifier = new QSocketNotifier(m_fds[1], QSocketNotifier::Read, this);
  connect(m_notifier, &QSocketNotifier::activated, this, &CSignalCloser::OnSignal);
  struct sigaction sa {};
  sa.sa_handler = HandleSignal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  if (::sigaction(SIGINT, &sa, nullptr) != 0 || ::sigaction(SIGTERM, &sa, nullptr) != 0) {
    // Back to the defaults: no handler may be left writing to a descriptor that the
    // destructor closes.
    ::signal(SIGINT, SIG_DFL);
    ::signal(SIGTERM, SIG_DFL);
    g_writeFd = -1;
    return false;
  }
  m_installed = true;
  return true;
}

void CSignalCloser::SetWindow(QWidget* window) {
  if (m_window) m_window->removeEventFilter(this);
  m_window = window;
  if (m_window) m_window->installEventFilter(this);
  if (m_requested && m_window) CloseWindow();
}

void CSignalCloser::HoldMessageBoxes() {
  if (ZvGetMessageBoxService() == &m_closingBoxes) return;
  m_previousBoxes = ZvGetMessageBoxService();
  ZvSetMessageBoxService(&m_closingBoxes);
}

void CSignalCloser::OnSignal() {
  char buffer[16];
  while (::read(m_fds[1], buffer, sizeof buffer) > 0) {
  }
  m_requested = true;
  ZvSetStopRequested(true);
  // Start-up still runs: no later message box of start-up (or of the shut-down that
  // follows) may wait for an answer.
  if (!m_window) HoldMessageBoxes();
  CloseModalsThenWindow();
}

void CSignalCloser::CloseModalsAgain() {
  if (m_retryPending) return;
  m_retryPending = true;
  QTimer::singleShot(kRetryMs, this, [this] {
    m_retryPending = false;
    // A window that has closed meanwhile is not closed again.
    if (m_requested && (!m_window || m_window->isVisible())) CloseModalsThenWindow();
  });
}

void CSignalCloser::CloseModalsThenWindow() {
  // A modal dialog or message box runs its own event loop, nested in the code that opened
  // it (during start-up: closing it lets start-up go on to the point where the request is
  // acted on). A dialog may have opened another on top (a file dialog's question whether
  // to replace a file). The topmost is closed; the next step waits until its loop has
  // returned (the loop level has dropped below the one it was closed at), so the one
  // below is closed from its own loop, and the window, which destroys the dialogs it
  // owns, only once none of their loops is left running. A modal window shown without a
  // loop of its own leaves the level as it is: a few passes of the loop tell that.
  constexpr int kPassesForALoop = 8;
  QThread* const thread = QThread::currentThread();
  if (m_closedAtLevel > 0 && thread->loopLevel() >= m_closedAtLevel && ++m_passes < kPassesForALoop) {
    QTimer::singleShot(0, this, &CSignalCloser::CloseModalsThenWindow);
    return;
  }
  m_closedAtLevel = 0;
  if (QWidget* modal = QApplication::activeModalWidget()) {
    // A modal that refuses to close is tried again at a pace until it has gone: during
    // start-up a message box not yet fully shown refuses (it has no button to answer with
    // yet), and a job's progress dialog turns the close into a cancel and ends only when
    // its job has ended. The request is kept meanwhile: once the modal has gone (or
    // start-up has set the window), the closing goes on, so the program ends.
    const bool closed = modal->close();
    if (!m_window || !closed) {
      CloseModalsAgain();
      return;
    }
    m_closedAtLevel = thread->loopLevel();
    m_passes = 0;
    QTimer::singleShot(0, this, &CSignalCloser::CloseModalsThenWindow);
    return;
  }
  if (!m_window) {
    // A modal that start-up is opening right now (its loop not yet running, or not yet
    // the application's modal window) is not found yet: look again shortly.
    CloseModalsAgain();
    return;
  }
  CloseWindow();
  // The window agreed to close: shut-down follows, and a message box that comes now
  // (a device event already queued, a step of shut-down) would wait for an answer that
  // never comes, with the event loop already told to end. A window that refused to
  // close keeps its boxes: the program goes on as before.
  if (!m_window || !m_window->isVisible()) {
    HoldMessageBoxes();
    EndEventLoops();
  }
}

bool CSignalCloser::eventFilter(QObject* watched, QEvent* event) {
  if (watched == m_window) {
    if (event->type() == QEvent::Close) {
      // The window hides inside its close only when the close is accepted; a refused
      // close leaves no hide behind it, so the mark lasts only this turn.
      m_windowClosing = true;
      QTimer::singleShot(0, this, [this] { m_windowClosing = false; });
    } else if (event->type() == QEvent::Hide && m_windowClosing) {
      m_windowClosing = false;
      EndEventLoops();
    }
  }
  return QObject::eventFilter(watched, event);
}

void CSignalCloser::EndEventLoops() {
  // Closing the last window only posts the application's quit, and Qt drops a posted quit
  // when a window is shown before it is delivered: a dialog opened by an event already due
  // in the same turn (the line's tool stop events, its E-stop raised as the signal came)
  // would keep the program running with that dialog and no main window. The loops are
  // ended here instead: every loop running returns, and every loop started from now until
  // the program's own loop has returned (a dialog's) returns at once. Outside any loop
  // (start-up) there is nothing to end: the program does not enter its loop then.
  if (QThread::currentThread()->loopLevel() > 0) QCoreApplication::exit(0);
}
