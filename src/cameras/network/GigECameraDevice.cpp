#include "GigECameraDevice.h"

#include <QHostAddress>
#include <QTcpSocket>
#include <QUdpSocket>
#include <algorithm>
#include <cstring>

#include "GigEManager.h"
#include "UdpStream.h"
#include "core/AppCore.h"
#include "core/DebugOutput.h"
#include "core/MessageBoxService.h"
#include "core/NetworkPolicy.h"
#include "core/PostedMsg.h"

using namespace GigE;

// The image stream of one camera: its notifications go to the device's image reader.
class CGigECameraDevice::CImageStream : public CUdpStream {
 public:
  explicit CImageStream(CGigECameraDevice* owner) : m_owner(owner) {}
  ~CImageStream() override { Disconnect(); }

 protected:
  void OnStreamEvent(int code) override { m_owner->HandleStreamData(code); }

 private:
  CGigECameraDevice* m_owner;
};

namespace {
void PostLogColor(const QString& text) {
  auto* msg = new CLogTextMsg;
  msg->text = text;
  if (KovAppCore* app = GetAppCore())
    app->PostToView(WM_APP_LOG_COLOR, msg);
  else {
    ZvDebug::Output(text + QLatin1Char('\n'));
    delete msg;
  }
}
}  // namespace

CGigECameraDevice::CGigECameraDevice(int typeCode, int headerSize, uint32_t serial, int controlPort,
                                     const QString& addressText, const QString& macText,
                                     const std::array<uint8_t, 6>& mac)
    : CCameraDevice(typeCode),
      m_serial(serial),
      m_controlPort(controlPort),
      m_addressText(addressText),
      m_macText(macText),
      m_mac(mac),
      m_headerSize(headerSize),
      m_stream(std::make_unique<CImageStream>(this)) {}

CGigECameraDevice::~CGigECameraDevice() {
  // The stream leaves the receive thread's registry while m_stream still points at it:
  // a datagram being handed to the reader holds the registry lock, so it finishes first,
  // and none reaches the reader afterwards. Resetting the pointer first would leave a
  // window in which a callback in flight reads through a null stream.
  if (m_stream) m_stream->Disconnect();
  m_stream.reset();
  m_image.reset();
  CloseLink();
}

CUdpStream* CGigECameraDevice::Stream() { return m_stream.get(); }

QString CGigECameraDevice::GetFirmwareText() const {
  return QString::asprintf("%d.%d.%d", int((m_firmware >> 16) & 0xFF), int((m_firmware >> 8) & 0xFF),
                           int(m_firmware & 0xFF));
}

// --- Control link --------------------------------------------------------------------------

bool CGigECameraDevice::ConnectLink() {
  if (m_connecting || m_connected) return true;
  m_connecting = true;
  if (!ZvNetwork::IsAllowed(m_addressText)) {
    m_connecting = false;
    ZvDebug::Output(QStringLiteral("GigE camera %1 refused: only loopback addresses are allowed (ZV_NETWORK=loopback)\n")
                        .arg(m_addressText));
    ZvMessageBox(QStringLiteral("Unable to connect"));
    return true;
  }
  delete m_socket;
  m_socket = new QTcpSocket;
  m_received.clear();
  m_pendingCommand = 0;
  QTcpSocket* socket = m_socket;
  QObject::connect(socket, &QTcpSocket::connected, socket, [this] { OnConnect(true, 0); });
  QObject::connect(socket, &QTcpSocket::errorOccurred, socket, [this, socket](QAbstractSocket::SocketError error) {
    if (socket->state() != QAbstractSocket::ConnectedState && !m_connected)
      OnConnect(false, int(error));
  });
  QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { ReceiveBytes(socket->readAll()); });
  QObject::connect(socket, &QTcpSocket::disconnected, socket, [this] {
    if (m_connected) OnClose();
  });
  StartConnect();
  return false;
}

void CGigECameraDevice::StartConnect() {
  m_socket->setReadBufferSize(0);
  m_socket->setSocketOption(QAbstractSocket::KeepAliveOption, 0);
  m_socket->setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, 0x2000000);
  m_socket->connectToHost(QHostAddress(m_addressText), quint16(m_controlPort));
}

void CGigECameraDevice::OnConnect(bool ok, int socketError) {
  m_connected = ok;
  if (ok) {
    SendCommand(kCmdIdentify, 0, 0);
    return;
  }
  ++m_connectFailures;
  if (m_connectFailures < 3) {
    m_socket->abort();
    StartConnect();
    return;
  }
  PostLogColor(QString::asprintf("Socket error %d on GigE Camera: %s", socketError, qPrintable(m_addressText)));
  m_connectFailures = 0;
  m_connecting = false;
}

void CGigECameraDevice::OnClose() {
  m_connected = false;
  m_connecting = false;
  // A link the camera closed means the camera went away: it is reported lost, so it
  // shows disconnected and is found again by discovery when it returns.
  if (CGigEManager* manager = CGigEManager::Instance()) manager->RemoveCamera(m_mac);
}

