#pragma once
// One missed-record report being written: the report file ("<job>.miss", one line per
// record without a processed mark: "%d\t%s\t%s\t%s\t%s\r\n" with the record number and
// the four user columns), its progress and its end. The lines come either from a
// worker thread that reads the local data file or, record by record, from the engine
// as a printer or the record server answers. The file is written as a whole new file
// and replaces the old report only when the report completes; a cancelled or failed
// report leaves no report file.
//
// Progress and the end reach the user-interface thread as the queued signals Progress
// and Finished. The user interface shows them through the installed IMissedRecordsUi;
// without one the report runs to its end without asking.
#include <QObject>
#include <QSaveFile>
#include <QString>
#include <QTimer>
#include <array>
#include <atomic>
#include <memory>
#include <thread>

#include "DataRecord.h"

class CDuplicateChecker;
class CMissedRecordReport;
class IRecordReader;

// How a record becomes a report line: the four user columns' field numbers (from 1),
// whether record 0 holds the column names (then it is no data record: it gets number 0
// and no line, and every other record's number is its index) and whether a record
// source exists (without one, numbers are the indexes).
struct CRecordLineFormat {
  std::array<int, 4> columnFields{{1, 2, 3, 4}};
  bool namesInFirstRecord = false;
  bool hasSource = true;

  int Number(int index) const;
  QString ColumnText(int column, const DataRecord& record) const;
  // The line of the record; empty for the header record.
  QByteArray Line(const DataRecord& record) const;
};

// The report's dialogs: the question before it starts and the progress while it runs.
class IMissedRecordsUi {
 public:
  virtual ~IMissedRecordsUi() = default;
  // True when the operator wants the report of missedCount of recordCount records.
  virtual bool ConfirmReport(const QString& jobName, const QString& path, int recordCount, int missedCount) = 0;
  // Shows the progress until the report finishes (true) or the operator cancels (false).
  virtual bool RunProgress(CMissedRecordReport& report) = 0;
};

class CMissedRecordReport : public QObject {
  Q_OBJECT
 public:
  enum State : int { kRunning = 0, kCompleted = 1, kFailed = 2, kCancelled = 3 };
  // A report through a printer or the record server that gets no answer this long ends
  // as failed (the operator would otherwise wait for a record that never comes).
  static constexpr int kNoAnswerTimeoutMs = 10000;
  // The time-out in effect (kNoAnswerTimeoutMs unless set otherwise).
  static void SetNoAnswerTimeout(int ms);
  static int GetNoAnswerTimeout();

  CMissedRecordReport(const QString& path, int total, const CRecordLineFormat& format);
  ~CMissedRecordReport() override;

  // Creates the new report file; false (nothing written) when it cannot be created.
  bool Open();
  const QString& GetPath() const { return m_path; }
  int GetTotal() const { return m_total; }
  int GetReportedCount() const { return m_reported.load(); }
  int GetState() const { return m_state.load(); }
  bool IsRunning() const { return m_state.load() == kRunning; }
  const CRecordLineFormat& GetFormat() const { return m_format; }

  // Writes the record's line (none for the header record); false when the write failed
  // (the report then ends as failed). One writing thread at a time.
  bool WriteRecord(const DataRecord& record);
  // The last record was written: the file replaces the old report. Any thread.
  void Complete();
  // Ends the report without a file, with a line in the application log. Any thread.
  void Fail(const QString& reason);
  // The operator cancelled: stops the worker, drops the partial file and deletes the
  // old report from the disk. User-interface thread.
  void Cancel();
  // Counted one more record reported. Any thread.
  void NoteProgress(int reported);

  // Reads and writes every missed record on a worker thread (the local data file).
  void StartWorker(CDuplicateChecker* checker, std::unique_ptr<IRecordReader> reader);
  // The report is fed by record answers: a time-out ends it when none comes.
  void ExpectAnswers();
  bool HasWorker() const { return m_worker.joinable(); }

  // Runs an event loop until the report ends; true when it completed.
  bool WaitFinished();

  static void SetUi(IMissedRecordsUi* ui);
  static IMissedRecordsUi* Ui();

 signals:
  void Progress(int reported, int total);
  void Finished(bool completed);

 private:
  void RunWorker(CDuplicateChecker* checker, IRecordReader* reader);
  void End(int state);
  void StopWorker();

  QString m_path;
  int m_total;
  CRecordLineFormat m_format;
  QSaveFile m_file;
  std::atomic<int> m_state{kRunning};
  std::atomic<int> m_reported{0};
  std::atomic<bool> m_stopRequest{false};
  bool m_opened = false;
  std::unique_ptr<IRecordReader> m_reader;
  std::thread m_worker;
  QTimer m_answerTimer;
};
