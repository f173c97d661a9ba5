// The inspection queue: readers run in run order with results in tool slots and each
// reader timed; images inspected in submission order; a reader without a result makes
// the whole image disappear and reports it abandoned; stopping and destroying join the
// worker even with images pending; the submit and fetch time-outs.
#include <gtest/gtest.h>

#include <QStringList>
#include <atomic>
#include <thread>

#include "QueueTestSupport.h"

using namespace queuetest;

namespace {

struct QueueFixture : ::testing::Test {
  // Readers in tool order; runOrder gives indices into them.
  std::unique_ptr<CReaderList> Readers(int count, const std::vector<int>& runOrder) {
    auto list = std::make_unique<CReaderList>();
    for (int i = 0; i < count; ++i) {
      auto reader = std::make_unique<ScriptedReader>(log, i);
      readers.push_back(reader.get());
      list->byTool.push_back(std::move(reader));
    }
    for (int index : runOrder) list->runOrder.push_back(list->byTool[size_t(index)].get());
    return list;
  }
  void Abandoned(const CQueuedImage& item) {
    std::lock_guard<std::mutex> lock(abandonSignal.mutex);
    abandonedSources.push_back(item.sourceId);
    abandonedSequences.push_back(item.GetImage() ? item.GetImage()->GetSequenceNumber() : -1);
    abandonSignal.Notify();
  }
  void SetUp() override {
    queue = std::make_unique<CInspectionQueue>();
    queue->AddCallback(&Collector::Take, &collector);
    queue->SetAbandonHandler([this](const CQueuedImage& item) { Abandoned(item); });
  }
  void Submit(CCameraImage* image, int sourceId = 7) {
    auto item = Item(image, sourceId);
    ASSERT_TRUE(queue->Submit(item));
    EXPECT_EQ(item, nullptr);
  }

  ReadLog log;
  Collector collector;
  std::vector<ScriptedReader*> readers;
  Signal abandonSignal;
  std::vector<int> abandonedSources;
  std::vector<int> abandonedSequences;
  std::unique_ptr<CInspectionQueue> queue;
};

TEST_F(QueueFixture, ReadersRunInRunOrderResultsLandInToolSlotsEachTimed) {
  auto list = Readers(3, {2, 0, 1});
  readers[0]->workMs = 30;
  ASSERT_TRUE(queue->SetReaders(std::move(list)));
  CCameraImage* image = MakeImage(5);
  const int64_t submittedNs = CPerfTime().GetValue();
  Submit(image);
  ASSERT_TRUE(collector.WaitForCount(1));

  const auto calls = log.Calls();
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[0].toolIndex, 2);
  EXPECT_EQ(calls[1].toolIndex, 0);
  EXPECT_EQ(calls[2].toolIndex, 1);
  CInspectionResult& result = *collector.results[0];
  ASSERT_EQ(result.results.size(), 3u);
  for (int i = 0; i < 3; ++i) {
    ASSERT_NE(result.Result(i), nullptr) << i;
    EXPECT_EQ(result.Result(i)->text, QStringLiteral("tool%1 image5").arg(i));
  }
  // Each reader is timed on its own: its time covers its own call, and lies within the
  // span from the end of the reader before it (or the submission) to the start of the one
  // after it (or the result's delivery). Only the working reader took 30 ms; a time taken
  // from the image's start would hold the working reader's 30 ms in the readers after it.
  EXPECT_GE(result.Result(0)->decodeTime, 0.030);
  for (size_t k = 0; k < calls.size(); ++k) {
    SCOPED_TRACE("tool " + std::to_string(calls[k].toolIndex));
    const double own = double(calls[k].leftNs - calls[k].enteredNs) / 1e9;
    const int64_t from = k == 0 ? submittedNs : calls[k - 1].leftNs;
    const int64_t to = k + 1 < calls.size() ? calls[k + 1].enteredNs : collector.takenNs[0];
    const double time = result.Result(calls[k].toolIndex)->decodeTime;
    EXPECT_GE(time, own);
    EXPECT_LE(time, double(to - from) / 1e9);
  }
  EXPECT_EQ(result.queuedImage->GetImage(), image);
  collector.results.clear();
  queue.reset();
  EXPECT_EQ(image->GetRefCount(), 1);
  image->Release();
}

