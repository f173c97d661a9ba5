#pragma once
// Error lines of the camera layer. They go to the debugger output until the application
// log is available to this layer; LogCameraError is the one place to redirect them.
#include <QString>

// Writes one error line (a trailing line end is added when the text has none).
void LogCameraError(const QString& text);
