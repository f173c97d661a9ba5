// The blob parameters dialog on a picture of printed text: dark character-sized blocks on
// a light ground in three lines of eight, a short line of six to the right of the first
// (same rows, too far away to join it) and one lone block. Every limit change evaluates the
// picture again, the grid lists the verdicts in their colours, the result text follows the
// grouper, the boxes refuse what is no number (and the threshold outside 0-255), "*Apply
// Now*" reaches the tool at once while OK leaves the values in the page, the page's button
// opens the dialog or says there is no image.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <memory>

#include "app/DecodeResultTestSupport.h"
#include "cameras/Camera.h"
#include "cameras/CameraKinds.h"
#include "core/AppCore.h"
#include "core/AppLock.h"
#include "inspection/ToolKinds.h"
#include "support/TestSupport.h"
#include "ui/framework/PropertySpinEdit.h"
#include "ui/main/KovCameraView.h"
#include "ui/tools/RheDlgBlobParameters.h"
#include "ui/tools/RheDlgToolSheet.h"
#include "ui/tools/RheToolPageBlob.h"
#include "ui/tools/ToolImageWnd.h"
#include "ui/tracking/ScreenshotPath.h"
#include "ToolViewFixture.h"
#include "../camera/CameraTestImages.h"

namespace {

constexpr int kCharWidth = 10, kCharHeight = 16, kPitch = 16;  // 6 pixels between characters

// Whether (x, y) lies in a character block of a line starting at (left, top) of count blocks.
bool InLine(int x, int y, int left, int top, int count) {
  if (y < top || y >= top + kCharHeight || x < left) return false;
  const int i = (x - left) / kPitch;
  return i < count && (x - left) % kPitch < kCharWidth;
}

std::uint8_t TextPicture(int x, int y) {
  const bool dark = InLine(x, y, 60, 100, 8) || InLine(x, y, 60, 150, 8) || InLine(x, y, 60, 200, 8) ||
                    InLine(x, y, 400, 100, 6) || InLine(x, y, 550, 400, 1);
  return dark ? 30 : 220;
}

class BlobParameters : public ToolViewFixture {
 protected:
  void SetUp() override {
    ToolViewFixture::SetUp();
    camera = AddCamera(1);
    blob = new CBlobTool(1, QStringLiteral("BLOB1"), app.GetSettings());
    blob->thresholdType = 0;
    blob->threshold = 128;
    camera->tools.emplace_back(blob);
    OpenView();
    zvtest::GiveCameraImage(*camera, TextPicture);
    StartDecoding(*camera);
    page = std::make_unique<RheToolPageBlob>(view.get(), *blob);
    page->LoadFromTool(*blob);
  }
  void TearDown() override {
    page.reset();
    ToolViewFixture::TearDown();
  }

  // A shown dialog on the camera's current image.
  std::unique_ptr<RheDlgBlobParameters> Open() {
    CCameraImage* image = camera->GetCurrentImage();
    auto dialog = std::make_unique<RheDlgBlobParameters>(page.get(), image);
    dialog->resize(900, 800);
    dialog->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(dialog.get(), zvtest::kPatientMs));
    return dialog;
  }
  static QStringList Rows(const RheDlgBlobParameters& d) {
    QStringList rows;
    for (int i = 0; i < d.GetResultRowCount(); ++i) rows << d.GetResultRowText(i);
    return rows;
  }
  // The frame colours drawn around the blob whose box starts at (left, top).
  static std::vector<QColor> FramesAt(RheDlgBlobParameters& d, int left, int top) {
    std::vector<QColor> colours;
    for (const auto& o : d.GetImageWnd().GetOverlays())
      if (o->bitmap.isNull() && o->rectangle.left == left && o->rectangle.top == top) colours.push_back(o->frameColour);
    return colours;
  }
  // Types the text into a box and presses Enter there.
  static void Enter(RheDlgBlobParameters& d, CPropertySpinEdit* box, const QString& text) {
    box->setFocus();
    box->SetText(text);
    QTest::keyClick(box, Qt::Key_Return);
  }

