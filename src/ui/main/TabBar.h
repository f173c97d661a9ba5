#pragma once
// The tab strip along the bottom of the main dialog: trapezoid tabs hanging from its top
// edge, the selected one white and joined to the page above, and tabs that flash in two
// colours to draw attention (the Log tab when a line arrives while another tab shows).
// The strip asks its owner whether a tab may be chosen and tells it when one is clicked;
// it never changes its selection by itself (the owner calls SetCurSel). A tab the owner
// refuses is drawn grey and does nothing when clicked.
//
// Geometry: every tab is as wide as its text (in the interface's default font) plus a
// margin of 5 on each side, with a slant of 7 on each end; neighbours share one slant. The
// strip is as high as its tallest text plus 2, and exactly as wide as its tabs.
//
// For assistive technology the strip is a page-tab list whose tabs carry their text, a
// selected state, an unavailable state while the owner refuses them and a press action
// that behaves as a click.
#include <QColor>
#include <QList>
#include <QPolygon>
#include <QString>
#include <QTimer>
#include <QWidget>

class CTabBar;

// The owner's side of the strip.
class ITabBarOwner {
 public:
  virtual ~ITabBarOwner() = default;
  // A tab was clicked and the owner allows it.
  virtual void OnTabSelected(CTabBar* bar, int index) = 0;
  // Whether the tab may be chosen; every tab may be when the owner does not answer.
  virtual bool CanSelectTab(CTabBar* bar, int index) { return true; }
};

class CTabBar : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kSlant = 7;
  static constexpr int kTextMargin = 5;
  static constexpr int kFlashTimerMs = 500;

  // texts: one separator list, split at its first character ("|Camera|Log|Run|Data").
  CTabBar(const QString& texts, ITabBarOwner* owner, QWidget* parent = nullptr);
  ~CTabBar() override;

  int GetTabCount() const { return int(m_tabs.size()); }
  QString GetTabText(int index) const;
  int GetCurSel() const { return m_selected; }
  // Makes the tab current and acknowledged; stops the flashing once no tab is left
  // unacknowledged.
  void SetCurSel(int index);
  // Acknowledging stops the flash once no tab is left unacknowledged; un-acknowledging
  // starts it when no tab was flashing before.
  void SetTabAcknowledged(int index, bool acknowledged);
  bool IsTabAcknowledged(int index) const;
  // Stores the tab's flash colours and un-acknowledges it (it starts flashing).
  void FlagTab(int index, const QColor& textColour, const QColor& backColour);
  bool AnyUnacknowledged() const;
  bool IsFlashTimerRunning() const { return m_flashTimer.isActive(); }
  bool GetFlashPhase() const { return m_flashPhase; }
  // Whether the owner allows the tab now.
  bool IsTabAllowed(int index) const;

  // The strip's size from its texts (computed at construction).
  QSize GetStripSize() const { return m_size; }
  // Left edge of tab i (x(0) = 0, x(i+1) = x(i) + 7 + width(i) + 10).
  int TabLeft(int index) const;
  int TabTextWidth(int index) const;
  // The tab's outline: five points, the last equal to the first.
  QPolygon TabOutline(int index) const;
  // The tab whose clickable span (from its left edge + 7 to + 7 + width + 10) holds x;
  // -1 when none does (a gap, right of the last tab).
  int HitTest(int x) const;
  // A click at x: asks the owner and, when the tab is allowed, tells it. Returns the tab
  // that was reported, -1 when none.
  int ClickAt(int x);

  QSize sizeHint() const override { return m_size; }
  QSize minimumSizeHint() const override { return m_size; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

 private:
  struct Tab {
    QString text;
    int width = 0;
    bool acknowledged = true;
    QColor flashText = QColor(255, 255, 255);
    QColor flashBack = QColor(0, 0, 0);
  };
  void OnFlashTimer();
  void UpdateFlashTimer(bool wasFlashing);
  void NotifyStateChanged(int index);

  QSize m_size;
  QFont m_font;
  ITabBarOwner* m_owner;
  int m_selected = 0;
  QList<Tab> m_tabs;
  bool m_flashPhase = false;
  QTimer m_flashTimer;
};
