#include "Settings.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>

#include "DebugOutput.h"
#include "DefaultSettingsText.h"
#include "IniFile.h"
#include "StringTable.h"
#include "TextUtil.h"

namespace {

const QString kSystem = QStringLiteral("System");
const QString kDatabase = QStringLiteral("Database");
const QString kUI = QStringLiteral("UI");
const QString kHealth = QStringLiteral("Health");
const QString kImageSave = QStringLiteral("ImageSave");
const QString kVersions = QStringLiteral("Versions");
const QString kColumns = QStringLiteral("Default.DataFileSettings");

constexpr int kDatabaseExtensionsId = 40086;

QString L(const char* s) { return QString::fromLatin1(s); }

QString StringTableText(int id) {
  QString text;
  LoadResString(text, id);
  return text;
}

std::vector<CDatabaseExtension> BuiltInDatabaseExtensions() {
  return {
      {L("mdb"), L("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=%s;"), CDatabaseExtension::FullPath,
       CDatabaseExtension::FirstTable, CDatabaseExtension::SelectDefaultTable},
      {L("dbf"), L("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=%s; Extended Properties = dBase 5.0;"),
       CDatabaseExtension::Directory, CDatabaseExtension::TableFileNameOnly, CDatabaseExtension::SelectDefaultTable},
  };
}

// Reads one data-file limit, clamped to what the record index can hold (its lengths and
// counts are 16-bit) and to at least the minimum; a clamped value is reported.
void ReadLimit(CIniFile& ini, const char* key, int minimum, int& limit, QStringList* messages) {
  int v = limit;
  if (ini.GetInt(kSystem, L(key), v) != 0) return;
  const int clamped = std::clamp(v, minimum, int(CDataFileLimits::kIndexMax));
  if (clamped != v) {
    const QString line = QStringLiteral("[System] %1=%2 is outside %3..%4; %5 is used.")
                             .arg(L(key)).arg(v).arg(minimum).arg(CDataFileLimits::kIndexMax).arg(clamped);
    if (messages) messages->append(line);
    ZvDebug::Output(line + u'\n');
  }
  limit = clamped;
}

}  // namespace

CDataFileLimits& DataFileLimits() {
  static CDataFileLimits limits;
  return limits;
}

int& DatabaseCursorType() {
  static int type = 2;
  return type;
}

std::vector<CDatabaseExtension>& DatabaseExtensions() {
  static std::vector<CDatabaseExtension> list;
  return list;
}

CSerialConfig DecodeSerialConfig(const QString& text, bool sAlsoXonXoff) {
  CSerialConfig c;
  const QStringList t = text.split(u',');
  auto token = [&](int i) { return i < t.size() ? t[i] : QString(); };

  // Baud: the leading number of the first token.
  const QString baud = token(0).trimmed();
  long long v = 0;
  for (int i = 0; i < baud.size() && baud[i].isDigit() && v < 100000000; ++i) v = v * 10 + baud[i].digitValue();
  c.baudRate = v <= 0 ? 300 : int(v);

  const int bits = StrToIntDefault(token(1).trimmed(), 8);
  c.dataBits = (bits == 5 || bits == 6 || bits == 7) ? bits : 8;

  const QString parity = token(2).trimmed().toLower();
  c.parity = parity.startsWith(u'o') ? 1 : parity.startsWith(u'e') ? 2 : parity.startsWith(u'm') ? 3
           : parity.startsWith(u's') ? 4 : 0;

  bool ok = false;
  const double stop = token(3).trimmed().toDouble(&ok);
  c.stopBits = !ok ? 0 : stop == 1.5 ? 1 : stop == 2.0 ? 2 : 0;

  const QString hs = token(4).trimmed().toLower();
  c.handshake = hs.startsWith(u'x') || (sAlsoXonXoff && hs.startsWith(u's')) ? 2 : hs.startsWith(u'h') ? 1 : 0;
  return c;
}

// ---------------------------------------------------------------------------------------
// [System] and [Database]

