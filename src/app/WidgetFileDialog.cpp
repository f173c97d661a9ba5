#include "WidgetFileDialog.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>

namespace {
// The platform's flag that asks before an existing file is replaced.
constexpr unsigned kOverwritePrompt = 0x2;

// The extension without "*." or "."; empty for a pattern of any extension ("*.*", "*").
QString PlainExtension(QString pattern) {
  pattern = pattern.trimmed();
  if (pattern.startsWith(QLatin1String("*."))) pattern = pattern.mid(2);
  if (pattern.startsWith(QLatin1Char('.'))) pattern = pattern.mid(1);
  if (pattern.contains(QLatin1Char('*')) || pattern.contains(QLatin1Char('?'))) return {};
  return pattern;
}

// The extension of a name filter's first pattern: "cjb" for "Camera Job Files (*.cjb)".
QString FilterExtension(const QString& nameFilter) {
  const int open = nameFilter.lastIndexOf(QLatin1Char('('));
  const int close = nameFilter.lastIndexOf(QLatin1Char(')'));
  if (open < 0 || close < open) return {};
  const QStringList patterns =
      nameFilter.mid(open + 1, close - open - 1).split(QLatin1Char(' '), Qt::SkipEmptyParts);
  return patterns.isEmpty() ? QString() : PlainExtension(patterns.front());
}
}  // namespace

void PrepareWidgetFileDialog(QFileDialog& dialog, const ZvFileDialogRequest& request) {
  dialog.setWindowTitle(request.title);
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
  const QString fallback = PlainExtension(request.defaultExtension);
  if (!request.open) {
    // The extension follows the filter the operator selects.
    auto follow = [&dialog, fallback](const QString& nameFilter) {
      const QString own = FilterExtension(nameFilter);
      dialog.setDefaultSuffix(own.isEmpty() ? fallback : own);
    };
    follow(dialog.selectedNameFilter());
    QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog, follow);
  } else if (!fallback.isEmpty()) {
    dialog.setDefaultSuffix(fallback);
  }
  if (!request.initialFile.isEmpty()) {
    const QFileInfo initial(request.initialFile);
    if (initial.dir().exists()) dialog.setDirectory(initial.absolutePath());
    dialog.selectFile(initial.fileName());
  }
}

bool ShowWidgetFileDialog(const ZvFileDialogRequest& request, QString& path) {
  QWidget* parent = qobject_cast<QWidget*>(request.owner);
  if (!parent) parent = QApplication::activeWindow();
  QFileDialog dialog(parent, request.title);
  PrepareWidgetFileDialog(dialog, request);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return false;
  path = dialog.selectedFiles().front();
  return true;
}
