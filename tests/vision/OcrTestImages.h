#pragma once
// Synthetic images for the OCR, blob and logo tests and the OCR benchmark: text lines
// drawn with OpenCV's built-in Hershey font (no system fonts), grey noise and shapes.
#include <opencv2/imgproc.hpp>

#include <random>
#include <string>
#include <vector>

#include "vision/ProImage.h"
#include "vision/ProOcr.h"

namespace ocrtest {

inline const std::string kCharset = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
constexpr int kInk = 30;
constexpr int kPaper = 220;

// The font face all test text uses.
constexpr int kFace = cv::FONT_HERSHEY_SIMPLEX;

// Stroke thickness that goes with a text scale.
inline int Thickness(double scale) { return std::max(1, int(scale * 2.0 + 0.5)); }

// Draws text in dark ink with its baseline-left corner at origin, character by
// character with the font's advance plus a small tracking gap (as a printer spaces its
// characters; the bare Hershey advance lets pairs such as "VW" touch).
inline void DrawText(cv::Mat& img, const std::string& text, cv::Point origin, double scale, int ink = kInk) {
  const int track = std::max(2, int(4 * scale + 0.5));
  int x = origin.x;
  for (char c : text) {
    const std::string one(1, c);
    int base = 0;
    const cv::Size sz = cv::getTextSize(one, kFace, scale, Thickness(scale), &base);
    if (c != ' ') cv::putText(img, one, cv::Point(x, origin.y), kFace, scale, cv::Scalar(ink), Thickness(scale), cv::LINE_AA);
    x += sz.width + track;
  }
}

// Width DrawText needs for a text.
inline int TextWidth(const std::string& text, double scale) {
  const int track = std::max(2, int(4 * scale + 0.5));
  int w = 0;
  for (char c : text) {
    int base = 0;
    w += cv::getTextSize(std::string(1, c), kFace, scale, Thickness(scale), &base).width + track;
  }
  return w;
}

// A paper-coloured frame of the given size holding one line of text at (x, baseline).
inline cv::Mat RenderLine(const std::string& text, double scale, cv::Size size = {640, 120}, cv::Point origin = {20, 70}) {
  cv::Mat img(size, CV_8UC1, cv::Scalar(kPaper));
  DrawText(img, text, origin, scale);
  return img;
}

// Adds Gaussian grey noise (clipped to 0..255).
inline void AddNoise(cv::Mat& img, double sigma, unsigned seed) {
  cv::Mat noise(img.size(), CV_16S);
  cv::theRNG().state = seed;
  cv::randn(noise, 0, sigma);
  cv::Mat wide;
  img.convertTo(wide, CV_16S);
  wide += noise;
  wide.convertTo(img, CV_8U);
}

// Points a vision image at a matrix (no copy).
inline CProImage View(cv::Mat& m) {
  CProImage img;
  img.Set(m.cols, m.rows, PRO_FORMAT_GREY8, nullptr, m.data);
  return img;
}

// Sets up a binary engine for dark text on light paper with a fixed threshold.
inline void SetupDarkText(CProOcrBinary& ocr, int threshold = 128, float acceptance = 50.f) {
  ocr.ResetParameters(false);
  ocr.SetThreshType(0);
  ocr.SetThreshLow(0);
  ocr.SetThreshHigh(threshold);
  ocr.SetLightChar(false);
  ocr.SetAcceptanceLevel(acceptance);
  ocr.SetTimeout(0);  // no limit: what is read must not depend on the machine's load
}

// Trains the engine's font with every character of the charset, drawn at the scale in
// lines of 12 characters: each line is read, then the read is trained with the line's
// text. Returns false when a line did not split into exactly its characters.
template <class Engine>
bool TrainCharset(Engine& ocr, double scale, const std::string& charset = kCharset) {
  for (size_t at = 0; at < charset.size(); at += 12) {
    const std::string part = charset.substr(at, 12);
    cv::Mat m = RenderLine(part, scale, cv::Size(int(60 * scale * 12) + 80, int(70 * scale) + 40),
                           cv::Point(20, int(45 * scale) + 10));
    CProImage img = View(m);
    if (!ocr.Read(img) || ocr.GetResultNumStrings() != 1 || ocr.GetResultNumChars(0) != int(part.size())) return false;
    if (!ocr.Train(part)) return false;
  }
  return true;
}

// A random text of the charset with single blanks between words.
inline std::string RandomText(std::mt19937& rng, int length) {
  std::uniform_int_distribution<int> pick(0, int(kCharset.size()) - 1);
  std::uniform_int_distribution<int> blank(0, 6);
  std::string s;
  while (int(s.size()) < length) {
    if (!s.empty() && s.back() != ' ' && blank(rng) == 0 && int(s.size()) < length - 1) s.push_back(' ');
    else s.push_back(kCharset[size_t(pick(rng))]);
  }
  return s;
}

inline std::string WithoutBlanks(const std::string& s) {
  std::string out;
  for (char c : s)
    if (c != ' ') out.push_back(c);
  return out;
}

}  // namespace ocrtest
