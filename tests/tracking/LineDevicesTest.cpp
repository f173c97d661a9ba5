// Line devices from IoSetup.ini and Settings.ini: the programming a controller gets after
// its power-up, over TCP and over a serial cable (the same frames, word for word), values
// that are out of range or malformed, printers and the record-server client, and the
// device file written from its template. Simulated peers on 127.0.0.71 to 127.0.0.79.
#include <gtest/gtest.h>

#include <QTcpServer>
#include <QTcpSocket>
#include <memory>

#include "EngineRig.h"
#include "peers/SimController.h"
#include "peers/SimSerialController.h"
#include "tracking/IoSetup.h"

using zvtest::EngineRig;
using zvtest::SimController;
using zvtest::SimControllerBase;
using zvtest::SimSerialController;

namespace {
// A frame as a list: the id, then every argument word up to the last non-zero one.
std::vector<int> Trimmed(const SimControllerBase::Frame& f) {
  int last = 15;
  while (last > 0 && f.Word(last) == 0) --last;
  std::vector<int> w;
  for (int i = 0; i <= last; ++i) w.push_back(f.Word(i));
  return w;
}

std::vector<std::vector<int>> Frames(const SimControllerBase& sim, int id = -1) {
  std::vector<std::vector<int>> out;
  for (const auto& f : sim.Received())
    if (id < 0 || f.Id() == id) out.push_back(Trimmed(f));
  return out;
}

// Replies the tests do not want: the version, CPLD and jumper answers (the sequence
// must not depend on when they arrive).
void AnswerOnlyTheRestart(SimControllerBase& sim) {
  sim.ClearResponder(IoMsg::kVersion);
  sim.ClearResponder(IoMsg::kCpldVersion);
  sim.ClearResponder(IoMsg::kJumpers);
}

const QByteArray kLineDevices =
    "[Encoder 1]\r\ncontroller=1\r\nnumber=1\r\nreset input=4\r\nspin count inc=5\r\nspin count max=1000\r\ndivisor=2\r\n"
    "[Encoder 2]\r\ncontroller=2\r\nnumber=2\r\n"
    "[Encoder 3]\r\ncontroller=1\r\nnumber=2\r\ndivisor=3\r\n"
    "[Debounce 1]\r\ncontroller=1\r\ninput=3\r\ncount=40\r\nsource=3\r\napply before first=1\r\n"
    "[Jam Detect 1]\r\ncontroller=1\r\nid=7\r\ninput=5\r\ntimeout ticks=600\r\ntimeout source=3\r\n"
    "trigger message = Feeder 2 jammed   ; shown to the operator\r\n"
    "[Encoder Sensor 1]\r\ncontroller=1\r\nid=201\r\nencoder num=1\r\nstart cycle=0\r\ntrigger count=180\r\n"
    "output=6\r\noutput polarity=1\r\noutput pulsewidth=20\r\n"
    "[IO Command 1]\r\ncontroller=1\r\nid=101\r\ndelay ticks=70000\r\ndelay source=3\r\nactive ticks=10\r\n"
    "active source=3\r\n"
    "[Virtual Sensor 1]\r\ncontroller=1\r\nid=501\r\ninput=2\r\nsegment length ticks=100000\r\n"
    "[Diverter 1]\r\ncontroller=1\r\nid=301\r\noutput=2\r\ndelay ticks=15\r\ndelay source=3\r\n";

const QByteArray kLineRest =
    "Sensor Invert Bitfield=101\r\nSensor Active Polarity=11\r\n"
    "[System]\r\nNum Slots=3\r\nEStop Outputs=4\r\n"
    "[Debug]\r\nEnabled=0\r\nExclude Ids=2004, 0x2005\r\n";

// What controller 1 receives from its connection to the end of its setup.
const std::vector<std::vector<int>> kProgramming = {
    {0x1006},                                          // restart on connect; answered by power-up
    {0x1000},                                          // version
    {0x1007},                                          // CPLD version
    {0x1001},                                          // jumpers
    {0x1010, 5},                                       // invert mask 101
    {0x1011, 3},                                       // interrupt polarity 11
    {0x1014, 1, 4, 5, 1000, 2},                        // encoder 1
    {0x1014, 2, 4, 5, 1000, 3},                        // encoder 3 (encoder 2 is controller 2's)
    {0x101E, 3, 40, 3, 1},                             // debounce
    {0x1028, 7, 5, 3, 600},                            // jam detect: id, input, source, ticks
    {0x1016, 201, 1, 0, 180, 6, 1, 20},                // encoder sensor
    {0x1017, 101, 1, 1, 0, 1, 70000 - 65536, 3, 10, 3},  // I/O command: 32-bit delay, high word first
    {0x1026, 501, 0, 2, 2, 1, 100000 - 65536},         // virtual sensor: 32-bit length, high word first
    {0x102B, 0x2004},                                  // Exclude Ids
    {0x102B, 0x2005},
    {0x1012, 2, 0, 0, 15, 3},                          // line cleared: diverter 301 on
    {0x1012, 4, 1},                                    // E-stop output released
    {0x101D},                                          // controllers cleared
};

struct LinkCase {
  const char* name;
  bool serial;
};

class PowerUpProgramming : public ::testing::TestWithParam<LinkCase> {};
}  // namespace

