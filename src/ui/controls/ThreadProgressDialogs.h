#pragma once
// Modal dialogs that run a job on a worker thread while the user interface stays alive:
// three thread-progress dialogs (one with a busy animation, one with two bars and a
// status line, one with a drawn bar) and a wait dialog with an animated icon.
//
// The job reports only by posting its dialog the progress records below; Cancel only
// raises the job's cancel flag, which the job polls. The dialog ends itself when the job
// has finished, and never before: the worker thread is joined before the dialog ends,
// and destroying a dialog whose worker still runs waits for it, so no job is freed
// under a running worker.
#include <QDialog>
#include <QEvent>
#include <QString>
#include <QThread>
#include <atomic>
#include <functional>
#include <memory>

class QLabel;
class QProgressBar;
class QPushButton;
class QThread;
class QTimer;

// Progress records a job posts to its dialog (the number is the record's event type).
constexpr QEvent::Type WM_PROGRESS_TEXT = QEvent::Type(0x401);
constexpr QEvent::Type WM_PROGRESS_RANGE = QEvent::Type(0x402);
constexpr QEvent::Type WM_PROGRESS_POS = QEvent::Type(0x403);
constexpr QEvent::Type WM_PROGRESS_SUBRANGE = QEvent::Type(0x404);
constexpr QEvent::Type WM_PROGRESS_SUBPOS = QEvent::Type(0x405);
constexpr QEvent::Type WM_PROGRESS_FINISHED = QEvent::Type(0x406);
constexpr QEvent::Type WM_PROGRESS_ANIMATE = QEvent::Type(0x407);
// Posted by a wait job's thread procedure when it ends.
constexpr QEvent::Type WM_WAIT_COMPLETE = QEvent::Type(0x85DC);

// One progress record: a value, or for the drawn-bar dialog's error record a text that
// the record owns.
class CProgressEvent : public QEvent {
 public:
  CProgressEvent(QEvent::Type type, qintptr value, QString text = QString())
      : QEvent(type), value(value), text(std::move(text)) {}
  qintptr value;
  QString text;
};

class CThreadProgressDialog;

// What every job dialog shares: a worker thread that the dialog joins before it ends or
// goes, Cancel, Escape and closing the window that only ask the job to stop, and Enter
// that never closes the dialog.
class CJobDialog : public QDialog {
  Q_OBJECT
 public:
  bool IsWorkerRunning() const;
  void reject() override { RequestCancel(); }  // Cancel and Escape
  void accept() override {}                    // Enter does nothing

 protected:
  explicit CJobDialog(QWidget* parent) : QDialog(parent) {}
  // Derived destructors call this after raising their job's cancel flag.
  void JoinWorker();
  void StartWorker(std::function<void()> work, QThread::Priority priority);
  void WaitForWorker();
  virtual void RequestCancel() = 0;
  void closeEvent(QCloseEvent* event) override;

 private:
  QThread* m_worker = nullptr;
};

// The job of a thread-progress dialog. Real jobs override Run; the base reports an
// assertion failure with its source name and line.
class CThreadProgressJob {
 public:
  virtual ~CThreadProgressJob() = default;
  virtual void Run() = 0;
  bool IsCancelRequested() const { return cancelRequested.load(); }

  CThreadProgressDialog* dialog = nullptr;  // set by the dialog's constructor
  bool cancellable = false;                 // set by the job's creator
  std::atomic<bool> cancelRequested{false};
};

class CWorkingJob : public CThreadProgressJob {
 public:
  void Run() override;
};
class CProgressJob : public CThreadProgressJob {
 public:
  void Run() override;
};
class CProgressJob2 : public CThreadProgressJob {
 public:
  void Run() override;
};

// What the three thread-progress dialogs share: the job, the worker started when the
// dialog is first shown, the busy count, Cancel that only raises the job's flag, and
// Enter that never closes the dialog.
class CThreadProgressDialog : public CJobDialog {
  Q_OBJECT
 public:
  ~CThreadProgressDialog() override;
  // Runs the dialog; ZV_IDOK, or ZV_IDCANCEL when a cancellable job was cancelled.
  int DoModal();
  CThreadProgressJob* GetJob() const { return m_job; }
  QPushButton* GetCancelButton() const { return m_cancel; }

  // Posting operations a job uses; each posts its fixed record to the dialog.
  static void PostStatusTextId(QObject* dialog, int stringId);
  // A status text given as text rather than by its string-table id.
  static void PostStatusText(QObject* dialog, const QString& text);
  // A caption given as text; it wins over the caption's string id.
  void SetCaptionText(const QString& caption) { m_captionText = caption; }
  static void PostProgressRange(QObject* dialog, qintptr value);
  static void PostProgressPos(QObject* dialog, qintptr value);
  static void PostSubProgressRange(QObject* dialog, qintptr value);
  static void PostSubProgressPos(QObject* dialog, qintptr value);
  static void PostStartAnimation(QObject* dialog);

