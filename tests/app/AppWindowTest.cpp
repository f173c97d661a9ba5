// The running program's window side: the view receives what worker threads post, the
// log lines of start-up reach the view first and in order, the keyboard short-cuts, and
// SIGINT/SIGTERM close the main window as the user would.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QKeyEvent>
#include <QMessageBox>
#include <QTimer>
#include "ui/controls/LogWnd.h"
#include <QSettings>
#include <QTemporaryDir>
#include <QUuid>
#include <csignal>
#include <string>
#include <chrono>
#include <thread>
#include <vector>

#include "RecordingSubsystems.h"
#include "app/KovCameraApp.h"
#include "app/SignalCloser.h"
#include "support/TestSupport.h"
#include "ui/main/KovCameraView.h"
#include "ui/main/KovMainFrame.h"
#include "ui/controls/ThreadProgressDialogs.h"
#include "ui/tracking/DialogMisread.h"

namespace {

class AppWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_profile.path());
    app = std::make_unique<KovCameraApp>(&subs);
    app->SetProgramFolder(folder.Path());
    app->SetArguments({});
    app->SetInstanceKey("zvtest-" + QUuid::createUuid().toString(QUuid::Id128));
  }
  void TearDown() override {
    app->ExitInstance();
    app.reset();
  }
  QStringList ViewLines() const {
    QStringList out;
    auto* frame = qobject_cast<KovMainFrame*>(app->GetMainWindow());
    if (!frame) return out;
    CLogWnd* log = frame->GetView()->GetLogWnd();
    for (int i = 0; log && i < log->GetStoredLines(); ++i) out << log->GetLineText(i);
    return out;
  }

  zvtest::TempProgramFolder folder;
  zvtest::ScriptedMessageBox boxes;
  RecordingSubsystems subs;
  QTemporaryDir m_profile;
  std::unique_ptr<KovCameraApp> app;
};

TEST_F(AppWindow, StartUpLinesComeFirstThenWhatWorkersPost) {
  app->Log("before start-up");
  ASSERT_TRUE(app->InitInstance());
  QStringList lines = ViewLines();
  ASSERT_GE(lines.size(), 3);
  EXPECT_EQ(lines[0], "before start-up");
  EXPECT_TRUE(lines[1].startsWith("Orlun Zentrova version "));
  EXPECT_EQ(lines[2], "No ZentrovaSettings configuration found.  A default file was created.");

  const int before = int(lines.size());
  std::thread worker([this] {
    for (int i = 0; i < 3; ++i) {
      auto* msg = new CTextMsg;
      msg->number = 1;
      msg->text = QString("worker %1").arg(i);
      app->PostToView(WM_APP_LOG, msg);
    }
  });
  worker.join();
  ASSERT_TRUE(zvtest::WaitUntil([&] { return ViewLines().size() == before + 3; }));
  EXPECT_EQ(ViewLines().mid(before), QStringList({"worker 0", "worker 1", "worker 2"}));
}

TEST_F(AppWindow, CtrlAltKeysOnReleaseOpenTheDebugAndSlotDialogs) {
  ASSERT_TRUE(app->InitInstance());
  subs.Clear();
  QWidget* target = app->GetMainWindow();
  const auto send = [&](QEvent::Type type, int key, Qt::KeyboardModifiers mods) {
    QKeyEvent e(type, key, mods);
    QCoreApplication::sendEvent(target, &e);
  };
  send(QEvent::KeyPress, Qt::Key_3, Qt::ControlModifier | Qt::AltModifier);
  EXPECT_TRUE(subs.calls.isEmpty());
  send(QEvent::KeyRelease, Qt::Key_3, Qt::ControlModifier | Qt::AltModifier);
  send(QEvent::KeyRelease, Qt::Key_4, Qt::ControlModifier | Qt::AltModifier);
  send(QEvent::KeyRelease, Qt::Key_3, Qt::ControlModifier);
  send(QEvent::KeyRelease, Qt::Key_4, Qt::AltModifier);
  EXPECT_EQ(subs.calls, QStringList({"ShowDebugDialog", "ShowSlotConfigDialog"}));
}

