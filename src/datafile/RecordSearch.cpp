#include "RecordSearch.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <memory>
#include <mutex>
#include <vector>

#include "DataFileLoad.h"
#include "DataSource.h"
#include "ParallelWork.h"

bool CRecordSearch::FieldsContain(const QList<QByteArray>& fields, const QString& text, bool matchCase,
                                  const CRecordText& recordText) {
  const Qt::CaseSensitivity cs = matchCase ? Qt::CaseSensitive : Qt::CaseInsensitive;
  for (const QByteArray& field : fields)
    if (recordText.ToChars(field).contains(text, cs)) return true;
  return false;
}

int CRecordSearch::Find(CDataSource& source, CDataSourceReader& reader, const Request& request,
                        IDataFileProgress* progress, bool* cancelled, int threads) {
  if (cancelled) *cancelled = false;
  const int count = source.GetRecordCount();
  if (request.text.isEmpty() || count <= 0) return -1;
  // The records in search order are start, start + step, ...; total of them.
  const int start = std::clamp(request.start, 0, count);
  const int step = request.up ? -1 : 1;
  const int total = request.up ? (request.start >= 0 ? std::min(request.start, count - 1) + 1 : 0) : count - start;
  if (progress) progress->PostProgressRange(total);
  if (total <= 0) return -1;
  const int first = request.up ? std::min(request.start, count - 1) : start;
  const int blocks = (total + kBlockRecords - 1) / kBlockRecords;

  if (threads <= 0) threads = DataWorkThreadCount();
  threads = std::min(threads, blocks);
  std::vector<std::unique_ptr<CDataSourceReader>> extra = CreateExtraReaders(source, threads);
  threads = int(extra.size()) + 1;
  std::vector<CDataSourceReader*> readers{&reader};
  for (auto& r : extra) readers.push_back(r.get());
  const std::unique_ptr<CRecordProbe> probe = source.CreateProbe(request.text, request.matchCase);

  std::atomic<int> next{0};
  std::atomic<int> foundBlock{INT_MAX};
  std::atomic<bool> stop{false};
  std::atomic<int64_t> done{0};
  int foundRecord = -1;
  std::mutex mutex;  // guards foundRecord and the progress throttle
  CProgressThrottle throttle(1, 0.2);  // asked once a block

  RunOnThreads(threads, [&](int t) {
    CDataSourceReader& r = *readers[size_t(t)];
    QList<QByteArray> fields;
    std::vector<int> candidates;
    for (int b = next++; b < blocks && b < foundBlock && !stop; b = next++) {
      // The block's records in search order: first + step * [b * size, end).
      const int from = b * kBlockRecords;
      const int to = std::min(total, from + kBlockRecords);
      const int a = first + step * from;
      const int z = first + step * (to - 1);
      const int lo = std::min(a, z), hi = std::max(a, z);
      candidates.clear();
      if (!probe || !r.FilterRecords(lo, hi + 1, *probe, candidates)) {
        candidates.resize(size_t(hi - lo + 1));
        for (int i = lo; i <= hi; ++i) candidates[size_t(i - lo)] = i;
      }
      if (request.up) std::reverse(candidates.begin(), candidates.end());
      int checked = 0;
      for (int record : candidates) {
        if (++checked % 256 == 0 && (stop || b > foundBlock)) break;
        CDataSource::ReadRecordAsText(source, r, record, fields);
        if (!FieldsContain(fields, request.text, request.matchCase, source.RecordText())) continue;
        std::lock_guard<std::mutex> lock(mutex);
        if (b < foundBlock) {
          foundBlock = b;
          foundRecord = record;
        }
        break;
      }
      done += to - from;
      if (progress) {
        if (progress->IsCancelled()) stop = true;
        std::lock_guard<std::mutex> lock(mutex);
        if (throttle.IsDue()) progress->PostProgressPos(done.load());
      }
    }
  });
  if (stop) {
    if (cancelled) *cancelled = true;
    return -1;
  }
  return foundRecord;
}
