// The tool's time-out is the line's budget: a timed read returns by its deadline whatever
// the decoders are doing. These tests check how a read is built to meet it, on any machine
// however busy: which work the calling thread does itself, that it returns at its deadline
// while a worker still searches (a scripted search held until the test lets it go, on a
// clock the test moves on), that a late result is dropped, and that the copy the worker
// searches is neither the caller's pixels nor a copy an abandoned search still reads. How
// close to the time-out reads end on a loaded machine is measured by bench/vision_decode.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "BarcodeTestUtil.h"
#include "BusyPicture.h"

using namespace zvtest;

namespace {

using Clock = CProBarcode::Clock;

// A time-out far beyond any read of a clear symbol: reads judged on what they read with the
// time-out on are not cut short by a busy machine.
constexpr float kPatientMs = 120000.f;
// How long a test waits for something that happens at once (a thread started, a search
// let go) before it reports a fault.
constexpr auto kGenerous = std::chrono::seconds(60);

// The clock of timed reads, moved on by hand by the test that sets it up (for the object's
// life). It counts how often it is read, so that a test can tell when a caller waiting on
// it has looked at it since it moved.
class ManualClock {
 public:
  ManualClock() {
    s_ns = kStartNs;
    s_reads = 0;
    CProBarcode::SetClock(&Now);
  }
  ~ManualClock() { CProBarcode::SetClock(nullptr); }
  ManualClock(const ManualClock&) = delete;
  ManualClock& operator=(const ManualClock&) = delete;

  static Clock::time_point Now() {
    const long long ns = s_ns.load();
    ++s_reads;
    return Clock::time_point(std::chrono::nanoseconds(ns));
  }
  // Sets the clock to ms after its start.
  void MoveTo(double ms) { s_ns = kStartNs + static_cast<long long>(ms * 1e6); }
  // Waits until the clock has been read three more times: a caller that looks at it in a loop
  // has then gone round once on the time it shows now.
  bool WaitUntilLookedAt() {
    const long long from = s_reads.load();
    const auto until = std::chrono::steady_clock::now() + kGenerous;
    while (s_reads.load() < from + 3) {
      if (std::chrono::steady_clock::now() > until) return false;
      std::this_thread::yield();
    }
    return true;
  }

 private:
  static constexpr long long kStartNs = 1000LL * 1000 * 1000 * 1000;
  static inline std::atomic<long long> s_ns{kStartNs};
  static inline std::atomic<long long> s_reads{0};
};

// What the scripted searches of one test did and may do.
struct Script {
  std::mutex mutex;
  std::condition_variable cv;
  bool holdNext = false;     // the next worker's search waits until Release
  bool holding = false;      // a worker's search is waiting now
  bool released = false;
  bool heldTooLong = false;  // a held search gave up waiting for Release
  int quickPasses = 0;       // searches on the calling thread
  int workersMade = 0;
  std::vector<const unsigned char*> workerPixels;  // the image each worker searched
  std::vector<std::string> faults;
  std::function<void()> onQuickPass;

  void Release() {
    std::lock_guard<std::mutex> l(mutex);
    released = true;
    cv.notify_all();
  }
  bool Holding() {
    std::lock_guard<std::mutex> l(mutex);
    return holding;
  }
  bool WaitUntilHolding() {
    std::unique_lock<std::mutex> l(mutex);
    return cv.wait_for(l, kGenerous, [&] { return holding; });
  }
};

// A reader kind whose searches are scripted: the quick pass on the calling thread reads
// nothing, the worker's search "reads" a fixed text at two points of its image, after
// waiting for the test when told to, and checks that its pixels did not change meanwhile.
class ScriptedKind : public CProBarcode {
 public:
  ScriptedKind(std::shared_ptr<Script> script, bool quickPass) : m_script(std::move(script)), m_quick(quickPass) {}

