#pragma once
// The program's file dialog service: a modal QFileDialog for the open and save requests
// that windows make through ShowFileDialog (title, filters, default extension, initial
// file, overwrite prompt).
#include "core/FileDialog.h"

// Shows the dialog for the request; true with the chosen path after OK.
bool ShowWidgetFileDialog(const ZvFileDialogRequest& request, QString& path);
