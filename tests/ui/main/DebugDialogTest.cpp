// The Debug dialog and the bar detector: the boxes against the application's debug
// switches, the camera information lines, the refusals of a loaded camera image, the
// reset count text, the TCP client status, and the bar detector's letters, blobs and
// chains on drawn bar codes. Screenshots of both windows with realistic content.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include "cameras/CameraKinds.h"
#include "core/CameraToolDefaults.h"
#include "core/Settings.h"
#include "support/Patience.h"
#include "support/TestSupport.h"
#include "support/TraceRecorder.h"
#include "ui/main/BarDetector.h"
#include "ui/main/RheDlgBlobDebug.h"
#include "ui/main/RheDlgDebug.h"
#include "vision/CameraImage.h"
#include "vision/ProImage.h"

namespace {

class FakeHost : public IDebugDialogHost {
 public:
  const std::vector<CCamera*>& DebugJobCameras() override { return job; }
  const std::vector<CCamera*>& DebugAvailableCameras() override { return available; }
  CCamera* DebugSelectedCamera() override { return selected; }
  void RefreshSelectedCamera() override { ++refreshed; }
  void ReloadNetworkCameras() override { ++reloaded; }
  void ResetImageCounts() override { ++countsReset; }
  void DecodeImageFiles(const QStringList& files) override { decoded += files; }
  const CExternalCameraDefaults& ExternalCameraDefaults() override { return external; }
  bool IsTcpResultServerRunning() override { return tcpRunning; }
  QString TcpResultServerPort() override { return QStringLiteral("5001"); }
  int TcpResultClientCount() override { return clients; }

