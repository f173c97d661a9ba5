#include "CameraLog.h"

#include "core/DebugOutput.h"

void LogCameraError(const QString& text) {
  ZvDebug::Output(text.endsWith(QLatin1Char('\n')) ? text : text + QLatin1Char('\n'));
}
