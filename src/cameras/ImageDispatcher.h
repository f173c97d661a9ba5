#pragma once
// Carries every image a camera driver delivers from the driver's thread to inspection.
// Driver threads only queue the image (QueueImage) and return at once; one dispatcher
// thread takes the images in arrival order, finds the job camera they belong to, counts
// frames, drops frames of busy free-running cameras when throttling is on, turns the
// image to the camera's orientation, applies lighting and then geometry correction and
// submits the result to the camera's inspection queue. Images of cameras that do not
// decode, and previews of a connected camera that is not in the job, go to the view.
//
// Lock order inside NewImage: the application lock, then the camera's lighting lock
// (released), its geometry lock (released), then the inspection queue's mutex. The
// dispatcher's own lock is never held while an image is handled.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "core/PerfTime.h"

class CCamera;
class CCameraImage;

// What the dispatcher needs of the application. Called on the dispatcher thread while
// it holds the application lock.
class IImageDispatcherHost {
 public:
  virtual ~IImageDispatcherHost() = default;
  // The job camera whose attached device has the instance number; null when none.
  virtual CCamera* FindCameraByInstance(int instance) = 0;
  // True while the application is closing (no more images are handled).
  virtual bool IsClosing() = 0;
  // The settings key "ThrottleInternalDecodes" of section "System".
  virtual bool IsThrottleInternalDecodes() = 0;
};

// One queued frame: created by a driver thread, deleted by the dispatcher thread.
class CDispatcherRecord {
 public:
  enum : int { KIND_STOP = 0, KIND_IMAGE = 2 };
  CDispatcherRecord() = default;
  ~CDispatcherRecord();
  CDispatcherRecord(const CDispatcherRecord&) = delete;
  CDispatcherRecord& operator=(const CDispatcherRecord&) = delete;

  int kind = KIND_STOP;
  CPerfTime stamp;  // when the record was made
  CCameraImage* image = nullptr;  // one reference, released by the destructor
  int instance = 0;
};

class CImageDispatcher {
 public:
  static constexpr int kStopWaitMs = 1000;

  CImageDispatcher();
  // Stops the thread if it still runs and always joins it.
  ~CImageDispatcher();
  CImageDispatcher(const CImageDispatcher&) = delete;
  CImageDispatcher& operator=(const CImageDispatcher&) = delete;

  // The application (not owned); must be set before Start.
  void SetHost(IImageDispatcherHost* host) { m_host = host; }
  // Starts the dispatcher thread. False when it was started before.
  bool Start();
  // Driver threads: queues the image (taking one reference) unless the dispatcher is
  // stopping or stopped, and wakes the thread.
  void QueueImage(CCameraImage* image, int instance);
  // Queues a stop record and waits at most 1000 ms for the thread to finish; returns at
  // once when stopping was asked before. Records queued before the stop record are
  // handled, later ones are discarded.
  void Stop();
  bool IsStopped() const;

  // The connected camera the Add Camera dialog previews: its frames go to the view while
  // it is not in the job. -1 (the default) previews nothing.
  void SetPreviewInstance(int instance) { m_previewInstance = instance; }
  int GetPreviewInstance() const { return m_previewInstance.load(); }

  // Handles one image record on the dispatcher thread.
  void NewImage(const CDispatcherRecord& record);

 private:
  void RunWorker();
  void PostNewImage(int instance, CCameraImage* image, const CPerfTime& stamp, bool preview);

  IImageDispatcherHost* m_host = nullptr;
  std::atomic<int> m_previewInstance{-1};
  mutable std::mutex m_lock;
  std::condition_variable m_wake;
  bool m_woken = false;
  std::condition_variable m_stoppedCv;
  bool m_stopped = false;
  std::deque<std::unique_ptr<CDispatcherRecord>> m_queue;
  bool m_stopping = false;
  bool m_stopQueued = false;
  std::thread m_thread;
  // Per camera instance: a frame posted to the view has not been taken yet (dispatcher
  // thread only; the records clear their flag when they go).
  std::map<int, std::shared_ptr<std::atomic<bool>>> m_displayPending;
};
