// Data-file indexing at scale: generates a csv of N records (default 10 million, about
// 1 GB) in a temporary folder, then measures in the same run
//   - `wc -l` on the file (the reference),
//   - the record index of the text source (offsets, lengths, field counts),
//   - the key index built through a reader (every record read and parsed),
//   - the memory of both indexes, and key lookups per second.
// The file is deleted at the end.
//
//   datafile_index_bench [records] [folder] [index | one]
// (ZV_BENCH_THREADS=n builds the key index on n threads instead of the machine's count)
// ("index" stops after the record index, for profiling it alone; "one" does the same
// with the record index on one thread). With ZV_BENCH_CSV set
// to a path, the file is generated there only when it is missing, and kept, so repeated
// profiling runs skip the generation.
#include <sys/resource.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>
#include <random>

#include "RecordsCsv.h"
#include "core/DataFileLimits.h"
#include "core/FileDataTypeSettings.h"
#include "datafile/DataFileFront.h"
#include "datafile/KeyIndexBuilder.h"
#include "datafile/ParallelWork.h"
#include "datafile/TextDataSource.h"

namespace {
using namespace recordscsv;

long PeakRssMiB() {
  struct rusage u {};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss / 1024;
}

// Processor time of the whole process (every thread), in seconds.
double CpuSeconds() {
  struct rusage u {};
  getrusage(RUSAGE_SELF, &u);
  return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

QByteArray Key(long i) { return "K" + QByteArray::number(i * 7919 % 100000000007LL); }

double WcSeconds(const QString& path, QByteArray* out) {
  QElapsedTimer t;
  t.start();
  QProcess wc;
  wc.start(QStringLiteral("wc"), {QStringLiteral("-l"), path});
  wc.waitForFinished(-1);
  *out = wc.readAllStandardOutput().trimmed();
  return double(t.nsecsElapsed()) / 1e9;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const long records = argc > 1 ? std::atol(argv[1]) : 10000000L;
  QTemporaryDir dir(argc > 2 ? QString::fromLocal8Bit(argv[2]) + QStringLiteral("/zvbench-XXXXXX") : QString());
  if (!dir.isValid()) return 1;
  const QString kept = qEnvironmentVariable("ZV_BENCH_CSV");
  const QString path = kept.isEmpty() ? dir.filePath(QStringLiteral("records.csv")) : kept;
  auto removeFile = [&] {
    if (kept.isEmpty()) QFile::remove(path);
  };
  QuietBox box;
  ZvSetMessageBoxService(&box);

  QElapsedTimer t;
  t.start();
  if ((kept.isEmpty() || !QFile::exists(path)) && !Generate(path, records, Key)) {
    std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
    return 1;
  }
  const double size = double(QFile(path).size());
  std::printf("generated %ld records, %.0f MB in %.1f s\n", records, size / 1e6, double(t.nsecsElapsed()) / 1e9);

  // Warm the page cache once so that every measurement reads from memory.
  QByteArray lines;
  WcSeconds(path, &lines);
  const double wc = WcSeconds(path, &lines);
  std::printf("wc -l: %.3f s (%s)\n", wc, lines.constData());

  CDataFileDefinition def = CFileDataTypeSettings::BuiltInLayout(CDataFileDefinition::CSV);
  DataFileLimits().MaximumRecordSize = 1024;
  const long rssBefore = CurrentRssMiB();
  const QByteArray mode = argc > 3 ? QByteArray(argv[3]) : QByteArray();
  CTextDataSource source(def);
  source.m_sliceSeconds = 0.1;
  if (mode == "one") source.m_splitBytes = -1;
  t.restart();
  std::unique_ptr<CIndexBuildState> state;
  int result = source.Open(path, state);
  int slices = 1;
  while (result == 0 && state) {
    result = source.BuildIndex(state);
    ++slices;
  }
  const double indexSeconds = double(t.nsecsElapsed()) / 1e9;
  if (result != 0 || source.GetRecordCount() != records) {
    std::fprintf(stderr, "index failed: result %d, %d records\n", result, source.GetRecordCount());
    return 1;
  }
  std::printf("record index: %.3f s in %d slices (%.2f x wc -l), %.0f MB/s, %d records, %.0f MiB%s\n", indexSeconds,
              slices, indexSeconds / wc, size / indexSeconds / 1e6, source.GetRecordCount(),
              double(source.Index().MemoryBytes()) / (1 << 20), source.IndexedInTwoHalves() ? ", two halves" : "");

  {
    // The last record read back through its stored offset (beyond 2 GiB for big runs).
    std::unique_ptr<CDataSourceReader> last(source.CreateReader());
    QList<QByteArray> fields;
    CDataFileFront::ReadRecordAsText(source, *last, int(records - 1), fields);
    const bool ok = !fields.isEmpty() && fields[0] == Key(records - 1);
    std::printf("last record at byte %lld reads back %s\n", static_cast<long long>(source.Index().At(int(records - 1)).offset),
                ok ? "correctly" : "WRONG");
    if (!ok) return 1;
  }
  if (mode == "index" || mode == "one") {  // the record index alone (for profiling)
    removeFile();
    return 0;
  }
  std::unique_ptr<CDataSourceReader> reader(source.CreateReader());
  {
    // The parts of the key index alone, on one thread: the key fields read, then the
    // keys entered.
    std::string key;
    std::vector<std::string> all;
    all.reserve(size_t(std::min<long>(records, 2000000)));
    const double cpu0 = CpuSeconds();
    for (int i = 0; i < int(all.capacity()); ++i) {
      reader->ReadKey(i, 1, key);
      all.push_back(key);
    }
    const double cpu1 = CpuSeconds();
    CRecordKeyIndex probe;
    std::vector<int> probeDuplicates;
    probe.Assign(int(all.size()), [&](int i) { return std::string_view(all[size_t(i)]); }, probeDuplicates);
    const double cpu2 = CpuSeconds();
    std::printf("one thread, per record: key field read %.0f ns, key entered %.0f ns (processor time, first %zu "
                "records)\n",
                (cpu1 - cpu0) * 1e9 / double(all.size()), (cpu2 - cpu1) * 1e9 / double(all.size()), all.size());
  }
  CRecordKeyIndex keys;
  std::vector<int> duplicates;
  const long rssBeforeKeys = CurrentRssMiB();
  const int threads = qEnvironmentVariableIntValue("ZV_BENCH_THREADS");
  const double cpuBefore = CpuSeconds();
  t.restart();
  CKeyIndexBuilder::Build(source, *reader, 1, keys, duplicates, CDataFileFront::kMaxDuplicatesListed, nullptr, threads);
  const double keySeconds = double(t.nsecsElapsed()) / 1e9;
  const double keyCpu = CpuSeconds() - cpuBefore;
  std::printf("key index: %.3f s on %d threads (%.0f records/s; %.3f s of processor time), %zu keys, %zu duplicates "
              "listed, %.0f MiB held (process grew %ld MiB, peak %ld MiB)\n",
              keySeconds, threads > 0 ? threads : DataWorkThreadCount(), double(records) / keySeconds,
              keyCpu, keys.Size(), duplicates.size(), double(keys.MemoryBytes()) / (1 << 20),
              CurrentRssMiB() - rssBeforeKeys, PeakRssMiB());

  std::mt19937_64 rng(42);
  const long lookups = std::min<long>(5000000, records * 2);
  std::vector<QByteArray> probe;
  probe.reserve(size_t(std::min<long>(lookups, 1 << 20)));
  for (size_t i = 0; i < probe.capacity(); ++i) {
    const long r = long(rng() % uint64_t(records));
    probe.push_back(i % 8 == 7 ? Key(r) + "x" : Key(r));  // one in eight is absent
  }
  long found = 0;
  t.restart();
  for (long i = 0; i < lookups; ++i) found += keys.Find(probe[size_t(i) % probe.size()]) >= 0;
  const double lookupSeconds = double(t.nsecsElapsed()) / 1e9;
  std::printf("lookups: %.2f million/s (%ld of %ld found)\n", double(lookups) / lookupSeconds / 1e6, found, lookups);
  std::printf("memory: record index + key index grew the process by %ld MiB; peak %ld MiB\n",
              CurrentRssMiB() - rssBefore, PeakRssMiB());
  reader.reset();
  ZvSetMessageBoxService(nullptr);
  removeFile();
  return 0;
}
