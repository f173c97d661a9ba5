#include "IoController.h"

#include <QPointer>

#include "core/ChildWindowIds.h"
#include "core/DebugTrace.h"

CIoController::CIoController(IIoControllerEngine* engine, int controllerIndex, const QString& ipAddress)
    : m_engine(engine), m_index(controllerIndex), m_ipAddress(ipAddress), m_tcpPort(kTcpPort), m_linkKind(kLinkTcp) {
  InitTimers();
}

CIoController::CIoController(IIoControllerEngine* engine, int controllerIndex, int comPort, int baudRate)
    : m_engine(engine), m_index(controllerIndex), m_comPort(comPort), m_baudRate(baudRate), m_tcpPort(0),
      m_linkKind(kLinkSerial) {
  InitTimers();
}

void CIoController::InitTimers() {
  m_pingTimer.setSingleShot(true);
  m_pingTimer.setTimerType(Qt::PreciseTimer);
  m_pingTimer.setInterval(kPingTimeoutMs);
  connect(&m_pingTimer, &QTimer::timeout, this, &CIoController::OnPingTimer);
  m_restartTimer.setSingleShot(true);
  m_restartTimer.setInterval(kRestartAnswerMs);
  connect(&m_restartTimer, &QTimer::timeout, this, &CIoController::OnRestartTimer);
  m_restTimer.setSingleShot(true);
  m_restTimer.setInterval(CIoFrameStream::kRestMs);
  connect(&m_restTimer, &QTimer::timeout, this, [this] { DrainStream(true); });
  m_outOfStepTimer.setInterval(1000);
  connect(&m_outOfStepTimer, &QTimer::timeout, this, &CIoController::OnOutOfStepTimer);
}

CIoController::~CIoController() {
  m_pingTimer.stop();
  m_restartTimer.stop();
  m_restTimer.stop();
  m_outOfStepTimer.stop();
  m_serialLink.reset();
  m_tcpLink.reset();
}

bool CIoController::Create() {
  if (m_linkKind == kLinkSerial) {
    if (m_serialLink) return false;
    m_serialLink = std::make_unique<CControllerSerialConnection>(m_comPort, m_baudRate, CIoFrame::kSize);
    m_serialLink->SetOwner(this);
    ZvChildWindowIds::Next();  // the link's id among the engine's hidden children
    m_connected = m_serialLink->Open();
    if (m_engine) m_engine->OnControllerConnection(m_index, m_connected);
    return true;
  }
  if (m_tcpLink) return false;
  m_tcpLink = std::make_unique<CTcpIpConnection>(m_ipAddress, m_tcpPort);
  m_tcpLink->SetOwner(this);
  m_tcpLink->Create(ZvChildWindowIds::Next());
  // Whole receives: the frames are cut by the controller's stream (see m_stream).
  m_tcpLink->SetFixedMessageLength(0);
  // The line's sensor events go ahead of every other peer's traffic.
  m_tcpLink->SetEventPriority(Qt::HighEventPriority);
  return true;
}

QString CIoController::GetIpAddress() const { return m_tcpLink ? m_tcpLink->GetIpAddress() : m_ipAddress; }

bool CIoController::SendCmd(int id, std::initializer_list<long long> args) {
  const CIoFrame frame = CIoFrame::Build(id, args);
  if (!frame.IsValid()) {
    ZvTracef(ZV_TRACE_ERROR, "CIoController::SendCmd(): too many arguments (%d) for MsgId=0x%X", int(args.size()), id);
    return false;
  }
  return SendFrame(frame);
}

