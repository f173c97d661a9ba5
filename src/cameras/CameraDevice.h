#pragma once
// The driver-level camera under a job camera: the object that talks to one physical
// camera and delivers its images. A job camera drives it only through these operations.
// The USB and network device kinds derive from it; until they exist the operations that
// only those kinds carry (companding, reference voltage, LED, image window, line-scan
// settings, serial number, MAC text) do nothing here.
#include <QString>
#include <atomic>

class CCameraDevice {
 public:
  // typeCode: 0 USB camera, 2 network area-scan camera, 3 network line-scan camera.
  explicit CCameraDevice(int typeCode);
  virtual ~CCameraDevice();
  CCameraDevice(const CCameraDevice&) = delete;
  CCameraDevice& operator=(const CCameraDevice&) = delete;

  virtual void Start() {}
  virtual void Stop() {}
  virtual void SetTriggerMode(int /*mode*/) {}
  virtual void SetExposure(int /*value*/) {}
  virtual void SetGain(int /*value*/) {}
  // Stores the flag; images are then delivered inverted.
  virtual void SetInvertImages(bool invert) { m_invertImages = invert; }

  // Settings of the USB and network area-scan kinds.
  virtual void SetCompanding(bool /*on*/) {}
  virtual void SetVRef(int /*value*/) {}
  virtual void SetEnableLed(bool /*on*/) {}
  // The area of the sensor the network area-scan kind reads.
  virtual void SetImageWindow(int /*column*/, int /*row*/, int /*width*/, int /*height*/) {}
  // Line-scan settings of the network 2K line-scan kind.
  struct LineScanSettings {
    int distanceToSensor = 0;
    int numScanLines = 0;
    int startPixel = 0;
    int numPixels = 0;
    int exposure = 0;
    int encoderMultiplier = 0;
    bool enableHardwareCalibration = false;
    bool invertSensor = false;
  };
  virtual void SetLineScanSettings(const LineScanSettings& /*settings*/) {}
  // A communication error was reported: the network area-scan kind refuses to start
  // from then on (the device is found again as a new object after a loss).
  virtual void SetCommError() {}
  // The camera's serial number (-1 when the kind has none).
  virtual int GetSerialNumber() const { return -1; }
  // The network kinds' MAC address text.
  virtual QString GetMacText() const { return QString(); }

  int GetTypeCode() const { return m_typeCode; }
  // The device's instance number: unique in the process, counted from 1, never reused.
  // The image dispatcher finds the job camera of a frame by it.
  int GetInstance() const { return m_instance; }
  bool GetInvertImages() const { return m_invertImages; }

 private:
  static std::atomic<int> s_nextInstance;
  int m_typeCode;
  int m_instance;
  bool m_invertImages = false;
};