  std::vector<CCamera*> job, available;
  CCamera* selected = nullptr;
  int refreshed = 0, reloaded = 0, countsReset = 0;
  QStringList decoded;
  CExternalCameraDefaults external;
  bool tcpRunning = false;
  int clients = 0;
};

// The bar heights of the four letters, drawn from row 30 with the tracker band at 40..49.
struct BarShape {
  int top;
  int bottom;  // exclusive
};
BarShape ShapeOf(char letter) {
  switch (letter) {
    case 'F': return {30, 60};
    case 'A': return {30, 50};
    case 'D': return {40, 60};
    default: return {40, 50};
  }
}

// A grey image with the bars of the letters: 3 pixels wide, 8 apart, dark on white.
QImage DrawBars(const std::string& letters, int pitch = 8, int width = 0) {
  if (width == 0) width = int(letters.size()) * pitch + 40;
  QImage image(width, 100, QImage::Format_Grayscale8);
  image.fill(255);
  for (size_t i = 0; i < letters.size(); ++i) {
    const BarShape s = ShapeOf(letters[i]);
    for (int y = s.top; y < s.bottom; ++y)
      for (int x = 0; x < 3; ++x) image.scanLine(y)[20 + int(i) * pitch + x] = 10;
  }
  return image;
}

CProImage ToPro(const QImage& image) {
  CProImage pro;
  pro.Create(image.width(), image.height());
  for (int y = 0; y < image.height(); ++y)
    std::copy_n(image.constScanLine(y), image.width(), pro.GetData() + size_t(y) * size_t(image.width()));
  return pro;
}

std::string Letters65() {
  // Starts with four trackers so the reference is a tracker whatever the sort order.
  const std::string pattern = "TTTTFADTATDFFADATTDFAFTDADTFATDDAFTTFADAFDTTADFATDFATFDAATDFTDAFT";
  return pattern.substr(0, 65);
}

std::string Letters(RheDlgBlobDebug& window, const QImage& image) {
  window.RunBarDetector(ToPro(image));
  return window.GetLetters();
}

TEST(BarDetector, SixtyFiveBarsGetTheirLettersAndOtherCountsAllU) {
  RheDlgBlobDebug window;
  const std::string letters = Letters65();
  ASSERT_EQ(letters.size(), 65u);
  struct Case {
    std::string drawn;
    std::string expected;
  };
  const Case cases[] = {
      {letters, letters},
      {letters.substr(0, 64), std::string(64, 'U')},
      {letters + "T", std::string(66, 'U')},  // a chain of 66 is not a 65-bar code
      {"TTTTT", "UUUUU"},
  };
  for (const Case& c : cases) EXPECT_EQ(Letters(window, DrawBars(c.drawn)), c.expected) << c.drawn;
}

TEST(BarDetector, AUShapeGivesTwoBlobsAndTheJoiningRunExtendsTheLeftArm) {
  // Two arms (columns 2..3 and 8..9, rows 1..5) joined by row 6 from column 2 to 9.
  std::vector<std::uint8_t> pixels(12 * 8, 255);
  for (int y = 1; y <= 5; ++y) pixels[size_t(y * 12 + 2)] = pixels[size_t(y * 12 + 3)] = pixels[size_t(y * 12 + 8)] =
      pixels[size_t(y * 12 + 9)] = 0;
  for (int x = 2; x <= 9; ++x) pixels[size_t(6 * 12 + x)] = 0;
  CBarDetector detector(pixels.data(), 12, 8, 75, QRect(0, 0, 12, 8));
  detector.LabelBlobs();
  const auto& blobs = detector.GetBlobs();
  ASSERT_EQ(blobs.size(), 2u);
  EXPECT_EQ(blobs[0].left, 2);
  EXPECT_EQ(blobs[0].right, 9);
  EXPECT_EQ(blobs[0].bottom, 6);
  EXPECT_EQ(blobs[1].left, 8);
  EXPECT_EQ(blobs[1].right, 9);
  EXPECT_EQ(blobs[1].bottom, 5);
}

TEST(BarDetector, CandidatesAndChainsFollowTheSizeAndGapRules) {
  struct Case {
    const char* what;
    std::vector<CBarBlob> blobs;
    size_t candidates;
    size_t chain;
  };
  auto bar = [](int left, int height, int width = 3) { return CBarBlob{left, 10, left + width - 1, 10 + height - 1, 0}; };
  const Case cases[] = {
      {"three neighbours", {bar(0, 10), bar(8, 10), bar(16, 10)}, 3, 3},
      {"a gap of 11 breaks the chain", {bar(0, 10), bar(8, 10), bar(24, 10), bar(32, 10), bar(40, 10)}, 5, 3},
      {"a gap of exactly 10 keeps it", {bar(0, 10), bar(13, 10)}, 2, 2},
      {"height 40 is no bar", {bar(0, 10), bar(8, 40), bar(16, 10)}, 2, 0},
      {"height 39 is one", {bar(0, 10), bar(8, 39)}, 2, 2},
      {"wider than 30 is no bar", {bar(0, 10), bar(8, 10, 31)}, 1, 0},
      {"shorter than the minimum is no bar", {bar(0, 10), bar(8, 4)}, 1, 0},
      {"a single candidate is never a chain", {bar(0, 10)}, 1, 0},
  };
  for (const Case& c : cases) {
    std::vector<CBarRect> candidates = CBarDetector::SelectCandidates(c.blobs, 5);
    EXPECT_EQ(candidates.size(), c.candidates) << c.what;
    CBarDetector::SortCandidates(candidates);
    EXPECT_EQ(CBarDetector::FindBarChain(candidates).size(), c.chain) << c.what;
  }
}

TEST(BlobDebugWindow, ThresholdAndMinimumHeightAreClamped) {
  RheDlgBlobDebug window;
  const CProImage image = ToPro(DrawBars("TTT"));
  const std::pair<const char*, int> cases[] = {{"3", 5}, {"5", 5}, {"75", 75}, {"254", 254}, {"300", 254}, {"x", 5}};
  for (const auto& [text, expected] : cases) {
    window.GetThresholdEdit()->setText(QString::fromLatin1(text));
    window.RunBarDetector(image);
    EXPECT_EQ(window.GetThreshold(), expected) << text;
  }
}

TEST(BlobDebugWindow, BarTestCountsSixtyFiveBarImagesAndMatches) {
  QTemporaryDir dir;
  const std::string letters = Letters65();
  std::string other = letters;
  other[10] = other[10] == 'F' ? 'A' : 'F';
  ASSERT_TRUE(DrawBars(letters).save(dir.filePath("a.bmp")));
  ASSERT_TRUE(DrawBars(letters).save(dir.filePath("b.bmp")));
  ASSERT_TRUE(DrawBars(other).save(dir.filePath("c.bmp")));
  ASSERT_TRUE(DrawBars("TTTT").save(dir.filePath("d.bmp")));
  // A colour file of the same bars is refused (it would be read as grey and pass).
  ASSERT_TRUE(DrawBars(letters).convertToFormat(QImage::Format_RGB32).save(dir.filePath("e.bmp")));
  QStringList files{dir.filePath("a.bmp"), dir.filePath("b.bmp"), dir.filePath("c.bmp"), dir.filePath("d.bmp"),
                    dir.filePath("missing.bmp"), dir.filePath("e.bmp")};
  // The application log's lines, one after another as the Log tab shows them.
  struct LogText : IAppLogWindow {
    void AddLine(const QString& line, ZvRgb, ZvRgb) override { text += line + QLatin1Char('\n'); }
    void FlagLogTab(int) override {}
    QString text;
  } log;
  KovAppCore core;
  core.SetLogWindow(&log);
  RheDlgBlobDebug window;
  const RheDlgBlobDebug::TestSummary s = window.RunBarTest(files);
  EXPECT_TRUE(files.isEmpty());
  EXPECT_EQ(s.images, 6);  // every file is tried; the colour one reads no bars
  EXPECT_EQ(s.with65Bars, 3);
  EXPECT_EQ(s.matching, 2);
  // The two refused files, each named on the line after its refusal.
  EXPECT_TRUE(log.text.contains("Decode Images: Unable to load image.\n   File:   " + dir.filePath("missing.bmp") + "\nError: "))
      << log.text.toStdString();
  EXPECT_TRUE(log.text.contains("Decode Images: Invalid image format\n   File:   " + dir.filePath("e.bmp") + "\nFormat:   ("))
      << log.text.toStdString();
  core.SetLogWindow(nullptr);
}

TEST(BlobDebugWindow, Screenshot) {
  RheDlgBlobDebug window;
  for (QCheckBox* box : window.findChildren<QCheckBox*>())
    if (box->text() == "Show Blobs" || box->text() == "Show Bars") box->setChecked(true);
  window.RunBarDetector(ToPro(DrawBars(Letters65(), 12)));
  ASSERT_EQ(window.GetLetters(), Letters65());
  window.resize(860, 220);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, zvtest::kPatientMs));
  const QString dir = QDir(QStringLiteral(ZV_BUILD_DIR)).filePath(QStringLiteral("screenshots"));
  QDir().mkpath(dir);
  EXPECT_TRUE(window.grab().save(QDir(dir).filePath(QStringLiteral("blob-debug.png"))));
}