// The keys held with Ctrl and Alt open their dialog whatever order the fingers let go in
// (each event carries the modifiers still held, as the window system reports them); a key
// pressed between the digit's press and its release is another combination.
TEST_F(AppWindow, CtrlAltKeysWorkInAnyReleaseOrder) {
  ASSERT_TRUE(app->InitInstance());
  QWidget* target = app->GetMainWindow();
  struct Case {
    int digit;
    QList<int> released;  // the order the three keys are let go in
    const char* opened;
  };
  const Case cases[] = {
      {Qt::Key_3, {Qt::Key_3, Qt::Key_Control, Qt::Key_Alt}, "ShowDebugDialog"},
      {Qt::Key_3, {Qt::Key_Control, Qt::Key_3, Qt::Key_Alt}, "ShowDebugDialog"},
      {Qt::Key_3, {Qt::Key_Alt, Qt::Key_3, Qt::Key_Control}, "ShowDebugDialog"},
      {Qt::Key_3, {Qt::Key_Control, Qt::Key_Alt, Qt::Key_3}, "ShowDebugDialog"},
      {Qt::Key_3, {Qt::Key_Alt, Qt::Key_Control, Qt::Key_3}, "ShowDebugDialog"},
      {Qt::Key_4, {Qt::Key_Control, Qt::Key_Alt, Qt::Key_4}, "ShowSlotConfigDialog"},
      {Qt::Key_4, {Qt::Key_Alt, Qt::Key_4, Qt::Key_Control}, "ShowSlotConfigDialog"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("case " + std::to_string(&c - cases));
    subs.Clear();
    Qt::KeyboardModifiers held;
    const auto send = [&](QEvent::Type type, int key) {
      const Qt::KeyboardModifiers bit = key == Qt::Key_Control ? Qt::ControlModifier
                                        : key == Qt::Key_Alt   ? Qt::AltModifier
                                                               : Qt::NoModifier;
      held = type == QEvent::KeyPress ? held | bit : held & ~bit;
      QKeyEvent e(type, key, held);
      QCoreApplication::sendEvent(target, &e);
    };
    send(QEvent::KeyPress, Qt::Key_Control);
    send(QEvent::KeyPress, Qt::Key_Alt);
    send(QEvent::KeyPress, c.digit);
    for (int key : c.released) send(QEvent::KeyRelease, key);
    EXPECT_EQ(subs.calls, QStringList{c.opened});
  }
  // Another key between: the digit's later release alone opens nothing.
  subs.Clear();
  const auto send = [&](QEvent::Type type, int key, Qt::KeyboardModifiers mods) {
    QKeyEvent e(type, key, mods);
    QCoreApplication::sendEvent(target, &e);
  };
  send(QEvent::KeyPress, Qt::Key_3, Qt::ControlModifier | Qt::AltModifier);
  send(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier);
  send(QEvent::KeyRelease, Qt::Key_3, Qt::NoModifier);
  EXPECT_TRUE(subs.calls.isEmpty()) << subs.calls.join(", ").toStdString();
}

struct SignalCase {
  int signal;
  const char* name;
  friend void PrintTo(const SignalCase& c, std::ostream* os) { *os << c.name; }
};

class SignalClose : public AppWindow, public ::testing::WithParamInterface<SignalCase> {};

TEST_P(SignalClose, ClosesTheMainWindowAsTheUserWould) {
  CSignalCloser closer;
  ASSERT_TRUE(closer.Install());
  ASSERT_TRUE(app->InitInstance());
  QPointer<QMainWindow> frame = app->GetMainWindow();
  closer.SetWindow(frame);
  ::raise(GetParam().signal);
  EXPECT_TRUE(zvtest::WaitUntil([&] { return frame.isNull(); }));
  EXPECT_TRUE(closer.CloseRequested());
  EXPECT_FALSE(app->HasView());
}

INSTANTIATE_TEST_SUITE_P(Signals, SignalClose,
                         ::testing::Values(SignalCase{SIGINT, "SIGINT"}, SignalCase{SIGTERM, "SIGTERM"}),
                         [](const auto& info) { return std::string(info.param.name); });

// A box asked for after the signal closed the window (an event queued before the signal,
// handled after it) is answered at once: nothing is left to answer it, and the event loop
// is already told to end. A window that refuses to close keeps its boxes shown.
TEST(SignalCloserTest, AfterTheWindowClosedNoBoxWaitsForAnAnswer) {
  zvtest::ScriptedMessageBox boxes;
  CSignalCloser closer;
  ASSERT_TRUE(closer.Install());
  QWidget window;
  window.show();
  closer.SetWindow(&window);
  ::raise(SIGTERM);
  ASSERT_TRUE(zvtest::WaitUntil([&] { return closer.CloseRequested(); }));
  EXPECT_FALSE(window.isVisible());
  EXPECT_EQ(ZvMessageBox(QStringLiteral("Camera refused"), QString(), ZV_MB_OKCANCEL), ZV_IDCANCEL);
  EXPECT_EQ(boxes.Count(), 0);
}

// The line's stop raised in the same turn as the window's close: the close (a signal's, or
// the operator's File > Exit) posts the application's quit, and the stop's timer (due in
// the same pass of the loop) opens the tool stop events dialog before that quit is
// delivered. Qt drops a posted quit when a window shows: the program must still end, the
// dialog's loop returning at once, instead of running on with the dialog and no window.
class SignalCloserSameTurn : public ::testing::TestWithParam<bool> {};

TEST_P(SignalCloserSameTurn, ADialogOpenedAsTheWindowClosesDoesNotKeepTheProgramRunning) {
  const bool bySignal = GetParam();
  CSignalCloser closer;
  ASSERT_TRUE(closer.Install());
  QWidget window;
  window.show();
  closer.SetWindow(&window);
  std::vector<CToolStopEvent> events{{CToolStopEvent::kMisread, "Key", "Key", "Key", false}};
  bool opened = false, returned = false;
  QTimer estop;  // as the engine raises its E-stop: a timer of no delay
  estop.setSingleShot(true);
  estop.setInterval(0);
  const auto openStopDialog = [&] {
    opened = true;
    CDialogMisread::Run(events);
    returned = true;
  };
  QObject::connect(&estop, &QTimer::timeout, &window, openStopDialog);
  QTimer::singleShot(0, &window, [&] {
    if (bySignal) {
      ::raise(SIGTERM);  // read in a later pass of the loop, with the stop's timer due
      estop.start();
    } else {
      window.close();  // as File > Exit closes it; the stop's dialog right after
      openStopDialog();
    }
  });
  // A loop that never ends is ended here, so that the test fails instead of hanging.
  bool gaveUp = false;
  QTimer::singleShot(zvtest::kPatientMs, &window, [&] {
    gaveUp = true;
    if (QWidget* modal = QApplication::activeModalWidget()) modal->close();
    QCoreApplication::exit(1);
  });
  const int result = QApplication::exec();
  EXPECT_FALSE(gaveUp) << "the program kept running with the dialog open";
  EXPECT_EQ(result, 0);
  EXPECT_TRUE(opened);
  EXPECT_TRUE(returned);
  EXPECT_FALSE(window.isVisible());
}

INSTANTIATE_TEST_SUITE_P(SignalOrExit, SignalCloserSameTurn, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return std::string(info.param ? "Signal" : "FileExit");
                         });

