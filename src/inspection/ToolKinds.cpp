#include "ToolKinds.h"

#include "BarcodeReaders.h"
#include "BlobReader.h"
#include "OcrAddressReader.h"
#include "OcrReader.h"
#include "OmrReader.h"
#include "core/IniFile.h"
#include "core/Settings.h"

namespace {
QString K(const char* key) { return QString::fromLatin1(key); }

void ReadSize(CIniFile& ini, const QString& s, const char* key, QSize& size) {
  QPoint p(size.width(), size.height());
  if (ini.GetPoint(s, K(key), p) == ZV_INI_OK) size = QSize(p.x(), p.y());
}
void WriteSize(CIniFile& ini, const QString& s, const char* key, const QSize& size) {
  ini.SetPoint(s, K(key), QPoint(size.width(), size.height()));
}
}  // namespace

// ---------------------------------------------------------------------------------------
// Data Matrix

void CDataMatrixTool::SetNewValues(const CSettings& settings) {
  const CToolKindDefaults& d = ToolKindDefaults(settings, TOOL_DATAMATRIX);
  size = 0;
  autoLightDark = d.CalculateDarkOnLight;
  darkOnLight = d.DarkOnLight;
  thresholdType = 1;
  threshold = 128;
  calcGrade = false;
  thresholdImage = d.ShowThresholdImage;
}

CDataMatrixTool::CDataMatrixTool(int cameraNumber, const QString& name, const CSettings& settings)
    : CTool(TOOL_DATAMATRIX, cameraNumber, name, settings) {
  SetNewValues(settings);
}

CDataMatrixTool::CDataMatrixTool(CIniFile& ini, const QString& s, int cameraNumber, const CSettings& settings)
    : CTool(TOOL_DATAMATRIX, ini, s, cameraNumber, settings) {
  SetNewValues(settings);
  ini.GetInt(s, K("DM.Size"), size);
  ini.GetBool(s, K("DM.AutoLightDark"), autoLightDark);
  ini.GetBool(s, K("DM.DarkOnLight"), darkOnLight);
  ini.GetInt(s, K("DM.ThresholdType"), thresholdType);
  ini.GetInt(s, K("DM.Threshold"), threshold);
  ini.GetBool(s, K("DM.CalcGrade"), calcGrade);
  ini.GetBool(s, K("DM.ThresholdImage"), thresholdImage);
}

void CDataMatrixTool::SaveKindKeys(CIniFile& ini, const QString& s) const {
  ini.SetInt(s, K("DM.Size"), size);
  ini.SetBool(s, K("DM.AutoLightDark"), autoLightDark);
  ini.SetBool(s, K("DM.DarkOnLight"), darkOnLight);
  ini.SetInt(s, K("DM.ThresholdType"), thresholdType);
  ini.SetInt(s, K("DM.Threshold"), threshold);
  ini.SetBool(s, K("DM.CalcGrade"), calcGrade);
  ini.SetBool(s, K("DM.ThresholdImage"), thresholdImage);
}

std::unique_ptr<CToolReader> CDataMatrixTool::CreateReader(const IToolCamera& camera) const {
  auto r = std::make_unique<CDataMatrixReader>(true);
  CopyIntoReader(camera, *r);
  r->timeout = float(decodeTimeout);
  r->showThresholdImage = thresholdImage;
  r->autoLightDark = autoLightDark;
  r->lightCode = darkOnLight ? 0 : 1;
  r->matrixSize = size;
  r->calcGrade = calcGrade;
  r->thresholdType = thresholdType;
  r->threshold = threshold;
  r->expectedLength = ExpectedLength(camera);
  r->Configure();
  return r;
}

// ---------------------------------------------------------------------------------------
// OCR

void COcrTool::SetNewValues(const CSettings& settings) {
  const CToolKindDefaults& d = ToolKindDefaults(settings, TOOL_OCR);
  fontFile.clear();
  threshold = d.Threshold;
  lightOnDark = false;
  showThreshImage = d.ShowThresholdImage;
  showBlobOutlines = d.ShowBlobOutlines;
  minScore = d.MinimumScore;
  showCharImages = d.ShowCharImages;
  csfMethod = 0;
  csfMin = QSize(5, 5);
  csfMax = QSize(50, 50);
}

