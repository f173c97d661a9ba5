#pragma once
// The intensity histogram of the selected camera's current image: 256 bins, one pixel
// column per grey value, in a percent (linear) or a logarithmic view, with a grey ramp
// under the bins, axis labels, decade ticks in the logarithmic view and a green line at the
// threshold of the selected tool. Hovering writes the bin's grey value, count and share to
// the status bar, or for the instance inside the floating histogram dialog to that
// dialog's readouts. Its context menu switches the view and opens or closes the floating
// dialog ("Full window").
//
// The view and the clip (how many of the largest bins stay out of the scale) are
// program-wide (the system configuration's Intensities.Percent and Intensities.NumClip),
// so every histogram shows alike.
//
// The counts are rebuilt only on the first paint after construction or after Recalculate;
// other paints draw the kept counts and marker. The window's accessible description tells
// the view, the peak grey value with its count and the total, so assistive technology can
// read what is drawn.
#include <QWidget>
#include <array>
#include <cstdint>
#include <vector>

class CTool;
class ICameraImageOwner;
class QMenu;
class RheDlgIntensityHistogram;

// What holds the floating histogram dialog (the camera panel): it opens and closes it and
// repaints every histogram when the shared view or clip changes.
class IHistogramHost {
 public:
  virtual ~IHistogramHost() = default;
  // The floating dialog, or null when it is not open.
  virtual RheDlgIntensityHistogram* GetHistogramDialog() const = 0;
  // "Full window": closes the floating dialog when it is open, otherwise opens it.
  virtual void ToggleHistogramDialog() = 0;
  // Repaints the panel's histogram and, when open, the floating dialog's; with
  // recalculate both first rebuild their counts.
  virtual void RefreshHistograms(bool recalculate) = 0;
};

class CHistogramWnd : public QWidget {
  Q_OBJECT
 public:
  using Counts = std::array<std::uint32_t, 256>;

  // The parts of the window, computed from the client size and the view.
  struct Layout {
    int frameLeft = 0;
    int frameWidth = 0;
    int frameHeight = 0;
    int plotLeft = 0;
    int plotTop = 1;
    int plotHeight = 0;
    int PlotBottom() const { return plotTop + plotHeight; }
  };
  static Layout ComputeLayout(const QSize& client, bool percent);

  // The grey-value counts of width x height 8-bit pixels whose rows lie stride bytes apart.
  static Counts CountGreys(const std::uint8_t* pixels, int width, int height, int stride);
  // The count that fills the plot: the largest one, or with clip n > 0 the (n + 1)-th
  // largest (at least 1). 0 when every count is 0.
  static std::uint32_t ScaleMaximum(const Counts& counts, int clip);
  // The height in pixels of a bin's line (0 for an empty bin; at least 1 otherwise; a
  // count above the maximum counts as the maximum).
  static int BarHeight(std::uint32_t count, std::uint32_t maximum, int plotHeight, bool percent);
  // The y of each decade tick of the logarithmic view, from the plot's bottom upwards.
  static std::vector<int> DecadeTicks(std::uint32_t maximum, int plotBottom, int plotHeight);
  // The threshold marker of a tool: its fixed threshold, or the threshold its last result
  // found; -1 for none.
  static int MarkerOf(const CTool* tool);
  // The status-bar readout of a grey value with its count out of total pixels.
  static QString ReadoutText(int grey, std::uint32_t count, std::uint32_t total);

  // host: what holds the floating dialog (none: no "Full window" command); dialog: the
  // floating dialog this instance lives in, which gets its readout (none: the status bar).
  CHistogramWnd(ICameraImageOwner* owner, QWidget* parent = nullptr, IHistogramHost* host = nullptr,
                RheDlgIntensityHistogram* dialog = nullptr);
  ~CHistogramWnd() override;

  // The counts are rebuilt on the next paint.
  void Recalculate();
  // Repaints the kept counts (after a change of view).
  void Repaint();
  // Rebuilds the counts now when they are pending (a paint does so too).
  void EnsureCalculated();

  const Counts& GetCounts() const { return m_counts; }
  std::uint32_t GetMaximum() const { return m_maximum; }
  std::uint32_t GetTotal() const { return m_total; }
  int GetMarker() const { return m_marker; }

  // The program-wide view and clip.
  static bool IsPercentView();
  static void SetPercentView(bool percent);
  static int GetClip();
  static void SetClip(int clip);

  // The context-menu commands: the percent view (161) and the logarithmic view (162).
  void OnPercentView() { SetView(true); }
  void OnLogarithmicView() { SetView(false); }
  // "Full window" (164): opens or closes the floating dialog.
  void OnFullWindow();
  // The context menu as it shows (tests read its checks).
  QMenu* MakeContextMenu();

  // The readout for a client point: empty outside the plot or without counts.
  QString ReadoutAt(const QPoint& clientPoint) const;
  // The grey value of the bin under a client point: -1 outside the plot or without counts.
  int GreyAt(const QPoint& clientPoint) const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  void SetView(bool percent);
  void UpdateDescription();

  ICameraImageOwner* m_owner;
  IHistogramHost* m_host;
  RheDlgIntensityHistogram* m_dialog;
  QString m_axisLabels[3];  // "Intensity", "% Pixels", "# Pixels"
  bool m_pending = true;
  Counts m_counts{};
  std::uint32_t m_maximum = 0;
  std::uint32_t m_total = 0;
  int m_marker = -1;
  // Whether the status bar shows this window's readout (cleared once when the mouse goes).
  bool m_showingReadout = false;
};
