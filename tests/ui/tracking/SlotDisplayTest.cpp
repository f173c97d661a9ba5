// The slot display on the run screen over a headless tracking engine: the layout (slot
// sizes by their sensors, leading slots and the cycle marker, devices above their slots
// with their lines), the flashes and blinks driven through OnTimer, the selection kept in
// step with the grid both ways (click, Ctrl+click, drag), the status texts under the
// pointer, the scroll rules, and a printer or diverter switched on or off by id through
// its dialog. The pictures of the drawing mid-run go to build/screenshots.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QScrollBar>

#include "ModalDriver.h"
#include "core/AppCore.h"
#include "core/Settings.h"
#include "core/SystemConfig.h"
#include "tracking/Diverter.h"
#include "tracking/EngineRig.h"
#include "tracking/Slot.h"
#include "tracking/TavrinPrinter.h"
#include "tracking/ToolRig.h"
#include "ui/framework/SftTree.h"
#include "ui/framework/WindowHelpers.h"
#include "ui/tracking/SlotDisplayDlg.h"
#include "ui/tracking/SlotItemDialogs.h"
#include "ui/tracking/ZentrovaDialog.h"

using zvtest::EngineRig;
using zvtest::ToolRig;
using zvtest::ToolSetup;
using zvtest::WaitUntil;
using zvtest::WhenModal;

namespace {

const QColor kBlack(0, 0, 0);
const QColor kCyan(0, 255, 255);
const QColor kDarkRed(192, 0, 0);

// The devices of the line files: printer 401 (and 402) on addresses where nothing listens,
// diverter 301 on controller 1.
const QByteArray kPrinter401 = "[Printer 1]\r\nid=401\r\nIP Address=127.0.42.90\r\nPort Number=7390\r\nRecord Mode=0\r\n";
const QByteArray kPrinter402 = "[Printer 2]\r\nid=402\r\nIP Address=127.0.42.91\r\nPort Number=7391\r\nRecord Mode=1\r\n";
const QByteArray kDiverter301 = "[Diverter 1]\r\ncontroller=1\r\nid=301\r\noutput=2\r\npolarity=0\r\n";

// Sections "Slot 1".. of the given keys (one string per slot, in order).
QByteArray Slots(const std::vector<const char*>& keys) {
  QByteArray text;
  for (size_t i = 0; i < keys.size(); ++i) text += QString("[Slot %1]\r\n").arg(i + 1).toLatin1() + keys[i];
  return text;
}

// An engine on a line of the given slots and devices, the run screen (with its slot
// display) over it, and the application's settings that the display reads.
struct SlotLine {
  explicit SlotLine(const QByteArray& slotSections, int slotCount, const QByteArray& io = QByteArray(),
                    const QByteArray& system = QByteArray(), const QSize& size = QSize(1000, 560))
      : tools({ToolSetup("Key")}) {
    rig.WriteSettings("[System]\r\nNum Slots=" + QByteArray::number(slotCount) + "\r\n" + system +
                      "[Debug]\r\nEnabled=0\r\n" + slotSections);
    rig.WriteIoSetup("[Version]\r\n" + io);
    engine = &rig.Start();
    engine->SetJob(rig.folder.File("job.cjb"));
    tools.m_master.ResolveMasterTool();
    EXPECT_TRUE(WaitUntil([&] {
      return !engine->IsEStopActive() && !engine->IsTimerActive(CZentrova::kTimerCameraChange);
    }));
    screen = std::make_unique<CZentrovaDialog>();
    // Flashes and blinks end by OnTimer only, however long the checks between take.
    Display().SetTimersHeld(true);
    screen->resize(size);
    screen->show();
    QApplication::processEvents();
    // The refresh a new screen schedules (it clears the grid's selection with the pieces'
    // redraw) runs now, not whenever a loaded machine lets its timer fire during a test.
    screen->Refresh();
    Settle();
  }
  ~SlotLine() {
    screen.reset();
    for (int i = 0; i < engine->GetSlotCount(); ++i) {
      delete engine->GetSlotPiece(i);
      engine->SetSlotPiece(i, nullptr);
    }
  }
  CSlotDisplayDlg& Display() { return screen->GetSlotDisplay(); }
  // The display made anew and laid out, as after the engine's rebuild and a paint.
  void Rebuild() {
    Display().RebuildLayout();
    Settle();
  }
  void Settle() {
    QApplication::processEvents();
    Display().UpdateNow();
  }
  CSlotElement& Slot(int i) { return *Display().GetSlotElement(i); }
  QPoint At(const CSlotDisplayElement& e) { return Display().CanvasRect(&e).center(); }
  void Click(const CSlotDisplayElement& e, Qt::KeyboardModifiers keys = Qt::NoModifier) {
    Display().OnCanvasLButtonDown(keys, At(e));
    Display().OnCanvasLButtonUp(keys, At(e));
  }
  // The selected slots of the drawing as (first, last) of one run, (-1, -1) for none.
  std::pair<int, int> DrawnSelection() {
    int first = -1, last = -1;
    for (int i = 0; i < Display().GetSlotCount(); ++i)
      if (Slot(i).m_selected) {
        if (first < 0) first = i;
        last = i;
      }
    return {first, last};
  }
  std::pair<int, int> GridSelection() {
    int first = -1, last = -1;
    screen->GetSelectedRange(first, last);
    return {first, last};
  }
  // A connected camera at the slot, once the engine has cleared the line for it.
  void PlaceCamera(int camera, int slot) {
    engine->SetCameraSlot(camera, slot);
    engine->SetCameraConnected(camera, true, false);
    EXPECT_TRUE(WaitUntil([&] { return !engine->IsTimerActive(CZentrova::kTimerCameraChange); }));
    Rebuild();
  }
  CPiece* Put(int slot) {
    auto* piece = new CPiece;
    delete engine->GetSlotPiece(slot);
    engine->SetSlotPiece(slot, piece);
    return piece;
  }
  // The colour of the back buffer at a point of the element (element coordinates).
  QColor Pixel(const CSlotDisplayElement& e, int x, int y) {
    Settle();
    return Display().GetBackBuffer().pixelColor(e.m_pos + QPoint(x, y));
  }

