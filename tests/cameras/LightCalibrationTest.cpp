// Lighting calibration: gain tables from reference images, saturating application,
// .alc files written and read back, damaged files refused with their log lines.
#include <gtest/gtest.h>

#include <QFile>
#include <cstring>
#include <limits>

#include "cameras/CameraCalibration.h"
#include "core/AppCore.h"
#include "vision/CameraImage.h"
#include "cameras/LightCalibration.h"
#include "support/TestSupport.h"

namespace {
struct Ref {
  CCameraImage* image;
  explicit Ref(CCameraImage* i) : image(i) {}
  ~Ref() {
    if (image) image->Release();
  }
  CCameraImage* operator->() const { return image; }
};

CCameraImage* FromPixels(int w, int h, const std::vector<std::uint8_t>& pixels) {
  auto* image = (new CCameraImage)->AddRef();
  EXPECT_TRUE(image->SetPixels(w, h, 8, w, pixels.data(), std::uint32_t(pixels.size()), 1));
  return image;
}

// A flat field of 200 with a dark vertical band (x 100..139) of 100: the band gets half
// the light of the rest.
std::vector<std::uint8_t> FlatFieldWithDarkBand(int w, int h) {
  std::vector<std::uint8_t> p(std::size_t(w) * std::size_t(h), 200);
  for (int y = 0; y < h; ++y)
    for (int x = 100; x < 140; ++x) p[std::size_t(y * w + x)] = 100;
  return p;
}

QByteArray AlcBytes(int version, int width, int height, const std::vector<std::int32_t>& gains) {
  QByteArray b("ALCALC");
  auto put = [&b](std::int32_t v) {
    for (int k = 0; k < 4; ++k) b.append(char((std::uint32_t(v) >> (8 * k)) & 0xFF));
  };
  put(version);
  put(width);
  put(height);
  for (auto g : gains) put(g);
  return b;
}
}  // namespace

TEST(LightCalibration, UniformReferenceGivesUnityGainsAndAnIdenticalCopy) {
  Ref reference(FromPixels(640, 480, std::vector<std::uint8_t>(640 * 480, 137)));
  CLightCalibration calib;
  ASSERT_TRUE(calib.BuildFromImage(*reference.image));
  ASSERT_TRUE(calib.IsValid());
  EXPECT_EQ(calib.GetWidth(), 640);
  EXPECT_EQ(calib.GetHeight(), 480);
  for (auto g : calib.GetGains()) ASSERT_EQ(g, CLightCalibration::kUnityGain);
  Ref out(calib.Apply(*reference.image));
  ASSERT_NE(out.image, reference.image);
  EXPECT_EQ(std::memcmp(out->GetPixels(), reference->GetPixels(), 640 * 480), 0);
}

TEST(LightCalibration, DarkBandIsBroughtToTheCentreLevel) {
  const auto field = FlatFieldWithDarkBand(640, 480);
  Ref reference(FromPixels(640, 480, field));
  CLightCalibration calib;
  ASSERT_TRUE(calib.BuildFromImage(*reference.image));
  const auto& gains = calib.GetGains();
  EXPECT_EQ(gains[std::size_t(10 * 640 + 120)], 2000000);
  EXPECT_EQ(gains[std::size_t(10 * 640 + 99)], 1000000);
  EXPECT_EQ(gains[std::size_t(479 * 640 + 139)], 2000000);

  // A piece seen under the same light: the band is corrected, a dark mark stays dark.
  std::vector<std::uint8_t> piece = field;
  piece[std::size_t(50 * 640 + 120)] = 40;  // a mark inside the band
  Ref seen(FromPixels(640, 480, piece));
  seen->SetSequenceNumber(41);
  seen->SetTimeStamp(5000u);
  Ref corrected(calib.Apply(*seen.image));
  EXPECT_EQ(corrected->GetPixels()[50 * 640 + 121], 200);
  EXPECT_EQ(corrected->GetPixels()[50 * 640 + 120], 80);
  EXPECT_EQ(corrected->GetPixels()[50 * 640 + 300], 200);
  // Frame data travels with the corrected image (tracking pairs reads by sequence).
  EXPECT_EQ(corrected->GetSequenceNumber(), 41);
  EXPECT_EQ(corrected->GetTimeStamp(), 5000u);
}

TEST(LightCalibration, AllZeroGroupKeepsUnityGainWithoutDividingByZero) {
  auto field = std::vector<std::uint8_t>(640 * 480, 180);
  for (int x = 8; x < 12; ++x) field[std::size_t(7 * 640 + x)] = 0;  // one group of four
  field[std::size_t(7 * 640 + 12)] = 0;  // and a group with one black pixel
  Ref reference(FromPixels(640, 480, field));
  CLightCalibration calib;
  ASSERT_TRUE(calib.BuildFromImage(*reference.image));
  for (int x = 8; x < 12; ++x) EXPECT_EQ(calib.GetGains()[std::size_t(7 * 640 + x)], CLightCalibration::kUnityGain);
  EXPECT_EQ(calib.GetGains()[std::size_t(7 * 640 + 12)], std::int32_t(180.0 / 135.0 * 1000000.0));
}