TEST_P(PowerUpProgramming, SendsExactlyTheSetupFramesAfterThePowerUp) {
  EngineRig rig;
  std::unique_ptr<SimControllerBase> sim;
  if (GetParam().serial) {
    auto s = std::make_unique<SimSerialController>();
    ASSERT_TRUE(s->Plug(45));
    sim = std::move(s);
    rig.WriteSettings("[Controller 1]\r\nInterface=serial\r\nSerial Port=45\r\nSerial Baud=115200\r\n" + kLineRest);
  } else {
    auto s = std::make_unique<SimController>("127.0.0.71");
    ASSERT_TRUE(s->Listen());
    sim = std::move(s);
    rig.WriteSettings("[Controller 1]\r\nInterface=tcpip\r\nTCP/IP Address=127.0.0.71\r\n" + kLineRest);
  }
  AnswerOnlyTheRestart(*sim);
  rig.WriteIoSetup(kLineDevices);
  CZentrova& e = rig.Start();
  ASSERT_TRUE(zvtest::WaitUntil([&] { return sim->CountReceived(IoMsg::kClear) == 1; }));
  EXPECT_EQ(Frames(*sim), kProgramming);
  EXPECT_EQ(e.GetJamDetectEntry(0).id, 7);
  EXPECT_EQ(e.GetJamDetectEntry(0).message, "Feeder 2 jammed");
  EXPECT_EQ(e.GetController(0)->m_requiredFirmwareVersion, 0x100B0004u);

  // A second power-up programs the controller again, from the file as it is now (the
  // link makes no difference here; once is enough).
  if (GetParam().serial) return rig.Stop();
  sim->ClearReceived();
  rig.WriteIoSetup("[Encoder 1]\r\ncontroller=1\r\nnumber=1\r\n");
  ASSERT_TRUE(sim->SendMessage(IoMsg::kPowerUp, {}));
  ASSERT_TRUE(zvtest::WaitUntil([&] { return sim->CountReceived(IoMsg::kClear) == 1; }));
  EXPECT_EQ(Frames(*sim, IoMsg::kEncoderSetup), (std::vector<std::vector<int>>{{0x1014, 1, 4, 5, 1000, 1}}));
  EXPECT_EQ(sim->CountReceived(IoMsg::kVirtualSensor), 0);
  rig.Stop();
}