// A record queued before the window closed and handled only once the program's loop has
// returned (shut-down still handles events while it waits for the image saver and the
// background jobs) opens the tool stop events dialog: nobody is there to answer it, and its
// loop returns at once, so the program ends.
TEST(SignalCloserTest, ADialogOpenedByARecordHandledAfterTheLoopHasEndedDoesNotWait) {
  CSignalCloser closer;
  ASSERT_TRUE(closer.Install());
  QWidget window;
  window.show();
  closer.SetWindow(&window);
  QTimer::singleShot(0, &window, [] { ::raise(SIGTERM); });
  bool loopGaveUp = false;
  QTimer loopLimit;
  loopLimit.setSingleShot(true);
  QObject::connect(&loopLimit, &QTimer::timeout, [&] {
    loopGaveUp = true;
    QCoreApplication::exit(1);
  });
  loopLimit.start(zvtest::kPatientMs);
  ASSERT_EQ(QApplication::exec(), 0);
  loopLimit.stop();
  ASSERT_FALSE(loopGaveUp);
  ASSERT_FALSE(window.isVisible());

  // The record, handled as shut-down handles events.
  std::vector<CToolStopEvent> events{{CToolStopEvent::kMisread, "Key", "Key", "Key", false}};
  bool opened = false, returned = false;
  QObject receiver;
  QMetaObject::invokeMethod(
      &receiver,
      [&] {
        opened = true;
        CDialogMisread::Run(events);
        returned = true;
      },
      Qt::QueuedConnection);
  // A dialog that waits is closed here, so that the test fails instead of hanging.
  bool gaveUp = false;
  QTimer dialogLimit;
  dialogLimit.setSingleShot(true);
  QObject::connect(&dialogLimit, &QTimer::timeout, [&] {
    gaveUp = true;
    if (QWidget* modal = QApplication::activeModalWidget()) modal->close();
  });
  dialogLimit.start(zvtest::kPatientMs);
  EXPECT_TRUE(zvtest::WaitUntil([&] { return returned; }, 2 * zvtest::kPatientMs));
  dialogLimit.stop();
  EXPECT_TRUE(opened);
  EXPECT_FALSE(gaveUp) << "the dialog waited for an operator after the main window had closed";

  // The loops of the tests that follow run as usual.
  QTimer::singleShot(0, [] { QCoreApplication::exit(0); });
  QApplication::exec();
}