COcrTool::COcrTool(int cameraNumber, const QString& name, const CSettings& settings)
    : CTool(TOOL_OCR, cameraNumber, name, settings) {
  SetNewValues(settings);
}

COcrTool::COcrTool(CIniFile& ini, const QString& s, int cameraNumber, const CSettings& settings)
    : CTool(TOOL_OCR, ini, s, cameraNumber, settings) {
  SetNewValues(settings);
  minScore = 50;
  ini.GetInt(s, K("OCR.Threshold"), threshold);
  ini.GetBool(s, K("OCR.LightOnDark"), lightOnDark);
  ini.GetBool(s, K("OCR.ShowThreshImage"), showThreshImage);
  ini.GetBool(s, K("OCR.ShowBlobOutlines"), showBlobOutlines);
  ini.GetInt(s, K("OCR.MinScore"), minScore);
  ini.GetBool(s, K("OCR.ShowCharImages"), showCharImages);
  ini.GetString(s, K("OCR.FontFile"), fontFile);
  ini.GetInt(s, K("OCR.CSF.Method"), csfMethod);
  ReadSize(ini, s, "OCR.CSF.Min", csfMin);
  ReadSize(ini, s, "OCR.CSF.Max", csfMax);
}

void COcrTool::SaveKindKeys(CIniFile& ini, const QString& s) const {
  ini.SetInt(s, K("OCR.Threshold"), threshold);
  ini.SetBool(s, K("OCR.LightOnDark"), lightOnDark);
  ini.SetBool(s, K("OCR.ShowThreshImage"), showThreshImage);
  ini.SetBool(s, K("OCR.ShowBlobOutlines"), showBlobOutlines);
  ini.SetInt(s, K("OCR.MinScore"), minScore);
  ini.SetBool(s, K("OCR.ShowCharImages"), showCharImages);
  ini.SetString(s, K("OCR.FontFile"), fontFile);
  ini.SetInt(s, K("OCR.CSF.Method"), csfMethod);
  WriteSize(ini, s, "OCR.CSF.Min", csfMin);
  WriteSize(ini, s, "OCR.CSF.Max", csfMax);
}

std::unique_ptr<CToolReader> COcrTool::CreateReader(const IToolCamera& camera) const {
  const CToolKindDefaults& d = ToolKindDefaults(camera.GetSettings(), TOOL_OCR);
  auto r = std::make_unique<COcrReader>(true);
  CopyIntoReader(camera, *r);
  r->timeout = float(decodeTimeout);
  r->threshold = threshold;
  r->lightOnDark = lightOnDark;
  r->blobMethod = d.BlobMethod;
  r->showThresholdImage = showThreshImage;
  r->showBlobOutlines = showBlobOutlines;
  r->minScore = minScore;
  r->showCharImages = showCharImages;
  r->fontFile = fontFile;
  r->boundingBoxMult = d.BlobBoundingBoxMult;
  r->charSpacingMult = d.BlobCharSpacingMult;
  r->charHeightMult = d.BlobCharHeightMult;
  r->sizeFilter = csfMethod != 0;
  r->minCharSize = csfMin;
  r->maxCharSize = csfMax;
  r->expectedLength = ExpectedLength(camera);
  r->Configure();
  return r;
}

// ---------------------------------------------------------------------------------------
// Linear

void CLinearTool::SetNewValues(const CSettings& settings) {
  const CToolKindDefaults& d = ToolKindDefaults(settings, TOOL_LINEAR);
  barCodeType = d.BarCodeType;
  autoLightDark = d.CalculateDarkOnLight;
  darkOnLight = d.DarkOnLight;
  checkSum = false;
  thresholdType = 1;
  threshBlockHorz = 8;
  threshBlockVert = 8;
  threshold = 128;
  thresholdImage = d.ShowThresholdImage;
}

CLinearTool::CLinearTool(int cameraNumber, const QString& name, const CSettings& settings)
    : CTool(TOOL_LINEAR, cameraNumber, name, settings) {
  SetNewValues(settings);
}

