#pragma once
// The application's maker of the image streams' message log windows: each log gets its
// dialog under the main window.
#include "cameras/network/DbgMsgLogHost.h"

class CAppDbgMsgLogHost : public IDbgMsgLogHost {
 public:
  std::unique_ptr<IDbgMsgLogWindow> CreateLogWindow(CDbgMsgLog& log) override;
};
