#pragma once
// The shared part of the threshold dialogs: a tool's camera image with the threshold result
// laid over it, the threshold kind (adaptive global, adaptive local, fixed) and the fixed
// value, the point readouts, "Line Intensity Graph", "New Image", OK, "*Apply Now*" and
// Cancel. Every change is evaluated at once on the image. The dialog works on the fields of
// the tool page that opened it, never on the tool: "*Apply Now*" writes the page and lets
// the page push its values into the tool at once; OK writes the page only.
//
//   +--------------------------------------------------+
//   |                  image (stretches)               |
//   +--------------------------------------------------+
//   Point: [    ]  Intensity: [    ]              [100%]
//   +Threshold----------------------------------------+
//   | o Adaptive global  o Adaptive local  o Fixed [ 128 ^v]  (kind's own boxes) |
//   +--------------------------------------------------+
//   [Line Intensity Graph] [New Image]    [OK] [*Apply Now*] [Cancel]
//
// A derived dialog gives the reading (RunThreshold), moves its page's fields
// (LoadFromPage, WriteToPage) and may add boxes of its own to the threshold frame.
#include <QPointer>
#include <QString>
#include <vector>

#include "GraphThreshold.h"
#include "ImageToolDialog.h"
#include "RheDlgLineIntensityGraph.h"
#include "ToolImageWnd.h"
#include "inspection/ToolGeometry.h"

class CCameraImage;
class CPropertySpinEdit;
class CTool;
class CProBlob;
class CProImage;
class QGroupBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class RheDlgLineIntensityGraph;

// What one reading of the image gave: the threshold image (dark 0, light 255), where it
// lies in the image, and the threshold the library found for an adaptive kind.
struct CThresholdReading {
  const CProImage* thresholdImage = nullptr;  // null: no overlay
  bool hasRect = false;                       // the image covers this rectangle (framed)
  CRect rect;
  int foundValue = -1;  // -1: none found
};

class CThresholdDialog : public CImageToolDialog {
  Q_OBJECT
 public:
  // Threshold kinds as the tools store them.
  static constexpr int kKindFixed = 0;
  static constexpr int kKindAdaptiveGlobal = 1;
  static constexpr int kKindAdaptiveLocal = 2;
  // Control ids.
  static constexpr int kValueBoxId = 1048;
  static constexpr int kAdaptiveGlobalId = 1057;
  static constexpr int kAdaptiveLocalId = 1058;
  static constexpr int kFixedId = 1059;
  static constexpr int kGraphButtonId = 1214;
  static constexpr int kNewImageId = 1083;
  static constexpr int kApplyNowId = 1021;
  static constexpr int kFrameId = 1085;
  static inline const QColor kLineColour{255, 0, 255};
  static inline const QColor kRectFrameColour{0, 0, 192};

  // The image window takes its own reference to the image; the caller keeps (and gives
  // back) the one it holds. The fixed radio's caption differs between the dialogs.
  CThresholdDialog(int templateId, const QString& caption, const QString& fixedCaption, CCameraImage* image,
                   QWidget* parent = nullptr);
  ~CThresholdDialog() override;

  // The radio id of a stored kind: 1 -> 1057, 2 -> 1058, anything else -> 1059.
  static int KindRadioId(int kind);
  // The kind the radios choose.
  int GetKind() const;
  // The value box read as a signed integer (0 when it holds none), limited to 0-255.
  int GetThresholdValue() const;
  // The value box's text read the way GetDlgItemInt reads it: optional blanks and sign,
  // then digits; false when there are none.
  static bool ReadBoxInt(const QString& text, int& value);
  // One arrow step on a box: its integer (0 when none) moved by delta, limited to the range.
  static int StepValue(const QString& text, int delta, int low, int high);

  // Reads the image again with the current settings: overlay, graph record, value box.
  void Evaluate();
  // The data exchange, then the page's fields and the page told (with applyNow the page
  // pushes them into the tool); false when a box is refused.
  bool Apply(bool applyNow);

  // Handlers.
  void OnKindChosen();
  void OnNewImage();
  void OnLineIntensityGraph();
  // Moves the open graph where it hides neither this dialog's buttons nor its picture.
  void PlaceGraphDialog();
  void OnApplyNow() { Apply(true); }
  void OnLineDrawn(const QPoint& start, const QPoint& end) override;
  void OnGraphThreshold(int value) override;

