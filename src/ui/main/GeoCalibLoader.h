#pragma once
// Loads the job cameras' geometry calibration files in the background, one at a time and
// in the order they were queued: loading a file and fitting its calibration takes long,
// so the job loader only queues one request per camera. The worker posts its result to
// the view as WM_GEO_CALIB_LOADED; the view hands it back here, the camera whose pending
// request it answers takes the calibration, and the next request starts. While requests
// wait or a load runs the job is not ready to run. A result whose number no camera holds
// any more (the job was loaded again meanwhile) is dropped.
//
// The queue, the busy flag and the cameras' pending numbers are touched only on the
// user-interface thread; the worker touches only its own request and result.
#include <QString>
#include <deque>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "core/PostedMsg.h"

class CCamera;
class CProCalib;

// WM_GEO_CALIB_LOADED: the result of one load request.
class CGeoCalibLoadedMsg : public CPostedMsg {
 public:
  CGeoCalibLoadedMsg();
  ~CGeoCalibLoadedMsg() override;
  int requestNumber = 0;
  bool loadFailed = false;
  bool initFailed = false;
  QString loadError;  // why the file was not loaded (loadFailed)
  std::unique_ptr<CProCalib> calibration;  // null when a flag is set
};

class CGeoCalibLoader {
 public:
  struct Request {
    int number = 0;
    QString path;
  };

  CGeoCalibLoader();
  // Waits for a running load (its result is then dropped by the poster).
  ~CGeoCalibLoader();
  CGeoCalibLoader(const CGeoCalibLoader&) = delete;
  CGeoCalibLoader& operator=(const CGeoCalibLoader&) = delete;

  // The job cameras, searched for the camera whose pending number a result answers.
  void SetCameras(std::function<const std::vector<CCamera*>&()> cameras) { m_cameras = std::move(cameras); }
  // Called at every start and after every result (the run readiness changes).
  void SetRunStateUpdater(std::function<void()> update) { m_updateRunState = std::move(update); }

  // Removes every queued request; a load already running goes on.
  void ClearQueue() { m_queue.clear(); }
  // Gives the camera the next request number as its pending number and queues its file.
  void QueueLoad(CCamera& camera);
  // Starts the first queued request on a worker; then the run state is updated.
  void StartNextLoad();
  // A load runs or requests wait.
  bool IsLoading() const { return m_busy || !m_queue.empty(); }
  size_t QueuedCount() const { return m_queue.size(); }

  // The result of a load (the view's handler of WM_GEO_CALIB_LOADED).
  void OnLoaded(CGeoCalibLoadedMsg& msg);

  // The worker's work: loads the file and fits its calibration into a new record.
  static CGeoCalibLoadedMsg* Load(const Request& request);

 private:
  void JoinWorker();

  std::deque<Request> m_queue;
  bool m_busy = false;
  std::thread m_worker;
  std::function<const std::vector<CCamera*>&()> m_cameras;
  std::function<void()> m_updateRunState;
};
