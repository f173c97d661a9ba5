// The end of a program while a search that a timed read abandoned at its deadline still
// runs: the search must never see the program's static objects destroyed under it (the
// decoders' tables, the readers' own). The program's end is run in a child process (this
// test program again, with one test chosen), whose exit code tells what its search saw.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <unistd.h>
#include <vector>

#include "vision/ProBarcode.h"

namespace {

constexpr char kChildVariable[] = "ZV_TEST_BARCODE_EXIT_CHILD";
constexpr int kSawDestroyedTable = 3;

// Set by the table's destructor; itself never destroyed (a plain atomic).
std::atomic<bool> g_tableDestroyed{false};

struct Table {
  std::vector<int> sizes{10, 12, 14, 16};
  ~Table() { g_tableDestroyed = true; }
};

// A table the search reads, made on first use like the decoders' own tables: it is
// destroyed when the program ends, before the objects made before it.
const Table& SizeTable() {
  static const Table table;
  return table;
}

// A reader whose search (on the worker) outlasts any time-out: it waits for the table to
// be destroyed, for at most two seconds, then reads it.
class SlowReader : public CProBarcode {
 protected:
  double QuickPassNsPerPixel() const override { return 1e9; }  // no quick pass on the caller
  bool DecodeNow(const CProImage&) override {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (!g_tableDestroyed && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (g_tableDestroyed) _exit(kSawDestroyedTable);  // the table it reads is gone
    const bool readable = SizeTable().sizes.front() == 10;
    return !readable;  // found nothing either way
  }
  std::unique_ptr<CProBarcode> MakeWorker() const override { return std::make_unique<SlowReader>(); }
};

}  // namespace

// Run only as the child of the test below: a timed read is abandoned at its deadline and
// the program ends at once.
TEST(BarcodeExitChild, ReadAbandonedThenTheProgramEnds) {
  if (qEnvironmentVariableIsEmpty(kChildVariable)) GTEST_SKIP() << "runs as the child of BarcodeExit";
  (void)SizeTable();
  std::vector<unsigned char> pixels(64 * 64, 200);
  CProImage image;
  image.Set(64, 64, PRO_FORMAT_GREY8, nullptr, pixels.data());
  SlowReader reader;
  reader.SetTimeoutEnabled(true);
  reader.SetTimeout(5.f);
  EXPECT_FALSE(reader.Execute(image));
}

TEST(BarcodeExit, TheProgramEndsOnlyAfterItsAbandonedSearches) {
  QProcess child;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(kChildVariable, "1");
  child.setProcessEnvironment(env);
  child.setProcessChannelMode(QProcess::MergedChannels);
  child.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=BarcodeExitChild.*"});
  ASSERT_TRUE(child.waitForFinished(120000));
  const QByteArray output = child.readAll();
  EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << output.toStdString();
  EXPECT_NE(child.exitCode(), kSawDestroyedTable) << "the abandoned search ran on after the program's tables were gone";
  EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
}
