#pragma once
// The threshold record a threshold dialog hands to its line graph: whether the graph shows
// the threshold as a line, whether the user may drag it (a fixed threshold), and its value.
struct CGraphThreshold {
  bool draggable = false;
  bool show = false;
  int value = 0;  // 0-255
};
