// The missed-record report's dialogs: the question with the job, the compacted path and
// the counts with thousands separators; the progress that names the record at 1, every
// 50th and the last, ends by itself at the total and only there; Abort, Escape and a
// failed report that end it otherwise; and the engine's report run through them, with
// its file written, declined or aborted. Pictures of both dialogs go to screenshots/.
#include <gtest/gtest.h>

#include <QFile>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

#include "ModalDriver.h"
#include "ScreenshotPath.h"
#include "tracking/DuplicateChecker.h"
#include "tracking/EngineRig.h"
#include "ui/tracking/DialogMissedRecords.h"

using zvtest::EngineRig;
using zvtest::WhenModal;

namespace {

TEST(DialogMissedRecords, ShowsTheJobThePathAndTheCountsWithSeparators) {
  CDialogMissedRecords dialog;
  dialog.m_jobName = "mailing";
  dialog.m_reportPath =
      "/srv/zentrova/jobs/2026/spring-campaign/inserter-line-2/second-shift/reruns/after-the-jam/"
      "mailing-with-a-long-name.miss";
  dialog.m_totalRecords = 1234567;
  dialog.m_unprocessedRecords = 70000;
  dialog.InitDialog();
  EXPECT_EQ(dialog.GetJobLabel()->text(), "Job = mailing");
  EXPECT_EQ(dialog.GetProcessedLabel()->text(),
            "70,000 records of 1,234,567 total records have not been processed.");
  EXPECT_EQ(dialog.GetPathLabel()->GetPath(), dialog.m_reportPath);
  EXPECT_EQ(dialog.GetPathLabel()->toolTip(), dialog.m_reportPath);
  // Too narrow for the whole path: it is shortened in its middle, keeping the file name.
  dialog.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
  dialog.resize(dialog.minimumWidth(), dialog.height());
  zvtest::ProcessEvents();
  const QString shown = dialog.GetPathLabel()->text();
  EXPECT_LT(shown.size(), dialog.m_reportPath.size());
  EXPECT_TRUE(shown.contains(QChar(0x2026))) << shown.toStdString();
  EXPECT_TRUE(shown.startsWith("/srv/")) << shown.toStdString();
  EXPECT_TRUE(shown.endsWith("name.miss")) << shown.toStdString();
  // Wide enough: the whole path.
  dialog.resize(2400, dialog.height());
  zvtest::ProcessEvents();
  EXPECT_EQ(dialog.GetPathLabel()->text(), dialog.m_reportPath);
}

// The records at which the progress text changed, and the one at which the dialog ended.
struct ProgressRun {
  std::vector<int> textChanges;
  int endedAt = -1;
  int barMaximum = -1;
  int barAtLastButOne = -1;
  QString lastText;
};

ProgressRun Feed(int total) {
  CDialogMissedRecordsProgress dialog;
  dialog.m_jobName = "mailing";
  dialog.m_reportPath = "/tmp/mailing.miss";
  dialog.m_total = total;
  dialog.setResult(-1);
  dialog.InitDialog();
  ProgressRun run;
  run.barMaximum = dialog.GetBar()->maximum();
  QString text = dialog.GetStatusLabel()->text();
  for (int n = 1; n <= total; ++n) {
    dialog.OnProgress(n);
    if (dialog.GetStatusLabel()->text() != text) {
      text = dialog.GetStatusLabel()->text();
      run.textChanges.push_back(n);
    }
    if (n == total - 1) run.barAtLastButOne = dialog.GetBar()->value();
    if (dialog.result() == QDialog::Accepted && run.endedAt < 0) run.endedAt = n;
  }
  run.lastText = text;
  return run;
}

TEST(DialogMissedRecordsProgress, NamesTheFirstEvery50thAndTheLastRecordAndEndsAtTheTotal) {
  const struct {
    int total;
    std::vector<int> changes;
    const char* last;
  } cases[] = {
      {120, {1, 50, 100, 120}, "Processing Record 120 of 120"},
      {1, {1}, "Processing Record 1 of 1"},
      {50, {1, 50}, "Processing Record 50 of 50"},
      {51, {1, 50, 51}, "Processing Record 51 of 51"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.total);
    const ProgressRun run = Feed(c.total);
    EXPECT_EQ(run.textChanges, c.changes);
    EXPECT_EQ(run.endedAt, c.total);
    EXPECT_EQ(run.lastText, c.last);
  }
}

TEST(DialogMissedRecordsProgress, ALargeReportFillsTheBarOnlyAtItsLastRecord) {
  const ProgressRun run = Feed(70000);
  EXPECT_EQ(run.barMaximum, 70000);
  EXPECT_EQ(run.barAtLastButOne, 69999);
  EXPECT_EQ(run.endedAt, 70000);
  EXPECT_EQ(run.textChanges.size(), 1u + 1400u);  // 1, 50, 100, ..., 70,000
  EXPECT_EQ(run.lastText, "Processing Record 70,000 of 70,000");
}

TEST(DialogMissedRecordsProgress, OpensOnAnEmptyBarWithTheFocusOnAbort) {
  CDialogMissedRecordsProgress dialog;
  dialog.m_jobName = "mailing";
  dialog.m_reportPath = "/tmp/mailing.miss";
  dialog.m_total = 300;
  dialog.show();
  QApplication::setActiveWindow(&dialog);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
  EXPECT_EQ(dialog.GetJobLabel()->text(), "Job: mailing");
  EXPECT_EQ(dialog.GetBar()->minimum(), 0);
  EXPECT_EQ(dialog.GetBar()->maximum(), 300);
  EXPECT_EQ(dialog.GetBar()->value(), 0);
  EXPECT_EQ(dialog.focusWidget(), dialog.GetAbortButton());
  EXPECT_EQ(dialog.GetAbortButton()->text(), "Abort");
}

TEST(DialogMissedRecordsProgress, AbortEscapeAndAFailedReportEndItWithoutOk) {
  const struct {
    const char* how;
    std::function<void(CDialogMissedRecordsProgress&)> act;
  } cases[] = {
      {"Abort", [](CDialogMissedRecordsProgress& d) { d.GetAbortButton()->click(); }},
      {"Escape", [](CDialogMissedRecordsProgress& d) { QTest::keyClick(&d, Qt::Key_Escape); }},
      {"failed", [](CDialogMissedRecordsProgress& d) { d.OnFinished(false); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.how);
    CDialogMissedRecordsProgress dialog;
    dialog.m_total = 500;
    int result = -1;
    WhenModal<CDialogMissedRecordsProgress>([&](CDialogMissedRecordsProgress& d) {
      d.OnProgress(120);
      c.act(d);
    });
    result = dialog.exec();
    EXPECT_EQ(result, QDialog::Rejected);
  }
}

// The engine's report on a local data file of n records, K0.. with a name and a town.
class ReportLine {
 public:
  explicit ReportLine(int records) {
    rig.WriteSettings("[Controller 1]\r\nInterface=tcpip\r\nTCP/IP Address=127.0.44.12\r\n"
                      "[System]\r\nNum Slots=4\r\n[Debug]\r\nEnabled=0\r\n");
    rig.WriteIoSetup("");
    for (int i = 0; i < records; ++i)
      rig.host.records.push_back({QString("K%1").arg(i), QString("Name %1").arg(i), QString("Town %1").arg(i)});
    engine = &rig.Start();
    engine->SetJob(rig.folder.File("job.cjb"));
    CMissedRecordReport::SetUi(&ui);
  }
  ~ReportLine() {
    CMissedRecordReport::SetUi(nullptr);
    rig.Stop();
  }
  EngineRig rig;
  CMissedRecordsUi ui;
  CZentrova* engine = nullptr;
};

TEST(MissedRecordsUi, OkWritesTheReportAndTheProgressEndsByItself) {
  ReportLine line(300);
  for (int i = 0; i < 300; i += 2) line.engine->GetDuplicateChecker()->MarkProcessed(i);
  QString asked;
  WhenModal<CDialogMissedRecords>([&](CDialogMissedRecords& d) {
    asked = d.GetProcessedLabel()->text() + "|" + d.GetJobLabel()->text() + "|" + d.GetPathLabel()->GetPath();
    d.accept();
  });
  line.engine->ReportMissedRecords();
  EXPECT_EQ(asked, "150 records of 300 total records have not been processed.|Job = job|" +
                       line.rig.folder.File("job.miss"));
  const QList<QByteArray> lines = line.rig.folder.Read("job.miss").split('\n');
  ASSERT_EQ(lines.size(), 151);
  EXPECT_EQ(lines[0], "2\tK1\tName 1\tTown 1\t\r");
  EXPECT_EQ(lines[149], "300\tK299\tName 299\tTown 299\t\r");
  EXPECT_EQ(line.engine->GetDuplicateChecker()->GetReport(), nullptr);
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST(MissedRecordsUi, CancelInTheQuestionWritesNothing) {
  ReportLine line(40);
  line.rig.folder.Write("job.miss", "old report\r\n");
  WhenModal<CDialogMissedRecords>([](CDialogMissedRecords& d) { d.reject(); });
  line.engine->ReportMissedRecords();
  EXPECT_EQ(line.rig.folder.Read("job.miss"), "old report\r\n");
}

TEST(MissedRecordsUi, AbortEndsTheProgressAndTheReportLeavesNoFile) {
  // A report fed by record answers that have not come: it stays open until the abort.
  EngineRig rig;
  const QString path = rig.folder.File("job.miss");
  CMissedRecordReport report(path, 5000, CRecordLineFormat());
  ASSERT_TRUE(report.Open());
  DataRecord record;
  record.index = 0;
  record.fields = QStringList{"K0", "Name 0"};
  ASSERT_TRUE(report.WriteRecord(record));
  report.NoteProgress(1);
  CMissedRecordsUi ui;
  QString seen;
  WhenModal<CDialogMissedRecordsProgress>([&](CDialogMissedRecordsProgress& d) {
    ASSERT_TRUE(zvtest::WaitUntil([&] { return d.GetBar()->value() == 1; }));
    seen = d.GetStatusLabel()->text();
    d.GetAbortButton()->click();
  });
  EXPECT_FALSE(ui.RunProgress(report));
  EXPECT_EQ(seen, "Processing Record 1 of 5,000");
  report.Cancel();
  EXPECT_FALSE(QFile::exists(path));
}

TEST(MissedRecordsScreenshot, BothDialogsWithACampaignsCounts) {
  CDialogMissedRecords question;
  question.m_jobName = "spring-campaign";
  question.m_reportPath = "/srv/zentrova/jobs/2026/spring-campaign/line-2/spring-campaign.miss";
  question.m_totalRecords = 254880;
  question.m_unprocessedRecords = 3127;
  question.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&question));
  EXPECT_TRUE(question.grab().save(zvtest::TrackingShot("missed-records.png")));

  CDialogMissedRecordsProgress progress;
  progress.m_jobName = question.m_jobName;
  progress.m_reportPath = question.m_reportPath;
  progress.m_total = 3127;
  progress.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&progress));
  for (int n = 1; n <= 1250; ++n) progress.OnProgress(n);
  EXPECT_TRUE(progress.grab().save(zvtest::TrackingShot("missed-records-progress.png")));
  EXPECT_EQ(progress.GetStatusLabel()->text(), "Processing Record 1,250 of 3,127");
}

}  // namespace