  KovAppCore core;
  ToolRig tools;
  EngineRig rig;
  CZentrova* engine = nullptr;
  std::unique_ptr<CZentrovaDialog> screen;
};

CDiverterElement* DiverterAt(SlotLine& line, int slot) {
  for (CSlotDisplayElement* d : line.Display().GetSlotDevices(slot))
    if (d->m_kind == CSlotDisplayElement::kDiverter) return static_cast<CDiverterElement*>(d);
  return nullptr;
}

CPrinterElement* PrinterAt(SlotLine& line, int slot) {
  for (CSlotDisplayElement* d : line.Display().GetSlotDevices(slot))
    if (d->m_kind == CSlotDisplayElement::kPrinter) return static_cast<CPrinterElement*>(d);
  return nullptr;
}

QString Shot(const QString& name) {
  const QString dir = QDir(QStringLiteral(ZV_BUILD_DIR)).filePath(QStringLiteral("screenshots"));
  QDir().mkpath(dir);
  return QDir(dir).filePath(name);
}

}  // namespace

// --- Layout ---------------------------------------------------------------------------------------

TEST(SlotDisplay, SlotsAreSizedByTheirSensorsAndLeadingSlotsStandBeforeTheCycleMarker) {
  // Slots 1 and 2 shift on the cycle sensor 7: they lead, and the marker sits under them.
  std::vector<const char*> keys(12, "Shift Sensor=1\r\n");
  keys[0] = keys[1] = "Shift Sensor=7\r\n";
  keys[10] = "Shift Sensor=1\r\nDone Sensor=2\r\n";
  keys[11] = "Shift Sensor=0\r\n";
  SlotLine line(Slots(keys), 12);
  line.core.GetSettings().UI.CycleLayout = 7;
  line.Rebuild();
  CSlotDisplayDlg& d = line.Display();
  ASSERT_EQ(d.GetSlotCount(), 12);
  ASSERT_TRUE(d.HasCycleMarker());
  EXPECT_EQ(d.GetLeadingSlotCount(), 2);
  EXPECT_EQ(d.GetCycleMarker()->m_text, "Cycle");

  struct Case {
    int slot;
    bool leading;
    int squares;  // n of the width: 0 leading, 1 shift sensor (or none), 2 with a done sensor
  };
  for (const Case& c : {Case{0, true, 0}, Case{1, true, 0}, Case{2, false, 1}, Case{9, false, 1}, Case{10, false, 2},
                       Case{11, false, 1}}) {
    SCOPED_TRACE(c.slot);
    const CSlotElement& s = line.Slot(c.slot);
    const QSize text = MeasureText(d.GetSmallFont(), QString::number(c.slot + 1));
    EXPECT_EQ(s.m_leading, c.leading);
    EXPECT_EQ(s.m_size, QSize(std::max(34, 14 * c.squares + text.width() + 14), text.height() + 38));
  }
  // Two-digit numbers: a done sensor adds 14 pixels.
  EXPECT_EQ(line.Slot(10).m_size.width() - line.Slot(9).m_size.width(), 14);

  // The leading slots take no sensor: only the marker is bound to the cycle sensor.
  EXPECT_EQ(d.GetSensorBindings(7), std::vector<CSlotDisplayElement*>{d.GetCycleMarker()});
  EXPECT_EQ(d.GetSensorBindings(1).size(), 9u);
  EXPECT_EQ(d.GetSensorBindings(2), std::vector<CSlotDisplayElement*>{&line.Slot(10)});

  // One row along the bottom, the marker below the leading slots, centred under them.
  const int h = d.GetCanvas()->height();
  const CSensorElement& marker = *d.GetCycleMarker();
  EXPECT_EQ(marker.m_pos.y(), h - marker.m_size.height() - 1);
  for (int i = 0; i < 12; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(line.Slot(i).m_pos.y(), h - line.Slot(i).m_size.height() - marker.m_size.height() - 1);
    if (i > 0) {
      EXPECT_EQ(line.Slot(i).m_pos.x(), line.Slot(i - 1).GetRect().right() + 2);
    }
  }
  EXPECT_EQ(marker.m_pos.x(), (line.Slot(0).m_pos.x() + line.Slot(2).m_pos.x()) / 2 - marker.m_size.width() / 2);
  EXPECT_GE(marker.m_pos.x(), line.Slot(0).m_pos.x());
  EXPECT_LE(marker.GetRect().right(), line.Slot(1).GetRect().right());

  // The squares: none under a leading slot, orange without a shift sensor, dark green with.
  const CSlotElement& orange = line.Slot(11);
  const int bottom = orange.m_size.height() - 3 - 5;
  EXPECT_EQ(line.Pixel(orange, 3 + 4, bottom), QColor(255, 140, 0));
  EXPECT_EQ(line.Pixel(line.Slot(9), 3 + 4, bottom), QColor(0, 90, 0));
  EXPECT_EQ(line.Pixel(line.Slot(1), 3 + 4, bottom), kBlack);
  // The done sensor's square at the bottom right.
  const CSlotElement& done = line.Slot(10);
  EXPECT_EQ(line.Pixel(done, done.m_size.width() - 3 - 5, bottom), QColor(0, 90, 0));
}

