// Font files: round trip, the labels of both versions, and every kind of damaged file refused
// with a reason.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <functional>
#include <random>

#include "OcrTestImages.h"
#include "support/TestSupport.h"
#include "vision/OcrFont.h"
#include "vision/ProOcr.h"

using namespace ocrtest;

namespace {

std::vector<unsigned char> ReadBytes(const std::string& path) {
  QFile f(QString::fromStdString(path));
  if (!f.open(QIODevice::ReadOnly)) return {};
  const QByteArray a = f.readAll();
  return std::vector<unsigned char>(a.begin(), a.end());
}

void WriteBytes(const std::string& path, const std::vector<unsigned char>& bytes) {
  QFile f(QString::fromStdString(path));
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  f.write(reinterpret_cast<const char*>(bytes.data()), qint64(bytes.size()));
}

// A font file of the given version and kind with one 3 x 2 entry per label, the checksum
// made right.
std::vector<unsigned char> FontFile(unsigned version, unsigned kind, const std::vector<std::string>& labels) {
  std::vector<unsigned char> b = {'Z', 'V', 'O', 'C', 'R', 'F', 'N', 'T'};
  const auto u32 = [&b](unsigned v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<unsigned char>(v >> (8 * i)));
  };
  u32(version);
  u32(kind);
  u32(unsigned(labels.size()));
  for (const std::string& label : labels) {
    b.insert(b.end(), {static_cast<unsigned char>(label.size()), 0});
    b.insert(b.end(), label.begin(), label.end());
    b.insert(b.end(), {3, 0, 2, 0, 0, 255, 0, 255, 0, 255});
  }
  u32(ProCrc32(b.data(), b.size()));
  return b;
}

class OcrFontTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(m_dir.isValid());
    SetupDarkText(m_ocr);
    ASSERT_TRUE(TrainCharset(m_ocr, 1.0, "ABC123"));
    m_path = Path("font.cfb");
    ASSERT_TRUE(m_ocr.SaveFont(m_path));
  }
  std::string Path(const char* name) const { return m_dir.filePath(name).toStdString(); }

  QTemporaryDir m_dir;
  CProOcrBinary m_ocr;
  std::string m_path;
};

TEST_F(OcrFontTest, SavedFontLoadsWithTheSameEntriesAndReadsTheSame) {
  CProOcrBinary loaded;
  SetupDarkText(loaded);
  ASSERT_TRUE(loaded.LoadFont(m_path, true));
  ASSERT_EQ(loaded.GetFontNumEntries(), m_ocr.GetFontNumEntries());
  for (int i = 0; i < loaded.GetFontNumEntries(); ++i) {
    EXPECT_EQ(loaded.GetFontLabel(i), m_ocr.GetFontLabel(i));
    EXPECT_EQ(loaded.GetFontWidth(i), m_ocr.GetFontWidth(i));
    EXPECT_EQ(loaded.GetFontHeight(i), m_ocr.GetFontHeight(i));
    EXPECT_EQ(cv::norm(loaded.GetFontImage(i)->Mat(), m_ocr.GetFontImage(i)->Mat(), cv::NORM_INF), 0.0);
  }
  cv::Mat m = RenderLine("C3A2B1", 1.0);
  CProImage img = View(m);
  ASSERT_TRUE(loaded.Read(img));
  EXPECT_EQ(loaded.GetResultString(0), "C3A2B1");
  // Saving again gives the same bytes.
  ASSERT_TRUE(loaded.SaveFont(Path("again.cfb")));
  EXPECT_EQ(ReadBytes(Path("again.cfb")), ReadBytes(m_path));
}

TEST_F(OcrFontTest, EmptyFontSavesAndLoads) {
  CProOcrBinary empty;
  ASSERT_TRUE(empty.SaveFont(Path("empty.cfb")));
  ASSERT_TRUE(m_ocr.LoadFont(Path("empty.cfb")));
  EXPECT_EQ(m_ocr.GetFontNumEntries(), 0);
}

