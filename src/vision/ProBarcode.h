#pragma once
// Bar-code objects of the vision layer. A reader sets one up, then calls Execute on each
// image; the image's region of interest is the tool's search rectangle and is where the
// object looks. Results (text, outline, threshold figures, threshold image) stay until the
// next Execute. Each object is made, used and deleted by one owner on one thread.
#include <chrono>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "ProImage.h"

// Threshold types: how the image is split into dark and light.
enum CProThreshType {
  // The numbers are the tools' stored threshold kinds (0 fixed, 1 adaptive global, 2
  // adaptive local), which the readers pass through unchanged.
  PRO_THRESH_FIXED = 0,     // the threshold value is used as given
  PRO_THRESH_AUTO = 1,      // one threshold for the region, found from its histogram
  PRO_THRESH_ADAPTIVE = 2,  // a local threshold per neighbourhood (the value is not used)
};

class CProBarcode {
 public:
  CProBarcode() = default;
  CProBarcode(const CProBarcode&) = delete;
  CProBarcode& operator=(const CProBarcode&) = delete;
  virtual ~CProBarcode() = default;

  // Looks for one code inside the image's region of interest; true when one was read.
  // With the time-out on, the call returns by the deadline whatever the decoders are doing:
  // after one quick library pass on the calling thread (when the region is small enough for
  // that pass to end well within the time-out), the search runs on a worker thread (kept
  // between reads) with its own copy of the region, and a search still under way shortly
  // before the deadline is abandoned (it stops at its next step check and its result is
  // dropped). The image may be changed or freed as soon as the call returns.
  bool Execute(const CProImage& image);

  // Waits up to limit for every search abandoned at its deadline (by any object) to end;
  // true when none runs any more. Each stops at its next step check.
  static bool WaitForAbandonedSearches(std::chrono::milliseconds limit);

  // The clock that timed reads measure their time-out by: the steady clock, or a function a
  // test gives to decide when deadlines pass (null restores the steady clock). While such a
  // clock is set, a caller waiting for its worker looks at it every millisecond. Set it only
  // while no timed read runs.
  using Clock = std::chrono::steady_clock;
  using ClockFunction = Clock::time_point (*)();
  static void SetClock(ClockFunction now);
  // Now on that clock.
  static Clock::time_point Now();

  // Where the last timed Execute spent its time, in microseconds from its start (each
  // stamp -1 when the read did not reach that step): the quick pass on the calling thread
  // ended, the worker was handed the search, the worker began to run, the worker raised
  // its result, the caller woke from its wait, the call returned. For a benchmark to tell a
  // late read's phase; taking the stamps costs a few clock reads per read.
  struct Phases {
    long quickEndUs = -1;
    long handedUs = -1;
    long workerRanUs = -1;
    long workerDoneUs = -1;
    long wokeUs = -1;
    long endUs = -1;
  };
  const Phases& GetLastPhases() const { return m_phases; }

  // Text of result index (only 0 exists), or null when nothing was read.
  const char* GetResultBuffer(int index = 0) const;
  // Outline of result index in image pixels: four corners for a matrix code (top-left,
  // top-right, bottom-right, bottom-left of the symbol as printed), the two end points of
  // the scan line for a linear code. Null when nothing was read.
  const CProVector* GetResultLocation(int index = 0) const;
  // Threshold type in effect and the value used by the last Execute (for the automatic
  // type the value found, for the adaptive type the mean of the local thresholds).
  int GetThreshType() const { return m_threshType; }
  int GetThreshValue() const;
  // The searched region split at the threshold (dark 0, light 255), made on request after
  // an Execute from the image's pixels (which must still be alive and unchanged, as for
  // GetThreshValue); null when there was no image.
  const CProImage* GetResultThreshImage();

  void SetTimeoutEnabled(bool on) { m_timeoutEnabled = on; }
  void SetTimeout(float ms) { m_timeoutMs = ms; }
  // Polarity: automatic, or fixed with light code true meaning a light code on a dark ground.
  void SetAutoLightDark(bool on) { m_autoLightDark = on; }
  void SetLightCode(bool lightOnDark) { m_lightCode = lightOnDark; }
  void SetThreshType(int type);
  void SetThreshValue(int value);
  void SetThreshNumHorzBlocks(int n) { m_horzBlocks = n > 0 ? n : 1; }
  void SetThreshNumVertBlocks(int n) { m_vertBlocks = n > 0 ? n : 1; }

