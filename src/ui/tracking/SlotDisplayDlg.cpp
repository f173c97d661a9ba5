#include "SlotDisplayDlg.h"

#include <QAccessible>
#include <QMouseEvent>
#include <QResizeEvent>
#include <QPainter>
#include <QScrollBar>
#include <QVBoxLayout>
#include <algorithm>
#include <limits>

#include "SlotCanvasAccessible.h"
#include "SlotDisplayPictures.h"
#include "DialogControllerInfo.h"
#include "SlotItemDialogs.h"
#include "ZentrovaDialog.h"
#include "cameras/Camera.h"
#include "core/AppCore.h"
#include "core/Settings.h"
#include "core/SystemConfig.h"
#include "core/Utilities.h"
#include "tracking/Diverter.h"
#include "tracking/Slot.h"
#include "tracking/TavrinPrinter.h"
#include "tracking/Zentrova.h"
#include "ui/framework/GdiSelectors.h"
#include "SlotDisplayHost.h"

const QColor CSlotDisplayDlg::kBackground(0, 0, 0);

namespace {

const QColor kSilver(192, 192, 192);
const QColor kCyan(0, 255, 255);
// Every controller element has this size (fixed at construction).
constexpr int kControllerWidth = 52;
constexpr int kControllerHeight = 42;
// CtrlrDisplay: controllers left of the slots, right of them, or not shown.
constexpr unsigned kControllersLeft = 0;
constexpr unsigned kControllersRight = 1;
constexpr unsigned kControllersHidden = 2;

const std::vector<CSlotDisplayElement*> kNoElements;

int CycleLayoutSensor() {
  KovAppCore* app = GetAppCore();
  return app ? app->GetSettings().UI.CycleLayout : 0;
}

unsigned ControllerDisplay() {
  KovAppCore* app = GetAppCore();
  return app ? app->GetSystemConfig().CtrlrDisplay : kControllersLeft;
}

bool ShowDisabledDiverters() {
  KovAppCore* app = GetAppCore();
  return !app || app->GetSystemConfig().ShowDisabledDiverters;
}

bool ShowDisabledPrinters() {
  KovAppCore* app = GetAppCore();
  return !app || app->GetSystemConfig().ShowDisabledPrinters;
}

// The point where a device's line meets its slot: the slot's centre, a third down.
QPoint SlotPoint(const CSlotDisplayElement* slot) {
  return QPoint(slot->m_pos.x() + slot->m_size.width() / 2, slot->m_pos.y() + slot->m_size.height() / 3);
}

QPoint BottomCentre(const CSlotDisplayElement* device) {
  return QPoint(device->m_pos.x() + device->m_size.width() / 2, device->m_pos.y() + device->m_size.height());
}

}  // namespace

CSlotDisplayDlg::CSlotDisplayDlg(CZentrovaDialog* runScreen, QWidget* parent)
    : QFrame(parent), m_runScreen(runScreen) {
  setObjectName(QStringLiteral("SlotDisplay"));
  setFrameStyle(QFrame::Panel | QFrame::Sunken);
  setLineWidth(1);
  // The small font of the element numbers, sensor labels and queue lengths.
  m_smallFont = font();
  m_smallFont.setPointSize(8);
  m_largeStrip.Create(SlotDisplayPictures::LargeBitmap(), SlotDisplayPictures::kLargeCell, CIconStrip::kMask,
                      kMaskColor, 0);
  m_imageList = SlotDisplayPictures::SmallBitmap();
  m_clock.start();
  m_frameTimer.setSingleShot(true);
  m_frameTimer.setInterval(kFrameMs);
  connect(&m_frameTimer, &QTimer::timeout, this, &CSlotDisplayDlg::OnFrame);

  m_canvas = new CSlotCanvasWnd(this);
  m_scrollBar = new QScrollBar(Qt::Horizontal, this);
  m_scrollBar->setAccessibleName(QStringLiteral("Slot Display Scroll Bar"));
  m_scrollBar->setRange(0, 0);
  m_scrollBar->setEnabled(false);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(1, 1, 1, 1);
  layout->setSpacing(0);
  layout->addWidget(m_canvas, 1);
  layout->addWidget(m_scrollBar);
  connect(m_scrollBar, &QAbstractSlider::actionTriggered, this, [this](int action) {
    switch (action) {
      case QAbstractSlider::SliderSingleStepSub: OnHScroll(kLineLeft); break;
      case QAbstractSlider::SliderSingleStepAdd: OnHScroll(kLineRight); break;
      case QAbstractSlider::SliderPageStepSub: OnHScroll(kPageLeft); break;
      case QAbstractSlider::SliderPageStepAdd: OnHScroll(kPageRight); break;
      case QAbstractSlider::SliderToMinimum: OnHScroll(kLeft); break;
      case QAbstractSlider::SliderToMaximum: OnHScroll(kRight); break;
      case QAbstractSlider::SliderMove: OnHScroll(kThumbTrack, m_scrollBar->sliderPosition()); break;
      default: break;
    }
  });
}

