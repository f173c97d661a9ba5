// Record-server receive path: any bytes, handed on in receives of any length, give the
// same records as when they arrive in one receive (lines are handled whole), and every
// delivered record's field count matches the line it came from.
#include <QStringList>

#include "FuzzSupport.h"
#include "tracking/ZvServer.h"

namespace {
class Recorder : public IServerRecordSink {
 public:
  void Start() override {}
  void Deliver(std::unique_ptr<DataRecord> r) override {
    if (!r) zvfuzz::Fail("RecordServerReceive", "null record delivered");
    calls << QString("%1 %2 %3").arg(r->tag).arg(r->index).arg(r->fields.join(QChar(1)));
  }
  QStringList calls;
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  zvfuzz::EnsureApp();
  if (size < 1 || size > size_t(CZvServer::kMaxLineLength)) return 0;
  const int step = 1 + data[0] % 17;
  const char* text = reinterpret_cast<const char*>(data + 1);
  const int length = int(size - 1);

  CZvServer whole(QStringLiteral("127.0.0.1"), 1, QStringLiteral("M"));
  Recorder a;
  whole.SetRecordSource(&a);
  whole.OnTcpIpReceive(length, text);

  CZvServer split(QStringLiteral("127.0.0.1"), 1, QStringLiteral("M"));
  Recorder b;
  split.SetRecordSource(&b);
  for (int at = 0; at < length;) {
    const int n = std::min(length - at, step + at % 5);
    split.OnTcpIpReceive(n, text + at);
    at += n;
  }
  if (a.calls != b.calls) zvfuzz::Fail("RecordServerReceive", "split receives gave other records");
  if (whole.GetHeldByteCount() != split.GetHeldByteCount())
    zvfuzz::Fail("RecordServerReceive", "split receives hold another unfinished line");

  // Each line on its own decodes to as many fields as it has beyond the first four.
  for (const QByteArray& line : QByteArray(text, length).split('\n')) {
    const QList<QByteArray> fields = CZvServer::SplitLine(line);
    std::unique_ptr<DataRecord> r = CZvServer::DecodeRecordReply(fields);
    if (!r) {
      if (fields.size() > 4) zvfuzz::Fail("RecordServerReceive", "reply with field texts not decoded");
      continue;
    }
    if (r->index != -1 && r->fields.size() != fields.size() - 4)
      zvfuzz::Fail("RecordServerReceive", "field count differs from the line");
  }
  return 0;
}
