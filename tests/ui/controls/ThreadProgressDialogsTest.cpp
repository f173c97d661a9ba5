// Thread-progress and wait dialogs: the job runs on a worker, Cancel only raises its flag,
// the dialog ends when the job has finished and the worker is always joined.
#include <gtest/gtest.h>

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <functional>
#include <thread>

#include "core/MessageBoxService.h"
#include "support/TestSupport.h"
#include "ui/controls/ThreadProgressDialogs.h"

using namespace zvtest;

namespace {

// A job whose Run is given by the test.
template <class Base>
class ScriptJob : public Base {
 public:
  explicit ScriptJob(std::function<void(ScriptJob*)> body) : m_body(std::move(body)) {}
  void Run() override {
    ran = true;
    m_body(this);
    endedAt = std::this_thread::get_id();
  }
  std::atomic<bool> ran{false};
  std::thread::id endedAt;

 private:
  std::function<void(ScriptJob*)> m_body;
};

void WaitForCancel(CThreadProgressJob* job) {
  while (!job->IsCancelRequested()) std::this_thread::yield();
}

TEST(ThreadProgressDialogs, FinishedJobEndsWithOkAndTheWorkerIsJoined) {
  ScriptJob<CProgressJob2> job([](auto* j) {
    CThreadProgressDialog::PostStatusTextId(j->dialog, 57344);
    CThreadProgressDialog::PostProgressRange(j->dialog, 10);
    CThreadProgressDialog::PostProgressPos(j->dialog, 7);
    CThreadProgressDialog::PostSubProgressRange(j->dialog, 4);
    CThreadProgressDialog::PostSubProgressPos(j->dialog, 3);
  });
  SefDlgThreadProgress2 dialog(&job, 57344);
  EXPECT_EQ(job.dialog, &dialog);
  EXPECT_EQ(dialog.DoModal(), ZV_IDOK);
  EXPECT_TRUE(job.ran);
  EXPECT_FALSE(dialog.IsWorkerRunning());
  EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Orlun Zentrova"));
  EXPECT_EQ(dialog.GetStatus()->text(), QStringLiteral("Orlun Zentrova"));
  EXPECT_EQ(dialog.GetMainBar()->maximum(), 10);
  EXPECT_EQ(dialog.GetMainBar()->value(), 7);
  EXPECT_EQ(dialog.GetSecondBar()->maximum(), 4);
  EXPECT_EQ(dialog.GetSecondBar()->value(), 3);
  EXPECT_TRUE(dialog.GetCancelButton()->isHidden());  // not cancellable
}

TEST(ThreadProgressDialogs, CancelledJobEndsWithCancelEvenWhenItCompleted) {
  ScriptJob<CProgressJob2> job([](auto* j) { WaitForCancel(j); });
  job.cancellable = true;
  SefDlgThreadProgress2 dialog(&job, 57344);
  QTimer::singleShot(0, &dialog, [&] {
    EXPECT_FALSE(dialog.GetCancelButton()->isHidden());
    dialog.GetCancelButton()->click();
  });
  EXPECT_EQ(dialog.DoModal(), ZV_IDCANCEL);
  EXPECT_FALSE(dialog.IsWorkerRunning());
}

TEST(ThreadProgressDialogs, EscapeOnAJobThatCannotBeCancelledOnlyRaisesTheFlag) {
  ScriptJob<CWorkingJob> job([](auto* j) { WaitForCancel(j); });
  SefDlgThreadProgressWorking dialog(&job, 57344);
  QTimer::singleShot(0, &dialog, [&] {
    QTest::keyClick(&dialog, Qt::Key_Escape);
    QTest::keyClick(&dialog, Qt::Key_Return);  // Enter never closes the dialog
  });
  EXPECT_EQ(dialog.DoModal(), ZV_IDOK);
  EXPECT_TRUE(job.IsCancelRequested());
}

TEST(ThreadProgressDialogs, AnimationRunsFromItsRecordUntilTheFirstRange) {
  std::atomic<int> step{0};
  ScriptJob<CWorkingJob> job([&](auto* j) {
    step = 1;
    CThreadProgressDialog::PostStartAnimation(j->dialog);
    while (step != 2) std::this_thread::yield();
    // The step is set before the record goes out: the dialog's side may answer at once.
    step = 3;
    CThreadProgressDialog::PostProgressRange(j->dialog, 50);
    while (step != 4) std::this_thread::yield();
  });
  SefDlgThreadProgressWorking dialog(&job, 57344);
  bool animating = false, stopped = false, frameAdvanced = false;
  QTimer::singleShot(0, &dialog, [&] {
    ASSERT_TRUE(WaitUntil([&] { return dialog.IsAnimating(); }));
    animating = dialog.GetAnimation()->isVisible() && !dialog.GetMainBar()->isVisible();
    frameAdvanced = WaitUntil([&] { return dialog.GetIconIndex() == 1; });
    step = 2;
    stopped = WaitUntil([&] { return !dialog.IsAnimating() && dialog.GetMainBar()->isVisible(); });
    step = 4;
  });
  EXPECT_EQ(dialog.DoModal(), ZV_IDOK);
  EXPECT_TRUE(animating);
  EXPECT_TRUE(frameAdvanced);
  EXPECT_TRUE(stopped);
  EXPECT_EQ(dialog.GetMainBar()->maximum(), 50);
}

TEST(ThreadProgressDialogs, DrawnBarAdvancesByOneAndDrawsNothingForAZeroRange) {
  std::atomic<int> step{0};
  ScriptJob<CProgressJob> job([&](auto* j) {
    CThreadProgressDialog::PostSubProgressRange(j->dialog, 4);  // the range
    CThreadProgressDialog::PostProgressRange(j->dialog, 2);     // a position
    step = 1;
    CThreadProgressDialog::PostProgressRange(j->dialog, -1);    // one more
    while (step != 2) std::this_thread::yield();
    step = 3;
    CThreadProgressDialog::PostSubProgressRange(j->dialog, 0);
    while (step != 4) std::this_thread::yield();
  });
  LumDlgThreadProgress dialog(&job, 57344);
  double at3 = -1, atZero = -1;
  QImage drawn;
  QTimer::singleShot(0, &dialog, [&] {
    WaitUntil([&] { return dialog.GetPosition() == 3; });
    at3 = dialog.GetFraction();
    drawn = dialog.GetBar()->grab().toImage();
    step = 2;
    WaitUntil([&] { return dialog.GetRange() == 0; });
    atZero = dialog.GetFraction();
    step = 4;
  });
  EXPECT_EQ(dialog.DoModal(), ZV_IDOK);
  EXPECT_DOUBLE_EQ(at3, 0.75);
  EXPECT_DOUBLE_EQ(atZero, 0.0);
  ASSERT_FALSE(drawn.isNull());
  const QColor highlight = dialog.GetBar()->palette().color(QPalette::Active, QPalette::Highlight);
  EXPECT_EQ(QColor(drawn.pixel(drawn.width() / 2, drawn.height() / 2)), highlight);
  EXPECT_NE(QColor(drawn.pixel(drawn.width() - 2, drawn.height() / 2)), highlight);
}

TEST(ThreadProgressDialogs, ErrorTextIsShownAndEndsTheDialog) {
  ScriptedMessageBox boxes;
  ScriptJob<CProgressJob> job([](auto* j) { LumDlgThreadProgress::PostErrorText(j->dialog, QStringLiteral("Disk gone")); });
  LumDlgThreadProgress dialog(&job, 57344);
  EXPECT_EQ(dialog.DoModal(), ZV_IDOK);
  EXPECT_EQ(boxes.Texts(), QStringList{QStringLiteral("Disk gone")});
  EXPECT_FALSE(dialog.IsWorkerRunning());
}

TEST(ThreadProgressDialogs, DestroyingADialogWaitsForItsWorker) {
  std::atomic<bool> finished{false};
  auto job = std::make_unique<ScriptJob<CProgressJob2>>([&](auto* j) {
    WaitForCancel(j);
    finished = true;
  });
  auto dialog = std::make_unique<SefDlgThreadProgress2>(job.get(), 57344);
  dialog->show();
  ASSERT_TRUE(WaitUntil([&] { return job->ran.load(); }));
  dialog.reset();  // raises the flag and joins: the job is never freed under its worker
  EXPECT_TRUE(finished);
  job.reset();
}

TEST(WaitDialog, CompletionEndsTheDialogAndTheIconTurns) {
  CWaitJob job;
  std::atomic<bool> release{false};
  job.threadProcedure = [&](CWaitJob* j) {
    while (!release) std::this_thread::yield();
    CWaitDialog::PostComplete(j);
  };
  CWaitDialog dialog(&job);
  dialog.SetCaption(QStringLiteral("Calibrating"));
  bool turned = false;
  QTimer::singleShot(0, &dialog, [&] {
    turned = WaitUntil([&] { return dialog.GetIconIndex() == 1; });
    release = true;
  });
  EXPECT_EQ(dialog.DoModal(), ZV_IDOK);
  EXPECT_EQ(job.completionMessage, WM_WAIT_COMPLETE);
  EXPECT_EQ(job.dialog, &dialog);
  EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Calibrating"));
  EXPECT_TRUE(turned);
}

TEST(WaitDialog, CancelOnlyRaisesTheFlag) {
  CWaitJob job;
  job.threadProcedure = [](CWaitJob* j) {
    while (!j->cancelRequested) std::this_thread::yield();
    CWaitDialog::PostComplete(j);
  };
  CWaitDialog dialog(&job);
  QTimer::singleShot(0, &dialog, [&] { QTest::keyClick(&dialog, Qt::Key_Escape); });
  EXPECT_EQ(dialog.DoModal(), ZV_IDOK);
  EXPECT_TRUE(job.cancelRequested);
}

}  // namespace
