#pragma once
// The four kinds of job camera. Kinds 0, 2 and 3 each have a job constructor (no
// device: the job loader, cameras not connected) and a connected constructor (a newly
// found physical camera), a completion callback that posts decode results to the view
// and one sequence counter shared by all cameras of the kind.
#include <QString>
#include <atomic>
#include <memory>

#include "Camera.h"
#include "ExternalCamera.h"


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

// Kind 4: external code reader on a serial port. It has no device and no images; its
// serial side (port settings, the port, the judging of received lines) is the reader it
// holds, and it is connected exactly while that reader has an open port.
class CExternalCamera : public CCamera {
 public:
  explicit CExternalCamera(const CSettings& settings);
  ~CExternalCamera() override;

  bool IsEmulator() const override { return m_serial.HasPort(); }
  bool IsConnected() const override { return m_serial.HasPort(); }
  bool CanRun() const override { return m_serial.HasPort(); }

  // Opens the port with the reader's settings under the camera's number; true on
  // failure (logged), false on success.
  bool OpenPort();
  // Judges a line the view hands back (see CExternalCameraReader::HandleSerialRead);
  // the fixed-length rule applies when the camera has exactly one tool and it asks for
  // fixed-length reads.
  void HandleSerialRead(const QString& line, bool& pass, QString& trimmed);

  // Port settings and port (job keys "Det.Serial.*").
  CExternalCameraReader& Serial() { return m_serial; }
  const CExternalCameraReader& Serial() const { return m_serial; }

 private:
  CExternalCameraReader m_serial;
};

// The serial number of a USB or network camera; -1 for other kinds.
int CameraSerialNumber(const CCamera& camera);
