#include "CameraToolDefaults.h"

#include "IniFile.h"

namespace {

const QString kCamera = QStringLiteral("Camera.Default");
const QString kLineScan = QStringLiteral("Camera.GigE.LS2K.Default");
const QString kExternal = QStringLiteral("Camera.External.Default");
const QString kMaster = QStringLiteral("Default.MasterToolProperties");

const char* const kOrientationText = "0 (0-0 degrees, 1-90, 2-180, 3-270)";
const char* const kBarCodeTypeText =
    "0 (0-3of9, 1-128, 2-ITF, 3-Codabar, 4-BC412, 5-UPCA, 6-UPCE, 7-EAN8, 8-EAN13, 9-Pharma Standard, "
    "10-Pharma Wide, 11-Pharma Comp, 12-Postnet, 13-Planet, 14-IMB, 15-Code93)";
const char* const kDirectionText = "0 (0-Top to bottom, 1-Left to right, 2-Bottom to top, 3-Right to left)";

QString L(const char* s) { return QString::fromLatin1(s); }

}  // namespace

// ---------------------------------------------------------------------------------------
// [Camera.Default]

void CCameraDefaults::Load(CIniFile& ini) {
  *this = CCameraDefaults();
  if (ini.GetBool(kCamera, L("ExposureIsInMicroSeconds"), ExposureIsInMicroSeconds) == 2) m_missingExposureUnit = true;
  ini.GetInt(kCamera, L("Exposure"), Exposure);
  ini.GetInt(kCamera, L("FineExposureCutoff"), FineExposureCutoff);
  ini.GetInt(kCamera, L("Gain"), Gain);
  ini.GetBool(kCamera, L("Companding"), Companding);
  ini.GetInt(kCamera, L("VRefADC"), VRefADC);
  if (GetIniIntUpTo(ini, kCamera, L("Orientation"), 3, Orientation) != 0) m_missingOrientation = true;
  ini.GetInt(kCamera, L("InternalImageSleep"), InternalImageSleep);
  if (InternalImageSleep < 0 || InternalImageSleep > 500) InternalImageSleep = 50;
  ini.GetBool(kCamera, L("InternalTrigger"), InternalTrigger);
  if (ini.GetBool(kCamera, L("EnableLED"), EnableLED) == 2) m_missingLed = true;
  // Older files hold the exposure in the camera's own units: convert it once.
  if (!ExposureIsInMicroSeconds) Exposure = int(Exposure * 28.5 + 1);
}

void CCameraDefaults::Save(CIniFile& ini) const {
  if (m_missingExposureUnit) {
    ini.SetString(kCamera, L("ExposureIsInMicroSeconds"), L("0"));
    ini.SetString(kCamera, L("Companding"), L("0"));
    ini.SetString(kCamera, L("VRefADC"), L("4"));
  }
  if (m_missingOrientation) ini.SetString(kCamera, L("Orientation"), L(kOrientationText));
  if (m_missingLed) ini.SetString(kCamera, L("EnableLED"), L("1"));
}

// ---------------------------------------------------------------------------------------
// [Camera.GigE.LS2K.Default]

void CLineScanDefaults::Load(CIniFile& ini) {
  *this = CLineScanDefaults();
  if (ini.GetInt(kLineScan, L("Image.NumScanLines"), NumScanLines) != 0) m_missing = true;
  int start = 1;
  ini.GetInt(kLineScan, L("Image.StartPixel"), start);
  StartPixel = start - 1;
  ini.GetInt(kLineScan, L("Image.ScanLineWidth"), ScanLineWidth);
  ini.GetInt(kLineScan, L("Exposure"), Exposure);
  ini.GetInt(kLineScan, L("DistanceToSensor"), DistanceToSensor);
  if (DistanceToSensor == 0) DistanceToSensor = 1;
  ini.GetBool(kLineScan, L("EnableHardwareCalibration"), EnableHardwareCalibration);
  ini.GetInt(kLineScan, L("EncoderMultplier"), EncoderMultplier);
  ini.GetBool(kLineScan, L("InvertSensor"), InvertSensor);
  ini.GetInt(kLineScan, L("StrobeDelay"), StrobeDelay);
  ini.GetInt(kLineScan, L("StrobeLength"), StrobeLength);
  ini.GetInt(kLineScan, L("BlackWrap"), BlackWrap);
}

