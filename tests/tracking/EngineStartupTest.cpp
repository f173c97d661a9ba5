// Engine start-up on a program folder: the two line files written from their templates
// when missing, with one message naming what was created.
#include <gtest/gtest.h>

#include <QRegularExpression>

#include "EngineRig.h"
#include "core/DebugTrace.h"
#include "core/PrivateProfile.h"

using zvtest::EngineRig;

namespace {
// True when every line feed of the text follows a carriage return.
bool AllLinesEndWithCrLf(const QByteArray& text) {
  for (qsizetype i = 0; i < text.size(); ++i)
    if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) return false;
  return true;
}
}  // namespace

TEST(EngineStartup, NoLineFilesWritesBothTemplatesAndShowsOneMessage) {
  EngineRig rig;
  CZentrova& engine = rig.Start();
  ASSERT_TRUE(rig.folder.Exists("Settings.ini"));
  ASSERT_TRUE(rig.folder.Exists("IoSetup.ini"));
  ASSERT_EQ(rig.boxes.Count(), 1);
  const auto shown = rig.boxes.Shown_()[0];
  EXPECT_EQ(shown.text, QString("Settings.ini file not found!\nDefault Settings.ini created: %1\n\n"
                                "IoSetup.ini file not found!\nDefault IoSetup.ini created: %2\n\n")
                            .arg(rig.folder.File("Settings.ini"), rig.folder.File("IoSetup.ini")));
  EXPECT_EQ(shown.flags, unsigned(ZV_MB_OK));

  for (const char* name : {"Settings.ini", "IoSetup.ini"}) {
    const QByteArray text = rig.folder.Read(name);
    SCOPED_TRACE(name);
    EXPECT_TRUE(AllLinesEndWithCrLf(text));
    static const QRegularExpression head(
        "^\\[Version\\]\r\nCreate Date=\\d\\d/\\d\\d/\\d\\d \\d\\d:\\d\\d:\\d\\d\r\nCreate Version=1\\.0\\.0\\.1\r\n\r\n");
    EXPECT_TRUE(head.match(QString::fromLatin1(text)).hasMatch()) << text.left(120).constData();
  }
  const QByteArray settings = rig.folder.Read("Settings.ini");
  EXPECT_TRUE(settings.contains("Create Version=1.0.0.1\r\n\r\n[Controller 1]\r\nInterface=serial ;tcpip or serial\r\n"));
  EXPECT_TRUE(settings.contains("[Log]\r\nMachine Id=<Machine-Id>\r\nAppend Mode=1\r\nFolder=\r\n"
                                "Date Format=\"%m/%d/%y\"\r\nTime Format=\"%H:%M:%S\"\r\n"));
  EXPECT_TRUE(settings.contains("Mask=   ;in hex\r\nExclude Ids=   ; comma-seperated in hex\r\n"));
  EXPECT_TRUE(settings.contains("[Camera 3]\r\nDefault Slot Num=20\r\nTrigger Id=0\r\n"));
  EXPECT_TRUE(settings.contains("[Slot 30]\r\nSlot Name=\r\nShift Sensor=0\r\n"));
  EXPECT_FALSE(settings.contains("Passive Mode"));
  EXPECT_FALSE(settings.contains("Test Mode"));

  // The template's values as the engine read them back.
  EXPECT_EQ(engine.GetSlotCount(), 30);
  EXPECT_EQ(engine.GetAutoPrintMode(), 1);
  EXPECT_EQ(engine.GetLogSettings().dateFormat, "%m/%d/%y");
  EXPECT_EQ(engine.GetLogSettings().timeFormat, "%H:%M:%S");
  EXPECT_EQ(engine.GetEStopOutputList()[0], 1);
  EXPECT_EQ(engine.GetControllerEntry(0).interfaceText, "serial");
  EXPECT_EQ(engine.GetControllerEntry(0).invertMask, 1u);
  EXPECT_EQ(engine.GetControllerEntry(1).interfaceText, "");
  EXPECT_EQ(engine.GetDebugSettings().mask, 0xFFFFFFFFu);
  EXPECT_NE(CDebugTrace::Get(), nullptr);

  // The device template configures nothing: every example section is disabled.
  const QStringList sections = ZvProfile::GetPrivateProfileSectionNames(rig.folder.File("IoSetup.ini"));
  for (const QString& s : sections) {
    if (s != "Version") {
      EXPECT_TRUE(s.startsWith('x')) << s.toStdString();
    }
  }
  EXPECT_TRUE(sections.contains("xPrinter 1"));
  EXPECT_TRUE(sections.contains("xJam Detect 1"));
  EXPECT_EQ(engine.GetDiverter(0), nullptr);
  // Settings.ini's template names controller 1 on COM1 (led nowhere in tests).
  EXPECT_EQ(engine.GetControllerCount(), 1);
  EXPECT_EQ(engine.GetControllerLinkKind(0), 1);
  EXPECT_EQ(engine.GetController(0)->GetComPort(), 1);
  EXPECT_FALSE(engine.IsControllerConnected(0));
  const QByteArray io = rig.folder.Read("IoSetup.ini");
  EXPECT_TRUE(io.contains("[xEncoder 1]\r\ncontroller     = 1\r\nnumber         = 1\r\n"));
  EXPECT_TRUE(io.endsWith("trigger message = Input 1 Jammed\r\n;=========================================================\r\n"
                          ";=========================================================\r\n\r\n\r\n"));
}

