#pragma once
// The pictures of the slot display, drawn once on a transparent ground (so that their
// smoothed edges blend into whatever they are drawn on):
//   the 16-pixel strip (14 images): 0 arrow down-right, 1 arrow up-left, 2 and 3 shrink
//     and expand marks, 4 dark green square, 5 bright green square, 6 orange square, 7 grey
//     stripes, 8 yellow lamp, 9 platform, 10 flat bar (closed gate), 11 slanted bar (open
//     gate), 12 dark green round lamp, 13 bright green round lamp; squares and lamps fill
//     the top-left 9 x 9 pixels of their cell, the yellow lamp 9 x 6, the closed gate 14 x 4;
//   the 48-pixel strip (5 images): 0 camera (48 x 44), 1 printer (41 x 28), 2 waste bin,
//     the diverter (48 x 29), 3 a sheet leaving the printer (23 x 12), 4 controller box
//     with a bright green lamp at (19, 26) (46 x 36); each from its cell's top-left corner.
#include <QImage>

namespace SlotDisplayPictures {
constexpr int kSmallCell = 16;
constexpr int kSmallCount = 14;
constexpr int kLargeCell = 48;
constexpr int kLargeCount = 5;
QImage SmallBitmap();
QImage LargeBitmap();
}  // namespace SlotDisplayPictures
