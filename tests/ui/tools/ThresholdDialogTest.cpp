// The Data Matrix and linear bar-code threshold dialogs and their line intensity graph: each
// threshold kind read on real images (overlay, graph record, value box), "*Apply Now*"
// pushing into the tool while OK leaves the values in the page, Enter in a box evaluating
// again without closing, refused values, the graph's dragged threshold, the graph dialog's
// life, "New Image", and the pages' "Threshold ..." command.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <memory>

#include "../tracking/ModalDriver.h"
#include "app/DecodeResultTestSupport.h"
#include "cameras/Camera.h"
#include "cameras/CameraKinds.h"
#include "core/AppCore.h"
#include "core/AppLock.h"
#include "core/Settings.h"
#include "inspection/ToolKinds.h"
#include "support/TestSupport.h"
#include "ui/framework/PropertySpinEdit.h"
#include "ui/main/KovCameraView.h"
#include "ui/tools/LineGraphWnd.h"
#include "ui/tools/RheDlgDataMatrixThreshold.h"
#include "ui/tools/RheDlgLineIntensityGraph.h"
#include "ui/tools/RheDlgLinearBarCodeThreshold.h"
#include "ui/tools/RheDlgToolSheet.h"
#include "ui/tools/RheToolPageDataMatrix.h"
#include "ui/tools/RheToolPageLinearBarCode.h"
#include "ui/tools/ToolImageWnd.h"
#include "ui/tools/ToolPage.h"
#include "vision/SymbolRenderer.h"
#include "../camera/CameraTestImages.h"
#include "../tracking/ScreenshotPath.h"
#include "ToolViewFixture.h"

namespace {

constexpr int kDark = 40;
constexpr int kLight = 200;

// Left half dark, right half light: the global threshold lies between them.
std::uint8_t TwoTone(int x, int) { return std::uint8_t(x < 320 ? kDark : kLight); }

// A 640 x 480 frame with one symbol (Data Matrix unless another libzint symbology).
cv::Mat SymbolFrame(int symbology, const char* text, double unevenLight = 0.0) {
  zvtest::SymbolRenderOptions options;
  options.symbology = symbology;
  options.text = text;
  options.moduleSize = symbology == 71 ? 6 : 3;
  options.heightScale = symbology == 71 ? 1.0 : 0.5;
  options.unevenLight = unevenLight;
  options.noiseSigma = 3;
  zvtest::RenderedSymbol symbol;
  EXPECT_TRUE(zvtest::RenderSymbol(options, symbol)) << symbol.error;
  return symbol.frame;
}

class ThresholdDialogTest : public ToolViewFixture {
 protected:
  void SetUp() override {
    ToolViewFixture::SetUp();
    auto* cam = AddCamera(1);
    cam->tools.push_back(std::make_unique<CDataMatrixTool>(1, QStringLiteral("DM1"), app.GetSettings()));
    cam->tools.push_back(std::make_unique<CLinearTool>(1, QStringLiteral("LIN1"), app.GetSettings()));
    OpenView();
    camera = cam;
    zvtest::GiveCameraImage(*camera, TwoTone);
    dm = static_cast<CDataMatrixTool*>(camera->tools[0].get());
    linear = static_cast<CLinearTool*>(camera->tools[1].get());
    dmPage = std::make_unique<RheToolPageDataMatrix>(view.get(), *dm);
    dmPage->LoadFromTool(*dm);
    dmSheet = std::make_unique<RheDlgToolSheet>(36000, dm, dmPage.get());
  }
  void TearDown() override {
    dmSheet.reset();
    dmPage.reset();
    ToolViewFixture::TearDown();
  }

