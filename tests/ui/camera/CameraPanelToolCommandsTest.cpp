// The camera panel's tool commands: which add-tool items can be chosen for which camera,
// the new tools' names (the kind's prefix and the first number no tool of the job has),
// "Add OCR Address tool" adding nothing, the sheet opened for a tool with its values, and
// deleting a tool: refused without one, asked with its name, taken off the camera with its
// readers, the grid emptied and "Tool properties" greyed after the last.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <functional>
#include <memory>

#include "cameras/Camera.h"
#include "cameras/CameraKinds.h"
#include "core/AppCore.h"
#include "core/AppLock.h"
#include "core/IniFile.h"
#include "core/Settings.h"
#include "inspection/ToolKinds.h"
#include "support/TestSupport.h"
#include "ui/camera/CameraPanelDlg.h"
#include "CameraPanelTestHost.h"
#include "ui/framework/OwnerDrawnMenu.h"
#include "ui/framework/SftTree.h"
#include "tracking/EngineRig.h"
#include "tracking/ToolErrorRegistry.h"
#include "ui/tools/RheDlgToolSheet.h"
#include "ui/tools/RheToolPageStop.h"
#include "ui/tools/RheToolRules.h"
#include "ui/tools/RheToolPageDataMatrix.h"
#include "ui/tools/RheToolPageLinearBarCode.h"

namespace {

using Host = zvtest::CameraPanelTestHost;

class ToolCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    usb.number = 1;
    other.number = 2;
    host.camera = &usb;
    panel = std::make_unique<CCameraPanelDlg>(&host);
    panel->resize(1000, 700);
  }
  void TearDown() override { panel.reset(); }
  QStringList Names(const CCamera& camera) const {
    QStringList names;
    for (const auto& t : camera.tools) names << t->GetName();
    return names;
  }

  KovAppCore app;
  zvtest::ScriptedMessageBox boxes;
  CUsbCamera usb{app.GetSettings()};
  CUsbCamera other{app.GetSettings()};
  Host host;
  std::unique_ptr<CCameraPanelDlg> panel;
};

TEST_F(ToolCommands, AddItemsByCameraAndKind) {
  using P = CCameraPanelDlg;
  // Items: Data Matrix, Linear, OCR, OMR, Blob, Logo, OCR Address.
  const bool usbItems[P::ADD_COUNT] = {true, true, true, true, true, true, true};
  for (int item = 0; item < P::ADD_COUNT; ++item) EXPECT_EQ(panel->IsAddItemEnabled(item), usbItems[item]) << item;
  QMenu* menu = panel->PrepareAddToolMenu();
  ASSERT_NE(menu, nullptr);
  const QList<QAction*> actions = menu->actions();
  ASSERT_EQ(actions.size(), P::ADD_COUNT);
  const char* texts[] = {"Add Data Matrix tool", "Add Linear tool", "Add OCR tool",        "Add OMR tool",
                         "Add Blob tool",        "Add Logo tool",   "Add OCR Address tool"};
  const int commands[] = {1357, 32797, 32792, 32794, 32795, 32788, 32798};
  for (int item = 0; item < P::ADD_COUNT; ++item) {
    EXPECT_EQ(COwnerDrawnMenuBase::ItemText(actions[item]->text()), texts[item]);
    EXPECT_EQ(actions[item]->data().toInt(), commands[item]) << item;
    EXPECT_EQ(actions[item]->isEnabled(), usbItems[item]) << item;
  }
  EXPECT_TRUE(panel->GetAddToolButton()->isEnabled());

  // An external reader and no camera: nothing can be added.
  CExternalCamera external(app.GetSettings());
  external.number = 3;
  for (CCamera* camera : {static_cast<CCamera*>(&external), static_cast<CCamera*>(nullptr)}) {
    host.camera = camera;
    panel->RefreshCamera(true);
    for (int item = 0; item < P::ADD_COUNT; ++item) EXPECT_FALSE(panel->IsAddItemEnabled(item)) << item;
    panel->PrepareAddToolMenu();
    for (QAction* a : menu->actions()) EXPECT_FALSE(a->isEnabled());
    EXPECT_FALSE(panel->GetAddToolButton()->isEnabled());
    EXPECT_EQ(panel->AddTool(P::ADD_DATAMATRIX, false), nullptr);
  }
  EXPECT_TRUE(external.tools.empty());
}

