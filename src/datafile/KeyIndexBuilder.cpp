#include "KeyIndexBuilder.h"

#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <string>

#include "DataFileLoad.h"
#include "DataSource.h"
#include "ParallelWork.h"
#include "RecordKeyIndex.h"

namespace {

// Records read between two looks at the progress on one thread.
constexpr int kSerialChunk = 256;

// Keeps the keys read one after the other, to be entered all at once.
class CKeepSink : public IKeySink {
 public:
  void Key(int, std::string_view key) override {
    bytes.append(key);
    ends.push_back(bytes.size());
  }
  std::string_view At(int i) const {
    const size_t from = i ? ends[size_t(i) - 1] : 0;
    return std::string_view(bytes.data() + from, ends[size_t(i)] - from);
  }
  std::string bytes;
  std::vector<size_t> ends;
};

// Hands the keys read to the index, a batch at a time: counted in the first pass,
// placed in the second.
class CIndexSink : public IKeySink {
 public:
  CIndexSink(CRecordKeyIndex& index, bool place) : m_index(index), m_place(place) {
    if (m_place) m_bytes.reserve(4096);
  }
  // While counting, the keys also go to keep (when given).
  void KeepIn(CKeepSink* keep) { m_keep = keep; }
  void Key(int record, std::string_view key) override {
    const uint64_t hash = CRecordKeyIndex::Hash(key);
    m_sum += hash ^ (uint64_t(uint32_t(record)) * 0x9E3779B97F4A7C15ull);
    m_offsets[m_n] = m_bytes.size();
    m_lengths[m_n] = key.size();
    m_hashes[m_n] = hash;
    m_records[m_n] = record;
    if (m_place) m_bytes.append(key);  // counting needs the lengths only
    if (m_keep) m_keep->Key(record, key);
    if (++m_n == CRecordKeyIndex::kBatch) Flush();
  }
  void Flush() {
    if (m_place) {
      std::string_view keys[CRecordKeyIndex::kBatch];
      for (size_t i = 0; i < m_n; ++i) keys[i] = std::string_view(m_bytes.data() + m_offsets[i], m_lengths[i]);
      m_index.Place(keys, m_hashes, m_records, m_n);
    } else {
      m_index.Count(m_lengths, m_hashes, m_n);
    }
    m_n = 0;
    m_bytes.clear();
  }
  // Of the keys and records handed in: both passes must have read the same.
  uint64_t Sum() const { return m_sum; }

 private:
  CRecordKeyIndex& m_index;
  bool m_place;
  uint64_t m_sum = 0;
  CKeepSink* m_keep = nullptr;
  size_t m_n = 0;
  std::string m_bytes;
  size_t m_offsets[CRecordKeyIndex::kBatch];
  size_t m_lengths[CRecordKeyIndex::kBatch];
  uint64_t m_hashes[CRecordKeyIndex::kBatch];
  int m_records[CRecordKeyIndex::kBatch];
};

void AppendFirst(const std::vector<int>& sorted, int maxDuplicates, std::vector<int>& duplicates) {
  for (int record : sorted) {
    if (int(duplicates.size()) >= maxDuplicates) break;
    duplicates.push_back(record);
  }
}

// A source whose readers cannot run side by side: its keys are read once, on the calling
// thread, and kept until all are read.
bool BuildSerial(CDataSource& source, CDataSourceReader& reader, int keyField, CRecordKeyIndex& index,
                 std::vector<int>& duplicates, int maxDuplicates, IDataFileProgress* progress) {
  const int count = std::max(0, source.GetRecordCount());
  CProgressThrottle throttle(1, 0.1);
  CKeepSink keys;
  keys.ends.reserve(size_t(count));
  for (int first = 0; first < count; first += kSerialChunk) {
    if (progress) {
      if (progress->IsCancelled()) return false;
      if (throttle.IsDue()) progress->PostProgressPos(first);
    }
    reader.ReadKeys(first, std::min(count, first + kSerialChunk), keyField, keys);
  }
  std::vector<int> all;
  if (!index.Assign(count, [&](int i) { return keys.At(i); }, all)) return false;
  AppendFirst(all, maxDuplicates, duplicates);
  return true;
}

}  // namespace

