#pragma once
// The "Rules" page of the tool sheet: one rule the tool's (masked) read must pass (equal a
// value, contain it, not contain it, or equal a field of the piece's data record), the
// mask applied before the rule, and whether misreads count as passed reads. The page
// edits the tool's live match settings: what it saves is in the tool at once.
#include <array>

#include "BasePropertyPage.h"

class CTool;
class CToolMatchSettings;
class QCheckBox;
class QLineEdit;
class QRadioButton;

class RheToolRules : public CTipPropertyPage {
  Q_OBJECT
 public:
  static constexpr int kTemplateId = 1329;
  static constexpr int kRuleCount = 5;  // "None" and the four rules
  static constexpr int IDS_VALUE_MISSING = 40108;
  static constexpr int IDS_FIELD_NOT_POSITIVE = 40113;
  // Control ids of the value edits of rules 1 to 4.
  static constexpr std::array<int, 4> kValueIds = {1348, 1350, 1351, 1352};

  explicit RheToolRules(CTool& tool, QWidget* parent = nullptr);

  QRadioButton* RuleRadio(int rule) const;
  // The value edit of rule 1 to 4 (null otherwise).
  QLineEdit* ValueEdit(int rule) const;
  QLineEdit* RuleMaskEdit() const { return m_ruleMask; }
  QCheckBox* MisreadsPassBox() const { return m_misreadsPass; }

 protected:
  bool OnInitDialog() override;
  bool DoDataExchange(bool save) override;

 private:
  void UpdateEnabling();
  int SelectedRule() const;

  CToolMatchSettings* m_matchSettings;
  std::array<QRadioButton*, kRuleCount> m_radios{};
  std::array<QLineEdit*, 4> m_values{};
  QLineEdit* m_ruleMask;
  QCheckBox* m_misreadsPass;
};
