// The logo train and decode dialogs. Train: a rectangle narrower or lower than 5 pixels is
// refused with its size and drawing starts again, an accepted one asks for the label;
// "Train" wants a rectangle and a label (blanks count as one); "New Image" takes the
// camera's image and keeps the rectangle. Decode: every logo of the picture listed with
// its label and score and framed in the pass or fail colour against the minimum score
// (70.0 passes a minimum of 70, 69.9 fails it); the selected row's frame blinks two pixels
// wide in RGB(255, 51, 204) at each timer step; the search rectangle limits the reading;
// without an image nothing is read. Screenshots of both dialogs.
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "LogoFixture.h"
#include "ui/framework/SftTree.h"
#include "ui/framework/SftTableView.h"
#include "ui/tools/RheDlgLogoDecode.h"
#include "ui/tools/RheDlgLogoTrain.h"
#include "ui/tracking/ScreenshotPath.h"
#include "vision/CameraImage.h"

namespace {

using logotest::DrawRectangle;
using logotest::LogoRect;

class LogoTrain : public logotest::LogoFixture {
 protected:
  void SetUp() override {
    LogoFixture::SetUp();
    MakePage();
  }
  // A shown training dialog on the camera's current image, at 100 %.
  std::unique_ptr<RheDlgLogoTrain> Open() {
    CCameraImage* image = camera->GetCurrentImage();
    image->AddRef();
    auto d = std::make_unique<RheDlgLogoTrain>(page.get(), image);
    d->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(d.get(), zvtest::kPatientMs));
    d->resize(900, 760);
    d->ApplyZoom(1.0);
    zvtest::ProcessEvents();
    return d;
  }
};

TEST_F(LogoTrain, RectangleNarrowerOrLowerThanFivePixelsIsRefused) {
  const struct {
    QPoint a, b;
    bool accepted;
    int width, height;
  } cases[] = {
      {{100, 100}, {104, 140}, false, 4, 40},
      {{140, 140}, {100, 136}, false, 40, 4},   // drawn from the right and below
      {{100, 100}, {101, 101}, false, 1, 1},
      {{100, 100}, {105, 105}, true, 5, 5},
      {{128, 112}, {80, 80}, true, 48, 32},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
    auto d = Open();
    EXPECT_FALSE(d->GetLabelBox()->isVisible());
    EXPECT_TRUE(d->GetDrawText()->isVisible());
    const int before = boxes.Count();
    DrawRectangle(d->GetImageWnd(), c.a, c.b);
    if (c.accepted) {
      EXPECT_EQ(boxes.Count(), before);
      EXPECT_TRUE(d->GetRectangle().drawn);
      EXPECT_EQ(d->GetRectangle().rect.Width(), c.width);
      EXPECT_EQ(d->GetRectangle().rect.Height(), c.height);
      EXPECT_FALSE(d->GetDrawText()->isVisible());
      EXPECT_TRUE(d->GetLabelText()->isVisible());
      EXPECT_TRUE(d->GetLabelBox()->isVisible());
      EXPECT_TRUE(d->GetLabelBox()->hasFocus());
    } else {
      ASSERT_EQ(boxes.Count(), before + 1);
      EXPECT_EQ(boxes.Texts().back(), QStringLiteral("Invalid rectangle.  Width=%1, Height=%2\n\nBoth the width and "
                                                     "height of the rectangle must be greater then 4.\n\nPlease "
                                                     "respecify the rectangle.")
                                          .arg(c.width)
                                          .arg(c.height));
      EXPECT_EQ(boxes.Shown_().back().flags & 0xF0, unsigned(ZV_MB_ICONWARNING));
      // Drawing starts again at once.
      EXPECT_FALSE(d->GetRectangle().drawn);
      EXPECT_TRUE(d->GetRectangle().on);
      EXPECT_EQ(d->GetImageWnd().GetRectanglePhase(), 0);
      EXPECT_FALSE(d->GetLabelBox()->isVisible());
      // ... and a good rectangle is then taken.
      DrawRectangle(d->GetImageWnd(), QPoint(80, 80), QPoint(128, 112));
      EXPECT_TRUE(d->GetRectangle().drawn);
      EXPECT_TRUE(d->GetLabelBox()->isVisible());
    }
    d->reject();
  }
}

