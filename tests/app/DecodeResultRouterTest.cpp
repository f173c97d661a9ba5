// The road of inspection results without any window: a decode result of a job camera
// updates the camera and its tools, goes to the TCP result output by the sending rule, to
// the engine's read sink only for tracked reads while the job is ready to run, to the read
// log in its formats, to the snapshot queue, and sets the stop latch.
#include <gtest/gtest.h>

#include <QImage>
#include <QTcpSocket>
#include <map>

#include "cameras/CameraKinds.h"
#include "cameras/CameraMessages.h"
#include "core/AppCore.h"
#include "core/PostedMsg.h"
#include "inspection/ResultOutputs.h"
#include "inspection/ToolKinds.h"
#include "support/LoadedRecordPage.h"
#include "support/TestSupport.h"
#include "DecodeResultTestSupport.h"
#include "ui/main/DecodeResultRouter.h"
#include "vision/CameraImage.h"

namespace {

// Keeps the read lines and the stop line (not the outputs' connection lines).
class LogLines : public IAppLogWindow {
 public:
  void AddLine(const QString& text, ZvRgb, ZvRgb back) override {
    if (!text.contains("time:") && !text.contains(": Camera ") && !text.contains("Stop error")) return;
    lines << text;
    backs.push_back(back);
  }
  void FlagLogTab(int) override {}
  QString Text(int i) const { return lines[i]; }
  QStringList lines;
  std::vector<ZvRgb> backs;
};

using namespace routertest;

class RouterTest : public ::testing::Test {
 protected:
  RouterTest() {
    app.SetStage(30);
    app.SetLogWindow(&log);
    camera = std::make_unique<CUsbCamera>(settings);
    camera->number = 1;
    camera->resultRoutes.SetCameraNumber(1);
    camera->triggerMode = 1;
    camera->tools.push_back(std::make_unique<CDataMatrixTool>(1, "Key", settings));
    host.cameras.push_back(camera.get());
    host.instances[kInstance] = 0;
    router.SetEngineReadSink([this](const CEngineCameraRead& read) { engineReads.push_back(read); });
  }
  ~RouterTest() override {
    camera->tools.clear();
    app.SetLogWindow(nullptr);
  }

  // TCP results on a port of the system's choosing, camera 1 routed, one client.
  void ConnectTcpClient(bool externalDecodesOnly) {
    CSerialResultsSettings serial;
    CTcpResultsSettings tcp;
    tcp.Enable = true;
    tcp.ServerPortNo = "0";
    tcp.Cameras.push_back({1, kDefaultPassTemplate, kDefaultFailTemplate, externalDecodesOnly});
    outputs.SetSettings(serial, tcp);
    outputs.InitSerialResults();
    outputs.InitTcpResults();
    camera->resultRoutes.BindTcpResultRoute(outputs, true);
    ASSERT_NE(camera->resultRoutes.GetTcpRoute(), nullptr);
    host.outputs = &outputs;
    client.connectToHost(QHostAddress::LocalHost, outputs.GetServer().ListeningPort());
    ASSERT_TRUE(zvtest::WaitUntil([&] { return outputs.GetServer().ConnectedCount() == 1; }));
  }
  QByteArray Received(const QByteArray& expected) {
    QByteArray got;
    zvtest::WaitUntil([&] {
      got += client.readAll();
      return got.size() >= expected.size();
    });
    return got;
  }