TEST_F(ToolCommands, NewToolsTakeTheFirstFreeNumberOfTheirPrefix) {
  using P = CCameraPanelDlg;
  // Data Matrix tools 1 and 2 are on the other camera.
  for (const char* name : {"DM1", "DM2", "LN1"})
    other.tools.push_back(std::make_unique<CDataMatrixTool>(2, name, app.GetSettings()));
  struct Case {
    int item;
    const char* name;
    int kind;
  };
  const Case cases[] = {{P::ADD_DATAMATRIX, "DM3", TOOL_DATAMATRIX},
                        {P::ADD_LINEAR, "LN2", TOOL_LINEAR},
                        {P::ADD_BLOB, "BLOB1", TOOL_BLOB},
                        {P::ADD_DATAMATRIX, "DM4", TOOL_DATAMATRIX}};
  int count = 0;
  for (const Case& c : cases) {
    CTool* tool = panel->AddTool(c.item, false);
    ASSERT_NE(tool, nullptr) << c.name;
    ++count;
    EXPECT_EQ(tool->GetName(), c.name);
    EXPECT_EQ(tool->kind, c.kind);
    ASSERT_EQ(int(usb.tools.size()), count);
    EXPECT_EQ(usb.tools.back().get(), tool);
    // The new row is selected and the camera decodes with it.
    EXPECT_EQ(panel->GetToolsGrid()->GetSelection(), count - 1);
    EXPECT_EQ(panel->GetSelectedTool(), tool);
    EXPECT_TRUE(usb.IsDecodingActive());
  }
  EXPECT_EQ(panel->GetToolsGrid()->GetItemCount(), 4);
  EXPECT_EQ(host.modified, 4);
  EXPECT_TRUE(panel->GetToolPropertiesButton()->isEnabled());
  EXPECT_TRUE(panel->GetDeleteToolButton()->isEnabled());
  EXPECT_EQ(boxes.Count(), 0);
}

TEST_F(ToolCommands, OcrAddressItemAddsNothing) {
  EXPECT_EQ(panel->AddTool(CCameraPanelDlg::ADD_OCRADDRESS, false), nullptr);
  EXPECT_EQ(boxes.Texts(), QStringList({"OCR Address not implemented"}));
  EXPECT_TRUE(usb.tools.empty());
  EXPECT_EQ(host.modified, 0);
}

TEST_F(ToolCommands, PropertiesOpenTheSheetOfTheSelectedToolWithItsValues) {
  auto* linear = new CLinearTool(1, "Bars", app.GetSettings());
  linear->barCodeType = 15;
  usb.tools.emplace_back(linear);
  auto* dm = new CDataMatrixTool(1, "Code", app.GetSettings());
  dm->size = 10;
  dm->fixedLength = true;
  usb.tools.emplace_back(dm);
  panel->RefreshCamera(true);
  panel->GetToolsGrid()->SetSelection(1);

  struct Seen {
    QString title, name, size;
    int fixedLength = -1;
  } seen;
  // The sheet is modal: it is read and closed from the event loop.
  QTimer::singleShot(0, [&seen] {
    auto* sheet = qobject_cast<RheDlgToolSheet*>(QApplication::activeModalWidget());
    if (!sheet) return;
    seen.title = sheet->windowTitle();
    seen.fixedLength = sheet->GetFixedLength();
    if (auto* page = dynamic_cast<RheToolPageDataMatrix*>(sheet->GetKindPage())) {
      seen.name = page->NameEdit()->text();
      seen.size = page->SizeList()->currentText();
    }
    sheet->reject();
  });
  panel->GetToolPropertiesButton()->click();
  EXPECT_EQ(seen.title, "Data Matrix Tool");
  EXPECT_EQ(seen.name, "Code");
  EXPECT_EQ(seen.size, "32 x 32");
  EXPECT_EQ(seen.fixedLength, 1);

  // A double click on the linear tool's row: its page at Code 93's index.
  panel->GetToolsGrid()->SetSelection(0);
  int typeIndex = -1;
  QTimer::singleShot(0, [&seen, &typeIndex] {
    auto* sheet = qobject_cast<RheDlgToolSheet*>(QApplication::activeModalWidget());
    if (!sheet) return;
    seen.title = sheet->windowTitle();
    if (auto* page = dynamic_cast<RheToolPageLinearBarCode*>(sheet->GetKindPage()))
      typeIndex = page->TypeList()->currentIndex();
    sheet->reject();
  });
  emit panel->GetToolsGrid()->Notify(kSftDoubleClick);
  EXPECT_EQ(seen.title, "Linear Bar Code Tool");
  EXPECT_EQ(typeIndex, 4);
}

