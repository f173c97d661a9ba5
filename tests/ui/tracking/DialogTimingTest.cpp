// The timing dialog over the engine's timing history: the bandwidth text of the
// controllers' rates (timer 101, driven here through OnTimer), the slot colours, the slot
// combo box that picks the history shown, the bars and the history squares where the
// fractions put them, and a picture of the dialog on a running simulated line.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QTest>
#include <algorithm>

#include "ScreenshotPath.h"
#include "tracking/IoProtocol.h"
#include "tracking/LineRig.h"
#include "tracking/Slot.h"
#include "tracking/TimingHistory.h"
#include "ui/tracking/DialogTiming.h"

using zvtest::LineLayout;
using zvtest::LineRig;

namespace {

TEST(DialogTiming, BandwidthTextListsTheControllersUntilTheFirstMissingOne) {
  const struct {
    std::array<int, 8> rates;
    std::array<int, 8> kinds;
    const char* text;
  } cases[] = {
      {{-1, -1, -1, -1, -1, -1, -1, -1}, {-1, -1, -1, -1, -1, -1, -1, -1}, "Controller Bandwidths:\r\n"},
      {{1234567, 0, -1, 55, -1, -1, -1, -1},
       {2, 1, -1, 2, -1, -1, -1, -1},
       "Controller Bandwidths:\r\nController 1:\t1,234,567 bits/sec (ethernet)\r\n"
       "Controller 2:\t0 bits/sec (serial)\r\n"},
      {{999, 1000, -1, -1, -1, -1, -1, -1},
       {0, 7, -1, -1, -1, -1, -1, -1},
       "Controller Bandwidths:\r\nController 1:\t999 bits/sec ()\r\nController 2:\t1,000 bits/sec ()\r\n"},
      {{1, 2, 3, 4, 5, 6, 7, 8},
       {1, 1, 1, 1, 1, 1, 1, 2},
       "Controller Bandwidths:\r\nController 1:\t1 bits/sec (serial)\r\nController 2:\t2 bits/sec (serial)\r\n"
       "Controller 3:\t3 bits/sec (serial)\r\nController 4:\t4 bits/sec (serial)\r\n"
       "Controller 5:\t5 bits/sec (serial)\r\nController 6:\t6 bits/sec (serial)\r\n"
       "Controller 7:\t7 bits/sec (serial)\r\nController 8:\t8 bits/sec (ethernet)\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(CDialogTiming::BandwidthText(c.rates.data(), c.kinds.data()), c.text);
  }
}

TEST(DialogTiming, SlotColoursRepeatEveryTenSlots) {
  const struct {
    int slot;
    QColor colour;
  } cases[] = {{0, QColor(188, 181, 251)}, {1, QColor(192, 192, 192)}, {3, QColor(152, 251, 152)},
               {9, QColor(243, 193, 75)},  {10, QColor(188, 181, 251)}, {23, QColor(152, 251, 152)}};
  for (const auto& c : cases) EXPECT_EQ(CDialogTiming::SlotColor(c.slot), c.colour) << c.slot;
}

// A line of n slots with a simulated controller; slot j's shift sensor is 101 + j.
class TimingLine {
 public:
  TimingLine(int slotCount, const QString& address) {
    layout.controllerAddress = address;
    layout.slotCount = slotCount;
    for (int n = 1; n <= slotCount; ++n) layout.slot[n] = {QString("Shift Sensor=%1").arg(100 + n)};
    line = std::make_unique<LineRig>(layout);
  }
  bool Start() { return line->Start(); }
  CZentrova& Engine() { return line->Engine(); }
  std::vector<CSlot*> Slots() {
    std::vector<CSlot*> out;
    for (int i = 0; i < Engine().GetSlotCount(); ++i) out.push_back(Engine().GetSlot(i));
    return out;
  }
  // One controller event of the sensor at the tick, as the engine hands it on.
  void Emit(int sensor, int tick) {
    CIoMessage m;
    m.id = IoMsg::kInputTriggered;
    m.p[0] = sensor;
    m.tick = tick % 65536;
    Engine().GetTimingHistory()->RecordEvent(0, m, Slots());
  }
  // Gives the slot before slot i a fraction: slot i's sensor at t0 and now, slot i-1's at b.
  void Cycle(int i, int t0, int b, int now) {
    Emit(101 + i, t0);
    Emit(100 + i, b);
    Emit(101 + i, now);
  }
  LineLayout layout;
  std::unique_ptr<LineRig> line;
};

QColor Pixel(const QImage& image, int x, int y) { return image.pixelColor(x, y); }

TEST(DialogTiming, OpensWithTheSlotsAndReadsTheRatesOnItsTimer) {
  TimingLine line(12, "127.0.44.13");
  ASSERT_TRUE(line.Start());
  CDialogTiming dialog(line.Engine());
  EXPECT_EQ(dialog.windowTitle(), "Zentrova Timing Dialog:");
  QComboBox* combo = dialog.GetSlotCombo();
  ASSERT_EQ(combo->count(), 12);
  EXPECT_EQ(combo->itemText(0), "1");
  EXPECT_EQ(combo->itemText(11), "12");
  EXPECT_EQ(combo->currentIndex(), 0);
  EXPECT_EQ(dialog.GetBandwidthLabel()->text(), "Controller Bandwidths:");
  EXPECT_FALSE(dialog.IsTimerRunning());
  dialog.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
  EXPECT_TRUE(dialog.IsTimerRunning());

  // Frames from the controller give its link a rate; the timer reads and resets it.
  for (int k = 0; k < 10; ++k) ASSERT_TRUE(line.line->sim->SendMessage(IoMsg::kEncoderRunning, {3, 0}));
  ASSERT_TRUE(zvtest::WaitUntil([&] {
    dialog.OnTimer(CDialogTiming::kBandwidthTimer);
    return !dialog.GetBandwidthText().contains("\t0 bits/sec");
  }));
  const QString text = dialog.GetBandwidthText();
  EXPECT_TRUE(text.startsWith("Controller Bandwidths:\r\nController 1:\t")) << text.toStdString();
  EXPECT_TRUE(text.endsWith(" bits/sec (ethernet)\r\n")) << text.toStdString();
  EXPECT_EQ(text.count("Controller "), 1 + 1);  // the heading and the one controller
  EXPECT_EQ(dialog.GetBandwidthLabel()->text(), text.trimmed().remove('\r'));
  dialog.OnTimer(CDialogTiming::kBandwidthTimer);
  EXPECT_TRUE(dialog.GetBandwidthText().contains("Controller 1:\t0 bits/sec (ethernet)"));
  // Another timer id does nothing.
  const QString before = dialog.GetBandwidthText();
  dialog.OnTimer(102);
  EXPECT_EQ(dialog.GetBandwidthText(), before);

  combo->setCurrentIndex(4);
  EXPECT_EQ(dialog.GetHistoryView()->GetSlot(), 4);
  dialog.hide();
  EXPECT_FALSE(dialog.IsTimerRunning());
}

TEST(DialogTiming, BarsAndHistoryAreDrawnWhereTheFractionsPutThem) {
  TimingLine line(4, "127.0.44.14");
  ASSERT_TRUE(line.Start());
  line.Cycle(2, 3000, 2900, 2500);  // slot 2: ticks out of order, a fraction just above 1
  line.Cycle(1, 1000, 1500, 2000);  // slot 1: one half
  ASSERT_DOUBLE_EQ(line.Engine().GetSlot(0)->m_timingShare, 0.5);
  ASSERT_GT(line.Engine().GetSlot(1)->m_timingShare, 1.0);
  CDialogTiming dialog(line.Engine());
  EXPECT_EQ(dialog.GetBarView()->BarTexts(),
            (QStringList{"Slot 1: 50.0%", QString::asprintf("Slot 2: %3.1f%%", line.Engine().GetSlot(1)->m_timingShare * 100),
                         "Slot 3: 0.0%", "Slot 4: 0.0%"}));

  CTimingView* bars = dialog.GetBarView();
  bars->resize(406, 200);
  const QImage b = bars->grab().toImage();
  const int W = b.width(), r = b.height() / 4;
  const int y = r / 2 + 3;  // the middle of slot 1's row
  EXPECT_EQ(Pixel(b, W / 4, y), CDialogTiming::SlotColor(0));
  EXPECT_NE(Pixel(b, W * 3 / 4 + 10, y), CDialogTiming::SlotColor(0));
  // Slot 2's bar goes to the right edge.
  EXPECT_EQ(Pixel(b, W - 8, r + 6), CDialogTiming::SlotColor(1));  // above its text

  // History of slot 2: its one square at the right end (the fraction is limited to 1).
  CTimingView* history = dialog.GetHistoryView();
  history->resize(306, 200);
  dialog.GetSlotCombo()->setCurrentIndex(1);
  const QImage h = history->grab().toImage();
  EXPECT_EQ(Pixel(h, h.width() - 7, 3), CDialogTiming::SlotColor(1));
  EXPECT_NE(Pixel(h, h.width() / 2 + 20, 3), CDialogTiming::SlotColor(1));
  // Slot 1's square is in the middle.
  dialog.GetSlotCombo()->setCurrentIndex(0);
  const QImage h1 = history->grab().toImage();
  EXPECT_EQ(Pixel(h1, (h1.width() - 6) / 2, 3), CDialogTiming::SlotColor(0));
}

TEST(DialogTiming, ScreenshotOfARunningLine) {
  TimingLine line(8, "127.0.44.15");
  ASSERT_TRUE(line.Start());
  // Forty machine cycles of 400 ticks, the counter wrapping on the way: each slot's sensor
  // fires once a cycle at its own phase (with a little jitter), so each slot's fraction is
  // the distance back from the next slot's sensor to its own.
  const int period = 400;
  const int distance[7] = {100, 180, 60, 250, 140, 320, 200};
  int phase[8] = {350};
  for (int j = 0; j < 7; ++j) phase[j + 1] = ((phase[j] - distance[j]) % period + period) % period;
  const int start = 60000;
  for (int cycle = 0; cycle < 40; ++cycle) {
    std::vector<std::pair<int, int>> events;  // tick, sensor
    for (int j = 0; j < 8; ++j) {
      const int jitter = ((cycle * 7 + j * 13) % 9) - 4;
      events.emplace_back(start + cycle * period + phase[j] + jitter, 101 + j);
    }
    std::sort(events.begin(), events.end());
    for (const auto& [tick, sensor] : events) line.Emit(sensor, tick);
  }
  for (int k = 0; k < 40; ++k) ASSERT_TRUE(line.line->sim->SendMessage(IoMsg::kEncoderRunning, {3, 0}));
  CDialogTiming dialog(line.Engine());
  dialog.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
  ASSERT_TRUE(zvtest::WaitUntil([&] {
    dialog.OnTimer(CDialogTiming::kBandwidthTimer);
    return !dialog.GetBandwidthText().contains("\t0 bits/sec");
  }));
  dialog.GetSlotCombo()->setCurrentIndex(2);
  for (int i = 0; i < 7; ++i) {
    const double f = line.Engine().GetSlot(i)->m_timingShare;
    EXPECT_GT(f, 0.0);
    EXPECT_LT(f, 1.0);
  }
  EXPECT_TRUE(dialog.grab().save(zvtest::TrackingShot("timing.png")));
}

}  // namespace
