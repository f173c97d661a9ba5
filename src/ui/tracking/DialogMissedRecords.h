#pragma once
// The missed-record report's two dialogs. "Missed Record Report:" tells the operator how
// many of the job's records have not been processed and where the report ("<job>.miss")
// goes, and asks for OK before anything is written. "Generating Missed Records Report:"
// shows the writer's progress, ends by itself when the last record is written, and lets
// the operator abort (the engine then deletes the partial file). CMissedRecordsUi runs
// both for the engine's report.
#include <QDialog>
#include <QLabel>
#include <QString>

#include "tracking/MissedRecordReport.h"

class QProgressBar;
class QPushButton;

// A label that shows a path shortened with an ellipsis in its middle to fit its width;
// the whole path is its tooltip.
class CPathLabel : public QLabel {
  Q_OBJECT
 public:
  explicit CPathLabel(QWidget* parent = nullptr);
  void SetPath(const QString& path);
  const QString& GetPath() const { return m_path; }
  QSize minimumSizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void Compact();
  QString m_path;
};

class CDialogMissedRecords : public QDialog {
  Q_OBJECT
 public:
  static const char* const kIntroText;
  static const char* const kWarningText;

  explicit CDialogMissedRecords(QWidget* parent = nullptr);

  // Set by the caller before the dialog runs.
  QString m_jobName;
  QString m_reportPath;
  int m_totalRecords = 0;
  int m_unprocessedRecords = 0;

  // Fills the texts from the members (done when the dialog shows).
  void InitDialog();
  QLabel* GetJobLabel() const { return m_job; }
  CPathLabel* GetPathLabel() const { return m_path; }
  QLabel* GetProcessedLabel() const { return m_processed; }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  QLabel* m_job;
  CPathLabel* m_path;
  QLabel* m_processed;
};

class CDialogMissedRecordsProgress : public QDialog {
  Q_OBJECT
 public:
  explicit CDialogMissedRecordsProgress(QWidget* parent = nullptr);

  // Set by the caller before the dialog runs; the total is the number of records to write.
  QString m_jobName;
  QString m_reportPath;
  int m_total = 0;

  // Sets the bar, the texts and the focus from the members (done when the dialog shows).
  void InitDialog();
  // n records taken up: the bar moves to n; the text names the record at the first, at
  // every 50th and at the last; at the total the dialog ends with OK.
  void OnProgress(int n);
  // The report ended: completed ends the dialog with OK, anything else as an abort.
  void OnFinished(bool completed);

  QProgressBar* GetBar() const { return m_bar; }
  QLabel* GetStatusLabel() const { return m_status; }
  QLabel* GetJobLabel() const { return m_job; }
  CPathLabel* GetPathLabel() const { return m_path; }
  QPushButton* GetAbortButton() const { return m_abort; }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  QLabel* m_job;
  CPathLabel* m_path;
  QLabel* m_status;
  QProgressBar* m_bar;
  QPushButton* m_abort;
  bool m_initialised = false;
};

// The report's dialogs as the engine asks for them: the question, then the progress until
// the report ends or the operator aborts. Both are made without a parent and run modally.
class CMissedRecordsUi : public IMissedRecordsUi {
 public:
  bool ConfirmReport(const QString& jobName, const QString& path, int recordCount, int missedCount) override;
  bool RunProgress(CMissedRecordReport& report) override;

 private:
  QString m_jobName;
};
