#pragma once
// The eight tool kinds with their own parameters and job-file keys. Each kind has a
// constructor for a new tool (camera number, name; values from the settings' tool
// defaults) and one for a tool loaded from its job section; the OCR address tool is
// only ever loaded.
#include <QSize>
#include <vector>

#include "Tool.h"

class CToolKindDefaults;
class CToolCommonDefaults;

// The settings' defaults of a tool kind (its "Default.*" section).
const CToolKindDefaults& ToolKindDefaults(const CSettings& settings, int kind);
const CToolCommonDefaults& ToolCommonDefaults(const CSettings& settings, int kind);

class CDataMatrixTool : public CTool {
 public:
  CDataMatrixTool(int cameraNumber, const QString& name, const CSettings& settings);
  CDataMatrixTool(CIniFile& ini, const QString& section, int cameraNumber, const CSettings& settings);
  std::unique_ptr<CToolReader> CreateReader(const IToolCamera& camera) const override;
  void SaveKindKeys(CIniFile& ini, const QString& section) const override;

  int size = 0;  // matrix size code, 0 automatic
  bool autoLightDark = false;
  bool darkOnLight = true;
  int thresholdType = 1;
  int threshold = 128;
  bool calcGrade = false;
  bool thresholdImage = false;

 private:
  void SetNewValues(const CSettings& settings);
};

class COcrTool : public CTool {
 public:
  COcrTool(int cameraNumber, const QString& name, const CSettings& settings);
  COcrTool(CIniFile& ini, const QString& section, int cameraNumber, const CSettings& settings);
  std::unique_ptr<CToolReader> CreateReader(const IToolCamera& camera) const override;
  void SaveKindKeys(CIniFile& ini, const QString& section) const override;

  QString fontFile;
  int threshold = 128;
  bool lightOnDark = false;
  bool showThreshImage = false;
  bool showBlobOutlines = false;
  int minScore = 50;
  bool showCharImages = false;
  int csfMethod = 0;  // 0 sizes from the font, else the fixed sizes below
  QSize csfMin{5, 5};
  QSize csfMax{50, 50};

 private:
  void SetNewValues(const CSettings& settings);
};

class CLinearTool : public CTool {
 public:
  CLinearTool(int cameraNumber, const QString& name, const CSettings& settings);
  CLinearTool(CIniFile& ini, const QString& section, int cameraNumber, const CSettings& settings);
  std::unique_ptr<CToolReader> CreateReader(const IToolCamera& camera) const override;
  void SaveKindKeys(CIniFile& ini, const QString& section) const override;

  int barCodeType = 0;  // 0..15
  bool autoLightDark = false;
  bool darkOnLight = true;
  bool checkSum = false;
  int thresholdType = 1;
  int threshBlockHorz = 8;
  int threshBlockVert = 8;
  int threshold = 128;
  bool thresholdImage = false;

 private:
  void SetNewValues(const CSettings& settings);
};

class COcrAddressTool : public CTool {
 public:
  COcrAddressTool(CIniFile& ini, const QString& section, int cameraNumber, const CSettings& settings);
  std::unique_ptr<CToolReader> CreateReader(const IToolCamera& camera) const override;
  void SaveKindKeys(CIniFile& ini, const QString& section) const override;

  int lineNumber = 1;  // 1-based
  std::vector<int> dataFields;
  int minimumScore = 75;
  int threshold = 75;
  int maxInterCharGapVert = 0;
  int maxInterCharGapHorz = 0;
  double minScaleFactor = 0.8;
  double maxScaleFactor = 1.5;
  double aspectRatioTolerance = 50.0;
  QString fontFile;
  bool showThreshImg = false;
  bool ruleCaseSens = false;
  bool ruleCommonSubs = true;
  int rulePassRate = 100;  // percent
};

class COmrTool : public CTool {
 public:
  COmrTool(int cameraNumber, const QString& name, const CSettings& settings);
  COmrTool(CIniFile& ini, const QString& section, int cameraNumber, const CSettings& settings);
  std::unique_ptr<CToolReader> CreateReader(const IToolCamera& camera) const override;
  void SaveKindKeys(CIniFile& ini, const QString& section) const override;

  int thresholdType = 1;
  int threshold = 128;
  bool thresholdImage = false;
  int direction = 0;  // 0 top to bottom, 1 left to right, 2 bottom to top, 3 right to left
  int barHeightMin = 40;
  int barHeightMax = 60;
  int barWidthMin = 1;
  int barWidthMax = 10;
  int length = 260;

 private:
  void SetNewValues(const CSettings& settings);
};

class CBlobTool : public CTool {
 public:
  CBlobTool(int cameraNumber, const QString& name, const CSettings& settings);
  CBlobTool(CIniFile& ini, const QString& section, int cameraNumber, const CSettings& settings);
  std::unique_ptr<CToolReader> CreateReader(const IToolCamera& camera) const override;
  void SaveKindKeys(CIniFile& ini, const QString& section) const override;

  int thresholdType = 1;
  int threshold = 128;
  bool thresholdImage = false;
  int minBlobWidth = 5;
  int maxBlobWidth = 25;
  int minBlobHeight = 10;
  int maxBlobHeight = 30;
  int maxBlobSpacing = 30;
  int minBlobsLine = 5;
  int maxBlobsLine = 100;
  int minNumLines = 3;
  int maxNumLines = 7;

 private:
  void SetNewValues(const CSettings& settings);
};

class CLogoTool : public CTool {
 public:
  CLogoTool(int cameraNumber, const QString& name, const CSettings& settings);
  CLogoTool(CIniFile& ini, const QString& section, int cameraNumber, const CSettings& settings);
  std::unique_ptr<CToolReader> CreateReader(const IToolCamera& camera) const override;
  void SaveKindKeys(CIniFile& ini, const QString& section) const override;

  QString fontFile;
  int minScore = 50;
};

class CExternalTool : public CTool {
 public:
  CExternalTool(int cameraNumber, const QString& name, const CSettings& settings);
  CExternalTool(CIniFile& ini, const QString& section, int cameraNumber, const CSettings& settings);
  // The base reader: enabled, reads nothing.
  std::unique_ptr<CToolReader> CreateReader(const IToolCamera& camera) const override;
  void SaveKindKeys(CIniFile&, const QString&) const override {}
};

// Whether the tool asks for its result's threshold (processed) image to be shown: its
// kind's switch (DM.ThresholdImage, OCR.ShowThreshImage, Linear.ThresholdImage,
// OCR.ShowThreshImg, OMR.ThresholdImage, Blob.ThresholdImage); never for other kinds.
bool ShowsThresholdImage(const CTool& tool);
