#pragma once
// The common base of the program's dialogs outside the tracking screens: a balloon
// tooltip for the dialog's controls, the application's icon in the caption, and a
// remembered position (and, where wanted, size) kept in the user-interface state file
// under the dialog's template id.
#include <QDialog>

#include "ui/controls/PPToolTip.h"

class CSystemConfig;

class CDialogBase : public QDialog {
  Q_OBJECT
 public:
  CDialogBase(int templateId, QWidget* parent = nullptr);
  ~CDialogBase() override;

  int GetTemplateId() const { return m_templateId; }
  CPPToolTip& GetToolTip() { return m_tooltip; }
  bool IsInitialised() const { return m_initialised; }
  // The result of the last initialisation (what OnInitControls returned).
  bool GetInitResult() const { return m_initResult; }

  // The placement store; the application's state file unless a test gives another.
  static void SetPlacementStore(CSystemConfig* store);
  // The store in use (the test's, else the application's); null without either.
  static CSystemConfig* GetPlacementStore();

 protected:
  // Derived dialogs create and fill their controls here and add them to the tooltip;
  // false when they set the focus themselves.
  virtual bool OnInitControls() { return true; }
  // Runs once, when the dialog is first shown: tooltip, icon, controls, placement.
  virtual bool OnInitDialog();
  void showEvent(QShowEvent* event) override;
  void done(int result) override;

  // Cleared by dialogs that keep their template size and only restore their position.
  bool m_restoreSize = true;
  // Cleared by dialogs that open where their template puts them every time (their
  // placement is neither restored nor stored).
  bool m_restorePlacement = true;

 private:
  void SavePlacement();

  int m_templateId;
  CPPToolTip m_tooltip;
  bool m_initialised = false;
  bool m_initResult = true;
  bool m_placementSaved = false;
};
