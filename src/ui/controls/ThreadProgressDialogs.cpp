#include "ThreadProgressDialogs.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>
#include <cmath>

#include "core/MessageBoxService.h"
#include "core/StringTable.h"
#include "core/Utilities.h"

namespace {

// The four frames of the busy animations: a dial whose hand turns a quarter each frame.
QPixmap AnimationFrame(int index) {
  QPixmap pixmap(32, 32);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(QColor(0, 0, 128), 2));
  p.setBrush(QColor(255, 255, 224));
  p.drawEllipse(QRectF(3, 3, 26, 26));
  const double angle = (index % 4) * M_PI / 2 - M_PI / 2;
  p.drawLine(QPointF(16, 16), QPointF(16 + 10 * std::cos(angle), 16 + 10 * std::sin(angle)));
  return pixmap;
}

// The drawn bar: the face colour with the highlight over the done fraction.
class ProgressBarFace : public QWidget {
 public:
  ProgressBarFace(LumDlgThreadProgress* owner, QWidget* parent) : QWidget(parent), m_owner(owner) {
    setObjectName(QStringLiteral("Progress"));
    setEnabled(false);
    setMinimumSize(240, 20);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(rect(), palette().color(QPalette::Button));
    const int w = int(width() * m_owner->GetFraction());
    p.fillRect(QRect(0, 0, w, height()), palette().color(QPalette::Active, QPalette::Highlight));
  }

 private:
  LumDlgThreadProgress* m_owner;
};

void Post(QObject* dialog, QEvent::Type type, qintptr value, const QString& text = QString()) {
  if (dialog) QCoreApplication::postEvent(dialog, new CProgressEvent(type, value, text));
}

}  // namespace

void CWorkingJob::Run() { ReportAssertFailure("Lum\\SefDlgThreadProgressWorking", 33); }
void CProgressJob::Run() { ReportAssertFailure("Lum\\LumDlgThreadProgress", 25); }
void CProgressJob2::Run() { ReportAssertFailure("Lum\\SefDlgThreadProgress2", 28); }

// --- Job dialogs ----------------------------------------------------------------------------

bool CJobDialog::IsWorkerRunning() const { return m_worker && m_worker->isRunning(); }

void CJobDialog::StartWorker(std::function<void()> work, QThread::Priority priority) {
  m_worker = QThread::create(std::move(work));
  m_worker->start(priority);
}

void CJobDialog::WaitForWorker() {
  if (m_worker) m_worker->wait();
}

void CJobDialog::JoinWorker() {
  if (!m_worker) return;
  m_worker->wait();
  delete m_worker;
  m_worker = nullptr;
}

void CJobDialog::closeEvent(QCloseEvent* event) {
  // Closing the window is Cancel: the dialog ends when the job has finished.
  RequestCancel();
  event->ignore();
}

// --- Thread-progress dialogs -------------------------------------------------------------------

CThreadProgressDialog::CThreadProgressDialog(CThreadProgressJob* job, int captionId, QEvent::Type finishedType,
                                             QWidget* parent)
    : CJobDialog(parent), m_job(job), m_captionId(captionId), m_finishedType(finishedType) {
  if (m_job) m_job->dialog = this;
  m_cancel = new QPushButton(tr("Cancel"), this);
  m_cancel->setObjectName(QStringLiteral("Cancel"));
  m_cancel->setAutoDefault(false);
  connect(m_cancel, &QPushButton::clicked, this, &CThreadProgressDialog::reject);
  setWindowFlag(Qt::WindowCloseButtonHint, false);
}

CThreadProgressDialog::~CThreadProgressDialog() {
  // The job belongs to the owner, who frees it after the dialog: never while it runs.
  if (IsWorkerRunning() && m_job) m_job->cancelRequested = true;
  JoinWorker();
  QCoreApplication::removePostedEvents(this);
}

int CThreadProgressDialog::DoModal() { return exec() == QDialog::Accepted ? ZV_IDOK : ZV_IDCANCEL; }

void CThreadProgressDialog::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (m_started) return;
  m_started = true;
  QString caption = m_captionText;
  if (caption.isEmpty()) LoadResString(caption, m_captionId);
  setWindowTitle(caption);
  // A job that cannot be cancelled shows no Cancel button.
  if (!m_job || !m_job->cancellable) {
    m_cancel->hide();
    adjustSize();
  }
  CThreadProgressJob* job = m_job;
  const QEvent::Type finished = m_finishedType;
  StartWorker(
      [job, finished, self = this] {
        if (job) job->Run();
        Post(self, finished, 0);
      },
      QThread::LowPriority);
}

void CThreadProgressDialog::RequestCancel() {
  if (m_job) m_job->cancelRequested = true;
}

void CThreadProgressDialog::OnFinished() {
  if (m_ending || --m_busy > 0) return;
  m_ending = true;
  // The finished record is the worker's last act: joining it here is immediate, and the
  // dialog never ends with its worker still running.
  WaitForWorker();
  const bool cancelled = m_job && m_job->cancellable && m_job->cancelRequested;
  done(cancelled ? QDialog::Rejected : QDialog::Accepted);
}

