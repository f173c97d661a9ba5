#pragma once
// A tool: one read region of a job camera with one decoder kind. CTool holds what every
// kind shares (time-out, search rectangle, logging and outline switches, the match and
// sequence settings with the name and mask); the kinds add their parameters. Tools are
// made new from the tool defaults of the settings file, loaded from and saved to their
// section of the job file ("Camera.%d.Tool.%d"), and turned into a run-time reader each
// time their camera prepares its readers.
#include <QPoint>
#include <QSize>
#include <QString>
#include <memory>
#include <vector>

#include "ToolGeometry.h"
#include "ToolMatchSettings.h"
#include "ToolResult.h"

class CIniFile;
class CSettings;
class CToolReader;

// Tool kinds, the values of "Tool.Type".
enum ZvToolType : int {
  TOOL_DATAMATRIX = 0,
  TOOL_OCR = 1,
  TOOL_LINEAR = 2,
  TOOL_OCRADDRESS = 3,
  TOOL_OMR = 4,
  TOOL_BLOB = 5,
  TOOL_LOGO = 6,
  TOOL_EXTERNAL = 7,
  TOOL_NONE = 8,
};

// What a tool needs of its job camera to build its reader. The camera object provides it.
class IToolCamera {
 public:
  virtual ~IToolCamera() = default;
  // Size of the camera's images (the region of a tool without a search rectangle).
  virtual QSize GetImageSize() const = 0;
  // Whether the camera's result output is ready (the application's result-route check).
  virtual bool IsResultRouteReady() const = 0;
  // The settings file's contents (tool defaults read by some readers).
  virtual const CSettings& GetSettings() const = 0;
};

// The tool's copy of its latest result, kept for display and for relative search
// rectangles.
class CToolDisplayResult {
 public:
  void Assign(const CToolResult& result);
  void Clear() { *this = CToolDisplayResult(); }

  bool hasResult = false;
  QString text;
  bool pass = false;
  bool hasGrade = false;
  int grade = -1;
  float score = 0.f;
  double decodeTime = 0;  // seconds
  bool searchRectActive = false;
  CRect searchRect;
  bool positionValid = false;
  QPoint position;
  bool anchored = false;
  QPoint anchorPosition;
  // The threshold an adaptive reader found for the result (hasThreshold set).
  bool hasThreshold = false;
  int thresholdValue = 0;
  std::shared_ptr<CGreyBitmap> thresholdBitmap;
  std::vector<CCharImage> charImages;
  std::vector<CToolPolygon> polygons;
  std::vector<COutlineGroup> outlineGroups;
};

class CTool {
 public:
  virtual ~CTool();
  CTool(const CTool&) = delete;
  CTool& operator=(const CTool&) = delete;

  // A new reader of the tool's kind, enabled and configured.
  virtual std::unique_ptr<CToolReader> CreateReader(const IToolCamera& camera) const = 0;
  // Writes the kind's own keys.
  virtual void SaveKindKeys(CIniFile& ini, const QString& section) const = 0;

  // Loads the tool of a job section. "Tool.Type" outside 0..7 (or missing) gives null.
  // With useCameraRect the tool takes the camera's search-rectangle flag and rectangle.
  static std::unique_ptr<CTool> CreateFromJob(CIniFile& ini, const QString& section, int cameraNumber,
                                              const CSettings& settings, bool useCameraRect = false,
                                              bool cameraRectActive = false, const CRect& cameraRect = CRect());
  // Writes the common keys in their order (the search-rectangle keys only as they apply),
  // then the kind's keys.
  void Save(CIniFile& ini, const QString& section) const;
  // Gives the reader the tool's name, search-rectangle flag and region (the search
  // rectangle when active, else the camera's whole image).
  void CopyIntoReader(const IToolCamera& camera, CToolReader& reader) const;
  // -1 when the camera's result output is not ready, else the mask's length with a fixed
  // length, else 0.
  int ExpectedLength(const IToolCamera& camera) const;

  const QString& GetName() const { return matchSettings->name; }
  const QString& GetMask() const { return matchSettings->mask; }

  int kind;
  bool fixedLength = false;
  int decodeTimeout = 50;
  bool searchRectActive = false;
  CRect searchRect;
  bool isRelSearchRect = false;
  QString relAnchorTool;
  QPoint relOffset;
  bool logReads = true;
  bool outlineRead = true;
  CToolDisplayResult lastResult;
  // Passed and failed results since the counts were last reset (shown by the camera panel).
  int passCount = 0;
  int failCount = 0;
  std::unique_ptr<CToolMatchSettings> matchSettings;

 protected:
  // New tool: common values from the kind's tool defaults.
  CTool(int kind, int cameraNumber, const QString& name, const CSettings& settings);
  // Loaded tool: presets, then the common keys of the section.
  CTool(int kind, CIniFile& ini, const QString& section, int cameraNumber, const CSettings& settings);
};

// Reads "OCR.DataFields"-style lists: the first character is the separator; each item
// is a decimal number, 0 when it is not one. An empty text gives no items.
std::vector<int> ParseLeadingSeparatorList(const QString& text);
// "," followed by the numbers joined with ","; empty for no numbers.
QString FormatLeadingSeparatorList(const std::vector<int>& values);