CSlotDisplayDlg::~CSlotDisplayDlg() { ClearElements(); }

CZentrova* CSlotDisplayDlg::Engine() { return m_engineTaken ? CZentrova::Get() : nullptr; }

// --- Elements ---------------------------------------------------------------------------------

void CSlotDisplayDlg::ClearElements() {
  delete m_cycleMarker;
  m_cycleMarker = nullptr;
  m_cycleMarkerPresent = false;
  for (CSlotEntry& slot : m_slots) {
    delete slot.element;
    // Printers and diverters belong to their lists (below); cameras only to their slot.
    for (CSlotDisplayElement* device : slot.devices)
      if (device->m_kind == CSlotDisplayElement::kCamera) delete device;
  }
  m_slots.clear();
  DeletePointerVector(m_printers);
  DeletePointerVector(m_diverters);
  DeletePointerVector(m_controllers);
  m_timers.clear();
}

void CSlotDisplayDlg::RebuildLayout() {
  m_engineTaken = true;
  CZentrova* engine = Engine();
  ClearElements();
  m_buffer = QImage();
  m_sensors.clear();
  m_layoutPending = true;
  m_leadingSlotCount = 0;

  m_slotCount = engine ? engine->GetSlotCount() : 0;
  if (m_slotCount > 0) {
    const int cycle = CycleLayoutSensor();
    const CSlot* first = engine->GetSlot(0);
    if (first && first->m_shiftSensor == cycle) {
      int run = 0;
      while (run < m_slotCount && engine->GetSlot(run) && engine->GetSlot(run)->m_shiftSensor == cycle) ++run;
      if (run < m_slotCount) {
        m_cycleMarkerPresent = true;
        m_leadingSlotCount = run;
      }
    }
    if (m_cycleMarkerPresent) {
      m_cycleMarker = new CSensorElement(this, QStringLiteral("Cycle"));
      m_cycleMarker->ComputeSize();
      AddSensorBinding(cycle, m_cycleMarker);
    }
  }
  m_slots.resize(size_t(m_slotCount));
  for (int i = 0; i < m_slotCount; ++i) {
    auto* element = new CSlotElement(this, i);
    if (i >= m_leadingSlotCount) {
      const CSlot* slot = engine->GetSlot(i);
      element->m_leading = false;
      element->m_shiftSensor = slot ? slot->m_shiftSensor : 0;
      element->m_doneSensor = slot ? slot->m_doneSensor : 0;
    }
    element->ComputeSize();
    m_slots[size_t(i)].element = element;
    AddSlotDevices(i);
  }

  int first = -1, last = -1;
  if (m_runScreen) m_runScreen->GetSelectedRange(first, last);
  if (first >= 0)
    for (int i = first; i <= last && i < m_slotCount; ++i) m_slots[size_t(i)].element->m_selected = true;
  m_dragAnchor = -1;

  if (engine) {
    for (int j = 0; j < CZentrova::kMaxCameras; ++j) {
      const int slot = engine->GetCameraEntrySlot(j);
      if (slot < 0 || slot >= m_slotCount || !engine->IsCameraConnected(j)) continue;
      auto* camera = new CCameraElement(this, j + 1, slot);
      camera->ComputeSize();
      m_slots[size_t(slot)].devices.push_back(camera);
    }
    if (ControllerDisplay() != kControllersHidden) {
      for (int k = 0; k < CZentrova::kMaxDevices; ++k) {
        if (engine->GetControllerEntry(k).interfaceText.isEmpty()) continue;
        auto* controller = new CControllerElement(this, k);
        controller->ComputeSize();
        m_controllers.push_back(controller);
      }
    }
  }
  m_canvas->update();
  NotifyAccessibleChildren();
}

