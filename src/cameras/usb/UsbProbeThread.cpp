#include "UsbProbeThread.h"

#include <array>
#include <chrono>

#include "UsbCameraDevice.h"
#include "UsbDeviceLayer.h"
#include "core/AppCore.h"

CUsbProbeMsg::CUsbProbeMsg(CUsbCameraDevice* device) : CPostedMsg(WM_CAM_USB_CONNECTED), m_device(device) {}

CUsbProbeMsg::~CUsbProbeMsg() { delete m_device; }

CUsbCameraDevice* CUsbProbeMsg::TakeDevice() {
  CUsbCameraDevice* device = m_device;
  m_device = nullptr;
  return device;
}

void CUsbProbeErrorMsg::Describe(const CVersionNumber& required, QStringList& logLines, QString& boxText) const {
  const QString path = QString::asprintf("   Camera path: \"%s\"", qUtf8Printable(devicePath));
  logLines.clear();
  switch (failureKind) {
    case KIND_OPEN:
      logLines << QStringLiteral("Error initializing camera.") << path
               << QString::asprintf("   ErrorCode: %u,%x", unsigned(errorCode), unsigned(errorCode));
      break;
    case KIND_FIRMWARE:
      logLines << QStringLiteral("Error initializing camera.")
               << QString::asprintf("   Camera serial number: %d", serialNumber)
               << QString::asprintf("   Invalid camera firmware version: %d.%d.%d", firmwareMajor, firmwareMinor,
                                    firmwareBuild)
               << QString::asprintf("   Required camera firmware version: %d.%d.%d", required.major, required.minor,
                                    required.build)
               << path;
      break;
    case KIND_REQUEST:
      logLines << QStringLiteral("Error initializing camera.") << QStringLiteral("   Error communicating with camera.");
      if (serialKnown) logLines << QString::asprintf("   Camera serial number: %d", serialNumber);
      if (requestFailed)
        logLines << QString::asprintf("   GetLastError(): %u,%x", unsigned(errorCode), unsigned(errorCode));
      else
        logLines << QString::asprintf("   Device error code: %u,%x", unsigned(cameraStatus), unsigned(cameraStatus));
      logLines << QString::asprintf("   Step: %d", requestCount) << path;
      break;
    default:
      logLines << QStringLiteral("Unknown error initializing camera.") << path
               << QString::asprintf("   Error: %d", errorCode);
      boxText = QStringLiteral("Error initializing camera.\n") + path + QString::asprintf("\n   Error: %d", errorCode);
      return;
  }
  boxText = logLines.join(QLatin1Char('\n'));
}

CUsbProbeThread::CUsbProbeThread() = default;

CUsbProbeThread::~CUsbProbeThread() {
  if (m_thread.joinable()) {
    if (!m_ended.load()) Stop();
    if (m_ended.load())
      m_thread.join();
    else
      m_thread.detach();  // a probe stuck in the device layer; the process is ending
  }
}

void CUsbProbeThread::Start() {
  if (m_thread.joinable()) return;
  m_ended = false;
  m_quit = false;
  m_thread = std::thread([this] { Run(); });
}

void CUsbProbeThread::Queue(int kind, const QString& path) {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_queue.push_back(std::make_unique<Request>(Request{kind, path}));
    m_signalled = true;
  }
  m_event.notify_one();
}

void CUsbProbeThread::QueueProbe(const QString& devicePath) { Queue(0, devicePath); }

void CUsbProbeThread::Stop() {
  if (!m_thread.joinable()) return;
  Queue(1, QString());
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kStopWaitMs);
  while (!m_ended.load() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  if (m_ended.load()) m_thread.join();
}

void CUsbProbeThread::Run() {
  m_state = 10;
  while (!m_quit.load()) {
    m_state = 20;
    {
      std::unique_lock<std::mutex> lock(m_mutex);
      m_event.wait(lock, [this] { return m_signalled; });
      m_signalled = false;
    }
    m_state = 30;
    while (!m_quit.load()) {
      std::unique_ptr<Request> request;
      m_state = 40;
      {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_queue.empty()) break;
        request = std::move(m_queue.front());
        m_queue.pop_front();
      }
      m_state = 50;
      if (request->kind == 0) {
        m_state = 60;
        Probe(request->path);
      } else {
        m_state = 70;
        m_quit = true;
      }
    }
  }
  m_state = 1000;
  m_ended = true;
}

