// Selective inserting: the six command characters and the feeder set picked from the
// key text, feeder reassignments, test mode and all-zero commands; the command frame
// the controller receives, byte for byte, also when a read of the selective-inserting
// camera sends it.
#include <gtest/gtest.h>

#include "LineRig.h"
#include "ToolRig.h"

using zvtest::LineRig;
using zvtest::LineLayout;
using zvtest::ToolRig;

namespace {
QString Hex(const QByteArray& b) { return QString::fromLatin1(b.toHex(' ')); }

struct SelCase {
  const char* settings;  // [Selective Inserting] lines besides Enabled
  QString key;
  int tag;
  QString traceLine;  // the command's trace line
  quint32 feeders;
  int leadDigit;
};
}  // namespace

TEST(SelectiveInsert, CommandsAndFeederSetsFromTheKeyText) {
  const SelCase cases[] = {
      {"", "012345", 7, "Send Sel Cmd: targetCycle=8, cmd=\"012345\", piece=012345",
       1u | (2u << 5) | (3u << 10) | (4u << 15) | (5u << 20), 0},
      {"", "0V0000", 1, "Send Sel Cmd: targetCycle=2, cmd=\"0V0000\", piece=0V0000", 31u, 0},
      {"Feeder Reassigns=2->5", "020000", 1, "Send Sel Cmd: targetCycle=2, cmd=\"0G0000\", piece=020000", 16u, 0},
      {"Feeder Reassigns=1->2,2->3", "010000", 1, "Send Sel Cmd: targetCycle=2, cmd=\"040000\", piece=010000", 4u, 0},
      {"Feeder Reassigns=25->1", "00000G", 1, "Send Sel Cmd: targetCycle=2, cmd=\"010000\", piece=00000G", 1u, 0},
      {"Raw Sequence=2,0,1", "7A", 1, "Send Sel Cmd: targetCycle=2, cmd=\"A07000\", piece=7A", 7u << 5, 17},
      {"", "12", 1, "Send Sel Cmd: targetCycle=2, cmd=\"120000\", piece=12", 2u, 1},
      // Characters outside 1-9 and A-V add no feeders but go out as read.
      {"", "0a#Z00", 1, "Send Sel Cmd: targetCycle=2, cmd=\"0a#Z00\", piece=0a#Z00", 0u, 0},
      {"Test Mode=1", "012345", 39, "Send Sel Cmd: targetCycle=40, cmd=\"100000\", piece=012345",
       1u | (2u << 5) | (3u << 10) | (4u << 15) | (5u << 20), 1},
      {"Test Mode=1", "012345", 46, "Send Sel Cmd: targetCycle=47, cmd=\"070000\", piece=012345",
       1u | (2u << 5) | (3u << 10) | (4u << 15) | (5u << 20), 0},
      {"", "111111", 65535, "Send Sel Cmd: targetCycle=0, cmd=\"111111\", piece=111111",
       1u | (1u << 5) | (1u << 10) | (1u << 15) | (1u << 20), 1},
      {"", "", 3, "Send Sel Cmd: targetCycle=4, cmd=\"000000\", piece=", 0u, 0},  // a misread key
      {"Send 0s=0", "", 3, "Not Sending Sel Cmd (all zeros): targetCycle=4, data=", 0u, 0},
      {"Send 0s=0\nTest Mode=1", "000000", 3, "Not Sending Sel Cmd (all zeros): targetCycle=4, data=000000", 0u, 0},
  };
  for (const SelCase& c : cases) {
    SCOPED_TRACE(std::string(c.settings) + " key " + c.key.toStdString());
    LineLayout layout;
    layout.slotCount = 3;
    layout.extra = "[Selective Inserting]\r\nEnabled=1\r\n" + QByteArray(c.settings).replace("\n", "\r\n") + "\r\n";
    LineRig line(layout);
    ASSERT_TRUE(line.Start());
    ToolRig key(zvtest::KeyToolSpec());
    CPiece piece;
    piece.m_tag = c.tag;
    key.ReadKey(piece, c.key);
    line.Engine().SendSelectiveInsert(&piece);
    EXPECT_EQ(line.TraceCount(c.traceLine), 1) << line.Trace().toStdString();
    EXPECT_EQ(piece.m_feederSet, c.feeders);
    EXPECT_EQ(piece.m_leadDigit, c.leadDigit);
  }
}