TEST_F(LogoTrain, TrainWantsARectangleAndALabel) {
  auto d = Open();
  d->GetTrainButton()->click();
  ASSERT_EQ(boxes.Count(), 1);
  EXPECT_EQ(boxes.Texts().back(), QStringLiteral("Please draw a rectangle around the logo."));
  EXPECT_TRUE(d->isVisible());

  DrawRectangle(d->GetImageWnd(), QPoint(80, 80), QPoint(128, 112));
  d->GetTrainButton()->click();
  ASSERT_EQ(boxes.Count(), 2);
  EXPECT_EQ(boxes.Texts().back(), QStringLiteral("Please enter a label for the logo."));
  EXPECT_TRUE(d->isVisible());
  EXPECT_TRUE(d->GetLabelBox()->hasFocus());

  // Only an empty label is refused: blanks are a label. Enter trains too.
  QTest::keyClicks(d->GetLabelBox(), QStringLiteral("  "));
  QTest::keyClick(d->GetLabelBox(), Qt::Key_Return);
  EXPECT_EQ(boxes.Count(), 2);
  EXPECT_EQ(d->result(), int(QDialog::Accepted));
  EXPECT_FALSE(d->isVisible());
  EXPECT_EQ(d->GetLabel(), QStringLiteral("  "));
  EXPECT_EQ(d->GetRectangle().rect, LogoRect(0));
}

TEST_F(LogoTrain, NewImageKeepsTheRectangle) {
  auto d = Open();
  DrawRectangle(d->GetImageWnd(), QPoint(80, 80), QPoint(128, 112));
  CCameraImage* first = d->GetImage();
  zvtest::GiveCameraImage(*camera, logotest::Picture);
  d->GetNewImageButton()->click();
  EXPECT_NE(d->GetImage(), first);
  EXPECT_EQ(d->GetImage(), camera->GetCurrentImage());
  EXPECT_TRUE(d->GetRectangle().drawn);
  EXPECT_EQ(d->GetRectangle().rect, LogoRect(0));

  camera->SetCurrentImage(nullptr);
  d->GetNewImageButton()->click();
  ASSERT_EQ(boxes.Count(), 1);
  EXPECT_EQ(boxes.Texts().back(), QStringLiteral("No image is available"));
  EXPECT_EQ(boxes.Shown_().back().flags & 0xF0, unsigned(ZV_MB_ICONINFORMATION));
  EXPECT_NE(d->GetImage(), nullptr);
  d->reject();
}

TEST_F(LogoTrain, Screenshot) {
  auto d = Open();
  DrawRectangle(d->GetImageWnd(), QPoint(78, 78), QPoint(130, 114));
  QTest::keyClicks(d->GetLabelBox(), QStringLiteral("Ring"));
  zvtest::ProcessEvents();
  EXPECT_TRUE(d->grab().save(zvtest::TrackingShot(QStringLiteral("logo-train.png"))));
  d->reject();
}

