#pragma once
// Scripted readers and a result collector for the inspection queue and image road tests.
// A scripted reader records each call (tool index, image sequence number), may hold the
// worker inside the read until the test opens its gate, may spend a fixed amount of
// work time, and yields no result for the images it is told to fail.
#include <QString>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

#include "vision/CameraImage.h"
#include "inspection/InspectionQueue.h"
#include "inspection/ToolReader.h"
#include "inspection/ToolResult.h"
#include "core/PerfTime.h"

#include "support/Patience.h"

namespace queuetest {

// Waits on a condition of shared state with a time-out (no fixed sleeps).
class Signal {
 public:
  template <class Pred>
  bool WaitFor(Pred pred, int ms = zvtest::kPatientMs) {
    std::unique_lock<std::mutex> lock(mutex);
    return cv.wait_for(lock, std::chrono::milliseconds(ms), pred);
  }
  void Notify() { cv.notify_all(); }
  std::mutex mutex;
  std::condition_variable cv;
};

struct ReadCall {
  int toolIndex;
  int sequence;
  bool relative;
  int anchorIndex;
  int dependents;
  bool anchorResultSeen;  // the anchor's result of the same image was there
  int width = 0;          // the image the reader was given
  int height = 0;
  int firstPixel = -1;
  int64_t enteredNs = 0;  // the steady clock (CPerfTime) as the call began and ended
  int64_t leftNs = 0;
};

// Shared log of calls of every reader of a test.
struct ReadLog {
  Signal signal;
  std::vector<ReadCall> calls;
  // Gate: while closed, a gated reader waits inside Execute.
  bool gateOpen = true;
  int waitingInGate = 0;

  // Returns the call's index.
  size_t Add(const ReadCall& c) {
    size_t index;
    {
      std::lock_guard<std::mutex> lock(signal.mutex);
      index = calls.size();
      calls.push_back(c);
    }
    signal.Notify();
    return index;
  }
  void Left(size_t index, int64_t ns) {
    std::lock_guard<std::mutex> lock(signal.mutex);
    calls[index].leftNs = ns;
  }
  std::vector<ReadCall> Calls() {
    std::lock_guard<std::mutex> lock(signal.mutex);
    return calls;
  }
  size_t Count() {
    std::lock_guard<std::mutex> lock(signal.mutex);
    return calls.size();
  }
  void CloseGate() {
    std::lock_guard<std::mutex> lock(signal.mutex);
    gateOpen = false;
  }
  void OpenGate() {
    {
      std::lock_guard<std::mutex> lock(signal.mutex);
      gateOpen = true;
    }
    signal.Notify();
  }
  bool WaitUntilWaitingInGate(int n) {
    return signal.WaitFor([&] { return waitingInGate >= n; });
  }
};

class ScriptedReader : public CToolReader {
 public:
  explicit ScriptedReader(ReadLog& log, int index) : CToolReader(true), m_log(log) { toolIndex = index; }

  std::unique_ptr<CToolResult> Execute(const CQueuedImage& item, const CInspectionResult& work) override {
    const int seq = item.GetImage() ? item.GetImage()->GetSequenceNumber() : -1;
    const CToolResult* anchor = relative ? work.Result(anchorIndex) : nullptr;
    ReadCall call{toolIndex, seq, relative, anchorIndex, dependents, anchor != nullptr};
    call.enteredNs = CPerfTime().GetValue();
    if (CCameraImage* image = item.GetImage(); image && image->HasPixels()) {
      call.width = image->GetWidth();
      call.height = image->GetHeight();
      call.firstPixel = image->GetPixels()[0];
    }
    const size_t index = m_log.Add(call);
    if (gated) {
      std::unique_lock<std::mutex> lock(m_log.signal.mutex);
      ++m_log.waitingInGate;
      m_log.signal.cv.notify_all();
      m_log.signal.cv.wait(lock, [&] { return m_log.gateOpen; });
      --m_log.waitingInGate;
    }
    if (workMs > 0) {
      const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(workMs);
      volatile unsigned spin = 0;
      while (std::chrono::steady_clock::now() < end) spin = spin + 1;
    }
    m_log.Left(index, CPerfTime().GetValue());
    if (failSequences.count(seq)) return nullptr;
    auto result = std::make_unique<CToolResult>();
    result->text = QStringLiteral("tool%1 image%2").arg(toolIndex).arg(seq);
    return result;
  }

  bool gated = false;
  int workMs = 0;
  std::set<int> failSequences;

 private:
  ReadLog& m_log;
};

// Collects completed results on the worker thread.
class Collector {
 public:
  static bool Take(std::unique_ptr<CInspectionResult>& result, void* argument) {
    auto* self = static_cast<Collector*>(argument);
    const int64_t now = CPerfTime().GetValue();
    {
      std::lock_guard<std::mutex> lock(self->signal.mutex);
      self->results.push_back(std::move(result));
      self->takenNs.push_back(now);
    }
    self->signal.Notify();
    return true;
  }
  bool WaitForCount(size_t n, int ms = zvtest::kPatientMs) {
    return signal.WaitFor([&] { return results.size() >= n; }, ms);
  }
  size_t Count() {
    std::lock_guard<std::mutex> lock(signal.mutex);
    return results.size();
  }
  Signal signal;
  std::vector<std::unique_ptr<CInspectionResult>> results;
  std::vector<int64_t> takenNs;  // the steady clock (CPerfTime) as each result came
};

// A camera image of the given size and fill value with a sequence number, one reference.
inline CCameraImage* MakeImage(int sequence, int width = 32, int height = 24, int value = 100) {
  auto* image = new CCameraImage();
  image->AddRef();
  std::vector<std::uint8_t> pixels(std::size_t(width * height), std::uint8_t(value));
  image->SetPixels(width, height, 8, width, pixels.data(), std::uint32_t(pixels.size()), 1);
  image->SetSequenceNumber(sequence);
  return image;
}

// A queued item holding the image (the caller keeps its own reference).
inline std::unique_ptr<CQueuedImage> Item(CCameraImage* image, int sourceId = 7) {
  return std::make_unique<CQueuedImage>(image, 1, sourceId, 0);
}

}  // namespace queuetest