// --- The Debug dialog ---------------------------------------------------------------------

struct CoreInFolder {
  CoreInFolder() { core.SetProgramFolder(dir.path() + "/"); }
  QTemporaryDir dir;
  KovAppCore core;
};

TEST(DebugDialog, BoxesShowAndApplyTheDebugSwitches) {
  CoreInFolder f;
  ASSERT_TRUE(QDir(f.dir.path()).mkdir("Images"));
  FakeHost host;
  struct Case {
    int box;
    bool CDebugOptions::*option;
  };
  const Case cases[] = {
      {1033, &CDebugOptions::timestampLog}, {1030, &CDebugOptions::enable},
      {1031, &CDebugOptions::toLog},        {1034, &CDebugOptions::images},
      {1035, &CDebugOptions::decodes},      {1234, &CDebugOptions::showSlotAttributes},
      {1208, &CDebugOptions::saveImages},   {1032, &CDebugOptions::toFile},
  };
  for (const Case& c : cases) {
    for (bool on : {true, false}) {
      CDebugOptions o;
      o.toLog = false;
      o.*c.option = on;
      f.core.ApplyDebugOptions(o);
      RheDlgDebug dialog(host);
      EXPECT_EQ(dialog.GetBox(c.box)->isChecked(), on) << c.box;
      // The box back to the application, through Apply.
      dialog.GetBox(c.box)->setChecked(!on);
      dialog.GetButton(1021)->click();
      EXPECT_EQ(RheDlgDebug::ReadOptions(f.core, true).*c.option, !on) << c.box;
    }
  }
  // The trace mask bits of the three trace boxes.
  RheDlgDebug dialog(host);
  for (int id : {1033, 1032, 1030, 1031, 1034, 1035, 1234, 1208}) dialog.GetBox(id)->setChecked(false);
  dialog.GetBox(1034)->setChecked(true);
  dialog.GetBox(1234)->setChecked(true);
  dialog.ApplyOptions();
  EXPECT_EQ(f.core.GetTraceMask(), KovAppCore::TRACE_IMAGES | KovAppCore::TRACE_SLOT_ATTRIBUTES);
  EXPECT_FALSE(f.core.IsDebugLogFileOpen());
}