TEST(SlotDisplay, WithoutAMatchingFirstSlotOrWithEverySlotMatchingThereIsNoMarker) {
  struct Case {
    int cycle;
    const char* first;
    const char* rest;
  };
  for (const Case& c : {Case{13, "Shift Sensor=1\r\n", "Shift Sensor=1\r\n"}, Case{1, "Shift Sensor=1\r\n", "Shift Sensor=1\r\n"},
                       Case{0, "", ""}}) {
    SCOPED_TRACE(c.cycle);
    SlotLine line(Slots({c.first, c.rest, c.rest, c.rest}), 4);
    line.core.GetSettings().UI.CycleLayout = c.cycle;
    line.Rebuild();
    EXPECT_FALSE(line.Display().HasCycleMarker());
    EXPECT_EQ(line.Display().GetLeadingSlotCount(), 0);
    const int h = line.Display().GetCanvas()->height();
    for (int i = 0; i < 4; ++i) EXPECT_EQ(line.Slot(i).m_pos.y(), h - line.Slot(i).m_size.height() - 1);
  }
}

TEST(SlotDisplay, DevicesStandAboveTheirSlotsWithTheirLinesAndActingSlots) {
  // A diverter and a printer shown at slot 7 that act at slot 4, a camera at slot 2.
  std::vector<const char*> keys(8, "Shift Sensor=1\r\n");
  keys[3] = "Shift Sensor=1\r\nPrinter Id=401\r\nDiverter Id=301\r\nDivert Sensor=3\r\n";
  keys[6] = "Shift Sensor=1\r\nPrinter Display Id=401\r\nDiverter Display Id=301\r\nDivert Sensor=5\r\n";
  SlotLine line(Slots(keys), 8, kPrinter401 + kDiverter301);
  line.PlaceCamera(0, 1);
  CSlotDisplayDlg& d = line.Display();
  const std::vector<CSlotDisplayElement*>& devices = d.GetSlotDevices(6);
  ASSERT_EQ(devices.size(), 2u);
  CDiverterElement* diverter = DiverterAt(line, 6);
  CPrinterElement* printer = PrinterAt(line, 6);
  ASSERT_TRUE(diverter && printer);
  EXPECT_EQ(devices[0], diverter);  // the diverter first, then the printer
  EXPECT_EQ(diverter->m_actingSlot, 3);
  EXPECT_EQ(printer->m_actingSlot, 3);
  EXPECT_EQ(diverter->m_size, QSize(54, 47));
  EXPECT_EQ(printer->m_size, QSize(47, 46));
  // The diverter is bound to its display slot's divert sensor.
  EXPECT_EQ(d.GetSensorBindings(5), std::vector<CSlotDisplayElement*>{diverter});
  ASSERT_EQ(d.GetSlotDevices(1).size(), 1u);
  const CSlotDisplayElement& camera = *d.GetSlotDevices(1)[0];
  EXPECT_EQ(camera.m_kind, CSlotDisplayElement::kCamera);
  EXPECT_EQ(camera.m_size, QSize(54, 50));

  // Side by side, centred over the slot, bottoms on one line (the tallest, the camera).
  EXPECT_EQ(printer->m_pos.x(), diverter->GetRect().right() + 2);
  const int centre = line.Slot(6).m_pos.x() + line.Slot(6).m_size.width() / 2;
  EXPECT_EQ(diverter->m_pos.x(), centre - (54 + 47) / 2);
  for (const CSlotDisplayElement* e : {static_cast<const CSlotDisplayElement*>(diverter),
                                       static_cast<const CSlotDisplayElement*>(printer), &camera})
    EXPECT_EQ(e->m_pos.y() + e->m_size.height(), 50);
  // The layout ends after the last slot (it has no devices).
  EXPECT_EQ(d.GetLayoutWidth(), line.Slot(7).GetRect().right() + 2);

  // The dotted cyan line of the printer runs from its bottom centre down to slot 4; the
  // silver dashes join each device to its own slot.
  line.Settle();
  const QImage& buffer = d.GetBackBuffer();
  const QPoint from(printer->m_pos.x() + printer->m_size.width() / 2, 50);
  const QPoint to(line.Slot(3).m_pos.x() + line.Slot(3).m_size.width() / 2,
                  line.Slot(3).m_pos.y() + line.Slot(3).m_size.height() / 3);
  int cyan = 0;
  for (int k = 1; k < 20; ++k) {
    const QPoint p = from + (to - from) * k / 20;
    for (int dx = -1; dx <= 1; ++dx)
      if (buffer.pixelColor(p + QPoint(dx, 0)) == kCyan) ++cyan;
  }
  EXPECT_GT(cyan, 3);
  const QPoint below(line.Slot(1).m_pos.x() + line.Slot(1).m_size.width() / 2, 53);
  bool silver = false;
  for (int y = 51; y < line.Slot(1).m_pos.y(); ++y) silver = silver || buffer.pixelColor(below.x(), y) == QColor(192, 192, 192);
  EXPECT_TRUE(silver);
}

TEST(SlotDisplay, DisabledDevicesCarryTheRedCrossOrAreLeftOutByTheOptions) {
  SlotLine line(Slots({"", "Printer Display Id=401\r\n", "Diverter Display Id=301\r\n"}), 3, kPrinter401 + kDiverter301);
  const auto crossed = [&](const CSlotDisplayElement& e) {
    // The centre of the picture (inner left, inner top + 12) is on both strokes.
    const int w = e.m_kind == CSlotDisplayElement::kPrinter ? 41 : 48;
    const int h = e.m_kind == CSlotDisplayElement::kPrinter ? 28 : 29;
    return line.Pixel(e, 3 + w / 2, 3 + 12 + h / 2) == kDarkRed;
  };
  ASSERT_TRUE(PrinterAt(line, 1) && DiverterAt(line, 2));
  EXPECT_FALSE(crossed(*PrinterAt(line, 1)));
  EXPECT_FALSE(crossed(*DiverterAt(line, 2)));
  line.engine->SetPrinterEnabled(401, false);
  line.engine->SetDiverterEnabled(301, false);
  line.Settle();
  ASSERT_TRUE(PrinterAt(line, 1) && DiverterAt(line, 2));
  EXPECT_TRUE(crossed(*PrinterAt(line, 1)));
  EXPECT_TRUE(crossed(*DiverterAt(line, 2)));
  line.core.GetSystemConfig().ShowDisabledPrinters = false;
  line.Rebuild();
  EXPECT_EQ(PrinterAt(line, 1), nullptr);
  EXPECT_NE(DiverterAt(line, 2), nullptr);
  line.core.GetSystemConfig().ShowDisabledDiverters = false;
  line.Rebuild();
  EXPECT_EQ(DiverterAt(line, 2), nullptr);
}

