#pragma once
// Error lines of the camera layer: into the application log as errors; to the debugger
// output while there is no application object (tools, tests).
#include <QString>

// Writes one error line. From a thread other than the application's, the line is handed
// to the application's thread.
void LogCameraError(const QString& text);
