// The processed-record map survives being killed: a child process (a fork of this test
// program) marks records of a 200,000-record map in a fixed random order and saves the map
// after every few marks, reporting how far it got after each save; it is killed with
// SIGKILL at random moments, 210 times, each run going on from the last reported position.
// After every kill the map file loads without complaint and every record reported before
// the last save is marked. A child that has marked every record waits for its kill, so
// every run ends in a kill however fast or slow the machine is; forked, a child starts at
// once, also under a sanitizer on a busy machine.
#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QByteArray>
#include <QList>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <numeric>
#include <random>
#include <string>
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

// The child: reports on fd whether the map loaded cleanly, then marks from position on,
// saving after every few marks and reporting the position after each save. Never returns.
[[noreturn]] void MarkAndSaveUntilKilled(const QString& folder, int position, int fd) {
  const auto say = [fd](const std::string& line) {
    for (size_t at = 0; at < line.size();) {
      const ssize_t n = ::write(fd, line.data() + at, line.size() - at);
      if (n <= 0) _exit(3);
      at += size_t(n);
    }
  };
  CDuplicateChecker map(folder, "job", kRecords);
  say(map.GetMessage().isEmpty() ? "ready 1\n" : "ready 0\n");
  std::mt19937 random(unsigned(position) + 1);
  const std::vector<int>& order = MarkOrder();
  while (position < int(order.size())) {
    const int batch = 1 + int(random() % 40);
    for (int k = 0; k < batch && position < int(order.size()); ++k) map.MarkProcessed(order[size_t(position++)]);
    if (!map.Save()) {
      say("save failed\n");
      break;
    }
    say("S " + std::to_string(position) + "\n");
  }
  // Done (or failed): waits for the kill; it gives up only if the kill never comes.
  say("done\n");
  std::this_thread::sleep_for(std::chrono::milliseconds(zvtest::kPatientMs));
  _exit(2);
}

// Reads what is on fd now or within waitMs (0: only what is there); false at its end.
bool ReadSome(int fd, QByteArray& into, int waitMs) {
  pollfd p{fd, POLLIN, 0};
  if (::poll(&p, 1, waitMs) <= 0) return true;
  char buffer[4096];
  const ssize_t n = ::read(fd, buffer, sizeof buffer);
  if (n <= 0) return false;
  into.append(buffer, int(n));
  return true;
}

TEST(ProcessedRecordMapKill, EveryReportedMarkSurvivesSigkill) {
  zvtest::TempProgramFolder folder;
  const QString mapFolder = folder.Path() + "/";
  std::mt19937 random(4711);
  int saved = 0;  // marks of the order known to be on the disk
  for (int run = 0; run < kKills; ++run) {
    SCOPED_TRACE("run " + std::to_string(run));
    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    std::fflush(nullptr);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::close(pipeFds[0]);
      MarkAndSaveUntilKilled(mapFolder, saved, pipeFds[1]);
    }
    ::close(pipeFds[1]);
    QByteArray report;
    const auto limit = std::chrono::steady_clock::now() + std::chrono::milliseconds(zvtest::kPatientMs);
    bool open = true;
    while (open && !report.contains('\n') && std::chrono::steady_clock::now() < limit) open = ReadSome(pipeFds[0], report, 100);
    // The kill falls anywhere in the next few milliseconds of marking and saving.
    std::this_thread::sleep_for(std::chrono::microseconds(random() % 15000));
    ::kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // What the child wrote before it died, up to the end of the pipe.
    while (open && std::chrono::steady_clock::now() < limit) open = ReadSome(pipeFds[0], report, 100);
    ::close(pipeFds[0]);
    // The child never ends by itself before its kill.
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "status " << status;
    const QList<QByteArray> lines = report.split('\n');
    ASSERT_EQ(lines[0], "ready 1") << "the map did not load cleanly";
    for (const QByteArray& l : lines) {
      ASSERT_NE(l, "save failed");
      if (l.startsWith("S ")) saved = std::max(saved, l.mid(2).toInt());
    }

    CDuplicateChecker map(mapFolder, "job", kRecords);
    ASSERT_TRUE(map.GetMessage().isEmpty()) << map.GetMessage().toStdString();
    ASSERT_GE(map.GetProcessedCount(), saved);
    for (int k = 0; k < saved; ++k) ASSERT_TRUE(map.IsProcessed(MarkOrder()[size_t(k)])) << "record " << MarkOrder()[size_t(k)];
    // The check's own map must not write the file: it holds no new marks.
    ASSERT_FALSE(map.IsDirty());
  }
  EXPECT_GT(saved, 0);
}

}  // namespace