  const CGraphThreshold& GetGraphThreshold() const { return m_graphThreshold; }
  RheDlgLineIntensityGraph* GetGraphDialog() const { return m_graphDialog; }
  CPropertySpinEdit* GetValueBox() const { return m_valueBox; }
  QRadioButton* GetKindRadio(int kind) const;
  QPushButton* GetGraphButton() const { return m_graphButton; }
  QPushButton* GetNewImageButton() const { return m_newImageButton; }
  QPushButton* GetOkButton() const { return m_okButton; }
  QPushButton* GetApplyNowButton() const { return m_applyNowButton; }
  QPushButton* GetCancelButton() const { return m_cancelButton; }
  QString DescribeImage() const override;

 public slots:
  // OK: with the focus in an edit box the boxes are checked and the image evaluated again,
  // and the dialog stays; otherwise Apply and close.
  void accept() override;

 protected:
  bool OnInitControls() override;

  // The reading of the kind on the image (whole image unless the reading says otherwise).
  // The returned threshold image stays valid until the next call.
  virtual CThresholdReading RunThreshold(const CProImage& image, int kind, int value) = 0;
  // The page's kind, value and the dialog's own boxes into the controls.
  virtual void LoadFromPage() = 0;
  // The kind, value and the dialog's own fields into the page, then the page told.
  virtual void WriteToPage(int kind, int value, bool applyNow) = 0;
  // Adds the dialog's own boxes (GetFrameRow) while the controls are set up, before the
  // page's values are loaded.
  virtual void AddControls() {}
  // The dialog's own boxes checked (save) or filled; false when one is refused.
  virtual bool ExchangeExtra(bool save) { return true; }
  // The value Evaluate uses; the limited box by default.
  virtual int EvaluationValue() const { return GetThresholdValue(); }
  // Whether the found value goes into the value box for adaptive local too.
  virtual bool ShowsLocalFoundValue() const { return false; }
  // After the threshold overlay: further overlays or texts of the dialog.
  virtual void OnEvaluated(bool hasImage) {}
  // New Image took an image (before Evaluate).
  virtual void OnImageTaken() {}
  // Boxes of the dialog in which OK re-evaluates instead of closing (the value box is one).
  void AddEvaluateOnEnterBox(QWidget* box) { m_enterBoxes.push_back(box); }

  // The data exchange of the value box (and the dialog's own boxes).
  bool Exchange(bool save);
  // The image's region of interest: with a search rectangle that rectangle clipped to the
  // image (true, and region is it), else the whole image (false, region is the image).
  static bool SetSearchRegion(CProImage& image, const COptionalRect& searchRect, CRect& region);
  // Runs a blob engine on the image within the search rectangle (the whole image when it
  // is off). The reading gets the region and, when the engine ran, its threshold image and
  // (adaptive global) the threshold it found; a run that failed shows no region. True when
  // the engine ran.
  static bool RunBlobEngine(CProBlob& engine, const CProImage& image, const COptionalRect& searchRect, int kind,
                            CThresholdReading& reading);
  // A box with arrows as the threshold dialogs use them, named for assistive technology.
  CPropertySpinEdit* MakeSpinBox(const QString& name, int id, int low, int high);
  // Row of the threshold frame the dialog's own boxes go into.
  QHBoxLayout* GetFrameRow() const { return m_frameRow; }
  QGroupBox* GetFrame() const { return m_frame; }

  CGraphThreshold m_graphThreshold;

 private:
  void EnableValueBox();
  QString m_fixedCaption;
  QGroupBox* m_frame = nullptr;
  QHBoxLayout* m_frameRow = nullptr;
  QRadioButton* m_globalRadio = nullptr;
  QRadioButton* m_localRadio = nullptr;
  QRadioButton* m_fixedRadio = nullptr;
  CPropertySpinEdit* m_valueBox = nullptr;
  QLabel* m_pointText = nullptr;
  QLabel* m_intensityText = nullptr;
  QPushButton* m_graphButton = nullptr;
  QPushButton* m_newImageButton = nullptr;
  QPushButton* m_okButton = nullptr;
  QPushButton* m_applyNowButton = nullptr;
  QPushButton* m_cancelButton = nullptr;
  QPointer<RheDlgLineIntensityGraph> m_graphDialog;
  std::vector<QPointer<QWidget>> m_enterBoxes;
  int m_lastFound = -1;
};
