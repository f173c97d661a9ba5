#include "CameraLog.h"

#include <QMetaObject>
#include <QThread>

#include "core/AppCore.h"
#include "core/DebugOutput.h"

void LogCameraError(const QString& text) {
  KovAppCore* app = GetAppCore();
  if (!app) {
    ZvDebug::Output(text.endsWith(QLatin1Char('\n')) ? text : text + QLatin1Char('\n'));
    return;
  }
  if (QThread::currentThread() == app->thread()) {
    app->LogError(text);
    return;
  }
  QMetaObject::invokeMethod(app, [app, text] { app->LogError(text); }, Qt::QueuedConnection);
}
