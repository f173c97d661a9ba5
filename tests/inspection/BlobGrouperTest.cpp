// Line grouping of the blob reader checked against a plain model of its rules on a table
// of drawn frames (rows, gaps, overlapping and staggered rows, speckle), and a speckle
// frame with the loosest settings that must end within the tool's time-out.
#include <gtest/gtest.h>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <climits>
#include <functional>

#include "ReaderTestSupport.h"
#include "inspection/BlobReader.h"
#include "support/TestSupport.h"

using readertest::HeldImage;

namespace {

struct Settings {
  int spacing, minBlobs, maxBlobs, minLines, maxLines;
};

// The grouping rules written out the plain way (every blob against every later one),
// on the sorted blob rectangles the grouper took from the engine.
struct ModelLine {
  bool valid = true;
  int reason = 0;
  std::vector<int> blobs;
  CRect box;
};

void Model(const std::vector<CRect>& rects, const Settings& s, std::vector<ModelLine>& lines, bool& tooFew,
           bool& tooMany) {
  std::vector<int> order;
  for (int i = 0; i < int(rects.size()); ++i) order.push_back(i);
  lines.clear();
  while (!order.empty()) {
    std::vector<std::size_t> chain{0};
    bool grew = true;
    while (grew) {
      grew = false;
      const CRect& last = rects[std::size_t(order[chain.back()])];
      for (std::size_t q = chain.back() + 1; q < order.size(); ++q) {
        const CRect& c = rects[std::size_t(order[q])];
        if ((long long)c.left > (long long)last.right + s.spacing) break;
        if (last.bottom >= c.top && c.bottom >= last.top) {
          chain.push_back(q);
          grew = true;
          break;
        }
      }
    }
    ModelLine line;
    for (std::size_t p : chain) line.blobs.push_back(order[p]);
    std::vector<int> rest;
    for (std::size_t p = 0, k = 0; p < order.size(); ++p) {
      if (k < chain.size() && chain[k] == p) {
        ++k;
        continue;
      }
      rest.push_back(order[p]);
    }
    order = rest;
    if (int(line.blobs.size()) < s.minBlobs) continue;
    if (int(line.blobs.size()) > s.maxBlobs) line.valid = false, line.reason = 0;
    line.box = CRect(INT_MAX, INT_MAX, INT_MIN, INT_MIN);
    for (int b : line.blobs) {
      const CRect& r = rects[std::size_t(b)];
      line.box = CRect(std::min(line.box.left, r.left), std::min(line.box.top, r.top), std::max(line.box.right, r.right),
                       std::max(line.box.bottom, r.bottom));
    }
    lines.push_back(line);
  }
  int counter = 0;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    for (std::size_t j = i + 1; j < lines.size(); ++j)
      if (lines[j].box.top <= lines[i].box.bottom && lines[j].box.bottom >= lines[i].box.top)
        lines[j].valid = false, lines[j].reason = 1;
    if (lines[i].valid && ++counter > s.maxLines) lines[i].valid = false, lines[i].reason = 2;
  }
  tooFew = counter < s.minLines;
  tooMany = counter > s.maxLines;
}

std::unique_ptr<CBlobReader> Reader(int w, int h, const Settings& s, float timeoutMs = 30000.f) {
  auto r = std::make_unique<CBlobReader>(true);
  r->region = CRect(0, 0, w, h);
  r->timeout = timeoutMs;
  r->thresholdType = 0;
  r->threshold = 128;
  r->minBlobWidth = 0, r->maxBlobWidth = 2048, r->minBlobHeight = 0, r->maxBlobHeight = 2048;
  r->maxBlobSpacing = s.spacing;
  r->minBlobsLine = s.minBlobs, r->maxBlobsLine = s.maxBlobs;
  r->minNumLines = s.minLines, r->maxNumLines = s.maxLines;
  r->Configure();
  return r;
}