  void GiveFrame(const cv::Mat& frame) {
    zvtest::GiveCameraImage(*camera, [&](int x, int y) { return frame.at<std::uint8_t>(y, x); });
  }
  static void Choose(CThresholdDialog& d, int kind) {
    d.GetKindRadio(kind)->click();
  }
  static void Type(CThresholdDialog& d, const QString& text) { d.GetValueBox()->SetText(text); }
  static int OverlayPixel(CThresholdDialog& d, int x, int y) {
    const auto& overlays = d.GetImageWnd().GetOverlays();
    if (overlays.empty() || overlays[0]->bitmap.isNull()) return -1;
    return qGray(overlays[0]->bitmap.pixel(x, y));
  }
  // Shows the dialog without a nested loop and waits for it to be on the screen.
  static void Show(QWidget& d) {
    d.resize(760, 640);
    d.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&d, zvtest::kPatientMs));
  }

  CDataMatrixTool* dm = nullptr;
  CLinearTool* linear = nullptr;
  std::unique_ptr<RheToolPageDataMatrix> dmPage;
  std::unique_ptr<RheDlgToolSheet> dmSheet;
};

TEST(ThresholdDialogRules, RadioOfTheStoredKind) {
  const struct {
    int kind, id;
  } cases[] = {{0, 1059}, {1, 1057}, {2, 1058}, {3, 1059}, {-1, 1059}, {255, 1059}};
  for (const auto& c : cases) EXPECT_EQ(CThresholdDialog::KindRadioId(c.kind), c.id) << c.kind;
}

TEST(ThresholdDialogRules, BoxReadingAndArrowSteps) {
  const struct {
    const char* text;
    bool ok;
    int value;
  } reads[] = {{"128", true, 128}, {"  42 ", true, 42}, {"-5", true, -5}, {"+7", true, 7},
               {"300", true, 300}, {"", false, 0},    {"12a", false, 0}, {"abc", false, 0}, {"-", false, 0}};
  for (const auto& r : reads) {
    int value = 0;
    EXPECT_EQ(CThresholdDialog::ReadBoxInt(QString::fromLatin1(r.text), value), r.ok) << r.text;
    if (r.ok) { EXPECT_EQ(value, r.value) << r.text; }
  }
  const struct {
    const char* text;
    int delta, low, high, expected;
  } steps[] = {{"254", 1, 0, 255, 255}, {"255", 1, 0, 255, 255}, {"0", -1, 0, 255, 0},   {"x", 1, 0, 255, 1},
               {"300", -1, 0, 255, 255}, {"1", -1, 1, 50, 1},    {"50", 1, 1, 50, 50},  {"-9", 1, 1, 50, 1}};
  for (const auto& s : steps)
    EXPECT_EQ(CThresholdDialog::StepValue(QString::fromLatin1(s.text), s.delta, s.low, s.high), s.expected)
        << s.text << " " << s.delta;
}

TEST_F(ThresholdDialogTest, EachKindReadOnTheImage) {
  const struct {
    int kind;
    const char* typed;
    int darkPixel, lightPixel;  // the overlay at the dark and at the light half
    bool show, draggable;
    int graphValue;  // -1: not checked
    const char* box;
    bool boxEnabled;
  } cases[] = {
      {0, "100", 0, 255, true, true, 100, "100", true},
      {0, "0", 255, 255, true, true, 0, "0", true},
      {0, "255", 0, 0, true, true, 255, "255", true},
      {0, "300", 0, 0, true, true, 255, "300", true},  // evaluated limited to 255
      {1, "77", 0, 255, true, false, 120, "120", false},
      // Flat ground stays light; the box shows the library's mean.
      {2, "77", 255, 255, false, false, -1, "120", false},
  };
  for (const auto& c : cases) {
    RheDlgDataMatrixThreshold d(dmPage.get(), camera->GetCurrentImage());
    Show(d);
    Choose(d, 0);
    Type(d, QString::fromLatin1(c.typed));
    Choose(d, c.kind);
    d.Evaluate();
    SCOPED_TRACE(testing::Message() << "kind " << c.kind << " typed " << c.typed);
    ASSERT_EQ(d.GetImageWnd().GetOverlays().size(), 1u);
    EXPECT_EQ(OverlayPixel(d, 100, 240), c.darkPixel);
    EXPECT_EQ(OverlayPixel(d, 500, 240), c.lightPixel);
    EXPECT_EQ(d.GetGraphThreshold().show, c.show);
    EXPECT_EQ(d.GetGraphThreshold().draggable, c.draggable);
    if (c.graphValue >= 0) { EXPECT_EQ(d.GetGraphThreshold().value, c.graphValue); }
    EXPECT_EQ(d.GetValueBox()->GetText(), QString::fromLatin1(c.box));
    EXPECT_EQ(d.GetValueBox()->isEnabled(), c.boxEnabled);
    d.reject();
  }
}

