#include "RheToolRules.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QVBoxLayout>

#include "core/TextUtil.h"
#include "inspection/Tool.h"
#include "tracking/ToolErrorRegistry.h"
#include "ui/framework/WindowHelpers.h"

namespace {

constexpr std::array<int, RheToolRules::kRuleCount> kRadioIds = {1344, 1346, 1060, 1345, 1347};
constexpr std::array<const char*, RheToolRules::kRuleCount> kRuleCaptions = {
    "None", "Result Must Equal:", "Result Must Contain:", "Result Must Not Contain:",
    "Result Must Equal Database Field #:"};

}  // namespace

RheToolRules::RheToolRules(CTool& tool, QWidget* parent)
    : CTipPropertyPage(kTemplateId, QStringLiteral("Rules"), parent), m_matchSettings(tool.matchSettings.get()) {
  auto* group = new QGroupBox(QStringLiteral(" Result Rule: "), this);
  auto* grid = new QGridLayout(group);
  auto* buttons = new QButtonGroup(this);
  for (int r = 0; r < kRuleCount; ++r) {
    auto* radio = new QRadioButton(QString::fromLatin1(kRuleCaptions[size_t(r)]), group);
    SetControlId(radio, kRadioIds[size_t(r)]);
    buttons->addButton(radio, r);
    m_radios[size_t(r)] = radio;
    grid->addWidget(radio, r, 0);
    if (r > 0) {
      auto* edit = new QLineEdit(group);
      SetControlId(edit, kValueIds[size_t(r - 1)]);
      // The edit is named by its rule's caption, which an operator reads beside it.
      edit->setAccessibleName(radio->text());
      m_values[size_t(r - 1)] = edit;
      grid->addWidget(edit, r, 1);
    }
  }
  m_ruleMask = new QLineEdit(group);
  SetControlId(m_ruleMask, 1349);
  auto* maskLabel = new QLabel(QStringLiteral("Rule mask:"), group);
  maskLabel->setBuddy(m_ruleMask);
  m_ruleMask->setAccessibleName(maskLabel->text());
  grid->addWidget(maskLabel, kRuleCount, 0);
  grid->addWidget(m_ruleMask, kRuleCount, 1);
  auto* note = new QLabel(QStringLiteral("The Rule Mask is applied before the rule is applied."), group);
  note->setWordWrap(true);
  grid->addWidget(note, kRuleCount + 1, 0, 1, 2);
  grid->setColumnStretch(1, 1);

  m_misreadsPass = new QCheckBox(QStringLiteral("Treat Tool Misreads as Passed Reads"), this);
  SetControlId(m_misreadsPass, 1394);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(group);
  layout->addWidget(m_misreadsPass);
  layout->addStretch(1);

  // Toggled, not clicked: assistive technology toggles a radio button without a click.
  connect(buttons, &QButtonGroup::idToggled, this, [this](int, bool) { UpdateEnabling(); });
}

QRadioButton* RheToolRules::RuleRadio(int rule) const {
  return rule >= 0 && rule < kRuleCount ? m_radios[size_t(rule)] : nullptr;
}

QLineEdit* RheToolRules::ValueEdit(int rule) const {
  return rule >= 1 && rule <= 4 ? m_values[size_t(rule - 1)] : nullptr;
}

int RheToolRules::SelectedRule() const {
  for (int r = 0; r < kRuleCount; ++r)
    if (m_radios[size_t(r)]->isChecked()) return r;
  return 0;
}

bool RheToolRules::OnInitDialog() {
  const bool result = CTipPropertyPage::OnInitDialog();
  UpdateEnabling();
  return result;
}

bool RheToolRules::DoDataExchange(bool save) {
  if (!m_matchSettings) return true;
  CToolMatchSettings& m = *m_matchSettings;
  if (!save) {
    // A rule index the page does not know (a hand-edited job) shows as "None".
    int rule = m.ruleIndex >= 0 && m.ruleIndex < kRuleCount ? m.ruleIndex : 0;
    DdxRadio(false, std::vector<QRadioButton*>(m_radios.begin(), m_radios.end()), rule);
    DdxText(false, m_ruleMask, m.ruleMask);
    if (QLineEdit* edit = ValueEdit(rule)) DdxText(false, edit, m.ruleValue);
    DdxCheck(false, m_misreadsPass, m.misreadsPass);
    return true;
  }
  const int rule = SelectedRule();
  m.ruleIndex = rule;
  DdxText(true, m_ruleMask, m.ruleMask);
  QLineEdit* edit = ValueEdit(rule);
  if (edit) DdxText(true, edit, m.ruleValue);
  DdxCheck(true, m_misreadsPass, m.misreadsPass);
  if (rule == 0 || !edit) return true;
  m.ruleValue = m.ruleValue.trimmed();
  if (m.ruleValue.isEmpty()) return FailWithId(IDS_VALUE_MISSING, edit);
  if (rule == 4) {
    // The field number must be a whole number: the tool-error registry reads the value
    // the same way when it sets the rule up, so what is accepted here is what it uses.
    int number = 0;
    if (!ParseInt(m.ruleValue, number)) number = 0;
    ZvToolWords::RuleFieldNumber(m) = number;
    if (number <= 0) return FailWithId(IDS_FIELD_NOT_POSITIVE, edit);
  }
  return true;
}

void RheToolRules::UpdateEnabling() {
  const int rule = SelectedRule();
  m_ruleMask->setEnabled(rule != 0);
  for (int r = 1; r <= 4; ++r) ValueEdit(r)->setEnabled(r == rule);
}
