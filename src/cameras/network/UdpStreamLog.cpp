#include "UdpStreamLog.h"

#include <cstdio>

#include "DbgMsgLog.h"

namespace {
std::atomic<IDbgMsgLogHost*> g_windowHost{nullptr};
}  // namespace

void CUdpStreamLog::SetWindowHost(IDbgMsgLogHost* host) { g_windowHost.store(host); }

CUdpStreamLog::CUdpStreamLog() = default;

CUdpStreamLog::~CUdpStreamLog() {
  m_windowForLines.store(nullptr);
  m_window.reset();
}

void CUdpStreamLog::Printf(const char* format, ...) {
  if (m_mask.load() == 0) return;
  va_list args;
  va_start(args, format);
  VPrintf(format, args);
  va_end(args);
}

void CUdpStreamLog::PrintfCategory(unsigned category, const char* format, ...) {
  if ((m_mask.load() & category) == 0) return;
  va_list args;
  va_start(args, format);
  VPrintf(format, args);
  va_end(args);
}

void CUdpStreamLog::VPrintf(const char* format, va_list args) {
  CDbgMsgLog* window = m_windowForLines.load();
  if (m_disabled.load() || window == nullptr) return;  // nothing formatted for nobody
  char line[1024];
  const int n = std::vsnprintf(line, sizeof line, format, args);
  if (n < 0) return;
  window->AddMessage(QString::fromLocal8Bit(line));
}

void CUdpStreamLog::OpenWindow(const QString& name) {
  if (!m_window) {
    m_window = std::make_unique<CDbgMsgLog>(&m_windowVisible);
    if (!name.isEmpty()) m_window->SetName(name);
    if (IDbgMsgLogHost* host = g_windowHost.load()) m_window->SetWindow(host->CreateLogWindow(*m_window));
    m_windowForLines.store(m_window.get());
  } else {
    m_window->Show();
  }
  HideWindow();
}

void CUdpStreamLog::HideWindow() {
  if (!m_window) return;
  m_window->Hide();
  m_windowVisible.store(false);
}
