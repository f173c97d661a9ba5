// Processed-record map with 10,000,000 records: marks and look-ups of random records
// per second, the time to save the whole map (crash-safe rewrite) and to load it, and
// the map's size on disk and in memory.
//
//   processed_record_map_bench [records]     (default 10000000)
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <vector>

#include "tracking/DuplicateChecker.h"

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const int records = argc > 1 ? std::atoi(argv[1]) : 10000000;
  QTemporaryDir dir;
  const QString folder = dir.path() + "/";
  std::mt19937 random(17);
  std::vector<int> indexes(size_t(records / 2));
  for (int& i : indexes) i = 1 + int(random() % unsigned(records - 1));

  std::printf("processed-record map, %d records\n", records);
  QElapsedTimer t;
  {
    CDuplicateChecker map(folder, "bench", records);
    t.start();
    for (int i : indexes) map.MarkProcessed(i);
    double s = double(t.nsecsElapsed()) / 1e9;
    std::printf("  mark:    %zu random records in %.3f s = %.1f M marks/s (%d distinct processed)\n", indexes.size(), s,
                double(indexes.size()) / s / 1e6, map.GetProcessedCount());
    t.start();
    int hits = 0;
    for (int k = 0; k < records; ++k) hits += map.IsProcessed(1 + int(random() % unsigned(records - 1))) ? 1 : 0;
    s = double(t.nsecsElapsed()) / 1e9;
    std::printf("  look-up: %d random records in %.3f s = %.1f M look-ups/s (%d processed)\n", records, s,
                double(records) / s / 1e6, hits);
    t.start();
    const bool saved = map.Save();
    std::printf("  save:    %s in %.1f ms\n", saved ? "written" : "FAILED", double(t.nsecsElapsed()) / 1e6);
    std::printf("  size:    %lld bytes on disk, %d bytes of bitmap in memory\n",
                static_cast<long long>(QFileInfo(map.GetMapPath()).size()), (records + 7) / 8);
  }
  t.start();
  CDuplicateChecker loaded(folder, "bench", records);
  std::printf("  load:    %.1f ms (%d processed)\n", double(t.nsecsElapsed()) / 1e6, loaded.GetProcessedCount());

  return 0;
}
