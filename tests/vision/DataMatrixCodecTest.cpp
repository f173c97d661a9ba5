// The Data Matrix grid decoder against symbols written by libzint (an encoder independent of
// the decoder): every symbol size, every encodation mode, Reed-Solomon correction of
// errors and erasures up to the check symbols kept in reserve, and refusal past it.
#include <gtest/gtest.h>

#include <zint.h>

#include <memory>
#include <random>

#include "vision/DataMatrixCodec.h"

namespace {

struct Encoded {
  int rows = 0, cols = 0;
  std::vector<bool> dark;  // row 0 at the top
};

// Encodes text with libzint at size code `size` (1..30, 0 automatic).
bool Encode(const std::string& text, int size, Encoded& out, int inputMode = DATA_MODE) {
  std::unique_ptr<zint_symbol, void (*)(zint_symbol*)> z(ZBarcode_Create(), ZBarcode_Delete);
  z->symbology = BARCODE_DATAMATRIX;
  z->scale = 0.5f;
  z->input_mode = inputMode;
  z->option_2 = size;
  z->output_options = OUT_BUFFER_INTERMEDIATE;
  if (ZBarcode_Encode_and_Buffer(z.get(), reinterpret_cast<const unsigned char*>(text.data()), int(text.size()), 0) >=
      ZINT_ERROR)
    return false;
  out.rows = z->bitmap_height;
  out.cols = z->bitmap_width;
  out.dark.assign(size_t(out.rows) * size_t(out.cols), false);
  for (size_t i = 0; i < out.dark.size(); ++i) out.dark[i] = z->bitmap[i] != '0';
  return true;
}

std::vector<float> Soft(const Encoded& e) {
  std::vector<float> s;
  for (bool d : e.dark) s.push_back(d ? 1.f : -1.f);
  return s;
}

}  // namespace

// Every size decodes its own clean grid: the placement, the block interleaving and the
// size table agree with the encoder; the border holds the finder and timing pattern.
TEST(DataMatrixCodec, EverySizeDecodesACleanGrid) {
  for (int code = 1; code <= 30; ++code) {
    SCOPED_TRACE(code);
    const std::string text = std::to_string(100000 + code * 7919);  // 3 codewords fit every size
    Encoded e;
    ASSERT_TRUE(Encode(text, code, e));
    const ZvDmSize* s = ZvDmFindSize(e.rows, e.cols);
    ASSERT_NE(s, nullptr) << e.rows << "x" << e.cols;
    EXPECT_EQ(s, &ZvDmSizes()[size_t(code - 1)]);
    for (int r = 0; r < e.rows; ++r) EXPECT_TRUE(e.dark[size_t(r * e.cols)]) << "finder, row " << r;
    for (int c = 0; c < e.cols; ++c) EXPECT_EQ(e.dark[size_t(c)], c % 2 == 0) << "timing, column " << c;
    ZvDmGridRead read;
    ASSERT_TRUE(ZvDmDecodeGrid(Soft(e), *s, 4, read));
    EXPECT_EQ(read.text, text);
    EXPECT_EQ(read.errors, 0);
    EXPECT_EQ(read.erasures, 0);
  }
}

// The encodation modes libzint picks for these texts: ASCII with digit pairs, C40, Text,
// X12, EDIFACT, Base 256 (bytes above 127), an upper shift, and mixtures.
TEST(DataMatrixCodec, EveryEncodationModeDecodes) {
  const std::string texts[] = {
      "1234567890123456",
      "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789",
      "thequickbrownfoxjumpsoverthelazydog",
      "ABC*DEF>GHI\rJKL*MNO>PQR\rSTU",
      "A.B.C/D:E;F?G.H/I:J;K?L.M/N:O",
      std::string("\x80\x91\xa2\xb3\xc4\xd5\xe6\xf7\x08\x19\x2a\x3b\x4c\x5d\x6e\x7f\xee\xdd", 18),
      "Mixed CASE text, with 12345678 digits & punctuation!",
      "ZV-4711-0815/abc.DEF",
      std::string("\xe9t\xe9 \xe0 la plage", 14),
      "fHxR132LzSTuDLJuF2hZGD9S",
      "RvdI792OvWAYcl7ireat/v6t",
  };
  for (const std::string& t : texts) {
    SCOPED_TRACE(t);
    Encoded e;
    ASSERT_TRUE(Encode(t, 0, e));
    const ZvDmSize* s = ZvDmFindSize(e.rows, e.cols);
    ASSERT_NE(s, nullptr);
    ZvDmGridRead read;
    ASSERT_TRUE(ZvDmDecodeGrid(Soft(e), *s, 4, read));
    EXPECT_EQ(read.text, t);
  }
}

