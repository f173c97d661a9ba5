#pragma once
// The set-up panel of the main dialog's Camera tab; it always shows the camera selected in
// the view.
//
//   +-----+ +Exposure µs-+ +Gain-----+ +Orientation-+ +Trigger----+ +Decode-+       +------+
//   |  2  | | 1000   [^v]| | 10  [^v]| | 0 deg.   v | | o External| | o On  |       | 1,234|
//   +-----+ +------------+ +---------+ +------------+ | o Internal| | o Off |       +------+
//   +------------------------------------------------------------------------------------+
//   |  camera image window (zoom, scroll bars, tools' rectangles and results)             |
//   +------------------------------------------------------------------------------------+
//   +-histogram-+ +-- tools: Name | Tool | Pass/Fail | Result ...-+ [Set search rectangle]
//   | intensity | |                                                 | [Set relative search rectangle]
//   |           | |                                                 | [Delete search rectangle]
//   +-----------+ +-------------------------------------------------+
//
// The camera number's tooltip tells the camera's kind and state. Exposure and gain are
// typed and confirmed with Enter (a value outside the camera kind's range is refused with
// a warning) or stepped with their arrows; both are usable for USB and network area-scan
// cameras only. Orientation, trigger and decode are usable for every kind but an external
// reader. Decode and orientation changes are made under the application lock, since the
// image dispatcher and the inspection workers read the cameras' tools.
//
// The intensity histogram (HistogramWnd.h) shows the grey values of the current image; the
// "Intensity Histogram" command hides and shows it. Its "Full window" command opens the
// floating histogram dialog (RheDlgIntensityHistogram.h), which the panel holds while it is
// open and refreshes together with its own histogram.
//
// The tools grid lists the camera's tools with their last results and pass/fail counts; a
// tool picked in the grid or in the image is drawn in the selected colour. "Set search
// rectangle" arms the drawing of the selected tool's search rectangle in the image window
// (the button again disarms it); "Set relative search rectangle" does so for a rectangle
// that follows another tool's read position (the tool selected when it is pressed is
// proposed as the anchor); "Delete search rectangle" removes it.
#include <QPointer>
#include <QWidget>
#include <array>
#include <memory>

#include "CameraImageWnd.h"
#include "HistogramWnd.h"
#include "ui/framework/SftTreeTypes.h"

class CCamera;
class CHistogramWnd;
class CSftTree;
class CTool;
class IToolPageHost;
class QButtonGroup;
class QMenu;
class SefMenu;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QToolButton;

// What the panel needs of the main dialog and the application.
class ICameraPanelHost {
 public:
  virtual ~ICameraPanelHost() = default;
  virtual CCamera* GetSelectedCamera() const = 0;
  virtual bool IsErrorStop() const = 0;
  // The job holds unsaved changes.
  virtual void SetJobModified() = 0;
  // The job's readiness to run is to be computed again.
  virtual void UpdateRunState() = 0;
  // The selected camera's thumbnail and this panel show it again.
  virtual void RefreshSelectedCamera() = 0;
  // A camera was turned: the thumbnails are laid out again.
  virtual void OnCameraTurned() = 0;
  // The view the tool sheet's pages apply through (null: no sheet opens).
  virtual IToolPageHost* GetToolPageHost() const { return nullptr; }
  // A name no tool of the job has: the base followed by 1, 2, 3 ...
  virtual QString MakeUniqueToolName(const QString& base);
};

class CCameraPanelDlg : public QWidget, public ICameraImageOwner, public IHistogramHost {
  Q_OBJECT
 public:
  // Exposure and gain limits of a camera kind (-1: no camera).
  struct Ranges {
    int exposureMin, exposureMax, gainMin, gainMax;
  };
  static Ranges RangesOfKind(int kind);
  // The grid's six texts of a tool's row and whether its Pass/Fail cell is coloured
  // (passed: white on green; failed: white on red).
  struct RowTexts {
    std::array<QString, 6> texts;
    bool hasResult = false;
    bool passed = false;
  };
  static RowTexts ToolRowTexts(const CTool& tool);

  explicit CCameraPanelDlg(ICameraPanelHost* host, QWidget* parent = nullptr);
  ~CCameraPanelDlg() override;

  CCameraImageWnd* GetImageWnd() const { return m_imageWnd; }
  CSftTree* GetToolsGrid() const { return m_grid; }
  CHistogramWnd* GetHistogramWnd() const { return m_histogram; }
  // Shows or hides the intensity graph (the "Intensity Histogram" command); the choice is
  // kept in the system configuration.
  void ToggleIntensityGraph();
  bool IsIntensityGraphShown() const;

  // IHistogramHost: the floating histogram dialog.
  RheDlgIntensityHistogram* GetHistogramDialog() const override;
  void ToggleHistogramDialog() override;
  void RefreshHistograms(bool recalculate) override;

  // Shows the selected camera again; with full the exposure, gain, orientation and the
  // arrows' ranges are read from the camera too.
  void RefreshCamera(bool full);
  // The camera's image count (modulo 10000) when it is the selected camera, and its image
  // drawn again.
  void ShowImageNumber(const CCamera* camera = nullptr);
  void RedrawImageWindows();
  // The camera-number label's tooltip for the selected camera.
  QString CameraStatusText() const;

  // ICameraImageOwner
  CCamera* GetSelectedCamera() const override;
  CTool* GetSelectedTool() const override;
  void SelectTool(CTool* tool) override;
  CSearchRectDrawing& GetDrawing() override { return m_drawing; }
  const CSearchRectDrawing& GetDrawing() const override { return m_drawing; }
  bool IsErrorStop() const override;
  void OnRectangleDrawn(bool stored) override;

