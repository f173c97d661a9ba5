// The user-interface state file ZVSystem.cfg.
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>

#include "SettingsTestSupport.h"
#include "core/IniFile.h"
#include "core/SystemConfig.h"

namespace {

struct ConfigFixture {
  zvtest::TempProgramFolder folder;
  CSystemConfig config;

  QString Path() const { return folder.File(QStringLiteral("ZVSystem.cfg")); }
  void Load(const char* text, bool saveLoadWindowPos = true) {
    if (text) folder.Write(QStringLiteral("ZVSystem.cfg"), CrlfText(text));
    config = CSystemConfig();
    config.SetPath(Path());
    CIniFile ini(Path());
    ini.Load();
    config.Load(ini, saveLoadWindowPos);
  }
  QByteArray File() const { return folder.Read(QStringLiteral("ZVSystem.cfg")); }
};

}  // namespace

TEST(SystemConfig, FirstRunWritesTheDefaultFile) {
  ConfigFixture f;
  f.Load(nullptr);
  const QString images = QDir(f.folder.Path()).filePath(QStringLiteral("Images"));
  EXPECT_EQ(f.config.SaveImageDir, images);
  EXPECT_EQ(f.config.Save(), 0);
  EXPECT_EQ(f.File(), CrlfText(("[System]\nLastJob=\nSaveImageDir=" + images.toStdString() +
                                "\n[UI]\nCtrlrDisplay=0\nIntensities.Percent=0\nIntensities.NumClip=0\n"
                                "Intensities.Shown=1\nSystem.ShowDisabledDiverters=1\nSystem.ShowDisabledPrinters=1\n"
                                "Camera.Zoom=1\nToolbarVersion=2\n[DataFileFont]\nFont.FaceName=Arial\n"
                                "Font.PointSize=0\nFont.Weight=0\nFont.Italic=0\nFont.Underline=0\n"
                                "Font.StrikeOut=0\nFont.CharSet=0\n")
                                   .c_str()));
}

TEST(SystemConfig, EverythingSurvivesARunAndCommentsDoNot) {
  ConfigFixture f;
  f.Load("; old comment\n[System]\nLastJob=/jobs/a.cjb\nSaveImageDir=/data/img\nOperator0=ann\nOperator1=bob\n"
         "Unknown=1\n[UI]\nWinSave0=1,10,20,800,600,0\nWinSave1=205,-5,7,300,200,3\nCamera.Zoom=4\n"
         "Intensities.Shown=0\nCtrlrDisplay=7\nToolbarVersion=2\n[DlgImageSaves]\nSave0.idd=300\nSave0.Zoom=2.5\n"
         "[DataFileFont]\nFont.FaceName=Courier New\nFont.PointSize=-13\nFont.Weight=700\nFont.Italic=1\n"
         "Font.CharSet=238\n");
  const CSystemConfig& c = f.config;
  EXPECT_EQ(c.LastJob, QStringLiteral("/jobs/a.cjb"));
  EXPECT_EQ(c.Operators, (QStringList{QStringLiteral("ann"), QStringLiteral("bob")}));
  ASSERT_EQ(c.WindowPlacements.size(), 2u);
  EXPECT_EQ(c.WindowPlacements[1]->Rect(), QRect(-5, 7, 300, 200));
  EXPECT_EQ(c.CameraZoom, 4);
  EXPECT_EQ(c.CtrlrDisplay, 7u);
  EXPECT_EQ(c.DataFileFont.height, -13);
  EXPECT_EQ(c.DataFileFont.charSet, 238);
  EXPECT_EQ(f.config.Save(), 0);
  const QByteArray saved = f.File();
  EXPECT_FALSE(saved.contains("comment"));
  EXPECT_FALSE(saved.contains("Unknown"));
  EXPECT_EQ(saved, CrlfText("[System]\nLastJob=/jobs/a.cjb\nSaveImageDir=/data/img\nOperator0=ann\nOperator1=bob\n"
                            "[UI]\nWinSave0=1,10,20,800,600,0\nWinSave1=205,-5,7,300,200,3\nCtrlrDisplay=7\n"
                            "Intensities.Percent=0\nIntensities.NumClip=0\nIntensities.Shown=0\n"
                            "System.ShowDisabledDiverters=1\nSystem.ShowDisabledPrinters=1\nCamera.Zoom=4\n"
                            "ToolbarVersion=2\n[DlgImageSaves]\nSave0.idd=300\nSave0.Zoom=2.500000\n"
                            "[DataFileFont]\nFont.FaceName=Courier New\nFont.PointSize=-13\nFont.Weight=700\n"
                            "Font.Italic=1\nFont.Underline=0\nFont.StrikeOut=0\nFont.CharSet=238\n"));
  CSystemConfig before;
  before.DataFileFont = c.DataFileFont;
  f.Load(nullptr);
  EXPECT_EQ(f.config.DataFileFont, before.DataFileFont);
  EXPECT_EQ(f.config.SaveImageDir, QStringLiteral("/data/img"));
  ASSERT_EQ(f.config.DialogZooms.size(), 1u);
  EXPECT_DOUBLE_EQ(f.config.DialogZooms[0]->zoom, 2.5);
  EXPECT_EQ(f.config.WindowPlacements.size(), 2u);
  EXPECT_FALSE(f.config.IntensitiesShown);
}

