// The jam recovery dialog ("Jam Recovery:") opened by a real engine when a simulated
// controller's sensor events jam a piece, and the slot configuration dialog ("Configure
// Slot:"): rows and columns, the recovery with its banner, removing pieces, the end of
// the recovery however it comes, and the slot edits with their refusals and the save.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDir>
#include <QLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include "core/PrivateProfile.h"
#include "datafile/RecordText.h"
#include "tracking/IoProtocol.h"
#include "tracking/LineRig.h"
#include "tracking/ToolRig.h"
#include "ui/framework/SftTree.h"
#include "ui/framework/SftTreeModel.h"
#include "ui/tracking/DialogJamRecovery.h"
#include "ui/tracking/DialogSlotConfig.h"
#include "ui/tracking/TextWindow.h"

using zvtest::LineLayout;
using zvtest::LineRig;
using zvtest::ToolRig;
using zvtest::ToolSetup;
using zvtest::WaitUntil;

namespace {

QString Shot(const QString& name) {
  const QString dir = QDir(QStringLiteral(ZV_BUILD_DIR)).filePath(QStringLiteral("screenshots"));
  QDir().mkpath(dir);
  return QDir(dir).filePath(name);
}

// Five slots; slot 2 detects jams; slots 3 to 5 move on sensor 2, so a piece in slot 2
// is still there at the third cycle of sensor 1: a jam with two pieces on the list.
struct JamLine {
  JamLine(const char* address, bool allowRecovery) : tools({ToolSetup("Key"), ToolSetup("Chk"), ToolSetup("Third", 1)}) {
    LineLayout layout;
    layout.controllerAddress = address;
    layout.slotCount = 5;
    layout.trace = false;
    if (allowRecovery) layout.system << "Allow Jam Recovery=1";
    layout.slot[2] = {"Detect Jams=1"};
    for (int n = 3; n <= 5; ++n) layout.slot[n] = {"Shift Sensor=2"};
    line = std::make_unique<LineRig>(layout);
    // The job's cameras with their tools, so the engine numbers these tools.
    for (const auto& camera : tools.Cameras()) {
      CJobCameraInfo info;
      info.number = camera.cameraIndex + 1;
      info.slotIndex = 0;
      info.tools = camera.tools;
      line->rig.host.cameras.push_back(info);
    }
    CZentrova::SetJamRecoveryDialogFactory([](CZentrova& engine) { return CDialogJamRecovery::Create(engine, nullptr); });
  }
  ~JamLine() {
    delete Dialog();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  bool Start() {
    if (!line->Start()) return false;
    CZentrova& e = line->Engine();
    e.SetCameraConnected(0, true, false);
    e.SetCameraConnected(1, true, false);
    // The camera change clears the line: pieces go on after it.
    return WaitUntil([&] { return !e.IsTimerActive(CZentrova::kTimerCameraChange) && !e.IsEStopActive(); });
  }
  bool Jam() {
    if (!line->Sensor(1, 3)) return false;
    return WaitUntil([&] { return Dialog() != nullptr; });
  }
  CDialogJamRecovery* Dialog() { return dynamic_cast<CDialogJamRecovery*>(line->Engine().GetJamRecoveryDialog()); }
  QStringList Row(CDialogJamRecovery& d, int row) {
    QStringList cells;
    CSftTreeModel* model = d.GetList().GetModel();
    for (int c = 0; c < model->columnCount(); ++c) cells << model->index(row, c).data().toString();
    return cells;
  }
  QStringList Titles(CDialogJamRecovery& d) {
    QStringList titles;
    for (int c = 0; c < d.GetList().GetModel()->columnCount(); ++c) titles << d.GetList().GetColumnTitle(c);
    return titles;
  }
  CZentrova& Engine() { return line->Engine(); }
  ToolRig tools;
  std::unique_ptr<LineRig> line;
};

}  // namespace

TEST(JamRecoveryDialog, OpensWithTheJammedPiecesAndRecovers) {
  JamLine jam("127.0.43.31", true);
  ASSERT_TRUE(jam.Start());
  ASSERT_TRUE(jam.Jam());
  CZentrova& e = jam.Engine();
  QPointer<CDialogJamRecovery> dialog = jam.Dialog();
  ASSERT_TRUE(dialog);
  EXPECT_EQ(dialog->windowTitle(), "Jam Recovery:");
  EXPECT_TRUE(dialog->isVisible());
  EXPECT_TRUE(e.AreEStopOutputsOn());
  ASSERT_EQ(e.GetJamList().size(), 2u);
  EXPECT_EQ(dialog->GetPieceCount(), 2);
  // Two cameras in use, three tools: the cells after "Slot" follow the first two tools.
  EXPECT_EQ(jam.Titles(*dialog), (QStringList{"Slot", "Camera 1", "Camera 2"}));
  jam.tools.ReadKey(*e.GetJamList().back(), "K1");
  dialog->GetList().Invalidate(true);
  // Newest first: the piece pushed out of slot 1, then the one that stuck in slot 2.
  EXPECT_EQ(jam.Row(*dialog, 0), (QStringList{"1", "?", "?"}));
  EXPECT_EQ(jam.Row(*dialog, 1), (QStringList{"2", "K1", "?"}));
  // A read is 8-bit text: with a 1252 data file loaded its byte 0x80 shows as the euro
  // sign, as the file's own records do.
  CRecordText::SetLoaded(CRecordText(1252));
  jam.tools.ReadKey(*e.GetJamList().front(), QString::fromLatin1("K\x80" "2"));
  dialog->GetList().Invalidate(true);
  EXPECT_EQ(jam.Row(*dialog, 0), (QStringList{"1", QStringLiteral("K\u20ac2"), "?"}));
  CRecordText::SetLoaded(CRecordText::WithoutDataFile());
  EXPECT_TRUE(dialog->GetBeginButton()->isVisible());
  EXPECT_TRUE(dialog->GetClearSelectedButton()->isVisible());
  EXPECT_TRUE(dialog->GetList().GetModel()->index(0, 0).data(Qt::BackgroundRole).isValid());
  // A row beyond the jam list (the list shrank before the dialog heard of it): no slot,
  // "<Empty>" where the piece's reads go.
  dialog->GetList().SetVirtualItemCount(3, 0, 0);
  EXPECT_EQ(jam.Row(*dialog, 2), (QStringList{"", "<Empty>", "-"}));
  dialog->GetList().SetVirtualItemCount(2, 0, 0);

  // Begin: the banner blinks above the list, the engine's recovery runs and, with no
  // printer downstream, the E-stop outputs are released so the line can run.
  QTest::mouseClick(dialog->GetBeginButton(), Qt::LeftButton);
  ASSERT_NE(dialog->GetBanner(), nullptr);
  EXPECT_TRUE(dialog->GetBanner()->IsBlinking());
  EXPECT_EQ(dialog->GetBanner()->m_text, "Jam Recovery In Progress");
  EXPECT_FALSE(dialog->GetBeginButton()->isEnabled());
  EXPECT_TRUE(e.IsJamRecoveryInProgress());
  EXPECT_FALSE(e.AreEStopOutputsOn());
  dialog->layout()->activate();
  EXPECT_LT(dialog->GetBanner()->geometry().bottom(), dialog->GetList().geometry().top());
  EXPECT_TRUE(dialog->grab().save(Shot("jam-recovery.png")));

  // The line runs again: each cycle of the slots after the jam takes the oldest jammed
  // piece back into the slot after the jammed one; the list shrinks in the dialog, and
  // when the last piece is back the dialog ends as by OK.
  ASSERT_TRUE(jam.line->Sensor(2));
  ASSERT_EQ(e.GetJamList().size(), 1u);
  EXPECT_EQ(dialog->GetPieceCount(), 1);
  EXPECT_EQ(jam.Row(*dialog, 0)[0], "1");
  ASSERT_TRUE(jam.line->Sensor(2));
  EXPECT_TRUE(e.GetJamList().empty());
  EXPECT_EQ(e.GetJamRecoveryDialog(), nullptr);
  EXPECT_FALSE(e.IsJamRecoveryInProgress());
  ASSERT_TRUE(WaitUntil([&] {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return dialog.isNull();
  }));
}

// "Clear Selected Pieces": with some selected it asks and removes those; with all
// selected it asks nothing and ends the recovery as OK does.
TEST(JamRecoveryDialog, ClearSelectedAsksThenRemovesOrEndsWithAll) {
  JamLine jam("127.0.43.32", true);
  ASSERT_TRUE(jam.Start());
  ASSERT_TRUE(jam.Jam());
  CZentrova& e = jam.Engine();
  QPointer<CDialogJamRecovery> dialog = jam.Dialog();
  ASSERT_TRUE(dialog);
  zvtest::ScriptedMessageBox& boxes = jam.line->rig.boxes;
  // Nothing selected: nothing happens.
  dialog->OnClearSelected();
  EXPECT_EQ(boxes.Count(), 0);
  const std::uint64_t kept = e.GetJamList().back()->m_id;
  dialog->GetList().SelectItem(0, 1);
  boxes.Answer(ZV_IDNO);
  dialog->OnClearSelected();
  EXPECT_EQ(e.GetJamList().size(), 2u);
  boxes.Answer(ZV_IDYES);
  dialog->OnClearSelected();
  ASSERT_EQ(boxes.Count(), 2);
  EXPECT_EQ(boxes.Shown_()[1].text, "Remove the 1 selected piece(s)?");
  EXPECT_EQ(boxes.Shown_()[1].caption, "Remove Pieces:");
  ASSERT_EQ(e.GetJamList().size(), 1u);
  EXPECT_EQ(e.GetJamList().front()->m_id, kept);
  EXPECT_EQ(dialog->GetPieceCount(), 1);
  EXPECT_EQ(dialog->GetList().GetSelectedCount(), 0);

  dialog->GetList().SelectItem(-1, 1);
  dialog->OnClearSelected();
  EXPECT_EQ(boxes.Count(), 2);
  EXPECT_TRUE(dialog->HasEnded());
  EXPECT_TRUE(e.GetJamList().empty());
  EXPECT_FALSE(e.AreEStopOutputsOn());
  EXPECT_EQ(e.GetJamRecoveryDialog(), nullptr);
}

// Without "Allow Jam Recovery" only "Clear All Pieces and Resume" is offered; it (and
// the close box) ends the recovery: the pieces logged as jammed, the outputs released.
TEST(JamRecoveryDialog, WithoutRecoveryOnlyClearAllAndResume) {
  JamLine jam("127.0.43.33", false);
  ASSERT_TRUE(jam.Start());
  ASSERT_TRUE(jam.Jam());
  CZentrova& e = jam.Engine();
  QPointer<CDialogJamRecovery> dialog = jam.Dialog();
  ASSERT_TRUE(dialog);
  EXPECT_FALSE(dialog->GetBeginButton()->isVisible());
  EXPECT_FALSE(dialog->GetClearSelectedButton()->isVisible());
  EXPECT_EQ(dialog->GetOkButton()->text(), "Clear All Pieces and Resume");
  EXPECT_TRUE(dialog->GetOkButton()->isVisible());
  dialog->close();
  EXPECT_TRUE(dialog->HasEnded());
  EXPECT_TRUE(e.GetJamList().empty());
  EXPECT_FALSE(e.AreEStopOutputsOn());
  EXPECT_FALSE(e.GetSlot(1)->m_jammed);
  // A count told after the end changes nothing.
  dialog->SetPieceCount(3);
  EXPECT_EQ(dialog->GetPieceCount(), 2);
}

// Without a dialog the engine acknowledges the jam in a message box and ends the
// recovery at once (a program without windows).
TEST(JamRecoveryDialog, WithoutAFactoryTheJamIsAcknowledgedInABox) {
  JamLine jam("127.0.43.34", true);
  CZentrova::SetJamRecoveryDialogFactory({});
  ASSERT_TRUE(jam.Start());
  CZentrova& e = jam.Engine();
  ASSERT_TRUE(jam.line->Sensor(1, 3));
  ASSERT_TRUE(WaitUntil([&] { return !e.IsEStopActive() && e.GetJamList().empty(); }));
  EXPECT_TRUE(jam.line->rig.boxes.Texts().contains("Piece Jam detected at Slot 2 (slot 2)"));
  EXPECT_EQ(e.GetJamRecoveryDialog(), nullptr);
  EXPECT_FALSE(e.AreEStopOutputsOn());
}

namespace {
struct SlotLine {
  SlotLine() {
    LineLayout layout;
    layout.slotCount = 3;
    layout.trace = false;
    layout.slot[1] = {"Slot Name=Feeder", "Divert Sensor=5", "Diverter Id=301", "Diverter Display Id=-1"};
    line = std::make_unique<LineRig>(layout);
    line->Start();
    // The stop for controller 1 (a COM1 link that leads nowhere here) acknowledged.
    WaitUntil([&] { return !Engine().IsEStopActive(); });
  }
  // The refusals shown so far.
  int Refusals() {
    int n = 0;
    for (const QString& text : line->rig.boxes.Texts())
      n += text == CDialogSlotConfig::kNotUnsignedText || text == CDialogSlotConfig::kNotIntegerText;
    return n;
  }
  QString Key(const char* section, const char* key) {
    return ZvProfile::GetPrivateProfileString(section, key, "<none>", line->rig.folder.File("Settings.ini"));
  }
  CZentrova& Engine() { return line->Engine(); }
  std::unique_ptr<LineRig> line;
};
}  // namespace

TEST(SlotConfigDialog, SwitchingStoresCancelKeepsTheFileOkWritesIt) {
  SlotLine s;
  CZentrova& e = s.Engine();
  const QByteArray before = s.line->rig.folder.Read("Settings.ini");
  QPointer<CDialogSlotConfig> dialog = new CDialogSlotConfig;
  dialog->show();
  EXPECT_EQ(dialog->windowTitle(), "Configure Slot:");
  ASSERT_EQ(dialog->GetSlotList()->count(), 3);
  EXPECT_EQ(dialog->GetSlotList()->item(2)->text(), "Slot 3");
  EXPECT_EQ(dialog->GetCurrentIndex(), 0);
  EXPECT_EQ(dialog->GetNameEdit()->text(), "Feeder");
  EXPECT_EQ(dialog->GetField(CDialogSlotConfig::kDivertSensor)->text(), "5");
  EXPECT_EQ(dialog->GetField(CDialogSlotConfig::kDiverterDisplayId)->text(), "-1");
  EXPECT_TRUE(dialog->grab().save(Shot("slot-config.png")));

  // Slot 1 edited, slot 2 chosen: slot 1 is in the engine (and the slot display rebuilt).
  dialog->GetField(CDialogSlotConfig::kDivertSensor)->setText("7");
  dialog->GetDetectJams()->setChecked(true);
  s.line->rig.screen.calls.clear();
  dialog->GetSlotList()->setCurrentRow(1);
  EXPECT_EQ(dialog->GetCurrentIndex(), 1);
  EXPECT_EQ(e.GetSlot(0)->m_divertSensor, 7);
  EXPECT_TRUE(e.GetSlot(0)->m_detectJams);
  EXPECT_TRUE(s.line->rig.screen.calls.contains("RebuildSlotDisplay"));
  EXPECT_EQ(dialog->GetNameEdit()->text(), "Slot 2");
  dialog->GetSlotList()->setCurrentRow(0);
  EXPECT_EQ(dialog->GetField(CDialogSlotConfig::kDivertSensor)->text(), "7");
  EXPECT_TRUE(dialog->GetDetectJams()->isChecked());

  // Cancel: the engine keeps the edits, the file does not have them.
  dialog->reject();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(dialog.isNull());
  EXPECT_EQ(e.GetSlot(0)->m_divertSensor, 7);
  EXPECT_EQ(s.line->rig.folder.Read("Settings.ini"), before);

  // OK writes every slot; the unnamed third slot is written with its shown name.
  dialog = new CDialogSlotConfig;
  dialog->GetSlotList()->setCurrentRow(2);
  dialog->GetField(CDialogSlotConfig::kShiftSensor)->setText("12");
  dialog->GetField(CDialogSlotConfig::kPrinterDisplayId)->setText("-401");
  dialog->accept();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(dialog.isNull());
  EXPECT_EQ(s.Key("Slot 1", "Divert Sensor"), "7");
  EXPECT_EQ(s.Key("Slot 1", "Detect Jams"), "1");
  EXPECT_EQ(s.Key("Slot 3", "Slot Name"), "Slot 3");
  EXPECT_EQ(s.Key("Slot 3", "Shift Sensor"), "12");
  EXPECT_EQ(s.Key("Slot 3", "Printer Display Id"), "-401");
  EXPECT_EQ(e.GetSlot(2)->m_shiftSensor, 12);
}

// What a number field refuses, with the platform's text; the operator stays on the slot
// and nothing of it is stored.
TEST(SlotConfigDialog, NumberFieldsRefuseWhatTheyCannotTake) {
  struct Case {
    CDialogSlotConfig::Field field;
    const char* text;
    const char* refusal;  // null: taken
  };
  const Case cases[] = {
      {CDialogSlotConfig::kShiftSensor, "-1", CDialogSlotConfig::kNotUnsignedText},
      {CDialogSlotConfig::kShiftSensor, "abc", CDialogSlotConfig::kNotUnsignedText},
      {CDialogSlotConfig::kShiftSensor, "", CDialogSlotConfig::kNotUnsignedText},
      {CDialogSlotConfig::kShiftSensor, "3.5", CDialogSlotConfig::kNotUnsignedText},
      {CDialogSlotConfig::kPrinterId, "99999999999", CDialogSlotConfig::kNotUnsignedText},
      {CDialogSlotConfig::kDiverterDisplayId, "x1", CDialogSlotConfig::kNotIntegerText},
      {CDialogSlotConfig::kDiverterDisplayId, "-2147483649", CDialogSlotConfig::kNotIntegerText},
      {CDialogSlotConfig::kDiverterDisplayId, " -3 ", nullptr},
      {CDialogSlotConfig::kRemoveSensor, "2147483647", nullptr},
  };
  SlotLine s;
  CZentrova& e = s.Engine();
  zvtest::ScriptedMessageBox& boxes = s.line->rig.boxes;
  for (const Case& c : cases) {
    auto* dialog = new CDialogSlotConfig;
    dialog->GetNameEdit()->setText("Renamed");
    dialog->GetField(c.field)->setText(c.text);
    const int shown = s.Refusals();
    dialog->GetSlotList()->setCurrentRow(1);
    if (c.refusal) {
      ASSERT_EQ(s.Refusals(), shown + 1) << c.text;
      EXPECT_EQ(boxes.Texts().back(), c.refusal) << c.text;
      EXPECT_EQ(dialog->GetCurrentIndex(), 0) << c.text;
      EXPECT_TRUE(WaitUntil([&] { return dialog->GetSlotList()->currentRow() == 0; })) << c.text;
      EXPECT_TRUE(dialog->GetSlotList()->item(0)->isSelected()) << c.text;
      EXPECT_FALSE(dialog->GetSlotList()->item(1)->isSelected()) << c.text;
      EXPECT_EQ(e.GetSlot(0)->m_name, "Feeder") << c.text;
      // OK refuses the same way and keeps the dialog open.
      dialog->accept();
      EXPECT_EQ(s.Refusals(), shown + 2) << c.text;
      EXPECT_EQ(dialog->result(), 0) << c.text;
    } else {
      EXPECT_EQ(s.Refusals(), shown) << c.text;
      EXPECT_EQ(dialog->GetCurrentIndex(), 1) << c.text;
      EXPECT_EQ(e.GetSlot(0)->m_name, "Renamed") << c.text;
      e.GetSlot(0)->m_name = "Feeder";
    }
    delete dialog;
  }
  EXPECT_EQ(e.GetSlot(0)->m_diverterDisplayId, -3);
  EXPECT_EQ(e.GetSlot(0)->m_removeSensor, 2147483647);
}