CLinearTool::CLinearTool(CIniFile& ini, const QString& s, int cameraNumber, const CSettings& settings)
    : CTool(TOOL_LINEAR, ini, s, cameraNumber, settings) {
  SetNewValues(settings);
  ini.GetInt(s, K("Linear.BarCodeType"), barCodeType);
  ini.GetBool(s, K("Linear.AutoLightDark"), autoLightDark);
  ini.GetBool(s, K("Linear.DarkOnLight"), darkOnLight);
  ini.GetBool(s, K("Linear.CheckSum"), checkSum);
  ini.GetInt(s, K("Linear.ThresholdType"), thresholdType);
  ini.GetInt(s, K("Linear.ThreshBlockHorz"), threshBlockHorz);
  ini.GetInt(s, K("Linear.ThreshBlockVert"), threshBlockVert);
  ini.GetInt(s, K("Linear.Threshold"), threshold);
  ini.GetBool(s, K("Linear.ThresholdImage"), thresholdImage);
}

void CLinearTool::SaveKindKeys(CIniFile& ini, const QString& s) const {
  ini.SetInt(s, K("Linear.BarCodeType"), barCodeType);
  ini.SetBool(s, K("Linear.AutoLightDark"), autoLightDark);
  ini.SetBool(s, K("Linear.DarkOnLight"), darkOnLight);
  ini.SetBool(s, K("Linear.CheckSum"), checkSum);
  ini.SetInt(s, K("Linear.ThresholdType"), thresholdType);
  ini.SetInt(s, K("Linear.ThreshBlockHorz"), threshBlockHorz);
  ini.SetInt(s, K("Linear.ThreshBlockVert"), threshBlockVert);
  ini.SetInt(s, K("Linear.Threshold"), threshold);
  ini.SetBool(s, K("Linear.ThresholdImage"), thresholdImage);
}

std::unique_ptr<CToolReader> CLinearTool::CreateReader(const IToolCamera& camera) const {
  auto r = std::make_unique<CLinearReader>(true);
  CopyIntoReader(camera, *r);
  r->timeout = float(decodeTimeout);
  r->barCodeType = barCodeType;
  r->lightDarkMode = autoLightDark ? 0 : (darkOnLight ? 1 : 2);
  r->checkChar = checkSum;
  r->thresholdType = thresholdType;
  r->threshBlockHorz = threshBlockHorz;
  r->threshBlockVert = threshBlockVert;
  r->threshold = threshold;
  r->showThresholdImage = thresholdImage;
  r->expectedLength = ExpectedLength(camera);
  r->Configure();
  return r;
}

// ---------------------------------------------------------------------------------------
// OCR address

COcrAddressTool::COcrAddressTool(CIniFile& ini, const QString& s, int cameraNumber, const CSettings& settings)
    : CTool(TOOL_OCRADDRESS, ini, s, cameraNumber, settings) {
  // A section without a threshold takes the address-block default of the settings file.
  threshold = ToolKindDefaults(settings, TOOL_OCRADDRESS).Threshold;
  ini.GetInt(s, K("OCR.LineNumber"), lineNumber);
  QString fields;
  if (ini.GetString(s, K("OCR.DataFields"), fields) == ZV_INI_OK) dataFields = ParseLeadingSeparatorList(fields);
  ini.GetInt(s, K("OCR.MinimumScore"), minimumScore);
  ini.GetInt(s, K("OCR.Threshold"), threshold);
  ini.GetInt(s, K("OCR.MaxInterCharGapVert"), maxInterCharGapVert);
  ini.GetInt(s, K("OCR.MaxInterCharGapHorz"), maxInterCharGapHorz);
  ini.GetDouble(s, K("OCR.MinScaleFactor"), minScaleFactor);
  ini.GetDouble(s, K("OCR.MaxScaleFactor"), maxScaleFactor);
  ini.GetDouble(s, K("OCR.AspectRatioTolerance"), aspectRatioTolerance);
  ini.GetString(s, K("OCR.FontFile"), fontFile);
  ini.GetBool(s, K("OCR.RuleCaseSens"), ruleCaseSens);
  ini.GetBool(s, K("OCR.RuleCommonSubs"), ruleCommonSubs);
  ini.GetInt(s, K("OCR.RulePassRate"), rulePassRate);
  ini.GetBool(s, K("OCR.ShowThreshImg"), showThreshImg);
}