void CGigECameraDevice::CloseLink() {
  if (!m_socket) return;
  QTcpSocket* socket = m_socket;
  m_socket = nullptr;
  QObject::disconnect(socket, nullptr, socket, nullptr);
  socket->abort();
  socket->deleteLater();
  m_connected = false;
  m_connecting = false;
}

bool CGigECameraDevice::SendCommand(uint32_t command, uint32_t first, uint32_t second) {
  if (!m_socket || m_socket->state() != QAbstractSocket::ConnectedState) return false;
  const QByteArray h = CMessageHeader::Make(command, first, second).Encode();
  return m_socket->write(h) == h.size();
}

bool CGigECameraDevice::SendWithPayload(uint32_t command, const void* payload, uint32_t length, uint32_t second) {
  if (!m_socket || m_socket->state() != QAbstractSocket::ConnectedState) return false;
  QByteArray message = CMessageHeader::Make(command, length, second).Encode();
  message.append(static_cast<const char*>(payload), qsizetype(length));
  return m_socket->write(message) == message.size();
}

void CGigECameraDevice::SendResetBroadcast() {
  QUdpSocket socket;
  if (socket.bind(QHostAddress(QHostAddress::AnyIPv4), 0)) {
    socket.writeDatagram(BuildResetRequest(m_mac), ZvNetwork::DiscoveryBroadcast(), CGigEManager::DiscoveryPort());
  }
  if (CGigEManager* manager = CGigEManager::Instance()) manager->RemoveCamera(m_mac);
}

void CGigECameraDevice::SetPending(uint32_t command, uint32_t length) {
  // No reply of these cameras comes near this size: a larger length is a damaged word,
  // and waiting for that many bytes would stall the link and buffer without bound.
  constexpr uint32_t kMaxPayload = 0x10000;
  if (length > kMaxPayload) {
    m_received.clear();
    if (!m_badHeaderReported) {
      m_badHeaderReported = true;
      OnError(1);
    }
    return;
  }
  m_pendingCommand = command;
  m_pendingLength = length;
}

void CGigECameraDevice::ReceiveBytes(const QByteArray& bytes) {
  // Messages are taken whole from what has arrived so far: a header or payload split
  // over several TCP segments waits for its rest instead of being taken for garbage.
  m_received.append(bytes);
  qsizetype used = 0;
  while (true) {
    const qsizetype left = m_received.size() - used;
    if (m_pendingCommand != 0) {
      if (left < qsizetype(m_pendingLength)) break;
      const uint32_t command = m_pendingCommand;
      const QByteArray payload = m_received.mid(used, m_pendingLength);
      used += m_pendingLength;
      m_pendingCommand = 0;
      m_pendingLength = 0;
      if (command == kCmdPayload)
        OnOtherMessage(command, 0, uint32_t(payload.size()), reinterpret_cast<const uint8_t*>(payload.constData()));
      else
        HandlePayload(command, payload);
      continue;
    }
    if (left < kHeaderSize) break;
    const CMessageHeader header = CMessageHeader::Decode(reinterpret_cast<const uint8_t*>(m_received.constData()) + used);
    if (!header.IsValid()) {
      // Whatever else is waiting cannot be framed any more: it is dropped, and one
      // error is reported per run of bad headers.
      used = m_received.size();
      if (!m_badHeaderReported) {
        m_badHeaderReported = true;
        OnError(1);
      }
      break;
    }
    m_badHeaderReported = false;
    used += kHeaderSize;
    Dispatch(header);
  }
  m_received.remove(0, std::min(used, m_received.size()));
}

void CGigECameraDevice::Dispatch(const CMessageHeader& h) {
  switch (h.Command()) {
    case kCmdStream: {
      if (h.First() != 0) {
        m_firmware = h.First() & 0xFFFFFF;
        m_hardwareByte = h.First() >> 24;
      }
      if (m_stream->Connect(m_addressText, m_controlPort, m_macText)) {
        OnConnected();
        m_connecting = false;
      } else {
        ZvMessageBox(QStringLiteral("Unable to create UDP socket"));
      }
      return;
    }
    case kCmdIdentify:
      m_gigabit = (h.Second() & 0x80) == 0;
      OnCameraType(h.First());
      SendCommand(kCmdAfterIdentify, 0, 0);
      SendCommand(kCmdStream, 1, 0);
      return;
    case kCmdStatus:
      m_stream->SetAckDelay(0);
      OnStatusReply(h.CameraTime(), h.Second());
      return;
    case kCmdAfterIdentify:
      m_valueOf04 = h.First();
      return;
    case kCmdPayload: {
      const uint32_t length = h.Second() & 0xFFFF;
      if (length == 0)
        OnOtherMessage(kCmdPayload, 0, 0);
      else
        SetPending(kCmdPayload, length);
      return;
    }
    case kCmdReport:
      OnOtherMessage(kCmdReport, h.First(), h.Second());
      return;
    case kCmdImage:
      OnError(3);
      return;
    case kCmdError:
      for (int code : ErrorCodesForReport(h.First())) OnError(code);
      return;
    default:
      if (!HandleReply(h.Command(), h.First(), h.Second())) OnOtherMessage(h.Command(), 0, 0);
      return;
  }
}