TEST(SlotDisplay, ControllersStandLeftRightOrNowhere) {
  SlotLine line(Slots({"", ""}), 2);
  CSlotDisplayDlg& d = line.Display();
  ASSERT_EQ(d.GetControllerElements().size(), 1u);  // controller 1 (a serial link by default)
  const CControllerElement& c = *d.GetControllerElements()[0];
  const int h = d.GetCanvas()->height();
  EXPECT_EQ(c.m_pos, QPoint(1, h - 42 - 3));
  EXPECT_EQ(line.Slot(0).m_pos.x(), 1 + 53 + 5);
  line.core.GetSystemConfig().CtrlrDisplay = 1;
  line.Rebuild();
  EXPECT_EQ(line.Slot(0).m_pos.x(), 1);
  EXPECT_EQ(d.GetControllerElements()[0]->m_pos.x(), line.Slot(1).GetRect().right() + 2 + 5);
  EXPECT_EQ(d.GetLayoutWidth(), d.GetControllerElements()[0]->m_pos.x() + 53 + 5);
  line.core.GetSystemConfig().CtrlrDisplay = 2;
  line.Rebuild();
  EXPECT_TRUE(d.GetControllerElements().empty());
}

TEST(SlotDisplay, WithoutSlotsTheCanvasIsBlack) {
  SlotLine line("", 0);
  EXPECT_EQ(line.Display().GetSlotCount(), 0);
  const QImage picture = line.Display().GetCanvas()->grab().toImage();
  ASSERT_FALSE(picture.isNull());
  for (int y = 0; y < picture.height(); y += 7)
    for (int x = 0; x < picture.width(); x += 7) ASSERT_EQ(picture.pixelColor(x, y), kBlack) << x << "," << y;
}

// --- Flashes and blinks ---------------------------------------------------------------------------

TEST(SlotDisplay, SensorEventsFlashTheBoundSlotsUntilTheirTimerEnds) {
  SlotLine line(Slots({"Shift Sensor=1\r\n", "Shift Sensor=1\r\nDone Sensor=2\r\n", "Shift Sensor=3\r\n"}), 3);
  CSlotDisplayDlg& d = line.Display();
  CSlotElement& a = line.Slot(0);
  CSlotElement& b = line.Slot(1);
  const int bottom = a.m_size.height() - 3 - 5;
  d.FlashSensor(1);
  EXPECT_TRUE(a.m_flash[0] && b.m_flash[0]);
  EXPECT_FALSE(b.m_flash[1]);
  EXPECT_FALSE(line.Slot(2).m_flash[0]);
  EXPECT_TRUE(d.IsTimerActive(a.m_timer[0]));
  EXPECT_EQ(line.Pixel(a, 3 + 4, bottom), QColor(0, 255, 0));
  // A second event while it is lit keeps it lit: the same timer starts again.
  d.FlashSensor(1);
  EXPECT_TRUE(a.m_flash[0]);
  EXPECT_TRUE(d.IsTimerActive(a.m_timer[0]));
  d.OnTimer(a.m_timer[0]);
  EXPECT_FALSE(a.m_flash[0]);
  EXPECT_FALSE(d.IsTimerActive(a.m_timer[0]));
  EXPECT_TRUE(b.m_flash[0]);  // its own timer still runs
  EXPECT_EQ(line.Pixel(a, 3 + 4, bottom), QColor(0, 90, 0));
  // The done sensor lights the second square only.
  d.FlashSensor(2);
  EXPECT_TRUE(b.m_flash[1]);
  d.OnTimer(b.m_timer[1]);
  EXPECT_FALSE(b.m_flash[1]);
  EXPECT_TRUE(b.m_flash[0]);
  // The engine's sensor event reaches the drawing through the run screen.
  d.OnTimer(b.m_timer[0]);
  line.engine->OnSensorTriggered(0, CIoMessage(), 3, 0);
  EXPECT_TRUE(line.Slot(2).m_flash[0]);
  EXPECT_FALSE(a.m_flash[0]);
  // Unknown sensors change nothing.
  d.FlashSensor(99);
  d.FlashSensor(12345);
}

// Counts the paint events a widget receives.
class PaintCounter : public QObject {
 public:
  explicit PaintCounter(QWidget* widget) { widget->installEventFilter(this); }
  int count = 0;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++count;
    return QObject::eventFilter(watched, event);
  }
};

TEST(SlotDisplay, EventsBetweenFramesRepaintTheCanvasOnceAtTheFrame) {
  SlotLine line(Slots({"Shift Sensor=1\r\n", "Shift Sensor=1\r\nPrinter Display Id=401\r\n"}), 2, kPrinter401);
  CSlotDisplayDlg& d = line.Display();
  ASSERT_TRUE(WaitUntil([&] { return !d.IsFramePending(); }));
  // The paint a frame of the set-up asked for is a posted event, which the wait may have left
  // undelivered (the frame ran in its last pass): it is delivered now, before paints count.
  QApplication::sendPostedEvents();
  ASSERT_FALSE(d.IsFramePending());
  PaintCounter paints(d.GetCanvas());
  // A hundred engine events, each followed by the delivery of every posted event (a
  // repaint asked with update() included) but not by timers: nothing is painted per event.
  for (int n = 0; n < 100; ++n) {
    d.FlashSensor(1);
    line.screen->FlashPrinter(401);
    line.screen->Redraw(false);
    line.screen->Refresh();
    QApplication::sendPostedEvents();
  }
  EXPECT_EQ(paints.count, 0);
  EXPECT_TRUE(d.IsFramePending());
  // The frame shows the latest state in one paint.
  ASSERT_TRUE(WaitUntil([&] { return paints.count > 0 && !d.IsFramePending(); }));
  for (int pass = 0; pass < 5; ++pass) QApplication::processEvents();
  EXPECT_EQ(paints.count, 1);
  EXPECT_EQ(line.Pixel(line.Slot(0), 3 + 4, line.Slot(0).m_size.height() - 3 - 5), QColor(0, 255, 0));
}

