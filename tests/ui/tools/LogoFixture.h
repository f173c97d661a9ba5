#pragma once
// What the logo page and logo dialog tests share: camera 1 with a logo tool "LOGO1" whose
// font file lies in a temporary folder, and a current image showing one logo (a dark ring
// with a bar beside it on light paper) three times: exactly at (80, 80) and (300, 80), and
// a noisy, paler copy at (480, 300). The page is built over the fixture's view.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTemporaryDir>
#include <QTest>
#include <cmath>
#include <memory>

#include "ToolViewFixture.h"
#include "../camera/CameraTestImages.h"
#include "inspection/ToolKinds.h"
#include "support/TestSupport.h"
#include "ui/tools/RheDlgLogoDecode.h"
#include "ui/tools/RheToolPageLogo.h"
#include "ui/tools/ToolImageWnd.h"
#include "vision/OcrFont.h"
#include "vision/ProOcr.h"

namespace logotest {

constexpr int kLogoWidth = 48, kLogoHeight = 32;
// Top-left corners of the three copies; the third is the noisy one.
constexpr int kLogoX[3] = {80, 300, 480};
constexpr int kLogoY[3] = {80, 80, 300};

// The logo's pixel at (dx, dy) of its box.
inline int LogoPixel(int dx, int dy) {
  const double r = std::hypot(dx - 30.0, dy - 16.0);
  if (r >= 7 && r <= 13) return 40;
  if (dx >= 3 && dx < 11 && dy >= 4 && dy < 28) return 90;
  return 210;
}

inline std::uint8_t Picture(int x, int y) {
  for (int i = 0; i < 3; ++i) {
    const int dx = x - kLogoX[i], dy = y - kLogoY[i];
    if (dx < 0 || dy < 0 || dx >= kLogoWidth || dy >= kLogoHeight) continue;
    int v = LogoPixel(dx, dy);
    if (i == 2) v = 120 + (v - 120) * 3 / 4 + ((dx * 37 + dy * 91) % 9 - 4) * 7;
    return std::uint8_t(std::clamp(v, 0, 255));
  }
  return 210;
}

// The rectangle of a copy in image coordinates.
inline CRect LogoRect(int i) {
  return CRect(kLogoX[i], kLogoY[i], kLogoX[i] + kLogoWidth, kLogoY[i] + kLogoHeight);
}

class LogoFixture : public ToolViewFixture {
 protected:
  void SetUp() override {
    ToolViewFixture::SetUp();
    ASSERT_TRUE(folder.isValid());
    fontFile = folder.filePath(QStringLiteral("Logo.cfg"));
    camera = AddCamera(1);
    logo = new CLogoTool(1, QStringLiteral("LOGO1"), app.GetSettings());
    logo->fontFile = fontFile;
    logo->minScore = 70;
    // The reads are quick; the longest limit the page allows keeps a loaded machine from
    // cutting them short but seldom (the tests then read again).
    logo->decodeTimeout = 1000;
    camera->tools.emplace_back(logo);
    OpenView();
    zvtest::GiveCameraImage(*camera, Picture);
    StartDecoding(*camera);
  }
  void TearDown() override {
    page.reset();
    ToolViewFixture::TearDown();
  }

  // Writes a font holding the first copy of the logo under each label given.
  void WriteFont(const QStringList& labels) {
    CProOcrGray engine;
    CProImage picture;
    ASSERT_TRUE(picture.Create(640, 480));
    for (int y = 0; y < 480; ++y)
      for (int x = 0; x < 640; ++x) picture.GetData()[y * 640 + x] = Picture(x, y);
    picture.SetRoi(CProRect(kLogoX[0], kLogoY[0], kLogoWidth, kLogoHeight));
    for (const QString& label : labels) ASSERT_TRUE(engine.Train(label.toStdString(), picture));
    ASSERT_TRUE(engine.SaveFont(fontFile.toStdString()));
  }
  // The labels of the font file's entries.
  QStringList FontLabels() const {
    CProOcrFont font(PRO_FONT_GREY);
    if (!font.Load(fontFile.toStdString())) return {QStringLiteral("<no font>")};
    QStringList labels;
    for (int i = 0; i < font.Count(); ++i) labels << QString::fromStdString(font.At(i)->label);
    return labels;
  }
  // Has the decode dialog read again until it lists `count` logos: a read stops at the
  // page's time-out, which a busy machine can use up before the read ends.
  static void ReadAgainUntil(RheDlgLogoDecode& d, size_t count) {
    zvtest::ReadAgainUntil([&d] { d.Decode(); }, [&d, count] { return d.GetResults().size() == count; });
  }
  // The page over the tool, shown once (its recogniser made, its font loaded).
  void MakePage() {
    page = std::make_unique<RheToolPageLogo>(view.get(), *logo);
    page->LoadFromTool(*logo);
    page->EnsureCreated();
  }

  QTemporaryDir folder;
  QString fontFile;
  CLogoTool* logo = nullptr;
  std::unique_ptr<RheToolPageLogo> page;
};

// Draws a rectangle in the image window with the mouse, from image point a to image point
// b (at the window's zoom, without scrolling).
inline void DrawRectangle(CToolImageWnd& window, QPoint a, QPoint b) {
  QWidget* viewport = window.viewport();
  const CToolImageGeometry g = window.ComputeGeometry();
  const QPoint wa = g.ImageToWindow(a), wb = g.ImageToWindow(b);
  QTest::mouseMove(viewport, wa);
  QTest::mousePress(viewport, Qt::LeftButton, Qt::NoModifier, wa);
  QTest::mouseMove(viewport, (wa + wb) / 2);
  QTest::mouseMove(viewport, wb);
  QTest::mouseRelease(viewport, Qt::LeftButton, Qt::NoModifier, wb);
}

}  // namespace logotest