  bool GetTimeoutEnabled() const { return m_timeoutEnabled; }
  float GetTimeout() const { return m_timeoutMs; }
  bool GetAutoLightDark() const { return m_autoLightDark; }
  bool GetLightCode() const { return m_lightCode; }

 protected:
  // Clears the results and keeps the searched region for the threshold image. Returns the
  // region (empty when the image is empty) and sets the deadline.
  cv::Mat BeginExecute(const CProImage& image, cv::Point& offset);
  bool TimedOut() const { return m_timeoutEnabled && Now() >= m_deadline; }
  // Milliseconds left before the deadline (a large number without a time-out).
  long RemainingMs() const;
  // The region binarised with the fixed threshold value (fixed type only); also records the
  // value used.
  cv::Mat FixedBinarised(const cv::Mat& region);
  void SetResult(const std::string& text, const std::vector<cv::Point2f>& points);
  // Polarities to try in the region, in order: false = dark code on light ground.
  std::vector<bool> Polarities(const cv::Mat& region) const;
  // Runs a decode step and turns an exception thrown inside the decoding libraries into a
  // failed read with a line on the debug output.
  template <typename F>
  bool Guarded(const char* what, F&& f) {
    try {
      return f();
    } catch (const std::exception& e) {
      DecoderFailed(what, e.what());
    } catch (...) {
      DecoderFailed(what, "unknown error");
    }
    return false;
  }
  void DecoderFailed(const char* what, const char* error);

  // The processor time per pixel, in nanoseconds, that the quick first step of a kind takes
  // at worst (measured on busy regions). The calling thread runs the step only when this
  // much time for its region fits well within the time-out: it cannot return while a library
  // pass is under way. A fixed figure, not one learnt from passes seen: a slow pass on a
  // loaded machine would otherwise send every later read to a worker, which costs a clear
  // read its fast return.
  virtual double QuickPassNsPerPixel() const = 0;

  // The search itself, on the calling thread, with its own step checks against the deadline.
  virtual bool DecodeNow(const CProImage& image) = 0;
  // A fresh object of the same kind with the same settings, to search on a worker.
  virtual std::unique_ptr<CProBarcode> MakeWorker() const = 0;
  // Takes over the results of a worker's successful search; offset moves its points from
  // the worker's copy of the region into this object's image.
  virtual void TakeResults(const CProBarcode& worker, cv::Point offset);
  // Clears the results of the kind (sizes, grade) at the start of every Execute.
  virtual void ClearKindResults() {}
  void CopySettingsTo(CProBarcode& other) const;

  bool m_timeoutEnabled = false;
  float m_timeoutMs = 30.f;
  bool m_autoLightDark = true;
  bool m_lightCode = false;
  int m_threshType = PRO_THRESH_ADAPTIVE;
  int m_threshValue = 128;
  int m_horzBlocks = 8;
  int m_vertBlocks = 8;

  Clock::time_point m_deadline{};
  Phases m_phases;
  bool m_fixedDeadline = false;  // a worker searches to its owner's deadline
  // Only the quick first step (one library pass over the region in the likelier polarity,
  // no retries): it runs on the calling thread, so that a clear symbol is read without
  // handing over to a worker. Regions too large for one pass to be quick skip it.
  bool m_quickOnly = false;
  // This Execute's quick step ran on the calling thread and read nothing: what it tried, the
  // worker's search does not try again (the derived objects hand it over in MakeWorker).
  bool m_quickTried = false;
  mutable int m_usedThreshValue = 128;
  mutable bool m_threshValueKnown = true;
  bool m_read = false;
  std::string m_text;
  CProVector m_location;
  cv::Mat m_region;  // view of the last searched region (the caller's pixels)
  std::unique_ptr<CProImage> m_threshImage;

 private:
  // The copy of the region that a timed read's worker searches, kept for the next read.
  struct SearchBuffer;
  std::shared_ptr<SearchBuffer> m_searchBuffer;
};

// Data Matrix (ECC 200), square and rectangular symbols.
class CProBarcodeMatrix : public CProBarcode {
 public:
  // 0 automatic; 1..24 the square sizes 10x10 .. 144x144; 25..30 the rectangular sizes
  // 8x18, 8x32, 12x26, 12x36, 16x36, 16x48. A symbol of another size is not read.
  void SetMatrixSize(int code) { m_sizeCode = code; }
  void SetAutoMatrixSize(bool on) { m_autoSize = on; }
  void SetMatrixQualityEnabled(bool on) { m_gradeEnabled = on; }
  // Overall grade 0..4 (F, D, C, B, A) of the last read symbol; 0 when nothing was read or
  // grading is off. See GradeSymbol in ProBarcodeMatrix.cpp for the measure.
  int GetOverallGrade(int index = 0) const { return index == 0 ? m_grade : 0; }

