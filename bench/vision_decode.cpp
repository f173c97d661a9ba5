// Decode benchmark of the bar-code objects over a generated corpus of 640 x 480 frames.
// Data Matrix: read rate, misreads and median milliseconds per frame for CProBarcodeMatrix,
// for ZXing-cpp alone and for libdmtx alone, all on the same frames and the same search
// rectangles (ours and ZXing-cpp: fastest of three interleaved runs). Linear codes: read rate and time per frame of CProBarcodeLinear for each
// symbology, on clean and on degraded frames. OCR: characters read correctly and
// milliseconds per line on the OCR corpora.
// Hard corpus (line faults): Data Matrix read rates, misreads and median/p95/max times for
// ours beside ZXing-cpp alone, libdmtx alone (50 ms and no time-out) and their union, by
// condition class; linear codes per symbology on hard frames.
// Time-out: how far past its time-out a read that cannot succeed returns, and the caller's
// processor time, on busy pictures, idle and with the machine loaded.
//   vision_decode [dataMatrixFrames=600] [linearFramesPerSymbology=120] [ocrLinesPerCorpus=200]
//                 [hardDataMatrixFrames=400] [busyTimeOutReads=100]   (0 skips a part)
//   ZV_BENCH_ONLY=text limits the linear part to the symbologies whose name contains text.
//   ZV_BENCH_SEED=k (k > 0) draws other linear frames than the usual ones.
//   vision_decode overprint [frames=400]
//     Data Matrix under printed text (OverprintCorpus.h): ours at 50 ms with automatic
//     light/dark beside ZXing-cpp alone and libdmtx alone (50 ms) by class of frame.
//     ZV_BENCH_VERBOSE=1 lists the frames ours missed, ZV_BENCH_DUMP=dir writes them.
//   vision_decode cost [linearFramesPerSymbology=60] [dataMatrixFrames=200] [busyProcesses]
//     the cost of a read per corpus: read rates at 50 and 25 ms, misreads, processor time
//     per frame, alone and beside busy processes (one per processor unless given). The
//     over-printed corpus (Data Matrix only) holds twice dataMatrixFrames.
//     ZV_BENCH_UNTIMED=1: each frame read once without a time-out (for a profiler);
//     ZV_BENCH_TIMEOUT=ms: each frame read once with that time-out.
//     ZV_BENCH_CORPUS=hard|degraded|clean|overprint: that corpus only.
//     ZV_BENCH_REPEAT=k: each frame read k times, its least processor time counts.
#define ZX_USE_UTF8 1
#include <ZXing/ReadBarcode.h>
#include <dmtx.h>
#include <zint.h>

#include "DataMatrixFrames.h"
#include "OcrBench.h"
#include "OverprintCorpus.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <numeric>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <opencv2/imgcodecs.hpp>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "core/ProcessMemory.h"
#include "support/SchedulerStats.h"
#include "vision/BarcodeTestUtil.h"
#include "vision/BusyPicture.h"
#include "vision/DataMatrixLocator.h"
#include "vision/ProBarcode.h"
#include "vision/ProImage.h"
#include "vision/SymbolRenderer.cpp"  // the test renderer (tests/vision), compiled in by source

namespace {

using dmframes::DataMatrixOptions;
using dmframes::RandomText;
using Clock = std::chrono::steady_clock;

double Ms(Clock::time_point a, Clock::time_point b) {
  return std::chrono::duration<double, std::milli>(b - a).count();
}

double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

bool ZxingAlone(const cv::Mat& roi, std::string& text) {
  ZXing::ImageView view(roi.data, roi.cols, roi.rows, ZXing::ImageFormat::Lum, int(roi.step));
  ZXing::DecodeHints hints;
  hints.setFormats(ZXing::BarcodeFormat::DataMatrix);
  const ZXing::Result r = ZXing::ReadBarcode(view, hints);
  if (!r.isValid()) return false;
  text.assign(r.bytes().begin(), r.bytes().end());
  return true;
}

bool DmtxAlone(const cv::Mat& roi, long timeoutMs, std::string& text) {
  cv::Mat px = roi.clone();
  DmtxImage* img = dmtxImageCreate(px.data, px.cols, px.rows, DmtxPack8bppK);
  DmtxDecode* dec = dmtxDecodeCreate(img, 1);
  DmtxTime until = dmtxTimeAdd(dmtxTimeNow(), timeoutMs);
  bool ok = false;
  while (!ok) {
    DmtxRegion* reg = dmtxRegionFindNext(dec, timeoutMs > 0 ? &until : nullptr);
    if (!reg) break;
    if (DmtxMessage* msg = dmtxDecodeMatrixRegion(dec, reg, DmtxUndefined)) {
      text.assign(reinterpret_cast<const char*>(msg->output), size_t(msg->outputIdx));
      dmtxMessageDestroy(&msg);
      ok = true;
    }
    dmtxRegionDestroy(&reg);
  }
  dmtxDecodeDestroy(&dec);
  dmtxImageDestroy(&img);
  return ok;
}

using zvtest::RunQueueMs;

// A thread that only sleeps half a millisecond at a time and notes how late each clock
// wake-up comes. A read that ends late while this plain sleeper was held up as long was
// delayed by the machine (its processors, or the host of a virtual machine that does not
// run the machine's processors), not by the reader.
class WakeProbe {
 public:
  WakeProbe() : m_thread([this] { Run(); }) {}
  ~WakeProbe() {
    m_stop = true;
    m_thread.join();
  }
  void Reset() { m_maxLateUs.store(0); }
  // The latest wake-up since Reset, or the one under way if the sleeper is overdue now (a
  // stall that outlasts the read has not ended in a wake-up yet).
  double MaxLateMs() const {
    const long due = m_dueUs.load();
    const long overdue = due > 0 ? NowUs() - due : 0;
    return double(std::max(m_maxLateUs.load(), overdue)) / 1000.0;
  }

 private:
  static long NowUs() {
    return long(std::chrono::duration_cast<std::chrono::microseconds>(Clock::now().time_since_epoch()).count());
  }
  void Run() {
    while (!m_stop.load()) {
      const auto target = Clock::now() + std::chrono::microseconds(500);
      m_dueUs.store(long(std::chrono::duration_cast<std::chrono::microseconds>(target.time_since_epoch()).count()));
      std::this_thread::sleep_until(target);
      const long late = long(std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - target).count());
      long cur = m_maxLateUs.load();
      while (late > cur && !m_maxLateUs.compare_exchange_weak(cur, late)) {
      }
    }
  }
  std::atomic<bool> m_stop{false};
  std::atomic<long> m_maxLateUs{0};
  std::atomic<long> m_dueUs{0};  // steady-clock microseconds of the sleeper's next wake-up
  std::thread m_thread;
};
WakeProbe* g_probe = nullptr;

// What held up one timed read besides the reader: the caller's wait for a processor and the
// latest wake-up of the plain sleeper during the read.
struct Stall {
  double waitMs = 0;
  double sleeperLateMs = 0;
  double cpuMs = 0;  // the caller's own processor time in the read
};
double ThreadCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}
class StallClock {
 public:
  StallClock() {
    if (g_probe) g_probe->Reset();
    m_w0 = RunQueueMs();
    m_c0 = ThreadCpuMs();
  }
  Stall Stop() const {
    return Stall{RunQueueMs() - m_w0, g_probe ? g_probe->MaxLateMs() : 0.0, ThreadCpuMs() - m_c0};
  }

 private:
  double m_w0 = 0;
  double m_c0 = 0;
};

struct Tally {
  int reads = 0;
  int misreads = 0;
  std::vector<double> ms;
  std::vector<Stall> stalls;                // of each read
  std::vector<CProBarcode::Phases> phases;  // of each read of ours
  void Add(bool ok, bool right, double t, Stall stall = {}, CProBarcode::Phases ph = {}) {
    reads += ok && right;
    misreads += ok && !right;
    ms.push_back(t);
    stalls.push_back(stall);
    phases.push_back(ph);
  }
};

