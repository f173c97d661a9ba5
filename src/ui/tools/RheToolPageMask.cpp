#include "RheToolPageMask.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "RheDlgToolSheet.h"
#include "core/PostedMsg.h"
#include "core/StringTable.h"
#include "datafile/RecordText.h"
#include "inspection/MasterToolProperties.h"
#include "inspection/Tool.h"
#include "inspection/ToolReader.h"
#include "ui/controls/ToolNameComboAdapter.h"
#include "ui/framework/AccessibleNames.h"
#include "ui/framework/WindowHelpers.h"

namespace {

QLabel* BuddyLabel(const QString& text, QWidget* buddy, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setBuddy(buddy);
  buddy->setAccessibleName(TextWithoutMnemonics(text));
  return label;
}

}  // namespace

RheToolPageMask::RheToolPageMask(CTool& tool, QWidget* parent)
    : CTipPropertyPage(kTemplateId, QStringLiteral("Match"), parent), m_matchSettings(tool.matchSettings.get()) {
  // A read is the reader's bytes made wide; the page shows it, as the mask it is tested
  // with, in characters: the loaded data file's, so a read's byte 0x80 is the euro sign a
  // mask holds, and the result shows both alike.
  if (tool.lastResult.hasResult) m_lastRead = CRecordText::Loaded().ToChars(QStringView(tool.lastResult.text));
  LoadResString(m_lengthFormat, IDS_LENGTH_FORMAT);
  LoadResString(m_plainCaption, IDS_PLAIN_CAPTION);

  m_maskEdit = new QLineEdit(this);
  m_testEdit = new QLineEdit(this);
  m_resultEdit = new QLineEdit(this);
  m_resultEdit->setReadOnly(true);
  m_fixedLength = new QCheckBox(m_plainCaption, this);
  m_mustMatch = new QComboBox(this);
  m_masterNote = new QLabel(QStringLiteral("Master Tool: Use Data-File Options to set Key Field Mask."), this);
  m_masterNote->setWordWrap(true);
  m_masterNote->hide();
  SetControlId(m_maskEdit, 1220);
  SetControlId(m_testEdit, 1298);
  SetControlId(m_resultEdit, 1299);
  SetControlId(m_fixedLength, 1300);
  SetControlId(m_mustMatch, 1343);
  SetControlId(m_masterNote, 1374);

  auto* masking = new QGroupBox(QStringLiteral(" Masking: "), this);
  auto* maskGrid = new QGridLayout(masking);
  maskGrid->addWidget(BuddyLabel(QStringLiteral("* &Mask:"), m_maskEdit, masking), 0, 0);
  maskGrid->addWidget(m_maskEdit, 0, 1);
  maskGrid->addWidget(BuddyLabel(QStringLiteral("&Test:"), m_testEdit, masking), 1, 0);
  maskGrid->addWidget(m_testEdit, 1, 1);
  maskGrid->addWidget(BuddyLabel(QStringLiteral("&Result:"), m_resultEdit, masking), 2, 0);
  maskGrid->addWidget(m_resultEdit, 2, 1);
  maskGrid->addWidget(m_fixedLength, 3, 1);
  auto* note = new QLabel(QStringLiteral("* Note: This mask is for field display & matching purposes only. See "
                                         "\"Data- File Options\" to set the Mask for the Data-File's Key Tool."),
                          masking);
  note->setWordWrap(true);
  maskGrid->addWidget(note, 4, 0, 1, 2);
  maskGrid->setColumnStretch(1, 1);

  auto* criteria = new QGroupBox(QStringLiteral(" Match Criteria: "), this);
  auto* criteriaGrid = new QGridLayout(criteria);
  criteriaGrid->addWidget(BuddyLabel(QStringLiteral("Must &match:"), m_mustMatch, criteria), 0, 0);
  criteriaGrid->addWidget(m_mustMatch, 0, 1);
  criteriaGrid->addWidget(m_masterNote, 1, 0, 1, 2);
  criteriaGrid->setColumnStretch(1, 1);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(masking);
  layout->addWidget(criteria);
  layout->addStretch(1);

  connect(m_maskEdit, &QLineEdit::textChanged, this, [this] { OnMaskOrTestChanged(); });
  connect(m_testEdit, &QLineEdit::textChanged, this, [this] { OnMaskOrTestChanged(); });
  // Toggled, not clicked: assistive technology toggles the box without a click.
  connect(m_fixedLength, &QCheckBox::toggled, this, [this] { OnFixedLengthClicked(); });
}

