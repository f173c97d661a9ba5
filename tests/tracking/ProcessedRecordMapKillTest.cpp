// The processed-record map survives being killed: a child process (this test program
// started again on the child test below) marks records of a 200,000-record map in a
// fixed random order and saves the map after every few marks, reporting how far it got
// after each save; it is killed with SIGKILL at random moments, 210 times, each run going
// on from the last reported position. After every kill the map file loads without
// complaint and every record reported before the last save is marked. A child that has
// marked every record waits to be killed, so every run ends in a kill however fast or slow
// the machine is.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QProcess>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <numeric>
#include <random>
#include <thread>

#include "support/TestSupport.h"
#include "tracking/DuplicateChecker.h"

namespace {

constexpr int kRecords = 200000;
constexpr int kKills = 210;

// Records 1 .. kRecords - 1 in the order the child marks them.
const std::vector<int>& MarkOrder() {
  static const std::vector<int> order = [] {
    std::vector<int> v(kRecords - 1);
    std::iota(v.begin(), v.end(), 1);
    std::shuffle(v.begin(), v.end(), std::mt19937(17));
    return v;
  }();
  return order;
}

// The child: runs only when started by the kill test.
TEST(ProcessedRecordMapKillChild, MarkAndSaveUntilKilled) {
  const QByteArray folder = qgetenv("ZV_DUP_KILL_FOLDER");
  if (folder.isEmpty()) GTEST_SKIP() << "started by ProcessedRecordMapKill only";
  int position = qEnvironmentVariableIntValue("ZV_DUP_KILL_START");
  CDuplicateChecker map(QString::fromLocal8Bit(folder), "job", kRecords);
  // The report goes to the standard error (the test framework writes to the output).
  std::fprintf(stderr, "ready %d\n", map.GetMessage().isEmpty() ? 1 : 0);
  std::mt19937 random(unsigned(position) + 1);
  const std::vector<int>& order = MarkOrder();
  while (position < int(order.size())) {
    const int batch = 1 + int(random() % 40);
    for (int k = 0; k < batch && position < int(order.size()); ++k) map.MarkProcessed(order[size_t(position++)]);
    if (!map.Save()) {
      std::fprintf(stderr, "save failed\n");
      break;
    }
    std::fprintf(stderr, "S %d\n", position);
  }
  // Done (or failed): waits for the kill; the test gives up on it only if it never comes.
  std::fprintf(stderr, "done\n");
  std::this_thread::sleep_for(std::chrono::milliseconds(zvtest::kPatientMs));
}

TEST(ProcessedRecordMapKill, EveryReportedMarkSurvivesSigkill) {
  zvtest::TempProgramFolder folder;
  const QString program = QCoreApplication::applicationFilePath();
  std::mt19937 random(4711);
  int saved = 0;  // marks of the order known to be on the disk
  for (int run = 0; run < kKills; ++run) {
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("ZV_DUP_KILL_FOLDER", folder.Path() + "/");
    env.insert("ZV_DUP_KILL_START", QString::number(saved));
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::SeparateChannels);
    child.start(program, {"--gtest_filter=ProcessedRecordMapKillChild.*"});
    ASSERT_TRUE(child.waitForStarted(zvtest::kPatientMs));
    QByteArray report;
    ASSERT_TRUE(zvtest::WaitUntil(
        [&] {
          report += child.readAllStandardError();
          return report.contains('\n') || child.state() != QProcess::Running;
        }));
    // The kill falls anywhere in the next few milliseconds of marking and saving.
    std::this_thread::sleep_for(std::chrono::microseconds(random() % 15000));
    child.kill();
    ASSERT_TRUE(child.waitForFinished(zvtest::kPatientMs));
    report += child.readAllStandardError();
    const QList<QByteArray> lines = report.split('\n');
    ASSERT_FALSE(lines.isEmpty());
    ASSERT_EQ(lines[0], "ready 1") << "run " << run << ": the map did not load cleanly";
    for (const QByteArray& l : lines) {
      ASSERT_NE(l, "save failed");
      if (l.startsWith("S ")) saved = std::max(saved, l.mid(2).toInt());
    }
    // The child never ends by itself before its kill.
    EXPECT_EQ(child.exitStatus(), QProcess::CrashExit) << "run " << run;

    CDuplicateChecker map(folder.Path() + "/", "job", kRecords);
    ASSERT_TRUE(map.GetMessage().isEmpty()) << "run " << run << ": " << map.GetMessage().toStdString();
    ASSERT_GE(map.GetProcessedCount(), saved) << "run " << run;
    for (int k = 0; k < saved; ++k)
      ASSERT_TRUE(map.IsProcessed(MarkOrder()[size_t(k)])) << "run " << run << ": record " << MarkOrder()[size_t(k)];
    // The check's own map must not write the file: it holds no new marks.
    ASSERT_FALSE(map.IsDirty());
  }
  EXPECT_GT(saved, 0);
}

}  // namespace
