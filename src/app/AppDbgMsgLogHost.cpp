#include "AppDbgMsgLogHost.h"

#include "AppSubsystems.h"
#include "ui/camera/DbgMsgLogWnd.h"
#include "ui/main/KovCameraView.h"

std::unique_ptr<IDbgMsgLogWindow> CAppDbgMsgLogHost::CreateLogWindow(CDbgMsgLog& log) {
  KovCameraView* view = CAppSubsystems::GetView();
  return CDbgMsgLogWnd::Create(log, view ? view->window() : nullptr);
}
