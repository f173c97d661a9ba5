#include "PPToolTip.h"

#include <QApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QTimerEvent>

CPPToolTip::CPPToolTip() : QWidget(nullptr, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
  setAttribute(Qt::WA_TranslucentBackground);
  setAttribute(Qt::WA_ShowWithoutActivating);
  setMouseTracking(true);
  const ColorRef info = FromQColor(QApplication::palette().color(QPalette::ToolTipBase));
  SetColorBk(info);
  SetBorder(QApplication::palette().color(QPalette::ToolTipText), 1, 1);
  SetRedrawOnHover(true);
  SetDefaultSizes(true);
  SetDirection(0x10);
  SetBehaviour(0);
  SetMaxTipWidth(0);
  SetDelayTime(TTDT_AUTOPOP, 5000);
  SetDelayTime(TTDT_INITIAL, 500);
  SetDelayTime(TIPDT_FADEIN, 0);
  SetDelayTime(TIPDT_FADEOUT, 0);
  SetShadow(6, 6, 50, true, 7, 7);
  connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, &CPPToolTip::OnAppStateChanged);
}

CPPToolTip::~CPPToolTip() {
  Pop();
  for (QBasicTimer& t : m_timers) t.stop();
  if (m_created) qApp->removeEventFilter(this);
}

bool CPPToolTip::Create(QWidget* owner, bool balloon) {
  if (!owner) return false;
  m_owner = owner;
  m_created = true;
  // Every event of the owner's window tree passes by, as the owner's own message loop
  // would hand it on: moves over tools, over their inner widgets and over the rest.
  qApp->installEventFilter(this);
  owner->setMouseTracking(true);
  SetDefaultSizes(balloon);
  m_drawer.SetHoverNotify([this](int) {
    if (m_redrawOnHover && isVisible()) DrawTip(0);
  });
  SetDelayTime(TIPDT_ANIMATION, 100);
  return true;
}

void CPPToolTip::AddTool(QWidget* window, const QString& text, const QRect& rect, quint32 id) {
  if (!window) return;
  TooltipTool tool;
  tool.id = id;
  tool.rect = rect;
  tool.text = text;
  auto it = m_tools.find(window);
  if (it == m_tools.end()) {
    m_tools.insert(window, {tool});
    window->setMouseTracking(true);
    connect(window, &QObject::destroyed, this, [this, window] {
      m_tools.remove(window);
      if (m_currentWindow == nullptr || m_pendingWindow == nullptr) Pop();
    });
    return;
  }
  for (TooltipTool& t : *it) {
    if (t.rect == rect) {
      t = tool;
      return;
    }
  }
  it->append(tool);
}

void CPPToolTip::RemoveAllTools() { m_tools.clear(); }

// ---------------------------------------------------------------------------------------
// Settings

void CPPToolTip::SetDelayTime(int kind, int ms) {
  ms = std::max(ms, 0);
  switch (kind) {
    case TTDT_AUTOPOP: m_delayAutoPop = ms; break;
    case TTDT_INITIAL: m_delayInitial = ms; break;
    case TIPDT_FADEIN: m_delayFadeIn = ms; break;
    case TIPDT_FADEOUT: m_delayFadeOut = ms; break;
    case TIPDT_ANIMATION:
      m_delayAnimation = ms;
      KillTimer(TIMER_TIP_ANIMATE);
      if (ms) StartTimer(TIMER_TIP_ANIMATE, ms);
      break;
    default: break;
  }
}

int CPPToolTip::GetDelayTime(int kind) const {
  switch (kind) {
    case TTDT_AUTOPOP: return m_delayAutoPop;
    case TTDT_INITIAL: return m_delayInitial;
    case TIPDT_FADEIN: return m_delayFadeIn;
    case TIPDT_FADEOUT: return m_delayFadeOut;
    case TIPDT_ANIMATION: return m_delayAnimation;
    default: return 0;
  }
}

void CPPToolTip::SetColorBk(ColorRef begin, ColorRef mid, ColorRef end) {
  m_defaults.colorBegin = begin;
  m_defaults.colorMid = mid;
  m_defaults.colorEnd = end;
}

