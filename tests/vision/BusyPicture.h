#pragma once
// A large, busy picture without a code, for the reading time-out tests and benchmarks: a
// light noisy ground with dark bars of random size and grey strewn over it (one bar to
// every 1600 pixels), the same picture every time. Every reader finds candidates all
// over it, so one library pass over the default size takes far longer than the time-outs
// the tests set.
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

namespace zvtest {

inline cv::Mat BusyPicture(cv::Size size = cv::Size(2400, 2000)) {
  cv::Mat busy(size, CV_8UC1);
  cv::RNG rng(21);
  rng.fill(busy, cv::RNG::UNIFORM, 150, 230);
  const int marks = int(size.area() / 1600);
  for (int i = 0; i < marks; ++i) {
    const cv::Point p(rng.uniform(0, busy.cols), rng.uniform(0, busy.rows));
    cv::rectangle(busy, cv::Rect(p, cv::Size(rng.uniform(2, 12), rng.uniform(2, 40))), cv::Scalar(rng.uniform(20, 90)),
                  cv::FILLED);
  }
  return busy;
}

}  // namespace zvtest
