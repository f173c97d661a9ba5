#pragma once
// "Blob Parameters": tunes a blob tool on the tool's current camera image. The dialog
// thresholds the image the way the blob tool does, finds the blobs within the size limits
// and groups them into text lines with the tool's line grouper, on every change. Each
// blob and line is framed in the colour of its verdict, a small grid lists the verdicts
// that occurred, and the result text says whether the tool would pass.
//
// The dialog works on the fields of the blob page that opened it, never on the tool:
// "*Apply Now*" writes the threshold and the nine limits into the page and has the page
// push them into the tool at once; OK writes them into the page only, where the property
// sheet's OK or Apply carries them into the tool. Cancel keeps whatever Apply wrote.
//
// The image reference handed to the constructor belongs to the dialog: the image window
// keeps its own and the one given is released.
#include <QColor>
#include <QPointer>
#include <array>

#include "GraphThreshold.h"
#include "ImageToolDialog.h"
#include "ToolImageWnd.h"
#include "RheToolPageBlob.h"
#include "inspection/BlobReader.h"
#include "inspection/ToolGeometry.h"

class CPropertySpinEdit;
class CSftTree;
class QLabel;
class QLineEdit;
class QRadioButton;

class RheDlgBlobParameters : public CImageToolDialog {
  Q_OBJECT
 public:
  static constexpr int kTemplateId = 1333;
  // Control ids.
  enum : int {
    IDC_ADAPTIVE_GLOBAL = 1057,
    IDC_ADAPTIVE_LOCAL = 1058,
    IDC_FIXED = 1059,
    IDC_VALUE = 1048,
    IDC_VALUE_SPIN = 1049,
    IDC_NEW_IMAGE = 1083,
    IDC_APPLY_NOW = 1021,
    IDC_RESULT = 1363,
    IDC_RESULTS_GRID = 1364,
  };
  static constexpr int kLimitCount = RheToolPageBlob::LIMIT_COUNT;

  // One limit: its box and spin, its caption, the spin control's range and what one
  // arrow step may reach.
  struct LimitControl {
    int boxId;
    int spinId;
    const char* caption;
    int spinLow, spinHigh;
    int clampLow, clampHigh;
  };
  static const std::array<LimitControl, kLimitCount>& Limits();

  // Frame colours.
  static inline const QColor kLineColour{255, 0, 255};
  static inline const QColor kSearchFrameColour{0, 0, 192};
  static inline const QColor kValidLineColour{0, 192, 0};
  static inline const QColor kTooManyCharsColour{255, 51, 255};
  static inline const QColor kExtendedLineColour{204, 0, 255};
  static inline const QColor kExtraLineColour{255, 53, 151};
  static inline const QColor kOtherLineColour{192, 0, 0};
  // The colour of a line of the grouper by its verdict.
  static QColor LineColour(const CBlobLineGrouper::Line& line);

  // Takes over the page's threshold and limits and the search rectangle of the selected
  // tool; owns the image reference given (may be null).
  RheDlgBlobParameters(RheToolPageBlob* page, CCameraImage* image, QWidget* parent = nullptr);
  ~RheDlgBlobParameters() override;

  // Runs the threshold and the line grouping on the image and shows the verdicts.
  void Evaluate();
  // Data exchange, then the page gets the threshold and the limits; with applyNow the
  // page pushes them into the tool. False when a box refuses its text.
  bool Apply(bool applyNow);
  // The value box as a signed integer limited to 0-255.
  int GetThresholdValue() const;
  // 1 adaptive global, 2 adaptive local, 0 fixed.
  int GetThresholdKind() const;

  // Handlers (public so tests reach them as the controls do).
  void OnKind();
  void OnLimitSpin(int index, int direction);
  void OnValueSpin(int direction);
  void OnNewImage();
  void OnApplyNow() { Apply(true); }
  void OnLineDrawn(const QPoint& start, const QPoint& end) override;
  void OnGraphThreshold(int value) override;

  const std::array<int, kLimitCount>& GetLimits() const { return m_limits; }
  const CGraphThreshold& GetGraphThreshold() const { return m_graphThreshold; }
  const COptionalRect& GetSearchRect() const { return m_searchRect; }
  const CBlobLineGrouper& GetGrouper() const { return m_grouper; }
  // The texts of the grid's rows and their colours (invalid colour: none set).
  int GetResultRowCount() const;
  QString GetResultRowText(int row) const;
  QColor GetResultRowColour(int row) const;
  QString DescribeImage() const override;

  CPropertySpinEdit* GetLimitBox(int index) const { return m_limitBoxes[size_t(index)]; }
  CPropertySpinEdit* GetValueBox() const { return m_valueBox; }
  QRadioButton* GetKindRadio(int kind) const;
  QLabel* GetResultText() const { return m_resultText; }
  CSftTree* GetResultsGrid() const { return m_grid; }
  QPushButton* GetOkButton() const { return m_ok; }
  QPushButton* GetApplyNowButton() const { return m_applyNow; }
  QPushButton* GetCancelButton() const { return m_cancel; }
  QPushButton* GetNewImageButton() const { return m_newImage; }

 protected:
  bool OnInitControls() override;
  bool DoDataExchange(bool save);
  void accept() override;

 private:
  void EnableValue();
  // The selected tool's search rectangle as its camera places it.
  void ReadSearchRect();
  // Applies one arrow step to a box: its text (0 when it is no number) plus the
  // direction, limited to low..high.
  static void ApplySpinDelta(CPropertySpinEdit* box, int direction, int low, int high);
  static int ReadSigned(const CPropertySpinEdit* box);
  void AddRow(const QString& text, const QColor& colour);
  void AddFrame(const CRect& rect, const QColor& colour);

  RheToolPageBlob* m_page;
  std::array<int, kLimitCount> m_limits{};
  QString m_resultFormat;
  COptionalRect m_searchRect;
  CGraphThreshold m_graphThreshold;
  CBlobLineGrouper m_grouper;
  int m_blobCount = 0;

  QRadioButton* m_global = nullptr;
  QRadioButton* m_local = nullptr;
  QRadioButton* m_fixed = nullptr;
  CPropertySpinEdit* m_valueBox = nullptr;
  std::array<CPropertySpinEdit*, kLimitCount> m_limitBoxes{};
  QLabel* m_resultText = nullptr;
  CSftTree* m_grid = nullptr;
  QPointer<QLineEdit> m_clipboardEdit;
  QPushButton* m_newImage = nullptr;
  QPushButton* m_ok = nullptr;
  QPushButton* m_applyNow = nullptr;
  QPushButton* m_cancel = nullptr;
};