void COcrAddressTool::SaveKindKeys(CIniFile& ini, const QString& s) const {
  ini.SetInt(s, K("OCR.LineNumber"), lineNumber);
  ini.SetString(s, K("OCR.DataFields"), FormatLeadingSeparatorList(dataFields));
  ini.SetInt(s, K("OCR.MinimumScore"), minimumScore);
  ini.SetInt(s, K("OCR.Threshold"), threshold);
  ini.SetInt(s, K("OCR.MaxInterCharGapVert"), maxInterCharGapVert);
  ini.SetInt(s, K("OCR.MaxInterCharGapHorz"), maxInterCharGapHorz);
  ini.SetDouble(s, K("OCR.MinScaleFactor"), minScaleFactor);
  ini.SetDouble(s, K("OCR.MaxScaleFactor"), maxScaleFactor);
  ini.SetDouble(s, K("OCR.AspectRatioTolerance"), aspectRatioTolerance);
  ini.SetBool(s, K("OCR.RuleCaseSens"), ruleCaseSens);
  ini.SetBool(s, K("OCR.RuleCommonSubs"), ruleCommonSubs);
  ini.SetInt(s, K("OCR.RulePassRate"), rulePassRate);
  ini.SetString(s, K("OCR.FontFile"), fontFile);
  ini.SetBool(s, K("OCR.ShowThreshImg"), showThreshImg);
}

std::unique_ptr<CToolReader> COcrAddressTool::CreateReader(const IToolCamera& camera) const {
  auto r = std::make_unique<COcrAddressReader>();
  CopyIntoReader(camera, *r);
  r->setup = {fontFile, float(decodeTimeout), threshold, maxInterCharGapVert, maxInterCharGapHorz,
              minScaleFactor, maxScaleFactor, aspectRatioTolerance};
  r->lineIndex = lineNumber - 1;
  r->minScore = minimumScore;
  r->passRate = rulePassRate;
  r->showThreshImg = showThreshImg;
  r->Configure();
  return r;
}

// ---------------------------------------------------------------------------------------
// OMR

void COmrTool::SetNewValues(const CSettings& settings) {
  const CToolKindDefaults& d = ToolKindDefaults(settings, TOOL_OMR);
  thresholdType = 1;
  threshold = 128;
  thresholdImage = d.ShowThresholdImage;
  direction = d.Direction;
  barHeightMin = d.MinHeight;
  barHeightMax = d.MaxHeight;
  barWidthMin = d.MinWidth;
  barWidthMax = d.MaxWidth;
  length = d.Length;
}

COmrTool::COmrTool(int cameraNumber, const QString& name, const CSettings& settings)
    : CTool(TOOL_OMR, cameraNumber, name, settings) {
  SetNewValues(settings);
}

COmrTool::COmrTool(CIniFile& ini, const QString& s, int cameraNumber, const CSettings& settings)
    : CTool(TOOL_OMR, ini, s, cameraNumber, settings) {
  SetNewValues(settings);
  ini.GetInt(s, K("OMR.ThresholdType"), thresholdType);
  ini.GetInt(s, K("OMR.Threshold"), threshold);
  ini.GetBool(s, K("OMR.ThresholdImage"), thresholdImage);
  ini.GetInt(s, K("OMR.Direction"), direction);
  ini.GetInt(s, K("OMR.BarHeightMin"), barHeightMin);
  ini.GetInt(s, K("OMR.BarHeightMax"), barHeightMax);
  ini.GetInt(s, K("OMR.BarWidthMin"), barWidthMin);
  ini.GetInt(s, K("OMR.BarWidthMax"), barWidthMax);
  ini.GetInt(s, K("OMR.Length"), length);
}

void COmrTool::SaveKindKeys(CIniFile& ini, const QString& s) const {
  ini.SetInt(s, K("OMR.ThresholdType"), thresholdType);
  ini.SetInt(s, K("OMR.Threshold"), threshold);
  ini.SetBool(s, K("OMR.ThresholdImage"), thresholdImage);
  ini.SetInt(s, K("OMR.Direction"), direction);
  ini.SetInt(s, K("OMR.BarHeightMin"), barHeightMin);
  ini.SetInt(s, K("OMR.BarHeightMax"), barHeightMax);
  ini.SetInt(s, K("OMR.BarWidthMin"), barWidthMin);
  ini.SetInt(s, K("OMR.BarWidthMax"), barWidthMax);
  ini.SetInt(s, K("OMR.Length"), length);
}

