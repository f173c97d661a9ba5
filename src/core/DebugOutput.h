#pragma once
// Debugger output: where the program writes its low-level diagnostic lines (lock
// failures, trace lines with no trace window). Goes to standard error; tests install
// a sink to record what was written.
#include <QString>
#include <functional>

namespace ZvDebug {
using Sink = std::function<void(const QString&)>;

// Writes one text as it stands (callers supply their own line end).
void Output(const QString& text);
void Output(const char* text);

// Replaces the sink (empty function restores standard error). Returns the previous one.
Sink SetSink(Sink sink);
}  // namespace ZvDebug
