// Blob and OMR readers on drawn frames: line grouping and its pass rule, polygons and
// positions; OMR tracks with their bits, errors, out-of-range marks and short regions.
#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include "ReaderTestSupport.h"
#include "inspection/BlobReader.h"
#include "inspection/OmrReader.h"

using readertest::HeldImage;

namespace {

constexpr int kW = 640, kH = 480;

cv::Mat Paper() { return cv::Mat(kH, kW, CV_8UC1, cv::Scalar(230)); }

// Dark box with its top-left corner at (x, y), w x h pixels.
void Box(cv::Mat& m, int x, int y, int w, int h) { cv::rectangle(m, cv::Rect(x, y, w, h), cv::Scalar(20), cv::FILLED); }

// A row of count 10 x 20 blobs starting at (x, y), one every step pixels.
void Row(cv::Mat& m, int x, int y, int count, int step = 20) {
  for (int i = 0; i < count; ++i) Box(m, x + i * step, y, 10, 20);
}

std::unique_ptr<CBlobReader> BlobReader(int minBlobsLine = 3, int maxBlobsLine = 10, int minLines = 1, int maxLines = 5,
                                        int expectedLength = 0) {
  auto r = std::make_unique<CBlobReader>(true);
  r->region = CRect(0, 0, kW, kH);
  r->thresholdType = 0;
  r->threshold = 128;
  r->minBlobWidth = 5, r->maxBlobWidth = 25, r->minBlobHeight = 10, r->maxBlobHeight = 30;
  r->maxBlobSpacing = 15;
  r->minBlobsLine = minBlobsLine, r->maxBlobsLine = maxBlobsLine;
  r->minNumLines = minLines, r->maxNumLines = maxLines;
  r->expectedLength = expectedLength;
  r->Configure();
  return r;
}

int CountPolygons(const CToolResult& r, bool pass) {
  int n = 0;
  for (const auto& p : r.polygons) n += p.pass == pass ? 1 : 0;
  return n;
}

}  // namespace

TEST(BlobReader, TwoLinesPassWithTextPAndTheirOutlines) {
  cv::Mat m = Paper();
  Row(m, 100, 100, 5);
  Row(m, 80, 200, 4);
  HeldImage image(m);
  auto reader = BlobReader();
  auto result = readertest::Run(*reader, image.Get());
  ASSERT_NE(result, nullptr);
  EXPECT_TRUE(result->pass);
  EXPECT_EQ(result->text, QStringLiteral("P"));
  EXPECT_FALSE(result->hasGrade);
  ASSERT_EQ(result->outlineGroups.size(), 1u);
  EXPECT_EQ(result->outlineGroups[0].size(), 9u);
  // One rectangle per blob plus one grown box per line, all passed.
  EXPECT_EQ(CountPolygons(*result, true), 9 + 2);
  EXPECT_TRUE(result->positionValid);
  EXPECT_EQ(result->position, QPoint(80, 100));
  // Lines start at the leftmost blob left over, so the lower row comes first; its four
  // blobs and box are polygons 0 to 4. The upper row's box, grown by 2 pixels around its
  // blobs' pixels 100..189 x 100..119, is the last polygon.
  const auto& grown = result->polygons[10].points;
  ASSERT_EQ(grown.size(), 5u);
  EXPECT_EQ(grown[0], QPoint(98, 98));
  EXPECT_EQ(grown[2], QPoint(191, 121));
}

TEST(BlobReader, NoBlobFailsWithoutPolygons) {
  HeldImage image(Paper());
  auto reader = BlobReader();
  auto result = readertest::Run(*reader, image.Get());
  ASSERT_NE(result, nullptr);
  EXPECT_FALSE(result->pass);
  EXPECT_TRUE(result->text.isEmpty());
  EXPECT_TRUE(result->polygons.empty());
  EXPECT_TRUE(result->outlineGroups.empty());
}

TEST(BlobReader, BlobsFartherApartThanTheSpacingAreSeparateLines) {
  cv::Mat m = Paper();
  Box(m, 100, 100, 10, 20);
  Box(m, 140, 100, 10, 20);  // 30 pixels after the first one's last column: beyond 15
  HeldImage image(m);
  auto reader = BlobReader(2, 10, 1, 5);
  auto result = readertest::Run(*reader, image.Get());
  EXPECT_EQ(reader->grouper.lines.size(), 0u);
  EXPECT_TRUE(reader->grouper.tooFewLines);
  EXPECT_FALSE(result->pass);
  std::vector<int> loose;
  reader->grouper.GetUngroupedBlobs(loose);
  EXPECT_EQ(loose, (std::vector<int>{0, 1}));
}