void Box(cv::Mat& m, int x, int y, int w, int h) { cv::rectangle(m, cv::Rect(x, y, w, h), cv::Scalar(20), cv::FILLED); }
void Row(cv::Mat& m, int x, int y, int count, int step = 20, int w = 10, int h = 20) {
  for (int i = 0; i < count; ++i) Box(m, x + i * step, y, w, h);
}
// Dark single pixels at random places, about one pixel in every `every`.
void Speckle(cv::Mat& m, unsigned seed, int every) {
  cv::RNG rng(seed);
  for (int y = 0; y < m.rows; ++y)
    for (int x = 0; x < m.cols; ++x)
      if (rng.uniform(0, every) == 0) m.at<uchar>(y, x) = 10;
}

struct Frame {
  const char* name;
  int w, h;
  std::function<void(cv::Mat&)> draw;
};

}  // namespace

TEST(BlobLineGrouper, GroupsAsTheRulesSayOnDrawnFrames) {
  const std::vector<Frame> frames = {
      {"two rows", 400, 300, [](cv::Mat& m) { Row(m, 100, 100, 5), Row(m, 80, 200, 4); }},
      {"gaps", 400, 200,
       [](cv::Mat& m) { Row(m, 10, 50, 3, 20), Row(m, 100, 50, 3, 30), Row(m, 220, 52, 4, 45); }},
      {"overlapping rows", 500, 200,
       [](cv::Mat& m) { Row(m, 50, 100, 3), Row(m, 200, 105, 3), Row(m, 350, 95, 3), Row(m, 60, 140, 6); }},
      {"staggered", 400, 300,
       [](cv::Mat& m) {
         for (int i = 0; i < 12; ++i) Box(m, 20 + i * 14, 40 + (i % 3) * 12, 8, 14);
         Row(m, 30, 150, 8, 18, 6 + 0, 10);
         Box(m, 30, 150, 4, 40);  // tall blob sharing a left edge with the row's first
       }},
      {"equal left edges", 300, 300,
       [](cv::Mat& m) {
         for (int y = 10; y < 280; y += 25) Row(m, 40, y, 4, 16, 8, 12);
       }},
      {"speckle", 160, 120, [](cv::Mat& m) { Speckle(m, 7, 6); }},
      {"speckle over rows", 240, 160,
       [](cv::Mat& m) {
         Row(m, 10, 20, 8, 25), Row(m, 10, 90, 6, 30);
         Speckle(m, 11, 15);
       }},
  };
  const std::vector<Settings> table = {
      {0, 1, 1000, 1, 100},  {15, 3, 10, 1, 5},   {15, 2, 5, 2, 3},     {3, 1, 4, 1, 1},
      {40, 1, 5000, 1, 1000}, {200, 2, 20, 1, 4}, {2048, 1, 5000, 1, 1}, {1, 3, 6, 2, 2},
  };
  for (const Frame& f : frames) {
    cv::Mat m(f.h, f.w, CV_8UC1, cv::Scalar(230));
    f.draw(m);
    HeldImage image(m);
    for (const Settings& s : table) {
      SCOPED_TRACE(testing::Message() << f.name << " spacing " << s.spacing << " blobs " << s.minBlobs << "-"
                                      << s.maxBlobs << " lines " << s.minLines << "-" << s.maxLines);
      auto reader = Reader(f.w, f.h, s);
      auto result = readertest::Run(*reader, image.Get());
      ASSERT_NE(result, nullptr);
      const CBlobLineGrouper& g = reader->grouper;
      ASSERT_GT(g.rects.size(), 0u);
      for (std::size_t i = 1; i < g.rects.size(); ++i)
        ASSERT_TRUE(g.rects[i - 1].left < g.rects[i].left ||
                    (g.rects[i - 1].left == g.rects[i].left && g.rects[i - 1].top <= g.rects[i].top));
      std::vector<ModelLine> want;
      bool tooFew = false, tooMany = false;
      Model(g.rects, s, want, tooFew, tooMany);
      ASSERT_EQ(g.lines.size(), want.size());
      for (std::size_t i = 0; i < want.size(); ++i) {
        ASSERT_EQ(g.lines[i].blobs, want[i].blobs) << "line " << i;
        ASSERT_EQ(g.lines[i].valid, want[i].valid) << "line " << i;
        if (!want[i].valid) {
          ASSERT_EQ(g.lines[i].reason, want[i].reason) << "line " << i;
        }
        ASSERT_EQ(g.lines[i].box, want[i].box) << "line " << i;
      }
      EXPECT_EQ(g.tooFewLines, tooFew);
      EXPECT_EQ(g.tooManyLines, tooMany);
      EXPECT_EQ(g.ok, !tooFew && !tooMany);
      EXPECT_EQ(result->pass, g.ok);
      std::vector<int> loose, wantLoose;
      g.GetUngroupedBlobs(loose);
      std::vector<bool> used(g.rects.size(), false);
      for (const ModelLine& l : want)
        for (int b : l.blobs) used[std::size_t(b)] = true;
      for (std::size_t i = 0; i < used.size(); ++i)
        if (!used[i]) wantLoose.push_back(int(i));
      EXPECT_EQ(loose, wantLoose);
    }
  }
}