void CUsbProbeThread::Probe(const QString& devicePath) {
  std::unique_ptr<CPostedMsg> outcome = RunProbe(devicePath);
  if (!outcome) return;
  CPostedMsg* msg = outcome.release();
  if (KovAppCore* app = GetAppCore())
    app->PostToView(msg->Message(), msg);  // deleted there when there is no view
  else
    delete msg;
}

std::unique_ptr<CPostedMsg> CUsbProbeThread::RunProbe(const QString& devicePath) {
  std::unique_ptr<CPostedMsg> outcome;
  auto post = [&outcome](CPostedMsg* msg) { outcome.reset(msg); };
  m_state = 100;
  int lastError = 0;
  std::unique_ptr<IUsbControl> control = UsbDeviceLayer().OpenControl(devicePath, lastError);
  m_state = 110;
  if (!control) {
    auto* msg = new CUsbProbeErrorMsg;
    msg->failureKind = CUsbProbeErrorMsg::KIND_OPEN;
    msg->devicePath = devicePath;
    msg->errorCode = lastError;
    m_state = 120;
    post(msg);
    m_state = 130;
    return outcome;
  }
  int requestCount = 0;
  bool failed = false, requestFailed = false;
  int errorCode = 0;
  unsigned char status = 0;
  std::uint8_t buffer[kUsbControlSize];
  auto request = [&](std::uint8_t code, std::initializer_list<std::uint8_t> rest) {
    std::fill(std::begin(buffer), std::end(buffer), 0);
    buffer[0] = code;
    int i = 1;
    for (std::uint8_t b : rest) buffer[i++] = b;
    ++requestCount;
    m_state += 10;
    int error = 0;
    const bool ok = control->Request(buffer, error);
    m_state += 10;
    if (!ok) {
      failed = requestFailed = true;
      errorCode = error;
      return false;
    }
    if (buffer[0] != 0) {
      failed = true;
      status = buffer[0];
      return false;
    }
    return true;
  };
  bool serialKnown = false;
  int serial = 0, major = 0, minor = 0, build = 0;
  std::array<std::uint8_t, 16> identifier{};
  m_state = 200;
  if (request(USB_REQ_READ_SERIAL, {})) {
    m_state = 299;
    serial = (buffer[5] << 8) | buffer[6];
    serialKnown = true;
    m_state = 300;
    if (request(USB_REQ_READ_FIRMWARE, {})) {
      m_state = 390;
      major = buffer[5];
      minor = buffer[6];
      build = (buffer[7] << 8) | buffer[8];
      const bool tooOld = major < m_required.major ||
                          (major == m_required.major &&
                           (minor < m_required.minor || (minor == m_required.minor && build < m_required.build)));
      if (tooOld) {
        auto* msg = new CUsbProbeErrorMsg;
        msg->failureKind = CUsbProbeErrorMsg::KIND_FIRMWARE;
        msg->devicePath = devicePath;
        msg->serialNumber = serial;
        msg->firmwareMajor = major;
        msg->firmwareMinor = minor;
        msg->firmwareBuild = build;
        m_state = 395;
        post(msg);
        control.reset();
        m_state = 396;
        m_state = 399;
        return outcome;
      }
      m_state = 400;
      if (request(USB_REQ_READ_IDENTIFIER, {})) {
        m_state = 490;
        std::copy(buffer + 5, buffer + 21, identifier.begin());
        m_state = 500;
        if (request(USB_REQ_SET_CCD_REGISTER, {kUsbRegisterWriteTag, USB_REG_PROBE, 0x02, 0x98})) m_state = 590;
      }
    }
  }
  m_state = 600;
  control.reset();
  m_state = 610;
  if (failed) {
    auto* msg = new CUsbProbeErrorMsg;
    msg->failureKind = CUsbProbeErrorMsg::KIND_REQUEST;
    msg->devicePath = devicePath;
    msg->serialKnown = serialKnown;
    msg->serialNumber = serialKnown ? serial : 0;
    msg->requestCount = requestCount;
    msg->requestFailed = requestFailed;
    if (requestFailed)
      msg->errorCode = errorCode;
    else
      msg->cameraStatus = status;
    m_state = 620;
    post(msg);
  } else {
    auto* device = new CUsbCameraDevice(devicePath);
    device->InitFromProbe(serial, major, minor, build, identifier);
    m_state = 630;
    post(new CUsbProbeMsg(device));
  }
  m_state = 700;
  return outcome;
}
