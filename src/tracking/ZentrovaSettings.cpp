// Settings.ini: the line configuration the engine reads once when it is created, the
// templates written for missing line files, and the slot sections.
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>

#include "RunScreen.h"
#include "Zentrova.h"
#include "core/DebugTrace.h"
#include "core/FileVersionInfo.h"
#include "core/MessageBoxService.h"
#include "core/PrivateProfile.h"
#include "core/TextUtil.h"

static void ZvInitLineFileResources() { Q_INIT_RESOURCE(linefiles); }

namespace {
const QLatin1String kSettingsTemplate(":/zentrova/SettingsIni.template");
const QLatin1String kIoSetupTemplate(":/zentrova/IoSetupIni.template");

// Splits a list value at ",", ";", tab and blank, leaving out empty pieces.
QStringList SplitList(const QString& text) {
  static const QRegularExpression separators(QStringLiteral("[,;\\t ]"));
  return text.split(separators, Qt::SkipEmptyParts);
}

// The leading decimal number of a token (0 when none), negative values as 0.
int NonNegativeInt(const QString& token) {
  bool overflow = false;
  long long value = 0;
  QString digits;
  int i = 0;
  if (i < token.size() && (token[i] == QLatin1Char('-') || token[i] == QLatin1Char('+'))) digits += token[i++];
  while (i < token.size() && token[i].isDigit()) digits += token[i++];
  if (!ParseWholeInteger(digits, 10, value, overflow) || overflow) value = 0;
  if (value < 0) return 0;
  return value > INT_MAX ? INT_MAX : int(value);
}

// A hexadecimal value after leading "0", "x" and "X" characters; false when the rest is
// not a hexadecimal number.
bool ParseHexToken(const QString& token, unsigned& value) {
  int i = 0;
  while (i < token.size() && (token[i] == QLatin1Char('0') || token[i] == QLatin1Char('x') || token[i] == QLatin1Char('X'))) ++i;
  const QString rest = token.mid(i);
  if (rest.isEmpty()) {
    value = 0;
    return true;
  }
  bool ok = false;
  value = rest.toUInt(&ok, 16);
  return ok;
}

quint32 ParseBitField(const QString& text) {
  quint32 mask = 0;
  quint32 bit = 1;
  for (int i = int(text.size()) - 1; i >= 0 && bit != 0; --i, bit <<= 1)
    if (text[i] != QLatin1Char('0')) mask |= bit;
  return mask;
}

QString WithSeparator(QString folder) {
  if (!folder.endsWith(QLatin1Char('/')) && !folder.endsWith(QLatin1Char('\\'))) folder += QLatin1Char('/');
  return folder;
}
}  // namespace

void CZentrova::WriteDefaultFile(const QString& path, const QString& resource) {
  ZvInitLineFileResources();
  QFile templ(resource);
  QByteArray text;
  if (templ.open(QIODevice::ReadOnly)) text = templ.readAll();
  text.replace("\n", "\r\n");
  QString version;
  CFileVersionInfo info;
  info.ReadFromModule();
  info.GetProductVersion(version);
  version.replace(QStringLiteral(", "), QStringLiteral("."));
  QByteArray bytes = "[Version]\r\nCreate Date=";
  bytes += QDateTime::currentDateTime().toString(QStringLiteral("MM/dd/yy HH:mm:ss")).toLatin1();
  bytes += "\r\nCreate Version=" + version.toLatin1() + text;

  // Written whole or not at all: a short write must not leave a half file behind.
  QSaveFile file(path);
  bool ok = !text.isEmpty() && file.open(QIODevice::WriteOnly | QIODevice::Unbuffered);
  if (ok) ok = file.write(bytes) == bytes.size();
  if (ok) ok = file.commit();
  else file.cancelWriting();
  if (!ok) {
    QString message;
    FormatString(message, "Error creating default %s file!", path);
    ZvMessageBox(message, QString(), ZV_MB_OK | ZV_MB_ICONERROR);
  }
}

void CZentrova::WriteDefaultSettingsIni() { WriteDefaultFile(m_settingsPath, kSettingsTemplate); }

void CZentrova::WriteDefaultIoSetupIni() { WriteDefaultFile(m_ioSetupPath, kIoSetupTemplate); }

