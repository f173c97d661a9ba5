#pragma once
// The "Match" page of the tool sheet: the tool's display and match mask with a live
// preview (a test text and the masked result), the fixed-length box whose caption tells
// the length the mask gives, and the tool whose read this tool's read must match.
//
// The page edits the tool's live match settings: what it saves is in the tool at once.
// While the page is open the view posts each new read of the tool to it (a CTextMsg of
// type WM_APP_BASE), which replaces the test text.
#include <QString>

#include "BasePropertyPage.h"

class CTool;
class CToolMatchSettings;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;

class RheToolPageMask : public CTipPropertyPage {
  Q_OBJECT
 public:
  static constexpr int kTemplateId = 234;
  static constexpr int IDS_LENGTH_FORMAT = 40104;
  static constexpr int IDS_PLAIN_CAPTION = 40080;
  static constexpr int IDS_MASK_BLANK = 40120;

  explicit RheToolPageMask(CTool& tool, QWidget* parent = nullptr);
  ~RheToolPageMask() override;

  // The test text shown when the tool has no read: a column ruler as long as the mask
  // ("1234567891123456789212...": the tens digit at every tenth position).
  static QString MakeRuler(int length);

  QLineEdit* MaskEdit() const { return m_maskEdit; }
  QLineEdit* TestEdit() const { return m_testEdit; }
  QLineEdit* ResultEdit() const { return m_resultEdit; }
  QCheckBox* FixedLengthBox() const { return m_fixedLength; }
  QComboBox* MustMatchCombo() const { return m_mustMatch; }
  QLabel* MasterNote() const { return m_masterNote; }

  bool OnApply() override;

 protected:
  bool OnInitDialog() override;
  bool DoDataExchange(bool save) override;
  bool event(QEvent* event) override;

 private:
  void OnMaskOrTestChanged();
  void OnFixedLengthClicked();
  void RefreshCaption();
  void FillMustMatchCombo();

  CToolMatchSettings* m_matchSettings;
  QString m_lastRead;
  QString m_lengthFormat;
  QString m_plainCaption;
  QCheckBox* m_fixedLength;
  QLineEdit* m_maskEdit;
  QLineEdit* m_testEdit;
  QLineEdit* m_resultEdit;
  QComboBox* m_mustMatch;
  QLabel* m_masterNote;
};