void CSlotDisplayDlg::AddSlotDevices(int i) {
  CZentrova* engine = Engine();
  const CSlot* slot = engine ? engine->GetSlot(i) : nullptr;
  if (!slot) return;
  std::vector<CSlotDisplayElement*>& devices = m_slots[size_t(i)].devices;
  if (slot->m_diverterDisplayId != 0) {
    const CDiverter* diverter = engine->FindDiverter(slot->m_diverterDisplayId);
    if (diverter && (diverter->m_enabled || ShowDisabledDiverters())) {
      auto* element = new CDiverterElement(this, i, diverter->m_id);
      for (int j = 0; j < i; ++j) {
        if (engine->GetSlot(j) && engine->GetSlot(j)->m_diverterId == diverter->m_id) {
          element->m_actingSlot = j;
          break;
        }
      }
      element->m_active = diverter->m_active;
      element->ComputeSize();
      devices.push_back(element);
      m_diverters.push_back(element);
    }
  }
  if (slot->m_printerDisplayId != 0) {
    const CTavrinPrinter* printer = engine->FindPrinter(slot->m_printerDisplayId);
    if (printer && (printer->IsEnabled() || ShowDisabledPrinters())) {
      auto* element = new CPrinterElement(this, i, printer->GetId());
      element->m_online = printer->IsConnected();
      for (int j = 0; j < i; ++j) {
        if (engine->GetSlot(j) && engine->GetSlot(j)->m_printerId == printer->GetId()) {
          element->m_actingSlot = j;
          break;
        }
      }
      element->ComputeSize();
      devices.push_back(element);
      m_printers.push_back(element);
    }
  }
}

int CSlotDisplayDlg::AllocTimerId(CSlotDisplayElement* element) {
  const int id = int(m_timers.size());
  CTimerEntry entry;
  entry.element = element;
  m_timers.push_back(entry);
  return id;
}

void CSlotDisplayDlg::AddSensorBinding(int sensorId, CSlotDisplayElement* element) {
  // A sensor number no controller can send (a mistyped line file) flashes nothing, and
  // must not size the table.
  if (sensorId < 0 || sensorId > kMaxSensorId) return;
  const size_t group = size_t(sensorId / 100), number = size_t(sensorId % 100);
  if (m_sensors.size() <= group) m_sensors.resize(group + 1);
  if (m_sensors[group].size() <= number) m_sensors[group].resize(number + 1);
  m_sensors[group][number].push_back(element);
}

const std::vector<CSlotDisplayElement*>& CSlotDisplayDlg::GetSensorBindings(int sensorId) const {
  if (sensorId < 0) return kNoElements;
  const size_t group = size_t(sensorId / 100), number = size_t(sensorId % 100);
  if (group >= m_sensors.size() || number >= m_sensors[group].size()) return kNoElements;
  return m_sensors[group][number];
}

void CSlotDisplayDlg::StartTimer(int timerId, int ms) {
  if (timerId < 0 || timerId >= int(m_timers.size())) return;
  m_timers[size_t(timerId)].due = m_timersHeld ? kHeld : m_clock.elapsed() + std::max(0, ms);
  if (!m_timersHeld) ScheduleFrame();
}

void CSlotDisplayDlg::StopTimer(int timerId) {
  if (timerId >= 0 && timerId < int(m_timers.size())) m_timers[size_t(timerId)].due = kStopped;
}

bool CSlotDisplayDlg::IsTimerActive(int timerId) const {
  return timerId >= 0 && timerId < int(m_timers.size()) && m_timers[size_t(timerId)].due != kStopped;
}

void CSlotDisplayDlg::OnTimer(int timerId) {
  if (timerId < 0 || timerId >= int(m_timers.size())) return;
  if (CSlotDisplayElement* element = m_timers[size_t(timerId)].element) element->OnTimer(timerId);
}

void CSlotDisplayDlg::ScheduleFrame() {
  if (!m_frameTimer.isActive()) m_frameTimer.start();
}

void CSlotDisplayDlg::OnFrame() {
  m_frameTimer.stop();
  const qint64 now = m_clock.elapsed();
  bool running = false;
  // By index: an element's end of flash may start or stop other timers of the table.
  for (size_t id = 0; id < m_timers.size(); ++id) {
    const qint64 due = m_timers[id].due;
    if (due == kStopped || due == kHeld) continue;
    if (due > now) {
      running = true;
      continue;
    }
    m_timers[id].due = kStopped;
    OnTimer(int(id));
  }
  if (m_changed) m_canvas->update();
  if (running) ScheduleFrame();
}

void CSlotDisplayDlg::MarkElementDirty(CSlotDisplayElement* element, bool invalidate) {
  if (!element) return;
  element->m_dirty = true;
  m_changed = true;
  if (invalidate) ScheduleFrame();
}

void CSlotDisplayDlg::DrawSmallImage(QPainter& painter, int index, const QPoint& at, const QSize& size) const {
  if (index < 0 || index >= SlotDisplayPictures::kSmallCount) return;
  painter.drawImage(QRect(at, size), m_imageList, QRect(QPoint(index * SlotDisplayPictures::kSmallCell, 0), size));
}

void CSlotDisplayDlg::DrawLargePicture(QPainter& painter, int index, const QPoint& at, const QSize& size) const {
  if (index < 0 || index >= m_largeStrip.GetImageCount()) return;
  m_largeStrip.Draw(painter, index, at, size);
}

// --- What the engine's calls change --------------------------------------------------------

