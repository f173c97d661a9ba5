// Settings.ini as the engine reads it: defaults for missing keys, value rules, the slot
// sections (load and save key by key) and the cameras' slot keys.
#include <gtest/gtest.h>

#include <functional>

#include "EngineRig.h"
#include "core/PrivateProfile.h"

using zvtest::EngineRig;

namespace {
// A file with a version block only: every key takes its default.
const QByteArray kEmptySettings = "[Version]\r\nCreate Date=01/01/26 00:00:00\r\n";
}  // namespace

TEST(EngineSettings, MissingKeysTakeTheirDefaults) {
  EngineRig rig;
  rig.WriteSettings(kEmptySettings);
  rig.WriteIoSetup("[Version]\r\n");
  CZentrova& e = rig.Start();
  EXPECT_EQ(rig.boxes.Count(), 0);
  struct Row {
    const char* what;
    QVariant actual;
    QVariant expected;
  };
  const CZentrova::CLogSettings& log = e.GetLogSettings();
  const CZentrova::CDebugSettings& debug = e.GetDebugSettings();
  const CZentrova::CSelectiveInsertingSettings& si = e.GetSelectiveInserting();
  const Row rows[] = {
      {"controller 1 interface", e.GetControllerEntry(0).interfaceText, "serial"},
      {"controller 1 port", e.GetControllerEntry(0).serialPort, 1},
      {"controller 1 baud", e.GetControllerEntry(0).baudRate, 115200},
      {"controller 1 invert", e.GetControllerEntry(0).invertMask, 0u},
      {"controller 2 interface", e.GetControllerEntry(1).interfaceText, ""},
      {"Auto Print Mode", e.GetAutoPrintMode(), 2},
      {"Cam Read Variance", e.GetCamReadVariance(), 0.05},
      {"ping period", e.GetPingPeriod(), 0},
      {"OCR Sequential Inc", e.GetSequentialIncrement(), 1},
      {"Max Cam Rd Q Len", e.GetMaxCamReadQueue(), 5},
      {"Max Cam Trig Q Len", e.GetMaxCamTriggerQueue(), 5},
      {"Num Slots", e.GetSlotCount(), 30},
      {"EStop Outputs[0]", e.GetEStopOutputList()[0], 0},
      {"Allow Jam Recovery", e.GetAllowJamRecovery(), false},
      {"Show Zombies", e.GetShowZombies(), true},
      {"Zombie Timeout", e.GetZombieTimeout(), 0},
      {"Allow Print Pends", e.GetAllowPrintPends(), false},
      {"Passive Mode", e.GetPassiveMode(), false},
      {"Output Tracker", e.GetOutputTrackerSettings().enabled, false},
      {"Health Meter Enabled", e.GetHealthMeter()->m_enabled, true},
      {"Num Samples", e.GetHealthMeter()->m_sampleLimit, 1000},
      {"Scale Minimum", e.GetHealthMeter()->m_scaleMinimum, 0},
      {"Location", e.GetRecordLocation(), 0},
      {"Machine Id", log.machineId, "<Machine-Id>"},
      {"Append Mode", log.appendMode, true},
      {"Folder", log.folder, ""},
      {"Date Format", log.dateFormat, "%m%d%y"},
      {"Time Format", log.timeFormat, "%H%M%S"},
      {"operator", log.operatorName, "<None>"},
      {"SI Enabled", si.enabled, false},
      {"SI Camera", si.cameraIndex, 0},
      {"SI Cycle Offset", si.cycleOffset, 1},
      {"SI Target Tick", si.targetTick, 90},
      {"SI Max Tick", si.maxTick, 325},
      {"SI Send Ack", si.sendAck, false},
      {"SI Verify Ack", si.verifyAck, false},
      {"SI Send 0s", si.send0s, true},
      {"SI Raw Sequence[5]", si.rawSequence[5], 6},
      {"SI feeder count", si.feederCount, 6},
      {"Debug Enabled", debug.enabled, true},
      {"Debug Folder", debug.folder, rig.folder.Path() + "/"},
      {"Debug Filename", debug.filename, ""},
      {"Show Timestamps", debug.showTimestamps, true},
      {"Mask", debug.mask, 0xFFFFFFFFu},
      {"Clear Output Button", e.GetClearOutputButton(), false},
      {"Camera 1 Trigger Id", e.GetCameraTriggerId(0), 0},
  };
  for (const Row& r : rows) EXPECT_EQ(r.actual, r.expected) << r.what;
  EXPECT_TRUE(rig.screen.calls.contains("SetGaugeMinimum 0"));
  EXPECT_TRUE(rig.screen.calls.contains("ShowClearOutputButton 0"));
}

