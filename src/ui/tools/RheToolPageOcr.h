#pragma once
// The two pages of an OCR tool in the tool sheet.
//
// "OCR" (RheToolPageOcr) edits the recognition settings (minimum score, threshold through
// its own dialog, light on dark, the log, outline and image switches) and manages the
// tool's font file with the shared font group (OcrFontGroup.h). It takes an OCR engine
// from the process's pool when it is first shown and gives it back when it goes; the
// modeless training dialog ("Train / Decode...") reads and trains with that engine and
// decodes again whenever a setting it uses changes here.
//
// "OCR (more)" (RheToolPageOcrMore), the sheet's extra page, edits the character size
// filter: sizes derived from the font, or fixed minimum and maximum sizes.
//
// The camera panel fills both pages from the tool (LoadFromTool); the view's ApplyOcrPage
// writes both back when the OCR page is applied.
#include <QPointer>
#include <QSize>

#include "ToolPage.h"

class CCamera;
class COcrFontGroup;
class COcrTool;
class CProOcrBinary;
class CPropertySpinEdit;
class IToolPageHost;
class QCheckBox;
class QLabel;
class QPushButton;
class QRadioButton;
class RheDlgOcrTrainDecode;
class RheToolPageOcrMore;

class RheToolPageOcr : public CToolPage {
  Q_OBJECT
 public:
  static constexpr int kTemplateId = 142;
  static constexpr int kMinScoreId = 1204;
  static constexpr int kScoreMin = 0;
  static constexpr int kScoreMax = 100;

  RheToolPageOcr(IToolPageHost* view, CTool& tool, QWidget* parent = nullptr);
  ~RheToolPageOcr() override;

  void LoadFromTool(const COcrTool& tool);

  // The page's values.
  int m_minScore = 50;
  int m_threshold = 128;
  int m_lightOnDark = 0;
  int m_logReads = 0;
  int m_showThreshImage = 0;
  int m_showCharImages = 0;
  int m_outlineRead = 0;
  int m_showBlobOutlines = 0;
  QString GetFontFile() const;

  // The page's engine (null before the page was shown, or when the pool had none free).
  CProOcrBinary* GetEngine() const { return m_engine; }
  IToolPageHost* GetView() const { return m_view; }
  // The sheet's OCR (more) page and fixed-length value (0 without a sheet).
  RheToolPageOcrMore* GetMorePage() const;
  int GetFixedLength() const;
  RheDlgOcrTrainDecode* GetTrainDialog() const;
  void ClearTrainDialog();

  // The threshold dialog wrote the threshold: its text shows it, the training dialog
  // decodes again and, with apply, the page applies at once.
  void OnThresholdChanged(bool apply);
  // The training dialog, when open, decodes again.
  void RefreshTrainDecode();
  // A training wrote the font file: the grid is filled again and every OCR tool using
  // the file is refreshed.
  void OnFontTrained();

  // Commands.
  void OnThreshold();
  void OnTrainDecode();

  bool OnApply() override;

  // The threshold's text from the caption format.
  QString ThresholdText() const;

  COcrFontGroup* FontGroup() const { return m_fonts; }
  CPropertySpinEdit* MinScoreBox() const { return m_scoreBox; }
  QLabel* ThresholdLabel() const { return m_thresholdText; }
  QCheckBox* LightOnDarkBox() const { return m_lightBox; }
  QCheckBox* LogReadsBox() const { return m_logBox; }
  QCheckBox* ThreshImageBox() const { return m_threshImageBox; }
  QCheckBox* CharImagesBox() const { return m_charImagesBox; }
  QCheckBox* OutlineReadBox() const { return m_outlineBox; }
  QCheckBox* OutlineBlobsBox() const { return m_blobBox; }
  QPushButton* ThresholdButton() const { return m_thresholdButton; }
  QPushButton* TrainDecodeButton() const { return m_trainButton; }

 protected:
  bool OnInitDialog() override;
  bool DoDataExchange(bool save) override;

 private:
  void OnScoreStep(int direction);

  IToolPageHost* m_view;
  CProOcrBinary* m_engine = nullptr;
  QPointer<RheDlgOcrTrainDecode> m_trainDialog;
  QString m_thresholdFormat;
  COcrFontGroup* m_fonts;
  CPropertySpinEdit* m_scoreBox;
  QLabel* m_thresholdText;
  QPushButton* m_thresholdButton;
  QCheckBox* m_lightBox;
  QCheckBox* m_logBox;
  QCheckBox* m_threshImageBox;
  QCheckBox* m_charImagesBox;
  QCheckBox* m_outlineBox;
  QCheckBox* m_blobBox;
  QPushButton* m_trainButton;
};

class RheToolPageOcrMore : public CTipPropertyPage {
  Q_OBJECT
 public:
  static constexpr int kTemplateId = 1340;
  static constexpr int kSizeMin = 1;
  static constexpr int kSizeMax = 1000;

  explicit RheToolPageOcrMore(CTool& tool, QWidget* parent = nullptr);

  void LoadFromTool(const COcrTool& tool);

  // 0 "Fixed length calculate", 1 "Minimum / Maximum".
  int m_method = 0;
  int m_minWidth = 0;
  int m_maxWidth = 0;
  int m_minHeight = 0;
  int m_maxHeight = 0;

  // The sizes from the smallest and largest glyph: the smallest less 3 (at least 1), the
  // largest plus 3.
  static void SizesFromGlyphs(const QSize& smallest, const QSize& largest, QSize& minimum, QSize& maximum);
  // "Set from OCR font": from the glyphs of the font in the OCR page's engine.
  void OnSetFromFont();
  bool OnApply() override;

  QRadioButton* CalculateRadio() const { return m_calculate; }
  QRadioButton* MinMaxRadio() const { return m_minMax; }
  CPropertySpinEdit* SizeBox(int i) const { return m_boxes[i]; }
  QPushButton* SetFromFontButton() const { return m_setFromFont; }

 protected:
  bool OnInitDialog() override;
  bool DoDataExchange(bool save) override;

 private:
  void EnableSizes();
  QRadioButton* m_calculate;
  QRadioButton* m_minMax;
  CPropertySpinEdit* m_boxes[4];
  QLabel* m_labels[4];
  QPushButton* m_setFromFont;
};
