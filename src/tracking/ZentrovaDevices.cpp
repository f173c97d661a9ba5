// IoSetup.ini: the line devices the engine creates (controllers, diverters, the record
// source) and the programming sent to a controller after its power-up.
#include <QRegularExpression>

#include "PrinterRecordSource.h"
#include "RecordSource.h"
#include "ServerRecordSource.h"
#include "RunScreen.h"
#include "TavrinPrinter.h"
#include "TimingHistory.h"
#include "Zentrova.h"
#include "core/DebugTrace.h"
#include "core/PrivateProfile.h"
#include "core/TextUtil.h"

namespace {
QByteArray U8(const QString& s) { return s.toUtf8(); }
constexpr quint32 kRequiredFirmware = 0x100B0002;
constexpr quint32 kRequiredFirmwareVirtualSensor = 0x100B0004;

// The section "<family> %d" of the profile, selected; false when it does not exist.
bool SelectSection(CPrivateProfile& p, const char* family, int n) {
  p.SetSection(QString::asprintf("%s %d", family, n));
  return p.SectionExists();
}
}  // namespace

void CZentrova::LoadLineDevices() {
  for (int i = 0; i < kMaxDevices; ++i) CreateControllerConnection(i);
  CIoSetup::LoadPrinters(m_ioSetupPath, m_printers);
  for (auto& printer : m_printers) {
    if (!printer) continue;
    printer->SetEvents(this);
    printer->SetEnabled(ZvRunScreen::GetPrinterEnabled(printer->GetId()));
  }

  CPrivateProfile io(m_ioSetupPath, false);
  for (int n = 1; n <= kMaxDevices && SelectSection(io, "Diverter", n); ++n) {
    auto diverter = std::make_unique<CDiverter>();
    diverter->m_controllerIndex = io.GetInt(QStringLiteral("controller"), 1) - 1;
    diverter->m_id = io.GetInt(QStringLiteral("id"), 0);
    diverter->m_output = io.GetInt(QStringLiteral("output"), 2);
    diverter->m_polarity = io.GetInt(QStringLiteral("polarity"), 0);
    diverter->m_delayTicks = io.GetInt(QStringLiteral("delay ticks"), 0);
    diverter->m_delaySource = io.GetInt(QStringLiteral("delay source"), 3);
    diverter->m_estopOnLimbo = io.GetBool(QStringLiteral("Estop limbos"), true);
    ZvRunScreen::GetDiverterEnabled(diverter->m_id);
    ZvTracef(ZV_TRACE_INFO, "Diverter %d: id=%d,ctrlr=%d,output=%d,polarity=%d,delay=%d,delaySource=%d", n,
             diverter->m_id, diverter->m_controllerIndex + 1, diverter->m_output, diverter->m_polarity,
             diverter->m_delayTicks, diverter->m_delaySource);
    m_diverters[size_t(n - 1)] = std::move(diverter);
  }

  m_server = CIoSetup::CreateZvServer(m_settingsPath, m_log.machineId);

  m_recordSource.reset();
  if (m_recordLocation == 0) {
    m_recordSource = std::make_unique<CLocalRecordSource>(this, m_host);
  } else if (m_recordLocation == 1) {
    auto source = std::make_unique<CPrinterRecordSource>(this);
    CPrinterRecordSource* printerSource = source.get();
    m_recordSource = std::move(source);
    printerSource->SetPrinter(m_printers[0].get());
  } else if (m_recordLocation == 2) {
    auto source = std::make_unique<CServerRecordSource>(this);
    CServerRecordSource* serverSource = source.get();
    m_recordSource = std::move(source);
    serverSource->SetServer(m_server.get());
  }

  if (IZentrovaRunScreen* screen = ZvRunScreen::Get()) {
    screen->BuildGridColumns();
    screen->ShowNextRecordButton(m_sequentialRecordMode);
  }
}

