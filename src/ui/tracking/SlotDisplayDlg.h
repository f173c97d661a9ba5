#pragma once
// The slot display: the top band of the run screen, drawing the production line as the
// tracking engine sees it.
//
//   +------------------------------------------------------------------------+
//   |            [prn]        [bin]         [cam]                            |
//   |   [ctl]      :            :             :                              |
//   |   [ctl]  [ 1 ][ 2 ][ 3 ][ 4 ][ 5 ][ 6 ][ 7 ] ...                       |
//   |  <=================== horizontal scroll bar ======================>   |
//   +------------------------------------------------------------------------+
//
// One cell per slot in a row along the bottom, the piece in each slot drawn as a small
// sheet in the piece's colour, the devices that act on the slots above them (printers,
// diverters, cameras), each joined to its slot by a dashed line, and the line's I/O
// controllers at one end. Sensor events, camera reads, print acknowledgements and
// controller messages make the matching elements flash (150 ms; controllers 500 ms).
// Slots are selected with the mouse (plain click, Ctrl+click, drag) in step with the run
// screen's grid; a double-click opens the element's dialog. The status bar of the main
// window describes the element under the pointer.
//
// Everything is drawn into a back buffer as wide as the layout, and each element keeps
// its static picture in a cache of its own; the canvas shows the buffer's part at the
// scroll position. The elements are made anew by RebuildLayout and laid out at the next
// paint.
//
// Repaints: what the engine's calls change (flashes, pieces, printers, diverters) is marked
// and shown by the display's frame timer at most every kFrameMs milliseconds, however many
// events come in between; a fast line does not repaint the canvas once per event. The
// user's own actions (selection, scrolling) repaint at once.
//
// Timers: every element that flashes takes timer ids from the display's timer table (an
// id is its position there); OnTimer(id) is what the expiry of that timer does, so tests
// drive the flashes without waiting. A timer is a due time in the table, not a system
// timer of its own: the frame timer ends the flashes that are due (up to a frame late),
// so that a flash started again on every event costs no system timer call.
#include <QFont>
#include <QFrame>
#include <QElapsedTimer>
#include <QImage>
#include <QPointer>
#include <QTimer>
#include <limits>
#include <memory>
#include <vector>

#include "SlotDisplayElements.h"
#include "ui/framework/IconStrip.h"

class CSlotCanvasWnd;
class CZentrova;
class CZentrovaDialog;
class QScrollBar;

// Deletes every element of a list of owned pointers and empties the list.
template <typename T>
void DeletePointerVector(std::vector<T*>& list) {
  for (T* p : list) delete p;
  list.clear();
}

class CSlotDisplayDlg : public QFrame {
  Q_OBJECT
 public:
  // Indexes of the 16-pixel image strip.
  enum SmallImage : int {
    kArrowDownRight = 0,
    kArrowUpLeft = 1,
    kShrinkMark = 2,
    kExpandMark = 3,
    kDarkGreenSquare = 4,
    kBrightGreenSquare = 5,
    kOrangeSquare = 6,
    kGreyStripes = 7,
    kYellowLamp = 8,
    kPlatform = 9,
    kClosedGate = 10,
    kOpenGate = 11,
    kDarkGreenLamp = 12,
    kBrightGreenLamp = 13,
    kSmallImageCount = 14,
  };
  // Indexes of the 48-pixel picture strip.
  enum LargeImage : int { kCameraPicture = 0, kPrinterPicture = 1, kBinPicture = 2, kSheetPicture = 3, kControllerPicture = 4 };
  // The mask colour of both strips (its pixels take the background).
  static constexpr unsigned kMaskColor = 0x00808000;  // (0, 128, 128)
  // Sensor numbers travel in 16 bits in the controllers' messages.
  static constexpr int kMaxSensorId = 0xFFFF;
  // Scroll bar actions of OnHScroll.
  enum ScrollCode : int { kLineLeft, kLineRight, kPageLeft, kPageRight, kThumbTrack, kLeft, kRight };

  explicit CSlotDisplayDlg(CZentrovaDialog* runScreen, QWidget* parent = nullptr);
  ~CSlotDisplayDlg() override;