TEST_F(ThresholdDialogTest, FixedValueDestroysTheReadOfARealSymbol) {
  GiveFrame(SymbolFrame(71, "ABC12345"));
  RheDlgDataMatrixThreshold d(dmPage.get(), camera->GetCurrentImage());
  Show(d);
  Choose(d, 1);
  const int found = d.GetGraphThreshold().value;
  EXPECT_GT(found, 60);
  EXPECT_LT(found, 190);
  // Fixed at 255: everything dark; at the found value both ink and paper remain.
  Choose(d, 0);
  Type(d, QStringLiteral("255"));
  d.Evaluate();
  const QImage all = d.GetImageWnd().GetOverlays()[0]->bitmap;
  EXPECT_EQ(all.convertToFormat(QImage::Format_Grayscale8).pixelColor(320, 240), QColor(0, 0, 0));
  Type(d, QString::number(found));
  d.Evaluate();
  const QImage split = d.GetImageWnd().GetOverlays()[0]->bitmap;
  int dark = 0, light = 0;
  for (int y = 0; y < split.height(); y += 4)
    for (int x = 0; x < split.width(); x += 4) (qGray(split.pixel(x, y)) ? light : dark)++;
  EXPECT_GT(dark, 100);
  EXPECT_GT(light, 100);
}

TEST_F(ThresholdDialogTest, ApplyNowPushesIntoTheToolOkOnlyIntoThePage) {
  dm->thresholdType = 1;
  dm->threshold = 128;
  dmPage->LoadFromTool(*dm);
  RheDlgDataMatrixThreshold d(dmPage.get(), camera->GetCurrentImage());
  Show(d);
  EXPECT_TRUE(d.GetKindRadio(1)->isChecked());
  Choose(d, 0);
  Type(d, QStringLiteral("0"));
  d.GetApplyNowButton()->click();
  EXPECT_EQ(dm->thresholdType, 0);
  EXPECT_EQ(dm->threshold, 0);
  EXPECT_EQ(dmPage->ThresholdLabel()->text(), QStringLiteral("Fixed: 0"));
  EXPECT_TRUE(d.isVisible());

  Type(d, QStringLiteral("77"));
  d.GetOkButton()->setFocus();
  d.GetOkButton()->click();
  EXPECT_EQ(d.result(), QDialog::Accepted);
  EXPECT_FALSE(d.isVisible());
  EXPECT_EQ(dmPage->m_threshold, 77);
  EXPECT_EQ(dmPage->ThresholdLabel()->text(), QStringLiteral("Fixed: 77"));
  EXPECT_EQ(dm->threshold, 0) << "OK leaves the value in the page";
}

TEST_F(ThresholdDialogTest, AdaptiveGlobalStoresTheFoundThreshold) {
  RheDlgDataMatrixThreshold d(dmPage.get(), camera->GetCurrentImage());
  Show(d);
  Choose(d, 1);
  ASSERT_TRUE(d.Apply(false));
  EXPECT_EQ(dmPage->m_thresholdType, 1);
  EXPECT_EQ(dmPage->m_threshold, 120);
  EXPECT_EQ(dmPage->ThresholdLabel()->text(), QStringLiteral("Adaptive Global"));
}