void CPPToolTip::SetEffectBk(int effect, int granularity) {
  m_defaults.effect = effect;
  m_defaults.granularity = std::clamp(granularity, 0, 255);
}

void CPPToolTip::SetBorder(const QColor& colour, int width, int height) {
  if (colour.isValid() && width > 0 && height > 0) {
    m_borderColour = colour;
    m_borderWidth = width;
    m_borderHeight = height;
  } else {
    m_borderColour = QColor();
    m_borderWidth = m_borderHeight = 0;
  }
}

void CPPToolTip::SetShadow(int offsetX, int offsetY, int darkness, bool soft, int depthX, int depthY) {
  m_shadowOffsetX = std::clamp(offsetX, 0, 64);
  m_shadowOffsetY = std::clamp(offsetY, 0, 64);
  m_shadowDarkness = std::clamp(darkness, 0, 100);
  m_shadowSoft = soft;
  m_shadowDepthX = std::clamp(depthX, 0, 64);
  m_shadowDepthY = std::clamp(depthY, 0, 64);
}

void CPPToolTip::SetSize(int index, int value) {
  if (index < 0 || index >= TIPSZ_COUNT) return;
  m_sizes[index] = std::clamp(value, 0, 256);
}

int CPPToolTip::GetSize(int index) const { return (index >= 0 && index < TIPSZ_COUNT) ? m_sizes[index] : 0; }

void CPPToolTip::SetDefaultSizes(bool balloon) {
  if (balloon)
    m_sizes = {16, 16, 12, 12, 12, 16, 16};
  else
    m_sizes = {0, 0, 3, 1, 0, 0, 0};
}

// ---------------------------------------------------------------------------------------
// Events and the state machine

bool CPPToolTip::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::MouseMove:
    case QEvent::Enter:
    case QEvent::Leave:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::NonClientAreaMouseButtonPress:
    case QEvent::NonClientAreaMouseButtonDblClick: {
      if (!watched->isWidgetType() || watched == this || !m_owner) break;
      auto* w = static_cast<QWidget*>(watched);
      if (w == m_owner || m_owner->isAncestorOf(w)) RelayEvent(watched, event);
      break;
    }
    default:
      break;
  }
  return false;
}

bool CPPToolTip::RelayEvent(QObject* watched, QEvent* event) {
  (void)watched;
  if (!m_created || !event) return false;
  switch (event->type()) {
    case QEvent::MouseMove:
    case QEvent::Leave:
    case QEvent::Enter: {
      QPoint global;
      if (event->type() == QEvent::MouseMove)
        global = static_cast<QMouseEvent*>(event)->globalPosition().toPoint();
      else if (event->type() == QEvent::Enter)
        global = static_cast<QEnterEvent*>(event)->globalPosition().toPoint();
      else
        global = QCursor::pos();
      if (global == m_lastPos) return false;
      m_lastPos = global;
      if (IsCursorInToolTip(global) && !(m_current.behaviour & TIPB_FOLLOW_MOUSE)) {
        if (m_current.behaviour & TIPB_KEEP_OVER_TIP)
          StartAutoPop();
        else
          HideTip();
        return false;
      }
      const FoundTool found = FindToolAt(global, true);
      if (!found.window) {
        ClearCurrentTool();
        KillTimer(TIMER_TIP_SHOW);
        HideTip();
        return false;
      }
      const TooltipTool& tool = m_tools[found.window][found.index];
      if (found.window != m_currentWindow || !m_haveCurrent || tool.rect != m_current.rect) {
        RequestShow(found.window, tool);
        return false;
      }
      const int b = m_current.behaviour;
      if (b & TIPB_FOLLOW_MOUSE) {
        StartAutoPop();
        FollowMouse(global);
      } else if (b & TIPB_KEEP_ON_MOVE) {
        StartAutoPop();
      } else if (b & TIPB_RESHOW) {
        RequestShow(found.window, tool);
      } else {
        HideTip();
      }
      return false;
    }
    case QEvent::MouseButtonPress: {
      auto* me = static_cast<QMouseEvent*>(event);
      const QPoint global = me->globalPosition().toPoint();
      if (me->button() == Qt::LeftButton && IsCursorInToolTip(global)) m_drawer.ClickAt(global - pos());
      Pop();
      return false;
    }
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::NonClientAreaMouseButtonPress:
    case QEvent::NonClientAreaMouseButtonDblClick:
      Pop();
      return false;
    default:
      return false;
  }
}

