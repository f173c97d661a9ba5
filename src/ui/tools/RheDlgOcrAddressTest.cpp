#include "RheDlgOcrAddressTest.h"

#include <QButtonGroup>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QVBoxLayout>

#include "RheDlgOcrAddressTrainDecode.h"
#include "RheToolPageOcrAddress.h"
#include "cameras/ImageConversion.h"
#include "core/MessageBoxService.h"
#include "core/StringTable.h"
#include "core/TextUtil.h"
#include "datafile/DataFileFront.h"
#include "ui/framework/WindowHelpers.h"

namespace {

enum TextPart : int {
  PART_RECORD_HELP = 0,
  PART_TEXT_HELP = 1,
  PART_MATCHED = 2,
  PART_NOT_MATCHED = 3,
  PART_RECORD_LABEL = 4,
  PART_TEXT_LABEL = 5,
  PART_PASS_RATE = 6,
};

QString Part(int part) {
  QString text;
  LoadResStringPart(text, RheDlgOcrAddressTest::kTextsString, part);
  return text;
}

QLineEdit* MakeEdit(const QString& name, int id, QWidget* parent) {
  auto* edit = new QLineEdit(parent);
  edit->setAccessibleName(name);
  SetControlId(edit, id);
  return edit;
}

}  // namespace

// --- Test ----------------------------------------------------------------------------------

RheDlgOcrAddressTest::RheDlgOcrAddressTest(RheDlgOcrAddressTrainDecode* owner, CDataFileFront* dataFile)
    : CDialogBase(kTemplateId, nullptr), m_owner(owner), m_dataFile(dataFile) {
  setWindowTitle(tr("OCR Address Test"));
  m_restoreSize = false;
}

bool RheDlgOcrAddressTest::DataFileLoaded() const { return m_dataFile && m_dataFile->IsLoaded(); }

bool RheDlgOcrAddressTest::OnInitControls() {
  m_record = new QRadioButton(tr("Record"), this);
  m_record->setAccessibleName(m_record->text());
  SetControlId(m_record, kRecordId);
  m_typed = new QRadioButton(tr("Typed text"), this);
  m_typed->setAccessibleName(m_typed->text());
  SetControlId(m_typed, kTypedTextId);
  auto* group = new QButtonGroup(this);
  group->addButton(m_record);
  group->addButton(m_typed);
  m_description = new QLabel(this);
  m_description->setWordWrap(true);
  SetControlId(m_description, kDescriptionId);
  m_inputLabel = new QLabel(this);
  SetControlId(m_inputLabel, kInputLabelId);
  m_input = MakeEdit(QString(), kInputId, this);
  m_inputLabel->setBuddy(m_input);
  auto* readLabel = new QLabel(tr("Read:"), this);
  m_read = MakeEdit(tr("Read:"), kReadId, this);
  readLabel->setBuddy(m_read);
  m_testButton = new QPushButton(tr("Test"), this);
  m_testButton->setAccessibleName(m_testButton->text());
  m_testButton->setDefault(true);
  SetControlId(m_testButton, kTestId);
  auto* close = new QPushButton(tr("Close"), this);
  close->setAccessibleName(close->text());
  close->setAutoDefault(false);

  auto* layout = new QVBoxLayout(this);
  auto* radios = new QHBoxLayout;
  radios->addWidget(m_record);
  radios->addWidget(m_typed);
  radios->addStretch(1);
  layout->addLayout(radios);
  layout->addWidget(m_description);
  auto* grid = new QGridLayout;
  grid->addWidget(m_inputLabel, 0, 0);
  grid->addWidget(m_input, 0, 1);
  grid->addWidget(readLabel, 1, 0);
  grid->addWidget(m_read, 1, 1);
  grid->setColumnStretch(1, 1);
  layout->addLayout(grid);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(m_testButton);
  buttons->addWidget(close);
  layout->addLayout(buttons);
  setMinimumWidth(380);
  adjustSize();

  // What the train/decode dialog read: a character below the minimum score shows "?".
  m_read->setText(m_owner ? m_owner->ReadText() : QString());
  (DataFileLoaded() ? m_record : m_typed)->setChecked(true);
  OnModeRadio();

  connect(m_record, &QRadioButton::toggled, this, [this] { OnModeRadio(); });
  connect(m_testButton, &QPushButton::clicked, this, [this] { Test(); });
  connect(close, &QPushButton::clicked, this, &QDialog::reject);
  m_input->setFocus();
  return false;
}

void RheDlgOcrAddressTest::OnModeRadio() {
  const bool record = m_record->isChecked();
  m_description->setText(Part(record ? PART_RECORD_HELP : PART_TEXT_HELP));
  m_inputLabel->setText(Part(record ? PART_RECORD_LABEL : PART_TEXT_LABEL));
  m_input->setAccessibleName(m_inputLabel->text());
}

