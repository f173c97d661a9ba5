// The stream's trace sink and its message log: filtering, the log window made only with
// UDP debugging, time-stamped trimmed lines, the trimming window and cascade slots.
#include <gtest/gtest.h>

#include <QRegularExpression>
#include <memory>
#include <vector>

#include "StreamTestSupport.h"
#include "cameras/network/DbgMsgLog.h"
#include "cameras/network/UdpTransport.h"
#include "peers/SimStreamSender.h"
#include "support/TestSupport.h"

using zvtest::RecordingStream;
using zvtest::SimStreamSender;

namespace {
struct UdpDebugGuard {
  explicit UdpDebugGuard(bool on) { CUdpStream::SetUdpDebug(on); }
  ~UdpDebugGuard() { CUdpStream::SetUdpDebug(false); }
};

bool ConnectToSim(CUdpStream& stream, SimStreamSender& sim) {
  for (int attempt = 0; attempt < 20; ++attempt) {
    if (!sim.Open(QStringLiteral("127.0.0.2"), 0)) continue;
    if (stream.Connect(QStringLiteral("127.0.0.2"), sim.Port(), QStringLiteral("02:00:00:00:00:07"))) return true;
  }
  return false;
}

QStringList Messages(const CDbgMsgLog& log) {
  QStringList out;
  for (int r = 0; r < log.EntryCount(); ++r) out << log.MessageAt(r);
  return out;
}
}  // namespace

TEST(UdpStreamLog, WithoutUdpDebuggingNoWindowAndNothingKept) {
  UdpDebugGuard debug(false);
  RecordingStream stream(false);
  SimStreamSender sim;
  ASSERT_TRUE(ConnectToSim(stream, sim));
  EXPECT_EQ(stream.Log().GetWindow(), nullptr);
  EXPECT_EQ(stream.Log().GetCategoryMask(), 1u);
  stream.Log().Printf("dropped %d\n", 1);  // no window: nothing to keep it, no fault
  EXPECT_EQ(stream.Log().GetWindow(), nullptr);
}

TEST(UdpStreamLog, WithUdpDebuggingTheStreamKeepsItsLinesInAHiddenWindow) {
  UdpDebugGuard debug(true);
  RecordingStream stream(false);
  SimStreamSender sim;
  ASSERT_TRUE(ConnectToSim(stream, sim));
  CDbgMsgLog* log = stream.Log().GetWindow();
  ASSERT_NE(log, nullptr);
  EXPECT_FALSE(log->IsShown());
  EXPECT_FALSE(stream.Log().IsWindowVisible());
  EXPECT_EQ(log->Caption(), QStringLiteral("UDP Socket Message Log - 127.0.0.2 [02:00:00:00:00:07]"));
  ASSERT_GE(log->EntryCount(), 1);
  // The connect line without its line feed, stamped with the local time.
  EXPECT_EQ(log->MessageAt(0), QStringLiteral("Connect: 127.0.0.2:%1").arg(sim.Port()));
  EXPECT_TRUE(QRegularExpression(QStringLiteral("^(0[1-9]|1[0-2]):[0-5]\\d:[0-5]\\d (AM|PM)$"))
                  .match(log->TimestampAt(0))
                  .hasMatch())
      << log->TimestampAt(0).toStdString();

  // Lines from the receive thread reach the list through the posted refresh.
  sim.SendReset();
  ASSERT_TRUE(zvtest::WaitUntil([&] { return log->rowCount() >= 3; }));
  EXPECT_EQ(log->rowCount(), log->EntryCount());
  const QStringList lines = Messages(*log);
  EXPECT_TRUE(lines.contains(QStringLiteral("Connection reset!"))) << lines.join('|').toStdString();
  EXPECT_TRUE(lines.contains(QStringLiteral("UDP Socket Reset()")));
  EXPECT_EQ(log->data(log->index(0, 1), Qt::DisplayRole).toString(), log->MessageAt(0));
  EXPECT_EQ(log->headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(), QStringLiteral("Timestamp"));

  // Opening again keeps the same window, still hidden; closing clears the visible flag.
  stream.Log().OpenWindow();
  EXPECT_EQ(stream.Log().GetWindow(), log);
  EXPECT_FALSE(log->IsShown());
  log->Show();
  log->Close();
  EXPECT_FALSE(log->IsShown());
  EXPECT_FALSE(stream.Log().IsWindowVisible());
}