// --- Events --------------------------------------------------------------------------------

void CGigECameraDevice::OnConnected() {
  CGigECameraEvent e;
  e.kind = CGigECameraEvent::KIND_CONNECTION;
  e.device = this;
  e.connected = true;
  PostEvent(e);
}

void CGigECameraDevice::OnStatusReply(uint32_t time, uint32_t value) {
  CGigECameraEvent e;
  e.kind = CGigECameraEvent::KIND_STATUS;
  e.cameraNumber = GetInstance();
  e.cameraTime = time;
  e.value = value;
  PostEvent(e);
}

void CGigECameraDevice::OnOtherMessage(uint32_t command, uint32_t first, uint32_t second, const uint8_t* payload) {
  CGigECameraEvent e;
  e.kind = CGigECameraEvent::KIND_OTHER;
  e.cameraNumber = GetInstance();
  e.command = command;
  e.first = first;
  e.second = second;
  e.payload = payload;
  PostEvent(e);
}

void CGigECameraDevice::OnError(int code) {
  CGigECameraEvent e;
  e.kind = CGigECameraEvent::KIND_ERROR;
  e.cameraNumber = GetInstance();
  e.serialNumber = int(m_serial);
  e.errorCode = code;
  PostEvent(e);
}

// --- Image reader (receive thread) ---------------------------------------------------------

void CGigECameraDevice::HandleStreamData(int code) {
  if (code == CUdpStream::kEventReset || code == CUdpStream::kEventRestart) {
    m_image.reset();
    return;
  }
  if (m_image) {
    PendingImage& image = *m_image;
    const int n = m_stream->Read(image.buffer.get() + image.received, int(image.byteCount - image.received));
    if (n <= 0) {
      m_image.reset();
      return;
    }
    image.received += uint32_t(n);
    if (image.received < image.byteCount) return;
    std::unique_ptr<PendingImage> done = std::move(m_image);
    m_imageCount.fetch_add(1);
    DeliverImage(*done);
    return;
  }
  uint8_t header[kLineScanImageHeaderSize];
  const int n = m_stream->Read(header, m_headerSize);
  if (n == 0 || (n < 0 && m_stream->GetLastError() == CUdpStream::kErrorNothingDelivered)) return;
  const CMessageHeader h = n == m_headerSize ? CMessageHeader::Decode(header) : CMessageHeader();
  if (n != m_headerSize || !h.IsValid()) {
    uint8_t scrap[2048];
    while (m_stream->Read(scrap, sizeof scrap) > 0) {
    }
    if (!m_streamBadHeaderReported) {
      m_streamBadHeaderReported = true;
      OnError(1);
    }
    return;
  }
  m_streamBadHeaderReported = false;
  if (h.Command() != kCmdImage) {
    OnOtherMessage(h.Command(), h.First(), h.Second());
    return;
  }
  if (!m_gigabit.load()) OnError(0);
  auto image = std::make_unique<PendingImage>();
  image->width = int(h.Second() >> 16);
  image->height = int(h.Second() & 0xFFFF);
  image->byteCount = h.First();
  image->cameraTime = h.CameraTime();
  image->sequence = h.Sequence();
  uint32_t ack = h.AckTime() & 0xFFFF;
  uint32_t seen = m_maxAckTime.load();
  while (ack > seen && !m_maxAckTime.compare_exchange_weak(seen, ack)) {
  }
  if (image->byteCount == 0) {
    OnError(2);
    return;
  }
  // A header announcing fewer bytes than its width x height would hand on a buffer
  // shorter than the image it claims to be; one announcing more than any sensor of
  // these cameras gives would make the reader allocate what a damaged word says.
  if (uint64_t(image->byteCount) < uint64_t(image->width) * uint64_t(image->height) ||
      image->byteCount > 64u * 1024u * 1024u) {
    OnError(1);
    return;
  }
  image->buffer.reset(new uint8_t[image->byteCount]);
  m_image = std::move(image);
}

void CGigECameraDevice::DeliverImage(PendingImage& image) {
  if (!m_started.load()) return;
  CGigECameraEvent e;
  e.kind = CGigECameraEvent::KIND_IMAGE;
  e.cameraNumber = GetInstance();
  e.width = image.width;
  e.height = image.height;
  e.pixels = std::move(image.buffer);
  const int seq = int(image.sequence & 0xFF);
  e.sequenceNumber = seq == 255 ? -1 : seq;
  e.timeStamp = m_triggerMode.load() != 0 ? int64_t(image.cameraTime) : -1;
  e.invert = GetInvertImages();
  PostEvent(e);
}

void CGigECameraDevice::Stop() {
  m_started = false;
  m_freeRunning = false;
  SendCommand(kCmdStop, 0, 0);
}

void CGigECameraDevice::SetTriggerMode(int mode) {
  if (m_started.load()) {
    Stop();
    m_triggerMode = mode;
    Start();
  } else {
    m_triggerMode = mode;
  }
}
