#pragma once
// The USB camera's property dialog: the camera's identity (number, serial, firmware, device
// path, GUID) and frame rate, refreshed every second, its sensor settings (companding,
// reference voltage, LED), invert and save images, the trigger delay, and the shared slot
// and calibration part. "Set to defaults" reloads the sensor settings from the settings
// file's camera defaults without touching the camera.
//
// CAreaSettingsControls and RheDlgAreaCameraProperties are what the USB and network
// area-scan dialogs share.
#include <QTimer>

#include "RheDlgCameraPropertiesBase.h"

class QComboBox;
class QGridLayout;

// The sensor and image settings of an area camera's dialog, laid out in a grid.
struct CAreaSettingsControls {
  QCheckBox* saveImages = nullptr;
  QCheckBox* invertImages = nullptr;
  QLineEdit* triggerDelay = nullptr;
  QCheckBox* companding = nullptr;
  QCheckBox* enableLed = nullptr;
  QComboBox* vRef = nullptr;
  QPushButton* setDefaults = nullptr;
  QWidget* box = nullptr;

  // Makes the controls in a box of their own under the parent.
  void Build(QWidget* parent);
  // Moves the values between the controls and the members (trigger delay checked as an
  // integer when taken).
  bool Exchange(bool save, int& companding, int& vRef, int& led, int& save_, int& invert, int& delay) const;
};

// The identity rows (caption and read-only value) of an image camera's dialog.
class CIdentityRows {
 public:
  explicit CIdentityRows(QWidget* parent);
  QLabel* Add(const QString& caption);
  QGridLayout* GetLayout() const { return m_grid; }

 private:
  QWidget* m_parent;
  QGridLayout* m_grid;
};

// What the USB and network area-scan dialogs share: the sensor and image settings with
// "Set to defaults" (the sensor settings reloaded from the settings file's camera defaults
// without touching the camera) and the frame rate, refreshed every second.
class RheDlgAreaCameraProperties : public RheDlgCameraPropertiesBase {
  Q_OBJECT
 public:
  static constexpr int kFrameRateTimer = 1;

  RheDlgAreaCameraProperties(int templateId, ICameraPropertiesHost* view, QWidget* parent = nullptr);

  bool DoDataExchange(bool saveAndValidate) override;
  void OnSetDefaults();
  void OnTimer(int id);
  void RefreshFrameRate();

  // Members the view fills and reads.
  int m_companding = 0;
  int m_vRef = 0;
  int m_enableLed = 0;
  int m_saveImages = 0;
  int m_invertImages = 0;
  int m_triggerDelay = 0;

  const CAreaSettingsControls& Controls() const { return m_controls; }
  QLabel* GetFrameRateLabel() const { return m_frameRate; }

 protected:
  // Shows the frame rate and starts its refresh, then the shared part's init. Each kind's
  // dialog calls it last from its own.
  bool OnInitControls() override;
  // Lays the dialog out: the identity rows, the settings (built by the kind's dialog before
  // its extra part), the extra part (may be null) and the calibration part beside them, the
  // buttons below.
  void LayOut(CIdentityRows& rows, QWidget* extra);

  CAreaSettingsControls m_controls;
  QLabel* m_frameRate = nullptr;

 private:
  QTimer m_timer;
};

class RheDlgCameraProperties : public RheDlgAreaCameraProperties {
  Q_OBJECT
 public:
  static constexpr int kTemplateId = 156;

  explicit RheDlgCameraProperties(ICameraPropertiesHost* view, QWidget* parent = nullptr);

  QSize GetImageSize() const override;

  QLabel* GetCameraLabel() const { return m_camera; }
  QLabel* GetSerialLabel() const { return m_serial; }
  QLabel* GetFirmwareLabel() const { return m_firmware; }
  QLabel* GetDevicePathLabel() const { return m_devicePath; }
  QLabel* GetGuidLabel() const { return m_guid; }

 protected:
  bool OnInitControls() override;
  void ApplyToView() override;

 private:
  QLabel* m_camera;
  QLabel* m_serial;
  QLabel* m_firmware;
  QLabel* m_devicePath;
  QLabel* m_guid;
};

// The frame-rate text: the rate (tenths of a frame per second) with one decimal, or "--.-"
// without a device or a measured rate.
QString FrameRateText(const CCamera* camera);
