#pragma once
// The trace sink of one image stream: lines pass a category mask and reach the stream's
// message log (CDbgMsgLog) when one was opened; without it every line is dropped.
// The log's window comes from the host the application installs (none: the log keeps its
// lines without a window).
#include <QString>
#include <atomic>
#include <cstdarg>
#include <memory>

class CDbgMsgLog;
class IDbgMsgLogHost;

class CUdpStreamLog {
 public:
  CUdpStreamLog();
  virtual ~CUdpStreamLog();
  CUdpStreamLog(const CUdpStreamLog&) = delete;
  CUdpStreamLog& operator=(const CUdpStreamLog&) = delete;

  // With a non-zero mask: formats the line (at most 1023 characters) and passes it to
  // the log window when the sink is enabled and the window exists.
  void Printf(const char* format, ...) __attribute__((format(printf, 2, 3)));
  // As Printf, only when the mask has a bit of the category.
  void PrintfCategory(unsigned category, const char* format, ...) __attribute__((format(printf, 3, 4)));
  void AddCategories(unsigned bits) { m_mask.fetch_or(bits); }
  unsigned GetCategoryMask() const { return m_mask.load(); }

  // Creates the log window (named "<caption> - name" when a name is given) or finds the
  // existing one; either way it ends hidden. Called on the user-interface thread.
  void OpenWindow(const QString& name = QString());
  // The host that makes the logs' windows (not owned; null: logs without windows).
  static void SetWindowHost(IDbgMsgLogHost* host);
  void HideWindow();
  CDbgMsgLog* GetWindow() const { return m_window.get(); }
  bool IsWindowVisible() const { return m_windowVisible.load(); }

 private:
  void VPrintf(const char* format, va_list args);

  std::atomic<bool> m_disabled{false};
  std::atomic<bool> m_windowVisible{false};
  std::atomic<unsigned> m_mask{0};
  std::unique_ptr<CDbgMsgLog> m_window;
  std::atomic<CDbgMsgLog*> m_windowForLines{nullptr};
};
