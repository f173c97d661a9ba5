#pragma once
// The linear bar code page of the tool sheet: the bar code type, whether the code carries
// a check character, the light-on-dark choice, the threshold (shown as text; its own
// dialog changes it, with the adaptive threshold's block counts) and the log, outline and
// threshold-image switches.
//
// The type list is not in the order of the stored type values: types 0 to 3 sit at their
// own index, "Code 93" (type 15) at index 4, and types 4 to 14 one further down.
// "Checksum character" applies to Code 39, Interleaved 2 of 5 and Code 93 only; for the
// other types it is greyed but keeps (and saves) its state.
//
// The camera panel fills the page's values from the tool (LoadFromTool); the page's
// Apply hands it to the view's ApplyLinearBarCodePage, which writes them into the tool.
#include <QStringList>

#include "ToolPage.h"

class CLinearTool;
class KovCameraView;
class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QRadioButton;

class RheToolPageLinearBarCode : public CToolPage {
  Q_OBJECT
 public:
  static constexpr int kTemplateId = 172;
  static constexpr int kTypeCount = 16;

  RheToolPageLinearBarCode(KovCameraView* view, CTool& tool, QWidget* parent = nullptr);

  // The type list's texts in list order.
  static const QStringList& TypeNames();
  // A stored bar code type to its list index and back; values outside 0..15 give -1.
  static int IndexOfType(int type);
  static int TypeOfIndex(int index);
  // Whether "Checksum character" applies to the type at the list index.
  static bool CheckSumApplies(int index);

  void LoadFromTool(const CLinearTool& tool);
  // The threshold dialog wrote the threshold kind, value and block counts into the page.
  void OnThresholdChanged(bool apply);
  // "Threshold ...": saves the page's data, then opens the threshold dialog on the selected
  // camera's current image (a message instead when the camera has none).
  void OnThreshold();

  // The page's values.
  int m_typeIndex = 0;
  int m_checkSum = 0;
  int m_autoLightDark = 0;
  int m_lightOnDark = 0;  // radio index: 0 dark on light, 1 light on dark
  int m_thresholdType = 0;
  int m_threshBlockHorz = 8;
  int m_threshBlockVert = 8;
  int m_threshold = 0;
  int m_logReads = 0;
  int m_outlineRead = 0;
  int m_thresholdImage = 0;

  QComboBox* TypeList() const { return m_typeList; }
  QCheckBox* CheckSumBox() const { return m_checkSumBox; }
  QCheckBox* AutoLightDarkBox() const { return m_autoBox; }
  QRadioButton* DarkOnLightRadio() const { return m_darkOnLight; }
  QRadioButton* LightOnDarkRadio() const { return m_lightOnDarkRadio; }
  QLabel* ThresholdLabel() const { return m_thresholdText; }
  QPushButton* ThresholdButton() const { return m_thresholdButton; }
  QCheckBox* LogReadsBox() const { return m_logBox; }
  QCheckBox* OutlineBox() const { return m_outlineBox; }
  QCheckBox* ThresholdImageBox() const { return m_imageBox; }

  bool OnApply() override;

 protected:
  bool OnInitDialog() override;
  bool DoDataExchange(bool save) override;

 private:
  void EnableLightDark();
  void EnableCheckSum();
  void ShowThreshold();

  KovCameraView* m_view;
  QComboBox* m_typeList;
  QCheckBox* m_checkSumBox;
  QCheckBox* m_autoBox;
  QRadioButton* m_darkOnLight;
  QRadioButton* m_lightOnDarkRadio;
  QLabel* m_thresholdText;
  QPushButton* m_thresholdButton;
  QCheckBox* m_logBox;
  QCheckBox* m_outlineBox;
  QCheckBox* m_imageBox;
};
