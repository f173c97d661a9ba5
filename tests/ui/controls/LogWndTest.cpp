// The log window: ring, scrolling, selection, copy and search, driven by key and mouse
// events on an offscreen window.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <thread>

#include "support/TestSupport.h"
#include "ui/controls/LogWnd.h"

using namespace zvtest;

namespace {

constexpr ZvRgb kBlack = ZvRGB(0, 0, 0);
constexpr ZvRgb kWhite = ZvRGB(255, 255, 255);

class LogWndTest : public ::testing::Test {
 protected:
  void SetUp() override {
    wnd.resize(400, 10 * 16 + 40);
    wnd.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&wnd, zvtest::kPatientMs));
  }
  void Fill(int n, const QString& prefix = QStringLiteral("line ")) {
    for (int i = 0; i < n; ++i) wnd.AddLine(prefix + QString::number(i), kBlack, kWhite);
  }
  int ClientHeight() const { return wnd.viewport()->height(); }
  void Key(Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier) { QTest::keyClick(&wnd, key, mods); }
  void Click(int displayRow, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    const int h = wnd.GetLineHeight();
    const int y = displayRow * h - wnd.GetVerticalPosition() + h / 2;
    QTest::mouseClick(wnd.viewport(), Qt::LeftButton, mods, QPoint(10, y));
  }

  ScriptedMessageBox boxes;
  CLogWnd wnd;
};

TEST_F(LogWndTest, RingKeepsTheNewestCapacityLinesWithA64BitCount) {
  EXPECT_EQ(wnd.GetCapacity(), 512);
  Fill(513);
  EXPECT_EQ(wnd.GetCount(), 513u);
  EXPECT_EQ(wnd.GetStoredLines(), 512);
  EXPECT_EQ(wnd.GetLineText(0), QStringLiteral("line 1"));
  EXPECT_EQ(wnd.GetLineText(511), QStringLiteral("line 512"));
  EXPECT_EQ(wnd.GetTotalHeight(), 512 * wnd.GetLineHeight());
}

TEST_F(LogWndTest, SetMaxLinesEmptiesAndIsClampedToAtLeastOne) {
  Fill(5);
  EXPECT_EQ(wnd.SetMaxLines(0), 1);
  EXPECT_EQ(wnd.GetStoredLines(), 0);
  Fill(3);
  EXPECT_EQ(wnd.GetStoredLines(), 1);
  EXPECT_EQ(wnd.GetLineText(0), QStringLiteral("line 2"));
  EXPECT_EQ(wnd.SetMaxLines(-5), 1);
  EXPECT_EQ(wnd.SetMaxLines(3), 3);
}

TEST_F(LogWndTest, FollowsTheNewestLineUntilTheOperatorScrollsAway) {
  Fill(100);
  const int h = wnd.GetLineHeight();
  EXPECT_TRUE(wnd.IsAutoScroll());
  EXPECT_EQ(wnd.GetVerticalPosition(), 100 * h - ClientHeight());
  Key(Qt::Key_Home);
  EXPECT_FALSE(wnd.IsAutoScroll());
  EXPECT_EQ(wnd.GetVerticalPosition(), 0);
  Fill(1, QStringLiteral("new "));
  EXPECT_EQ(wnd.GetVerticalPosition(), 0);
  Key(Qt::Key_End);
  EXPECT_TRUE(wnd.IsAutoScroll());
  Fill(1, QStringLiteral("newer "));
  EXPECT_EQ(wnd.GetVerticalPosition(), 102 * h - ClientHeight());
}

TEST_F(LogWndTest, AFullRingKeepsTheLinesInViewWhileScrolledUp) {
  wnd.SetMaxLines(50);
  Fill(50);
  const int h = wnd.GetLineHeight();
  wnd.verticalScrollBar()->triggerAction(QAbstractSlider::SliderToMinimum);
  wnd.verticalScrollBar()->setValue(20 * h);
  wnd.verticalScrollBar()->triggerAction(QAbstractSlider::SliderNoAction);
  Key(Qt::Key_PageUp);  // turns auto-scroll off: p - page + h
  ASSERT_FALSE(wnd.IsAutoScroll());
  const int top = wnd.FirstVisibleLine();
  const QString topText = wnd.GetLineText(top);
  Fill(3, QStringLiteral("more "));
  EXPECT_EQ(wnd.GetLineText(wnd.FirstVisibleLine()), topText);
}

