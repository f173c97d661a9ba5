#pragma once
// "Logo Train": the operator draws a rectangle around a logo on the camera image and
// names it. A rectangle narrower or lower than 5 pixels is refused and drawing starts
// again; an accepted one asks for the label. "Train" closes the dialog with OK once a
// rectangle is drawn and a label typed (a label of blanks counts as typed); the logo page
// then trains that part of the image under the label and saves the font.
//
// The image reference handed to the constructor belongs to the dialog: the image window
// keeps its own and the one given is released. The rectangle and the image it was drawn
// on stay readable after the dialog has closed.
#include <QString>

#include "ImageToolDialog.h"
#include "ToolImageWnd.h"

class CCameraImage;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class RheToolPageLogo;

class RheDlgLogoTrain : public CImageToolDialog {
  Q_OBJECT
 public:
  static constexpr int kTemplateId = 1336;
  static constexpr int kDrawTextId = 1366;
  static constexpr int kLabelTextId = 1367;
  static constexpr int kLabelBoxId = 1220;
  static constexpr int kNewImageId = 1083;
  static constexpr int kFrameId = 1085;
  // The smallest width and height of a logo rectangle, in image pixels.
  static constexpr int kMinSide = 5;

  RheDlgLogoTrain(RheToolPageLogo* page, CCameraImage* image, QWidget* parent = nullptr);
  ~RheDlgLogoTrain() override;

  // The image window finished a rectangle: refused (message, drawing again) when it is
  // smaller than kMinSide either way, else the label is asked for.
  void OnRectangleDrawn() override;
  // "New Image": the selected camera's current image (the rectangle stays), or the
  // message that there is none.
  void OnNewImage();
  // "Train".
  void OnTrain();

  // The refusal of a rectangle of the size.
  static QString InvalidRectangleText(int width, int height);

  // What the page reads after OK.
  const COptionalRect& GetRectangle() const { return GetImageWnd().m_rectState; }
  const QString& GetLabel() const { return m_label; }
  CCameraImage* GetImage() const { return GetImageWnd().GetImage(); }

  QLabel* GetDrawText() const { return m_drawText; }
  QLabel* GetLabelText() const { return m_labelText; }
  QLineEdit* GetLabelBox() const { return m_labelBox; }
  QPushButton* GetTrainButton() const { return m_train; }
  QPushButton* GetNewImageButton() const { return m_newImage; }
  QPushButton* GetCancelButton() const { return m_cancel; }

 protected:
  bool OnInitControls() override;
  // Enter is "Train".
  void accept() override { OnTrain(); }

 private:
  RheToolPageLogo* m_page;
  QString m_label;
  QGroupBox* m_frame = nullptr;
  QLabel* m_drawText = nullptr;
  QLabel* m_labelText = nullptr;
  QLineEdit* m_labelBox = nullptr;
  QPushButton* m_train = nullptr;
  QPushButton* m_newImage = nullptr;
  QPushButton* m_cancel = nullptr;
};
