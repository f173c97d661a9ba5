#pragma once
// The view of the main window: the one receiver of every record that worker threads post.
// It publishes itself in the application when it is built and withdraws when it goes;
// records still pending then are deleted with it, unread. Decode results, external reader
// lines, images of cameras that do not decode, ping reports, network camera errors and
// geometry calibration results go to the decode-result router (DecodeResultRouter.h);
// log records go to the application log; USB probe results and camera events to the
// camera events. The view's whole client area is the main dialog (MainDlg.h) with its
// tabs, pages and camera thumbnails; the view keeps the selected camera's index.
#include <QWidget>
#include <atomic>
#include <functional>

#include "DecodeResultRouter.h"
#include "core/AppCore.h"
#include "ui/camera/CameraPropertiesHost.h"
#include "ui/tools/ToolPageHost.h"
#include "ui/tracking/SlotDisplayHost.h"

class CLogWnd;
class CMainDlg;
class CBlobTool;
class CDataMatrixTool;
class CLinearTool;
class COmrTool;
class CLogoTool;
class CTool;
class CToolPage;
class RheToolPageBlob;
class RheToolPageDataMatrix;
class RheToolPageExternal;
class RheToolPageLinearBarCode;
class RheToolPageOmrBarCode;
class RheToolPageOcr;
class COcrTool;
class RheToolPageLogo;
class RheToolPageOcrAddress;
class COcrAddressTool;
class CZentrovaDialog;
class ICameraCommandHost;
class RheDlgAddCamera;
class RheDlgCameraProperties;
class RheDlgCameraPropertiesBase;
class RheDlgExternalCameraProperties;
class RheDlgGigECameraProperties;
class RheDlgGigELineScanCameraProperties;

// The outcome of the Run command's readiness checks: the message shown (empty: none), its
// icon (message-box flags) and the job camera index it concerns (-1: none).
struct CRunCheck {
  QString message;
  unsigned flags = 0;
  int cameraIndex = -1;
};

