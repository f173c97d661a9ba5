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
// One evaluation reads the nine limits once, from the boxes as they stand (as the fixed
// threshold is read), and both the blob engine and the line grouper use that one set.
//
// The image window holds a reference of its own to the image for as long as it shows it;
// the caller keeps (and gives back) the one it holds, as with the other threshold dialogs.
#include <QColor>
#include <QPointer>
#include <array>
#include <memory>

#include "RheToolPageBlob.h"
#include "ThresholdDialog.h"
#include "ToolImageWnd.h"
#include "inspection/BlobReader.h"
#include "inspection/ToolGeometry.h"

class CPropertySpinEdit;
class CProBlob;
class CSftTree;
class QLabel;
class QLineEdit;

class RheDlgBlobParameters : public CThresholdDialog {
  Q_OBJECT
 public:
  static constexpr int kTemplateId = 1333;
  static constexpr int kResultTextId = 1363;
  static constexpr int kResultsGridId = 1364;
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

  // Frame colours of the line verdicts.
  static inline const QColor kValidLineColour{0, 192, 0};
  static inline const QColor kTooManyCharsColour{255, 51, 255};
  static inline const QColor kExtendedLineColour{204, 0, 255};
  static inline const QColor kExtraLineColour{255, 53, 151};
  static inline const QColor kOtherLineColour{192, 0, 0};
  // The colour of a line of the grouper by its verdict.
  static QColor LineColour(const CBlobLineGrouper::Line& line);

  // Takes over the page's threshold and limits and the search rectangle of the selected
  // tool; the image may be null.
  RheDlgBlobParameters(RheToolPageBlob* page, CCameraImage* image, QWidget* parent = nullptr);
  ~RheDlgBlobParameters() override;

  // A limit's arrow step: one step within the limit's reach, the limit read from its box,
  // the image evaluated again.
  void OnLimitSpin(int index, int direction);
  // Outside measure mode the image is evaluated again; a measured line's length goes to
  // the clipboard.
  void OnLineDrawn(const QPoint& start, const QPoint& end) override;

  const std::array<int, kLimitCount>& GetLimits() const { return m_limits; }
  const COptionalRect& GetSearchRect() const { return m_searchRect; }
  const CBlobLineGrouper& GetGrouper() const { return m_grouper; }
  // The texts of the grid's rows and their colours (invalid colour: none set).
  int GetResultRowCount() const;
  QString GetResultRowText(int row) const;
  QColor GetResultRowColour(int row) const;
  QString DescribeImage() const override;

  CPropertySpinEdit* GetLimitBox(int index) const { return m_limitBoxes[size_t(index)]; }
  QLabel* GetResultText() const { return m_resultText; }
  CSftTree* GetResultsGrid() const { return m_grid; }

 protected:
  bool OnInitControls() override;
  CThresholdReading RunThreshold(const CProImage& image, int kind, int value) override;
  void LoadFromPage() override;
  void WriteToPage(int kind, int value, bool applyNow) override;
  void AddControls() override;
  bool ExchangeExtra(bool save) override;
  int EvaluationValue() const override;
  void OnEvaluated(bool hasImage) override;
  void OnImageTaken() override { ReadSearchRect(); }

 private:
  // The selected tool's search rectangle as its camera places it.
  void ReadSearchRect();
  // The nine limits as the boxes hold them now (a box without a number reads 0).
  std::array<int, kLimitCount> BoxLimits() const;
  void AddRow(const QString& text, const QColor& colour);
  void AddFrame(const CRect& rect, const QColor& colour);

  RheToolPageBlob* m_page;
  std::array<int, kLimitCount> m_limits{};
  // The limits the last evaluation read (engine and grouper alike).
  std::array<int, kLimitCount> m_evaluated{};
  QString m_resultFormat;
  COptionalRect m_searchRect;
  std::unique_ptr<CProBlob> m_engine;
  bool m_engineRan = false;
  CBlobLineGrouper m_grouper;
  int m_blobCount = 0;

  std::array<CPropertySpinEdit*, kLimitCount> m_limitBoxes{};
  QLabel* m_resultText = nullptr;
  CSftTree* m_grid = nullptr;
  QPointer<QLineEdit> m_clipboardEdit;
};