 protected:
  double QuickPassNsPerPixel() const override { return m_quick ? 0.0 : 1e12; }
  std::unique_ptr<CProBarcode> MakeWorker() const override {
    {
      std::lock_guard<std::mutex> l(m_script->mutex);
      ++m_script->workersMade;
    }
    auto w = std::make_unique<ScriptedKind>(m_script, m_quick);
    w->m_worker = true;
    return w;
  }
  bool DecodeNow(const CProImage& image) override {
    Script& s = *m_script;
    if (!m_worker) {
      {
        std::lock_guard<std::mutex> l(s.mutex);
        ++s.quickPasses;
      }
      if (s.onQuickPass) s.onQuickPass();
      return false;
    }
    const std::vector<unsigned char> before(image.GetData(), image.GetData() + image.Mat().total());
    {
      std::unique_lock<std::mutex> l(s.mutex);
      s.workerPixels.push_back(image.GetData());
      if (s.holdNext) {
        s.holdNext = false;
        s.holding = true;
        s.cv.notify_all();
        if (!s.cv.wait_for(l, kGenerous, [&] { return s.released; })) s.heldTooLong = true;
        s.holding = false;
        s.released = false;
      }
    }
    if (std::memcmp(before.data(), image.GetData(), before.size()) != 0) {
      std::lock_guard<std::mutex> l(s.mutex);
      s.faults.push_back("the pixels changed under a search");
    }
    SetResult("SCRIPTED", {cv::Point2f(1, 2), cv::Point2f(10, 20)});
    return true;
  }

 private:
  std::shared_ptr<Script> m_script;
  bool m_quick;
  bool m_worker = false;
};

// A timed read on a thread of its own, so that the test can move the clock on meanwhile.
class ReadInBackground {
 public:
  ReadInBackground(CProBarcode& reader, const CProImage& image)
      : m_thread([this, &reader, &image] {
          const bool ok = reader.Execute(image);
          std::lock_guard<std::mutex> l(m_mutex);
          m_ok = ok;
          m_returned = true;
          m_cv.notify_all();
        }) {}
  ~ReadInBackground() { m_thread.join(); }
  bool Returned() {
    std::lock_guard<std::mutex> l(m_mutex);
    return m_returned;
  }
  bool WaitUntilReturned() {
    std::unique_lock<std::mutex> l(m_mutex);
    return m_cv.wait_for(l, kGenerous, [&] { return m_returned; });
  }
  bool Result() {
    std::lock_guard<std::mutex> l(m_mutex);
    return m_ok;
  }

 private:
  std::mutex m_mutex;
  std::condition_variable m_cv;
  bool m_returned = false;
  bool m_ok = false;
  std::thread m_thread;
};

// On leaving a scope in which a read runs in the background (also when a check there
// failed): the clock moves far on, and a held search is let go when one is given, so that
// the read can end.
struct Unblock {
  ManualClock& clock;
  Script* script;
  ~Unblock() {
    clock.MoveTo(3600e3);
    if (script) script->Release();
  }
};

// A picture of grey level v, width x height, viewed with a region of interest.
struct Picture {
  Picture(int width, int height, unsigned char v, CProRect roi) : pixels(size_t(width) * size_t(height), v) {
    image.Set(width, height, PRO_FORMAT_GREY8, nullptr, pixels.data());
    image.SetRoi(roi);
  }
  std::vector<unsigned char> pixels;
  CProImage image;
};

void SetUpReader(CProBarcode& r, float timeoutMs) {
  r.SetTimeoutEnabled(true);
  r.SetTimeout(timeoutMs);
  r.SetAutoLightDark(true);
}

void SetUpLinear(CProBarcodeLinear& l) {
  l.SetType(PRO_LINEAR_CODE128 | PRO_LINEAR_EAN13 | PRO_LINEAR_PLANET | PRO_LINEAR_IMB);
  l.SetAutoOrientation(true);
}

std::unique_ptr<CProBarcode> MakeReader(bool matrix, float timeoutMs) {
  std::unique_ptr<CProBarcode> r;
  if (matrix) {
    r = std::make_unique<CProBarcodeMatrix>();
  } else {
    auto l = std::make_unique<CProBarcodeLinear>();
    SetUpLinear(*l);
    r = std::move(l);
  }
  SetUpReader(*r, timeoutMs);
  return r;
}

// A reader kind that counts the searches run on the calling thread (its workers are plain
// objects of the kind).
template <class Kind>
class CallerPasses : public Kind {
 public:
  int passes = 0;

