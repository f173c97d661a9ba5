#pragma once
// A dialog whose controls follow its size. Dialogs lay their controls out with Qt layouts,
// which stretch and move them as the dialog is resized; controls placed by hand register
// an anchor with the dialog layout instead, which keeps their margins to the right and
// bottom edges. The dialog layout also keeps the size grip in the bottom-right corner.
#include <QSizeGrip>

#include "ui/framework/DialogBase.h"
#include "ui/framework/DialogLayout.h"

class CResizableDialog : public CDialogBase {
  Q_OBJECT
 public:
  explicit CResizableDialog(int templateId, QWidget* parent = nullptr);
  ~CResizableDialog() override;

  CDialogLayout& GetDialogLayout() { return m_layout; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

  CDialogLayout m_layout;
};
