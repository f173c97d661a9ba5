#include <gtest/gtest.h>

#include <QApplication>
#include <QEnterEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

#include "support/TestSupport.h"
#include "ui/framework/OwnerDrawButton.h"

namespace {

QPixmap RedIcon() {
  QImage img(16, 16, QImage::Format_ARGB32);
  img.fill(qRgb(200, 40, 40));
  img.setPixel(0, 0, qRgb(0, 0, 0));
  return QPixmap::fromImage(img);
}

void Hover(COwnerDrawButton& b, bool in) {
  if (in) {
    QEnterEvent e(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
    QApplication::sendEvent(&b, &e);
  } else {
    QEvent e(QEvent::Leave);
    QApplication::sendEvent(&b, &e);
  }
}

TEST(OwnerDrawButton, ShiftStateColourKeepsTheHue) {
  struct Case {
    QRgb start;
    int shade;
    QRgb expected;
  };
  const Case cases[] = {{qRgb(240, 240, 240), 30, qRgb(255, 255, 255)},
                        {qRgb(200, 250, 100), 30, qRgb(205, 255, 105)},
                        {qRgb(10, 50, 100), -30, qRgb(0, 40, 90)},
                        {qRgb(10, 50, 100), 0, qRgb(10, 50, 100)}};
  for (const Case& c : cases) {
    COwnerDrawButton b;
    QPalette pal = QApplication::palette();
    pal.setColor(QPalette::Button, QColor::fromRgb(c.start));
    QApplication::setPalette(pal);
    b.ResetColors(false);
    QApplication::setPalette(QPalette());
    EXPECT_EQ(b.ShiftStateColor(ODB_COLOR_HOT_BK, c.shade), ODB_OK);
    EXPECT_EQ(b.GetStateColor(ODB_COLOR_HOT_BK), c.expected & 0xFFFFFF) << c.shade;
  }
}

TEST(OwnerDrawButton, SettersRefuseBadArgumentsAndChangeNothing) {
  COwnerDrawButton b;
  EXPECT_EQ(b.SetImagePosition(2), ODB_OK);
  EXPECT_EQ(b.SetImagePosition(4), ODB_ERR_POSITION);
  EXPECT_EQ(b.GetImagePosition(), 2);
  const QRgb before = b.GetStateColor(5);
  EXPECT_EQ(b.ShiftStateColor(6, 999), ODB_ERR_INDEX);  // the index is tested first
  EXPECT_EQ(b.ShiftStateColor(5, 256), ODB_ERR_SHADE);
  EXPECT_EQ(b.GetStateColor(5), before);
  EXPECT_EQ(b.SetPushOffset(1), ODB_OK);
  EXPECT_EQ(b.GetPushOffset(), QPoint(0, 2));
  EXPECT_EQ(b.SetPushOffset(2), ODB_ERR_PUSH_STYLE);
  EXPECT_EQ(b.GetPushOffset(), QPoint(0, 2));
  EXPECT_EQ(b.SetIcons(QPixmap()), ODB_ERR_RESOURCE);
  EXPECT_TRUE(b.CurrentIcon().isNull());
}

TEST(OwnerDrawButton, GreyIconAwayFromTheMouseColouredUnderIt) {
  COwnerDrawButton b(QStringLiteral("Go"));
  b.resize(80, 30);
  b.show();
  ASSERT_EQ(b.SetIcons(RedIcon(), QPixmap(), ODB_ICON_GREY), ODB_OK);
  const QImage away = b.CurrentIcon().toImage();
  EXPECT_EQ(away.pixel(5, 5), qRgb(87, 87, 87));  // 0.299*200 + 0.587*40 + 0.114*40, truncated
  EXPECT_EQ(away.pixel(0, 0), qRgb(0, 0, 0));       // black stays black
  Hover(b, true);
  EXPECT_TRUE(b.IsHovering());
  EXPECT_EQ(b.CurrentIcon().toImage().pixel(5, 5), qRgb(200, 40, 40));
  Hover(b, false);
  EXPECT_FALSE(b.IsHovering());
  // Dimmed: each channel loses a quarter.
  EXPECT_EQ(COwnerDrawButton::MakeDimmedIcon(RedIcon()).toImage().pixel(5, 5), qRgb(150, 30, 30));
  // In check-box mode hovering does not switch icons, checking does.
  b.SetCheckBoxMode(true);
  Hover(b, true);
  EXPECT_EQ(b.CurrentIcon().toImage().pixel(5, 5), qRgb(87, 87, 87));
  b.SetChecked(true);
  EXPECT_EQ(b.CurrentIcon().toImage().pixel(5, 5), qRgb(200, 40, 40));
}

TEST(OwnerDrawButton, FlatFrameShowsOnlyUnderTheMouseAndWithBorder) {
  COwnerDrawButton b;
  b.resize(40, 24);
  b.show();
  const QColor face = QColor::fromRgb(b.GetStateColor(ODB_COLOR_IDLE_BK));
  EXPECT_EQ(b.grab().toImage().pixelColor(0, 0), face);
  Hover(b, true);
  EXPECT_NE(b.grab().toImage().pixelColor(0, 0), face);
  b.SetDrawBorder(false);
  EXPECT_EQ(b.grab().toImage().pixelColor(0, 0), face);
}

TEST(OwnerDrawButton, DoubleClickTogglesACheckBoxButtonTwice) {
  COwnerDrawButton b(QStringLiteral("Check"));
  b.SetCheckBoxMode(true);
  b.resize(80, 30);
  b.show();
  QTest::mouseClick(&b, Qt::LeftButton);
  EXPECT_TRUE(b.IsChecked());
  // A double click: press, release, double-click press, release - two clicks.
  const QPointF at(5, 5);
  auto send = [&](QEvent::Type type, Qt::MouseButtons buttons) {
    QMouseEvent e(type, at, b.mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(&b, &e);
  };
  send(QEvent::MouseButtonPress, Qt::LeftButton);
  send(QEvent::MouseButtonRelease, Qt::NoButton);
  EXPECT_FALSE(b.IsChecked());
  send(QEvent::MouseButtonDblClick, Qt::LeftButton);
  send(QEvent::MouseButtonRelease, Qt::NoButton);
  EXPECT_TRUE(b.IsChecked());
}

TEST(OwnerDrawButton, DropDownMenuPostsTheChosenCommandAndNothingWhenCancelled) {
  COwnerDrawButton b(QStringLiteral("Lookup"));
  ASSERT_EQ(b.SetDropDownMenu(213, 1, 214, 16, 16, qRgb(255, 0, 255)), ODB_OK);
  ASSERT_NE(b.GetDropDownMenu(), nullptr);
  EXPECT_GE(b.GetDropDownMenu()->GetSubMenu(0)->Items()[0]->imageIndex, 0);
  b.resize(80, 30);
  b.show();
  QSignalSpy commands(&b, &COwnerDrawButton::MenuCommand);
  QMenu* seenByCallback = nullptr;
  b.SetDropDownCallback([&](QMenu* m) { seenByCallback = m; });
  bool pressedWhileOpen = false;
  QTimer::singleShot(0, [&] {
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(menu, nullptr);
    pressedWhileOpen = b.IsMenuShowing();
    QTest::keyClick(menu, Qt::Key_Down);
    QTest::keyClick(menu, Qt::Key_Down);
    QTest::keyClick(menu, Qt::Key_Return);
  });
  b.click();
  EXPECT_TRUE(pressedWhileOpen);
  EXPECT_FALSE(b.IsMenuShowing());
  EXPECT_EQ(seenByCallback, b.GetDropDownMenu()->GetSubMenu(0)->GetMenu());
  ASSERT_TRUE(zvtest::WaitUntil([&] { return commands.size() == 1; }));
  EXPECT_EQ(commands[0][0].toInt(), 218);

  QTimer::singleShot(0, [&] {
    if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) QTest::keyClick(menu, Qt::Key_Escape);
  });
  b.click();
  zvtest::ProcessEvents();
  EXPECT_EQ(commands.size(), 1);
  // A menu that cannot be loaded leaves none attached.
  EXPECT_EQ(b.SetDropDownMenu(9999, 1, 0, 16, 16, 0), ODB_ERR_RESOURCE);
  EXPECT_EQ(b.GetDropDownMenu(), nullptr);
}

TEST(OwnerDrawButton, OnlyWebAndMailLinksAreOpened) {
  struct Case {
    const char* link;
    bool safe;
  };
  const Case cases[] = {{"https://orlun.example/help", true},
                        {"http://127.0.0.1/manual.html", true},
                        {"mailto:support@orlun.example", true},
                        {"file:///usr/bin/xterm", false},
                        {"/usr/bin/xterm", false},
                        {"javascript:alert(1)", false},
                        {"http://", false},
                        {"", false}};
  QList<QUrl> opened;
  COwnerDrawButton::SetLinkOpener([&](const QUrl& url) {
    opened << url;
    return true;
  });
  for (const Case& c : cases) {
    EXPECT_EQ(COwnerDrawButton::IsSafeLink(QString::fromLatin1(c.link)), c.safe) << c.link;
    COwnerDrawButton b(QStringLiteral("Help"));
    b.SetLink(QString::fromLatin1(c.link));
    opened.clear();
    b.click();
    EXPECT_EQ(opened.size(), c.safe && *c.link ? 1 : 0) << c.link;
    if (!opened.isEmpty()) {
      EXPECT_EQ(opened[0].toString(), QString::fromLatin1(c.link));
    }
  }
  COwnerDrawButton::SetLinkOpener([](const QUrl&) { return false; });
}

TEST(OwnerDrawButton, DisablingMovesTheFocusToTheNextItem) {
  QWidget parent;
  auto* layout = new QVBoxLayout(&parent);
  auto* b = new COwnerDrawButton(QStringLiteral("B"));
  auto* next = new QLineEdit;
  layout->addWidget(b);
  layout->addWidget(next);
  parent.show();
  QApplication::setActiveWindow(&parent);
  b->setFocus();
  b->setEnabled(false);
  EXPECT_TRUE(zvtest::WaitUntil([&] { return next->hasFocus(); }));
}

TEST(OwnerDrawButton, ImageLayoutAboveAndLeftOfTheCaption) {
  COwnerDrawButton b(QStringLiteral("Caption"));
  b.resize(100, 60);
  QRect caption = b.rect();
  b.SetImagePosition(1);
  QRect image = b.LayoutImage(true, b.rect(), caption, false, QSize(16, 16));
  EXPECT_EQ(image, QRect(42, 3, 16, 16));
  EXPECT_EQ(caption.top(), 16);
  caption = b.rect();
  b.SetImagePosition(0);
  image = b.LayoutImage(true, b.rect(), caption, true, QSize(16, 16));
  EXPECT_EQ(image.topLeft(), QPoint(3 + 1, 22 + 1));  // pressed: moved by the push offset
  EXPECT_EQ(caption.left(), 19);
}

}  // namespace