CPPToolTip::FoundTool CPPToolTip::FindToolAt(const QPoint& global, bool enabledCheck) const {
  // The deepest registered widget under the point; an editable combo box's line edit is
  // its child, so it shows the combo box's tip.
  FoundTool best;
  int bestDepth = -1;
  for (auto it = m_tools.constBegin(); it != m_tools.constEnd(); ++it) {
    QWidget* w = it.key();
    if (!w->isVisible() || !w->rect().contains(w->mapFromGlobal(global))) continue;
    int depth = 0;
    for (QWidget* p = w->parentWidget(); p; p = p->parentWidget()) ++depth;
    if (depth > bestDepth) {
      bestDepth = depth;
      best.window = w;
    }
  }
  if (!best.window) return FoundTool();
  if (enabledCheck && !best.window->isEnabled()) return FoundTool();
  const QVector<TooltipTool>& list = m_tools[best.window];
  if (list.size() == 1 && list[0].rect.isEmpty()) {
    best.index = 0;
    return best;
  }
  const QPoint local = best.window->mapFromGlobal(global);
  for (int i = 0; i < list.size(); ++i) {
    if (list[i].rect.isEmpty() ? best.window->rect().contains(local) : list[i].rect.contains(local)) {
      best.index = i;
      return best;
    }
  }
  return FoundTool();
}

void CPPToolTip::RequestShow(QWidget* window, const TooltipTool& tool) {
  m_showPending = false;
  if (m_state == StateAppearing || m_state == StateShown) HideTip();
  m_pendingWindow = window;
  m_pending = tool;
  if (m_state != StateHidden) {
    m_showPending = true;
    m_pendingWithDelay = m_delayInitial != 0;
    return;
  }
  if (m_delayInitial != 0)
    StartTimer(TIMER_TIP_SHOW, m_delayInitial);
  else
    OnTimer(TIMER_TIP_SHOW);
}

void CPPToolTip::timerEvent(QTimerEvent* event) {
  for (int i = 0; i < int(m_timers.size()); ++i) {
    if (m_timers[i].timerId() == event->timerId()) {
      OnTimer(TIMER_TIP_SHOW + i);
      return;
    }
  }
  QWidget::timerEvent(event);
}

void CPPToolTip::StartTimer(int id, int ms) {
  if (id >= TIMER_TIP_SHOW && id <= TIMER_TIP_ANIMATE) m_timers[id - TIMER_TIP_SHOW].start(ms, this);
}

void CPPToolTip::KillTimer(int id) {
  if (id >= TIMER_TIP_SHOW && id <= TIMER_TIP_ANIMATE) m_timers[id - TIMER_TIP_SHOW].stop();
}