  // Controls (tests and assistive technology reach them by their names too).
  QLineEdit* GetExposureEdit() const { return m_exposure; }
  QLineEdit* GetGainEdit() const { return m_gain; }
  QComboBox* GetOrientationList() const { return m_orientation; }
  QPushButton* GetSetRectButton() const { return m_setRect; }
  QPushButton* GetSetRelativeRectButton() const { return m_setRelRect; }
  QPushButton* GetDeleteRectButton() const { return m_deleteRect; }
  QLabel* GetCameraNumberLabel() const { return m_cameraNumber; }
  QLabel* GetImageNumberLabel() const { return m_imageNumber; }

  // The handlers of the controls.
  // Enter in the exposure or gain edit: checks the value against the camera's range.
  void OnExposureEntered() { EnterNumber(Exposure()); }
  void OnGainEntered() { EnterNumber(Gain()); }
  // An arrow: the edit's value limited to the range, plus or minus 1, limited again.
  void StepExposure(int delta) { StepNumber(Exposure(), delta); }
  void StepGain(int delta) { StepNumber(Gain(), delta); }
  void OnTriggerChosen();
  void OnDecodeChosen();
  void OnOrientationChosen(int index);
  void OnSetSearchRect();
  // Arms the drawing of a relative rectangle (or disarms it); refused without a camera or
  // with fewer than two tools.
  void OnSetRelativeSearchRect();
  void OnDeleteSearchRect();

  // --- Tool commands ----------------------------------------------------------------------
  // "Add Tool" opens the add-tool menu (Data Matrix, Linear, OCR, OMR, Blob, Logo, OCR
  // Address); adding a tool names it with its kind's prefix and a number no tool of the
  // job has, adds it under the application lock, selects its row and opens its sheet.
  // "Tool properties" (and a double click on a tool in the grid or the image) opens the
  // selected tool's sheet; "Delete tool" deletes it after the operator agrees, taking the
  // camera's readers off its inspection queue first.
  enum AddToolItem : int { ADD_DATAMATRIX, ADD_LINEAR, ADD_OCR, ADD_OMR, ADD_BLOB, ADD_LOGO, ADD_OCRADDRESS, ADD_COUNT };
  // The tool kind and the name prefix of an add-tool menu item.
  static int KindOfAddItem(int item);
  static QString PrefixOfKind(int kind);
  // Whether the tool's kind has a property sheet in this program.
  static bool HasToolSheet(int kind);
  // Whether the add-tool item can be chosen now (a camera is selected and is not an
  // external reader, and the kind's tool can be set up).
  bool IsAddItemEnabled(int item) const;
  QToolButton* GetAddToolButton() const { return m_addTool; }
  QPushButton* GetToolPropertiesButton() const { return m_toolProperties; }
  QPushButton* GetDeleteToolButton() const { return m_deleteTool; }
  // The hidden button "Button1", a debugging aid: the selected camera's current image is
  // saved as Zentrova.bmp in the program folder (nothing when there is none).
  QPushButton* GetSaveImageButton() const { return m_saveImage; }
  void OnSaveImage();
  // The add-tool menu (the button's drop-down) with its items' states brought up to date;
  // it is updated so each time it opens.
  QMenu* PrepareAddToolMenu();
  // The item's command; the new tool, or null when none was added. With openSheet false
  // the sheet is not opened (tests).
  CTool* AddTool(int item, bool openSheet = true);
  void OnToolProperties();
  void OnDeleteTool();
  // Opens the tool's property sheet modally (a tool of the selected camera only).
  void EditTool(CTool* tool) override;

 private:
  static CSftItemRecord* RowCallback(void* owner, int columnCount, int item, CSftItemRecord** record);
  CSftItemRecord* SupplyRow(int columnCount, int row);
  void OnGridNotify(int code);
  // Enables and checks the search-rectangle buttons as the selection and drawing state
  // allow.
  void UpdateButtons();
  // Exposure or gain: its edit, the camera kind's range, its name in the warning and the
  // camera's setter.
  struct NumberSetting {
    QLineEdit* edit;
    int low, high;
    const char* what;
    void (CCamera::*set)(int);
  };
  NumberSetting Exposure();
  NumberSetting Gain();
  void EnterNumber(const NumberSetting& setting);
  void StepNumber(const NumberSetting& setting, int delta);

  ICameraPanelHost* m_host;
  CSearchRectDrawing m_drawing;
  CCameraImageWnd* m_imageWnd;
  QLabel* m_cameraNumber;
  QLabel* m_imageNumber;
  QLineEdit* m_exposure;
  QLineEdit* m_gain;
  std::array<QToolButton*, 4> m_arrows{};  // exposure up, down; gain up, down
  QComboBox* m_orientation;
  QRadioButton* m_external;
  QRadioButton* m_internal;
  QRadioButton* m_decodeOn;
  QRadioButton* m_decodeOff;
  CSftTree* m_grid;
  CHistogramWnd* m_histogram;
  // The floating histogram dialog while it is open (it deletes itself when closed).
  QPointer<RheDlgIntensityHistogram> m_histogramDlg;
  QPushButton* m_setRect;
  QPushButton* m_setRelRect;
  QPushButton* m_deleteRect;
  QPushButton* m_saveImage;
  QToolButton* m_addTool;
  QPushButton* m_toolProperties;
  QPushButton* m_deleteTool;
  std::unique_ptr<SefMenu> m_addToolMenu;
  Ranges m_ranges{20, 2000, 1, 49};
  // The row handed to the grid, reused for every row.
  std::array<QString, 6> m_rowTexts;
  std::array<CSftCellAttr, 6> m_rowCells;
  CSftItemRecord m_rowRecord;
};
