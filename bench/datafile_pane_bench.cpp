// The data pane on a large file: generates a csv of N records (default 10 million, about
// 1 GB; ZV_BENCH_CSV=path keeps it between runs), loads it through the data-file front as
// the program does (record index and key index), shows the pane offscreen and measures
//   - the load and the pane's first refresh,
//   - going to the last record, a key lookup in the pane's entry (medians of several),
//   - a Search File to the end of the file (a text only the last record holds), beside
//     `grep -c` on the same file (each search paired with a grep run just before it),
// and prints the resident memory.
//
//   QT_QPA_PLATFORM=offscreen datafile_pane_bench [records] [folder]
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QRadioButton>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "RecordsCsv.h"
#include "core/DataFileLimits.h"
#include "core/FileDataTypeSettings.h"
#include "datafile/DataFileFront.h"
#include "ui/datafile/DataFilePane.h"
#include "ui/datafile/RecordNavigationDialogs.h"

namespace {
using namespace recordscsv;

QByteArray Key(long i) { return "K" + QByteArray::number(i); }

class Host : public IDataFilePaneHost {
 public:
  Host() : front(nullptr, &runner) { front.SetCurrentDefinition(&definition); }
  CDataFileFront& GetDataFileFront() override { return front; }
  bool CanUseDataFileCommands() const override { return front.IsLoaded(); }
  int GetRecordState(int) const override { return 1; }
  void ShowCameraThumbnails(bool) override {}

  CSynchronousLoadRunner runner;
  CDataFileDefinition definition = CFileDataTypeSettings::BuiltInLayout(CDataFileDefinition::CSV);
  CDataFileFront front;
};

constexpr int kRepeats = 7;

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0.0 : v[v.size() / 2];
}

double Seconds(QElapsedTimer& t) {
  const double s = double(t.nsecsElapsed()) / 1e9;
  t.restart();
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const long records = argc > 1 ? std::atol(argv[1]) : 10000000L;
  QTemporaryDir dir(argc > 2 ? QString::fromLocal8Bit(argv[2]) + QStringLiteral("/zvbench-XXXXXX") : QString());
  if (!dir.isValid()) return 1;
  const QString kept = qEnvironmentVariable("ZV_BENCH_CSV");
  const QString path = kept.isEmpty() ? dir.filePath(QStringLiteral("records.csv")) : kept;
  QuietBox box;
  ZvSetMessageBoxService(&box);
  DataFileLimits().MaximumRecordSize = 1024;

  QElapsedTimer t;
  t.start();
  if ((kept.isEmpty() || !QFile::exists(path)) && !Generate(path, records, Key)) {
    std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
    return 1;
  }
  std::printf("file: %ld records, %.0f MB (%.1f s)\n", records, double(QFile(path).size()) / 1e6, Seconds(t));

  // grep -c of the last record's name (the first run fills the page cache).
  const QByteArray last = "Firstname Lastname " + QByteArray::number(records - 1);
  auto grepSeconds = [&] {
    QProcess p;
    QElapsedTimer g;
    g.start();
    p.start(QStringLiteral("grep"), {QStringLiteral("-c"), QString::fromLatin1(last), path});
    p.waitForFinished(-1);
    return double(g.nsecsElapsed()) / 1e9;
  };
  std::printf("grep -c: %.3f s\n", grepSeconds());

  const long rssBefore = CurrentRssMiB();
  Host host;
  CDataFilePane pane(host);
  pane.resize(900, 600);
  pane.show();
  t.restart();
  if (host.front.OpenDataFile(path, false) != CDataFileFront::Loaded) {
    std::fprintf(stderr, "the file did not load\n");
    return 1;
  }
  const double load = Seconds(t);
  pane.Refresh();
  QApplication::processEvents();
  const double refresh = Seconds(t);
  std::printf("load (record and key index): %.3f s; pane shown: %.3f s; %d records\n", load, refresh,
              host.front.RecordCount());

  // Going to the last record and a key lookup, each several times from the first record
  // (the median is quoted: the machine may be busy), the grid drawn each time.
  std::vector<double> goTo, lookups, drawn;
  for (int pass = 0; pass < kRepeats; ++pass) {
    pane.GoToRecord(0);
    QApplication::processEvents();
    t.restart();
    pane.GoToRecord(host.front.RecordCount() - 1);
    const double moved = Seconds(t);
    QApplication::processEvents();
    drawn.push_back(Seconds(t) * 1e3);
    goTo.push_back(moved * 1e3 + drawn.back());
  }
  std::printf("go to the last record: %.2f ms median of %d (%.2f .. %.2f; drawing the grid %.2f ms)\n", Median(goTo),
              kRepeats, *std::min_element(goTo.begin(), goTo.end()), *std::max_element(goTo.begin(), goTo.end()),
              Median(drawn));

  int found = -1;
  for (int pass = 0; pass < kRepeats; ++pass) {
    pane.GoToRecord(0);
    QApplication::processEvents();
    pane.GetEntryBox()->setText(QString::fromLatin1(Key(records / 2 + pass)));
    t.restart();
    pane.OnGo();
    QApplication::processEvents();
    lookups.push_back(Seconds(t) * 1e3);
    found = pane.GetSelectedRecord();
  }
  std::printf("key lookup: %.2f ms median of %d (%.2f .. %.2f; last record %d)\n", Median(lookups), kRepeats,
              *std::min_element(lookups.begin(), lookups.end()), *std::max_element(lookups.begin(), lookups.end()),
              found + 1);

  pane.GoToRecord(0);
  RheDlgSearchFile search(host.front, pane);
  search.GetCombo()->setEditText(QString::fromLatin1(last));
  search.GetDown()->setChecked(true);
  search.GetFromCursor()->setChecked(true);
  // Each search beside a grep -c run just before it, so that both meet the same load.
  std::vector<double> searches, greps, speeds;
  for (int pass = 0; pass < kRepeats; ++pass) {
    pane.GoToRecord(0);
    greps.push_back(grepSeconds());
    t.restart();
    search.OnFind();
    searches.push_back(Seconds(t));
    speeds.push_back(searches.back() > 0 ? greps.back() / searches.back() : 0.0);
  }
  std::printf("search to the end: %.3f s median of %d (%.3f .. %.3f; record %d); grep -c %.3f s; %.2f x grep -c's "
              "speed (median of the pairs)\n",
              Median(searches), kRepeats, *std::min_element(searches.begin(), searches.end()),
              *std::max_element(searches.begin(), searches.end()), pane.GetSelectedRecord() + 1, Median(greps),
              Median(speeds));
  std::printf("resident memory: %ld MiB (%ld MiB before the load)\n", CurrentRssMiB(), rssBefore);
  search.reject();
  ZvSetMessageBoxService(nullptr);
  return 0;
}