INSTANTIATE_TEST_SUITE_P(Links, PowerUpProgramming,
                         ::testing::Values(LinkCase{"Tcp", false}, LinkCase{"Serial", true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(LineDevices, MalformedAndOutOfRangeValuesAreSentAsTheirLow16Bits) {
  SimController sim("127.0.0.74");
  sim.ClearResponder(IoMsg::kRestart);  // no power-up: the test runs each setup itself
  AnswerOnlyTheRestart(sim);
  ASSERT_TRUE(sim.Listen());
  EngineRig rig;
  rig.WriteSettings("[Controller 1]\r\nInterface=tcpip\r\nTCP/IP Address=127.0.0.74\r\n[Debug]\r\nEnabled=0\r\n");
  rig.WriteIoSetup("[Version]\r\n");
  CZentrova& e = rig.Start();
  ASSERT_TRUE(zvtest::WaitUntil([&] { return e.IsControllerConnected(0) && sim.CountReceived(IoMsg::kRestart) == 1; }));

  struct Case {
    const char* what;
    QByteArray file;
    int id;                               // the family's command id
    std::vector<std::vector<int>> sent;   // frames of that id, trimmed
    QString jamMessage;                   // entry 0 afterwards, when checked
  };
  const Case cases[] = {
      {"trailing garbage, too wide, not a number",
       "[Encoder 1]\r\ncontroller=1\r\nnumber=2x\r\nspin count max=70000\r\ndivisor=abc\r\n", 0x1014,
       {{0x1014, 2, 4, 5, 70000 - 65536}}, {}},
      {"blanks and comments", "[Encoder 1]\r\n controller = 1 ; first\r\nnumber = 3   ;third\r\n", 0x1014,
       {{0x1014, 3, 4, 5, 1000, 1}}, {}},
      {"controller beyond the table", "[Encoder 1]\r\ncontroller=9\r\n", 0x1014, {}, {}},
      {"controller 0", "[Encoder 1]\r\ncontroller=0\r\n", 0x1014, {}, {}},
      {"controller not a number", "[Encoder 1]\r\ncontroller=one\r\n", 0x1014, {}, {}},
      {"gap before the first section", "[Encoder 2]\r\ncontroller=1\r\n", 0x1014, {}, {}},
      {"-1 is a word like any other", "[IO Command 1]\r\ncontroller=1\r\nid=101\r\ndelay ticks=-1\r\n", 0x1017,
       {{0x1017, 101, 1, 1, 0, 0xFFFF, 0xFFFF}}, {}},
      {"negative id", "[Jam Detect 1]\r\ncontroller=1\r\nid=-1\r\ninput=2\r\n", 0x1028, {{0x1028, 0xFFFF, 2, 3, 500}},
       "Jam Detected on Controller 1, Input 2"},
      {"message that is only a comment", "[Jam Detect 1]\r\ncontroller=1\r\nid=4\r\ntrigger message=   ; none\r\n",
       0x1028, {{0x1028, 4, 1, 3, 500}}, "Jam Detected on Controller 1, Input 1"},
      {"boolean words", "[Debounce 1]\r\ncontroller=1\r\napply before first=yes\r\n[Debounce 2]\r\ncontroller=1\r\n"
                        "apply before first=-3\r\n",
       0x101E, {{0x101E, 0, 50, 3}, {0x101E, 0, 50, 3, 1}}, {}},
      {"length beyond 32 bits", "[Virtual Sensor 1]\r\ncontroller=1\r\nsegment length ticks=99999999999\r\n", 0x1026,
       {{0x1026, 1, 0, 1, 2, 0x7FFF, 0xFFFF}}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    rig.WriteIoSetup(c.file);
    sim.ClearReceived();
    e.SendControllerSetup(0);
    ASSERT_TRUE(zvtest::WaitUntil([&] { return sim.CountReceived(IoMsg::kClear) == 1; }));
    EXPECT_EQ(Frames(sim, c.id), c.sent);
    if (!c.jamMessage.isEmpty()) {
      EXPECT_EQ(e.GetJamDetectEntry(0).message, c.jamMessage);
    }
  }
  rig.Stop();
}

TEST(LineDevices, PrintersComeFromTheirSectionsInOrder) {
  struct Expected {
    int id;
    QString address;
    int port;
    int mode;
    int maxQueue;
  };
  struct Case {
    const char* what;
    QByteArray file;
    std::vector<Expected> printers;
  };
  const Case cases[] = {
      {"two printers, a gap hides the fourth",
       "[Printer 1]\r\nid=401\r\nIP Address=127.0.0.75 ; line A\r\nPort Number=7001\r\nRecord Mode=0\r\n"
       "Max Print Q Len=3\r\n[Printer 2]\r\nid=402\r\nIP Address=127.0.0.76\r\nRecord Mode=1\r\n"
       "[Printer 4]\r\nid=404\r\n",
       {{401, "127.0.0.75", 7001, 0, 3}, {402, "127.0.0.76", 700, 1, 5}}},
      {"every key missing", "[Printer 1]\r\nid=\r\nIP Address=   \r\n", {{0, "localhost", 700, 2, 5}}},
      {"disabled example", "[xPrinter 1]\r\nid=401\r\n", {}},
      {"nine sections", [] {
         QByteArray f;
         for (int n = 1; n <= 9; ++n) f += QByteArray("[Printer ") + QByteArray::number(n) + "]\r\nid=" +
                                          QByteArray::number(400 + n) + "\r\n";
         return f;
       }(),
       {{401, "localhost", 700, 2, 5}, {402, "localhost", 700, 2, 5}, {403, "localhost", 700, 2, 5},
        {404, "localhost", 700, 2, 5}, {405, "localhost", 700, 2, 5}, {406, "localhost", 700, 2, 5},
        {407, "localhost", 700, 2, 5}, {408, "localhost", 700, 2, 5}}},
  };
  zvtest::TempProgramFolder folder;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    folder.Write("IoSetup.ini", c.file);
    CIoSetup::PrinterTable printers;
    printers[7] = std::make_unique<CTavrinPrinter>(999, "127.0.0.1", 1, 0, 0);  // replaced or dropped
    EXPECT_EQ(CIoSetup::LoadPrinters(folder.File("IoSetup.ini"), printers), int(c.printers.size()));
    for (size_t i = 0; i < printers.size(); ++i) {
      if (i >= c.printers.size()) {
        EXPECT_EQ(printers[i], nullptr) << i;
        continue;
      }
      ASSERT_NE(printers[i], nullptr) << i;
      const Expected& x = c.printers[i];
      EXPECT_EQ(printers[i]->GetId(), x.id);
      EXPECT_EQ(printers[i]->GetIpAddress(), x.address);
      EXPECT_EQ(printers[i]->GetPort(), x.port);
      EXPECT_EQ(printers[i]->GetRecordMode(), x.mode);
      EXPECT_EQ(printers[i]->GetMaxQueueLength(), x.maxQueue);
      EXPECT_EQ(printers[i]->GetTcpLink(), nullptr);  // no link until enabled
    }
  }
}

TEST(LineDevices, APrinterHoldsItsLinkWhileEnabledOrServingAsRecordSource) {
  QTcpServer peer;
  ASSERT_TRUE(peer.listen(QHostAddress("127.0.0.77"), 7002));
  CTavrinPrinter printer(401, "127.0.0.77", 7002, 2, 5);
  printer.SetEnabled(true);
  ASSERT_TRUE(zvtest::WaitUntil([&] { return printer.IsConnected() && peer.hasPendingConnections(); }));
  QTcpSocket* side = peer.nextPendingConnection();
  EXPECT_TRUE(printer.IsEnabled());

  printer.SetUsedByRecordSource(true);
  printer.SetEnabled(false);  // the record source still needs the link
  EXPECT_FALSE(printer.IsEnabled());
  EXPECT_TRUE(printer.IsConnected());

  printer.SetUsedByRecordSource(false);
  EXPECT_EQ(printer.GetTcpLink(), nullptr);
  EXPECT_FALSE(printer.IsConnected());
  ASSERT_TRUE(zvtest::WaitUntil([&] { return side->state() == QAbstractSocket::UnconnectedState; }));
  delete side;
}

TEST(LineDevices, TheRecordServerClientExistsOnlyWhenEnabled) {
  struct Case {
    const char* what;
    QByteArray settings;
    bool created;
    QString address;
    int port;
  };
  const Case cases[] = {
      {"no section", "[Log]\r\nMachine Id=LINE-7\r\n", false, {}, 0},
      {"disabled", "[ZV Server]\r\nEnabled=0\r\nIP Address=127.0.0.78\r\n", false, {}, 0},
      {"disabled example", "[xZV Server]\r\nEnabled=1\r\n", false, {}, 0},
      {"enabled, empty values", "[ZV Server]\r\nEnabled=1\r\nIP Address=\r\nPort Number=\r\n", true, "localhost", 5510},
      {"enabled", "[ZV Server]\r\nEnabled=1 ;on\r\nIP Address=127.0.0.78 ; server\r\nPort Number=5599\r\n", true,
       "127.0.0.78", 5599},
  };
  zvtest::TempProgramFolder folder;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    folder.Write("Settings.ini", c.settings);
    // Nothing listens there: a created client keeps retrying quietly until it is deleted.
    std::unique_ptr<CZvServer> server = CIoSetup::CreateZvServer(folder.File("Settings.ini"), "LINE-7");
    ASSERT_EQ(server != nullptr, c.created);
    if (!server) continue;
    EXPECT_EQ(server->GetIpAddress(), c.address);
    EXPECT_EQ(server->GetPort(), c.port);
    EXPECT_EQ(server->GetMachineId(), "LINE-7");
  }
}

TEST(LineDevices, TheRecordServerClientAnnouncesItsMachineAndSendsRequestLines) {
  QTcpServer peer;
  ASSERT_TRUE(peer.listen(QHostAddress("127.0.0.79"), 5599));
  zvtest::TempProgramFolder folder;
  folder.Write("Settings.ini", "[ZV Server]\r\nEnabled=1\r\nIP Address=127.0.0.79\r\nPort Number=5599\r\n");
  std::unique_ptr<CZvServer> server = CIoSetup::CreateZvServer(folder.File("Settings.ini"), "LINE-7");
  ASSERT_NE(server, nullptr);
  ASSERT_TRUE(zvtest::WaitUntil([&] { return server->IsConnected() && peer.hasPendingConnections(); }));
  QTcpSocket* side = peer.nextPendingConnection();
  EXPECT_TRUE(server->RequestRecordIndex(3, 7));
  EXPECT_TRUE(server->RequestRecordKey(4, "K-12"));
  EXPECT_TRUE(server->ReportPiece(false, "K-12", "misread"));
  const QByteArray expected = "MI|LINE-7\nRRI|7|3\nRRK|K-12|4\nRPK|K-12|1|misread\n";
  QByteArray got;
  ASSERT_TRUE(zvtest::WaitUntil([&] {
    got += side->readAll();
    return got.size() >= expected.size();
  }));
  EXPECT_EQ(got, expected);
  server.reset();
  delete side;
}

TEST(LineDevices, TemplateFilesConfigureNoDeviceAndProgramOnlyTheFixedPart) {
  EngineRig rig;  // neither line file exists: both are written from their templates
  SimSerialController sim;
  ASSERT_TRUE(sim.Plug(1));  // the Settings.ini template names controller 1 on COM1
  AnswerOnlyTheRestart(sim);
  CZentrova& e = rig.Start();
  ASSERT_TRUE(rig.folder.Exists("IoSetup.ini"));
  ASSERT_TRUE(zvtest::WaitUntil([&] { return sim.CountReceived(IoMsg::kClear) == 1; }));
  EXPECT_EQ(Frames(sim), (std::vector<std::vector<int>>{
                             {0x1006}, {0x1000}, {0x1007}, {0x1001}, {0x1010, 1}, {0x1011}, {0x1012, 1, 1}, {0x101D}}));
  EXPECT_EQ(e.GetDiverter(0), nullptr);
  EXPECT_EQ(e.GetController(0)->m_requiredFirmwareVersion, 0x100B0002u);

  CIoSetup::PrinterTable printers;
  EXPECT_EQ(CIoSetup::LoadPrinters(e.GetIoSetupPath(), printers), 0);
  EXPECT_EQ(CIoSetup::CreateZvServer(e.GetSettingsPath(), "x"), nullptr);
  rig.Stop();
}

TEST(LineDevices, EachControllerGetsOnlyItsOwnSections) {
  SimController first("127.0.0.72");
  SimController second("127.0.0.73");
  for (SimController* sim : {&first, &second}) {
    AnswerOnlyTheRestart(*sim);
    ASSERT_TRUE(sim->Listen());
  }
  EngineRig rig;
  rig.WriteSettings(
      "[Controller 1]\r\nInterface=tcpip\r\nTCP/IP Address=127.0.0.72\r\n"
      "[Controller 2]\r\nInterface=tcpip\r\nTCP/IP Address=127.0.0.73\r\n[Debug]\r\nEnabled=0\r\n");
  rig.WriteIoSetup(
      "[Encoder 1]\r\ncontroller=2\r\nnumber=1\r\n[Encoder 2]\r\ncontroller=1\r\nnumber=2\r\n"
      "[Jam Detect 1]\r\ncontroller=2\r\nid=9\r\ninput=4\r\n"
      "[Virtual Sensor 1]\r\ncontroller=2\r\nid=502\r\n");
  CZentrova& e = rig.Start();
  // Both controllers power up on their restart; each setup ends with its own last family.
  ASSERT_TRUE(zvtest::WaitUntil(
      [&] { return first.CountReceived(IoMsg::kEncoderSetup) == 1 && second.CountReceived(IoMsg::kVirtualSensor) == 1; }));
  EXPECT_EQ(Frames(first, IoMsg::kEncoderSetup), (std::vector<std::vector<int>>{{0x1014, 2, 4, 5, 1000, 1}}));
  EXPECT_EQ(Frames(second, IoMsg::kEncoderSetup), (std::vector<std::vector<int>>{{0x1014, 1, 4, 5, 1000, 1}}));
  EXPECT_EQ(first.CountReceived(IoMsg::kJamDetect), 0);
  EXPECT_EQ(first.CountReceived(IoMsg::kVirtualSensor), 0);
  EXPECT_EQ(Frames(second, IoMsg::kJamDetect), (std::vector<std::vector<int>>{{0x1028, 9, 4, 3, 500}}));
  EXPECT_EQ(Frames(second, IoMsg::kVirtualSensor), (std::vector<std::vector<int>>{{0x1026, 502, 0, 1, 2, 0, 3000}}));
  // Only the controller that got a virtual sensor needs the newer firmware; the jam
  // entry is numbered by its section, whatever its controller.
  EXPECT_EQ(e.GetController(0)->m_requiredFirmwareVersion, 0x100B0002u);
  EXPECT_EQ(e.GetController(1)->m_requiredFirmwareVersion, 0x100B0004u);
  EXPECT_EQ(e.GetJamDetectEntry(0).id, 9);
  EXPECT_EQ(e.GetJamDetectEntry(0).message, "Jam Detected on Controller 2, Input 4");
  rig.Stop();
}