void CPPToolTip::OnTimer(int id) {
  switch (id) {
    case TIMER_TIP_SHOW:
      KillTimer(TIMER_TIP_SHOW);
      if (QCursor::pos() != m_lastPos) {
        HideTip();
        return;
      }
      if (m_state != StateHidden) return;
      m_state = StateAppearing;
      ShowTip(m_lastPos);
      if (m_delayFadeIn != 0) {
        StartTimer(TIMER_TIP_FADEIN, m_delayFadeIn);
      } else {
        m_state = StateShown;
        if (m_delayAutoPop != 0 && !(m_pending.behaviour & TIPB_NO_AUTOPOP)) StartTimer(TIMER_TIP_AUTOPOP, m_delayAutoPop);
      }
      return;
    case TIMER_TIP_FADEIN:
      m_transparency = m_transparency <= 20 ? 0 : m_transparency - 20;
      if (m_transparency <= m_current.transparency) {
        m_transparency = m_current.transparency;
        KillTimer(TIMER_TIP_FADEIN);
        m_state = StateShown;
        StartAutoPop();
      }
      DrawTip(m_transparency);
      return;
    case TIMER_TIP_AUTOPOP:
      KillTimer(TIMER_TIP_SHOW);
      KillTimer(TIMER_TIP_FADEIN);
      KillTimer(TIMER_TIP_AUTOPOP);
      if (m_state == StateDisappearing) return;
      m_state = StateDisappearing;
      if (m_delayFadeOut != 0) {
        StartTimer(TIMER_TIP_FADEOUT, m_delayFadeOut);
      } else {
        m_transparency = 100;
        OnTimer(TIMER_TIP_FADEOUT);
      }
      return;
    case TIMER_TIP_FADEOUT:
      m_transparency = m_transparency < 80 ? m_transparency + 20 : 100;
      if (m_transparency >= 100) {
        KillTimer(TIMER_TIP_FADEOUT);
        if (m_current.behaviour & TIPB_RESHOW) ClearCurrentTool();
        hide();
        m_state = StateHidden;
        if (m_showPending) {
          m_showPending = false;
          if (m_delayInitial != 0) {
            m_pendingWithDelay = true;
            StartTimer(TIMER_TIP_SHOW, m_delayInitial);
          } else {
            OnTimer(TIMER_TIP_SHOW);
          }
        }
      } else {
        DrawTip(m_transparency);
      }
      return;
    case TIMER_TIP_ANIMATE:
      if (isVisible() && m_state == StateShown && m_drawer.StepAnimations()) DrawTip(m_transparency);
      return;
    default:
      return;
  }
}

void CPPToolTip::HideTip() {
  switch (m_state) {
    case StateAppearing:
      KillTimer(TIMER_TIP_FADEIN);
      OnTimer(TIMER_TIP_AUTOPOP);
      break;
    case StateShown: OnTimer(TIMER_TIP_AUTOPOP); break;
    default: break;
  }
}

void CPPToolTip::Pop() {
  m_state = StateHidden;
  for (int id : {TIMER_TIP_SHOW, TIMER_TIP_AUTOPOP, TIMER_TIP_FADEIN, TIMER_TIP_FADEOUT}) KillTimer(id);
  if (isVisible()) {
    if (m_current.behaviour & TIPB_RESHOW) ClearCurrentTool();
    hide();
  }
}

void CPPToolTip::StartAutoPop() {
  if (m_delayAutoPop != 0 && !(m_current.behaviour & TIPB_NO_AUTOPOP)) StartTimer(TIMER_TIP_AUTOPOP, m_delayAutoPop);
}

void CPPToolTip::FollowMouse(const QPoint& cursor) { move(cursor - m_placement.anchor); }

void CPPToolTip::ClearCurrentTool() {
  m_currentWindow = nullptr;
  m_haveCurrent = false;
  m_current.rect = QRect();
}

bool CPPToolTip::IsCursorInToolTip(const QPoint& global) const {
  if (!isVisible() || m_state == StateHidden) return false;
  return m_region.contains(QPointF(global - pos()));
}

void CPPToolTip::OnAppStateChanged(Qt::ApplicationState state) {
  if (state != Qt::ApplicationActive) Pop();
}

void CPPToolTip::mouseMoveEvent(QMouseEvent* event) {
  setCursor(m_drawer.TrackCursor(event->position().toPoint()) ? CHtmlDrawer::LinkCursor() : Qt::ArrowCursor);
  RelayEvent(this, event);
}

void CPPToolTip::mousePressEvent(QMouseEvent* event) { RelayEvent(this, event); }

// ---------------------------------------------------------------------------------------
// Placement, shape and painting

QRect CPPToolTip::VirtualDesktop() {
  QScreen* screen = QGuiApplication::primaryScreen();
  return screen ? screen->virtualGeometry() : QRect(0, 0, 1024, 768);
}

