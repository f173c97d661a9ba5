#pragma once
// The records through which owners describe columns, cells and items to the tree/grid
// control (CSftTree), and the callbacks with which a list asks its owner for its rows.
// Colours are 0x00BBGGRR values; kSftDefaultColor leaves a colour to the control, and a
// value with the top bit set names a system colour (0x80000000 + index).
#include <QColor>
#include <QString>

#include "core/IniFile.h"  // ZvColorRef

class QPixmap;
class CSftTree;

constexpr ZvColorRef kSftDefaultColor = 0xFFFFFFFFu;
// A system colour by its index (15 the button face).
constexpr ZvColorRef SftSysColor(int index) { return 0x80000000u | ZvColorRef(index); }

// The colour an owner gave, as the control paints it; invalid for the default. System
// colours come from the application's palette.
QColor SftColorToQColor(ZvColorRef color);

// One column, as SetColumns takes them (one per column, in column order).
struct CSftColumnInfo {
  int width = 50;        // pixels
  int fitMargin = 0;     // pixels added to the contents when the column is fitted
  int autoWidth = 0;     // 1: the column's width follows its contents (titles and pictures)
  QString title;
  int headerStyle = 0;   // title alignment: 0 left, 1 right, 2 centred
  // Cell background, cell text, title background, title text.
  ZvColorRef colors[4] = {kSftDefaultColor, kSftDefaultColor, kSftDefaultColor, kSftDefaultColor};
  int dataColumn = 0;    // callback-supplied lists: the entry of the item record this column shows
  int centred = 0;       // 1: pictures and texts are centred in the cells
  int textMargin = 0;    // pixels kept left of the cells' texts
  // When the columns are squeezed to fit (SetSqueezeToFit), a column keeps its width until
  // every column with a lower value is down to the minimum (0 gives way first).
  int keepWidth = 0;
  // Where a text too long for its cell is shortened: -1 as the control's SetOption414 says
  // for every column; else 0 at its start (it keeps its end), 1 at its end, 2 in the middle,
  // 3 not at all.
  int elide = -1;
};

// One cell's attributes, read with GetCellInfo and written with SetCellInfo. Item -1
// stands for every item: written so, the attributes become the column's defaults.
struct CSftCellInfo {
  CSftCellInfo() = default;
  // The cell's attributes as the control holds them.
  CSftCellInfo(const CSftTree& tree, int item, int column);
  int version = 4;
  int item = -1;
  int column = 0;
  ZvColorRef background = kSftDefaultColor;
  ZvColorRef text = kSftDefaultColor;
  // A picture shown at the left of the cell (owned by the caller, who keeps it while the
  // control shows it); a picture taller than the text makes every row taller.
  const QPixmap* picture = nullptr;
  bool hasPicture = false;
};

// SetItemInfo: the picture of an item (item -1: the default picture of every item).
struct CSftItemInfo {
  int version = 4;
  int item = -1;
  const QPixmap* picture = nullptr;
};

// Row attributes of a callback-supplied row: the row header's colours (background and
// text, then background and text while the row is selected) and the row's picture.
struct CSftItemAttr {
  ZvColorRef colors[4] = {kSftDefaultColor, kSftDefaultColor, kSftDefaultColor, kSftDefaultColor};
  const QPixmap* picture = nullptr;  // null: no picture
};

// Cell attributes of a callback-supplied row: background and text colour, then
// background and text colour while the row is selected.
struct CSftCellAttr {
  ZvColorRef colors[4] = {kSftDefaultColor, kSftDefaultColor, kSftDefaultColor, kSftDefaultColor};
};

// What an item callback hands back for one row. The tables have one entry per column the
// callback was told of; a null table leaves every cell empty or default.
struct CSftItemRecord {
  CSftItemAttr* itemAttr = nullptr;  // null: the default item picture and header colours
  CSftCellAttr* cellAttrs = nullptr;
  const QString* texts = nullptr;
};

// Makes a list callback-supplied. The control asks the item callback for a row when it
// shows it and calls the release callback (when given) as soon as it has taken what it
// needs; both receive the owner, the number of columns and the item. The item callback
// stores the record's address through its last argument and returns it as well.
struct CSftCallbackInfo {
  using ItemCallback = CSftItemRecord* (*)(void* owner, int columnCount, int item, CSftItemRecord** record);
  using ReleaseCallback = void (*)(void* owner, int columnCount, int item, CSftItemRecord** record);
  int version = 400;
  void* owner = nullptr;
  ItemCallback itemCallback = nullptr;
  ReleaseCallback releaseCallback = nullptr;
};

// An extra text of a row, asked when it is needed. Kind 2 is the row's tooltip, shown
// when the mouse rests on the row.
struct CSftTextCallbackInfo {
  using TextCallback = void (*)(void* owner, QString& text, int kind, int item);
  void* owner = nullptr;
  TextCallback callback = nullptr;
};

// The control's colours. Words without a name are kept and read back unchanged.
struct CSftColors {
  enum : int {
    kWindow = 0,          // the list's background and the cells' default background
    kText = 1,            // the cells' default text
    kSelection = 2,       // the background of selected rows
    kSelectionText = 3,   // the text of selected rows
    kRowHeader = 27,      // the row header's default background
    kColumnHeader = 28,   // the column header's default background
    kCount = 32,
  };
  ZvColorRef words[kCount];
  CSftColors() {
    for (ZvColorRef& w : words) w = kSftDefaultColor;
  }
};

// Notification codes the control sends its owner.
enum SftNotify : int {
  kSftSelChange = 5,        // the user changed the selection
  kSftEndEditCancel = 14,   // the in-place edit ends without storing (Escape in the editor)
  kSftEndEditStore = 15,    // the in-place edit ends and its text is to be stored
  kSftItemClick = 30,       // an item was clicked (or the space bar pressed on it)
  kSftEditRequest = 35,     // the user asks to edit the caret cell
  kSftRowHeaderClick = 38,  // a row header was clicked (it is the caret item now)
  kSftHeaderFit = 49,       // a column header's divider was double-clicked
  kSftDoubleClick = 110,    // an item was double-clicked
};
