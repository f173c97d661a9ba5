// Tool sections of the job file: key order and values written by every kind, round trips,
// presets of missing keys, the conditional search-rectangle keys, list values, and the
// readers each kind builds.
#include <gtest/gtest.h>

#include <QFile>
#include <QStringList>
#include <functional>
#include <memory>

#include "core/CameraToolDefaults.h"
#include "core/IniFile.h"
#include "core/Settings.h"
#include "inspection/BarcodeReaders.h"
#include "inspection/BlobReader.h"
#include "inspection/OcrAddressReader.h"
#include "inspection/OcrEnginePool.h"
#include "inspection/OcrReader.h"
#include "inspection/OmrReader.h"
#include "inspection/ToolKinds.h"
#include "support/TestSupport.h"

namespace {

class FakeCamera : public IToolCamera {
 public:
  QSize GetImageSize() const override { return size; }
  bool IsResultRouteReady() const override { return ready; }
  const CSettings& GetSettings() const override { return settings; }
  QSize size{640, 480};
  bool ready = true;
  CSettings settings;
};

QStringList Entries(CIniFile& ini, const QString& section) {
  QStringList out;
  if (CIniSection* s = ini.FindSection(section))
    for (const auto& e : s->m_entries) out << e->m_key + "=" + e->m_value;
  return out;
}

QStringList Keys(CIniFile& ini, const QString& section) {
  QStringList out;
  for (const QString& e : Entries(ini, section)) out << e.section('=', 0, 0);
  return out;
}

std::unique_ptr<CTool> NewTool(int kind, const QString& name, const CSettings& s) {
  switch (kind) {
    case TOOL_DATAMATRIX: return std::make_unique<CDataMatrixTool>(1, name, s);
    case TOOL_OCR: return std::make_unique<COcrTool>(1, name, s);
    case TOOL_LINEAR: return std::make_unique<CLinearTool>(1, name, s);
    case TOOL_OMR: return std::make_unique<COmrTool>(1, name, s);
    case TOOL_BLOB: return std::make_unique<CBlobTool>(1, name, s);
    case TOOL_LOGO: return std::make_unique<CLogoTool>(1, name, s);
    case TOOL_EXTERNAL: return std::make_unique<CExternalTool>(1, name, s);
    default: return nullptr;
  }
}

void AddSection(CIniFile& ini, const QString& section, const QStringList& lines) {
  for (const QString& l : lines) ini.SetString(section, l.section('=', 0, 0), l.section('=', 1));
}

const QStringList kCommonKeys = {
    "Tool.Type",          "Tool.Name",           "Tool.DecodeTimeout",    "Tool.Mask",
    "Tool.FixedLength",   "Tool.LogReads",       "Tool.OutlineRead",      "Tool.MatchToolName",
    "Tool.ForceSequential", "Tool.SequentialAdder", "Tool.AllowEmptySlots", "Tool.DivertMultiFeeds",
    "Tool.MaxMultiFeeds", "Tool.MisreadStopCount", "Tool.MismatchStops",  "Tool.MisreadsPass",
    "Tool.Rule.Index",    "Tool.Rule.Mask",      "Tool.Rule.Value",       "Tool.SearchRectActive"};

}  // namespace

// Every kind writes the common keys, then its own, in the fixed order; the whole file is
// compared with the expected file byte for byte (values, number formats, line ends).
TEST(ToolKeys, SavedSectionsMatchTheGoldenFile) {
  zvtest::TempProgramFolder folder;
  CSettings settings;
  settings.CommonDefaults(ZvToolKind::Linear).Mask = "####";
  settings.KindDefaults(ZvToolKind::OMR).Length = 230;
  CIniFile ini(folder.File("job.cjb"));
  int index = 0;
  for (int kind : {TOOL_DATAMATRIX, TOOL_OCR, TOOL_LINEAR, TOOL_OMR, TOOL_BLOB, TOOL_LOGO, TOOL_EXTERNAL}) {
    auto tool = NewTool(kind, QStringLiteral("T%1").arg(kind), settings);
    if (kind == TOOL_OCR) {
      tool->searchRectActive = true;
      tool->searchRect = CRect(10, 20, 110, 70);
      tool->isRelSearchRect = true;
      tool->relAnchorTool = "T0";
      tool->relOffset = QPoint(-5, 12);
    }
    if (kind == TOOL_LINEAR) {
      tool->searchRectActive = true;
      tool->searchRect = CRect(1, 2, 3, 4);
    }
    tool->Save(ini, QStringLiteral("Camera.0.Tool.%1").arg(index++));
  }
  CIniFile address(folder.File("address.cjb"));
  AddSection(address, "A", {"Tool.Type=3", "Tool.Name=Addr", "OCR.DataFields=,3,4,5", "OCR.FontFile=addr.cfb2"});
  auto tool = CTool::CreateFromJob(address, "A", 0, settings);
  ASSERT_NE(tool, nullptr);
  tool->Save(ini, QStringLiteral("Camera.0.Tool.%1").arg(index++));
  ASSERT_EQ(ini.Save(), 0);

  QFile golden(QStringLiteral(ZV_TEST_DATA_DIR "/ToolSections.cjb"));
  ASSERT_TRUE(golden.open(QIODevice::ReadOnly));
  EXPECT_EQ(folder.Read("job.cjb").toStdString(), golden.readAll().toStdString());
}

