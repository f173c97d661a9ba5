// Processed-record map loader: any file bytes, read for a data file of any count, give
// a map no larger than its header allows (a damaged or implausible header gives the
// data file's count and no marks), counts exactly the marks it holds (record 0's
// among them), and stores bytes that load back to the same map.
#include <QBuffer>
#include <bit>

#include "FuzzSupport.h"
#include "tracking/DuplicateChecker.h"

namespace {
const char kTarget[] = "ProcessedRecordMap";

int CountMarks(const QByteArray& encoded) {
  int n = 0;
  for (qsizetype i = CDuplicateChecker::kHeaderSize; i < encoded.size(); ++i) n += std::popcount(unsigned(quint8(encoded[i])));
  return n;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  zvfuzz::EnsureApp();
  if (size < 2 || size > (1u << 20)) return 0;
  // The first two bytes choose the data file's count (0 .. 65535).
  const int dataCount = int(data[0]) << 8 | int(data[1]);
  QByteArray file(reinterpret_cast<const char*>(data + 2), qsizetype(size - 2));
  // No map file in a folder that does not exist: saves fail quietly.
  const QString folder = zvfuzz::ScratchPath(kTarget, "-missing/");
  CDuplicateChecker map(folder, QStringLiteral("job"), dataCount);
  QBuffer buffer(&file);
  buffer.open(QIODevice::ReadOnly);
  map.Load(buffer, dataCount);

  const int count = map.GetRecordCount();
  if (count < 0 || count > CDuplicateChecker::kMaxRecordCount) zvfuzz::Fail(kTarget, "count out of range");
  // No count larger than both the data file's and what the file holds sizes the map.
  const qint64 heldBits = std::max<qint64>(0, file.size() - CDuplicateChecker::kHeaderSize) * 8;
  if (count > dataCount && count > heldBits) zvfuzz::Fail(kTarget, "map sized beyond the file and the data file");
  const QByteArray encoded = map.Encode();
  if (encoded.size() != CDuplicateChecker::kHeaderSize + (count + 7) / 8) zvfuzz::Fail(kTarget, "encoded size");
  if (CountMarks(encoded) != map.GetProcessedCount()) zvfuzz::Fail(kTarget, "processed count differs from marks");
  const bool firstBit = encoded.size() > CDuplicateChecker::kHeaderSize && (quint8(encoded[CDuplicateChecker::kHeaderSize]) & 1);
  if (map.IsProcessed(0) != firstBit) zvfuzz::Fail(kTarget, "record 0's mark differs from its bit");
  if (map.GetMessage().isEmpty() && dataCount != 0 && count != dataCount) zvfuzz::Fail(kTarget, "unreported mismatch");

  // What it stores loads back to the same map, without a message.
  CDuplicateChecker again(folder, QStringLiteral("job"), count);
  QByteArray copy = encoded;
  QBuffer back(&copy);
  back.open(QIODevice::ReadOnly);
  again.Load(back, count);
  if (!again.GetMessage().isEmpty() || again.Encode() != encoded) zvfuzz::Fail(kTarget, "stored map does not load back");
  return 0;
}