TEST_F(ThresholdDialogTest, EnterInTheValueBoxEvaluatesWithoutClosing) {
  dmPage->m_thresholdType = 0;
  dmPage->m_threshold = 50;
  RheDlgDataMatrixThreshold d(dmPage.get(), camera->GetCurrentImage());
  Show(d);
  d.activateWindow();
  d.GetValueBox()->setFocus();
  ASSERT_TRUE(zvtest::WaitUntil([&] { return d.GetValueBox()->hasFocus(); }));
  Type(d, QStringLiteral("140"));
  QTest::keyClick(d.GetValueBox(), Qt::Key_Return);
  EXPECT_TRUE(d.isVisible());
  EXPECT_EQ(d.GetGraphThreshold().value, 140);
  EXPECT_EQ(dmPage->m_threshold, 50) << "the page is not written";
  EXPECT_EQ(OverlayPixel(d, 500, 240), 255);

  // Out of range in the box: Enter shows the range message and keeps the dialog.
  Type(d, QStringLiteral("256"));
  QTest::keyClick(d.GetValueBox(), Qt::Key_Return);
  EXPECT_TRUE(d.isVisible());
  ASSERT_EQ(boxes.Count(), 1);
  EXPECT_EQ(boxes.Texts().back(), QStringLiteral("Please enter an integer between 0 and 255."));

  // Enter elsewhere applies and closes.
  Type(d, QStringLiteral("140"));
  d.GetKindRadio(0)->setFocus();
  ASSERT_TRUE(zvtest::WaitUntil([&] { return d.GetKindRadio(0)->hasFocus(); }));
  QTest::keyClick(d.GetKindRadio(0), Qt::Key_Return);
  EXPECT_FALSE(d.isVisible());
  EXPECT_EQ(dmPage->m_threshold, 140);
}

TEST_F(ThresholdDialogTest, RefusedValuesLeaveThePageAlone) {
  const struct {
    const char* text;
    const char* message;
  } cases[] = {{"256", "Please enter an integer between 0 and 255."},
               {"-1", "Please enter an integer between 0 and 255."},
               {"abc", "Please enter an integer."},
               {"", "Please enter an integer."}};
  dmPage->m_thresholdType = 0;
  dmPage->m_threshold = 60;
  for (const auto& c : cases) {
    RheDlgDataMatrixThreshold d(dmPage.get(), camera->GetCurrentImage());
    Show(d);
    Type(d, QString::fromLatin1(c.text));
    const int shown = boxes.Count();
    EXPECT_FALSE(d.Apply(true)) << c.text;
    ASSERT_EQ(boxes.Count(), shown + 1) << c.text;
    EXPECT_EQ(boxes.Texts().back(), QString::fromLatin1(c.message)) << c.text;
    EXPECT_EQ(dmPage->m_threshold, 60);
    d.reject();
  }
  EXPECT_EQ(dm->threshold, 128) << "the tool untouched";
}