void CSystemSettings::Load(CIniFile& ini, QStringList* messages) {
  *this = CSystemSettings();
  ini.GetBool(kSystem, L("ThrottleInternalDecodes"), ThrottleInternalDecodes);
  ini.GetBool(kSystem, L("LoadLastJob"), LoadLastJob);
  if (ini.GetBool(kSystem, L("DecodeOnToolUpdate"), DecodeOnToolUpdate) == 2) m_missingDecodeOnToolUpdate = true;
  ini.GetBool(kSystem, L("FlushLogFileWrites"), FlushLogFileWrites);
  if (ini.GetInt(kSystem, L("MaxCameras"), MaxCameras) == 2) m_missingMaxCameras = true;
  if (ini.GetBool(kSystem, L("SequentialRecordMode"), SequentialRecordMode) == 2) m_missingSequentialRecordMode = true;

  CDataFileLimits& limits = DataFileLimits();
  limits = CDataFileLimits();
  char16_t replacement = limits.ReplacementCharacter;
  if (GetIniCharCode(ini, kSystem, L("File.ReplacementCharacter"), replacement) == 2)
    m_missingReplacementCharacter = true;
  limits.ReplacementCharacter = replacement;
  ReadLimit(ini, "File.MaximumRecordSize", 1, limits.MaximumRecordSize, messages);
  ReadLimit(ini, "File.MaximumFieldSize", 1, limits.MaximumFieldSize, messages);
  ReadLimit(ini, "File.FormatCheckSize", 1, limits.FormatCheckSize, messages);
  ReadLimit(ini, "File.MaximumNumFields", 1, limits.MaximumNumFields, messages);

  ini.GetInt(kSystem, L("Decode.Threads"), DecodeThreads);
  if (ini.GetBool(kSystem, L("LastOperatorLogin"), LastOperatorLogin) == 2) m_missingLastOperatorLogin = true;

  // [Database]
  std::vector<CDatabaseExtension>& extensions = DatabaseExtensions();
  extensions.clear();
  DatabaseExtensionsText = StringTableText(kDatabaseExtensionsId);
  if (GetIniStringOrResource(ini, kDatabase, L("Extensions"), DatabaseExtensionsText) == 2) {
    m_missingDatabase = true;
    extensions = BuiltInDatabaseExtensions();
  } else {
    for (int n = 1;; ++n) {
      CDatabaseExtension e;
      if (GetIniStringOrResource(ini, kDatabase, QStringLiteral("Database.%1.Extension").arg(n), e.extension) != 0) break;
      GetIniStringOrResource(ini, kDatabase, QStringLiteral("Database.%1.ConnectString").arg(n), e.connectString);
      QString v;
      ini.GetString(kDatabase, QStringLiteral("Database.%1.ConnectReplacement").arg(n), v);
      e.connectReplacement = v.startsWith(u'1') ? CDatabaseExtension::FullPath
                           : v.startsWith(u'2') ? CDatabaseExtension::Directory
                           : v.startsWith(u'3') ? CDatabaseExtension::FileNameAndExtension
                           : v.startsWith(u'4') ? CDatabaseExtension::FileNameOnly
                                                : CDatabaseExtension::NoReplacement;
      v.clear();
      ini.GetString(kDatabase, QStringLiteral("Database.%1.DefaultTable").arg(n), v);
      e.defaultTable = v.startsWith(u'1')   ? CDatabaseExtension::FirstTable
                       : v.startsWith(u'2') ? CDatabaseExtension::TableFileNameAndExtension
                                            : CDatabaseExtension::TableFileNameOnly;
      v.clear();
      ini.GetString(kDatabase, QStringLiteral("Database.%1.DefaultSelect").arg(n), v);
      e.defaultSelect = v.startsWith(u'1') ? CDatabaseExtension::SelectStatement : CDatabaseExtension::SelectDefaultTable;
      extensions.push_back(e);
    }
  }
  int cursor = 0;
  if (ini.GetInt(kDatabase, L("CursorType"), cursor) == 0) DatabaseCursorType() = cursor;
}

