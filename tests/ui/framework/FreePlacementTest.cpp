// Where a new window opens: the first candidate place that covers nothing to keep clear,
// moved inside the screen's room; the least covering one when none is free.
#include <gtest/gtest.h>

#include "ui/framework/FreePlacement.h"

namespace {

TEST(FreePlacement, FirstFreeCandidateInsideTheRoom) {
  const QRect room(0, 0, 1024, 768);
  const QSize frame(300, 200);
  const QRect owner(100, 100, 500, 400);  // right: x 604..903, fits
  const struct {
    const char* what;
    QRect owner;
    QList<QRect> keepClear;
    QPoint expected;
  } cases[] = {
      {"right of the owner when it fits", owner, {owner}, QPoint(604, 100)},
      {"left when the right is too narrow", QRect(400, 100, 600, 400), {QRect(400, 100, 600, 400)}, QPoint(96, 100)},
      {"below when neither side has room", QRect(0, 50, 1000, 300), {QRect(0, 50, 1000, 300)}, QPoint(0, 354)},
      {"above when below is taken too", QRect(0, 250, 1000, 300), {QRect(0, 250, 1000, 300), QRect(0, 550, 1024, 218)},
       QPoint(0, 46)},
  };
  for (const auto& c : cases) {
    const QPoint at = FindFreePlace(frame, room, PlacesAround(c.owner, frame, 4), c.keepClear);
    EXPECT_EQ(at, c.expected) << c.what;
    EXPECT_TRUE(room.contains(QRect(at, frame))) << c.what;
    for (const QRect& clear : c.keepClear) EXPECT_FALSE(QRect(at, frame).intersects(clear)) << c.what;
  }
}

TEST(FreePlacement, CandidateOffTheScreenIsMovedInside) {
  const QRect room(0, 0, 800, 600);
  EXPECT_EQ(FindFreePlace(QSize(200, 100), room, {QPoint(750, 580)}, {}), QPoint(600, 500));
  EXPECT_EQ(FindFreePlace(QSize(200, 100), room, {QPoint(-40, -10)}, {}), QPoint(0, 0));
}

TEST(FreePlacement, LeastCoveringWhenNothingIsFree) {
  // The owner fills the screen: the place covering least of what matters wins.
  const QRect room(0, 0, 1024, 768);
  const QRect buttons(600, 720, 400, 30);
  const QList<QPoint> candidates{QPoint(700, 600), QPoint(0, 0)};
  EXPECT_EQ(FindFreePlace(QSize(300, 200), room, candidates, {room.adjusted(0, 0, 0, -100), buttons}), QPoint(700, 568));
  EXPECT_EQ(FindFreePlace(QSize(300, 200), room, candidates, {buttons}), QPoint(0, 0));
}

TEST(FreePlacement, ButtonsStayClearBeforeThePicture) {
  // A dialog filling most of a small screen: no side has room. The graph may cover some
  // of the picture, never the buttons, however little of them a place would cover.
  const QRect room(0, 0, 1024, 768);
  const QSize frame(420, 300);
  const QRect dialog(170, 70, 680, 540), picture(180, 100, 650, 350), buttons(180, 570, 660, 25);
  const QList<QPoint> candidates = PlacesAround(dialog, frame, 4) + CornersOf(room, frame);
  const QPoint at = FindPlaceClearOf(frame, room, candidates, {buttons}, {dialog, picture});
  EXPECT_FALSE(QRect(at, frame).intersects(buttons)) << at.x() << "," << at.y();
  EXPECT_TRUE(room.contains(QRect(at, frame)));
  // By the area alone, a place over a sliver of the buttons would have won.
  EXPECT_TRUE(QRect(FindFreePlace(frame, room, candidates, {buttons, picture}), frame).intersects(buttons));
  // With no place clear of what must stay clear, the one covering least of it.
  EXPECT_EQ(FindPlaceClearOf(frame, room, {QPoint(0, 0), QPoint(0, 400)}, {QRect(0, 0, 1024, 500)}, {}),
            QPoint(0, 400));
}

TEST(FreePlacement, CornersOfTheArea) {
  const QList<QPoint> corners = CornersOf(QRect(10, 20, 1000, 700), QSize(300, 200));
  EXPECT_EQ(corners, (QList<QPoint>{QPoint(10, 20), QPoint(710, 20), QPoint(10, 520), QPoint(710, 520)}));
}

}  // namespace
