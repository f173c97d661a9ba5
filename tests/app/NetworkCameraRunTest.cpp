// The program with network cameras on loopback: a simulated camera is discovered,
// written into IoSetup.ini, connected, attached to the job camera with its serial number
// and started; its frames (loaded from image files) go through the dispatcher into the
// camera's inspection queue, where the Data Matrix tool reads them. The camera is then
// unplugged and plugged in again: the program reports the loss and takes it back. The
// same for a 2K line-scan camera whose stream loses 1 % of its packets, with every image
// checked whole.
#include <dmtx.h>
#include <gtest/gtest.h>

#include <QSettings>
#include <QTemporaryDir>
#include <QUuid>
#include <mutex>

#include "app/KovCameraApp.h"
#include "cameras/CameraKinds.h"
#include "core/SerialPort.h"
#include "inspection/InspectionQueue.h"
#include "inspection/ToolResult.h"
#include "peers/SimNetworkCamera.h"
#include "support/TestSupport.h"
#include "vision/CameraImage.h"

namespace {

using zvtest::SimNetworkCamera;
using zvtest::WaitUntil;

// A Data Matrix symbol of the text, dark on light, at (x, y) of a grey frame.
QByteArray DataMatrixFrame(int width, int height, const QByteArray& text, int x, int y) {
  QByteArray frame(width * height, char(200));
  DmtxEncode* enc = dmtxEncodeCreate();
  dmtxEncodeSetProp(enc, DmtxPropModuleSize, 5);
  dmtxEncodeSetProp(enc, DmtxPropMarginSize, 10);
  dmtxEncodeDataMatrix(enc, int(text.size()), reinterpret_cast<unsigned char*>(const_cast<char*>(text.data())));
  const int w = dmtxImageGetProp(enc->image, DmtxPropWidth);
  const int h = dmtxImageGetProp(enc->image, DmtxPropHeight);
  for (int r = 0; r < h && y + r < height; ++r)
    for (int c = 0; c < w && x + c < width; ++c) {
      int v = 0;
      dmtxImageGetPixelValue(enc->image, c, h - 1 - r, 0, &v);  // the encoder's rows run bottom up
      frame[(y + r) * width + x + c] = char(v < 128 ? 30 : 200);
    }
  dmtxEncodeDestroy(&enc);
  return frame;
}

// Everything the job camera's inspection queue completed: the reads and the images.
struct Reads {
  std::mutex mutex;
  QStringList texts;
  std::vector<QByteArray> images;
  static bool Completed(std::unique_ptr<CInspectionResult>& result, void* argument) {
    auto* self = static_cast<Reads*>(argument);
    std::lock_guard<std::mutex> lock(self->mutex);
    const CToolResult* r = result->Result(0);
    self->texts << (r && r->pass ? r->text : QStringLiteral("<fail>"));
    const CCameraImage* image = result->queuedImage ? result->queuedImage->GetImage() : nullptr;
    if (image && image->HasPixels())
      self->images.emplace_back(reinterpret_cast<const char*>(image->GetPixels()), image->GetWidth() * image->GetHeight());
    return false;
  }
  int Count(const QString& text) {
    std::lock_guard<std::mutex> lock(mutex);
    return int(texts.count(text));
  }
  size_t ImageCount() {
    std::lock_guard<std::mutex> lock(mutex);
    return images.size();
  }
};

class NetworkCameraRun : public ::testing::Test {
 protected:
  void SetUp() override {
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_profile.path());
    m_key = "zvtest-" + QUuid::createUuid().toString(QUuid::Id128);
    for (int com = 1; com <= 8; ++com) CSerialPort::SetComPortDevice(com, QStringLiteral("/nonexistent/zvtest-com"));
    ASSERT_TRUE(folder.Write("Settings.ini", "[Controller 1]\r\nInterface=tcpip\r\nTCP/IP Address=127.0.0.92\r\n"));
    // The section without addresses: the first camera that answers is written in.
    ASSERT_TRUE(folder.Write("IoSetup.ini", "[GigE Cameras]\r\nPing Timeout=7000\r\n"));
    m_port = SimNetworkCamera::FreePort();
    qputenv("ZV_GIGE_PORT", QByteArray::number(m_port));
  }
  void TearDown() override {
    qunsetenv("ZV_GIGE_PORT");
    for (int com = 1; com <= 8; ++com) CSerialPort::SetComPortDevice(com, QString());
  }
  QString LogText() const { return QString::fromUtf8(folder.Read("ZentrovaLogFile.txt")); }