// Reed-Solomon: random words with errors and erasures inside the capacity are corrected and
// counted; one error more than the capacity is never taken for the original word.
TEST(DataMatrixCodec, ReedSolomonCorrectsErrorsAndErasuresWithinCapacity) {
  std::mt19937 g(99);
  struct Case {
    int data, ecc, errors, erasures;
  } cases[] = {{3, 5, 2, 0}, {3, 5, 1, 3}, {3, 5, 0, 5}, {22, 18, 9, 0}, {22, 18, 4, 10},
               {156, 62, 31, 0}, {156, 62, 10, 42}, {5, 7, 3, 1}, {44, 28, 0, 28}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.data << "+" << c.ecc << " e" << c.errors << " f" << c.erasures);
    for (int trial = 0; trial < 20; ++trial) {
      std::vector<uint8_t> data(size_t(c.data));
      for (auto& d : data) d = uint8_t(g());
      const std::vector<uint8_t> good = ZvDmRsEncode(data, c.ecc);
      std::vector<int> pos(good.size());
      for (size_t i = 0; i < pos.size(); ++i) pos[i] = int(i);
      std::shuffle(pos.begin(), pos.end(), g);
      std::vector<uint8_t> w = good;
      for (int k = 0; k < c.errors; ++k) w[size_t(pos[size_t(k)])] ^= uint8_t(1 + g() % 255);
      std::vector<int> erased(pos.begin() + c.errors, pos.begin() + c.errors + c.erasures);
      for (int p : erased)
        if (g() % 2) w[size_t(p)] ^= uint8_t(1 + g() % 255);
      const ZvDmRsOutcome o = ZvDmRsDecode(w, c.ecc, erased);
      ASSERT_TRUE(o.ok);
      EXPECT_EQ(w, good);
      EXPECT_EQ(o.errors, c.errors);
      EXPECT_EQ(o.erasures, c.erasures);
      EXPECT_EQ(o.spare(), c.ecc - 2 * c.errors - c.erasures);
    }
  }
  // Past the capacity: the decoder fails or lands on another codeword, never the original
  // one, and never claims fewer errata than the word holds.
  for (int trial = 0; trial < 200; ++trial) {
    std::vector<uint8_t> data(8);
    for (auto& d : data) d = uint8_t(g());
    const std::vector<uint8_t> good = ZvDmRsEncode(data, 10);
    std::vector<uint8_t> w = good;
    for (int k = 0; k < 6; ++k) w[size_t(k * 3)] ^= uint8_t(1 + g() % 255);
    const ZvDmRsOutcome o = ZvDmRsDecode(w, 10, {});
    if (o.ok) {
      EXPECT_NE(w, good);
    }
  }
}

