// Tool stop events and operator edits on a line run by a simulated controller: the
// engine hands an E-stop's events to the installed dialog with its outputs on and
// releases them when it returns; events raised while the dialog is open stop the line
// again afterwards; a piece's edited reads are applied to the piece found again by its
// id, and the piece is logged with them.
#include <gtest/gtest.h>

#include "ToolStopLine.h"

using zvtest::ToolStopLine;

namespace {

// Installs a tool stop events dialog for the test's lifetime.
struct DialogScript {
  explicit DialogScript(CZentrova::ToolStopEventsDialog dialog) { CZentrova::SetToolStopEventsDialog(std::move(dialog)); }
  ~DialogScript() { CZentrova::SetToolStopEventsDialog({}); }
};

TEST(ToolStopEvents, TheDialogGetsTheEventsWhileTheOutputsAreOn) {
  ToolStopLine l("127.0.35.1");
  std::vector<std::vector<CToolStopEvent>> shown;
  std::vector<bool> outputsOn;
  DialogScript script([&](std::vector<CToolStopEvent>& events) {
    shown.push_back(events);
    outputsOn.push_back(l.Engine().AreEStopOutputsOn());
  });
  ASSERT_TRUE(l.Start());
  ASSERT_TRUE(l.ReadNewPiece("", "K1"));
  ASSERT_TRUE(zvtest::WaitUntil([&] { return !shown.empty() && !l.Engine().IsEStopActive(); }));
  ASSERT_EQ(shown.size(), 1u);
  ASSERT_EQ(shown[0].size(), 1u);
  EXPECT_EQ(shown[0][0].kind, CToolStopEvent::kMisread);
  EXPECT_EQ(shown[0][0].toolName, "Key");
  EXPECT_FALSE(shown[0][0].handled);
  EXPECT_EQ(outputsOn, std::vector<bool>{true});
  EXPECT_FALSE(l.Engine().AreEStopOutputsOn());
  EXPECT_EQ(l.line->rig.boxes.Count(), 0);
}

// The line goes on while the operator answers: a piece that fails meanwhile must stop it
// once the dialog has returned (before, its events lay pending and swallowed every later
// stop event).
TEST(ToolStopEvents, EventsRaisedWhileTheDialogIsOpenStopTheLineAfterIt) {
  ToolStopLine l("127.0.35.2");
  std::vector<QString> shown;
  bool readMeanwhile = false;
  DialogScript script([&](std::vector<CToolStopEvent>& events) {
    for (const CToolStopEvent& e : events) shown.push_back(e.toolName + "/" + CToolStopEvent::KindName(e.kind));
    if (!readMeanwhile) {
      readMeanwhile = true;
      ASSERT_TRUE(l.ReadNewPiece("K2", "K3"));  // a mismatch on the next piece
    }
  });
  ASSERT_TRUE(l.Start());
  ASSERT_TRUE(l.ReadNewPiece("", "K1"));
  ASSERT_TRUE(zvtest::WaitUntil([&] { return shown.size() == 2 && !l.Engine().IsEStopActive(); }));
  EXPECT_EQ(shown, (std::vector<QString>{"Key/Misread", "Chk/Mismatch"}));
  EXPECT_EQ(l.Engine().GetPendingStopEvents(), nullptr);
  // And the line stops for the next failure as well.
  ASSERT_TRUE(l.ReadNewPiece("", "K4"));
  ASSERT_TRUE(zvtest::WaitUntil([&] { return shown.size() == 3 && !l.Engine().IsEStopActive(); }));
  EXPECT_EQ(shown.back(), "Key/Misread");
}

TEST(ToolStopEvents, WithoutADialogTheStopIsAMessageBox) {
  ToolStopLine l("127.0.35.3");
  ASSERT_TRUE(l.Start());
  ASSERT_TRUE(l.ReadNewPiece("", "K1"));
  ASSERT_TRUE(zvtest::WaitUntil([&] { return l.line->rig.boxes.Count() == 1 && !l.Engine().IsEStopActive(); }));
  EXPECT_EQ(l.line->rig.boxes.Texts().front(), "ToolStatus CheckPiece: 1 tools have errors\n");
}

// The operator corrects the key's misread: the piece passes and the run log shows the
// corrected key.
TEST(ToolStopEvents, AnEditedPieceIsCheckedAgainAndLoggedWithTheCorrectedRead) {
  ToolStopLine l("127.0.35.4");
  DialogScript script([](std::vector<CToolStopEvent>&) {});
  ASSERT_TRUE(l.Start());
  ASSERT_TRUE(l.ReadNewPiece("", "K7"));
  ASSERT_TRUE(zvtest::WaitUntil([&] { return !l.Engine().IsEStopActive(); }));
  CPiece* piece = l.Engine().GetSlotPiece(1);
  ASSERT_NE(piece, nullptr);
  EXPECT_EQ(piece->m_toolStatus->GetState(), CToolStatus::kFailedMisread);
  piece->m_duplicate = true;
  CToolStatus copy(*piece->m_toolStatus);
  copy.SetToolRead(0, "K7");
  ASSERT_TRUE(l.Engine().ApplyPieceEdits(piece->m_id, copy));
  EXPECT_FALSE(piece->m_duplicate);
  EXPECT_TRUE(piece->m_toolStatus->IsToolRead(0));
  EXPECT_EQ(piece->m_toolStatus->GetEditList(), "Key=\"K7\" (was \"MISREAD\")");
  EXPECT_GE(piece->m_toolStatus->GetState(), CToolStatus::kGoodSoFar);
  ASSERT_TRUE(l.Cycle(3));  // slot 2 -> done at slot 4
  const QStringList lines = l.PieceLines();
  ASSERT_EQ(lines.size(), 1);
  const QStringList fields = lines[0].split('\t');
  ASSERT_GT(fields.size(), 5);
  EXPECT_EQ(fields[3], "K7");
  EXPECT_EQ(fields[5], "PIECE OK");
}

// Each edit lists its own changes once (before, every earlier edit was listed again).
TEST(ToolStopEvents, APieceEditedTwiceListsEachChangeOnce) {
  ToolStopLine l("127.0.35.6");
  DialogScript script([](std::vector<CToolStopEvent>&) {});
  ASSERT_TRUE(l.Start());
  ASSERT_TRUE(l.ReadNewPiece("", "K5"));
  ASSERT_TRUE(zvtest::WaitUntil([&] { return !l.Engine().IsEStopActive(); }));
  CPiece* piece = l.Engine().GetSlotPiece(1);
  ASSERT_NE(piece, nullptr);
  CToolStatus first(*piece->m_toolStatus);
  first.SetToolRead(0, "K5");
  ASSERT_TRUE(l.Engine().ApplyPieceEdits(piece->m_id, first));
  CToolStatus second(*piece->m_toolStatus);
  second.SetToolRead(1, "K6");
  ASSERT_TRUE(l.Engine().ApplyPieceEdits(piece->m_id, second));
  EXPECT_EQ(piece->m_toolStatus->GetEditList(), "Key=\"K5\" (was \"MISREAD\"),Chk=\"K6\" (was \"K5\")");
}

TEST(ToolStopEvents, EditsOfAPieceThatLeftTheLineOrWasPrintedAreRefused) {
  ToolStopLine l("127.0.35.5");
  DialogScript script([](std::vector<CToolStopEvent>&) {});
  ASSERT_TRUE(l.Start());
  ASSERT_TRUE(l.ReadNewPiece("K1", "K1"));
  CPiece* piece = l.Engine().GetSlotPiece(1);
  ASSERT_NE(piece, nullptr);
  const std::uint64_t id = piece->m_id;
  CToolStatus copy(*piece->m_toolStatus);
  copy.SetToolRead(1, "K9");
  piece->m_printersSent = 1;
  EXPECT_FALSE(l.Engine().ApplyPieceEdits(id, copy));
  EXPECT_EQ(*piece->m_toolStatus->GetToolRead(1), "K1");
  piece->m_printersSent = 0;
  ASSERT_TRUE(l.Cycle(4));  // logged and deleted
  ASSERT_EQ(l.Engine().FindPieceById(id, 0, nullptr, nullptr), nullptr);
  EXPECT_FALSE(l.Engine().ApplyPieceEdits(id, copy));
  EXPECT_TRUE(l.line->Trace().contains("Edit Piece: the piece left the line before its edits were applied"));
}

}  // namespace
