// The combo box with disabled entries: drawn grey, refused by a click in the open list,
// by typing their first letter and, after an arrow key lands on one, put back.
#include <gtest/gtest.h>
#include "support/Patience.h"

#include <QAbstractItemView>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>

#include "ui/framework/DisabledItemComboBox.h"

namespace {

struct Combo {
  Combo() {
    const std::pair<const char*, int> entries[] = {{"Alpha", 1}, {"Bravo", 0}, {"Charlie", 1}, {"Delta", 0}};
    for (const auto& [text, enabled] : entries) {
      combo.addItem(QString::fromLatin1(text));
      combo.setItemData(combo.count() - 1, enabled);
    }
    combo.addItem("Echo");  // no item data: disabled
    combo.setCurrentIndex(0);
    combo.resize(160, 28);
    combo.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&combo, zvtest::kPatientMs));
    combo.activateWindow();
    combo.setFocus();
  }
  // The darkest channel value of an entry as the open list draws it.
  int Darkest(int row) {
    QAbstractItemView* view = combo.view();
    QStyleOptionViewItem option;
    option.initFrom(view);
    option.rect = QRect(0, 0, 120, 24);
    option.widget = view;
    option.state |= QStyle::State_Enabled;
    QImage image(option.rect.size(), QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    view->itemDelegate()->paint(&painter, option, combo.model()->index(row, 0));
    painter.end();
    int darkest = 255;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x) {
        const QRgb p = image.pixel(x, y);
        darkest = std::min({darkest, qRed(p), qGreen(p), qBlue(p)});
      }
    return darkest;
  }
  CDisabledItemComboBox combo;
};

TEST(CDisabledItemComboBox, EnabledIsBitZeroOfTheItemData) {
  Combo c;
  const bool expected[] = {true, false, true, false, false};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(c.combo.IsItemEnabled(i), expected[i]) << i;
  EXPECT_TRUE(c.combo.IsItemEnabled(5));
  c.combo.setItemData(1, 3);
  EXPECT_TRUE(c.combo.IsItemEnabled(1));
}

TEST(CDisabledItemComboBox, DisabledEntriesAndADisabledComboDrawGrey) {
  Combo c;
  EXPECT_LT(c.Darkest(0), 100);
  EXPECT_GE(c.Darkest(1), 110);
  c.combo.setEnabled(false);
  EXPECT_GE(c.Darkest(0), 110);
}

TEST(CDisabledItemComboBox, AClickOnADisabledEntryLeavesTheListOpen) {
  Combo c;
  c.combo.showPopup();
  QAbstractItemView* view = c.combo.view();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(view->window(), zvtest::kPatientMs));
  QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, view->visualRect(c.combo.model()->index(1, 0)).center());
  EXPECT_TRUE(view->isVisible());
  EXPECT_EQ(c.combo.currentIndex(), 0);
  QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, view->visualRect(c.combo.model()->index(2, 0)).center());
  EXPECT_TRUE(QTest::qWaitFor([&] { return !view->isVisible(); }, zvtest::kPatientMs));
  EXPECT_EQ(c.combo.currentIndex(), 2);
}

TEST(CDisabledItemComboBox, TypingTheFirstLetterOfADisabledEntrySelectsNothing) {
  {
    Combo c;
    QSignalSpy changes(&c.combo, &QComboBox::currentIndexChanged);
    QTest::keyClick(&c.combo, Qt::Key_B);
    EXPECT_EQ(c.combo.currentIndex(), 0);
    EXPECT_EQ(changes.count(), 0);
  }
  Combo c;
  QTest::keyClick(&c.combo, Qt::Key_C);
  EXPECT_EQ(c.combo.currentIndex(), 2);
}

TEST(CDisabledItemComboBox, AnArrowKeyOntoADisabledEntryPutsThePreviousOneBack) {
  Combo c;
  QSignalSpy changes(&c.combo, &QComboBox::currentIndexChanged);
  QTest::keyClick(&c.combo, Qt::Key_Down);
  ASSERT_TRUE(QTest::qWaitFor([&] { return changes.count() == 2; }, zvtest::kPatientMs));
  EXPECT_EQ(changes[0][0].toInt(), 1);
  EXPECT_EQ(changes[1][0].toInt(), 0);
  EXPECT_EQ(c.combo.currentText(), "Alpha");
  // The entry put back is the last one the owner or the user chose.
  c.combo.setCurrentIndex(2);
  changes.clear();
  QTest::keyClick(&c.combo, Qt::Key_Up);
  ASSERT_TRUE(QTest::qWaitFor([&] { return changes.count() == 2; }, zvtest::kPatientMs));
  EXPECT_EQ(c.combo.currentIndex(), 2);
}

}  // namespace