bool CThreadProgressDialog::event(QEvent* event) {
  const auto type = event->type();
  if (type >= WM_PROGRESS_TEXT && type <= WM_PROGRESS_ANIMATE) {
    if (OnProgress(static_cast<CProgressEvent*>(event))) return true;
    return true;  // records a dialog does not understand are dropped
  }
  return QDialog::event(event);
}

void CThreadProgressDialog::PostStatusTextId(QObject* dialog, int stringId) { Post(dialog, WM_PROGRESS_TEXT, stringId); }
void CThreadProgressDialog::PostStatusText(QObject* dialog, const QString& text) { Post(dialog, WM_PROGRESS_TEXT, 0, text); }

QString CThreadProgressDialog::StatusText(const CProgressEvent* record) {
  if (!record->text.isEmpty()) return record->text;
  QString text;
  LoadResString(text, int(record->value));
  return text;
}
void CThreadProgressDialog::PostProgressRange(QObject* dialog, qintptr value) { Post(dialog, WM_PROGRESS_RANGE, value); }
void CThreadProgressDialog::PostProgressPos(QObject* dialog, qintptr value) { Post(dialog, WM_PROGRESS_POS, value); }
void CThreadProgressDialog::PostSubProgressRange(QObject* dialog, qintptr value) {
  Post(dialog, WM_PROGRESS_SUBRANGE, value);
}
void CThreadProgressDialog::PostSubProgressPos(QObject* dialog, qintptr value) { Post(dialog, WM_PROGRESS_SUBPOS, value); }
void CThreadProgressDialog::PostStartAnimation(QObject* dialog) { Post(dialog, WM_PROGRESS_ANIMATE, 0); }

namespace {

QProgressBar* MakeBar(QWidget* parent, const char* name) {
  auto* bar = new QProgressBar(parent);
  bar->setObjectName(QLatin1String(name));
  bar->setRange(0, 100);
  bar->setValue(0);
  bar->setTextVisible(false);
  return bar;
}

int ClampToInt(qintptr v) { return int(std::clamp<qintptr>(v, 0, INT_MAX)); }

}  // namespace

// --- Busy animation, two bars and a status line ------------------------------------------------

SefDlgThreadProgressWorking::SefDlgThreadProgressWorking(CWorkingJob* job, int captionId, QWidget* parent)
    : CThreadProgressDialog(job, captionId, WM_PROGRESS_FINISHED, parent) {
  m_main = MakeBar(this, "MainBar");
  m_second = MakeBar(this, "SecondBar");
  m_status = new QLabel(this);
  m_status->setObjectName(QStringLiteral("Status"));
  m_icon = new QLabel(this);
  m_icon->setObjectName(QStringLiteral("Animation"));
  m_icon->setFixedSize(32, 32);
  m_icon->hide();
  m_timer = new QTimer(this);
  m_timer->setInterval(500);
  connect(m_timer, &QTimer::timeout, this, [this] {
    m_iconIndex = (m_iconIndex + 1) % 4;
    m_icon->setPixmap(AnimationFrame(m_iconIndex));
  });
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(m_status);
  auto* row = new QHBoxLayout;
  row->addWidget(m_icon);
  row->addWidget(m_main, 1);
  layout->addLayout(row);
  layout->addWidget(m_second);
  layout->addWidget(m_cancel, 0, Qt::AlignRight);
}

bool SefDlgThreadProgressWorking::IsAnimating() const { return m_timer->isActive(); }

bool SefDlgThreadProgressWorking::OnProgress(CProgressEvent* r) {
  switch (int(r->type())) {
    case WM_PROGRESS_TEXT:
      m_status->setText(StatusText(r));
      return true;
    case WM_PROGRESS_RANGE:
      m_timer->stop();
      m_icon->hide();
      m_main->setRange(0, ClampToInt(r->value));
      m_main->show();
      return true;
    case WM_PROGRESS_POS: m_main->setValue(ClampToInt(r->value)); return true;
    case WM_PROGRESS_SUBRANGE: m_second->setRange(0, ClampToInt(r->value)); return true;
    case WM_PROGRESS_SUBPOS: m_second->setValue(ClampToInt(r->value)); return true;
    case WM_PROGRESS_FINISHED: OnFinished(); return true;
    case WM_PROGRESS_ANIMATE:
      m_main->hide();
      m_iconIndex = 0;
      m_icon->setPixmap(AnimationFrame(0));
      m_icon->show();
      m_timer->start();
      return true;
    default: return false;
  }
}

// --- Drawn bar -------------------------------------------------------------------------------

LumDlgThreadProgress::LumDlgThreadProgress(CProgressJob* job, int captionId, QWidget* parent)
    : CThreadProgressDialog(job, captionId, WM_PROGRESS_POS, parent) {
  m_bar = new ProgressBarFace(this, this);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(m_bar);
  layout->addWidget(m_cancel, 0, Qt::AlignRight);
}

void LumDlgThreadProgress::PostFinished(QObject* dialog) { Post(dialog, WM_PROGRESS_POS, 0); }