// One late read's phases (milliseconds from the start of the call; "-" for a step not
// reached): the caller's quick pass ended, the worker was handed the search, it began to
// run, it raised its result, the caller woke, the call ended.
std::string PhaseText(const CProBarcode::Phases& p) {
  const auto f = [](long us) {
    char b[16];
    if (us < 0) return std::string("-");
    std::snprintf(b, sizeof b, "%.1f", double(us) / 1000.0);
    return std::string(b);
  };
  return "quick " + f(p.quickEndUs) + " handed " + f(p.handedUs) + " ran " + f(p.workerRanUs) + " done " +
         f(p.workerDoneUs) + " woke " + f(p.wokeUs) + " end " + f(p.endUs);
}

void PrintTally(const char* name, const Tally& t, int n) {
  std::printf("  %-28s read %5.1f %%  misreads %d  median %6.2f ms  mean %6.2f ms\n", name, 100.0 * t.reads / n,
              t.misreads, Median(t.ms),
              t.ms.empty() ? 0.0 : std::accumulate(t.ms.begin(), t.ms.end(), 0.0) / double(t.ms.size()));
}

void BenchDataMatrix(int frames) {
  std::mt19937 g(2026);
  const auto vars = zvtest::MakeVariations(frames, 77, false, 2.0, 7.0);
  std::uniform_real_distribution<float> cx(60, 580), cy(60, 420);
  const float timeout = 30.f;  // the tool's default time-out
  Tally ours, zx, dm, dmFree;
  std::vector<double> oursOnZx, zxOnZx;
  int rect = 0, lightOnDark = 0, missedByOurs = 0;
  for (int i = 0; i < frames; ++i) {
    zvtest::SymbolRenderOptions o;
    o.symbology = BARCODE_DATAMATRIX;
    o.text = RandomText(g, 6, 30, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-./");
    o.dmRectangle = (i % 3) == 2;
    o.option3 = o.dmRectangle ? 0 : DM_SQUARE;
    const zvtest::SymbolVariation& v = vars[size_t(i)];
    o.moduleSize = v.moduleSize;
    o.angleDeg = v.angleDeg;
    o.paper = v.paper;
    o.ink = v.ink;
    o.blurSigma = v.blurSigma;
    o.noiseSigma = v.noiseSigma;
    o.lightOnDark = v.lightOnDark;
    o.seed = unsigned(i + 1);
    o.centre = cv::Point2f(cx(g), cy(g));
    zvtest::RenderedSymbol r;
    if (!zvtest::RenderSymbol(o, r)) {
      std::fprintf(stderr, "render failed: %s\n", r.error.c_str());
      continue;
    }
    rect += o.dmRectangle;
    lightOnDark += o.lightOnDark;
    const cv::Mat roi = r.frame(r.searchRect);

    CProImage img = zvtest::ViewSearchRect(r);
    CProBarcodeMatrix m;
    m.SetAutoLightDark(true);
    m.SetTimeoutEnabled(true);
    m.SetTimeout(timeout);
    m.SetThreshType(PRO_THRESH_ADAPTIVE);
    // Each of the two runs three times, interleaved; the fastest run counts, so that cache
    // and scheduler noise do not decide the comparison.
    std::string text;
    bool okOurs = false, okZx = false;
    double tOurs = 1e9, tZx = 1e9;
    for (int pass = 0; pass < 6; ++pass) {
      if ((pass % 2 == 0) == (i % 2 == 0)) {
        const auto t0 = Clock::now();
        okOurs = m.Execute(img);
        tOurs = std::min(tOurs, Ms(t0, Clock::now()));
      } else {
        text.clear();
        const auto t0 = Clock::now();
        okZx = ZxingAlone(roi, text);
        tZx = std::min(tZx, Ms(t0, Clock::now()));
      }
    }
    const bool oursRight = okOurs && o.text == m.GetResultBuffer();
    const bool zxRight = okZx && text == o.text;
    ours.Add(okOurs, oursRight, tOurs);
    zx.Add(okZx, zxRight, tZx);
    if (zxRight) {
      oursOnZx.push_back(tOurs);
      zxOnZx.push_back(tZx);
    }
    text.clear();
    auto t0 = Clock::now();
    const bool okDm = DmtxAlone(roi, long(timeout), text);
    auto t1 = Clock::now();
    const bool dmRight = okDm && text == o.text;
    dm.Add(okDm, dmRight, Ms(t0, t1));
    text.clear();
    t0 = Clock::now();
    const bool okFree = DmtxAlone(roi, 0, text);
    t1 = Clock::now();
    const bool freeRight = okFree && text == o.text;
    dmFree.Add(okFree, freeRight, Ms(t0, t1));
    if (!oursRight && (zxRight || dmRight || freeRight)) {
      ++missedByOurs;
      if (std::getenv("ZV_BENCH_VERBOSE"))
        std::printf("    missed by ours, frame %d: zxing %d libdmtx %d libdmtx-free %d (%.1f ms) module %.2f angle %.0f%s%s\n", i,
                    zxRight, dmRight, freeRight, dmFree.ms.back(), r.moduleSize, o.angleDeg, o.dmRectangle ? " rect" : "",
                    o.lightOnDark ? " light on dark" : "");
      if (const char* dir = std::getenv("ZV_BENCH_DUMP"))
        cv::imwrite(std::string(dir) + "/dm_" + std::to_string(i) + ".png", roi);
    }
  }
  std::printf("Data Matrix: %d frames 640x480 (%d rectangular, %d light on dark), modules 2-7 px, all angles,\n"
              "  contrast 25-85 %%, blur 0-1.2 px, noise 0-8 grey levels; decoded in the search rectangle\n",
              frames, rect, lightOnDark);
  PrintTally("ours (time-out 30 ms)", ours, frames);
  PrintTally("ZXing-cpp alone", zx, frames);
  PrintTally("libdmtx alone (30 ms)", dm, frames);
  PrintTally("libdmtx alone (no time-out)", dmFree, frames);
  std::printf("  frames one of the libraries reads and ours does not: %d\n", missedByOurs);
  const double a = Median(oursOnZx), b = Median(zxOnZx);
  std::printf("  on the %zu frames ZXing-cpp reads: median ours %.2f ms, ZXing-cpp %.2f ms, ratio %.2f\n",
              oursOnZx.size(), a, b, b > 0 ? a / b : 0.0);
}

double Percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, size_t(p * double(v.size() - 1) + 0.5))];
}

// Where the timed reads' time went, over all reads of the tally (median / 99th percentile /
// largest, milliseconds): the quick pass on the caller; the hand-over to a worker (copy and
// start); how long after the hand-over the worker began; for reads whose worker ended first,
// from its result to the caller running again; for reads whose caller waited to its wake-up
// (1 ms before the deadline), how late it woke, and of that the part it waited for a
// processor; the caller's work after waking.
void PrintPhaseSummary(const Tally& t, double timeoutMs) {
  std::vector<double> quick, hand, start, wake, wakeOwn, back, result;
  const double wakeAt = timeoutMs - 1.0;
  for (size_t i = 0; i < t.phases.size(); ++i) {
    const CProBarcode::Phases& p = t.phases[i];
    if (p.endUs < 0) continue;
    quick.push_back(double(p.quickEndUs) / 1000.0);
    if (p.handedUs < 0) continue;
    hand.push_back(double(p.handedUs - p.quickEndUs) / 1000.0);
    if (p.workerRanUs >= 0) start.push_back(std::max(0.0, double(p.workerRanUs - p.handedUs) / 1000.0));
    back.push_back(double(p.endUs - p.wokeUs) / 1000.0);
    if (p.workerDoneUs >= 0 && p.workerDoneUs <= p.wokeUs) result.push_back(double(p.wokeUs - p.workerDoneUs) / 1000.0);
    if (double(p.wokeUs) / 1000.0 >= wakeAt) {
      wake.push_back(double(p.wokeUs) / 1000.0 - wakeAt);
      wakeOwn.push_back(std::max(0.0, wake.back() - t.stalls[i].waitMs));
    }
  }
  const auto f = [](const std::vector<double>& v) {
    char b[64];
    std::snprintf(b, sizeof b, "%.2f/%.2f/%.2f", Median(v), Percentile(v, 0.99),
                  v.empty() ? 0.0 : *std::max_element(v.begin(), v.end()));
    return std::string(b);
  };
  std::printf("    phases (median/p99/max ms): quick pass %s; hand-over %s (%zu reads); worker start %s;\n"
              "      result to the waiting caller %s (%zu reads); wake-up late %s (%zu reads), less run-queue wait %s;\n"
              "      after waking %s\n",
              f(quick).c_str(), f(hand).c_str(), hand.size(), f(start).c_str(), f(result).c_str(), result.size(),
              f(wake).c_str(), wake.size(), f(wakeOwn).c_str(), f(back).c_str());
}