 protected:
  bool DecodeNow(const CProImage& image) override {
    ++passes;
    return Kind::DecodeNow(image);
  }
};

}  // namespace

// The calling thread cannot return while a library pass runs on it: it runs the quick pass
// itself only when the pass's worst case over the region fits well within the time-out. A
// whole picture never does, nor a camera frame with a time-out of a few milliseconds; a
// camera frame with a usual time-out does, so that a clear symbol reads without a worker.
TEST(BarcodeTimeout, TheCallerRunsALibraryPassOnlyWhenItsTimeAllowsIt) {
  const cv::Mat busy = BusyPicture();
  const cv::Rect whole(0, 0, busy.cols, busy.rows), frame(300, 200, 640, 480);
  struct Case {
    bool matrix;
    const char* what;
    cv::Rect region;
    float timeoutMs;
    int callerPasses;
  } cases[] = {
      {true, "Data Matrix, whole picture, 10 ms", whole, 10.f, 0},
      {false, "linear, whole picture, 10 ms", whole, 10.f, 0},
      {true, "Data Matrix, 640 x 480 region, 2 ms", frame, 2.f, 0},
      {false, "linear, 640 x 480 region, 2 ms", frame, 2.f, 0},
      {true, "Data Matrix, 640 x 480 region, 50 ms", frame, 50.f, 1},
      {false, "linear, 640 x 480 region, 50 ms", frame, 50.f, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CProImage img;
    img.Set(busy.cols, busy.rows, PRO_FORMAT_GREY8, nullptr, busy.data);
    img.SetRoi(CProRect(c.region.x, c.region.y, c.region.width, c.region.height));
    int passes = -1;
    if (c.matrix) {
      CallerPasses<CProBarcodeMatrix> m;
      SetUpReader(m, c.timeoutMs);
      EXPECT_FALSE(m.Execute(img));
      passes = m.passes;
    } else {
      CallerPasses<CProBarcodeLinear> l;
      SetUpLinear(l);
      SetUpReader(l, c.timeoutMs);
      EXPECT_FALSE(l.Execute(img));
      passes = l.passes;
    }
    EXPECT_EQ(passes, c.callerPasses);
    // Abandoned searches end at their next step check, not at the end of their whole search
    // (which over this picture takes minutes).
    EXPECT_TRUE(CProBarcode::WaitForAbandonedSearches(kGenerous));
  }
}

// The caller waits for its worker's search until the deadline and no longer. A result that
// comes in time is taken over, its points moved from the worker's copy of the region to the
// image; a search still under way at the deadline is left behind (the call returns while it
// runs) and its result never reaches the reader.
TEST(BarcodeTimeout, TheCallerWaitsForItsWorkerUntilTheDeadlineAndNoLonger) {
  for (const bool answerInTime : {true, false}) {
    SCOPED_TRACE(answerInTime ? "the worker answers in time" : "the deadline passes first");
    ManualClock clock;
    auto script = std::make_shared<Script>();
    script->holdNext = true;
    ScriptedKind reader(script, false);
    SetUpReader(reader, 40.f);
    Picture picture(200, 100, 128, CProRect(40, 30, 100, 50));
    {
      ReadInBackground read(reader, picture.image);
      Unblock unblock{clock, script.get()};
      ASSERT_TRUE(script->WaitUntilHolding());
      // Half the time-out has gone: the caller goes on waiting.
      clock.MoveTo(20.0);
      ASSERT_TRUE(clock.WaitUntilLookedAt());
      EXPECT_FALSE(read.Returned());
      if (answerInTime) {
        script->Release();
        ASSERT_TRUE(read.WaitUntilReturned());
        EXPECT_TRUE(read.Result());
      } else {
        clock.MoveTo(40.0);
        ASSERT_TRUE(read.WaitUntilReturned());
        EXPECT_FALSE(read.Result());
        // The call came back while its worker was still held.
        EXPECT_TRUE(script->Holding());
        script->Release();
      }
    }
    ASSERT_TRUE(CProBarcode::WaitForAbandonedSearches(kGenerous));
    EXPECT_FALSE(script->heldTooLong);
    if (answerInTime) {
      ASSERT_STREQ(reader.GetResultBuffer(), "SCRIPTED");
      const CProVector* at = reader.GetResultLocation();
      ASSERT_NE(at, nullptr);
      ASSERT_EQ(at->GetCount(), 2);
      EXPECT_EQ(std::vector<int>({at->X(0), at->Y(0), at->X(1), at->Y(1)}), std::vector<int>({41, 32, 50, 50}));
    } else {
      EXPECT_EQ(reader.GetResultBuffer(), nullptr);
      EXPECT_EQ(reader.GetResultLocation(), nullptr);
    }
  }
}

// A quick pass on the calling thread that ends at or past the caller's wake-up leaves no
// time to wait for anything: the call returns without starting a worker's search.
TEST(BarcodeTimeout, AQuickPassThatUsesUpTheTimeStartsNoWorker) {
  ManualClock clock;
  auto script = std::make_shared<Script>();
  script->onQuickPass = [&clock] { clock.MoveTo(30.0); };
  ScriptedKind reader(script, true);
  SetUpReader(reader, 30.f);
  Picture picture(64, 64, 128, CProRect());
  EXPECT_FALSE(reader.Execute(picture.image));
  EXPECT_EQ(script->quickPasses, 1);
  EXPECT_EQ(script->workersMade, 0);
  EXPECT_EQ(reader.GetResultBuffer(), nullptr);
}

// The worker searches a copy of the region in a buffer the reader keeps from one read to the
// next (a fresh buffer of a whole picture costs the caller more in first touches of its
// pages than the copy). A buffer that a search abandoned at its deadline still reads is
// never written by a later read: that read gets another buffer, which it then keeps.
// Between reads the test takes memory of the copy's size, which a copy freed at the end of
// its read would give it, so that a fresh copy per read cannot land on the same place.
TEST(BarcodeTimeout, TheRegionCopyIsReusedButNeverUnderAnAbandonedSearch) {
  ManualClock clock;
  auto script = std::make_shared<Script>();
  ScriptedKind reader(script, false);
  SetUpReader(reader, 40.f);
  Picture first(300, 200, 10, CProRect(0, 0, 300, 200));
  Picture smaller(300, 200, 20, CProRect(10, 10, 100, 100));
  std::vector<std::vector<unsigned char>> taken;
  const auto take = [&taken] {
    taken.emplace_back(300 * 200, 1);
    taken.emplace_back(100 * 100, 1);
  };
  ASSERT_TRUE(reader.Execute(first.image));
  take();
  ASSERT_TRUE(reader.Execute(smaller.image));
  take();
  ASSERT_TRUE(reader.Execute(first.image));
  take();
  // This read's worker is held past the deadline.
  script->holdNext = true;
  {
    ReadInBackground read(reader, first.image);
    Unblock unblock{clock, nullptr};
    ASSERT_TRUE(script->WaitUntilHolding());
    clock.MoveTo(40.0);
    ASSERT_TRUE(read.WaitUntilReturned());
    EXPECT_FALSE(read.Result());
  }
  // The next read, while that search still holds its copy, with other pixels.
  Picture other(300, 200, 200, CProRect(0, 0, 300, 200));
  EXPECT_TRUE(reader.Execute(other.image));
  EXPECT_TRUE(reader.Execute(other.image));
  script->Release();
  ASSERT_TRUE(CProBarcode::WaitForAbandonedSearches(kGenerous));
  EXPECT_TRUE(reader.Execute(first.image));

  ASSERT_EQ(script->workerPixels.size(), 7u);
  const std::vector<const unsigned char*>& p = script->workerPixels;
  // Reads 1 to 4 share one buffer, the caller's pixels never.
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(p[i], p[0]) << "read " << i + 1;
    EXPECT_NE(p[i], first.pixels.data());
  }
  // Reads 5 to 7: another one, which the reader keeps from then on.
  EXPECT_NE(p[4], p[0]);
  EXPECT_EQ(p[5], p[4]);
  EXPECT_EQ(p[6], p[4]);
  EXPECT_EQ(script->faults, std::vector<std::string>{});
  EXPECT_FALSE(script->heldTooLong);
}

