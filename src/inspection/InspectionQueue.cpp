#include "InspectionQueue.h"

#include <chrono>
#include <cstdlib>

#include "ToolReader.h"
#include "ToolResult.h"
#include "core/PerfTime.h"

namespace {
unsigned TickCountMs() {
  using namespace std::chrono;
  return unsigned(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}
}  // namespace

void CManualEvent::Set() {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_set = true;
  }
  m_cv.notify_all();
}

void CManualEvent::Reset() {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_set = false;
}

bool CManualEvent::IsSet() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_set;
}

bool CManualEvent::Wait(int milliseconds) {
  std::unique_lock<std::mutex> lock(m_mutex);
  if (milliseconds < 0) {
    m_cv.wait(lock, [this] { return m_set; });
    return true;
  }
  return m_cv.wait_for(lock, std::chrono::milliseconds(milliseconds), [this] { return m_set; });
}

CInspectionQueue::CInspectionQueue() {
  const int random = std::rand();
  m_mutexName = QString::asprintf("Queue access mutex %u %d", TickCountMs(), random);
  m_submitEventName = QString::asprintf("Queue submit Event %d", std::rand());
  m_shutdownEventName = QString::asprintf("Shutdown Event %d", std::rand());
}

CInspectionQueue::~CInspectionQueue() {
  Stop();
  Join();
  ClearCallbacks();
  std::deque<std::unique_ptr<CQueuedImage>> left;
  {
    std::lock_guard<std::timed_mutex> lock(m_queueMutex);
    left.swap(m_items);
  }
  for (auto& item : left) Abandon(std::move(item));
  m_readers.reset();
}

bool CInspectionQueue::AddCallback(CompletionFunction function, void* argument) {
  m_callbacks.push_back(Callback{function, argument});
  return true;
}

void CInspectionQueue::ClearCallbacks() { m_callbacks.clear(); }

void CInspectionQueue::SetAbandonHandler(AbandonHandler handler) { m_abandon = std::move(handler); }

bool CInspectionQueue::Submit(std::unique_ptr<CQueuedImage>& item) {
  if (!item) return false;
  if (!m_queueMutex.try_lock_for(std::chrono::milliseconds(kSubmitTimeoutMs))) return false;
  m_items.push_back(std::move(item));
  m_queueMutex.unlock();
  m_submitEvent.Set();
  return true;
}

std::unique_ptr<CQueuedImage> CInspectionQueue::Fetch() {
  if (!m_queueMutex.try_lock_for(std::chrono::milliseconds(kFetchTimeoutMs))) return nullptr;
  std::unique_ptr<CQueuedImage> item;
  if (!m_items.empty()) {
    item = std::move(m_items.front());
    m_items.pop_front();
  }
  m_queueMutex.unlock();
  return item;
}

int CInspectionQueue::PendingCount() {
  std::lock_guard<std::timed_mutex> lock(m_queueMutex);
  return int(m_items.size());
}

bool CInspectionQueue::Start() {
  if (m_running.load()) return false;
  Join();  // a worker that already left its loop
  m_stopRequested = false;
  m_shutdownEvent.Reset();
  // The worker marks itself running; mark it here too so that a Stop right after Start
  // is not missed by callers that look at IsRunning.
  m_running = true;
  try {
    m_worker = std::thread([this] { RunWorker(); });
  } catch (...) {
    m_running = false;
    return false;
  }
  return true;
}

bool CInspectionQueue::Stop() {
  m_stopRequested = true;
  m_submitEvent.Set();
  return true;
}

void CInspectionQueue::Join() {
  if (m_worker.joinable()) m_worker.join();
}

bool CInspectionQueue::Discard() {
  while (std::unique_ptr<CQueuedImage> item = Fetch()) Abandon(std::move(item));
  if (m_running.load()) return Stop();
  return true;
}

bool CInspectionQueue::SetReaders(std::unique_ptr<CReaderList> readers) {
  if (m_worker.joinable()) {
    Stop();
    m_shutdownEvent.Wait(-1);
  }
  Join();
  m_readers = std::move(readers);
  Discard();
  return Start();
}

bool CInspectionQueue::StopAndDestroy(int milliseconds) {
  const bool wasRunning = m_worker.joinable();
  const bool discarded = Discard();
  if (!wasRunning) return discarded;
  Stop();
  if (!m_shutdownEvent.Wait(milliseconds)) return false;
  Join();
  return true;
}

void CInspectionQueue::NotifyCompletion(std::unique_ptr<CInspectionResult>& result) {
  for (const Callback& callback : m_callbacks) {
    if (!result) break;
    callback.function(result, callback.argument);
  }
}

void CInspectionQueue::Abandon(std::unique_ptr<CQueuedImage> item) {
  if (item && m_abandon) m_abandon(*item);
}

void CInspectionQueue::RunWorker() {
  m_shutdownEvent.Reset();
  m_running = true;
  while (!m_stopRequested.load()) {
    std::unique_ptr<CQueuedImage> item = Fetch();
    if (!item || !m_readers) {
      if (item) Abandon(std::move(item));
      // Reset after the wait: an item submitted in between is fetched on the next turn,
      // and a set event left from an earlier round cannot make the worker spin.
      m_submitEvent.Wait(kIdleWaitMs);
      m_submitEvent.Reset();
      continue;
    }
    const int slotCount = int(m_readers->byTool.size());
    CInspectionResult* raw = new CInspectionResult(std::move(item), slotCount);
    std::unique_ptr<CInspectionResult> result(raw);
    bool abandoned = false;
    for (CToolReader* reader : m_readers->runOrder) {
      const CPerfTime stamp;
      std::unique_ptr<CToolResult> toolResult = reader->Execute(*result->queuedImage, *result);
      if (!toolResult) {
        abandoned = true;
        break;
      }
      toolResult->decodeTime = SecondsSince(stamp);
      if (reader->toolIndex >= 0 && reader->toolIndex < slotCount)
        result->results[std::size_t(reader->toolIndex)] = std::move(toolResult);
    }
    if (abandoned) {
      std::unique_ptr<CQueuedImage> dropped = std::move(result->queuedImage);
      result.reset();
      Abandon(std::move(dropped));
      continue;
    }
    NotifyCompletion(result);
    result.reset();
  }
  m_running = false;
  m_submitEvent.Reset();
  m_shutdownEvent.Set();
}
