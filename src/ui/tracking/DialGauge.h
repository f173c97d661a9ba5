#pragma once
// A round dial with a needle showing one value between a minimum and 100 on a
// 270-degree scale made of coloured ranges, the value written under the dial. The run
// screen shows the line's health percentage with it. While the value lies outside the last
// range, the range that holds it flashes (timer 500, every 500 ms).
//
// Angles are degrees clockwise from the positive x axis (screen y grows downwards): the
// minimum sits at 135 (lower left), 100 at 405 (lower right), the scale opens downwards.
//
// The scale with its ticks is drawn once per size into a cached image per range (the
// normal look in the last range's cache, the flashing look with the value's range
// highlighted in that range's cache); a value change or a flash only copies the cache and
// draws the hub, the needle and the text on an off-screen surface.
#include <QFont>
#include <QImage>
#include <QPoint>
#include <QTimer>
#include <QWidget>
#include <memory>
#include <vector>

#include "core/IniFile.h"  // ZvColorRef
#include "ui/framework/OffscreenDC.h"

class CGaugeRange {
 public:
  CGaugeRange(int upper, ZvColorRef color) : m_upper(upper), m_color(color) {}
  int m_cachedWidth = 0;
  int m_cachedHeight = 0;
  QImage m_background;  // null until drawn
  int m_upper;          // on the 0..100 scale
  ZvColorRef m_color;
};

class CDialGauge : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kFlashTimer = 500;
  static constexpr int kFlashPeriodMs = 500;

  struct Geometry {
    int cx = 0;
    int cy = 0;
    int r = 0;
  };

  explicit CDialGauge(QWidget* parent = nullptr);
  ~CDialGauge() override;

  void AddRange(int upper, ZvColorRef color);
  // Drops every cached scale, so the next paint draws the scale again; no repaint here.
  void SetMinimum(int minimum);
  void SetValue(int value);
  int GetMinimum() const { return m_minimum; }
  int GetValue() const { return m_value; }
  int GetMargin() const { return m_margin; }
  int GetRangeCount() const { return int(m_ranges.size()); }
  const CGaugeRange& GetRange(int index) const { return *m_ranges[size_t(index)]; }
  bool IsBlinking() const { return m_blinking; }
  bool GetFlashPhase() const { return m_flashPhase; }
  // What timer 500 does: the flash phase flips and the dial repaints.
  void OnTimer(int id);

  // --- The dial's arithmetic ----------------------------------------------------------
  Geometry ComputeGeometry(const QSize& client) const;
  // The scale angle of a value (a value below the minimum counts as the minimum).
  double ValueToAngle(int value) const;
  // The point at the value's angle (plus offset degrees) at radius R from the centre.
  QPoint PointOnDial(int value, int radius, const QPoint& centre) const;
  QPoint PointOnDialOffset(int value, double offsetDegrees, int radius, const QPoint& centre) const;
  // The first range whose upper bound is greater than the value, else the last one.
  int GetRangeIndex(int value) const;
  // The range whose cached look the next paint shows: the value's range while it
  // flashes and the phase is on, else the last range.
  int GetBackgroundSource() const;
  // The colour the value is written in.
  ZvColorRef GetValueColor() const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void DrawBackground(CGaugeRange& range, int source, const Geometry& g);

  int m_margin = 10;
  int m_minimum = 0;
  int m_value = 0;
  QFont m_valueFont;
  std::vector<std::unique_ptr<CGaugeRange>> m_ranges;
  bool m_blinking = false;
  bool m_flashPhase = false;
  QTimer m_flashTimer;
  COffscreenDC m_surface;
};
