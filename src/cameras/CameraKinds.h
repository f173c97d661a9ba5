#pragma once
// The four kinds of job camera. Kinds 0, 2 and 3 each have a job constructor (no
// device: the job loader, cameras not connected) and a connected constructor (a newly
// found physical camera), a completion callback that posts decode results to the view
// and one sequence counter shared by all cameras of the kind.
#include <QString>
#include <atomic>
#include <memory>

#include "Camera.h"

class CExternalCameraPort;

// Kind 0: USB area camera.
class CUsbCamera : public CCamera {
 public:
  explicit CUsbCamera(const CSettings& settings);
  // Takes over the device: serial number from it, settings told to it in the order
  // exposure, gain, companding, reference voltage, LED, trigger mode; not started.
  CUsbCamera(const CSettings& settings, CCameraDevice* device);

  void ConfigureDevice() override;
  bool IsEmulator() const override { return m_device == nullptr && serialNumber == -1; }
  void SetCompanding(bool on);
  void SetVRef(int value);
  void SetEnableLed(bool on);

  static bool OnDecodeDone(std::unique_ptr<CInspectionResult>& result, void* argument);
  static std::atomic<int>& SequenceCounter();

  int serialNumber = -1;  // "Serial"
  bool companding = false;  // "Companding"
  int vRef = 4;             // "VRef"
  bool enableLed = true;    // "EnableLED"
};

// Kind 2: network area-scan camera.
class CGigEAreaCamera : public CCamera {
 public:
  explicit CGigEAreaCamera(const CSettings& settings);
  CGigEAreaCamera(const CSettings& settings, CCameraDevice* device);

  void ConfigureDevice() override;
  // The network camera manager owns the device: detaching only stops it.
  void DetachDevice() override { DetachOnly(); }
  QSize GetSensorSize() const override;
  bool IsEmulator() const override { return m_device == nullptr && serialNumber == -1; }
  void SetCompanding(bool on);
  void SetVRef(int value);
  void SetEnableLed(bool on);
  // Stores the size; with a device attached sets its image window (column 41, row 1,
  // 640 x 480 for size 0, otherwise column 1, row 1, 752 x 480).
  void SetImageSize(int size);
  static QSize GetSensorSizeFor(int size);
  QString GetMacAddress() const;

  static bool OnDecodeDone(std::unique_ptr<CInspectionResult>& result, void* argument);
  static std::atomic<int>& SequenceCounter();

  int serialNumber = -1;
  bool companding = false;
  int vRef = 4;
  bool enableLed = true;
  int imageSize = 0;   // "ImageSize": 0 = 640 x 480, otherwise 752 x 480
  QString macAddress;  // "MacAddress"

 private:
  void ApplyImageWindow();
};

// Kind 3: network 2K line-scan camera.
class CGigELineScanCamera : public CCamera {
 public:
  explicit CGigELineScanCamera(const CSettings& settings);
  CGigELineScanCamera(const CSettings& settings, CCameraDevice* device);

  void ConfigureDevice() override;
  void DetachDevice() override { DetachOnly(); }
  QSize GetSensorSize() const override;
  bool IsEmulator() const override { return m_device == nullptr && serialNumber == -1; }
  QString GetMacAddress() const;

  static bool OnDecodeDone(std::unique_ptr<CInspectionResult>& result, void* argument);
  static std::atomic<int>& SequenceCounter();

  int serialNumber = -1;  // "Serial"
  QString macAddress;     // "Det.MacAddress"
  int numScanLines = 0;   // "Det.NumScanLines"
  int startPixel = 0;     // "Det.StartPixel", 0-based
  int numPixels = 0;      // "Det.NumPixels"

 private:
  void SendLineScanSettings(int exposureValue);
};

// Kind 4: external code reader on a serial port. It has no device and no images; it is
// connected exactly while it holds its port, which the serial side makes and hands in.
class CExternalCamera : public CCamera {
 public:
  explicit CExternalCamera(const CSettings& settings);
  ~CExternalCamera() override;

  bool IsEmulator() const override { return HasPort(); }
  bool IsConnected() const override { return HasPort(); }
  bool CanRun() const override { return HasPort(); }

  // Takes the opened port (null: none). The port is deleted first when the camera goes.
  void SetPort(std::shared_ptr<CExternalCameraPort> port) { m_port = std::move(port); }
  CExternalCameraPort* GetPort() const { return m_port.get(); }
  bool HasPort() const { return m_port != nullptr; }

  QString portName;       // "Det.Serial.ComPort"
  int baudRate = 0;       // "Det.Serial.Baud"
  int dataBits = 0;       // "Det.Serial.DataBits"
  int parity = 0;         // "Det.Serial.Parity"
  int stopBits = 0;       // "Det.Serial.StopBits"
  int handshake = 0;      // "Det.Serial.Handshake"
  bool logReceives = true;  // "Det.Serial.LogRcvs"

 private:
  std::shared_ptr<CExternalCameraPort> m_port;
};
