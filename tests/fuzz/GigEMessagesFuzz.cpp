// Network camera messages: any discovery datagram is parsed without reading beyond its
// bytes; any byte run on a camera's control link, cut into any segments, and any image
// stream content keep the device within its buffers, and every image it hands on holds
// width x height pixels.
//
// Input: byte 0 picks the kind (bit 0) and bytes 1-2 the control segment size and the
// stream packet size; the rest is split in two, control-link bytes then stream bytes.
// The whole input is also tried as a discovery datagram.
#include <cstring>

#include "FuzzSupport.h"
#include "cameras/network/GigEAreaDevice.h"
#include "cameras/network/GigELineScanDevice.h"
#include "cameras/network/UdpStream.h"
#include "peers/SimStreamSender.h"

namespace {
void OnEvent(CGigECameraEvent& e, void*) {
  if (e.kind != CGigECameraEvent::KIND_IMAGE) return;
  if (!e.pixels || e.width <= 0 || e.height <= 0) zvfuzz::Fail("GigEMessages", "image without pixels");
  // Reading the last pixel shows (under the address sanitizer) a buffer shorter than the image.
  volatile uint8_t last = e.pixels[size_t(e.width) * size_t(e.height) - 1];
  (void)last;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  zvfuzz::EnsureApp();
  GigE::CDiscoveryDatagram d;
  if (GigE::ParseDiscovery(data, int(size), d)) {
    if (size != 103 || std::memcmp(d.bytes.data(), GigE::kIdText, 12) != 0) zvfuzz::Fail("GigEMessages", "bad datagram taken");
    if (d.Kind() == 0 || d.Kind() == 1) zvfuzz::Fail("GigEMessages", "kind not normalised");
    (void)d.AddressText();
    (void)d.MacText();
  }
  if (size < 3) return 0;
  CGigEAreaDevice::SetGigECameraEventCallback(&OnEvent, nullptr);
  CGigELineScanDevice::SetGigELineScanEventCallback(&OnEvent, nullptr);
  const std::array<uint8_t, 6> mac{1, 2, 3, 4, 5, 6};
  // An address that is no IPv4 address: a stream-ready reply cannot open a socket.
  std::unique_ptr<CGigECameraDevice> device;
  if (data[0] & 1)
    device = std::make_unique<CGigELineScanDevice>(7, 4000, QStringLiteral("fuzz"), QStringLiteral("01"), mac);
  else
    device = std::make_unique<CGigEAreaDevice>(7, 4000, QStringLiteral("fuzz"), QStringLiteral("01"), mac);
  const size_t segment = size_t(data[1] % 64) + 1;
  const size_t packet = size_t(data[2]) * 6 % 1464 + 1;
  const uint8_t* rest = data + 3;
  const size_t restSize = size - 3;
  const size_t half = restSize / 2;
  for (size_t at = 0; at < half; at += segment)
    device->ReceiveBytes(QByteArray(reinterpret_cast<const char*>(rest + at), int(std::min(segment, half - at))));
  device->SetTriggerMode(data[0] & 2 ? 1 : 0);
  device->Start();
  CUdpStream* stream = device->Stream();
  stream->SetSendHook([](const uint8_t*, size_t) {});
  stream->StartAt(100);
  uint32_t seq = 101;
  for (size_t at = half; at < restSize; at += packet) {
    const QByteArray payload(reinterpret_cast<const char*>(rest + at), int(std::min(packet, restSize - at)));
    const QByteArray datagram = zvtest::SimStreamSender::DataPacket(seq++, 0, payload);
    stream->ProcessDatagram(reinterpret_cast<const uint8_t*>(datagram.constData()), size_t(datagram.size()));
  }
  device.reset();
  CGigEAreaDevice::SetGigECameraEventCallback(nullptr, nullptr);
  CGigELineScanDevice::SetGigELineScanEventCallback(nullptr, nullptr);
  return 0;
}