void CLineScanDefaults::Save(CIniFile& ini) const {
  if (!m_missing) return;
  ini.SetInt(kLineScan, L("Exposure"), Exposure);
  ini.SetString(kLineScan, L("Image.NumScanLines"), L("1800"));
  ini.SetString(kLineScan, L("Image.StartPixel"), L("1"));
  ini.SetString(kLineScan, L("Image.ScanLineWidth"), L("2048"));
  ini.SetInt(kLineScan, L("DistanceToSensor"), DistanceToSensor);
  ini.SetBool(kLineScan, L("EnableHardwareCalibration"), EnableHardwareCalibration);
  ini.SetInt(kLineScan, L("EncoderMultplier"), EncoderMultplier);
  ini.SetBool(kLineScan, L("InvertSensor"), InvertSensor);
  ini.SetInt(kLineScan, L("StrobeDelay"), StrobeDelay);
  ini.SetInt(kLineScan, L("StrobeLength"), StrobeLength);
  ini.SetInt(kLineScan, L("BlackWrap"), BlackWrap);
}

// ---------------------------------------------------------------------------------------
// [Camera.External.Default]

CExternalCameraDefaults::CExternalCameraDefaults() {
  const CSerialConfig c = DecodeSerialConfig(L("115200,8,N,1,N"), true);
  BaudRate = c.baudRate;
  DataBits = c.dataBits;
  Parity = c.parity;
  StopBits = c.stopBits;
  Handshake = c.handshake;
}

void CExternalCameraDefaults::Load(CIniFile& ini) {
  *this = CExternalCameraDefaults();
  QString port;
  if (ini.GetString(kExternal, L("Serial.Port"), port) != 0) {
    // Without a port the section is taken as not set up: every value keeps its default.
    m_missing = true;
    return;
  }
  PortName = port;
  QString config = L("115200,8,N,1,N");
  ini.GetString(kExternal, L("Serial.Config"), config);
  const CSerialConfig c = DecodeSerialConfig(config, true);
  BaudRate = c.baudRate;
  DataBits = c.dataBits;
  Parity = c.parity;
  StopBits = c.stopBits;
  Handshake = c.handshake;
  int delimiter = 10;
  ini.GetInt(kExternal, L("Delimiter"), delimiter);
  LineDelimiter = char(delimiter & 0xFF);
  QString trim;
  CIniKeyTokens tokens(ini, kExternal, L("DataTrim"), u',');
  int code = 0;
  while (tokens.GetNextInt(code)) trim.append(QChar(ushort(code & 0xFF)));
  TrimChars = trim.isEmpty() ? L(" \r\n") : trim;
  ini.GetString(kExternal, L("FailCode"), FailCode);
}

void CExternalCameraDefaults::Save(CIniFile& ini) const {
  if (!m_missing) return;
  ini.SetString(kExternal, L("Serial.Port"), L("COM1"));
  ini.SetString(kExternal, L("Serial.Config"), L("115200,8,N,1,N"));
  ini.SetString(kExternal, L("Delimiter"), L("10"));
  ini.SetString(kExternal, L("DataTrim"), L("32,10,13"));
  ini.SetString(kExternal, L("FailCode"), QString());
}

// ---------------------------------------------------------------------------------------
// Tool kinds

QString ToolDefaultsSection(ZvToolKind kind) {
  switch (kind) {
    case ZvToolKind::DataMatrix: return L("Default.DataMatrix");
    case ZvToolKind::OCR: return L("Default.OCR");
    case ZvToolKind::Linear: return L("Default.Linear");
    case ZvToolKind::AddressBlock: return L("Default.AddressBlock");
    case ZvToolKind::OMR: return L("Default.OMR");
    case ZvToolKind::Blob: return L("Default.Blob");
    case ZvToolKind::Logo: return L("Default.Logo");
    case ZvToolKind::External: return L("Default.External");
  }
  return QString();
}

