#pragma once
// The network area-scan camera's property dialog: identity (number, serial, firmware, MAC
// and IP address) and frame rate, refreshed every second, the sensor settings it shares
// with the USB camera's dialog, the image size (640 x 480 or 752 x 480), and the shared
// slot and calibration part. Applying it restarts the camera with the new settings.
#include <QTimer>

#include "RheDlgCameraProperties.h"

class QRadioButton;

class RheDlgGigECameraProperties : public RheDlgCameraPropertiesBase {
  Q_OBJECT
 public:
  static constexpr int kTemplateId = 264;
  static constexpr int kFrameRateTimer = 1;

  explicit RheDlgGigECameraProperties(KovCameraView* view, QWidget* parent = nullptr);

  // The sensor size for the image-size choice now in the dialog, turned with the camera.
  QSize GetImageSize() const override;
  bool DoDataExchange(bool saveAndValidate) override;
  void OnSetDefaults();
  void OnTimer(int id);
  void RefreshFrameRate();

  int m_companding = 0;
  int m_vRef = 0;
  int m_enableLed = 0;
  int m_saveImages = 0;
  int m_invertImages = 0;
  int m_triggerDelay = 0;
  int m_imageSize = 0;  // 0: 640 x 480, 1: 752 x 480

  const CAreaSettingsControls& Controls() const { return m_controls; }
  QRadioButton* GetSmallSizeRadio() const { return m_small; }
  QRadioButton* GetLargeSizeRadio() const { return m_large; }
  QLabel* GetSerialLabel() const { return m_serial; }
  QLabel* GetFirmwareLabel() const { return m_firmware; }
  QLabel* GetMacLabel() const { return m_mac; }
  QLabel* GetIpLabel() const { return m_ip; }
  QLabel* GetFrameRateLabel() const { return m_frameRate; }

 protected:
  bool OnInitControls() override;
  void ApplyToView() override;

 private:
  CAreaSettingsControls m_controls;
  QRadioButton* m_small;
  QRadioButton* m_large;
  QLabel* m_camera;
  QLabel* m_serial;
  QLabel* m_firmware;
  QLabel* m_mac;
  QLabel* m_ip;
  QLabel* m_frameRate;
  QTimer m_timer;
};