TEST(SystemConfig, LoadRules) {
  struct Case {
    const char* text;
    int operators;
    int zoom;
    int placements;
  } cases[] = {
      {"[System]\nOperator0=a\nOperator2=c\n", 1, 1, 0},
      {"[System]\nOperator0=\nOperator1=b\n", 0, 1, 0},
      {"[UI]\nCamera.Zoom=7\n", 0, 1, 0},
      {"[UI]\nCamera.Zoom=5\nWinSave0=1,2,3\nWinSave1=\nWinSave2=4,5,6,7,8,9\n", 0, 5, 1},
      // Coordinates or sizes no window can have (a damaged file) drop the placement.
      {"[UI]\nWinSave0=1,2147483647,0,5,5,0\nWinSave1=2,0,0,-1,5,0\nWinSave2=3,0,-16777216,5,5,0\n"
       "WinSave3=4,-16777215,16777215,16777215,0,0\n", 0, 1, 1},
  };
  for (const Case& c : cases) {
    ConfigFixture f;
    f.Load(c.text);
    EXPECT_EQ(f.config.Operators.size(), c.operators) << c.text;
    EXPECT_EQ(f.config.CameraZoom, c.zoom) << c.text;
    EXPECT_EQ(int(f.config.WindowPlacements.size()), c.placements) << c.text;
  }
  // Operators 0 and 2: the save writes only operator 0.
  ConfigFixture f;
  f.Load("[System]\nOperator0=a\nOperator2=c\n");
  f.config.Save();
  EXPECT_TRUE(f.File().contains("Operator0=a"));
  EXPECT_FALSE(f.File().contains("Operator2"));
  // A placement with fewer than six numbers still counts; missing numbers are 0.
  f.Load("[UI]\nWinSave0=1,2,3\n");
  ASSERT_EQ(f.config.WindowPlacements.size(), 1u);
  EXPECT_EQ(f.config.WindowPlacements[0]->Rect(), QRect(2, 3, 0, 0));
}