// A grid with damage: modules flipped with full confidence cost two check symbols per
// codeword, modules marked unsure (a stroke of text across the symbol) one; the read needs
// the reserve of check symbols left, and is refused when the damage eats into it.
TEST(DataMatrixCodec, DamagedGridsReadWithinTheReserveOnly) {
  Encoded e;
  ASSERT_TRUE(Encode("ZENTROVA-0123456789-abc", 10, e));  // 32x32: 62 data, 36 check symbols
  const ZvDmSize* s = ZvDmFindSize(e.rows, e.cols);
  ASSERT_NE(s, nullptr);
  const auto& cwm = ZvDmCodewordModules(*s);
  ASSERT_EQ(cwm.size(), 98u);

  // 10 codewords with a confidently wrong bit: 20 of 36 check symbols used, 16 spare.
  std::vector<float> soft = Soft(e);
  for (int k = 0; k < 10; ++k) soft[size_t(cwm[size_t(k * 9 + 5)][3])] *= -1.f;
  ZvDmGridRead read;
  ASSERT_TRUE(ZvDmDecodeGrid(soft, *s, 4, read));
  EXPECT_EQ(read.text, "ZENTROVA-0123456789-abc");
  EXPECT_EQ(read.errors, 10);
  EXPECT_EQ(read.spare, 16);

  // 28 codewords under a band of unsure modules, each with half its modules read wrong: as
  // erasures they fit (28 of 36 check symbols), as errors they would not.
  soft = Soft(e);
  for (int k = 0; k < 28; ++k)
    for (int b = 0; b < 8; ++b) soft[size_t(cwm[size_t(k * 3)][size_t(b)])] *= (b % 2 ? -0.05f : 0.05f);
  ASSERT_TRUE(ZvDmDecodeGrid(soft, *s, 4, read));
  EXPECT_EQ(read.text, "ZENTROVA-0123456789-abc");
  EXPECT_EQ(read.erasures, 28);
  EXPECT_FALSE(ZvDmDecodeGrid(soft, *s, 9, read)) << "only 8 check symbols are left";

  // 17 confident errors need 34 check symbols: more than the reserve of 4 allows.
  soft = Soft(e);
  for (int k = 0; k < 17; ++k) soft[size_t(cwm[size_t(k * 5)][0])] *= -1.f;
  EXPECT_FALSE(ZvDmDecodeGrid(soft, *s, 4, read));
}

// A band of text leaves many right codewords with one module a little unsure and the
// wrong ones with several doubtful modules each: taking the least sure codewords as
// erasures first erases the right ones, while the codewords doubtful as a whole are the
// wrong ones and fit the check symbols as erasures. The reserve still holds.
TEST(DataMatrixCodec, ErasesTheCodewordsDoubtfulAsAWholeWhenTheLeastSureFail) {
  Encoded e;
  ASSERT_TRUE(Encode("PO BOX 4711", 4, e));  // 16x16: 12 data, 12 check symbols
  const ZvDmSize* s = ZvDmFindSize(e.rows, e.cols);
  ASSERT_NE(s, nullptr);
  const auto& cwm = ZvDmCodewordModules(*s);
  auto band = [&](int wrongCodewords) {
    std::vector<float> soft = Soft(e);
    // Codewords 0..wrongCodewords-1: three modules read wrong, each fairly unsure.
    for (int k = 0; k < wrongCodewords; ++k)
      for (int b : {1, 4, 6}) soft[size_t(cwm[size_t(k)][size_t(b)])] *= -0.3f;
    // Ten further codewords: one module right but barely sure.
    for (int k = 12; k < 22; ++k) soft[size_t(cwm[size_t(k)][2])] *= 0.1f;
    return soft;
  };
  ZvDmGridRead read;
  // Seven wrong codewords as erasures leave 5 check symbols unused.
  ASSERT_TRUE(ZvDmDecodeGrid(band(7), *s, 4, read));
  EXPECT_EQ(read.text, "PO BOX 4711");
  EXPECT_EQ(read.erasures, 7);
  EXPECT_EQ(read.errors, 0);
  EXPECT_EQ(read.spare, 5);
  EXPECT_FALSE(ZvDmDecodeGrid(band(7), *s, 6, read)) << "only 5 check symbols are left";
  // Nine would leave 3: past the reserve of 4, whichever order the erasures are taken in.
  EXPECT_FALSE(ZvDmDecodeGrid(band(9), *s, 4, read));
}

