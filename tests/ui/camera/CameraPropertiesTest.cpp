// The camera property dialogs: the calibration flags and the one state in which closing
// asks about an unsaved calibration, the calibration checks before Apply with their texts,
// "Set to defaults" followed by Cancel, the line-scan arrows' arithmetic and checks, what
// each kind's apply writes into the camera (and what a refused Apply leaves alone), the
// external reader's list entries both ways, and the geometry calibration loaded in the
// dialog, kept by the camera, saved with the job and loaded again by the job's loader.
// Screenshots of every dialog go to build/screenshots (*-offscreen.png).
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <opencv2/imgproc.hpp>

#include "CameraTestImages.h"
#include "app/DecodeResultTestSupport.h"
#include "cameras/CameraDevice.h"
#include "cameras/CameraKinds.h"
#include "core/AppCore.h"
#include "core/FileDialog.h"
#include "core/MessageBoxService.h"
#include "core/Settings.h"
#include "peers/PtyPair.h"
#include "support/TestSupport.h"
#include "ui/camera/RheDlgCameraGLS2KDebug.h"
#include "ui/camera/RheDlgCameraProperties.h"
#include "ui/camera/RheDlgExternalCameraProperties.h"
#include "ui/camera/RheDlgGigECameraProperties.h"
#include "ui/camera/RheDlgGigELineScanCameraProperties.h"
#include "ui/main/GeoCalibLoader.h"
#include "ui/tools/RheDlgGeometryCalibration.h"
#include "ui/main/KovCameraView.h"
#include "vision/ProCalib.h"
#include "vision/ProImage.h"

