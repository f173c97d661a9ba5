#pragma once
// The Options dialog: three display options of the run screen (System Display): whether
// disabled diverters and disabled printers are shown, and where the controllers are shown
// ("On left", "On right", "Don't display"). It only edits the values; its caller reads
// them in and stores them back.
#include "ui/framework/DialogBase.h"

class QCheckBox;
class QComboBox;

class RheDlgOptions : public CDialogBase {
  Q_OBJECT
 public:
  static constexpr int kTemplateId = 237;

  explicit RheDlgOptions(QWidget* parent = nullptr);

  // Values: set before the dialog runs, read after OK. A controller display outside the
  // three choices shows no choice and is given back unchanged unless one is picked.
  void SetValues(bool showDisabledDiverters, bool showDisabledPrinters, unsigned controllerDisplay);
  bool GetShowDisabledDiverters() const { return m_showDisabledDiverters; }
  bool GetShowDisabledPrinters() const { return m_showDisabledPrinters; }
  unsigned GetControllerDisplay() const { return m_controllerDisplay; }

  QCheckBox* GetDivertersCheck() const { return m_diverters; }
  QCheckBox* GetPrintersCheck() const { return m_printers; }
  QComboBox* GetControllersCombo() const { return m_controllers; }

  void accept() override;

 private:
  bool m_showDisabledDiverters = false;
  bool m_showDisabledPrinters = false;
  unsigned m_controllerDisplay = 0;
  QCheckBox* m_diverters;
  QCheckBox* m_printers;
  QComboBox* m_controllers;
};
