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

#include "CodeToolPage.h"

class CLinearTool;
class QCheckBox;
class QComboBox;

class RheToolPageLinearBarCode : public CCodeToolPage {
  Q_OBJECT
 public:
  static constexpr int kTemplateId = 172;
  static constexpr int kTypeCount = 16;

  RheToolPageLinearBarCode(IToolPageHost* view, CTool& tool, QWidget* parent = nullptr);

  // The type list's texts in list order.
  static const QStringList& TypeNames();
  // A stored bar code type to its list index and back; values outside 0..15 give -1.
  static int IndexOfType(int type);
  static int TypeOfIndex(int index);
  // Whether "Checksum character" applies to the type at the list index.
  static bool CheckSumApplies(int index);

  void LoadFromTool(const CLinearTool& tool);

  // The page's values besides the shared ones.
  int m_typeIndex = 0;
  int m_checkSum = 0;
  int m_threshBlockHorz = 8;
  int m_threshBlockVert = 8;

  QComboBox* TypeList() const { return m_typeList; }
  QCheckBox* CheckSumBox() const { return m_checkSumBox; }

 protected:
  bool OnInitDialog() override;
  bool DoDataExchange(bool save) override;
  void ApplyToView() override;
  QString NoImageMessage() const override;
  void OpenThresholdDialog(CCamera& camera, CCameraImage* image) override;

 private:
  void EnableCheckSum();

  QComboBox* m_typeList;
  QCheckBox* m_checkSumBox;
};
