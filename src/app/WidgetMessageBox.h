#pragma once
// The program's message-box service: a modal QMessageBox with the buttons and icon the
// flags ask for.
#include "core/MessageBoxService.h"

class CWidgetMessageBox : public IMessageBoxService {
 public:
  int Show(const QString& text, const QString& caption, unsigned flags) override;
};