TEST(DebugDialog, SaveImagesNeedsAReadableImagesFolder) {
  CoreInFolder f;
  FakeHost host;
  CDebugOptions o;
  o.saveImages = true;
  f.core.ApplyDebugOptions(o);
  RheDlgDebug dialog(host);
  EXPECT_FALSE(dialog.GetBox(1208)->isEnabled());
  EXPECT_FALSE(dialog.GetBox(1208)->isChecked());
}

TEST(DebugDialog, OkAppliesCancelDoesNot) {
  CoreInFolder f;
  FakeHost host;
  f.core.ApplyDebugOptions(CDebugOptions{});
  for (int button : {1, 2}) {
    auto* dialog = new RheDlgDebug(host);
    QPointer<RheDlgDebug> alive(dialog);
    dialog->show();
    dialog->GetBox(1030)->setChecked(true);
    dialog->GetButton(button)->click();
    EXPECT_EQ(f.core.IsDebugEnabled(), button == 1) << button;
    EXPECT_TRUE(QTest::qWaitFor([&] { return alive.isNull(); }, zvtest::kPatientMs)) << "the window deletes itself";
    f.core.ApplyDebugOptions(CDebugOptions{});
  }
}

TEST(DebugDialog, TcpClientStatusTexts) {
  CoreInFolder f;
  FakeHost host;
  struct Case {
    bool running;
    int clients;
    const char* server;
    const char* text;
    bool led;
  };
  const Case cases[] = {
      {false, 0, "TCP connection disabled.", "No clients online.", false},
      {false, 3, "TCP connection disabled.", "No clients online.", false},
      {true, 0, "TCP connection enabled on port \"5001\".", "No clients online.", false},
      {true, 2, "TCP connection enabled on port \"5001\".", "2 clients online.", true},
  };
  for (const Case& c : cases) {
    host.tcpRunning = c.running;
    host.clients = c.clients;
    RheDlgDebug dialog(host);
    EXPECT_EQ(dialog.GetServerText(), c.server);
    EXPECT_EQ(dialog.GetClientsText(), c.text);
    EXPECT_EQ(dialog.IsLedOn(), c.led);
  }
  // A client that comes later is shown when the server says so.
  host.tcpRunning = true;
  host.clients = 0;
  RheDlgDebug dialog(host);
  host.clients = 1;
  dialog.UpdateTcpClientStatus();
  EXPECT_EQ(dialog.GetClientsText(), "1 clients online.");
  EXPECT_TRUE(dialog.IsLedOn());
}

TEST(DebugDialog, CameraInfoLines) {
  CSettings settings;
  CUsbCamera usb(settings);
  usb.serialNumber = 1042;
  CGigEAreaCamera area(settings);
  area.serialNumber = 1234567;
  CGigELineScanCamera line(settings);
  line.serialNumber = 77;
  CExternalCamera external(settings);
  CExternalCameraDefaults defaults;
  defaults.LineDelimiter = 13;
  defaults.TrimChars = QStringLiteral(" \r\n");
  defaults.FailCode = QStringLiteral("NOREAD");
  const QStringList used = RheDlgDebug::CameraInfoLines({&usb, &area, &line, &external}, true, defaults);
  const QStringList expected{
      "Used cameras (4)",
      "   USB Serial #: 1042 (not connected)",
      "   GigE Serial #: 1,234,567 (not connected)",
      "   GigE LS 2K Serial #: 77 (not connected)",
      "   External Camera 1: NOT OPEN",
      "      Delimter=0D",
      "      TrimData: 20 0D 0A ",
      "      FailCode: \"NOREAD\"",
  };
  EXPECT_EQ(used, expected);
  EXPECT_EQ(RheDlgDebug::CameraInfoLines({}, false, defaults), QStringList{"Unused cameras (0)"});
}

TEST(DebugDialog, ResetCountText) {
  const std::pair<int, const char*> cases[] = {{0, "0 cameras reset successfully"},
                                               {1, "1 camera reset successfully"},
                                               {3, "3 cameras reset successfully"}};
  for (const auto& [count, text] : cases) EXPECT_EQ(RheDlgDebug::ResetCountText(count), text);
}