namespace {

// A 752 x 480 camera frame of speckle: about 25000 separate one-pixel blobs.
cv::Mat NoiseFrame() {
  cv::Mat m(480, 752, CV_8UC1, cv::Scalar(230));
  Speckle(m, 5, 8);
  return m;
}

}  // namespace

TEST(BlobLineGrouper, NoiseWithTheLoosestSettingsStopsAtTheTimeOut) {
  HeldImage image(NoiseFrame());
  // The widest limits the tool offers and no size limit; a time-out already over when the
  // grouping starts, so the read must stop there rather than chain every blob.
  auto reader = Reader(752, 480, {32000, 1, 5000, 1, 1000}, 0.001f);
  zvtest::DebugOutputRecorder trace;
  auto result = readertest::Run(*reader, image.Get());
  ASSERT_NE(result, nullptr);
  EXPECT_FALSE(result->pass);
  EXPECT_TRUE(result->text.isEmpty());
  const CBlobLineGrouper& g = reader->grouper;
  EXPECT_GT(g.rects.size(), 20000u);
  EXPECT_TRUE(g.timedOut);
  EXPECT_FALSE(g.ok);
  EXPECT_TRUE(g.lines.empty());
  std::vector<int> loose;
  g.GetUngroupedBlobs(loose);
  EXPECT_EQ(loose.size(), g.rects.size());
  EXPECT_TRUE(trace.Contains(QStringLiteral("ran out of the time-out"))) << trace.Text().toStdString();

  // The same frame with no time-out still ends, with every blob in a line.
  auto unlimited = Reader(752, 480, {32000, 1, 5000, 1, 1000}, 0.f);
  auto full = readertest::Run(*unlimited, image.Get());
  ASSERT_NE(full, nullptr);
  EXPECT_FALSE(unlimited->grouper.timedOut);
  unlimited->grouper.GetUngroupedBlobs(loose);
  EXPECT_TRUE(loose.empty());
}

TEST(BlobLineGrouper, MoreBlobsThanASymbolCanGiveFailTheReadWithATraceLine) {
  HeldImage image(NoiseFrame());
  auto reader = Reader(752, 480, {0, 1, 100, 1, 7});
  ASSERT_EQ(reader->grouper.MaxBlobs(), 20000);
  zvtest::DebugOutputRecorder trace;
  auto result = readertest::Run(*reader, image.Get());
  ASSERT_NE(result, nullptr);
  EXPECT_FALSE(result->pass);
  const CBlobLineGrouper& g = reader->grouper;
  EXPECT_TRUE(g.tooManyBlobs);
  EXPECT_FALSE(g.timedOut);
  EXPECT_FALSE(g.ok);
  EXPECT_TRUE(g.lines.empty());
  EXPECT_TRUE(trace.Contains(QStringLiteral("more than the 20000 a printed symbol can give")))
      << trace.Text().toStdString();
  // Wider limits raise the cap: four times the blobs of the largest passing symbol.
  reader->maxBlobsLine = 1000, reader->maxNumLines = 10;
  reader->Configure();
  EXPECT_EQ(reader->grouper.MaxBlobs(), 40000);
  result = readertest::Run(*reader, image.Get());
  EXPECT_FALSE(reader->grouper.tooManyBlobs);
  EXPECT_FALSE(reader->grouper.lines.empty());
}
