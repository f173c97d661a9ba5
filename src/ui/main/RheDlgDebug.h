#pragma once
// The Debug dialog: the program's service dialog. Modeless and at most one at a time
// (the application keeps the one instance). It switches the debug log and trace
// options, opens the configuration files and the program folder, attaches the external
// trace window, saves and loads the selected camera's image, writes the state of every
// camera to the log, resets cameras, runs image files through decoding or the bar
// detector test, and shows the TCP result server's clients.
#include <QPointer>
#include <QString>
#include <QStringList>
#include <vector>

#include "core/AppCore.h"
#include "ui/framework/DialogBase.h"

class CCamera;
class CCameraImage;
class CExternalCameraDefaults;
class QCheckBox;
class QLabel;
class QPushButton;
class LumLEDWnd;
class RheDlgBlobDebug;

// What the dialog needs of the application.
class IDebugDialogHost {
 public:
  virtual ~IDebugDialogHost() = default;
  virtual const std::vector<CCamera*>& DebugJobCameras() = 0;
  virtual const std::vector<CCamera*>& DebugAvailableCameras() = 0;
  // The selected job camera (null: none) and the view's refresh of it.
  virtual CCamera* DebugSelectedCamera() = 0;
  virtual void RefreshSelectedCamera() = 0;
  // Re-reads the network camera list.
  virtual void ReloadNetworkCameras() = 0;
  // Empties the counters that number the saved decode images.
  virtual void ResetImageCounts() = 0;
  // Appends files to the list of images to decode and starts decoding with the
  // selected camera's tools.
  virtual void DecodeImageFiles(const QStringList& files) = 0;
  virtual const CExternalCameraDefaults& ExternalCameraDefaults() = 0;
  // The TCP result server: enabled and existing, its port text, its client count.
  virtual bool IsTcpResultServerRunning() = 0;
  virtual QString TcpResultServerPort() = 0;
  virtual int TcpResultClientCount() = 0;
};

class RheDlgDebug : public CDialogBase {
  Q_OBJECT
 public:
  static constexpr int kTemplateId = 141;

  explicit RheDlgDebug(IDebugDialogHost& host, QWidget* parent = nullptr);
  ~RheDlgDebug() override;

  // The boxes to the application's switches and back.
  static CDebugOptions ReadOptions(const KovAppCore& app, bool imagesFolderReadable);
  CDebugOptions GetOptions() const;
  void SetOptions(const CDebugOptions& options, bool imagesFolderReadable);
  // Applies the boxes (the "To file" box shows whether the log file opened).
  void ApplyOptions();

  void UpdateTcpClientStatus();

  void OnOpenSettingsFile();
  void OnConnectToDebugger();
  void OnSaveCameraImage();
  void OnLoadCameraImage();
  void OnLogCameraInfo();
  void OnResetCameras();
  void OnDebugImages();
  void OnBarTest();
  void OnGeometryRestoreTest();
  // The calibration the last geometry restore used: 'A' or 'B' (0 before the first).
  static char GetLastGeometryCalibration();

  // Loads the file as the camera's current image and decodes it with its tools. The
  // refusal text when it cannot (empty on success).
  static QString LoadCameraImage(CCamera& camera, int jobIndex, const QString& path);
  // The log lines of the batches over image files (decoding and the bar test) for a file
  // that does not load (file, the vision layer's error) and for one that is not 8-bit grey
  // (file, its format in decimal and hexadecimal).
  static constexpr const char* kUnableToLoadLine = "Decode Images: Unable to load image.\n   File:   %s\nError: %s";
  static constexpr const char* kInvalidFormatLine = "Decode Images: Invalid image format\n   File:   %s\nFormat:   (%d,%x).";
  // Whether the image file holds 8-bit grey pixels; format receives the file's own pixel
  // format. The vision layer reads any file as grey, so the file itself is asked.
  static bool IsGreyImageFile(const QString& path, int& format);
  // The refusal of an image file that is not 8-bit grey ("Invalid image format (%d,%x).",
  // with the file's own format), or empty.
  static QString GreyFormatRefusal(const QString& path);
  // The image (one reference, taken over) becomes the camera's current image with the
  // camera's orientation: the tools lose their results, the image counter advances
  // (9999 is followed by 1) and the tools decode it (with a job index of 0 or more).
  static void TakeNewImage(CCamera& camera, int jobIndex, CCameraImage* image);
  // The camera-information lines of one list of cameras.
  static QStringList CameraInfoLines(const std::vector<CCamera*>& cameras, bool jobCameras,
                                     const CExternalCameraDefaults& external);
  // The result text after resetting every camera.
  static QString ResetCountText(int count);
  // Sends the reset request to the USB camera at the path; false (with an error box)
  // when it could not be opened or the request failed.
  static bool ResetUsbDevice(const QString& devicePath);

  // The window of the bar detector test (null before the first "Dbg1").
  static RheDlgBlobDebug* GetBlobDebugWindow();
  static void DestroyBlobDebugWindow();
  // The folder the image pickers start in (kept for the program's life).
  static QString GetLastImageFolder();

  QCheckBox* GetBox(int id) const;
  QPushButton* GetButton(int id) const;
  QString GetClientsText() const;
  QString GetServerText() const;
  bool IsLedOn() const;

 private:
  // The selected camera and its current image; null, with the operator told why, when
  // there is no camera selected or it has no image.
  CCameraImage* SelectedCameraImage(CCamera*& camera);
  QStringList PickImageFiles();
  static QString ImagesFolder();

  IDebugDialogHost& m_host;
  QCheckBox* m_timestampLog;
  QCheckBox* m_toFile;
  QCheckBox* m_enable;
  QCheckBox* m_toLog;
  QCheckBox* m_images;
  QCheckBox* m_decodes;
  QCheckBox* m_showSlotAttributes;
  QCheckBox* m_saveImages;
  LumLEDWnd* m_led;
  QLabel* m_serverText;
  QLabel* m_clientsText;
  QLabel* m_appFolder;
  std::vector<std::pair<int, QPushButton*>> m_buttons;
};