CPPToolTip::Placement CPPToolTip::PlaceTip(int d, const QPoint& P, const QSize& body, const Sizes& sizes,
                                           const QRect& screen) {
  // An edge or place outside the direction table means the default, above and right.
  if ((d & 0xF0) > 0x30 || (d & 0x0F) > 2 || d < 0) d = 0x10;
  const int Ah = sizes[TIPSZ_ANCHOR_HEIGHT], Am = sizes[TIPSZ_ANCHOR_MARGIN];
  const bool vertical = (d & 0xF0) <= 0x10;  // anchor on the top or bottom edge
  const int W = body.width() + (vertical ? 0 : Ah);
  const int H = body.height() + (vertical ? Ah : 0);
  const int L = screen.left(), T = screen.top(), R = screen.left() + screen.width(), B = screen.top() + screen.height();
  const int edge = d & 0xF0, place = d & 0x0F;

  // Horizontal fit.
  if (edge <= 0x10) {
    if (place == 0) {
      if (P.x() + W - Am > R) d = (P.x() - W + Am < L) ? (d | 2) : (d ^ 1);
    } else if (place == 1) {
      if (P.x() - W + Am < L) d = (P.x() + W - Am > R) ? (d ^ 3) : (d ^ 1);
    } else if (place == 2) {
      if (P.x() - L <= Am)
        d ^= 2;
      else if (R - P.x() <= Am)
        d ^= 3;
    }
  } else if (edge == 0x20) {
    if (P.x() + W > R) d ^= 0x10;
  } else if (edge == 0x30) {
    if (P.x() - W < L) d ^= 0x10;
  }
  // Vertical fit on the new direction.
  {
    const int e = d & 0xF0, p = d & 0x0F;
    if (e >= 0x20) {
      if (p == 0) {
        if (P.y() + H - Am > B) d = (P.y() - H + Am < T) ? (d | 2) : (d ^ 1);
      } else if (p == 1) {
        if (P.y() - H + Am < T) d = (P.y() + H - Am > B) ? (d ^ 3) : (d ^ 1);
      } else if (p == 2) {
        if (P.y() - T <= Am)
          d ^= 2;
        else if (B - P.y() <= Am)
          d ^= 3;
      }
    } else if (e == 0x10) {
      if (P.y() - H < T) d ^= 0x10;
    } else {
      if (P.y() + H > B) d ^= 0x10;
    }
  }
  const int e = d & 0xF0, p = d & 0x0F;
  QPoint A;
  if (e == 0x20) A.setX(0);
  else if (e == 0x30) A.setX(W);
  else if (e == 0x10) A.setY(H);
  else A.setY(0);

  if (e >= 0x20) {
    if (p == 0) A.setY(Am);
    else if (p == 1) A.setY(H - Am);
    else {
      A.setY(H / 2);
      const bool outTop = P.y() - H / 2 < T, outBottom = P.y() + H / 2 > B;
      if (outTop && !outBottom) A.setY(P.y() - T);
      else if (outBottom && !outTop) A.setY(H / 2 + (P.y() + H / 2 - B));
    }
  } else {
    if (p == 0) A.setX(Am);
    else if (p == 1) A.setX(W - Am);
    else {
      A.setX(W / 2);
      const bool outLeft = P.x() - W / 2 < L, outRight = P.x() + W / 2 > R;
      if (outLeft && !outRight) A.setX(P.x() - L);
      else if (outRight && !outLeft) A.setX(W / 2 + (P.x() + W / 2 - R));
    }
  }
  // Final clamps keep the tip's far end on the screen.
  if (e >= 0x20) {
    if (p == 0 || p == 2) {
      if (P.y() - A.y() < T) A.setY(P.y() - T);
    } else if (P.y() - A.y() + H > B) {
      A.setY(P.y() + H - B);
    }
  } else {
    if (p == 0 || p == 2) {
      if (P.x() - A.x() < L) A.setX(P.x() - L);
    } else if (P.x() - A.x() + W > R) {
      A.setX(P.x() + W - R);
    }
  }
  Placement out;
  out.direction = d;
  out.window = QSize(W, H);
  out.anchor = A;
  if (e == 0x00) out.bodyOffset = QPoint(0, Ah);
  else if (e == 0x20) out.bodyOffset = QPoint(Ah, 0);
  return out;
}

