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

#include "CodeToolPage.h"

class CDataMatrixTool;
class QCheckBox;
class QComboBox;

class RheToolPageDataMatrix : public CCodeToolPage {
  Q_OBJECT
 public:
  static constexpr int kTemplateId = 136;

  RheToolPageDataMatrix(IToolPageHost* view, CTool& tool, QWidget* parent = nullptr);

  // The matrix size list in index order ("Automatic", "10 x 10" ... "16 x 48"): the
  // index is the tool's size value.
  static const QStringList& MatrixSizes();

  // The tool's values into the page's (the fixed length belongs to the sheet).
  void LoadFromTool(const CDataMatrixTool& tool);

  // The page's values besides the shared ones.
  int m_size = 0;
  int m_calcGrade = 0;

  QComboBox* SizeList() const { return m_sizeList; }
  QCheckBox* CalcGradeBox() const { return m_gradeBox; }

 protected:
  bool DoDataExchange(bool save) override;
  void ApplyToView() override;
  QString NoImageMessage() const override;
  void OpenThresholdDialog(CCamera& camera, CCameraImage* image) override;

 private:
  QComboBox* m_sizeList;
  QCheckBox* m_gradeBox;
};