bool CZentrova::LoadLineSettings() {
  const bool existed = QFileInfo::exists(m_settingsPath);
  if (!existed) WriteDefaultSettingsIni();
  CPrivateProfile p(m_settingsPath, false);

  // Controllers: the table ends at the first entry without an interface (but controller
  // 1 defaults to a serial link).
  for (auto& e : m_controllerEntries) e = CControllerEntry();
  for (int n = 1; n <= kMaxDevices; ++n) {
    p.SetSection(QString::asprintf("Controller %d", n));
    CControllerEntry& e = m_controllerEntries[size_t(n - 1)];
    const QString iface = p.GetString(QStringLiteral("Interface"), QString()).toLower();
    if (iface.isEmpty() && n > 1) break;
    if (iface == QStringLiteral("tcpip") || iface == QStringLiteral("tcp/ip")) {
      e.interfaceText = QStringLiteral("tcpip");
      e.serialPort = 0;
      e.tcpAddress = p.GetString(QStringLiteral("TCP/IP Address"), QStringLiteral("192.168.123.222"));
    } else {
      e.interfaceText = QStringLiteral("serial");
      e.serialPort = p.GetInt(QStringLiteral("Serial Port"), 1);
      e.baudRate = p.GetInt(QStringLiteral("Serial Baud"), 115200);
    }
    e.invertMask = ParseBitField(p.GetString(QStringLiteral("Sensor Invert Bitfield"), QStringLiteral("00000000")));
    e.polarityMask = ParseBitField(p.GetString(QStringLiteral("Sensor Active Polarity"), QStringLiteral("00000000")));
  }

  p.SetSection(QStringLiteral("System"));
  m_autoPrintMode = p.GetInt(QStringLiteral("Auto Print Mode"), 2);
  m_camReadVariance = p.GetDouble(QStringLiteral("Cam Read Variance"), 0.05);
  int pingRate = p.GetInt(QStringLiteral("Controller Ping Rate"), 0);
  if (pingRate <= 0) pingRate = 0;
  else if (pingRate < 5) pingRate = 5;
  m_pingPeriod = pingRate * 1000;
  m_sequentialIncrement = p.GetInt(QStringLiteral("OCR Sequential Inc"), 1);
  m_maxCamReadQueue = p.GetInt(QStringLiteral("Max Cam Rd Q Len"), 5);
  m_maxCamTriggerQueue = p.GetInt(QStringLiteral("Max Cam Trig Q Len"), 5);
  m_allowJamRecovery = p.GetBool(QStringLiteral("Allow Jam Recovery"), false);
  m_showZombies = p.GetBool(QStringLiteral("Show Zombies"), true);
  m_zombieTimeout = p.GetInt(QStringLiteral("Zombie Timeout"), 0);
  m_allowPrintPends = p.GetBool(QStringLiteral("Allow Print Pends"), false);
  m_estopOutputs.fill(0);
  {
    const QStringList tokens = SplitList(p.GetString(QStringLiteral("EStop Outputs"), QStringLiteral("0")));
    for (int i = 0; i < tokens.size() && i < kMaxEStopOutputs; ++i) m_estopOutputs[size_t(i)] = NonNegativeInt(tokens[i]);
  }
  m_passiveMode = p.GetBool(QStringLiteral("Passive Mode"), false);

  p.SetSection(QStringLiteral("Output Tracker"));
  m_outputTracker = COutputTrackerSettings();
  m_outputTracker.enabled = p.GetBool(QStringLiteral("Enabled"), false);
  if (m_outputTracker.enabled) {
    m_outputTracker.sensor1Id = p.GetInt(QStringLiteral("Sensor1 Id"), 0);
    m_outputTracker.sensor2Id = p.GetInt(QStringLiteral("Sensor2 Id"), 0);
    m_outputTracker.variance = p.GetDouble(QStringLiteral("Variance"), 0.5);
    m_outputTracker.clearTimeout = p.GetInt(QStringLiteral("Clear Timeout"), 10);
    m_outputTracker.useStopwatch = p.GetBool(QStringLiteral("Use Stopwatch"), false);
  }

  p.SetSection(QStringLiteral("Health Meter"));
  m_healthMeter->m_enabled = p.GetBool(QStringLiteral("Enabled"), true);
  m_healthMeter->m_sampleLimit = p.GetInt(QStringLiteral("Num Samples"), 1000);
  m_healthMeter->m_scaleMinimum = p.GetInt(QStringLiteral("Scale Minimum"), 0);
  if (IZentrovaRunScreen* screen = ZvRunScreen::Get()) screen->SetGaugeMinimum(m_healthMeter->m_scaleMinimum);

  p.SetSection(QStringLiteral("File"));
  m_recordLocation = p.GetInt(QStringLiteral("Location"), 0);

  p.SetSection(QStringLiteral("Selective Inserting"));
  m_selIns = CSelectiveInsertingSettings();
  m_selIns.enabled = p.GetBool(QStringLiteral("Enabled"), false);
  m_selIns.cameraIndex = p.GetInt(QStringLiteral("Camera Num"), 1) - 1;
  m_selIns.cycleOffset = p.GetInt(QStringLiteral("Cycle Offset"), 1);
  m_selIns.targetTick = p.GetInt(QStringLiteral("Target Tick"), 90);
  m_selIns.maxTick = p.GetInt(QStringLiteral("Max Tick"), 325);
  m_selIns.sendAck = p.GetBool(QStringLiteral("Send Ack"), false);
  m_selIns.verifyAck = p.GetBool(QStringLiteral("Verify Ack"), false);
  m_selIns.send0s = p.GetBool(QStringLiteral("Send 0s"), true);
  m_selIns.testMode = p.GetBool(QStringLiteral("Test Mode"), false);
  {
    const QStringList raw = SplitList(p.GetString(QStringLiteral("Raw Sequence"), QStringLiteral("1,2,3,4,5,6")));
    for (int i = 0; i < raw.size() && i < 6; ++i) m_selIns.rawSequence[size_t(i)] = NonNegativeInt(raw[i]);
    const QStringList feeders = SplitList(p.GetString(QStringLiteral("Feeder Nums"), QStringLiteral("1,2,3,4,5,6")));
    for (int i = 0; i < feeders.size() && i < 25; ++i) {
      const int value = NonNegativeInt(feeders[i]);
      if (value != 0) {
        m_selIns.feederNums[size_t(i)] = value;
        ++m_selIns.feederCount;
      }
    }
    QString reassigns = p.GetString(QStringLiteral("Feeder Reassigns"), QString());
    reassigns.remove(QLatin1Char(' '));
    static const QRegularExpression sep(QStringLiteral("[,;\\t]"));
    static const QRegularExpression pair(QStringLiteral("^(-?\\d+)->(-?\\d+)$"));
    const QStringList tokens = reassigns.split(sep, Qt::SkipEmptyParts);
    // Pairs are kept in the order given; a bad token is skipped without taking a place,
    // since an empty pair would end the list for every pair after it.
    size_t k = 0;
    for (int i = 0; i < tokens.size() && k < m_selIns.feederReassigns.size(); ++i) {
      const auto m = pair.match(tokens[i]);
      auto mask = [](int feeder) { return feeder >= 1 && feeder <= 25 ? quint32(1) << (feeder - 1) : quint32(0); };
      const quint32 from = m.hasMatch() ? mask(m.captured(1).toInt()) : 0;
      const quint32 to = m.hasMatch() ? mask(m.captured(2).toInt()) : 0;
      if (from == 0 || to == 0) {
        ZvTracef(ZV_TRACE_ERROR, "Feeder Reassigns: \"%s\" is not of the form from->to with feeders 1 to 25; ignored",
                 tokens[i].toUtf8().constData());
        continue;
      }
      m_selIns.feederReassigns[k++] = {from, to};
    }
  }

  for (int n = 1; n <= kMaxCameras; ++n) {
    p.SetSection(QString::asprintf("Camera %d", n));
    m_cameras[size_t(n - 1)].triggerId = p.GetInt(QStringLiteral("Trigger Id"), 0);
    m_cameras[size_t(n - 1)].connected = false;
  }

  p.SetSection(QStringLiteral("Log"));
  m_log.machineId = p.GetString(QStringLiteral("Machine Id"), QStringLiteral("<Machine-Id>"));
  m_log.appendMode = p.GetBool(QStringLiteral("Append Mode"), true);
  m_log.folder = p.GetString(QStringLiteral("Folder"), QString());
  if (!m_log.folder.isEmpty()) {
    while (!m_log.folder.isEmpty() && (m_log.folder.endsWith(QLatin1Char(' ')) || m_log.folder.endsWith(QLatin1Char('\\')) ||
                                       (m_log.folder.endsWith(QLatin1Char('/')) && m_log.folder.size() > 1)))
      m_log.folder.chop(1);
    if (!m_log.folder.endsWith(QLatin1Char('/'))) m_log.folder += QLatin1Char('/');
  }
  m_log.dateFormat = p.GetString(QStringLiteral("Date Format"), QStringLiteral("%m%d%y"));
  m_log.timeFormat = p.GetString(QStringLiteral("Time Format"), QStringLiteral("%H%M%S"));
  m_log.operatorName = QStringLiteral("<None>");

  p.SetSection(QStringLiteral("Debug"));
  m_debug.enabled = p.GetBool(QStringLiteral("Enabled"), true);
  m_debug.folder = p.GetString(QStringLiteral("Debug Folder"), QString());
  m_debug.folder = m_debug.folder.isEmpty() ? m_programFolder : WithSeparator(m_debug.folder);
  m_debug.filename = p.GetString(QStringLiteral("Debug Filename"), QString());
  if (!m_debug.filename.isEmpty() && !m_debug.filename.contains(QLatin1Char('.'))) m_debug.filename += QStringLiteral(".txt");
  m_debug.showTimestamps = p.GetBool(QStringLiteral("Show Timestamps"), true);
  {
    const QString mask = p.GetString(QStringLiteral("Mask"), QString());
    unsigned value = 0xFFFFFFFFu;
    if (!mask.isEmpty() && !ParseHexToken(mask, value)) value = 0xFFFFFFFFu;
    m_debug.mask = mask.isEmpty() ? 0xFFFFFFFFu : value;
  }
  m_excludeIds.clear();
  for (const QString& token : SplitList(p.GetString(QStringLiteral("Exclude Ids"), QString()))) {
    unsigned id = 0;
    if (ParseHexToken(token, id)) m_excludeIds << int(id);
  }

  p.SetSection(QStringLiteral("Clear Output Button"));
  m_clearOutputButton = p.GetBool(QStringLiteral("Enabled"), false);
  if (IZentrovaRunScreen* screen = ZvRunScreen::Get()) screen->ShowClearOutputButton(m_clearOutputButton);
  return existed;
}

