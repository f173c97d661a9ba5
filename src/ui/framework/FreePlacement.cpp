#include "FreePlacement.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <limits>

namespace {

// The room a window manager's title bar and border take, allowed for where the frame is
// not known yet.
constexpr int kTitleRoom = 32;
constexpr int kBorderRoom = 4;

QRect Inside(QRect rect, const QRect& area) {
  if (rect.right() > area.right()) rect.moveRight(area.right());
  if (rect.bottom() > area.bottom()) rect.moveBottom(area.bottom());
  if (rect.left() < area.left()) rect.moveLeft(area.left());
  if (rect.top() < area.top()) rect.moveTop(area.top());
  return rect;
}

qint64 Covered(const QRect& rect, const QList<QRect>& keepClear) {
  qint64 covered = 0;
  for (const QRect& clear : keepClear) {
    const QRect both = rect.intersected(clear);
    if (!both.isEmpty()) covered += qint64(both.width()) * both.height();
  }
  return covered;
}

}  // namespace

QPoint FindFreePlace(const QSize& frame, const QRect& area, const QList<QPoint>& candidates,
                     const QList<QRect>& keepClear) {
  QPoint best = candidates.isEmpty() ? area.topLeft() : Inside(QRect(candidates.first(), frame), area).topLeft();
  qint64 least = std::numeric_limits<qint64>::max();
  for (const QPoint& candidate : candidates) {
    const QRect placed = Inside(QRect(candidate, frame), area);
    const qint64 covered = Covered(placed, keepClear);
    if (covered == 0) return placed.topLeft();
    if (covered < least) {
      least = covered;
      best = placed.topLeft();
    }
  }
  return best;
}

QPoint FindPlaceClearOf(const QSize& frame, const QRect& area, const QList<QPoint>& candidates,
                        const QList<QRect>& mustStayClear, const QList<QRect>& ratherClear) {
  QList<QPoint> allowed;
  for (const QPoint& candidate : candidates) {
    const QRect placed = Inside(QRect(candidate, frame), area);
    if (Covered(placed, mustStayClear) == 0) allowed << placed.topLeft();
  }
  return allowed.isEmpty() ? FindFreePlace(frame, area, candidates, mustStayClear)
                           : FindFreePlace(frame, area, allowed, ratherClear);
}

QList<QPoint> CornersOf(const QRect& area, const QSize& frame) {
  const int right = area.right() + 1 - frame.width(), bottom = area.bottom() + 1 - frame.height();
  return {area.topLeft(), QPoint(right, area.top()), QPoint(area.left(), bottom), QPoint(right, bottom)};
}

QList<QPoint> PlacesAround(const QRect& rect, const QSize& frame, int gap) {
  return {QPoint(rect.right() + 1 + gap, rect.top()), QPoint(rect.left() - gap - frame.width(), rect.top()),
          QPoint(rect.left(), rect.bottom() + 1 + gap), QPoint(rect.left(), rect.top() - gap - frame.height())};
}

QRect AvailableRoomAt(const QPoint& point) {
  QScreen* screen = QGuiApplication::screenAt(point);
  if (!screen) screen = QGuiApplication::primaryScreen();
  return screen ? screen->availableGeometry() : QRect();
}

QRect FrameRectOf(const QWidget* window) {
  if (!window) return {};
  const QRect frame = window->frameGeometry();
  if (window->isVisible() && frame != window->geometry()) return frame;
  // No frame yet (not shown, or no window manager): the room a frame would take.
  return window->geometry().adjusted(-kBorderRoom, -kTitleRoom, kBorderRoom, kBorderRoom);
}

void MoveFrameTo(QWidget* window, const QPoint& frameTopLeft) {
  if (!window) return;
  const QRect frame = FrameRectOf(window);
  window->setGeometry(QRect(frameTopLeft + (window->geometry().topLeft() - frame.topLeft()), window->size()));
}
