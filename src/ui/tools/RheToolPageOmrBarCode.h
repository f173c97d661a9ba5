#pragma once
// The OMR page of the tool sheet: besides the name and decode time-out, the reading
// direction of the mark track ("Orientation:"), the bar size limits and the track length
// in pixels, the threshold the reader uses (shown as text; the OMR threshold dialog alone
// changes it) and the log, outline and threshold-image switches.
//
// The five sizes have no range of their own: any integer is taken, anything else is
// refused when the page is saved. The measure dialog of the threshold dialog writes a
// measured length into one of them (SetMeasuredField).
//
// The camera panel fills the page's values from the tool (LoadFromTool); the page's
// Apply hands it to the view's ApplyOmrBarCodePage, which writes them into the tool.
#include <QStringList>

#include "CodeToolPage.h"

class COmrTool;
class QComboBox;
class QLineEdit;

class RheToolPageOmrBarCode : public CCodeToolPage {
  Q_OBJECT
 public:
  static constexpr int kTemplateId = 1330;
  // Control ids.
  static constexpr int kOrientationId = 1219;
  static constexpr int kHeightMinId = 1019;
  static constexpr int kHeightMaxId = 1020;
  static constexpr int kWidthMinId = 1024;
  static constexpr int kWidthMaxId = 1021;
  static constexpr int kLengthId = 1266;
  // String part 0: the message when the camera has no image for the dialog.
  static constexpr int kNoImageString = 40111;

  RheToolPageOmrBarCode(IToolPageHost* view, CTool& tool, QWidget* parent = nullptr);

  // The orientation list in index order; the index is the tool's direction.
  static const QStringList& Orientations();

  // The tool's values into the page's (the fixed length belongs to the sheet).
  void LoadFromTool(const COmrTool& tool);

  // A size field (by control id) takes the value as its text, then the page's data is
  // saved so that the page's value holds it; false for an unknown id or when the page's
  // data is refused.
  bool SetMeasuredField(int controlId, int value);

  // The page's values besides the shared ones.
  int m_direction = 0;
  int m_barHeightMin = 0;
  int m_barHeightMax = 0;
  int m_barWidthMin = 0;
  int m_barWidthMax = 0;
  int m_length = 0;

  QComboBox* OrientationList() const { return m_orientation; }
  // The edit of a size field by its control id; null for another id.
  QLineEdit* FieldEdit(int controlId) const;

 protected:
  bool DoDataExchange(bool save) override;
  void ApplyToView() override;
  QString NoImageMessage() const override;
  void OpenThresholdDialog(CCamera& camera, CCameraImage* image) override;

 private:
  QComboBox* m_orientation;
  QLineEdit* m_heightMin;
  QLineEdit* m_heightMax;
  QLineEdit* m_widthMin;
  QLineEdit* m_widthMax;
  QLineEdit* m_lengthEdit;
};