TEST(SlotDisplay, FlashesEndByThemselvesWhenTheirTimersAreNotHeld) {
  SlotLine line(Slots({"Shift Sensor=1\r\nDone Sensor=2\r\n", "Shift Sensor=3\r\n"}), 2);
  CSlotDisplayDlg& d = line.Display();
  d.SetTimersHeld(false);
  CSlotElement& a = line.Slot(0);
  CSlotElement& b = line.Slot(1);
  d.FlashSensor(1);
  d.FlashSensor(2);
  d.FlashSensor(3);
  ASSERT_TRUE(a.m_flash[0] && a.m_flash[1] && b.m_flash[0]);
  EXPECT_TRUE(d.IsTimerActive(a.m_timer[0]));
  // Each flash ends, its timer stopped, and the drawing shows the square dark again.
  ASSERT_TRUE(WaitUntil([&] { return !a.m_flash[0] && !a.m_flash[1] && !b.m_flash[0]; }));
  for (int id = 0; id < d.GetTimerCount(); ++id) EXPECT_FALSE(d.IsTimerActive(id));
  EXPECT_EQ(line.Pixel(a, 3 + 4, a.m_size.height() - 3 - 5), QColor(0, 90, 0));
  // A flash started again while it is lit is lit until its last start's time is over.
  d.FlashSensor(3);
  ASSERT_TRUE(b.m_flash[0]);
  d.FlashSensor(3);
  EXPECT_TRUE(b.m_flash[0]);
  ASSERT_TRUE(WaitUntil([&] { return !b.m_flash[0]; }));
  EXPECT_FALSE(d.IsTimerActive(b.m_timer[0]));
}

TEST(SlotDisplay, ASensorEventDuringAPendingLayoutFlashesNothing) {
  SlotLine line(Slots({"Shift Sensor=1\r\n"}), 1);
  line.Display().RebuildLayout();
  ASSERT_TRUE(line.Display().IsLayoutPending());
  line.Display().FlashSensor(1);
  EXPECT_FALSE(line.Slot(0).m_flash[0]);
  line.Settle();
  line.Display().FlashSensor(1);
  EXPECT_TRUE(line.Slot(0).m_flash[0]);
}

TEST(SlotDisplay, CamerasPrintersAndDivertersFlashAndControllersBlinkOnce) {
  SlotLine line(Slots({"", "Printer Display Id=401\r\nDiverter Display Id=301\r\nDivert Sensor=4\r\n"}), 2,
                kPrinter401 + kDiverter301);
  line.PlaceCamera(2, 0);
  CSlotDisplayDlg& d = line.Display();
  ASSERT_EQ(d.GetSlotDevices(0).size(), 1u);
  auto& camera = *static_cast<CCameraElement*>(d.GetSlotDevices(0)[0]);
  CPrinterElement& printer = *PrinterAt(line, 1);
  CDiverterElement& diverter = *DiverterAt(line, 1);
  CControllerElement& controller = *d.GetControllerElements()[0];

  line.screen->FlashCamera(2);  // camera 3
  EXPECT_TRUE(camera.m_flash);
  line.screen->FlashCamera(0);  // no element: nothing
  line.screen->FlashPrinter(401);
  EXPECT_TRUE(printer.m_flash);
  line.screen->FlashPrinter(499);
  d.FlashSensor(4);
  EXPECT_TRUE(diverter.m_flash);
  for (auto [flag, timer] : {std::pair<bool*, int>{&camera.m_flash, camera.m_timer}, {&printer.m_flash, printer.m_timer},
                             {&diverter.m_flash, diverter.m_timer}}) {
    EXPECT_TRUE(d.IsTimerActive(timer));
    d.OnTimer(timer);
    EXPECT_FALSE(*flag);
    EXPECT_FALSE(d.IsTimerActive(timer));
  }

  // The controller's lamp: dark, lit for one blink, dark again; a message while it is lit
  // changes nothing.
  const auto lampLit = [&] { return line.Pixel(controller, 3 + 19 + 4, 3 + 26 + 4) == QColor(0, 255, 0); };
  EXPECT_FALSE(lampLit());
  line.screen->BlinkController(0);
  EXPECT_TRUE(controller.m_blink);
  EXPECT_TRUE(d.IsTimerActive(controller.m_timer));
  EXPECT_TRUE(lampLit());
  line.screen->BlinkController(0);
  EXPECT_TRUE(controller.m_blink);
  d.OnTimer(controller.m_timer);
  EXPECT_FALSE(controller.m_blink);
  EXPECT_FALSE(lampLit());
  line.screen->BlinkController(5);  // no such controller

  // Online lamp and diverter gate follow the engine.
  line.screen->SetPrinterOnline(401, true);
  EXPECT_TRUE(printer.m_online);
  EXPECT_TRUE(diverter.m_active == line.engine->FindDiverter(301)->m_active);
  line.engine->FindDiverter(301)->m_active = true;
  line.screen->ShowDiverterState(301);
  EXPECT_TRUE(diverter.m_active);
  line.engine->FindDiverter(301)->m_active = false;
  line.screen->ShowDiverterState(301);
  EXPECT_FALSE(diverter.m_active);
}