void CSlotDisplayDlg::RedrawAll() {
  for (CSlotEntry& slot : m_slots) {
    slot.element->m_selected = false;
    MarkElementDirty(slot.element, false);
  }
  ScheduleFrame();
}

void CSlotDisplayDlg::SetSelectedRange(int first, int last) {
  ClearSelection();
  if (first != -1) SelectSlots(first, last, true);
  m_dragAnchor = -1;
  m_canvas->update();
}

CPrinterElement* CSlotDisplayDlg::FindPrinterElement(int printerId) const {
  for (CPrinterElement* p : m_printers)
    if (p->m_printerId == printerId) return p;
  return nullptr;
}

void CSlotDisplayDlg::SetPrinterOnline(int printerId, bool online) {
  if (CPrinterElement* p = FindPrinterElement(printerId)) p->SetOnline(online);
}

void CSlotDisplayDlg::FlashPrinter(int printerId) {
  if (CPrinterElement* p = FindPrinterElement(printerId)) p->Flash();
}

void CSlotDisplayDlg::RedrawPrinter(int printerId) {
  if (CPrinterElement* p = FindPrinterElement(printerId)) MarkElementDirty(p);
}

void CSlotDisplayDlg::ShowDiverterState(int diverterId) {
  CZentrova* engine = CZentrova::Get();
  const CDiverter* diverter = engine ? engine->FindDiverter(diverterId) : nullptr;
  if (!diverter) return;
  for (CDiverterElement* d : m_diverters) {
    if (d->m_diverterId != diverterId) continue;
    d->m_active = diverter->m_active;
    MarkElementDirty(d);
  }
}

void CSlotDisplayDlg::FlashCamera(int cameraIndex) {
  for (CSlotEntry& slot : m_slots)
    for (CSlotDisplayElement* device : slot.devices)
      if (device->m_kind == CSlotDisplayElement::kCamera && static_cast<CCameraElement*>(device)->m_number == cameraIndex + 1) {
        static_cast<CCameraElement*>(device)->Flash();
        return;
      }
}

void CSlotDisplayDlg::FlashSensor(int sensorId) {
  if (m_layoutPending) return;
  // By index, the list looked up each time: an element's flash never changes the
  // bindings, but the list must not move under the loop (and costs no copy per event).
  for (size_t i = 0; i < GetSensorBindings(sensorId).size(); ++i) GetSensorBindings(sensorId)[i]->OnSensor(sensorId);
}

void CSlotDisplayDlg::BlinkController(int controllerIndex) {
  for (CControllerElement* c : m_controllers)
    if (c->m_index == controllerIndex) {
      c->Blink();
      return;
    }
}

// --- Layout and painting --------------------------------------------------------------------

void CSlotDisplayDlg::PlaceControllers(int& x) {
  const int height = m_canvas->height();
  const int count = int(m_controllers.size());
  if (count == 0) return;  // no column of controllers, and no room kept for one
  for (int k = 0; k < count; ++k)
    m_controllers[size_t(k)]->m_pos =
        QPoint((k / 3) * (kControllerWidth + 1) + x, height - ((k % 3) + 1) * kControllerHeight - 3);
  x += ((count - 1) / 3 + 1) * (kControllerWidth + 1) + 5;
}

void CSlotDisplayDlg::DoLayout(int height) {
  int x = 1;
  int cursor = 0;
  const unsigned controllers = ControllerDisplay();
  if (controllers == kControllersLeft) {
    PlaceControllers(x);
    cursor = x - 2;
  }
  if (!m_slots.empty()) {
    const int slotHeight = m_slots.front().element->m_size.height();
    if (m_cycleMarkerPresent && m_cycleMarker) {
      const int markerHeight = m_cycleMarker->m_size.height();
      m_cycleMarker->m_pos.setY(height - markerHeight - 1);
      const int top = height - slotHeight - markerHeight - 1;
      // The marker is centred under the leading slots (which start after the controllers
      // when those stand at the left).
      const int leadingLeft = x;
      for (int i = 0; i < m_slotCount; ++i) {
        if (i == m_leadingSlotCount) m_cycleMarker->m_pos.setX((leadingLeft + x) / 2 - m_cycleMarker->m_size.width() / 2);
        CSlotElement* slot = m_slots[size_t(i)].element;
        slot->m_pos = QPoint(x, top);
        x += slot->m_size.width() + 1;
      }
    } else {
      for (CSlotEntry& entry : m_slots) {
        entry.element->m_pos = QPoint(x, height - slotHeight - 1);
        x += entry.element->m_size.width() + 1;
      }
    }
  }
  // Devices above their slots, side by side, never overlapping the ones before.
  int tallest = 0;
  for (CSlotEntry& entry : m_slots) {
    if (entry.devices.empty()) continue;
    int width = 0;
    for (const CSlotDisplayElement* d : entry.devices) width += d->m_size.width();
    const int start = entry.element->m_pos.x() + entry.element->m_size.width() / 2 - width / 2;
    cursor = std::max(start, cursor);
    for (CSlotDisplayElement* d : entry.devices) {
      d->m_pos.setX(cursor);
      cursor += d->m_size.width() + 1;
      tallest = std::max(tallest, d->m_size.height());
    }
  }
  for (CSlotEntry& entry : m_slots)
    for (CSlotDisplayElement* d : entry.devices) d->m_pos.setY(tallest - d->m_size.height());

  m_layoutWidth = 1;
  if (!m_slots.empty()) {
    const CSlotEntry& last = m_slots.back();
    const CSlotDisplayElement* right = last.devices.empty() ? last.element : last.devices.back();
    m_layoutWidth = right->m_pos.x() + right->m_size.width() + 1;
  }
  if (controllers == kControllersRight) {
    int cx = m_layoutWidth + (m_controllers.empty() ? 0 : 5);
    PlaceControllers(cx);
    m_layoutWidth = cx;
  }
  m_layoutPending = false;
  m_fullRepaintPending = true;
}

