// The tool stop events dialog: one row per event with its reason and colour, boxes
// toggled by clicks and the space bar, the ticked ignores registered however the dialog
// closes; and on a line run by a simulated controller, the engine's stop shows the real
// dialog, an ignored error stops the line no more, and a piece corrected in Edit Piece is
// logged with its corrected read.
#include <gtest/gtest.h>
#include "support/Patience.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "ModalDriver.h"
#include "tracking/ToolRig.h"
#include "tracking/ToolStopLine.h"
#include "ui/framework/SftTableView.h"
#include "ui/framework/SftTreeModel.h"
#include "ui/tracking/DialogMisread.h"
#include "ui/tracking/RheDlgEditPiece.h"

using zvtest::ToolRig;
using zvtest::ToolSetup;

namespace {

struct Events {
  Events() {
    events = {{CToolStopEvent::kMismatch, "Key", "Key & Chk", "Key=\"1\" Chk=\"2\"", false},
              {CToolStopEvent::kMisread, "Chk", "Chk", "Chk", false},
              {CToolStopEvent::kRuleFailed, "Chk", "Chk", "Chk = \"2\" does not match \"1\"", false},
              {CToolStopEvent::kSequence, "Key", "Key", "Expected 5 read 7", false}};
    dialog = std::make_unique<CDialogMisread>(events);
    dialog->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(dialog.get(), zvtest::kPatientMs));
  }
  CMisreadTree& List() { return dialog->GetList(); }
  void Click(int item) {
    CSftTableView* view = List().GetView();
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, view->CellRect(item, 1).center());
  }
  int Flags(const QString& tool) { return ZvToolWords::IgnoreFlags(tools.Tool(tool)); }

  ToolRig tools{{ToolSetup("Key"), ToolSetup("Chk", 0, "Key")}};
  std::vector<CToolStopEvent> events;
  std::unique_ptr<CDialogMisread> dialog;
};

TEST(DialogMisread, EachEventIsARowOnItsReasonsColour) {
  Events e;
  EXPECT_EQ(e.dialog->windowTitle(), "Tool Stop Event(s) Occurred:");
  ASSERT_EQ(e.List().GetItemCount(), 4);
  struct Row {
    QString tool, reason, details;
    QColor color;
  };
  const Row rows[] = {{"Key & Chk", "Mismatch", "Key=\"1\" Chk=\"2\"", QColor(255, 104, 32)},
                      {"Chk", "Misread", "Chk", QColor(255, 0, 0)},
                      {"Chk", "Rule failed", "Chk = \"2\" does not match \"1\"", QColor(255, 104, 32)},
                      {"Key", "Sequence", "Expected 5 read 7", QColor(188, 181, 251)}};
  CSftTreeModel& model = *e.List().GetModel();
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(e.List().GetCellText(i, 0), "");
    EXPECT_EQ(e.List().GetCellText(i, 1), rows[i].tool);
    EXPECT_EQ(e.List().GetCellText(i, 2), rows[i].reason);
    EXPECT_EQ(e.List().GetCellText(i, 3), rows[i].details);
    for (int c = 0; c < 4; ++c)
      EXPECT_EQ(qvariant_cast<QBrush>(model.index(i, c).data(Qt::BackgroundRole)).color(), rows[i].color) << c;
    EXPECT_EQ(e.List().GetItemBitmap(i), &e.List().GetUncheckedBitmap());
  }
  QStringList titles;
  for (int c = 0; c < 4; ++c) titles << e.List().GetColumnTitle(c);
  EXPECT_EQ(titles, (QStringList{"*", "Tools", "Reason", "Details"}));
  // The details column takes the width the others leave.
  const int used = e.List().GetColumnWidth(0) + e.List().GetColumnWidth(1) + e.List().GetColumnWidth(2) +
                   e.List().GetColumnWidth(3);
  EXPECT_EQ(used, e.List().GetView()->viewport()->width());
  const auto labels = e.dialog->findChildren<QLabel*>();
  ASSERT_EQ(labels.size(), 1);
  EXPECT_TRUE(labels[0]->text().startsWith("  * = Check box to ignore all repeating errors"));
}