void PrintTimes(const char* name, const Tally& t, int n, double timeoutMs = 50.0, bool listLate = false) {
  // Reads that ran past the time-out by more than 2 ms; of them, those still late once the
  // caller's wait for a processor is taken off, and those that the plain sleeper's late
  // wake-ups during the read do not explain either (late in the reader itself).
  const double bound = timeoutMs + 2.0;
  long late = 0, ownLate = 0, unexplained = 0;
  double ownMax = 0;
  for (size_t i = 0; i < t.ms.size(); ++i) {
    const double own = t.ms[i] - t.stalls[i].waitMs;
    late += t.ms[i] > bound;
    ownLate += own > bound;
    unexplained += own > bound && t.ms[i] - timeoutMs > t.stalls[i].sleeperLateMs;
    ownMax = std::max(ownMax, own);
  }
  std::printf("  %-30s read %5.1f %%  misreads %d  median %6.2f  p95 %6.2f  max %7.2f ms  over %.0f ms %ld"
              "  (less run-queue wait: max %.2f, over %ld; of them not stalls of a plain sleeper too %ld)\n",
              name, 100.0 * t.reads / std::max(1, n), t.misreads, Median(t.ms), Percentile(t.ms, 0.95),
              t.ms.empty() ? 0.0 : *std::max_element(t.ms.begin(), t.ms.end()), bound, late, ownMax, ownLate,
              unexplained);
  if (listLate) PrintPhaseSummary(t, timeoutMs);
  // Each late read with the caller's run-queue wait, the plain sleeper's latest wake-up, the
  // caller's own processor time and the phases of the call, to tell which step the time went
  // in (a long step with little processor time and no run-queue wait was a stall of the
  // machine).
  for (size_t i = 0; listLate && i < t.ms.size(); ++i)
    if (t.ms[i] > bound && t.phases[i].endUs >= 0)
      std::printf("    late %.2f ms (run-queue %.2f, sleeper late %.2f, caller's processor time %.2f): %s\n", t.ms[i],
                  t.stalls[i].waitMs, t.stalls[i].sleeperLateMs, t.stalls[i].cpuMs, PhaseText(t.phases[i]).c_str());
}

// One frame of the hard corpus and what each reader made of it.
struct HardFrame {
  zvtest::HardVariation v;
  bool rect = false;
  double module = 0;
  bool ours = false, zx = false, dm = false, dmFree = false;
};

// Read rates of ours and of the libraries by condition class of the hard corpus.
void PrintClasses(const std::vector<HardFrame>& f) {
  struct Class {
    const char* name;
    bool (*in)(const HardFrame&);
  };
  const Class classes[] = {
      {"square", [](const HardFrame& h) { return !h.rect; }},
      {"rectangular", [](const HardFrame& h) { return h.rect; }},
      {"module 2.0-2.5 px", [](const HardFrame& h) { return h.module < 2.5; }},
      {"module 2.5-3.5 px", [](const HardFrame& h) { return h.module >= 2.5 && h.module < 3.5; }},
      {"module 3.5+ px", [](const HardFrame& h) { return h.module >= 3.5; }},
      {"blur 0-0.75 px", [](const HardFrame& h) { return h.v.blurSigma < 0.75; }},
      {"blur 0.75-1.2 px", [](const HardFrame& h) { return h.v.blurSigma >= 0.75; }},
      {"noise 0-7", [](const HardFrame& h) { return h.v.noiseSigma < 7; }},
      {"noise 7-10", [](const HardFrame& h) { return h.v.noiseSigma >= 7; }},
      {"contrast < 100 grey levels", [](const HardFrame& h) { return h.v.paper - h.v.ink < 100; }},
      {"contrast >= 100 grey levels", [](const HardFrame& h) { return h.v.paper - h.v.ink >= 100; }},
      {"text crossing", [](const HardFrame& h) { return h.v.overprint == 1; }},
      {"text touching", [](const HardFrame& h) { return h.v.overprint == 2; }},
      {"perspective > 4 %", [](const HardFrame& h) { return h.v.perspective > 0.04; }},
      {"light falling > 20 %", [](const HardFrame& h) { return h.v.unevenLight > 0.2; }},
      {"light on dark", [](const HardFrame& h) { return h.v.lightOnDark; }},
  };
  std::printf("  %-28s %6s %7s %7s %7s %7s %7s\n", "class", "frames", "ours", "ZXing", "dmtx50", "dmtx-", "union");
  for (const Class& c : classes) {
    int n = 0, o = 0, z = 0, d = 0, df = 0, u = 0;
    for (const HardFrame& h : f) {
      if (!c.in(h)) continue;
      ++n;
      o += h.ours, z += h.zx, d += h.dm, df += h.dmFree, u += (h.zx || h.dm);
    }
    auto pc = [n](int k) { return n ? 100.0 * k / n : 0.0; };
    std::printf("  %-28s %6d %6.1f%% %6.1f%% %6.1f%% %6.1f%% %6.1f%%\n", c.name, n, pc(o), pc(z), pc(d), pc(df), pc(u));
  }
}

// The hard corpus: what an inkjet on a moving line prints (blur to 1.2 px, noise to sigma 10,
// contrast down to 25 %, modules from 2 px, perspective, uneven light, text crossing and
// touching the symbol, rectangular symbols, every rotation), read with a user's settings:
// automatic light/dark and the default time-out of 50 ms.
void BenchHardDataMatrix(int frames) {
  std::mt19937 g(5150);
  const auto vars = zvtest::MakeHardVariations(frames, 2027, 2.0, 6.0);
  std::uniform_real_distribution<float> cx(80, 560), cy(80, 400);
  const float timeout = 50.f;
  Tally ours, oursHits, oursOnZx, zx, dm, dmFree, uni;
  std::vector<HardFrame> classes;
  for (int i = 0; i < frames; ++i) {
    const zvtest::SymbolRenderOptions o = DataMatrixOptions(g, i, vars[size_t(i)], cx, cy);
    zvtest::RenderedSymbol r;
    if (!zvtest::RenderSymbol(o, r)) {
      std::fprintf(stderr, "render failed: %s\n", r.error.c_str());
      continue;
    }
    const cv::Mat roi = r.frame(r.searchRect);
    CProImage img = zvtest::ViewSearchRect(r);
    CProBarcodeMatrix m;
    m.SetAutoLightDark(true);
    m.SetTimeoutEnabled(true);
    m.SetTimeout(timeout);
    m.SetThreshType(PRO_THRESH_ADAPTIVE);
    HardFrame h;
    h.v = vars[size_t(i)];
    h.rect = o.dmRectangle;
    h.module = r.moduleSize;
    const StallClock sc;
    auto t0 = Clock::now();
    const bool okOurs = m.Execute(img);
    double t = Ms(t0, Clock::now());
    const Stall wait = sc.Stop();
    h.ours = okOurs && o.text == m.GetResultBuffer();
    ours.Add(okOurs, h.ours, t, wait, m.GetLastPhases());
    if (h.ours) oursHits.Add(true, true, t, wait, m.GetLastPhases());
    std::string text;
    t0 = Clock::now();
    const bool okZx = ZxingAlone(roi, text);
    const double tZx = Ms(t0, Clock::now());
    h.zx = okZx && text == o.text;
    zx.Add(okZx, h.zx, tZx);
    if (h.zx) oursOnZx.Add(h.ours, h.ours, ours.ms.back(), wait);
    text.clear();
    t0 = Clock::now();
    const bool okDm = DmtxAlone(roi, long(timeout), text);
    const double tDm = Ms(t0, Clock::now());
    h.dm = okDm && text == o.text;
    dm.Add(okDm, h.dm, tDm);
    text.clear();
    t0 = Clock::now();
    const bool okFree = DmtxAlone(roi, 0, text);
    t = Ms(t0, Clock::now());
    h.dmFree = okFree && text == o.text;
    dmFree.Add(okFree, h.dmFree, t);
    // The union: ZXing-cpp, then libdmtx (50 ms) where ZXing-cpp read nothing.
    uni.Add(okZx || okDm, okZx ? h.zx : h.dm, okZx ? tZx : tZx + tDm);
    if (std::getenv("ZV_BENCH_VERBOSE") && !h.ours)
      std::printf("    missed frame %d: zxing %d libdmtx %d free %d module %.2f blur %.2f noise %.1f contrast %d%s text %d\n", i,
                  h.zx, h.dm, h.dmFree, r.moduleSize, h.v.blurSigma, h.v.noiseSigma, h.v.paper - h.v.ink,
                  h.rect ? " rect" : "", h.v.overprint);
    if (const char* dir = std::getenv("ZV_BENCH_DUMP"); dir && !h.ours)
      cv::imwrite(std::string(dir) + "/hard_dm_" + std::to_string(i) + ".png", roi);
    classes.push_back(h);
  }
  const int n = int(classes.size());
  std::printf("Data Matrix, hard corpus: %d frames (a third rectangular), modules 2-6 px, all angles, contrast 25-85 %%,\n"
              "  blur 0-1.2 px, noise 0-10, perspective to 8 %%, light falling to 35 %%, text crossing/touching 1 in 5 each\n",
              n);
  PrintTimes("ours (time-out 50 ms)", ours, n, 50.0, true);
  PrintTimes("ours, hits only", oursHits, oursHits.reads);
  PrintTimes("ours on frames ZXing-cpp reads", oursOnZx, int(oursOnZx.ms.size()));
  PrintTimes("ZXing-cpp alone", zx, n);
  PrintTimes("libdmtx alone (50 ms)", dm, n);
  PrintTimes("libdmtx alone (no time-out)", dmFree, n);
  PrintTimes("ZXing-cpp + libdmtx (50 ms)", uni, n);
  PrintClasses(classes);
}