// The picture may be freed or reused as soon as a timed read returns, while the search it
// abandoned still runs: the search works on its own copy (run under the address and thread
// sanitizers, a search reading the caller's pixels is reported). A later read of the same
// object is not disturbed by the abandoned one's result.
TEST(BarcodeTimeout, AbandonedSearchesDoNotTouchTheCallersPixels) {
  const cv::Mat busy = BusyPicture();
  for (const bool matrix : {true, false}) {
    SCOPED_TRACE(matrix ? "Data Matrix" : "linear");
    auto reader = MakeReader(matrix, 3.f);
    for (int run = 0; run < 3; ++run) {
      std::vector<unsigned char> pixels(busy.data, busy.data + busy.total());
      CProImage img;
      img.Set(busy.cols, busy.rows, PRO_FORMAT_GREY8, nullptr, pixels.data());
      EXPECT_FALSE(reader->Execute(img));
      std::memset(pixels.data(), 0, pixels.size());  // reused at once...
      pixels = std::vector<unsigned char>();          // ...and freed
    }
    // The same object then reads a clear symbol with a time-out long enough for it.
    SymbolRenderOptions o;
    o.symbology = matrix ? BARCODE_DATAMATRIX : BARCODE_CODE128;
    o.text = "ZV-21-TIMEOUT";
    o.moduleSize = matrix ? 4.0 : 2.0;
    RenderedSymbol r;
    ASSERT_TRUE(RenderSymbol(o, r)) << r.error;
    CProImage clear = ViewSearchRect(r);
    reader->SetTimeout(kPatientMs);
    ASSERT_TRUE(reader->Execute(clear));
    EXPECT_STREQ(reader->GetResultBuffer(), "ZV-21-TIMEOUT");
    EXPECT_TRUE(CProBarcode::WaitForAbandonedSearches(kGenerous));
    EXPECT_STREQ(reader->GetResultBuffer(), "ZV-21-TIMEOUT");
  }
}