  // --- What the run screen forwards ------------------------------------------------------
  // Every element made anew from the engine, laid out at the next paint.
  void RebuildLayout();
  // Every slot deselected and drawn again (its piece changed).
  void RedrawAll();
  // Slots first..last selected (none for -1, -1); the drag selection ends.
  void SetSelectedRange(int first, int last);
  void SetPrinterOnline(int printerId, bool online);
  void FlashPrinter(int printerId);
  void RedrawPrinter(int printerId);
  void ShowDiverterState(int diverterId);
  void FlashCamera(int cameraIndex);
  // Every element bound to the sensor flashes; nothing while a layout is pending.
  void FlashSensor(int sensorId);
  void BlinkController(int controllerIndex);

  // --- Timers ----------------------------------------------------------------------------
  // What the expiry of timer id does: the element that holds it ends its flash.
  void OnTimer(int timerId);
  bool IsTimerActive(int timerId) const;
  int GetTimerCount() const { return int(m_timers.size()); }

  // --- For the elements ------------------------------------------------------------------
  int AllocTimerId(CSlotDisplayElement* element);
  void AddSensorBinding(int sensorId, CSlotDisplayElement* element);
  void StartTimer(int timerId, int ms);
  // Held timers never end by themselves: only OnTimer(id) ends a flash or a blink, so a
  // test's checks do not depend on how fast the machine runs them.
  void SetTimersHeld(bool held) { m_timersHeld = held; }
  void StopTimer(int timerId);
  // Marks the element for drawing at the next paint and, when asked, has the canvas
  // repainted at the next frame.
  void MarkElementDirty(CSlotDisplayElement* element, bool invalidate = true);
  // The longest a change waits for its repaint, and the granularity of the flash timers.
  static constexpr int kFrameMs = 40;
  // Whether a repaint (or a flash's end) waits for the next frame.
  bool IsFramePending() const { return m_frameTimer.isActive(); }
  // What the frame timer does: ends the flashes that are due and repaints what changed.
  void OnFrame();
  const QFont& GetSmallFont() const { return m_smallFont; }
  // A picture of the 16-pixel strip, transparent where the mask colour is; size pixels of
  // the image from its top-left corner.
  void DrawSmallImage(QPainter& painter, int index, const QPoint& at, const QSize& size) const;
  // A picture of the 48-pixel strip (on the background colour).
  void DrawLargePicture(QPainter& painter, int index, const QPoint& at, const QSize& size) const;
  static const QColor kBackground;

  // --- Painting and input (the canvas forwards them) -------------------------------------
  void PaintCanvas(QPainter& painter);
  void OnCanvasLButtonDown(Qt::KeyboardModifiers keys, const QPoint& point);
  void OnCanvasLButtonUp(Qt::KeyboardModifiers keys, const QPoint& point);
  void OnCanvasLButtonDblClk(Qt::KeyboardModifiers keys, const QPoint& point);
  void OnCanvasMouseMove(Qt::KeyboardModifiers keys, const QPoint& point);
  void OnHScroll(int code, int position = 0);

