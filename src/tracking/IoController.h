#pragma once
// The program's side of one I/O controller of the line (encoders, sensors, outputs,
// jam detection, selective-insert commands). It owns one link, turns command calls
// into 32-byte frames, decodes every received frame into a CIoMessage for the engine,
// watches the answer to a ping and tells the engine when the link comes up or goes
// down. It makes no decisions about pieces.
#include <QObject>
#include <QString>
#include <QTimer>
#include <initializer_list>
#include <memory>

#include "ControllerSerialConnection.h"
#include "IoProtocol.h"
#include "core/TcpIpConnection.h"

// What the controller needs of the tracking engine; all calls on the UI thread.
class IIoControllerEngine {
 public:
  virtual ~IIoControllerEngine() = default;
  // Every received message; msg is valid only during the call.
  virtual void OnControllerMessage(int controllerIndex, const CIoMessage& msg) = 0;
  // The link came up or went down.
  virtual void OnControllerConnection(int controllerIndex, bool connected) = 0;
  // A ping was not answered within 2000 ms.
  virtual void OnPingTimeout(int controllerIndex) = 0;
  // A communication error of a serial link, as its text.
  virtual void OnSerialInterfaceError(const QString& errorText) {}
  // The restart command was sent kRestartAttempts times and never answered with the
  // power-up event: the controller has not been set up.
  virtual void OnRestartUnanswered(int controllerIndex) {}
  // The controller's link cannot be trusted any more (why: its stream stays out of step
  // with the frames, or it floods the program); the link is closed and made again.
  virtual void OnControllerLinkFault(int controllerIndex, const QString& why) {
    (void)controllerIndex;
    (void)why;
  }
};

class CIoController : public QObject, public ITcpIpConnectionOwner {
  Q_OBJECT
 public:
  static constexpr int kTcpPort = 10001;
  static constexpr int kPingTimerId = 200;
  static constexpr int kPingTimeoutMs = 2000;
  // The controller answers a restart with its power-up event; a restart that is not
  // answered within this time is sent again, at most kRestartAttempts times in all.
  static constexpr int kRestartAnswerMs = 2000;
  static constexpr int kRestartAttempts = 3;
  // A TCP stream that goes on being out of step with the frames (bytes discarded in each
  // of this many seconds in a row) is reported and its connection made again.
  static constexpr int kOutOfStepSeconds = 2;
  enum LinkKind { kLinkTcp = 0, kLinkSerial = 1 };

  // A controller reached over TCP at ipAddress, port 10001.
  CIoController(IIoControllerEngine* engine, int controllerIndex, const QString& ipAddress);
  // A controller on serial port COMn at the given baud rate.
  CIoController(IIoControllerEngine* engine, int controllerIndex, int comPort, int baudRate);
  ~CIoController() override;

  // Builds the link. TCP: a connection with a fixed message length of 32 that connects
  // in the background. Serial: opens the port and tells the engine at once whether it
  // is open. Returns false when already created.
  bool Create();

  // Frames one command (each argument as its low 16 bits, -1 as 0xFFFF) and writes it.
  // True when the frame was written; nothing is retried or queued.
  bool SendCmd(int id, std::initializer_list<long long> args);
  bool SendFrame(const CIoFrame& frame);

  // Command builders.
  bool Ping();  // starts the 2000 ms answer watch, then asks for the version
  bool RequestVersion();
  bool RequestJumpers();
  bool RequestEncoderCount();
  bool SendRestart();
  bool RequestCpldVersion();
  bool SetInvertSensors(long long mask);
  bool SetInterruptPolarities(long long mask);
  bool SetOutputCmd(int output, int polarity, long long delay, int delaySource, int activeTicks, int activeSource,
                    int deactiveTicks, int deactiveSource);
  bool SetOutputLevel(int output, int polarity);
  bool PulseOutput(int output, int polarity, int activeTicks, int activeSource);
  bool SetupEncoder(int number, int resetInput, int spinCountInc, int spinCountMax, int divisor);
  bool SetupEncoderSensor(int id, int encoder, int startCycle, int triggerCount, int output, int outputPolarity,
                          int outputWidth);
  bool CreateInput(int id, int input, int output, int outputPolarity, long long delayTicks, int delaySource,
                   int activeTicks, int activeSource, int deactiveTicks, int deactiveSource);
  bool SendClear();
  bool CreateSensorDebounce(int input, int count, int countSource, int applyBeforeFirst);
  bool SendSelCmd(const CSelectiveInsertCmd& cmd);
  bool SetupVirtualSensor(int id, int encoder, int input, int numSegments, long long segmentLength);
  bool SetupJamDetect(int id, int input, int tickSource, int tickTimeout);
  bool SuppressMsgId(int msgId);

