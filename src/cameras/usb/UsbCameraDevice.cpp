#include "UsbCameraDevice.h"

#include <QThread>
#include <algorithm>
#include <chrono>
#include <cstring>
#include <pthread.h>

namespace {
std::atomic<UsbCameraEventCallback> g_callback{nullptr};
std::atomic<int> g_fineExposureCutoff{29};
std::atomic<int> g_freeRunPauseMs{50};
std::atomic<int> g_transferTimeoutMs{10000};

enum : int { THREAD_FREE_RUN = 0, THREAD_TRIGGERED = 1 };

// Image threads run at the highest priority the process may give them.
void RaiseThreadPriority() {
  int policy = 0;
  sched_param param{};
  if (pthread_getschedparam(pthread_self(), &policy, &param) != 0) return;
  const int highest = sched_get_priority_max(policy);
  if (highest > param.sched_priority) {
    param.sched_priority = highest;
    pthread_setschedparam(pthread_self(), policy, &param);
  }
}

void Raise(const CUsbCameraEvent& event) {
  if (UsbCameraEventCallback callback = g_callback.load()) callback(event);
}
}  // namespace

CUsbCameraDevice::CUsbCameraDevice(const QString& devicePath) : CCameraDevice(0), m_devicePath(devicePath) {}

CUsbCameraDevice::~CUsbCameraDevice() {
  Stop();
  JoinThreads();
}

void CUsbCameraDevice::InitFromProbe(int serialNumber, int major, int minor, int build,
                                     const std::array<std::uint8_t, 16>& identifier) {
  m_serialNumber = serialNumber;
  m_firmwareMajor = major;
  m_firmwareMinor = minor;
  m_firmwareBuild = build;
  m_identifier = identifier;
}

QString CUsbCameraDevice::GetFirmwareText() const {
  return QString::asprintf("%d.%d.%d", m_firmwareMajor, m_firmwareMinor, m_firmwareBuild);
}

void CUsbCameraDevice::SetUsbCameraEventCallback(UsbCameraEventCallback callback) { g_callback.store(callback); }
void CUsbCameraDevice::SetFineExposureCutoff(int value) { g_fineExposureCutoff.store(value); }
int CUsbCameraDevice::GetFineExposureCutoff() { return g_fineExposureCutoff.load(); }
void CUsbCameraDevice::SetFreeRunPauseMs(int ms) { g_freeRunPauseMs.store(ms < 0 || ms > 500 ? 50 : ms); }
int CUsbCameraDevice::GetFreeRunPauseMs() { return g_freeRunPauseMs.load(); }
void CUsbCameraDevice::SetTransferTimeoutMs(int ms) { g_transferTimeoutMs.store(ms); }
int CUsbCameraDevice::GetTransferTimeoutMs() { return g_transferTimeoutMs.load(); }

int CUsbCameraDevice::ExposureRegisterValue(int exposure) {
  // 64-bit so that extreme settings cannot overflow; the division truncates towards zero.
  const long long value = ((static_cast<long long>(exposure) + GetFineExposureCutoff()) * 2) / 57 + 1;
  return value <= 0 ? 1 : int(std::min<long long>(value, 0xFFFF));
}

int CUsbCameraDevice::GainRegisterValue(int gain) {
  const long long value = static_cast<long long>(gain) + 15;
  return int(std::clamp<long long>(value, 16, 64));
}

// --- Setters ------------------------------------------------------------------------------

void CUsbCameraDevice::SetTriggerMode(int mode) {
  if (IsCommandThreadRunning()) {
    Stop();
    m_triggerMode = mode;
    Start();
  } else {
    m_triggerMode = mode;
  }
}

void CUsbCameraDevice::SetExposure(int value) {
  m_exposure = value;
  if (!IsCommandThreadRunning()) return;
  QueueCommand(std::make_unique<CUsbCommand>(
      CUsbCommand{CUsbCommand::KIND_SET_REGISTER, USB_REG_EXPOSURE, 1, ExposureRegisterValue(value)}));
  QueueCommand(std::make_unique<CUsbCommand>(CUsbCommand{CUsbCommand::KIND_EXPOSURE, 0, 0, value}));
}

void CUsbCameraDevice::SetGain(int value) {
  m_gain = value;
  if (!IsCommandThreadRunning()) return;
  QueueCommand(std::make_unique<CUsbCommand>(
      CUsbCommand{CUsbCommand::KIND_SET_REGISTER, USB_REG_GAIN, 2, GainRegisterValue(value)}));
}