TEST(ToolKeys, SearchRectangleKeysOnlyWhenActiveAndRelative) {
  CSettings settings;
  CIniFile ini("unused");
  CBlobTool tool(0, "B", settings);
  tool.Save(ini, "Off");
  EXPECT_EQ(Keys(ini, "Off").mid(0, kCommonKeys.size()), kCommonKeys);
  EXPECT_EQ(Keys(ini, "Off").at(kCommonKeys.size()), QStringLiteral("Blob.ThresholdType"));

  tool.searchRectActive = true;
  tool.searchRect = CRect(10, 20, 110, 70);
  tool.relAnchorTool = "ignored";
  tool.Save(ini, "Active");
  QStringList active = kCommonKeys;
  active << "Tool.SearchRect" << "Tool.IsRelSearchRect";
  EXPECT_EQ(Keys(ini, "Active").mid(0, active.size()), active);
  EXPECT_TRUE(Entries(ini, "Active").contains("Tool.SearchRect=10,20,100,50"));

  tool.isRelSearchRect = true;
  tool.relOffset = QPoint(3, -4);
  tool.Save(ini, "Relative");
  active << "Tool.RelSRAnchorTool" << "Tool.RelSROffset";
  EXPECT_EQ(Keys(ini, "Relative").mid(0, active.size()), active);
  EXPECT_TRUE(Entries(ini, "Relative").contains("Tool.RelSROffset=3,-4"));
}

TEST(ToolKeys, SearchRectangleIsReadAsPositionAndSize) {
  CSettings settings;
  CIniFile ini("unused");
  AddSection(ini, "S", {"Tool.Type=5", "Tool.SearchRectActive=1", "Tool.SearchRect=10,20,100,50",
                        "Tool.IsRelSearchRect=1", "Tool.RelSRAnchorTool=Anchor", "Tool.RelSROffset=7,8"});
  auto tool = CTool::CreateFromJob(ini, "S", 0, settings);
  ASSERT_NE(tool, nullptr);
  EXPECT_EQ(tool->searchRect, CRect(10, 20, 110, 70));
  EXPECT_TRUE(tool->isRelSearchRect);
  EXPECT_EQ(tool->relAnchorTool, QStringLiteral("Anchor"));
  EXPECT_EQ(tool->relOffset, QPoint(7, 8));
  tool->Save(ini, "Back");
  EXPECT_TRUE(Entries(ini, "Back").contains("Tool.SearchRect=10,20,100,50"));

  AddSection(ini, "Inactive", {"Tool.Type=5", "Tool.SearchRectActive=0", "Tool.SearchRect=10,20,100,50",
                               "Tool.IsRelSearchRect=1", "Tool.RelSROffset=7,8"});
  auto off = CTool::CreateFromJob(ini, "Inactive", 0, settings);
  EXPECT_TRUE(off->searchRect.IsRectNull());
  EXPECT_FALSE(off->isRelSearchRect);
  EXPECT_EQ(off->relOffset, QPoint(0, 0));

  AddSection(ini, "Bad", {"Tool.Type=5", "Tool.SearchRectActive=1", "Tool.SearchRect=10,x,100,50"});
  EXPECT_TRUE(CTool::CreateFromJob(ini, "Bad", 0, settings)->searchRect.IsRectNull());
}

