#pragma once
// The network area-scan camera (8-bit grey, up to 752 x 480): single parameters over
// the control link, images with 36-byte headers on the image stream.
#include "GigECameraDevice.h"

class CGigEAreaDevice : public CGigECameraDevice {
 public:
  CGigEAreaDevice(uint32_t serial, int controlPort, const QString& addressText, const QString& macText,
                  const std::array<uint8_t, 6>& mac);
  ~CGigEAreaDevice() override;

  // The area-scan callback (with its user value); null turns it off.
  static void SetGigECameraEventCallback(GigEEventCallback callback, void* user);
  // The free-run pause sent with 0x0A (InternalImageSleep, default 50 ms).
  static void SetFreeRunPauseMs(int ms);

  bool PostEvent(CGigECameraEvent& event) override;
  void Start() override;
  void SetExposure(int value) override;
  void SetGain(int value) override;
  void SetCompanding(bool on) override;
  void SetVRef(int value) override;
  void SetEnableLed(bool on) override { SetLedEnabled(on, true); }
  void SetLedEnabled(bool on, bool second);
  void SetImageWindow(int column, int row, int width, int height) override;
  void SetCommError() override { m_commError = true; }

  // Parameter table: ids -1 until the identity reply reports type 100.
  struct Parameter {
    int id, value, def, min, max, step;
  };
  enum { P_HEIGHT, P_WIDTH, P_COLUMN, P_ROW, P_GAIN, P_UNUSED, P_VREF, P_COMPANDING, P_COUNT };
  bool TableReady() const { return m_table[0].id != -1; }
  const Parameter& GetParameter(int entry) const { return m_table[entry]; }

 protected:
  void OnCameraType(uint32_t type) override;

 private:
  // Stores and sends an entry's value when the table is ready and the value in range.
  void SetParameter(int entry, int value);

  Parameter m_table[P_COUNT];
  uint32_t m_cameraType = 0;
  int m_exposure = 0;
  int m_gain = 1;
  bool m_companding = false;
  int m_vRef = 4;
  bool m_led = true;
  int m_column = 1, m_row = 1, m_width = 752, m_height = 480;
  bool m_commError = false;
};
