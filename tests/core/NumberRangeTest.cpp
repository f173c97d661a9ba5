// Numbers beyond a double's range in the program's files: the INI getters refuse them
// (22, the caller's value kept) in every file they serve, no infinity or NaN is written
// back, and the private-profile reader takes its default for them.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>
#include <string>

#include "SettingsTestSupport.h"
#include "core/CameraToolDefaults.h"
#include "core/IniFile.h"
#include "core/PrivateProfile.h"

namespace {

constexpr double kKept = -7.25;  // the caller's value before the read

struct DoubleCase {
  std::string text;
  int code;
  double value;  // the value read; kKept when refused
};

std::vector<DoubleCase> DoubleCases() {
  const double denormMin = std::numeric_limits<double>::denorm_min();
  return {
      // Beyond a double's range: strtod's infinity is never taken.
      {"9e333", 22, kKept},
      {"-9e333", 22, kKept},
      {"1e309", 22, kKept},
      {"1.8e308", 22, kKept},
      {" +1E400", 22, kKept},
      {"1" + std::string(400, '0'), 22, kKept},
      {"1" + std::string(400, '0') + ".5", 22, kKept},
      // The words strtod reads are no numbers here.
      {"inf", 22, kKept},
      {"-inf", 22, kKept},
      {"infinity", 22, kKept},
      {"nan", 22, kKept},
      {"NAN(1)", 22, kKept},
      // The ends of the range still read.
      {"1e308", 0, 1e308},
      {"-1e308", 0, -1e308},
      {"1.7976931348623157e308", 0, DBL_MAX},
      {"2.2250738585072014e-308", 0, DBL_MIN},
      // Below a double's precision: the nearest double, subnormal or zero.
      {"1e-310", 0, 1e-310},
      {"4.9406564584124654e-324", 0, denormMin},
      {"-4.9406564584124654e-324", 0, -denormMin},
      {"1e-400", 0, 0.0},
      {"0." + std::string(400, '0') + "1", 0, 0.0},
      // Ordinary values, as before.
      {"0.800000", 0, 0.8},
      {" -2.5e1", 0, -25.0},
      {"2.5x", 22, kKept},
  };
}

TEST(NumbersBeyondADouble, TheIniGetterRefusesThemAndKeepsTheCallersValue) {
  const std::vector<DoubleCase> cases = DoubleCases();
  std::string text = "[N]\n";
  for (size_t i = 0; i < cases.size(); ++i) text += "K" + std::to_string(i) + "=" + cases[i].text + "\n";
  IniFixture f(text.c_str());
  for (size_t i = 0; i < cases.size(); ++i) {
    const DoubleCase& c = cases[i];
    double v = kKept;
    EXPECT_EQ(f.Ini().GetDouble("N", QStringLiteral("K%1").arg(i), v), c.code) << c.text;
    EXPECT_EQ(v, c.value) << c.text;
    EXPECT_FALSE(std::isinf(v)) << c.text;
  }
}

TEST(NumbersBeyondADouble, NoInfinityOrNanIsWrittenAndFiniteValuesComeBack) {
  IniFixture f("[N]\nKept=1.500000\n");
  const double inf = std::numeric_limits<double>::infinity();
  EXPECT_EQ(f.Ini().SetDouble("N", "Kept", inf), 22);
  EXPECT_EQ(f.Ini().SetDouble("N", "Kept", -inf), 22);
  EXPECT_EQ(f.Ini().SetDouble("N", "New", std::nan("")), 22);
  EXPECT_EQ(f.Ini().SetDouble("N", "Max", DBL_MAX), 0);
  EXPECT_EQ(f.Ini().SetDouble("N", "Low", -1e308), 0);
  const QByteArray saved = f.Saved();
  EXPECT_FALSE(saved.contains("inf")) << saved.constData();
  EXPECT_FALSE(saved.contains("nan")) << saved.constData();
  EXPECT_FALSE(saved.contains("New")) << saved.constData();

  CIniFile again(f.Ini().GetPath());
  ASSERT_EQ(again.Load(), 0);
  double v = 0;
  EXPECT_EQ(again.GetDouble("N", "Kept", v), 0);
  EXPECT_EQ(v, 1.5);
  EXPECT_EQ(again.GetDouble("N", "Max", v), 0);
  EXPECT_EQ(v, DBL_MAX);
  EXPECT_EQ(again.GetDouble("N", "Low", v), 0);
  EXPECT_EQ(v, -1e308);
}

// The OCR defaults of the settings file go through the same getter.
TEST(NumbersBeyondADouble, TheToolDefaultsKeepTheirValues) {
  const QByteArray text = "[Default.OCR]\nBlobBoundingBoxMult=9e333\nBlobCharSpacingMult=-1e400\n"
                         "BlobCharHeightMult=0.25\n[Default.AddressBlock]\nMinScaleFactor=9e333\nMaxScaleFactor=1" +
                         QByteArray(400, '0') + "\nAspectRatioTolerance=inf\n";
  IniFixture f(text.constData());
  CToolKindDefaults ocr(ZvToolKind::OCR), address(ZvToolKind::AddressBlock);
  ocr.Load(f.Ini());
  address.Load(f.Ini());
  EXPECT_DOUBLE_EQ(ocr.BlobBoundingBoxMult, 0.15);
  EXPECT_DOUBLE_EQ(ocr.BlobCharSpacingMult, 0.66);
  EXPECT_DOUBLE_EQ(ocr.BlobCharHeightMult, 0.25);
  EXPECT_DOUBLE_EQ(address.MinScaleFactor, 0.8);
  EXPECT_DOUBLE_EQ(address.MaxScaleFactor, 1.5);
  EXPECT_DOUBLE_EQ(address.AspectRatioTolerance, 50.0);
}

// The private-profile reader takes the leading number of a value; one beyond a double's
// range gives the default, as a value without a number does.
TEST(NumbersBeyondADouble, ThePrivateProfileReaderTakesItsDefault) {
  zvtest::TempProgramFolder folder;
  folder.Write("Line.ini",
               "[Line]\nHuge=9e333\nLow=-9e333 ; note\nExp=1e999\nMax=1e308 mm\nTiny=4.9406564584124654e-324\n");
  CPrivateProfile p(folder.File("Line.ini"), false);
  p.SetSection("Line");
  EXPECT_EQ(p.GetDouble("Huge", 0.05), 0.05);
  EXPECT_EQ(p.GetDouble("Low", 0.05), 0.05);
  EXPECT_EQ(p.GetDouble("Exp", 0.05), 0.05);
  EXPECT_EQ(p.GetDouble("Max", 0.05), 1e308);
  EXPECT_EQ(p.GetDouble("Tiny", 0.05), std::numeric_limits<double>::denorm_min());
}

}  // namespace