 protected:
  CThreadProgressDialog(CThreadProgressJob* job, int captionId, QEvent::Type finishedType, QWidget* parent);
  void showEvent(QShowEvent* event) override;
  bool event(QEvent* event) override;
  void RequestCancel() override;
  // A progress record for the derived dialog; true when it was handled.
  virtual bool OnProgress(CProgressEvent* record) = 0;
  void OnFinished();
  static QString StatusText(const CProgressEvent* record);

  QPushButton* m_cancel = nullptr;

 private:
  CThreadProgressJob* m_job;
  int m_captionId;
  QString m_captionText;
  QEvent::Type m_finishedType;
  std::atomic<int> m_busy{1};
  bool m_started = false;
  bool m_ending = false;
};

// Busy animation while a database opens, then a main and a second bar with a status line.
class SefDlgThreadProgressWorking : public CThreadProgressDialog {
  Q_OBJECT
 public:
  SefDlgThreadProgressWorking(CWorkingJob* job, int captionId, QWidget* parent = nullptr);
  QProgressBar* GetMainBar() const { return m_main; }
  QProgressBar* GetSecondBar() const { return m_second; }
  QLabel* GetStatus() const { return m_status; }
  QLabel* GetAnimation() const { return m_icon; }
  bool IsAnimating() const;
  int GetIconIndex() const { return m_iconIndex; }

 protected:
  bool OnProgress(CProgressEvent* record) override;

 private:
  QProgressBar* m_main;
  QProgressBar* m_second;
  QLabel* m_status;
  QLabel* m_icon;
  QTimer* m_timer;
  int m_iconIndex = 0;
};

// A drawn bar while a data file is searched; an error text ends it.
class LumDlgThreadProgress : public CThreadProgressDialog {
  Q_OBJECT
 public:
  LumDlgThreadProgress(CProgressJob* job, int captionId, QWidget* parent = nullptr);
  static void PostFinished(QObject* dialog);
  // An error text, shown in a message box before the dialog ends.
  static void PostErrorText(QObject* dialog, const QString& text);
  qintptr GetRange() const { return m_range; }
  qintptr GetPosition() const { return m_position; }
  // The filled fraction the bar shows (0 when the range is 0).
  double GetFraction() const;
  QWidget* GetBar() const { return m_bar; }

 protected:
  bool OnProgress(CProgressEvent* record) override;

 private:
  QWidget* m_bar;
  qintptr m_range = 1;
  qintptr m_position = 0;
};

// Two bars and a status line while a text data file loads.
class SefDlgThreadProgress2 : public CThreadProgressDialog {
  Q_OBJECT
 public:
  SefDlgThreadProgress2(CProgressJob2* job, int captionId, QWidget* parent = nullptr);
  static void PostFinished(QObject* dialog);
  QProgressBar* GetMainBar() const { return m_main; }
  QProgressBar* GetSecondBar() const { return m_second; }
  QLabel* GetStatus() const { return m_status; }

 protected:
  bool OnProgress(CProgressEvent* record) override;

 private:
  QProgressBar* m_main;
  QProgressBar* m_second;
  QLabel* m_status;
};

class CWaitDialog;

// The job of the wait dialog: a thread procedure that must post WM_WAIT_COMPLETE to the
// dialog when it ends.
class CWaitJob {
 public:
  virtual ~CWaitJob() = default;
  std::function<void(CWaitJob*)> threadProcedure;
  std::atomic<bool> cancelRequested{false};
  QEvent::Type completionMessage = QEvent::None;
  CWaitDialog* dialog = nullptr;
};

class CWaitDialog : public CJobDialog {
  Q_OBJECT
 public:
  CWaitDialog(CWaitJob* job, QWidget* parent = nullptr);
  ~CWaitDialog() override;
  void SetCaption(const QString& caption) { m_caption = caption; }
  int DoModal();
  int GetIconIndex() const { return m_iconIndex; }
  // Posts the completion record for a job.
  static void PostComplete(CWaitJob* job);

 protected:
  void showEvent(QShowEvent* event) override;
  bool event(QEvent* event) override;
  void RequestCancel() override;

 private:
  CWaitJob* m_job;
  QString m_caption;
  QLabel* m_icon;
  QTimer* m_timer;
  int m_iconIndex = 0;
  bool m_started = false;
};
