#pragma once
// The grey-value profile along the line drawn on an image tool dialog's image: one point
// per pixel of the line (Bresenham, both ends included), plotted against the pixel's index
// with labelled axes. When the threshold record says so, the threshold shows as a red line
// across the plot; a draggable (fixed) threshold has a marker at the plot's right edge
// that the user drags up and down, and the dragged value goes to the image tool dialog at
// most once per 50 ms while dragging and once more on release.
//
// Without an image the window reads "No image"; with an image but no line, "Draw a line
// on the image". The profile is rebuilt only after Recalculate (a new image, line or
// threshold), not at every paint.
#include <QImage>
#include <QPoint>
#include <QPolygon>
#include <QRect>
#include <QTimer>
#include <QWidget>
#include <vector>

struct CGraphThreshold;
class CImageToolDialog;

// Where the plot lies and how values map to it, computed for every paint and mouse event.
struct CLineGraphLayout {
  static constexpr int kTitleFontHeight = 16;
  static constexpr int kAxisFontHeight = 12;
  static constexpr int kTickLength = 4;
  static constexpr int kLeftTextMargin = 4;
  static constexpr int kBottomTextMargin = 4;
  static constexpr int kTopMargin = 10;
  static constexpr int kRightMargin = 16;
  // 4 + 16 + 4 + 23: text margin, title, tick, label room; 4 + 16 + 4 + 15 below.
  static constexpr int kPlotLeft = 47;
  static constexpr int kPlotBottomMargin = 39;

  QSize clientSize;
  QRect clientRect;
  int plotLeft = 0, plotTop = 0, plotRight = 0, plotBottom = 0;
  int yLabelStep = 10, yTickStep = 5;
  int yBottom = 0, yTop = 0;
  int xLabelStep = 5, xTickStep = 1;
  int points = 0;
  double yScale = 1.0;  // pixels per grey value

  int PlotWidth() const { return plotRight - plotLeft; }
  int PlotHeight() const { return plotBottom - plotTop; }
  // The y of a grey value and the x of a point's index.
  int YOf(int value) const { return int(long(plotBottom - (value - yBottom) * yScale)); }
  int XOf(int index) const { return points > 0 ? int(long(index) * PlotWidth() / points + plotLeft) : plotLeft; }
};

class CLineGraphWnd : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kDragTimerId = 100;
  static constexpr int kDragTimerMs = 50;
  static inline const QColor kProfileColour{0, 0, 192};
  static inline const QColor kThresholdColour{192, 0, 0};

  // The image tool dialog whose image and line are plotted, and the threshold record (may
  // be null: no threshold shown).
  CLineGraphWnd(CImageToolDialog* imageDialog, const CGraphThreshold* threshold, QWidget* parent = nullptr);
  ~CLineGraphWnd() override;

  // Takes the placeholder's place in its parent's layout (or its geometry) and hides it.
  void CreateOverControl(QWidget* placeholder);
  // The profile is rebuilt at the next paint.
  void Recalculate();

  // The pixels of the line from start to end, both included (Bresenham).
  static std::vector<QPoint> LinePoints(const QPoint& start, const QPoint& end);
  // The plot's layout for a client size, a profile's range and the threshold.
  static CLineGraphLayout ComputeLayout(const QSize& client, int points, int minimum, int maximum,
                                        const CGraphThreshold* threshold);

  // Rebuilds the profile when a rebuild is pending.
  void BuildProfile();
  const std::vector<int>& GetProfile() const { return m_profile; }
  int GetMinimum() const { return m_minimum; }
  int GetMaximum() const { return m_maximum; }
  CLineGraphLayout CurrentLayout();
  // The marker of a draggable threshold.
  QPolygon MarkerTriangle(const CLineGraphLayout& layout) const;
  bool IsDragging() const { return m_dragging != 0; }

  // The drag timer's tick (tests call it instead of waiting).
  void OnTimer(int id);
  // The client area as it paints now.
  QImage RenderClient();
  // What the window shows, for assistive technology.
  QString Describe() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  void Paint(QPainter& p);
  void SendDraggedThreshold();
  void UpdateCursor(const QPoint& at);

  CImageToolDialog* m_imageDialog;
  const CGraphThreshold* m_threshold;
  bool m_rebuildPending = true;
  std::vector<int> m_profile;
  int m_minimum = 0;
  int m_maximum = 0;
  int m_dragging = 0;
  bool m_moved = false;
  QPoint m_lastMouse;
  QTimer m_dragTimer;
};