  CBlobTool* blob = nullptr;
  std::unique_ptr<RheToolPageBlob> page;
};

TEST_F(BlobParameters, EachLimitChangeEvaluatesThePictureAgain) {
  using L = RheToolPageBlob;
  const struct {
    const char* name;
    int limit;   // -1: the tool's limits as they are
    int value;
    const char* result;
    QStringList rows;
  } cases[] = {
      {"as set", -1, 0, "Result: Pass",
       {"Not enough chars", "Valid line", "Extended Line (ignored)"}},
      {"one character too many", L::MAX_BLOBS_LINE, 7, "Result: Fail",
       {"Not enough chars", "Line has too many characters", "Extended Line (ignored)", "Not enough lines"}},
      {"too few lines", L::MIN_NUM_LINES, 4, "Result: Fail",
       {"Not enough chars", "Valid line", "Extended Line (ignored)", "Not enough lines"}},
      {"one line too many", L::MAX_NUM_LINES, 2, "Result: Fail",
       {"Not enough chars", "Valid line", "Extended Line (ignored)", "Extra Line"}},
      {"characters too wide", L::MAX_BLOB_WIDTH, 9, "Result: Fail", {"Not enough lines"}},
      {"characters too short", L::MIN_BLOB_HEIGHT, 17, "Result: Fail", {"Not enough lines"}},
      {"gaps wider than the spacing", L::MAX_BLOB_SPACING, 5, "Result: Fail", {"Not enough chars", "Not enough lines"}},
      {"lines shorter than the minimum", L::MIN_BLOBS_LINE, 9, "Result: Fail", {"Not enough chars", "Not enough lines"}},
      {"more lines allowed", L::MAX_NUM_LINES, 3, "Result: Pass",
       {"Not enough chars", "Valid line", "Extended Line (ignored)"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    page->LoadFromTool(*blob);
    auto d = Open();
    if (c.limit >= 0) Enter(*d, d->GetLimitBox(c.limit), QString::number(c.value));
    EXPECT_TRUE(d->isVisible()) << "Enter in a limit box evaluates and keeps the dialog open";
    EXPECT_EQ(d->GetResultText()->text(), QString::fromLatin1(c.result));
    EXPECT_EQ(Rows(*d), c.rows);
    d->reject();
  }
  EXPECT_EQ(boxes.Count(), 0);
}

// Limits typed without Enter and then an evaluation started elsewhere (another box's
// arrow): the blob sizes and the line limits of that evaluation come from the same boxes.
TEST_F(BlobParameters, OneEvaluationReadsAllNineLimitsFromTheBoxes) {
  using L = RheToolPageBlob;
  const struct {
    const char* name;
    int limit;
    const char* typed;
    QStringList rows;
  } cases[] = {
      {"blob size typed", L::MAX_BLOB_WIDTH, "9", {"Not enough lines"}},
      {"line limit typed", L::MAX_BLOBS_LINE, "7",
       {"Not enough chars", "Line has too many characters", "Extended Line (ignored)", "Not enough lines"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    page->LoadFromTool(*blob);
    auto d = Open();
    d->GetLimitBox(c.limit)->SetText(QString::fromLatin1(c.typed));
    // Min num lines one up and down again: two evaluations with that limit as it was.
    d->GetLimitBox(L::MIN_NUM_LINES)->stepBy(1);
    d->GetLimitBox(L::MIN_NUM_LINES)->stepBy(-1);
    EXPECT_EQ(d->GetResultText()->text(), QStringLiteral("Result: Fail"));
    EXPECT_EQ(Rows(*d), c.rows);
    d->reject();
  }
  EXPECT_EQ(boxes.Count(), 0);
}

// The dialog's image window takes a reference of its own and gives it back; the one the
// opener holds stays the opener's (the camera's image outlives the dialog).
TEST_F(BlobParameters, TheImageReferenceIsHeldWhileOpenAndGivenBack) {
  CCameraImage* image = camera->GetCurrentImage();
  const int before = image->GetRefCount();
  {
    auto d = Open();
    EXPECT_EQ(image->GetRefCount(), before + 1);
    d->reject();
  }
  EXPECT_EQ(image->GetRefCount(), before);
  // Opened from the page's button alike.
  RheDlgToolSheet sheet(40114, blob, page.get());
  sheet.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet, zvtest::kPatientMs));
  int whileOpen = -1;
  QTimer::singleShot(0, [&] {
    auto* d = qobject_cast<RheDlgBlobParameters*>(QApplication::activeModalWidget());
    if (!d) return;
    whileOpen = image->GetRefCount();
    d->reject();
  });
  page->BlobParametersButton()->click();
  EXPECT_EQ(whileOpen, before + 1);
  EXPECT_EQ(image->GetRefCount(), before);
  sheet.reject();
}

TEST_F(BlobParameters, ArrowsStepWithinTheirClampAndEvaluate) {
  using L = RheToolPageBlob;
  const struct {
    int limit;
    const char* typed;
    int direction;
    int expected;
  } cases[] = {
      {L::MAX_BLOB_SPACING, "3000", +1, 2048},  // typed beyond the arrows' reach
      {L::MAX_BLOB_SPACING, "3000", -1, 2048},
      {L::MIN_BLOB_WIDTH, "1", -1, 1},
      {L::MAX_BLOB_WIDTH, "2048", +1, 2048},
      {L::MAX_BLOBS_LINE, "1000", +1, 1000},
      {L::MIN_BLOBS_LINE, "4", +1, 5},
      {L::MAX_NUM_LINES, "100", +1, 100},
      {L::MIN_NUM_LINES, "0", -1, 1},
      {L::MIN_NUM_LINES, "junk", +1, 1},  // no number reads as 0, one up
  };
  auto d = Open();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    CPropertySpinEdit* box = d->GetLimitBox(c.limit);
    box->SetText(QString::fromLatin1(c.typed));
    box->stepBy(c.direction);
    EXPECT_EQ(box->GetText(), QString::number(c.expected));
    EXPECT_EQ(d->GetLimits()[size_t(c.limit)], c.expected);
  }
  // Typing 3000 into the spacing is taken as it is.
  Enter(*d, d->GetLimitBox(L::MAX_BLOB_SPACING), QStringLiteral("3000"));
  EXPECT_EQ(d->GetLimits()[L::MAX_BLOB_SPACING], 3000);
  EXPECT_EQ(boxes.Count(), 0);
  // A step of the number of lines re-evaluates: four lines wanted, three found.
  d->GetLimitBox(L::MIN_NUM_LINES)->SetText(QStringLiteral("3"));
  d->GetLimitBox(L::MIN_NUM_LINES)->stepBy(1);
  EXPECT_EQ(d->GetResultText()->text(), QStringLiteral("Result: Fail"));
  d->GetLimitBox(L::MIN_NUM_LINES)->stepBy(-1);
  EXPECT_EQ(d->GetResultText()->text(), QStringLiteral("Result: Pass"));
  d->reject();
}

TEST_F(BlobParameters, FramesTakeTheColourOfTheirVerdict) {
  auto d = Open();
  // A character of a valid line, of the ignored line beside it, and the lone one.
  EXPECT_EQ(FramesAt(*d, 60, 100), std::vector<QColor>{RheDlgBlobParameters::kValidLineColour});
  EXPECT_EQ(FramesAt(*d, 400, 100), std::vector<QColor>{RheDlgBlobParameters::kExtendedLineColour});
  EXPECT_EQ(FramesAt(*d, 550, 400), std::vector<QColor>{QColor(35, 233, 233)});
  // The line's frame: its box grown by 2 on every side.
  EXPECT_EQ(FramesAt(*d, 58, 98).size(), 1u);
  EXPECT_EQ(d->GetResultRowColour(0), QColor(35, 233, 233));
  EXPECT_EQ(d->GetResultRowColour(1), RheDlgBlobParameters::kValidLineColour);

  Enter(*d, d->GetLimitBox(RheToolPageBlob::MAX_BLOBS_LINE), QStringLiteral("7"));
  EXPECT_EQ(FramesAt(*d, 60, 100), std::vector<QColor>{QColor(255, 51, 255)});
  EXPECT_EQ(FramesAt(*d, 58, 98), std::vector<QColor>{QColor(255, 51, 255)});
  EXPECT_EQ(d->GetResultRowColour(1), QColor(255, 51, 255));
  EXPECT_EQ(d->GetResultRowText(3), QStringLiteral("Not enough lines"));
  EXPECT_FALSE(d->GetResultRowColour(3).isValid()) << "\"Not enough lines\" has no colour";
  Enter(*d, d->GetLimitBox(RheToolPageBlob::MAX_BLOBS_LINE), QStringLiteral("100"));
  Enter(*d, d->GetLimitBox(RheToolPageBlob::MAX_NUM_LINES), QStringLiteral("2"));
  EXPECT_EQ(FramesAt(*d, 60, 200), std::vector<QColor>{QColor(255, 53, 151)});
  d->reject();
}

TEST_F(BlobParameters, BoxesRefuseWhatIsNoNumberAndTheThresholdOutsideItsRange) {
  const struct {
    bool valueBox;
    const char* text;
    const char* message;  // null: accepted
  } cases[] = {
      {true, "abc", "Please enter an integer."},
      {true, "", "Please enter an integer."},
      {true, "256", "Please enter an integer between 0 and 255."},
      {true, "-1", "Please enter an integer between 0 and 255."},
      {true, " 90 ", nullptr},
      {false, "1.5", "Please enter an integer."},
      {false, "ten", "Please enter an integer."},
      {false, "0", nullptr},  // the limits have no range of their own
      {false, "40000", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    page->LoadFromTool(*blob);
    const auto before = page->m_limits;
    auto d = Open();
    CPropertySpinEdit* box = c.valueBox ? d->GetValueBox() : d->GetLimitBox(RheToolPageBlob::MAX_BLOBS_LINE);
    box->SetText(QString::fromLatin1(c.text));
    const int shown = boxes.Count();
    d->GetApplyNowButton()->click();
    if (c.message) {
      ASSERT_EQ(boxes.Count(), shown + 1);
      EXPECT_EQ(boxes.Texts().back(), QString::fromLatin1(c.message));
      EXPECT_EQ(page->m_limits, before) << "a refused box leaves the page alone";
      d->GetOkButton()->setFocus();
      d->GetOkButton()->click();
      EXPECT_TRUE(d->isVisible()) << "OK stops at the same check";
    } else {
      EXPECT_EQ(boxes.Count(), shown);
      if (!c.valueBox) EXPECT_EQ(page->m_limits[RheToolPageBlob::MAX_BLOBS_LINE], QString(c.text).toInt());
      else EXPECT_EQ(page->m_threshold, 90);
    }
    d->reject();
  }
}

TEST_F(BlobParameters, ApplyNowReachesTheToolAndOkOnlyThePage) {
  {
    auto d = Open();
    d->GetLimitBox(RheToolPageBlob::MAX_BLOBS_LINE)->SetText(QStringLiteral("7"));
    d->GetKindRadio(1)->click();
    d->GetApplyNowButton()->click();
    EXPECT_EQ(blob->maxBlobsLine, 7);
    EXPECT_EQ(blob->thresholdType, 1);
    EXPECT_EQ(page->m_limits[RheToolPageBlob::MAX_BLOBS_LINE], 7);
    EXPECT_EQ(d->GetResultText()->text(), QStringLiteral("Result: Fail"));
    EXPECT_TRUE(d->isVisible());
    d->reject();
  }
  EXPECT_EQ(page->m_limits[RheToolPageBlob::MAX_BLOBS_LINE], 7) << "Cancel keeps what Apply wrote";
  {
    auto d = Open();
    d->GetLimitBox(RheToolPageBlob::MIN_NUM_LINES)->SetText(QStringLiteral("2"));
    d->GetOkButton()->setFocus();
    d->GetOkButton()->click();
    EXPECT_FALSE(d->isVisible());
    EXPECT_EQ(d->result(), QDialog::Accepted);
  }
  EXPECT_EQ(page->m_limits[RheToolPageBlob::MIN_NUM_LINES], 2);
  EXPECT_EQ(blob->minNumLines, 3) << "OK leaves the tool to the sheet's apply";
}

TEST_F(BlobParameters, AdaptiveGlobalShowsTheFoundThresholdAndFixedTheTypedOne) {
  auto d = Open();
  EXPECT_TRUE(d->GetValueBox()->isEnabled());
  EXPECT_TRUE(d->GetGraphThreshold().draggable);
  d->GetKindRadio(1)->click();
  EXPECT_FALSE(d->GetValueBox()->isEnabled());
  const int found = d->GetValueBox()->GetText().toInt();
  EXPECT_GT(found, 30);
  EXPECT_LE(found, 220);
  EXPECT_TRUE(d->GetGraphThreshold().show);
  EXPECT_FALSE(d->GetGraphThreshold().draggable);
  EXPECT_EQ(d->GetResultText()->text(), QStringLiteral("Result: Pass"));
  d->GetKindRadio(2)->click();
  EXPECT_FALSE(d->GetGraphThreshold().show);
  d->GetKindRadio(0)->click();
  // A fixed threshold below the ink makes every pixel light: nothing is found.
  d->GetValueBox()->SetText(QStringLiteral("20"));
  d->GetValueBox()->stepBy(1);
  EXPECT_EQ(d->GetValueBox()->GetText(), QStringLiteral("21"));
  EXPECT_EQ(d->GetResultText()->text(), QStringLiteral("Result: Fail"));
  EXPECT_EQ(Rows(*d), QStringList{QStringLiteral("Not enough lines")});
  d->reject();
}

TEST_F(BlobParameters, MeasureCopiesTheLengthAndLeavesTheLimits) {
  auto d = Open();
  const auto limits = d->GetLimits();
  d->GetMeasureButton()->click();
  EXPECT_TRUE(d->IsMeasureMode());
  d->OnLineDrawn(QPoint(10, 10), QPoint(70, 90));  // 100 pixels
  EXPECT_FALSE(d->IsMeasureMode());
  EXPECT_FALSE(d->GetMeasureButton()->isChecked());
  EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("100"));
  EXPECT_EQ(d->GetLimits(), limits);
  d->reject();
}

TEST_F(BlobParameters, WithoutAnImageTheResultIsEmpty) {
  RheDlgBlobParameters d(page.get(), nullptr);
  d.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&d, zvtest::kPatientMs));
  EXPECT_EQ(d.GetResultText()->text(), QStringLiteral("Result: "));
  EXPECT_EQ(d.GetResultRowCount(), 0);
  EXPECT_FALSE(d.GetGraphThreshold().show);
  d.reject();
}

