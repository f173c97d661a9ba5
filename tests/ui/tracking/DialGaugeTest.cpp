// The dial gauge: its geometry, scale angles and points on the dial; the range a value
// falls in, with the flashing of a value outside the last range; the picture (the value's
// range highlighted in the flash phase only, the needle pointing at the value, the value
// written in its range's colour); no repaint for an unchanged value; a new minimum draws
// the scale again.
#include <gtest/gtest.h>
#include "support/Patience.h"

#include <QApplication>
#include <QTest>

#include "ui/framework/SftTreeTypes.h"
#include "ui/tracking/DialGauge.h"

namespace {

constexpr ZvColorRef kRed = 0x0000FF;
constexpr ZvColorRef kYellow = 0x00FFFF;
constexpr ZvColorRef kGreen = 0x00FF00;

// A gauge of the run screen's size with the ranges 50 red, 80 yellow, 100 green.
struct Gauge {
  Gauge() {
    gauge.resize(170, 150);
    gauge.AddRange(50, kRed);
    gauge.AddRange(80, kYellow);
    gauge.AddRange(100, kGreen);
  }
  QImage Picture() { return gauge.grab().toImage(); }
  QPoint Centre() {
    const CDialGauge::Geometry g = gauge.ComputeGeometry(gauge.size());
    return QPoint(g.cx, g.cy);
  }
  int Radius() { return gauge.ComputeGeometry(gauge.size()).r; }
  CDialGauge gauge;
};

bool Near(const QColor& a, const QColor& b, int tolerance = 40) {
  return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
         std::abs(a.blue() - b.blue()) <= tolerance;
}

TEST(DialGauge, GeometryAnglesAndPointsFollowTheirFormulas) {
  CDialGauge gauge;
  struct Size {
    QSize client;
    int cx, cy, r;
  };
  // The radius is made even; the centre sits a margin below the middle.
  const Size sizes[] = {{QSize(170, 150), 85, 85, 68}, {QSize(100, 100), 50, 60, 44}, {QSize(101, 81), 50, 50, 34}};
  for (const Size& s : sizes) {
    SCOPED_TRACE(s.client.width());
    const CDialGauge::Geometry g = gauge.ComputeGeometry(s.client);
    EXPECT_EQ(g.cx, s.cx);
    EXPECT_EQ(g.cy, s.cy);
    EXPECT_EQ(g.r, s.r);
  }
  struct Angle {
    int minimum, value;
    double angle;
  };
  const Angle angles[] = {{0, 0, 135}, {0, 50, 270}, {0, 100, 405}, {50, 50, 135}, {50, 75, 270},
                          {50, 40, 135}, {50, 100, 405}, {90, 95, 270}};
  for (const Angle& a : angles) {
    SCOPED_TRACE(a.value);
    gauge.SetMinimum(a.minimum);
    EXPECT_DOUBLE_EQ(gauge.ValueToAngle(a.value), a.angle);
  }
  gauge.SetMinimum(0);
  const QPoint centre(100, 100);
  EXPECT_EQ(gauge.PointOnDial(50, 10, centre), QPoint(100, 90));   // straight up
  EXPECT_EQ(gauge.PointOnDial(0, 10, centre), QPoint(93, 107));    // lower left
  EXPECT_EQ(gauge.PointOnDial(100, 10, centre), QPoint(107, 107)); // lower right
  EXPECT_EQ(gauge.PointOnDialOffset(50, 90, 10, centre), QPoint(110, 100));
  EXPECT_EQ(gauge.PointOnDialOffset(50, -90, 10, centre), QPoint(90, 100));
}

TEST(DialGauge, AValueOutsideTheLastRangeFlashesAndBackInsideStops) {
  Gauge g;
  struct Case {
    int value;
    int range;
    bool blinking;
    ZvColorRef textColor;
  };
  // 100 is above no range's bound, so it counts in the last range.
  const Case cases[] = {{10, 0, true, kRed},      {50, 1, true, kYellow},  {79, 1, true, kYellow},
                        {80, 2, false, kGreen},   {100, 2, false, kGreen}, {120, 2, false, kGreen},
                        {-5, 0, true, kRed}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    g.gauge.SetValue(c.value);
    EXPECT_EQ(g.gauge.GetValue(), c.value);
    EXPECT_EQ(g.gauge.GetRangeIndex(c.value), c.range);
    EXPECT_EQ(g.gauge.IsBlinking(), c.blinking);
    EXPECT_EQ(g.gauge.GetValueColor(), c.textColor);
  }
  // Flashing: the phase flips on every tick; the value's range shows in the on phase.
  g.gauge.SetValue(100);
  g.gauge.SetValue(79);
  EXPECT_TRUE(g.gauge.GetFlashPhase());
  EXPECT_EQ(g.gauge.GetBackgroundSource(), 1);
  g.gauge.OnTimer(CDialGauge::kFlashTimer);
  EXPECT_FALSE(g.gauge.GetFlashPhase());
  EXPECT_EQ(g.gauge.GetBackgroundSource(), 2);
  g.gauge.OnTimer(CDialGauge::kFlashTimer);
  EXPECT_EQ(g.gauge.GetBackgroundSource(), 1);
  g.gauge.SetValue(90);
  EXPECT_FALSE(g.gauge.IsBlinking());
  EXPECT_EQ(g.gauge.GetBackgroundSource(), 2);
  // Without ranges the value is written in green.
  CDialGauge bare;
  bare.SetValue(40);
  EXPECT_EQ(bare.GetValueColor(), kGreen);
}

TEST(DialGauge, TheFlashingRangeIsASectorOnlyInTheOnPhaseAndTheNeedlePointsAtTheValue) {
  Gauge g;
  g.gauge.SetValue(79);
  const QPoint centre = g.Centre();
  const int r = g.Radius();
  // Inside the yellow range's sector, between the hub and the band, away from the needle.
  const QPoint inSector = g.gauge.PointOnDial(62, r * 2 / 3, centre);
  const QColor face = QApplication::palette().color(QPalette::Button);
  QImage on = g.Picture();
  EXPECT_TRUE(Near(on.pixelColor(inSector), Qt::yellow, 10)) << on.pixelColor(inSector).name().toStdString();
  g.gauge.OnTimer(CDialGauge::kFlashTimer);
  QImage off = g.Picture();
  EXPECT_TRUE(Near(off.pixelColor(inSector), face, 10)) << off.pixelColor(inSector).name().toStdString();
  // The bands are drawn in both phases: the green range at the band's middle.
  const QPoint greenBand = g.gauge.PointOnDial(92, r + g.gauge.GetMargin() / 2, centre);
  EXPECT_TRUE(Near(on.pixelColor(greenBand), Qt::green, 20));
  EXPECT_TRUE(Near(off.pixelColor(greenBand), Qt::green, 20));
  // The needle: blue along the value's direction, not along another.
  const QPoint onNeedle = g.gauge.PointOnDial(79, r * 2 / 3, centre);
  const QColor needle = off.pixelColor(onNeedle);
  EXPECT_GT(needle.blue(), needle.red() + 100) << needle.name().toStdString();
  EXPECT_TRUE(Near(off.pixelColor(g.gauge.PointOnDial(20, r * 2 / 3, centre)), face, 10));
  // The value below the dial, written in its range's colour: some yellow pixels there.
  int yellow = 0;
  for (int y = off.height() * 3 / 4; y < off.height(); ++y)
    for (int x = 0; x < off.width(); ++x)
      if (Near(off.pixelColor(x, y), Qt::yellow, 30)) ++yellow;
  EXPECT_GT(yellow, 20);
}

TEST(DialGauge, AValueBelowTheMinimumPointsAtTheMinimumAndAnUnchangedValueDoesNotRepaint) {
  Gauge g;
  g.gauge.SetMinimum(50);
  g.gauge.SetValue(30);
  const QPoint centre = g.Centre();
  const int r = g.Radius();
  const QImage picture = g.Picture();
  const QColor atMinimum = picture.pixelColor(g.gauge.PointOnDial(50, r * 2 / 3, centre));
  EXPECT_GT(atMinimum.blue(), atMinimum.red() + 100);

  struct PaintCounter : QObject {
    int paints = 0;
    bool eventFilter(QObject*, QEvent* e) override {
      if (e->type() == QEvent::Paint) ++paints;
      return false;
    }
  } counter;
  g.gauge.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&g.gauge, zvtest::kPatientMs));
  g.gauge.installEventFilter(&counter);
  g.gauge.SetValue(30);
  QApplication::processEvents();
  EXPECT_EQ(counter.paints, 0);
  g.gauge.SetValue(31);
  ASSERT_TRUE(QTest::qWaitFor([&] { return counter.paints > 0; }, zvtest::kPatientMs));
}

