#pragma once
// The program's balloon tooltip: a top-most popup that shows rich markup (CHtmlDrawer)
// beside the cursor for the widgets registered with AddTool. A rounded body with an
// anchor triangle whose point touches the cursor, a background effect, a drop shadow and
// optional fades; flipped to stay on the virtual desktop.
//
// An owner makes one, calls Create once its own window exists and AddTool for its
// widgets; the tooltip watches their events itself (RelayEvent may also be called by an
// owner for events it filters). With the defaults the tip appears 500 ms after the
// cursor rests on a tool and vanishes after 5 s, on a click, a key or a wheel turn, or
// when the cursor moves inside the tool; it comes back after the cursor left the tool.
#include <QBasicTimer>
#include <QColor>
#include <QImage>
#include <QMap>
#include <QPainterPath>
#include <QPointer>
#include <QVector>
#include <QWidget>
#include <array>

#include "HtmlDrawer.h"

class CPPToolTip : public QWidget {
  Q_OBJECT
 public:
  enum TimerId { TIMER_TIP_SHOW = 256, TIMER_TIP_AUTOPOP = 257, TIMER_TIP_FADEIN = 258, TIMER_TIP_FADEOUT = 259,
                 TIMER_TIP_ANIMATE = 260 };
  enum DelayKind { TTDT_AUTOPOP = 2, TTDT_INITIAL = 3, TIPDT_FADEIN = 4, TIPDT_FADEOUT = 5, TIPDT_ANIMATION = 6 };
  enum SizeIndex { TIPSZ_ROUNDED_CX = 0, TIPSZ_ROUNDED_CY, TIPSZ_MARGIN_CX, TIPSZ_MARGIN_CY, TIPSZ_ANCHOR_WIDTH,
                   TIPSZ_ANCHOR_HEIGHT, TIPSZ_ANCHOR_MARGIN, TIPSZ_COUNT };
  enum Mask { TIPM_STYLE = 0x01, TIPM_EFFECT = 0x02, TIPM_COLORS = 0x04, TIPM_DIRECTION = 0x08,
              TIPM_BEHAVIOUR = 0x10, TIPM_TRANSPARENCY = 0x20 };
  enum Behaviour { TIPB_RESHOW = 0x01, TIPB_FOLLOW_MOUSE = 0x02, TIPB_KEEP_ON_MOVE = 0x04, TIPB_KEEP_OVER_TIP = 0x08,
                   TIPB_NO_AUTOPOP = 0x10 };
  enum State { StateHidden = 0, StateAppearing = 1, StateShown = 2, StateDisappearing = 3 };

  struct TooltipTool {
    quint32 id = 0;
    QRect rect;  // in the tool widget's coordinates; empty = the whole widget
    QString text;
    quint32 mask = 0;
    int style = 0;
    int direction = 0x10;
    int effect = 0;
    int behaviour = 0;
    int granularity = 0;
    int transparency = 0;
    ColorRef colorBegin = 0, colorMid = 0, colorEnd = 0;
  };
  using Sizes = std::array<int, TIPSZ_COUNT>;

  // Where PlaceTip puts a tip: the final direction, the window size (body plus anchor)
  // and the anchor point in window coordinates; the body is offset by bodyOffset.
  struct Placement {
    int direction = 0x10;
    QSize window;
    QPoint anchor;
    QPoint bodyOffset;
  };

  CPPToolTip();
  ~CPPToolTip() override;

  // Makes the popup window for the owner (balloon or plain sizes). Tools of the owner's
  // widgets may be added before or after.
  bool Create(QWidget* owner, bool balloon = true);
  // A second call for the same widget with an equal rectangle replaces the text.
  void AddTool(QWidget* window, const QString& text, const QRect& rect = QRect(), quint32 id = 0);
  void RemoveAllTools();
  // Feeds one of the owner's events to the tooltip; always false (the event goes on).
  bool RelayEvent(QObject* watched, QEvent* event);