TEST(EngineSettings, ValuesFollowTheReadingRules) {
  struct Case {
    const char* text;  // the sections of the file
    std::function<QVariant(const CZentrova&)> read;
    QVariant expected;
  };
  const Case cases[] = {
      {"[System]\nCam Read Variance=0\n", [](const CZentrova& e) { return QVariant(e.GetCamReadVariance()); }, 0.05},
      {"[Output Tracker]\nEnabled=1\nVariance=0\n", [](const CZentrova& e) { return QVariant(e.GetOutputTrackerSettings().variance); }, 0.5},
      {"[Controller 1]\nInterface=TCPIP\nTCP/IP Address=127.0.0.9 ; box\n",
       [](const CZentrova& e) { return QVariant(e.GetControllerEntry(0).interfaceText + " " + e.GetControllerEntry(0).tcpAddress); },
       "tcpip 127.0.0.9"},
      {"[Controller 1]\nInterface=tcp/ip\n",
       [](const CZentrova& e) { return QVariant(e.GetControllerEntry(0).tcpAddress); }, "192.168.123.222"},
      {"[Controller 1]\nInterface=serial\n[Controller 2]\nInterface=tcpip\n[Controller 3]\n[Controller 4]\nInterface=serial\n",
       [](const CZentrova& e) {
         return QVariant(e.GetControllerEntry(1).interfaceText + "|" + e.GetControllerEntry(2).interfaceText + "|" +
                         e.GetControllerEntry(3).interfaceText);
       },
       "tcpip||"},
      {"[Controller 1]\nSensor Invert Bitfield=000000000000001\nSensor Active Polarity=10\n",
       [](const CZentrova& e) { return QVariant(QString("%1 %2").arg(e.GetControllerEntry(0).invertMask).arg(e.GetControllerEntry(0).polarityMask)); },
       "1 2"},
      {"[Controller 1]\nSensor Invert Bitfield=1x\n", [](const CZentrova& e) { return QVariant(e.GetControllerEntry(0).invertMask); }, 3u},
      {"[System]\nController Ping Rate=3\n", [](const CZentrova& e) { return QVariant(e.GetPingPeriod()); }, 5000},
      {"[System]\nController Ping Rate=7\n", [](const CZentrova& e) { return QVariant(e.GetPingPeriod()); }, 7000},
      {"[System]\nController Ping Rate=-2\n", [](const CZentrova& e) { return QVariant(e.GetPingPeriod()); }, 0},
      {"[System]\nEStop Outputs=2, 5 ;7\n",
       [](const CZentrova& e) { auto o = e.GetEStopOutputList(); return QVariant(QString("%1 %2 %3 %4").arg(o[0]).arg(o[1]).arg(o[2]).arg(o[3])); },
       "2 5 0 0"},
      {"[System]\nEStop Outputs=\"2, 5 ;7\"\n",
       [](const CZentrova& e) { auto o = e.GetEStopOutputList(); return QVariant(QString("%1 %2 %3").arg(o[0]).arg(o[1]).arg(o[2])); },
       "2 5 0"},
      {"[System]\nEStop Outputs=1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16\n",
       [](const CZentrova& e) { return QVariant(e.GetEStopOutputList()[14]); }, 15},
      {"[System]\nEStop Outputs=-4,3\n",
       [](const CZentrova& e) { return QVariant(e.GetEStopOutputList()[0] * 10 + e.GetEStopOutputList()[1]); }, 3},
      {"[Selective Inserting]\nFeeder Nums=1,0,3\n",
       [](const CZentrova& e) {
         const auto& s = e.GetSelectiveInserting();
         return QVariant(QString("%1 %2 %3 n=%4").arg(s.feederNums[0]).arg(s.feederNums[1]).arg(s.feederNums[2]).arg(s.feederCount));
       },
       "1 0 3 n=2"},
      {"[Selective Inserting]\nFeeder Reassigns=2 -> 5, 30->1\n",
       [](const CZentrova& e) {
         const auto& r = e.GetSelectiveInserting().feederReassigns;
         return QVariant(QString("%1 %2 %3 %4").arg(r[0].first).arg(r[0].second).arg(r[1].first).arg(r[1].second));
       },
       "2 16 0 0"},  // feeder 30 does not exist: the pair is skipped and ends nothing
      {"[Selective Inserting]\nFeeder Reassigns=2->5, x, 25->1\n",
       [](const CZentrova& e) {
         const auto& r = e.GetSelectiveInserting().feederReassigns;
         return QVariant(QString("%1 %2 %3 %4").arg(r[0].first).arg(r[0].second).arg(r[1].first).arg(r[1].second));
       },
       "2 16 16777216 1"},  // a bad token takes no place; feeder 25 is the last
      {"[Debug]\nMask=0x1F\n", [](const CZentrova& e) { return QVariant(e.GetDebugSettings().mask); }, 0x1Fu},
      {"[Debug]\nMask=1F ;in hex\n", [](const CZentrova& e) { return QVariant(e.GetDebugSettings().mask); }, 0x1Fu},
      {"[Debug]\nExclude Ids=0x2004, 200F;x2008\n",
       [](const CZentrova& e) { QStringList l; for (int id : e.GetExcludeIds()) l << QString::number(id, 16); return QVariant(l.join(',')); },
       "2004,200f"},  // a text value ends at its first ";"
      {"[Debug]\nDebug Filename=trace\n", [](const CZentrova& e) { return QVariant(e.GetDebugSettings().filename); }, "trace.txt"},
      {"[Debug]\nDebug Filename=trace.log\n", [](const CZentrova& e) { return QVariant(e.GetDebugSettings().filename); }, "trace.log"},
      {"[Log]\nFolder=/var/log/zv\\ \n", [](const CZentrova& e) { return QVariant(e.GetLogSettings().folder); }, "/var/log/zv/"},
      {"[Log]\nFolder=/var/log/zv//\n", [](const CZentrova& e) { return QVariant(e.GetLogSettings().folder); }, "/var/log/zv/"},
      {"[Log]\nDate Format=;only a comment\n", [](const CZentrova& e) { return QVariant(e.GetLogSettings().dateFormat); }, ""},
      {"[Selective Inserting]\nCamera Num=3\n", [](const CZentrova& e) { return QVariant(e.GetSelectiveInserting().cameraIndex); }, 2},
      {"[System]\nAuto Print Mode=0 ;never\n", [](const CZentrova& e) { return QVariant(e.GetAutoPrintMode()); }, 0},
      {"[Camera 5]\nTrigger Id=201\n", [](const CZentrova& e) { return QVariant(e.GetCameraTriggerId(4)); }, 201},
      {"[File]\nLocation=7\n", [](const CZentrova& e) { return QVariant(e.IsLocalRecordSource()); }, false},
  };
  for (const Case& c : cases) {
    EngineRig rig;
    QByteArray text = c.text;
    text.replace("\n", "\r\n");
    rig.WriteSettings(text);
    rig.WriteIoSetup("[Version]\r\n");
    const CZentrova& e = rig.Start();
    EXPECT_EQ(c.read(e).toString(), c.expected.toString()) << c.text;
  }
}

