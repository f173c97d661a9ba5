// The steps of the own linear decoders that run between two time checks, timed alone on
// regions of growing size (a busy picture of bars and noise): the noise and axis
// estimates (whole, and their longest stretch between two asks of their stop), and the
// turned views at the region's own scale and at twice it. A step's processor time is how
// long a search abandoned at its deadline may still keep a worker busy.
//   linear_steps_bench [repeats=15]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "core/ProcessMemory.h"
#include "vision/BusyPicture.h"
#include "vision/ProImage.h"
#include "vision/linear/LinearView.h"

namespace {

double ThreadCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// Median and largest processor time of repeats calls of f.
void Time(const char* what, int repeats, const std::function<void()>& f) {
  std::vector<double> ms;
  for (int i = 0; i < repeats; ++i) {
    const double c0 = ThreadCpuMs();
    f();
    ms.push_back(ThreadCpuMs() - c0);
  }
  std::sort(ms.begin(), ms.end());
  std::printf("  %-34s median %7.2f  max %7.2f ms\n", what, ms[ms.size() / 2], ms.back());
}

// The longest processor time between two asks of the stop (and from the call to the
// first ask, and from the last to the return) over repeats calls of f(stop).
void TimeBetweenAsks(const char* what, int repeats, const std::function<void(const std::function<bool()>&)>& f) {
  double longest = 0;
  int at = 0, asks = 0;  // where the longest one was: after ask at of asks (0: before the first)
  for (int i = 0; i < repeats; ++i) {
    double last = ThreadCpuMs();
    int n = 0;
    const std::function<bool()> stop = [&] {
      const double now = ThreadCpuMs();
      if (now - last > longest) longest = now - last, at = n;
      last = now;
      ++n;
      return false;
    };
    f(stop);
    if (ThreadCpuMs() - last > longest) longest = ThreadCpuMs() - last, at = n;
    asks = n;
  }
  std::printf("  %-34s longest step between time checks %7.2f ms (after ask %d of %d)\n", what, longest, at, asks);
}

}  // namespace

int main(int argc, char** argv) {
  const int repeats = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
  // As the program starts: freed buffers kept for the next frame, OpenCV on one thread.
  ZvKeepFreedMemory();
  CProOperator::SetThreadCount(1);
  for (const cv::Size size : {cv::Size(320, 240), cv::Size(640, 480), cv::Size(1280, 1024), cv::Size(2400, 2000)}) {
    const cv::Mat grey = zvtest::BusyPicture(size);
    std::printf("region %d x %d\n", size.width, size.height);
    Time("NoiseSigma", repeats, [&] { ZvLinear::NoiseSigma(grey); });
    Time("EstimateAxisAngles (auto)", repeats, [&] { ZvLinear::EstimateAxisAngles(grey, true); });
    TimeBetweenAsks("NoiseSigma", repeats, [&](const std::function<bool()>& stop) { ZvLinear::NoiseSigma(grey, stop); });
    TimeBetweenAsks("EstimateAxisAngles (auto)", repeats,
                    [&](const std::function<bool()>& stop) { ZvLinear::EstimateAxisAngles(grey, true, stop); });
    Time("MedianGrey", repeats, [&] { ZvLinear::MedianGrey(grey); });
    Time("MakeView 30 degrees", repeats, [&] { ZvLinear::MakeView(grey, 30.0, 128); });
    ZvLinear::ViewOptions fine;
    fine.scale = 2.0;
    Time("MakeView 30 degrees, twice across", repeats, [&] { ZvLinear::MakeView(grey, 30.0, 128, fine); });
    std::fflush(stdout);
  }
  return 0;
}