void CZentrova::LoadSlots() {
  CPrivateProfile p(m_settingsPath, false);
  p.SetSection(QStringLiteral("System"));
  int count = p.GetInt(QStringLiteral("Num Slots"), 30);
  if (count > kMaxSlots) {
    m_slotClampNote = QString::asprintf("Num Slots = %d is above the limit; %d slots built", count, kMaxSlots);
    count = kMaxSlots;
  }
  for (int n = 1; n <= count; ++n) {
    p.SetSection(QString::asprintf("Slot %d", n));
    auto* slot = new CSlot;
    slot->m_name = p.GetString(QStringLiteral("Slot Name"), QString());
    if (slot->m_name.isEmpty()) slot->m_name = QString::asprintf("Slot %d", n);
    slot->m_detectJams = p.GetBool(QStringLiteral("Detect Jams"), false);
    slot->m_detectPhantoms = p.GetBool(QStringLiteral("Detect Phantoms"), false);
    slot->m_shiftSensor = p.GetInt(QStringLiteral("Shift Sensor"), 0);
    slot->m_divertSensor = p.GetInt(QStringLiteral("Divert Sensor"), 0);
    slot->m_printSensor = p.GetInt(QStringLiteral("Print Sensor"), 0);
    slot->m_doneSensor = p.GetInt(QStringLiteral("Done Sensor"), 0);
    slot->m_removeSensor = p.GetInt(QStringLiteral("Remove Sensor"), 0);
    slot->m_verifyPrintedSensor = p.GetInt(QStringLiteral("Verify Printed Sensor"), 0);
    slot->m_verifyDivertedSensor = p.GetInt(QStringLiteral("Verify Diverted Sensor"), 0);
    slot->m_diverterId = p.GetInt(QStringLiteral("Diverter Id"), 0);
    slot->m_diverterDisplayId = p.GetInt(QStringLiteral("Diverter Display Id"), 0);
    slot->m_printerId = p.GetInt(QStringLiteral("Printer Id"), 0);
    slot->m_printerDisplayId = p.GetInt(QStringLiteral("Printer Display Id"), 0);
    slot->m_timingShare = 0;
    slot->m_jammed = false;
    m_slots.push_back(slot);
  }
}