TEST(SlotDisplay, ARebuildStopsTheRunningFlashes) {
  SlotLine line(Slots({"Shift Sensor=1\r\n"}), 1);
  line.Display().FlashSensor(1);
  const int timer = line.Slot(0).m_timer[0];
  ASSERT_TRUE(line.Display().IsTimerActive(timer));
  line.Rebuild();
  EXPECT_FALSE(line.Slot(0).m_flash[0]);
  // The new elements took their ids afresh; none of them runs.
  for (int id = 0; id < line.Display().GetTimerCount(); ++id) EXPECT_FALSE(line.Display().IsTimerActive(id));
}

// --- Selection with the grid ------------------------------------------------------------------

TEST(SlotDisplay, ClicksSelectSlotsAndTheGridFollows) {
  SlotLine line(Slots(std::vector<const char*>(8, "Shift Sensor=1\r\n")), 8);
  line.Click(line.Slot(2));
  EXPECT_EQ(line.DrawnSelection(), std::make_pair(2, 2));
  EXPECT_EQ(line.GridSelection(), std::make_pair(2, 2));
  line.Click(line.Slot(4), Qt::ControlModifier);
  EXPECT_EQ(line.DrawnSelection(), std::make_pair(2, 4));
  EXPECT_EQ(line.GridSelection(), std::make_pair(2, 4));

  // Ctrl+click on a run of three (2..4).
  struct Case {
    int slot;
    std::pair<int, int> after;
  };
  for (const Case& c : {Case{3, {2, 4}}, Case{2, {3, 4}}, Case{4, {2, 3}}, Case{0, {0, 4}}, Case{6, {2, 6}}}) {
    SCOPED_TRACE(c.slot);
    line.Click(line.Slot(2));
    line.Click(line.Slot(4), Qt::ControlModifier);
    line.Click(line.Slot(c.slot), Qt::ControlModifier);
    EXPECT_EQ(line.DrawnSelection(), c.after);
    EXPECT_EQ(line.GridSelection(), c.after);
  }
  // Ctrl+click on the only selected slot: nothing selected.
  line.Click(line.Slot(5));
  line.Click(line.Slot(5), Qt::ControlModifier);
  EXPECT_EQ(line.DrawnSelection(), std::make_pair(-1, -1));
  EXPECT_EQ(line.GridSelection(), std::make_pair(-1, -1));
  // A click on a controller selects it alone; the grid has nothing selected.
  line.Click(line.Slot(1));
  CControllerElement& controller = *line.Display().GetControllerElements()[0];
  line.Click(controller);
  EXPECT_TRUE(controller.m_selected);
  EXPECT_EQ(line.DrawnSelection(), std::make_pair(-1, -1));
  EXPECT_EQ(line.GridSelection(), std::make_pair(-1, -1));
  // A click on the background deselects everything.
  line.Click(line.Slot(1));
  line.Display().OnCanvasLButtonDown(Qt::NoModifier, QPoint(line.At(line.Slot(1)).x(), 2));
  EXPECT_FALSE(controller.m_selected);
  EXPECT_EQ(line.DrawnSelection(), std::make_pair(-1, -1));
  EXPECT_EQ(line.GridSelection(), std::make_pair(-1, -1));
}

TEST(SlotDisplay, DraggingSelectsTheSlotsBetweenTheAnchorAndThePointer) {
  SlotLine line(Slots(std::vector<const char*>(8, "Shift Sensor=1\r\n")), 8);
  CSlotDisplayDlg& d = line.Display();
  d.OnCanvasLButtonDown(Qt::NoModifier, line.At(line.Slot(3)));
  EXPECT_EQ(d.GetDragAnchor(), 3);
  d.OnCanvasMouseMove(Qt::NoModifier, line.At(line.Slot(6)));
  EXPECT_EQ(line.DrawnSelection(), std::make_pair(3, 6));
  EXPECT_EQ(line.GridSelection(), std::make_pair(3, 6));
  d.OnCanvasMouseMove(Qt::NoModifier, line.At(line.Slot(1)));
  EXPECT_EQ(line.DrawnSelection(), std::make_pair(1, 3));
  EXPECT_EQ(line.GridSelection(), std::make_pair(1, 3));
  d.OnCanvasMouseMove(Qt::NoModifier, QPoint(line.At(line.Slot(1)).x(), 2));  // over nothing
  EXPECT_EQ(line.DrawnSelection(), std::make_pair(3, 3));
  EXPECT_EQ(line.GridSelection(), std::make_pair(3, 3));
  d.OnCanvasLButtonUp(Qt::NoModifier, line.At(line.Slot(3)));
  EXPECT_EQ(d.GetDragAnchor(), -1);
  d.OnCanvasMouseMove(Qt::NoModifier, line.At(line.Slot(7)));
  EXPECT_EQ(line.DrawnSelection(), std::make_pair(3, 3));
}

TEST(SlotDisplay, TheGridsSelectionShowsInTheDrawingAndARedrawClearsIt) {
  SlotLine line(Slots(std::vector<const char*>(8, "Shift Sensor=1\r\n")), 8);
  CSftTree& grid = line.screen->GetGrid();
  grid.SelectRange(1, 2, 2);
  grid.SelectRange(1, 5, 5);
  line.screen->OnGridSelChange();
  EXPECT_EQ(line.GridSelection(), std::make_pair(2, 5));
  EXPECT_EQ(line.DrawnSelection(), std::make_pair(2, 5));
  // The blue frame of a selected slot.
  EXPECT_EQ(line.Pixel(line.Slot(3), 0, 10), QColor(0, 0, 255));
  EXPECT_EQ(line.Pixel(line.Slot(1), 0, 10), kBlack);
  // A rebuild keeps the grid's selection.
  line.Rebuild();
  EXPECT_EQ(line.DrawnSelection(), std::make_pair(2, 5));
  // The pieces moved: both forget the selection.
  line.screen->Redraw(true);
  EXPECT_EQ(line.DrawnSelection(), std::make_pair(-1, -1));
  EXPECT_EQ(line.GridSelection(), std::make_pair(-1, -1));
  grid.SelectRange(1, 4, 4);
  line.screen->OnGridSelChange();
  grid.SelectRange(0, 0, 7);
  line.screen->OnGridSelChange();
  EXPECT_EQ(line.DrawnSelection(), std::make_pair(-1, -1));
}

