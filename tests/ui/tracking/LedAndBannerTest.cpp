// The LED lamp and the text banner: pictures cut from the lamp strip, the lamp drawn at
// the top-left on the button face, the banner's sunken frame, colours of its two phases
// and its blinking.
#include <gtest/gtest.h>
#include "support/Patience.h"

#include <QApplication>
#include <QTest>

#include "ui/tracking/LumLEDWnd.h"
#include "ui/tracking/TextWindow.h"

namespace {

struct DefaultsGuard {
  ~DefaultsGuard() { LumLEDWnd::SetDefaults(LumLEDWnd::LoadLedStrip(), 0, 1, 250); }
};

// A strip of plain squares: square i is (i * 40, 0, 0).
QImage PlainStrip(int side, int count) {
  QImage strip(side * count, side, QImage::Format_RGB32);
  for (int i = 0; i < count; ++i)
    for (int y = 0; y < side; ++y)
      for (int x = 0; x < side; ++x) strip.setPixel(i * side + x, y, qRgb(i * 40, 0, 0));
  return strip;
}

TEST(LumLEDWnd, DefaultsAndOwnIndexesPickTheStripsSquares) {
  DefaultsGuard guard;
  LumLEDWnd::SetDefaults(PlainStrip(16, 6), 2, 3, 500);
  struct Case {
    int off, on, time;
    int offRed, onRed, expectedTime;
  };
  const Case cases[] = {{-1, -1, -1, 80, 120, 500}, {0, 5, 100, 0, 200, 100}, {4, -1, -1, 160, 120, 500}};
  for (const Case& c : cases) {
    LumLEDWnd led(c.off, c.on, c.time);
    EXPECT_EQ(led.GetOffImage().size(), QSize(16, 16));
    EXPECT_EQ(qRed(led.GetOffImage().pixel(8, 8)), c.offRed);
    EXPECT_EQ(qRed(led.GetOnImage().pixel(8, 8)), c.onRed);
    EXPECT_EQ(led.GetTime(), c.expectedTime);
  }
}

TEST(LumLEDWnd, TheProgramsStripHasSixLampsWithDarkAndBrightPairs) {
  const QImage strip = LumLEDWnd::LoadLedStrip();
  EXPECT_EQ(strip.size(), QSize(97, 16));
  for (int pair = 0; pair < 3; ++pair) {
    const QColor dark(strip.pixel(pair * 32 + 8, 8));
    const QColor bright(strip.pixel(pair * 32 + 16 + 8, 8));
    EXPECT_LT(dark.value(), bright.value()) << pair;
  }
}

TEST(LumLEDWnd, ALitLampShowsAtTheTopLeftOnTheButtonFace) {
  DefaultsGuard guard;
  LumLEDWnd::SetDefaults(PlainStrip(16, 2), 0, 1, 250);
  LumLEDWnd led;
  led.resize(40, 30);
  EXPECT_EQ(led.accessibleDescription(), "Off");
  led.SetState(true);
  EXPECT_TRUE(led.GetState());
  EXPECT_EQ(led.accessibleDescription(), "On");
  const QImage shown = led.grab().toImage();
  EXPECT_EQ(QColor(shown.pixel(8, 8)), QColor(40, 0, 0));
  EXPECT_EQ(QColor(shown.pixel(30, 20)), led.palette().color(QPalette::Button));
  led.SetState(false);
  EXPECT_EQ(QColor(led.grab().toImage().pixel(8, 8)), QColor(0, 0, 0));
}

TEST(CTextWindow, PhasesShowTheirColoursAndBlinkingSwapsThem) {
  CTextWindow banner("DejaVu Sans", 14);
  EXPECT_EQ(banner.m_text, "<text>");
  EXPECT_TRUE(banner.GetFont().bold());
  banner.m_text = "Jam Recovery In Progress";
  banner.m_offTextColor = ZvColorRgb(255, 0, 0);
  banner.m_offBackColor = ZvColorRgb(255, 255, 0);
  banner.resize(300, 40);
  QImage on = banner.grab().toImage();
  EXPECT_EQ(QColor(on.pixel(5, 5)), QColor(255, 0, 0));  // red ground inside the frame
  EXPECT_NE(QColor(on.pixel(0, 0)), QColor(255, 0, 0));  // the sunken edge
  // Blinking with 0 on a banner that does not blink changes nothing.
  banner.SetBlink(0);
  EXPECT_FALSE(banner.IsBlinking());
  EXPECT_TRUE(banner.GetPhase());
  banner.SetBlink(20);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !banner.GetPhase(); }, zvtest::kPatientMs));
  EXPECT_EQ(QColor(banner.grab().toImage().pixel(5, 5)), QColor(255, 255, 0));
  banner.SetBlink(0);
  EXPECT_FALSE(banner.IsBlinking());
}

}  // namespace
