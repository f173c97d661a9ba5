#include "KeyIndexBuilder.h"

#include <malloc.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <memory>
#include <string>

#include "DataFileLoad.h"
#include "DataSource.h"
#include "ParallelWork.h"
#include "RecordKeyIndex.h"

namespace {

// Keys between a table slot's prefetch and its insert.
constexpr size_t kPrefetchAhead = 8;

// One record's key in a block: where its bytes are, its hash and its record.
struct KeyRef {
  uint64_t hash;
  uint32_t offset;
  uint32_t length;
  int32_t record;
};

// The keys of one block of records, sorted by the part of the index they go to.
struct Block {
  std::string bytes;
  std::array<std::vector<KeyRef>, CRecordKeyIndex::kPartitions> parts;
  void Clear() {
    bytes.clear();
    for (auto& p : parts) p.clear();
  }
};

bool BuildSerial(CDataSource& source, CDataSourceReader& reader, int keyField, CRecordKeyIndex& index,
                 std::vector<int>& duplicates, int maxDuplicates, IDataFileProgress* progress) {
  const int count = source.GetRecordCount();
  CProgressThrottle throttle(20, 0.1);
  std::string key;
  for (int i = 0; i < count; ++i) {
    reader.ReadKey(i, keyField, key);
    if (!index.Insert(std::string_view(key), i) && int(duplicates.size()) < maxDuplicates) duplicates.push_back(i);
    if (progress) {
      if (i % 256 == 0 && progress->IsCancelled()) return false;
      if (throttle.IsDue()) progress->PostProgressPos(i);
    }
  }
  return true;
}

}  // namespace

bool CKeyIndexBuilder::Build(CDataSource& source, CDataSourceReader& reader, int keyField, CRecordKeyIndex& index,
                             std::vector<int>& duplicates, int maxDuplicates, IDataFileProgress* progress, int threads) {
  const int count = source.GetRecordCount();
  index.Reserve(size_t(std::max(0, count)));
  if (threads <= 0) threads = DataWorkThreadCount();
  const int blocks = (count + kBlockRecords - 1) / kBlockRecords;
  threads = std::min(threads, blocks);
  std::vector<std::unique_ptr<CDataSourceReader>> extra = CreateExtraReaders(source, threads);
  threads = int(extra.size()) + 1;
  if (threads == 1) return BuildSerial(source, reader, keyField, index, duplicates, maxDuplicates, progress);

  std::vector<CDataSourceReader*> readers{&reader};
  for (auto& r : extra) readers.push_back(r.get());
  // Blocks are read a round at a time, then entered part by part: the keys of a round
  // are all that is held besides the index.
  const int roundBlocks = threads * 4;
  std::vector<Block> round(static_cast<size_t>(roundBlocks));
  std::array<std::vector<int>, CRecordKeyIndex::kPartitions> partDuplicates;
  std::atomic<bool> stop{false};

  for (int first = 0; first < blocks; first += roundBlocks) {
    const int last = std::min(blocks, first + roundBlocks);
    std::atomic<int> next{first};
    RunOnThreads(threads, [&](int t) {
      CDataSourceReader& r = *readers[size_t(t)];
      std::string key;
      for (int b = next++; b < last && !stop; b = next++) {
        if (progress && progress->IsCancelled()) {
          stop = true;
          break;
        }
        Block& block = round[size_t(b - first)];
        block.Clear();
        const int end = std::min(count, (b + 1) * kBlockRecords);
        for (int i = b * kBlockRecords; i < end; ++i) {
          r.ReadKey(i, keyField, key);
          const uint64_t hash = CRecordKeyIndex::Hash(key);
          block.parts[size_t(CRecordKeyIndex::PartOf(hash))].push_back(
              {hash, uint32_t(block.bytes.size()), uint32_t(key.size()), i});
          block.bytes += key;
        }
      }
    });
    if (stop) return false;
    std::atomic<int> nextPart{0};
    RunOnThreads(threads, [&](int) {
      for (int p = nextPart++; p < CRecordKeyIndex::kPartitions; p = nextPart++) {
        std::vector<int>& dups = partDuplicates[size_t(p)];
        for (int b = first; b < last; ++b) {
          const Block& block = round[size_t(b - first)];
          const std::vector<KeyRef>& refs = block.parts[size_t(p)];
          for (size_t i = 0; i < refs.size(); ++i) {
            // The table is far larger than the cache: its slots are asked for ahead.
            if (i + kPrefetchAhead < refs.size()) index.Prefetch(refs[i + kPrefetchAhead].hash);
            const KeyRef& k = refs[i];
            const std::string_view key(block.bytes.data() + k.offset, k.length);
            if (!index.InsertHashed(key, k.hash, k.record) && int(dups.size()) < maxDuplicates)
              dups.push_back(k.record);
          }
        }
      }
    });
    if (progress) progress->PostProgressPos(std::min(count, last * kBlockRecords));
  }
  // The keys of the rounds lie freed in the heaps of the reading threads: handed back to
  // the system, so that the process keeps no more than the index after the build.
  round.clear();
  round.shrink_to_fit();
  malloc_trim(0);
  // The first duplicates of the file are among the first ones of each part.
  std::vector<int> all;
  for (const auto& d : partDuplicates) all.insert(all.end(), d.begin(), d.end());
  std::sort(all.begin(), all.end());
  for (int record : all) {
    if (int(duplicates.size()) >= maxDuplicates) break;
    duplicates.push_back(record);
  }
  return true;
}