void CZentrova::CreateControllerConnection(int index) {
  if (index < 0 || index >= kMaxDevices) return;
  m_controllers[size_t(index)].reset();
  const CControllerEntry& entry = m_controllerEntries[size_t(index)];
  if (m_passiveMode || entry.interfaceText.isEmpty()) return;
  ZvTracef(ZV_TRACE_INFO, "### Creating Controller Connection %d...", index + 1);
  if (entry.interfaceText == QStringLiteral("serial"))
    m_controllers[size_t(index)] = std::make_unique<CIoController>(this, index, entry.serialPort, entry.baudRate);
  else m_controllers[size_t(index)] = std::make_unique<CIoController>(this, index, entry.tcpAddress);
  CIoController* controller = m_controllers[size_t(index)].get();
  controller->m_requiredFirmwareVersion = kRequiredFirmware;
  // Held in the table before its link is built: a serial link reports its state at
  // once, and the engine answers a connection through the table.
  controller->Create();
}

void CZentrova::OnSerialInterfaceError(const QString& errorText) {
  QString text;
  FormatString(text, "Serial Interface Error: %s", errorText);
  ZvTracef(ZV_TRACE_ERROR, "%s", U8(text).constData());
  EStop(text, true, 0);
}

void CZentrova::OnControllerConnection(int index, bool connected) {
  CIoController* controller = GetController(index);
  if (connected) {
    ZvTracef(ZV_TRACE_INFO, "Controller %d Connected", index + 1);
    if (controller) controller->SendRestart();
    if (m_pingPeriod != 0) m_pingTimer.start(m_pingPeriod);
  } else {
    QString text;
    FormatString(text, "I/O Controller %d Disconnected!", index + 1);
    EStop(text, true, 0);
    ZvTracef(ZV_TRACE_ERROR, "%s", U8(text).constData());
  }
  if (IZentrovaRunScreen* screen = ZvRunScreen::Get()) screen->RebuildSlotDisplay();
}

void CZentrova::OnRestartUnanswered(int index) {
  // The controller never sent its power-up, so it never got the line's set-up: it
  // reports no sensor, and pieces would pass untracked. The line stops.
  QString text;
  FormatString(text, "I/O Controller %d did not answer the restart command!\nIt is not set up; check the controller.",
               index + 1);
  ZvTracef(ZV_TRACE_ERROR, "%s", U8(text).constData());
  EStop(text, false, 0);
}

void CZentrova::OnControllerLinkFault(int index, const QString& why) {
  QString text;
  FormatString(text, "I/O Controller %d: %s!\nIts connection is closed and made again.", index + 1, why);
  ZvTracef(ZV_TRACE_ERROR, "%s", U8(text).constData());
  EStop(text, false, 0);
}

void CZentrova::OnControllerSetupTimer(int index) {
  m_setupTimers[size_t(index)].stop();
  ZvTracef(ZV_TRACE_CONTROLLER, "Handle Ctrlr %d PowerUp...", index);
  SetupController(index);
}