bool CSlotDisplayDlg::MakeBuffer() {
  const QSize client = m_canvas->size();
  if (!m_buffer.isNull() && client == m_bufferClientSize) return false;
  m_pageWidth = client.width();
  const int width = std::max(m_layoutWidth, client.width());
  m_buffer = QImage(width, client.height(), QImage::Format_RGB32);
  m_bufferClientSize = client;
  {
    const QSignalBlocker block(m_scrollBar);
    m_scrollBar->setRange(0, std::max(0, width - client.width()));
    m_scrollBar->setPageStep(std::max(1, client.width()));
    // Shown disabled rather than hidden when the line fits.
    m_scrollBar->setEnabled(width > client.width());
  }
  if (m_scrollPos + client.width() >= width) m_scrollPos = 0;
  SetScrollPos(m_scrollPos);
  return true;
}

void CSlotDisplayDlg::FullRepaint() {
  {
    QPainter painter(&m_buffer);
    painter.fillRect(m_buffer.rect(), kBackground);
    QPen dashed(kSilver, 2, Qt::CustomDashLine, Qt::FlatCap);
    // 4 pixels on, 4 off (the pattern counts in pen widths).
    dashed.setDashPattern({2, 2});
    for (const CSlotEntry& entry : m_slots) {
      for (const CSlotDisplayElement* d : entry.devices) {
        painter.setPen(dashed);
        painter.drawLine(BottomCentre(d), SlotPoint(entry.element));
        int acting = -1;
        QColor colour;
        if (d->m_kind == CSlotDisplayElement::kPrinter) {
          const auto* p = static_cast<const CPrinterElement*>(d);
          if (p->m_actingSlot != p->m_displaySlot) acting = p->m_actingSlot, colour = kCyan;
        } else if (d->m_kind == CSlotDisplayElement::kDiverter) {
          const auto* v = static_cast<const CDiverterElement*>(d);
          if (v->m_actingSlot != v->m_displaySlot) acting = v->m_actingSlot, colour = kSilver;
        }
        if (acting >= 0 && acting < m_slotCount) {
          CPenSelector dotted(painter, Qt::DotLine, 1, colour);
          painter.drawLine(BottomCentre(d), SlotPoint(m_slots[size_t(acting)].element));
        }
      }
    }
  }
  for (const CSlotEntry& entry : m_slots) {
    entry.element->DrawStatic(m_buffer);
    for (CSlotDisplayElement* d : entry.devices) d->DrawStatic(m_buffer);
  }
  if (m_cycleMarker) m_cycleMarker->DrawStatic(m_buffer);
  for (CControllerElement* c : m_controllers) c->DrawStatic(m_buffer);
}

void CSlotDisplayDlg::DrawChanged(bool full) {
  QPainter painter(&m_buffer);
  const auto draw = [&](CSlotDisplayElement* e) {
    if (full || e->m_dirty) e->Draw(painter);
  };
  if (m_cycleMarker) draw(m_cycleMarker);
  for (CSlotEntry& entry : m_slots) {
    draw(entry.element);
    for (CSlotDisplayElement* d : entry.devices) draw(d);
  }
  for (CControllerElement* c : m_controllers) draw(c);
  m_changed = false;
}

void CSlotDisplayDlg::UpdateNow() {
  if (m_slotCount == 0 || m_canvas->size().isEmpty()) return;
  if (m_layoutPending) DoLayout(m_canvas->height());
  const bool full = MakeBuffer() || m_fullRepaintPending;
  m_fullRepaintPending = false;
  if (full) FullRepaint();
  if (full || m_changed) DrawChanged(full);
}