TEST(LightCalibration, BlackOrMissingReferenceIsRefused) {
  zvtest::DebugOutputRecorder log;
  CLightCalibration calib;
  Ref black(FromPixels(640, 480, std::vector<std::uint8_t>(640 * 480, 0)));
  EXPECT_FALSE(calib.BuildFromImage(*black.image));
  EXPECT_FALSE(calib.IsValid());
  EXPECT_TRUE(log.Contains("black"));
  Ref empty((new CCameraImage)->AddRef());
  EXPECT_FALSE(calib.BuildFromImage(*empty.image));
  EXPECT_FALSE(calib.IsValid());
}

TEST(LightCalibration, WidthNotAMultipleOfFourCalibratesTheLastPixels) {
  std::vector<std::uint8_t> field(642 * 20, 200);
  for (int y = 0; y < 20; ++y) field[std::size_t(y * 642 + 640)] = field[std::size_t(y * 642 + 641)] = 50;
  Ref reference(FromPixels(642, 20, field));
  CLightCalibration calib;
  ASSERT_TRUE(calib.BuildFromImage(*reference.image));
  EXPECT_EQ(calib.GetGains()[641], 4000000);
}

class LightCalibrationFile : public ::testing::Test {
 protected:
  // Loads a calibration from the bytes; returns Load's result.
  int LoadBytes(CLightCalibration& calib, const QByteArray& bytes) {
    EXPECT_TRUE(m_folder.Write("camera.alc", bytes));
    calib.SetFileName(m_folder.File("camera.alc"));
    return calib.Load();
  }
  zvtest::TempProgramFolder m_folder;
};

TEST_F(LightCalibrationFile, GainsAreAppliedSaturated) {
  // One row of eight pixels, each with its own gain.
  const struct {
    std::uint8_t pixel;
    std::int32_t gain;
    std::uint8_t expected;
  } cases[] = {
      {100, 2000000, 200},                                     // in range
      {200, 2000000, 255},                                     // above: white
      {100, 3000000, 255},                                     // above, dark pixel: still white
      {100, -1000000, 0},                                      // negative: black
      {255, std::numeric_limits<std::int32_t>::max(), 255},    // would overflow 32 bits
      {128, std::numeric_limits<std::int32_t>::min(), 0},      // would overflow 32 bits
      {0, 900000000, 0},
      {99, 1500000, 148},                                      // truncated toward zero
  };
  std::vector<std::int32_t> gains;
  std::vector<std::uint8_t> pixels;
  for (const auto& c : cases) gains.push_back(c.gain), pixels.push_back(c.pixel);
  CLightCalibration calib;
  ASSERT_EQ(LoadBytes(calib, AlcBytes(0, 8, 1, gains)), 0);
  Ref image(FromPixels(8, 1, pixels));
  Ref out(calib.Apply(*image.image));
  for (std::size_t i = 0; i < gains.size(); ++i) EXPECT_EQ(out->GetPixels()[i], cases[i].expected) << i;
}

TEST_F(LightCalibrationFile, ImageOfAnotherSizeIsCopiedUnchanged) {
  CLightCalibration calib;
  ASSERT_EQ(LoadBytes(calib, AlcBytes(0, 4, 1, {2000000, 2000000, 2000000, 2000000})), 0);
  Ref image(FromPixels(8, 1, std::vector<std::uint8_t>(8, 50)));
  image->SetSequenceNumber(3);
  Ref out(calib.Apply(*image.image));
  ASSERT_NE(out.image, image.image);
  EXPECT_EQ(out->GetPixels()[0], 50);
  EXPECT_EQ(out->GetSequenceNumber(), 3);
}

TEST_F(LightCalibrationFile, SaveAndLoadReproduceSizeAndGains) {
  Ref reference(FromPixels(640, 480, FlatFieldWithDarkBand(640, 480)));
  CLightCalibration calib;
  ASSERT_TRUE(calib.BuildFromImage(*reference.image));
  calib.SetFileName(m_folder.File("cam1.alc"));
  ASSERT_EQ(calib.Save(), 0);
  const QByteArray bytes = m_folder.Read("cam1.alc");
  EXPECT_EQ(bytes.size(), 640 * 480 * 4 + 18);
  EXPECT_TRUE(bytes.startsWith("ALCALC"));

  CLightCalibration loaded;
  loaded.SetFileName(m_folder.File("cam1.alc"));
  ASSERT_EQ(loaded.Load(), 0);
  EXPECT_EQ(loaded.GetWidth(), 640);
  EXPECT_EQ(loaded.GetHeight(), 480);
  EXPECT_EQ(loaded.GetGains(), calib.GetGains());

  CLightCalibration copy;
  copy.CopyFrom(loaded);
  EXPECT_EQ(copy.GetGains(), calib.GetGains());
  EXPECT_EQ(copy.GetFileName(), loaded.GetFileName());
}