TEST(BlobReader, OverlappingLinesCountOnceAndAreDrawnFailed) {
  cv::Mat m = Paper();
  Row(m, 50, 100, 3);
  Row(m, 200, 105, 3);  // overlaps the first line vertically
  Row(m, 350, 95, 3);   // so does this one
  HeldImage image(m);
  auto reader = BlobReader(3, 10, 2, 5);
  auto result = readertest::Run(*reader, image.Get());
  const auto& lines = reader->grouper.lines;
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_TRUE(lines[0].valid);
  EXPECT_FALSE(lines[1].valid);
  EXPECT_EQ(lines[1].reason, 1);
  EXPECT_FALSE(lines[2].valid);
  EXPECT_EQ(lines[2].reason, 1);
  EXPECT_TRUE(reader->grouper.tooFewLines);  // one line counted, two wanted
  EXPECT_FALSE(result->pass);
  EXPECT_EQ(CountPolygons(*result, true), 3 + 1);
  EXPECT_EQ(CountPolygons(*result, false), 6 + 2);
}

TEST(BlobReader, TooLongLineFailsButStillRulesOutLaterOverlappingLines) {
  cv::Mat m = Paper();
  Row(m, 20, 100, 6);   // more blobs than the maximum of 5
  Row(m, 300, 102, 3);  // overlaps it
  Row(m, 20, 300, 3);
  HeldImage image(m);
  auto reader = BlobReader(3, 5, 1, 5);
  auto result = readertest::Run(*reader, image.Get());
  const auto& lines = reader->grouper.lines;
  ASSERT_EQ(lines.size(), 3u);
  // Lines in the order of their leftmost blobs: the long row, the row at y 300, the
  // overlapping row.
  EXPECT_FALSE(lines[0].valid);
  EXPECT_EQ(lines[0].reason, 0);
  EXPECT_TRUE(lines[1].valid);
  EXPECT_FALSE(lines[2].valid);
  EXPECT_EQ(lines[2].reason, 1);
  EXPECT_TRUE(result->pass);
  EXPECT_EQ(result->position, QPoint(20, 300));
}

TEST(BlobReader, MoreLinesThanTheMaximumFailTheRead) {
  cv::Mat m = Paper();
  for (int i = 0; i < 3; ++i) Row(m, 50, 50 + i * 60, 3);
  HeldImage image(m);
  auto reader = BlobReader(3, 10, 1, 2);
  auto result = readertest::Run(*reader, image.Get());
  EXPECT_TRUE(reader->grouper.tooManyLines);
  EXPECT_FALSE(reader->grouper.lines[2].valid);
  EXPECT_EQ(reader->grouper.lines[2].reason, 2);
  EXPECT_FALSE(result->pass);
}

TEST(BlobReader, ExpectedLengthRule) {
  cv::Mat m = Paper();
  Row(m, 100, 100, 4);
  HeldImage image(m);
  for (const auto& c : {std::pair{0, true}, std::pair{1, true}, std::pair{2, false}, std::pair{-1, false}}) {
    auto reader = BlobReader(3, 10, 1, 5, c.first);
    auto result = readertest::Run(*reader, image.Get());
    EXPECT_EQ(result->pass, c.second) << c.first;
    EXPECT_EQ(result->text, c.second ? QStringLiteral("P") : QString()) << c.first;
  }
}

// ---------------------------------------------------------------------------------------
// OMR

namespace {

// A horizontal bar 51 x 7 pixels centred at (cx, cy): its centroid is exactly there.
void Bar(cv::Mat& m, int cx, int cy) { Box(m, cx - 25, cy - 3, 51, 7); }
// A vertical bar 7 x 51 pixels centred at (cx, cy).
void VBar(cv::Mat& m, int cx, int cy) { Box(m, cx - 3, cy - 25, 7, 51); }

std::unique_ptr<COmrReader> OmrReader(int direction, CRect region = CRect(0, 0, kW, kH), int expectedLength = 0) {
  auto r = std::make_unique<COmrReader>(true);
  r->region = region;
  r->thresholdType = 0;
  r->threshold = 128;
  r->direction = direction;
  r->barHeightMin = 40, r->barHeightMax = 60, r->barWidthMin = 1, r->barWidthMax = 10;
  r->length = 260;
  r->errorCenter = 0.33;
  r->expectedLength = expectedLength;
  r->Configure();
  return r;
}

}  // namespace