void LumDlgThreadProgress::PostErrorText(QObject* dialog, const QString& text) { Post(dialog, WM_PROGRESS_TEXT, 0, text); }

double LumDlgThreadProgress::GetFraction() const {
  return m_range == 0 ? 0.0 : std::clamp(double(m_position) / double(m_range), 0.0, 1.0);
}

bool LumDlgThreadProgress::OnProgress(CProgressEvent* r) {
  switch (int(r->type())) {
    case WM_PROGRESS_TEXT:
      // The error text is shown, then the dialog ends as if the job had finished.
      ZvMessageBox(r->text, QString(), ZV_MB_OK);
      Post(this, WM_PROGRESS_POS, 0);
      return true;
    case WM_PROGRESS_RANGE:
      m_position = r->value == -1 ? m_position + 1 : r->value;
      m_bar->update();
      return true;
    case WM_PROGRESS_POS: OnFinished(); return true;
    case WM_PROGRESS_SUBRANGE:
      m_range = r->value;
      m_bar->update();
      return true;
    default: return false;
  }
}

// --- Two bars and a status line ----------------------------------------------------------------

SefDlgThreadProgress2::SefDlgThreadProgress2(CProgressJob2* job, int captionId, QWidget* parent)
    : CThreadProgressDialog(job, captionId, WM_PROGRESS_FINISHED, parent) {
  m_main = MakeBar(this, "MainBar");
  m_second = MakeBar(this, "SecondBar");
  m_status = new QLabel(this);
  m_status->setObjectName(QStringLiteral("Status"));
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(m_status);
  layout->addWidget(m_main);
  layout->addWidget(m_second);
  layout->addWidget(m_cancel, 0, Qt::AlignRight);
}

void SefDlgThreadProgress2::PostFinished(QObject* dialog) { Post(dialog, WM_PROGRESS_FINISHED, 0); }

bool SefDlgThreadProgress2::OnProgress(CProgressEvent* r) {
  switch (int(r->type())) {
    case WM_PROGRESS_TEXT:
      m_status->setText(StatusText(r));
      return true;
    case WM_PROGRESS_RANGE: m_main->setRange(0, ClampToInt(r->value)); return true;
    case WM_PROGRESS_POS: m_main->setValue(ClampToInt(r->value)); return true;
    case WM_PROGRESS_SUBRANGE: m_second->setRange(0, ClampToInt(r->value)); return true;
    case WM_PROGRESS_SUBPOS: m_second->setValue(ClampToInt(r->value)); return true;
    case WM_PROGRESS_FINISHED: OnFinished(); return true;
    default: return false;
  }
}

// --- Wait dialog -----------------------------------------------------------------------------

CWaitDialog::CWaitDialog(CWaitJob* job, QWidget* parent) : CJobDialog(parent), m_job(job) {
  setWindowTitle(tr("Opening Database"));
  setWindowFlag(Qt::WindowCloseButtonHint, false);
  m_icon = new QLabel(this);
  m_icon->setObjectName(QStringLiteral("Animation"));
  m_icon->setFixedSize(32, 32);
  m_icon->setPixmap(AnimationFrame(0));
  auto* text = new QLabel(tr("Please wait..."), this);
  auto* layout = new QHBoxLayout(this);
  layout->addWidget(m_icon);
  layout->addWidget(text, 1);
  m_timer = new QTimer(this);
  m_timer->setInterval(1000);
  connect(m_timer, &QTimer::timeout, this, [this] {
    m_iconIndex = (m_iconIndex + 1) % 4;
    m_icon->setPixmap(AnimationFrame(m_iconIndex));
  });
}

CWaitDialog::~CWaitDialog() {
  if (IsWorkerRunning() && m_job) m_job->cancelRequested = true;
  JoinWorker();
  QCoreApplication::removePostedEvents(this);
}

int CWaitDialog::DoModal() { return exec() == QDialog::Accepted ? ZV_IDOK : ZV_IDCANCEL; }

void CWaitDialog::PostComplete(CWaitJob* job) {
  if (job && job->dialog) QCoreApplication::postEvent(job->dialog, new QEvent(job->completionMessage));
}

void CWaitDialog::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (m_started) return;
  m_started = true;
  m_iconIndex = 0;
  m_icon->setPixmap(AnimationFrame(0));
  m_timer->start();
  if (!m_caption.isEmpty()) setWindowTitle(m_caption);
  if (!m_job) return;
  m_job->completionMessage = WM_WAIT_COMPLETE;
  m_job->dialog = this;
  CWaitJob* job = m_job;
  StartWorker(
      [job] {
        if (job->threadProcedure) job->threadProcedure(job);
      },
      QThread::NormalPriority);
}

void CWaitDialog::RequestCancel() {
  if (m_job) m_job->cancelRequested = true;
}

bool CWaitDialog::event(QEvent* event) {
  if (event->type() == WM_WAIT_COMPLETE) {
    // The completion record may come before the procedure has returned: wait for it.
    WaitForWorker();
    m_timer->stop();
    done(QDialog::Accepted);
    return true;
  }
  return QDialog::event(event);
}
