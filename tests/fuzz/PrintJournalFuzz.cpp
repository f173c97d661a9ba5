// The journal of records sent to the printers, as it is read at a job's start: any bytes are
// either refused, or read to exactly the records their whole lines hold, only a last line
// without its line end that a cut write leaves dropped. No record is invented and none of
// the whole lines is lost: the records expected are worked out here from the bytes on
// their own (a line is "+" or "-", one to ten digits of a record index no larger than
// 2147483647, and may end in a CR before its LF; a last line without its LF may be "+",
// "-" or such a line; a journal is no larger than CPrintJournal::kMaxBytes), and the
// reader must refuse exactly the bytes that break that rule.
#include <QBuffer>
#include <map>
#include <unordered_map>

#include "FuzzSupport.h"
#include "tracking/PrintJournal.h"

namespace {
const char kTarget[] = "PrintJournal";

// One line of a journal (its LF taken off): the sign and the record index; false for
// anything else.
bool JournalLine(QByteArray line, int& delta, long long& index) {
  if (line.endsWith('\r')) line.chop(1);
  if (line.size() < 2 || line.size() > 11 || (line[0] != '+' && line[0] != '-')) return false;
  index = 0;
  for (qsizetype i = 1; i < line.size(); ++i) {
    if (line[i] < '0' || line[i] > '9') return false;
    index = index * 10 + (line[i] - '0');
  }
  delta = line[0] == '+' ? 1 : -1;
  return index <= 2147483647LL;
}

// The records in flight the bytes hold (sent more often than logged) and where the last
// whole line ends; false when the bytes are no journal.
bool Expected(const QByteArray& bytes, std::map<long long, long long>& inFlight, qsizetype& lastLineEnd) {
  if (bytes.size() > CPrintJournal::kMaxBytes) return false;
  std::map<long long, long long> sum;
  qsizetype start = 0;
  int delta = 0;
  long long index = 0;
  for (qsizetype end; (end = bytes.indexOf('\n', start)) >= 0; start = end + 1) {
    if (!JournalLine(bytes.mid(start, end - start), delta, index)) return false;
    sum[index] += delta;
  }
  const QByteArray rest = bytes.mid(start);
  if (!rest.isEmpty() && rest != "+" && rest != "-" && !JournalLine(rest, delta, index)) return false;
  for (const auto& [record, count] : sum)
    if (count > 0) inFlight[record] = count;
  lastLineEnd = start;
  return true;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  zvfuzz::EnsureApp();
  if (size > size_t(CPrintJournal::kMaxBytes) + 1) return 0;
  QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
  std::map<long long, long long> expected;
  qsizetype expectedEnd = 0;
  const bool journal = Expected(bytes, expected, expectedEnd);

  QBuffer device(&bytes);
  device.open(QIODevice::ReadOnly);
  std::unordered_map<int, int> inFlight;
  qint64 lastLineEnd = -1;
  qint64 read = -1;
  const QString why = CPrintJournal::ReadLines(device, inFlight, &lastLineEnd, &read);
  if (!why.isEmpty()) {
    if (journal) zvfuzz::Fail(kTarget, "a journal was refused");
    if (!inFlight.empty()) zvfuzz::Fail(kTarget, "a refused journal left records in flight");
    return 0;
  }
  if (!journal) zvfuzz::Fail(kTarget, "bytes that are no journal were read");
  if (read != qint64(size)) zvfuzz::Fail(kTarget, "the journal was not read to its end");
  if (lastLineEnd != qint64(expectedEnd)) zvfuzz::Fail(kTarget, "its last whole line is placed wrong");
  if (inFlight.size() != expected.size()) zvfuzz::Fail(kTarget, "a record was invented or lost");
  for (const auto& [record, count] : expected) {
    const auto it = inFlight.find(int(record));
    if (it == inFlight.end() || it->second != count) zvfuzz::Fail(kTarget, "a record's count differs from its lines");
  }
  return 0;
}