TEST(SelectiveInsert, CharacterMaps) {
  const std::pair<char, int> cases[] = {{'0', 0}, {'1', 1}, {'9', 9}, {'A', 10}, {'V', 31}, {'W', 0}, {'a', 0}, {' ', 0}};
  for (const auto& [c, v] : cases) EXPECT_EQ(CZentrova::FeederCharToValue(c), v) << c;
  for (int v = 0; v < 32; ++v)
    EXPECT_EQ(CZentrova::FeederCharToValue(CZentrova::FeederValueToChar(v)), v) << v;
  EXPECT_EQ(CZentrova::FeederValueToChar(32), '0');
  EXPECT_EQ(CZentrova::FeederValueToChar(-1), '0');
}

TEST(SelectiveInsert, DisabledSendsNothingAndLeavesTheFeedersAlone) {
  LineLayout layout;
  layout.slotCount = 3;
  layout.extra = "[Selective Inserting]\r\nEnabled=0\r\n";
  LineRig line(layout);
  ASSERT_TRUE(line.Start());
  ToolRig key(zvtest::KeyToolSpec());
  CPiece piece;
  key.ReadKey(piece, "012345");
  line.Engine().SendSelectiveInsert(&piece);
  EXPECT_EQ(piece.m_feederSet, 0u);
  for (const QString& l : line.TraceLines()) EXPECT_FALSE(l.contains("Sel Cmd")) << l.toStdString();
}

// The selective-inserting camera's read sends the command through controller 1; the
// frame carries the characters two to a word, the earlier one in the low byte.
TEST(SelectiveInsert, TheCameraReadSendsTheFrameThroughTheController) {
  LineLayout layout;
  layout.controllerAddress = "127.0.15.20";
  layout.slotCount = 3;
  layout.extra =
      "[Camera 1]\r\nTrigger Id=50\r\n[Selective Inserting]\r\nEnabled=1\r\nCamera Num=1\r\nCycle Offset=2\r\n"
      "Target Tick=300\r\nMax Tick=65537\r\nSend Ack=1\r\nVerify Ack=0\r\n";
  LineRig line(layout);
  ToolRig key(zvtest::KeyToolSpec());
  CJobCameraInfo camera;
  camera.number = 1;
  camera.slotIndex = 1;
  camera.tools = key.Cameras()[0].tools;
  line.rig.host.cameras = {camera};
  ASSERT_TRUE(line.Start());
  CZentrova& e = line.Engine();
  e.SetJob(line.rig.folder.File("job.cjb"));
  e.SetReadsEnabled(true);
  e.SetCameraConnected(0, true, false);
  ASSERT_TRUE(zvtest::WaitUntil([&] { return !e.IsTimerActive(CZentrova::kTimerCameraChange); }));
  ASSERT_TRUE(line.Sensor(1, 2));
  CPiece* piece = e.GetSlotPiece(1);
  ASSERT_NE(piece, nullptr);
  const int cycle = piece->m_tag + 2;
  e.OnCameraTrigger(0, 1000, 1);
  CToolErrorRegistry::Get().SubmitRead(key.Read(0, {{"Key", "0123V5"}}, 1, 0));
  EXPECT_EQ(piece->m_feederSet, 1u | (2u << 5) | (3u << 10) | (31u << 15) | (5u << 20));
  ASSERT_TRUE(zvtest::WaitUntil([&] { return line.sim->CountReceived(IoMsg::kSelCmd) == 1; }));
  for (const auto& f : line.sim->Received()) {
    if (f.Id() != IoMsg::kSelCmd) continue;
    QByteArray expected = QByteArray::fromHex("1023") + "10" + "32" + "5V" + QByteArray::fromHex("0006");
    expected += char(cycle >> 8);
    expected += char(cycle & 0xFF);
    expected += QByteArray::fromHex("012c" "0001" "0001" "0000");  // 300, 65537 as 16 bits, ack, no verify
    expected += QByteArray(32 - expected.size(), '\0');
    EXPECT_EQ(Hex(f.Bytes()), Hex(expected));
  }
}
