#include <gtest/gtest.h>

#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QStyleFactory>
#include <memory>

#include "ui/framework/OwnerDrawButton.h"
#include "ui/framework/WindowHelpers.h"

namespace {

TEST(CloneControl, CopiesClassStyleTextGeometryAndSetsTheIdAndFont) {
  QWidget dialog;
  auto* placed = new QPushButton(QStringLiteral("&Lookup Key"), &dialog);
  placed->setGeometry(12, 34, 90, 26);
  std::unique_ptr<QStyle> style(QStyleFactory::create(QStringLiteral("Fusion")));
  placed->setStyle(style.get());
  QPalette palette = placed->palette();
  palette.setColor(QPalette::Button, Qt::yellow);
  placed->setPalette(palette);

  // The program's own button takes the place of the one a layout put there.
  auto* own = new COwnerDrawButton;
  QFont font(QStringLiteral("Sans"));
  font.setPixelSize(17);
  ASSERT_EQ(CloneControl(placed, 1042, &font, &dialog, own), own);
  EXPECT_EQ(own->parentWidget(), &dialog);
  EXPECT_EQ(own->text(), QStringLiteral("&Lookup Key"));
  EXPECT_EQ(own->geometry(), QRect(12, 34, 90, 26));
  EXPECT_EQ(own->style(), style.get());
  EXPECT_EQ(own->palette().color(QPalette::Button), QColor(Qt::yellow));
  EXPECT_EQ(own->font().pixelSize(), 17);
  EXPECT_EQ(GetControlId(own), 1042);
  EXPECT_EQ(GetControlId(placed), 0);

  // Without a font the clone keeps its own; another class is refused.
  auto* plain = new QPushButton;
  const QFont before = plain->font();
  auto* styled = new QPushButton(QStringLiteral("Styled"), &dialog);
  styled->setStyleSheet(QStringLiteral("color: red"));
  ASSERT_EQ(CloneControl(styled, 7, nullptr, &dialog, plain), plain);
  EXPECT_EQ(plain->font(), before);
  EXPECT_EQ(plain->styleSheet(), QStringLiteral("color: red"));
  EXPECT_EQ(plain->text(), QStringLiteral("Styled"));
  QLabel label;
  EXPECT_EQ(CloneControl(placed, 8, nullptr, &dialog, &label), nullptr);
  EXPECT_EQ(CloneControl(nullptr, 8, nullptr, &dialog, plain), nullptr);
  EXPECT_EQ(CloneControl(placed, 8, nullptr, &dialog, nullptr), nullptr);
  placed->setStyle(nullptr);
  own->setStyle(nullptr);
}

TEST(CAttachedDC, BeginsAndEndsItsOwnPainterOnAnIdleDevice) {
  QImage image(8, 8, QImage::Format_RGB32);
  image.fill(Qt::white);
  {
    CAttachedDC dc(&image);
    ASSERT_TRUE(dc.IsValid());
    EXPECT_TRUE(dc.OwnsPainter());
    dc->fillRect(0, 0, 2, 2, Qt::red);
  }
  EXPECT_FALSE(image.paintingActive());
  EXPECT_EQ(image.pixel(1, 1), QColor(Qt::red).rgb());
}

TEST(CAttachedDC, WorksThroughAnActivePainterAndLeavesItAsFound) {
  QImage image(8, 8, QImage::Format_RGB32);
  image.fill(Qt::white);
  QPainter painter(&image);
  painter.setPen(Qt::green);
  {
    CAttachedDC dc(&image);
    ASSERT_TRUE(dc.IsValid());
    EXPECT_FALSE(dc.OwnsPainter());
    EXPECT_EQ(dc.Painter(), &painter);
    dc->setPen(Qt::blue);
    dc->drawPoint(3, 3);
  }
  EXPECT_TRUE(painter.isActive());
  EXPECT_EQ(painter.pen().color(), QColor(Qt::green));
  painter.end();
  EXPECT_EQ(image.pixel(3, 3), QColor(Qt::blue).rgb());
  EXPECT_FALSE(CAttachedDC(nullptr).IsValid());
}

// A widget painting itself: a painter bound to it while its own paints draws on the same
// picture, and one bound after it ended as well.
class PaintProbe : public QWidget {
 public:
  bool validDuring = false;
  bool validAfter = false;

 protected:
  void paintEvent(QPaintEvent*) override {
    {
      QPainter own(this);
      own.fillRect(rect(), Qt::white);
      CAttachedDC during(this);
      validDuring = during.IsValid();
      if (during.IsValid()) during->fillRect(5, 5, 3, 3, Qt::blue);
    }
    CAttachedDC after(this);
    validAfter = after.IsValid();
    if (after.IsValid()) after->fillRect(0, 0, 3, 3, Qt::red);
  }
};

TEST(CAttachedDC, WidgetTakesPaintersInItsPaintHandler) {
  PaintProbe probe;
  probe.resize(20, 20);
  const QImage shot = probe.grab().toImage();
  EXPECT_TRUE(probe.validDuring);
  EXPECT_TRUE(probe.validAfter);
  EXPECT_EQ(shot.pixel(1, 1), QColor(Qt::red).rgb());
  EXPECT_EQ(shot.pixel(6, 6), QColor(Qt::blue).rgb());
  EXPECT_EQ(shot.pixel(10, 10), QColor(Qt::white).rgb());
}

}  // namespace
