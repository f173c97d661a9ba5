// The data-file font between its stored record and QFont.
#include <gtest/gtest.h>

#include "ui/framework/FontRecordMapping.h"

TEST(FontRecordMapping, RecordToFontAndBack) {
  struct Case {
    CFontRecord record;
    int pixelSize;  // -1: default size kept
    int weight;
  } cases[] = {
      {{-13, 700, 1, 0, 1, 238, QStringLiteral("Courier New")}, 13, 700},
      {{16, 400, 0, 1, 0, 0, QStringLiteral("Arial")}, 16, 400},
      {{0, 0, 0, 0, 0, 0, QStringLiteral("Arial")}, -1, int(QFont::Normal)},
  };
  for (const Case& c : cases) {
    const QFont f = FontFromRecord(c.record);
    EXPECT_EQ(f.family(), c.record.faceName);
    if (c.pixelSize > 0) {
      EXPECT_EQ(f.pixelSize(), c.pixelSize);
    }
    EXPECT_EQ(int(f.weight()), c.weight);
    EXPECT_EQ(f.italic(), c.record.italic != 0);
    EXPECT_EQ(f.underline(), c.record.underline != 0);
    EXPECT_EQ(f.strikeOut(), c.record.strikeOut != 0);
    const CFontRecord back = RecordFromFont(f, c.record);
    EXPECT_EQ(back.faceName, c.record.faceName);
    EXPECT_EQ(back.charSet, c.record.charSet);  // Qt has none: kept from the base record
    EXPECT_EQ(back.italic, c.record.italic);
    if (c.record.height < 0) {
      EXPECT_EQ(back.height, c.record.height);
    }
    if (c.record.height > 0) {
      EXPECT_EQ(back.height, -c.record.height);
    }
  }
}

TEST(FontRecordMapping, PointSizedFontsGetANegativePixelHeight) {
  QFont f(QStringLiteral("Arial"));
  f.setPointSize(9);  // 12 pixels at 96 dots per inch
  EXPECT_EQ(RecordFromFont(f).height, -12);
}
