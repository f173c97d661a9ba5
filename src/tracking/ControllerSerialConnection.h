#pragma once
// The serial link of one I/O controller: opens "COM%d" with fixed settings (the given
// baud rate, 8 data bits, no parity, one stop bit, no handshake), cuts the received byte
// stream into fixed-length frames (32 bytes for a controller) and posts each frame to
// its owner, throws away a partial frame that is not completed within 250 ms, and
// reports line errors and modem-line changes. It writes to the program's debug trace
// (errors in category 1, serial details in category 512).
//
// It lives on the UI thread. Its port's listener thread posts the port's events to it
// (WM_SERIAL_EVENT); reading, framing, the purge timer and the posting to the owner all
// run on the UI thread. The owner is any QObject on the UI thread (the I/O controller):
// it receives CControllerFrameMsg (WM_CONTROLLER_FRAME) and CControllerCommErrorMsg
// (WM_CONTROLLER_COMM_ERROR) in arrival order.
#include <QByteArray>
#include <QEvent>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <cstdint>
#include <memory>
#include <vector>

#include "core/PostedMsg.h"
#include "core/SerialPort.h"

constexpr int WM_SERIAL_EVENT = 0x8064;
constexpr int WM_CONTROLLER_FRAME = 0x8065;
constexpr int WM_CONTROLLER_COMM_ERROR = 0x8066;

// One received frame (a copy; Qt deletes the record after the owner handled it).
class CControllerFrameMsg : public CPostedMsg {
 public:
  explicit CControllerFrameMsg(const QByteArray& frame) : CPostedMsg(WM_CONTROLLER_FRAME), m_frame(frame) {}
  const QByteArray& Frame() const { return m_frame; }
  int Length() const { return int(m_frame.size()); }

 private:
  QByteArray m_frame;
};

// A communication error of the serial line (the port's error bits).
class CControllerCommErrorMsg : public CPostedMsg {
 public:
  explicit CControllerCommErrorMsg(int errorCode) : CPostedMsg(WM_CONTROLLER_COMM_ERROR), m_errorCode(errorCode) {}
  int ErrorCode() const { return m_errorCode; }

 private:
  int m_errorCode;
};

class CControllerSerialConnection : public QObject {
  Q_OBJECT
 public:
  static constexpr int kBufferSize = 32768;
  static constexpr int kPurgeMs = 250;
  static constexpr uint32_t kWriteTimeoutMs = 500;
  static constexpr uint32_t kEventMask = 0x9D;  // received char, tx empty, CTS, DSR, line error

  CControllerSerialConnection(int comPort, int baudRate, int frameLength, QObject* parent = nullptr);
  ~CControllerSerialConnection() override;

  void SetOwner(QObject* owner) { m_owner = owner; }

  // Opens and sets up the port; true when the port is open.
  bool Open();
  // Writes through the port with a 500 ms time-out; the port's error code (0 written).
  int Write(const void* data, int length);
  static QString GetErrorText(int errorCode);
  static bool IsAcceptedBaudRate(int baudRate);

  // Handles one port event (first parameter of WM_SERIAL_EVENT: low word the event
  // bits, high word the error bits).
  void OnSerialEvent(uint32_t wParam);

  int GetComPort() const { return m_comPort; }
  int GetBaudRate() const { return m_baudRate; }
  QString GetPortName() const { return QStringLiteral("COM%1").arg(m_comPort); }
  // Bytes of an incomplete frame waiting for the rest.
  int GetBytesHeld() const { return m_bytesHeld; }
  CSerialWndPort* GetPort() const { return m_port.get(); }

 protected:
  bool event(QEvent* e) override;

 private:
  void CutFrames();
  void Purge();
  void Trace(unsigned category, const QString& line) const;
  void PostToOwner(QEvent* record);

  QPointer<QObject> m_owner;
  std::unique_ptr<CSerialWndPort> m_port;
  std::vector<uint8_t> m_buffer;  // kBufferSize bytes plus a terminating zero
  int m_bytesHeld = 0;
  int m_frameLength;
  int m_comPort;
  int m_baudRate;
  QTimer m_purgeTimer;
};
