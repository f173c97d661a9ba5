#include "WidgetFileDialog.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>

namespace {
// The platform's flag that asks before an existing file is replaced.
constexpr unsigned kOverwritePrompt = 0x2;
}  // namespace

bool ShowWidgetFileDialog(const ZvFileDialogRequest& request, QString& path) {
  QWidget* parent = qobject_cast<QWidget*>(request.owner);
  if (!parent) parent = QApplication::activeWindow();
  QFileDialog dialog(parent, request.title);
  dialog.setAcceptMode(request.open ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
  dialog.setFileMode(request.open ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
  if (!request.open && !(request.flags & kOverwritePrompt)) dialog.setOption(QFileDialog::DontConfirmOverwrite);
  // The filter list alternates descriptions and patterns; a description names its patterns.
  QStringList filters;
  for (int i = 0; i + 1 < request.filter.size(); i += 2) {
    const QString& description = request.filter[i];
    const QString patterns = QString(request.filter[i + 1]).replace(QLatin1Char(';'), QLatin1Char(' '));
    filters << (description.contains(QLatin1Char('(')) ? description : description + " (" + patterns + ")");
  }
  if (!filters.isEmpty()) dialog.setNameFilters(filters);
  QString suffix = request.defaultExtension;
  if (suffix.startsWith(QLatin1String("*."))) suffix = suffix.mid(2);
  if (suffix.startsWith(QLatin1Char('.'))) suffix = suffix.mid(1);
  if (!suffix.isEmpty() && !suffix.contains(QLatin1Char('*'))) dialog.setDefaultSuffix(suffix);
  if (!request.initialFile.isEmpty()) {
    const QFileInfo initial(request.initialFile);
    if (initial.dir().exists()) dialog.setDirectory(initial.absolutePath());
    dialog.selectFile(initial.fileName());
  }
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return false;
  path = dialog.selectedFiles().front();
  return true;
}
