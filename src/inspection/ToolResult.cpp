#include "ToolResult.h"

#include "vision/CameraImage.h"

std::vector<QPoint> ClosedRect(int left, int top, int right, int bottom) {
  return {QPoint(left, top), QPoint(right, top), QPoint(right, bottom), QPoint(left, bottom), QPoint(left, top)};
}

COutlineGroup& CToolResult::AddOutlineGroup() {
  outlineGroups.emplace_back();
  return outlineGroups.back();
}

CQueuedImage::CQueuedImage(CCameraImage* image, int camera, int source, std::uint32_t stamp)
    : cameraNumber(camera), sourceId(source), timeStamp(stamp), m_image(image) {
  if (m_image) m_image->AddRef();
}

CQueuedImage::~CQueuedImage() {
  if (m_image) m_image->Release();
}
