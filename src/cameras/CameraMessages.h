#pragma once
// Records the camera side posts to the view: an image that is not being inspected
// (WM_CAM_NEW_IMAGE) and one inspected image with its tool results (WM_CAM_DECODE_RESULT).
#include <atomic>
#include <cstdint>
#include <memory>

#include "core/PerfTime.h"
#include "core/PostedMsg.h"

class CCameraImage;
class CInspectionResult;

class CNewImageMsg : public CPostedMsg {
 public:
  // Takes over one reference to the image (may be null).
  CNewImageMsg(int instance, CCameraImage* image, const CPerfTime& queuedStamp, bool preview);
  ~CNewImageMsg() override;

  CCameraImage* GetImage() const { return m_image; }
  // Hands the record's reference to the caller; the record then holds none.
  CCameraImage* TakeImage() {
    CCameraImage* image = m_image;
    m_image = nullptr;
    return image;
  }
  // The flag set while this record is on its way to the view; cleared when the record
  // goes (handled or dropped), so the poster knows the view has taken it.
  void SetPendingFlag(std::shared_ptr<std::atomic<bool>> flag) { m_pending = std::move(flag); }
  int32_t instance;
  CPerfTime queuedStamp;  // when the dispatcher received the frame
  bool preview;           // a preview of a connected camera that is not in the job

 private:
  CCameraImage* m_image;
  std::shared_ptr<std::atomic<bool>> m_pending;
};

class CDecodeResultMsg : public CPostedMsg {
 public:
  CDecodeResultMsg();
  ~CDecodeResultMsg() override;

  int32_t sequenceNumber = 0;
  CPerfTime queuedStamp;     // when the image was queued for inspection
  double decodeTimeMs = 0;   // from queuing to the end of the last reader
  std::unique_ptr<CInspectionResult> result;  // owned
};