TEST_F(LightCalibrationFile, SaveWithoutGainsOrWithoutAFolderFails) {
  zvtest::DebugOutputRecorder log;
  CLightCalibration empty;
  empty.SetFileName(m_folder.File("none.alc"));
  EXPECT_EQ(empty.Save(), 1);
  EXPECT_FALSE(m_folder.Exists("none.alc"));

  Ref reference(FromPixels(16, 16, std::vector<std::uint8_t>(256, 90)));
  CLightCalibration calib;
  ASSERT_TRUE(calib.BuildFromImage(*reference.image));
  calib.SetFileName(m_folder.File("missing/folder/cam.alc"));
  EXPECT_EQ(calib.Save(), 1);
  EXPECT_TRUE(log.Contains("Error creating file\n"));
}

TEST_F(LightCalibrationFile, DamagedFilesAreRefusedWithTheirDetailLine) {
  const QByteArray good = AlcBytes(0, 2, 2, {1, 2, 3, 4});
  const struct {
    const char* name;
    QByteArray bytes;
    const char* detail;
  } cases[] = {
      {"three bytes", QByteArray("ALC"), "   Error reading signature."},
      {"wrong signature", QByteArray("ALCALX") + good.mid(6), "   Invalid signature."},
      {"version cut", good.left(8), "   Error reading version."},
      {"version 1", AlcBytes(1, 2, 2, {1, 2, 3, 4}), "   Invalid version."},
      {"size cut", good.left(14), "   Error reading image size."},
      {"1 x 1 without gains", AlcBytes(0, 1, 1, {}), "   Error reading calibration data."},
      {"gains cut", good.left(good.size() - 1), "   Error reading calibration data."},
      {"trailing bytes", good + QByteArray(4, '\0'), "   Error reading calibration data."},
      {"zero width", AlcBytes(0, 0, 2, {}), "   Invalid image size."},
      {"negative height", AlcBytes(0, 2, -2, {1, 2, 3, 4}), "   Invalid image size."},
      {"size beyond any image", AlcBytes(0, 0x7FFFFFFF, 0x7FFFFFFF, {1}), "   Invalid image size."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CLightCalibration calib;
    // A calibration held before the load is dropped whatever the outcome.
    ASSERT_EQ(LoadBytes(calib, good), 0);
    ASSERT_TRUE(calib.IsValid());
    zvtest::DebugOutputRecorder log;
    EXPECT_EQ(LoadBytes(calib, c.bytes), 1);
    EXPECT_FALSE(calib.IsValid());
    EXPECT_TRUE(log.Contains(QString("Error loading calibration file: \"%1\"\n").arg(m_folder.File("camera.alc"))))
        << log.Text().toStdString();
    EXPECT_TRUE(log.Contains(QString(c.detail) + "\n")) << log.Text().toStdString();
  }
  zvtest::DebugOutputRecorder log;
  CLightCalibration missing;
  missing.SetFileName(m_folder.File("nothing.alc"));
  EXPECT_EQ(missing.Load(), 1);
  EXPECT_TRUE(log.Contains("   Unable to open file.\n"));
}

TEST(CalibrationBlocks, EnabledLightingReplacesTheImageAndReleasesTheOld) {
  CLightCalibrationBlock block;
  Ref reference(FromPixels(640, 480, FlatFieldWithDarkBand(640, 480)));
  ASSERT_TRUE(block.calibration.BuildFromImage(*reference.image));

  CCameraImage* image = FromPixels(640, 480, FlatFieldWithDarkBand(640, 480));
  image->AddRef();  // a second holder, to watch the count
  CCameraImage* original = image;
  ApplyLightCalibration(block, image);  // disabled: unchanged
  EXPECT_EQ(image, original);
  EXPECT_EQ(original->GetRefCount(), 2);

  block.enabled = true;
  ApplyLightCalibration(block, image);
  ASSERT_NE(image, original);
  EXPECT_EQ(original->GetRefCount(), 1);
  EXPECT_EQ(image->GetPixels()[120], 200);
  image->Release();
  original->Release();
}

TEST_F(LightCalibrationFile, LoadFailureGoesToTheApplicationLogAsErrors) {
  struct Window : IAppLogWindow {
    QStringList lines;
    std::vector<int> types;
    void AddLine(const QString& text, ZvRgb, ZvRgb) override { lines << text; }
    void FlagLogTab(int type) override { types.push_back(type); }
  } window;
  KovAppCore app;
  app.SetProgramFolder(m_folder.Path());
  app.SetLogWindow(&window);
  CLightCalibration calib;
  EXPECT_EQ(LoadBytes(calib, QByteArray("ALCALCxx")), 1);
  ASSERT_EQ(window.lines.size(), 2);
  EXPECT_EQ(window.lines[0], QString("Error loading calibration file: \"%1\"").arg(m_folder.File("camera.alc")));
  EXPECT_EQ(window.lines[1], "   Error reading version.");
  EXPECT_EQ(window.types, std::vector<int>({LOG_ERROR, LOG_ERROR}));
  app.SetLogWindow(nullptr);
}
