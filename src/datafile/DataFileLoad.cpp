#include "DataFileLoad.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QStringList>
#include <QThread>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

class SyncProgress : public IDataFileProgress {
 public:
  explicit SyncProgress(CSynchronousLoadRunner& runner) : m_runner(runner) {}
  void PostStatusText(const QString& text) override {
    if (m_runner.m_statusTexts) m_runner.m_statusTexts->append(text);
  }
  void PostProgressPos(int64_t) override { ++m_posts; }
  bool IsCancelled() const override { return m_runner.m_cancelAfter >= 0 && m_posts >= m_runner.m_cancelAfter; }

 private:
  CSynchronousLoadRunner& m_runner;
  int m_posts = 0;
};

class WorkerProgress : public IDataFileProgress {
 public:
  explicit WorkerProgress(CWorkerThreadLoadRunner& runner) : m_runner(runner) {}
  void PostStatusText(const QString& text) override {
    m_status = text;
    Report();
  }
  void PostProgressRange(int64_t total) override {
    m_total = total;
    Report();
  }
  void PostProgressPos(int64_t position) override {
    m_position = position;
    Report();
  }
  bool IsCancelled() const override { return m_runner.m_cancel.load(); }

 private:
  void Report() {
    if (m_runner.m_onProgress) m_runner.m_onProgress(m_status, m_position, m_total);
  }
  CWorkerThreadLoadRunner& m_runner;
  QString m_status;
  int64_t m_position = 0;
  int64_t m_total = 0;
};

}  // namespace

void CSynchronousLoadRunner::RunModal(const QString& title, CDataFileLoadJob& job) {
  m_lastTitle = title;
  SyncProgress progress(*this);
  job.Run(progress);
}

void CWorkerThreadLoadRunner::RunModal(const QString& title, CDataFileLoadJob& job) {
  (void)title;
  m_cancel = false;
  WorkerProgress progress(*this);
  std::mutex mutex;
  std::condition_variable done;
  bool finished = false;
  QEventLoop* loop = nullptr;
  const bool withLoop = QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread();
  QEventLoop eventLoop;
  if (withLoop) loop = &eventLoop;
  std::thread worker([&] {
    job.Run(progress);
    std::lock_guard<std::mutex> lock(mutex);
    finished = true;
    done.notify_all();
    if (loop) QMetaObject::invokeMethod(loop, "quit", Qt::QueuedConnection);
  });
  if (loop) {
    bool ended = false;
    {
      std::lock_guard<std::mutex> lock(mutex);
      ended = finished;
    }
    if (!ended) loop->exec(QEventLoop::ExcludeUserInputEvents);
  }
  {
    std::unique_lock<std::mutex> lock(mutex);
    done.wait(lock, [&] { return finished; });
  }
  worker.join();
}

bool CProgressThrottle::IsDue() {
  if (--m_countdown > 0) return false;
  m_countdown = m_reset;
  if (SecondsSince(m_stamp) < m_interval) return false;
  m_stamp.Sample();
  return true;
}