// Readers on several threads share the threads that run the searches: while searches they
// abandoned still run (a kept thread is busy with one until its next step check), each
// reader gets the result of its own search and never another reader's. The Planet readers'
// symbols are read only by the worker (no library pass reads them on the caller); the Data
// Matrix readers' by the caller's quick pass.
TEST(BarcodeTimeout, ReadersOnSeveralThreadsGetTheirOwnResults) {
  const cv::Mat busy = BusyPicture();
  constexpr int kReaders = 6;
  constexpr int kRounds = 4;
  std::vector<RenderedSymbol> symbols(kReaders);
  std::vector<std::string> texts(kReaders);
  for (int i = 0; i < kReaders; ++i) {
    const bool matrix = i % 2 == 1;
    SymbolRenderOptions o;
    o.symbology = matrix ? BARCODE_DATAMATRIX : BARCODE_PLANET;
    texts[size_t(i)] = matrix ? "ZV-LABEL-" + std::to_string(i) : "4711080815" + std::to_string(i);
    o.text = texts[size_t(i)];
    o.moduleSize = matrix ? 4.0 : 3.0;
    o.centre = cv::Point2f(300.f + 10.f * float(i), 240.f);
    ASSERT_TRUE(RenderSymbol(o, symbols[size_t(i)])) << symbols[size_t(i)].error;
  }
  std::vector<std::string> faults(kReaders);
  std::vector<std::thread> threads;
  for (int i = 0; i < kReaders; ++i)
    threads.emplace_back([&, i] {
      auto reader = MakeReader(i % 2 == 1, 3.f);
      CProImage busyView;
      busyView.Set(busy.cols, busy.rows, PRO_FORMAT_GREY8, nullptr, busy.data);
      busyView.SetRoi(CProRect(0, 0, 1200, 900));
      CProImage clear = ViewSearchRect(symbols[size_t(i)]);
      for (int round = 0; round < kRounds; ++round) {
        reader->SetTimeout(3.f);
        for (int k = 0; k < 3; ++k)
          if (reader->Execute(busyView)) faults[size_t(i)] += "read a code in the busy picture; ";
        reader->SetTimeout(kPatientMs);
        const bool ok = reader->Execute(clear);
        const char* text = reader->GetResultBuffer();
        if (!ok || !text || texts[size_t(i)] != text)
          faults[size_t(i)] += "round " + std::to_string(round) + " read " + (text ? text : "nothing") + "; ";
      }
    });
  for (std::thread& t : threads) t.join();
  for (int i = 0; i < kReaders; ++i) EXPECT_EQ(faults[size_t(i)], "") << "reader " << i << " of " << texts[size_t(i)];
  EXPECT_TRUE(CProBarcode::WaitForAbandonedSearches(kGenerous));
}

