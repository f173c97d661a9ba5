#include "BasePropertyPage.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QRadioButton>

#include "RheDlgToolSheet.h"
#include "core/TextUtil.h"
#include "ui/framework/WindowHelpers.h"

namespace {

const char* const kNotIntegerText = "Please enter an integer.";
const char* const kIntegerRangeText = "Please enter an integer between %1 and %2.";

}  // namespace

CBasePropertyPage::CBasePropertyPage(int templateId, const QString& caption, QWidget* parent)
    : QWidget(parent), m_templateId(templateId), m_caption(caption) {
  SetControlId(this, templateId);
  setAccessibleName(caption);
  m_modifiedTimer.setSingleShot(true);
  m_modifiedTimer.setInterval(kModifiedDelayMs);
  connect(&m_modifiedTimer, &QTimer::timeout, this, [this] { OnTimer(kModifiedTimerId); });
}

CBasePropertyPage::~CBasePropertyPage() = default;

bool CBasePropertyPage::EnsureCreated() {
  if (m_created) return m_initResult;
  m_created = true;
  m_initResult = OnInitDialog();
  return m_initResult;
}

bool CBasePropertyPage::OnInitDialog() {
  UpdateData(false);
  return true;
}

bool CBasePropertyPage::DoDataExchange(bool) { return true; }

bool CBasePropertyPage::UpdateData(bool save) { return DoDataExchange(save); }

bool CBasePropertyPage::OnSetActive() {
  if (m_firstSetActive) {
    m_firstSetActive = false;
    return true;
  }
  UpdateData(false);
  return true;
}

bool CBasePropertyPage::OnApply() { return true; }

void CBasePropertyPage::SetModified(bool modified) {
  if (m_modified == modified) return;
  m_modified = modified;
  if (m_sheet) m_sheet->UpdateApplyButton();
  emit modifiedChanged(modified);
}

void CBasePropertyPage::SetModifiedLater(bool modified) {
  if (modified) {
    m_modifiedTimer.start();
  } else {
    m_modifiedTimer.stop();
    SetModified(false);
  }
}

void CBasePropertyPage::OnTimer(int id) {
  if (id != kModifiedTimerId) return;
  m_modifiedTimer.stop();
  SetModified(true);
}

// --- Exchange helpers ----------------------------------------------------------------------

void CBasePropertyPage::DdxText(bool save, QLineEdit* edit, QString& value) {
  if (!edit) return;
  if (save)
    value = edit->text();
  else
    edit->setText(value);
}

bool CBasePropertyPage::DdxInt(bool save, QLineEdit* edit, int& value) {
  if (!edit) return true;
  if (!save) {
    edit->setText(QString::number(value));
    return true;
  }
  // Blanks around the number are allowed; an empty field or anything else around the
  // digits is not a number.
  const QString text = edit->text().trimmed();
  int parsed = 0;
  if (text.isEmpty() || !ParseInt(text, parsed)) return FailWith(QString::fromLatin1(kNotIntegerText), edit);
  value = parsed;
  return true;
}

bool CBasePropertyPage::DdvMinMaxInt(bool save, QLineEdit* edit, int value, int minimum, int maximum) {
  if (!save || (value >= minimum && value <= maximum)) return true;
  return FailWith(QString::fromLatin1(kIntegerRangeText).arg(minimum).arg(maximum), edit);
}

void CBasePropertyPage::DdxCheck(bool save, QAbstractButton* box, int& value) {
  if (!box) return;
  if (save)
    value = box->isChecked() ? 1 : 0;
  else
    box->setChecked(value != 0);
}

void CBasePropertyPage::DdxCheck(bool save, QAbstractButton* box, bool& value) {
  if (!box) return;
  if (save)
    value = box->isChecked();
  else
    box->setChecked(value);
}

void CBasePropertyPage::DdxRadio(bool save, const std::vector<QRadioButton*>& group, int& value) {
  if (save) {
    value = -1;
    for (size_t i = 0; i < group.size(); ++i)
      if (group[i] && group[i]->isChecked()) value = int(i);
    return;
  }
  // Loading an index outside the group unchecks every button (exclusive groups need
  // their exclusivity lifted for that).
  for (size_t i = 0; i < group.size(); ++i) {
    QRadioButton* radio = group[i];
    if (!radio) continue;
    const bool on = int(i) == value;
    if (!on && radio->isChecked()) {
      radio->setAutoExclusive(false);
      radio->setChecked(false);
      radio->setAutoExclusive(true);
    } else if (on) {
      radio->setChecked(true);
    }
  }
}

bool CBasePropertyPage::FailWith(const QString& text, QWidget* control) {
  return FailDdxWithMessage(text, control, true);
}

bool CBasePropertyPage::FailWithId(int stringId, QWidget* control) {
  return FailDdxWithMessageId(stringId, control, true);
}

// --- Tip page ----------------------------------------------------------------------------

bool CTipPropertyPage::OnInitDialog() {
  const bool result = CBasePropertyPage::OnInitDialog();
  // The tooltip watches the page's widgets itself, so their mouse events reach it first.
  GetToolTip().Create(this, true);
  GetToolTip().SetDelayTime(CPPToolTip::TTDT_AUTOPOP, 60000);
  return result;
}