TEST(ToolKeys, ToolTypeOutsideTheKindsMakesNoTool) {
  CSettings settings;
  CIniFile ini("unused");
  AddSection(ini, "NoType", {"Tool.Name=X"});
  AddSection(ini, "Eight", {"Tool.Type=8"});
  AddSection(ini, "Negative", {"Tool.Type=-1"});
  AddSection(ini, "Text", {"Tool.Type=DM"});
  for (const char* s : {"NoType", "Eight", "Negative", "Text", "Missing"})
    EXPECT_EQ(CTool::CreateFromJob(ini, s, 0, settings), nullptr) << s;
  AddSection(ini, "Seven", {"Tool.Type=7"});
  auto external = CTool::CreateFromJob(ini, "Seven", 0, settings);
  ASSERT_NE(external, nullptr);
  EXPECT_EQ(external->kind, TOOL_EXTERNAL);
}

// A section with only its type: every field takes its preset (the tables' missing values,
// else the new-tool values from the settings defaults).
TEST(ToolKeys, MissingKeysTakeTheirPresets) {
  CSettings settings;
  settings.KindDefaults(ZvToolKind::OCR).MinimumScore = 70;
  settings.KindDefaults(ZvToolKind::OCR).DecodeTimeout = 120;
  settings.KindDefaults(ZvToolKind::OCR).Threshold = 90;
  settings.KindDefaults(ZvToolKind::OCR).FixedLengthReads = true;
  settings.CommonDefaults(ZvToolKind::OCR).Mask = "####";
  settings.CommonDefaults(ZvToolKind::OCR).MaxMultiFeeds = 9;
  settings.KindDefaults(ZvToolKind::AddressBlock).Threshold = 66;
  settings.KindDefaults(ZvToolKind::Logo).MinimumScore = 61;
  CIniFile ini("unused");
  AddSection(ini, "O", {"Tool.Type=1"});
  auto ocr = CTool::CreateFromJob(ini, "O", 2, settings);
  auto& o = dynamic_cast<COcrTool&>(*ocr);
  EXPECT_EQ(o.minScore, 50);
  EXPECT_EQ(o.decodeTimeout, 120);
  EXPECT_EQ(o.threshold, 90);
  EXPECT_TRUE(o.fixedLength);
  EXPECT_EQ(o.GetMask(), QStringLiteral("####"));
  EXPECT_EQ(o.matchSettings->maxMultiFeeds, 3);
  EXPECT_EQ(o.matchSettings->mismatchStops, 1);
  EXPECT_EQ(o.matchSettings->cameraNumber, 2);
  EXPECT_EQ(o.csfMin, QSize(5, 5));
  EXPECT_EQ(o.csfMax, QSize(50, 50));
  EXPECT_FALSE(o.lightOnDark);

  COcrTool fresh(2, "N", settings);
  EXPECT_EQ(fresh.minScore, 70);
  EXPECT_EQ(fresh.matchSettings->maxMultiFeeds, 9);

  AddSection(ini, "A", {"Tool.Type=3"});
  auto& a = dynamic_cast<COcrAddressTool&>(*CTool::CreateFromJob(ini, "A", 0, settings).release());
  std::unique_ptr<CTool> own(&a);
  EXPECT_EQ(a.threshold, 66);
  EXPECT_EQ(a.lineNumber, 1);
  EXPECT_EQ(a.minimumScore, 75);
  EXPECT_TRUE(a.ruleCommonSubs);
  EXPECT_EQ(a.rulePassRate, 100);
  EXPECT_DOUBLE_EQ(a.minScaleFactor, 0.8);
  EXPECT_DOUBLE_EQ(a.aspectRatioTolerance, 50.0);

  AddSection(ini, "L", {"Tool.Type=6", "Logo.MinScore=bad"});
  EXPECT_EQ(dynamic_cast<CLogoTool&>(*CTool::CreateFromJob(ini, "L", 0, settings)).minScore, 61);

  AddSection(ini, "Lin", {"Tool.Type=2"});
  auto lin = CTool::CreateFromJob(ini, "Lin", 0, settings);
  EXPECT_EQ(dynamic_cast<CLinearTool&>(*lin).threshBlockHorz, 8);
  EXPECT_EQ(dynamic_cast<CLinearTool&>(*lin).threshBlockVert, 8);
}