TEST_F(ToolCommands, PropertiesOpenTheSheetOfEveryKind) {
  // Every kind of tool has its sheet: the button is enabled for each, and the sheet opens
  // with the kind's caption.
  CIniFile ini(QString{});  // an OCR address tool is only ever loaded from a job
  const struct {
    std::function<std::unique_ptr<CTool>()> make;
    const char* caption;
  } cases[] = {
      {[&] { return std::make_unique<CDataMatrixTool>(1, "DM1", app.GetSettings()); }, "Data Matrix Tool"},
      {[&] { return std::make_unique<CLinearTool>(1, "LN1", app.GetSettings()); }, "Linear Bar Code Tool"},
      {[&] { return std::make_unique<COcrTool>(1, "OCR1", app.GetSettings()); }, "OCR Tool"},
      {[&] { return std::make_unique<COcrAddressTool>(ini, QStringLiteral("Tool.0"), 1, app.GetSettings()); },
       "OCR Address Tool"},
      {[&] { return std::make_unique<COmrTool>(1, "OMR1", app.GetSettings()); }, "OMR Bar Code Tool"},
      {[&] { return std::make_unique<CBlobTool>(1, "BLOB1", app.GetSettings()); }, "Blob Tool"},
      {[&] { return std::make_unique<CLogoTool>(1, "LOGO1", app.GetSettings()); }, "Logo Tool"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.caption);
    usb.tools.clear();
    usb.tools.push_back(c.make());
    panel->RefreshCamera(true);
    panel->GetToolsGrid()->SetSelection(0);
    panel->RedrawImageWindows();
    ASSERT_TRUE(panel->GetToolPropertiesButton()->isEnabled());
    QString title;
    QTimer::singleShot(0, [&title] {
      auto* sheet = qobject_cast<RheDlgToolSheet*>(QApplication::activeModalWidget());
      if (!sheet) return;
      title = sheet->windowTitle();
      sheet->reject();
    });
    panel->GetToolPropertiesButton()->click();
    EXPECT_EQ(title, QString::fromLatin1(c.caption));
  }
  usb.tools.clear();
}

