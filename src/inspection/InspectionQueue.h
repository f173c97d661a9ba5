#pragma once
// The inspection queue of one camera: a FIFO of images waiting for inspection and one
// worker thread that runs every tool reader of the camera on each image in run order,
// times each reader, collects one result per tool and hands the finished result to the
// completion callbacks the camera registered.
//
// Threads: the image dispatcher and the user-interface thread submit; the worker
// fetches. SetReaders, Stop and StopAndDestroy run on the user-interface thread. The
// queue mutex guards only the items; the reader list is handed over by stopping the
// worker and joining its thread first. The destructor always joins the worker, so
// nothing the worker can reach is freed while it runs.
#include <QString>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class CQueuedImage;
class CInspectionResult;
class CReaderList;

// An event with manual reset: Set wakes every waiter and stays set until Reset.
class CManualEvent {
 public:
  void Set();
  void Reset();
  bool IsSet() const;
  // True when the event was set within the time (negative: wait without limit).
  bool Wait(int milliseconds);

 private:
  mutable std::mutex m_mutex;
  std::condition_variable m_cv;
  bool m_set = false;
};

class CInspectionQueue {
 public:
  static constexpr int kSubmitTimeoutMs = 500;
  static constexpr int kFetchTimeoutMs = 10;
  static constexpr int kIdleWaitMs = 1000;

  // A completion callback gets the finished result and may take it over (move it out);
  // what no callback took is deleted after the last one. The return value is ignored.
  using CompletionFunction = bool (*)(std::unique_ptr<CInspectionResult>& result, void* argument);
  // Called on the worker thread (or on the thread that discards items) for every image
  // that leaves the queue without a completed result: abandoned by a reader, released
  // for lack of readers, or discarded. The camera clears its busy flag here.
  using AbandonHandler = std::function<void(const CQueuedImage& item)>;

  CInspectionQueue();
  ~CInspectionQueue();
  CInspectionQueue(const CInspectionQueue&) = delete;
  CInspectionQueue& operator=(const CInspectionQueue&) = delete;

  bool AddCallback(CompletionFunction function, void* argument);
  void ClearCallbacks();
  void SetAbandonHandler(AbandonHandler handler);

  // Appends the item. Waits at most 500 ms for the queue mutex; on time-out returns
  // false and the item stays with the caller (item is left untouched).
  bool Submit(std::unique_ptr<CQueuedImage>& item);
  // The oldest item, or null when there is none or the mutex was not had within 10 ms.
  std::unique_ptr<CQueuedImage> Fetch();
  // Clears the stop flag and starts a worker (joining a finished earlier one first).
  // False when a worker is still running or no thread could be made.
  bool Start();
  // Asks the worker to leave its loop; does not wait. True.
  bool Stop();
  // Waits until the worker thread, if any, has ended.
  void Join();
  // Drops every pending item (reporting each to the abandon handler), then stops a
  // running worker. Returns Stop's result, or true when no worker runs.
  bool Discard();
  // Replaces the reader list (null: none) after stopping and joining the worker, drops
  // the pending items and starts a new worker (also for an empty list). Returns Start's
  // result.
  bool SetReaders(std::unique_ptr<CReaderList> readers);
  // Discards the items and waits at most the given time for a running worker to end.
  // True when the worker ended (or never ran); false on time-out. The queue object stays
  // usable; its destructor joins the worker in every case.
  bool StopAndDestroy(int milliseconds);
  // Calls every callback in order with the result.
  void NotifyCompletion(std::unique_ptr<CInspectionResult>& result);

  bool IsRunning() const { return m_running.load(); }
  // The mutex that guards the items (taken last in the image dispatcher's lock order).
  std::timed_mutex& GetQueueMutex() { return m_queueMutex; }
  int PendingCount();
  // Names of the queue's synchronisation objects, as the trace shows them.
  const QString& GetMutexName() const { return m_mutexName; }
  const QString& GetSubmitEventName() const { return m_submitEventName; }
  const QString& GetShutdownEventName() const { return m_shutdownEventName; }

 private:
  void RunWorker();
  void Abandon(std::unique_ptr<CQueuedImage> item);

  struct Callback {
    CompletionFunction function;
    void* argument;
  };

  std::deque<std::unique_ptr<CQueuedImage>> m_items;
  std::vector<Callback> m_callbacks;
  std::unique_ptr<CReaderList> m_readers;
  AbandonHandler m_abandon;
  std::atomic<bool> m_stopRequested{false};
  std::atomic<bool> m_running{false};
  std::thread m_worker;
  CManualEvent m_shutdownEvent;
  std::timed_mutex m_queueMutex;
  CManualEvent m_submitEvent;
  QString m_mutexName;
  QString m_submitEventName;
  QString m_shutdownEventName;
};
