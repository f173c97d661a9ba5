#pragma once
// Values a new camera, a new tool or a new job starts with, from the camera and tool
// default sections of the settings file. Each loader sets its built-in defaults, reads
// each key, and sets a missing flag when a guard key is absent; the saver writes the
// keys a set flag stands for; a section is dirty when any flag is set.
#include <QString>

#include "SettingsTypes.h"

class CIniFile;

// [Camera.Default]: new USB and network area cameras.
class CCameraDefaults {
 public:
  void Load(CIniFile& ini);
  void Save(CIniFile& ini) const;
  bool IsDirty() const { return m_missingExposureUnit || m_missingOrientation || m_missingLed; }

  bool ExposureIsInMicroSeconds = false;
  int Exposure = 20;
  int FineExposureCutoff = 29;
  int Gain = 1;
  bool Companding = false;
  int VRefADC = 4;
  int Orientation = 0;          // 0..3
  int InternalImageSleep = 50;  // milliseconds, 0..500
  bool InternalTrigger = false;
  bool EnableLED = true;

  bool m_missingExposureUnit = false;
  bool m_missingOrientation = false;
  bool m_missingLed = false;
};

// [Camera.GigE.LS2K.Default]: new network 2K line-scan cameras.
class CLineScanDefaults {
 public:
  void Load(CIniFile& ini);
  void Save(CIniFile& ini) const;
  bool IsDirty() const { return m_missing; }

  int NumScanLines = 1800;
  int StartPixel = 0;  // 0-based (the file holds it 1-based)
  int ScanLineWidth = 2048;
  int Exposure = 10;
  int DistanceToSensor = 1;
  bool EnableHardwareCalibration = true;
  int EncoderMultplier = 1;
  bool InvertSensor = false;
  int StrobeDelay = 0;
  int StrobeLength = 0;
  int BlackWrap = 240;

  bool m_missing = false;
};

// [Camera.External.Default]: new external serial code readers.
class CExternalCameraDefaults {
 public:
  CExternalCameraDefaults();
  void Load(CIniFile& ini);
  void Save(CIniFile& ini) const;
  bool IsDirty() const { return m_missing; }

  QString PortName = QStringLiteral("COM1");
  int BaudRate = 115200;
  int DataBits = 8;
  int Parity = 0;
  int StopBits = 0;
  int Handshake = 0;
  char LineDelimiter = 10;
  QString TrimChars = QStringLiteral(" \r\n");
  QString FailCode;

  bool m_missing = false;
};

// Tool kinds, in the order of their sections.
enum class ZvToolKind { DataMatrix, OCR, Linear, AddressBlock, OMR, Blob, Logo, External };

// The section name of a tool kind ("Default.DataMatrix", ...).
QString ToolDefaultsSection(ZvToolKind kind);

// Own settings of one tool kind (the shared four keys plus the kind's fields).
class CToolKindDefaults {
 public:
  explicit CToolKindDefaults(ZvToolKind kind);
  virtual ~CToolKindDefaults() = default;
  void Load(CIniFile& ini);
  void Save(CIniFile& ini) const;
  virtual bool IsDirty() const { return m_missingFixedLength || m_missingDecodeTimeout; }
  ZvToolKind Kind() const { return m_kind; }
  QString Section() const { return ToolDefaultsSection(m_kind); }
  // True for the kinds whose whole set is written when "Tool.DecodeTimeout" is missing.
  bool HasDecodeTimeoutFlag() const;

  int DecodeTimeout = 50;
  bool OutlineRead = true;
  bool LogReads = true;
  bool FixedLengthReads = false;

  // DataMatrix, Linear, OCR, OMR, Blob
  bool CalculateDarkOnLight = false;
  bool DarkOnLight = true;
  bool ShowThresholdImage = false;
  // Linear
  int BarCodeType = 0;
  bool CheckChar = false;
  // OCR, AddressBlock, Logo
  int Threshold = 128;  // AddressBlock: 75
  int BlobMethod = 0;
  bool ShowBlobOutlines = false;
  int MinimumScore = 50;
  bool ShowCharImages = false;
  double BlobBoundingBoxMult = 0.15;
  double BlobCharSpacingMult = 0.66;
  double BlobCharHeightMult = 0.5;
  ZvColorRef OutlineColor = ZvColorRgb(35, 233, 233);  // OCR, fixed
  // AddressBlock
  int LineNumber = 1;
  int MaxIntraCharacterVerticalGap = 0;
  int MaxIntraCharacterHorizontalGap = 0;
  double MinScaleFactor = 0.8;
  double MaxScaleFactor = 1.5;
  double AspectRatioTolerance = 50.0;
  // OMR
  int Direction = 0;
  int MinHeight = 40;
  int MaxHeight = 60;
  int MinWidth = 1;
  int MaxWidth = 10;
  int Length = 260;
  double ErrorCenterFraction = 0.33;
  // Blob
  int MinBlobWidth = 5;
  int MaxBlobWidth = 25;
  int MinBlobHeight = 10;
  int MaxBlobHeight = 30;
  int MaxBlobSpace = 30;
  int MinBlobsPerLine = 5;
  int MaxBlobsPerLine = 100;
  int MinNumLines = 3;
  int MaxNumLines = 7;

  bool m_missingFixedLength = false;
  bool m_missingDecodeTimeout = false;

 private:
  ZvToolKind m_kind;
};

// Match, stop and rule settings every tool kind shares.
class CToolCommonDefaults {
 public:
  explicit CToolCommonDefaults(ZvToolKind kind);
  virtual ~CToolCommonDefaults() = default;
  void Load(CIniFile& ini);
  void Save(CIniFile& ini) const;
  virtual bool IsDirty() const { return m_missingMask || m_missingCommon; }
  ZvToolKind Kind() const { return m_kind; }

  QString Mask;
  bool HasMask = true;  // every kind but AddressBlock
  int ForceSequential = 0;
  int SequentialAdder = 0;
  int AllowEmptySlots = 0;
  int DivertMultiFeeds = 0;
  int MaxMultiFeeds = 3;
  int MisreadStopCount = 0;
  int MismatchStops = 0;
  int MisreadsPass = 0;
  int RuleIndex = 0;
  QString RuleValue;

  bool m_missingMask = false;
  bool m_missingCommon = false;

 private:
  ZvToolKind m_kind;
};

// [Default.MasterToolProperties]: key-field settings of a new job.
class CMasterToolDefaults {
 public:
  void Load(CIniFile& ini);
  void Save(CIniFile& ini) const;
  bool IsDirty() const { return m_missing; }

  int KeyFieldNum = 1;
  QString KeyFieldMask;
  bool CheckDups = false;
  bool StopOnDups = false;
  bool StopOnInvalidRecord = false;

  bool m_missing = false;
};