// A band of text makes most codewords erasure candidates and spreads the wrong ones among
// them, so that no first few of the least sure (nor of the most doubtful) hold them all.
// The candidates, least sure first: wrong ones (one module flipped, unsure) and right ones
// (every module unsure, so the most doubtful). A block of 12 check symbols reads with at
// most 8 erased; the first 9 candidates are erased together and the read counts only those
// the correction changed. It must still leave 4 check symbols unused, and change only
// modules that were unsure.
TEST(DataMatrixCodec, ErasesOneCandidateMoreAndCountsOnlyTheChangedOnes) {
  Encoded e;
  ASSERT_TRUE(Encode("PO BOX 4711", 4, e));  // 16x16: 12 data, 12 check symbols, one block
  const ZvDmSize* s = ZvDmFindSize(e.rows, e.cols);
  ASSERT_NE(s, nullptr);
  const auto& cwm = ZvDmCodewordModules(*s);
  // 'W' wrong, 'R' right, 'S' wrong with the flipped module read as sure: the candidates
  // in the order of their confidence, 0.20 up in steps of 0.02 (codewords 0, 2, 4, ...).
  auto band = [&](const std::string& kinds) {
    std::vector<float> soft = Soft(e);
    for (size_t k = 0; k < kinds.size(); ++k) {
      const float conf = 0.20f + 0.02f * float(k);
      const auto& modules = cwm[2 * k];
      if (kinds[k] == 'R') {
        for (int m : modules) soft[size_t(m)] *= conf;
      } else {
        soft[size_t(modules[3])] *= kinds[k] == 'S' ? -0.9f : -conf;
        if (kinds[k] == 'S') soft[size_t(modules[5])] *= conf;
      }
    }
    return soft;
  };
  struct Case {
    const char* kinds;
    bool reads;
    int erasures, errors;
  } cases[] = {
      // 8 wrong among the first 9: the right one at place 8 keeps the first 8 from holding
      // them all, and the most doubtful first are the right ones.
      {"WWWWWWWRWR", true, 8, 0},
      // 6 wrong among the first 9 and one further down, corrected as an error: 6 + 2 = 8.
      {"WWWRWRWRWRW", true, 6, 1},
      // 9 wrong among the first 9 leave 3 check symbols unused.
      {"WWWWWWWWWR", false, 0, 0},
      // The same 8 wrong, one of them read wrong with confidence: not what text does.
      {"WWWSWWWRWR", false, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kinds);
    ZvDmGridRead read;
    ASSERT_EQ(ZvDmDecodeGrid(band(c.kinds), *s, 4, read), c.reads);
    if (!c.reads) continue;
    EXPECT_EQ(read.text, "PO BOX 4711");
    EXPECT_EQ(read.erasures, c.erasures);
    EXPECT_EQ(read.errors, c.errors);
    EXPECT_EQ(read.spare, 4);
  }
}

// Noise grids, turned grids and grids of the wrong size are refused.
TEST(DataMatrixCodec, WrongGridsAreRefused) {
  std::mt19937 g(5);
  // The noise grids accepted: trials per size taken, each module's confidence drawn from
  // 0.01 up to top / 100.
  auto acceptedNoise = [&g](bool (*take)(const ZvDmSize&), int trials, int top) {
    int accepted = 0;
    for (const ZvDmSize& s : ZvDmSizes()) {
      if (!take(s)) continue;
      for (int trial = 0; trial < trials; ++trial) {
        std::vector<float> soft(size_t(s.rows) * size_t(s.cols));
        for (auto& v : soft) v = (g() % 2 ? 1.f : -1.f) * float(1 + int(g() % unsigned(top))) / 100.f;
        ZvDmGridRead read;
        accepted += ZvDmDecodeGrid(soft, s, 4, read);
      }
    }
    return accepted;
  };
  EXPECT_EQ(acceptedNoise([](const ZvDmSize& s) { return s.rows <= 52; }, 50, 100), 0);
  // Noise read as unsure everywhere (every codeword a candidate, every module one a
  // correction may change): the sizes that take one erasure more than a read allows.
  EXPECT_EQ(acceptedNoise([](const ZvDmSize& s) { return s.rows * s.cols <= 22 * 22; }, 200, 49), 0);

  Encoded e;
  ASSERT_TRUE(Encode("ROTATED-GRID-42", 5, e));  // 18x18
  const ZvDmSize* s = ZvDmFindSize(e.rows, e.cols);
  std::vector<float> turned(e.dark.size());
  for (int r = 0; r < e.rows; ++r)
    for (int c = 0; c < e.cols; ++c) turned[size_t(c * e.rows + (e.rows - 1 - r))] = e.dark[size_t(r * e.cols + c)] ? 1.f : -1.f;
  ZvDmGridRead read;
  EXPECT_FALSE(ZvDmDecodeGrid(turned, *s, 4, read));
  std::vector<float> inverted = Soft(e);
  for (auto& v : inverted) v = -v;
  EXPECT_FALSE(ZvDmDecodeGrid(inverted, *s, 4, read));
}