namespace {

// Records what the camera sends to its device.
class RecordingDevice : public CCameraDevice {
 public:
  explicit RecordingDevice(int type) : CCameraDevice(type) {}
  void Start() override { calls << "start"; }
  void Stop() override { calls << "stop"; }
  void SetCompanding(bool on) override { calls << QStringLiteral("companding %1").arg(on); }
  void SetVRef(int value) override { calls << QStringLiteral("vref %1").arg(value); }
  void SetEnableLed(bool on) override { calls << QStringLiteral("led %1").arg(on); }
  void SetImageWindow(int column, int row, int width, int height) override {
    calls << QStringLiteral("window %1 %2 %3 %4").arg(column).arg(row).arg(width).arg(height);
  }
  void SetLineScanSettings(const LineScanSettings& s) override {
    calls << QStringLiteral("linescan %1 %2 %3").arg(s.startPixel).arg(s.numPixels).arg(s.numScanLines);
  }
  int GetSerialNumber() const override { return 12345; }
  QStringList calls;
};

// A calibration pattern: a regular grid of dark dots on a light ground.
cv::Mat DotGrid(int width = 640, int height = 480) {
  constexpr int kCols = 15, kRows = 11, kSpacing = 40;
  cv::Mat pattern(height, width, CV_8UC1, cv::Scalar(220));
  const int x0 = width / 2 - (kCols - 1) * kSpacing / 2, y0 = height / 2 - (kRows - 1) * kSpacing / 2;
  for (int j = 0; j < kRows; ++j)
    for (int i = 0; i < kCols; ++i)
      cv::circle(pattern, cv::Point(x0 + i * kSpacing, y0 + j * kSpacing), 6, cv::Scalar(30), cv::FILLED, cv::LINE_AA);
  return pattern;
}

// A calibration of a regular dot grid, saved to the path; false when it cannot be made.
bool WriteCalibration(const QString& path, int width = 640, int height = 480) {
  const cv::Mat pattern = DotGrid(width, height);
  CProImage image;
  image.Set(width, height, PRO_FORMAT_GREY8, nullptr, pattern.data);
  CProCalib calib;
  calib.SetPatternImage(image);
  calib.SetPatternType(3);
  calib.SetCalibrationMethod(2);
  calib.SetDestinationWidth(width);
  calib.SetDestinationHeight(height);
  return calib.ApplyCalibration() && calib.Save(path.toStdString());
}

std::uint32_t Crc32(const QByteArray& bytes) {
  std::uint32_t crc = 0xFFFFFFFFu;
  for (char c : bytes) {
    crc ^= std::uint8_t(c);
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

// A well-formed calibration file whose grid nodes all lie on one point: it loads, but no
// calibration can be fitted from it.
bool WriteUnfittableCalibration(const QString& path) {
  QByteArray bytes("ZVGEOCAL", 8);
  auto put = [&bytes](std::uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes.append(char((v >> (8 * i)) & 0xFF));
  };
  put(1);
  for (int v : {3, 0, 2, 0, 0, 640, 480, 640, 480, 4, 4}) put(std::uint32_t(v));
  for (int n = 0; n < 16; ++n) put(0x42C80000u), put(0x42C80000u), put(1);  // (100.0, 100.0), valid
  put(Crc32(bytes));
  QFile file(path);
  return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

QString ScreenshotPath(const QString& name) {
  const QString dir = QDir(QStringLiteral(ZV_BUILD_DIR)).filePath(QStringLiteral("screenshots"));
  QDir().mkpath(dir);
  return QDir(dir).filePath(name);
}

template <class T>
T* FindByText(QWidget* parent, const QString& text) {
  for (T* w : parent->findChildren<T*>())
    if (w->text() == text) return w;
  return nullptr;
}

class CameraProperties : public ::testing::Test {
 protected:
  void SetUp() override {
    CDecodeResultRouter::SetCurrent(&router);
    view = std::make_unique<KovCameraView>();
    SetFileDialogService([this](const ZvFileDialogRequest& request, QString& path) {
      requests.push_back(request);
      if (chosenPaths.empty()) return false;
      path = chosenPaths.front();
      chosenPaths.erase(chosenPaths.begin());
      return true;
    });
  }
  void TearDown() override {
    SetFileDialogService(nullptr);
    view.reset();
    CDecodeResultRouter::SetCurrent(nullptr);
  }
  // A camera of the kind joins the job and is selected.
  template <class Camera, class... Device>
  Camera& AddCamera(Device... device) {
    auto camera = std::make_unique<Camera>(app.GetSettings(), device...);
    camera->number = int(owned.size()) + 1;
    host.cameras.push_back(camera.get());
    owned.push_back(std::move(camera));
    view->SetSelectedCameraIndex(int(owned.size()) - 1);
    return static_cast<Camera&>(*owned.back());
  }
  // A 640 x 480 gradient, brighter to the right, as the camera's current image.
  static void GiveGradient(CCamera& camera) {
    zvtest::GiveCameraImage(camera, [](int x, int) { return std::uint8_t(60 + x / 4); });
  }

  KovAppCore app;
  zvtest::TempProgramFolder folder;
  zvtest::ScriptedMessageBox boxes;
  routertest::FakeHost host;
  CDecodeResultRouter router{host};
  std::unique_ptr<KovCameraView> view;
  std::vector<std::unique_ptr<CCamera>> owned;
  std::vector<ZvFileDialogRequest> requests;
  std::vector<QString> chosenPaths;
};

// --- Calibration flags and the unsaved-calibration question ---------------------------------

TEST_F(CameraProperties, LightFlagsFollowTheirEvents) {
  CUsbCamera& camera = AddCamera<CUsbCamera>();
  GiveGradient(camera);
  const QString saved = folder.File("light.alc");
  struct Step {
    const char* event;
    std::function<void(RheDlgCameraProperties&)> act;
    bool calibratedHere, isSaved, applied;
  };
  const Step steps[] = {
      {"opened", [](RheDlgCameraProperties&) {}, false, false, false},
      {"calibrated", [](RheDlgCameraProperties& d) { d.OnLightCalibrate(); }, true, false, false},
      {"applied", [](RheDlgCameraProperties& d) { ASSERT_TRUE(d.ApplyChanges()); }, true, false, true},
      {"save cancelled", [](RheDlgCameraProperties& d) { d.OnLightSave(); }, true, false, true},
      {"save failed", [this](RheDlgCameraProperties& d) {
         chosenPaths = {folder.File("no/such/folder/x.alc")};
         d.OnLightSave();
       }, true, false, true},
      {"saved", [this, saved](RheDlgCameraProperties& d) {
         chosenPaths = {saved};
         d.OnLightSave();
       }, true, true, false},
      {"applied again", [](RheDlgCameraProperties& d) { ASSERT_TRUE(d.ApplyChanges()); }, true, true, true},
      {"calibrated again", [](RheDlgCameraProperties& d) { d.OnLightCalibrate(); }, true, false, true},
      {"loaded", [this, saved](RheDlgCameraProperties& d) {
         chosenPaths = {saved};
         d.OnLightLoad();
       }, false, true, false},
      {"load failed", [this](RheDlgCameraProperties& d) {
         chosenPaths = {folder.File("missing.alc")};
         d.OnLightLoad();
       }, false, true, false},
  };
  RheDlgCameraProperties dialog(view.get());
  KovCameraView::FillCameraProperties(dialog, camera);
  dialog.show();
  dialog.GetLightEnableBox()->setChecked(true);
  for (const Step& s : steps) {
    s.act(dialog);
    EXPECT_EQ(dialog.m_lightCalibratedHere, s.calibratedHere) << s.event;
    EXPECT_EQ(dialog.m_lightSaved, s.isSaved) << s.event;
    EXPECT_EQ(dialog.m_lightApplied, s.applied) << s.event;
  }
  const QStringList texts = boxes.Texts();
  for (const char* text : {"Image calibrated for lighting.", "Lighting calibration saved.",
                           "Unable to save lighting calibration.", "Lighting calibration loaded.",
                           "Unable to load lighting calibration."})
    EXPECT_TRUE(texts.contains(text)) << text << "\n" << texts.join("\n").toStdString();
}

TEST_F(CameraProperties, QuestionOnlyWhenEnabledCalibratedHereUnsavedAndApplied) {
  CUsbCamera& camera = AddCamera<CUsbCamera>();
  for (int geometry = 0; geometry < 2; ++geometry)
    for (int bits = 0; bits < 16; ++bits) {
      const bool enabled = bits & 1, here = bits & 2, isSaved = bits & 4, applied = bits & 8;
      RheDlgCameraProperties dialog(view.get());
      KovCameraView::FillCameraProperties(dialog, camera);
      if (geometry) {
        dialog.m_geometryEnabled = enabled, dialog.m_geometryCalibratedHere = here;
        dialog.m_geometrySaved = isSaved, dialog.m_geometryApplied = applied;
      } else {
        dialog.m_lightEnabled = enabled, dialog.m_lightCalibratedHere = here;
        dialog.m_lightSaved = isSaved, dialog.m_lightApplied = applied;
      }
      const int before = boxes.Count();
      const bool wanted = enabled && here && !isSaved && applied;
      if (wanted) boxes.Answer(ZV_IDNO);
      EXPECT_EQ(dialog.ConfirmUnsavedCalibrations(), !wanted) << geometry << " " << bits;
      ASSERT_EQ(boxes.Count(), before + (wanted ? 1 : 0)) << geometry << " " << bits;
      if (wanted) {
        EXPECT_EQ(boxes.Texts().back(), geometry ? "Geometry calibration has been applied, but hasn't been saved.\n\n"
                                                   "Are you sure you want to continue?"
                                                 : "Lighting calibration has been applied, but hasn't been saved.\n\n"
                                                   "Are you sure you want to continue?");
      }
    }
}

TEST_F(CameraProperties, NewLightCalibrationAppliedThenCancelAsksAndNoKeepsTheDialog) {
  CUsbCamera& camera = AddCamera<CUsbCamera>();
  GiveGradient(camera);
  RheDlgCameraProperties dialog(view.get());
  KovCameraView::FillCameraProperties(dialog, camera);
  dialog.show();
  dialog.GetLightEnableBox()->setChecked(true);
  dialog.OnLightEnable();
  EXPECT_TRUE(dialog.GetLightCalibrateButton()->isEnabled());
  dialog.OnLightCalibrate();
  ASSERT_TRUE(dialog.ApplyChanges());
  {
    std::lock_guard<std::mutex> lock(camera.lightCalibration.mutex);
    EXPECT_TRUE(camera.lightCalibration.enabled);
    EXPECT_TRUE(camera.lightCalibration.calibration.IsValid());
    EXPECT_EQ(camera.lightCalibration.calibration.GetWidth(), 640);
  }
  boxes.Answer(ZV_IDNO);
  dialog.reject();
  EXPECT_TRUE(dialog.isVisible()) << "No keeps the dialog open";
  EXPECT_TRUE(boxes.Texts().back().startsWith("Lighting calibration has been applied, but hasn't been saved."));
  boxes.Answer(ZV_IDYES);
  dialog.reject();
  EXPECT_FALSE(dialog.isVisible());
  // Cancel does not undo what Apply wrote.
  std::lock_guard<std::mutex> lock(camera.lightCalibration.mutex);
  EXPECT_TRUE(camera.lightCalibration.enabled);
}

TEST_F(CameraProperties, StopRequestClosesWithAnAppliedUnsavedCalibrationWithoutAsking) {
  // A stop signal closes the dialog: nobody is there to answer, and a refused close would
  // keep the program running.
  CUsbCamera& camera = AddCamera<CUsbCamera>();
  GiveGradient(camera);
  RheDlgCameraProperties dialog(view.get());
  KovCameraView::FillCameraProperties(dialog, camera);
  dialog.show();
  dialog.GetLightEnableBox()->setChecked(true);
  dialog.OnLightEnable();
  dialog.OnLightCalibrate();
  ASSERT_TRUE(dialog.ApplyChanges());
  const auto asked = boxes.Texts().size();
  ZvSetStopRequested(true);
  boxes.Answer(ZV_IDNO);
  dialog.reject();
  ZvSetStopRequested(false);
  EXPECT_FALSE(dialog.isVisible());
  EXPECT_EQ(boxes.Texts().size(), asked) << "no question while stopping";
  std::lock_guard<std::mutex> lock(camera.lightCalibration.mutex);
  EXPECT_TRUE(camera.lightCalibration.enabled) << "the applied calibration stays in the camera";
}

TEST_F(CameraProperties, LoadedLightCalibrationAppliedAndClosedAsksNothing) {
  CUsbCamera& camera = AddCamera<CUsbCamera>();
  GiveGradient(camera);
  {
    CLightCalibration made;
    made.SetFileName(folder.File("made.alc"));
    ASSERT_TRUE(made.BuildFromImage(*camera.GetCurrentImage()));
    ASSERT_EQ(made.Save(), 0);
  }
  RheDlgCameraProperties dialog(view.get());
  KovCameraView::FillCameraProperties(dialog, camera);
  dialog.show();
  dialog.GetLightEnableBox()->setChecked(true);
  chosenPaths = {folder.File("made.alc")};
  dialog.OnLightLoad();
  EXPECT_EQ(dialog.GetLightFileEdit()->text(), "made") << "the file's name without folder and extension";
  EXPECT_EQ(dialog.GetLightFileEdit()->accessibleDescription(), folder.File("made.alc"));
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].title, "Load Lighting Calibration");
  EXPECT_EQ(requests[0].defaultExtension, "*.alc");
  const int before = boxes.Count();
  dialog.accept();
  EXPECT_FALSE(dialog.isVisible());
  EXPECT_EQ(boxes.Count(), before);
  std::lock_guard<std::mutex> lock(camera.lightCalibration.mutex);
  EXPECT_EQ(camera.lightCalibration.calibration.GetFileName(), folder.File("made.alc"));
}

// --- Checks before Apply -----------------------------------------------------------------------

TEST_F(CameraProperties, RefusedApplyShowsItsTextAndLeavesTheCameraAlone) {
  const QString calibrationFile = folder.File("grid.spcal");
  ASSERT_TRUE(WriteCalibration(calibrationFile, 752, 480));
  struct Case {
    const char* what;
    std::function<void(RheDlgCameraProperties&, CCamera&)> prepare;
    QString text;
    unsigned flags;
  };
  const Case cases[] = {
      {"light without table",
       [](RheDlgCameraProperties& d, CCamera&) { d.GetLightEnableBox()->setChecked(true); },
       "Lighting calibration is enabled,\nbut an image hasn't been calibrated", ZV_MB_OK},
      {"light of another size",
       [](RheDlgCameraProperties& d, CCamera& c) {
         zvtest::GiveCameraImage(c, [](int, int) { return std::uint8_t(120); });
         d.GetLightEnableBox()->setChecked(true);
         d.OnLightCalibrate();
         c.orientation = 1;  // the camera turned: its images are 480 x 640 now
       },
       "The light calibrated image size does not match the camera image size.\n"
       "    Calibration size: 640 x 480\n    Image size: 480 x 640",
       ZV_MB_OK | ZV_MB_ICONERROR},
      {"geometry without calibration",
       [](RheDlgCameraProperties& d, CCamera&) { d.GetGeometryEnableBox()->setChecked(true); },
       "Geometry calibration is enabled,\nbut an image hasn't been calibrated.", ZV_MB_OK},
      {"geometry of another size",
       [this, calibrationFile](RheDlgCameraProperties& d, CCamera&) {
         d.GetGeometryEnableBox()->setChecked(true);
         chosenPaths = {calibrationFile};
         d.OnGeometryLoad();
       },
       "The geometry calibrated image size does not match the camera image size.\n"
       "    Calibration size: 752 x 480\n    Image size: 640 x 480",
       ZV_MB_OK | ZV_MB_ICONERROR},
      {"slot outside the line", [](RheDlgCameraProperties& d, CCamera&) { d.GetSlotEdit()->SetText("2"); },
       "Please enter an integer between 1 and 1.", ZV_MB_OK | ZV_MB_ICONWARNING},
      {"trigger delay not a number",
       [](RheDlgCameraProperties& d, CCamera&) { d.Controls().triggerDelay->setText(""); },
       "Please enter an integer.", ZV_MB_OK | ZV_MB_ICONWARNING},
  };
  for (const Case& c : cases) {
    CUsbCamera& camera = AddCamera<CUsbCamera>();
    camera.triggerDelay = 7;
    RheDlgCameraProperties dialog(view.get());
    KovCameraView::FillCameraProperties(dialog, camera);
    dialog.show();
    dialog.Controls().companding->setChecked(true);
    c.prepare(dialog, camera);
    const int before = boxes.Count();
    EXPECT_FALSE(dialog.ApplyChanges()) << c.what;
    ASSERT_EQ(boxes.Count(), before + 1) << c.what;
    const auto shown = boxes.Shown_().back();
    EXPECT_EQ(shown.text, c.text) << c.what;
    EXPECT_EQ(shown.flags, c.flags) << c.what;
    EXPECT_FALSE(camera.companding) << c.what;
    EXPECT_EQ(camera.triggerDelay, 7) << c.what;
    EXPECT_FALSE(camera.lightCalibration.enabled) << c.what;
    EXPECT_FALSE(camera.geoCalibration.enabled) << c.what;
    EXPECT_TRUE(dialog.isVisible()) << c.what;
  }
}

TEST_F(CameraProperties, CalibrateWithoutAnImageRefuses) {
  CUsbCamera& camera = AddCamera<CUsbCamera>();
  RheDlgCameraProperties dialog(view.get());
  KovCameraView::FillCameraProperties(dialog, camera);
  dialog.show();
  dialog.OnLightCalibrate();
  EXPECT_EQ(boxes.Texts().back(), "Unable to calibrate for lighting.\nNo image is available.");
  EXPECT_FALSE(dialog.m_lightCalibratedHere);
  dialog.OnLightSave();
  EXPECT_EQ(boxes.Texts().back(), "Unable to save lighting calibration.\nA calibration hasn't been performed.");
  dialog.OnGeometrySave();
  EXPECT_EQ(boxes.Texts().back(), "Unable to save geometry calibration.\nA calibration hasn't been performed.");
  EXPECT_TRUE(requests.empty()) << "no file dialog without something to save";
}

TEST_F(CameraProperties, GeometryLoadOutcomes) {
  const QString good = folder.File("good.spcal");
  const QString unfittable = folder.File("unfittable.spcal");
  ASSERT_TRUE(WriteCalibration(good));
  ASSERT_TRUE(WriteUnfittableCalibration(unfittable));
  struct Case {
    QString path;
    QString text;
    bool calibration;
  };
  const Case cases[] = {
      {good, "Geometry calibration loaded successfully.", true},
      {unfittable, "Geometry calibrate for the current image failed.", false},
      {folder.File("missing.spcal"), "Error loading geometry calibration.", false},
  };
  for (const Case& c : cases) {
    CUsbCamera& camera = AddCamera<CUsbCamera>();
    RheDlgCameraProperties dialog(view.get());
    KovCameraView::FillCameraProperties(dialog, camera);
    dialog.show();
    dialog.GetGeometryEnableBox()->setChecked(true);
    chosenPaths = {c.path};
    const CProCalib* before = dialog.m_geometryCalibration;
    const QString fileBefore = dialog.m_geometryFile;
    const bool borrowedBefore = dialog.m_geometryBorrowed;
    dialog.OnGeometryLoad();
    EXPECT_EQ(boxes.Texts().back(), c.text) << c.path.toStdString();
    if (c.calibration) {
      EXPECT_NE(dialog.m_geometryCalibration, nullptr);
      EXPECT_FALSE(dialog.m_geometryBorrowed);
      EXPECT_FALSE(dialog.m_geometryCalibratedHere);
      EXPECT_TRUE(dialog.m_geometrySaved);
      EXPECT_EQ(dialog.m_geometryFile, c.path);
    } else {
      // A file that does not load keeps what the dialog had.
      EXPECT_EQ(dialog.m_geometryCalibration, before) << c.path.toStdString();
      EXPECT_EQ(dialog.m_geometryBorrowed, borrowedBefore);
      EXPECT_EQ(dialog.m_geometryFile, fileBefore);
    }
  }
  EXPECT_EQ(requests.back().title, "Load Geometry Calibration");
  EXPECT_EQ(requests.back().defaultExtension, "*.spcal");
}

TEST_F(CameraProperties, GeometryLoadedAppliedKeptByTheCameraAndLoadedAgain) {
  const QString path = folder.File("line.spcal");
  ASSERT_TRUE(WriteCalibration(path));
  CUsbCamera& camera = AddCamera<CUsbCamera>();
  RheDlgCameraProperties dialog(view.get());
  KovCameraView::FillCameraProperties(dialog, camera);
  dialog.show();
  dialog.GetGeometryEnableBox()->setChecked(true);
  chosenPaths = {path};
  dialog.OnGeometryLoad();
  CProCalib* loaded = dialog.m_geometryCalibration;
  ASSERT_NE(loaded, nullptr);
  ASSERT_TRUE(dialog.ApplyChanges());
  EXPECT_TRUE(dialog.m_geometryBorrowed) << "the camera owns it now";
  {
    std::lock_guard<std::mutex> lock(camera.geoCalibration.mutex);
    EXPECT_TRUE(camera.geoCalibration.enabled);
    EXPECT_EQ(camera.geoCalibration.fileName, path);
    EXPECT_EQ(camera.geoCalibration.calibration.get(), loaded);
    EXPECT_EQ(camera.geoCalibration.pendingLoad, 0);
  }
  // The job's loader loads the camera's file again (the job file's keys are checked by the
  // whole-program scenario).
  std::unique_ptr<CGeoCalibLoadedMsg> again(CGeoCalibLoader::Load({7, camera.geoCalibration.fileName}));
  ASSERT_TRUE(again);
  EXPECT_FALSE(again->loadFailed);
  EXPECT_FALSE(again->initFailed);
  ASSERT_TRUE(again->calibration);
  EXPECT_EQ(again->calibration->GetDestinationWidth(), 640);

  // Switched off at the next Apply: the camera keeps none.
  dialog.GetGeometryEnableBox()->setChecked(false);
  ASSERT_TRUE(dialog.ApplyChanges());
  std::lock_guard<std::mutex> lock(camera.geoCalibration.mutex);
  EXPECT_FALSE(camera.geoCalibration.enabled);
  EXPECT_EQ(camera.geoCalibration.calibration, nullptr);
  EXPECT_EQ(dialog.m_geometryCalibration, nullptr);
}

TEST_F(CameraProperties, GeometryDisabledAtApplyDiscardsOneLoadedHere) {
  const QString path = folder.File("here.spcal");
  ASSERT_TRUE(WriteCalibration(path));
  CUsbCamera& camera = AddCamera<CUsbCamera>();
  RheDlgCameraProperties dialog(view.get());
  KovCameraView::FillCameraProperties(dialog, camera);
  dialog.show();
  dialog.GetGeometryEnableBox()->setChecked(true);
  chosenPaths = {path};
  dialog.OnGeometryLoad();
  ASSERT_NE(dialog.m_geometryCalibration, nullptr);
  dialog.GetGeometryEnableBox()->setChecked(false);
  ASSERT_TRUE(dialog.ApplyChanges());
  EXPECT_EQ(dialog.m_geometryCalibration, nullptr);
  EXPECT_EQ(camera.geoCalibration.calibration, nullptr);
}

// Answers the geometry calibration review with Accept or Cancel as soon as it shows.
class ReviewAnswer : public QObject {
 public:
  explicit ReviewAnswer(bool accept) {
    QObject::connect(&m_timer, &QTimer::timeout, [this, accept] {
      if (auto* review = qobject_cast<RheDlgGeometryCalibration*>(QApplication::activeModalWidget())) {
        ++shown;
        nodes = review->GetNodeCount();
        (accept ? review->GetAcceptButton() : review->GetCancelButton())->click();
      }
    });
    m_timer.start(10);
  }
  int shown = 0;
  int nodes = 0;

 private:
  QTimer m_timer;
};

TEST_F(CameraProperties, GeometryCalibrateFromTheCurrentImage) {
  struct Case {
    const char* what;
    bool pattern;  // the current image shows the dot grid
    bool accept;
    bool kept;
    QString text;  // the message shown, if any
  };
  const Case cases[] = {
      {"accepted", true, true, true, ""},
      {"cancelled", true, false, false, ""},
      {"no grid in the image", false, true, false, "Geometry calibrate for the current image failed."},
  };
  for (const Case& c : cases) {
    CUsbCamera& camera = AddCamera<CUsbCamera>();
    const cv::Mat grid = DotGrid();
    zvtest::GiveCameraImage(camera, [&](int x, int y) { return c.pattern ? grid.at<std::uint8_t>(y, x) : 200; });
    RheDlgCameraProperties dialog(view.get());
    KovCameraView::FillCameraProperties(dialog, camera);
    dialog.show();
    dialog.GetGeometryEnableBox()->setChecked(true);
    ASSERT_TRUE(dialog.GetGeometryCalibrateButton()->isEnabled());
    ReviewAnswer answer(c.accept);
    const int before = boxes.Count();
    dialog.OnGeometryCalibrate();
    EXPECT_EQ(answer.shown, c.pattern ? 1 : 0) << c.what;
    if (c.pattern) { EXPECT_EQ(answer.nodes, 15 * 11) << c.what; }
    EXPECT_EQ(dialog.m_geometryCalibration != nullptr, c.kept) << c.what;
    EXPECT_EQ(dialog.m_geometryCalibratedHere, c.kept) << c.what;
    EXPECT_EQ(dialog.m_geometryBorrowed, !c.kept) << c.what << ": only a kept calibration is the dialog's own";
    if (c.text.isEmpty()) {
      EXPECT_EQ(boxes.Count(), before) << c.what;
    } else {
      ASSERT_EQ(boxes.Count(), before + 1) << c.what;
      EXPECT_EQ(boxes.Texts().back(), c.text) << c.what;
    }
    if (!c.kept) continue;
    EXPECT_EQ(dialog.m_geometryCalibration->GetDestinationWidth(), 640);
    // Applied and never saved: OK asks first; the camera holds the calibration.
    boxes.Answer(ZV_IDYES);
    dialog.accept();
    EXPECT_EQ(boxes.Texts().back(),
              "Geometry calibration has been applied, but hasn't been saved.\n\nAre you sure you want to continue?");
    EXPECT_FALSE(dialog.isVisible());
    std::lock_guard<std::mutex> lock(camera.geoCalibration.mutex);
    EXPECT_TRUE(camera.geoCalibration.enabled);
    ASSERT_NE(camera.geoCalibration.calibration, nullptr);
    EXPECT_TRUE(camera.geoCalibration.calibration->IsCalibrated());
  }
}

TEST_F(CameraProperties, GeometryCalibrateWithoutAnImageRefuses) {
  CUsbCamera& camera = AddCamera<CUsbCamera>();
  RheDlgCameraProperties dialog(view.get());
  KovCameraView::FillCameraProperties(dialog, camera);
  dialog.show();
  dialog.GetGeometryEnableBox()->setChecked(true);
  dialog.OnGeometryCalibrate();
  EXPECT_EQ(boxes.Texts().back(), "Unable to perform geometry calibration.\nNo image is available.");
  EXPECT_EQ(dialog.m_geometryCalibration, nullptr);
}

TEST_F(CameraProperties, PropertiesRefusedWhileTheCalibrationLoads) {
  CUsbCamera& camera = AddCamera<CUsbCamera>();
  camera.geoCalibration.enabled = true;
  camera.geoCalibration.pendingLoad = 3;
  view->OnCameraProperties();  // refused before any dialog runs
  EXPECT_EQ(boxes.Texts().back(), "Loading camera calibration, please wait.");
  EXPECT_EQ(boxes.Shown_().back().flags, unsigned(ZV_MB_OK | ZV_MB_ICONWARNING));
}

// --- Set to defaults ---------------------------------------------------------------------------

TEST_F(CameraProperties, SetToDefaultsThenCancelLeavesTheCamera) {
  app.GetSettings().CameraDefaults.Companding = true;
  app.GetSettings().CameraDefaults.VRefADC = 6;
  app.GetSettings().CameraDefaults.EnableLED = false;
  auto* device = new RecordingDevice(2);
  CGigEAreaCamera& camera = AddCamera<CGigEAreaCamera>(device);
  camera.companding = false, camera.vRef = 2, camera.enableLed = true, camera.triggerDelay = 5;
  device->calls.clear();
  RheDlgGigECameraProperties dialog(view.get());
  KovCameraView::FillCameraProperties(dialog, camera);
  dialog.show();
  const CAreaSettingsControls& c = dialog.Controls();
  c.triggerDelay->setText("99");  // typed, not yet taken over
  dialog.OnSetDefaults();
  EXPECT_TRUE(c.companding->isChecked());
  EXPECT_EQ(c.vRef->currentText(), "6");
  EXPECT_FALSE(c.enableLed->isChecked());
  EXPECT_EQ(c.triggerDelay->text(), "5") << "edits not taken over are lost";
  dialog.reject();
  EXPECT_FALSE(dialog.isVisible());
  EXPECT_FALSE(camera.companding);
  EXPECT_EQ(camera.vRef, 2);
  EXPECT_TRUE(camera.enableLed);
  EXPECT_TRUE(device->calls.isEmpty()) << device->calls.join(", ").toStdString();
}

// --- What each kind's apply writes -----------------------------------------------------------------

TEST_F(CameraProperties, UsbApplyForwardsToTheRunningDevice) {
  auto* device = new RecordingDevice(0);
  CUsbCamera& camera = AddCamera<CUsbCamera>(device);
  device->calls.clear();
  RheDlgCameraProperties dialog(view.get());
  KovCameraView::FillCameraProperties(dialog, camera);
  dialog.show();
  EXPECT_EQ(dialog.GetSerialLabel()->text(), "12345");
  const CAreaSettingsControls& c = dialog.Controls();
  c.companding->setChecked(true);
  c.vRef->setCurrentIndex(7);
  c.enableLed->setChecked(false);
  c.invertImages->setChecked(true);
  c.saveImages->setChecked(true);
  c.triggerDelay->setText("42");
  QTest::mouseClick(dialog.GetApplyButton(), Qt::LeftButton);
  EXPECT_TRUE(camera.companding);
  EXPECT_EQ(camera.vRef, 7);
  EXPECT_FALSE(camera.enableLed);
  EXPECT_TRUE(camera.invertImages);
  EXPECT_TRUE(camera.saveImages);
  EXPECT_EQ(camera.triggerDelay, 42);
  EXPECT_EQ(camera.slotNumber, 0);
  EXPECT_EQ(device->calls, QStringList({"companding 1", "vref 7", "led 0"})) << "no stop, no restart";
  EXPECT_TRUE(device->GetInvertImages());
}

TEST_F(CameraProperties, AreaScanApplyRestartsTheDeviceWithTheNewWindow) {
  auto* device = new RecordingDevice(2);
  CGigEAreaCamera& camera = AddCamera<CGigEAreaCamera>(device);
  device->calls.clear();
  RheDlgGigECameraProperties dialog(view.get());
  KovCameraView::FillCameraProperties(dialog, camera);
  dialog.show();
  EXPECT_EQ(dialog.GetSerialLabel()->text(), "12,345");
  dialog.GetLargeSizeRadio()->setChecked(true);
  EXPECT_EQ(dialog.GetImageSize(), QSize(752, 480));
  dialog.Controls().vRef->setCurrentIndex(3);
  ASSERT_TRUE(dialog.ApplyChanges());
  EXPECT_EQ(camera.imageSize, 1);
  EXPECT_EQ(camera.vRef, 3);
  ASSERT_FALSE(device->calls.isEmpty());
  EXPECT_EQ(device->calls.front(), "stop");
  EXPECT_EQ(device->calls.back(), "start");
  EXPECT_TRUE(device->calls.contains("window 1 1 752 480"));
  EXPECT_TRUE(device->calls.contains("vref 3"));
  EXPECT_EQ(camera.GetCurrentImage(), nullptr) << "the image of the old settings is dropped";
}

TEST_F(CameraProperties, CameraWithoutDeviceShowsNotConnected) {
  CUsbCamera& usb = AddCamera<CUsbCamera>();
  RheDlgCameraProperties usbDialog(view.get());
  KovCameraView::FillCameraProperties(usbDialog, usb);
  usbDialog.show();
  for (QLabel* label : {usbDialog.GetFirmwareLabel(), usbDialog.GetDevicePathLabel(), usbDialog.GetGuidLabel()})
    EXPECT_EQ(label->text(), "Not Connected");
  EXPECT_EQ(usbDialog.GetSerialLabel()->text(), "Undefined");
  EXPECT_EQ(usbDialog.GetFrameRateLabel()->text(), "--.-");
  usb.frameRate = 123;  // a rate without a device still shows none
  usbDialog.OnTimer(RheDlgCameraProperties::kFrameRateTimer);
  EXPECT_EQ(usbDialog.GetFrameRateLabel()->text(), "--.-");

  CGigEAreaCamera& area = AddCamera<CGigEAreaCamera>();
  area.macAddress = "00:50:C2:00:00:07";
  RheDlgGigECameraProperties areaDialog(view.get());
  KovCameraView::FillCameraProperties(areaDialog, area);
  areaDialog.show();
  EXPECT_EQ(areaDialog.GetFirmwareLabel()->text(), "Not Connected");
  EXPECT_EQ(areaDialog.GetMacLabel()->text(), "00:50:C2:00:00:07");
  EXPECT_EQ(areaDialog.GetIpLabel()->text(), "");
  EXPECT_EQ(areaDialog.GetFrameRateLabel()->text(), "--.-");
}

TEST(CameraPropertiesFrameRate, Text) {
  KovAppCore app;
  CUsbCamera camera(app.GetSettings(), new RecordingDevice(0));
  struct Case {
    int rate;
    const char* text;
  };
  for (const Case& c : {Case{-1, "--.-"}, Case{0, "0.0"}, Case{123, "12.3"}, Case{5, "0.5"}}) {
    camera.frameRate = c.rate;
    EXPECT_EQ(FrameRateText(&camera), c.text) << c.rate;
  }
  EXPECT_EQ(FrameRateText(nullptr), "--.-");
}

// --- Line scan ------------------------------------------------------------------------------------

TEST(LineScanArrows, StartPixelSteps) {
  struct Case {
    int value, direction, result;
  };
  const Case cases[] = {
      {7, 1, 9},       {7, -1, 1},    {1, -1, 1},      {1, 1, 5},       {0, 1, 1},     {-20, -1, 1},
      {2046, -1, 2045}, {2045, 1, 2045}, {2041, 1, 2045}, {2045, -1, 2041}, {10, 1, 13}, {9, -1, 5},
  };
  for (const Case& c : cases)
    EXPECT_EQ(RheDlgGigELineScanCameraProperties::StartPixelStep(c.value, c.direction), c.result)
        << c.value << " " << c.direction;
}

TEST(LineScanArrows, QuadSteps) {
  struct Case {
    int value, direction, high, result;
  };
  const Case cases[] = {
      {1002, 1, 2048, 1000}, {1002, -1, 2048, 1000}, {1000, 1, 2048, 1004}, {1000, -1, 2048, 996},
      {4, -1, 2048, 4},      {2048, 1, 2048, 2048},  {3, 1, 2048, 4},       {0, -1, 2048, 4},
      {100000, 1, 100000, 100000}, {500000, 1, 100000, 100000}, {99999, 1, 100000, 99996},
  };
  for (const Case& c : cases)
    EXPECT_EQ(RheDlgGigELineScanCameraProperties::QuadStep(c.value, c.direction, c.high), c.result)
        << c.value << " " << c.direction;
}

TEST_F(CameraProperties, LineScanArrowsWriteTheirEdits) {
  CGigELineScanCamera& camera = AddCamera<CGigELineScanCamera>();
  RheDlgGigELineScanCameraProperties dialog(view.get());
  KovCameraView::FillCameraProperties(dialog, camera);
  dialog.show();
  dialog.GetStartPixelEdit()->SetText("7");
  dialog.GetStartPixelEdit()->stepBy(1);
  EXPECT_EQ(dialog.GetStartPixelEdit()->GetText(), "9");
  dialog.GetStartPixelEdit()->SetText("7");
  dialog.GetStartPixelEdit()->stepBy(-1);
  EXPECT_EQ(dialog.GetStartPixelEdit()->GetText(), "1");
  dialog.GetPixelsEdit()->SetText("1002");
  dialog.GetPixelsEdit()->stepBy(1);
  EXPECT_EQ(dialog.GetPixelsEdit()->GetText(), "1000");
  dialog.GetScanLinesEdit()->SetText("100000");
  QTest::keyClick(dialog.GetScanLinesEdit(), Qt::Key_Up);
  EXPECT_EQ(dialog.GetScanLinesEdit()->GetText(), "100000");
  QTest::keyClick(dialog.GetScanLinesEdit(), Qt::Key_Down);
  EXPECT_EQ(dialog.GetScanLinesEdit()->GetText(), "99996");
}

TEST_F(CameraProperties, LineScanChecksInTheirOrder) {
  const QString width = "Invalid total scan line width.\n\nScan line start pixel + Scan line number of pixels\n"
                        "must be less then 2050.";
  const QString divisible = "Invalid scan line number of pixels\n\n"
                            "The scan line number of pixels must be evenly divisible by 4.";
  const QString lines = "Invalid number of scan lines.\n\nThe number of scan lines must be non negative\n"
                        "and evenly divisible by 4.";
  struct Case {
    const char* start;
    const char* pixels;
    const char* scanLines;
    QString text;  // empty: accepted
    int focus;     // the edit with the focus after a refusal
  };
  const Case cases[] = {
      {"2045", "8", "100", width, 1},
      {"2041", "8", "100", "", 0},
      {"1", "6", "0", divisible, 1},
      {"2045", "6", "100", divisible, 1},
      {"1", "8", "0", lines, 2},
      {"1", "8", "6", lines, 2},
      {"1", "8", "-4", lines, 2},
      {"0", "8", "100", "Please enter an integer between 1 and 2048.", 0},
      {"1", "2", "100", "Please enter an integer between 4 and 2048.", 1},
      {"1", "2052", "100", "Please enter an integer between 4 and 2048.", 1},
      {"1", "2048", "200000", "", 0},
  };
  for (const Case& c : cases) {
    CGigELineScanCamera& camera = AddCamera<CGigELineScanCamera>();
    camera.startPixel = 100, camera.numPixels = 512, camera.numScanLines = 300;
    RheDlgGigELineScanCameraProperties dialog(view.get());
    KovCameraView::FillCameraProperties(dialog, camera);
    dialog.show();
    QApplication::setActiveWindow(&dialog);
    EXPECT_EQ(dialog.GetStartPixelEdit()->GetText(), "101") << "shown counted from 1";
    dialog.GetStartPixelEdit()->SetText(c.start);
    dialog.GetPixelsEdit()->SetText(c.pixels);
    dialog.GetScanLinesEdit()->SetText(c.scanLines);
    const int before = boxes.Count();
    const bool applied = dialog.ApplyChanges();
    const std::string what = std::string(c.start) + " " + c.pixels + " " + c.scanLines;
    if (c.text.isEmpty()) {
      EXPECT_TRUE(applied) << what;
      EXPECT_EQ(boxes.Count(), before) << what << ": " << boxes.Texts().join("|").toStdString();
      EXPECT_EQ(camera.startPixel, QString(c.start).toInt() - 1) << what;
      EXPECT_EQ(camera.numPixels, QString(c.pixels).toInt()) << what;
      EXPECT_EQ(camera.numScanLines, QString(c.scanLines).toInt()) << what;
      continue;
    }
    EXPECT_FALSE(applied) << what;
    ASSERT_EQ(boxes.Count(), before + 1) << what;
    EXPECT_EQ(boxes.Texts().back(), c.text) << what;
    EXPECT_EQ(boxes.Shown_().back().flags, unsigned(ZV_MB_OK | ZV_MB_ICONWARNING)) << what;
    QWidget* edits[] = {dialog.GetStartPixelEdit(), dialog.GetPixelsEdit(), dialog.GetScanLinesEdit()};
    QWidget* focus = QApplication::focusWidget();
    EXPECT_TRUE(focus == edits[c.focus] || edits[c.focus]->isAncestorOf(focus)) << what;
    EXPECT_EQ(camera.startPixel, 100) << what;
    EXPECT_EQ(camera.numPixels, 512) << what;
  }
}

TEST_F(CameraProperties, LineScanApplyReconfiguresTheDeviceAndChecksTheNewSize) {
  auto* device = new RecordingDevice(3);
  CGigELineScanCamera& camera = AddCamera<CGigELineScanCamera>(device);
  camera.startPixel = 0, camera.numPixels = 2048, camera.numScanLines = 300;
  GiveGradient(camera);
  device->calls.clear();
  RheDlgGigELineScanCameraProperties dialog(view.get());
  KovCameraView::FillCameraProperties(dialog, camera);
  dialog.show();
  // A light calibration of a 640 x 480 image against the pixels and lines in the dialog.
  dialog.GetLightEnableBox()->setChecked(true);
  dialog.OnLightCalibrate();
  dialog.GetStartPixelEdit()->SetText("9");
  dialog.GetPixelsEdit()->SetText("640");
  dialog.GetScanLinesEdit()->SetText("400");
  EXPECT_FALSE(dialog.ApplyChanges());
  EXPECT_EQ(boxes.Texts().back(), "The light calibrated image size does not match the camera image size.\n"
                                  "    Calibration size: 640 x 480\n    Image size: 640 x 400");
  EXPECT_TRUE(device->calls.isEmpty());
  dialog.GetScanLinesEdit()->SetText("480");
  ASSERT_TRUE(dialog.ApplyChanges());
  EXPECT_EQ(camera.startPixel, 8);
  EXPECT_EQ(camera.numPixels, 640);
  EXPECT_EQ(camera.numScanLines, 480);
  EXPECT_EQ(device->calls, QStringList({"stop", "linescan 8 640 480", "start"}));
}

TEST_F(CameraProperties, DetailsWindowShowsAndCollectsItsTexts) {
  CGigELineScanCamera& camera = AddCamera<CGigELineScanCamera>();
  RheDlgGigELineScanCameraProperties dialog(view.get());
  KovCameraView::FillCameraProperties(dialog, camera);
  dialog.show();
  RheDlgCameraGLS2KDebug* details = dialog.GetDetailsWindow();
  ASSERT_NE(details, nullptr);
  EXPECT_FALSE(details->isVisible()) << "hidden until asked for";
  details->ShowText("Encoder : 3\r\n");
  details->ShowText("Encoder : 4\r\n");
  EXPECT_TRUE(details->isVisible());
  EXPECT_EQ(details->GetText(), "Encoder : 4\n");
  EXPECT_TRUE(QApplication::clipboard()->text().endsWith("\r\nEncoder : 3\r\n\r\nEncoder : 4\r\n"));
  QTest::keyClick(details, Qt::Key_Escape);
  EXPECT_FALSE(details->isVisible());
  EXPECT_TRUE(dialog.isVisible()) << "Esc hides only the details";
}

// --- External reader --------------------------------------------------------------------------------

TEST_F(CameraProperties, ExternalEntriesBothWays) {
  struct Case {
    int dataBits, parity, stopBits, handshake;
    int dataIndex;
  };
  const Case cases[] = {{8, 0, 0, 0, 3}, {7, 4, 2, 1, 2}, {5, 2, 1, 2, 0}, {6, 3, 0, 0, 1}};
  for (const Case& c : cases) {
    CExternalCamera& camera = AddCamera<CExternalCamera>();
    CExternalCameraReader& r = camera.Serial();
    r.m_portName = folder.File("no-such-port");
    r.m_baudRate = 57600;
    r.m_dataBits = c.dataBits, r.m_parity = c.parity, r.m_stopBits = c.stopBits, r.m_handshake = c.handshake;
    r.m_logReceives = false;
    RheDlgExternalCameraProperties dialog(view.get());
    KovCameraView::FillCameraProperties(dialog, camera);
    dialog.show();
    EXPECT_EQ(dialog.GetDataBitsCombo()->currentIndex(), c.dataIndex);
    EXPECT_EQ(dialog.GetDataBitsCombo()->currentText(), QString::number(c.dataBits));
    EXPECT_EQ(dialog.GetParityCombo()->currentIndex(), c.parity);
    EXPECT_EQ(dialog.GetStopBitsCombo()->currentIndex(), c.stopBits);
    EXPECT_EQ(dialog.GetHandshakeCombo()->currentIndex(), c.handshake);
    EXPECT_EQ(dialog.GetBaudCombo()->currentText(), "57600");
    EXPECT_EQ(dialog.GetStatusLabel()->text(), "NOT OPEN");
    // Applied unchanged, every setting comes back as it was.
    ASSERT_TRUE(dialog.ApplyChanges());
    EXPECT_EQ(r.m_dataBits, c.dataBits);
    EXPECT_EQ(r.m_parity, c.parity);
    EXPECT_EQ(r.m_stopBits, c.stopBits);
    EXPECT_EQ(r.m_handshake, c.handshake);
    EXPECT_EQ(r.m_baudRate, 57600);
    EXPECT_FALSE(r.m_logReceives);
  }
  const QStringList parities = {"None", "Odd", "Even", "Mark", "Space"};
  RheDlgExternalCameraProperties dialog(view.get());
  dialog.show();
  QStringList shown;
  for (int i = 0; i < dialog.GetParityCombo()->count(); ++i) shown << dialog.GetParityCombo()->itemText(i);
  EXPECT_EQ(shown, parities);
}

TEST_F(CameraProperties, ExternalApplyOpensThePortAndRefusesASlotOffTheLine) {
  zvtest::PtyPair pty;
  ASSERT_TRUE(pty.IsValid());
  CExternalCamera& camera = AddCamera<CExternalCamera>();
  RheDlgExternalCameraProperties dialog(view.get());
  KovCameraView::FillCameraProperties(dialog, camera);
  dialog.show();
  dialog.GetPortEdit()->setText(pty.SlavePath());
  dialog.GetBaudCombo()->setEditText("19200");
  dialog.GetLogDataBox()->setChecked(true);
  dialog.GetSlotEdit()->SetText("3");
  EXPECT_FALSE(dialog.ApplyChanges());
  EXPECT_EQ(boxes.Texts().back(), "Please enter an integer between 1 and 1.");
  EXPECT_FALSE(camera.IsConnected()) << "nothing applied";
  dialog.GetSlotEdit()->SetText("1");
  ASSERT_TRUE(dialog.ApplyChanges());
  EXPECT_EQ(camera.Serial().m_portName, pty.SlavePath());
  EXPECT_EQ(camera.Serial().m_baudRate, 19200);
  EXPECT_TRUE(camera.Serial().m_logReceives);
  EXPECT_TRUE(camera.IsConnected());
  EXPECT_EQ(dialog.GetStatusLabel()->text(), "Open");
  dialog.GetBaudCombo()->setEditText("");
  EXPECT_FALSE(dialog.ApplyChanges());
  EXPECT_EQ(boxes.Texts().back(), "Please enter an integer.");
  camera.Serial().ClosePort();
}

TEST_F(CameraProperties, ExternalBaudRateOfZeroOrLessIsRefused) {
  CExternalCamera& camera = AddCamera<CExternalCamera>();
  camera.Serial().m_baudRate = 9600;
  RheDlgExternalCameraProperties dialog(view.get());
  KovCameraView::FillCameraProperties(dialog, camera);
  dialog.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog, zvtest::kPatientMs));
  for (const char* typed : {"0", "-9600", "100000000"}) {
    SCOPED_TRACE(typed);
    dialog.GetPortEdit()->setFocus();
    dialog.GetBaudCombo()->setEditText(typed);
    const int before = boxes.Count();
    EXPECT_FALSE(dialog.ApplyChanges());
    ASSERT_EQ(boxes.Count(), before + 1);
    EXPECT_EQ(boxes.Texts().back(), "Please enter an integer between 1 and 99999999.");
    QWidget* focus = dialog.focusWidget();
    EXPECT_TRUE(focus == dialog.GetBaudCombo() || dialog.GetBaudCombo()->isAncestorOf(focus));
    EXPECT_EQ(camera.Serial().m_baudRate, 9600) << "nothing applied";
  }
}

