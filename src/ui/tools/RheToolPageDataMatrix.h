#pragma once
// The Data Matrix page of the tool sheet: besides the name and decode time-out, the
// matrix size, the light-on-dark choice (calculated, or fixed as dark on light or light on
// dark), the threshold the reader uses (shown as text; its own dialog changes it), grading
// and the log, outline and threshold-image switches.
//
// The camera panel fills the page's values from the tool (LoadFromTool); the page never
// writes into the tool: its Apply hands it to the view's ApplyDataMatrixPage, which copies
// the values under the application lock.
#include <QStringList>

#include "ToolPage.h"

class CDataMatrixTool;
class KovCameraView;
class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QRadioButton;

class RheToolPageDataMatrix : public CToolPage {
  Q_OBJECT
 public:
  static constexpr int kTemplateId = 136;

  RheToolPageDataMatrix(KovCameraView* view, CTool& tool, QWidget* parent = nullptr);

  // The matrix size list in index order ("Automatic", "10 x 10" ... "16 x 48"): the
  // index is the tool's size value.
  static const QStringList& MatrixSizes();
  // The threshold's text: "Adaptive Global" for kind 1, "Adaptive Local" for kind 2, else
  // "Fixed: <value>" (the Data Matrix and linear pages share it).
  static QString ThresholdText(int kind, int value);

  // The tool's values into the page's (the fixed length belongs to the sheet).
  void LoadFromTool(const CDataMatrixTool& tool);
  // The threshold dialog wrote the threshold kind and value into the page: the text shows
  // them, and with apply the page is applied at once.
  void OnThresholdChanged(bool apply);
  // "Threshold ...": saves the page's data, then opens the threshold dialog on the selected
  // camera's current image (a message instead when the camera has none).
  void OnThreshold();

  // The page's values.
  int m_size = 0;
  int m_autoLightDark = 0;
  int m_lightOnDark = 0;  // radio index: 0 dark on light, 1 light on dark
  int m_thresholdType = 0;
  int m_threshold = 0;
  int m_calcGrade = 0;
  int m_logReads = 0;
  int m_outlineRead = 0;
  int m_thresholdImage = 0;

  QComboBox* SizeList() const { return m_sizeList; }
  QCheckBox* AutoLightDarkBox() const { return m_autoBox; }
  QRadioButton* DarkOnLightRadio() const { return m_darkOnLight; }
  QRadioButton* LightOnDarkRadio() const { return m_lightOnDarkRadio; }
  QLabel* ThresholdLabel() const { return m_thresholdText; }
  QPushButton* ThresholdButton() const { return m_thresholdButton; }
  QCheckBox* CalcGradeBox() const { return m_gradeBox; }
  QCheckBox* LogReadsBox() const { return m_logBox; }
  QCheckBox* OutlineBox() const { return m_outlineBox; }
  QCheckBox* ThresholdImageBox() const { return m_imageBox; }

  bool OnApply() override;

 protected:
  bool OnInitDialog() override;
  bool DoDataExchange(bool save) override;

 private:
  // The two radio buttons only while the light on dark is not calculated.
  void EnableLightDark();
  void ShowThreshold();

  KovCameraView* m_view;
  QComboBox* m_sizeList;
  QCheckBox* m_autoBox;
  QRadioButton* m_darkOnLight;
  QRadioButton* m_lightOnDarkRadio;
  QLabel* m_thresholdText;
  QPushButton* m_thresholdButton;
  QCheckBox* m_gradeBox;
  QCheckBox* m_logBox;
  QCheckBox* m_outlineBox;
  QCheckBox* m_imageBox;
};