std::unique_ptr<CToolReader> COmrTool::CreateReader(const IToolCamera& camera) const {
  const CToolKindDefaults& d = ToolKindDefaults(camera.GetSettings(), TOOL_OMR);
  auto r = std::make_unique<COmrReader>(true);
  CopyIntoReader(camera, *r);
  r->timeout = float(decodeTimeout);
  r->thresholdType = thresholdType;
  r->threshold = threshold;
  r->showThresholdImage = thresholdImage;
  r->direction = direction;
  r->barHeightMin = barHeightMin;
  r->barHeightMax = barHeightMax;
  r->barWidthMin = barWidthMin;
  r->barWidthMax = barWidthMax;
  r->length = length;
  r->errorCenter = d.ErrorCenterFraction > 0 ? d.ErrorCenterFraction : 0.33;
  r->expectedLength = ExpectedLength(camera);
  r->Configure();
  return r;
}

// ---------------------------------------------------------------------------------------
// Blob

void CBlobTool::SetNewValues(const CSettings& settings) {
  const CToolKindDefaults& d = ToolKindDefaults(settings, TOOL_BLOB);
  thresholdType = 1;
  threshold = 128;
  thresholdImage = d.ShowThresholdImage;
  minBlobWidth = d.MinBlobWidth;
  maxBlobWidth = d.MaxBlobWidth;
  minBlobHeight = d.MinBlobHeight;
  maxBlobHeight = d.MaxBlobHeight;
  maxBlobSpacing = d.MaxBlobSpace;
  minBlobsLine = d.MinBlobsPerLine;
  maxBlobsLine = d.MaxBlobsPerLine;
  minNumLines = d.MinNumLines;
  maxNumLines = d.MaxNumLines;
}

CBlobTool::CBlobTool(int cameraNumber, const QString& name, const CSettings& settings)
    : CTool(TOOL_BLOB, cameraNumber, name, settings) {
  SetNewValues(settings);
}

CBlobTool::CBlobTool(CIniFile& ini, const QString& s, int cameraNumber, const CSettings& settings)
    : CTool(TOOL_BLOB, ini, s, cameraNumber, settings) {
  SetNewValues(settings);
  ini.GetInt(s, K("Blob.ThresholdType"), thresholdType);
  ini.GetInt(s, K("Blob.Threshold"), threshold);
  ini.GetBool(s, K("Blob.ThresholdImage"), thresholdImage);
  ini.GetInt(s, K("Blob.MinBlobWidth"), minBlobWidth);
  ini.GetInt(s, K("Blob.MaxBlobWidth"), maxBlobWidth);
  ini.GetInt(s, K("Blob.MinBlobHeight"), minBlobHeight);
  ini.GetInt(s, K("Blob.MaxBlobHeight"), maxBlobHeight);
  ini.GetInt(s, K("Blob.MaxBlobSpacing"), maxBlobSpacing);
  ini.GetInt(s, K("Blob.MinBlobsLine"), minBlobsLine);
  ini.GetInt(s, K("Blob.MaxBlobsLine"), maxBlobsLine);
  ini.GetInt(s, K("Blob.MinNumLines"), minNumLines);
  ini.GetInt(s, K("Blob.MaxNumLines"), maxNumLines);
}

void CBlobTool::SaveKindKeys(CIniFile& ini, const QString& s) const {
  ini.SetInt(s, K("Blob.ThresholdType"), thresholdType);
  ini.SetInt(s, K("Blob.Threshold"), threshold);
  ini.SetBool(s, K("Blob.ThresholdImage"), thresholdImage);
  ini.SetInt(s, K("Blob.MinBlobWidth"), minBlobWidth);
  ini.SetInt(s, K("Blob.MaxBlobWidth"), maxBlobWidth);
  ini.SetInt(s, K("Blob.MinBlobHeight"), minBlobHeight);
  ini.SetInt(s, K("Blob.MaxBlobHeight"), maxBlobHeight);
  ini.SetInt(s, K("Blob.MaxBlobSpacing"), maxBlobSpacing);
  ini.SetInt(s, K("Blob.MinBlobsLine"), minBlobsLine);
  ini.SetInt(s, K("Blob.MaxBlobsLine"), maxBlobsLine);
  ini.SetInt(s, K("Blob.MinNumLines"), minNumLines);
  ini.SetInt(s, K("Blob.MaxNumLines"), maxNumLines);
}