  // Symbol size of the last read (rows, columns of modules), 0 when unknown.
  int GetResultRows() const { return m_rows; }
  int GetResultColumns() const { return m_cols; }
  // Which decoder read the last symbol: 0 none, 1 ZXing-cpp, 2 libdmtx, 3 our own.
  int GetResultDecoder() const { return m_decoder; }

  // Rows and columns of a size code (0, 0 for automatic or unknown codes).
  static cv::Size SizeOfCode(int code);

 protected:
  bool DecodeNow(const CProImage& image) override {
    return Guarded("CProBarcodeMatrix", [&] { return Decode(image); });
  }
  std::unique_ptr<CProBarcode> MakeWorker() const override;
  // One ZXing-cpp pass: about 2 ns per pixel on a busy 640 x 480 region, up to 6 when the
  // processors are shared.
  double QuickPassNsPerPixel() const override { return 10.0; }
  void TakeResults(const CProBarcode& worker, cv::Point offset) override;
  void ClearKindResults() override { m_grade = m_rows = m_cols = m_decoder = 0; }

 private:
  bool Decode(const CProImage& image);

  int m_sizeCode = 0;
  bool m_autoSize = true;
  bool m_gradeEnabled = false;
  int m_grade = 0;
  int m_rows = 0;
  int m_cols = 0;
  int m_decoder = 0;
  // The quick step read the likelier polarity with ZXing-cpp; a worker made after it
  // (m_skipFirstZxing) starts with the other polarity.
  bool m_quickZxingDone = false;
  bool m_skipFirstZxing = false;
};

// Symbology bits of CProBarcodeLinear::SetType.
enum CProLinearSymbology : int {
  PRO_LINEAR_CODE39 = 0x1,
  PRO_LINEAR_CODE128 = 0x2,
  PRO_LINEAR_UPCA = 0x4,
  PRO_LINEAR_UPCE = 0x8,
  PRO_LINEAR_EAN8 = 0x10,
  PRO_LINEAR_EAN13 = 0x20,
  PRO_LINEAR_ITF = 0x40,
  PRO_LINEAR_BC412 = 0x80,
  PRO_LINEAR_CODABAR = 0x100,
  PRO_LINEAR_PHARMA_STANDARD = 0x200,
  PRO_LINEAR_PHARMA_WIDE = 0x400,
  PRO_LINEAR_PHARMA_COMP = 0x800,
  PRO_LINEAR_POSTNET = 0x1000,
  PRO_LINEAR_PLANET = 0x2000,
  PRO_LINEAR_CODE93 = 0x8000,
  PRO_LINEAR_IMB = 0x80000,
};

class CProBarcodeLinear : public CProBarcode {
 public:
  // Symbologies to look for, a set of CProLinearSymbology bits. A negative value (an
  // unknown bar-code type) selects none: nothing is read.
  void SetType(int bits) { m_type = bits; }
  int GetType() const { return m_type; }
  // Check character: optional ones (Code 39, ITF) must be present and right, and are
  // removed from the text; mandatory ones are always checked.
  void SetCheckCharEnabled(bool on) { m_checkChar = on; }
  void SetMinNumChars(int n) { m_minChars = n; }
  // Finds the bars' direction in the region and reads across them at any angle; without it
  // only roughly horizontal and vertical codes are read.
  void SetAutoOrientation(bool on) { m_autoOrient = on; }

 protected:
  bool DecodeNow(const CProImage& image) override {
    return Guarded("CProBarcodeLinear", [&] { return Decode(image); });
  }
  std::unique_ptr<CProBarcode> MakeWorker() const override;
  // The bars' direction, a ZXing-cpp pass with rotation and a confirming read: up to about
  // 35 ns per pixel on a busy 640 x 480 region.
  double QuickPassNsPerPixel() const override { return 40.0; }

 private:
  bool Decode(const CProImage& image);
  bool ReadOwn(const cv::Mat& region, cv::Point offset);

  // What the quick step found before its first read failed: the bars' direction and band,
  // and the text of a first read that no second read confirmed. A worker made after it
  // (m_handed) starts from these instead of finding them again.
  struct QuickStep {
    bool done = false;
    double angle = 0;
    cv::Rect2f band;
    bool read = false;
    std::string text;
  };
  QuickStep m_quick;
  QuickStep m_handed;

  int m_type = 0;
  bool m_checkChar = false;
  int m_minChars = 1;
  bool m_autoOrient = true;
};