bool CZentrova::SaveSlots() {
  // Every slot's keys in one replacement of the file: a stop of the program while the
  // slots are written leaves the previous file or the new one, never a mix of the two.
  QList<ZvProfile::KeyValue> keys;
  for (int n = 1; n <= GetSlotCount(); ++n) {
    const CSlot* s = m_slots[size_t(n - 1)];
    const QString section = QString::asprintf("Slot %d", n);
    auto add = [&keys, &section](const char* key, const QString& value) {
      keys.push_back({section, QString::fromLatin1(key), value});
    };
    auto number = [&add](const char* key, int value) { add(key, QString::number(value)); };
    add("Slot Name", s->m_name);
    number("Shift Sensor", s->m_shiftSensor);
    number("Detect Jams", s->m_detectJams ? 1 : 0);
    number("Detect Phantoms", s->m_detectPhantoms ? 1 : 0);
    number("Divert Sensor", s->m_divertSensor);
    number("Diverter Id", s->m_diverterId);
    number("Diverter Display Id", s->m_diverterDisplayId);
    number("Print Sensor", s->m_printSensor);
    number("Printer Id", s->m_printerId);
    number("Printer Display Id", s->m_printerDisplayId);
    number("Done Sensor", s->m_doneSensor);
    number("Remove Sensor", s->m_removeSensor);
    number("Verify Printed Sensor", s->m_verifyPrintedSensor);
    number("Verify Diverted Sensor", s->m_verifyDivertedSensor);
  }
  if (ZvProfile::WritePrivateProfileStrings(keys, m_settingsPath)) return true;
  ZvTracef(ZV_TRACE_ERROR, "Slot settings not written to \"%s\"", m_settingsPath.toUtf8().constData());
  return false;
}