TEST(EngineSettings, AHugeSlotCountIsLimitedWithATraceLine) {
  EngineRig rig;
  rig.WriteSettings("[System]\r\nNum Slots=2000000000\r\n[Debug]\r\nDebug Filename=trace.txt\r\n");
  rig.WriteIoSetup("[Version]\r\n");
  CZentrova& e = rig.Start();
  EXPECT_EQ(e.GetSlotCount(), CZentrova::kMaxSlots);
  EXPECT_EQ(e.GetSlot(CZentrova::kMaxSlots - 1)->m_name, QString("Slot %1").arg(CZentrova::kMaxSlots));
  rig.Stop();
  EXPECT_TRUE(rig.folder.Read("trace.txt").contains("Num Slots = 2000000000 is above the limit; 1000 slots built"));
}

TEST(EngineSettings, ZeroOrNegativeSlotCountBuildsNoSlots) {
  for (const char* value : {"0", "-3"}) {
    EngineRig rig;
    rig.WriteSettings(QByteArray("[System]\r\nNum Slots=") + value + "\r\n");
    rig.WriteIoSetup("[Version]\r\n");
    EXPECT_EQ(rig.Start().GetSlotCount(), 0);
  }
}

TEST(EngineSettings, SlotsLoadAndSaveRoundTrip) {
  EngineRig rig;
  rig.WriteSettings(
      "; line of slots\r\n[System]\r\nNum Slots=3\r\n"
      "[Slot 1]\r\nSlot Name=Feeder\r\nShift Sensor=11\r\nDetect Jams=1\r\nPrint Sensor=12\r\nPrinter Id=401\r\n"
      "Printer Display Id=401\r\n"
      "[Slot 2]\r\nDetect Phantoms=1\r\nDivert Sensor=21\r\nDiverter Id=301\r\nDiverter Display Id=301\r\n"
      "Done Sensor=22\r\nRemove Sensor=23\r\nVerify Printed Sensor=24\r\nVerify Diverted Sensor=25\r\n");
  rig.WriteIoSetup("[Version]\r\n");
  CZentrova& e = rig.Start();
  ASSERT_EQ(e.GetSlotCount(), 3);
  const CSlot* s1 = e.GetSlot(0);
  const CSlot* s2 = e.GetSlot(1);
  EXPECT_EQ(s1->m_name, "Feeder");
  EXPECT_TRUE(s1->m_detectJams);
  EXPECT_EQ(s1->m_shiftSensor, 11);
  EXPECT_EQ(s1->m_printSensor, 12);
  EXPECT_EQ(s1->m_printerId, 401);
  EXPECT_EQ(s1->m_printerDisplayId, 401);
  EXPECT_EQ(s2->m_name, "Slot 2");
  EXPECT_TRUE(s2->m_detectPhantoms);
  EXPECT_EQ(s2->m_divertSensor, 21);
  EXPECT_EQ(s2->m_diverterId, 301);
  EXPECT_EQ(s2->m_diverterDisplayId, 301);
  EXPECT_EQ(s2->m_doneSensor, 22);
  EXPECT_EQ(s2->m_removeSensor, 23);
  EXPECT_EQ(s2->m_verifyPrintedSensor, 24);
  EXPECT_EQ(s2->m_verifyDivertedSensor, 25);
  EXPECT_EQ(e.GetSlot(2)->m_name, "Slot 3");

  // The slot configuration changes fields in place, then saves.
  CSlot* s3 = e.GetSlot(2);
  s3->m_name = "Exit";
  s3->m_doneSensor = 31;
  s3->m_detectJams = true;
  e.GetSlot(0)->m_detectJams = false;
  e.SaveSlots();
  const QString path = rig.folder.File("Settings.ini");
  EXPECT_EQ(ZvProfile::GetPrivateProfileString("Slot 2", "Slot Name", "?", path), "Slot 2");
  EXPECT_EQ(ZvProfile::GetPrivateProfileString("Slot 3", "Done Sensor", "?", path), "31");
  EXPECT_EQ(ZvProfile::GetPrivateProfileString("Slot 1", "Detect Jams", "?", path), "0");
  EXPECT_EQ(ZvProfile::GetPrivateProfileKeys("Slot 3", path),
            (QStringList{"Slot Name", "Shift Sensor", "Detect Jams", "Detect Phantoms", "Divert Sensor", "Diverter Id",
                         "Diverter Display Id", "Print Sensor", "Printer Id", "Printer Display Id", "Done Sensor",
                         "Remove Sensor", "Verify Printed Sensor", "Verify Diverted Sensor"}));
  const QByteArray saved = rig.folder.Read("Settings.ini");
  EXPECT_TRUE(saved.startsWith("; line of slots\r\n[System]\r\nNum Slots=3\r\n"));

  // A new engine reads back what was saved.
  rig.Stop();
  CZentrova& again = rig.Start();
  ASSERT_EQ(again.GetSlotCount(), 3);
  EXPECT_EQ(again.GetSlot(2)->m_name, "Exit");
  EXPECT_EQ(again.GetSlot(2)->m_doneSensor, 31);
  EXPECT_TRUE(again.GetSlot(2)->m_detectJams);
  EXPECT_FALSE(again.GetSlot(0)->m_detectJams);
  EXPECT_EQ(again.GetSlot(0)->m_printerId, 401);
  EXPECT_EQ(again.GetSlot(1)->m_verifyDivertedSensor, 25);
}

