// Camera triggers and reads: triggers from a simulated controller over TCP queued per
// camera and paired with the reads the registry hands on, in order, late (from the
// zombie list), missing, buffered before their trigger and in passive mode; the sequence
// and interval checks; the run-log lines compared with expected files.
#include <gtest/gtest.h>

#include <QFile>

#include "LineRig.h"
#include "ToolRig.h"

using zvtest::LineRig;
using zvtest::LineLayout;
using zvtest::ToolRig;
using zvtest::ToolSetup;

namespace {
constexpr int kTriggerId = 50;

QStringList PieceLines(LineRig& line) {
  QStringList out;
  for (const QString& l : QString::fromUtf8(line.rig.folder.Read("job.log")).split("\r\n", Qt::SkipEmptyParts))
    if (l.contains("\tPIECE ")) out << l;
  return out;
}

QStringList ExpectedLines(const char* name) {
  QFile f(QStringLiteral(ZV_TEST_DATA_DIR "/") + QLatin1String(name));
  if (!f.open(QIODevice::ReadOnly)) return {QStringLiteral("missing expected file ") + name};
  return QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts);
}

// Four slots shifting on sensor 1; slot 4 is done on sensor 1 and removes on sensor 2.
// Camera 1 reads at slot 2 with tools Key and Chk (Chk must match Key).
struct ReadLine {
  explicit ReadLine(const QString& address, const QStringList& system = {}) : tools(ToolSetups()) {
    LineLayout layout;
    layout.controllerAddress = address;  // empty: no controller
    layout.slotCount = 4;
    layout.system = system;
    layout.slot[4] = {"Done Sensor=1", "Remove Sensor=2"};
    layout.extra = "[Camera 1]\r\nTrigger Id=" + QByteArray::number(kTriggerId) + "\r\n";
    line = std::make_unique<LineRig>(layout);
    CJobCameraInfo camera;
    camera.number = 1;
    camera.slotIndex = 1;
    for (const auto& c : tools.Cameras()) camera.tools = c.tools;
    line->rig.host.cameras = {camera};
  }
  static std::vector<ToolSetup> ToolSetups() { return {ToolSetup{"Key"}, ToolSetup{"Chk", 0, "Key"}}; }

  bool Start() {
    if (!line->Start()) return false;
    CZentrova& e = Engine();
    e.SetJob(line->rig.folder.File("job.cjb"));
    e.SetReadsEnabled(true);
    e.SetCameraConnected(0, true, false);
    return zvtest::WaitUntil([&] { return !e.IsTimerActive(CZentrova::kTimerCameraChange); });
  }
  CZentrova& Engine() { return line->Engine(); }
  // One machine cycle: sensor 1 (shift, done) then sensor 2 (remove).
  bool Cycle(int times = 1) {
    for (int k = 0; k < times; ++k)
      if (!line->Sensor(1) || !line->Sensor(2)) return false;
    return true;
  }
  // The camera's trigger output fired with the count at the tick; waits until handled.
  bool Trigger(int count, int tick) {
    const QString traced = QString::asprintf("Cam1 Triggered at msecs=%d (seq=%d,dt=", tick, count);
    auto seen = [&] {
      int n = 0;
      for (const QString& l : line->TraceLines()) n += l.startsWith(traced);
      return n;
    };
    const int before = seen();
    line->sim->SetTick(tick);
    if (!line->sim->SendMessage(IoMsg::kOutputActivated, {3, kTriggerId, count})) return false;
    return zvtest::WaitUntil([&] { return seen() > before; });
  }
  void Read(int sequence, const QString& key, const QString& chk, int timeValue = 0) {
    CToolErrorRegistry::Get().SubmitRead(tools.Read(0, {{"Key", key}, {"Chk", chk}}, sequence, timeValue));
  }
  int Count(const QString& traceLine) { return line->TraceCount(traceLine); }