double ProcessCpuMs();

// Data Matrix under printed text: ours (automatic light/dark, the default time-out of 50 ms)
// beside the libraries alone on the same regions, by class of frame.
void BenchOverprint(int count) {
  const std::vector<overprint::Frame> frames = overprint::MakeCorpus(count);
  struct Outcome {
    bool ours, zx, dm;
  };
  std::vector<Outcome> got;
  Tally ours, zx, dm;
  std::vector<double> cpu;
  for (size_t i = 0; i < frames.size(); ++i) {
    const overprint::Frame& f = frames[i];
    CProImage img;
    img.Set(f.region.cols, f.region.rows, PRO_FORMAT_GREY8, nullptr, const_cast<uchar*>(f.region.data));
    CProBarcodeMatrix m;
    m.SetAutoLightDark(true);
    m.SetTimeoutEnabled(true);
    m.SetTimeout(50.f);
    m.SetThreshType(PRO_THRESH_ADAPTIVE);
    CProBarcode::WaitForAbandonedSearches(std::chrono::seconds(10));
    const double c0 = ProcessCpuMs();
    auto t0 = Clock::now();
    const bool okOurs = m.Execute(img);
    const double t = Ms(t0, Clock::now());
    CProBarcode::WaitForAbandonedSearches(std::chrono::seconds(10));
    cpu.push_back(ProcessCpuMs() - c0);
    Outcome o{};
    o.ours = okOurs && m.GetResultBuffer() == f.want;
    ours.Add(okOurs, o.ours, t);
    std::string text;
    t0 = Clock::now();
    const bool okZx = ZxingAlone(f.region, text);
    o.zx = okZx && text == f.want;
    zx.Add(okZx, o.zx, Ms(t0, Clock::now()));
    text.clear();
    t0 = Clock::now();
    const bool okDm = DmtxAlone(f.region, 50, text);
    o.dm = okDm && text == f.want;
    dm.Add(okDm, o.dm, Ms(t0, Clock::now()));
    got.push_back(o);
    if (std::getenv("ZV_BENCH_VERBOSE") && !o.ours)
      std::printf("    %s frame %zu (decoder %d): zxing %d libdmtx %d module %.2f blur %.2f noise %.1f contrast %d%s%s %s font %d "
                  "cap %.1f stroke %.2f turn %.0f side %d%s\n",
                  okOurs ? "MISREAD" : "missed", i, m.GetResultDecoder(), o.zx, o.dm, f.module, f.blur, f.noise, f.contrast,
                  f.rect ? " rect" : "", f.lightOnDark ? " light-on-dark" : "", f.crossing ? "crossing" : "touching",
                  f.font, f.cap, f.stroke, f.turn, f.side,
                  okOurs ? (std::string(" read \"") + m.GetResultBuffer() + "\" for \"" + f.want + "\"").c_str() : "");
    if (std::getenv("ZV_BENCH_VERBOSE") && !o.ours) {
      // Whether our sampler and decoder read the symbol from its drawn corners: a miss that
      // reads there is the locator's.
      cv::Mat dark = f.region;
      if (f.lightOnDark) cv::bitwise_not(f.region, dark);
      ZvDmOwnRead at;
      const bool readAt = ZvDmReadAt(dark, f.corners, ZvDmOwnOptions{}, at) && at.text == f.want;
      std::printf("      at the drawn corners: %s\n", readAt ? "read (the locator missed)" : "not read");
    }
    if (const char* dir = std::getenv("ZV_BENCH_DUMP"); dir && !o.ours)
      cv::imwrite(std::string(dir) + "/overprint_" + std::to_string(i) + ".png", f.region);
  }
  const int n = int(frames.size());
  std::printf("Data Matrix under printed text: %d frames (half a line crossing, half characters touching an edge;\n"
              "  half light on dark; a third rectangular), modules 2.5-6 px, the hard corpus's line faults\n",
              n);
  PrintTimes("ours (time-out 50 ms)", ours, n, 50.0);
  std::printf("  ours: processor time per frame median %.2f ms, p95 %.2f ms\n", Median(cpu), Percentile(cpu, 0.95));
  PrintTimes("ZXing-cpp alone", zx, n);
  PrintTimes("libdmtx alone (50 ms)", dm, n);
  struct Class {
    const char* name;
    bool (*in)(const overprint::Frame&);
  };
  const Class classes[] = {
      {"all", [](const overprint::Frame&) { return true; }},
      {"characters touching", [](const overprint::Frame& f) { return !f.crossing; }},
      {"touching the finder", [](const overprint::Frame& f) { return !f.crossing && f.side % 3 == 0; }},
      {"touching the timing edges", [](const overprint::Frame& f) { return !f.crossing && f.side % 3 != 0; }},
      {"a line crossing", [](const overprint::Frame& f) { return f.crossing; }},
      {"crossing along the rows", [](const overprint::Frame& f) { return f.crossing && std::abs(f.turn) <= 8; }},
      {"crossing turned > 8 deg", [](const overprint::Frame& f) { return f.crossing && std::abs(f.turn) > 8; }},
      {"dark on light", [](const overprint::Frame& f) { return !f.lightOnDark; }},
      {"light on dark", [](const overprint::Frame& f) { return f.lightOnDark; }},
      {"square", [](const overprint::Frame& f) { return !f.rect; }},
      {"rectangular", [](const overprint::Frame& f) { return f.rect; }},
      {"module 2.5-3.5 px", [](const overprint::Frame& f) { return f.module < 3.5; }},
      {"module 3.5-4.5 px", [](const overprint::Frame& f) { return f.module >= 3.5 && f.module < 4.5; }},
      {"module 4.5-6 px", [](const overprint::Frame& f) { return f.module >= 4.5; }},
      {"blur 0-0.6 px", [](const overprint::Frame& f) { return f.blur < 0.6; }},
      {"blur 0.6-1.2 px", [](const overprint::Frame& f) { return f.blur >= 0.6; }},
      {"stroke < 0.5 module", [](const overprint::Frame& f) { return f.stroke < 0.5; }},
      {"stroke >= 0.5 module", [](const overprint::Frame& f) { return f.stroke >= 0.5; }},
  };
  std::printf("  %-26s %6s %7s %7s %7s %7s\n", "class", "frames", "ours", "ZXing", "dmtx50", "union");
  for (const Class& c : classes) {
    int k = 0, o = 0, z = 0, d = 0, u = 0;
    for (size_t i = 0; i < frames.size(); ++i) {
      if (!c.in(frames[i])) continue;
      ++k;
      o += got[i].ours, z += got[i].zx, d += got[i].dm, u += got[i].zx || got[i].dm;
    }
    auto pc = [k](int x) { return k ? 100.0 * x / k : 0.0; };
    std::printf("  %-26s %6d %6.1f%% %6.1f%% %6.1f%% %6.1f%%\n", c.name, k, pc(o), pc(z), pc(d), pc(u));
  }
  std::printf("  misreads: ours %d, ZXing-cpp %d, libdmtx %d\n", ours.misreads, zx.misreads, dm.misreads);
}

