#include "CameraKinds.h"

#include "CameraDevice.h"
#include "vision/CameraImage.h"
#include "core/Settings.h"
#include "inspection/InspectionQueue.h"

namespace {
// The USB and network area cameras share their sensor settings: both take them from the
// camera defaults and send them to their device in the same order.
template <class AreaCamera>
void TakeAreaDefaults(AreaCamera& camera, const CCameraDefaults& d) {
  camera.triggerMode = d.InternalTrigger ? 0 : 1;
  camera.exposure = d.Exposure;
  camera.gain = d.Gain;
  camera.companding = d.Companding;
  camera.vRef = d.VRefADC;
  camera.enableLed = d.EnableLED;
  camera.orientation = d.Orientation;
}

template <class AreaCamera>
void SendAreaSettings(const AreaCamera& camera, CCameraDevice* device) {
  device->SetExposure(camera.exposure);
  device->SetGain(camera.gain);
  device->SetCompanding(camera.companding);
  device->SetVRef(camera.vRef);
  device->SetEnableLed(camera.enableLed);
  device->SetTriggerMode(camera.triggerMode);
}
}  // namespace

// --- CUsbCamera ----------------------------------------------------------------------------

CUsbCamera::CUsbCamera(const CSettings& settings) : CCamera(KIND_USB, settings) {
  TakeAreaDefaults(*this, settings.CameraDefaults);
  GetQueue().AddCallback(&CUsbCamera::OnDecodeDone, this);
}

CUsbCamera::CUsbCamera(const CSettings& settings, CCameraDevice* device) : CUsbCamera(settings) {
  m_device = device;
  if (device) {
    serialNumber = device->GetSerialNumber();
    SendAreaSettings(*this, device);
  }
}

void CUsbCamera::ConfigureDevice() {
  if (!m_device) return;
  SendAreaSettings(*this, m_device);
  m_device->SetInvertImages(invertImages);
  m_device->Start();
}

void CUsbCamera::SetCompanding(bool on) {
  companding = on;
  if (m_device) m_device->SetCompanding(on);
}

void CUsbCamera::SetVRef(int value) {
  vRef = value;
  if (m_device) m_device->SetVRef(value);
}

void CUsbCamera::SetEnableLed(bool on) {
  enableLed = on;
  if (m_device) m_device->SetEnableLed(on);
}

std::atomic<int>& CUsbCamera::SequenceCounter() {
  static std::atomic<int> counter{0};
  return counter;
}

bool CUsbCamera::OnDecodeDone(std::unique_ptr<CInspectionResult>& result, void* argument) {
  return PostDecodeResult(SequenceCounter(), result, argument);
}

// --- CGigEAreaCamera -------------------------------------------------------------------------

CGigEAreaCamera::CGigEAreaCamera(const CSettings& settings) : CCamera(KIND_GIGE_AREA, settings) {
  TakeAreaDefaults(*this, settings.CameraDefaults);
  GetQueue().AddCallback(&CGigEAreaCamera::OnDecodeDone, this);
}

CGigEAreaCamera::CGigEAreaCamera(const CSettings& settings, CCameraDevice* device) : CGigEAreaCamera(settings) {
  m_device = device;
  if (device) {
    serialNumber = device->GetSerialNumber();
    SendAreaSettings(*this, device);
    ApplyImageWindow();
  }
}

void CGigEAreaCamera::ConfigureDevice() {
  if (!m_device) return;
  SendAreaSettings(*this, m_device);
  m_device->SetInvertImages(invertImages);
  ApplyImageWindow();
  m_device->Start();
}

void CGigEAreaCamera::SetCompanding(bool on) {
  companding = on;
  if (m_device) m_device->SetCompanding(on);
}

void CGigEAreaCamera::SetVRef(int value) {
  vRef = value;
  if (m_device) m_device->SetVRef(value);
}

void CGigEAreaCamera::SetEnableLed(bool on) {
  enableLed = on;
  if (m_device) m_device->SetEnableLed(on);
}

void CGigEAreaCamera::SetImageSize(int size) {
  imageSize = size;
  ApplyImageWindow();
}

void CGigEAreaCamera::ApplyImageWindow() {
  if (!m_device) return;
  if (imageSize == 0)
    m_device->SetImageWindow(41, 1, 640, 480);
  else
    m_device->SetImageWindow(1, 1, 752, 480);
}

QSize CGigEAreaCamera::GetSensorSizeFor(int size) { return size == 0 ? QSize(640, 480) : QSize(752, 480); }

