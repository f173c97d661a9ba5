// I/O controller frames: any 32 bytes decode into a message whose words give the frame
// back, and whose texts (trace line, selective-insert error) are made without fault; the
// controller object takes a byte stream cut anywhere by its link.
#include "FuzzSupport.h"
#include "tracking/IoController.h"
#include "tracking/IoProtocol.h"

namespace {
class Engine : public IIoControllerEngine {
 public:
  void OnControllerMessage(int controllerIndex, const CIoMessage& msg) override {
    ++messages;
    msg.GetTraceLine(controllerIndex);
  }
  void OnControllerConnection(int, bool) override {}
  void OnPingTimeout(int) override {}
  int messages = 0;
};

void CheckFrame(const uint8_t* d, CLinkStats& stats) {
  const CIoFrame frame = CIoFrame::FromBytes(d);
  const CIoMessage m = CIoMessage::Decode(frame);
  const int header[4] = {m.id, m.tick, m.e1, m.e2};
  for (int i = 0; i < 4; ++i)
    if (header[i] != frame.Word(i)) zvfuzz::Fail("IoFrame", "header word decoded wrongly");
  for (int i = 0; i < CIoMessage::kPayloadWords; ++i)
    if (m.p[i] != frame.Word(4 + i) || m.p[i] < 0 || m.p[i] > 0xFFFF) zvfuzz::Fail("IoFrame", "payload word decoded wrongly");
  CIoFrame rebuilt;
  for (int i = 0; i < CIoFrame::kWords; ++i) rebuilt.SetWord(i, frame.Word(i));
  if (rebuilt.ToByteArray() != QByteArray(reinterpret_cast<const char*>(d), CIoFrame::kSize))
    zvfuzz::Fail("IoFrame", "words do not give the frame back");
  for (int i = 0; i + 1 < CIoMessage::kPayloadWords; ++i) m.P32(i);
  m.GetText();
  m.GetTraceLine(d[0] & 3);
  IoText::SelectiveInsertError(m);
  IoText::UnrecognizedMsgId(d[1] & 3, m.id);
  const uint32_t version = (uint32_t(m.p[0]) << 16) | uint32_t(m.p[1]);
  IoText::IsFirmwareCompatible(version, IoText::RequiredFirmware(d[2] & 1, uint32_t(m.P32(2))));
  IoText::FirmwareVersion(version);
  stats.Update(m.tick);
  if (stats.GetRate() < 0) zvfuzz::Fail("IoFrame", "negative byte rate");
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  zvfuzz::EnsureApp();
  CLinkStats stats;
  for (size_t at = 0; at + CIoFrame::kSize <= size; at += CIoFrame::kSize) CheckFrame(data + at, stats);

  // The same bytes handed to a controller's TCP stream in pieces whose lengths come from
  // the input: every byte is passed on in a frame, discarded as out of step or still
  // held, and nothing else.
  Engine engine;
  CIoController controller(&engine, 0, QStringLiteral("127.0.0.1"));
  size_t at = 0;
  size_t fed = 0;
  while (at < size) {
    const size_t want = size_t(data[at] % 40);
    const size_t length = std::min(want, size - at);
    controller.OnTcpIpReceive(int(length), reinterpret_cast<const char*>(data + at));
    fed += length;
    at += length == 0 ? 1 : length;
  }
  controller.OnFrame(nullptr, 0);
  const qint64 accounted = qint64(engine.messages) * CIoFrame::kSize + controller.GetDiscardedByteCount() +
                           controller.GetHeldByteCount();
  if (accounted != qint64(fed)) zvfuzz::Fail("IoFrame", "controller lost or invented stream bytes");
  return 0;
}