// However the dialog closes, the ticked events' kinds reach their tools' ignore flags; a
// row ticked twice is not registered.
TEST(DialogMisread, TickedIgnoresAreRegisteredOnOkCancelAndClose) {
  enum class Close { Ok, Cancel, CloseBox, Escape };
  for (const Close how : {Close::Ok, Close::Cancel, Close::CloseBox, Close::Escape}) {
    SCOPED_TRACE(int(how));
    Events e;
    e.Click(0);  // Key mismatch
    e.Click(1);  // Chk misread, twice: off again
    e.Click(1);
    e.Click(3);  // Key sequence
    EXPECT_TRUE(e.List().IsChecked(0));
    EXPECT_FALSE(e.List().IsChecked(1));
    EXPECT_EQ(e.List().GetModel()->index(0, 0).data(Qt::CheckStateRole).toInt(), int(Qt::Checked));
    // The box the row shows is the one its state says.
    const auto shown = [&](int item) {
      return qvariant_cast<QPixmap>(e.List().GetModel()->index(item, 0).data(Qt::DecorationRole)).cacheKey();
    };
    EXPECT_EQ(shown(0), e.List().GetCheckedBitmap().cacheKey());
    EXPECT_EQ(shown(1), e.List().GetUncheckedBitmap().cacheKey());
    EXPECT_EQ(e.Flags("Key"), 0);  // nothing before the dialog closes
    switch (how) {
      case Close::Ok: e.dialog->findChildren<QPushButton*>()[0]->click(); break;
      case Close::Cancel: e.dialog->findChildren<QPushButton*>()[1]->click(); break;
      case Close::CloseBox: e.dialog->close(); break;
      case Close::Escape: QTest::keyClick(e.List().GetView(), Qt::Key_Escape); break;
    }
    EXPECT_FALSE(e.dialog->isVisible());
    EXPECT_EQ(e.Flags("Key"), CToolStopEvent::kMismatch | CToolStopEvent::kSequence);
    EXPECT_EQ(e.Flags("Chk"), 0);
    EXPECT_TRUE(e.events[0].handled);
    EXPECT_FALSE(e.events[1].handled);
  }
}

TEST(DialogMisread, TheSpaceBarTogglesTheCaretRow) {
  Events e;
  e.List().SetCaret(2, 0);
  e.List().GetView()->setFocus();
  QTest::keyClick(e.List().GetView(), Qt::Key_Space);
  EXPECT_TRUE(e.List().IsChecked(2));
  EXPECT_TRUE(e.events[2].handled);
  e.dialog->accept();
  EXPECT_EQ(e.Flags("Chk"), CToolStopEvent::kRuleFailed);
}

// The line stops for a misread of the key: the real dialog shows, the operator ticks the
// event, and the next misread of the key stops the line no more. The stopped piece is
// corrected in Edit Piece and logged with the corrected key.
TEST(DialogMisread, OnTheLineAnIgnoredErrorNoLongerStopsAndAnEditedPieceIsLoggedCorrected) {
  zvtest::ToolStopLine line("127.0.35.11");
  struct Installed {
    Installed() { CZentrova::SetToolStopEventsDialog(&CDialogMisread::Run); }
    ~Installed() { CZentrova::SetToolStopEventsDialog({}); }
  } installed;
  int dialogs = 0;
  ASSERT_TRUE(line.Start());
  zvtest::WhenModal<CDialogMisread>([&](CDialogMisread& dialog) {
    ++dialogs;
    EXPECT_EQ(dialog.GetList().GetCellText(0, 2), "Misread");
    EXPECT_TRUE(line.Engine().AreEStopOutputsOn());
    CSftTableView* view = dialog.GetList().GetView();
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, view->CellRect(0, 1).center());
    dialog.accept();
  });
  ASSERT_TRUE(line.ReadNewPiece("", "K7"));
  ASSERT_TRUE(zvtest::WaitUntil([&] { return dialogs == 1 && !line.Engine().IsEStopActive(); }));
  EXPECT_FALSE(line.Engine().AreEStopOutputsOn());
  CPiece* stopped = line.Engine().GetSlotPiece(1);
  ASSERT_NE(stopped, nullptr);

  // The operator corrects the stopped piece's key before it moves on.
  zvtest::WhenModal<RheDlgEditPiece>([](RheDlgEditPiece& dialog) {
    dialog.BeginEdit(0, 1);
    ASSERT_NE(dialog.GetEditor(), nullptr);
    dialog.GetEditor()->setText("K7");
    QTest::keyClick(dialog.GetEditor(), Qt::Key_Return);
    EXPECT_TRUE(dialog.isVisible());
    QTest::keyClick(dialog.GetList().GetView(), Qt::Key_Return);
  });
  EXPECT_TRUE(RheDlgEditPiece::EditPiece(line.Engine(), stopped, nullptr));

  // The next piece misreads its key too: ignored, no stop.
  ASSERT_TRUE(line.ReadNewPiece("", "K8"));
  ASSERT_TRUE(line.Cycle(3));
  EXPECT_EQ(dialogs, 1);
  EXPECT_FALSE(line.Engine().IsEStopActive());
  const QStringList lines = line.PieceLines();
  ASSERT_GE(lines.size(), 1);
  const QStringList fields = lines[0].split('\t');
  ASSERT_GT(fields.size(), 5);
  EXPECT_EQ(fields[3], "K7");
  EXPECT_EQ(fields[5], "PIECE OK");
}

}  // namespace