// The tool pages and dialogs, the camera property dialogs and the run screen's slot display
// reach the view through the host interfaces of their own folders.
class KovCameraView : public QWidget,
                      public IAppLogWindow,
                      public IDecodeResultDisplay,
                      public IToolPageHost,
                      public ICameraPropertiesHost,
                      public ISlotDisplayHost {
  Q_OBJECT
 public:
  explicit KovCameraView(QWidget* parent = nullptr);
  ~KovCameraView() override;

  // IAppLogWindow
  void AddLine(const QString& text, ZvRgb textColour, ZvRgb backColour) override;
  void FlagLogTab(int type) override;

  // IDecodeResultDisplay
  void ShowCamera(int jobIndex) override;
  int GetSelectedCameraIndex() const override { return m_selectedCamera; }
  void SetSelectedCameraIndex(int index) { m_selectedCamera = index; }
  // The job camera at the selected index; null when none is selected.
  CCamera* GetSelectedCamera() const override;

  void SetMachineIdLabel(const QString& text);
  int LogLineCount() const;
  CLogWnd* GetLogWnd() const;
  CMainDlg* GetMainDlg() const { return m_mainDlg; }
  CZentrovaDialog* GetRunScreen() const { return m_runScreen; }

  // After a job was opened or a new one begun: the first camera becomes the selected one
  // (none without cameras) and the thumbnails are made anew.
  void OnInitialUpdate();
  // The camera's image, state or results changed: its thumbnail is drawn again.
  void RefreshCamera(int jobIndex);
  void RefreshSelectedCamera();

  // --- Camera commands ---------------------------------------------------------------------
  // The application side of the camera commands (null: the commands do nothing).
  void SetCommandHost(ICameraCommandHost* host) { m_commandHost = host; }
  ICameraCommandHost* GetCommandHost() const { return m_commandHost; }
  // The command host's data-file front (null without a host or a data file).
  CDataFileFront* GetDataFileFront() const override;
  // Camera/Add Camera...: the Add Camera dialog, modally; previews go to it while it runs.
  void OnAddCamera();
  RheDlgAddCamera* GetAddCameraDialog() const { return m_addCameraDlg; }
  // The dialog's Assign: its camera (or a new one without a device) joins the job with
  // the dialog's number and slot, in number order, and becomes the selected camera.
  bool AddChosenCamera(RheDlgAddCamera& dialog);
  // Camera/Remove Camera...: after the operator agrees, the selected camera leaves the job.
  void OnRemoveCamera();
  // Camera/Run: the readiness checks; the first failing one is shown and its camera
  // selected.
  void OnRun();
  // The checks of Run without their message box (the steps that prepare a camera are made
  // as the checks pass it).
  static CRunCheck CheckRun(ICameraCommandHost& host, bool loadingGeoCalibration);
  // Where a camera with the number goes in a job with these (ascending) numbers: before
  // the first higher number.
  static int InsertPosition(const std::vector<int>& numbers, int number);
  // The selected index after a camera was removed and `remaining` are left.
  static int SelectionAfterRemove(int remaining) { return remaining > 0 ? 0 : -1; }

  // --- Camera properties ---------------------------------------------------------------------
  // Camera/Properties... (and a camera double-clicked in the run screen's slot display):
  // the property dialog of the selected camera's kind, filled from the camera, modally;
  // refused while the camera's geometry calibration is still loading.
  void OnCameraProperties();
  // The job camera with the number selected, then its properties as above.
  bool ShowCameraProperties(int cameraNumber) override;
  // The main dialog's job-modified mark.
  void MarkJobModified() override;
  // The command is offered: a camera is selected and the Camera tab shows.
  bool CanShowCameraProperties() const;
  // The dialogs filled from the camera (before they run).
  static void FillCameraProperties(RheDlgCameraProperties& dialog, CCamera& camera);
  static void FillCameraProperties(RheDlgGigECameraProperties& dialog, CCamera& camera);
  static void FillCameraProperties(RheDlgGigELineScanCameraProperties& dialog, CCamera& camera);
  static void FillCameraProperties(RheDlgExternalCameraProperties& dialog, CCamera& camera);
  // The dialogs' Apply and OK: the values written into the selected camera of the kind.
  void ApplyUsbProperties(RheDlgCameraProperties& dialog) override;
  void ApplyGigEProperties(RheDlgGigECameraProperties& dialog) override;
  void ApplyLineScanProperties(RheDlgGigELineScanCameraProperties& dialog) override;
  void ApplyExternalProperties(RheDlgExternalCameraProperties& dialog) override;
  // The light and geometry calibrations of an image camera's dialog into the camera.
  static void ApplyCalibrationSettings(RheDlgCameraPropertiesBase& dialog, CCamera& camera);

  // --- Tool page apply ---------------------------------------------------------------------
  // The kind pages of the tool sheet hand themselves here when applied: the page's values
  // go into the tool being edited under the application lock (the common fields first,
  // then the kind's, then the log and outline switches), the tool-error registry is
  // rebuilt when the match settings changed, the camera's readers are made anew (so a
  // change reaches a running line at once), and the camera's current image is decoded
  // again when "Decode on tool update" is on. The job is marked modified.
  void ApplyDataMatrixPage(RheToolPageDataMatrix& page) override;
  void ApplyLinearBarCodePage(RheToolPageLinearBarCode& page) override;
  void ApplyBlobPage(RheToolPageBlob& page) override;
  void ApplyOmrBarCodePage(RheToolPageOmrBarCode& page) override;
  void ApplyExternalPage(RheToolPageExternal& page) override;
  void ApplyOcrPage(RheToolPageOcr& page) override;
  void ApplyLogoPage(RheToolPageLogo& page) override;
  void ApplyOcrAddressPage(RheToolPageOcrAddress& page) override;
  // The selected camera shown again; its current image decoded again when "Decode on tool
  // update" is on.
  void RedecodeAfterToolUpdate();
  // The kinds' values of a page into a tool (what the apply operations copy under the lock).
  static void StoreLogoPage(const RheToolPageLogo& page, CLogoTool& tool);
  static void StoreDataMatrixPage(const RheToolPageDataMatrix& page, CDataMatrixTool& tool);
  static void StoreLinearBarCodePage(const RheToolPageLinearBarCode& page, CLinearTool& tool);
  static void StoreBlobPage(const RheToolPageBlob& page, CBlobTool& tool);
  static void StoreOmrBarCodePage(const RheToolPageOmrBarCode& page, COmrTool& tool);
  // The OCR page's values and, when the sheet has it, the OCR (more) page's size filter.
  static void StoreOcrPage(const RheToolPageOcr& page, COcrTool& tool);
  static void StoreOcrAddressPage(const RheToolPageOcrAddress& page, COcrAddressTool& tool);
  // --- Font users ------------------------------------------------------------------------
  // A font file was written: under the application lock every job camera with a tool of
  // the kind (OCR, OCR address, logo) that names the file (compared without regard to
  // case) prepares its decoding again, once; then every job camera is refreshed.
  void RefreshOcrFontUsers(const QString& fontFile) override;
  void RefreshOcrAddressFontUsers(const QString& fontFile) override;
  void RefreshLogoFontUsers(const QString& fontFile) override;
  // Whether the camera has a tool of the kind whose font file is the path.
  static bool UsesFontFile(const CCamera& camera, int toolKind, const QString& fontFile);

  // --- Counts and decoding ---------------------------------------------------------------
  // Camera/Reset Pass/Fail Counts is offered on the Camera tab for a selected camera that
  // has tools; it sets every tool's pass and fail counts of that camera to 0 and shows the
  // camera again.
  bool CanResetCounts() const;
  void OnResetCounts();
  // Camera/Decode Image is offered on the Camera and Log tabs. It refuses, in this order,
  // without a selected camera, without tools and without a current image (a warning box
  // each); otherwise the camera's current image is decoded again and its result takes the
  // road of every decode result (panel, log, outputs).
  bool CanDecodeImage() const;
  void OnDecodeImage();

  // Camera/Decode On Tool Update: the settings' DecodeOnToolUpdate flag, inverted by the
  // command.
  static bool IsDecodeOnToolUpdate();
  static void ToggleDecodeOnToolUpdate();

  // Records handled since the view was made (tests count them against those posted).
  static int HandledCount() { return s_handled.load(); }

 protected:
  bool event(QEvent* e) override;

 private:
  // The record's handler; every record is deleted by the event loop once this returns.
  void HandleRecord(int type, QEvent* e);
  // Stops the device of every job camera under the application lock (the view closes).
  void StopCameraDevices();
  // After a network camera's properties were applied: decoding prepared again and the
  // current image dropped (under the lock), the job modified, the windows redrawn.
  void AfterNetworkPropertiesApplied(CCamera& camera);

  // The common steps of the tool page apply operations; storeKind copies the kind's values.
  void RefreshFontUsers(int toolKind, const QString& fontFile);
  // lockId: the application lock's debug id of the apply.
  void ApplyToolPage(CToolPage& page, bool timing, const std::function<void(CTool&)>& storeKind, int lockId = 4);

  bool m_closing = false;
  ICameraCommandHost* m_commandHost = nullptr;
  RheDlgAddCamera* m_addCameraDlg = nullptr;
  int m_selectedCamera = -1;
  CMainDlg* m_mainDlg;
  CZentrovaDialog* m_runScreen = nullptr;
  static std::atomic<int> s_handled;
};
