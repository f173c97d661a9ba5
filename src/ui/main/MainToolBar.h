#pragma once
// The main frame's toolbar: the fourteen buttons of the main window, text on the right only
// for Open, whose arrow drops down the recent-file menu.
#include "ui/framework/ToolBarEx.h"

class CMainToolBar : public CToolBarEx {
  Q_OBJECT
 public:
  static constexpr int kFileOpen = 57601;
  using CToolBarEx::CToolBarEx;
  void Init() override;
  bool HasTextOnRight(int command) const override { return command == kFileOpen; }
  static QList<ToolBarButtonDef> ButtonTable();
};