void CSlotDisplayDlg::PaintCanvas(QPainter& painter) {
  const QRect client = m_canvas->rect();
  if (m_slotCount == 0 || client.isEmpty()) {
    painter.fillRect(client, kBackground);
    return;
  }
  UpdateNow();
  painter.drawImage(QPoint(0, 0), m_buffer, QRect(m_scrollPos, 0, client.width(), client.height()));
}

void CSlotDisplayDlg::resizeEvent(QResizeEvent* event) {
  QFrame::resizeEvent(event);
  // Made again for the new size at the next paint; the slots stand on the bottom edge, so
  // a new height places every element again.
  if (event->size().height() != event->oldSize().height() && m_slotCount > 0) m_layoutPending = true;
  m_buffer = QImage();
}

QRect CSlotDisplayDlg::CanvasRect(const CSlotDisplayElement* element) const {
  return element ? element->GetRect().translated(-m_scrollPos, 0) : QRect();
}

// --- Scrolling ----------------------------------------------------------------------------------

void CSlotDisplayDlg::SetScrollPos(int position) {
  m_scrollPos = std::max(0, position);
  // Also from within the scroll bar's own action: the slider takes the position computed
  // here (the bar then sets its value to it), without reporting it back as a new action.
  const QSignalBlocker block(m_scrollBar);
  m_scrollBar->setSliderPosition(m_scrollPos);
  m_scrollBar->setValue(m_scrollPos);
}

void CSlotDisplayDlg::OnHScroll(int code, int position) {
  if (!m_engineTaken) return;
  const int width = m_buffer.width();
  const int page = m_pageWidth;
  int pos = m_scrollPos;
  switch (code) {
    case kLineLeft: pos = std::max(0, pos - 1); break;
    case kLineRight:
      if (pos + page < width) ++pos;
      break;
    case kPageLeft: pos = std::max(0, pos - page); break;
    case kPageRight:
      pos = pos + 2 * page >= width ? std::max(0, width - page) : pos + page;
      break;
    case kThumbTrack: pos = position; break;
    case kLeft: pos = 0; break;
    case kRight: pos = std::max(0, width - page); break;
    default: return;
  }
  m_scrollPos = std::clamp(pos, 0, std::max(0, width - page));
  SetScrollPos(m_scrollPos);
  m_canvas->update();
}

// --- Selection ---------------------------------------------------------------------------------

CSlotDisplayElement* CSlotDisplayDlg::HitTest(const QPoint& point) const {
  for (CSlotDisplayElement* e : GetElements())
    if (e->HitTest(point)) return e;
  return nullptr;
}

std::vector<CSlotDisplayElement*> CSlotDisplayDlg::GetElements() const {
  std::vector<CSlotDisplayElement*> all;
  if (m_cycleMarker) all.push_back(m_cycleMarker);
  for (const CSlotEntry& entry : m_slots) {
    all.push_back(entry.element);
    all.insert(all.end(), entry.devices.begin(), entry.devices.end());
  }
  all.insert(all.end(), m_controllers.begin(), m_controllers.end());
  return all;
}

CSlotElement* CSlotDisplayDlg::GetSlotElement(int slot) const {
  return slot >= 0 && slot < int(m_slots.size()) ? m_slots[size_t(slot)].element : nullptr;
}

const std::vector<CSlotDisplayElement*>& CSlotDisplayDlg::GetSlotDevices(int slot) const {
  return slot >= 0 && slot < int(m_slots.size()) ? m_slots[size_t(slot)].devices : kNoElements;
}

void CSlotDisplayDlg::ClearSelection() {
  for (CSlotDisplayElement* e : GetElements()) {
    if (!e->m_selected) continue;
    e->m_selected = false;
    MarkElementDirty(e, false);
  }
}

void CSlotDisplayDlg::SelectSlots(int first, int last, bool selected) {
  if (first > last) std::swap(first, last);
  for (int i = std::max(0, first); i <= last && i < m_slotCount; ++i) {
    CSlotElement* slot = m_slots[size_t(i)].element;
    if (slot->m_selected == selected) continue;
    slot->m_selected = selected;
    MarkElementDirty(slot, false);
  }
}

bool CSlotDisplayDlg::FirstSelectedRun(int& a, int& b) const {
  a = b = -1;
  for (int i = 0; i < m_slotCount; ++i) {
    if (!m_slots[size_t(i)].element->m_selected) continue;
    a = b = i;
    while (b + 1 < m_slotCount && m_slots[size_t(b + 1)].element->m_selected) ++b;
    return true;
  }
  return false;
}

void CSlotDisplayDlg::TellRunScreen(int first, int last) {
  if (m_runScreen) m_runScreen->SelectRows(first, last);
}

