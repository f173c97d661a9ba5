#pragma once
// Where to open a window so that it hides nothing the operator needs: the first of the
// caller's candidate places (in its order of preference) at which the window, moved
// inside the area (the screen's available room), covers none of the rectangles to keep
// clear; when every candidate covers something, the one that covers least.
#include <QList>
#include <QPoint>
#include <QRect>
#include <QSize>

class QWidget;

QPoint FindFreePlace(const QSize& frame, const QRect& area, const QList<QPoint>& candidates,
                     const QList<QRect>& keepClear);

// The same with two ranks of rectangles: among the candidates that cover none of those
// that must stay clear, the one that covers least of the others; when every candidate
// covers one that must stay clear, FindFreePlace over those alone.
QPoint FindPlaceClearOf(const QSize& frame, const QRect& area, const QList<QPoint>& candidates,
                        const QList<QRect>& mustStayClear, const QList<QRect>& ratherClear);

// The candidate top-left corners of a window of the size around the rectangle: right of
// it, left of it, below it and above it (each aligned with its top or left edge), with the
// gap between them.
QList<QPoint> PlacesAround(const QRect& rect, const QSize& frame, int gap);

// The four corners of the area for a window of the size, in reading order.
QList<QPoint> CornersOf(const QRect& area, const QSize& frame);

// The room the window has on its screen: the available geometry of the screen that holds
// the point (the primary screen's when none does).
QRect AvailableRoomAt(const QPoint& point);

// A window's rectangle on the screen with its frame; a window whose frame the window
// manager has not given yet (or without a window manager) gets room for a title bar
// above it and a border around it.
QRect FrameRectOf(const QWidget* window);
// Moves the window so that its frame, as FrameRectOf reckons it, has its top-left at the
// point: the window's own area is placed inside that frame.
void MoveFrameTo(QWidget* window, const QPoint& frameTopLeft);
