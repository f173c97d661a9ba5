// Layout anchoring: anchored controls keep their margins to the right and bottom edges
// while the dialog is resized; the size grip sits in the corner and hides when maximised.
#include <gtest/gtest.h>
#include "support/Patience.h"

#include <QDialog>
#include <QPushButton>
#include <QResizeEvent>
#include <QSizeGrip>
#include <QTest>

#include "ui/framework/DialogLayout.h"

namespace {

// A dialog that applies its layout on every resize, as the program's dialogs do.
class AnchoredDialog : public QDialog {
 public:
  AnchoredDialog() : layout(this) {
    resize(300, 200);
    button = new QPushButton(QStringLiteral("OK"), this);
    button->setObjectName(QStringLiteral("ok"));
    button->setGeometry(220, 160, 70, 30);
    list = new QWidget(this);
    list->setGeometry(10, 10, 200, 140);
    // Shown, so that every resize is delivered at once.
    show();
  }
  CDialogLayout layout;
  QPushButton* button;
  QWidget* list;

 protected:
  void resizeEvent(QResizeEvent* e) override {
    QDialog::resizeEvent(e);
    layout.OnSize();
  }
};

TEST(DialogLayout, MovesAndStretchesByTheSizeChangeAndComesBackExactly) {
  AnchoredDialog d;
  d.layout.AnchorRightById(QStringLiteral("ok"), false);
  d.layout.AnchorBottomById(QStringLiteral("ok"), false);
  d.layout.AnchorRight(d.list, true);
  d.layout.AnchorBottom(d.list, true);
  d.resize(350, 260);
  EXPECT_EQ(d.button->geometry(), QRect(270, 220, 70, 30));
  EXPECT_EQ(d.list->geometry(), QRect(10, 10, 250, 200));
  d.resize(300, 200);
  EXPECT_EQ(d.button->geometry(), QRect(220, 160, 70, 30));
  EXPECT_EQ(d.list->geometry(), QRect(10, 10, 200, 140));
}

TEST(DialogLayout, CornerAnchorStretchesLikeTwoStretchingAnchors) {
  AnchoredDialog d;
  d.layout.AnchorBottomRight(d.list);
  d.resize(330, 230);
  EXPECT_EQ(d.list->geometry(), QRect(10, 10, 230, 170));
}

TEST(DialogLayout, RemovedAnchorsAreMeasuredAgainWhenAdded) {
  AnchoredDialog d;
  d.layout.AnchorRight(d.button, false);
  d.resize(400, 200);
  EXPECT_EQ(d.button->x(), 320);
  d.layout.RemoveControl(d.button);
  EXPECT_EQ(d.layout.GetAnchorCount(), 0u);
  d.button->move(100, 160);  // margin to the right edge now 230
  d.layout.AnchorRight(d.button, false);
  d.resize(450, 200);
  EXPECT_EQ(d.button->x(), 150);
}

TEST(DialogLayout, GripSitsInTheCornerAndHidesWhileMaximised) {
  AnchoredDialog d;
  ASSERT_EQ(d.layout.CreateGripper(), 0);
  d.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&d, zvtest::kPatientMs));
  QSizeGrip* grip = d.layout.GetGripper()->GetWidget();
  ASSERT_NE(grip, nullptr);
  d.resize(320, 240);
  EXPECT_EQ(grip->geometry().bottomRight(), d.rect().bottomRight());
  EXPECT_TRUE(grip->isVisible());
  d.setWindowState(Qt::WindowMaximized);
  d.layout.OnSize();
  EXPECT_FALSE(grip->isVisible());
  d.setWindowState(Qt::WindowNoState);
  d.layout.OnSize();
  EXPECT_TRUE(grip->isVisible());
}

}  // namespace
