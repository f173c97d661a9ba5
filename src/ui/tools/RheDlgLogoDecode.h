#pragma once
// "Logo Decode": reads the selected camera's current image with the logo page's recogniser
// and font, exactly as the page's settings stand, lists every recognised logo with its
// score and frames each on the image: in the pass colour when its score reaches the
// page's minimum score, else in the fail colour. The logo selected in the grid blinks
// (timer 1000, every 500 ms) two pixels wide in RGB(255, 51, 204).
//
// The dialog is modeless and belongs to the logo page, which builds it, reads it again
// whenever a setting or the font changes (Decode), and raises it instead of building a
// second one. It deletes itself when closed; the page's pointer to it clears with it.
//
// RecolourResults is the frame colouring on its own, for every dialog that lists
// recognised items over an image window the same way.
#include <QColor>
#include <QFont>
#include <QString>
#include <QTimer>
#include <vector>

#include "ImageToolDialog.h"
#include "ToolImageWnd.h"
#include "inspection/ToolGeometry.h"

class CCameraImage;
class CSftTree;
class QLabel;
class QLineEdit;
class QPushButton;
class RheToolPageLogo;

// One recognised logo.
struct CLogoResult {
  int string = 0;     // the recogniser's string and character index
  int character = 0;
  CRect rect;         // image coordinates
  QString label;      // the font's label of the entry recognised
  double score = 0;
  int overlay = -1;   // the position of its frame in the image window's overlay list
};

class RheDlgLogoDecode : public CImageToolDialog {
  Q_OBJECT
 public:
  static constexpr int kTemplateId = 1335;
  static constexpr int kResultsGridId = 1000;
  static constexpr int kResultsPlaceholderId = 1105;
  static constexpr int kResultTextId = 1365;
  static constexpr int kDecodeAgainId = 1082;
  static constexpr int kNewImageId = 1083;
  static constexpr int kTimeTextId = 1084;
  static constexpr int kBlinkTimerId = 1000;
  static constexpr int kBlinkPeriodMs = 500;
  // String part 0: the reading time's format; part 0 of the other: no image for "New Image".
  static constexpr int kTimeFormatString = 40099;
  static constexpr int kNoImageString = 40128;
  static inline const QColor kPassColour{0, 204, 0};
  static inline const QColor kFailColour{255, 0, 0};
  static inline const QColor kSelectedColour{255, 51, 204};

  // The page is the parent; the search rectangle is the page's tool's as its camera
  // places it.
  explicit RheDlgLogoDecode(RheToolPageLogo* page);
  ~RheDlgLogoDecode() override;

  // The image window takes the image (its own reference; may be null), then Decode.
  void SetImageAndDecode(CCameraImage* image);
  // The page's data saved (nothing happens when a check fails), the image read with the
  // page's recogniser and font, frames and grid rows made, row 0 selected.
  void Decode();
  // "New Image": the selected camera's current image read, or the message that there is
  // none.
  void OnNewImage();
  // The grid's selection changed.
  void OnSelectionChanged();
  // The dialog's timers: kBlinkTimerId toggles the blink and colours the frames again.
  // Tests call it to step the blink without waiting.
  void OnTimer(int id);

  // Every result's frame: the selected one while blink is on shown in kSelectedColour two
  // pixels wide; every other (and the selected one while blink is off) one pixel wide in
  // the pass colour when minScore <= its score, else the fail colour. Repaints the window.
  static void RecolourResults(CToolImageWnd& window, const std::vector<CLogoResult>& results, int selected,
                              bool blink, double minScore);
  // The colour of a score against the minimum.
  static QColor ScoreColour(double score, double minScore) { return minScore <= score ? kPassColour : kFailColour; }
  void RecolourResults();

  const std::vector<CLogoResult>& GetResults() const { return m_results; }
  int GetSelected() const { return m_selected; }
  bool GetBlink() const { return m_blink; }
  const COptionalRect& GetSearchRect() const { return m_searchRect; }
  CSftTree* GetGrid() const { return m_grid; }
  QLineEdit* GetTimeText() const { return m_timeText; }
  QPushButton* GetDecodeAgainButton() const { return m_decodeAgain; }
  QPushButton* GetNewImageButton() const { return m_newImage; }
  bool IsBlinkTimerRunning() const { return m_timer.isActive(); }
  QString DescribeImage() const override;

 protected:
  bool OnInitControls() override;
  // Enter does not close the dialog; Escape and the close box do.
  void accept() override {}
  void reject() override;

 private:
  // The page's tool's search rectangle, taken again.
  void ReadSearchRect();

  RheToolPageLogo* m_page;
  std::vector<CLogoResult> m_results;
  QFont m_gridFont;
  int m_selected = 0;
  bool m_blink = false;
  COptionalRect m_searchRect;
  CSftTree* m_grid = nullptr;
  QLabel* m_resultText = nullptr;
  QLineEdit* m_timeText = nullptr;
  QPushButton* m_decodeAgain = nullptr;
  QPushButton* m_newImage = nullptr;
  QTimer m_timer;
};
