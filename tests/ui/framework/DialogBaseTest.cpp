// The dialog base: initialisation order and result, the tooltip's auto-pop delay, and the
// placement kept under the template id and restored only where a screen is.
#include <gtest/gtest.h>
#include "support/Patience.h"
#include "support/TestSupport.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTest>

#include "core/SystemConfig.h"
#include "ui/framework/DialogBase.h"

namespace {

class SampleDialog : public CDialogBase {
 public:
  SampleDialog(bool keepSize, bool initResult) : CDialogBase(4242), m_result(initResult) {
    m_restoreSize = keepSize;
    resize(300, 200);
  }
  int initCalls = 0;

 protected:
  bool OnInitControls() override {
    ++initCalls;
    return m_result;
  }

 private:
  bool m_result;
};

class DialogBaseTest : public ::testing::Test {
 protected:
  void SetUp() override { CDialogBase::SetPlacementStore(&config); }
  void TearDown() override { CDialogBase::SetPlacementStore(nullptr); }
  CSystemConfig config;
};

TEST_F(DialogBaseTest, InitialisesOnceAndReturnsWhatItsControlsSay) {
  SampleDialog d(true, false);
  d.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&d, zvtest::kPatientMs));
  d.hide();
  d.show();
  EXPECT_EQ(d.initCalls, 1);
  EXPECT_FALSE(d.GetInitResult());
  EXPECT_EQ(d.GetToolTip().GetDelayTime(CPPToolTip::TTDT_AUTOPOP), 60000);
}

TEST_F(DialogBaseTest, PlacementComesBackWithOrWithoutItsSize) {
  const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
  const QRect moved(screen.left() + 40, screen.top() + 50, 420, 260);
  {
    SampleDialog d(true, true);
    d.show();
    d.setGeometry(moved);
    d.reject();  // cancelled dialogs are remembered too
  }
  ASSERT_NE(config.FindWindowPlacement(4242), nullptr);
  {
    SampleDialog d(true, true);
    d.show();
    EXPECT_EQ(d.geometry(), moved);
  }
  SampleDialog positionOnly(false, true);
  positionOnly.show();
  EXPECT_EQ(positionOnly.geometry().topLeft(), moved.topLeft());
  EXPECT_EQ(positionOnly.geometry().size(), QSize(300, 200));
}

// A dialog closed maximised opens maximised again, its normal rectangle behind it; one that
// keeps its own size is never maximised by its placement.
TEST_F(DialogBaseTest, AMaximisedDialogComesBackMaximisedOverItsNormalRectangle) {
  const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
  const QRect normal(screen.left() + 40, screen.top() + 50, 420, 260);
  {
    SampleDialog d(true, true);
    d.show();
    d.setGeometry(normal);
    d.showMaximized();
    ASSERT_TRUE(zvtest::WaitUntil([&] { return d.isMaximized(); }));
    d.accept();
  }
  const CWindowPlacement* stored = config.FindWindowPlacement(4242);
  ASSERT_NE(stored, nullptr);
  EXPECT_TRUE(stored->maximized);
  EXPECT_EQ(stored->Rect(), normal);
  {
    SampleDialog d(true, true);
    d.show();
    EXPECT_TRUE(d.isMaximized());
    d.showNormal();
    ASSERT_TRUE(zvtest::WaitUntil([&] { return !d.isMaximized(); }));
    EXPECT_EQ(d.geometry(), normal);
    d.accept();
  }
  EXPECT_FALSE(config.FindWindowPlacement(4242)->maximized);
  config.SaveWindowPlacement(4242, normal, 0, true);
  SampleDialog positionOnly(false, true);
  positionOnly.show();
  EXPECT_FALSE(positionOnly.isMaximized());
  EXPECT_EQ(positionOnly.geometry().topLeft(), normal.topLeft());
}

TEST_F(DialogBaseTest, APlaceOnAScreenThatIsGoneIsNotUsed) {
  config.SaveWindowPlacement(4242, QRect(60000, 60000, 300, 200), 0);
  SampleDialog d(true, true);
  const QRect before = d.geometry();
  d.show();
  EXPECT_NE(d.geometry().topLeft(), QPoint(60000, 60000));
  EXPECT_EQ(d.geometry().size(), before.size());
}

}  // namespace
