#include "ResizableDialog.h"

CResizableDialog::CResizableDialog(int templateId, QWidget* parent) : CDialogBase(templateId, parent), m_layout(this) {
  setSizeGripEnabled(false);  // the dialog layout's own grip is used
}

CResizableDialog::~CResizableDialog() = default;

void CResizableDialog::resizeEvent(QResizeEvent* event) {
  CDialogBase::resizeEvent(event);
  m_layout.OnSize();
}