// --- Status texts -------------------------------------------------------------------------------

TEST(SlotDisplay, TheStatusBarDescribesTheElementUnderThePointer) {
  std::vector<const char*> keys(4, "Shift Sensor=1\r\n");
  keys[0] = "Shift Sensor=7\r\nSlot Name=Feeder\r\n";
  keys[2] = "Shift Sensor=1\r\nPrinter Display Id=401\r\nDiverter Display Id=301\r\n";
  SlotLine line(Slots(keys), 4, kPrinter401 + kDiverter301);
  line.core.GetSettings().UI.CycleLayout = 7;
  line.PlaceCamera(0, 0);
  CPiece* piece = line.Put(1);
  line.tools.ReadKey(*piece, "K001");
  QString status = QStringLiteral("untouched");
  SetStatusTextSink([&](const QString& text) { status = text; });
  CSlotDisplayDlg& d = line.Display();
  struct Case {
    const CSlotDisplayElement* element;
    QString text;
  };
  ASSERT_EQ(d.GetSlotDevices(0).size(), 1u);
  const QString summary = piece->m_toolStatus->GetSummaryText();
  for (const Case& c : {Case{&line.Slot(0), "Slot: Feeder,   Piece: None"}, Case{&line.Slot(1), "Slot: Slot 2,   Piece: " + summary},
                        Case{d.GetCycleMarker(), "Sensor: Cycle"}, Case{PrinterAt(line, 2), "Printer"},
                        Case{DiverterAt(line, 2), "Diverter"}, Case{d.GetSlotDevices(0)[0], "Camera 1"},
                        Case{d.GetControllerElements()[0], "Controller 1"}}) {
    SCOPED_TRACE(c.text.toStdString());
    ASSERT_NE(c.element, nullptr);
    d.OnCanvasMouseMove(Qt::NoModifier, line.At(*c.element));
    EXPECT_EQ(status, c.text);
  }
  // Past the last slot, over nothing.
  d.OnCanvasMouseMove(Qt::NoModifier, QPoint(d.GetCanvas()->width() - 3, 2));
  EXPECT_EQ(status, "");
  d.OnCanvasMouseMove(Qt::NoModifier, line.At(line.Slot(1)));
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(d.GetCanvas(), &leave);
  EXPECT_EQ(status, "");
  SetStatusTextSink({});
}

// --- Scrolling ------------------------------------------------------------------------------------

TEST(SlotDisplay, ScrollingFollowsTheScrollBarRules) {
  SlotLine line(Slots(std::vector<const char*>(60, "Shift Sensor=1\r\n")), 60, QByteArray(), QByteArray(), QSize(700, 560));
  CSlotDisplayDlg& d = line.Display();
  const int width = d.GetBufferWidth();
  const int page = d.GetPageWidth();
  ASSERT_GT(width, 2 * page + 100);
  EXPECT_TRUE(d.GetScrollBar()->isEnabled());
  EXPECT_EQ(d.GetScrollBar()->maximum(), width - page);
  struct Case {
    int from;
    int code;
    int position;
    int expected;
  };
  for (const Case& c : {Case{0, CSlotDisplayDlg::kLineLeft, 0, 0}, Case{10, CSlotDisplayDlg::kLineLeft, 0, 9},
                       Case{10, CSlotDisplayDlg::kLineRight, 0, 11}, Case{width - page, CSlotDisplayDlg::kLineRight, 0, width - page},
                       Case{10, CSlotDisplayDlg::kPageLeft, 0, 0}, Case{page + 10, CSlotDisplayDlg::kPageLeft, 0, 10},
                       Case{0, CSlotDisplayDlg::kPageRight, 0, page},
                       Case{width - 2 * page, CSlotDisplayDlg::kPageRight, 0, width - page},
                       Case{5, CSlotDisplayDlg::kThumbTrack, 77, 77}, Case{50, CSlotDisplayDlg::kLeft, 0, 0},
                       Case{0, CSlotDisplayDlg::kRight, 0, width - page}}) {
    SCOPED_TRACE(QString("from %1 code %2").arg(c.from).arg(c.code).toStdString());
    d.OnHScroll(CSlotDisplayDlg::kThumbTrack, c.from);
    ASSERT_EQ(d.GetScrollPos(), c.from);
    d.OnHScroll(c.code, c.position);
    EXPECT_EQ(d.GetScrollPos(), c.expected);
    EXPECT_EQ(d.GetScrollBar()->value(), c.expected);
  }
  // The canvas shows the buffer from the scroll position: a click finds the slot drawn there.
  d.OnHScroll(CSlotDisplayDlg::kRight);
  line.Click(line.Slot(59));
  EXPECT_EQ(line.GridSelection(), std::make_pair(59, 59));
  // Scrolled fully right, a resize that does not narrow the window returns to the left edge.
  line.screen->resize(760, 560);
  line.Settle();
  EXPECT_EQ(d.GetScrollPos(), 0);
}

TEST(SlotDisplay, ALineThatFitsHasItsScrollBarDisabled) {
  SlotLine line(Slots({"Shift Sensor=1\r\n", "Shift Sensor=1\r\n"}), 2);
  EXPECT_TRUE(line.Display().GetScrollBar()->isVisible());
  EXPECT_FALSE(line.Display().GetScrollBar()->isEnabled());
  line.Display().OnHScroll(CSlotDisplayDlg::kRight);
  EXPECT_EQ(line.Display().GetScrollPos(), 0);
}

// --- Switching devices on and off through their dialogs ---------------------------------------

