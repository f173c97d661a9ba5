#pragma once
// The network area-scan camera's property dialog: identity (number, serial, firmware, MAC
// and IP address) and frame rate, refreshed every second, the sensor settings it shares
// with the USB camera's dialog, the image size (640 x 480 or 752 x 480), and the shared
// slot and calibration part. Applying it restarts the camera with the new settings.
#include "RheDlgCameraProperties.h"

class QRadioButton;

// The identity rows of a network camera's dialog (number, serial, firmware, MAC and IP
// address) and its frame-rate row.
struct CNetworkIdentityRows {
  QLabel* camera = nullptr;
  QLabel* serial = nullptr;
  QLabel* firmware = nullptr;
  QLabel* mac = nullptr;
  QLabel* ip = nullptr;
  QLabel* frameRate = nullptr;

  void Build(CIdentityRows& rows);
  // Fills the rows from the camera and its device. Without a device the firmware row says
  // so, the MAC row shows the configured address (when given) and the IP row is empty.
  void Show(const CCamera* camera, const QString* configuredMac);
};

class RheDlgGigECameraProperties : public RheDlgAreaCameraProperties {
  Q_OBJECT
 public:
  static constexpr int kTemplateId = 264;

  explicit RheDlgGigECameraProperties(ICameraPropertiesHost* view, QWidget* parent = nullptr);

  // The sensor size for the image-size choice now in the dialog, turned with the camera.
  QSize GetImageSize() const override;
  bool DoDataExchange(bool saveAndValidate) override;

  int m_imageSize = 0;  // 0: 640 x 480, 1: 752 x 480

  QRadioButton* GetSmallSizeRadio() const { return m_small; }
  QRadioButton* GetLargeSizeRadio() const { return m_large; }
  QLabel* GetSerialLabel() const { return m_identity.serial; }
  QLabel* GetFirmwareLabel() const { return m_identity.firmware; }
  QLabel* GetMacLabel() const { return m_identity.mac; }
  QLabel* GetIpLabel() const { return m_identity.ip; }

 protected:
  bool OnInitControls() override;
  void ApplyToView() override;

 private:
  QRadioButton* m_small;
  QRadioButton* m_large;
  CNetworkIdentityRows m_identity;
};
