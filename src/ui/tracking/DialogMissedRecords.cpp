#include "DialogMissedRecords.h"

#include <QDialogButtonBox>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

#include "core/Utilities.h"

namespace {
QString Thousands(int value) {
  QString text;
  FormatThousands(static_cast<unsigned long long>(std::max(0, value)), text);
  return text;
}

QLabel* WrappedLabel(const QString& text, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setWordWrap(true);
  label->setTextFormat(Qt::PlainText);
  return label;
}
}  // namespace

// --- Path label ------------------------------------------------------------------------------

CPathLabel::CPathLabel(QWidget* parent) : QLabel(parent) {
  setTextFormat(Qt::PlainText);
  setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
}

void CPathLabel::SetPath(const QString& path) {
  m_path = path;
  setToolTip(path);
  setAccessibleDescription(path);
  Compact();
}

QSize CPathLabel::minimumSizeHint() const { return QSize(120, fontMetrics().height()); }

void CPathLabel::resizeEvent(QResizeEvent* event) {
  QLabel::resizeEvent(event);
  Compact();
}

void CPathLabel::Compact() {
  const QString shown = fontMetrics().elidedText(m_path, Qt::ElideMiddle, std::max(0, contentsRect().width()));
  if (shown != text()) setText(shown);
}

// --- Report dialog ---------------------------------------------------------------------------

const char* const CDialogMissedRecords::kIntroText =
    "Click 'OK' to create a text file containing the records that were NOT processed for the current job:";
const char* const CDialogMissedRecords::kWarningText =
    "WARNING: Creating this file for large jobs with a large number of unprocessed records could take "
    "significant time to execute.";

CDialogMissedRecords::CDialogMissedRecords(QWidget* parent)
    : QDialog(parent), m_job(new QLabel(this)), m_path(new CPathLabel(this)), m_processed(new QLabel(this)) {
  setWindowTitle(QStringLiteral("Missed Record Report:"));
  m_job->setTextFormat(Qt::PlainText);
  m_processed->setTextFormat(Qt::PlainText);
  m_processed->setWordWrap(true);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(WrappedLabel(QString::fromLatin1(kIntroText), this));
  layout->addWidget(m_job);
  layout->addWidget(m_path);
  layout->addSpacing(6);
  layout->addWidget(m_processed);
  layout->addSpacing(6);
  layout->addWidget(WrappedLabel(QString::fromLatin1(kWarningText), this));
  layout->addStretch(1);
  layout->addWidget(buttons);
  setMinimumWidth(460);
}

void CDialogMissedRecords::InitDialog() {
  m_job->setText(QString::asprintf("Job = %s\n", qUtf8Printable(m_jobName)).trimmed());
  m_path->SetPath(m_reportPath);
  m_processed->setText(QStringLiteral("%1 records of %2 total records have not been processed.")
                           .arg(Thousands(m_unprocessedRecords), Thousands(m_totalRecords)));
}

void CDialogMissedRecords::showEvent(QShowEvent* event) {
  InitDialog();
  QDialog::showEvent(event);
}

// --- Progress dialog -------------------------------------------------------------------------

CDialogMissedRecordsProgress::CDialogMissedRecordsProgress(QWidget* parent)
    : QDialog(parent),
      m_job(new QLabel(this)),
      m_path(new CPathLabel(this)),
      m_status(new QLabel(this)),
      m_bar(new QProgressBar(this)),
      m_abort(new QPushButton(QStringLiteral("Abort"), this)) {
  setWindowTitle(QStringLiteral("Generating Missed Records Report:"));
  m_job->setTextFormat(Qt::PlainText);
  m_status->setTextFormat(Qt::PlainText);
  m_bar->setTextVisible(false);
  m_bar->setAccessibleName(QStringLiteral("Progress"));
  m_abort->setAutoDefault(false);
  connect(m_abort, &QPushButton::clicked, this, &QDialog::reject);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(m_abort);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(m_job);
  layout->addWidget(m_path);
  layout->addWidget(m_bar);
  layout->addWidget(m_status);
  layout->addLayout(buttons);
  setMinimumWidth(420);
}

void CDialogMissedRecordsProgress::InitDialog() {
  if (m_initialised) return;
  m_initialised = true;
  m_bar->setRange(0, std::max(0, m_total));
  m_bar->setValue(0);
  m_job->setText(QStringLiteral("Job: %1").arg(m_jobName));
  m_path->SetPath(m_reportPath);
  m_abort->setFocus();
}

void CDialogMissedRecordsProgress::showEvent(QShowEvent* event) {
  InitDialog();
  QDialog::showEvent(event);
}

void CDialogMissedRecordsProgress::OnProgress(int n) {
  InitDialog();
  m_bar->setValue(std::clamp(n, 0, std::max(0, m_total)));
  if (n == 1 || n % 50 == 0 || n >= m_total)
    m_status->setText(QStringLiteral("Processing Record %1 of %2").arg(Thousands(n), Thousands(m_total)));
  if (n >= m_total) done(QDialog::Accepted);
}

void CDialogMissedRecordsProgress::OnFinished(bool completed) {
  // A report through a record server ends where the server has no more records, which
  // may be before the count it was thought to hold; a failed one ends without a file.
  done(completed ? QDialog::Accepted : QDialog::Rejected);
}

// --- The engine's report -----------------------------------------------------------------------

bool CMissedRecordsUi::ConfirmReport(const QString& jobName, const QString& path, int recordCount, int missedCount) {
  CDialogMissedRecords dialog;
  dialog.m_jobName = jobName;
  dialog.m_reportPath = path;
  dialog.m_totalRecords = recordCount;
  dialog.m_unprocessedRecords = missedCount;
  m_jobName = jobName;
  return dialog.exec() == QDialog::Accepted;
}

bool CMissedRecordsUi::RunProgress(CMissedRecordReport& report) {
  CDialogMissedRecordsProgress dialog;
  dialog.m_jobName = m_jobName;
  dialog.m_reportPath = report.GetPath();
  dialog.m_total = report.GetTotal();
  // The report's progress and end arrive as queued signals: none is handled before the
  // dialog runs its loop.
  QObject::connect(&report, &CMissedRecordReport::Progress, &dialog,
                   [&dialog](int reported, int) { dialog.OnProgress(reported); });
  QObject::connect(&report, &CMissedRecordReport::Finished, &dialog,
                   [&dialog](bool completed) { dialog.OnFinished(completed); });
  // A report that ended before its dialog ran (nothing to write, or it could not start).
  if (!report.IsRunning()) return report.GetState() == CMissedRecordReport::kCompleted;
  return dialog.exec() == QDialog::Accepted;
}