std::unique_ptr<CToolReader> CBlobTool::CreateReader(const IToolCamera& camera) const {
  auto r = std::make_unique<CBlobReader>(true);
  CopyIntoReader(camera, *r);
  r->timeout = float(decodeTimeout);
  r->thresholdType = thresholdType;
  r->threshold = threshold;
  r->showThresholdImage = thresholdImage;
  r->minBlobWidth = minBlobWidth;
  r->maxBlobWidth = maxBlobWidth;
  r->minBlobHeight = minBlobHeight;
  r->maxBlobHeight = maxBlobHeight;
  r->maxBlobSpacing = maxBlobSpacing;
  r->minBlobsLine = minBlobsLine;
  r->maxBlobsLine = maxBlobsLine;
  r->minNumLines = minNumLines;
  r->maxNumLines = maxNumLines;
  r->expectedLength = ExpectedLength(camera);
  r->Configure();
  return r;
}

// ---------------------------------------------------------------------------------------
// Logo

CLogoTool::CLogoTool(int cameraNumber, const QString& name, const CSettings& settings)
    : CTool(TOOL_LOGO, cameraNumber, name, settings) {
  minScore = ToolKindDefaults(settings, TOOL_LOGO).MinimumScore;
}

CLogoTool::CLogoTool(CIniFile& ini, const QString& s, int cameraNumber, const CSettings& settings)
    : CTool(TOOL_LOGO, ini, s, cameraNumber, settings) {
  minScore = ToolKindDefaults(settings, TOOL_LOGO).MinimumScore;
  ini.GetInt(s, K("Logo.MinScore"), minScore);
  ini.GetString(s, K("Logo.FontFile"), fontFile);
}

void CLogoTool::SaveKindKeys(CIniFile& ini, const QString& s) const {
  ini.SetInt(s, K("Logo.MinScore"), minScore);
  ini.SetString(s, K("Logo.FontFile"), fontFile);
}

std::unique_ptr<CToolReader> CLogoTool::CreateReader(const IToolCamera& camera) const {
  auto r = std::make_unique<CLogoReader>(true);
  CopyIntoReader(camera, *r);
  r->timeout = float(decodeTimeout);
  r->minScore = minScore;
  r->fontFile = fontFile;
  r->expectedLength = ExpectedLength(camera);
  r->Configure();
  return r;
}

// ---------------------------------------------------------------------------------------
// External

CExternalTool::CExternalTool(int cameraNumber, const QString& name, const CSettings& settings)
    : CTool(TOOL_EXTERNAL, cameraNumber, name, settings) {}

CExternalTool::CExternalTool(CIniFile& ini, const QString& s, int cameraNumber, const CSettings& settings)
    : CTool(TOOL_EXTERNAL, ini, s, cameraNumber, settings) {}

std::unique_ptr<CToolReader> CExternalTool::CreateReader(const IToolCamera& camera) const {
  auto r = std::make_unique<CToolReader>(true);
  CopyIntoReader(camera, *r);
  return r;
}

bool ShowsThresholdImage(const CTool& tool) {
  switch (tool.kind) {
    case TOOL_DATAMATRIX: return static_cast<const CDataMatrixTool&>(tool).thresholdImage;
    case TOOL_OCR: return static_cast<const COcrTool&>(tool).showThreshImage;
    case TOOL_LINEAR: return static_cast<const CLinearTool&>(tool).thresholdImage;
    case TOOL_OCRADDRESS: return static_cast<const COcrAddressTool&>(tool).showThreshImg;
    case TOOL_OMR: return static_cast<const COmrTool&>(tool).thresholdImage;
    case TOOL_BLOB: return static_cast<const CBlobTool&>(tool).thresholdImage;
    default: return false;
  }
}