TEST_F(QueueFixture, ImagesSubmittedDuringAnInspectionFollowInSubmissionOrder) {
  ASSERT_TRUE(queue->SetReaders(Readers(1, {0})));
  readers[0]->gated = true;
  log.CloseGate();
  CCameraImage* images[3] = {MakeImage(1), MakeImage(2), MakeImage(3)};
  Submit(images[0]);
  ASSERT_TRUE(log.WaitUntilWaitingInGate(1));
  Submit(images[1]);
  Submit(images[2]);
  EXPECT_EQ(queue->PendingCount(), 2);
  log.OpenGate();
  ASSERT_TRUE(collector.WaitForCount(3));
  for (int i = 0; i < 3; ++i) EXPECT_EQ(collector.results[size_t(i)]->queuedImage->GetImage(), images[i]);
  collector.results.clear();
  queue.reset();
  for (CCameraImage* image : images) {
    EXPECT_EQ(image->GetRefCount(), 1);
    image->Release();
  }
}

TEST_F(QueueFixture, ReaderWithoutResultAbandonsTheWholeImageAndTheNextOneIsInspected) {
  ASSERT_TRUE(queue->SetReaders(Readers(2, {0, 1})));
  readers[0]->failSequences = {1};
  CCameraImage* first = MakeImage(1);
  CCameraImage* second = MakeImage(2);
  Submit(first, 11);
  Submit(second, 12);
  ASSERT_TRUE(collector.WaitForCount(1));
  ASSERT_TRUE(abandonSignal.WaitFor([&] { return abandonedSources.size() == 1; }));

  EXPECT_EQ(abandonedSources, std::vector<int>{11});
  EXPECT_EQ(abandonedSequences, std::vector<int>{1});
  ASSERT_EQ(collector.Count(), 1u);
  EXPECT_EQ(collector.results[0]->queuedImage->GetImage(), second);
  // The second tool never ran on the abandoned image.
  int callsOnFirst = 0;
  for (const ReadCall& c : log.Calls())
    if (c.sequence == 1) ++callsOnFirst;
  EXPECT_EQ(callsOnFirst, 1);
  // The abandoned image was freed with everything the worker made for it.
  EXPECT_EQ(first->GetRefCount(), 1);
  collector.results.clear();
  queue.reset();
  first->Release();
  second->Release();
}

TEST_F(QueueFixture, WithoutReadersSubmittedItemsAreReleasedAndReported) {
  ASSERT_TRUE(queue->SetReaders(nullptr));
  EXPECT_TRUE(queue->IsRunning());
  CCameraImage* image = MakeImage(4);
  Submit(image, 21);
  ASSERT_TRUE(abandonSignal.WaitFor([&] { return abandonedSources.size() == 1; }));
  EXPECT_EQ(abandonedSources[0], 21);
  EXPECT_TRUE(abandonSignal.WaitFor([&] { return image->GetRefCount() == 1; }));
  EXPECT_EQ(collector.Count(), 0u);
  queue.reset();
  image->Release();
}

