#pragma once
// The pictures of the data pane's buttons, all from the program's icons. Lookup Key and
// Go To Record are the cells of the mode menu's image strip (toolbar resource 214), so
// that a button shows what its menu item shows.
#include <QPixmap>

enum class DataPaneIcon { HideThumbnails, ShowThumbnails, EntryMode, LookupKey, GoToRecord };

QPixmap DataPanePixmap(DataPaneIcon icon, int size);