bool CKeyIndexBuilder::Build(CDataSource& source, CDataSourceReader& reader, int keyField, CRecordKeyIndex& index,
                             std::vector<int>& duplicates, int maxDuplicates, IDataFileProgress* progress, int threads) {
  const int count = std::max(0, source.GetRecordCount());
  if (threads <= 0) threads = DataWorkThreadCount();
  const int blocks = (count + kBlockRecords - 1) / kBlockRecords;
  threads = std::max(1, std::min(threads, blocks));
  std::vector<std::unique_ptr<CDataSourceReader>> extra = CreateExtraReaders(source, threads);
  threads = int(extra.size()) + 1;
  if (threads == 1) return BuildSerial(source, reader, keyField, index, duplicates, maxDuplicates, progress);

  std::vector<CDataSourceReader*> readers{&reader};
  for (auto& r : extra) readers.push_back(r.get());
  std::atomic<bool> stop{false};
  // Records read in both passes together; progress counts half of it.
  std::atomic<int64_t> done{0};
  std::atomic<uint64_t> sums[2] = {0, 0};
  // Every key is counted first (its room in its bucket), and placed once every part has
  // its arena. A reader that cuts keys quickly reads them again for placing, which costs
  // less than keeping the keys of the whole file meanwhile; the keys of other readers are
  // kept block by block from the first reading.
  const bool readTwice = reader.ReadsKeysQuickly();
  std::vector<CKeepSink> kept(readTwice ? 0 : size_t(blocks));
  auto pass = [&](bool place) {
    std::atomic<int> next{0};
    RunOnThreads(threads, [&](int t) {
      CDataSourceReader& r = *readers[size_t(t)];
      CIndexSink sink(index, place);
      for (int b = next++; b < blocks && !stop; b = next++) {
        if (progress && progress->IsCancelled()) {
          stop = true;
          break;
        }
        const int first = b * kBlockRecords;
        const int last = std::min(count, first + kBlockRecords);
        if (readTwice || !place) {
          sink.KeepIn(readTwice ? nullptr : &kept[size_t(b)]);
          r.ReadKeys(first, last, keyField, sink);
        } else {
          CKeepSink& keys = kept[size_t(b)];
          for (int i = first; i < last; ++i) sink.Key(i, keys.At(i - first));
          keys = CKeepSink();
        }
        sink.Flush();
        const int64_t d = done += last - first;
        // Progress goes out from the calling thread only.
        if (t == 0 && progress) progress->PostProgressPos(d / 2);
      }
      sums[place ? 1 : 0] += sink.Sum();
    });
    return !stop;
  };
  index.Begin(size_t(count));
  // A file that changed between the passes gives other keys the second time: no index.
  const bool built = pass(false) && index.Arrange() && pass(true) && index.Intact() && sums[0] == sums[1];
  if (!built) {
    index.Clear();
    return false;
  }
  std::array<std::vector<int>, CRecordKeyIndex::kPartitions> partDuplicates;
  std::atomic<int> nextPart{0};
  RunOnThreads(threads, [&](int) {
    for (int p = nextPart++; p < CRecordKeyIndex::kPartitions; p = nextPart++) index.Finish(p, partDuplicates[size_t(p)]);
  });
  // The read buffers lie freed in the heaps of the reading threads: handed back to the
  // system, so that the process keeps no more than the index after the build.
  malloc_trim(0);
  std::vector<int> all;
  for (const auto& d : partDuplicates) all.insert(all.end(), d.begin(), d.end());
  std::sort(all.begin(), all.end());
  AppendFirst(all, maxDuplicates, duplicates);
  if (progress) progress->PostProgressPos(count);
  return true;
}