TEST(DialGauge, ANewMinimumDrawsTheScaleAgainWithItsTicks) {
  Gauge g;
  g.gauge.SetValue(100);
  const QPoint centre = g.Centre();
  const int r = g.Radius();
  const int m = g.gauge.GetMargin();
  // Straight up is 50 on a scale from 0 (a major tick across the band) and 75 on a scale
  // from 50 (a minor tick across its inner half only).
  const QPoint outerTop(centre.x(), centre.y() - r - m + 2);
  const QColor tick(32, 32, 32);
  QImage from0 = g.Picture();
  EXPECT_TRUE(Near(from0.pixelColor(outerTop), tick, 40)) << from0.pixelColor(outerTop).name().toStdString();
  EXPECT_FALSE(g.gauge.GetRange(2).m_background.isNull());
  g.gauge.SetMinimum(50);
  EXPECT_TRUE(g.gauge.GetRange(2).m_background.isNull());
  QImage from50 = g.Picture();
  EXPECT_FALSE(Near(from50.pixelColor(outerTop), tick, 40)) << from50.pixelColor(outerTop).name().toStdString();
  // The new minimum's own major tick, at the lower left.
  const QPoint minimumTick = g.gauge.PointOnDial(50, r + m - 2, centre);
  EXPECT_TRUE(Near(from50.pixelColor(minimumTick), tick, 60)) << from50.pixelColor(minimumTick).name().toStdString();
}

}  // namespace