// A close the window refuses is no close: the program's loop goes on.
TEST(SignalCloserTest, ARefusedCloseLeavesTheLoopRunning) {
  class Stubborn : public QWidget {
   protected:
    void closeEvent(QCloseEvent* e) override { e->ignore(); }
  };
  CSignalCloser closer;
  Stubborn window;
  window.show();
  closer.SetWindow(&window);
  bool stillRunning = false;
  QTimer::singleShot(0, &window, [&] {
    window.close();
    // Hidden by other means a turn later (queued after the close's own turn ends): no
    // close was accepted, so nothing ends the loop.
    QTimer::singleShot(0, &window, [&] {
      window.hide();
      QTimer::singleShot(0, &window, [&] {
        stillRunning = true;
        QCoreApplication::exit(7);
      });
    });
  });
  EXPECT_EQ(QApplication::exec(), 7);
  EXPECT_TRUE(stillRunning);
}

TEST(SignalCloserTest, AWindowThatRefusesToCloseKeepsItsBoxes) {
  class Stubborn : public QWidget {
   protected:
    void closeEvent(QCloseEvent* e) override { e->ignore(); }
  };
  zvtest::ScriptedMessageBox boxes;
  boxes.Answer(ZV_IDOK);
  CSignalCloser closer;
  ASSERT_TRUE(closer.Install());
  Stubborn window;
  window.show();
  closer.SetWindow(&window);
  ::raise(SIGTERM);
  ASSERT_TRUE(zvtest::WaitUntil([&] { return closer.CloseRequested(); }));
  EXPECT_TRUE(window.isVisible());
  EXPECT_EQ(ZvMessageBox(QStringLiteral("Still here"), QString(), ZV_MB_OKCANCEL), ZV_IDOK);
  EXPECT_EQ(boxes.Count(), 1);
}

// The window's close that a signal asks for runs with ClosingOnRequest() set, so that a
// question its close would ask (whether to save the job) is decided without waiting for
// an operator; the operator's own close, and what comes after, run without it.
TEST(SignalCloserTest, OnlyTheCloseASignalAskedForIsClosingOnRequest) {
  class Watching : public QWidget {
   public:
    std::vector<bool> seen;

   protected:
    void closeEvent(QCloseEvent* e) override {
      seen.push_back(CSignalCloser::ClosingOnRequest());
      e->accept();
    }
  };
  CSignalCloser closer;
  ASSERT_TRUE(closer.Install());
  Watching window;
  window.show();
  closer.SetWindow(&window);
  window.close();
  window.show();
  ::raise(SIGTERM);
  ASSERT_TRUE(zvtest::WaitUntil([&] { return window.seen.size() == 2; }));
  EXPECT_EQ(window.seen, (std::vector<bool>{false, true}));
  EXPECT_FALSE(CSignalCloser::ClosingOnRequest());
}

TEST(SignalCloserTest, SignalBeforeTheWindowExistsClosesItWhenSet) {
  CSignalCloser closer;
  ASSERT_TRUE(closer.Install());
  ::raise(SIGTERM);
  ASSERT_TRUE(zvtest::WaitUntil([&] { return closer.CloseRequested(); }));
  auto* window = new QWidget;
  window->setAttribute(Qt::WA_DeleteOnClose);
  window->show();
  QPointer<QWidget> guard = window;
  closer.SetWindow(window);
  EXPECT_TRUE(zvtest::WaitUntil([&] { return guard.isNull(); }));
}