TEST(EngineSettings, CameraSlotComesFromTheEntryOrTheDefaultSlotKey) {
  EngineRig rig;
  rig.WriteSettings("[System]\r\nNum Slots=30\r\n[Camera 1]\r\nDefault Slot Num=99\r\n[Camera 2]\r\nDefault Slot Num=0\r\n");
  rig.WriteIoSetup("[Version]\r\n");
  CZentrova& e = rig.Start();
  EXPECT_EQ(e.GetCameraSlot(0), 29);
  EXPECT_EQ(e.GetCameraSlot(1), -1);
  EXPECT_EQ(e.GetCameraSlot(3), 3);  // no key: the camera number
  EXPECT_EQ(e.GetCameraSlot(12), -1);
  EXPECT_EQ(e.GetCameraSlot(-1), -1);

  e.SetCameraSlot(0, 4);
  EXPECT_EQ(e.GetCameraSlot(0), 4);
  EXPECT_EQ(ZvProfile::GetPrivateProfileString("Camera 1", "Default Slot Num", "", rig.folder.File("Settings.ini")), "5");
  EXPECT_TRUE(e.IsTimerActive(CZentrova::kTimerCameraChange));
  ASSERT_TRUE(zvtest::WaitUntil([&] { return !e.IsTimerActive(CZentrova::kTimerCameraChange); }));
  EXPECT_TRUE(rig.screen.calls.contains("RebuildSlotDisplay"));

  // The same slot again writes nothing and starts no timer.
  const QByteArray before = rig.folder.Read("Settings.ini");
  rig.screen.calls.clear();
  e.SetCameraSlot(0, 4);
  EXPECT_FALSE(e.IsTimerActive(CZentrova::kTimerCameraChange));
  EXPECT_EQ(rig.folder.Read("Settings.ini"), before);
}