struct RoundTripCase {
  const char* name;
  std::function<std::unique_ptr<CTool>(const CSettings&)> make;
};

class ToolRoundTrip : public ::testing::TestWithParam<RoundTripCase> {};

// Saved, loaded and saved again, a tool writes exactly the same section.
TEST_P(ToolRoundTrip, SaveLoadSaveKeepsEveryValue) {
  CSettings settings;
  auto tool = GetParam().make(settings);
  CToolMatchSettings& m = *tool->matchSettings;
  m.name = "Name";
  m.mask = "##-##";
  m.matchToolName = "Other";
  m.forceSequential = 1;
  m.sequentialAdder = -2;
  m.allowEmptySlots = 1;
  m.divertMultiFeeds = 1;
  m.maxMultiFeeds = 6;
  m.misreadStopCount = 4;
  m.mismatchStops = 0;
  m.misreadsPass = 1;
  m.ruleIndex = 3;
  m.ruleMask = "R#";
  m.ruleValue = "V";
  tool->decodeTimeout = 77;
  tool->fixedLength = true;
  tool->logReads = false;
  tool->outlineRead = false;
  tool->searchRectActive = true;
  tool->searchRect = CRect(5, 6, 205, 106);
  tool->isRelSearchRect = true;
  tool->relAnchorTool = "Anchor";
  tool->relOffset = QPoint(-3, 9);
  CIniFile ini("unused");
  tool->Save(ini, "First");
  auto loaded = CTool::CreateFromJob(ini, "First", 4, settings);
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(loaded->kind, tool->kind);
  EXPECT_EQ(loaded->matchSettings->cameraNumber, 4);
  EXPECT_FALSE(*loaded->matchSettings != m);
  EXPECT_EQ(loaded->matchSettings->ruleMask, QStringLiteral("R#"));
  loaded->Save(ini, "Second");
  EXPECT_EQ(Entries(ini, "Second"), Entries(ini, "First"));
  EXPECT_GE(Entries(ini, "First").size(), kCommonKeys.size() + 4);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, ToolRoundTrip,
    ::testing::Values(
        RoundTripCase{"DataMatrix",
                      [](const CSettings& s) {
                        auto t = std::make_unique<CDataMatrixTool>(0, "x", s);
                        t->size = 12, t->autoLightDark = true, t->darkOnLight = false, t->thresholdType = 0;
                        t->threshold = 77, t->calcGrade = true, t->thresholdImage = true;
                        return std::unique_ptr<CTool>(std::move(t));
                      }},
        RoundTripCase{"Ocr",
                      [](const CSettings& s) {
                        auto t = std::make_unique<COcrTool>(0, "x", s);
                        t->fontFile = "/fonts/a.cfb", t->threshold = 99, t->lightOnDark = true;
                        t->showThreshImage = true, t->showBlobOutlines = true, t->minScore = 81;
                        t->showCharImages = true, t->csfMethod = 1, t->csfMin = QSize(3, 8), t->csfMax = QSize(40, 60);
                        return std::unique_ptr<CTool>(std::move(t));
                      }},
        RoundTripCase{"Linear",
                      [](const CSettings& s) {
                        auto t = std::make_unique<CLinearTool>(0, "x", s);
                        t->barCodeType = 14, t->autoLightDark = true, t->darkOnLight = false, t->checkSum = true;
                        t->thresholdType = 2, t->threshBlockHorz = 3, t->threshBlockVert = 5, t->threshold = 40;
                        t->thresholdImage = true;
                        return std::unique_ptr<CTool>(std::move(t));
                      }},
        RoundTripCase{"OcrAddress",
                      [](const CSettings& s) {
                        CIniFile ini("unused");
                        ini.SetString("A", "Tool.Type", "3");
                        auto base = CTool::CreateFromJob(ini, "A", 0, s);
                        auto* t = dynamic_cast<COcrAddressTool*>(base.get());
                        t->lineNumber = 3, t->dataFields = {2, 7, 11}, t->minimumScore = 64, t->threshold = 101;
                        t->maxInterCharGapVert = 2, t->maxInterCharGapHorz = 4, t->minScaleFactor = 0.5;
                        t->maxScaleFactor = 2.25, t->aspectRatioTolerance = 12.5, t->fontFile = "f.cfb2";
                        t->showThreshImg = true, t->ruleCaseSens = true, t->ruleCommonSubs = false, t->rulePassRate = 80;
                        return base;
                      }},
        RoundTripCase{"Omr",
                      [](const CSettings& s) {
                        auto t = std::make_unique<COmrTool>(0, "x", s);
                        t->thresholdType = 0, t->threshold = 33, t->thresholdImage = true, t->direction = 3;
                        t->barHeightMin = 11, t->barHeightMax = 22, t->barWidthMin = 2, t->barWidthMax = 9, t->length = 300;
                        return std::unique_ptr<CTool>(std::move(t));
                      }},
        RoundTripCase{"Blob",
                      [](const CSettings& s) {
                        auto t = std::make_unique<CBlobTool>(0, "x", s);
                        t->thresholdType = 2, t->threshold = 12, t->thresholdImage = true, t->minBlobWidth = 1;
                        t->maxBlobWidth = 2, t->minBlobHeight = 3, t->maxBlobHeight = 4, t->maxBlobSpacing = 5;
                        t->minBlobsLine = 6, t->maxBlobsLine = 7, t->minNumLines = 8, t->maxNumLines = 9;
                        return std::unique_ptr<CTool>(std::move(t));
                      }},
        RoundTripCase{"Logo",
                      [](const CSettings& s) {
                        auto t = std::make_unique<CLogoTool>(0, "x", s);
                        t->fontFile = "logo.cfg", t->minScore = 93;
                        return std::unique_ptr<CTool>(std::move(t));
                      }},
        RoundTripCase{"External",
                      [](const CSettings& s) { return std::unique_ptr<CTool>(std::make_unique<CExternalTool>(0, "x", s)); }}),
    [](const ::testing::TestParamInfo<RoundTripCase>& info) { return std::string(info.param.name); });