void CSystemSettings::Save(CIniFile& ini) const {
  if (m_missingDecodeOnToolUpdate) ini.SetString(kSystem, L("DecodeOnToolUpdate"), L("1"));
  if (m_missingMaxCameras) ini.SetString(kSystem, L("MaxCameras"), L("6"));
  if (m_missingSequentialRecordMode) ini.SetString(kSystem, L("SequentialRecordMode"), L("0"));
  if (m_missingReplacementCharacter) {
    const CDataFileLimits& limits = DataFileLimits();
    ini.SetString(kSystem, L("File.ReplacementCharacter"), L("0x20"));
    ini.SetInt(kSystem, L("File.MaximumRecordSize"), limits.MaximumRecordSize);
    ini.SetInt(kSystem, L("File.MaximumFieldSize"), limits.MaximumFieldSize);
    ini.SetInt(kSystem, L("File.FormatCheckSize"), limits.FormatCheckSize);
    ini.SetInt(kSystem, L("File.MaximumNumFields"), limits.MaximumNumFields);
  }
  if (m_missingLastOperatorLogin) ini.SetString(kSystem, L("LastOperatorLogin"), L("0"));
  if (m_missingDatabase) {
    static const char* const kReplacement = " (1-FullPath, 2-Directory, 3-FileNameAndExtension, 4-FileNameOnly, 5-None)";
    static const char* const kTable = " (1-FirstTable, 2-FileNameAndExtension, 3-FileNameOnly)";
    ini.SetString(kDatabase, L("Extensions"), QStringLiteral("USES_STRING_TABLE:%1").arg(kDatabaseExtensionsId));
    const auto builtIn = BuiltInDatabaseExtensions();
    for (int n = 1; n <= 2; ++n) {
      const CDatabaseExtension& e = builtIn[size_t(n - 1)];
      ini.SetString(kDatabase, QStringLiteral("Database.%1.Extension").arg(n), e.extension);
      ini.SetString(kDatabase, QStringLiteral("Database.%1.ConnectString").arg(n), e.connectString);
      ini.SetString(kDatabase, QStringLiteral("Database.%1.ConnectReplacement").arg(n),
                    QString::number(e.connectReplacement + 1) + L(kReplacement));
      ini.SetString(kDatabase, QStringLiteral("Database.%1.DefaultTable").arg(n),
                    QString::number(e.defaultTable + 1) + L(kTable));
      ini.SetString(kDatabase, QStringLiteral("Database.%1.DefaultSelect").arg(n),
                    QString::number(e.defaultSelect + 1) + L(" (1-Select, 2-DefaultTable)"));
    }
  }
}

// ---------------------------------------------------------------------------------------
// [UI]

CUiSettings::CUiSettings()
    : LogColors{{ZvColorRgb(0, 0, 0), ZvColorRgb(255, 164, 164)}, {ZvColorRgb(0, 0, 0), ZvColorRgb(185, 185, 255)},
                {ZvColorRgb(0, 0, 0), ZvColorRgb(128, 232, 128)}},
      DrawColors{ZvColorRgb(0, 0, 192), ZvColorRgb(0, 204, 255), ZvColorRgb(204, 51, 204),
                 ZvColorRgb(0, 204, 0), ZvColorRgb(255, 0, 0),   ZvColorRgb(255, 255, 0)},
      CameraLogColors{ZvColorRgb(204, 153, 255)} {}

