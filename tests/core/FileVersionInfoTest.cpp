// Version information from the program's compiled-in data: parts, comparisons and texts.
#include <gtest/gtest.h>

#include "core/FileVersionInfo.h"
#include "core/Settings.h"

namespace {

TEST(FileVersionInfo, DecodingLibraryPartsAndTexts) {
  CFileVersionInfo info;
  ASSERT_TRUE(info.ReadFromFile("C:\\Program Files\\Orlun\\CPro60.dll"));
  EXPECT_EQ(info.GetProductVersionPart(3), 6);
  EXPECT_EQ(info.GetProductVersionPart(2), 0);
  EXPECT_EQ(info.GetProductVersionPart(1), 0);
  EXPECT_EQ(info.GetProductVersionPart(0), 117);
  EXPECT_EQ(info.GetProductVersionPart(4), 0);
  EXPECT_EQ(info.GetProductVersionPart(-1), 0);
  QString text;
  info.GetProductVersion(text);
  EXPECT_EQ(text, "6, 0, 0, 117");
  EXPECT_TRUE(info.GetText(CFileVersionInfo::SpecialBuild).isEmpty());
  EXPECT_EQ(info.GetFixedInfo().signature, 0xFEEF04BDu);
}

TEST(FileVersionInfo, CompareProductVersion) {
  CFileVersionInfo info;
  ASSERT_TRUE(info.ReadFromFile("CPro60.dll"));
  struct Case {
    CVersionNumber required;
    int result;
  };
  const Case cases[] = {
      {{6, 0, 0, 117}, 1}, {{6, 0, 0, 118}, 2}, {{6, 0, 1, 0}, 2}, {{7, 0, 0, 0}, 2},
      {{6, 0, 0, 116}, 0}, {{5, 9, 9, 999}, 0}, {{6, 1, 0, 0}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.required.ToString().toStdString());
    EXPECT_EQ(info.CompareProductVersion(c.required), c.result);
  }
}

TEST(FileVersionInfo, ProgramAndUnknownFiles) {
  CFileVersionInfo info;
  ASSERT_TRUE(info.ReadFromModule());
  EXPECT_EQ(info.GetProductVersionPart(3), ZV_VERSION_MAJOR);
  EXPECT_EQ(info.GetProductVersionPart(0), ZV_VERSION_TWEAK);
  EXPECT_EQ(info.GetText(CFileVersionInfo::CompanyName), "Orlun");
  EXPECT_FALSE(info.ReadFromFile("other.dll"));
  EXPECT_EQ(info.GetProductVersionPart(3), 0) << "a failed read leaves nothing behind";
  EXPECT_TRUE(info.GetText(CFileVersionInfo::ProductName).isEmpty());
}

}  // namespace
