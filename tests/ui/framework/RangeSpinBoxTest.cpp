// The number field that keeps what is typed: digits beyond the maximum and a number below
// the minimum stay as typed (a plain spin box drops the digit or puts the previous value
// back when the focus leaves), the check refuses them with the range message and the focus
// back in the field, and the arrows stay within the range.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include "support/TestSupport.h"
#include "ui/framework/RangeSpinBox.h"

namespace {

TEST(RangeSpinBox, KeepsWhatIsTypedAndRefusesANumberOutsideTheRange) {
  struct Case {
    const char* typed;
    bool accepted;
    int value;
  };
  const Case cases[] = {{"7", true, 7},   {"16", true, 16},  {"0", false, 0},
                        {"20", false, 0}, {"170", false, 0}, {"-3", false, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    zvtest::ScriptedMessageBox boxes;
    QWidget window;
    auto* spin = new CRangeSpinBox(&window);
    auto* next = new QPushButton(QStringLiteral("Assign"), &window);
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(spin);
    layout->addWidget(next);
    spin->SetAllowedRange(1, 16);
    spin->setValue(5);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    window.activateWindow();
    spin->setFocus();
    ASSERT_TRUE(zvtest::WaitUntil([&] { return spin->hasFocus(); }));
    spin->selectAll();
    QTest::keyClicks(spin, QString::fromLatin1(c.typed));
    // The operator moves on (the focus leaves the field) before the dialog checks it.
    next->setFocus();
    ASSERT_TRUE(zvtest::WaitUntil([&] { return next->hasFocus(); }));
    EXPECT_EQ(spin->cleanText(), QString::fromLatin1(c.typed)) << "the number stays as typed";
    int value = -1;
    EXPECT_EQ(spin->CheckValue(value), c.accepted);
    if (c.accepted) {
      EXPECT_EQ(value, c.value);
      EXPECT_EQ(boxes.Count(), 0);
    } else {
      EXPECT_EQ(value, -1);
      ASSERT_EQ(boxes.Count(), 1);
      EXPECT_EQ(boxes.Texts().front(), QStringLiteral("Please enter an integer between 1 and 16."));
      EXPECT_TRUE(zvtest::WaitUntil([&] { return spin->hasFocus(); })) << "the focus back in the field";
      EXPECT_EQ(spin->findChild<QLineEdit*>()->selectedText(), QString::fromLatin1(c.typed));
    }
  }
}

TEST(RangeSpinBox, TheArrowsStayWithinTheRange) {
  CRangeSpinBox spin;
  spin.SetAllowedRange(1, 3);
  spin.setValue(2);
  spin.stepUp();
  spin.stepUp();
  EXPECT_EQ(spin.value(), 3);
  spin.setValue(1);
  spin.stepDown();
  EXPECT_EQ(spin.value(), 1);
  spin.setValue(40);  // typed beyond the range: the arrow brings it back within
  spin.stepUp();
  EXPECT_EQ(spin.value(), 3);
}

}  // namespace