CToolKindDefaults::CToolKindDefaults(ZvToolKind kind) : m_kind(kind) {
  if (kind == ZvToolKind::AddressBlock) Threshold = 75;
}

bool CToolKindDefaults::HasDecodeTimeoutFlag() const {
  switch (m_kind) {
    case ZvToolKind::Linear:
    case ZvToolKind::AddressBlock:
    case ZvToolKind::OMR:
    case ZvToolKind::Blob:
    case ZvToolKind::Logo: return true;
    default: return false;
  }
}

void CToolKindDefaults::Load(CIniFile& ini) {
  *this = CToolKindDefaults(m_kind);
  const QString s = Section();
  if (ini.GetInt(s, L("Tool.DecodeTimeout"), DecodeTimeout) != 0 && HasDecodeTimeoutFlag())
    m_missingDecodeTimeout = true;
  ini.GetBool(s, L("Tool.OutlineRead"), OutlineRead);
  ini.GetBool(s, L("Tool.LogReads"), LogReads);
  if (ini.GetBool(s, L("Tool.FixedLengthReads"), FixedLengthReads) == 2) m_missingFixedLength = true;

  switch (m_kind) {
    case ZvToolKind::DataMatrix:
      ini.GetBool(s, L("CalculateDarkOnLight"), CalculateDarkOnLight);
      ini.GetBool(s, L("DarkOnLight"), DarkOnLight);
      ini.GetBool(s, L("ShowThresholdImage"), ShowThresholdImage);
      break;
    case ZvToolKind::Linear:
      GetIniIntUpTo(ini, s, L("BarCodeType"), 15, BarCodeType);
      ini.GetBool(s, L("CalculateDarkOnLight"), CalculateDarkOnLight);
      ini.GetBool(s, L("DarkOnLight"), DarkOnLight);
      ini.GetBool(s, L("CheckChar"), CheckChar);
      ini.GetBool(s, L("ShowThresholdImage"), ShowThresholdImage);
      break;
    case ZvToolKind::OCR:
      ini.GetInt(s, L("Threshold"), Threshold);
      GetIniIntUpTo(ini, s, L("BlobMethod"), 2, BlobMethod);
      ini.GetBool(s, L("ShowThresholdImage"), ShowThresholdImage);
      ini.GetBool(s, L("ShowBlobOutlines"), ShowBlobOutlines);
      ini.GetInt(s, L("MinimumScore"), MinimumScore);
      ini.GetBool(s, L("ShowCharImages"), ShowCharImages);
      ini.GetDouble(s, L("BlobBoundingBoxMult"), BlobBoundingBoxMult);
      ini.GetDouble(s, L("BlobCharSpacingMult"), BlobCharSpacingMult);
      ini.GetDouble(s, L("BlobCharHeightMult"), BlobCharHeightMult);
      break;
    case ZvToolKind::AddressBlock:
      ini.GetInt(s, L("LineNumber"), LineNumber);
      if (LineNumber <= 0) LineNumber = 1;
      ini.GetInt(s, L("MinimumScore"), MinimumScore);
      ini.GetInt(s, L("Threshold"), Threshold);
      ini.GetInt(s, L("MaxIntraCharacterVerticalGap"), MaxIntraCharacterVerticalGap);
      ini.GetInt(s, L("MaxIntraCharacterHorizontalGap"), MaxIntraCharacterHorizontalGap);
      ini.GetDouble(s, L("MinScaleFactor"), MinScaleFactor);
      ini.GetDouble(s, L("MaxScaleFactor"), MaxScaleFactor);
      ini.GetDouble(s, L("AspectRatioTolerance"), AspectRatioTolerance);
      break;
    case ZvToolKind::OMR: {
      ini.GetEnum(s, L("Direction"), 4, Direction);
      ini.GetInt(s, L("MinHeight"), MinHeight);
      ini.GetInt(s, L("MaxHeight"), MaxHeight);
      ini.GetInt(s, L("MinWidth"), MinWidth);
      ini.GetInt(s, L("MaxWidth"), MaxWidth);
      ini.GetInt(s, L("Length"), Length);
      int percent = 33;
      ini.GetInt(s, L("ErrorCenterPercent"), percent);
      ErrorCenterFraction = percent / 100.0;
      if (ErrorCenterFraction <= 0) ErrorCenterFraction = 0.33;
      ini.GetBool(s, L("ShowThresholdImage"), ShowThresholdImage);
      break;
    }
    case ZvToolKind::Blob:
      ini.GetInt(s, L("MinBlobWidth"), MinBlobWidth);
      ini.GetInt(s, L("MaxBlobWidth"), MaxBlobWidth);
      ini.GetInt(s, L("MinBlobHeight"), MinBlobHeight);
      ini.GetInt(s, L("MaxBlobHeight"), MaxBlobHeight);
      ini.GetInt(s, L("MaxBlobSpace"), MaxBlobSpace);
      ini.GetInt(s, L("MinBlobsPerLine"), MinBlobsPerLine);
      ini.GetInt(s, L("MaxBlobsPerLine"), MaxBlobsPerLine);
      ini.GetInt(s, L("MinNumLines"), MinNumLines);
      ini.GetInt(s, L("MaxNumLines"), MaxNumLines);
      ini.GetBool(s, L("ShowThresholdImage"), ShowThresholdImage);
      break;
    case ZvToolKind::Logo:
      ini.GetInt(s, L("MinimumScore"), MinimumScore);
      break;
    case ZvToolKind::External:
      break;
  }
}