TEST_F(OcrFontTest, RemoveAndClearChangeTheFont) {
  const int n = m_ocr.GetFontNumEntries();
  const std::string second = m_ocr.GetFontLabel(1);
  ASSERT_TRUE(m_ocr.RemoveFontEntry(0));
  EXPECT_EQ(m_ocr.GetFontNumEntries(), n - 1);
  EXPECT_EQ(m_ocr.GetFontLabel(0), second);
  EXPECT_FALSE(m_ocr.RemoveFontEntry(n));
  cv::Mat m = RenderLine("A", 1.0);
  CProImage img = View(m);
  ASSERT_TRUE(m_ocr.Read(img));
  EXPECT_EQ(m_ocr.GetResultString(0), "?");  // "A" was entry 0
  m_ocr.ClearFont();
  EXPECT_EQ(m_ocr.GetFontNumEntries(), 0);
  // ResetParameters(true) empties the font too; (false) keeps it.
  ASSERT_TRUE(m_ocr.LoadFont(m_path));
  m_ocr.ResetParameters(false);
  EXPECT_EQ(m_ocr.GetFontNumEntries(), n);
  m_ocr.ResetParameters(true);
  EXPECT_EQ(m_ocr.GetFontNumEntries(), 0);
}

// The file's version: a font whose labels are all ASCII is written as version 1, byte for
// byte as before; one with a letter beyond the code page as version 2, which holds labels as
// UTF-8. Version 1 files are read on: a one-byte label beyond ASCII is the program's own 8-bit
// text (code page 1252), a logo's UTF-8 name stays as it is. A version 2 label that is not
// UTF-8 is refused.
TEST_F(OcrFontTest, FontFilesOfBothVersionsKeepTheirLetters) {
  EXPECT_EQ(ReadBytes(m_path).at(8), 1);  // "ABC123"
  cv::Mat m = RenderLine("B", 1.0);
  CProImage img = View(m);
  ASSERT_TRUE(m_ocr.Read(img));
  ASSERT_TRUE(m_ocr.Train("\u0416"));
  ASSERT_TRUE(m_ocr.SaveFont(Path("letter.cfb")));
  EXPECT_EQ(ReadBytes(Path("letter.cfb")).at(8), 2);

  struct Case {
    const char* name;
    CProOcrFontKind kind;
    std::vector<unsigned char> bytes;
    std::vector<std::string> labels;  // as loaded; none when refused
  };
  const std::vector<Case> cases = {
      {"version 1, one byte of 1252", PRO_FONT_BINARY, FontFile(1, 1, {"Z", "\xe9", "\x80", "\x9c"}),
       {"Z", "\u00e9", "\u20ac", "\u0153"}},
      {"version 1, a logo's UTF-8 name", PRO_FONT_GREY, FontFile(1, 3, {"Caf\u00e9", "\u0416\u0443\u043a"}),
       {"Caf\u00e9", "\u0416\u0443\u043a"}},
      {"version 2, UTF-8", PRO_FONT_BINARY2, FontFile(2, 2, {"\u0416", "\u00e9"}), {"\u0416", "\u00e9"}},
      {"version 2, not UTF-8", PRO_FONT_BINARY2, FontFile(2, 2, {"\u0416", "\xe9"}), {}},
      {"version 3", PRO_FONT_BINARY, FontFile(3, 1, {"Z"}), {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CProOcrFont font(c.kind);
    std::string error;
    EXPECT_EQ(font.Deserialize(c.bytes, error), !c.labels.empty()) << error;
    ASSERT_EQ(font.Count(), int(c.labels.size()));
    for (int i = 0; i < font.Count(); ++i) EXPECT_EQ(font.At(i)->label, c.labels[size_t(i)]);
  }
  // A version 1 font read as 1252 is saved as it was.
  CProOcrFont old(PRO_FONT_BINARY);
  std::string error;
  ASSERT_TRUE(old.Deserialize(FontFile(1, 1, {"\xe9"}), error)) << error;
  EXPECT_EQ(old.Serialize(), FontFile(1, 1, {"\xe9"}));
  // A label that is not UTF-8 is never added, so no font is saved that cannot be read back.
  const cv::Mat glyph(2, 3, CV_8UC1, cv::Scalar(0));
  EXPECT_FALSE(old.Add("\xe9", glyph));
  EXPECT_TRUE(old.Add("\u00e9", glyph));
}

// The version a font is written in: 1, which earlier versions of the program read,
// whenever every label is text of the code page 1252, held as that page's bytes; 2 (UTF-8)
// only for a label beyond the page, or one whose page bytes would read back as other UTF-8
// text. A file in the format the rule picks is saved unchanged as the same bytes; any other
// is saved in that format and reads back with the same labels.
TEST_F(OcrFontTest, FontsAreWrittenAsVersionOneWheneverTheCodePageHoldsEveryLabel) {
  struct Case {
    const char* name;
    CProOcrFontKind kind;
    std::vector<unsigned char> file;     // loaded
    std::vector<unsigned char> written;  // what saving it unchanged writes
  };
  const std::vector<Case> cases = {
      {"version 1, ASCII", PRO_FONT_BINARY, FontFile(1, 1, {"A", "7"}), FontFile(1, 1, {"A", "7"})},
      {"version 1, letters of the page", PRO_FONT_BINARY, FontFile(1, 1, {"Z", "\xe9", "\xde", "\x80", "\x96", "\x9c"}),
       FontFile(1, 1, {"Z", "\xe9", "\xde", "\x80", "\x96", "\x9c"})},
      {"version 1, bytes the page leaves undefined", PRO_FONT_BINARY, FontFile(1, 1, {"\x81", "\x9d"}),
       FontFile(1, 1, {"\x81", "\x9d"})},
      {"version 1, a logo named in the page", PRO_FONT_GREY, FontFile(1, 3, {"Caf\xe9 \x80"}), FontFile(1, 3, {"Caf\xe9 \x80"})},
      {"version 1, a logo's UTF-8 name of an earlier version", PRO_FONT_GREY, FontFile(1, 3, {"Caf\u00e9"}),
       FontFile(1, 3, {"Caf\xe9"})},
      {"version 1, a logo's UTF-8 name beyond the page", PRO_FONT_GREY, FontFile(1, 3, {"\u0416\u0443\u043a"}),
       FontFile(2, 3, {"\u0416\u0443\u043a"})},
      {"version 2, letters beyond the page", PRO_FONT_BINARY2, FontFile(2, 2, {"\u0416", "\u00e9"}),
       FontFile(2, 2, {"\u0416", "\u00e9"})},
      {"version 2, ASCII", PRO_FONT_BINARY2, FontFile(2, 2, {"A", "7"}), FontFile(1, 2, {"A", "7"})},
      {"version 2, letters of the page", PRO_FONT_BINARY, FontFile(2, 1, {"\u00e9", "\u20ac", "\u0153"}),
       FontFile(1, 1, {"\xe9", "\x80", "\x9c"})},
      // 0xC3 0xA9 is "é" in UTF-8: version 1 would read "Ã©" back as "é".
      {"version 2, page bytes that read as UTF-8", PRO_FONT_GREY, FontFile(2, 3, {"\u00c3\u00a9"}),
       FontFile(2, 3, {"\u00c3\u00a9"})},
      {"version 2, one label beyond the page", PRO_FONT_BINARY, FontFile(2, 1, {"A", "\u00e9", "\u0416"}),
       FontFile(2, 1, {"A", "\u00e9", "\u0416"})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = Path("rule.cfb");
    WriteBytes(path, c.file);
    CProOcrFont font(c.kind);
    std::string why;
    ASSERT_TRUE(font.Load(path, &why)) << why;
    ASSERT_TRUE(font.Save(path));
    EXPECT_EQ(ReadBytes(path), c.written);
    // What was written reads back as the same labels and is saved again as itself.
    CProOcrFont again(c.kind);
    ASSERT_TRUE(again.Load(path, &why)) << why;
    ASSERT_EQ(again.Count(), font.Count());
    for (int i = 0; i < font.Count(); ++i) EXPECT_EQ(again.At(i)->label, font.At(i)->label);
    EXPECT_EQ(again.Serialize(), c.written);
  }
}

// Damages applied to a good file; each must be refused with a reason that names it.
struct Damage {
  const char* name;
  std::function<void(std::vector<unsigned char>&)> apply;
  const char* reason;  // part of the error text
};

TEST_F(OcrFontTest, DamagedFilesAreRefusedAndLeaveNoFont) {
  const std::vector<unsigned char> good = ReadBytes(m_path);
  ASSERT_GT(good.size(), 100u);
  const std::vector<Damage> damages = {
      {"empty file", [](auto& b) { b.clear(); }, "too short"},
      {"header only", [](auto& b) { b.resize(20); }, "too short"},
      {"cut in the first entry", [](auto& b) { b.resize(30); }, "truncated"},
      {"cut in the middle", [&](auto& b) { b.resize(good.size() / 2); }, "truncated"},
      {"checksum cut off", [&](auto& b) { b.resize(good.size() - 4); }, ""},
      {"bad magic", [](auto& b) { b[0] = 'X'; }, "magic"},
      {"newer version", [](auto& b) { b[8] = 3; }, "version"},
      {"no version", [](auto& b) { b[8] = 0; }, "version"},
      {"logo font kind", [](auto& b) { b[12] = 3; }, "logo font"},
      {"more entries than stored", [](auto& b) { b[16] += 1; }, "truncated"},
      {"huge entry count", [](auto& b) { b[19] = 0x7f; }, "out of range"},
      {"zero label length", [](auto& b) { b[20] = 0; b[21] = 0; }, "label length"},
      {"zero glyph width", [](auto& b) { b[23] = 0; b[24] = 0; }, "out of range"},
      {"glyph larger than the file", [](auto& b) { b[24] = 0x0f; }, ""},
      {"one pixel flipped", [&](auto& b) { b[good.size() / 2] ^= 0x55; }, "checksum"},
      {"bytes appended", [](auto& b) { b.insert(b.end() - 4, {1, 2, 3}); }, "left over"},
  };
  for (const Damage& d : damages) {
    SCOPED_TRACE(d.name);
    std::vector<unsigned char> bytes = good;
    d.apply(bytes);
    WriteBytes(Path("bad.cfb"), bytes);
    CProOcrBinary ocr;
    ASSERT_TRUE(ocr.LoadFont(m_path));
    CProManager::SetLastErrorString("");
    zvtest::DebugOutputRecorder debug;
    EXPECT_FALSE(ocr.LoadFont(Path("bad.cfb"), true));
    EXPECT_EQ(ocr.GetFontNumEntries(), 0);
    const std::string error = CProManager::GetLastErrorString();
    EXPECT_NE(error.find("bad.cfb"), std::string::npos) << error;
    EXPECT_NE(error.find(d.reason), std::string::npos) << error;
    EXPECT_TRUE(debug.Contains(QString::fromStdString(error)));
  }
}

// Thousands of random damages (bit flips, cuts, inserted and removed bytes): every one is
// refused, none crashes or reads past the bytes (checked under the sanitizer build).
TEST_F(OcrFontTest, RandomDamageIsAlwaysRefused) {
  const std::vector<unsigned char> good = ReadBytes(m_path);
  std::mt19937 rng(4242);
  int refused = 0;
  const int kRuns = 3000;
  for (int run = 0; run < kRuns; ++run) {
    std::vector<unsigned char> bytes = good;
    const int edits = 1 + int(rng() % 4);
    for (int e = 0; e < edits && !bytes.empty(); ++e) {
      const size_t at = rng() % bytes.size();
      switch (rng() % 4) {
        case 0: bytes[at] ^= static_cast<unsigned char>(1u << (rng() % 8)); break;
        case 1: bytes.resize(at); break;
        case 2: bytes.insert(bytes.begin() + std::ptrdiff_t(at), static_cast<unsigned char>(rng())); break;
        default: bytes.erase(bytes.begin() + std::ptrdiff_t(at)); break;
      }
    }
    if (bytes == good) {
      ++refused;  // an edit that undid itself
      continue;
    }
    CProOcrFont font(PRO_FONT_BINARY);
    std::string error;
    if (!font.Deserialize(bytes, error)) {
      ++refused;
      EXPECT_FALSE(error.empty());
      EXPECT_EQ(font.Count(), 0);
    }
  }
  EXPECT_EQ(refused, kRuns);
}

TEST_F(OcrFontTest, MissingFileAndWrongKindAreRefused) {
  CProOcrBinary ocr;
  EXPECT_FALSE(ocr.LoadFont(Path("missing.cfb"), false));
  EXPECT_NE(CProManager::GetLastErrorString().find("missing.cfb"), std::string::npos);
  // A second-kind engine does not take the first kind's file, nor a logo engine.
  CProOcrBinary2 ocr2;
  EXPECT_FALSE(ocr2.LoadFont(m_path, false));
  CProOcrGray logo;
  EXPECT_FALSE(logo.LoadFont(m_path, false));
  EXPECT_NE(CProManager::GetLastErrorString().find("expected a logo font"), std::string::npos);
}

// A file larger than any font is refused before it is read, and the engine keeps no font.
TEST_F(OcrFontTest, OversizedFileIsRefusedUnread) {
  const std::string path = Path("huge.cfb");
  {
    std::vector<unsigned char> bytes = ReadBytes(m_path);
    WriteBytes(path, bytes);
    QFile f(QString::fromStdString(path));
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_TRUE(f.resize(CProOcrFont::kMaxFileSize + 1));  // sparse: costs no disk space
  }
  CProOcrBinary ocr;
  ASSERT_TRUE(ocr.LoadFont(m_path));
  EXPECT_FALSE(ocr.LoadFont(path, false));
  EXPECT_EQ(ocr.GetFontNumEntries(), 0);
  EXPECT_NE(CProManager::GetLastErrorString().find("more than the 64 MB such a file may hold"), std::string::npos)
      << CProManager::GetLastErrorString();
}

// A small file that declares more entries than a font may hold (each one a 1 x 1 glyph,
// with a correct checksum) is refused, and a font cannot be grown past that limit either.
TEST(OcrFontLimits, EntryCountIsCappedInFilesAndWhenAdding) {
  auto fontBytes = [](unsigned count) {
    std::vector<unsigned char> b = {'Z', 'V', 'O', 'C', 'R', 'F', 'N', 'T', 1, 0, 0, 0, 1, 0, 0, 0};
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<unsigned char>(count >> (8 * i)));
    for (unsigned e = 0; e < count; ++e) b.insert(b.end(), {1, 0, 'A', 1, 0, 1, 0, 0});
    const unsigned crc = ProCrc32(b.data(), b.size());
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<unsigned char>(crc >> (8 * i)));
    return b;
  };
  std::string error;
  CProOcrFont atLimit(PRO_FONT_BINARY);
  ASSERT_TRUE(atLimit.Deserialize(fontBytes(CProOcrFont::kMaxEntries), error)) << error;
  EXPECT_EQ(atLimit.Count(), CProOcrFont::kMaxEntries);
  EXPECT_FALSE(atLimit.Add("B", cv::Mat(1, 1, CV_8UC1, cv::Scalar(0))));

  for (unsigned count : {unsigned(CProOcrFont::kMaxEntries) + 1, 65535u}) {
    SCOPED_TRACE(count);
    CProOcrFont font(PRO_FONT_BINARY);
    error.clear();
    EXPECT_FALSE(font.Deserialize(fontBytes(count), error));
    EXPECT_NE(error.find("entry count"), std::string::npos) << error;
    EXPECT_EQ(font.Count(), 0);
  }
}

TEST_F(OcrFontTest, SaveToAnUnwritablePlaceFails) {
  EXPECT_FALSE(m_ocr.SaveFont(Path("no/such/folder/font.cfb")));
  EXPECT_FALSE(CProManager::GetLastErrorString().empty());
}

}  // namespace