TEST(ToolKeys, DataFieldsListKeepsItsLeadingSeparator) {
  const struct {
    const char* value;
    std::vector<int> fields;
    const char* written;
  } cases[] = {
      {",3,4,5", {3, 4, 5}, ",3,4,5"},
      {"", {}, ""},
      {",3,x,5", {3, 0, 5}, ",3,0,5"},
      {";8;9", {8, 9}, ",8,9"},
      {",", {}, ""},
  };
  CSettings settings;
  for (const auto& c : cases) {
    CIniFile ini("unused");
    ini.SetString("A", "Tool.Type", "3");
    ini.SetString("A", "OCR.DataFields", c.value);
    auto tool = CTool::CreateFromJob(ini, "A", 0, settings);
    auto& a = dynamic_cast<COcrAddressTool&>(*tool);
    EXPECT_EQ(a.dataFields, c.fields) << c.value;
    tool->Save(ini, "B");
    QString written;
    ini.GetString("B", "OCR.DataFields", written);
    EXPECT_EQ(written, QString::fromLatin1(c.written)) << c.value;
  }
}

TEST(ToolKeys, CameraRectangleReplacesTheToolsWhenTheJobKeepsOne) {
  CSettings settings;
  CIniFile ini("unused");
  AddSection(ini, "S", {"Tool.Type=0", "Tool.SearchRectActive=1", "Tool.SearchRect=1,2,3,4"});
  auto tool = CTool::CreateFromJob(ini, "S", 0, settings, true, false, CRect(9, 9, 99, 99));
  EXPECT_FALSE(tool->searchRectActive);
  EXPECT_EQ(tool->searchRect, CRect(9, 9, 99, 99));
}