// A time-out of a millisecond or two still leaves the caller time before its wake-up: a
// small, clear symbol is read by the quick pass on the caller's thread (a wake-up a whole
// millisecond before the deadline would leave none, and every read would fail). The quick
// pass runs to its end whatever the clock says, so this holds on a busy machine too.
TEST(BarcodeTimeout, AVeryShortTimeOutStillReadsASmallClearSymbol) {
  SymbolRenderOptions o;
  o.symbology = BARCODE_DATAMATRIX;
  o.text = "ZV-1MS";
  o.moduleSize = 3.0;
  o.searchMargin = 0.2;
  RenderedSymbol r;
  ASSERT_TRUE(RenderSymbol(o, r)) << r.error;
  CProImage clear = ViewSearchRect(r);
  for (const float timeoutMs : {1.f, 2.f}) {
    SCOPED_TRACE(timeoutMs);
    auto reader = MakeReader(true, timeoutMs);
    ASSERT_TRUE(reader->Execute(clear));
    EXPECT_STREQ(reader->GetResultBuffer(), "ZV-1MS");
  }
}

// A timed read whose quick pass on the caller reads nothing hands the search to a worker,
// which starts from what the quick pass found instead of trying it again. It must read
// what an untimed read (every step on one thread) reads: on hard prints (blur, noise, low
// contrast, both polarities, text touching) of Data Matrix and of a linear code, with a
// time-out no read reaches. Some of each kind's reads go through the worker, or the
// hand-over would not be tested.
TEST(BarcodeTimeout, AWorkerAfterAQuickPassReadsWhatAnUntimedReadReads) {
  struct Kind {
    bool matrix;
    int symbology;
    double minModule, maxModule;
  };
  for (const Kind& k : {Kind{true, BARCODE_DATAMATRIX, 2.0, 4.0}, Kind{false, BARCODE_CODE128, 2.0, 2.5}}) {
    SCOPED_TRACE(k.matrix ? "Data Matrix" : "Code 128");
    const std::vector<HardVariation> vars = MakeHardVariations(24, 3306, k.minModule, k.maxModule, 0.4, 1.1);
    int handed = 0;
    for (size_t i = 0; i < vars.size(); ++i) {
      SCOPED_TRACE(i);
      SymbolRenderOptions o;
      o.symbology = k.symbology;
      o.text = "ZV-HAND-" + std::to_string(i);
      ApplyVariation(vars[i], o);
      if (!k.matrix && vars[i].overprint == 1) o.overprint = 2;  // no linear code survives text crossing it
      o.seed = unsigned(i + 1);
      RenderedSymbol r;
      ASSERT_TRUE(RenderSymbol(o, r)) << r.error;
      // The search rectangle on its own, as the worker gets it (filters on a view into the
      // frame would see the pixels around it too).
      cv::Mat alone = r.frame(r.searchRect).clone();
      CProImage img;
      img.Set(alone.cols, alone.rows, PRO_FORMAT_GREY8, nullptr, alone.data);
      auto untimed = MakeReader(k.matrix, kPatientMs);
      untimed->SetTimeoutEnabled(false);
      const bool untimedRead = untimed->Execute(img);
      auto timed = MakeReader(k.matrix, kPatientMs);
      const bool timedRead = timed->Execute(img);
      EXPECT_EQ(timedRead, untimedRead);
      if (timedRead && untimedRead) {
        // The same read: the same text, found by the same decoder at the same place.
        EXPECT_STREQ(timed->GetResultBuffer(), untimed->GetResultBuffer());
        if (k.matrix) {
          EXPECT_EQ(static_cast<CProBarcodeMatrix&>(*timed).GetResultDecoder(),
                    static_cast<CProBarcodeMatrix&>(*untimed).GetResultDecoder());
        }
        const CProVector* a = timed->GetResultLocation();
        const CProVector* b = untimed->GetResultLocation();
        ASSERT_TRUE(a && b);
        ASSERT_EQ(a->GetCount(), b->GetCount());
        for (int p = 0; p < a->GetCount(); ++p) {
          EXPECT_EQ(a->X(p), b->X(p));
          EXPECT_EQ(a->Y(p), b->Y(p));
        }
      }
      handed += timed->GetLastPhases().handedUs >= 0;
    }
    EXPECT_GE(handed, 3) << "too few reads went to the worker to test the hand-over";
  }
}

