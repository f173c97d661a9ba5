#include "ImageDispatcher.h"

#include <chrono>

#include "Camera.h"
#include "CameraDevice.h"
#include "vision/CameraImage.h"
#include "CameraMessages.h"
#include "core/AppCore.h"
#include "core/AppLock.h"
#include "core/DebugOutput.h"
#include "inspection/InspectionQueue.h"
#include "inspection/ToolResult.h"

CDispatcherRecord::~CDispatcherRecord() {
  if (image) image->Release();
}

CImageDispatcher::CImageDispatcher() = default;

CImageDispatcher::~CImageDispatcher() {
  Stop();
  if (m_thread.joinable()) m_thread.join();
}

bool CImageDispatcher::Start() {
  std::lock_guard<std::mutex> lock(m_lock);
  if (m_thread.joinable() || m_stopped || m_stopping || m_stopQueued) return false;
  m_thread = std::thread([this] { RunWorker(); });
  return true;
}

void CImageDispatcher::QueueImage(CCameraImage* image, int instance) {
  if (!image) return;
  auto record = std::make_unique<CDispatcherRecord>();
  {
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_stopped || m_stopping) return;  // the image is not taken
    record->kind = CDispatcherRecord::KIND_IMAGE;
    record->image = image->AddRef();
    record->instance = instance;
    m_queue.push_back(std::move(record));
    m_woken = true;
  }
  m_wake.notify_one();
}

void CImageDispatcher::Stop() {
  auto record = std::make_unique<CDispatcherRecord>();
  {
    std::unique_lock<std::mutex> lock(m_lock);
    if (m_stopped || m_stopping || m_stopQueued) return;
    m_stopQueued = true;
    if (!m_thread.joinable()) {
      // Never started: nothing to wait for.
      m_stopped = true;
      m_queue.clear();
      return;
    }
    m_queue.push_back(std::move(record));
    m_woken = true;
  }
  m_wake.notify_one();
  std::unique_lock<std::mutex> lock(m_lock);
  m_stoppedCv.wait_for(lock, std::chrono::milliseconds(kStopWaitMs), [this] { return m_stopped; });
}

bool CImageDispatcher::IsStopped() const {
  std::lock_guard<std::mutex> lock(m_lock);
  return m_stopped;
}

void CImageDispatcher::RunWorker() {
  std::unique_lock<std::mutex> lock(m_lock);
  while (!m_stopping) {
    m_wake.wait(lock, [this] { return m_woken; });
    m_woken = false;
    while (!m_stopping && !m_queue.empty()) {
      std::unique_ptr<CDispatcherRecord> record = std::move(m_queue.front());
      m_queue.pop_front();
      lock.unlock();
      if (record->kind == CDispatcherRecord::KIND_IMAGE) NewImage(*record);
      lock.lock();
      if (record->kind == CDispatcherRecord::KIND_STOP) m_stopping = true;
      lock.unlock();
      record.reset();  // releases the image outside the lock
      lock.lock();
    }
  }
  std::deque<std::unique_ptr<CDispatcherRecord>> left;
  left.swap(m_queue);
  m_stopped = true;
  lock.unlock();
  left.clear();  // discarded unhandled
  m_stoppedCv.notify_all();
}

void CImageDispatcher::PostNewImage(int instance, CCameraImage* image, const CPerfTime& stamp, bool preview) {
  // At most one frame of a camera is on its way to the view: while the view has not taken
  // it, newer frames are skipped rather than queued, so a view that falls behind a
  // free-running camera never piles up image copies.
  std::shared_ptr<std::atomic<bool>>& pending = m_displayPending[instance];
  if (!pending) pending = std::make_shared<std::atomic<bool>>(false);
  if (pending->exchange(true)) {
    image->Release();
    return;
  }
  auto* message = new CNewImageMsg(instance, image, stamp, preview);
  message->SetPendingFlag(pending);
  KovAppCore* app = GetAppCore();
  const bool posted = app != nullptr && app->PostToView(int(WM_CAM_NEW_IMAGE), message);
  if (app == nullptr) delete message;
  if (!posted) ZvDebug::Output(QString::asprintf("***VNewImage post message failed: instance=%d\n", instance));
}

void CImageDispatcher::NewImage(const CDispatcherRecord& record) {
  CCameraImage* image = record.image;
  if (!image) return;

  if (KovAppCore* app = GetAppCore()) {
    if ((app->GetTraceMask() & KovAppCore::TRACE_IMAGES) != 0 && app->HasView() && app->IsDebugEnabled() &&
        app->IsDebugToLog()) {
      auto* trace = new CLogTextMsg(WM_APP_LOG_COLOR);
      trace->text = QString::asprintf("NewImage: instance_num=%d, seq=%d, ts=%u, elapsed=%f", record.instance,
                                      image->GetSequenceNumber(), unsigned(image->GetTimeStamp()),
                                      SecondsSince(record.stamp));
      app->PostToView(int(WM_APP_LOG_COLOR), trace);
    }
  }

  CAppLock appLock(1, 3);
  if (!appLock.IsLocked() || m_host == nullptr || m_host->IsClosing()) return;

  CCamera* camera = m_host->FindCameraByInstance(record.instance);
  if (camera == nullptr) {
    if (record.instance == m_previewInstance.load())
      PostNewImage(record.instance, image->AddRef(), record.stamp, true);
    return;
  }
  if (camera->GetDevice() == nullptr) return;

  camera->CountFrame(CPerfTime());

  if (!camera->IsDecodingActive()) {
    if (CCameraImage* turned = image->CopyRotated(camera->orientation))
      PostNewImage(record.instance, turned, record.stamp, false);
    return;
  }

  if (m_host->IsThrottleInternalDecodes() && camera->triggerMode == 0 && camera->busy.load()) return;

  CCameraImage* work = image->CopyRotated(camera->orientation);
  if (!work) return;
  ApplyLightCalibration(camera->lightCalibration, work);
  ApplyGeometryCalibration(camera->geoCalibration, work);
  auto item = std::make_unique<CQueuedImage>(work, camera->number, record.instance, work->GetTimeStamp());
  work->Release();  // the item holds its own reference

  camera->busy = true;
  if (!camera->GetQueue().Submit(item)) {
    // Refused: the frame is lost, and the camera must not stay busy for an image that
    // will never come back.
    item.reset();
    camera->busy = false;
  }
}
