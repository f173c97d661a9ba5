#pragma once
// The drawn parts of the slot display (SlotDisplayDlg.h): one element per slot, one per
// printer, diverter and camera drawn at a slot, one per I/O controller, and the "Cycle"
// marker. Each element knows its size, draws its static picture once into a cache of its
// own (together with the background under it) and its live state on top of that cache, and
// flashes on sensor events or on the slot display's calls.
//
// An element's cache holds the background and the dashed lines behind it, so that a flash
// or a piece change redraws only the element's rectangle on the back buffer.
//
// Devices are held by their id, not by pointer: the engine may rebuild its device tables
// before the slot display rebuilds its elements, and an element then finds nothing by the
// id instead of touching a device that is gone.
#include <QImage>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>

class CSlotDisplayDlg;
class QPainter;

class CSlotDisplayElement {
 public:
  enum Kind : int { kSlot = 0, kSensor = 1, kCamera = 2, kPrinter = 3, kDiverter = 4, kController = 5 };
  // How long a flash and a controller's blink last.
  static constexpr int kFlashMs = 150;
  static constexpr int kBlinkMs = 500;

  CSlotDisplayElement(int kind, CSlotDisplayDlg* owner) : m_kind(kind), m_owner(owner) {}
  virtual ~CSlotDisplayElement() = default;
  CSlotDisplayElement(const CSlotDisplayElement&) = delete;
  CSlotDisplayElement& operator=(const CSlotDisplayElement&) = delete;

  // Sets the size and, where the kind has them, binds the element to its sensors and takes
  // its timer ids from the slot display.
  virtual void ComputeSize() = 0;
  // Copies the back buffer's pixels under the element into its cache, then draws the
  // static picture into the cache.
  void DrawStatic(const QImage& buffer);
  // Puts the cached image back on the buffer, frames a selected element in blue, clears the
  // dirty flag and draws the live state.
  void Draw(QPainter& buffer);
  virtual void OnTimer(int timerId) { (void)timerId; }
  virtual void OnSensor(int sensorId) { (void)sensorId; }

  bool HitTest(const QPoint& point) const { return GetRect().contains(point); }
  QRect GetRect() const { return QRect(m_pos, m_size); }
  // The rectangle less 3 pixels on every side, where the pictures go.
  QRect GetInnerRect() const { return GetRect().adjusted(3, 3, -3, -3); }
  const QImage& GetCache() const { return m_cache; }

  int m_kind;
  CSlotDisplayDlg* m_owner;
  bool m_dirty = true;
  QPoint m_pos;
  QSize m_size;
  bool m_selected = false;

 protected:
  // The static picture, in element coordinates (the inner area starts at (3, 3)).
  virtual void DrawStaticPicture(QPainter& cache, const QRect& inner) = 0;
  // The live state on the back buffer, inner area in layout coordinates.
  virtual void DrawLive(QPainter& buffer, const QRect& inner) = 0;
  // Sets a flash flag and (re)starts its timer: the element goes dark that long after the
  // last event.
  void StartFlash(bool& flag, int timerId, int ms);
  void EndFlash(bool& flag, int timerId);

  QImage m_cache;
};

// One slot: a silver tray with its number, the piece in it as a sheet in the piece's
// colour, and the squares of its shift and done sensors.
class CSlotElement : public CSlotDisplayElement {
 public:
  CSlotElement(CSlotDisplayDlg* owner, int slotIndex) : CSlotDisplayElement(kSlot, owner), m_slotIndex(slotIndex) {}
  void ComputeSize() override;
  void OnTimer(int timerId) override;
  void OnSensor(int sensorId) override;

  int m_slotIndex;
  bool m_leading = true;
  int m_shiftSensor = 0;
  int m_doneSensor = 0;
  bool m_j = false;
  bool m_p = false;
  bool m_v = false;
  bool m_flash[2] = {false, false};
  int m_timer[2] = {-1, -1};

 protected:
  void DrawStaticPicture(QPainter& cache, const QRect& inner) override;
  void DrawLive(QPainter& buffer, const QRect& inner) override;
};

// A sensor lamp with a label beside it ("Cycle"), or a bare lamp without text.
class CSensorElement : public CSlotDisplayElement {
 public:
  CSensorElement(CSlotDisplayDlg* owner, const QString& text) : CSlotDisplayElement(kSensor, owner), m_text(text) {}
  void ComputeSize() override;
  void OnTimer(int timerId) override;
  void OnSensor(int sensorId) override;

  QString m_text;
  bool m_flash = false;
  int m_timer = -1;

 protected:
  void DrawStaticPicture(QPainter& cache, const QRect& inner) override;
  void DrawLive(QPainter& buffer, const QRect& inner) override;
};

// A camera at its slot: its connection lamp, and a yellow lamp while a read flashes.
class CCameraElement : public CSlotDisplayElement {
 public:
  // number: the camera's number (1-based).
  CCameraElement(CSlotDisplayDlg* owner, int number, int slot);
  void ComputeSize() override;
  void OnTimer(int timerId) override;
  void Flash();

  int m_number;
  int m_slot;
  bool m_flash = false;
  int m_timer = -1;

 protected:
  void DrawStaticPicture(QPainter& cache, const QRect& inner) override;
  void DrawLive(QPainter& buffer, const QRect& inner) override;
};

// A printer at its display slot: online lamp, queue length, a sheet while an
// acknowledgement flashes, a red cross while it is switched off.
class CPrinterElement : public CSlotDisplayElement {
 public:
  CPrinterElement(CSlotDisplayDlg* owner, int displaySlot, int printerId);
  void ComputeSize() override;
  void OnTimer(int timerId) override;
  void Flash();
  void SetOnline(bool online);

  int m_displaySlot;
  int m_actingSlot;
  int m_printerId;
  bool m_online = false;
  bool m_flash = false;
  int m_timer = -1;

 protected:
  void DrawStaticPicture(QPainter& cache, const QRect& inner) override;
  void DrawLive(QPainter& buffer, const QRect& inner) override;
};

// A diverter at its display slot: the lamp of its divert sensor, its gate open while it
// is active, a red cross while it is switched off.
class CDiverterElement : public CSlotDisplayElement {
 public:
  CDiverterElement(CSlotDisplayDlg* owner, int displaySlot, int diverterId)
      : CSlotDisplayElement(kDiverter, owner), m_displaySlot(displaySlot), m_actingSlot(displaySlot),
        m_diverterId(diverterId) {}
  void ComputeSize() override;
  void OnTimer(int timerId) override;
  void OnSensor(int sensorId) override;

  int m_displaySlot;
  int m_actingSlot;
  int m_diverterId;
  bool m_active = true;
  bool m_flash = false;
  int m_timer = -1;

 protected:
  void DrawStaticPicture(QPainter& cache, const QRect& inner) override;
  void DrawLive(QPainter& buffer, const QRect& inner) override;
};

// An I/O controller: its box with its number, a red cross while it is not connected, and
// a lamp that lights for 500 ms on a message.
class CControllerElement : public CSlotDisplayElement {
 public:
  CControllerElement(CSlotDisplayDlg* owner, int index);
  void ComputeSize() override;
  void OnTimer(int timerId) override;
  void Blink();

  int m_index;
  bool m_blink = false;
  int m_timer = -1;

 protected:
  void DrawStaticPicture(QPainter& cache, const QRect& inner) override;
  void DrawLive(QPainter& buffer, const QRect& inner) override;
};
