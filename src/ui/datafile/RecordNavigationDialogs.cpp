#include "RecordNavigationDialogs.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <memory>

#include "DataFilePane.h"
#include "core/MessageBoxService.h"
#include "datafile/DataFileFront.h"
#include "datafile/RecordSearch.h"
#include "ui/controls/ThreadProgressDialogs.h"
#include "ui/framework/WindowHelpers.h"

namespace {

void InformationBox(const QString& text) { ZvMessageBox(text, QString(), ZV_MB_OK | ZV_MB_ICONINFORMATION); }

// The typed text goes to the top of the combo box's list, once.
void PushHistory(QComboBox* combo, const QString& text) {
  const int at = combo->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
  if (at >= 0) combo->removeItem(at);
  combo->insertItem(0, text);
  combo->setCurrentIndex(0);
  combo->setEditText(text);
}

void SaveHistory(const QComboBox* combo, QStringList& history) {
  history.clear();
  for (int i = 0; i < combo->count(); ++i) history << combo->itemText(i);
}

QComboBox* HistoryCombo(QWidget* parent, const QStringList& history) {
  auto* combo = new QComboBox(parent);
  combo->setEditable(true);
  combo->setInsertPolicy(QComboBox::NoInsert);
  combo->addItems(history);
  combo->setCurrentIndex(-1);
  combo->setEditText(QString());
  combo->setMinimumWidth(200);
  return combo;
}

// The search on the progress dialog's worker: the dialog's bar takes the records to
// examine as its range and the records examined as its position; Cancel stops it.
class CSearchFileJob : public CProgressJob {
 public:
  CSearchFileJob(CDataSource& source, CRecordSearch::Request request)
      : m_source(source), m_request(std::move(request)), m_reader(source.CreateReader()) {
    cancellable = true;
  }
  void Run() override {
    if (!m_reader) return;
    Progress progress(*this);
    m_found = CRecordSearch::Find(m_source, *m_reader, m_request, &progress);
  }
  int Found() const { return m_found; }

 private:
  class Progress : public IDataFileProgress {
   public:
    explicit Progress(CSearchFileJob& job) : m_job(job) {}
    void PostProgressRange(int64_t total) override { CThreadProgressDialog::PostSubProgressRange(m_job.dialog, total); }
    void PostProgressPos(int64_t done) override { CThreadProgressDialog::PostProgressRange(m_job.dialog, done); }
    bool IsCancelled() const override { return m_job.IsCancelRequested(); }

   private:
    CSearchFileJob& m_job;
  };
  CDataSource& m_source;
  CRecordSearch::Request m_request;
  std::unique_ptr<CDataSourceReader> m_reader;
  int m_found = -1;
};

}  // namespace

// --- Go To Record ------------------------------------------------------------------------

RheDlgGoToRecord::RheDlgGoToRecord(CDataFileFront& front, CDataFilePane& pane, QWidget* parent)
    : QDialog(parent), m_front(front), m_pane(pane), m_edit(new QLineEdit(this)) {
  setWindowTitle(QStringLiteral("Go To Record"));
  SetControlId(this, kTemplateId);
  SetControlId(m_edit, 1302);
  auto* label = new QLabel(QStringLiteral("Enter record number:"), this);
  label->setBuddy(m_edit);
  m_edit->setText(QString::number(m_recordNumber));
  auto* go = new QPushButton(QStringLiteral("Go To"), this);
  auto* close = new QPushButton(QStringLiteral("Close"), this);
  SetControlId(go, 1299);
  go->setDefault(true);
  close->setAutoDefault(false);
  connect(go, &QPushButton::clicked, this, &RheDlgGoToRecord::OnGoTo);
  connect(close, &QPushButton::clicked, this, &QDialog::reject);
  auto* layout = new QGridLayout(this);
  layout->addWidget(label, 0, 0);
  layout->addWidget(m_edit, 1, 0);
  layout->addWidget(go, 0, 1);
  layout->addWidget(close, 1, 1);
  layout->setSizeConstraint(QLayout::SetFixedSize);
}

