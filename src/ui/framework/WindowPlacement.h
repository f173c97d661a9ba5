#pragma once
// Window placements of ZVSystem.cfg applied to widgets: the restored (normal) geometry is
// stored and given back, so a maximised or minimised window keeps its normal rectangle;
// a window that was maximised is maximised again over it.
#include <QWidget>

#include "core/SystemConfig.h"

// Stores the window's restored rectangle under its id with the tag, and whether it is
// maximised.
void SaveWindowPlacement(CSystemConfig& config, int windowId, const QWidget& window, int tag);
// With an entry of that id and tag: moves the window to the stored top-left and, with
// size, gives it the stored size (and maximises it over that when it was maximised),
// without raising it. False (window untouched) otherwise.
bool RestoreWindowPlacement(const CSystemConfig& config, int windowId, bool withSize, QWidget& window, int tag);