  ToolRig tools;
  std::unique_ptr<LineRig> line;
};
}  // namespace

TEST(CameraReads, InOrderLateAndBufferedReadsReachTheirPieces) {
  ReadLine r("127.0.15.1");
  ASSERT_TRUE(r.Start());
  CZentrova& e = r.Engine();
  ASSERT_TRUE(r.Cycle(2));  // a new piece reaches the camera's slot
  ASSERT_TRUE(r.Trigger(1, 1000));
  r.Read(1, "111", "111");
  EXPECT_EQ(r.Count("Cam1 Read(  1/0) assigned to piece in slot 2"), 1);

  // The next read comes before its trigger: buffered, then paired by the trigger.
  ASSERT_TRUE(r.Cycle());
  r.Read(2, "222", "222");
  EXPECT_EQ(r.Count("Cam1 Read(  2/0) - Beat Trigger! (buffered)"), 1);
  ASSERT_TRUE(r.Trigger(2, 2000));
  EXPECT_EQ(r.Count("Reconcile Camera Read: assigned to piece in slot 2"), 1);

  // The third piece's read is late: the piece is done and removed first (a zombie),
  // then the read completes it; it is logged from the zombie list and deleted.
  ASSERT_TRUE(r.Cycle());
  const int tag = e.GetSlotPiece(1)->m_tag;
  ASSERT_TRUE(r.Trigger(3, 3000));
  ASSERT_TRUE(r.Cycle(2));
  const std::vector<int> zombies = LineRig::ListTags(e.GetZombieList());
  ASSERT_FALSE(zombies.empty());
  ASSERT_EQ(zombies.front(), tag);  // the newest zombie; positions count from the oldest
  const long long live = CPiece::GetLiveCount();
  r.Read(3, "333", "334");  // a mismatch: the piece fails and the line stops
  EXPECT_EQ(LineRig::ListTags(e.GetZombieList()), std::vector<int>(zombies.begin() + 1, zombies.end()));
  EXPECT_EQ(CPiece::GetLiveCount(), live - 1);
  EXPECT_EQ(r.Count(QString::asprintf(">Piece with tag=%d removed from zombie list at pos %d", tag, int(zombies.size()) - 1)), 1);
  EXPECT_EQ(r.Count("Logging pending Limbo piece (tag=" + QString::number(tag) + ")..."), 1);
  EXPECT_EQ(e.GetEStopMessage(), "ToolStatus CheckPiece: 1 tools have errors\n");
  ASSERT_NE(e.GetPendingStopEvents(), nullptr);
  ASSERT_EQ(e.GetPendingStopEvents()->toolEvents.size(), 1u);
  EXPECT_EQ(e.GetPendingStopEvents()->toolEvents[0].description, "Key & Chk");
  ASSERT_TRUE(r.line->Acknowledge());
  ASSERT_TRUE(r.Cycle(2));
  EXPECT_EQ(PieceLines(*r.line), ExpectedLines("CameraReadsInOrder.log"));
  EXPECT_TRUE(e.GetTriggerQueue(0).empty());
  EXPECT_TRUE(e.GetReadQueue(0).empty());
}

// A trigger whose read never comes: the piece leaves unread, and the unanswered
// triggers reaching "Max Cam Trig Q Len" stop the line and clear it.
TEST(CameraReads, MissingReadsLeavePiecesUnreadAndTheTriggerQueueLimitStopsTheLine) {
  ReadLine r("127.0.15.2", {"Max Cam Trig Q Len=2"});
  ASSERT_TRUE(r.Start());
  CZentrova& e = r.Engine();
  ASSERT_TRUE(r.Cycle(2));
  ASSERT_TRUE(r.Trigger(1, 1000));
  EXPECT_EQ(e.GetTriggerQueue(0).size(), 1u);
  ASSERT_TRUE(r.Cycle());
  ASSERT_TRUE(r.Trigger(2, 2000));
  // The E-stop is raised and acknowledged while the trigger is handled.
  EXPECT_EQ(r.Count("EStop: Camera 1 not responding to triggers. Verify trigger connection and/or reset camera."), 1);
  ASSERT_TRUE(r.line->Acknowledge());
  // The clear after the acknowledgement emptied the queues and logged the pieces.
  EXPECT_TRUE(e.GetTriggerQueue(0).empty());
  EXPECT_EQ(PieceLines(*r.line), ExpectedLines("CameraReadsMissing.log"));
}

