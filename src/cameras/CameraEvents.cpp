#include "CameraEvents.h"

#include <QStringList>
#include <algorithm>
#include <atomic>

#include "CameraDevice.h"
#include "CameraKinds.h"
#include "ImageDispatcher.h"
#include "core/AppCore.h"
#include "core/AppLock.h"
#include "core/DebugOutput.h"
#include "core/MessageBoxService.h"
#include "core/Settings.h"
#include "core/StringTable.h"
#include "usb/UsbCameraDevice.h"
#include "usb/UsbDeviceLayer.h"
#include "usb/UsbProbeThread.h"
#include "vision/CameraImage.h"

namespace {
std::atomic<ICameraEventHost*> g_host{nullptr};
bool g_driverVersionTested = false;

void Log(int type, const QString& text) {
  if (KovAppCore* app = GetAppCore())
    app->LogTyped(type, text);
  else
    ZvDebug::Output(text + QLatin1Char('\n'));
}

void Post(CPostedMsg* msg) {
  if (KovAppCore* app = GetAppCore())
    app->PostToView(msg->Message(), msg);
  else
    delete msg;
}

// Place of a kind in the available list.
int KindRank(int kind) {
  switch (kind) {
    case CCamera::KIND_USB: return 0;
    case CCamera::KIND_GIGE_AREA: return 1;
    case CCamera::KIND_GIGE_LINESCAN: return 2;
    case 1: return 3;
    default: return 4;
  }
}

bool UsesPath(const CCamera* camera, const QString& path) {
  if (!camera || camera->GetKind() != CCamera::KIND_USB) return false;
  const auto* device = dynamic_cast<const CUsbCameraDevice*>(camera->GetDevice());
  return device && device->GetDevicePath().compare(path, Qt::CaseInsensitive) == 0;
}
}  // namespace

