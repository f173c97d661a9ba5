#pragma once
// The contents of the main settings file ZentrovaSettings.cfg, one object per section.
//
// Loading sets each section's built-in defaults, reads every key over them and marks a
// section when one of its guard keys is absent. Saving at exit writes only the keys of
// marked sections, into the file read again, so comments, unknown lines and changes
// made while the program ran are kept, and the file grows to its full set of keys.
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

#include "CameraToolDefaults.h"
#include "DataFileLimits.h"
#include "FileDataTypeSettings.h"
#include "ResultsSettings.h"
#include "SettingsTypes.h"

class CIniFile;

// [System] with the [Database] extension list, and the program-wide data-file limits.
class CSystemSettings {
 public:
  // messages receives a line for every data-file limit that had to be clamped.
  void Load(CIniFile& ini, QStringList* messages = nullptr);
  void Save(CIniFile& ini) const;
  bool IsDirty() const {
    return m_missingDecodeOnToolUpdate || m_missingMaxCameras || m_missingDatabase || m_missingSequentialRecordMode ||
           m_missingReplacementCharacter || m_missingLastOperatorLogin;
  }

  bool ThrottleInternalDecodes = true;
  bool LoadLastJob = true;
  bool DecodeOnToolUpdate = true;
  bool FlushLogFileWrites = false;
  int MaxCameras = 6;
  bool LocalDataFile = true;  // from Settings.ini [File] Location
  QString DatabaseExtensionsText;
  bool SequentialRecordMode = false;
  bool LastOperatorLogin = false;
  int DecodeThreads = 1;

  bool m_missingDecodeOnToolUpdate = false;
  bool m_missingMaxCameras = false;
  bool m_missingDatabase = false;
  bool m_missingSequentialRecordMode = false;
  bool m_missingReplacementCharacter = false;
  bool m_missingLastOperatorLogin = false;
};

// [UI]
class CUiSettings {
 public:
  CUiSettings();
  void Load(CIniFile& ini);
  void Save(CIniFile& ini) const;
  bool IsDirty() const { return m_missingLogMaxNumEntries; }
  // Entry number - 1 of the camera log-colour list for 1 <= number <= length, else the first.
  ZvColorRef GetCameraLogColor(int cameraNumber) const;

  struct ColorPair {
    ZvColorRef text;
    ZvColorRef background;
  };
  // Log line colours for types 3, 2 and 1 (fixed).
  ColorPair LogColors[3];
  int LogMaxNumEntries = 5000;
  int CycleLayout = 13;
  ZvColorRef DrawColors[6];  // fixed drawing colours of camera views and tool dialogs
  bool SaveLoadWindowPos = true;
  bool HideIntensitiesOnRun = true;
  int InitialTab = 1;
  int CameraViewToolResultWidth = 128;
  std::vector<ZvColorRef> CameraLogColors;

  bool m_missingLogMaxNumEntries = false;
};

// [Health]: the health meter of the run screen.
class CHealthSettings {
 public:
  struct MeterSection {
    int upperPercent;
    ZvColorRef color;
    bool operator==(const MeterSection& o) const = default;
  };
  void Load(CIniFile& ini);
  void Save(CIniFile& ini) const;
  bool IsDirty() const { return m_missing; }

  std::vector<MeterSection> Sections;
  bool ShowItemNumbers = false;
  bool m_missing = false;
};

class CVersionNumber {
 public:
  CVersionNumber() = default;
  CVersionNumber(int a, int b, int c, int d) : major(a), minor(b), build(c), revision(d) {}
  // -1, 0 or 1: major, then minor, build and revision; the first difference decides.
  int Compare(const CVersionNumber& other) const;
  QString ToString() const { return QStringLiteral("%1.%2.%3.%4").arg(major).arg(minor).arg(build).arg(revision); }
  bool operator==(const CVersionNumber& o) const = default;

  int major = 0;
  int minor = 0;
  int build = 0;
  int revision = 0;
};

// [Versions]: oldest accepted versions; never written.
class CVersionSettings {
 public:
  CVersionSettings();
  void Load(CIniFile& ini);

  CVersionNumber CameraDriver;
  CVersionNumber CameraFirmware;
  CVersionNumber GigECameraFirmware;
  CVersionNumber DecodingLibrary;
  CVersionNumber IOController;
};

// [Default.DataFileSettings]: data-file columns of a new job. Written at every save.
class CDataFileColumnDefaults {
 public:
  CDataFileColumnDefaults();
  void Load(CIniFile& ini);
  void Save(CIniFile& ini) const;

  int FieldNum[4];
  QString FieldName[4];
  bool FirstRecHasFieldNames = false;
};

// [ImageSave]: the background image saver.
class CImageSaveSettings {
 public:
  void Load(CIniFile& ini);
  void Save(CIniFile& ini) const;
  bool IsDirty() const { return m_missing; }

  int FileCount = 1000;
  bool DecodeResultInFileName = true;
  int JPEGQuality = 100;
  bool m_missing = false;
};

class CSettings {
 public:
  CSettings();

  // Paths of the settings file (written at exit) and of Settings.ini (one key read).
  void SetPaths(const QString& settingsPath, const QString& lineSettingsPath);
  const QString& SettingsPath() const { return m_settingsPath; }

  // Fills every section from a loaded settings file, then reads [File] Location of
  // Settings.ini.
  void Load(CIniFile& ini);
  // At exit: when any section is marked, reads the settings file again, lets every
  // section write what it lacked and saves it. Returns 0 when nothing had to be written
  // or the save succeeded, 1 when the file could not be written (the previous file is
  // kept); why then says what went wrong when given.
  int SaveIfDirty(QString* why = nullptr);
  bool IsDirty() const;

  // Lines about clamped or refused values found by the last Load (start-up logs them as
  // warnings).
  const QStringList& LoadMessages() const { return m_loadMessages; }

  // The built-in default text of the settings file, byte for byte.
  static QByteArray DefaultText();

  CToolKindDefaults& KindDefaults(ZvToolKind kind) { return *m_kindDefaults[size_t(kind)]; }
  CToolCommonDefaults& CommonDefaults(ZvToolKind kind) { return *m_commonDefaults[size_t(kind)]; }

  CSystemSettings System;
  CCameraDefaults CameraDefaults;
  CLineScanDefaults LineScanDefaults;
  CExternalCameraDefaults ExternalCameraDefaults;
  CUiSettings UI;
  std::vector<std::unique_ptr<CToolKindDefaults>> m_kindDefaults;      // by ZvToolKind
  std::vector<std::unique_ptr<CToolCommonDefaults>> m_commonDefaults;  // by ZvToolKind
  CMasterToolDefaults MasterToolDefaults;
  CDataFileColumnDefaults DataFileColumns;
  CVersionSettings Versions;
  CSerialResultsSettings SerialResults;
  CTcpResultsSettings TcpResults;
  CFileDataTypeSettings FileDataTypes;
  CImageSaveSettings ImageSave;
  CHealthSettings Health;

 private:
  QString m_settingsPath;
  QString m_lineSettingsPath;
  QStringList m_loadMessages;
};