TEST(ToolKeys, NewToolsTakeTheSettingsDefaults) {
  CSettings settings;
  CToolKindDefaults& dm = settings.KindDefaults(ZvToolKind::DataMatrix);
  dm.CalculateDarkOnLight = true;
  dm.DarkOnLight = false;
  dm.ShowThresholdImage = true;
  dm.DecodeTimeout = 250;
  dm.LogReads = false;
  settings.CommonDefaults(ZvToolKind::DataMatrix).SequentialAdder = 2;
  CDataMatrixTool tool(3, "DM1", settings);
  EXPECT_EQ(tool.GetName(), QStringLiteral("DM1"));
  EXPECT_EQ(tool.matchSettings->cameraNumber, 3);
  EXPECT_EQ(tool.matchSettings->sequentialAdder, 2);
  EXPECT_EQ(tool.decodeTimeout, 250);
  EXPECT_FALSE(tool.logReads);
  EXPECT_TRUE(tool.autoLightDark);
  EXPECT_FALSE(tool.darkOnLight);
  EXPECT_TRUE(tool.thresholdImage);
  EXPECT_EQ(tool.thresholdType, 1);
  EXPECT_EQ(tool.threshold, 128);
  EXPECT_FALSE(tool.searchRectActive);
  EXPECT_FALSE(tool.lastResult.hasResult);

  CToolKindDefaults& omr = settings.KindDefaults(ZvToolKind::OMR);
  omr.Direction = 2, omr.MinHeight = 11, omr.MaxHeight = 12, omr.MinWidth = 13, omr.MaxWidth = 14, omr.Length = 15;
  COmrTool o(0, "O", settings);
  EXPECT_EQ(o.direction, 2);
  EXPECT_EQ(o.barHeightMin, 11);
  EXPECT_EQ(o.barWidthMax, 14);
  EXPECT_EQ(o.length, 15);
}

// ---------------------------------------------------------------------------------------
// Readers built by the tools

TEST(ToolReaders, ExpectedLengthFollowsTheMaskAndTheResultRoute) {
  FakeCamera camera;
  CBlobTool tool(0, "B", camera.settings);
  tool.matchSettings->mask = "#####-#";
  tool.fixedLength = true;
  auto reader = tool.CreateReader(camera);
  EXPECT_EQ(dynamic_cast<CBlobReader&>(*reader).expectedLength, 7);
  tool.fixedLength = false;
  EXPECT_EQ(dynamic_cast<CBlobReader&>(*tool.CreateReader(camera)).expectedLength, 0);
  camera.ready = false;
  tool.fixedLength = true;
  EXPECT_EQ(dynamic_cast<CBlobReader&>(*tool.CreateReader(camera)).expectedLength, -1);
}

TEST(ToolReaders, RegionIsTheSearchRectangleOrTheWholeImage) {
  FakeCamera camera;
  camera.size = QSize(800, 600);
  CLogoTool tool(0, "Logo", camera.settings);
  auto whole = tool.CreateReader(camera);
  EXPECT_EQ(whole->name, QStringLiteral("Logo"));
  EXPECT_FALSE(whole->searchRectActive);
  EXPECT_EQ(whole->region, CRect(0, 0, 800, 600));
  EXPECT_TRUE(whole->enabled);
  tool.searchRectActive = true;
  tool.searchRect = CRect(10, 20, 30, 40);
  auto part = tool.CreateReader(camera);
  EXPECT_TRUE(part->searchRectActive);
  EXPECT_EQ(part->region, CRect(10, 20, 30, 40));
}

