#pragma once
// A network camera: the device a job camera drives, joined with its control link (one
// TCP connection to the camera's control port carrying 36-byte headed messages) and its
// image stream (a CUdpStream from the same address and port). The area-scan and 2K
// line-scan kinds derive from it.
//
// The control link runs on the user-interface thread (Qt socket notifications); the
// image reader runs on the stream's receive thread and shares only the started flag,
// trigger mode, invert flag, image count, largest acknowledge time and Gigabit flag.
#include <QByteArray>
#include <QString>
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>

#include "GigEProtocol.h"
#include "cameras/CameraDevice.h"
#include "core/PerfTime.h"

class QTcpSocket;
class CGigECameraDevice;

// What a network camera reports. Built on the caller's stack, valid only during the
// callback, except the pixel buffer of an image event, which the callback may take.
struct CGigECameraEvent {
  enum Kind { KIND_CONNECTION = 0, KIND_IMAGE = 2, KIND_LOG_TEXT = 3, KIND_STATUS = 4, KIND_ERROR = 5, KIND_OTHER = 6 };
  int kind = 0;
  int cameraNumber = 0;  // the device's instance number (0 for connection events)
  // Connection.
  CGigECameraDevice* device = nullptr;
  bool connected = false;
  // Image.
  int width = 0, height = 0;
  std::unique_ptr<uint8_t[]> pixels;
  int sequenceNumber = -1;
  int64_t timeStamp = -1;
  bool invert = false;
  // Status reply.
  uint32_t cameraTime = 0, value = 0;
  // Error.
  int serialNumber = 0;
  CPerfTime time;
  int errorCode = 0;
  // Other message: payload and length, or the two arguments.
  uint32_t command = 0, first = 0, second = 0;
  const uint8_t* payload = nullptr;
  // Log text.
  QString text;
};

// The callback of a kind: returns nothing; runs on the thread that produced the event.
using GigEEventCallback = void (*)(CGigECameraEvent& event, void* user);

class CGigECameraDevice : public CCameraDevice {
 public:
  // typeCode 2 area-scan, 3 line-scan; headerSize of the image stream (36 or 68).
  CGigECameraDevice(int typeCode, int headerSize, uint32_t serial, int controlPort, const QString& addressText,
                    const QString& macText, const std::array<uint8_t, 6>& mac);
  ~CGigECameraDevice() override;

  // Passes the event to the kind's callback; false when no callback is set.
  virtual bool PostEvent(CGigECameraEvent& event) = 0;
  int GetSerialNumber() const override { return int(m_serial); }
  QString GetMacText() const override { return m_macText; }
  QString GetIpText() const { return m_addressText; }
  // "%d.%d.%d" of the firmware version's three bytes.
  QString GetFirmwareText() const;
  uint32_t GetFirmwareVersion() const { return m_firmware; }
  uint32_t GetImageCount() const { return m_imageCount.load(); }
  bool IsGigabitLink() const { return m_gigabit.load(); }
  int GetControlPort() const { return m_controlPort; }
  const std::array<uint8_t, 6>& GetMac() const { return m_mac; }
  bool IsLinkConnected() const { return m_connected; }
  bool IsConnecting() const { return m_connecting; }
  // The largest acknowledge time seen in image headers (microseconds).
  uint32_t GetMaxAckTime() const { return m_maxAckTime.load(); }
  class CUdpStream* Stream();

  // --- Control link --------------------------------------------------------------------
  // True when nothing was started (already connecting or connected, or a failure shown
  // in a message box), false while a connection is under way.
  bool ConnectLink();
  // Closes the control link without reporting (the manager's lost-camera path).
  void CloseLink();
  bool SendCommand(uint32_t command, uint32_t first, uint32_t second);
  bool SendWithPayload(uint32_t command, const void* payload, uint32_t length, uint32_t second);
  bool RequestStatus() { return SendCommand(GigE::kCmdStatus, 0, 0); }
  // Broadcasts the reset request with this camera's MAC address and asks the manager to
  // forget the camera.
  void SendResetBroadcast();

  // Feeds received control-link bytes (the socket's receive path; tests call it).
  void ReceiveBytes(const QByteArray& bytes);
  // The image stream's notification (receive thread): reads headers and images.
  void HandleStreamData(int code);

  // Stops the camera's images; a new trigger mode on a started camera restarts it.
  void Stop() override;
  void SetTriggerMode(int mode) override;

  // The trigger mode and the started flag as the image path reads them.
  int GetTriggerMode() const { return m_triggerMode.load(); }
  bool IsStarted() const { return m_started.load(); }

 protected:
  // Hooks of the link.
  virtual void OnCameraType(uint32_t type) = 0;
  // A command the link does not know; true when the kind handled it.
  virtual bool HandleReply(uint32_t /*command*/, uint32_t /*first*/, uint32_t /*second*/) { return false; }
  // The payload of a command the kind made pending with SetPending.
  virtual void HandlePayload(uint32_t /*command*/, const QByteArray& /*payload*/) {}
  void OnConnected();
  void OnStatusReply(uint32_t time, uint32_t value);
  void OnOtherMessage(uint32_t command, uint32_t first, uint32_t second, const uint8_t* payload = nullptr);
  void OnError(int code);
  // Makes the next length bytes of the control link the payload of command.
  void SetPending(uint32_t command, uint32_t length);

  void OnConnect(bool ok, int socketError);
  void OnClose();

  std::atomic<bool> m_started{false};
  std::atomic<int> m_triggerMode{0};
  bool m_freeRunning = false;
  int m_interval = 33;

 private:
  struct PendingImage {
    int width = 0, height = 0;
    uint32_t byteCount = 0, received = 0;
    uint32_t cameraTime = 0, sequence = 0;
    std::unique_ptr<uint8_t[]> buffer;
  };
  void Dispatch(const GigE::CMessageHeader& header);
  void DeliverImage(PendingImage& image);
  void StartConnect();

  uint32_t m_serial;
  int m_controlPort;
  QString m_addressText;
  QString m_macText;
  std::array<uint8_t, 6> m_mac;
  int m_headerSize;

  QTcpSocket* m_socket = nullptr;
  bool m_connected = false;
  bool m_connecting = false;
  bool m_badHeaderReported = false;
  std::atomic<bool> m_gigabit{false};
  uint32_t m_firmware = 0;
  uint32_t m_hardwareByte = 0;
  std::atomic<uint32_t> m_imageCount{0};
  int m_connectFailures = 0;
  uint32_t m_pendingCommand = 0;
  uint32_t m_pendingLength = 0;
  uint32_t m_valueOf04 = 0;
  std::atomic<uint32_t> m_maxAckTime{0};
  QByteArray m_received;  // control-link bytes not yet used

  // Image reader (receive thread).
  std::unique_ptr<PendingImage> m_image;
  bool m_streamBadHeaderReported = false;

  class CImageStream;
  std::unique_ptr<CImageStream> m_stream;
};