// A late read whose piece was deleted meanwhile finds no piece, even when a new piece
// took the old one's memory: triggers name pieces by id.
TEST(CameraReads, ALateReadNeverReachesANewPieceInADeletedOnesPlace) {
  ReadLine r("127.0.15.3", {"Max Cam Trig Q Len=0", "Zombie Timeout=60000"});
  ASSERT_TRUE(r.Start());
  CZentrova& e = r.Engine();
  ASSERT_TRUE(r.Cycle(2));
  ASSERT_TRUE(r.Trigger(1, 1000));
  const int tag = e.GetSlotPiece(1)->m_tag;
  ASSERT_TRUE(r.Cycle(2));
  ASSERT_EQ(LineRig::ListTags(e.GetZombieList()).front(), tag);
  e.OnTimer(CZentrova::kTimerZombie);  // the zombie is deleted
  ASSERT_TRUE(r.Cycle(2));             // new pieces are made, one may reuse its memory
  r.Read(1, "999", "999");
  EXPECT_EQ(r.Count("Camera Read's Piece not found! TargetSlot=2"), 1);
  for (int i = 0; i < e.GetSlotCount(); ++i)
    if (CPiece* p = e.GetSlotPiece(i)) {
      EXPECT_FALSE(p->m_cameraRead[0]) << "slot " << i + 1;
    }
}

// Passive mode makes no controller link: reads alone are logged.
TEST(CameraReads, PassiveModeLogsEveryToolReadAndTracksNothing) {
  ReadLine r(QString(), {"Passive Mode=1"});
  ASSERT_TRUE(r.Start());
  CZentrova& e = r.Engine();
  const long long live = CPiece::GetLiveCount();
  r.Read(7, "555", "556");
  EXPECT_EQ(CPiece::GetLiveCount(), live);
  EXPECT_TRUE(e.GetReadQueue(0).empty());
  EXPECT_EQ(r.Count("Ignoring Passive Mode Cam1 Read(  7/0)"), 1);
  for (int i = 0; i < e.GetSlotCount(); ++i)
    if (CPiece* p = e.GetSlotPiece(i)) {
      EXPECT_FALSE(p->m_cameraRead[0]);
    }
  EXPECT_EQ(PieceLines(*r.line), ExpectedLines("CameraReadsPassive.log"));
}

// The checks, driven straight through the engine's entry points.
TEST(CameraReads, ReadSequenceChecks) {
  struct Case {
    std::vector<int> reads;
    int failAt;  // index of the read that fails, -1 none
    QString text;
  };
  const Case cases[] = {
      {{253, 254, 0, 1}, -1, ""},
      {{253, 255}, 1, "Camera Read Sequence of 255 does not match expected (254)"},
      // After the wrap, 0 is a read like any other: the one after it is checked.
      {{254, 0, 5}, 2, "Camera Read Sequence of 5 does not match expected (1)"},
      {{0, 1, 2}, -1, ""},  // the first read is never checked
  };
  for (const Case& c : cases) {
    ReadLine r("127.0.15.5", {"Max Cam Trig Q Len=0", "Max Cam Rd Q Len=0"});
    ASSERT_TRUE(r.Start());
    CZentrova& e = r.Engine();
    for (size_t k = 0; k < c.reads.size(); ++k) {
      e.OnCameraTrigger(0, 1000 * int(k + 1), int(k + 1));
      r.Read(c.reads[k], "1", "1");
      if (int(k) == c.failAt) {
        EXPECT_EQ(e.GetEStopMessage(), c.text);
        EXPECT_EQ(r.Count(QString::asprintf("Cam1 Read(%3d/0) Cam seq of %d does not = previous+1 (%d)", c.reads[k],
                                           c.reads[k], k == 1 && c.reads[0] == 253 ? 254 : 1)),
                  1);
      }
    }
    if (c.failAt < 0) {
      EXPECT_FALSE(e.IsEStopActive()) << e.GetEStopMessage().toStdString();
    }
  }
}