void CZentrova::SendControllerSetup(int i) {
  CIoController* c = GetController(i);
  if (!c || !c->IsConnected()) return;
  c->RequestVersion();
  c->RequestCpldVersion();
  c->RequestJumpers();
  const CControllerEntry& entry = m_controllerEntries[size_t(i)];
  c->SetInvertSensors(entry.invertMask & 0xFFFF);
  c->SetInterruptPolarities(entry.polarityMask & 0xFFFF);

  CPrivateProfile io(m_ioSetupPath, false);
  auto mine = [&io, i] { return io.GetInt(QStringLiteral("controller"), 1) - 1 == i; };
  for (int n = 1; SelectSection(io, "Encoder", n); ++n) {
    if (!mine()) continue;
    c->SetupEncoder(io.GetInt(QStringLiteral("number"), 1), io.GetInt(QStringLiteral("reset input"), 4),
                    io.GetInt(QStringLiteral("spin count inc"), 5), io.GetInt(QStringLiteral("spin count max"), 1000),
                    io.GetInt(QStringLiteral("divisor"), 1));
  }
  for (int n = 1; SelectSection(io, "Debounce", n); ++n) {
    if (!mine()) continue;
    c->CreateSensorDebounce(io.GetInt(QStringLiteral("input"), 0), io.GetInt(QStringLiteral("count"), 50),
                            io.GetInt(QStringLiteral("source"), 3),
                            io.GetBool(QStringLiteral("apply before first"), false) ? 1 : 0);
  }
  for (int n = 1; n <= kMaxJamDetects && SelectSection(io, "Jam Detect", n); ++n) {
    if (!mine()) continue;
    const int id = io.GetInt(QStringLiteral("id"), 0);
    const int input = io.GetInt(QStringLiteral("input"), 1);
    c->SetupJamDetect(id, input, io.GetInt(QStringLiteral("timeout source"), 3),
                      io.GetInt(QStringLiteral("timeout ticks"), 500));
    QString message = io.GetString(QStringLiteral("trigger message"), QString());
    if (message.isEmpty()) FormatString(message, "Jam Detected on Controller %d, Input %d", i + 1, input);
    m_jamDetects[size_t(n - 1)] = {id, message};
  }
  for (int n = 1; SelectSection(io, "Encoder Sensor", n); ++n) {
    if (!mine()) continue;
    c->SetupEncoderSensor(io.GetInt(QStringLiteral("id"), 0), io.GetInt(QStringLiteral("encoder num"), 1),
                          io.GetInt(QStringLiteral("start cycle"), 0), io.GetInt(QStringLiteral("trigger count"), 180),
                          io.GetInt(QStringLiteral("output"), 0), io.GetInt(QStringLiteral("output polarity"), 0),
                          io.GetInt(QStringLiteral("output pulsewidth"), 0));
  }
  for (int n = 1; SelectSection(io, "IO Command", n); ++n) {
    if (!mine()) continue;
    c->CreateInput(io.GetInt(QStringLiteral("id"), 0), io.GetInt(QStringLiteral("input"), 1),
                   io.GetInt(QStringLiteral("output"), 1), io.GetInt(QStringLiteral("output polarity"), 0),
                   io.GetInt(QStringLiteral("delay ticks"), 0), io.GetInt(QStringLiteral("delay source"), 0),
                   io.GetInt(QStringLiteral("active ticks"), 0), io.GetInt(QStringLiteral("active source"), 0),
                   io.GetInt(QStringLiteral("deactive ticks"), 0), io.GetInt(QStringLiteral("deactive source"), 0));
  }
  for (int n = 1; SelectSection(io, "Virtual Sensor", n); ++n) {
    if (!mine()) continue;
    c->SetupVirtualSensor(io.GetInt(QStringLiteral("id"), 1), io.GetInt(QStringLiteral("encoder"), 0),
                          io.GetInt(QStringLiteral("input"), 1), io.GetInt(QStringLiteral("num segments"), 2),
                          io.GetInt(QStringLiteral("segment length ticks"), 3000));
    c->m_requiredFirmwareVersion = kRequiredFirmwareVirtualSensor;
  }
  // Exclude Ids are read again from Settings.ini, so an edit takes effect at the next
  // power-up like the device sections do.
  {
    CPrivateProfile settings(m_settingsPath, false);
    settings.SetSection(QStringLiteral("Debug"));
    const QString text = settings.GetString(QStringLiteral("Exclude Ids"), QString());
    for (const QString& token : text.split(QRegularExpression(QStringLiteral("[,;\\t ]")), Qt::SkipEmptyParts)) {
      int start = 0;
      while (start < token.size() && (token[start] == QLatin1Char('0') || token[start] == QLatin1Char('x') ||
                                      token[start] == QLatin1Char('X')))
        ++start;
      bool ok = true;
      const QString rest = token.mid(start);
      const unsigned id = rest.isEmpty() ? 0 : rest.toUInt(&ok, 16);
      if (!ok) {
        ZvTracef(ZV_TRACE_ERROR, "Exclude Ids: \"%s\" is not a hexadecimal id; not sent", U8(token).constData());
        continue;
      }
      c->SuppressMsgId(int(id));
    }
  }
  if (i == 0) ClearAll(false);
  if (IZentrovaRunScreen* screen = ZvRunScreen::Get()) screen->RebuildSlotDisplay();
}