TEST(ToolReaders, EachKindBuildsItsReaderWithItsSettings) {
  FakeCamera camera;
  camera.settings.KindDefaults(ZvToolKind::OCR).BlobMethod = 1;
  camera.settings.KindDefaults(ZvToolKind::OCR).BlobCharSpacingMult = 0.8;
  camera.settings.KindDefaults(ZvToolKind::OMR).ErrorCenterFraction = 0.25;
  COcrEnginePool::Create();

  CDataMatrixTool dm(0, "dm", camera.settings);
  dm.darkOnLight = false;
  dm.size = 4;
  dm.decodeTimeout = 60;
  auto dmr = dm.CreateReader(camera);
  auto& d = dynamic_cast<CDataMatrixReader&>(*dmr);
  EXPECT_EQ(d.lightCode, 1);
  EXPECT_EQ(d.matrixSize, 4);
  EXPECT_FLOAT_EQ(d.timeout, 60.f);
  EXPECT_FALSE(d.clipToImage);

  CLinearTool lin(0, "lin", camera.settings);
  const struct {
    bool autoLd, dark;
    int mode;
  } modes[] = {{true, false, 0}, {false, true, 1}, {false, false, 2}};
  for (const auto& m : modes) {
    lin.autoLightDark = m.autoLd;
    lin.darkOnLight = m.dark;
    EXPECT_EQ(dynamic_cast<CLinearReader&>(*lin.CreateReader(camera)).lightDarkMode, m.mode);
  }

  COcrTool ocr(0, "ocr", camera.settings);
  ocr.csfMethod = 2;
  {
    auto r = ocr.CreateReader(camera);
    auto& o = dynamic_cast<COcrReader&>(*r);
    EXPECT_EQ(o.blobMethod, 1);
    EXPECT_DOUBLE_EQ(o.charSpacingMult, 0.8);
    EXPECT_TRUE(o.sizeFilter);
    EXPECT_TRUE(o.clipToImage);
    EXPECT_TRUE(o.HasEngine());
  }
  EXPECT_EQ(COcrEnginePool::InUseCount(), 0);

  COmrTool omr(0, "omr", camera.settings);
  EXPECT_DOUBLE_EQ(dynamic_cast<COmrReader&>(*omr.CreateReader(camera)).errorCenter, 0.25);
  camera.settings.KindDefaults(ZvToolKind::OMR).ErrorCenterFraction = 0;
  EXPECT_DOUBLE_EQ(dynamic_cast<COmrReader&>(*omr.CreateReader(camera)).errorCenter, 0.33);

  CIniFile ini("unused");
  AddSection(ini, "A", {"Tool.Type=3", "OCR.LineNumber=1", "Tool.FixedLength=1", "Tool.Mask=###"});
  auto address = CTool::CreateFromJob(ini, "A", 0, camera.settings);
  camera.ready = false;
  auto ar = address->CreateReader(camera);
  auto& a = dynamic_cast<COcrAddressReader&>(*ar);
  EXPECT_EQ(a.lineIndex, 0);
  EXPECT_TRUE(a.enabled);
  EXPECT_NE(a.engine, nullptr);

  // Each of the tool's engine values reaches its own field of the reader's set-up.
  auto& tool = dynamic_cast<COcrAddressTool&>(*address);
  tool.decodeTimeout = 41;
  tool.threshold = 42;
  tool.maxInterCharGapVert = 3;
  tool.maxInterCharGapHorz = 4;
  tool.minScaleFactor = 0.6;
  tool.maxScaleFactor = 1.7;
  tool.aspectRatioTolerance = 20.0;
  tool.fontFile = "address.cfb2";
  auto tr = tool.CreateReader(camera);
  const COcrAddressEngineSetup& setup = dynamic_cast<COcrAddressReader&>(*tr).setup;
  EXPECT_FLOAT_EQ(setup.timeout, 41.f);
  EXPECT_EQ(setup.threshold, 42);
  EXPECT_EQ(setup.maxGapVert, 3);
  EXPECT_EQ(setup.maxGapHorz, 4);
  EXPECT_DOUBLE_EQ(setup.minScale, 0.6);
  EXPECT_DOUBLE_EQ(setup.maxScale, 1.7);
  EXPECT_DOUBLE_EQ(setup.aspectTolerance, 20.0);
  EXPECT_EQ(setup.fontFile, "address.cfb2");

  CExternalTool ext(0, "ext", camera.settings);
  auto er = ext.CreateReader(camera);
  const auto& reader = *er;
  EXPECT_EQ(typeid(reader), typeid(CToolReader));
  EXPECT_TRUE(er->enabled);
}

// The OCR address tool's factors go through the job's number getter: one beyond a
// double's range keeps its preset and is written back as that preset, never as "inf".
TEST(ToolKeys, ScaleFactorsBeyondADoubleKeepTheirPresets) {
  CSettings settings;
  CIniFile ini("unused");
  AddSection(ini, "A", {"Tool.Type=3", "OCR.MinScaleFactor=9e333", "OCR.MaxScaleFactor=-9e333",
                        "OCR.AspectRatioTolerance=1" + QString(400, '0')});
  auto tool = CTool::CreateFromJob(ini, "A", 0, settings);
  auto& a = dynamic_cast<COcrAddressTool&>(*tool);
  EXPECT_DOUBLE_EQ(a.minScaleFactor, 0.8);
  EXPECT_DOUBLE_EQ(a.maxScaleFactor, 1.5);
  EXPECT_DOUBLE_EQ(a.aspectRatioTolerance, 50.0);
  CIniFile saved("unused");
  a.Save(saved, "A");
  const QStringList entries = Entries(saved, "A");
  EXPECT_TRUE(entries.contains("OCR.MinScaleFactor=0.800000")) << entries.join(' ').toStdString();
  EXPECT_TRUE(entries.contains("OCR.MaxScaleFactor=1.500000"));
  EXPECT_TRUE(entries.contains("OCR.AspectRatioTolerance=50.000000"));
}
