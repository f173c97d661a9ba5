#include "FileDialog.h"

#include <mutex>

#include "DebugOutput.h"
#include "StringTable.h"

namespace {
std::mutex& ServiceMutex() {
  static std::mutex m;
  return m;
}
ZvFileDialogService& Service() {
  static ZvFileDialogService s;
  return s;
}
}  // namespace

void SetFileDialogService(ZvFileDialogService service) {
  std::lock_guard<std::mutex> lock(ServiceMutex());
  Service() = std::move(service);
}

QStringList SplitDialogFilter(const QString& filter) {
  QStringList parts = filter.split(QLatin1Char('|'));
  while (!parts.isEmpty() && parts.last().isEmpty()) parts.removeLast();
  return parts;
}

int ShowFileDialog(bool open, const QString& title, const QString& initialFile, unsigned flags,
                   const QString& filter, const QString* defaultExtension, QString& path, QObject* owner) {
  ZvFileDialogRequest request;
  request.open = open;
  request.title = title;
  request.initialFile = initialFile;
  request.flags = flags;
  request.filter = SplitDialogFilter(filter);
  if (defaultExtension) request.defaultExtension = *defaultExtension;
  request.owner = owner;
  ZvFileDialogService service;
  {
    std::lock_guard<std::mutex> lock(ServiceMutex());
    service = Service();
  }
  if (!service) {
    ZvDebug::Output(QStringLiteral("File dialog \"%1\" not shown: no dialog service.\n").arg(title));
    return 1;
  }
  QString chosen;
  if (!service(request, chosen)) return 1;
  path = chosen;
  return 0;
}

int ShowFileDialogRes(bool open, int titleId, const QString& initialFile, unsigned flags, const QString& filter,
                      int defaultExtensionId, QString& path, QObject* owner) {
  QString title, extension;
  LoadResString(title, titleId);
  if (defaultExtensionId != 0) LoadResString(extension, defaultExtensionId);
  return ShowFileDialog(open, title, initialFile, flags, filter, defaultExtensionId != 0 ? &extension : nullptr, path,
                        owner);
}

int ShowFileDialogResFilter(bool open, int titleId, const QString& initialFile, unsigned flags, int filterId,
                            int defaultExtensionId, QString& path, QObject* owner) {
  QString filter;
  LoadResString(filter, filterId);
  return ShowFileDialogRes(open, titleId, initialFile, flags, filter, defaultExtensionId, path, owner);
}