// The Match, Stop Cond and Rules pages write into the tool when they are left; Cancel
// applies nothing, yet what they wrote stays in the tool: the job is marked modified (an
// exit asks to save it) and the engine's checks are numbered with it.
TEST_F(ToolCommands, WhatThePagesLeftInTheToolAfterCancelMarksTheJobAndReachesTheEngine) {
  zvtest::EngineRig rig;
  rig.WriteSettings("[System]\r\nNum Slots=4\r\n[Debug]\r\nEnabled=0\r\n");
  rig.WriteIoSetup("[Version]\r\n");
  auto* dm = new CDataMatrixTool(1, "Code", app.GetSettings());
  usb.tools.emplace_back(dm);
  CJobCameraInfo info;
  info.number = 1;
  info.tools = {dm->matchSettings.get()};
  rig.host.cameras = {info};
  rig.Start();
  CToolErrorRegistry& registry = CToolErrorRegistry::Get();
  registry.Rebuild();
  ASSERT_EQ(registry.GetErrorNames(), QStringList{"Code Misread"});
  panel->RefreshCamera(true);
  panel->GetToolsGrid()->SetSelection(0);

  // Each sheet is opened, its Stop Cond and Rules pages visited (and edited where the
  // case says), and cancelled.
  const struct {
    const char* name;
    const char* misreadStop;  // typed on Stop Cond (null: left alone)
    int rule;                 // chosen on Rules with the value "X" (0: left alone)
    const char* ruleMask;     // typed on Rules (null: left alone)
    int modified;             // times the job was marked modified
    QStringList errorNames;
  } cases[] = {
      {"pages visited, nothing changed", nullptr, 0, nullptr, 0, {"Code Misread"}},
      {"a rule chosen", nullptr, 2, nullptr, 1, {"Code Misread", "Code Rule Failed"}},
      {"a misread stop count typed", "7", 0, nullptr, 2, {"Code Misread", "Code Rule Failed"}},
      {"a rule mask typed", nullptr, 0, "##", 3, {"Code Misread", "Code Rule Failed"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    bool edited = false;
    QTimer::singleShot(0, [&] {
      auto* sheet = qobject_cast<RheDlgToolSheet*>(QApplication::activeModalWidget());
      if (!sheet) return;
      edited = sheet->SetActivePage(sheet->GetStopPage());
      if (c.misreadStop) sheet->GetStopPage()->MisreadStopEdit()->setText(QString::fromLatin1(c.misreadStop));
      edited = edited && sheet->SetActivePage(sheet->GetRulesPage());
      RheToolRules* rules = sheet->GetRulesPage();
      if (c.rule != 0) {
        rules->RuleRadio(c.rule)->click();
        rules->ValueEdit(c.rule)->setText(QStringLiteral("X"));
      }
      if (c.ruleMask) rules->RuleMaskEdit()->setText(QString::fromLatin1(c.ruleMask));
      edited = edited && sheet->SetActivePage(0);
      sheet->CancelButton()->click();
    });
    panel->GetToolPropertiesButton()->click();
    EXPECT_TRUE(edited);
    EXPECT_EQ(host.modified, c.modified);
    EXPECT_EQ(registry.GetErrorNames(), c.errorNames);
  }
  EXPECT_EQ(dm->matchSettings->ruleIndex, 2);
  EXPECT_EQ(dm->matchSettings->misreadStopCount, 7);
  EXPECT_EQ(dm->matchSettings->ruleMask, "##");
  registry.Clear();
  rig.Stop();
  usb.tools.clear();
}

TEST_F(ToolCommands, DeleteAsksWithTheNameAndTheLastLeavesAnEmptyGrid) {
  for (const char* name : {"DM1", "DM2"}) usb.tools.push_back(std::make_unique<CDataMatrixTool>(1, name, app.GetSettings()));
  {
    CAppLock lock(0, 0);
    usb.StartDecoding();
  }
  panel->RefreshCamera(true);
  panel->GetToolsGrid()->SetSelection(1);
  const size_t registered = CToolMatchSettings::AllTools().size();

  boxes.Answer(ZV_IDNO);
  panel->GetDeleteToolButton()->click();
  EXPECT_EQ(boxes.Texts(), QStringList({"Are you sure you want to delete the tool?\n\nTool name: \"DM2\""}));
  EXPECT_EQ(boxes.Shown_().back().flags, unsigned(ZV_MB_YESNO | ZV_MB_ICONWARNING));
  EXPECT_EQ(Names(usb), QStringList({"DM1", "DM2"})) << "No keeps the tool";
  EXPECT_EQ(host.modified, 0);

  boxes.Answer(ZV_IDYES);
  panel->GetDeleteToolButton()->click();
  EXPECT_EQ(Names(usb), QStringList({"DM1"}));
  EXPECT_EQ(CToolMatchSettings::AllTools().size(), registered - 1) << "the deleted tool is gone from the tools list";
  EXPECT_EQ(panel->GetToolsGrid()->GetItemCount(), 1);
  EXPECT_TRUE(usb.IsDecodingActive()) << "the remaining tool still reads";
  EXPECT_TRUE(panel->GetToolPropertiesButton()->isEnabled());

  boxes.Answer(ZV_IDYES);
  panel->GetDeleteToolButton()->click();
  EXPECT_TRUE(usb.tools.empty());
  EXPECT_EQ(panel->GetToolsGrid()->GetItemCount(), 0);
  EXPECT_FALSE(usb.IsDecodingActive());
  EXPECT_FALSE(panel->GetToolPropertiesButton()->isEnabled());
  EXPECT_FALSE(panel->GetDeleteToolButton()->isEnabled());
  EXPECT_EQ(host.modified, 2);

  // Nothing to delete: the refusal.
  panel->OnDeleteTool();
  EXPECT_EQ(boxes.Texts().last(), "Unable to delete selected tool.\n\nPlease select the tool you would like to delete.");
  EXPECT_EQ(boxes.Shown_().back().flags, unsigned(ZV_MB_OK | ZV_MB_ICONWARNING));
}

}  // namespace