// A maximised window's entry carries a seventh number, 1, after its normal rectangle; the
// entry of a window that is not maximised is written as before, with six.
TEST(SystemConfig, AMaximisedWindowKeepsItsStateAndItsNormalRectangle) {
  struct Case {
    const char* entry;
    bool maximized;
    const char* saved;
  } cases[] = {
      {"1,10,20,1024,768,0,1", true, "1,10,20,1024,768,0,1"},
      {"1,10,20,1024,768,0", false, "1,10,20,1024,768,0"},
      {"1,10,20,1024,768,0,0", false, "1,10,20,1024,768,0"},
      {"1,10,20,1024,768,0,7", false, "1,10,20,1024,768,0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entry);
    ConfigFixture f;
    f.Load(("[UI]\nWinSave0=" + std::string(c.entry) + "\n").c_str());
    QRect rect;
    bool maximized = !c.maximized;
    ASSERT_TRUE(f.config.RestoreWindowPlacement(1, true, rect, 0, &maximized));
    EXPECT_EQ(rect, QRect(10, 20, 1024, 768));
    EXPECT_EQ(maximized, c.maximized);
    ASSERT_EQ(f.config.Save(), 0);
    EXPECT_TRUE(f.File().contains(QByteArray("WinSave0=") + c.saved + "\r\n")) << f.File().toStdString();
  }
  // Saved maximised, then normal again: the seventh number comes and goes.
  ConfigFixture f;
  f.Load(nullptr);
  f.config.SaveWindowPlacement(141, QRect(5, 6, 700, 500), 0, true);
  ASSERT_EQ(f.config.Save(), 0);
  EXPECT_TRUE(f.File().contains("WinSave0=141,5,6,700,500,0,1\r\n"));
  f.config.SaveWindowPlacement(141, QRect(5, 6, 700, 500), 0, false);
  ASSERT_EQ(f.config.Save(), 0);
  EXPECT_TRUE(f.File().contains("WinSave0=141,5,6,700,500,0\r\n"));
}

TEST(SystemConfig, PlacementsAreReadOnlyWhenTheSettingsSaySo) {
  ConfigFixture f;
  f.Load("[UI]\nWinSave0=1,10,20,800,600,0\n[DlgImageSaves]\nSave0.idd=300\nSave0.Zoom=2\n", false);
  EXPECT_TRUE(f.config.WindowPlacements.empty());
  EXPECT_TRUE(f.config.DialogZooms.empty());
  f.config.Save();
  EXPECT_FALSE(f.File().contains("WinSave"));
  EXPECT_FALSE(f.File().contains("DlgImageSaves"));
}

// A zoom that does not read (beyond a double's range, not a number, missing) or whose id
// does not is left out; the zooms after it are still read, up to the first missing id.
// The first file is the fuzz input that once made the saved file read "Save0.Zoom=inf".
TEST(SystemConfig, AZoomThatDoesNotReadIsLeftOutAndTheZoomsAfterItAreKept) {
  struct Case {
    const char* what;
    QByteArray file;  // bytes as stored
    std::vector<std::pair<int, double>> zooms;
  } cases[] = {
      {"the fuzz input", QByteArray("[DlgImageSaves]\nSave0.idd=1\nSave0.Zoom=9e333"), {}},
      {"zooms around refused ones",
       CrlfText("[DlgImageSaves]\nSave0.idd=1\nSave0.Zoom=0.5\nSave1.idd=2\nSave1.Zoom=9e333\nSave2.idd=3\n"
                "Save2.Zoom=-9e333\nSave3.idd=4\nSave3.Zoom=inf\nSave4.idd=x\nSave4.Zoom=1\nSave5.idd=6\n"
                "Save6.idd=7\nSave6.Zoom=2\nSave8.idd=9\nSave8.Zoom=1\n"),
       {{1, 0.5}, {7, 2.0}}},
      {"an empty id ends the list", CrlfText("[DlgImageSaves]\nSave0.idd=\nSave0.Zoom=1\nSave1.idd=2\nSave1.Zoom=1\n"),
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ConfigFixture f;
    auto zooms = [&f] {
      std::vector<std::pair<int, double>> read;
      for (const auto& z : f.config.DialogZooms) read.emplace_back(z->dialogId, z->zoom);
      return read;
    };
    ASSERT_TRUE(f.folder.Write(QStringLiteral("ZVSystem.cfg"), c.file));
    f.Load(nullptr);
    EXPECT_EQ(zooms(), c.zooms);
    // What was read is saved so that it reads back the same.
    ASSERT_EQ(f.config.Save(), 0);
    EXPECT_FALSE(f.File().contains("inf"));
    f.Load(nullptr);
    EXPECT_EQ(zooms(), c.zooms);
  }
}

TEST(SystemConfig, WindowsFolderDefaultBecomesTheProgramFolder) {
  ConfigFixture f;
  f.Load("[System]\nSaveImageDir=C:\\Images\\\n");
  EXPECT_EQ(f.config.SaveImageDir, QDir(f.folder.Path()).filePath(QStringLiteral("Images")));
}

TEST(SystemConfig, FontHeightWrittenUnsignedByOlderFilesReadsAsNegative) {
  ConfigFixture f;
  f.Load("[DataFileFont]\nFont.FaceName=\nFont.PointSize=4294967284\nFont.Weight=400\n");
  EXPECT_EQ(f.config.DataFileFont.height, -12);
  EXPECT_EQ(f.config.DataFileFont.faceName, QStringLiteral("Arial"));
  f.config.Save();
  EXPECT_TRUE(f.File().contains("Font.PointSize=-12\r\n"));
}

TEST(SystemConfig, PlacementRestoreNeedsTheSameTag) {
  CSystemConfig c;
  c.SaveWindowPlacement(205, QRect(10, 20, 300, 400), 7);
  c.SaveWindowPlacement(205, QRect(11, 21, 301, 401), 8);
  ASSERT_EQ(c.WindowPlacements.size(), 1u);
  QRect r(0, 0, 50, 60);
  EXPECT_FALSE(c.RestoreWindowPlacement(205, true, r, 7));
  EXPECT_EQ(r, QRect(0, 0, 50, 60));
  EXPECT_TRUE(c.RestoreWindowPlacement(205, false, r, 8));
  EXPECT_EQ(r, QRect(11, 21, 50, 60));
  EXPECT_TRUE(c.RestoreWindowPlacement(205, true, r, 8));
  EXPECT_EQ(r, QRect(11, 21, 301, 401));
  EXPECT_FALSE(c.RestoreWindowPlacement(1, true, r, 0));
  double zoom = 0;
  EXPECT_FALSE(c.RestoreDialogZoom(300, zoom));
  c.SaveDialogZoom(300, 1.5);
  c.SaveDialogZoom(300, 3.0);
  EXPECT_TRUE(c.RestoreDialogZoom(300, zoom));
  EXPECT_DOUBLE_EQ(zoom, 3.0);
  EXPECT_EQ(c.DialogZooms.size(), 1u);
}

TEST(SystemConfig, UnwritableFileIsReported) {
  zvtest::TempProgramFolder folder;
  CSystemConfig c;
  c.SetPath(folder.File(QStringLiteral("missing/ZVSystem.cfg")));
  EXPECT_EQ(c.Save(), 1);
  EXPECT_FALSE(folder.Exists(QStringLiteral("missing/ZVSystem.cfg")));
}

TEST(SystemConfig, UnreadableFileIsReportedAndNeverReplaced) {
  const char* text = "[System]\r\nLastJob=/jobs/line1.job\r\nOperator0=ann\r\n[UI]\r\nWinSave0=1,10,20,640,480,0\r\n";
  std::vector<RefusedText> cases = RefusedTexts(text);
  cases.push_back({"a folder", QByteArray(), "is a folder, not a file"});
  for (const RefusedText& c : cases) {
    SCOPED_TRACE(c.name);
    ConfigFixture f;
    if (c.bytes.isNull())
      ASSERT_TRUE(QDir(f.folder.Path()).mkdir(QStringLiteral("ZVSystem.cfg")));
    else
      ASSERT_TRUE(f.folder.Write(QStringLiteral("ZVSystem.cfg"), c.bytes));
    zvtest::DebugOutputRecorder debug;
    f.Load(nullptr);
    EXPECT_TRUE(f.config.UnreadableReason().contains(c.reason)) << f.config.UnreadableReason().toStdString();
    EXPECT_TRUE(f.config.Operators.isEmpty());
    // What the operator does while the program runs does not replace the file either.
    f.config.Operators = QStringList{QStringLiteral("bob")};
    f.config.LastJob = QStringLiteral("/jobs/other.job");
    EXPECT_EQ(f.config.Save(), 1);
    if (c.bytes.isNull())
      EXPECT_TRUE(QFileInfo(f.Path()).isDir());
    else
      EXPECT_EQ(f.File(), c.bytes);
    EXPECT_TRUE(debug.Contains(QStringLiteral("\"%1\" could not be read (").arg(f.Path()))) << debug.Text().toStdString();
    EXPECT_TRUE(debug.Contains(QStringLiteral("; not saved.")));
  }
}

TEST(SystemConfig, FileThatTurnedUnreadableWhileRunningIsNotReplaced) {
  ConfigFixture f;
  f.Load("[System]\nOperator0=ann\n");
  ASSERT_TRUE(f.config.UnreadableReason().isEmpty());
  const QByteArray wide = RefusedTexts("[System]\r\nOperator0=ann\r\n")[1].bytes;
  ASSERT_TRUE(f.folder.Write(QStringLiteral("ZVSystem.cfg"), wide));
  EXPECT_EQ(f.config.Save(), 1);
  EXPECT_EQ(f.File(), wide);
}

// The file is code page 1252: every text it can hold is stored as the page's bytes and read
// back as written. A text it cannot hold never stops the save nor is written as "?": it is
// left out and handed back to be reported, and everything else is saved. A path and the
// font keep the value read at start-up (the next start opens the job it knew); an operator
// is left out of the list, the others keep their order.
TEST(SystemConfig, TextsTheCodePageCannotHoldAreLeftOutAndTheRestIsSaved) {
  const struct {
    const char* what;
    QString lastJob;
    QString imageDir;
    QStringList operators;
    QString face;
    QByteArray system;  // the [System] section as stored
    QByteArray faceLine;
    QStringList notKept;
  } cases[] = {
      {"texts of the page", QString::fromUtf8("/jobs/Tournée Cœur/données €.cjb"), QString::fromUtf8("/img/Bücher – 2"),
       {QString::fromUtf8("Maëlle Lœillet"), "ann"}, QString::fromUtf8("Segoe UI – Œuvre"),
       "[System]\r\nLastJob=/jobs/Tourn\xE9" "e C\x9Cur/donn\xE9" "es \x80.cjb\r\nSaveImageDir=/img/B\xFC" "cher \x96 2\r\n"
       "Operator0=Ma\xEBlle L\x9Cillet\r\nOperator1=ann\r\n[",
       "Font.FaceName=Segoe UI \x96 \x8C" "uvre\r\n", {}},
      {"a job beyond the page", QString::fromUtf8("/jobs/łódź data ✓.cjb"), QString::fromUtf8("/img/Bücher"), {"ann"},
       "Arial", "[System]\r\nLastJob=/jobs/old.cjb\r\nSaveImageDir=/img/B\xFC" "cher\r\nOperator0=ann\r\n[",
       "Font.FaceName=Arial\r\n", {QString::fromUtf8("Last job \"/jobs/łódź data ✓.cjb\"")}},
      {"an image folder beyond the page", "/jobs/new.cjb", QString::fromUtf8("/img/Ωmega"), {"ann"}, "Arial",
       "[System]\r\nLastJob=/jobs/new.cjb\r\nSaveImageDir=/img/old\r\nOperator0=ann\r\n[", "Font.FaceName=Arial\r\n",
       {QString::fromUtf8("Image folder \"/img/Ωmega\"")}},
      {"an operator beyond the page", "/jobs/new.cjb", "/img/old",
       {QString::fromUtf8("Łukasz"), QString::fromUtf8("Maëlle Lœillet"), QString::fromUtf8("Ωmega"), "ann"}, "Arial",
       "[System]\r\nLastJob=/jobs/new.cjb\r\nSaveImageDir=/img/old\r\nOperator0=Ma\xEBlle L\x9Cillet\r\n"
       "Operator1=ann\r\n[",
       "Font.FaceName=Arial\r\n", {QString::fromUtf8("Operator \"Łukasz\""), QString::fromUtf8("Operator \"Ωmega\"")}},
      {"a font beyond the page", "/jobs/new.cjb", "/img/old", {"ann"}, QString::fromUtf8("微软雅黑"),
       "[System]\r\nLastJob=/jobs/new.cjb\r\nSaveImageDir=/img/old\r\nOperator0=ann\r\n[",
       "Font.FaceName=Courier New\r\n", {QString::fromUtf8("Data-file font \"微软雅黑\"")}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ConfigFixture f;
    f.Load("[System]\nLastJob=/jobs/old.cjb\nSaveImageDir=/img/old\nOperator0=ann\n[UI]\nWinSave0=1,10,20,640,480,0\n"
           "[DataFileFont]\nFont.FaceName=Courier New\n");
    f.config.LastJob = c.lastJob;
    f.config.SaveImageDir = c.imageDir;
    f.config.Operators = c.operators;
    f.config.DataFileFont.faceName = c.face;
    QStringList notKept;
    zvtest::DebugOutputRecorder debug;
    EXPECT_EQ(f.config.Save(nullptr, &notKept), 0);
    EXPECT_EQ(notKept, c.notKept);
    const QByteArray file = f.File();
    EXPECT_TRUE(file.startsWith(c.system)) << file.constData();
    EXPECT_TRUE(file.contains("\r\n" + c.faceLine)) << file.constData();
    EXPECT_TRUE(file.contains("\r\nWinSave0=1,10,20,640,480,0\r\n")) << file.constData();
    EXPECT_FALSE(file.contains('?'));
    if (!c.notKept.isEmpty()) {
      EXPECT_TRUE(debug.Contains(QStringLiteral("code page 1252 has no room for"))) << debug.Text().toStdString();
    }
    // What was kept reads back as it was written.
    f.Load(nullptr);
    if (c.notKept.isEmpty()) {
      EXPECT_EQ(f.config.LastJob, c.lastJob);
      EXPECT_EQ(f.config.SaveImageDir, c.imageDir);
      EXPECT_EQ(f.config.Operators, c.operators);
      EXPECT_EQ(f.config.DataFileFont.faceName, c.face);
    }
  }
}
