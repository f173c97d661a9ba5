#pragma once
// How a data-file load runs: a load job does its work in Run and reports through a
// progress interface; a runner runs the job to its end while the caller waits. The
// program's runner is a modal progress dialog (user interface); the runners here run
// the job on a worker thread, or on the calling thread (tests).
#include <QString>
#include <atomic>
#include <cstdint>
#include <functional>

#include "core/PerfTime.h"

// What a load job tells its progress display. Every call may come from the worker.
class IDataFileProgress {
 public:
  virtual ~IDataFileProgress() = default;
  virtual void PostStatusText(const QString& text) { (void)text; }
  virtual void PostStartAnimation() {}
  virtual void PostProgressRange(int64_t total) { (void)total; }
  virtual void PostProgressPos(int64_t position) { (void)position; }
  virtual void PostSubProgressRange(int total) { (void)total; }
  virtual void PostSubProgressPos(int position) { (void)position; }
  // True once the operator asked to stop; jobs poll it between records and slices.
  virtual bool IsCancelled() const { return false; }
};

class CDataFileLoadJob {
 public:
  // What is loaded: the progress display differs (a database opens under a busy
  // animation; a variable-record file cannot be cancelled).
  enum Kind { TextFile, Database, VariableFile };
  virtual ~CDataFileLoadJob() = default;
  virtual Kind GetKind() const { return TextFile; }
  // The work of the load, on the runner's thread.
  virtual void Run(IDataFileProgress& progress) = 0;
};

class IDataFileLoadRunner {
 public:
  virtual ~IDataFileLoadRunner() = default;
  // Runs job.Run to its end before returning. title is the display's caption
  // ("Opening File", "Opening Database", ...).
  virtual void RunModal(const QString& title, CDataFileLoadJob& job) = 0;
};

// Runs the job on the calling thread. A test sets cancelAfter to see a cancelled load:
// the progress reports cancelled from that many position posts on.
class CSynchronousLoadRunner : public IDataFileLoadRunner {
 public:
  void RunModal(const QString& title, CDataFileLoadJob& job) override;
  QString m_lastTitle;
  QStringList* m_statusTexts = nullptr;  // receives every status text when set
  int m_cancelAfter = -1;
};

// Runs the job on a worker thread; the caller's thread waits, processing its Qt events
// when it has an event loop. Progress goes to the optional callback (on the worker).
class CWorkerThreadLoadRunner : public IDataFileLoadRunner {
 public:
  void RunModal(const QString& title, CDataFileLoadJob& job) override;
  std::function<void(const QString& status, int64_t position, int64_t total)> m_onProgress;
  std::atomic<bool> m_cancel{false};
};

// Fires at most once per resetCount calls and interval seconds.
class CProgressThrottle {
 public:
  explicit CProgressThrottle(int resetCount = 20, double interval = 0.1)
      : m_reset(resetCount), m_countdown(resetCount), m_interval(interval) {}
  bool IsDue();

 private:
  int m_reset;
  int m_countdown;
  double m_interval;
  CPerfTime m_stamp;
};