  void SetDelayTime(int kind, int milliseconds);
  int GetDelayTime(int kind) const;
  void SetColorBk(ColorRef colour) { SetColorBk(colour, colour, colour); }
  void SetColorBk(ColorRef begin, ColorRef mid, ColorRef end);
  void SetEffectBk(int effect, int granularity = 0);
  void SetBehaviour(int behaviour) { m_defaults.behaviour = behaviour; }
  void SetDirection(int direction) { m_defaults.direction = direction; }
  void SetTransparency(int transparency) { m_defaults.transparency = std::clamp(transparency, 0, 100); }
  void SetBorder(const QColor& colour, int width, int height);
  void RemoveBorder() { SetBorder(QColor(), 0, 0); }
  void SetShadow(int offsetX, int offsetY, int darkness, bool soft, int depthX, int depthY);
  void SetSize(int index, int value);
  int GetSize(int index) const;
  void SetDefaultSizes(bool balloon);
  void SetRedrawOnHover(bool on) { m_redrawOnHover = on; }
  void SetMaxTipWidth(int width) { m_drawer.SetWrapWidth(width); }

  // Hides the tip at once.
  void Pop();
  // Starts hiding the tip (fading when a fade-out period is set).
  void HideTip();

  State GetState() const { return m_state; }
  int CurrentTransparency() const { return m_transparency; }
  QString CurrentText() const { return m_current.text; }
  QPointer<QWidget> CurrentToolWindow() const { return m_currentWindow; }
  int FinalDirection() const { return m_placement.direction; }
  QRect BodyRect() const { return m_bodyRect; }
  QRect TextRect() const { return m_textRect; }
  QPainterPath TipRegion() const { return m_region; }
  CHtmlDrawer& Drawer() { return m_drawer; }

  // One frame of the shown tip with the transparency: shadow, body, text and border on
  // a transparent image of the window's size.
  QImage ComposeTip(int transparency);

  static Placement PlaceTip(int direction, const QPoint& cursor, const QSize& body, const Sizes& sizes,
                            const QRect& screen);
  static QPainterPath CreateTipRegion(int direction, const QPoint& anchor, const QSize& window, const Sizes& sizes);
  // The virtual desktop (all screens).
  static QRect VirtualDesktop();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void timerEvent(QTimerEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

 private:
  struct FoundTool {
    QWidget* window = nullptr;
    int index = -1;
  };
  FoundTool FindToolAt(const QPoint& global, bool enabledCheck) const;
  void RequestShow(QWidget* window, const TooltipTool& tool);
  void OnTimer(int id);
  void ShowTip(const QPoint& cursor);
  void StartAutoPop();
  void FollowMouse(const QPoint& cursor);
  bool IsCursorInToolTip(const QPoint& global) const;
  void StartTimer(int id, int ms);
  void KillTimer(int id);
  void DrawTip(int transparency);
  void ClearCurrentTool();
  void OnAppStateChanged(Qt::ApplicationState state);

  QPointer<QWidget> m_owner;
  bool m_redrawOnHover = true;
  QPoint m_lastPos{INT_MIN, INT_MIN};
  QPointer<QWidget> m_currentWindow;
  TooltipTool m_current;
  bool m_haveCurrent = false;
  QPointer<QWidget> m_pendingWindow;
  TooltipTool m_pending;
  bool m_showPending = false;
  bool m_pendingWithDelay = false;
  State m_state = StateHidden;
  int m_transparency = 0;
  TooltipTool m_defaults;
  QColor m_borderColour;
  int m_borderWidth = 0, m_borderHeight = 0;
  int m_shadowOffsetX = 6, m_shadowOffsetY = 6, m_shadowDarkness = 50, m_shadowDepthX = 7, m_shadowDepthY = 7;
  bool m_shadowSoft = true;
  int m_delayAutoPop = 5000, m_delayInitial = 500, m_delayFadeIn = 0, m_delayFadeOut = 0, m_delayAnimation = 0;
  Sizes m_sizes{};
  QRect m_textRect, m_bodyRect;
  QSize m_windowSize;
  Placement m_placement;
  QPainterPath m_region;
  QImage m_bodyImage;
  QImage m_frame;
  QMap<QWidget*, QVector<TooltipTool>> m_tools;
  std::array<QBasicTimer, 5> m_timers;  // by id - TIMER_TIP_SHOW
  CHtmlDrawer m_drawer;
  bool m_created = false;
};