struct LinearCase {
  const char* name;
  int zint;
  int bit;
  int option2;
  std::string (*text)(std::mt19937&);
  double heightScale = 0.5;
  double maxLean = 180.0;  // angles are drawn within +- this of upright
};

std::string Digits(std::mt19937& g, int n) {
  std::string s;
  std::uniform_int_distribution<int> d(0, 9);
  for (int i = 0; i < n; ++i) s += char('0' + d(g));
  return s;
}

// The symbologies of the linear part: those ZXing-cpp reads, then those with decoders of our own.
std::vector<LinearCase> LinearCases() {
  std::vector<LinearCase> cases = {
      {"Code 39", BARCODE_CODE39, PRO_LINEAR_CODE39, 0,
       [](std::mt19937& g) { return RandomText(g, 4, 12, "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-. $/+%"); }},
      {"Code 128", BARCODE_CODE128, PRO_LINEAR_CODE128, 0,
       [](std::mt19937& g) { return RandomText(g, 4, 16, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-./"); }},
      {"ITF", BARCODE_C25INTER, PRO_LINEAR_ITF, 0, [](std::mt19937& g) { return Digits(g, 2 * (3 + int(g() % 5))); }},
      {"Codabar", BARCODE_CODABAR, PRO_LINEAR_CODABAR, 0,
       [](std::mt19937& g) { return "A" + RandomText(g, 4, 12, "0123456789-$:/.+") + "B"; }},
      {"UPC-A", BARCODE_UPCA, PRO_LINEAR_UPCA, 0, [](std::mt19937& g) { return Digits(g, 11); }},
      {"UPC-E", BARCODE_UPCE, PRO_LINEAR_UPCE, 0, [](std::mt19937& g) {
         // Number system 0, then a number that zero suppression can shorten: with a last
         // digit of 5 to 9 the fifth digit must not be 0.
         return "0" + Digits(g, 4) + char('1' + g() % 9) + char('5' + g() % 5);
       }},
      {"EAN-8", BARCODE_EANX, PRO_LINEAR_EAN8, 0, [](std::mt19937& g) { return Digits(g, 7); }},
      {"EAN-13", BARCODE_EANX, PRO_LINEAR_EAN13, 0, [](std::mt19937& g) { return Digits(g, 12); }},
      {"Code 93", BARCODE_CODE93, PRO_LINEAR_CODE93, 0,
       [](std::mt19937& g) { return RandomText(g, 4, 12, "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-. $/+%"); }},
  };
  // The symbologies with their own decoders. Pharmacode reads one way only (its value
  // depends on the direction), so it leans at most 60 degrees from upright.
  const std::vector<LinearCase> own = {
      {"BC412", BARCODE_BC412, PRO_LINEAR_BC412, 0, [](std::mt19937& g) { return RandomText(g, 7, 12, "0123456789ABCDEFGHIJKLMNPQRSTUVWXYZ"); }},
      {"Pharmacode", BARCODE_PHARMA, PRO_LINEAR_PHARMA_STANDARD, 0,
       [](std::mt19937& g) { return std::to_string(3 + g() % 131068); }, 0.5, 60.0},
      {"Pharmacode two-track", BARCODE_PHARMA_TWO, PRO_LINEAR_PHARMA_COMP, 0,
       [](std::mt19937& g) { return std::to_string(4 + g() % 64570077); }, 1.0, 60.0},
      {"Postnet", BARCODE_POSTNET, PRO_LINEAR_POSTNET, 0, [](std::mt19937& g) { return Digits(g, g() % 2 ? 5 : 11); }, 1.0},
      {"Planet", BARCODE_PLANET, PRO_LINEAR_PLANET, 0, [](std::mt19937& g) { return Digits(g, g() % 2 ? 11 : 13); }, 1.0},
      {"Intelligent Mail", BARCODE_USPS_IMAIL, PRO_LINEAR_IMB, 0,
       [](std::mt19937& g) { return "0" + Digits(g, 1) + Digits(g, 18) + "-" + Digits(g, 11); }, 1.0},
  };
  cases.insert(cases.end(), own.begin(), own.end());
  return cases;
}

// The frames of one symbology's corpus (clean 1, degraded 0, hard -1, as seedShift draws
// them); f(n, options, frame, expected text) for each frame drawn.
template <typename F>
void ForLinearFrames(const LinearCase& c, int clean, int count, unsigned seedShift, F&& f) {
  const bool hard = clean < 0;
  std::mt19937 g(unsigned(c.zint * 31 + clean) + seedShift);
  std::vector<zvtest::HardVariation> vars;
  if (hard) {
    vars = zvtest::MakeHardVariations(count, unsigned(c.zint + 977) + seedShift, 2.0, 2.5, 0.5, 1.0);
    // Text crossing the bars is not a fault a linear code survives; text touching is.
    for (auto& v : vars) v.overprint = v.overprint ? 2 : 0;
  } else {
    for (const auto& v :
         zvtest::MakeVariations(count, unsigned(c.zint + 100 * clean) + seedShift, clean, 1.8, 4.0)) {
      zvtest::HardVariation h{};
      static_cast<zvtest::SymbolVariation&>(h) = v;
      vars.push_back(h);
    }
  }
  std::uniform_real_distribution<float> cx(100, 540), cy(100, 380);
  int n = 0;
  for (const auto& v : vars) {
    zvtest::SymbolRenderOptions o;
    o.symbology = c.zint;
    o.text = c.text(g);
    o.option2 = c.option2;
    zvtest::ApplyVariation(v, o);
    o.heightScale = c.heightScale;
    o.angleDeg = c.maxLean >= 180.0 ? v.angleDeg : std::fmod(v.angleDeg, 2 * c.maxLean) - c.maxLean;
    o.overprintHeight = 6.0;
    o.seed = unsigned(n + 7) + seedShift;
    o.centre = cv::Point2f(cx(g), cy(g));
    zvtest::RenderedSymbol r;
    if (!zvtest::RenderSymbol(o, r)) continue;
    // The expected text is what the symbol carries: libzint's readable text without
    // Code 39's asterisks and without Codabar's start and stop characters.
    std::string want = r.humanText;
    if (c.zint == BARCODE_CODE39) want = want.substr(1, want.size() - 2);
    if (c.zint == BARCODE_CODABAR) want = want.substr(1, want.size() - 2);
    // Postal and pharmaceutical symbols carry no readable text: the data is the text,
    // the Intelligent Mail barcode's without the dash between its two fields.
    if (want.empty()) {
      want = o.text;
      want.erase(std::remove(want.begin(), want.end(), '-'), want.end());
    }
    f(n, o, r, want);
    ++n;
  }
}

void BenchLinear(int perSymbology) {
  const std::vector<LinearCase> cases = LinearCases();
  // ZV_BENCH_SEED=k draws other linear frames (k = 0, the default, the usual ones): more
  // frames for the misread count.
  const char* seedText = std::getenv("ZV_BENCH_SEED");
  const unsigned seedShift = seedText ? unsigned(std::atoi(seedText)) * 1000003u : 0u;
  std::printf("Linear codes: %d frames per symbology and condition, narrow bar 1.8-4 px, all angles\n", perSymbology);
  for (int clean = 1; clean >= -1; --clean) {
    const bool hard = clean < 0;
    std::printf(clean > 0    ? " clean frames (contrast 75 %%, sharp, no noise):\n"
                : clean == 0 ? " degraded frames (contrast 25-85 %%, blur 0-1.2 px, noise 0-8, both polarities):\n"
                             : " hard frames (narrow bar 2-2.5 px, blur 0.5-1.0 px, noise 0-10, contrast 25-85 %%, perspective,\n"
                               "   uneven light, text touching; time-out 50 ms):\n");
    Tally all;
    int allN = 0;
    for (const LinearCase& c : cases) {
      // ZV_BENCH_ONLY=name runs only the symbologies whose name contains it.
      if (const char* only = std::getenv("ZV_BENCH_ONLY"); only && !std::strstr(c.name, only)) continue;
      Tally t, hits;  // hits: the frames read right, for the time a successful read takes
      int n = 0;
      ForLinearFrames(c, clean, perSymbology, seedShift, [&](int, const zvtest::SymbolRenderOptions& o, zvtest::RenderedSymbol& r, const std::string& want) {
        CProImage img = zvtest::ViewSearchRect(r);
        CProBarcodeLinear l;
        l.SetType(c.bit);
        l.SetTimeoutEnabled(true);
        l.SetTimeout(hard ? 50.f : 30.f);
        l.SetAutoOrientation(true);
        l.SetAutoLightDark(true);
        l.SetMinNumChars(1);
        const StallClock sc;
        const auto t0 = Clock::now();
        const bool ok = l.Execute(img);
        const auto t1 = Clock::now();
        const Stall wait = sc.Stop();
        const CProBarcode::Phases& ph = l.GetLastPhases();
        t.Add(ok, ok && want == l.GetResultBuffer(), Ms(t0, t1), wait, ph);
        if (ok && want == l.GetResultBuffer()) hits.Add(true, true, Ms(t0, t1), wait, ph);
        all.Add(ok, ok && want == l.GetResultBuffer(), Ms(t0, t1), wait, ph);
        ++allN;
        if (std::getenv("ZV_BENCH_VERBOSE") && !(ok && want == l.GetResultBuffer()))
        {
          std::printf("    %s: want %s got %s (module %.2f angle %.0f%s, %.1f ms) frame %d\n", c.name, want.c_str(),
                      ok ? l.GetResultBuffer() : "-", r.moduleSize, o.angleDeg, o.lightOnDark ? " light on dark" : "",
                      Ms(t0, t1), n);
          if (const char* dir = std::getenv("ZV_BENCH_DUMP"))
            cv::imwrite(std::string(dir) + "/" + std::to_string(c.zint) + "_" + std::to_string(clean) + "_" + std::to_string(n) + ".png", r.frame(r.searchRect));
        }
        // A quick pass on the caller's thread that took a large part of the time-out: the
        // caller cannot return before such a pass ends.
        if (std::getenv("ZV_BENCH_VERBOSE") && ph.quickEndUs > 10000)
          std::printf("    %s: caller's quick pass %.1f ms (run-queue %.1f), frame %d, region %dx%d\n", c.name,
                      double(ph.quickEndUs) / 1000.0, wait.waitMs, n, r.searchRect.width, r.searchRect.height);
        ++n;
      });
      if (hard)
        PrintTimes(c.name, t, n);
      else
        PrintTally(c.name, t, n);
      std::printf("  %-30s median of the frames read right %6.2f ms\n", "", Median(hits.ms));
    }
    PrintTimes("all symbologies", all, allN, hard ? 50.0 : 30.0, true);
  }
}


// ---------------------------------------------------------------------------------------
// The cost of a read: for each corpus (Data Matrix and every linear symbology; hard,
// degraded and clean frames) the read rate at time-outs of 50 and 25 ms, the misreads,
// and the processor time per frame (median and 95th percentile over every frame, read or
// not), alone and beside one busy process per processor.

// Processor time of the whole process (the caller, the search's worker and the libraries'
// own threads), milliseconds.
double ProcessCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// One busy process per processor while it lives (a line PC's other work). Each is a
// program of its own (a shell's empty loop), not a fork that goes on sharing this process's
// memory: every page this process wrote first after such a fork would be copied, at the cost
// of the reads measured first. The load is left a moment to spread over the processors.
class BusyLoad {
 public:
  explicit BusyLoad(int processes) {
    for (int i = 0; i < processes; ++i) {
      const pid_t pid = fork();
      if (pid == 0) {
        execl("/bin/sh", "sh", "-c", "while :; do :; done", static_cast<char*>(nullptr));
        volatile unsigned long x = 0;  // no shell: spin here
        for (;;) x = x + 1;
      }
      if (pid > 0) m_pids.push_back(pid);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
  }
  ~BusyLoad() {
    for (const pid_t pid : m_pids) kill(pid, SIGKILL);
    for (const pid_t pid : m_pids) waitpid(pid, nullptr, 0);
  }

 private:
  std::vector<pid_t> m_pids;
};

struct CostFrame {
  cv::Mat region;  // the search rectangle's pixels
  std::string want;
};

struct CostRun {
  int reads = 0, misreads = 0;
  std::vector<double> cpuMs;
};

int g_costRepeats = 1;  // ZV_BENCH_REPEAT

// Reads every frame once with the time-out (none: 0); each read's processor time runs from the call
// to the end of its search (abandoned searches included: they cost the machine as much).
CostRun RunCost(const std::vector<CostFrame>& frames, int linearBit, float timeoutMs) {
  CostRun run;
  for (const CostFrame& f : frames) {
    CProImage img;
    img.Set(f.region.cols, f.region.rows, PRO_FORMAT_GREY8, nullptr, const_cast<uchar*>(f.region.data));
    std::unique_ptr<CProBarcode> reader;
    if (linearBit == 0) {
      auto m = std::make_unique<CProBarcodeMatrix>();
      m->SetThreshType(PRO_THRESH_ADAPTIVE);
      reader = std::move(m);
    } else {
      auto l = std::make_unique<CProBarcodeLinear>();
      l->SetType(linearBit);
      l->SetAutoOrientation(true);
      l->SetMinNumChars(1);
      reader = std::move(l);
    }
    reader->SetAutoLightDark(true);
    reader->SetTimeoutEnabled(timeoutMs > 0);
    reader->SetTimeout(timeoutMs);
    CProBarcode::WaitForAbandonedSearches(std::chrono::seconds(10));
    double c0 = ProcessCpuMs();
    const bool ok = reader->Execute(img);
    const bool right = ok && f.want == reader->GetResultBuffer();
    CProBarcode::WaitForAbandonedSearches(std::chrono::seconds(10));
    double cpu = ProcessCpuMs() - c0;
    // ZV_BENCH_REPEAT=k: the frame read k times in all, the least processor time counts (the
    // read's own cost, with less of what other work on the machine adds to it); the
    // outcome is the first read's.
    for (int k = 1; k < g_costRepeats; ++k) {
      c0 = ProcessCpuMs();
      reader->Execute(img);
      CProBarcode::WaitForAbandonedSearches(std::chrono::seconds(10));
      cpu = std::min(cpu, ProcessCpuMs() - c0);
    }
    run.cpuMs.push_back(cpu);
    run.reads += right;
    run.misreads += ok && !right;
    if (std::getenv("ZV_BENCH_VERBOSE")) {
      // Each read: the frame, its outcome, its processor time and (Data Matrix) the reader
      // that read it (1 ZXing-cpp, 2 libdmtx, 3 ours).
      const auto* m = dynamic_cast<const CProBarcodeMatrix*>(reader.get());
      std::printf("    frame %zu: %s %.2f ms%s%s\n", run.cpuMs.size() - 1, right ? "read" : ok ? "MISREAD" : "missed",
                  run.cpuMs.back(), m ? " decoder " : "", m ? std::to_string(m->GetResultDecoder()).c_str() : "");
    }
  }
  return run;
}

std::vector<CostFrame> DataMatrixCostFrames(int corpus, int count) {
  // The frames of the hard (-1), degraded (0), clean (1) and over-printed (2, twice count)
  // Data Matrix corpora; the first two as the Data Matrix parts above draw them.
  std::vector<CostFrame> frames;
  if (corpus == 2) {
    for (overprint::Frame& f : overprint::MakeCorpus(2 * count)) frames.push_back({f.region, f.want});
    return frames;
  }
  std::mt19937 g(corpus < 0 ? 5150 : 2026 + unsigned(corpus));
  std::vector<zvtest::HardVariation> vars;
  if (corpus < 0) {
    vars = zvtest::MakeHardVariations(count, 2027, 2.0, 6.0);
  } else {
    for (const auto& v : zvtest::MakeVariations(count, 77 + unsigned(corpus), corpus > 0, 2.0, 7.0)) {
      zvtest::HardVariation h{};
      static_cast<zvtest::SymbolVariation&>(h) = v;
      vars.push_back(h);
    }
  }
  std::uniform_real_distribution<float> cx(corpus < 0 ? 80 : 60, corpus < 0 ? 560 : 580),
      cy(corpus < 0 ? 80 : 60, corpus < 0 ? 400 : 420);
  for (int i = 0; i < count; ++i) {
    const zvtest::SymbolRenderOptions o = DataMatrixOptions(g, i, vars[size_t(i)], cx, cy);
    zvtest::RenderedSymbol r;
    if (!zvtest::RenderSymbol(o, r)) continue;
    frames.push_back({r.frame(r.searchRect).clone(), o.text});
  }
  return frames;
}

//   vision_decode cost [linearFramesPerSymbology=60] [dataMatrixFrames=200] [busyProcesses=processors]
int BenchCost(int linearFrames, int dmFrames, int busy) {
  std::printf("Processor time per frame (all threads of the read, ms; median/p95/p99 over every frame at 50 ms),\n"
              "read rates at 50 and 25 ms and misreads (50 ms + 25 ms); loaded: beside %d busy processes\n",
              busy);
  std::printf("%-8s %-22s %5s | %6s %6s %4s %6s %6s %6s | %6s %6s %4s %6s %6s %6s\n", "corpus", "symbology", "n", "50ms",
              "25ms", "mis", "cpu", "p95", "p99", "L50ms", "L25ms", "mis", "cpu", "p95", "p99");
  const char* only = std::getenv("ZV_BENCH_ONLY");
  std::vector<LinearCase> cases = LinearCases();
  cases.insert(cases.begin(), LinearCase{"Data Matrix", BARCODE_DATAMATRIX, 0, 0, nullptr});
  for (int corpus = -1; corpus <= 2; ++corpus) {
    const char* corpusName = corpus < 0 ? "hard" : corpus == 0 ? "degraded" : corpus == 1 ? "clean" : "overprint";
    if (const char* want = std::getenv("ZV_BENCH_CORPUS"); want && std::strcmp(want, corpusName) != 0) continue;
    CostRun sum[4];
    for (const LinearCase& c : cases) {
      if (only && !std::strstr(c.name, only)) continue;
      if (corpus == 2 && c.bit != 0) continue;  // the over-printed corpus is Data Matrix only
      std::vector<CostFrame> frames;
      if (c.bit == 0) {
        frames = DataMatrixCostFrames(corpus, dmFrames);
      } else {
        ForLinearFrames(c, corpus, linearFrames, 0,
                        [&](int, const zvtest::SymbolRenderOptions&, zvtest::RenderedSymbol& r, const std::string& want) {
                          frames.push_back({r.frame(r.searchRect).clone(), want});
                        });
      }
      if (frames.empty()) continue;
      CostRun runs[4];
      if (std::getenv("ZV_BENCH_UNTIMED") || std::getenv("ZV_BENCH_TIMEOUT")) {
        // For a profiler: every frame read to the end of its search, on this thread; or
        // read once with the time-out given.
        const char* t = std::getenv("ZV_BENCH_TIMEOUT");
        const float timeout = t ? float(std::atof(t)) : 0.f;
        runs[0] = RunCost(frames, c.bit, timeout);
        std::printf("%-8s %-22s %5zu | %s %6.1f %4d %6.2f %6.2f\n", corpusName, c.name, frames.size(),
                    t ? "one run" : "untimed", 100.0 * runs[0].reads / double(frames.size()), runs[0].misreads,
                    Median(runs[0].cpuMs), Percentile(runs[0].cpuMs, 0.95));
        continue;
      }
      runs[0] = RunCost(frames, c.bit, 50.f);
      runs[1] = RunCost(frames, c.bit, 25.f);
      if (busy > 0) {
        const BusyLoad load(busy);
        runs[2] = RunCost(frames, c.bit, 50.f);
        runs[3] = RunCost(frames, c.bit, 25.f);
      }
      const double n = double(frames.size());
      std::printf("%-8s %-22s %5zu | %6.1f %6.1f %4d %6.2f %6.2f %6.2f | %6.1f %6.1f %4d %6.2f %6.2f %6.2f\n",
                  corpusName, c.name, frames.size(), 100.0 * runs[0].reads / n, 100.0 * runs[1].reads / n,
                  runs[0].misreads + runs[1].misreads, Median(runs[0].cpuMs), Percentile(runs[0].cpuMs, 0.95),
                  Percentile(runs[0].cpuMs, 0.99), 100.0 * runs[2].reads / n, 100.0 * runs[3].reads / n,
                  runs[2].misreads + runs[3].misreads, Median(runs[2].cpuMs), Percentile(runs[2].cpuMs, 0.95),
                  Percentile(runs[2].cpuMs, 0.99));
      std::fflush(stdout);
      // The linear symbologies' totals (Data Matrix stands on its own).
      if (c.bit == 0) continue;
      for (int k = 0; k < 4; ++k) {
        sum[k].reads += runs[k].reads;
        sum[k].misreads += runs[k].misreads;
        sum[k].cpuMs.insert(sum[k].cpuMs.end(), runs[k].cpuMs.begin(), runs[k].cpuMs.end());
      }
    }
    if (sum[0].cpuMs.empty()) continue;
    const double n = double(sum[0].cpuMs.size());
    std::printf("%-8s %-22s %5zu | %6.1f %6.1f %4d %6.2f %6.2f %6.2f | %6.1f %6.1f %4d %6.2f %6.2f %6.2f\n",
                corpusName, "all linear", sum[0].cpuMs.size(), 100.0 * sum[0].reads / n, 100.0 * sum[1].reads / n,
                sum[0].misreads + sum[1].misreads, Median(sum[0].cpuMs), Percentile(sum[0].cpuMs, 0.95),
                Percentile(sum[0].cpuMs, 0.99), 100.0 * sum[2].reads / n, 100.0 * sum[3].reads / n,
                sum[2].misreads + sum[3].misreads, Median(sum[2].cpuMs), Percentile(sum[2].cpuMs, 0.95),
                Percentile(sum[2].cpuMs, 0.99));
  }
  return 0;
}

// Spinning threads on half the processors (at least two), for as long as the object lives.
class MachineLoad {
 public:
  MachineLoad() {
    const unsigned n = std::max(2u, std::thread::hardware_concurrency() / 2);
    for (unsigned i = 0; i < n; ++i)
      m_threads.emplace_back([this] {
        volatile unsigned long x = 0;
        while (!m_stop.load(std::memory_order_relaxed)) x = x + 1;
      });
  }
  ~MachineLoad() {
    m_stop = true;
    for (std::thread& t : m_threads) t.join();
  }

 private:
  std::atomic<bool> m_stop{false};
  std::vector<std::thread> m_threads;
};

// Reads that cannot succeed, each to its deadline: how long past the time-out the call
// returned (as measured, and less the caller's wait for a processor), and the caller's own
// processor time, on an idle machine and with spinning threads on half the processors. The
// product's bound is the time-out + 2 ms; the caller's processor time stays within the
// time-out (no library pass runs on it when the pass could outlast the time-out, and the
// region's copy goes to a buffer kept between reads). Each case reads with one object, as a
// tool on the line does; its first read (which makes the buffer) is listed apart.
void BenchBusyTimeOut(int reads) {
  // One library pass over it takes far longer than the time-outs below: every read runs
  // to its deadline.
  const cv::Mat busy = zvtest::BusyPicture();
  cv::Mat noise(480, 640, CV_8UC1);
  {
    cv::Mat small(60, 80, CV_8UC1);
    cv::randu(small, 0, 255);
    cv::resize(small, noise, noise.size(), 0, 0, cv::INTER_NEAREST);
  }
  struct Case {
    bool matrix;
    const char* what;
    const cv::Mat* picture;
    cv::Rect region;
    float timeoutMs;
  };
  const cv::Rect whole(0, 0, busy.cols, busy.rows), frame(300, 200, 640, 480), all(0, 0, 640, 480);
  const Case cases[] = {
      {true, "Data Matrix, 2400x2000 picture, 10 ms", &busy, whole, 10.f},
      {false, "linear, 2400x2000 picture, 10 ms", &busy, whole, 10.f},
      {true, "Data Matrix, 640x480 region, 2 ms", &busy, frame, 2.f},
      {false, "linear, 640x480 region, 2 ms", &busy, frame, 2.f},
      {true, "Data Matrix, 640x480 noise, 20 ms", &noise, all, 20.f},
  };
  std::printf("Time-out on pictures without a code: %d reads per case; past the time-out (ms, median / p99 / max),\n"
              "  the same less the caller's run-queue wait, the caller's processor time; first read apart\n",
              reads);
  for (const bool loaded : {false, true}) {
    std::printf(loaded ? " with spinning threads on half the processors:\n" : " idle:\n");
    std::unique_ptr<MachineLoad> load;
    if (loaded) load = std::make_unique<MachineLoad>();
    for (const Case& c : cases) {
      CProImage img;
      img.Set(c.picture->cols, c.picture->rows, PRO_FORMAT_GREY8, nullptr, c.picture->data);
      img.SetRoi(CProRect(c.region.x, c.region.y, c.region.width, c.region.height));
      std::unique_ptr<CProBarcode> reader;
      if (c.matrix) {
        reader = std::make_unique<CProBarcodeMatrix>();
      } else {
        auto l = std::make_unique<CProBarcodeLinear>();
        l->SetType(PRO_LINEAR_CODE128 | PRO_LINEAR_EAN13 | PRO_LINEAR_PLANET | PRO_LINEAR_IMB);
        l->SetAutoOrientation(true);
        reader = std::move(l);
      }
      reader->SetTimeoutEnabled(true);
      reader->SetTimeout(c.timeoutMs);
      reader->SetAutoLightDark(true);
      std::vector<double> over, own, cpu;
      double firstOver = 0, firstCpu = 0;
      int late = 0, misreads = 0;
      for (int i = 0; i <= reads; ++i) {
        const StallClock sc;
        const auto t0 = Clock::now();
        misreads += reader->Execute(img);
        const double ms = Ms(t0, Clock::now());
        const Stall st = sc.Stop();
        if (i == 0) {
          firstOver = ms - c.timeoutMs;
          firstCpu = st.cpuMs;
          continue;
        }
        over.push_back(ms - c.timeoutMs);
        own.push_back(ms - std::max(0.0, st.waitMs) - c.timeoutMs);
        cpu.push_back(st.cpuMs);
        late += ms > c.timeoutMs + 2.0;
      }
      std::printf("  %-38s past %5.2f / %5.2f / %6.2f  own %5.2f / %5.2f / %6.2f  processor %5.2f / %5.2f / %6.2f"
                  "  late (> 2 ms) %d  first read: past %.2f processor %.2f%s\n",
                  c.what, Median(over), Percentile(over, 0.99), *std::max_element(over.begin(), over.end()),
                  Median(own), Percentile(own, 0.99), *std::max_element(own.begin(), own.end()), Median(cpu),
                  Percentile(cpu, 0.99), *std::max_element(cpu.begin(), cpu.end()), late, firstOver, firstCpu,
                  misreads ? "  MISREADS" : "");
      // Abandoned searches end at their next step check; the next case starts without them.
      if (!CProBarcode::WaitForAbandonedSearches(std::chrono::seconds(60)))
        std::printf("  abandoned searches still running after 60 s\n");
    }
    // OCR on a frame of speckle of every size: the read runs on the calling thread and
    // checks its time-out between its steps.
    cv::Mat speckle(480, 640, CV_8UC1);
    cv::RNG(12345).fill(speckle, cv::RNG::UNIFORM, 0, 256);
    cv::GaussianBlur(speckle, speckle, cv::Size(3, 3), 0.8);
    CProOcrBinary ocr;
    ocrtest::SetupDarkText(ocr);
    ocr.SetMultiStringEnabled(true);
    constexpr float kOcrTimeoutMs = 50.f;
    ocr.SetTimeout(kOcrTimeoutMs);
    CProImage page = ocrtest::View(speckle);
    std::vector<double> over;
    int late = 0;
    for (int i = 0; i < reads; ++i) {
      const auto t0 = Clock::now();
      ocr.Read(page);
      const double ms = Ms(t0, Clock::now());
      over.push_back(ms - kOcrTimeoutMs);
      late += ms > kOcrTimeoutMs + 2.0;
    }
    std::printf("  %-38s past %5.2f / %5.2f / %6.2f  late (> 2 ms) %d\n", "OCR, 640x480 speckle, 50 ms", Median(over),
                Percentile(over, 0.99), *std::max_element(over.begin(), over.end()), late);
  }
}

}  // namespace

int main(int argc, char** argv) {
  // The program's start-up: freed buffers kept for the next frame (ZV_BENCH_MALLOC=default
  // leaves the C library's own settings), and OpenCV's threads inside one call as
  // "Decode.Threads" of [System] sets them (1 unless set): ZV_BENCH_CV_THREADS=n measures
  // another count.
  if (const char* m = std::getenv("ZV_BENCH_MALLOC"); !m || std::strcmp(m, "default") != 0) ZvKeepFreedMemory();
  const char* cvThreads = std::getenv("ZV_BENCH_CV_THREADS");
  CProOperator::SetThreadCount(cvThreads ? std::atoi(cvThreads) : 1);
  if (argc > 1 && std::strcmp(argv[1], "cost") == 0) {
    if (const char* r = std::getenv("ZV_BENCH_REPEAT")) g_costRepeats = std::max(1, std::atoi(r));
    const int processors = int(std::thread::hardware_concurrency());
    return BenchCost(argc > 2 ? std::max(1, std::atoi(argv[2])) : 60, argc > 3 ? std::max(0, std::atoi(argv[3])) : 200,
                     argc > 4 ? std::max(0, std::atoi(argv[4])) : processors);
  }
  if (argc > 1 && std::strcmp(argv[1], "overprint") == 0) {
    BenchOverprint(argc > 2 ? std::max(1, std::atoi(argv[2])) : 400);
    return 0;
  }
  const int dmFrames = argc > 1 ? std::max(0, std::atoi(argv[1])) : 600;
  const int linFrames = argc > 2 ? std::max(1, std::atoi(argv[2])) : 120;
  const int ocrLines = argc > 3 ? std::max(0, std::atoi(argv[3])) : 200;
  const int hardFrames = argc > 4 ? std::max(0, std::atoi(argv[4])) : 400;
  const int busyReads = argc > 5 ? std::max(0, std::atoi(argv[5])) : 100;
  WakeProbe probe;
  g_probe = &probe;
  if (busyReads > 0) BenchBusyTimeOut(busyReads);
  if (hardFrames > 0) BenchHardDataMatrix(hardFrames);
  if (dmFrames > 0) BenchDataMatrix(dmFrames);
  BenchLinear(linFrames);
  if (ocrLines == 0) return 0;
  return ocrbench::RunOcrBench(ocrLines) ? 0 : 1;
}