TEST(LogoDecodeColours, ScoreAgainstTheMinimumAndTheBlinkingSelection) {
  const QColor pass(0, 204, 0), fail(255, 0, 0), pink(255, 51, 204);
  EXPECT_EQ(RheDlgLogoDecode::kPassColour, pass);
  EXPECT_EQ(RheDlgLogoDecode::kFailColour, fail);
  EXPECT_EQ(RheDlgLogoDecode::kSelectedColour, pink);
  CToolImageWnd window;
  std::vector<CLogoResult> results;
  const double scores[] = {70.0, 69.9, 100.0, 0.0, 70.05};
  for (double score : scores) {
    CLogoResult r;
    r.score = score;
    window.AddOverlay();
    r.overlay = int(window.GetOverlays().size()) - 1;
    results.push_back(r);
  }
  const struct {
    int selected;
    bool blink;
    QColor colours[5];
    int widths[5];
  } cases[] = {
      {0, false, {pass, fail, pass, fail, pass}, {1, 1, 1, 1, 1}},
      {2, true, {pass, fail, pink, fail, pass}, {1, 1, 2, 1, 1}},
      {1, true, {pass, pink, pass, fail, pass}, {1, 2, 1, 1, 1}},
      {1, false, {pass, fail, pass, fail, pass}, {1, 1, 1, 1, 1}},
      {-1, true, {pass, fail, pass, fail, pass}, {1, 1, 1, 1, 1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "selected " << c.selected << " blink " << c.blink);
    RheDlgLogoDecode::RecolourResults(window, results, c.selected, c.blink, 70);
    for (int i = 0; i < 5; ++i) {
      const CImageOverlay& o = *window.GetOverlays()[size_t(i)];
      EXPECT_EQ(o.frameColour, c.colours[i]) << i;
      EXPECT_EQ(o.frameWidth, c.widths[i]) << i;
      EXPECT_EQ(o.showRectangle, 1) << i;
    }
  }
}

class LogoDecode : public logotest::LogoFixture {
 protected:
  void SetUp() override {
    LogoFixture::SetUp();
    WriteFont({QStringLiteral("Ring")});
    MakePage();
  }
  // The page's decode dialog, opened with its button, once it has read the logos expected
  // (none without an image).
  RheDlgLogoDecode* Open(size_t expected = 3) {
    page->DecodeButton()->click();
    RheDlgLogoDecode* d = page->GetDecodeDialog();
    EXPECT_NE(d, nullptr);
    if (d) {
      EXPECT_TRUE(QTest::qWaitForWindowExposed(d, zvtest::kPatientMs));
      ReadAgainUntil(*d, expected);
    }
    return d;
  }
  static QStringList Rows(RheDlgLogoDecode& d) {
    QStringList rows;
    for (int r = 0; r < d.GetGrid()->GetItemCount(); ++r)
      rows << d.GetGrid()->GetCellText(r, 0) + QLatin1Char(' ') + d.GetGrid()->GetCellText(r, 1);
    return rows;
  }
  static const CImageOverlay& FrameOf(RheDlgLogoDecode& d, int result) {
    return *d.GetImageWnd().GetOverlays()[size_t(d.GetResults()[size_t(result)].overlay)];
  }
};

TEST_F(LogoDecode, ListsAndFramesEveryLogo) {
  RheDlgLogoDecode* d = Open();
  ASSERT_NE(d, nullptr);
  const auto& results = d->GetResults();
  ASSERT_EQ(results.size(), 3u) << Rows(*d).join(QLatin1Char('|')).toStdString();
  // In reading order: the upper row left to right, then the noisy copy.
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(results[size_t(i)].rect, LogoRect(i)) << i;
    EXPECT_EQ(results[size_t(i)].label, QStringLiteral("Ring"));
    EXPECT_EQ(d->GetGrid()->GetCellText(i, 0), QStringLiteral("Ring"));
    EXPECT_EQ(d->GetGrid()->GetCellText(i, 1), QString::asprintf("%.1f", results[size_t(i)].score));
    EXPECT_EQ(FrameOf(*d, i).rectangle, LogoRect(i));
  }
  EXPECT_GT(results[0].score, 99.0);
  EXPECT_LT(results[2].score, 99.0);
  EXPECT_EQ(d->GetGrid()->GetSelection(), 0);
  EXPECT_EQ(d->GetSelected(), 0);
  EXPECT_TRUE(d->GetTimeText()->text().startsWith(QStringLiteral("Time to decode: ")));
  EXPECT_TRUE(d->GetTimeText()->text().endsWith(QStringLiteral(" ms.")));
  EXPECT_TRUE(d->IsBlinkTimerRunning());

  // The page's button raises the open dialog instead of making a second one.
  page->DecodeButton()->click();
  EXPECT_EQ(page->GetDecodeDialog(), d);
  EXPECT_EQ(page->findChildren<RheDlgLogoDecode*>().size(), 1);

  // Closed, it goes, and the page's pointer with it.
  d->close();
  EXPECT_TRUE(zvtest::WaitUntil([this] {
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return page->GetDecodeDialog() == nullptr && page->findChildren<RheDlgLogoDecode*>().isEmpty();
  }));
}