TEST(CameraReads, IntervalCheckAgainstTheTriggerInterval) {
  struct Case {
    int triggerTicks;  // the second trigger's interval
    int timeValue;
    bool fails;
  };
  const Case cases[] = {
      {1040, 1000, false}, {1060, 1000, true}, {1050, 1000, true}, {950, 1000, true},
      {1000, 0, false},      // no time measured: nothing to compare
      {1000, 60000, false},  // beyond the measured range
  };
  for (const Case& c : cases) {
    ReadLine r("127.0.15.6", {"Max Cam Trig Q Len=0"});
    ASSERT_TRUE(r.Start());
    CZentrova& e = r.Engine();
    ASSERT_TRUE(r.Cycle(2));
    e.OnCameraTrigger(0, 1000, 1);  // first of a sequence: its read is not interval-checked
    r.Read(1, "1", "1", 777);
    ASSERT_TRUE(r.Cycle());
    e.OnCameraTrigger(0, 1000 + c.triggerTicks, 2);
    r.Read(2, "1", "1", c.timeValue);
    EXPECT_EQ(e.IsEStopActive(), c.fails) << c.triggerTicks << "/" << c.timeValue << " "
                                          << e.GetEStopMessage().toStdString();
    if (c.fails) {
      EXPECT_TRUE(e.GetEStopMessage().startsWith(QString::asprintf("Cam1 read when not triggered!\n Ttrig=%d, Tread=%d",
                                                                   c.triggerTicks, c.timeValue)));
    }
  }
}

TEST(CameraReads, TriggerCountWrapsAndExternalReadersBringTheirOwnTriggers) {
  ReadLine r("127.0.15.7", {"Max Cam Trig Q Len=0"});
  ASSERT_TRUE(r.Start());
  CZentrova& e = r.Engine();
  e.OnCameraTrigger(0, 100, 65535);
  e.OnCameraTrigger(0, 200, 0);  // the 16-bit count wrapped
  EXPECT_FALSE(e.IsEStopActive());
  e.OnCameraTrigger(0, 300, 2);  // after a wrapped 0 the next is checked too
  EXPECT_EQ(e.GetEStopMessage(), "Camera1 Trigger Sequence of 2 does not match expected 1");
  ASSERT_TRUE(r.line->Acknowledge());

  // An external reader: every read pairs with its own trigger, sequence 0 and time 0.
  ReadLine x("127.0.15.8");
  ASSERT_TRUE(x.Start());
  CZentrova& ex = x.Engine();
  ex.SetCameraConnected(0, true, true);
  ASSERT_TRUE(zvtest::WaitUntil([&] { return !ex.IsTimerActive(CZentrova::kTimerCameraChange); }));
  ASSERT_TRUE(x.Cycle(2));
  ex.OnCameraTrigger(0, 100, 1);
  EXPECT_EQ(x.Count("Ignoring Simulated/External Cam1 trigger"), 1);
  x.Read(0, "1", "1");
  ASSERT_TRUE(x.Cycle());
  x.Read(0, "2", "2");
  EXPECT_FALSE(ex.IsEStopActive()) << ex.GetEStopMessage().toStdString();
  EXPECT_EQ(x.Count("Cam1 Read(  0/0) assigned to piece in slot 2"), 2);
}