void CSlotDisplayDlg::OnCanvasLButtonDown(Qt::KeyboardModifiers keys, const QPoint& point) {
  CSlotDisplayElement* element = HitTest(point + QPoint(m_scrollPos, 0));
  if (!element) {
    ClearSelection();
    m_canvas->update();
    TellRunScreen(-1, -1);
    return;
  }
  if (element->m_kind != CSlotDisplayElement::kSlot) {
    ClearSelection();
    element->m_selected = true;
    MarkElementDirty(element);
    TellRunScreen(-1, -1);
    return;
  }
  const int s = static_cast<CSlotElement*>(element)->m_slotIndex;
  int a = -1, b = -1;
  const bool ctrl = keys & Qt::ControlModifier;
  if (!ctrl || !FirstSelectedRun(a, b)) {
    ClearSelection();
    SelectSlots(s, s, true);
    if (!ctrl) m_dragAnchor = s;
    m_canvas->update();
    TellRunScreen(s, s);
    return;
  }
  if (s < a) {
    SelectSlots(s, a - 1, true);
    TellRunScreen(s, b);
  } else if (s == a) {
    SelectSlots(s, s, false);
    if (a == b) TellRunScreen(-1, -1);
    else TellRunScreen(a + 1, b);
  } else if (s == b) {
    SelectSlots(s, s, false);
    TellRunScreen(a, b - 1);
  } else if (s < b) {
    return;  // inside the run: nothing changes
  } else {
    SelectSlots(b + 1, s, true);
    TellRunScreen(a, s);
  }
  m_canvas->update();
}

void CSlotDisplayDlg::OnCanvasLButtonUp(Qt::KeyboardModifiers, const QPoint&) { m_dragAnchor = -1; }

void CSlotDisplayDlg::OnCanvasMouseMove(Qt::KeyboardModifiers, const QPoint& point) {
  CSlotDisplayElement* element = HitTest(point + QPoint(m_scrollPos, 0));
  SetStatusText(GetStatusText(element));
  if (m_dragAnchor < 0 || m_dragAnchor >= m_slotCount) return;
  int first = m_dragAnchor, last = m_dragAnchor;
  if (element && element->m_kind == CSlotDisplayElement::kSlot) {
    const int s = static_cast<CSlotElement*>(element)->m_slotIndex;
    first = std::min(s, m_dragAnchor);
    last = std::max(s, m_dragAnchor);
  }
  SelectSlots(0, first - 1, false);
  SelectSlots(last + 1, m_slotCount - 1, false);
  SelectSlots(first, last, true);
  m_canvas->update();
  TellRunScreen(first, last);
}

// --- Status texts and names -------------------------------------------------------------------

QString CSlotDisplayDlg::GetStatusText(const CSlotDisplayElement* element) const {
  if (!element) return QString();
  CZentrova* engine = CZentrova::Get();
  switch (element->m_kind) {
    case CSlotDisplayElement::kSlot: {
      const int index = static_cast<const CSlotElement*>(element)->m_slotIndex;
      const CSlot* slot = engine ? engine->GetSlot(index) : nullptr;
      if (!slot) return QString::asprintf("Slot: %d", index + 1);
      const QString name = slot->m_name.isEmpty() ? QString::asprintf("Slot %d", index + 1) : slot->m_name;
      const CPiece* piece = engine->GetSlotPiece(index);
      if (!piece) return QStringLiteral("Slot: %1,   Piece: None").arg(name);
      const QString summary = piece->m_toolStatus ? piece->m_toolStatus->GetSummaryText() : QString();
      return QStringLiteral("Slot: %1,   Piece: %2").arg(name, summary);
    }
    case CSlotDisplayElement::kSensor:
      return QStringLiteral("Sensor: %1").arg(static_cast<const CSensorElement*>(element)->m_text);
    case CSlotDisplayElement::kCamera:
      return QString::asprintf("Camera %d", static_cast<const CCameraElement*>(element)->m_number);
    case CSlotDisplayElement::kPrinter: return QStringLiteral("Printer");
    case CSlotDisplayElement::kDiverter: return QStringLiteral("Diverter");
    case CSlotDisplayElement::kController:
      return QString::asprintf("Controller %d", static_cast<const CControllerElement*>(element)->m_index + 1);
    default: return QString();
  }
}

QString CSlotDisplayDlg::GetElementName(const CSlotDisplayElement* element) const {
  if (!element) return QString();
  if (element->m_kind == CSlotDisplayElement::kSlot) {
    const int index = static_cast<const CSlotElement*>(element)->m_slotIndex;
    CZentrova* engine = CZentrova::Get();
    const CSlot* slot = engine ? engine->GetSlot(index) : nullptr;
    return slot && !slot->m_name.isEmpty() ? slot->m_name : QString::asprintf("Slot %d", index + 1);
  }
  if (element->m_kind == CSlotDisplayElement::kSensor) return static_cast<const CSensorElement*>(element)->m_text;
  return GetStatusText(element);
}

