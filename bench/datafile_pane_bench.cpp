// The data pane on a large file: generates a csv of N records (default 10 million, about
// 1 GB; ZV_BENCH_CSV=path keeps it between runs), loads it through the data-file front as
// the program does (record index and key index), shows the pane offscreen and measures
//   - the load and the pane's first refresh,
//   - going to the last record, a key lookup in the pane's entry,
//   - a Search File to the end of the file (a text only the last record holds), beside
//     `grep -c` on the same file,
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
#include <cstdio>
#include <cstdlib>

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

  // grep -c of the last record's name, twice (the second from the page cache).
  const QByteArray last = "Firstname Lastname " + QByteArray::number(records - 1);
  double grep = 0;
  for (int pass = 0; pass < 2; ++pass) {
    QProcess p;
    t.restart();
    p.start(QStringLiteral("grep"), {QStringLiteral("-c"), QString::fromLatin1(last), path});
    p.waitForFinished(-1);
    grep = Seconds(t);
  }
  std::printf("grep -c: %.3f s\n", grep);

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

  pane.GoToRecord(host.front.RecordCount() - 1);
  QApplication::processEvents();
  std::printf("go to the last record: %.2f ms\n", Seconds(t) * 1e3);

  pane.GetEntryBox()->setText(QString::fromLatin1(Key(records / 2)));
  t.restart();
  pane.OnGo();
  QApplication::processEvents();
  const double lookup = Seconds(t);
  std::printf("key lookup: %.2f ms (record %d)\n", lookup * 1e3, pane.GetSelectedRecord() + 1);

  pane.GoToRecord(0);
  RheDlgSearchFile search(host.front, pane);
  search.GetCombo()->setEditText(QString::fromLatin1(last));
  search.GetDown()->setChecked(true);
  search.GetFromCursor()->setChecked(true);
  t.restart();
  search.OnFind();
  const double searched = Seconds(t);
  std::printf("search to the end: %.3f s (record %d; %.2f x grep -c's speed)\n", searched,
              pane.GetSelectedRecord() + 1, searched > 0 ? grep / searched : 0.0);
  std::printf("resident memory: %ld MiB (%ld MiB before the load)\n", CurrentRssMiB(), rssBefore);
  search.reject();
  ZvSetMessageBoxService(nullptr);
  return 0;
}