TEST(CameraReads, ReadsWithoutTriggersAreBufferedUpToTheLimit) {
  ReadLine r("127.0.15.9", {"Max Cam Rd Q Len=2"});
  ASSERT_TRUE(r.Start());
  CZentrova& e = r.Engine();
  r.Read(1, "1", "1");
  r.Read(2, "1", "1");
  EXPECT_FALSE(e.IsEStopActive());
  r.Read(3, "1", "1");
  EXPECT_EQ(e.GetEStopMessage(), "Camera 1 reads occurring with no triggers!");
  EXPECT_EQ(e.GetReadQueue(0).size(), 3u);
}

// The I/O test dialog's manual trigger pulses the output that IoSetup.ini gives the
// camera's trigger id: an encoder sensor's first, else an I/O command's.
TEST(CameraReads, ManualTriggerPulsesTheCamerasOutput) {
  struct Case {
    QByteArray ioSetup;
    int output;  // -1: no output is pulsed
    QString trace;
  };
  const Case cases[] = {
      {"[Encoder Sensor 1]\r\nid=7\r\noutput=2\r\n[Encoder Sensor 2]\r\nid=50\r\ncontroller=1\r\noutput=6\r\n"
       "[IO Command 1]\r\nid=50\r\noutput=9\r\n",
       6, "Manually triggering camera 1 on controller 0, output 6"},
      {"[IO Command 1]\r\nid=50\r\n", 1, "Manually triggering camera 1 on controller 0, output 1"},
      {"[IO Command 1]\r\nid=51\r\noutput=3\r\n", -1, "Unable to locate output definition (id=50) for Camera 1"},
  };
  int address = 40;
  for (const Case& c : cases) {
    LineLayout layout;
    layout.controllerAddress = QString("127.0.15.%1").arg(address++);
    layout.slotCount = 3;
    layout.extra = "[Camera 1]\r\nTrigger Id=50\r\n";
    layout.ioSetup = "[Version]\r\n" + c.ioSetup;
    LineRig line(layout);
    ASSERT_TRUE(line.Start());
    const int before = line.sim->CountReceived(IoMsg::kOutputCmd);
    line.Engine().TriggerCameraManually(0);
    line.Engine().TriggerCameraManually(12);  // no such camera: nothing
    EXPECT_EQ(line.TraceCount(c.trace), 1) << line.Trace().toStdString();
    if (c.output < 0) continue;
    ASSERT_TRUE(zvtest::WaitUntil([&] { return line.sim->CountReceived(IoMsg::kOutputCmd) > before; }));
    const auto& f = line.sim->Received().back();
    EXPECT_EQ(f.Id(), IoMsg::kOutputCmd);
    EXPECT_EQ(f.Word(1), c.output);
    EXPECT_EQ(f.Word(2), 1);   // polarity
    EXPECT_EQ(f.Word(6), 10);  // active ticks
    EXPECT_EQ(f.Word(7), 3);   // active source
  }
}

// A second read of the camera for a piece that waits on the zombie list stops the line
// and leaves the piece on the list, where the zombie timeout still finds it.
TEST(CameraReads, ASecondReadOfAZombieStopsTheLineAndKeepsThePiece) {
  ReadLine r("127.0.15.10", {"Max Cam Trig Q Len=0"});
  ASSERT_TRUE(r.Start());
  CZentrova& e = r.Engine();
  auto* piece = new CPiece;
  piece->m_tag = 77;
  piece->m_logPending = true;
  piece->m_slotIndex = 3;
  e.SetSlotPiece(1, piece);
  e.OnCameraTrigger(0, 1000, 1);
  e.SetSlotPiece(1, nullptr);
  piece->m_cameraRead[0] = true;  // read once already
  e.PutOnZombieList(piece);
  r.Read(1, "1", "1");
  EXPECT_EQ(e.GetEStopMessage(), "Camera 1 read same piece multiple times!");
  EXPECT_EQ(LineRig::ListTags(e.GetZombieList()), std::vector<int>{77});
}
