#include "Tool.h"

#include "ToolKinds.h"
#include "ToolReader.h"
#include "core/IniFile.h"
#include "core/Settings.h"
#include "core/TextUtil.h"
#include "core/Tokenizer.h"

namespace {
QString K(const char* key) { return QString::fromLatin1(key); }
}  // namespace

const CToolKindDefaults& ToolKindDefaults(const CSettings& settings, int kind) {
  return *settings.m_kindDefaults.at(std::size_t(kind));
}

const CToolCommonDefaults& ToolCommonDefaults(const CSettings& settings, int kind) {
  return *settings.m_commonDefaults.at(std::size_t(kind));
}

// ---------------------------------------------------------------------------------------
// Display result

void CToolDisplayResult::Assign(const CToolResult& r) {
  hasResult = true;
  text = r.text;
  pass = r.pass;
  hasGrade = r.hasGrade;
  grade = r.grade;
  score = r.score;
  decodeTime = r.decodeTime;
  searchRectActive = r.searchRectActive;
  searchRect = r.region;
  positionValid = r.positionValid;
  position = r.position;
  anchored = r.anchored;
  anchorPosition = r.anchorPosition;
  hasThreshold = r.adaptiveThreshold;
  thresholdValue = r.thresholdValue;
  thresholdBitmap = r.thresholdBitmap;
  charImages = r.charImages;
  polygons = r.polygons;
  outlineGroups = r.outlineGroups;
}

// ---------------------------------------------------------------------------------------
// Tool

CTool::CTool(int k, int cameraNumber, const QString& name, const CSettings& settings) : kind(k) {
  const CToolKindDefaults& d = ToolKindDefaults(settings, k);
  decodeTimeout = d.DecodeTimeout;
  logReads = d.LogReads;
  outlineRead = d.OutlineRead;
  fixedLength = d.FixedLengthReads;
  matchSettings = std::make_unique<CToolMatchSettings>(ToolCommonDefaults(settings, k));
  matchSettings->cameraNumber = cameraNumber;
  matchSettings->name = name;
}

CTool::CTool(int k, CIniFile& ini, const QString& s, int cameraNumber, const CSettings& settings) : kind(k) {
  const CToolKindDefaults& d = ToolKindDefaults(settings, k);
  decodeTimeout = d.DecodeTimeout;
  logReads = d.LogReads;
  outlineRead = d.OutlineRead;
  fixedLength = d.FixedLengthReads;
  matchSettings = std::make_unique<CToolMatchSettings>(CLoadedToolTag{});
  CToolMatchSettings& m = *matchSettings;
  m.cameraNumber = cameraNumber;
  m.mask = ToolCommonDefaults(settings, k).Mask;

  ini.GetString(s, K("Tool.Name"), m.name);
  ini.GetInt(s, K("Tool.DecodeTimeout"), decodeTimeout);
  ini.GetString(s, K("Tool.Mask"), m.mask);
  ini.GetBool(s, K("Tool.FixedLength"), fixedLength);
  ini.GetBool(s, K("Tool.LogReads"), logReads);
  ini.GetBool(s, K("Tool.OutlineRead"), outlineRead);
  ini.GetString(s, K("Tool.MatchToolName"), m.matchToolName);
  ini.GetInt(s, K("Tool.ForceSequential"), m.forceSequential);
  ini.GetInt(s, K("Tool.SequentialAdder"), m.sequentialAdder);
  ini.GetInt(s, K("Tool.AllowEmptySlots"), m.allowEmptySlots);
  ini.GetInt(s, K("Tool.DivertMultiFeeds"), m.divertMultiFeeds);
  ini.GetInt(s, K("Tool.MaxMultiFeeds"), m.maxMultiFeeds);
  ini.GetInt(s, K("Tool.MisreadStopCount"), m.misreadStopCount);
  ini.GetInt(s, K("Tool.MismatchStops"), m.mismatchStops);
  ini.GetInt(s, K("Tool.MisreadsPass"), m.misreadsPass);
  ini.GetInt(s, K("Tool.Rule.Index"), m.ruleIndex);
  ini.GetString(s, K("Tool.Rule.Mask"), m.ruleMask);
  ini.GetString(s, K("Tool.Rule.Value"), m.ruleValue);
  ini.GetBool(s, K("Tool.SearchRectActive"), searchRectActive);
  if (searchRectActive) {
    CIniKeyTokens tokens(ini, s, K("Tool.SearchRect"), QLatin1Char(','));
    int left = 0, top = 0, width = 0, height = 0;
    if (!tokens.IsMissing() && tokens.GetNextInt(left) && tokens.GetNextInt(top) && tokens.GetNextInt(width) &&
        tokens.GetNextInt(height))
      RectFromPosSize(left, top, width, height, searchRect);
    ini.GetBool(s, K("Tool.IsRelSearchRect"), isRelSearchRect);
    if (isRelSearchRect) {
      ini.GetString(s, K("Tool.RelSRAnchorTool"), relAnchorTool);
      ini.GetPoint(s, K("Tool.RelSROffset"), relOffset);
    }
  }
}

CTool::~CTool() = default;

