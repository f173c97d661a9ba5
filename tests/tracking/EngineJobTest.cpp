// Binding a job: camera entries rebuilt from the job's cameras, diverter enable flags
// applied, and the data-file column settings.
#include <gtest/gtest.h>

#include "EngineRig.h"
#include "core/PrivateProfile.h"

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

TEST(EngineJob, ChangedColumnSettingsClearTheLine) {
  EngineRig rig;
  rig.WriteSettings("[System]\r\nNum Slots=4\r\n[Debug]\r\nEnabled=0\r\n");
  rig.WriteIoSetup("[Version]\r\n");
  CZentrova& e = rig.Start();
  CDataFileSettings settings = CDataFileSettings::Get();
  struct Step {
    const char* what;
    std::function<void(CDataFileSettings&)> change;
    bool clears;
  };
  const Step steps[] = {
      {"nothing changed", [](CDataFileSettings&) {}, false},
      {"a column field", [](CDataFileSettings& s) { s.m_columnFields[2] = 7; }, true},
      {"a column name", [](CDataFileSettings& s) { s.m_columnNames[0] = "Name"; }, true},
      {"only the first-record flag", [](CDataFileSettings& s) { s.m_namesInFirstRecord = true; }, true},
  };
  for (const Step& step : steps) {
    e.SetSlotPiece(3, new CPiece);
    step.change(settings);
    rig.screen.calls.clear();
    e.SetDataFileSettings(settings);
    EXPECT_EQ(e.GetSlotPiece(3) == nullptr, step.clears) << step.what;
    EXPECT_TRUE(rig.screen.calls.contains("BuildGridColumns")) << step.what;
    delete e.GetSlotPiece(3);
    e.SetSlotPiece(3, nullptr);
  }
  EXPECT_EQ(CDataFileSettings::Get().m_columnFields[2], 7);
}