// The quick pass on the caller tries the likelier polarity only, so that polarity must be
// the code's also where the search rectangle's edge is not the code's ground: a light code
// in a dark box printed on light paper, a dark code on a white label on a dark envelope
// (the search rectangle takes in a strip of the paper or envelope around the box or label).
// A clear symbol is then read on the caller, without a worker.
TEST(BarcodeTimeout, TheQuickPassReadsAClearCodeInABoxOfTheOtherShade) {
  struct Case {
    const char* name;
    bool lightOnDark;
    int around;  // grey level of the strip around the box or label; -1: none
  };
  const Case cases[] = {
      {"light code in a dark box on paper", true, 215},
      {"dark code on a white label on a dark envelope", false, 45},
      {"light code on dark ground", true, -1},
      {"dark code on light ground", false, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SymbolRenderOptions o;
    o.symbology = BARCODE_DATAMATRIX;
    o.text = "ZV-BOX-0815";
    o.moduleSize = 4.0;
    o.angleDeg = 17.0;
    o.option3 = DM_SQUARE;
    o.searchMargin = 0.5;  // the box or label is wider than the symbol
    o.paper = 215;
    o.ink = 45;
    o.lightOnDark = c.lightOnDark;
    RenderedSymbol r;
    ASSERT_TRUE(RenderSymbol(o, r)) << r.error;
    cv::Mat region = r.frame(r.searchRect).clone();
    if (c.around >= 0) {
      const int strip = std::max(region.cols, region.rows) / 16;
      cv::copyMakeBorder(region, region, strip, strip, strip, strip, cv::BORDER_CONSTANT, cv::Scalar(c.around));
    }
    CProImage img;
    img.Set(region.cols, region.rows, PRO_FORMAT_GREY8, nullptr, region.data);
    auto reader = MakeReader(true, kPatientMs);
    ASSERT_TRUE(reader->Execute(img));
    EXPECT_STREQ(reader->GetResultBuffer(), "ZV-BOX-0815");
    EXPECT_LT(reader->GetLastPhases().handedUs, 0) << "the search went to a worker";
  }
}
