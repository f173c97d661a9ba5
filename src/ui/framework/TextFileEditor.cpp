#include "TextFileEditor.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

#include "core/DebugTrace.h"
#include "core/MessageBoxService.h"

namespace {

// The desktop's default application for the file's type, as xdg-mime reports it; empty
// when the desktop has none (or no xdg-mime). xdg-open "succeeds" even when it finds no
// application, so the program asks first instead of trusting its start.
QString DesktopDefaultApplication(const QString& path) {
  const QString xdgMime = QStandardPaths::findExecutable(QStringLiteral("xdg-mime"));
  if (xdgMime.isEmpty()) return {};
  const QString type = QMimeDatabase().mimeTypeForFile(path).name();
  QProcess query;
  query.start(xdgMime, {QStringLiteral("query"), QStringLiteral("default"), type});
  if (!query.waitForFinished(5000)) {
    query.kill();
    query.waitForFinished(1000);
    return {};
  }
  if (query.exitStatus() != QProcess::NormalExit || query.exitCode() != 0) return {};
  return QString::fromLocal8Bit(query.readAllStandardOutput()).trimmed();
}

}  // namespace

const QStringList& TextEditorPrograms() {
  static const QStringList programs{
      QStringLiteral("gnome-text-editor"), QStringLiteral("gedit"),   QStringLiteral("kate"),
      QStringLiteral("kwrite"),            QStringLiteral("mousepad"), QStringLiteral("pluma"),
      QStringLiteral("xed"),               QStringLiteral("featherpad"), QStringLiteral("leafpad"),
      QStringLiteral("geany"),             QStringLiteral("xedit")};
  return programs;
}

bool OpenInTextEditor(const QString& path) {
  const QString fullPath = QFileInfo(path).absoluteFilePath();
  const QString application = DesktopDefaultApplication(fullPath);
  if (!application.isEmpty() && QDesktopServices::openUrl(QUrl::fromLocalFile(fullPath))) {
    ZvTracef(ZV_TRACE_INFO, "Opened %s with the desktop's %s", fullPath.toUtf8().constData(),
             application.toUtf8().constData());
    return true;
  }
  for (const QString& program : TextEditorPrograms()) {
    const QString executable = QStandardPaths::findExecutable(program);
    if (!executable.isEmpty() && QProcess::startDetached(executable, {fullPath}, QFileInfo(fullPath).absolutePath())) {
      ZvTracef(ZV_TRACE_INFO, "Opened %s with %s", fullPath.toUtf8().constData(), executable.toUtf8().constData());
      return true;
    }
  }
  ZvMessageBox(QStringLiteral("No text editor could be started for\n%1\n\nAny text editor can change this file; the "
                              "program reads it at its next start.")
                   .arg(fullPath),
               QStringLiteral("Error:"), ZV_MB_OK | ZV_MB_ICONWARNING);
  return false;
}
