// Binding a job: camera entries rebuilt from the job's cameras, diverter enable flags
// applied, and the data-file column settings.
#include <gtest/gtest.h>

#include "EngineRig.h"
#include "core/PrivateProfile.h"
#include "inspection/LogCapture.h"

using zvtest::EngineRig;

TEST(EngineJob, JobCamerasRebuildTheCameraTable) {
  EngineRig rig;
  rig.WriteSettings("[System]\r\nNum Slots=10\r\n[Debug]\r\nEnabled=0\r\n[Camera 2]\r\nTrigger Id=201\r\n");
  rig.WriteIoSetup("[Encoder Sensor 1]\r\nid=201\r\ntrigger count=180\r\n"
                   "[Diverter 1]\r\nid=301\r\n[Diverter 2]\r\nid=302\r\n");
  ZvRunScreen::SetDiverterEnabled(302, false);
  rig.host.cameras = {{2, 4, 77, {}}, {14, 1, 5, {}}};
  CZentrova& e = rig.Start();
  e.SetCameraConnected(5, true, false);  // connected before the job: in use
  EXPECT_TRUE(e.IsCameraInUse(5));
  e.SetJob(rig.folder.File("job.cjb"));
  EXPECT_TRUE(e.IsCameraInUse(1));
  EXPECT_FALSE(e.IsCameraInUse(5));
  EXPECT_EQ(e.GetCameraSlot(1), 4);
  EXPECT_EQ(ZvProfile::GetPrivateProfileString("Camera 2", "Default Slot Num", "", rig.folder.File("Settings.ini")), "5");
  EXPECT_EQ(ZvProfile::GetPrivateProfileString("Encoder Sensor 1", "trigger count", "", rig.folder.File("IoSetup.ini")), "77");
  EXPECT_EQ(e.GetFirstCameraInUse(), 1);
  // Enable flags of the run screen's list are applied to the diverters.
  EXPECT_TRUE(e.FindDiverter(301)->m_enabled);
  EXPECT_FALSE(e.FindDiverter(302)->m_enabled);

  // A job without cameras leaves every entry out of use.
  rig.host.cameras.clear();
  e.SetJob(QString());
  EXPECT_EQ(e.GetFirstCameraInUse(), -1);
  EXPECT_EQ(e.GetCameraEntrySlot(1), -1);
}

namespace {
// An engine on a line of four slots without devices.
CZentrova& StartFourSlots(EngineRig& rig) {
  rig.WriteSettings("[System]\r\nNum Slots=4\r\n[Debug]\r\nEnabled=0\r\n");
  rig.WriteIoSetup("[Version]\r\n");
  return rig.Start();
}
}  // namespace

// Each clear tells the operator its cause in one Log window line.
TEST(EngineJob, ChangedColumnSettingsClearTheLine) {
  KovAppCore core;
  zvtest::LogCapture window(core);
  EngineRig rig;
  CZentrova& e = StartFourSlots(rig);
  CDataFileSettings settings = CDataFileSettings::Get();
  struct Step {
    const char* what;
    std::function<void(CDataFileSettings&)> change;
    bool clears;
    const char* logLine;  // the Log window's line, none when empty
  };
  const Step steps[] = {
      {"nothing changed", [](CDataFileSettings&) {}, false, ""},
      {"a column field", [](CDataFileSettings& s) { s.m_columnFields[2] = 7; }, true,
       "The line was cleared because a data column was given another field"},
      {"a column name", [](CDataFileSettings& s) { s.m_columnNames[0] = "Name"; }, true,
       "The line was cleared because a data column was renamed"},
      {"only the first-record flag", [](CDataFileSettings& s) { s.m_namesInFirstRecord = true; }, true,
       "The line was cleared because the data columns now take their names from the data file's first record"},
      {"only a name typed for the columns, not in use", [](CDataFileSettings& s) { s.m_configuredNames[1] = "Town"; },
       false, ""},
      {"a field, its name and the flag",
       [](CDataFileSettings& s) {
         s.m_columnFields[1] = 5;
         s.m_columnNames[1] = "Town";
         s.m_namesInFirstRecord = false;
       },
       true,
       "The line was cleared because a data column was renamed and a data column was given another field and the "
       "data columns no longer take their names from the data file's first record"},
  };
  for (const Step& step : steps) {
    e.SetSlotPiece(3, new CPiece);
    step.change(settings);
    rig.screen.calls.clear();
    window.Clear();
    e.SetDataFileSettings(settings);
    EXPECT_EQ(e.GetSlotPiece(3) == nullptr, step.clears) << step.what;
    EXPECT_TRUE(rig.screen.calls.contains("BuildGridColumns")) << step.what;
    const QStringList expected = *step.logLine ? QStringList{step.logLine} : QStringList{};
    EXPECT_EQ(window.Texts(), expected) << step.what;
    EXPECT_EQ(window.TextsOfType(LOG_NOTICE), expected) << step.what;
    delete e.GetSlotPiece(3);
    e.SetSlotPiece(3, nullptr);
  }
  EXPECT_EQ(CDataFileSettings::Get().m_columnFields[2], 7);
}

// Binding the job again gives its cameras their slots, and that clears the line 100 ms
// later. Only the binding of a save under a new name tells the operator that this save
// cleared the line; a job without cameras brings no clear, and its save leaves nothing for
// a later clear to claim.
TEST(EngineJob, ASaveUnderANewNameTellsTheClearItBrings) {
  KovAppCore core;
  zvtest::LogCapture window(core);
  EngineRig rig;
  CZentrova& e = StartFourSlots(rig);
  const std::vector<CJobCameraInfo> oneCamera = {{1, 0, 0, {}}};
  struct Step {
    const char* what;
    std::vector<CJobCameraInfo> cameras;
    bool savedUnderNewName;
    bool clears;
    const char* logLine;
  };
  const Step steps[] = {
      {"a job opened", oneCamera, false, true, ""},
      {"the job saved under a new name", oneCamera, true, true,
       "The line was cleared because the job was saved under a new name"},
      {"a job without cameras saved under a new name", {}, true, false, ""},
      {"a job opened after it", oneCamera, false, true, ""},
  };
  int n = 0;
  for (const Step& step : steps) {
    rig.host.cameras = step.cameras;
    window.Clear();
    e.SetSlotPiece(3, new CPiece);
    e.SetJob(rig.folder.File(QString("job%1.cjb").arg(++n)), step.savedUnderNewName);
    EXPECT_EQ(e.IsCameraChangePending(), step.clears) << step.what;
    ASSERT_TRUE(zvtest::WaitUntil([&] { return !e.IsCameraChangePending(); })) << step.what;
    EXPECT_EQ(e.GetSlotPiece(3) == nullptr, step.clears) << step.what;
    const QStringList expected = *step.logLine ? QStringList{step.logLine} : QStringList{};
    EXPECT_EQ(window.TextsOfType(LOG_NOTICE), expected) << step.what;
    delete e.GetSlotPiece(3);
    e.SetSlotPiece(3, nullptr);
  }
}