namespace CameraEvents {

void SetHost(ICameraEventHost* host) { g_host.store(host); }
ICameraEventHost* GetHost() { return g_host.load(); }

void OnUsbCameraEvent(const CUsbCameraEvent& event) {
  switch (event.kind) {
    case CUsbCameraEvent::KIND_IMAGE: {
      KovAppCore* app = GetAppCore();
      ICameraEventHost* host = GetHost();
      // Images are taken only once start-up has finished and while the view exists.
      if (!app || !host || !app->HasView() || app->GetStage() < 40 || !event.pixels) return;
      CImageDispatcher* dispatcher = host->Dispatcher();
      if (!dispatcher) return;
      CCameraImage* image = (new CCameraImage)->AddRef();
      if (image->SetPixels(kUsbImageWidth, kUsbImageHeight, 8, kUsbImageWidth, event.pixels, kUsbImageBytes, 0)) {
        if (event.invert) image->Invert();
        image->SetSequenceNumber(event.sequenceNumber);
        image->SetTimeStamp(event.timeStamp);
        dispatcher->QueueImage(image, event.cameraNumber);
      }
      image->Release();
      return;
    }
    case CUsbCameraEvent::KIND_ERROR: {
      auto* msg = new CTextMsg(WM_CAM_ERROR);
      msg->number = event.cameraNumber;
      msg->text = QString::fromLatin1(event.text ? event.text : "");
      Post(msg);
      return;
    }
    case CUsbCameraEvent::KIND_SNAP_REPLY: {
      auto* msg = new CPingReplyMsg;
      msg->cameraNumber = event.cameraNumber;
      if (event.bytes && event.byteCount > 0) msg->bytes.assign(event.bytes, event.bytes + event.byteCount);
      Post(msg);
      return;
    }
    case CUsbCameraEvent::KIND_TRIGGER_TIMEOUT: {
      auto* msg = new CPingTimeMsg;
      msg->serialNumber = event.serialNumber;
      msg->devicePath = QString::fromLocal8Bit(event.devicePath ? event.devicePath : "");
      msg->time = event.time;
      Post(msg);
      return;
    }
    default:
      return;
  }
}

QString GigECommErrorText(int code, bool lineScan) {
  static const char* const kTexts[] = {
      "Ethernet link speed is not Gigabit",
      "Communications error",
      "Received 0 byte image",
      "Camera TCP error",
      "Camera UDP timeout error",
      "Camera out of memory",
      "Camera image queue empty",
      "Camera image queue full",
      "Camera firmware image too large",
      "Camera present with duplicate IP address",
      "Camera overrun - sensor before previous image sent",
  };
  const int count = lineScan ? 11 : 10;
  if (code >= 0 && code < count) return QString::fromLatin1(kTexts[code]);
  return QString::asprintf("Unknown error: %d", code);
}

void OnCameraDeviceArrival(const QString& devicePath) {
  if (ICameraEventHost* host = GetHost())
    if (CUsbProbeThread* probe = host->ProbeThread()) probe->QueueProbe(devicePath);
}

CCamera* FindUsbCameraByPath(const QString& devicePath, int* index, bool* inJob) {
  ICameraEventHost* host = GetHost();
  if (!host) return nullptr;
  for (int pass = 0; pass < 2; ++pass) {
    std::vector<CCamera*>& list = pass == 0 ? host->JobCameras() : host->AvailableCameras();
    for (size_t i = 0; i < list.size(); ++i) {
      if (!UsesPath(list[i], devicePath)) continue;
      if (index) *index = int(i);
      if (inJob) *inJob = pass == 0;
      return list[i];
    }
  }
  return nullptr;
}

void SortAvailableCameras(std::vector<CCamera*>& cameras) {
  std::stable_sort(cameras.begin(), cameras.end(), [](const CCamera* a, const CCamera* b) {
    const int ra = KindRank(a->GetKind()), rb = KindRank(b->GetKind());
    if (ra != rb) return ra < rb;
    if (ra == 4) return false;  // external cameras keep their order
    return CameraSerialNumber(*a) < CameraSerialNumber(*b);
  });
}

void OnUsbCameraConnected(CUsbCameraDevice* device) {
  ICameraEventHost* host = GetHost();
  if (!device) return;
  if (!host) {
    delete device;
    return;
  }
  CAppLock lock(0, 10);
  if (host->IsClosing()) {
    delete device;
    return;
  }
  // A camera seen by the start-up enumeration and by an arrival in the same moment is
  // probed twice: the second device of a path that already has one is not used.
  if (FindUsbCameraByPath(device->GetDevicePath())) {
    delete device;
    return;
  }
  CheckCameraDriverVersion();
  Log(LOG_PLAIN, QString::asprintf("Camera connected. Serial #: %d, Firmware version: %d.%d.%d",
                                   device->GetSerialNumber(), device->GetFirmwareMajor(), device->GetFirmwareMinor(),
                                   device->GetFirmwareBuild()));
  std::vector<CCamera*>& jobs = host->JobCameras();
  for (size_t i = 0; i < jobs.size(); ++i) {
    CCamera* camera = jobs[i];
    if (camera->GetKind() != CCamera::KIND_USB || camera->GetDevice()) continue;
    if (static_cast<CUsbCamera*>(camera)->serialNumber != device->GetSerialNumber()) continue;
    camera->AttachDevice(device);
    host->SetCameraConnected(camera->number - 1, true, false);
    host->RefreshCamera(int(i));
    host->UpdateRunState();
    return;
  }
  auto* camera = new CUsbCamera(host->Settings(), device);
  std::vector<CCamera*>& available = host->AvailableCameras();
  available.push_back(camera);
  SortAvailableCameras(available);
  host->AvailableCamerasChanged(camera);
  host->UpdateRunState();
}

void OnCameraDeviceRemoval(const QString& devicePath) {
  ICameraEventHost* host = GetHost();
  if (!host) return;
  CAppLock lock(0, 11);
  if (host->IsClosing()) return;
  int index = -1;
  bool inJob = false;
  CCamera* camera = FindUsbCameraByPath(devicePath, &index, &inJob);
  if (camera && inJob) {
    host->SetCameraConnected(camera->number - 1, false, camera->GetKind() == CCamera::KIND_EXTERNAL);
    camera->DetachDevice();
    host->RefreshCamera(index);
    QString format;
    LoadResStringPart(format, 40003, 3);
    Log(LOG_ERROR, QString::asprintf(qUtf8Printable(format), camera->number));
  } else if (camera) {
    std::vector<CCamera*>& available = host->AvailableCameras();
    available.erase(available.begin() + index);
    host->AvailableCamerasChanged(camera);
    delete camera;
  }
  host->UpdateRunState();
}

void OnUsbProbeError(const CUsbProbeErrorMsg& msg) {
  ICameraEventHost* host = GetHost();
  CVersionNumber required(4, 0, 1, 0);
  if (host) required = host->Settings().Versions.CameraFirmware;
  QStringList lines;
  QString box;
  msg.Describe(required, lines, box);
  for (const QString& line : lines) Log(LOG_ERROR, line);
  ZvMessageBox(box, QString(), ZV_MB_ICONERROR);
}

void OnCameraError(int instance, const QString& text) {
  ICameraEventHost* host = GetHost();
  const CCamera* found = nullptr;
  if (host) {
    for (int pass = 0; pass < 2 && !found; ++pass)
      for (const CCamera* camera : pass == 0 ? host->JobCameras() : host->AvailableCameras())
        if (camera->GetDevice() && camera->GetDevice()->GetInstance() == instance) {
          found = camera;
          break;
        }
  }
  if (!found)
    Log(LOG_ERROR, QString::asprintf("Camera Error. Instance id: %d", instance));
  else if (found->GetKind() == CCamera::KIND_USB)
    Log(LOG_ERROR, QString::asprintf("USB Camera Error. Serial number: %d", CameraSerialNumber(*found)));
  else if (found->GetKind() == CCamera::KIND_GIGE_AREA)
    Log(LOG_ERROR, QString::asprintf("GigE Camera Error. Serial number: %d", CameraSerialNumber(*found)));
  else if (found->GetKind() == CCamera::KIND_GIGE_LINESCAN)
    Log(LOG_ERROR, QString::asprintf("GigE LS 2K Camera Error. Serial number: %d", CameraSerialNumber(*found)));
  Log(LOG_ERROR, text);
}

void OnPingResponse(int instance, const std::vector<std::uint8_t>& bytes) {
  QString line = QString::asprintf("Ping resp. for cam ins <%d>:", instance);
  if (ICameraEventHost* host = GetHost()) {
    for (const CCamera* camera : host->JobCameras()) {
      if (!camera->GetDevice() || camera->GetDevice()->GetInstance() != instance) continue;
      line = camera->GetKind() == CCamera::KIND_USB ? QString::asprintf("Ping resp. for cam %d:", CameraSerialNumber(*camera))
                                                    : QString::asprintf("Ping resp. for cam (unknown) ins <%d>:", instance);
      break;
    }
  }
  for (size_t i = 0; i < bytes.size(); ++i)
    line += i % 5 == 0 ? QString::asprintf(" (%d) %.2x", int(i), unsigned(bytes[i])) : QString::asprintf(" %.2x", unsigned(bytes[i]));
  Log(LOG_NOTICE, line);
}

void CheckCameraDriverVersion() {
  if (g_driverVersionTested) return;
  g_driverVersionTested = true;
  QString text;
  if (!GetCameraDriverVersion(text)) {
    Log(LOG_ERROR, QStringLiteral("Unable to determine camera driver version."));
    ZvMessageBox(QStringLiteral("Unable to determine camera driver version."), QString(), ZV_MB_ICONERROR);
    return;
  }
  int found[4] = {0, 0, 0, 0};
  const QStringList parts = text.split(QLatin1Char('.'));
  for (int i = 0; i < 4 && i < parts.size(); ++i) found[i] = parts[i].trimmed().toInt();
  CVersionNumber required;
  if (ICameraEventHost* host = GetHost()) required = host->Settings().Versions.CameraDriver;
  const CVersionNumber have(found[0], found[1], found[2], found[3]);
  const bool older = have.Compare(required) < 0;
  Log(older ? LOG_ERROR : LOG_PLAIN, QStringLiteral("Camera driver version: %1").arg(text));
  if (!older) return;
  Log(LOG_ERROR, QString::asprintf("   Expected version: %d.%d.%d.%d", required.major, required.minor, required.build,
                                   required.revision));
  ZvMessageBox(QString::asprintf("Unexpected camera driver: %d.%d.%d.%d.\n\nExpected: %d.%d.%d.%d", found[0], found[1],
                                 found[2], found[3], required.major, required.minor, required.build, required.revision),
               QString(), ZV_MB_ICONERROR);
}

void ResetDriverVersionCheck() { g_driverVersionTested = false; }

}  // namespace CameraEvents