bool CIoController::SendFrame(const CIoFrame& frame) {
  if (!m_connected) {
    ZvTracef(ZV_TRACE_ERROR, "CIoController::SendCmd(): Trying to send on a closed connection!");
    return false;
  }
  if (m_serialLink) {
    const int error = m_serialLink->Write(frame.Data(), CIoFrame::kSize);
    if (error == 0) return true;
    ZvTracef(ZV_TRACE_ERROR, "####### Serial Write Error %d (MsgId=0x%X)\n", error, frame.Id());
    return false;
  }
  if (m_tcpLink && m_tcpLink->Send(reinterpret_cast<const char*>(frame.Data()), CIoFrame::kSize)) return true;
  ZvTracef(ZV_TRACE_ERROR, "####### I/O TcpIp Write Error (MsgId=0x%X)\n", frame.Id());
  return false;
}

bool CIoController::Ping() {
  m_pingTimer.start();  // a second ping before the answer restarts the 2000 ms
  return SendFrame(IoCmd::RequestVersion());
}

bool CIoController::RequestVersion() { return SendFrame(IoCmd::RequestVersion()); }
bool CIoController::RequestJumpers() { return SendFrame(IoCmd::RequestJumpers()); }
bool CIoController::RequestEncoderCount() { return SendFrame(IoCmd::RequestEncoderCount()); }

bool CIoController::SendRestart() {
  ZvTracef(ZV_TRACE_INFO, "Sending Restart Command to Controller %d", m_index);
  // A restart starts a new watch for its power-up; the attempts count from here.
  m_restartAttempt = 1;
  m_restartTimer.start();
  return SendFrame(IoCmd::SendRestart());
}

void CIoController::OnRestartTimer() {
  m_restartTimer.stop();
  if (!m_connected) return;
  if (m_restartAttempt < kRestartAttempts) {
    ++m_restartAttempt;
    ZvTracef(ZV_TRACE_ERROR, "Controller %d did not answer the Restart Command; sending it again (attempt %d of %d)",
             m_index, m_restartAttempt, kRestartAttempts);
    m_restartTimer.start();
    SendFrame(IoCmd::SendRestart());
    return;
  }
  ZvTracef(ZV_TRACE_ERROR, "Controller %d did not answer the Restart Command %d times; it is not set up", m_index,
           kRestartAttempts);
  if (m_engine) m_engine->OnRestartUnanswered(m_index);
}

bool CIoController::RequestCpldVersion() { return SendFrame(IoCmd::RequestCpldVersion()); }
bool CIoController::SetInvertSensors(long long mask) { return SendFrame(IoCmd::SetInvertSensors(mask)); }
bool CIoController::SetInterruptPolarities(long long mask) { return SendFrame(IoCmd::SetInterruptPolarities(mask)); }

bool CIoController::SetOutputCmd(int output, int polarity, long long delay, int delaySource, int activeTicks,
                                 int activeSource, int deactiveTicks, int deactiveSource) {
  return SendFrame(IoCmd::SetOutputCmd(output, polarity, delay, delaySource, activeTicks, activeSource, deactiveTicks,
                                       deactiveSource));
}

bool CIoController::SetOutputLevel(int output, int polarity) {
  return SendFrame(IoCmd::SetOutputLevel(output, polarity));
}

bool CIoController::PulseOutput(int output, int polarity, int activeTicks, int activeSource) {
  return SendFrame(IoCmd::PulseOutput(output, polarity, activeTicks, activeSource));
}

bool CIoController::SetupEncoder(int number, int resetInput, int spinCountInc, int spinCountMax, int divisor) {
  return SendFrame(IoCmd::SetupEncoder(number, resetInput, spinCountInc, spinCountMax, divisor));
}

bool CIoController::SetupEncoderSensor(int id, int encoder, int startCycle, int triggerCount, int output,
                                       int outputPolarity, int outputWidth) {
  return SendFrame(
      IoCmd::SetupEncoderSensor(id, encoder, startCycle, triggerCount, output, outputPolarity, outputWidth));
}

bool CIoController::CreateInput(int id, int input, int output, int outputPolarity, long long delayTicks,
                                int delaySource, int activeTicks, int activeSource, int deactiveTicks,
                                int deactiveSource) {
  return SendFrame(IoCmd::CreateInput(id, input, output, outputPolarity, delayTicks, delaySource, activeTicks,
                                      activeSource, deactiveTicks, deactiveSource));
}

