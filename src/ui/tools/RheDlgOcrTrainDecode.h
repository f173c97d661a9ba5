#pragma once
// "OCR Train/Decode": reads the selected camera's image with exactly the OCR page's
// settings (and the OCR (more) page's size filter), shows every character found with its
// score, and lets the user type the true characters under the read ones ("*" or "?"
// skips a character) and train them into the page's font file. The dialog is modeless and
// belongs to the OCR page; it reads and trains with the page's engine under the OCR pool's
// lock, and the page makes it decode again whenever a setting it uses changes. It never
// changes the tool, only the font file. It deletes itself when closed.
#include <QString>
#include <vector>

#include "ImageToolDialog.h"
#include "ToolImageWnd.h"

class CCameraImage;
class COXMaskedEdit;
class CSftTree;
class CToolMatchSettings;
class QCheckBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class RheToolPageOcr;

class RheDlgOcrTrainDecode : public CImageToolDialog {
  Q_OBJECT
 public:
  static constexpr int kTemplateId = 171;
  static constexpr int kTimerId = 1000;
  static constexpr int kTimerMs = 300;
  static inline const QColor kBlobColour{35, 233, 233};
  static inline const QColor kPointedColour{255, 51, 204};

  explicit RheDlgOcrTrainDecode(RheToolPageOcr* page);
  ~RheDlgOcrTrainDecode() override;

  // Shows the image (the image window keeps its own reference) and decodes it.
  void SetImage(CCameraImage* image);
  // Reads the image with the page's settings and shows the result.
  void Decode();

  // Commands.
  void OnTrain();
  void OnNewImage();
  // The 300 ms tick: the pointed character follows the caret and blinks.
  void OnTimer(int id);

  // The train text as the engine takes it: every "*" becomes "?". Empty (refused) when its
  // length differs from the read text's.
  static bool PrepareTrainText(const QString& read, const QString& train, QString& out);
  // A character's score as the dialog judges it: outside 0 to 100 counts as 0.
  static float ClampScore(float score) { return score < 0.f || score > 100.f ? 0.f : score; }

  QLineEdit* ReadField() const { return m_readField; }
  COXMaskedEdit* TrainField() const { return m_trainField; }
  QPlainTextEdit* InformationField() const { return m_information; }
  QCheckBox* UseBlobsBox() const { return m_useBlobs; }
  CSftTree* ScoreGrid() const { return m_grid; }
  QPushButton* TrainButton() const { return m_trainButton; }
  QPushButton* DecodeAgainButton() const { return m_decodeButton; }
  QPushButton* NewImageButton() const { return m_newImageButton; }
  int GetBlobOverlayCount() const { return m_blobOverlays; }
  const std::vector<bool>& GetCharPassed() const { return m_charPassed; }
  int GetCharPosition() const { return m_charPos; }

 public slots:
  // Enter does not close the dialog.
  void accept() override {}

 protected:
  bool OnInitControls() override;
  void done(int result) override;
  void timerEvent(QTimerEvent* event) override;

 private:
  void TakeSearchRect();
  CImageOverlay* AddFrame(const CRect& rect, const QColor& colour, int width);

  RheToolPageOcr* m_page;
  CToolMatchSettings* m_matchSettings;
  COptionalRect m_searchRect;
  int m_blobOverlays = 0;
  int m_charPos = 0;
  bool m_blink = false;
  std::vector<bool> m_charPassed;
  int m_timer = 0;
  CSftTree* m_grid = nullptr;
  QLineEdit* m_readField = nullptr;
  COXMaskedEdit* m_trainField = nullptr;
  QPlainTextEdit* m_information = nullptr;
  QCheckBox* m_useBlobs = nullptr;
  QPushButton* m_trainButton = nullptr;
  QPushButton* m_decodeButton = nullptr;
  QPushButton* m_newImageButton = nullptr;
};
