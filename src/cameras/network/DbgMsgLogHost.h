#pragma once
// The window of a stream's message log. The network cameras make no windows of their
// own: the application installs a host that makes one for each log (a dialog of the user
// interface over the log's lines), and the log shows and hides it through this interface.
// Everything here runs on the user-interface thread.
#include <memory>

class CDbgMsgLog;

class IDbgMsgLogWindow {
 public:
  virtual ~IDbgMsgLogWindow() = default;
  virtual void Show() = 0;
  virtual void Hide() = 0;
};

class IDbgMsgLogHost {
 public:
  virtual ~IDbgMsgLogHost() = default;
  // Makes the log's window, hidden; null when none can be made. The window refers to the
  // log; the log deletes it (through the returned object) before it goes itself.
  virtual std::unique_ptr<IDbgMsgLogWindow> CreateLogWindow(CDbgMsgLog& log) = 0;
};