bool CIoController::SendClear() { return SendFrame(IoCmd::SendClear()); }

bool CIoController::CreateSensorDebounce(int input, int count, int countSource, int applyBeforeFirst) {
  return SendFrame(IoCmd::CreateSensorDebounce(input, count, countSource, applyBeforeFirst));
}

bool CIoController::SendSelCmd(const CSelectiveInsertCmd& cmd) { return SendFrame(IoCmd::SendSelCmd(cmd)); }

bool CIoController::SetupVirtualSensor(int id, int encoder, int input, int numSegments, long long segmentLength) {
  return SendFrame(IoCmd::SetupVirtualSensor(id, encoder, input, numSegments, segmentLength));
}

bool CIoController::SetupJamDetect(int id, int input, int tickSource, int tickTimeout) {
  return SendFrame(IoCmd::SetupJamDetect(id, input, tickSource, tickTimeout));
}

bool CIoController::SuppressMsgId(int msgId) { return SendFrame(IoCmd::SuppressMsgId(msgId)); }

void CIoController::OnFrame(const char* data, int length) {
  if (!data || length < CIoFrame::kSize) {
    // Links hand on whole frames only; anything shorter is not a frame.
    ZvTracef(ZV_TRACE_ERROR, "C%d: frame of %d bytes dropped (a frame has 32).", m_index, length);
    return;
  }
  const CIoMessage msg = CIoMessage::Decode(reinterpret_cast<const uint8_t*>(data));
  m_linkStats.Update(msg.tick);
  if (msg.id == IoMsg::kVersion) m_pingTimer.stop();  // the version reply answers a ping
  if (msg.id == IoMsg::kPowerUp) m_restartTimer.stop();  // the power-up answers a restart
  if (m_engine) m_engine->OnControllerMessage(m_index, msg);
}

void CIoController::TraceMsg(const CIoMessage& msg) const {
  if (!CDebugTrace::Get()) return;
  const QByteArray line = msg.GetTraceLine(m_index);
  ZvTracef(ZV_TRACE_CONTROLLER, "%s", line.constData());
}

void CIoController::OnTcpIpConnected() {
  if (!m_tcpLink) return;
  const QByteArray ip = GetIpAddress().toLocal8Bit();
  ZvTracef(ZV_TRACE_TCP, "IoController Tcpip Connected: Ip=%s, id=%d\n", ip.constData(), m_index);
  m_connected = true;
  m_tcpLink->SetFixedMessageLength(0);
  m_stream.Reset();  // a new connection starts on a frame boundary
  m_outOfStepTimer.stop();
  m_outOfStepSeconds = 0;
  if (m_engine) m_engine->OnControllerConnection(m_index, true);
}

void CIoController::OnTcpIpClosed() {
  if (!m_tcpLink) return;
  const QByteArray ip = GetIpAddress().toLocal8Bit();
  ZvTracef(ZV_TRACE_ERROR, "IoController Tcpip Connection Closed: Ip=%s, id=%d\n", ip.constData(), m_index);
  m_connected = false;
  m_restartTimer.stop();  // the next connection sends its own restart
  m_restTimer.stop();
  m_outOfStepTimer.stop();
  m_outOfStepSeconds = 0;
  TraceDiscarded(m_stream.TakeUnframed());
  m_firmwareVersion = 0;
  m_cpldVersion = 0;
  if (m_engine) m_engine->OnControllerConnection(m_index, false);
}

void CIoController::OnTcpIpReceive(int length, const char* data) {
  m_stream.Append(data, length);
  DrainStream(false);
}

