#include "MessageBoxService.h"

#include <atomic>

#include "DebugOutput.h"

namespace {
std::atomic<IMessageBoxService*> g_service{nullptr};

int DefaultAnswer(unsigned flags) {
  switch (flags & 0xF) {
    case ZV_MB_OKCANCEL: return ZV_IDOK;
    case ZV_MB_ABORTRETRYIGNORE: return ZV_IDABORT;
    case ZV_MB_YESNOCANCEL:
    case ZV_MB_YESNO: return ZV_IDYES;
    case ZV_MB_RETRYCANCEL: return ZV_IDRETRY;
    default: return ZV_IDOK;
  }
}
}  // namespace

void ZvSetMessageBoxService(IMessageBoxService* service) { g_service.store(service); }

IMessageBoxService* ZvGetMessageBoxService() { return g_service.load(); }

int ZvMessageBox(const QString& text, const QString& caption, unsigned flags) {
  if (IMessageBoxService* s = g_service.load()) return s->Show(text, caption, flags);
  ZvDebug::Output(QStringLiteral("Message box: %1: %2\n").arg(caption, text));
  return DefaultAnswer(flags);
}

int ZvUnansweredBoxAnswer(unsigned flags) {
  switch (flags & 0xF) {
    case ZV_MB_OKCANCEL:
    case ZV_MB_YESNOCANCEL:
    case ZV_MB_RETRYCANCEL: return ZV_IDCANCEL;
    case ZV_MB_YESNO: return ZV_IDNO;
    case ZV_MB_ABORTRETRYIGNORE: return ZV_IDABORT;
    default: return ZV_IDOK;
  }
}

namespace {
std::atomic<bool> g_stopRequested{false};
}

void ZvSetStopRequested(bool requested) { g_stopRequested = requested; }

bool ZvStopRequested() { return g_stopRequested; }