void CUiSettings::Load(CIniFile& ini) {
  *this = CUiSettings();
  std::vector<ZvColorRef> colors;
  for (int n = 1;; ++n) {
    // An entry that is there but is no colour keeps the first default colour.
    ZvColorRef c = ZvColorRgb(204, 153, 255);
    if (ini.GetColor(kUI, QStringLiteral("Camera.%1.LogColor").arg(n), c) != 0) break;
    colors.push_back(c);
  }
  if (!colors.empty()) CameraLogColors = colors;
  ini.GetBool(kUI, L("SaveLoadWindowPos"), SaveLoadWindowPos);
  ini.GetBool(kUI, L("HideIntensitiesOnRun"), HideIntensitiesOnRun);
  GetIniIntInRange(ini, kUI, L("InitialTab"), 1, 3, InitialTab);
  ini.GetInt(kUI, L("CameraView.Tool.ResultWidth"), CameraViewToolResultWidth);
  if (ini.GetInt(kUI, L("Log.MaxNumEntries"), LogMaxNumEntries) == 2) m_missingLogMaxNumEntries = true;
  ini.GetInt(kUI, L("CycleLayout"), CycleLayout);
}

void CUiSettings::Save(CIniFile& ini) const {
  if (m_missingLogMaxNumEntries) ini.SetString(kUI, L("Log.MaxNumEntries"), L("5000"));
}

ZvColorRef CUiSettings::GetCameraLogColor(int cameraNumber) const {
  if (cameraNumber >= 1 && size_t(cameraNumber) <= CameraLogColors.size()) return CameraLogColors[size_t(cameraNumber - 1)];
  return CameraLogColors.front();
}

// ---------------------------------------------------------------------------------------
// [Health]

void CHealthSettings::Load(CIniFile& ini) {
  *this = CHealthSettings();
  static const ZvColorRef kByPosition[] = {ZvColorRgb(239, 39, 89), ZvColorRgb(230, 115, 0), ZvColorRgb(0, 166, 83)};
  for (int n = 1;; ++n) {
    QString value;
    const int r = ini.GetString(kHealth, QStringLiteral("Meter.Section.%1").arg(n), value);
    if (r != 0) {
      if (n == 1 && r == 2) m_missing = true;
      break;
    }
    const QStringList t = value.split(u',');
    int bound = 0;
    if (CIniFile::ConvertInt(t[0], bound) != 0) bound = 0;
    ZvColorRef color = n <= 3 ? kByPosition[n - 1] : ZvColorRgb(0, 0, 255);
    if (t.size() >= 4) {
      int rgb[3] = {0, 0, 0};
      for (int i = 0; i < 3; ++i)
        if (CIniFile::ConvertInt(t[i + 1].trimmed(), rgb[i]) != 0) rgb[i] = 0;
      color = ZvColorRgb(rgb[0], rgb[1], rgb[2]);
    }
    Sections.push_back({bound, color});
  }
  ini.GetBool(kHealth, L("ShowItemNumbers"), ShowItemNumbers);
  if (Sections.empty()) Sections = {{70, kByPosition[0]}, {85, kByPosition[1]}, {100, kByPosition[2]}};
}

void CHealthSettings::Save(CIniFile& ini) const {
  if (!m_missing) return;
  ini.SetString(kHealth, L("Meter.Section.1"), L("70"));
  ini.SetString(kHealth, L("Meter.Section.2"), L("85"));
  ini.SetString(kHealth, L("Meter.Section.3"), L("100"));
}

// ---------------------------------------------------------------------------------------
// [Versions]

int CVersionNumber::Compare(const CVersionNumber& o) const {
  const int a[4] = {major, minor, build, revision};
  const int b[4] = {o.major, o.minor, o.build, o.revision};
  for (int i = 0; i < 4; ++i)
    if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
  return 0;
}

CVersionSettings::CVersionSettings()
    : CameraDriver(4, 0, 0, 0),
      CameraFirmware(4, 0, 1, 0),
      GigECameraFirmware(1, 0, 0, 0),
      DecodingLibrary(6, 0, 0, 117),
      IOController(1, 0, 0, 9) {}

void CVersionSettings::Load(CIniFile& ini) {
  *this = CVersionSettings();
  auto read = [&](const char* key, CVersionNumber& v) {
    CIniKeyTokens t(ini, kVersions, L(key), u'.');
    t.GetNextInt(v.major);
    t.GetNextInt(v.minor);
    t.GetNextInt(v.build);
    t.GetNextInt(v.revision);
  };
  read("CameraDriver", CameraDriver);
  read("CameraFirmware", CameraFirmware);
  read("GigECameraFirmware", GigECameraFirmware);
  read("DecodingLibrary", DecodingLibrary);
  read("IOController", IOController);
}