TEST_F(QueueFixture, DestroyingWithAReadInProgressAndImagesPendingJoinsTheWorker) {
  ASSERT_TRUE(queue->SetReaders(Readers(1, {0})));
  readers[0]->gated = true;
  log.CloseGate();
  CCameraImage* images[3] = {MakeImage(1), MakeImage(2), MakeImage(3)};
  for (CCameraImage* image : images) Submit(image);
  ASSERT_TRUE(log.WaitUntilWaitingInGate(1));

  // The worker is inside a read: a bounded stop gives up, but frees nothing.
  EXPECT_FALSE(queue->StopAndDestroy(20));
  EXPECT_EQ(queue->PendingCount(), 0);  // pending images were discarded
  std::atomic<bool> destroyed{false};
  std::thread destroyer([&] {
    queue.reset();  // must wait for the worker
    destroyed = true;
  });
  log.OpenGate();
  destroyer.join();
  EXPECT_TRUE(destroyed.load());
  // Only the image in progress was read; the pending ones were dropped as abandoned.
  EXPECT_EQ(log.Count(), 1u);
  {
    std::lock_guard<std::mutex> lock(abandonSignal.mutex);
    EXPECT_EQ(abandonedSequences, (std::vector<int>{2, 3}));
  }
  // The read in progress finished and was handed on before the worker ended.
  ASSERT_EQ(collector.Count(), 1u);
  collector.results.clear();
  for (CCameraImage* image : images) {
    EXPECT_EQ(image->GetRefCount(), 1);
    image->Release();
  }
}

TEST_F(QueueFixture, StopAndDestroyOfAQueueThatNeverStartedReturnsAtOnce) {
  CCameraImage* image = MakeImage(1);
  Submit(image);
  EXPECT_TRUE(queue->StopAndDestroy(1000));
  EXPECT_EQ(image->GetRefCount(), 1);
  image->Release();
}

TEST_F(QueueFixture, SetReadersReplacesTheListAfterTheOldWorkerEnded) {
  ASSERT_TRUE(queue->SetReaders(Readers(1, {0})));
  CCameraImage* image = MakeImage(1);
  Submit(image);
  ASSERT_TRUE(collector.WaitForCount(1));
  // Replace the readers twice: the old list is deleted only after its worker ended
  // (the sanitizer build catches a read of a deleted reader).
  ASSERT_TRUE(queue->SetReaders(Readers(2, {1, 0})));
  ASSERT_TRUE(queue->SetReaders(Readers(3, {2, 1, 0})));
  Submit(image);
  ASSERT_TRUE(collector.WaitForCount(2));
  EXPECT_EQ(collector.results[1]->results.size(), 3u);
  collector.results.clear();
  queue.reset();
  image->Release();
}

TEST_F(QueueFixture, SubmitGivesUpAfterHalfASecondAndTheItemStaysWithTheCaller) {
  ASSERT_TRUE(queue->SetReaders(Readers(1, {0})));
  CCameraImage* image = MakeImage(1);
  std::unique_ptr<CQueuedImage> item = Item(image);
  bool submitted = true;
  {
    std::lock_guard<std::timed_mutex> held(queue->GetQueueMutex());
    const auto start = std::chrono::steady_clock::now();
    submitted = queue->Submit(item);
    const auto waited = std::chrono::steady_clock::now() - start;
    // Not before its time-out (a busy machine can only make it later).
    EXPECT_GE(waited, std::chrono::milliseconds(CInspectionQueue::kSubmitTimeoutMs - 10));
    // Fetch gives up after its own 10 ms.
    EXPECT_EQ(queue->Fetch(), nullptr);
  }
  EXPECT_FALSE(submitted);
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(item->GetImage(), image);
  item.reset();
  queue.reset();
  EXPECT_EQ(image->GetRefCount(), 1);
  image->Release();
}

TEST(InspectionQueueNames, ObjectsAreNamedAsTheTraceShowsThem) {
  CInspectionQueue queue;
  EXPECT_TRUE(queue.GetMutexName().startsWith(QStringLiteral("Queue access mutex ")));
  EXPECT_EQ(queue.GetMutexName().split(' ').size(), 5);
  EXPECT_TRUE(queue.GetSubmitEventName().startsWith(QStringLiteral("Queue submit Event ")));
  EXPECT_TRUE(queue.GetShutdownEventName().startsWith(QStringLiteral("Shutdown Event ")));
}

}  // namespace