std::unique_ptr<CTool> CTool::CreateFromJob(CIniFile& ini, const QString& section, int cameraNumber,
                                            const CSettings& settings, bool useCameraRect, bool cameraRectActive,
                                            const CRect& cameraRect) {
  int type = TOOL_NONE;
  ini.GetInt(section, K("Tool.Type"), type);
  std::unique_ptr<CTool> tool;
  switch (type) {
    case TOOL_DATAMATRIX: tool = std::make_unique<CDataMatrixTool>(ini, section, cameraNumber, settings); break;
    case TOOL_OCR: tool = std::make_unique<COcrTool>(ini, section, cameraNumber, settings); break;
    case TOOL_LINEAR: tool = std::make_unique<CLinearTool>(ini, section, cameraNumber, settings); break;
    case TOOL_OCRADDRESS: tool = std::make_unique<COcrAddressTool>(ini, section, cameraNumber, settings); break;
    case TOOL_OMR: tool = std::make_unique<COmrTool>(ini, section, cameraNumber, settings); break;
    case TOOL_BLOB: tool = std::make_unique<CBlobTool>(ini, section, cameraNumber, settings); break;
    case TOOL_LOGO: tool = std::make_unique<CLogoTool>(ini, section, cameraNumber, settings); break;
    case TOOL_EXTERNAL: tool = std::make_unique<CExternalTool>(ini, section, cameraNumber, settings); break;
    default: return nullptr;
  }
  if (useCameraRect) {
    tool->searchRectActive = cameraRectActive;
    tool->searchRect = cameraRect;
  }
  return tool;
}

void CTool::Save(CIniFile& ini, const QString& s) const {
  const CToolMatchSettings& m = *matchSettings;
  ini.SetInt(s, K("Tool.Type"), kind);
  ini.SetString(s, K("Tool.Name"), m.name);
  ini.SetInt(s, K("Tool.DecodeTimeout"), decodeTimeout);
  ini.SetString(s, K("Tool.Mask"), m.mask);
  ini.SetBool(s, K("Tool.FixedLength"), fixedLength);
  ini.SetBool(s, K("Tool.LogReads"), logReads);
  ini.SetBool(s, K("Tool.OutlineRead"), outlineRead);
  ini.SetString(s, K("Tool.MatchToolName"), m.matchToolName);
  ini.SetInt(s, K("Tool.ForceSequential"), m.forceSequential);
  ini.SetInt(s, K("Tool.SequentialAdder"), m.sequentialAdder);
  ini.SetInt(s, K("Tool.AllowEmptySlots"), m.allowEmptySlots);
  ini.SetInt(s, K("Tool.DivertMultiFeeds"), m.divertMultiFeeds);
  ini.SetInt(s, K("Tool.MaxMultiFeeds"), m.maxMultiFeeds);
  ini.SetInt(s, K("Tool.MisreadStopCount"), m.misreadStopCount);
  ini.SetInt(s, K("Tool.MismatchStops"), m.mismatchStops);
  ini.SetInt(s, K("Tool.MisreadsPass"), m.misreadsPass);
  ini.SetInt(s, K("Tool.Rule.Index"), m.ruleIndex);
  ini.SetString(s, K("Tool.Rule.Mask"), m.ruleMask);
  ini.SetString(s, K("Tool.Rule.Value"), m.ruleValue);
  ini.SetBool(s, K("Tool.SearchRectActive"), searchRectActive);
  if (searchRectActive) {
    ini.SetString(s, K("Tool.SearchRect"),
                  QString::asprintf("%d,%d,%d,%d", searchRect.left, searchRect.top, searchRect.Width(),
                                    searchRect.Height()));
    ini.SetBool(s, K("Tool.IsRelSearchRect"), isRelSearchRect);
    if (isRelSearchRect) {
      ini.SetString(s, K("Tool.RelSRAnchorTool"), relAnchorTool);
      ini.SetPoint(s, K("Tool.RelSROffset"), relOffset);
    }
  }
  SaveKindKeys(ini, s);
}

void CTool::CopyIntoReader(const IToolCamera& camera, CToolReader& reader) const {
  reader.name = matchSettings->name;
  reader.searchRectActive = searchRectActive;
  if (searchRectActive) {
    reader.region = searchRect;
  } else {
    const QSize size = camera.GetImageSize();
    reader.region = CRect(0, 0, size.width(), size.height());
  }
}

int CTool::ExpectedLength(const IToolCamera& camera) const {
  if (!camera.IsResultRouteReady()) return -1;
  return fixedLength ? int(matchSettings->mask.size()) : 0;
}

// ---------------------------------------------------------------------------------------
// Lists with a leading separator

std::vector<int> ParseLeadingSeparatorList(const QString& text) {
  std::vector<int> values;
  if (text.isEmpty()) return values;
  CSeparatorTokenizer tokens(text);
  QString piece;
  while (tokens.Next(piece) == 0) {
    int v = 0;
    if (!ParseInt(piece, v)) v = 0;
    values.push_back(v);
  }
  return values;
}

QString FormatLeadingSeparatorList(const std::vector<int>& values) {
  QString out;
  for (int v : values) out += QLatin1Char(',') + QString::number(v);
  return out;
}
