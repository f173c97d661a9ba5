// The piece record: its log status, display status, incomplete text and colour.
#include <gtest/gtest.h>

#include <functional>

#include "EngineRig.h"
#include "ToolRig.h"
#include "tracking/Piece.h"

using zvtest::EngineRig;
using zvtest::ToolRig;

namespace {
// The key tool of the piece tests; set while a test runs.
ToolRig* g_key = nullptr;
void ReadKey(CPiece& piece, const QString& text) { g_key->ReadKey(piece, text); }

void Prepare(EngineRig& rig) {
  rig.WriteSettings("[System]\r\nNum Slots=30\r\n[Debug]\r\nEnabled=0\r\n");
  rig.WriteIoSetup("[Version]\r\n");
}
}  // namespace

TEST(Piece, StatusTextsAndColours) {
  EngineRig rig;
  Prepare(rig);
  rig.Start();
  ToolRig key(zvtest::KeyToolSpec());
  g_key = &key;
  struct Case {
    const char* what;
    std::function<void(CPiece&)> setup;
    int slot;
    bool passed;
    QString logText;
    std::uint32_t color;
  };
  const Case cases[] = {
      {"new piece", [](CPiece&) {}, 0, false, "Unread", 0xE0FFFF},
      {"good read", [](CPiece& p) { ReadKey(p, "42"); }, 0, true, "", 0x00FF00},
      {"unread, duplicate, unprinted",
       [](CPiece& p) { p.m_duplicate = true; p.m_printersSent = 1; }, 0, false, "Unread+Unprinted+Duplicate", 0xFFFF00},
      {"duplicate after printing", [](CPiece& p) { ReadKey(p, "42"); p.m_duplicate = true; }, 0, false,
       "Duplicate", 0x00FFFF},
      {"jam recovered alone passes",
       [](CPiece& p) { ReadKey(p, "42"); p.m_jamRecovered = true; }, 0, true, "Jam Recovered", 0x00FF00},
      {"invalid record", [](CPiece& p) { ReadKey(p, "42"); p.m_invalidRecord = true; }, 0, false,
       "Invalid Record", 0x8CB4D2},
      {"unable to print",
       [](CPiece& p) { ReadKey(p, "42"); p.m_unableToPrint = true; p.m_printersSent = 2; }, 0, false,
       "Unprinted+Unable to print", 0xFFFF00},
      {"removed", [](CPiece& p) { ReadKey(p, "42"); p.m_removed = true; p.m_removeText = "Diverter 2 Removed"; },
       0, false, "Diverter 2 Removed", 0x00FF00},
      {"misread", [](CPiece& p) { ReadKey(p, ""); }, 0, false, "Misread:Key", 0x0000FF},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CPiece piece;
    c.setup(piece);
    QString text;
    bool incomplete = true;
    EXPECT_EQ(piece.GetLogStatus(c.slot, &text, &incomplete), c.passed);
    EXPECT_EQ(text, c.logText);
    EXPECT_EQ(piece.m_slotIndex, c.slot);
    EXPECT_EQ(piece.GetColor(), c.color);
  }
}

TEST(Piece, DisplayStatusOfAFreshPieceAndOfFlags) {
  ToolRig key(zvtest::KeyToolSpec());
  g_key = &key;
  CPiece fresh;
  EXPECT_EQ(fresh.GetDisplayStatus(), "Unread");
  CPiece read;
  ReadKey(read, "42");
  read.m_toolStatus->CheckPiece(&read);
  EXPECT_EQ(read.m_toolStatus->GetSummaryText(), "OK");
  EXPECT_EQ(read.GetDisplayStatus(), "Ok so far");
  read.m_duplicate = true;
  read.m_printersSent = 1;
  read.m_removed = true;
  read.m_removeText = "Software Cleared";
  EXPECT_EQ(read.GetDisplayStatus(), "Duplicate+Sent to printer+Software Cleared");
}

TEST(Piece, IncompleteTextNamesTheCamerasThatOweReads) {
  EngineRig rig;
  Prepare(rig);
  CZentrova& e = rig.Start();
  ToolRig key(zvtest::KeyToolSpec());
  g_key = &key;
  e.SetCameraConnected(0, true, false);
  e.SetCameraConnected(2, true, false);
  e.SetCameraSlot(0, 2);
  e.SetCameraSlot(2, 5);
  CPiece piece;
  QString text;
  EXPECT_FALSE(piece.GetIncompleteText(1, &text));
  EXPECT_EQ(text, "");
  EXPECT_TRUE(piece.GetIncompleteText(4, &text));
  EXPECT_EQ(text, "+Unread Cams:1");
  EXPECT_TRUE(piece.GetIncompleteText(5, &text));
  EXPECT_EQ(text, "+Unread Cams:1,3");
  piece.m_cameraRead[0] = true;
  piece.m_printersPending = 4;
  EXPECT_TRUE(piece.GetIncompleteText(5, &text));
  EXPECT_EQ(text, "+Unprinted+Unread Cams:3");

  bool incomplete = true;
  ReadKey(piece, "7");
  EXPECT_FALSE(piece.IsBad(-1, &incomplete));
  EXPECT_FALSE(incomplete);
  EXPECT_TRUE(piece.IsBad(5, &incomplete));
  EXPECT_TRUE(incomplete);
}

TEST(Piece, EngineNamesAndColoursOfEmptySlots) {
  EngineRig rig;
  Prepare(rig);
  CZentrova& e = rig.Start();
  EXPECT_EQ(e.GetPieceName(nullptr), "NULL/Phantom");
  EXPECT_EQ(e.GetPieceColor(nullptr), 0xE0FFFFu);
  CPiece unread;
  EXPECT_EQ(e.GetPieceName(&unread), "");
  EXPECT_EQ(e.GetSlotPiece(30), nullptr);
  EXPECT_EQ(e.GetSlotPieceRef(-1), nullptr);
}

TEST(Piece, CopyingACameraReadCopiesEveryToolRead) {
  CCameraRead read;
  read.m_cameraIndex = 4;
  read.m_toolReads << CToolRead("a", nullptr) << CToolRead("b", nullptr) << CToolRead("c", nullptr);
  CCameraRead copy = read;
  copy.m_toolReads[1].m_readText = "changed";
  EXPECT_EQ(copy.m_toolReads.size(), 3);
  EXPECT_EQ(copy.m_cameraIndex, 4);
  EXPECT_EQ(read.m_toolReads[1].m_readText, "");
  EXPECT_EQ(copy.m_toolReads[2].m_rawText, "c");
}