QSize CGigEAreaCamera::GetSensorSize() const {
  const QSize s = GetSensorSizeFor(imageSize);
  return IsTurnedQuarter() ? s.transposed() : s;
}

QString CGigEAreaCamera::GetMacAddress() const { return m_device ? m_device->GetMacText() : macAddress; }

std::atomic<int>& CGigEAreaCamera::SequenceCounter() {
  static std::atomic<int> counter{0};
  return counter;
}

bool CGigEAreaCamera::OnDecodeDone(std::unique_ptr<CInspectionResult>& result, void* argument) {
  return PostDecodeResult(SequenceCounter(), result, argument);
}

// --- CGigELineScanCamera ---------------------------------------------------------------------

CGigELineScanCamera::CGigELineScanCamera(const CSettings& settings) : CCamera(KIND_GIGE_LINESCAN, settings) {
  const CLineScanDefaults& d = settings.LineScanDefaults;
  triggerMode = 1;
  exposure = d.Exposure;
  gain = 1;
  orientation = 0;
  numScanLines = d.NumScanLines;
  startPixel = d.StartPixel;
  numPixels = d.ScanLineWidth;
  GetQueue().AddCallback(&CGigELineScanCamera::OnDecodeDone, this);
}

CGigELineScanCamera::CGigELineScanCamera(const CSettings& settings, CCameraDevice* device)
    : CGigELineScanCamera(settings) {
  m_device = device;
  if (device) {
    serialNumber = device->GetSerialNumber();
    SendLineScanSettings(7);
  }
}

void CGigELineScanCamera::SendLineScanSettings(int exposureValue) {
  const CLineScanDefaults& d = m_settings.LineScanDefaults;
  CCameraDevice::LineScanSettings s;
  s.distanceToSensor = d.DistanceToSensor;
  s.numScanLines = numScanLines;
  s.startPixel = startPixel;
  s.numPixels = numPixels;
  s.exposure = exposureValue;
  s.encoderMultiplier = d.EncoderMultplier;
  s.enableHardwareCalibration = d.EnableHardwareCalibration;
  s.invertSensor = d.InvertSensor;
  m_device->SetLineScanSettings(s);
}

void CGigELineScanCamera::ConfigureDevice() {
  if (!m_device) return;
  SendLineScanSettings(exposure);
  m_device->SetTriggerMode(triggerMode);
  m_device->SetInvertImages(invertImages);
  m_device->Start();
}

QSize CGigELineScanCamera::GetSensorSize() const {
  const QSize s(numPixels, numScanLines);
  return IsTurnedQuarter() ? s.transposed() : s;
}

QString CGigELineScanCamera::GetMacAddress() const { return m_device ? m_device->GetMacText() : macAddress; }

std::atomic<int>& CGigELineScanCamera::SequenceCounter() {
  static std::atomic<int> counter{0};
  return counter;
}

bool CGigELineScanCamera::OnDecodeDone(std::unique_ptr<CInspectionResult>& result, void* argument) {
  return PostDecodeResult(SequenceCounter(), result, argument);
}

// --- CExternalCamera ---------------------------------------------------------------------------

CExternalCamera::CExternalCamera(const CSettings& settings)
    : CCamera(KIND_EXTERNAL, settings), m_serial(-1, &settings.ExternalCameraDefaults) {
  triggerMode = 1;
  exposure = 1;
  gain = 1;
  orientation = settings.CameraDefaults.Orientation;
  m_serial.SetFixedLengthRule([this](int& maskLength) {
    if (tools.size() != 1 || !tools.front()->fixedLength) return false;
    maskLength = int(tools.front()->GetMask().size());
    return true;
  });
}

CExternalCamera::~CExternalCamera() {
  // The port's listener may post lines naming this camera: it goes first.
  m_serial.ClosePort();
}

bool CExternalCamera::OpenPort() {
  m_serial.SetCameraNumber(number);
  return m_serial.OpenPort();
}

void CExternalCamera::HandleSerialRead(const QString& line, bool& pass, QString& trimmed) {
  m_serial.SetCameraNumber(number);
  m_serial.HandleSerialRead(line, pass, trimmed);
}

int CameraSerialNumber(const CCamera& camera) {
  switch (camera.GetKind()) {
    case CCamera::KIND_USB: return static_cast<const CUsbCamera&>(camera).serialNumber;
    case CCamera::KIND_GIGE_AREA: return static_cast<const CGigEAreaCamera&>(camera).serialNumber;
    case CCamera::KIND_GIGE_LINESCAN: return static_cast<const CGigELineScanCamera&>(camera).serialNumber;
    default: return -1;
  }
}