TEST_F(LogWndTest, ScrollingBackNearTheBottomTurnsFollowingOn) {
  Fill(100);
  Key(Qt::Key_Home);
  ASSERT_FALSE(wnd.IsAutoScroll());
  QScrollBar* v = wnd.verticalScrollBar();
  v->setSliderPosition(v->maximum() - 2 * wnd.GetLineHeight());
  v->triggerAction(QAbstractSlider::SliderMove);
  EXPECT_TRUE(wnd.IsAutoScroll());
  Fill(1, QStringLiteral("after "));
  EXPECT_EQ(v->value(), v->maximum());
}

TEST_F(LogWndTest, CopyPutsSelectedLinesInSelectionOrderWithCrLf) {
  Fill(10);
  Click(7);
  Click(2, Qt::ControlModifier);
  Click(5, Qt::ControlModifier);
  EXPECT_EQ(wnd.GetSelection(), (std::vector<int>{7, 2, 5}));
  Key(Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("line 7\r\nline 2\r\nline 5\r\n"));
  wnd.Clear();
  Key(Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(QApplication::clipboard()->text(), QString());
}

TEST_F(LogWndTest, MouseSelectionRules) {
  Fill(10);
  Click(3);
  EXPECT_EQ(wnd.GetSelection(), std::vector<int>{3});
  EXPECT_FALSE(wnd.IsAutoScroll());
  // A plain click on the selected line leaves nothing selected.
  Click(3);
  EXPECT_TRUE(wnd.GetSelection().empty());
  Click(4);
  Click(7, Qt::ShiftModifier);
  EXPECT_EQ(wnd.GetSelection(), (std::vector<int>{4, 5, 6, 7}));
  // Dragging replaces the whole selection with the range from the anchor.
  const int h = wnd.GetLineHeight();
  QTest::mousePress(wnd.viewport(), Qt::LeftButton, {}, QPoint(10, 1 * h + h / 2));
  QMouseEvent move(QEvent::MouseMove, QPointF(10, 3 * h + h / 2), wnd.viewport()->mapToGlobal(QPointF(10, 3 * h + h / 2)),
                   Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(wnd.viewport(), &move);
  QTest::mouseRelease(wnd.viewport(), Qt::LeftButton, {}, QPoint(10, 3 * h + h / 2));
  EXPECT_EQ(wnd.GetSelection(), (std::vector<int>{1, 2, 3}));
  // A right click clears the selection and follows new lines again.
  QTest::mouseClick(wnd.viewport(), Qt::RightButton, {}, QPoint(10, 5));
  EXPECT_TRUE(wnd.GetSelection().empty());
  EXPECT_TRUE(wnd.IsAutoScroll());
}

TEST_F(LogWndTest, UpAndDownMoveOrExtendTheSelection) {
  Fill(5);
  Key(Qt::Key_Up);  // nothing selected: nothing happens
  EXPECT_TRUE(wnd.GetSelection().empty());
  Click(0);
  Key(Qt::Key_Up);  // the oldest line stays selected
  EXPECT_EQ(wnd.GetSelection(), std::vector<int>{0});
  Key(Qt::Key_Down);
  EXPECT_EQ(wnd.GetSelection(), std::vector<int>{1});
  Key(Qt::Key_Down, Qt::ShiftModifier);
  Key(Qt::Key_Down, Qt::ShiftModifier);
  EXPECT_EQ(wnd.GetSelection(), (std::vector<int>{1, 2, 3}));
  Click(4);
  Key(Qt::Key_Down);  // the newest line: nothing happens
  EXPECT_EQ(wnd.GetSelection(), std::vector<int>{4});
  Key(Qt::Key_A, Qt::ControlModifier);
  EXPECT_EQ(wnd.GetSelection().size(), 5u);
}

TEST_F(LogWndTest, FindHonoursCaseAndF3ContinuesAfterTheMatch) {
  wnd.AddLine(QStringLiteral("Camera 1 connected"), kBlack, kWhite);
  wnd.AddLine(QStringLiteral("read ok"), kBlack, kWhite);
  wnd.AddLine(QStringLiteral("CAMERA 2 connected"), kBlack, kWhite);
  EXPECT_EQ(wnd.Find(QStringLiteral("camera"), true), std::nullopt);
  EXPECT_EQ(boxes.Texts(), QStringList{QStringLiteral("Unable to find the string 'camera'")});
  auto found = wnd.Find(QStringLiteral("camera"), false);
  ASSERT_TRUE(found);
  EXPECT_EQ(*found, QStringLiteral("Camera 1 connected"));
  EXPECT_EQ(wnd.GetSelection(), std::vector<int>{0});
  Key(Qt::Key_F3);
  EXPECT_EQ(wnd.GetSelection(), std::vector<int>{2});
  EXPECT_EQ(wnd.GetLastFoundDisplayPosition(), 2);
  Key(Qt::Key_F3);
  Key(Qt::Key_F3);
  const QString none = QStringLiteral("No additional occurences of string 'camera' found.");
  EXPECT_EQ(boxes.Texts().mid(1), (QStringList{none, none}));
  EXPECT_EQ(boxes.Shown_().back().caption, QStringLiteral("Find Next"));
}

TEST_F(LogWndTest, SearchMessagesWithoutLinesOrText) {
  Key(Qt::Key_F3);
  EXPECT_EQ(boxes.Texts(), QStringList{QStringLiteral("No search string entered.")});
  EXPECT_EQ(wnd.Find(QStringLiteral("x"), true), std::nullopt);
  EXPECT_EQ(boxes.Texts().back(), QStringLiteral("No entries exist to search for string 'x'"));
  EXPECT_EQ(boxes.Shown_().back().caption, QStringLiteral("Find"));
}

TEST_F(LogWndTest, TheFoundPlaceIsForgottenWhenItsLineLeavesTheRing) {
  wnd.SetMaxLines(3);
  Fill(3);
  ASSERT_TRUE(wnd.Find(QStringLiteral("line 0"), true));
  Fill(1, QStringLiteral("x"));  // line 0 is overwritten
  EXPECT_EQ(wnd.GetLastFoundDisplayPosition(), std::nullopt);
  Key(Qt::Key_F3);
  EXPECT_EQ(boxes.Texts().back(), QStringLiteral("No additional occurences of string 'line 0' found."));
  ASSERT_TRUE(wnd.Find(QStringLiteral("line 2"), true));
  wnd.Clear();
  Key(Qt::Key_F3);
  EXPECT_EQ(boxes.Texts().back(), QStringLiteral("No additional occurences of string 'line 2' found."));
}

TEST_F(LogWndTest, FindDialogSearchesOnceAndCloses) {
  Fill(4);
  Key(Qt::Key_F, Qt::ControlModifier);
  QDialog* dialog = wnd.GetFindDialog();
  ASSERT_NE(dialog, nullptr);
  auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("FindWhat"));
  ASSERT_NE(edit, nullptr);
  EXPECT_EQ(edit->maxLength(), 127);
  edit->setText(QStringLiteral("LINE 2"));
  dialog->findChild<QCheckBox*>(QStringLiteral("MatchCase"))->setChecked(false);
  dialog->findChild<QPushButton*>(QStringLiteral("FindNext"))->click();
  EXPECT_EQ(wnd.GetSelection(), std::vector<int>{2});
  EXPECT_TRUE(WaitUntil([&] { return wnd.GetFindDialog() == nullptr; }));
  // The next dialog starts with the last search text.
  Key(Qt::Key_F, Qt::ControlModifier);
  ASSERT_NE(wnd.GetFindDialog(), nullptr);
  EXPECT_EQ(wnd.GetFindDialog()->findChild<QLineEdit*>(QStringLiteral("FindWhat"))->text(), QStringLiteral("LINE 2"));
}

TEST_F(LogWndTest, LinesFromAnotherThreadArriveWhole) {
  wnd.SetMaxLines(1000);
  std::thread writer([this] {
    for (int i = 0; i < 5000; ++i) wnd.AddLine(QStringLiteral("t%1").arg(i), kBlack, kWhite);
  });
  writer.join();
  EXPECT_TRUE(WaitUntil([&] { return wnd.verticalScrollBar()->maximum() == 1000 * wnd.GetLineHeight() - ClientHeight(); }));
  EXPECT_EQ(wnd.GetCount(), 5000u);
  EXPECT_EQ(wnd.GetLineText(0), QStringLiteral("t4000"));
  EXPECT_EQ(wnd.GetLineText(999), QStringLiteral("t4999"));
}

TEST_F(LogWndTest, PaintsTheLineColoursAndTheSelection) {
  wnd.AddLine(QStringLiteral("error"), ZvRGB(255, 255, 255), ZvRGB(200, 0, 0));
  wnd.AddLine(QStringLiteral("plain"), kBlack, kWhite);
  Click(1);
  const QImage shot = wnd.viewport()->grab().toImage();
  const int h = wnd.GetLineHeight();
  EXPECT_EQ(QColor(shot.pixel(300, h / 2)), QColor(200, 0, 0));
  EXPECT_EQ(QColor(shot.pixel(300, h + h / 2)), wnd.palette().color(QPalette::Highlight));
}

}  // namespace
