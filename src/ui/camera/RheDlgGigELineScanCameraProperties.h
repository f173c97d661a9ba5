#pragma once
// The network 2K line-scan camera's property dialog: identity and frame rate, the live
// counters of the camera's status block and the image stream's error rate (refreshed every
// second), the scan-line window (start pixel, number of pixels, number of scan lines, each
// with arrows that step in the camera's units of 4), invert and save images, the trigger
// delay, and the shared slot and calibration part. Ctrl+Alt+0 brings up the details
// window with the whole status block. Applying it reconfigures and restarts the camera.
#include <QTimer>

#include "RheDlgGigECameraProperties.h"

class RheDlgCameraGLS2KDebug;
class QShortcut;

class RheDlgGigELineScanCameraProperties : public RheDlgCameraPropertiesBase {
  Q_OBJECT
 public:
  static constexpr int kTemplateId = 1337;
  static constexpr int kStatusTimer = 1;
  static constexpr int IDC_START_PIXEL = 1221;
  static constexpr int IDC_NUM_PIXELS = 1074;
  static constexpr int IDC_NUM_SCAN_LINES = 1222;
  static constexpr int ID_SHOW_DETAILS = 1382;

  explicit RheDlgGigELineScanCameraProperties(ICameraPropertiesHost* view, QWidget* parent = nullptr);
  ~RheDlgGigELineScanCameraProperties() override;

  // Width = number of pixels, height = number of scan lines, as they stand in the dialog.
  QSize GetImageSize() const override;
  bool DoDataExchange(bool saveAndValidate) override;
  void OnTimer(int id);
  void RefreshStatus();
  void OnShowDetails() { m_showDetails = true; }
  void OnStartPixelSpin(int direction);
  void OnQuadSpin(CPropertySpinEdit* edit, int direction);

  // The arrows' arithmetic. Start pixel: positions 1, 5, 9 ... 2045. Pixels and scan lines:
  // multiples of 4 from 4 up to high; a value off the grid is first cut down to it.
  static int StartPixelStep(int value, int direction);
  static int QuadStep(int value, int direction, int high);

  int m_saveImages = 0;
  int m_invertImages = 0;
  int m_triggerDelay = 0;
  int m_startPixel = 1;  // counted from 1
  int m_numPixels = 0;
  int m_numScanLines = 0;
  bool m_showDetails = false;

  CPropertySpinEdit* GetStartPixelEdit() const { return m_startPixelEdit; }
  CPropertySpinEdit* GetPixelsEdit() const { return m_pixelsEdit; }
  CPropertySpinEdit* GetScanLinesEdit() const { return m_scanLinesEdit; }
  QCheckBox* GetSaveImagesBox() const { return m_saveImagesBox; }
  QCheckBox* GetInvertImagesBox() const { return m_invertImagesBox; }
  QLineEdit* GetTriggerDelayEdit() const { return m_triggerDelayEdit; }
  QLabel* GetSerialLabel() const { return m_identity.serial; }
  QLabel* GetFirmwareLabel() const { return m_identity.firmware; }
  QLabel* GetFrameRateLabel() const { return m_identity.frameRate; }
  QLabel* GetEncoderLabel() const { return m_encoder; }
  QLabel* GetTriggerCountLabel() const { return m_triggerCount; }
  QLabel* GetImageCountLabel() const { return m_imageCount; }
  QLabel* GetUdpErrorsLabel() const { return m_udpErrors; }
  RheDlgCameraGLS2KDebug* GetDetailsWindow() const { return m_details; }

 protected:
  bool OnInitControls() override;
  void ApplyToView() override;

 private:
  CNetworkIdentityRows m_identity;
  QLabel* m_encoder;
  QLabel* m_triggerCount;
  QLabel* m_imageCount;
  QLabel* m_udpErrors;
  QCheckBox* m_saveImagesBox;
  QCheckBox* m_invertImagesBox;
  QLineEdit* m_triggerDelayEdit;
  CPropertySpinEdit* m_startPixelEdit;
  CPropertySpinEdit* m_pixelsEdit;
  CPropertySpinEdit* m_scanLinesEdit;
  QShortcut* m_detailsKey;
  RheDlgCameraGLS2KDebug* m_details = nullptr;
  QTimer m_timer;
};
