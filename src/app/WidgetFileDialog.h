#pragma once
// The program's file dialog service: a modal QFileDialog for the open and save requests
// that windows make through ShowFileDialog (title, filters, default extension, initial
// file, overwrite prompt).
#include "core/FileDialog.h"

class QFileDialog;

// Shows the dialog for the request; true with the chosen path after OK.
bool ShowWidgetFileDialog(const ZvFileDialogRequest& request, QString& path);

// Sets the dialog up for the request without showing it. A save dialog adds an extension
// to a name typed without one: the selected filter's own extension ("*.cjb"), or the
// request's default extension under a filter of any extension ("*.*"), so that a file
// saved under a filter is listed again under the same filter.
void PrepareWidgetFileDialog(QFileDialog& dialog, const ZvFileDialogRequest& request);