QPainterPath CPPToolTip::CreateTipRegion(int d, const QPoint& A, const QSize& window, const Sizes& sizes) {
  const int Ah = sizes[TIPSZ_ANCHOR_HEIGHT], Aw = sizes[TIPSZ_ANCHOR_WIDTH], Am = sizes[TIPSZ_ANCHOR_MARGIN];
  const int W = window.width(), H = window.height();
  const int e = d & 0xF0, p = d & 0x0F;
  int l = 0, t = 0, r = W, b = H;
  if (e == 0x00) t += Ah;
  else if (e == 0x10) b -= Ah;
  else if (e == 0x20) l += Ah;
  else r -= Ah;
  QPainterPath path;
  path.setFillRule(Qt::WindingFill);
  // The rounded body covers its last row and column too.
  const QRectF bodyRect(l, t, r - l + 1, b - t + 1);
  if (sizes[TIPSZ_ROUNDED_CX] > 0 && sizes[TIPSZ_ROUNDED_CY] > 0)
    path.addRoundedRect(bodyRect, sizes[TIPSZ_ROUNDED_CX] / 2.0, sizes[TIPSZ_ROUNDED_CY] / 2.0);
  else
    path.addRect(bodyRect);
  if (Ah == 0 || Aw == 0) return path;
  QPolygonF tri;
  tri << QPointF(A);
  if (e <= 0x10) {
    const int y = e == 0x00 ? t : b;
    int x1, x2;
    if (p == 0) { x1 = Am; x2 = Am + Aw; }
    else if (p == 1) { x1 = W - Am; x2 = W - Am - Aw; }
    else { x1 = A.x() - Aw / 2; x2 = A.x() + Aw / 2; }
    tri << QPointF(x1, y) << QPointF(x2, y);
  } else {
    const int x = e == 0x20 ? l : r;
    int y1, y2;
    if (p == 0) { y1 = Am; y2 = Am + Aw; }
    else if (p == 1) { y1 = H - Am; y2 = H - Am - Aw; }
    else { y1 = A.y() - Aw / 2; y2 = A.y() + Aw / 2; }
    tri << QPointF(x, y1) << QPointF(x, y2);
  }
  tri << QPointF(A);
  QPainterPath triangle;
  triangle.addPolygon(tri);
  triangle.closeSubpath();
  return path.united(triangle);
}

void CPPToolTip::ShowTip(const QPoint& cursor) {
  TooltipTool& t = m_pending;
  if (!(t.mask & TIPM_STYLE)) t.style = m_defaults.style;
  if (!(t.mask & TIPM_EFFECT)) {
    t.effect = m_defaults.effect;
    t.granularity = m_defaults.granularity;
  }
  if (!(t.mask & TIPM_COLORS)) {
    t.colorBegin = m_defaults.colorBegin;
    t.colorMid = m_defaults.colorMid;
    t.colorEnd = m_defaults.colorEnd;
  }
  if (!(t.mask & TIPM_DIRECTION)) t.direction = m_defaults.direction;
  if (!(t.mask & TIPM_BEHAVIOUR)) t.behaviour = m_defaults.behaviour;
  if (!(t.mask & TIPM_TRANSPARENCY)) t.transparency = m_defaults.transparency;
  m_current = t;
  m_currentWindow = m_pendingWindow;
  m_haveCurrent = true;
  if (t.text.isEmpty()) return;

  QSize size;
  m_drawer.MeasureMarkup(this, t.text, &size);
  if (size.isEmpty()) return;
  const int mx = m_sizes[TIPSZ_MARGIN_CX], my = m_sizes[TIPSZ_MARGIN_CY];
  m_textRect = QRect(mx, my, size.width(), size.height());
  m_bodyRect = QRect(0, 0, size.width() + 2 * mx, size.height() + 2 * my);
  m_placement = PlaceTip(t.direction, cursor, m_bodyRect.size(), m_sizes, VirtualDesktop());
  m_bodyRect.translate(m_placement.bodyOffset);
  m_textRect.translate(m_placement.bodyOffset);
  m_windowSize = m_placement.window;
  m_region = CreateTipRegion(m_placement.direction, m_placement.anchor, m_windowSize, m_sizes);

  // The body background once per shown tip; the anchor strip repeats the body's edge.
  m_bodyImage = QImage(m_windowSize, QImage::Format_ARGB32_Premultiplied);
  m_bodyImage.fill(Qt::transparent);
  {
    QPainter bp(&m_bodyImage);
    CGdiEffects& fx = m_drawer.GetGdiEffects();
    fx.FillEffect(bp, t.effect, m_bodyRect, t.colorBegin, t.colorMid, t.colorEnd, t.granularity, 5);
    const QImage body = m_bodyImage.copy();
    const int e = m_placement.direction & 0xF0;
    const QRect& b = m_bodyRect;
    const int W = m_windowSize.width(), H = m_windowSize.height();
    if (e == 0x00)
      fx.TileBlt(bp, 0, 0, W, b.top(), body, 0, b.top() + 1, W, 1);
    else if (e == 0x10)
      fx.TileBlt(bp, 0, b.bottom() + 1, W, H - b.bottom() - 1, body, 0, b.bottom(), W, 1);
    else if (e == 0x20)
      fx.TileBlt(bp, 0, 0, b.left(), H, body, b.left() + 1, 0, 1, H);
    else
      fx.TileBlt(bp, b.right() + 1, 0, W - b.right() - 1, H, body, b.right(), 0, 1, H);
  }
  m_transparency = m_delayFadeIn != 0 ? 100 : t.transparency;

  QPainterPath windowRegion = m_region;
  QSize full = m_windowSize;
  if (m_shadowOffsetX != 0 || m_shadowOffsetY != 0) {
    windowRegion = windowRegion.united(m_region.translated(m_shadowOffsetX, m_shadowOffsetY));
    full += QSize(m_shadowOffsetX, m_shadowOffsetY);
  }
  setGeometry(QRect(cursor - m_placement.anchor, full));
  // The offscreen platform of the tests has no window shapes.
  if (QGuiApplication::platformName() != QLatin1String("offscreen"))
    setMask(QRegion(windowRegion.toFillPolygon().toPolygon()));
  DrawTip(m_transparency);
  show();
}