TEST(DebugDialog, LoadedImageIsRefusedByFormatAndSizeOtherwiseBecomesTheCurrentImage) {
  QTemporaryDir dir;
  CSettings settings;
  CUsbCamera camera(settings);
  const QSize sensor = camera.GetSensorSize();
  QImage grey(sensor, QImage::Format_Grayscale8);
  grey.fill(128);
  ASSERT_TRUE(grey.save(dir.filePath("grey.bmp")));
  ASSERT_TRUE(grey.scaled(100, 50).save(dir.filePath("small.bmp")));
  QImage colour(sensor, QImage::Format_RGB32);
  colour.fill(Qt::red);
  ASSERT_TRUE(colour.save(dir.filePath("colour.bmp")));
  QFile junk(dir.filePath("junk.bmp"));
  ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
  junk.write("not an image");
  junk.close();
  const int rgb = int(QImageReader(dir.filePath("colour.bmp")).imageFormat());
  struct Case {
    const char* file;
    QString refusal;
  };
  const Case cases[] = {
      {"junk.bmp", "Unable to load image.\n\n"},
      {"missing.bmp", "Unable to load image.\n\n"},
      {"colour.bmp", QString::asprintf("Invalid image format (%d,%x).", rgb, rgb)},
      {"small.bmp", QString::asprintf("Invalid image size: 100 x 50.\nExpected: %d x %d", sensor.width(), sensor.height())},
      {"grey.bmp", ""},
  };
  camera.imageNumber = 9999;
  for (const Case& c : cases) {
    const QString text = RheDlgDebug::LoadCameraImage(camera, -1, dir.filePath(c.file));
    if (c.refusal.isEmpty()) {
      EXPECT_TRUE(text.isEmpty()) << text.toStdString();
    } else {
      EXPECT_TRUE(text.startsWith(c.refusal)) << c.file << ": " << text.toStdString();
      EXPECT_EQ(camera.GetCurrentImage(), nullptr) << c.file;
      EXPECT_EQ(camera.imageNumber, 9999) << c.file;
    }
  }
  ASSERT_NE(camera.GetCurrentImage(), nullptr);
  EXPECT_EQ(camera.GetCurrentImage()->GetSize(), sensor);
  EXPECT_EQ(camera.GetCurrentImage()->GetPixels()[0], 128);
  EXPECT_EQ(camera.imageNumber, 1) << "the counter goes from 9999 back to 1";
  EXPECT_TRUE(RheDlgDebug::LoadCameraImage(camera, -1, dir.filePath("grey.bmp")).isEmpty());
  EXPECT_EQ(camera.imageNumber, 2);
}

// The format check of an image file (the Debug dialog's image load, the blob dialog's
// batch) reads it through the guarded open: a FIFO is refused at once instead of holding
// the dialog, a link to /dev/zero instead of being read without end. Run in a bounded
// child, so that a regression fails instead of hanging or eating the machine's memory.
TEST(DebugDialog, TheFormatCheckRefusesWhatIsNoRegularFile) {
  QTemporaryDir dir;
  const QString path = dir.filePath("special.bmp");
  for (const zvtest::SpecialFile& kind : zvtest::SpecialFiles()) {
    if (QString::fromLatin1(kind.name) == "300 MB file") continue;  // within an image file's bound
    ASSERT_TRUE(zvtest::MakeSpecialFile(kind, path)) << kind.name;
    const zvtest::BoundedChildResult r = zvtest::RunBoundedChild(
        [&](QByteArray& out) { out = RheDlgDebug::GreyFormatRefusal(path).toUtf8(); }, 1024LL * 1024 * 1024);
    EXPECT_EQ(r.outcome.toStdString(), "ended") << kind.name;
    EXPECT_EQ(QString::fromUtf8(r.out).toStdString(),
              QString("Unable to load image.\n\nImage file \"%1\" %2").arg(path, kind.reason).toStdString());
  }
}

TEST(DebugDialog, CameraCommandsWithoutASelectedCameraAreRefused) {
  CoreInFolder f;
  FakeHost host;
  RheDlgDebug dialog(host);
  zvtest::ScriptedMessageBox boxes(ZV_IDNO);
  dialog.OnSaveCameraImage();
  dialog.OnLoadCameraImage();
  dialog.OnResetCameras();  // No: the selected camera
  EXPECT_EQ(boxes.Texts(), (QStringList{"Unable to get image.\n\nNo camera selected",
                                        "Unable to load image.\n\nNo camera selected",
                                        "Are you sure you want to reset ALL the cameras?\n\n   Yes - Reset all cameras\n"
                                        "   No - Reset selected camera\n   Cancel - Don't reset",
                                        "No camera is currently selected."}));
  // A selected camera without an image, and one without a device.
  CSettings settings;
  CUsbCamera camera(settings);
  host.selected = &camera;
  zvtest::ScriptedMessageBox more(ZV_IDNO);
  dialog.OnSaveCameraImage();
  dialog.OnResetCameras();
  ASSERT_EQ(more.Count(), 3);
  EXPECT_EQ(more.Texts()[0], "No image available.");
  EXPECT_EQ(more.Texts()[2], "The selected camera is not connected: it cannot be reset.");
  // Cancel resets nothing and says nothing more.
  zvtest::ScriptedMessageBox cancel(ZV_IDCANCEL);
  dialog.OnResetCameras();
  EXPECT_EQ(cancel.Count(), 1);
}