TEST(EngineStartup, SecondStartShowsNoMessageAndKeepsTheFiles) {
  EngineRig rig;
  rig.Start();
  rig.Stop();
  const QByteArray settings = rig.folder.Read("Settings.ini");
  const QByteArray io = rig.folder.Read("IoSetup.ini");
  zvtest::ScriptedMessageBox second;
  rig.Start();
  EXPECT_EQ(second.Count(), 0);
  EXPECT_EQ(rig.folder.Read("Settings.ini"), settings);
  EXPECT_EQ(rig.folder.Read("IoSetup.ini"), io);
}

TEST(EngineStartup, OnlyTheMissingFileIsNamed) {
  struct Case {
    bool settingsPresent;
    bool ioPresent;
    QStringList expected;  // paragraphs
  };
  for (const Case& c : {Case{true, false, {"IoSetup.ini"}}, Case{false, true, {"Settings.ini"}}}) {
    EngineRig rig;
    if (c.settingsPresent) rig.WriteSettings("[System]\r\nNum Slots=2\r\n");
    if (c.ioPresent) rig.WriteIoSetup("[Version]\r\n");
    rig.Start();
    ASSERT_EQ(rig.boxes.Count(), 1);
    const QString name = c.expected[0];
    EXPECT_EQ(rig.boxes.Texts()[0], QString("%1 file not found!\nDefault %1 created: %2\n\n").arg(name, rig.folder.File(name)));
    if (c.settingsPresent) {
      EXPECT_EQ(rig.folder.Read("Settings.ini"), QByteArray("[System]\r\nNum Slots=2\r\n"));
    }
  }
}

TEST(EngineStartup, AFileThatCannotBeCreatedIsReportedAndTheEngineRunsOnDefaults) {
  EngineRig rig;
  rig.host.settingsPath = rig.folder.File("missing-folder/Settings.ini");
  CZentrova& engine = rig.Start();
  // The start-up message names only the file that was written: the one that could not
  // be is not announced as created.
  const QStringList texts = rig.boxes.Texts();
  ASSERT_EQ(texts.size(), 2);
  EXPECT_EQ(texts[0], QString("Error creating default %1 file!").arg(rig.host.settingsPath));
  EXPECT_EQ(rig.boxes.Shown_()[0].flags, unsigned(ZV_MB_OK | ZV_MB_ICONERROR));
  EXPECT_EQ(texts[1], QString("IoSetup.ini file not found!\nDefault IoSetup.ini created: %1\n\n")
                          .arg(rig.folder.File("IoSetup.ini")));
  EXPECT_EQ(engine.GetSlotCount(), 30);
  EXPECT_EQ(engine.GetLogSettings().dateFormat, "%m%d%y");
}

TEST(EngineStartup, PublishesItselfUntilDestroyed) {
  EngineRig rig;
  EXPECT_EQ(CZentrova::Get(), nullptr);
  CZentrova& engine = rig.Start();
  EXPECT_EQ(CZentrova::Get(), &engine);
  rig.Stop();
  EXPECT_EQ(CZentrova::Get(), nullptr);
  EXPECT_EQ(CDebugTrace::Get(), nullptr);
}