TEST(OmrReader, MarksOnTheTrackReadAsBits) {
  cv::Mat m = Paper();
  Bar(m, 200, 50);        // reference, position 0
  Bar(m, 200, 50 + 40);   // position 2
  Bar(m, 200, 50 + 61);   // position 3, 1 pixel off centre
  HeldImage image(m);
  auto reader = OmrReader(0);
  auto result = readertest::Run(*reader, image.Get());
  ASSERT_NE(result, nullptr);
  EXPECT_EQ(result->text, QStringLiteral("10110000000000"));
  EXPECT_TRUE(result->pass);
  EXPECT_FALSE(result->hasGrade);
  EXPECT_TRUE(result->positionValid);
  EXPECT_EQ(result->position, QPoint(175, 47));
  // Three accepted marks: a rectangle and a two-line cross each.
  EXPECT_EQ(CountPolygons(*result, true), 9);
  EXPECT_EQ(result->outlineGroups.size(), 1u);
}

TEST(OmrReader, MarkOutsideTheToleranceSetsTheErrorAndEmptiesTheText) {
  cv::Mat m = Paper();
  Bar(m, 200, 50);
  Bar(m, 200, 90);
  Bar(m, 200, 117);  // 67 along: 7 from position 3, beyond 6.6
  HeldImage image(m);
  auto reader = OmrReader(0);
  auto result = readertest::Run(*reader, image.Get());
  EXPECT_TRUE(result->text.isEmpty());
  EXPECT_FALSE(result->pass);
  EXPECT_EQ(CountPolygons(*result, false), 3);  // the rejected mark's rectangle and cross
}

TEST(OmrReader, MarkBeyondTheTrackIsOutOfRangeAndOffTrackMarksAreTicked) {
  cv::Mat m = Paper();
  Bar(m, 300, 40);
  Bar(m, 300, 340);  // 300 along: position 15
  Bar(m, 100, 140);  // entirely left of the reference
  Bar(m, 500, 160);  // entirely right of it
  HeldImage image(m);
  auto reader = OmrReader(0);
  auto result = readertest::Run(*reader, image.Get());
  EXPECT_EQ(result->text, QStringLiteral("10000000000000"));
  EXPECT_TRUE(result->pass);
  ASSERT_EQ(result->outlineGroups.size(), 1u);
  const COutlineGroup& g = result->outlineGroups[0];
  // Left mark: rectangle and a tick on its right; right mark: rectangle and a tick on its
  // left; out-of-range mark: rectangle and a cross.
  ASSERT_EQ(g.size(), 2u + 2u + 3u);
  bool rightTick = false, leftTick = false;
  for (const CPolyline& line : g) {
    if (line.size() != 2) continue;
    if (line[0] == QPoint(125, 140) && line[1] == QPoint(130, 140)) rightTick = true;
    if (line[0] == QPoint(470, 160) && line[1] == QPoint(475, 160)) leftTick = true;
  }
  EXPECT_TRUE(rightTick);
  EXPECT_TRUE(leftTick);
}

TEST(OmrReader, TrackLeavingTheRegionFailsWithAnArrowhead) {
  cv::Mat m = Paper();
  Bar(m, 200, 50);
  Bar(m, 200, 90);
  HeldImage image(m);
  auto reader = OmrReader(0, CRect(100, 0, 300, 250));
  auto result = readertest::Run(*reader, image.Get());
  EXPECT_EQ(result->text, QStringLiteral("10100000000000"));
  EXPECT_FALSE(result->pass);
  int arrow = 0;
  for (const auto& p : result->polygons)
    if (!p.pass && p.points.size() == 2 && p.points[0] == QPoint(200, 249)) ++arrow;
  EXPECT_EQ(arrow, 3);
}

TEST(OmrReader, FixedLengthMustBeFourteen) {
  cv::Mat m = Paper();
  Bar(m, 200, 50);
  HeldImage image(m);
  for (const auto& c : {std::pair{14, true}, std::pair{13, false}, std::pair{-1, false}, std::pair{0, true}}) {
    auto reader = OmrReader(0, CRect(0, 0, kW, kH), c.first);
    EXPECT_EQ(readertest::Run(*reader, image.Get())->pass, c.second) << c.first;
  }
}

TEST(OmrReader, RightToLeftTrackStartsAtTheRightmostMark) {
  cv::Mat m = Paper();
  VBar(m, 500, 200);  // reference
  VBar(m, 440, 200);  // 60 along: position 3
  VBar(m, 260, 200);  // 240 along: position 12
  HeldImage image(m);
  auto reader = OmrReader(3);
  auto result = readertest::Run(*reader, image.Get());
  EXPECT_EQ(result->text, QStringLiteral("10010000000010"));
  EXPECT_TRUE(result->pass);
  EXPECT_EQ(result->position, QPoint(257, 175));
}

TEST(OmrReader, NothingFoundFails) {
  HeldImage image(Paper());
  auto reader = OmrReader(1);
  auto result = readertest::Run(*reader, image.Get());
  ASSERT_NE(result, nullptr);
  EXPECT_FALSE(result->pass);
  EXPECT_TRUE(result->text.isEmpty());
  EXPECT_TRUE(result->polygons.empty());
}