TEST_F(BlobParameters, PageButtonOpensTheDialogOrSaysThereIsNoImage) {
  RheDlgToolSheet sheet(40114, blob, page.get());
  sheet.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet, zvtest::kPatientMs));
  QString caption;
  QTimer::singleShot(0, [&caption] {
    auto* d = qobject_cast<RheDlgBlobParameters*>(QApplication::activeModalWidget());
    if (!d) return;
    caption = d->windowTitle();
    d->reject();
  });
  page->BlobParametersButton()->click();
  EXPECT_EQ(caption, QStringLiteral("Blob Parameters"));
  EXPECT_EQ(boxes.Count(), 0);

  camera->SetCurrentImage(nullptr);
  page->BlobParametersButton()->click();
  ASSERT_EQ(boxes.Count(), 1);
  EXPECT_EQ(boxes.Texts().back(), QStringLiteral("Unable to set blob parameters.\n\nNo image available."));
  sheet.reject();
}

TEST_F(BlobParameters, Screenshot) {
  auto d = Open();
  d->resize(760, 760);
  d->GetImageWnd().SetZoom(1.0);
  zvtest::ProcessEvents();
  const QImage image = d->grab().toImage();
  ASSERT_FALSE(image.isNull());
  const QString path = zvtest::TrackingShot(QStringLiteral("blob-parameters.png"));
  EXPECT_TRUE(image.save(path)) << path.toStdString();
  d->reject();
}

}  // namespace
