#include "GeoCalibLoader.h"

#include <atomic>
#include <mutex>

#include "cameras/Camera.h"
#include "core/AppCore.h"
#include "core/DebugOutput.h"
#include "vision/ProCalib.h"

namespace {
// Request numbers for the whole process: 1, 2, 3 ...; 0 means no request.
std::atomic<int> s_nextRequest{1};
}  // namespace

CGeoCalibLoadedMsg::CGeoCalibLoadedMsg() : CPostedMsg(WM_GEO_CALIB_LOADED) {}
CGeoCalibLoadedMsg::~CGeoCalibLoadedMsg() = default;

CGeoCalibLoader::CGeoCalibLoader() = default;

CGeoCalibLoader::~CGeoCalibLoader() {
  m_queue.clear();
  JoinWorker();
}

void CGeoCalibLoader::JoinWorker() {
  if (m_worker.joinable()) m_worker.join();
}

void CGeoCalibLoader::QueueLoad(CCamera& camera) {
  Request request;
  request.number = s_nextRequest.fetch_add(1);
  {
    std::lock_guard<std::mutex> lock(camera.geoCalibration.mutex);
    camera.geoCalibration.pendingLoad = request.number;
    request.path = camera.geoCalibration.fileName;
  }
  m_queue.push_back(request);
}

void CGeoCalibLoader::StartNextLoad() {
  if (!m_busy && !m_queue.empty()) {
    const Request request = m_queue.front();
    m_queue.pop_front();
    // The previous worker has posted its result already; it only has to end.
    JoinWorker();
    m_busy = true;
    m_worker = std::thread([request] {
      CGeoCalibLoadedMsg* msg = Load(request);
      // Without a published view the record is deleted by the poster.
      if (KovAppCore* app = GetAppCore())
        app->PostToView(int(WM_GEO_CALIB_LOADED), msg);
      else
        delete msg;
    });
  }
  if (m_updateRunState) m_updateRunState();
}

CGeoCalibLoadedMsg* CGeoCalibLoader::Load(const Request& request) {
  auto* msg = new CGeoCalibLoadedMsg();
  msg->requestNumber = request.number;
  auto calibration = std::make_unique<CProCalib>();
  std::string why;
  if (!calibration->Load(request.path.toStdString(), &why)) {
    msg->loadFailed = true;
    msg->loadError = QString::fromStdString(why);
    ZvDebug::Output(msg->loadError + QLatin1Char('\n'));
  } else if (!calibration->ApplyCalibration()) {
    msg->initFailed = true;
  }
  if (!msg->loadFailed && !msg->initFailed) msg->calibration = std::move(calibration);
  return msg;
}

void CGeoCalibLoader::OnLoaded(CGeoCalibLoadedMsg& msg) {
  m_busy = false;
  CCamera* camera = nullptr;
  if (m_cameras) {
    for (CCamera* c : m_cameras()) {
      std::lock_guard<std::mutex> lock(c->geoCalibration.mutex);
      if (msg.requestNumber != 0 && c->geoCalibration.pendingLoad == msg.requestNumber) {
        camera = c;
        break;
      }
    }
  }
  if (camera) {
    CGeoCalibrationBlock& geo = camera->geoCalibration;
    QString path;
    {
      std::lock_guard<std::mutex> lock(geo.mutex);
      geo.pendingLoad = 0;
      path = geo.fileName;
      if (!msg.loadFailed && !msg.initFailed) geo.calibration = std::move(msg.calibration);
    }
    if (KovAppCore* app = GetAppCore()) {
      if (msg.loadFailed || msg.initFailed) {
        app->LogError(msg.loadFailed ? QStringLiteral("Error loading geometry calibration.")
                                     : QStringLiteral("Error initializing geometry calibration."));
        app->LogErrorF("   Camera: %d", camera->number);
        app->LogErrorF("   File name: \"%s\"", qUtf8Printable(path));
        if (!msg.loadError.isEmpty()) app->LogErrorF("   %s", qUtf8Printable(msg.loadError));
      }
    }
  }
  StartNextLoad();
}
