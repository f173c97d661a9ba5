// External reader input: bytes in chunks of any size become lines ended by the
// delimiter, none longer than the limit, and nothing but overlong lines is lost.
#include <algorithm>

#include "FuzzSupport.h"
#include "cameras/ExternalReadLines.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  zvfuzz::EnsureApp();
  if (size < 2) return 0;
  const int delimiter = data[0];
  const size_t chunk = size_t(data[1]) + 1;
  data += 2;
  size -= 2;

  CExternalLineBuffer buffer;
  QStringList lines;
  int overlong = 0;
  for (size_t at = 0; at < size; at += chunk) {
    const int length = int(std::min(chunk, size - at));
    buffer.Add(data + at, length, delimiter, lines, overlong);
    FormatReceiveLog(delimiter, data + at, length);
    if (buffer.PendingCount() >= CExternalLineBuffer::kMaxLineLength) zvfuzz::Fail("ExternalReadLines", "line grows past the limit");
  }
  const QChar end(char16_t(delimiter == 0 ? '@' : delimiter));
  qsizetype total = buffer.PendingCount();
  for (const QString& line : lines) {
    if (line.isEmpty() || line.back() != end) zvfuzz::Fail("ExternalReadLines", "line without its delimiter");
    if (line.size() > CExternalLineBuffer::kMaxLineLength) zvfuzz::Fail("ExternalReadLines", "line too long");
    total += line.size();
    HexDump(line);
  }
  if (overlong == 0 && total != qsizetype(size)) zvfuzz::Fail("ExternalReadLines", "bytes lost");
  return 0;
}
