#include "WindowPlacement.h"

void SaveWindowPlacement(CSystemConfig& config, int windowId, const QWidget& window, int tag) {
  const QRect normal = window.isMaximized() || window.isMinimized() || window.isFullScreen() ? window.normalGeometry()
                                                                                          : window.geometry();
  config.SaveWindowPlacement(windowId, normal.isValid() ? normal : window.geometry(), tag);
}

bool RestoreWindowPlacement(const CSystemConfig& config, int windowId, bool withSize, QWidget& window, int tag) {
  QRect rect = window.geometry();
  if (!config.RestoreWindowPlacement(windowId, withSize, rect, tag)) return false;
  // Geometry without the frame both ways, so a placement saved and restored does not
  // drift by the frame's size.
  window.setGeometry(rect);
  return true;
}