TEST_F(LogoDecode, SelectedRowBlinksAtEachTimerStep) {
  RheDlgLogoDecode* d = Open();
  ASSERT_NE(d, nullptr);
  ASSERT_EQ(d->GetResults().size(), 3u);
  // The operator picks the third row with the keyboard.
  d->GetGrid()->GetView()->setFocus();
  QTest::keyClick(d->GetGrid()->GetView(), Qt::Key_Down);
  QTest::keyClick(d->GetGrid()->GetView(), Qt::Key_Down);
  ASSERT_EQ(d->GetSelected(), 2);
  const QColor third = RheDlgLogoDecode::ScoreColour(d->GetResults()[2].score, page->m_minScore);
  for (int step = 0; step < 4; ++step) {
    d->OnTimer(RheDlgLogoDecode::kBlinkTimerId);
    const bool on = d->GetBlink();
    EXPECT_EQ(FrameOf(*d, 2).frameColour, on ? RheDlgLogoDecode::kSelectedColour : third) << step;
    EXPECT_EQ(FrameOf(*d, 2).frameWidth, on ? 2 : 1) << step;
    for (int other : {0, 1}) {
      EXPECT_EQ(FrameOf(*d, other).frameColour, RheDlgLogoDecode::kPassColour) << step;
      EXPECT_EQ(FrameOf(*d, other).frameWidth, 1) << step;
    }
  }
  // Another timer leaves the frames alone.
  const bool blink = d->GetBlink();
  d->OnTimer(1);
  EXPECT_EQ(d->GetBlink(), blink);
  d->close();
}

TEST_F(LogoDecode, SearchRectangleLimitsTheReading) {
  logo->searchRectActive = true;
  logo->searchRect = CRect(60, 60, 260, 140);  // around the first copy only
  RheDlgLogoDecode* d = Open(1);
  ASSERT_NE(d, nullptr);
  ASSERT_EQ(d->GetResults().size(), 1u);
  EXPECT_EQ(d->GetResults()[0].rect, LogoRect(0));
  EXPECT_TRUE(d->GetImageWnd().m_showSearchRect);
  EXPECT_EQ(d->GetImageWnd().m_searchRect, logo->searchRect);
  d->close();
}

TEST_F(LogoDecode, WithoutAnImageNothingIsRead) {
  camera->SetCurrentImage(nullptr);
  RheDlgLogoDecode* d = Open(0);
  ASSERT_NE(d, nullptr);
  EXPECT_TRUE(d->GetResults().empty());
  EXPECT_EQ(d->GetGrid()->GetItemCount(), 0);
  EXPECT_TRUE(d->GetTimeText()->text().isEmpty());
  EXPECT_EQ(boxes.Count(), 0);
  // "New Image" says there is none; with one it reads it.
  d->GetNewImageButton()->click();
  ASSERT_EQ(boxes.Count(), 1);
  EXPECT_EQ(boxes.Texts().back(), QStringLiteral("Unable to get new image.\nNo image is available."));
  zvtest::GiveCameraImage(*camera, logotest::Picture);
  d->GetNewImageButton()->click();
  ReadAgainUntil(*d, 3);
  EXPECT_EQ(d->GetResults().size(), 3u);
  d->close();
}

TEST_F(LogoDecode, Screenshot) {
  RheDlgLogoDecode* d = Open();
  ASSERT_NE(d, nullptr);
  d->resize(860, 800);
  d->ApplyZoom(1.0);
  d->GetGrid()->SetSelection(1);
  d->OnSelectionChanged();
  if (!d->GetBlink()) d->OnTimer(RheDlgLogoDecode::kBlinkTimerId);
  zvtest::ProcessEvents();
  EXPECT_TRUE(d->grab().save(zvtest::TrackingShot(QStringLiteral("logo-decode.png"))));
  d->close();
}

}  // namespace