TEST(UdpStreamLog, CategoriesFilterAndTheAckDelayIsTracedOnce) {
  RecordingStream stream;
  stream.Log().OpenWindow(QStringLiteral("fed"));
  CDbgMsgLog* log = stream.Log().GetWindow();
  ASSERT_NE(log, nullptr);
  stream.Log().Printf("mask still 0");
  EXPECT_EQ(log->EntryCount(), 0);
  stream.Log().AddCategories(1);
  stream.Log().PrintfCategory(2, "detail");
  stream.Log().PrintfCategory(4, "detail");
  stream.Log().PrintfCategory(1, "kept %s", "line");
  stream.SetAckDelay(1500);
  stream.Feed(SimStreamSender::DataPacket(1, 0, "a"));
  stream.Feed(SimStreamSender::DataPacket(2, 0, "b"));
  EXPECT_EQ(Messages(*log), (QStringList{QStringLiteral("kept line"), QStringLiteral("Time to receive ACK: 2.00mS")}));
}

TEST(UdpStreamLog, TrimKeepsTheOldestLines) {
  std::atomic<bool> visible{false};
  CDbgMsgLog log(&visible);
  for (int i = 0; i < 499; ++i) log.AddMessage(QStringLiteral("line %1").arg(i));
  EXPECT_EQ(log.EntryCount(), 499);
  log.AddMessage(QStringLiteral("line 499"));
  EXPECT_EQ(log.EntryCount(), 400);
  for (int i = 500; i < 600; ++i) log.AddMessage(QStringLiteral("line %1").arg(i));
  // 600 written: the first 400 stay.
  EXPECT_EQ(log.EntryCount(), 400);
  EXPECT_EQ(log.MessageAt(0), QStringLiteral("line 0"));
  EXPECT_EQ(log.MessageAt(399), QStringLiteral("line 399"));
  // The next ones are added in turn until 500 again.
  for (int i = 600; i < 699; ++i) log.AddMessage(QStringLiteral("line %1").arg(i));
  EXPECT_EQ(log.EntryCount(), 499);
  EXPECT_EQ(log.MessageAt(400), QStringLiteral("line 600"));
  EXPECT_EQ(log.MessageAt(500), QString());  // beyond the entries: empty
  // White space at both ends is trimmed.
  CDbgMsgLog other(&visible);
  other.AddMessage(QStringLiteral("  spaced\r\n"));
  EXPECT_EQ(other.MessageAt(0), QStringLiteral("spaced"));
  zvtest::ProcessEvents();
  EXPECT_EQ(log.rowCount(), 499);
}

TEST(UdpStreamLog, CascadeSlots) {
  std::atomic<bool> visible{false};
  std::vector<std::unique_ptr<CDbgMsgLog>> logs;
  for (int i = 0; i < 4; ++i) logs.push_back(std::make_unique<CDbgMsgLog>(&visible));
  for (int i = 0; i < 4; ++i) EXPECT_EQ(logs[size_t(i)]->Slot(), i);
  EXPECT_EQ(logs[0]->Position(), QPoint(20, 20));
  EXPECT_EQ(logs[2]->Position(), QPoint(720, 20));
  EXPECT_EQ(logs[3]->Position(), QPoint(20, 420));
  // A freed slot is taken again.
  logs[1].reset();
  logs[1] = std::make_unique<CDbgMsgLog>(&visible);
  EXPECT_EQ(logs[1]->Slot(), 1);
  // With all 31 slots taken, further windows share slot 31 and free nothing.
  for (int i = 4; i < 33; ++i) logs.push_back(std::make_unique<CDbgMsgLog>(&visible));
  EXPECT_EQ(logs[30]->Slot(), 30);
  EXPECT_EQ(logs[31]->Slot(), 31);
  EXPECT_EQ(logs[32]->Slot(), 31);
  logs[32].reset();
  logs[31].reset();
  EXPECT_EQ(std::make_unique<CDbgMsgLog>(&visible)->Slot(), 31);
  logs.clear();
  EXPECT_EQ(std::make_unique<CDbgMsgLog>(&visible)->Slot(), 0);
}
