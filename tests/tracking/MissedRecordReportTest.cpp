// The missed-record report from the local data file: its lines (with and without a
// header record), the question and the progress through the installed dialogs, the
// cancel that leaves no report, and records marked by the user-interface thread while
// the worker writes.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <functional>
#include <set>

#include "EngineRig.h"
#include "core/FileDataTypeSettings.h"
#include "datafile/DataFileFront.h"
#include "tracking/DuplicateChecker.h"
#include "tracking/MissedRecordReport.h"
#include "support/TraceRecorder.h"

using zvtest::EngineRig;

namespace {

const char* const kSettings =
    "[Controller 1]\r\nInterface=tcpip\r\nTCP/IP Address=127.0.17.100\r\n"
    "[System]\r\nNum Slots=4\r\n[Debug]\r\nEnabled=0\r\n";

std::vector<QStringList> NumberedRecords(int count) {
  std::vector<QStringList> records;
  for (int i = 0; i < count; ++i) records.push_back({QString("K%1").arg(i), QString("Name %1").arg(i), QString("Town %1").arg(i)});
  return records;
}

class ReportLine {
 public:
  explicit ReportLine(int records) : ReportLine(NumberedRecords(records)) {}
  explicit ReportLine(std::vector<QStringList> records) {
    rig.WriteSettings(kSettings);
    rig.WriteIoSetup("");
    rig.host.records = std::move(records);
    engine = &rig.Start();
    engine->SetJob(rig.folder.File("job.cjb"));
  }
  ~ReportLine() {
    CMissedRecordReport::SetUi(nullptr);
    rig.Stop();
  }
  CDuplicateChecker& Map() { return *engine->GetDuplicateChecker(); }
  EngineRig rig;
  CZentrova* engine = nullptr;
};

// Dialogs that answer from the test: the question, and during the progress a step run
// at every progress signal; cancel ends the progress as the operator's Cancel does.
class ScriptedUi : public IMissedRecordsUi {
 public:
  bool ConfirmReport(const QString& job, const QString& path, int count, int missed) override {
    asked = QString("%1 %2 %3 %4").arg(job, path).arg(count).arg(missed);
    return confirm;
  }
  bool RunProgress(CMissedRecordReport& report) override {
    if (cancelAtOnce) return false;
    QObject::connect(&report, &CMissedRecordReport::Progress, [&](int reported, int total) {
      progress.push_back(reported);
      lastTotal = total;
      if (onProgress) onProgress();
    });
    const bool completed = report.WaitFinished();
    // A report that ended before the wait began has its progress still queued: it was
    // posted before its end.
    QCoreApplication::sendPostedEvents(&report, QEvent::MetaCall);
    return completed;
  }
  bool confirm = true;
  bool cancelAtOnce = false;
  QString asked;
  std::vector<int> progress;
  int lastTotal = -1;
  std::function<void()> onProgress;
};

TEST(MissedRecordReport, AsksWithTheCountsAndShowsProgressToTheEnd) {
  ReportLine line(100);
  for (int i = 1; i <= 40; ++i) line.Map().MarkProcessed(i);
  ScriptedUi ui;
  CMissedRecordReport::SetUi(&ui);
  line.engine->ReportMissedRecords();
  EXPECT_EQ(ui.asked, QString("job %1 100 60").arg(line.rig.folder.File("job.miss")));
  const QList<QByteArray> lines = line.rig.folder.Read("job.miss").split('\n');
  ASSERT_EQ(lines.size(), 61);  // 60 lines and the empty rest
  EXPECT_EQ(lines[0], "1\tK0\tName 0\tTown 0\t\r");
  EXPECT_EQ(lines[1], "42\tK41\tName 41\tTown 41\t\r");
  EXPECT_EQ(lines[59], "100\tK99\tName 99\tTown 99\t\r");
  ASSERT_FALSE(ui.progress.empty());
  EXPECT_GE(ui.progress.back(), 60);
  EXPECT_EQ(ui.lastTotal, 60);
}

TEST(MissedRecordReport, HeaderRecordGetsNoLineAndNumbersAreIndexes) {
  ReportLine line(5);
  CDataFileSettings::Get().m_namesInFirstRecord = true;
  CDataFileSettings::Get().m_columnFields = {{3, 1, 0, 9}};
  line.Map().MarkProcessed(2);
  line.engine->ReportMissedRecords();
  EXPECT_EQ(line.rig.folder.Read("job.miss"), "1\tTown 1\tK1\t\t\r\n3\tTown 3\tK3\t\t\r\n4\tTown 4\tK4\t\t\r\n");
}

TEST(MissedRecordReport, DeclinedOrCancelledReportLeavesNoReportFile) {
  ReportLine line(50000);
  ScriptedUi ui;
  CMissedRecordReport::SetUi(&ui);
  line.rig.folder.Write("job.miss", "old report\r\n");
  ui.confirm = false;
  line.engine->ReportMissedRecords();
  EXPECT_EQ(line.rig.folder.Read("job.miss"), "old report\r\n");

  ui.confirm = true;
  ui.cancelAtOnce = true;
  line.engine->ReportMissedRecords();
  EXPECT_FALSE(line.rig.folder.Exists("job.miss"));
  EXPECT_EQ(line.Map().GetReport(), nullptr);
  // The map is usable again: a second report runs to its end.
  ui.cancelAtOnce = false;
  line.engine->ReportMissedRecords();
  EXPECT_EQ(line.rig.folder.Read("job.miss").count('\n'), 50000);
}

TEST(MissedRecordReport, RecordsMarkedWhileTheWorkerWritesAreEitherListedOrMarked) {
  ReportLine line(200000);
  ScriptedUi ui;
  CMissedRecordReport::SetUi(&ui);
  int next = 199999;
  std::set<int> markedDuring;
  // The user-interface thread marks records from the end while the worker lists from
  // the start.
  ui.onProgress = [&] {
    for (int k = 0; k < 500 && next > 0; ++k, --next) {
      line.Map().MarkProcessed(next);
      markedDuring.insert(next);
    }
  };
  line.engine->ReportMissedRecords();
  const QList<QByteArray> lines = line.rig.folder.Read("job.miss").split('\n');
  int previous = 0;
  std::set<int> listed;
  for (const QByteArray& l : lines) {
    if (l.isEmpty()) continue;
    const int number = l.left(l.indexOf('\t')).toInt();
    ASSERT_GT(number, previous);  // in order, each once
    previous = number;
    listed.insert(number - 1);
  }
  for (int i = 0; i < 200000; ++i)
    ASSERT_TRUE(listed.count(i) || markedDuring.count(i)) << "record " << i << " neither listed nor marked";
  EXPECT_FALSE(markedDuring.empty());
}

// The report's lines are the data file's own bytes: a Latin-1 file's fields come back
// byte for byte, as the run and success logs write them.
TEST(MissedRecordReport, LinesHoldTheBytesOfALatin1DataFile) {
  zvtest::TempProgramFolder data;
  data.Write("data.csv", "K1,Caf\xE9,Z\xFCrich\r\nK2,Plain,Town\r\nK3,\xC5se,Sm\xF8rum\r\n");
  CSynchronousLoadRunner runner;
  CDataFileFront front(nullptr, &runner);
  CDataFileDefinition csv = CFileDataTypeSettings::BuiltInLayout(CDataFileDefinition::CSV);
  csv.CodePage = 1252;  // Western European: 0xE9 is "é"
  front.SetCurrentDefinition(&csv);
  ASSERT_EQ(front.OpenDataFile(data.File("data.csv"), false), CDataFileFront::Loaded);
  // The records as the application hands them to the engine: each 8-bit field made wide.
  std::vector<QStringList> records;
  for (int i = 0; i < front.RecordCount(); ++i) {
    QList<QByteArray> raw;
    ASSERT_EQ(front.GetRecordFields(i, raw), 0);
    QStringList fields;
    for (const QByteArray& field : raw) fields << QString::fromLatin1(field);
    records.push_back(fields);
  }
  ASSERT_EQ(records.size(), 3u);
  ASSERT_EQ(records[0][1], QString::fromUtf8("Caf\xC3\xA9"));

  ReportLine line(records);
  line.Map().MarkProcessed(1);
  line.engine->ReportMissedRecords();
  EXPECT_EQ(line.rig.folder.Read("job.miss"), QByteArray("1\tK1\tCaf\xE9\tZ\xFCrich\t\r\n3\tK3\t\xC5se\tSm\xF8rum\t\r\n"));
}

TEST(MissedRecordReport, NoDataFileOrNoMapIsRefusedWithItsMessage) {
  EngineRig rig;
  rig.WriteSettings(kSettings);
  rig.WriteIoSetup("");
  CZentrova& engine = rig.Start();
  engine.ReportMissedRecords();
  rig.host.records.push_back({"K0"});
  engine.OnLocalDataFileOpened();  // a data file, but no job: no map
  engine.ReportMissedRecords();
  EXPECT_EQ(rig.boxes.Texts(),
            QStringList({"Data-File must be open.", "The processed-record data-base is not available."}));
}

// What stands at the report's path in place of a regular file is left as it is: a link,
// wherever it leads (to a device, to a file elsewhere, nowhere), is not written through,
// a FIFO or a folder is not replaced; the trace says why no report is written.
TEST(MissedRecordReport, AReportThatCannotBeCreatedWritesNothing) {
  struct Kind {
    QString name;
    std::function<bool(const QString&)> make;
    QString reason;
  };
  zvtest::TempProgramFolder elsewhere;
  ASSERT_TRUE(elsewhere.Write("real.miss", "kept"));
  const QString link = QStringLiteral("is a link, not a regular file");
  std::vector<Kind> kinds;
  for (const zvtest::SpecialFile& kind : zvtest::SpecialFiles()) {
    const QString name = QString::fromLatin1(kind.name);
    if (name == "300 MB file") continue;
    kinds.push_back({name, [kind](const QString& path) { return zvtest::MakeSpecialFile(kind, path); },
                     name.startsWith("link") ? link : kind.reason});
  }
  kinds.push_back({"link to a file elsewhere", [&](const QString& path) { return QFile::link(elsewhere.File("real.miss"), path); }, link});
  kinds.push_back({"link that leads nowhere", [&](const QString& path) { return QFile::link(elsewhere.File("none.miss"), path); }, link});
  for (const Kind& kind : kinds) {
    SCOPED_TRACE(kind.name.toStdString());
    ReportLine line(10);
    const QString path = line.rig.folder.File("job.miss");
    ASSERT_TRUE(kind.make(path));
    const QFileInfo before(path);
    zvtest::TraceRecorder trace(ZV_TRACE_ERROR);
    line.engine->ReportMissedRecords();
    EXPECT_EQ(line.Map().GetReport(), nullptr);
    EXPECT_EQ(line.rig.boxes.Count(), 0);
    EXPECT_TRUE(trace.Contains("Missed-record report: cannot create " + path + ": it " + kind.reason))
        << trace.Lines().join("").toStdString();
    const QFileInfo after(path);
    EXPECT_EQ(after.isFile(), before.isFile());
    EXPECT_EQ(after.isSymLink(), before.isSymLink());
    EXPECT_EQ(after.symLinkTarget(), before.symLinkTarget());
    EXPECT_EQ(after.isDir(), before.isDir());
    EXPECT_EQ(elsewhere.Read("real.miss"), "kept");
    EXPECT_FALSE(elsewhere.Exists("none.miss"));
  }
}

TEST(MissedRecordReport, AnEmptyMapEndsAtOnce) {
  zvtest::TempProgramFolder folder;
  CDuplicateChecker map(folder.Path() + "/", "job", 0);
  map.ReportMissed(nullptr);
  EXPECT_TRUE(folder.Exists("job.miss"));
  EXPECT_EQ(folder.Read("job.miss"), "");
}

TEST(MissedRecordReport, TheDataFileReportedAgainWhileTheReportRunsKeepsItsMap) {
  ReportLine line(100000);
  ScriptedUi ui;
  CMissedRecordReport::SetUi(&ui);
  CDuplicateChecker* map = &line.Map();
  bool refreshed = false;
  ui.onProgress = [&] {
    if (refreshed) return;
    refreshed = true;
    line.engine->OnLocalDataFileOpened();  // the data file is reported again meanwhile
  };
  line.engine->ReportMissedRecords();
  EXPECT_TRUE(refreshed);
  EXPECT_EQ(line.engine->GetDuplicateChecker(), map);
  EXPECT_EQ(line.rig.folder.Read("job.miss").count('\n'), 100000);
}

}  // namespace