// --- Shown file names ---------------------------------------------------------------------------

TEST(CameraPropertiesFileName, ShownWithoutFolderAndExtension) {
  struct Case {
    const char* path;
    const char* shown;
  };
  const Case cases[] = {
      {"", ""}, {"/line/cal/left.alc", "left"}, {"left.alc", ""}, {"C:\\cal\\right.spcal", "right"},
      {"/line/two.dots.alc", "two.dots"}, {"/line/noext", "noext"},
  };
  for (const Case& c : cases) EXPECT_EQ(RheDlgCameraPropertiesBase::ShownFileName(c.path), c.shown) << c.path;
}

// --- Screenshots ------------------------------------------------------------------------------------

TEST_F(CameraProperties, Screenshots) {
  // Cameras without their devices (the whole-program scenario shows them live).
  CUsbCamera& usb = AddCamera<CUsbCamera>();
  usb.lightCalibration.enabled = true;
  usb.lightCalibration.calibration.SetFileName("/srv/line/calibration/camera1.alc");
  RheDlgCameraProperties usbDialog(view.get());
  KovCameraView::FillCameraProperties(usbDialog, usb);
  usbDialog.show();
  EXPECT_TRUE(usbDialog.grab().save(ScreenshotPath("camera-properties-usb-offscreen.png")));

  CGigEAreaCamera& area = AddCamera<CGigEAreaCamera>();
  area.macAddress = "00:50:C2:19:00:02";
  area.imageSize = 1;
  RheDlgGigECameraProperties areaDialog(view.get());
  KovCameraView::FillCameraProperties(areaDialog, area);
  areaDialog.show();
  EXPECT_TRUE(areaDialog.grab().save(ScreenshotPath("camera-properties-gige-offscreen.png")));

  CGigELineScanCamera& lineScan = AddCamera<CGigELineScanCamera>();
  lineScan.startPixel = 100, lineScan.numPixels = 1600, lineScan.numScanLines = 1200;
  lineScan.macAddress = "00:50:C2:19:00:03";
  RheDlgGigELineScanCameraProperties lineDialog(view.get());
  KovCameraView::FillCameraProperties(lineDialog, lineScan);
  lineDialog.show();
  EXPECT_TRUE(lineDialog.grab().save(ScreenshotPath("camera-properties-linescan-offscreen.png")));
  QString text;
  for (const char* label : {"Sequence", "Timestamp", "Encoder", "Encoder @ Trigger", "Trigger Count", "Image Count"})
    text += QString::asprintf("%-22s : %u\r\n", label, 1000u + uint32_t(text.size()));
  text += QString::asprintf("%-22s : %u\r\n%-22s : %.2f\r\n", "UDP Received", 18211u, "UDP Error Rate %", 0.05);
  lineDialog.GetDetailsWindow()->ShowText(text);
  EXPECT_TRUE(lineDialog.GetDetailsWindow()->grab().save(ScreenshotPath("linescan-details-offscreen.png")));

  CExternalCamera& external = AddCamera<CExternalCamera>();
  external.Serial().m_portName = "/dev/ttyUSB0";
  external.Serial().m_parity = 2;
  RheDlgExternalCameraProperties externalDialog(view.get());
  KovCameraView::FillCameraProperties(externalDialog, external);
  externalDialog.show();
  EXPECT_TRUE(externalDialog.grab().save(ScreenshotPath("camera-properties-external-offscreen.png")));
}

}  // namespace