  // --- What the display holds (tests and the accessibility interface look) ---------------
  // The element at the point (layout coordinates): the cycle marker, then each slot and
  // its devices in slot order, then the controllers; null for none.
  CSlotDisplayElement* HitTest(const QPoint& point) const;
  // Every element in hit-test order.
  std::vector<CSlotDisplayElement*> GetElements() const;
  // The status text of an element (empty for none).
  QString GetStatusText(const CSlotDisplayElement* element) const;
  // The name an operator reads for an element ("Slot 3", "Diverter", "Camera 1", ...).
  QString GetElementName(const CSlotDisplayElement* element) const;
  int GetSlotCount() const { return m_slotCount; }
  int GetLeadingSlotCount() const { return m_leadingSlotCount; }
  bool HasCycleMarker() const { return m_cycleMarkerPresent; }
  CSensorElement* GetCycleMarker() const { return m_cycleMarker; }
  CSlotElement* GetSlotElement(int slot) const;
  const std::vector<CSlotDisplayElement*>& GetSlotDevices(int slot) const;
  const std::vector<CPrinterElement*>& GetPrinterElements() const { return m_printers; }
  const std::vector<CDiverterElement*>& GetDiverterElements() const { return m_diverters; }
  const std::vector<CControllerElement*>& GetControllerElements() const { return m_controllers; }
  const std::vector<CSlotDisplayElement*>& GetSensorBindings(int sensorId) const;
  bool IsLayoutPending() const { return m_layoutPending; }
  int GetLayoutWidth() const { return m_layoutWidth; }
  int GetScrollPos() const { return m_scrollPos; }
  int GetPageWidth() const { return m_pageWidth; }
  int GetBufferWidth() const { return m_buffer.width(); }
  const QImage& GetBackBuffer() const { return m_buffer; }
  int GetDragAnchor() const { return m_dragAnchor; }
  CSlotCanvasWnd* GetCanvas() const { return m_canvas; }
  QScrollBar* GetScrollBar() const { return m_scrollBar; }
  // Where an element sits on the canvas (its layout rectangle less the scroll position).
  QRect CanvasRect(const CSlotDisplayElement* element) const;
  // Makes the layout and the back buffer now (a paint does it when needed).
  void UpdateNow();

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  struct CTimerEntry {
    CSlotDisplayElement* element = nullptr;
    qint64 due = kStopped;  // ms of m_clock when it ends; kStopped, or kHeld (never by itself)
  };
  static constexpr qint64 kStopped = -1;
  static constexpr qint64 kHeld = std::numeric_limits<qint64>::max();
  struct CSlotEntry {
    CSlotElement* element = nullptr;
    std::vector<CSlotDisplayElement*> devices;
  };

  CZentrova* Engine();
  // Starts the frame timer unless it runs.
  void ScheduleFrame();
  void ClearElements();
  void ClearSelection();
  void AddSlotDevices(int slot);
  void PlaceControllers(int& x);
  void DoLayout(int height);
  // Makes the back buffer for the canvas's size when it is not made for it; true when made.
  bool MakeBuffer();
  void FullRepaint();
  void DrawChanged(bool full);
  void TellRunScreen(int first, int last);
  // The first contiguous run of selected slots; false when none is selected.
  bool FirstSelectedRun(int& a, int& b) const;
  void SelectSlots(int first, int last, bool selected);
  CPrinterElement* FindPrinterElement(int printerId) const;
  void SetScrollPos(int position);
  void NotifyAccessibleChildren();
  // The job holds unsaved changes (a device switched on or off).
  void MarkJobModified();

  CZentrovaDialog* m_runScreen;
  bool m_engineTaken = false;  // set by the first rebuild
  QFont m_smallFont;
  CIconStrip m_largeStrip;  // the 48-pixel pictures on the background colour
  QImage m_imageList;       // the 16-pixel images, drawn transparently
  CSlotCanvasWnd* m_canvas;
  QScrollBar* m_scrollBar;

  QImage m_buffer;
  QSize m_bufferClientSize;
  bool m_layoutPending = false;
  bool m_fullRepaintPending = false;
  bool m_changed = false;
  int m_layoutWidth = 0;
  int m_scrollPos = 0;
  int m_pageWidth = 0;

  int m_slotCount = 0;
  int m_leadingSlotCount = 0;
  bool m_cycleMarkerPresent = false;
  CSensorElement* m_cycleMarker = nullptr;
  std::vector<CSlotEntry> m_slots;
  std::vector<CPrinterElement*> m_printers;
  std::vector<CDiverterElement*> m_diverters;
  std::vector<CControllerElement*> m_controllers;
  std::vector<CTimerEntry> m_timers;
  bool m_timersHeld = false;
  QElapsedTimer m_clock;
  QTimer m_frameTimer;
  // Indexed by sensor group (id / 100), then number (id % 100).
  std::vector<std::vector<std::vector<CSlotDisplayElement*>>> m_sensors;
  int m_dragAnchor = -1;
};

// The one window that shows the slot display's drawing and takes its mouse input; it
// hands everything to the display. On the accessibility bus it is the list "Slot Display"
// whose items are the drawn elements.
class CSlotCanvasWnd : public QWidget {
  Q_OBJECT
 public:
  explicit CSlotCanvasWnd(CSlotDisplayDlg* owner);
  CSlotDisplayDlg* GetOwner() const { return m_owner; }
  bool IsTracking() const { return m_tracking; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  CSlotDisplayDlg* m_owner;
  bool m_tracking = false;
};
