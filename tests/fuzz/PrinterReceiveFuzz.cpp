// Printer receive path: any bytes, handed on in receives of any length, are parsed
// without reading outside what arrived, the buffer never holds a whole message, and
// the messages handled do not depend on how the bytes were split (up to a bad header,
// which drops what is held at that moment).
#include <QStringList>

#include "FuzzSupport.h"
#include "tracking/PrinterProtocol.h"
#include "tracking/TavrinPrinter.h"

namespace {
class Recorder : public IPrinterEvents, public IPrinterRecordSink {
 public:
  void OnPrinterConnected(int) override {}
  void OnPrinterDisconnected(int) override {}
  void OnPrinterStatus(int, int printing) override { calls << QString("status %1").arg(printing); }
  void OnPrintAck(int, int tag) override { calls << QString("ack %1").arg(tag); }
  void OnPrintNak(int, int tag) override { calls << QString("nak %1").arg(tag); }
  void OnPrinterError(int, int code) override { calls << QString("error %1").arg(code); }
  void OnPrinterQueueOverflow(int, int, int) override { calls << "overflow"; }
  void Start() override {}
  void Stop() override {}
  void SetRecordCount(int count) override { calls << QString("count %1").arg(count); }
  void Deliver(std::unique_ptr<DataRecord> r) override {
    if (!r) zvfuzz::Fail("PrinterReceive", "null record delivered");
    calls << QString("record %1 %2 %3").arg(r->index).arg(r->tag).arg(r->fields.join(QChar(1)));
  }
  QStringList calls;
};

struct Fed {
  Fed() : printer(1, QStringLiteral("127.0.0.1"), 1, 0, 0) {
    printer.SetEvents(&rec);
    printer.SetRecordSource(&rec);
  }
  void Feed(const uint8_t* d, size_t n) {
    printer.OnTcpIpReceive(int(n), reinterpret_cast<const char*>(d));
    if (printer.GetHeldByteCount() < 0 || printer.GetHeldByteCount() >= PrinterMsg::kBufferSize)
      zvfuzz::Fail("PrinterReceive", "held byte count out of range");
  }
  Recorder rec;
  CTavrinPrinter printer;
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  zvfuzz::EnsureApp();
  if (size < 1) return 0;
  // The first byte chooses the receive lengths of the split run.
  const int step = 1 + data[0] % 23;
  data += 1;
  size -= 1;

  Fed whole;
  whole.Feed(data, size);

  Fed split;
  for (size_t at = 0; at < size;) {
    const size_t n = std::min(size - at, size_t(step + (at % 7)));
    split.Feed(data + at, n);
    at += n;
  }

  // Does the whole stream reach a header no message can have?
  bool badHeader = false;
  for (size_t at = 0; at + PrinterMsg::kHeaderSize <= size;) {
    const CPrinterHeader h = CPrinterProtocol::ReadHeader(reinterpret_cast<const char*>(data + at));
    if (h.length > PrinterMsg::kMaxPayload) {
      badHeader = true;
      break;
    }
    at += PrinterMsg::kHeaderSize + h.length;
  }
  const QStringList& a = whole.rec.calls;
  const QStringList& b = split.rec.calls;
  if (!badHeader && a != b) zvfuzz::Fail("PrinterReceive", "split receives handled differently");
  if (badHeader && (b.size() < a.size() || b.mid(0, a.size()) != a))
    zvfuzz::Fail("PrinterReceive", "split receives differ before the bad header");
  return 0;
}