void CUsbCameraDevice::SetCompanding(bool on) {
  m_companding = on;
  if (!IsCommandThreadRunning()) return;
  QueueCommand(std::make_unique<CUsbCommand>(
      CUsbCommand{CUsbCommand::KIND_SET_REGISTER, USB_REG_COMPANDING, 3, on ? 3 : 2}));
}

void CUsbCameraDevice::SetVRef(int value) {
  m_vRef = value;
  if (!IsCommandThreadRunning()) return;
  QueueCommand(std::make_unique<CUsbCommand>(CUsbCommand{CUsbCommand::KIND_SET_REGISTER, USB_REG_VREF, 4, value}));
}

void CUsbCameraDevice::SetEnableLed(bool on) {
  m_ledEnabled = on;
  if (!IsCommandThreadRunning()) return;
  QueueCommand(
      std::make_unique<CUsbCommand>(CUsbCommand{CUsbCommand::KIND_SET_REGISTER, USB_REG_LED, 5, on ? 0 : 1}));
}

void CUsbCameraDevice::RequestSnap() {
  if (!IsCommandThreadRunning()) return;
  QueueCommand(std::make_unique<CUsbCommand>(CUsbCommand{CUsbCommand::KIND_SNAP, 0, 0, 0}));
}

// --- Command queue ------------------------------------------------------------------------

void CUsbCameraDevice::QueueCommand(std::unique_ptr<CUsbCommand> command) {
  {
    std::lock_guard<std::mutex> lock(m_queueMutex);
    m_queue.push_back(std::move(command));
    m_queueSignalled = true;
  }
  m_queueEvent.notify_one();
}

std::unique_ptr<CUsbCommand> CUsbCameraDevice::PopFrontOrNull() {
  std::lock_guard<std::mutex> lock(m_queueMutex);
  if (m_queue.empty()) return nullptr;
  std::unique_ptr<CUsbCommand> front = std::move(m_queue.front());
  m_queue.pop_front();
  return front;
}

void CUsbCameraDevice::ClearCommandQueue() {
  std::lock_guard<std::mutex> lock(m_queueMutex);
  m_queue.clear();
  m_queueSignalled = false;
}

int CUsbCameraDevice::PendingCommandCount() const {
  std::lock_guard<std::mutex> lock(m_queueMutex);
  return int(m_queue.size());
}

// --- Start and stop -----------------------------------------------------------------------

void CUsbCameraDevice::Start() {
  // A device started twice is stopped first, so no thread is ever left without its join.
  if (m_commandThread.joinable() || m_imageThread.joinable()) {
    Stop();
    JoinThreads();
  }
  m_command.running = true;
  m_command.state = 5;
  m_command.stop = false;
  m_command.error = false;
  ClearCommandQueue();
  SetExposure(m_exposure);
  SetGain(m_gain);
  SetCompanding(m_companding);
  SetVRef(m_vRef);
  SetEnableLed(m_ledEnabled);
  m_commandThread = std::thread([this] { RunCommandThread(); });

  const int thread = m_triggerMode == 0 ? THREAD_FREE_RUN : THREAD_TRIGGERED;
  CUsbThreadStatus& status = thread == THREAD_FREE_RUN ? m_freeRun : m_triggered;
  {
    std::lock_guard<std::mutex> lock(m_pipeMutex);
    m_pipesCancelled[thread] = false;
  }
  status.stop = false;
  status.error = false;
  status.running = true;
  status.state = 5;
  if (thread == THREAD_FREE_RUN)
    m_imageThread = std::thread([this] { RunFreeRunThread(); });
  else
    m_imageThread = std::thread([this] { RunTriggeredThread(); });
}