int CZentrova::ReadTriggerDelay(int cameraIndex) const {
  if (!ValidCamera(cameraIndex)) return 0;
  const int triggerId = m_cameras[size_t(cameraIndex)].triggerId;
  CPrivateProfile io(m_ioSetupPath, false);
  for (int n = 1; SelectSection(io, "Encoder Sensor", n); ++n)
    if (io.GetInt(QStringLiteral("id"), 0) == triggerId) return io.GetInt(QStringLiteral("trigger count"), 0);
  for (int n = 1; SelectSection(io, "IO Command", n); ++n)
    if (io.GetInt(QStringLiteral("id"), 0) == triggerId) return io.GetInt(QStringLiteral("delay ticks"), 0);
  return 0;
}

bool CZentrova::WriteTriggerDelay(int cameraIndex, int value) {
  if (!ValidCamera(cameraIndex)) return false;
  const int triggerId = m_cameras[size_t(cameraIndex)].triggerId;
  CPrivateProfile io(m_ioSetupPath, false);
  for (int n = 1; SelectSection(io, "Encoder Sensor", n); ++n) {
    if (io.GetInt(QStringLiteral("id"), 0) != triggerId) continue;
    io.WriteInt(QStringLiteral("trigger count"), value);
    CIoController* c = GetController(io.GetInt(QStringLiteral("controller"), 1) - 1);
    if (!c || !c->IsConnected()) return false;
    c->SetupEncoderSensor(triggerId, io.GetInt(QStringLiteral("encoder num"), 1), io.GetInt(QStringLiteral("start cycle"), 0),
                          value, io.GetInt(QStringLiteral("output"), 0), io.GetInt(QStringLiteral("output polarity"), 0),
                          io.GetInt(QStringLiteral("output pulsewidth"), 0));
    return true;
  }
  for (int n = 1; SelectSection(io, "IO Command", n); ++n) {
    if (io.GetInt(QStringLiteral("id"), 0) != triggerId) continue;
    io.WriteInt(QStringLiteral("delay ticks"), value);
    CIoController* c = GetController(io.GetInt(QStringLiteral("controller"), 1) - 1);
    if (!c || !c->IsConnected()) return false;
    c->CreateInput(triggerId, io.GetInt(QStringLiteral("input"), 1), io.GetInt(QStringLiteral("output"), 1),
                   io.GetInt(QStringLiteral("output polarity"), 0), value, io.GetInt(QStringLiteral("delay source"), 0),
                   io.GetInt(QStringLiteral("active ticks"), 0), io.GetInt(QStringLiteral("active source"), 0),
                   io.GetInt(QStringLiteral("deactive ticks"), 0), io.GetInt(QStringLiteral("deactive source"), 0));
    return true;
  }
  return false;
}

CIoController* CZentrova::GetController(int index) const {
  return index >= 0 && index < kMaxDevices ? m_controllers[size_t(index)].get() : nullptr;
}

int CZentrova::GetControllerCount() const {
  int n = 0;
  while (n < kMaxDevices && m_controllers[size_t(n)]) ++n;
  return n;
}

bool CZentrova::IsControllerConnected(int index) const {
  CIoController* c = GetController(index);
  return c && c->IsConnected();
}

int CZentrova::GetControllerLinkKind(int index) const {
  CIoController* c = GetController(index);
  if (!c) return -1;
  if (c->GetLinkKind() == CIoController::kLinkSerial) return 1;
  if (c->GetLinkKind() == CIoController::kLinkTcp) return 2;
  return -1;
}

