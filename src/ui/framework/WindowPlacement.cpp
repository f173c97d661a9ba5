#include "WindowPlacement.h"

void SaveWindowPlacement(CSystemConfig& config, int windowId, const QWidget& window, int tag) {
  const QRect normal = window.isMaximized() || window.isMinimized() || window.isFullScreen() ? window.normalGeometry()
                                                                                          : window.geometry();
  config.SaveWindowPlacement(windowId, normal.isValid() ? normal : window.geometry(), tag, window.isMaximized());
}

bool RestoreWindowPlacement(const CSystemConfig& config, int windowId, bool withSize, QWidget& window, int tag) {
  QRect rect = window.geometry();
  bool maximized = false;
  if (!config.RestoreWindowPlacement(windowId, withSize, rect, tag, &maximized)) return false;
  // Geometry without the frame both ways, so a placement saved and restored does not
  // drift by the frame's size.
  window.setGeometry(rect);
  // The stored rectangle stays the normal one behind the maximised window. A window that
  // keeps its own size is not maximised.
  if (withSize && maximized) window.setWindowState(window.windowState() | Qt::WindowMaximized);
  return true;
}