bool RheDlgOcrAddressTest::Test() {
  const RheToolPageOcrAddress* page = m_owner ? m_owner->GetPage() : nullptr;
  // The match compares 8-bit text in the data file's page: a record's own bytes, and the
  // typed text and the read (characters) as their bytes in that page ("*" for one the page
  // cannot hold, never the "?" that stands for any character).
  const CRecordText recordText = m_dataFile ? m_dataFile->RecordText() : CRecordText();
  QString test = m_input->text();
  QByteArray want = recordText.ToBytes(test);
  if (m_record->isChecked()) {
    const int count = DataFileLoaded() ? m_dataFile->RecordCount() : 0;
    int n = 0;
    QList<QByteArray> fields;
    if (!ParseInt(test, n) || n <= 0 || n > count || m_dataFile->GetRecordFields(n - 1, fields) != 0) {
      m_input->selectAll();
      m_input->setFocus();
      QString format, text;
      LoadResStringPart(format, kInvalidRecordString, 0);
      FormatString(text, format, count);
      ZvMessageBox(text, QString(), ZV_MB_OK | ZV_MB_ICONINFORMATION);
      return false;
    }
    want.clear();
    if (page)
      for (int f : page->m_dataFields)
        if (f >= 0 && f < fields.size()) want += fields[f];
    test = recordText.ToChars(want);
  }
  const QString read = m_read->text();
  COcrMatchRules rules;
  if (page) {
    rules.caseSensitive = page->m_caseSens;
    rules.commonSubs = page->m_commonSubs;
    rules.passRate = page->m_passRate;
  }
  rules.lookAlike = &IsOcrLookAlike;
  const COcrMatchOutcome outcome = CDataFileFront::MatchText(want, recordText.ToBytes(read), rules);
  RheDlgOcrAddressTestResult result(outcome.matched, outcome.passRateFailed, test, read, int(outcome.position), this);
  result.exec();
  m_input->selectAll();
  m_input->setFocus();
  return true;
}

// --- Test result ---------------------------------------------------------------------------

RheDlgOcrAddressTestResult::RheDlgOcrAddressTestResult(bool matched, bool passRateFailed, const QString& testText,
                                                       const QString& readText, int firstUnmatched, QWidget* parent)
    : CDialogBase(kTemplateId, parent),
      m_matched(matched),
      m_passRateFailed(passRateFailed),
      m_testString(testText),
      m_readString(readText),
      m_firstUnmatched(firstUnmatched) {
  setWindowTitle(tr("OCR Address Test Result"));
  m_restoreSize = false;
}

QString RheDlgOcrAddressTestResult::VerdictText(bool matched, bool passRateFailed) {
  return Part(matched ? PART_MATCHED : passRateFailed ? PART_PASS_RATE : PART_NOT_MATCHED);
}

bool RheDlgOcrAddressTestResult::OnInitControls() {
  m_icon = new QLabel(this);
  SetControlId(m_icon, kIconId);
  const QIcon icon = style()->standardIcon(m_matched ? QStyle::SP_DialogApplyButton : QStyle::SP_MessageBoxCritical);
  const int size = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
  m_icon->setPixmap(icon.pixmap(size, size));
  m_verdict = new QLabel(VerdictText(m_matched, m_passRateFailed), this);
  SetControlId(m_verdict, kVerdictId);
  QFont bold = m_verdict->font();
  bold.setBold(true);
  m_verdict->setFont(bold);
  const QString testCaption = Part(PART_TEXT_LABEL);
  auto* testLabel = new QLabel(testCaption, this);
  m_testText = MakeEdit(testCaption, kTestTextId, this);
  m_testText->setReadOnly(true);
  m_testText->setText(m_testString);
  testLabel->setBuddy(m_testText);
  auto* readLabel = new QLabel(tr("Read:"), this);
  m_readText = MakeEdit(tr("Read:"), kReadTextId, this);
  m_readText->setReadOnly(true);
  m_readText->setText(m_readString);
  readLabel->setBuddy(m_readText);
  auto* done = new QPushButton(tr("Done"), this);
  done->setAccessibleName(done->text());
  done->setDefault(true);
  connect(done, &QPushButton::clicked, this, &QDialog::accept);

  auto* layout = new QVBoxLayout(this);
  auto* verdictRow = new QHBoxLayout;
  verdictRow->addWidget(m_icon);
  verdictRow->addWidget(m_verdict, 1);
  layout->addLayout(verdictRow);
  auto* grid = new QGridLayout;
  grid->addWidget(testLabel, 0, 0);
  grid->addWidget(m_testText, 0, 1);
  grid->addWidget(readLabel, 1, 0);
  grid->addWidget(m_readText, 1, 1);
  grid->setColumnStretch(1, 1);
  layout->addLayout(grid);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(done);
  layout->addLayout(buttons);
  setMinimumWidth(360);
  adjustSize();

  // The first character that failed is marked in the test text.
  if (!m_matched) {
    m_testText->setFocus();
    m_testText->setSelection(m_firstUnmatched, 1);
    return false;
  }
  done->setFocus();
  return false;
}