// A signal that comes while a dialog has a box open on top of itself (a file dialog asking
// whether to replace a file) closes the box, then the dialog, and the window only once
// both their loops have returned: the window owns the dialog and must not destroy it
// under the code that runs it.
// During start-up (no window yet) a modal dialog that refuses the first close, as a
// message box does while it is still being shown, is closed on a later try: the request
// still gets start-up to its end instead of leaving the program waiting in the dialog.
TEST(SignalCloserTest, DuringStartUpAModalThatRefusedTheFirstCloseIsClosedLater) {
  CSignalCloser closer;
  ASSERT_TRUE(closer.Install());
  struct Stubborn : QDialog {
    int refusals = 1;
    void closeEvent(QCloseEvent* e) override {
      if (refusals-- > 0)
        e->ignore();
      else
        QDialog::closeEvent(e);
    }
  } dialog;
  bool gaveUp = false;
  QTimer::singleShot(0, &dialog, [] { ::raise(SIGTERM); });
  QTimer::singleShot(zvtest::kPatientMs, &dialog, [&] {
    gaveUp = true;
    dialog.done(QDialog::Rejected);
  });
  dialog.exec();
  EXPECT_FALSE(gaveUp) << "the dialog was never closed";
  EXPECT_TRUE(closer.CloseRequested());
  EXPECT_LT(dialog.refusals, 0);  // refused once, closed by a later try
}

// A window for the closer to close, deleted once it has closed.
QPointer<QWidget> ShowWindowToClose(CSignalCloser& closer) {
  auto* window = new QWidget;
  window->setAttribute(Qt::WA_DeleteOnClose);
  window->show();
  closer.SetWindow(window);
  return window;
}

TEST(SignalCloserTest, NestedDialogsCloseBeforeTheWindow) {
  CSignalCloser closer;
  ASSERT_TRUE(closer.Install());
  QPointer<QWidget> guard = ShowWindowToClose(closer);
  QWidget* window = guard;
  bool ran = false, windowAfterDialog = false;
  int dialogResult = -1, boxResult = -1;
  QTimer::singleShot(0, window, [&] {
    auto* dialog = new QDialog(window);
    QTimer::singleShot(0, dialog, [&, dialog] {
      auto* box = new QMessageBox(QMessageBox::Question, QStringLiteral("Save As"), QStringLiteral("Replace it?"),
                                  QMessageBox::Yes | QMessageBox::No, dialog);
      QTimer::singleShot(0, box, [] { ::raise(SIGTERM); });
      boxResult = box->exec();
    });
    dialogResult = dialog->exec();
    windowAfterDialog = !guard.isNull();
    ran = true;
  });
  ASSERT_TRUE(zvtest::WaitUntil([&] { return ran && guard.isNull(); }));
  EXPECT_TRUE(windowAfterDialog) << "the window was destroyed while its dialog still ran";
  EXPECT_EQ(boxResult, QMessageBox::No);
  EXPECT_EQ(dialogResult, QDialog::Rejected);
}

// A stop request while a job's dialog is up (a large data file loading): closing the
// dialog only cancels the job, and the dialog ends once the job has. The request is kept
// until then: the window closes after the dialog, so the program ends instead of running
// on. For the wait dialog and the thread-progress dialogs alike (both are job dialogs).
TEST(SignalCloserTest, AStopWhileAJobDialogRunsClosesTheWindowOnceTheJobHasEnded) {
  CSignalCloser closer;
  ASSERT_TRUE(closer.Install());
  QPointer<QWidget> guard = ShowWindowToClose(closer);
  QWidget* window = guard;
  CWaitJob job;
  // The job runs until it is cancelled, polling its flag as a loading job does.
  job.threadProcedure = [](CWaitJob* j) {
    while (!j->cancelRequested.load()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    CWaitDialog::PostComplete(j);
  };
  bool ran = false, windowAfterDialog = false;
  QTimer::singleShot(0, window, [&] {
    CWaitDialog dialog(&job);
    QTimer::singleShot(0, &dialog, [] { ::raise(SIGTERM); });
    dialog.DoModal();
    windowAfterDialog = !guard.isNull();
    ran = true;
  });
  ASSERT_TRUE(zvtest::WaitUntil([&] { return ran; })) << "the job's dialog never ended";
  EXPECT_TRUE(job.cancelRequested.load());
  EXPECT_TRUE(windowAfterDialog) << "the window went while the job's dialog still ran";
  EXPECT_TRUE(zvtest::WaitUntil([&] { return guard.isNull(); })) << "the stop request was lost with the dialog";
  EXPECT_TRUE(closer.CloseRequested());
}

}  // namespace