// A 640 x 480 grid of dark dots, 13 x 9 at 44 pixels: a pattern the calibration takes.
QImage DotPattern() {
  QImage image(640, 480, QImage::Format_Grayscale8);
  image.fill(215);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(25, 25, 25));
  for (int j = -4; j <= 4; ++j)
    for (int i = -6; i <= 6; ++i) p.drawEllipse(QPointF(320 + 44 * i, 240 + 44 * j), 7, 7);
  return image;
}

void SetImage(CCamera& camera, const QImage& image) {
  auto* cameraImage = (new CCameraImage)->AddRef();
  ASSERT_TRUE(cameraImage->SetPixels(image.width(), image.height(), 8, image.width(), image.constBits(),
                                     std::uint32_t(image.sizeInBytes()), 1));
  camera.SetCurrentImage(cameraImage);
}

TEST(DebugDialog, GeometryRestoreCalibratesOnceThenUsesTheTwoCalibrationsInTurn) {
  CoreInFolder f;
  FakeHost host;
  CSettings settings;
  CUsbCamera camera(settings);
  host.selected = &camera;
  RheDlgDebug dialog(host);
  zvtest::TraceRecorder trace;
  zvtest::ScriptedMessageBox boxes;

  // A picture without a pattern cannot be calibrated: nothing is kept.
  QImage plain(640, 480, QImage::Format_Grayscale8);
  plain.fill(128);
  SetImage(camera, plain);
  dialog.GetButton(1232)->click();
  EXPECT_EQ(boxes.Texts(), QStringList{"CalibrationFailed"});
  EXPECT_EQ(RheDlgDebug::GetLastGeometryCalibration(), 0);

  SetImage(camera, DotPattern());
  camera.imageNumber = 5;
  dialog.GetButton(1232)->click();
  EXPECT_EQ(RheDlgDebug::GetLastGeometryCalibration(), 'A');
  dialog.GetButton(1232)->click();
  EXPECT_EQ(RheDlgDebug::GetLastGeometryCalibration(), 'B');
  dialog.GetButton(1232)->click();
  EXPECT_EQ(RheDlgDebug::GetLastGeometryCalibration(), 'A');
  EXPECT_EQ(boxes.Count(), 1) << boxes.Texts().join("|").toStdString();
  EXPECT_EQ(trace.Count("Calibration: "), 1);
  EXPECT_EQ(trace.Count("Calibration2: "), 1);
  EXPECT_EQ(trace.Count("Restore: "), 3);
  // Each restored picture became the camera's image, counted as a new one.
  EXPECT_EQ(camera.imageNumber, 8);
  ASSERT_NE(camera.GetCurrentImage(), nullptr);
  EXPECT_EQ(camera.GetCurrentImage()->GetSize(), QSize(640, 480));
  EXPECT_EQ(host.refreshed, 3);
}

TEST(DebugDialog, ButtonsReachTheApplication) {
  CoreInFolder f;
  FakeHost host;
  RheDlgDebug dialog(host);
  dialog.GetButton(1223)->click();
  dialog.GetButton(1227)->click();
  EXPECT_EQ(host.reloaded, 1);
  EXPECT_EQ(host.countsReset, 1);
}

TEST(DebugDialog, Screenshot) {
  CoreInFolder f;
  ASSERT_TRUE(QDir(f.dir.path()).mkdir("Images"));
  CDebugOptions o;
  o.enable = true;
  o.decodes = true;
  o.timestampLog = true;
  f.core.ApplyDebugOptions(o);
  FakeHost host;
  host.tcpRunning = true;
  host.clients = 2;
  RheDlgDebug dialog(host);
  dialog.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog, zvtest::kPatientMs));
  const QString dir = QDir(QStringLiteral(ZV_BUILD_DIR)).filePath(QStringLiteral("screenshots"));
  QDir().mkpath(dir);
  EXPECT_TRUE(dialog.grab().save(QDir(dir).filePath(QStringLiteral("debug-dialog.png"))));
}

}  // namespace
