#include "MainToolBar.h"

QList<ToolBarButtonDef> CMainToolBar::ButtonTable() {
  const ToolBarButtonDef sep{-1, 0, BTNS_SEP, true};
  ToolBarButtonDef hiddenSep = sep;
  hiddenSep.initiallyVisible = false;
  return {
      {0, 57600, BTNS_BUTTON, true},  {1, kFileOpen, BTNS_DROPDOWN, true}, {2, 57603, BTNS_BUTTON, true},
      sep,                            {4, 129, BTNS_BUTTON, true},         {5, 138, BTNS_BUTTON, false},
      {7, 155, BTNS_BUTTON, false},   sep,                                 hiddenSep,
      {6, 139, BTNS_BUTTON, true},    {12, 188, BTNS_BUTTON, false},       {13, 189, BTNS_BUTTON, false},
      {14, 190, BTNS_BUTTON, false},  {3, 57664, BTNS_BUTTON, false},
  };
}

void CMainToolBar::Init() {
  SetBitmaps(1034, 1034, 1033, 1035, 1035, 1036, 1, 0xFF00FF);
  SetButtons(ButtonTable(), 1);
}