void CToolKindDefaults::Save(CIniFile& ini) const {
  const QString s = Section();
  auto set = [&](const char* key, const char* value) { ini.SetString(s, L(key), L(value)); };
  bool writeFixedLength = m_missingFixedLength;
  if (m_missingDecodeTimeout) {
    set("Tool.DecodeTimeout", "50");
    set("Tool.OutlineRead", "1");
    set("Tool.LogReads", "1");
    switch (m_kind) {
      case ZvToolKind::Linear:
        set("BarCodeType", kBarCodeTypeText);
        set("CalculateDarkOnLight", "0");
        set("DarkOnLight", "1");
        set("CheckChar", "0");
        set("ShowThresholdImage", "0");
        break;
      case ZvToolKind::AddressBlock:
        set("LineNumber", "1");
        set("MinimumScore", "50");
        ini.SetInt(s, L("Threshold"), Threshold);
        set("MaxIntraCharacterVerticalGap", "0");
        set("MaxIntraCharacterHorizontalGap", "0");
        set("MinScaleFactor", "0.800000");
        set("MaxScaleFactor", "1.500000");
        set("AspectRatioTolerance", "50.000000");
        break;
      case ZvToolKind::OMR:
        set("Direction", kDirectionText);
        set("MinHeight", "40");
        set("MaxHeight", "60");
        set("MinWidth", "1");
        set("MaxWidth", "10");
        set("Length", "230");
        set("ShowThresholdImage", "0");
        break;
      case ZvToolKind::Blob:
        set("MinBlobWidth", "5");
        set("MaxBlobWidth", "25");
        set("MinBlobHeight", "10");
        set("MaxBlobHeight", "30");
        set("MaxBlobSpace", "30");
        set("MinBlobsPerLine", "5");
        set("MaxBlobsPerLine", "100");
        set("MinNumLines", "3");
        set("MaxNumLines", "7");
        set("ShowThresholdImage", "0");
        break;
      case ZvToolKind::Logo:
        set("MinimumScore", "50");
        break;
      default:
        break;
    }
  }
  if (writeFixedLength) ini.SetBool(s, L("Tool.FixedLengthReads"), FixedLengthReads);
}

