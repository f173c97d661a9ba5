#include "DebugOutput.h"

#include <cstdio>
#include <mutex>

namespace ZvDebug {
namespace {
std::mutex& SinkMutex() {
  static std::mutex m;
  return m;
}
Sink& CurrentSink() {
  static Sink s;
  return s;
}
}  // namespace

void Output(const QString& text) {
  std::lock_guard<std::mutex> lock(SinkMutex());
  if (CurrentSink()) {
    CurrentSink()(text);
    return;
  }
  const QByteArray bytes = text.toLocal8Bit();
  std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stderr);
  std::fflush(stderr);
}

void Output(const char* text) { Output(QString::fromLocal8Bit(text)); }

Sink SetSink(Sink sink) {
  std::lock_guard<std::mutex> lock(SinkMutex());
  Sink previous = std::move(CurrentSink());
  CurrentSink() = std::move(sink);
  return previous;
}
}  // namespace ZvDebug