TEST(EngineSettings, CameraConnectionsMarkCamerasAndClearTheLineLater) {
  EngineRig rig;
  rig.WriteSettings("[System]\r\nNum Slots=5\r\n");
  rig.WriteIoSetup("[Version]\r\n");
  CZentrova& e = rig.Start();
  EXPECT_TRUE(e.NoCameraConnected());
  EXPECT_EQ(e.GetFirstCameraInUse(), -1);
  e.SetCameraConnected(2, true, false);
  e.SetCameraConnected(13, true, false);  // ignored
  EXPECT_FALSE(e.NoCameraConnected());
  EXPECT_TRUE(e.IsCameraInUse(2));
  EXPECT_EQ(e.GetFirstCameraInUse(), 2);
  e.SetCameraSlot(2, 3);
  EXPECT_TRUE(e.IsCameraSlot(3));
  EXPECT_FALSE(e.IsCameraSlot(2));
  ASSERT_TRUE(zvtest::WaitUntil([&] { return !e.IsTimerActive(CZentrova::kTimerCameraChange); }));
  // The clear refilled the slots before the first camera slot with fresh pieces, tags
  // counting down to 1 just before the camera.
  ASSERT_NE(e.GetSlotPiece(0), nullptr);
  EXPECT_EQ(e.GetSlotPiece(0)->m_tag, 3);
  EXPECT_EQ(e.GetSlotPiece(2)->m_tag, 1);
  EXPECT_EQ(e.GetSlotPiece(3), nullptr);
  EXPECT_EQ(e.GetTagCounter(), 3);
  e.RemoveCamera(2);
  EXPECT_FALSE(e.IsCameraInUse(2));
  EXPECT_TRUE(e.NoCameraConnected());
}

TEST(EngineSettings, SetOperatorStoresNoneForAnEmptyName) {
  EngineRig rig;
  rig.WriteSettings("[Debug]\r\nDebug Filename=trace.txt\r\nShow Timestamps=0\r\n");
  rig.WriteIoSetup("[Version]\r\n");
  CZentrova& e = rig.Start();
  e.SetOperator("Ann");
  EXPECT_EQ(e.GetLogSettings().operatorName, "Ann");
  e.SetOperator("");
  EXPECT_EQ(e.GetLogSettings().operatorName, "<None>");
  rig.Stop();
  const QByteArray trace = rig.folder.Read("trace.txt");
  EXPECT_TRUE(trace.contains("New Operator: Ann\r\n"));
  // The trace drops the trailing blank of the line with the empty name.
  EXPECT_TRUE(trace.contains("New Operator:\r\n"));
}
