// Letters beyond ASCII in OCR fonts: one character of a train text labels one glyph, a
// saved font holds the letter whole and reads it back, and a character no glyph can be
// labelled with trains nothing.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "OcrTestImages.h"
#include "vision/OcrFont.h"
#include "vision/ProOcr.h"

using namespace ocrtest;

namespace {

class OcrLetters : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(m_dir.isValid());
    SetupDarkText(m_ocr);
  }
  // Reads the printed line; false unless it found exactly its characters.
  bool ReadLine(CProOcrBinary& ocr, const std::string& printed) {
    m_image = RenderLine(printed, 1.0);
    CProImage img = View(m_image);
    return ocr.Read(img) && ocr.GetResultNumStrings() == 1 && ocr.GetResultNumChars(0) == int(printed.size());
  }
  std::string Path(const char* name) const { return m_dir.filePath(name).toStdString(); }

  QTemporaryDir m_dir;
  CProOcrBinary m_ocr;
  cv::Mat m_image;
};

// "ZV42" printed and trained as "ZVé2" or "ZV4Ж": each letter labels one glyph, the read
// gives the trained text, and a font saved and loaded again reads it the same.
TEST_F(OcrLetters, ALetterBeyondAsciiTrainsOneGlyphAndReadsBackAfterSaveAndLoad) {
  struct Case {
    const char* train;  // UTF-8
    const char* letter;
  };
  const Case cases[] = {{"ZV\u00e92", "\u00e9"}, {"ZV4\u0416", "\u0416"}, {"\u20acV4\u0153", "\u0153"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.train);
    CProOcrBinary ocr;
    SetupDarkText(ocr);
    ASSERT_TRUE(ReadLine(ocr, "ZV42"));
    ASSERT_TRUE(ocr.Train(c.train)) << CProManager::GetLastErrorString();
    ASSERT_EQ(ocr.GetFontNumEntries(), 4);
    bool labelled = false;
    for (int i = 0; i < ocr.GetFontNumEntries(); ++i) labelled = labelled || ocr.GetFontLabel(i) == c.letter;
    EXPECT_TRUE(labelled);
    ASSERT_TRUE(ReadLine(ocr, "ZV42"));
    EXPECT_EQ(ocr.GetResultString(0), c.train);

    ASSERT_TRUE(ocr.SaveFont(Path("letters.cfb")));
    CProOcrBinary loaded;
    SetupDarkText(loaded);
    ASSERT_TRUE(loaded.LoadFont(Path("letters.cfb"), false)) << loaded.GetFontLoadError();
    ASSERT_EQ(loaded.GetFontNumEntries(), 4);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(loaded.GetFontLabel(i), ocr.GetFontLabel(i));
    ASSERT_TRUE(ReadLine(loaded, "ZV42"));
    EXPECT_EQ(loaded.GetResultString(0), c.train);
    // Trained again with the same letters: the glyphs are known, nothing is added.
    ASSERT_TRUE(loaded.Train(c.train));
    EXPECT_EQ(loaded.GetFontNumEntries(), 4);
  }
}

// A character no glyph can be labelled with, or a text that is not UTF-8, is refused with
// a reason naming it, and nothing of the text is trained (not even the letters before it).
TEST_F(OcrLetters, ACharacterTheFontCannotHoldTrainsNothingAndIsNamed) {
  struct Case {
    const char* name;
    std::string train;
    const char* reason;
  };
  const Case cases[] = {
      {"beyond the Basic Multilingual Plane", "ZV4\U0001F600", "\"\U0001F600\" (U+1F600)"},
      {"a mark on its own", "ZV4\u0301", "(U+0301)"},
      {"a blank other than the space", "ZV\u00a02", "U+00A0"},
      {"a control", "ZV4\x01", "U+0001"},
      {"a C1 control", "ZV4\u0085", "U+0085"},
      {"the replacement character", "ZV4\ufffd", "(U+FFFD)"},
      {"a private code", "ZV4\ue000", "U+E000"},
      {"a format character", "ZV4\u200b", "U+200B"},
      {"not UTF-8", "ZV4\xe9", "not UTF-8"},
      {"an overlong form", "ZV4\xc0\xaf", "not UTF-8"},
      {"an encoded surrogate", "ZV4\xed\xa0\x80", "not UTF-8"},
  };
  ASSERT_TRUE(ReadLine(m_ocr, "ZV42"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CProManager::SetLastErrorString("");
    EXPECT_FALSE(m_ocr.Train(c.train));
    EXPECT_EQ(m_ocr.GetFontNumEntries(), 0);
    const std::string error = CProManager::GetLastErrorString();
    EXPECT_NE(error.find(c.reason), std::string::npos) << error;
  }
  // A letter of the page trains; blanks, "?" and "*" still leave a glyph out.
  EXPECT_TRUE(m_ocr.Train("Z *\u00e9"));
  ASSERT_EQ(m_ocr.GetFontNumEntries(), 2);
  EXPECT_EQ(m_ocr.GetFontLabel(1), "\u00e9");
}

}  // namespace