void RheDlgGoToRecord::OnGoTo() {
  bool ok = false;
  const int number = m_edit->text().trimmed().toInt(&ok);
  if (!ok) {
    ZvMessageBox(QStringLiteral("Please enter an integer."), QString(), ZV_MB_OK | ZV_MB_ICONWARNING);
    m_edit->setFocus(Qt::OtherFocusReason);
    m_edit->selectAll();
    return;
  }
  m_recordNumber = number;
  m_edit->setFocus(Qt::OtherFocusReason);
  m_edit->selectAll();
  if (number > m_front.RecordCount() || number < 1)
    InformationBox(QStringLiteral("Invalid record number."));
  else
    m_pane.GoToRecord(number - 1);
}

// --- Lookup Key --------------------------------------------------------------------------

QStringList& RheDlgLookupKey::History() {
  static QStringList history;
  return history;
}

RheDlgLookupKey::RheDlgLookupKey(CDataFileFront& front, CDataFilePane& pane, QWidget* parent)
    : QDialog(parent), m_front(front), m_pane(pane), m_combo(HistoryCombo(this, History())), m_keyField(new QLabel(this)) {
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowTitle(QStringLiteral("Lookup Key"));
  SetControlId(this, kTemplateId);
  SetControlId(m_combo, 1292);
  SetControlId(m_keyField, 1294);
  auto* label = new QLabel(QStringLiteral("Key:"), this);
  label->setBuddy(m_combo);
  auto* fieldLabel = new QLabel(QStringLiteral("Key Field #:"), this);
  fieldLabel->setBuddy(m_keyField);
  m_keyField->setAccessibleName(QStringLiteral("Key Field #:"));
  auto* find = new QPushButton(QStringLiteral("Find"), this);
  auto* close = new QPushButton(QStringLiteral("Close"), this);
  SetControlId(find, 1293);
  find->setDefault(true);
  close->setAutoDefault(false);
  connect(find, &QPushButton::clicked, this, &RheDlgLookupKey::OnFind);
  connect(close, &QPushButton::clicked, this, &RheDlgLookupKey::reject);
  auto* layout = new QGridLayout(this);
  layout->addWidget(label, 0, 0);
  layout->addWidget(m_combo, 0, 1, 1, 2);
  layout->addWidget(find, 0, 3);
  layout->addWidget(fieldLabel, 1, 0);
  layout->addWidget(m_keyField, 1, 1);
  layout->addWidget(close, 1, 3);
  layout->setColumnStretch(2, 1);
  layout->setSizeConstraint(QLayout::SetFixedSize);
  m_combo->setFocus(Qt::OtherFocusReason);
  ShowKeyField();
}

void RheDlgLookupKey::ShowKeyField() {
  int keyField = 1;
  if (const CDataSource* source = m_front.Source())
    keyField = source->Definition().KeyField;
  else if (const CDataFileDefinition* current = m_front.CurrentDefinition())
    keyField = current->KeyField;
  m_keyField->setText(QString::asprintf("%d", keyField));
}

void RheDlgLookupKey::OnFind() {
  const QString key = m_combo->currentText();
  if (key.isEmpty()) return;
  PushHistory(m_combo, key);
  m_lastRecord = m_front.FindRecordByKeyText(key);
  if (m_lastRecord < 0)
    InformationBox(QStringLiteral("Match not found for key = \"%1\"").arg(key));
  else
    m_pane.GoToRecord(m_lastRecord);
}

void RheDlgLookupKey::reject() {
  SaveHistory(m_combo, History());
  QDialog::reject();
  close();
}

// --- Search File -------------------------------------------------------------------------

QStringList& RheDlgSearchFile::History() {
  static QStringList history;
  return history;
}

int RheDlgSearchFile::FirstRecord(int selected, int count, bool wholeFile, bool up) {
  if (count <= 0) return -1;
  if (!up) {
    const int first = wholeFile ? 0 : std::max(selected, -1) + 1;
    return first < count ? first : -1;
  }
  if (wholeFile || selected < 0 || selected >= count) return count - 1;
  return selected - 1;
}