// ---------------------------------------------------------------------------------------
// [Default.DataFileSettings]

CDataFileColumnDefaults::CDataFileColumnDefaults() {
  for (int i = 0; i < 4; ++i) {
    FieldNum[i] = i + 1;
    FieldName[i] = QStringLiteral("Field %1").arg(i + 1);
  }
}

void CDataFileColumnDefaults::Load(CIniFile& ini) {
  *this = CDataFileColumnDefaults();
  for (int i = 0; i < 4; ++i) {
    ini.GetInt(kColumns, QStringLiteral("FieldNum.%1").arg(i), FieldNum[i]);
    ini.GetString(kColumns, QStringLiteral("FieldName.%1").arg(i), FieldName[i]);
  }
  ini.GetBool(kColumns, L("FirstRecHasFieldNames"), FirstRecHasFieldNames);
}

void CDataFileColumnDefaults::Save(CIniFile& ini) const {
  for (int i = 0; i < 4; ++i) {
    ini.SetInt(kColumns, QStringLiteral("FieldNum.%1").arg(i), FieldNum[i]);
    ini.SetString(kColumns, QStringLiteral("FieldName.%1").arg(i), FieldName[i]);
  }
  ini.SetBool(kColumns, L("FirstRecHasFieldNames"), FirstRecHasFieldNames);
}

// ---------------------------------------------------------------------------------------
// [ImageSave]

void CImageSaveSettings::Load(CIniFile& ini) {
  *this = CImageSaveSettings();
  if (ini.GetInt(kImageSave, L("FileCount"), FileCount) == 2) m_missing = true;
  ini.GetBool(kImageSave, L("DecodeResultInFileName"), DecodeResultInFileName);
  ini.GetInt(kImageSave, L("JPEGQuality"), JPEGQuality);
}

void CImageSaveSettings::Save(CIniFile& ini) const {
  if (!m_missing) return;
  ini.SetString(kImageSave, L("FileCount"), L("1000"));
  ini.SetString(kImageSave, L("DecodeResultInFileName"), L("1"));
  ini.SetString(kImageSave, L("JPEGQuality"), L("100"));
}

// ---------------------------------------------------------------------------------------
// CSettings

namespace {
// Orders of the tool sections in the load and save procedures.
constexpr ZvToolKind kKindLoadOrder[] = {ZvToolKind::DataMatrix, ZvToolKind::OCR, ZvToolKind::Linear,
                                         ZvToolKind::AddressBlock, ZvToolKind::OMR, ZvToolKind::Blob,
                                         ZvToolKind::Logo, ZvToolKind::External};
constexpr ZvToolKind kKindSaveOrder[] = {ZvToolKind::OCR, ZvToolKind::DataMatrix, ZvToolKind::Linear,
                                         ZvToolKind::AddressBlock, ZvToolKind::OMR, ZvToolKind::Blob,
                                         ZvToolKind::Logo, ZvToolKind::External};
constexpr ZvToolKind kCommonOrder[] = {ZvToolKind::DataMatrix, ZvToolKind::Linear, ZvToolKind::OCR,
                                       ZvToolKind::AddressBlock, ZvToolKind::OMR, ZvToolKind::Blob,
                                       ZvToolKind::Logo, ZvToolKind::External};
}  // namespace

CSettings::CSettings() {
  for (int k = 0; k < 8; ++k) {
    m_kindDefaults.push_back(std::make_unique<CToolKindDefaults>(ZvToolKind(k)));
    m_commonDefaults.push_back(std::make_unique<CToolCommonDefaults>(ZvToolKind(k)));
  }
}

void CSettings::SetPaths(const QString& settingsPath, const QString& lineSettingsPath) {
  m_settingsPath = settingsPath;
  m_lineSettingsPath = lineSettingsPath;
}