void CIoController::OnOutOfStepTimer() {
  const qint64 discarded = m_stream.DiscardedTotal();
  if (discarded == m_discardedAtCheck) {
    // A second without a byte out of step: the disturbance is over.
    m_outOfStepTimer.stop();
    m_outOfStepSeconds = 0;
    return;
  }
  m_discardedAtCheck = discarded;
  if (++m_outOfStepSeconds < kOutOfStepSeconds) return;
  // Frames found now and then among the bytes are no sign of a stream in step: chance
  // finds them in noise. A stream that is out of step second after second cannot be
  // trusted; a new connection starts on a frame boundary.
  m_outOfStepTimer.stop();
  m_outOfStepSeconds = 0;
  ZvTracef(ZV_TRACE_ERROR, "C%d: the controller's stream stays out of step with its frames; the connection is closed.",
           m_index);
  QPointer<CIoController> self(this);
  if (m_engine)
    m_engine->OnControllerLinkFault(
        m_index, QStringLiteral("its messages stay out of step with the frames (%1 bytes discarded)").arg(discarded));
  if (self && m_tcpLink) m_tcpLink->Drop();
}

void CIoController::OnTcpIpFlooding() {
  if (m_engine)
    m_engine->OnControllerLinkFault(m_index, QStringLiteral("it sends more messages than the program can read"));
}

void CIoController::DrainStream(bool atRest) {
  m_restTimer.stop();
  // The engine may act on a message in ways that end this controller (its connection
  // re-created); nothing more is read from a controller that is gone.
  QPointer<CIoController> self(this);
  const qint64 discardedBefore = m_stream.DiscardedTotal();
  CIoFrame frame;
  while (self && m_stream.Next(frame, atRest)) {
    TraceDiscardedBurst();
    OnFrame(reinterpret_cast<const char*>(frame.Data()), CIoFrame::kSize);
  }
  if (!self) return;
  if (!atRest && m_stream.WaitsForRest()) m_restTimer.start();
  if (m_stream.DiscardedTotal() > discardedBefore && !m_outOfStepTimer.isActive()) {
    // Said once per disturbance; its bytes are traced when frames are found again.
    ZvTracef(ZV_TRACE_ERROR,
             "C%d: the controller's stream is out of step with its frames; bytes are discarded until frames are "
             "found again.",
             m_index);
    m_discardedAtCheck = discardedBefore;
    m_outOfStepSeconds = 0;
    m_outOfStepTimer.start();
  }
}

void CIoController::TraceDiscardedBurst() { TraceDiscarded(m_stream.TakeDiscardedBurst()); }

void CIoController::TraceDiscarded(const CIoFrameStream::Burst& burst) {
  if (burst.isEmpty()) return;
  // One line per burst: its length and its first bytes.
  constexpr int kShown = 48;
  QByteArray hex;
  for (int i = 0; i < burst.first.size() && i < kShown; ++i)
    hex += QByteArray::number(uchar(burst.first[i]), 16).rightJustified(2, '0').toUpper() + ' ';
  if (burst.length > kShown) hex += "...";
  ZvTracef(ZV_TRACE_ERROR, "C%d: %lld bytes out of step with the controller's frames discarded: %s", m_index,
           static_cast<long long>(burst.length), hex.constData());
}

void CIoController::OnPingTimer() {
  m_pingTimer.stop();
  if (m_engine) m_engine->OnPingTimeout(m_index);
}

void CIoController::OnSerialError(int errorCode) {
  if (m_engine) m_engine->OnSerialInterfaceError(CControllerSerialConnection::GetErrorText(errorCode));
}

bool CIoController::event(QEvent* e) {
  if (e->type() == QEvent::Type(WM_CONTROLLER_FRAME)) {
    auto* msg = static_cast<CControllerFrameMsg*>(e);
    OnFrame(msg->Frame().constData(), msg->Length());
    return true;
  }
  if (e->type() == QEvent::Type(WM_CONTROLLER_COMM_ERROR)) {
    OnSerialError(static_cast<CControllerCommErrorMsg*>(e)->ErrorCode());
    return true;
  }
  return QObject::event(e);
}