TEST_F(ThresholdDialogTest, GraphDragSendsClampedValues) {
  dmPage->m_thresholdType = 0;
  dmPage->m_threshold = 100;
  RheDlgDataMatrixThreshold d(dmPage.get(), camera->GetCurrentImage());
  Show(d);
  CToolImageWnd& wnd = d.GetImageWnd();
  wnd.m_hasLine = true;
  wnd.m_lineStart = QPoint(200, 240);
  wnd.m_lineEnd = QPoint(440, 240);
  d.OnLineDrawn(wnd.m_lineStart, wnd.m_lineEnd);
  d.GetGraphButton()->click();
  RheDlgLineIntensityGraph* graph = d.GetGraphDialog();
  ASSERT_NE(graph, nullptr);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(graph, zvtest::kPatientMs));
  CLineGraphWnd* g = graph->GetGraphWnd();
  g->BuildProfile();
  EXPECT_EQ(g->GetProfile().size(), 241u);
  EXPECT_EQ(g->GetMinimum(), kDark);
  EXPECT_EQ(g->GetMaximum(), kLight);

  const struct {
    int dy;  // where the mouse is released, from the plot's top (-) or bottom (+)
    bool top;
  } drags[] = {{-400, true}, {+400, false}};
  for (const auto& drag : drags) {
    const CLineGraphLayout l = g->CurrentLayout();
    const QPoint marker = g->MarkerTriangle(l).boundingRect().center() + QPoint(4, 0);
    const QPoint to(marker.x(), drag.top ? l.plotTop + drag.dy : l.plotBottom + drag.dy);
    QMouseEvent press(QEvent::MouseButtonPress, marker, g->mapToGlobal(marker), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(g, &press);
    ASSERT_TRUE(g->IsDragging());
    QMouseEvent move(QEvent::MouseMove, to, g->mapToGlobal(to), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(g, &move);
    QMouseEvent release(QEvent::MouseButtonRelease, to, g->mapToGlobal(to), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(g, &release);
    const int expected = drag.top ? l.yTop : l.yBottom;
    EXPECT_GE(expected, 0);
    EXPECT_LE(expected, 255);
    EXPECT_EQ(d.GetValueBox()->GetText(), QString::number(expected));
    EXPECT_EQ(d.GetGraphThreshold().value, expected) << "evaluated again with the dragged value";
  }
  d.reject();
}

TEST_F(ThresholdDialogTest, GraphDialogFollowsTheKindAndGoesWithItsOwner) {
  auto d = std::make_unique<RheDlgDataMatrixThreshold>(dmPage.get(), camera->GetCurrentImage());
  Show(*d);
  CToolImageWnd& wnd = d->GetImageWnd();
  wnd.m_hasLine = true;
  wnd.m_lineStart = QPoint(100, 100);
  wnd.m_lineEnd = QPoint(500, 100);
  d->GetGraphButton()->click();
  QPointer<RheDlgLineIntensityGraph> graph = d->GetGraphDialog();
  ASSERT_TRUE(graph);
  d->GetGraphButton()->click();
  EXPECT_EQ(d->GetGraphDialog(), graph.data()) << "one graph per dialog";

  const struct {
    int kind;
    bool threshold;
  } kinds[] = {{2, false}, {0, true}, {1, true}};
  for (const auto& k : kinds) {
    Choose(*d, k.kind);
    graph->GetGraphWnd()->BuildProfile();
    const QString text = graph->GetGraphWnd()->Describe();
    EXPECT_TRUE(text.startsWith(QStringLiteral("401 points, intensity 40 to 200"))) << text.toStdString();
    EXPECT_EQ(text.contains(QStringLiteral("threshold")), k.threshold) << text.toStdString();
    EXPECT_EQ(d->GetGraphThreshold().draggable, k.kind == 0);
  }

  // Closed by the user: the owner forgets it and can open a new one.
  graph->close();
  ASSERT_TRUE(zvtest::WaitUntil([&] { return graph.isNull(); }));
  EXPECT_EQ(d->GetGraphDialog(), nullptr);
  d->GetGraphButton()->click();
  graph = d->GetGraphDialog();
  ASSERT_TRUE(graph);
  // Closing the threshold dialog with the graph open leaves no graph behind.
  d->reject();
  d.reset();
  EXPECT_TRUE(graph.isNull());
  RheDlgDataMatrixThreshold again(dmPage.get(), camera->GetCurrentImage());
  EXPECT_EQ(again.GetGraphDialog(), nullptr);
}

TEST_F(ThresholdDialogTest, NewImageTakesTheCamerasImageOrSaysThereIsNone) {
  RheDlgDataMatrixThreshold d(dmPage.get(), camera->GetCurrentImage());
  Show(d);
  Choose(d, 0);
  Type(d, QStringLiteral("100"));
  d.Evaluate();
  CCameraImage* shown = d.GetImageWnd().GetImage();
  CCameraImage* kept = camera->GetCurrentImage();
  kept->AddRef();
  camera->SetCurrentImage(nullptr);
  d.GetNewImageButton()->click();
  ASSERT_EQ(boxes.Count(), 1);
  EXPECT_EQ(boxes.Texts().back(), QStringLiteral("No image is available"));
  EXPECT_EQ(boxes.Shown_().back().flags & ZV_MB_ICONINFORMATION, unsigned(ZV_MB_ICONINFORMATION));
  EXPECT_EQ(d.GetImageWnd().GetImage(), shown);
  kept->Release();

  // A new picture, light everywhere: it is shown and read at once.
  zvtest::GiveCameraImage(*camera, [](int, int) { return std::uint8_t(kLight); });
  d.GetNewImageButton()->click();
  EXPECT_EQ(d.GetImageWnd().GetImage(), camera->GetCurrentImage());
  EXPECT_EQ(OverlayPixel(d, 100, 240), 255);
  d.reject();
}

TEST_F(ThresholdDialogTest, LinearBlocksComeFromThePageAndGoBackLimited) {
  RheToolPageLinearBarCode page(view.get(), *linear);
  page.LoadFromTool(*linear);
  page.m_threshBlockHorz = 3;
  page.m_threshBlockVert = 12;
  page.m_thresholdType = 2;
  RheDlgToolSheet sheet(36001, linear, &page);
  GiveFrame(SymbolFrame(20, "ZV12345678", 0.4));
  RheDlgLinearBarCodeThreshold d(camera->IsTurnedQuarter(), &page, camera->GetCurrentImage());
  Show(d);
  EXPECT_EQ(d.windowTitle(), QStringLiteral("Linear Bar Code Threshold"));
  EXPECT_EQ(d.GetKindRadio(0)->text(), QStringLiteral("Fixed:"));
  EXPECT_EQ(d.GetHorzBlocksBox()->GetText(), QStringLiteral("3"));
  EXPECT_EQ(d.GetVertBlocksBox()->GetText(), QStringLiteral("12"));
  EXPECT_TRUE(d.GetKindRadio(2)->isChecked());

  // The local reading follows the block counts.
  const QImage fine = d.GetImageWnd().GetOverlays()[0]->bitmap;
  d.GetHorzBlocksBox()->SetText(QStringLiteral("1"));
  d.GetVertBlocksBox()->SetText(QStringLiteral("1"));
  d.Evaluate();
  EXPECT_NE(d.GetImageWnd().GetOverlays()[0]->bitmap, fine);
  // One arrow step beyond the range stays at its end.
  d.GetHorzBlocksBox()->stepBy(-1);
  EXPECT_EQ(d.GetHorzBlocksBox()->GetText(), QStringLiteral("1"));

  const struct {
    const char* horz;
    const char* vert;
    bool ok;
    const char* message;
  } cases[] = {{"51", "8", false, "Please enter an integer between 1 and 50."},
               {"8", "0", false, "Please enter an integer between 1 and 50."},
               {"x", "8", false, "Please enter an integer."},
               {"50", "1", true, nullptr}};
  for (const auto& c : cases) {
    d.GetHorzBlocksBox()->SetText(QString::fromLatin1(c.horz));
    d.GetVertBlocksBox()->SetText(QString::fromLatin1(c.vert));
    const int shown = boxes.Count();
    EXPECT_EQ(d.Apply(true), c.ok) << c.horz << " " << c.vert;
    if (!c.ok) {
      ASSERT_EQ(boxes.Count(), shown + 1);
      EXPECT_EQ(boxes.Texts().back(), QString::fromLatin1(c.message));
      EXPECT_EQ(page.m_threshBlockHorz, 3);
    }
  }
  EXPECT_EQ(page.m_threshBlockHorz, 50);
  EXPECT_EQ(page.m_threshBlockVert, 1);
  EXPECT_EQ(linear->threshBlockHorz, 50) << "*Apply Now* reached the tool";
  EXPECT_EQ(linear->threshBlockVert, 1);
  EXPECT_EQ(linear->thresholdType, 2);
  d.reject();
}

TEST_F(ThresholdDialogTest, ThresholdButtonOfThePages) {
  RheToolPageLinearBarCode linearPage(view.get(), *linear);
  linearPage.LoadFromTool(*linear);
  RheDlgToolSheet linearSheet(36001, linear, &linearPage);
  dmSheet->show();
  linearSheet.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(dmSheet.get(), zvtest::kPatientMs));
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&linearSheet, zvtest::kPatientMs));

  struct Page {
    CToolPage* page;
    QPushButton* button;
    const char* noImage;
    const char* caption;
  } pages[] = {{dmPage.get(), dmPage->ThresholdButton(), "Unable to set DataMatrix threshold.\n\nNo image available.",
                "DataMatrix Threshold"},
               {&linearPage, linearPage.ThresholdButton(), "Unable to set threshold.\n\nNo image available.",
                "Linear Bar Code Threshold"}};
  for (const Page& p : pages) {
    ASSERT_NE(p.button, nullptr);
    EXPECT_EQ(p.button->text(), QStringLiteral("Threshold ..."));
    // With an image the dialog opens modally on it.
    QString opened;
    zvtest::WhenModal<CThresholdDialog>([&](CThresholdDialog& d) {
      opened = d.windowTitle();
      d.reject();
    });
    p.button->click();
    EXPECT_EQ(opened, QString::fromLatin1(p.caption));
  }

  // Without an image: the message, and nothing opens.
  CCameraImage* kept = camera->GetCurrentImage();
  kept->AddRef();
  camera->SetCurrentImage(nullptr);
  for (const Page& p : pages) {
    const int shown = boxes.Count();
    p.button->click();
    ASSERT_EQ(boxes.Count(), shown + 1);
    EXPECT_EQ(boxes.Texts().back(), QString::fromLatin1(p.noImage));
  }
  camera->SetCurrentImage(kept);

  // A decode time-out the page refuses: its message, and nothing opens.
  for (const Page& p : pages) {
    QLineEdit* timeout = p.page->TimeoutEdit();
    ASSERT_NE(timeout, nullptr);
    timeout->setText(QStringLiteral("0"));
    const int shown = boxes.Count();
    bool dialog = false;
    QTimer::singleShot(0, [&] {
      if (auto* d = qobject_cast<CThresholdDialog*>(QApplication::activeModalWidget())) {
        dialog = true;
        d->reject();
      }
    });
    p.button->click();
    zvtest::ProcessEvents();
    EXPECT_FALSE(dialog);
    EXPECT_EQ(boxes.Count(), shown + 1);
    timeout->setText(QStringLiteral("100"));
  }
}