unsigned CZentrova::GetRequiredFirmwareVersion() const {
  unsigned highest = 0;
  for (int i = 0; i < kMaxDevices && m_controllers[size_t(i)]; ++i)
    highest = std::max<unsigned>(highest, m_controllers[size_t(i)]->m_requiredFirmwareVersion);
  return highest;
}

void CZentrova::ClearControllers() {
  for (int i = 0; i < kMaxDevices; ++i) {
    CIoController* c = m_controllers[size_t(i)].get();
    if (!c || !c->IsConnected()) break;
    c->SendClear();
  }
}

int CZentrova::PingControllers() {
  int k = 0;
  for (; k < kMaxDevices && m_controllers[size_t(k)]; ++k) {
    CIoController* c = m_controllers[size_t(k)].get();
    if (!c->IsConnected()) continue;
    ZvTracef(ZV_TRACE_ERROR, "Pinging I/O controller %d...", k);
    c->Ping();
  }
  return k;
}

void CZentrova::OnControllerMessage(int i, const CIoMessage& msg) {
  // Frames reach the engine only from its own controllers; anything else (an index out
  // of range, a controller that is gone or no longer connected) is refused before it
  // can move a piece.
  CIoController* c = GetController(i);
  if (!c || !c->IsConnected()) {
    ++m_rejectedMessages;
    ZvTracef(ZV_TRACE_ERROR, "Controller %d message 0x%X refused: %s", i + 1, msg.id,
             c ? "controller not connected" : "no such controller");
    return;
  }
  c->TraceMsg(msg);
  if (m_timing) m_timing->RecordEvent(i, msg, m_slots);
  if (IZentrovaRunScreen* screen = ZvRunScreen::Get()) screen->BlinkController(i);
  QString text;  // a firmware or selective-insert error text, traced after the handling
  switch (msg.id) {
    case IoMsg::kVersion: {
      c->m_firmwareVersion = quint32(msg.P32(0));
      // Each open dialog that shows versions gets the reply; with one open the logic
      // version is asked for too.
      if (m_ioTestDialog) m_ioTestDialog->OnVersionReply(i, c->m_firmwareVersion);
      if (m_controllerInfoDialog) m_controllerInfoDialog->OnVersionReply(i, c->m_firmwareVersion);
      if (m_ioTestDialog || m_controllerInfoDialog) c->RequestCpldVersion();
      const quint32 v = c->m_firmwareVersion;
      const quint32 required = m_selIns.enabled ? 0x100Au : c->m_requiredFirmwareVersion;
      if (v < required) {
        FormatString(text,
                     "I/O Controller %d's Firmware version of %X is incompatible with this version of Zentrova.\n"
                     "Firmware version %X is required.",
                     i + 1, v, required);
        EStop(text, false, 0);
      }
      break;
    }
    case IoMsg::kEncoderCount:
      if (m_ioTestDialog) {
        if (CIoController* c0 = GetController(0))
          m_ioTestDialog->OnEncoderCountReply(c0->m_encoder1Running, msg.P32(0), msg.p[2], c0->m_encoder2Running,
                                              msg.P32(3), msg.p[5]);
      }
      break;
    case IoMsg::kCpldVersion:
      c->m_cpldVersion = quint32(msg.p[0]);
      if (m_ioTestDialog) m_ioTestDialog->OnCpldVersionReply(i, msg.p[0]);
      if (m_controllerInfoDialog) m_controllerInfoDialog->OnCpldVersionReply(i, msg.p[0]);
      break;
    case IoMsg::kPowerUp:
      m_setupTimers[size_t(i)].start(1000);
      break;
    case IoMsg::kInputTriggered:
    case IoMsg::kEncoderSensorTriggered:
      OnSensorTriggered(i, msg, msg.p[0], msg.tick);
      break;
    case IoMsg::kEncoderRunning: {
      const int encoder = msg.p[0];
      const bool running = msg.p[1] != 0;
      if (encoder == 1) c->m_encoder1Running = running;
      if (encoder == 2) c->m_encoder2Running = running;
      // The encoder starting or stopping is the line starting or stopping: printers
      // that are not printing are started (both edges, as the line may restart).
      if (i == 0 && encoder == 1 && m_autoPrintMode == 2 && !m_estopActive) {
        for (int j = 0; j < kMaxDevices; ++j) {
          CTavrinPrinter* printer = GetPrinter(j);
          if (printer && printer->IsEnabled() && printer->IsConnected() && printer->GetPrintStatus() != 1)
            SendPrintCommand(j);
        }
      }
      break;
    }
    case IoMsg::kOutputActivated:
      // The output's owner id names the cameras it triggers; several may share one.
      for (int a = 0; a < kMaxCameras; ++a) {
        const CCameraEntry& cam = m_cameras[size_t(a)];
        if (cam.connected && cam.triggerId == msg.p[1]) OnCameraTrigger(a, msg.tick, msg.p[2]);
      }
      break;
    case IoMsg::kVirtualSegment:
      ProcessSensorEvent(msg.p[0], msg.tick);
      break;
    case IoMsg::kSelInsReport: {
      switch (msg.p[0]) {
        case 1: break;
        case 2: {
          QString underflow;
          FormatString(underflow, "Selective Insert Underflow (cmd tick=%d)", msg.p[2]);
          EStop(underflow, false, 0);
          break;
        }
        case 3:
          EStop(QStringLiteral("The Selective Insert command was not acknowledged by the Tandrel!"), false, 0);
          break;
        default:
          FormatString(text, "Sel Ins ERROR: code=%d, data=%d %d %d %d", msg.p[0], msg.p[1], msg.p[2], msg.p[3], msg.p[4]);
          EStop(text, false, 0);
          break;
      }
      break;
    }
    case IoMsg::kJamDetected:
      for (int n = 0; n < kMaxJamDetects && m_jamDetects[size_t(n)].id != 0; ++n) {
        if (m_jamDetects[size_t(n)].id == msg.p[0]) {
          EStop(m_jamDetects[size_t(n)].message, false, 0);
          break;
        }
      }
      break;
    default:
      if (msg.id < 0x1000) {
        ++m_unrecognizedMessages;
        ZvTracef(ZV_TRACE_ERROR, "Controller %d Interface Error: Unrecognized Msg Id (0x%X)", i + 1, msg.id);
      }
      break;
  }
  if (!text.isEmpty()) ZvTracef(ZV_TRACE_CONTROLLER, "C%d %05d: %s", i, msg.tick, U8(text).constData());
}

void CZentrova::OnPingTimeout(int k) {
  ZvTracef(ZV_TRACE_ERROR, "Ping Timeout on Ctrlr %d", k);
  CIoController* c = GetController(k);
  if (!c || !c->IsConnected()) return;
  QString text;
  if (c->GetLinkKind() == CIoController::kLinkSerial)
    FormatString(text, "No response from I/O Controller %d!\nCheck power and cabling.", k + 1);
  else FormatString(text, "I/O Controller %d disconnected!", k + 1);
  c->m_firmwareVersion = 0;
  c->m_cpldVersion = 0;
  EStop(text, false, 0);
  m_pingTimer.stop();
  if (m_controllerEntries[size_t(k)].interfaceText == QStringLiteral("tcpip")) {
    // Re-created after this call has returned: the controller is still on the stack.
    QMetaObject::invokeMethod(this, [this, k] { OnControllerPingLost(k); }, Qt::QueuedConnection);
  }
}

void CZentrova::OnControllerPingLost(int index) {
  CreateControllerConnection(index);
  if (IZentrovaRunScreen* screen = ZvRunScreen::Get()) screen->RebuildSlotDisplay();
}