  KovAppCore app;
  LogLines log;
  CSettings settings;
  std::unique_ptr<CUsbCamera> camera;
  FakeHost host;
  CDecodeResultRouter router{host};
  std::vector<CEngineCameraRead> engineReads;
  CResultOutputs outputs;
  QTcpSocket client;
};

TEST_F(RouterTest, TrackedPassingResultReachesEverything) {
  camera->saveImages = true;
  ConnectTcpClient(true);
  auto msg = MakeResult(kInstance, 42, 777, {{true, "ABC"}});
  router.OnDecodeResult(*msg);

  ASSERT_NE(camera->GetCurrentImage(), nullptr);
  EXPECT_EQ(camera->GetCurrentImage()->GetSequenceNumber(), 42);
  EXPECT_EQ(camera->imageNumber, 42);
  const CTool& tool = *camera->tools[0];
  EXPECT_TRUE(tool.lastResult.hasResult);
  EXPECT_EQ(tool.lastResult.text, "ABC");
  EXPECT_EQ(tool.passCount, 1);
  EXPECT_EQ(tool.failCount, 0);

  ASSERT_EQ(engineReads.size(), 1u);
  EXPECT_EQ(engineReads[0].cameraIndex, 0);
  EXPECT_FALSE(engineReads[0].external);
  EXPECT_EQ(engineReads[0].sequenceNumber, 42);
  EXPECT_EQ(engineReads[0].timeStamp, 777u);
  ASSERT_EQ(engineReads[0].toolReads.size(), 1u);
  EXPECT_EQ(engineReads[0].toolReads[0].text, "ABC");
  EXPECT_EQ(engineReads[0].toolReads[0].settings, tool.matchSettings.get());

  ASSERT_EQ(host.snapshots.size(), 1u);
  EXPECT_EQ(host.snapshots[0].sequenceNumber, 42);
  EXPECT_EQ(host.snapshots[0].text, "ABC");

  EXPECT_EQ(Received("1:P:ABC\r"), QByteArray("1:P:ABC\r"));
  ASSERT_EQ(log.lines.size(), 1);
  EXPECT_TRUE(log.Text(0).endsWith(": Camera 1, [ 42/  777] time:  12.5 ms,  Score:  87.5,  Key: <ABC>"))
      << log.Text(0).toStdString();
}

// The sending rule: results go to a route when the image was externally triggered (the
// camera triggered and the image carries a sequence number) or the route takes every
// decode; reads go to the engine only for tracked images while the job is ready to run.
struct RuleCase {
  int triggerMode;
  int sequence;
  bool externalDecodesOnly;
  int runState;
  bool sent;
  bool toEngine;
};

class SendingRule : public RouterTest, public ::testing::WithParamInterface<RuleCase> {};

TEST_P(SendingRule, OutputsAndEngineFollowTheRule) {
  const RuleCase c = GetParam();
  camera->triggerMode = c.triggerMode;
  host.runState = c.runState;
  ConnectTcpClient(c.externalDecodesOnly);
  auto msg = MakeResult(kInstance, c.sequence, 5, {{false, ""}});
  router.OnDecodeResult(*msg);
  ASSERT_EQ(engineReads.size(), c.toEngine ? 1u : 0u);
  if (c.toEngine) { EXPECT_EQ(engineReads[0].toolReads[0].text, "") << "a failed read reaches the engine empty"; }
  // A tracked read that is always sent closes the stream: what came before it is all the
  // result under test sent.
  camera->triggerMode = 1;
  auto marker = MakeResult(kInstance, 99, 6, {{true, "END"}});
  router.OnDecodeResult(*marker);
  const QByteArray expected = QByteArray(c.sent ? "1:F:\r" : "") + "1:P:END\r";
  EXPECT_EQ(Received(expected), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, SendingRule,
    ::testing::Values(RuleCase{1, 9, true, 1, true, true},     // tracked, ready
                      RuleCase{1, 9, true, 2, true, false},    // tracked, not ready: no engine read
                      RuleCase{0, 9, true, 1, false, false},   // free running: never tracked
                      RuleCase{0, 9, false, 1, true, false},   // free running, route takes all decodes
                      RuleCase{1, -1, true, 1, false, false},  // triggered, image without a number
                      RuleCase{1, -1, false, 1, true, false}));

// Read lines: kind texts, grade letters and the two-tool layout.
struct LogCase {
  const char* name;
  int kind;  // 0 Data Matrix, 2 linear of type 15
  bool hasGrade;
  int grade;
  const char* quality;
  const char* label;
};

class ReadLineFormat : public RouterTest, public ::testing::WithParamInterface<LogCase> {};

TEST_P(ReadLineFormat, LabelAndQuality) {
  const LogCase c = GetParam();
  camera->tools.clear();
  if (c.kind == TOOL_LINEAR) {
    auto linear = std::make_unique<CLinearTool>(1, "x", settings);
    linear->barCodeType = 15;
    camera->tools.push_back(std::move(linear));
  } else {
    camera->tools.push_back(std::make_unique<CDataMatrixTool>(1, "x", settings));
  }
  camera->tools[0]->matchSettings->name = c.name;
  auto msg = MakeResult(kInstance, 3, 4, {{true, "R"}});
  msg->result->results[0]->hasGrade = c.hasGrade;
  msg->result->results[0]->grade = c.grade;
  router.OnDecodeResult(*msg);
  ASSERT_EQ(log.lines.size(), 1);
  EXPECT_TRUE(log.Text(0).endsWith(QString("time:  12.5 ms,  ") + c.quality + c.label + ": <R>"))
      << log.Text(0).toStdString();
}

INSTANTIATE_TEST_SUITE_P(Table, ReadLineFormat,
                         ::testing::Values(LogCase{"", TOOL_LINEAR, false, 0, "Score:  87.5,  ", "93"},
                                           LogCase{"", TOOL_DATAMATRIX, false, 0, "Score:  87.5,  ", "Data Matrix"},
                                           LogCase{"Key", TOOL_DATAMATRIX, true, 0, "Grade: F,  ", "Key"},
                                           LogCase{"Key", TOOL_DATAMATRIX, true, 4, "Grade: A,  ", "Key"},
                                           LogCase{"Key", TOOL_DATAMATRIX, true, 7, "Grade: -,  ", "Key"}));

TEST_F(RouterTest, TwoToolsWithTheFirstNotLoggingWriteOnlyTheContinuationLine) {
  camera->tools.push_back(std::make_unique<CDataMatrixTool>(1, "Second", settings));
  camera->tools[0]->logReads = false;
  auto msg = MakeResult(kInstance, 3, 4, {{true, "A"}, {false, "B"}});
  router.OnDecodeResult(*msg);
  ASSERT_EQ(log.lines.size(), 1);
  EXPECT_EQ(log.Text(0), "     time:  12.5 ms,  Score:  87.5,  Second: <B>");
  EXPECT_EQ(log.backs[0], ZvRGB(0xFF, 0x40, 0x40)) << "a failed read's line is light red";

  camera->tools[0]->logReads = true;
  log.lines.clear();
  auto again = MakeResult(kInstance, 4, 5, {{true, "A"}, {true, "B"}});
  router.OnDecodeResult(*again);
  ASSERT_EQ(log.lines.size(), 3);
  EXPECT_TRUE(log.Text(0).endsWith(": Camera 1, [  4/    5]")) << log.Text(0).toStdString();
  EXPECT_EQ(log.Text(1), "     time:  12.5 ms,  Score:  87.5,  Key: <A>");
}

TEST_F(RouterTest, StopLatchFreezesTheDisplayButNotTheOutputsOrTheEngine) {
  ConnectTcpClient(true);
  router.SetStopOnError(true);
  auto failing = MakeResult(kInstance, 10, 1, {{false, "BAD"}});
  router.OnDecodeResult(*failing);
  EXPECT_TRUE(router.IsStopLatched());
  EXPECT_TRUE(log.lines.last().endsWith("Stop error."));
  EXPECT_EQ(Received("1:F:\r"), QByteArray("1:F:\r"));

  auto passing = MakeResult(kInstance, 11, 2, {{true, "GOOD"}});
  passing->result->results[0]->score = 50.f;
  router.OnDecodeResult(*passing);
  // The read line tells this result's score, not that of the frozen display.
  EXPECT_TRUE(log.lines.last().endsWith("Score:  50.0,  Key: <GOOD>")) << log.lines.last().toStdString();
  // The image and result that stopped the line stay on screen.
  EXPECT_EQ(camera->GetCurrentImage()->GetSequenceNumber(), 10);
  EXPECT_EQ(camera->imageNumber, 10);
  EXPECT_EQ(camera->tools[0]->lastResult.text, "BAD");
  EXPECT_EQ(camera->tools[0]->passCount, 0);
  // The outputs and the engine go on.
  EXPECT_EQ(Received("1:P:GOOD\r"), QByteArray("1:P:GOOD\r"));
  ASSERT_EQ(engineReads.size(), 2u);
  EXPECT_EQ(engineReads[1].toolReads[0].text, "GOOD");

  router.SetStopOnError(false);
  EXPECT_FALSE(router.IsStopLatched());
}

TEST_F(RouterTest, FreeRunningCounterWrapsAndFileImagesFindTheirCamera) {
  camera->triggerMode = 0;
  camera->imageNumber = 9998;
  for (int expected : {9999, 1}) {
    // Images decoded from files carry the negative instance of the camera's index.
    auto msg = MakeResult(-1, -1, 0, {{true, "X"}});
    router.OnDecodeResult(*msg);
    EXPECT_EQ(camera->imageNumber, expected);
  }
  EXPECT_TRUE(engineReads.empty());
  auto unknown = MakeResult(-5, -1, 0, {{true, "X"}});
  router.OnDecodeResult(*unknown);
  EXPECT_EQ(camera->imageNumber, 1) << "an index outside the job selects no camera";
}

TEST_F(RouterTest, ResultOfChangedToolsOnlyShowsTheImage) {
  host.pendingFiles = 1;
  auto msg = MakeResult(kInstance, 8, 0, {{true, "A"}, {true, "B"}});
  router.OnDecodeResult(*msg);
  EXPECT_EQ(camera->imageNumber, 8);
  EXPECT_FALSE(camera->tools[0]->lastResult.hasResult);
  EXPECT_TRUE(log.lines.isEmpty());
  EXPECT_TRUE(engineReads.empty());
  EXPECT_EQ(host.pendingFiles, 1) << "batch decoding does not continue from it";

  auto fitting = MakeResult(kInstance, 9, 0, {{true, "A"}});
  router.OnDecodeResult(*fitting);
  EXPECT_EQ(host.pendingFiles, 0);
}

TEST_F(RouterTest, ToolWithoutAResultCountsAsAFailedEmptyRead) {
  auto msg = MakeResult(kInstance, 5, 0, {{true, "A"}});
  msg->result->results[0].reset();
  router.OnDecodeResult(*msg);
  EXPECT_EQ(camera->tools[0]->failCount, 1);
  ASSERT_EQ(engineReads.size(), 1u);
  EXPECT_EQ(engineReads[0].toolReads[0].text, "");
}

TEST_F(RouterTest, SnapshotTextOutsideARunIsTheMaskedRead) {
  camera->saveImages = true;
  host.runState = 2;
  camera->tools[0]->matchSettings->mask = "##-#";
  auto msg = MakeResult(kInstance, 5, 0, {{true, "ABCD"}});
  router.OnDecodeResult(*msg);
  ASSERT_EQ(host.snapshots.size(), 1u);
  EXPECT_EQ(host.snapshots[0].text, "ABD");
  auto failed = MakeResult(kInstance, 6, 0, {{false, "ABCD"}});
  router.OnDecodeResult(*failed);
  ASSERT_EQ(host.snapshots.size(), 2u);
  EXPECT_EQ(host.snapshots[1].text, "");
}

TEST_F(RouterTest, BitmapDumpCountsPerCamera) {
  zvtest::TempProgramFolder folder;
  router.SetDumpFolder(folder.File("Images"));
  camera->number = 3;
  CDebugOptions options;
  options.saveImages = true;
  app.ApplyDebugOptions(options);
  auto msg = MakeResult(kInstance, 5, 0, {{true, "A"}});
  router.OnDecodeResult(*msg);
  EXPECT_EQ(router.GetDumpCounter(3), 1);
  EXPECT_EQ(router.GetDumpCounter(1), 0);
  QImage dump(folder.File("Images/Img 3 001 P.bmp"));
  ASSERT_FALSE(dump.isNull());
  EXPECT_EQ(dump.size(), QSize(16, 8));
}

TEST_F(RouterTest, PingListKeepsOneEntryPerDevicePath) {
  router.OnPingTime(11, "/dev/cam-A", CPerfTime());
  router.OnPingTime(12, "/dev/cam-B", CPerfTime());
  router.OnPingTime(13, "/DEV/CAM-a", CPerfTime());
  ASSERT_EQ(router.GetPingList().size(), 2u);
  EXPECT_EQ(router.GetPingList()[0].serialNumber, 12);
  EXPECT_EQ(router.GetPingList()[1].serialNumber, 13);
}

// An external reader's line: judged by the camera, counted, sent to the outputs as an
// externally triggered read, handed to the engine (external, sequence 0) only while the
// job is ready to run; an unknown camera number or a camera without exactly one tool
// takes nothing.
TEST_F(RouterTest, ExternalReaderLines) {
  settings.ExternalCameraDefaults.FailCode = "NOREAD";
  CExternalCamera reader(settings);
  reader.number = 2;
  reader.resultRoutes.SetCameraNumber(2);
  reader.tools.push_back(std::make_unique<CExternalTool>(2, "Ext", settings));
  reader.Serial().m_logReceives = false;
  host.cameras.push_back(&reader);
  CSerialResultsSettings serial;
  CTcpResultsSettings tcp;
  tcp.Enable = true;
  tcp.ServerPortNo = "0";
  tcp.Cameras.push_back({2, kDefaultPassTemplate, kDefaultFailTemplate, true});
  outputs.SetSettings(serial, tcp);
  outputs.InitSerialResults();
  outputs.InitTcpResults();
  reader.resultRoutes.BindTcpResultRoute(outputs, true);
  host.outputs = &outputs;
  client.connectToHost(QHostAddress::LocalHost, outputs.GetServer().ListeningPort());
  ASSERT_TRUE(zvtest::WaitUntil([&] { return outputs.GetServer().ConnectedCount() == 1; }));

  router.OnExternalLine(2, " AB12 \r\n");
  router.OnExternalLine(9, "LOST\r\n");  // no such camera
  host.runState = 2;
  router.OnExternalLine(2, "NOREAD\r\n");
  EXPECT_EQ(Received("2:P:AB12\r2:F:\r"), QByteArray("2:P:AB12\r2:F:\r"));
  const CTool& tool = *reader.tools[0];
  EXPECT_EQ(tool.passCount, 1);
  EXPECT_EQ(tool.failCount, 1);
  EXPECT_EQ(tool.lastResult.text, "NOREAD");
  ASSERT_EQ(engineReads.size(), 1u) << "the line outside a ready job reaches no engine";
  EXPECT_TRUE(engineReads[0].external);
  EXPECT_EQ(engineReads[0].cameraIndex, 1);
  EXPECT_EQ(engineReads[0].sequenceNumber, 0);
  EXPECT_EQ(engineReads[0].toolReads[0].text, "AB12");
  ASSERT_EQ(log.lines.size(), 2);
  EXPECT_TRUE(log.Text(0).endsWith(": Camera 2, [  0/    0] time:   0.0 ms,  Score:   0.0,  Ext: <AB12>"));
  EXPECT_TRUE(host.snapshots.empty());

  reader.tools.push_back(std::make_unique<CExternalTool>(2, "Ext2", settings));
  router.OnExternalLine(2, "AB12\r\n");
  EXPECT_EQ(reader.tools[0]->passCount, 1) << "a reader with two tools takes no line";
  reader.tools.clear();
  host.cameras.pop_back();
}

// A logged read shows as the loaded data file's characters, as the thumbnail, the Tools
// grid and Edit Piece show it (the byte 0x80 is the euro sign of a 1252 file or of a line
// without a data file, the letter "Ђ" of a 1251 file), and stays on its line: a line end
// in a code is written out, never a Log window line of its own. So for a camera's read
// and for an external reader's line.
TEST_F(RouterTest, ALoggedReadShowsAsTheDataFilesCharactersOnItsLine) {
  CExternalCamera reader(settings);
  reader.number = 2;
  reader.tools.push_back(std::make_unique<CExternalTool>(2, "Ext", settings));
  reader.Serial().m_logReceives = false;
  host.cameras.push_back(&reader);
  const QString forged = QStringLiteral("FORGED: Camera 9, [  0/    0] time:   0.0 ms,  Score:   0.0,  Ext: <X>");
  const struct {
    int page;  // the loaded data file's page, 0 none
    QString read;
    QString shown;
  } cases[] = {
      {1252, QString::fromLatin1("L\x80" "2"), QStringLiteral("L\u20ac" "2")},
      {0, QString::fromLatin1("L\x80" "2"), QStringLiteral("L\u20ac" "2")},
      {1251, QString::fromLatin1("L\x80" "2"), QStringLiteral("L\u0402" "2")},
      {1252, "K1\n" + forged, "K1\\n" + forged},
      {1252, "K1\r" + forged, "K1\\r" + forged},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shown.toStdString());
    zvtest::LoadedRecordPage page(c.page);
    log.lines.clear();
    router.OnDecodeResult(*MakeResult(kInstance, 3, 4, {{true, c.read}}));
    router.OnExternalLine(2, c.read + "\r\n");
    ASSERT_EQ(log.lines.size(), 2) << log.lines.join('\n').toStdString();
    EXPECT_TRUE(log.Text(0).endsWith("Key: <" + c.shown + ">")) << log.Text(0).toStdString();
    EXPECT_TRUE(log.Text(1).endsWith("Ext: <" + c.shown + ">")) << log.Text(1).toStdString();
  }
  reader.tools.clear();
  host.cameras.pop_back();
}

// A tool's open Match page receives each new read of the tool as a posted text record,
// while the display is not frozen by the stop latch; external reader lines too.
class PageStandIn : public QObject {
 public:
  bool event(QEvent* e) override {
    if (e->type() != WM_APP_BASE) return QObject::event(e);
    if (auto* msg = dynamic_cast<CTextMsg*>(e)) texts << msg->text;
    return true;
  }
  QStringList texts;
};

TEST_F(RouterTest, ReadsArePostedToTheToolsOpenMatchPage) {
  PageStandIn page;
  CToolMatchSettings& settings0 = *camera->tools[0]->matchSettings;
  auto first = MakeResult(kInstance, 1, 1, {{true, "ABC"}});
  const int live = CPostedMsg::LiveCount();
  router.OnDecodeResult(*first);
  EXPECT_EQ(CPostedMsg::LiveCount(), live) << "no page open: nothing is posted";

  settings0.matchPage = &page;
  auto second = MakeResult(kInstance, 2, 2, {{false, "XY"}});
  router.OnDecodeResult(*second);
  auto third = MakeResult(kInstance, 3, 3, {{true, "DEF"}});
  router.OnDecodeResult(*third);
  EXPECT_TRUE(page.texts.isEmpty()) << "records arrive through the event queue";
  ASSERT_TRUE(zvtest::WaitUntil([&] { return page.texts.size() == 2; }));
  EXPECT_EQ(page.texts, QStringList({"XY", "DEF"}));

  // A frozen display posts nothing.
  router.SetStopOnError(true);
  auto failing = MakeResult(kInstance, 4, 4, {{false, "BAD"}});
  router.OnDecodeResult(*failing);
  ASSERT_TRUE(zvtest::WaitUntil([&] { return page.texts.size() == 3; }));
  auto frozen = MakeResult(kInstance, 5, 5, {{true, "LATER"}});
  router.OnDecodeResult(*frozen);
  zvtest::ProcessEvents();
  EXPECT_EQ(page.texts.last(), "BAD");
  EXPECT_EQ(page.texts.size(), 3);
  settings0.matchPage = nullptr;
}

TEST_F(RouterTest, ExternalLinesArePostedToTheToolsOpenMatchPage) {
  settings.ExternalCameraDefaults.FailCode = "NOREAD";
  CExternalCamera reader(settings);
  reader.number = 2;
  reader.tools.push_back(std::make_unique<CExternalTool>(2, "Ext", settings));
  reader.Serial().m_logReceives = false;
  host.cameras.push_back(&reader);
  PageStandIn page;
  reader.tools[0]->matchSettings->matchPage = &page;
  router.OnExternalLine(2, " AB12 \r\n");
  router.OnExternalLine(2, "NOREAD\r\n");
  ASSERT_TRUE(zvtest::WaitUntil([&] { return page.texts.size() == 2; }));
  EXPECT_EQ(page.texts, QStringList({"AB12", "NOREAD"}));
  reader.tools.clear();
  host.cameras.pop_back();
}

// Images of cameras that do not decode: the image becomes current, the counter takes a
// triggered image's number or counts on, and a triggered camera that saves images queues
// a snapshot of a numbered image only.
struct NewImageCase {
  int triggerMode;
  int sequence;
  int counterBefore;
  int counterAfter;
  bool snapshot;
};

class NewImage : public RouterTest, public ::testing::WithParamInterface<NewImageCase> {};

TEST_P(NewImage, CounterAndSnapshot) {
  const NewImageCase c = GetParam();
  camera->triggerMode = c.triggerMode;
  camera->saveImages = true;
  camera->imageNumber = c.counterBefore;
  auto* image = new CCameraImage();
  image->SetSequenceNumber(c.sequence);
  CNewImageMsg msg(kInstance, image->AddRef(), CPerfTime(), false);
  router.OnNewImage(msg);
  EXPECT_EQ(msg.GetImage(), nullptr) << "the camera took the record's reference";
  EXPECT_EQ(camera->GetCurrentImage(), image);
  EXPECT_EQ(image->GetRefCount(), 1);
  EXPECT_EQ(camera->imageNumber, c.counterAfter);
  EXPECT_EQ(host.snapshots.size(), c.snapshot ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(Table, NewImage,
                         ::testing::Values(NewImageCase{0, 5, 9998, 9999, false},  // free running counts on
                                           NewImageCase{0, 5, 9999, 1, false},     // and wraps to 1
                                           NewImageCase{1, 40, 3, 40, true},       // triggered: its number
                                           NewImageCase{1, -1, 3, 4, false}));     // without one: counts on

TEST_F(RouterTest, PreviewAndUnknownImagesAreDropped) {
  auto* image = new CCameraImage();
  {
    CNewImageMsg preview(kInstance, image->AddRef(), CPerfTime(), true);
    router.OnNewImage(preview);
    CNewImageMsg unknown(1234, image->AddRef(), CPerfTime(), false);
    router.OnNewImage(unknown);
    EXPECT_EQ(image->GetRefCount(), 2) << "the records still hold their references";
  }
  EXPECT_EQ(camera->GetCurrentImage(), nullptr);
}

}  // namespace
