#pragma once
// The data-file font between its stored record (ZVSystem.cfg [DataFileFont]) and QFont.
// Uses QtGui only, so it works without widgets.
#include <QFont>

#include "core/SystemConfig.h"

// A negative height is the em height in pixels, a positive one the cell height (taken
// as the pixel size), 0 keeps the default size. Weight 0 is normal; 1..1000 maps to
// the same QFont weight scale. The character set has no Qt counterpart and is ignored.
QFont FontFromRecord(const CFontRecord& record);
// The record of a font; charSet comes from base (Qt fonts have none), height is the
// negative pixel size (point sizes at 96 dots per inch).
CFontRecord RecordFromFont(const QFont& font, const CFontRecord& base = CFontRecord());
