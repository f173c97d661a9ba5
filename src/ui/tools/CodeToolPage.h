#pragma once
// The base of the code-reading pages of the tool sheet (Data Matrix, linear bar code and
// OMR). They show the same "Threshold" group (the threshold as text and "Threshold ..."
// which opens the kind's threshold dialog on the selected camera's current image) and the
// log, outline and threshold-image switches; the Data Matrix and linear pages also the
// same "Light on dark" group (calculated, or fixed as dark on light or light on dark),
// which a page without it simply does not build.
//
// A page builds its own controls and calls the Build helpers at the place where these
// controls belong in its layout and tab order; it names its view's apply operation
// (ApplyToView) and its threshold dialog (OpenThresholdDialog).
#include <QString>

#include "ToolPage.h"

class CCamera;
class CCameraImage;
class IToolPageHost;
class QCheckBox;
class QGridLayout;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;

class CCodeToolPage : public CToolPage {
  Q_OBJECT
 public:
  CCodeToolPage(IToolPageHost* view, int templateId, const QString& caption, CTool& tool,
                QWidget* parent = nullptr);

  // The threshold's text: "Adaptive Global" for kind 1, "Adaptive Local" for kind 2, else
  // "Fixed: <value>".
  static QString ThresholdText(int kind, int value);

  // The threshold dialog wrote the threshold into the page: the text shows it, and with
  // apply the page is applied at once.
  void OnThresholdChanged(bool apply);
  // "Threshold ...": saves the page's data, then opens the threshold dialog on the selected
  // camera's current image (a message instead when the camera has none).
  void OnThreshold();

  // The page's values shared by both kinds.
  int m_autoLightDark = 0;
  int m_lightOnDark = 0;  // radio index: 0 dark on light, 1 light on dark
  int m_thresholdType = 0;
  int m_threshold = 0;
  int m_logReads = 0;
  int m_outlineRead = 0;
  int m_thresholdImage = 0;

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
  // A check box whose accessible name is its caption.
  QCheckBox* MakeBox(const QString& caption, int id, QWidget* parent);
  // The "Light on dark" group with "Calculate light on dark" and the two radios.
  QGroupBox* BuildLightDarkGroup();
  // The "Threshold" group with "Threshold ..." and the threshold's text.
  QGroupBox* BuildThresholdGroup();
  // "Log reads", "Outline read" and "Show threshold image", in that order.
  void BuildReadBoxes();
  // The page's layout: the fields' grid, below it the left group (stretched when asked)
  // beside the threshold group, then the check boxes (`first`, when given, above the read
  // boxes).
  void LayOutPage(QGridLayout* fields, QWidget* left, bool stretchLeft, QWidget* threshold, QCheckBox* first = nullptr);

  // Shows the light-on-dark radios' state and the threshold's text.
  bool OnInitDialog() override;
  // The light-on-dark box and radios; the read switches.
  void DdxLightDark(bool save);
  void DdxReadBoxes(bool save);

  // The view's apply operation for the kind.
  virtual void ApplyToView() = 0;
  // The message shown when the selected camera has no image.
  virtual QString NoImageMessage() const = 0;
  // Opens the kind's threshold dialog on the camera's image.
  virtual void OpenThresholdDialog(CCamera& camera, CCameraImage* image) = 0;

  IToolPageHost* m_view;

 private:
  // The two radio buttons only while the light on dark is not calculated.
  void EnableLightDark();
  void ShowThreshold();

  QCheckBox* m_autoBox = nullptr;
  QRadioButton* m_darkOnLight = nullptr;
  QRadioButton* m_lightOnDarkRadio = nullptr;
  QLabel* m_thresholdText = nullptr;
  QPushButton* m_thresholdButton = nullptr;
  QCheckBox* m_logBox = nullptr;
  QCheckBox* m_outlineBox = nullptr;
  QCheckBox* m_imageBox = nullptr;
};
