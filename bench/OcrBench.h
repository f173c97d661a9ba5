#pragma once
// OCR benchmark corpora, shared by the OCR benchmark and the decode benchmark: a font
// trained from the Hershey renderer reads generated lines in 640 x 480 frames. Prints, per
// corpus, the share of characters read correctly (edit distance against the printed
// text, blanks not counted), how many wrong characters were rejects ('?') and how many
// misreads, the share of lines read whole, and milliseconds per line.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

#include "vision/OcrTestImages.h"

namespace ocrbench {
using namespace ocrtest;


inline int EditDistance(const std::string& a, const std::string& b) {
  std::vector<int> prev(b.size() + 1), cur(b.size() + 1);
  for (size_t j = 0; j <= b.size(); ++j) prev[j] = int(j);
  for (size_t i = 1; i <= a.size(); ++i) {
    cur[0] = int(i);
    for (size_t j = 1; j <= b.size(); ++j)
      cur[j] = std::min({prev[j] + 1, cur[j - 1] + 1, prev[j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1)});
    std::swap(prev, cur);
  }
  return prev[b.size()];
}

struct Corpus {
  const char* name;
  std::vector<double> scales;
  double noise;
  bool tight = false;  // the font's own advance, no tracking: some pairs touch
};

inline void Run(CProOcrBinary& ocr, const Corpus& c, int lines) {
  std::mt19937 rng(20261212);
  std::uniform_int_distribution<int> length(8, 20);
  long chars = 0, correct = 0, rejected = 0, misread = 0;
  int whole = 0;
  std::vector<double> ms;
  for (int i = 0; i < lines; ++i) {
    const double scale = c.scales[size_t(i) % c.scales.size()];
    std::string text;
    int width = 0;
    do {
      text = RandomText(rng, length(rng));
      int base = 0;
      width = c.tight ? cv::getTextSize(text, kFace, scale, Thickness(scale), &base).width : TextWidth(text, scale);
    } while (width > 600);
    std::uniform_int_distribution<int> px(5, 635 - width), py(int(30 * scale) + 5, 470);
    cv::Mat frame(480, 640, CV_8UC1, cv::Scalar(kPaper));
    const cv::Point at(px(rng), py(rng));
    if (c.tight) cv::putText(frame, text, at, kFace, scale, cv::Scalar(kInk), Thickness(scale), cv::LINE_AA);
    else DrawText(frame, text, at, scale);
    if (c.noise > 0) AddNoise(frame, c.noise, unsigned(i + 1));
    CProImage img = View(frame);
    const auto t0 = std::chrono::steady_clock::now();
    const bool ok = ocr.Read(img);
    ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
    const std::string expected = WithoutBlanks(text);
    const std::string read = ok && ocr.GetResultNumStrings() > 0 ? ocr.GetResultString(0) : std::string();
    chars += long(expected.size());
    correct += std::max(0L, long(expected.size()) - EditDistance(expected, read));
    if (read == expected) ++whole;
    // Wrong characters of a read of the right length: '?' is a reject, any other a misread.
    if (read.size() == expected.size())
      for (size_t k = 0; k < read.size(); ++k)
        if (read[k] != expected[k]) ++(read[k] == '?' ? rejected : misread);
  }
  std::vector<double> sorted = ms;
  std::sort(sorted.begin(), sorted.end());
  double sum = 0;
  for (double v : ms) sum += v;
  std::printf("%-30s lines %4d  chars %6ld  correct %7.3f %%  ('?' %ld, misread %ld)  lines whole %6.2f %%  "
              "ms/line median %.3f mean %.3f max %.3f\n",
              c.name, lines, chars, 100.0 * double(correct) / double(chars), rejected, misread, 100.0 * whole / lines,
              sorted[sorted.size() / 2], sum / double(ms.size()), sorted.back());
}

// Trains the font and reads every corpus; false when training failed.
inline bool RunOcrBench(int lines) {
  CProOcrBinary ocr;
  SetupDarkText(ocr, 128, 50.f);
  if (!TrainCharset(ocr, 1.0)) {
    std::fprintf(stderr, "training the font failed\n");
    return false;
  }
  std::printf("OCR font: %d glyphs trained at scale 1.0; acceptance 50 (the tools' default minimum score); frames 640 x 480, whole frame read\n",
              ocr.GetFontNumEntries());
  const std::vector<Corpus> corpora = {
      {"clean, scale 1.0", {1.0}, 0},
      {"clean, scales 0.8-1.6", {0.8, 0.9, 1.1, 1.3, 1.6}, 0},
      {"noise 20, scale 1.0", {1.0}, 20},
      {"noise 20, scales 0.8-1.6", {0.8, 0.9, 1.1, 1.3, 1.6}, 20},
      {"noise 35, scale 1.0", {1.0}, 35},
      {"thin strokes, scale 0.6-0.7", {0.6, 0.7}, 0},
      {"touching, scales 1.0-1.3", {1.0, 1.1, 1.3}, 0, true},
  };
  for (const Corpus& c : corpora) Run(ocr, c, lines);
  return true;
}

}  // namespace ocrbench