bool CUsbCameraDevice::WaitUntilClear(const std::atomic<bool>& flag, int timeoutMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (flag.load()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

void CUsbCameraDevice::Stop() {
  if (m_command.running.load()) {
    QueueCommand(std::make_unique<CUsbCommand>(
        CUsbCommand{CUsbCommand::KIND_QUIT, 0, 0, m_triggered.running.load() ? 1 : 0}));
    // The command thread's requests have time limits of their own, so it always ends.
    WaitUntilClear(m_command.running, kCommandStopWaitMs);
  }
  if (m_freeRun.running.load()) {
    m_freeRun.stop = true;
    if (!WaitUntilClear(m_freeRun.running, kImageStopGraceMs)) CancelPipes(THREAD_FREE_RUN);
  }
  if (m_triggered.running.load()) {
    m_triggered.stop = true;
    // The camera answers the stop-trigger-wait request with the end report; a camera
    // that is gone never does, so the pending transfers are cancelled.
    if (!WaitUntilClear(m_triggered.running, kImageStopGraceMs)) CancelPipes(THREAD_TRIGGERED);
  }
  JoinThreads();
}

void CUsbCameraDevice::JoinThreads() {
  if (m_commandThread.joinable()) {
    if (m_command.running.load()) {
      // Not ended within its bound: a quit behind a slow request still ends it.
      QueueCommand(std::make_unique<CUsbCommand>(CUsbCommand{CUsbCommand::KIND_QUIT, 0, 0, 0}));
    }
    m_commandThread.join();
  }
  if (m_imageThread.joinable()) {
    CancelPipes(THREAD_FREE_RUN);
    CancelPipes(THREAD_TRIGGERED);
    m_imageThread.join();
  }
}

// --- Command thread -----------------------------------------------------------------------

void CUsbCameraDevice::RunCommandThread() {
  m_command.state = 10;
  while (!m_command.stop.load() && !m_command.error.load()) {
    m_command.state = 20;
    {
      std::unique_lock<std::mutex> lock(m_queueMutex);
      m_queueEvent.wait(lock, [this] { return m_queueSignalled; });
      m_queueSignalled = false;  // auto-reset
    }
    while (!m_command.stop.load() && !m_command.error.load()) {
      std::unique_ptr<CUsbCommand> command = PopFrontOrNull();
      m_command.state = 30;
      if (!command) break;
      switch (command->kind) {
        case CUsbCommand::KIND_QUIT: {
          m_command.state = 100;
          if (command->value) {
            std::uint8_t buffer[kUsbControlSize] = {USB_REQ_STOP_TRIGGER_WAIT};
            SendCameraCommand(buffer);
          }
          m_command.stop = true;
          break;
        }
        case CUsbCommand::KIND_SET_REGISTER:
          m_command.state = 200 + command->step;
          if (!SetCcdRegister(command->reg, command->value)) m_command.error = true;
          break;
        case CUsbCommand::KIND_SNAP: {
          m_command.state = 600;
          std::uint8_t buffer[kUsbControlSize] = {USB_REQ_SNAP};
          if (SendCameraCommand(buffer)) {
            m_command.state += 10;
            CUsbCameraEvent event;
            event.kind = CUsbCameraEvent::KIND_SNAP_REPLY;
            event.cameraNumber = GetInstance();
            event.byteCount = 12;
            event.bytes = buffer;
            Raise(event);
          }
          break;
        }
        case CUsbCommand::KIND_EXPOSURE:
          m_command.state = 300;
          SendExposure(command->value);
          break;
        default:
          break;
      }
      m_command.state = 800;
    }
  }
  m_command.state = m_command.error.load() ? 1010 : 1000;
  m_command.running = false;
}

bool CUsbCameraDevice::SetCcdRegister(int reg, int value) {
  int lastError = 0;
  std::unique_ptr<IUsbControl> control = UsbDeviceLayer().OpenControl(m_devicePath, lastError);
  m_command.state += 20;
  if (!control) {
    RaiseErrorEvent(QString::asprintf(
        "Error communicating with camera (SetCCDRegister).\n   Error opening EP0.\n   Cmd: %x\n   Last error: %d, %x", reg,
        lastError, lastError));
    return false;
  }
  std::uint8_t buffer[kUsbControlSize] = {USB_REQ_SET_CCD_REGISTER, kUsbRegisterWriteTag, std::uint8_t(reg),
                                          std::uint8_t(value >> 8), std::uint8_t(value)};
  control->Request(buffer, lastError);
  m_command.state += 40;
  control.reset();
  m_command.state += 60;
  return true;
}

void CUsbCameraDevice::SendExposure(int exposure) {
  int lastError = 0;
  std::unique_ptr<IUsbControl> control = UsbDeviceLayer().OpenControl(m_devicePath, lastError);
  m_command.state += 10;
  if (control) {
    std::uint8_t buffer[kUsbControlSize] = {USB_REQ_SET_EXPOSURE, std::uint8_t(exposure >> 8), std::uint8_t(exposure)};
    control->Request(buffer, lastError);
  }
  m_command.state += 10;
}

bool CUsbCameraDevice::SendCameraCommand(std::uint8_t buffer[kUsbControlSize]) {
  const unsigned request = buffer[0];
  int lastError = 0;
  std::unique_ptr<IUsbControl> control = UsbDeviceLayer().OpenControl(m_devicePath, lastError);
  m_command.state += 10;
  if (!control) {
    RaiseErrorEvent(QString::asprintf("Error communicating with camera.\n   Command error (open): %x (%u,%x)", request,
                                      unsigned(lastError), unsigned(lastError)));
    m_command.error = true;
    return false;
  }
  if (!control->Request(buffer, lastError)) {
    RaiseErrorEvent(QString::asprintf("Error communicating with camera.\n   Command error (ioctl): %x (%u,%x)", request,
                                      unsigned(lastError), unsigned(lastError)));
  } else if (buffer[0] != 0) {
    RaiseErrorEvent(QString::asprintf("Error communicating with camera.\n   Command error (camera): %x (%u,%x)", request,
                                      unsigned(buffer[0]), unsigned(buffer[0])));
  }
  m_command.state += 10;
  control.reset();
  m_command.state += 50;
  return true;
}

void CUsbCameraDevice::RaiseErrorEvent(const QString& text) {
  const QByteArray bytes = text.toLatin1();
  CUsbCameraEvent event;
  event.kind = CUsbCameraEvent::KIND_ERROR;
  event.cameraNumber = GetInstance();
  event.text = bytes.constData();
  Raise(event);
}

void CUsbCameraDevice::RaiseImageEvent(const CUsbThreadStatus& status, const std::uint8_t* buffer, int sequence,
                                       std::uint32_t stamp) {
  if (status.stop.load()) return;
  CUsbCameraEvent event;
  event.kind = CUsbCameraEvent::KIND_IMAGE;
  event.cameraNumber = GetInstance();
  event.pixels = buffer;
  event.sequenceNumber = sequence;
  event.timeStamp = stamp;
  event.invert = GetInvertImages();
  Raise(event);
}

// --- Pipes ----------------------------------------------------------------------------------

std::unique_ptr<IUsbPipe> CUsbCameraDevice::OpenPipe(int pipe, int thread) {
  int lastError = 0;
  std::unique_ptr<IUsbPipe> opened = UsbDeviceLayer().OpenPipe(m_devicePath, pipe, lastError);
  if (!opened) return nullptr;
  std::lock_guard<std::mutex> lock(m_pipeMutex);
  if (m_pipesCancelled[thread]) return nullptr;
  m_pipes[thread].push_back(opened.get());
  return opened;
}

void CUsbCameraDevice::ClosePipes(int thread) {
  std::lock_guard<std::mutex> lock(m_pipeMutex);
  m_pipes[thread].clear();
}

void CUsbCameraDevice::CancelPipes(int thread) {
  std::lock_guard<std::mutex> lock(m_pipeMutex);
  m_pipesCancelled[thread] = true;
  for (IUsbPipe* pipe : m_pipes[thread]) pipe->Cancel();
}

// --- Free-run image thread ------------------------------------------------------------------

void CUsbCameraDevice::RunFreeRunThread() {
  RaiseThreadPriority();
  CUsbThreadStatus& s = m_freeRun;
  std::vector<std::uint8_t>& picture = m_picture[THREAD_FREE_RUN];
  picture.resize(kUsbImageBytes);
  std::unique_ptr<IUsbPipe> command, data;
  auto finish = [&](int state) {
    ClosePipes(THREAD_FREE_RUN);
    command.reset();
    data.reset();
    if (state >= 0) s.state = state;
    s.running = false;
  };
  s.state = 10;
  command = OpenPipe(USB_PIPE_COMMAND, THREAD_FREE_RUN);
  if (!command) {
    s.error = true;
    return finish(10005);
  }
  s.state = 20;
  data = OpenPipe(USB_PIPE_PICTURE, THREAD_FREE_RUN);
  if (!data) {
    s.error = true;
    return finish(10010);
  }
  s.state = 30;
  while (!s.stop.load()) {
    s.loops++;
    std::uint8_t request[kUsbFreeRunRequestSize] = {kUsbFreeRunRequest, 0x01};
    int count = 0;
    s.state = 32;
    UsbTransferResult r = command->Transfer(request, kUsbFreeRunRequestSize, GetTransferTimeoutMs(), count);
    s.state = 34;
    s.state = 40;
    if (r == UsbTransferResult::TimedOut) return finish(1020);
    if (count != kUsbFreeRunRequestSize) return finish(1010);

    s.state = 50;
    int have = 0;
    s.state = 60;
    r = data->Transfer(picture.data(), 512, GetTransferTimeoutMs(), count);
    s.state = 70;
    s.state = 80;
    if (r == UsbTransferResult::TimedOut) return finish(1040);
    if (count != 512) return finish(1030);
    have = count;
    while (have < kUsbImageBytes) {
      s.state = 200;
      const int wanted = kUsbImageBytes - have;
      s.state = 210;
      r = data->Transfer(picture.data() + have, wanted, GetTransferTimeoutMs(), count);
      s.state = 220;
      s.state = 230;
      if (r == UsbTransferResult::TimedOut) return finish(1060);
      if (count != wanted) return finish(1050);
      s.state = 240;
      have += count;
    }
    s.state = 300;
    RaiseImageEvent(s, picture.data(), -1, 0);
    // The pause ends early when Stop asks.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(GetFreeRunPauseMs());
    while (!s.stop.load() && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(std::min(5, GetFreeRunPauseMs())));
  }
  s.state = 400;
  finish(1000);
}

// --- Triggered image thread -----------------------------------------------------------------

void CUsbCameraDevice::RunTriggeredThread() {
  RaiseThreadPriority();
  CUsbThreadStatus& s = m_triggered;
  std::vector<std::uint8_t>& picture = m_picture[THREAD_TRIGGERED];
  picture.resize(kUsbImageBytes);
  std::unique_ptr<IUsbPipe> command, trigger, data;
  auto finish = [&](int state) {
    ClosePipes(THREAD_TRIGGERED);
    command.reset();
    trigger.reset();
    data.reset();
    s.state = state;
    s.running = false;
  };
  s.state = 10;
  command = OpenPipe(USB_PIPE_COMMAND, THREAD_TRIGGERED);
  if (!command) {
    s.error = true;
    return finish(10010);
  }
  s.state = 20;
  trigger = OpenPipe(USB_PIPE_TRIGGER, THREAD_TRIGGERED);
  if (!trigger) {
    s.error = true;
    return finish(10020);
  }
  s.state = 30;
  data = OpenPipe(USB_PIPE_PICTURE, THREAD_TRIGGERED);
  if (!data) {
    s.error = true;
    return finish(10030);
  }
  s.state = 40;
  const QByteArray path = m_devicePath.toLocal8Bit();
  while (!s.stop.load()) {
    s.loops++;
    s.state = 50;
    std::uint8_t arm[kUsbArmRequestSize] = {kUsbArmRequest, 0x01};
    int count = 0;
    s.state = 60;
    UsbTransferResult r = command->Transfer(arm, kUsbArmRequestSize, GetTransferTimeoutMs(), count);
    s.state = 70;
    if (r == UsbTransferResult::TimedOut) {
      s.state = 1050;
      if (!s.stop.load()) {
        CUsbCameraEvent event;
        event.kind = CUsbCameraEvent::KIND_TRIGGER_TIMEOUT;
        event.cameraNumber = GetInstance();
        event.serialNumber = m_serialNumber;
        event.devicePath = path.constData();
        event.time = CPerfTime();
        Raise(event);
      }
      return finish(1050);
    }
    s.state = 200;
    if (count != kUsbArmRequestSize) return finish(1040);

    std::uint8_t report[kUsbTriggerReportSize] = {};
    s.state = 210;
    r = trigger->Transfer(report, kUsbTriggerReportSize, -1, count);
    s.state = 220;
    s.state = 300;
    if (count != kUsbTriggerReportSize) return finish(1060);
    if (report[0] == kUsbEndReport) return finish(1200);
    const int sequence = report[0];
    const std::uint32_t stamp = (std::uint32_t(report[1]) << 24) | (std::uint32_t(report[2]) << 16) |
                                (std::uint32_t(report[3]) << 8) | std::uint32_t(report[4]);
    int have = 0;
    while (have < kUsbImageBytes) {
      s.state = 310;
      const int wanted = kUsbImageBytes - have;
      s.state = 320;
      r = data->Transfer(picture.data() + have, wanted, GetTransferTimeoutMs(), count);
      s.state = 330;
      s.state = 340;
      if (r == UsbTransferResult::TimedOut) return finish(340);
      if (count != wanted) return finish(1070);
      s.state = 350;
      have += count;
    }
    s.state = 400;
    RaiseImageEvent(s, picture.data(), sequence, stamp);
  }
  finish(1000);
}