  // Decodes one received 32-byte frame and hands it to the engine (serial frames, and
  // each frame the TCP stream yields).
  void OnFrame(const char* data, int length);
  // Writes the message's text to the debug trace (category 0x80).
  void TraceMsg(const CIoMessage& msg) const;

  // The TCP link's owner operations.
  void OnTcpIpConnected() override;
  void OnTcpIpClosed() override;
  void OnTcpIpReceive(int length, const char* data) override;
  void OnTcpIpFlooding() override;

  bool IsConnected() const { return m_connected; }
  int GetLinkKind() const { return m_linkKind; }
  int GetIndex() const { return m_index; }
  QString GetIpAddress() const;
  int GetTcpPort() const { return m_tcpPort; }
  bool IsPingPending() const { return m_pingTimer.isActive(); }
  // True from a restart until its power-up event, the last attempt or the link's loss.
  bool IsRestartPending() const { return m_restartTimer.isActive(); }
  // The restart answer time (tests shorten it).
  void SetRestartAnswerTime(int ms) { m_restartTimer.setInterval(ms); }
  CTcpIpConnection* GetTcpLink() const { return m_tcpLink.get(); }
  CControllerSerialConnection* GetSerialLink() const { return m_serialLink.get(); }
  int GetComPort() const { return m_comPort; }
  // Bytes of the TCP stream held until they make a whole frame or are discarded.
  int GetHeldByteCount() const { return m_stream.HeldCount(); }
  // Bytes of the TCP stream discarded as out of step with the frames, since creation.
  qint64 GetDiscardedByteCount() const { return m_stream.DiscardedTotal(); }
  // Bytes of the TCP stream kept in memory (held, and the start of a discarded burst).
  int GetKeptByteCount() const { return m_stream.KeptCount(); }
  int GetBaudRate() const { return m_baudRate; }

  // A communication error of the serial link (WM_CONTROLLER_COMM_ERROR).
  void OnSerialError(int errorCode);

  // Read and written directly by the engine and the dialogs.
  uint32_t m_firmwareVersion = 0;
  uint32_t m_cpldVersion = 0;
  uint32_t m_requiredFirmwareVersion = 0;
  bool m_encoder1Running = false;
  bool m_encoder2Running = false;
  CLinkStats m_linkStats;

 protected:
  // Frames and errors posted by the serial link.
  bool event(QEvent* e) override;

 private:
  void OnPingTimer();
  void OnRestartTimer();
  void InitTimers();
  // Traces a burst of discarded bytes once, when the stream is in step again.
  void TraceDiscardedBurst();
  void TraceDiscarded(const CIoFrameStream::Burst& burst);
  // Once a second while the stream has been out of step: reports a stream that stays so.
  void OnOutOfStepTimer();

  IIoControllerEngine* m_engine;
  int m_index;
  bool m_connected = false;
  std::unique_ptr<CTcpIpConnection> m_tcpLink;
  std::unique_ptr<CControllerSerialConnection> m_serialLink;
  int m_comPort = -1;
  int m_baudRate = 0;
  QString m_ipAddress;
  int m_tcpPort = 0;
  int m_linkKind = kLinkTcp;
  QTimer m_pingTimer;
  QTimer m_restartTimer;
  int m_restartAttempt = 0;  // attempts of the restart now pending
  // The TCP link hands on whole receives; the controller cuts them into frames itself,
  // so that it can find the frame boundaries again after bytes out of step.
  CIoFrameStream m_stream;
  // Runs while the stream holds undecided bytes and restarts with every receive; when
  // it expires the end of the held bytes counts as the end of what the controller wrote.
  QTimer m_restTimer;
  void DrainStream(bool atRest);
  // Runs from the first byte discarded while bytes go on being discarded.
  QTimer m_outOfStepTimer;
  qint64 m_discardedAtCheck = 0;
  int m_outOfStepSeconds = 0;
};