// ---------------------------------------------------------------------------------------
// Common tool defaults

CToolCommonDefaults::CToolCommonDefaults(ZvToolKind kind) : HasMask(kind != ZvToolKind::AddressBlock), m_kind(kind) {}

void CToolCommonDefaults::Load(CIniFile& ini) {
  *this = CToolCommonDefaults(m_kind);
  const QString s = ToolDefaultsSection(m_kind);
  if (ini.GetString(s, L("Tool.Mask"), Mask) == 2 && HasMask) m_missingMask = true;
  if (ini.GetInt(s, L("Tool.ForceSequential"), ForceSequential) != 0) m_missingCommon = true;
  ini.GetInt(s, L("Tool.SequentialAdder"), SequentialAdder);
  ini.GetInt(s, L("Tool.AllowEmptySlots"), AllowEmptySlots);
  ini.GetInt(s, L("Tool.DivertMultiFeeds"), DivertMultiFeeds);
  ini.GetInt(s, L("Tool.MaxMultiFeeds"), MaxMultiFeeds);
  ini.GetInt(s, L("Tool.MisreadStopCount"), MisreadStopCount);
  ini.GetInt(s, L("Tool.MismatchStops"), MismatchStops);
  ini.GetInt(s, L("Tool.MisreadsPass"), MisreadsPass);
  ini.GetInt(s, L("Tool.Rule.Index"), RuleIndex);
  ini.GetString(s, L("Tool.Rule.Value"), RuleValue);
}

void CToolCommonDefaults::Save(CIniFile& ini) const {
  const QString s = ToolDefaultsSection(m_kind);
  if (m_missingCommon) {
    if (HasMask) ini.SetString(s, L("Tool.Mask"), Mask);
    ini.SetInt(s, L("Tool.ForceSequential"), ForceSequential);
    ini.SetInt(s, L("Tool.SequentialAdder"), SequentialAdder);
    ini.SetInt(s, L("Tool.AllowEmptySlots"), AllowEmptySlots);
    ini.SetInt(s, L("Tool.DivertMultiFeeds"), DivertMultiFeeds);
    ini.SetInt(s, L("Tool.MaxMultiFeeds"), MaxMultiFeeds);
    ini.SetInt(s, L("Tool.MisreadStopCount"), MisreadStopCount);
    ini.SetInt(s, L("Tool.MismatchStops"), MismatchStops);
    ini.SetInt(s, L("Tool.MisreadsPass"), MisreadsPass);
    ini.SetInt(s, L("Tool.Rule.Index"), RuleIndex);
    ini.SetString(s, L("Tool.Rule.Value"), RuleValue);
  } else if (m_missingMask) {
    ini.SetString(s, L("Tool.Mask"), Mask);
  }
}

// ---------------------------------------------------------------------------------------
// [Default.MasterToolProperties]

void CMasterToolDefaults::Load(CIniFile& ini) {
  *this = CMasterToolDefaults();
  if (ini.GetInt(kMaster, L("KeyFieldNum"), KeyFieldNum) != 0) m_missing = true;
  if (KeyFieldNum < 0) KeyFieldNum = 1;
  ini.GetString(kMaster, L("KeyFieldMask"), KeyFieldMask);
  ini.GetBool(kMaster, L("CheckDups"), CheckDups);
  ini.GetBool(kMaster, L("StopOnDups"), StopOnDups);
  ini.GetBool(kMaster, L("StopOnInvalidRecord"), StopOnInvalidRecord);
}

void CMasterToolDefaults::Save(CIniFile& ini) const {
  if (!m_missing) return;
  ini.SetInt(kMaster, L("KeyFieldNum"), KeyFieldNum);
  ini.SetString(kMaster, L("KeyFieldMask"), KeyFieldMask);
  ini.SetBool(kMaster, L("CheckDups"), CheckDups);
  ini.SetBool(kMaster, L("StopOnDups"), StopOnDups);
  ini.SetBool(kMaster, L("StopOnInvalidRecord"), StopOnInvalidRecord);
}
