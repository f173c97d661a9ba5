// External reader input: bytes in chunks of any size become lines ended by the
// delimiter, none longer than the limit, and nothing but overlong lines is lost.
// Input: delimiter byte, chunk size - 1, repeat byte (from 0xF0 the bytes are sent 100
// times, so that lines can grow past the limit), then the bytes.
#include <algorithm>

#include "FuzzSupport.h"
#include "cameras/ExternalReadLines.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  zvfuzz::EnsureApp();
  if (size < 3) return 0;
  const int delimiter = data[0];
  const size_t chunk = size_t(data[1]) + 1;
  const int repeat = data[2] >= 0xF0 ? 100 : 1;
  data += 3;
  size -= 3;

  CExternalLineBuffer buffer;
  QStringList lines;
  int overlong = 0;
  for (int pass = 0; pass < repeat; ++pass) {
    for (size_t at = 0; at < size; at += chunk) {
      const int length = int(std::min(chunk, size - at));
      buffer.Add(data + at, length, delimiter, lines, overlong);
      if (repeat == 1) FormatReceiveLog(delimiter, data + at, length);
      if (buffer.PendingCount() >= CExternalLineBuffer::kMaxLineLength)
        zvfuzz::Fail("ExternalReadLines", "line grows past the limit");
    }
  }
  const QChar end(char16_t(delimiter == 0 ? '@' : delimiter));
  qsizetype total = buffer.PendingCount();
  for (const QString& line : lines) {
    if (line.isEmpty() || line.back() != end) zvfuzz::Fail("ExternalReadLines", "line without its delimiter");
    if (line.size() > CExternalLineBuffer::kMaxLineLength) zvfuzz::Fail("ExternalReadLines", "line too long");
    total += line.size();
    HexDump(line);
  }
  if (overlong == 0 && total != qsizetype(size) * repeat) zvfuzz::Fail("ExternalReadLines", "bytes lost");
  return 0;
}