void CSettings::Load(CIniFile& ini) {
  m_loadMessages.clear();
  if (ini.GetErrorFlag() && QFileInfo::exists(ini.GetPath())) {
    // Every section then keeps its defaults and is marked; the save at exit reads the
    // file again and leaves it alone while it still cannot be read.
    const QString line = QStringLiteral("Settings file \"%1\" %2; the built-in settings are used and the file is not changed.")
                             .arg(ini.GetPath(), ini.GetErrorText());
    m_loadMessages.append(line);
    ZvDebug::Output(line + u'\n');
  }
  System.Load(ini, &m_loadMessages);
  CameraDefaults.Load(ini);
  LineScanDefaults.Load(ini);
  ExternalCameraDefaults.Load(ini);
  UI.Load(ini);
  for (ZvToolKind k : kKindLoadOrder) KindDefaults(k).Load(ini);
  for (ZvToolKind k : kCommonOrder) CommonDefaults(k).Load(ini);
  MasterToolDefaults.Load(ini);
  Versions.Load(ini);
  SerialResults.Load(ini);
  TcpResults.Load(ini);
  FileDataTypes.Load(ini, &m_loadMessages);
  DataFileColumns.Load(ini);
  ImageSave.Load(ini);
  Health.Load(ini);

  // Where the tracking engine takes its records from: 0 (or no readable value) is the
  // local data file.
  CIniFile line(m_lineSettingsPath);
  line.Load();
  int location = 0;
  System.LocalDataFile = GetIniIntInRange(line, L("File"), L("Location"), 0, 2, location) != 0 || location == 0;
}

bool CSettings::IsDirty() const {
  if (System.IsDirty() || CameraDefaults.IsDirty() || LineScanDefaults.IsDirty() || ExternalCameraDefaults.IsDirty() ||
      UI.IsDirty() || MasterToolDefaults.IsDirty() || SerialResults.IsDirty() || TcpResults.IsDirty() ||
      FileDataTypes.IsDirty() || ImageSave.IsDirty() || Health.IsDirty())
    return true;
  for (const auto& k : m_kindDefaults)
    if (k->IsDirty()) return true;
  for (const auto& c : m_commonDefaults)
    if (c->IsDirty()) return true;
  return false;
}

int CSettings::SaveIfDirty(QString* why) {
  if (!IsDirty()) return 0;
  CIniFile ini(m_settingsPath);
  if (QFileInfo::exists(m_settingsPath) && ini.Load() != 0) {
    // A file that is there but cannot be read is left alone rather than replaced by
    // the few keys the sections would write.
    ZvDebug::Output(QStringLiteral("Settings file \"%1\" could not be read (%2); not saved.\n")
                        .arg(m_settingsPath, ini.GetErrorText()));
    if (why) *why = QStringLiteral("could not be read (%1)").arg(ini.GetErrorText());
    return 1;
  }
  System.Save(ini);
  UI.Save(ini);
  for (ZvToolKind k : kKindSaveOrder) KindDefaults(k).Save(ini);
  for (ZvToolKind k : kCommonOrder) CommonDefaults(k).Save(ini);
  MasterToolDefaults.Save(ini);
  CameraDefaults.Save(ini);
  LineScanDefaults.Save(ini);
  ExternalCameraDefaults.Save(ini);
  SerialResults.Save(ini);
  TcpResults.Save(ini);
  FileDataTypes.Save(ini);
  DataFileColumns.Save(ini);
  ImageSave.Save(ini);
  Health.Save(ini);
  if (ini.Save() != 0 || ini.GetErrorFlag()) {
    ZvDebug::Output(QStringLiteral("Settings file \"%1\" %2; not saved.\n").arg(m_settingsPath, ini.GetErrorText()));
    if (why) *why = ini.GetErrorText();
    return 1;
  }
  return 0;
}

QByteArray CSettings::DefaultText() { return GetDefaultSettingsText(); }