void CSlotDisplayDlg::NotifyAccessibleChildren() {
  if (!QAccessible::isActive()) return;
  QAccessibleEvent event(m_canvas, QAccessible::ObjectReorder);
  QAccessible::updateAccessibility(&event);
}

// --- Double-click: the element's dialog -------------------------------------------------------

void CSlotDisplayDlg::OnCanvasLButtonDblClk(Qt::KeyboardModifiers, const QPoint& point) {
  CSlotDisplayElement* element = HitTest(point + QPoint(m_scrollPos, 0));
  if (!element) return;
  // The element may be gone when a dialog returns (the engine rebuilds the display while
  // it is open): only what is copied here is used afterwards.
  switch (element->m_kind) {
    case CSlotDisplayElement::kSlot: {
      CDialogSlot dialog(this);
      dialog.m_slotIndex = static_cast<CSlotElement*>(element)->m_slotIndex;
      dialog.exec();
      break;
    }
    case CSlotDisplayElement::kCamera: {
      const int number = static_cast<CCameraElement*>(element)->m_number;
      if (ISlotDisplayHost* host = ISlotDisplayHost::Current()) host->ShowCameraProperties(number);
      break;
    }
    case CSlotDisplayElement::kPrinter: {
      const int id = static_cast<CPrinterElement*>(element)->m_printerId;
      CZentrova* engine = CZentrova::Get();
      const CTavrinPrinter* printer = engine ? engine->FindPrinter(id) : nullptr;
      if (!printer) break;
      const bool before = printer->IsEnabled();
      CDialogPrinter dialog(this);
      dialog.m_printerId = id;
      dialog.m_enabled = before ? 1 : 0;
      if (dialog.exec() != QDialog::Accepted || (dialog.m_enabled != 0) == before) break;
      if ((engine = CZentrova::Get())) engine->SetPrinterEnabled(id, dialog.m_enabled != 0);
      MarkJobModified();
      RebuildLayout();
      break;
    }
    case CSlotDisplayElement::kDiverter: {
      const int id = static_cast<CDiverterElement*>(element)->m_diverterId;
      CZentrova* engine = CZentrova::Get();
      const CDiverter* diverter = engine ? engine->FindDiverter(id) : nullptr;
      if (!diverter) break;
      const bool before = diverter->m_enabled;
      CDialogDiverter dialog(this);
      dialog.m_diverterId = id;
      dialog.m_enabled = before ? 1 : 0;
      if (dialog.exec() != QDialog::Accepted || (dialog.m_enabled != 0) == before) break;
      if ((engine = CZentrova::Get())) engine->SetDiverterEnabled(id, dialog.m_enabled != 0);
      MarkJobModified();
      RebuildLayout();
      break;
    }
    case CSlotDisplayElement::kController: {
      CDialogControllerInfo dialog(static_cast<CControllerElement*>(element)->m_index, this);
      dialog.exec();
      break;
    }
    default:
      break;
  }
}

void CSlotDisplayDlg::MarkJobModified() {
  if (ISlotDisplayHost* host = ISlotDisplayHost::Current()) host->MarkJobModified();
}

// --- The canvas ---------------------------------------------------------------------------------

CSlotCanvasWnd::CSlotCanvasWnd(CSlotDisplayDlg* owner) : QWidget(owner), m_owner(owner) {
  CSlotCanvasAccessible::InstallFactory();
  setObjectName(QStringLiteral("SlotCanvas"));
  setAccessibleName(QStringLiteral("Slot Display"));
  setAttribute(Qt::WA_OpaquePaintEvent);
  setMouseTracking(true);
  setMinimumSize(100, 100);
}

void CSlotCanvasWnd::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  m_owner->PaintCanvas(painter);
}

void CSlotCanvasWnd::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) m_owner->OnCanvasLButtonDown(event->modifiers(), event->position().toPoint());
  QWidget::mousePressEvent(event);
}

void CSlotCanvasWnd::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) m_owner->OnCanvasLButtonUp(event->modifiers(), event->position().toPoint());
  QWidget::mouseReleaseEvent(event);
}

void CSlotCanvasWnd::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) {
    m_owner->OnCanvasLButtonDblClk(event->modifiers(), event->position().toPoint());
    return;
  }
  QWidget::mouseDoubleClickEvent(event);
}

void CSlotCanvasWnd::mouseMoveEvent(QMouseEvent* event) {
  m_tracking = true;
  m_owner->OnCanvasMouseMove(event->modifiers(), event->position().toPoint());
  QWidget::mouseMoveEvent(event);
}

void CSlotCanvasWnd::leaveEvent(QEvent* event) {
  m_tracking = false;
  SetStatusText(QString());
  QWidget::leaveEvent(event);
}
