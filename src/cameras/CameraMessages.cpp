#include "CameraMessages.h"

#include "vision/CameraImage.h"
#include "inspection/ToolResult.h"

CNewImageMsg::CNewImageMsg(int inst, CCameraImage* image, const CPerfTime& stamp, bool isPreview)
    : CPostedMsg(WM_CAM_NEW_IMAGE), instance(inst), queuedStamp(stamp), preview(isPreview), m_image(image) {}

CNewImageMsg::~CNewImageMsg() {
  if (m_image) m_image->Release();
  if (m_pending) *m_pending = false;
}

CDecodeResultMsg::CDecodeResultMsg() : CPostedMsg(WM_CAM_DECODE_RESULT) {}

CDecodeResultMsg::~CDecodeResultMsg() = default;
