// The dialog base: initialisation order and result, the tooltip's auto-pop delay, and the
// placement kept under the template id and restored only where a screen is.
#include <gtest/gtest.h>
#include "support/Patience.h"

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

TEST_F(DialogBaseTest, APlaceOnAScreenThatIsGoneIsNotUsed) {
  config.SaveWindowPlacement(4242, QRect(60000, 60000, 300, 200), 0);
  SampleDialog d(true, true);
  const QRect before = d.geometry();
  d.show();
  EXPECT_NE(d.geometry().topLeft(), QPoint(60000, 60000));
  EXPECT_EQ(d.geometry().size(), before.size());
}

}  // namespace