RheToolPageMask::~RheToolPageMask() {
  if (m_matchSettings && m_matchSettings->matchPage == this) m_matchSettings->matchPage = nullptr;
}

QString RheToolPageMask::MakeRuler(int length) {
  QString ruler;
  for (int i = 0; i < length; ++i) {
    const int digit = (i + 1) % 10 == 0 ? ((i + 1) / 10) % 10 : (i % 10) + 1;
    ruler += QChar(u'0' + digit);
  }
  return ruler;
}

bool RheToolPageMask::OnInitDialog() {
  // From now on the view posts the tool's reads to this page.
  if (m_matchSettings) m_matchSettings->matchPage = this;
  const bool result = CTipPropertyPage::OnInitDialog();
  m_testEdit->setText(!m_lastRead.isEmpty() || !m_matchSettings ? m_lastRead
                                                                 : MakeRuler(int(m_matchSettings->mask.size())));
  OnMaskOrTestChanged();
  OnFixedLengthClicked();
  FillMustMatchCombo();
  return result;
}

bool RheToolPageMask::DoDataExchange(bool save) {
  if (!m_matchSettings) return true;
  RheDlgToolSheet* sheet = Sheet();
  DdxText(save, m_maskEdit, m_matchSettings->mask);
  int fixedLength = sheet ? sheet->GetFixedLength() : 0;
  DdxCheck(save, m_fixedLength, fixedLength);
  if (save) {
    if (sheet) sheet->SetFixedLength(fixedLength);
    m_matchSettings->matchToolName = m_mustMatch->currentIndex() <= 0 ? QString() : m_mustMatch->currentText();
    if (fixedLength != 0 && m_matchSettings->mask.isEmpty()) return FailWithId(IDS_MASK_BLANK, m_maskEdit);
    return true;
  }
  m_fixedLength->setText(fixedLength != 0 && sheet ? sheet->GetFixedLengthCaption() : m_plainCaption);
  m_fixedLength->setAccessibleName(m_fixedLength->text());
  FillMustMatchCombo();
  const CMasterToolProperties* master = CMasterToolProperties::GetCurrent();
  m_masterNote->setVisible(master && !master->masterToolName.isEmpty() &&
                           master->masterToolName == m_matchSettings->name);
  return true;
}

void RheToolPageMask::FillMustMatchCombo() {
  if (!m_matchSettings) return;
  CToolNameComboAdapter adapter(m_mustMatch);
  m_mustMatch->setEnabled(true);
  CToolMatchSettings::FillToolNameCombo(adapter, m_matchSettings, true, m_matchSettings->matchToolName);
  m_mustMatch->setAccessibleName(QStringLiteral("Must match:"));
}

void RheToolPageMask::OnMaskOrTestChanged() {
  QString result;
  ApplyResultMask(m_maskEdit->text(), m_testEdit->text(), result);
  m_resultEdit->setText(result);
  if (m_fixedLength->isChecked()) RefreshCaption();
}

void RheToolPageMask::RefreshCaption() {
  QString caption;
  FormatString(caption, m_lengthFormat, int(m_maskEdit->text().size()));
  if (RheDlgToolSheet* sheet = Sheet()) sheet->SetFixedLengthCaption(caption);
  m_fixedLength->setText(caption);
  m_fixedLength->setAccessibleName(caption);
}

void RheToolPageMask::OnFixedLengthClicked() {
  const bool checked = m_fixedLength->isChecked();
  if (RheDlgToolSheet* sheet = Sheet()) sheet->SetFixedLength(checked ? 1 : 0);
  if (checked) {
    RefreshCaption();
  } else {
    m_fixedLength->setText(m_plainCaption);
    m_fixedLength->setAccessibleName(m_plainCaption);
  }
}

bool RheToolPageMask::event(QEvent* event) {
  if (event->type() == WM_APP_BASE) {
    // The tool's newest read, posted by the view: it becomes the test text, and the
    // result follows.
    if (auto* msg = dynamic_cast<CTextMsg*>(event))
      m_testEdit->setText(CRecordText::Loaded().ToChars(QStringView(msg->text)));
    return true;
  }
  return CTipPropertyPage::event(event);
}

bool RheToolPageMask::OnApply() {
  SetModifiedLater(true);
  return CTipPropertyPage::OnApply();
}