TEST_F(ThresholdDialogTest, Screenshots) {
  GiveFrame(SymbolFrame(71, "ABC12345", 0.3));
  {
    dmPage->m_thresholdType = 1;
    RheDlgDataMatrixThreshold d(dmPage.get(), camera->GetCurrentImage());
    Show(d);
    d.OnZoomCommand(CImageToolDialog::kZoom100Command);
    zvtest::ProcessEvents();
    EXPECT_TRUE(d.grab().toImage().save(zvtest::TrackingShot(QStringLiteral("threshold-datamatrix.png"))));

    CToolImageWnd& wnd = d.GetImageWnd();
    wnd.m_hasLine = true;
    wnd.m_lineStart = QPoint(200, 240);
    wnd.m_lineEnd = QPoint(440, 250);
    d.OnLineDrawn(wnd.m_lineStart, wnd.m_lineEnd);
    Choose(d, 0);
    Type(d, QString::number(d.GetGraphThreshold().value));
    d.Evaluate();
    d.GetGraphButton()->click();
    RheDlgLineIntensityGraph* graph = d.GetGraphDialog();
    ASSERT_NE(graph, nullptr);
    graph->resize(560, 360);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(graph, zvtest::kPatientMs));
    zvtest::ProcessEvents();
    EXPECT_TRUE(graph->grab().toImage().save(zvtest::TrackingShot(QStringLiteral("line-intensity-graph.png"))));
    d.reject();
  }
  GiveFrame(SymbolFrame(20, "ZV12345678", 0.3));
  RheToolPageLinearBarCode page(view.get(), *linear);
  page.LoadFromTool(*linear);
  page.m_thresholdType = 0;
  page.m_threshold = 110;
  RheDlgLinearBarCodeThreshold d(false, &page, camera->GetCurrentImage());
  Show(d);
  zvtest::ProcessEvents();
  EXPECT_TRUE(d.grab().toImage().save(zvtest::TrackingShot(QStringLiteral("threshold-linear.png"))));
  d.reject();
}

}  // namespace