  // Runs the program on the job, with the camera's frames written as image files and
  // loaded back from them; checks discovery, connection, reads, loss and return.
  void Run(const QByteArray& jobCamera, zvtest::SimNetworkCameraConfig config, const QByteArray& text,
           bool checkImagesWhole) {
    // The tool's time-out is far beyond a read of these clear codes: a busy machine must
    // not turn a read into a failed one.
    ASSERT_TRUE(folder.Write("line.cjb", "[General]\r\nSig=CameraJobSig\r\nFileVersion=4\r\nNumCameras=1\r\n" +
                                             jobCamera +
                                             "NumTools=1\r\n[Camera.0.Tool.0]\r\nTool.Type=0\r\nTool.Name=Key\r\n"
                                             "Tool.DecodeTimeout=60000\r\nTool.SearchRectActive=1\r\nTool.SearchRect=0,0,400,300\r\n[MasterTool]\r\nMasterToolName=Key\r\n"));
    QTemporaryDir frames;
    for (int i = 0; i < 2; ++i)
      ASSERT_TRUE(SimNetworkCamera::WritePgm(frames.filePath(QStringLiteral("frame%1.pgm").arg(i)), config.width,
                                             config.height,
                                             DataMatrixFrame(config.width, config.height, text, 60 + 40 * i, 50)));
    config.frames = SimNetworkCamera::LoadPgmFrames(frames.path(), config.width, config.height);
    ASSERT_EQ(config.frames.size(), 2u);
    config.discoveryPort = m_port;

    KovCameraApp app;
    app.SetProgramFolder(folder.Path());
    app.SetArguments({folder.File("line.cjb")});
    app.SetInstanceKey(m_key);
    ASSERT_TRUE(app.ApplyDebugOptions(CDebugOptions{.toFile = true}));
    ASSERT_TRUE(app.InitInstance());
    auto& subsystems = static_cast<CAppSubsystems&>(app.Subsystems());
    ASSERT_EQ(subsystems.GetJobCameras().size(), 1u);
    CCamera* camera = subsystems.GetJobCameras().front();
    Reads reads;
    // The test sees each result before the camera's own completion hands it on.
    camera->GetQueue().ClearCallbacks();
    camera->GetQueue().AddCallback(&Reads::Completed, &reads);
    camera->GetQueue().AddCallback(camera->GetKind() == CCamera::KIND_GIGE_AREA ? &CGigEAreaCamera::OnDecodeDone
                                                                               : &CGigELineScanCamera::OnDecodeDone,
                                   camera);
    // Ends the run however the test leaves it.
    struct Exit {
      KovCameraApp& app;
      bool done = false;
      ~Exit() {
        if (!done) app.ExitInstance();
      }
    } exitGuard{app};

    auto sim = std::make_unique<SimNetworkCamera>(config);
    ASSERT_TRUE(sim->Start());
    const QByteArray key = "IP.1=" + config.address.toLatin1();
    ASSERT_TRUE(WaitUntil([&] { return folder.Read("IoSetup.ini").contains(key); }));
    ASSERT_TRUE(WaitUntil([&] { return camera->GetDevice() != nullptr; })) << LogText().toStdString();
    ASSERT_TRUE(WaitUntil([&] { return reads.Count(QString::fromLatin1(text)) >= 3; }))
        << reads.texts.join(',').toStdString() << LogText().toStdString();
    EXPECT_TRUE(LogText().contains("Camera connected.  Serial #: ")) << LogText().toStdString();
    if (checkImagesWhole) {
      std::lock_guard<std::mutex> lock(reads.mutex);
      for (const QByteArray& image : reads.images)
        EXPECT_TRUE(image == config.frames[0] || image == config.frames[1]);
    }

    // Unplugged: the loss is reported and the job camera has no device.
    sim.reset();
    ASSERT_TRUE(WaitUntil([&] { return camera->GetDevice() == nullptr; }));
    EXPECT_TRUE(WaitUntil([&] { return LogText().contains("Camera 1 disconnected."); })) << LogText().toStdString();

    // Plugged in again: found, attached and read again.
    const int before = reads.Count(QString::fromLatin1(text));
    sim = std::make_unique<SimNetworkCamera>(config);
    ASSERT_TRUE(sim->Start());
    ASSERT_TRUE(WaitUntil([&] { return camera->GetDevice() != nullptr; }));
    ASSERT_TRUE(WaitUntil([&] { return reads.Count(QString::fromLatin1(text)) >= before + 3; }));
    EXPECT_EQ(folder.Read("IoSetup.ini").count("IP."), 1) << "written once";

    exitGuard.done = true;
    app.ExitInstance();
    sim.reset();
  }

  zvtest::TempProgramFolder folder;
  zvtest::ScriptedMessageBox boxes;
  QTemporaryDir m_profile;
  QString m_key;
  uint16_t m_port = 0;
};

TEST_F(NetworkCameraRun, AreaScanCameraFoundReadLostAndFoundAgain) {
  zvtest::SimNetworkCameraConfig config;
  config.address = QStringLiteral("127.0.19.40");
  config.kind = '2';
  config.serial = 4040;
  config.width = 640;
  config.height = 480;
  Run("[Camera.0]\r\nType=2\r\nNumber=1\r\nTrigger=1\r\nSerial=4040\r\nImageSize=0\r\nExposure=300\r\nSearchRectInTools=1\r\nDecode=1\r\n",
      config, "ZV-AREA-19", true);
}

TEST_F(NetworkCameraRun, LineScanCameraWithPacketLossDeliversWholeImages) {
  zvtest::SimNetworkCameraConfig config;
  config.address = QStringLiteral("127.0.19.41");
  config.kind = '3';
  config.serial = 4141;
  config.width = 2048;
  config.height = 600;
  config.faults.drop = 0.01;
  config.faults.seed = 41;
  config.frameIntervalMs = 60;
  Run("[Camera.0]\r\nType=3\r\nNumber=1\r\nTrigger=1\r\nSerial=4141\r\nDet.NumScanLines=600\r\nDet.NumPixels=2048\r\n"
      "SearchRectInTools=1\r\nDecode=1\r\n",
      config, "ZV-LINE-19", true);
}

}  // namespace