QImage CPPToolTip::ComposeTip(int transparency) {
  transparency = std::clamp(transparency, 0, 100);
  if (m_bodyImage.isNull()) return QImage();
  const int W = m_windowSize.width(), H = m_windowSize.height();
  QImage layer = m_bodyImage.copy();
  {
    QPainter lp(&layer);
    m_drawer.DrawMeasuredMarkup(lp, m_textRect);
    if (m_borderColour.isValid() && m_borderWidth > 0 && m_borderHeight > 0) {
      // A frame of the border's width inside the region's edge.
      lp.setClipPath(m_region);
      QPen pen(m_borderColour, 2 * std::max(m_borderWidth, m_borderHeight));
      pen.setJoinStyle(Qt::MiterJoin);
      lp.setPen(pen);
      lp.setBrush(Qt::NoBrush);
      lp.drawPath(m_region);
    }
  }
  QImage out(W + m_shadowOffsetX, H + m_shadowOffsetY, QImage::Format_ARGB32_Premultiplied);
  out.fill(Qt::transparent);
  QPainter op(&out);
  if (m_shadowOffsetX != 0 || m_shadowOffsetY != 0) {
    int g = MulDiv(255, 100 - m_shadowDarkness, 100);
    g = g + transparency * (255 - g) / 100;
    QImage mask(W, H, QImage::Format_RGB32);
    mask.fill(Qt::white);
    {
      QPainter mp(&mask);
      mp.fillPath(m_region, QColor(g, g, g));
    }
    m_drawer.GetGdiEffects().DrawShadow(op, m_shadowOffsetX, m_shadowOffsetY, W, H, mask, m_shadowSoft,
                                        m_shadowDepthX, m_shadowDepthY);
  }
  op.setClipPath(m_region);
  if (transparency < 100) {
    op.save();
    if (transparency == 0) {
      op.setCompositionMode(QPainter::CompositionMode_Source);
    } else {
      op.setOpacity((100 - transparency) / 100.0);
    }
    op.drawImage(QPoint(0, 0), layer);
    op.restore();
  }
  op.end();
  return out;
}

void CPPToolTip::DrawTip(int transparency) {
  m_frame = ComposeTip(transparency);
  update();
}

void CPPToolTip::paintEvent(QPaintEvent*) {
  if (m_frame.isNull()) return;
  QPainter p(this);
  p.setCompositionMode(QPainter::CompositionMode_Source);
  p.drawImage(QPoint(0, 0), m_frame);
}