TEST(SlotDisplay, ADiverterOrPrinterSwitchedOffInItsDialogIsAppliedByIdAndTheLayoutRebuilt) {
  SlotLine line(Slots({"", "Printer Display Id=401\r\nDiverter Display Id=301\r\n", "Printer Display Id=402\r\n"}), 3,
                kPrinter401 + kPrinter402 + kDiverter301);
  CSlotDisplayDlg& d = line.Display();
  ASSERT_TRUE(DiverterAt(line, 1) && PrinterAt(line, 1) && PrinterAt(line, 2));

  // Cancel after changing the box: nothing changes, no rebuild.
  WhenModal<CDialogDiverter>([](CDialogDiverter& dialog) {
    dialog.GetEnabledBox()->setChecked(false);
    dialog.reject();
  });
  d.OnCanvasLButtonDblClk(Qt::NoModifier, line.At(*DiverterAt(line, 1)));
  EXPECT_TRUE(line.engine->FindDiverter(301)->m_enabled);
  EXPECT_FALSE(d.IsLayoutPending());

  // OK with the box cleared: the engine switches diverter 301 off, the enable list holds
  // it, the display is rebuilt with the diverter crossed out.
  bool shownEnabled = false;
  WhenModal<CDialogDiverter>([&](CDialogDiverter& dialog) {
    shownEnabled = dialog.GetEnabledBox()->isChecked();
    dialog.GetEnabledBox()->setChecked(false);
    dialog.accept();
  });
  d.OnCanvasLButtonDblClk(Qt::NoModifier, line.At(*DiverterAt(line, 1)));
  EXPECT_TRUE(shownEnabled);
  EXPECT_FALSE(line.engine->FindDiverter(301)->m_enabled);
  EXPECT_FALSE(ZvRunScreen::GetDiverterEnabled(301));
  EXPECT_TRUE(d.IsLayoutPending());
  line.Settle();
  ASSERT_NE(DiverterAt(line, 1), nullptr);
  EXPECT_TRUE(line.engine->FindPrinter(401)->IsEnabled());

  // The second printer, by its own id; the first keeps its flag.
  WhenModal<CDialogPrinter>([&](CDialogPrinter& dialog) {
    EXPECT_EQ(dialog.GetField(CDialogPrinter::IDC_PRINTER_ID)->text(), "402");
    dialog.GetEnabledBox()->setChecked(false);
    dialog.accept();
  });
  d.OnCanvasLButtonDblClk(Qt::NoModifier, line.At(*PrinterAt(line, 2)));
  EXPECT_FALSE(line.engine->FindPrinter(402)->IsEnabled());
  EXPECT_TRUE(line.engine->FindPrinter(401)->IsEnabled());
  EXPECT_FALSE(ZvRunScreen::GetPrinterEnabled(402));
  EXPECT_TRUE(ZvRunScreen::GetPrinterEnabled(401));
  line.Settle();

  // Switched on again.
  WhenModal<CDialogDiverter>([](CDialogDiverter& dialog) {
    dialog.GetEnabledBox()->setChecked(true);
    dialog.accept();
  });
  d.OnCanvasLButtonDblClk(Qt::NoModifier, line.At(*DiverterAt(line, 1)));
  EXPECT_TRUE(line.engine->FindDiverter(301)->m_enabled);
  EXPECT_TRUE(ZvRunScreen::GetDiverterEnabled(301));
}

TEST(SlotDisplay, ADoubleClickOnASlotShowsItsNumber) {
  SlotLine line(Slots({"", "", ""}), 3);
  QString shown;
  WhenModal<CDialogSlot>([&](CDialogSlot& dialog) {
    shown = dialog.GetSlotNumber()->text();
    dialog.accept();
  });
  line.Display().OnCanvasLButtonDblClk(Qt::NoModifier, line.At(line.Slot(2)));
  EXPECT_EQ(shown, "3");
}

// --- Pictures -------------------------------------------------------------------------------------

TEST(SlotDisplay, PictureOfTheDrawingMidRun) {
  std::vector<const char*> keys(14, "Shift Sensor=1\r\n");
  keys[0] = keys[1] = "Shift Sensor=7\r\n";
  keys[4] = "Shift Sensor=1\r\nPrinter Id=401\r\n";
  keys[6] = "Shift Sensor=1\r\nPrinter Display Id=401\r\n";
  keys[9] = "Shift Sensor=1\r\nDiverter Id=301\r\nDiverter Display Id=301\r\nDivert Sensor=1\r\n";
  keys[11] = "Shift Sensor=1\r\nDone Sensor=2\r\nDetect Jams=1\r\n";
  keys[13] = "Shift Sensor=0\r\n";
  SlotLine line(Slots(keys), 14, kPrinter401 + kDiverter301, QByteArray(), QSize(1100, 520));
  line.core.GetSettings().UI.CycleLayout = 7;
  line.PlaceCamera(0, 3);
  for (int slot : {2, 3, 5, 8, 10}) line.Put(slot);
  line.tools.ReadKey(*line.engine->GetSlotPiece(5), "K001");
  // Pieces in their states' colours: an invalid record, a duplicate, one sent to a printer.
  line.engine->GetSlotPiece(2)->m_invalidRecord = true;
  line.engine->GetSlotPiece(8)->m_duplicate = true;
  line.engine->GetSlotPiece(10)->m_printersSent = 1;
  line.screen->SetPrinterOnline(401, true);
  line.screen->Redraw(true);
  line.Display().FlashSensor(1);
  line.screen->FlashCamera(0);
  line.screen->FlashPrinter(401);
  line.screen->BlinkController(0);
  line.Click(line.Slot(5));
  line.Settle();
  const QImage picture = line.Display().grab().toImage();
  ASSERT_TRUE(picture.save(Shot("slot-display.png")));
  EXPECT_TRUE(line.screen->grab().save(Shot("run-screen-slot-display.png")));
}
