#pragma once
// Open and save file dialogs driven by string-table texts. The dialog itself belongs
// to the user interface, which installs the service; core code only builds the request.
#include <QString>
#include <QStringList>
#include <functional>

class QObject;

struct ZvFileDialogRequest {
  bool open = true;            // open dialog, else save dialog
  QString title;
  QString initialFile;
  unsigned flags = 0;          // the platform's dialog flags, passed on as given
  QStringList filter;          // alternating description and pattern ("Bitmap Files (*.bmp)", "*.bmp", ...)
  QString defaultExtension;    // empty: none
  QObject* owner = nullptr;    // null: the main window
};

// Shows the dialog; true with the chosen path after OK, false after Cancel.
using ZvFileDialogService = std::function<bool(const ZvFileDialogRequest& request, QString& path)>;
void SetFileDialogService(ZvFileDialogService service);

// The filter text cut at every "|" (a trailing "|" ends the list).
QStringList SplitDialogFilter(const QString& filter);

// 0 with the chosen path after OK, 1 after Cancel (and when no dialog service exists).
int ShowFileDialog(bool open, const QString& title, const QString& initialFile, unsigned flags,
                   const QString& filter, const QString* defaultExtension, QString& path, QObject* owner);
// Title and default extension from the string table (no default extension for id 0).
int ShowFileDialogRes(bool open, int titleId, const QString& initialFile, unsigned flags, const QString& filter,
                      int defaultExtensionId, QString& path, QObject* owner);
// The same with the filter also from the string table.
int ShowFileDialogResFilter(bool open, int titleId, const QString& initialFile, unsigned flags, int filterId,
                            int defaultExtensionId, QString& path, QObject* owner);
