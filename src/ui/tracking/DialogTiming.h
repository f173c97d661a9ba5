#pragma once
// "Zentrova Timing Dialog:": a service view of the line's timing over the engine's timing
// history. The bar view shows, per slot, where in the machine cycle the previous slot's
// shift sensor fired (its phase fraction); the history view shows the last 64 fractions
// of the slot chosen under "Slot Number:", oldest at the top; the bandwidth text shows,
// once a second (timer 101), each I/O controller link's data rate since the last reading.
// The history keeps collecting whether or not the dialog is shown; each showing is a
// modal run over it.
#include <QDialog>
#include <QPointer>
#include <QString>
#include <QWidget>

class QComboBox;
class QLabel;
class QTimer;
class CZentrova;
class CTimingHistory;

// The bar view and the history view: owner-drawn areas over the engine's slots.
class CTimingView : public QWidget {
  Q_OBJECT
 public:
  enum Kind { kBars, kHistory };
  CTimingView(Kind kind, QWidget* parent);
  // The engine whose slots and timing history are drawn (null: only the frame).
  void SetEngine(CZentrova* engine) { m_engine = engine; }
  // The slot whose history is drawn (history view).
  void SetSlot(int slotIndex);
  int GetSlot() const { return m_slot; }
  // The bars' texts, one "Slot %d: %3.1f%%" per slot (bar view).
  QStringList BarTexts() const;
  QSize sizeHint() const override { return QSize(360, 220); }
  QSize minimumSizeHint() const override { return QSize(160, 120); }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void PaintFrame(QPainter& painter) const;
  void PaintBars(QPainter& painter) const;
  void PaintHistory(QPainter& painter) const;

  Kind m_kind;
  CZentrova* m_engine = nullptr;
  int m_slot = 0;
};

class CDialogTiming : public QDialog {
  Q_OBJECT
 public:
  static constexpr int kBandwidthTimer = 101;
  static constexpr int kBandwidthPeriodMs = 1000;
  static constexpr int kSlotColorCount = 10;
  // The slot colours, red in the low byte; slot j uses colour j modulo 10.
  static const unsigned kSlotColors[kSlotColorCount];
  static QColor SlotColor(int slotIndex);

  explicit CDialogTiming(CZentrova& engine, QWidget* parent = nullptr);

  // The timer's work, run by the dialog's own timer and by tests: timer 101 reads the
  // controllers' rates into the bandwidth text.
  void OnTimer(int timerId);
  // The bandwidth text for the rates of the 8 controllers (-1 ends the list) and their
  // link kinds (1 serial, 2 ethernet, else none).
  static QString BandwidthText(const int rates[8], const int linkKinds[8]);

  const QString& GetBandwidthText() const { return m_bandwidthText; }
  QComboBox* GetSlotCombo() const { return m_slotCombo; }
  CTimingView* GetBarView() const { return m_bars; }
  CTimingView* GetHistoryView() const { return m_history; }
  QLabel* GetBandwidthLabel() const { return m_bandwidth; }
  bool IsTimerRunning() const;

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  void OnFractionsChanged();

  QPointer<CZentrova> m_engine;
  CTimingView* m_bars;
  CTimingView* m_history;
  QComboBox* m_slotCombo;
  QLabel* m_bandwidth;
  QTimer* m_timer;
  QString m_bandwidthText;
};