RheDlgSearchFile::RheDlgSearchFile(CDataFileFront& front, CDataFilePane& pane, QWidget* parent)
    : QDialog(parent),
      m_front(front),
      m_pane(pane),
      m_combo(HistoryCombo(this, History())),
      m_fromCursor(new QRadioButton(QStringLiteral("From Cursor"), this)),
      m_wholeFile(new QRadioButton(QStringLiteral("Whole File"), this)),
      m_down(new QRadioButton(QStringLiteral("Down"), this)),
      m_up(new QRadioButton(QStringLiteral("Up"), this)),
      m_matchCase(new QCheckBox(QStringLiteral("Match Case:"), this)) {
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowTitle(QStringLiteral("Search File"));
  SetControlId(this, kTemplateId);
  SetControlId(m_combo, 1056);
  SetControlId(m_fromCursor, 1057);
  SetControlId(m_wholeFile, 1058);
  SetControlId(m_down, 1059);
  SetControlId(m_up, 1060);
  SetControlId(m_matchCase, 1073);
  m_matchCase->setLayoutDirection(Qt::RightToLeft);  // the box after its caption
  auto* label = new QLabel(QStringLiteral("Find what :"), this);
  label->setBuddy(m_combo);
  auto* range = new QGroupBox(QStringLiteral("Search :"), this);
  auto* rangeLayout = new QVBoxLayout(range);
  rangeLayout->addWidget(m_fromCursor);
  rangeLayout->addWidget(m_wholeFile);
  auto* direction = new QGroupBox(QStringLiteral("Search direction :"), this);
  auto* directionLayout = new QVBoxLayout(direction);
  directionLayout->addWidget(m_down);
  directionLayout->addWidget(m_up);
  // Two groups of radio buttons, each exclusive on its own.
  auto* rangeGroup = new QButtonGroup(this);
  rangeGroup->addButton(m_fromCursor, 0);
  rangeGroup->addButton(m_wholeFile, 1);
  auto* directionGroup = new QButtonGroup(this);
  directionGroup->addButton(m_down, 0);
  directionGroup->addButton(m_up, 1);
  m_fromCursor->setChecked(true);
  m_down->setChecked(true);
  auto* find = new QPushButton(QStringLiteral("Find"), this);
  auto* close = new QPushButton(QStringLiteral("Close"), this);
  SetControlId(find, 1061);
  find->setDefault(true);
  close->setAutoDefault(false);
  connect(find, &QPushButton::clicked, this, &RheDlgSearchFile::OnFind);
  connect(close, &QPushButton::clicked, this, &RheDlgSearchFile::reject);

  auto* top = new QHBoxLayout;
  top->addWidget(label);
  top->addWidget(m_combo, 1);
  auto* groups = new QHBoxLayout;
  groups->addWidget(range);
  groups->addWidget(direction);
  auto* left = new QVBoxLayout;
  left->addLayout(top);
  left->addLayout(groups);
  left->addWidget(m_matchCase, 0, Qt::AlignLeft);
  auto* buttons = new QVBoxLayout;
  buttons->addWidget(find);
  buttons->addWidget(close);
  buttons->addStretch(1);
  auto* layout = new QHBoxLayout(this);
  layout->addLayout(left, 1);
  layout->addLayout(buttons);
  layout->setSizeConstraint(QLayout::SetFixedSize);
  m_combo->setFocus(Qt::OtherFocusReason);
}

void RheDlgSearchFile::OnFind() {
  const QString text = m_combo->currentText();
  if (text.isEmpty()) return;
  PushHistory(m_combo, text);
  CDataSource* source = m_front.Source();
  if (!source) return;
  CRecordSearch::Request request;
  request.text = text;
  request.matchCase = m_matchCase->isChecked();
  request.up = m_up->isChecked();
  request.start = FirstRecord(m_pane.GetSelectedRecord(), m_front.RecordCount(), m_wholeFile->isChecked(), request.up);
  // Nothing left to examine in that direction: the search ends at once with no match.
  if (request.start < 0) request.start = request.up ? -1 : m_front.RecordCount();
  CSearchFileJob job(*source, request);
  LumDlgThreadProgress progress(&job, 0, this);
  progress.SetCaptionText(QStringLiteral("Searching Data File..."));
  if (progress.DoModal() != ZV_IDOK) return;  // cancelled: nothing to report
  if (job.Found() < 0)
    InformationBox(QStringLiteral("Unable to find string.\n\nString: \"%1\"").arg(text));
  else
    m_pane.GoToRecord(job.Found());
}

void RheDlgSearchFile::reject() {
  SaveHistory(m_combo, History());
  QDialog::reject();
  close();
}
