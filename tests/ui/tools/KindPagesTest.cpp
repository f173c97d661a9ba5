// The Data Matrix, linear bar code, blob and external pages of the tool sheet: the linear
// type list's order against the stored types, the check-character and light/dark
// enabling, the threshold text, the matrix sizes, every value carried from a tool into the
// page and back unchanged (the light-on-dark radio being the inverse of the tool's "dark
// on light"), the decode time-out's range, and a screenshot of each page in its sheet.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>

#include "core/AppCore.h"
#include "core/Settings.h"
#include "inspection/ToolKinds.h"
#include "support/AccessibleTree.h"
#include "support/TestSupport.h"
#include "ui/main/KovCameraView.h"
#include "ui/tools/RheDlgToolSheet.h"
#include "ui/tools/RheToolPageBlob.h"
#include "ui/tools/RheToolPageDataMatrix.h"
#include "ui/tools/RheToolPageExternal.h"
#include "ui/tools/RheToolPageLinearBarCode.h"
#include "../tracking/ScreenshotPath.h"

namespace {

using Linear = RheToolPageLinearBarCode;

TEST(KindPages, LinearTypesSitAtTheirListIndexes) {
  struct Case {
    int type, index;
    const char* text;
  };
  const Case cases[] = {
      {0, 0, "Code 39 (3 of 9)"},  {1, 1, "Code 128"},           {2, 2, "Interleaved 2 of 5 (I2of5)"},
      {3, 3, "Codabar (NW-7)"},    {15, 4, "Code 93"},           {4, 5, "BC412"},
      {5, 6, "UPC A"},             {6, 7, "UPC E"},              {7, 8, "EAN 8"},
      {8, 9, "EAN 13"},            {9, 10, "Pharmacode standard"}, {10, 11, "Pharmacode wide space"},
      {11, 12, "Pharmacode complementary"}, {12, 13, "Postnet"}, {13, 14, "Planet"},
      {14, 15, "IMB"},
  };
  ASSERT_EQ(Linear::TypeNames().size(), 16);
  for (const Case& c : cases) {
    EXPECT_EQ(Linear::IndexOfType(c.type), c.index) << c.type;
    EXPECT_EQ(Linear::TypeOfIndex(c.index), c.type) << c.index;
    EXPECT_EQ(Linear::TypeNames()[c.index], c.text) << c.index;
  }
  for (int outside : {-1, 16, 99}) {
    EXPECT_EQ(Linear::IndexOfType(outside), -1) << outside;
    EXPECT_EQ(Linear::TypeOfIndex(outside), -1) << outside;
  }
}

TEST(KindPages, ThresholdTextByKind) {
  struct Case {
    int kind, value;
    const char* text;
  };
  const Case cases[] = {{0, 128, "Fixed: 128"}, {1, 128, "Adaptive Global"}, {2, 40, "Adaptive Local"},
                        {0, 0, "Fixed: 0"},     {5, 77, "Fixed: 77"},         {-1, 3, "Fixed: 3"}};
  for (const Case& c : cases) EXPECT_EQ(RheToolPageDataMatrix::ThresholdText(c.kind, c.value), c.text) << c.kind;
}

TEST(KindPages, MatrixSizeListIsTheSizeCode) {
  const QStringList& sizes = RheToolPageDataMatrix::MatrixSizes();
  ASSERT_EQ(sizes.size(), 31);
  const std::pair<int, const char*> at[] = {{0, "Automatic"}, {1, "10 x 10"}, {10, "32 x 32"}, {21, "104 x 104"},
                                            {24, "144 x 144"}, {25, "8 x 18"}, {30, "16 x 48"}};
  for (const auto& [index, text] : at) EXPECT_EQ(sizes[index], text) << index;
}

class KindPage : public ::testing::Test {
 protected:
  KovAppCore app;
  zvtest::ScriptedMessageBox boxes;
  const CSettings& s = app.GetSettings();
};

TEST_F(KindPage, CheckCharacterOnlyForCode39Interleaved2of5AndCode93) {
  CLinearTool tool(1, "LN1", s);
  tool.checkSum = true;
  Linear page(nullptr, tool);
  page.LoadFromTool(tool);
  page.EnsureCreated();
  for (int index = 0; index < 16; ++index) {
    page.TypeList()->setCurrentIndex(index);
    const bool applies = index == 0 || index == 2 || index == 4;
    EXPECT_EQ(page.CheckSumBox()->isEnabled(), applies) << index;
    EXPECT_EQ(Linear::CheckSumApplies(index), applies) << index;
  }
  // Greyed for BC412, the box keeps its state and the state is saved.
  page.TypeList()->setCurrentIndex(5);
  EXPECT_FALSE(page.CheckSumBox()->isEnabled());
  EXPECT_TRUE(page.CheckSumBox()->isChecked());
  ASSERT_TRUE(page.UpdateData(true));
  EXPECT_EQ(page.m_checkSum, 1);
  EXPECT_EQ(page.m_typeIndex, 5);
}

TEST_F(KindPage, LinearToolOpensAtItsTypesIndex) {
  struct Case {
    int type, index;
    bool checkSumEnabled;
  };
  for (const Case& c : {Case{15, 4, true}, Case{4, 5, false}, Case{5, 6, false}, Case{3, 3, false}, Case{2, 2, true}}) {
    CLinearTool tool(1, "LN1", s);
    tool.barCodeType = c.type;
    Linear page(nullptr, tool);
    page.LoadFromTool(tool);
    page.EnsureCreated();
    EXPECT_EQ(page.TypeList()->currentIndex(), c.index) << c.type;
    EXPECT_EQ(page.CheckSumBox()->isEnabled(), c.checkSumEnabled) << c.type;
    // Saved back as the same type.
    ASSERT_TRUE(page.UpdateData(true));
    CLinearTool back(1, "LN9", s);
    back.barCodeType = 99;
    KovCameraView::StoreLinearBarCodePage(page, back);
    EXPECT_EQ(back.barCodeType, c.type);
  }
}

TEST_F(KindPage, LightOnDarkRadiosOnlyWhileNotCalculated) {
  CDataMatrixTool dm(1, "DM1", s);
  CLinearTool ln(1, "LN1", s);
  for (bool autoLightDark : {true, false}) {
    dm.autoLightDark = ln.autoLightDark = autoLightDark;
    RheToolPageDataMatrix dmPage(nullptr, dm);
    dmPage.LoadFromTool(dm);
    dmPage.EnsureCreated();
    Linear lnPage(nullptr, ln);
    lnPage.LoadFromTool(ln);
    lnPage.EnsureCreated();
    EXPECT_EQ(dmPage.DarkOnLightRadio()->isEnabled(), !autoLightDark);
    EXPECT_EQ(dmPage.LightOnDarkRadio()->isEnabled(), !autoLightDark);
    EXPECT_EQ(lnPage.DarkOnLightRadio()->isEnabled(), !autoLightDark);
    // A click on the box switches them.
    dmPage.show();
    QTest::mouseClick(dmPage.AutoLightDarkBox(), Qt::LeftButton, {}, QPoint(5, dmPage.AutoLightDarkBox()->height() / 2));
    EXPECT_EQ(dmPage.AutoLightDarkBox()->isChecked(), !autoLightDark);
    EXPECT_EQ(dmPage.DarkOnLightRadio()->isEnabled(), autoLightDark);
    EXPECT_EQ(dmPage.LightOnDarkRadio()->isEnabled(), autoLightDark);
    lnPage.show();
    QTest::mouseClick(lnPage.AutoLightDarkBox(), Qt::LeftButton, {}, QPoint(5, lnPage.AutoLightDarkBox()->height() / 2));
    EXPECT_EQ(lnPage.LightOnDarkRadio()->isEnabled(), autoLightDark);
    // A screen reader's toggle (no click) switches them back.
    ASSERT_TRUE(zvtest::ToggleAccessibly(dmPage.AutoLightDarkBox()));
    EXPECT_EQ(dmPage.AutoLightDarkBox()->isChecked(), autoLightDark);
    EXPECT_EQ(dmPage.DarkOnLightRadio()->isEnabled(), !autoLightDark);
    EXPECT_EQ(dmPage.LightOnDarkRadio()->isEnabled(), !autoLightDark);
  }
}

TEST_F(KindPage, DataMatrixValuesGoThroughThePageUnchanged) {
  struct Case {
    int size;
    bool autoLightDark, darkOnLight;
    int thresholdType, threshold;
    bool calcGrade, thresholdImage, logReads, outlineRead;
    const char* thresholdText;
  };
  const Case cases[] = {
      {0, false, true, 0, 128, false, false, false, false, "Fixed: 128"},
      {30, true, false, 1, 90, true, true, true, true, "Adaptive Global"},
      {10, false, false, 2, 17, false, true, true, false, "Adaptive Local"},
  };
  for (const Case& c : cases) {
    CDataMatrixTool tool(1, "DM1", s);
    tool.size = c.size;
    tool.autoLightDark = c.autoLightDark;
    tool.darkOnLight = c.darkOnLight;
    tool.thresholdType = c.thresholdType;
    tool.threshold = c.threshold;
    tool.calcGrade = c.calcGrade;
    tool.thresholdImage = c.thresholdImage;
    tool.logReads = c.logReads;
    tool.outlineRead = c.outlineRead;
    RheToolPageDataMatrix page(nullptr, tool);
    page.LoadFromTool(tool);
    page.EnsureCreated();
    EXPECT_EQ(page.SizeList()->currentText(), RheToolPageDataMatrix::MatrixSizes()[c.size]);
    EXPECT_EQ(page.LightOnDarkRadio()->isChecked(), !c.darkOnLight) << c.size;
    EXPECT_EQ(page.DarkOnLightRadio()->isChecked(), c.darkOnLight) << c.size;
    EXPECT_EQ(page.ThresholdLabel()->text(), c.thresholdText);
    EXPECT_EQ(page.CalcGradeBox()->isChecked(), c.calcGrade);
    EXPECT_EQ(page.LogReadsBox()->isChecked(), c.logReads);
    ASSERT_TRUE(page.UpdateData(true));
    CDataMatrixTool back(1, "DM9", s);
    back.size = -5;
    back.darkOnLight = !c.darkOnLight;
    back.logReads = !c.logReads;
    back.outlineRead = !c.outlineRead;
    KovCameraView::StoreDataMatrixPage(page, back);
    EXPECT_EQ(back.size, c.size);
    EXPECT_EQ(back.autoLightDark, c.autoLightDark);
    EXPECT_EQ(back.darkOnLight, c.darkOnLight);
    EXPECT_EQ(back.thresholdType, c.thresholdType);
    EXPECT_EQ(back.threshold, c.threshold);
    EXPECT_EQ(back.calcGrade, c.calcGrade);
    EXPECT_EQ(back.thresholdImage, c.thresholdImage);
    EXPECT_EQ(back.logReads, c.logReads);
    EXPECT_EQ(back.outlineRead, c.outlineRead);
  }
}

TEST_F(KindPage, LinearValuesGoThroughThePageUnchanged) {
  CLinearTool tool(1, "LN1", s);
  tool.barCodeType = 8;
  tool.checkSum = true;
  tool.autoLightDark = false;
  tool.darkOnLight = false;
  tool.thresholdType = 2;
  tool.threshBlockHorz = 5;
  tool.threshBlockVert = 12;
  tool.threshold = 66;
  tool.thresholdImage = true;
  tool.logReads = false;
  tool.outlineRead = true;
  Linear page(nullptr, tool);
  page.LoadFromTool(tool);
  page.EnsureCreated();
  EXPECT_EQ(page.TypeList()->currentText(), "EAN 13");
  EXPECT_TRUE(page.LightOnDarkRadio()->isChecked());
  EXPECT_EQ(page.ThresholdLabel()->text(), "Adaptive Local");
  ASSERT_TRUE(page.UpdateData(true));
  CLinearTool back(1, "LN9", s);
  KovCameraView::StoreLinearBarCodePage(page, back);
  EXPECT_EQ(back.barCodeType, 8);
  EXPECT_TRUE(back.checkSum);
  EXPECT_FALSE(back.autoLightDark);
  EXPECT_FALSE(back.darkOnLight);
  EXPECT_EQ(back.thresholdType, 2);
  EXPECT_EQ(back.threshBlockHorz, 5);
  EXPECT_EQ(back.threshBlockVert, 12);
  EXPECT_EQ(back.threshold, 66);
  EXPECT_TRUE(back.thresholdImage);
  EXPECT_FALSE(back.logReads);
  EXPECT_TRUE(back.outlineRead);
  // A new page starts with blocks of 8 and the first type.
  CLinearTool fresh(1, "LN2", s);
  Linear newPage(nullptr, fresh);
  EXPECT_EQ(newPage.m_threshBlockHorz, 8);
  EXPECT_EQ(newPage.m_threshBlockVert, 8);
  EXPECT_EQ(newPage.m_typeIndex, 0);
  EXPECT_EQ(newPage.m_logReads, 0);
}

TEST_F(KindPage, BlobLimitsGoThroughThePageInKeyOrder) {
  CBlobTool tool(1, "BLOB1", s);
  tool.thresholdType = 0;
  tool.threshold = 140;
  int* limits[] = {&tool.minBlobWidth, &tool.maxBlobWidth, &tool.minBlobHeight, &tool.maxBlobHeight, &tool.maxBlobSpacing,
                   &tool.minBlobsLine, &tool.maxBlobsLine, &tool.minNumLines,   &tool.maxNumLines};
  for (int i = 0; i < 9; ++i) *limits[i] = 101 + i;
  tool.thresholdImage = true;
  tool.logReads = true;
  tool.outlineRead = false;
  RheToolPageBlob page(nullptr, tool);
  page.LoadFromTool(tool);
  for (int i = 0; i < 9; ++i) EXPECT_EQ(page.m_limits[size_t(i)], 101 + i) << i;
  page.EnsureCreated();
  EXPECT_TRUE(page.ThresholdImageBox()->isChecked());
  EXPECT_FALSE(page.OutlineBox()->isChecked());
  ASSERT_TRUE(page.UpdateData(true));
  CBlobTool back(1, "BLOB9", s);
  KovCameraView::StoreBlobPage(page, back);
  const int backLimits[] = {back.minBlobWidth, back.maxBlobWidth, back.minBlobHeight, back.maxBlobHeight, back.maxBlobSpacing,
                            back.minBlobsLine, back.maxBlobsLine, back.minNumLines,   back.maxNumLines};
  for (int i = 0; i < 9; ++i) EXPECT_EQ(backLimits[i], 101 + i) << i;
  EXPECT_EQ(back.threshold, 140);
  EXPECT_EQ(back.thresholdType, 0);
  EXPECT_TRUE(back.thresholdImage);
  EXPECT_TRUE(back.logReads);
  EXPECT_FALSE(back.outlineRead);
}

TEST_F(KindPage, DecodeTimeoutRangeOnEveryKindPage) {
  CDataMatrixTool dm(1, "DM1", s);
  CLinearTool ln(1, "LN1", s);
  CBlobTool blob(1, "BLOB1", s);
  CExternalTool ext(1, "EXT1", s);
  RheToolPageDataMatrix dmPage(nullptr, dm);
  Linear lnPage(nullptr, ln);
  RheToolPageBlob blobPage(nullptr, blob);
  RheToolPageExternal extPage(nullptr, ext);
  for (CToolPage* page : std::initializer_list<CToolPage*>{&dmPage, &lnPage, &blobPage, &extPage}) {
    page->EnsureCreated();
    for (const char* refused : {"0", "1001", "abc"}) {
      page->TimeoutEdit()->setText(refused);
      const int before = boxes.Count();
      EXPECT_FALSE(page->UpdateData(true)) << refused;
      EXPECT_EQ(boxes.Count(), before + 1) << refused;
    }
    for (int accepted : {1, 1000}) {
      page->TimeoutEdit()->setText(QString::number(accepted));
      EXPECT_TRUE(page->UpdateData(true)) << accepted;
      EXPECT_EQ(page->m_decodeTimeout, accepted);
    }
  }
}

// Each page in its sheet as the operator sees it, with a tool's realistic values.
TEST_F(KindPage, ScreenshotsOfThePagesInTheirSheets) {
  CDataMatrixTool dm(1, "DM1", s);
  dm.size = 4;
  dm.thresholdType = 0;
  dm.threshold = 128;
  dm.calcGrade = true;
  CLinearTool ln(1, "LN1", s);
  ln.barCodeType = 15;
  ln.checkSum = true;
  ln.autoLightDark = true;
  CBlobTool blob(1, "BLOB1", s);
  CExternalTool ext(2, "EXT1", s);
  RheToolPageDataMatrix dmPage(nullptr, dm);
  dmPage.LoadFromTool(dm);
  Linear lnPage(nullptr, ln);
  lnPage.LoadFromTool(ln);
  RheToolPageBlob blobPage(nullptr, blob);
  blobPage.LoadFromTool(blob);
  RheToolPageExternal extPage(nullptr, ext);
  extPage.LoadFromTool(ext);
  struct Shot {
    int caption;
    CTool* tool;
    CToolPage* page;
    const char* file;
    const char* title;
  };
  const Shot shots[] = {{36000, &dm, &dmPage, "tool-page-datamatrix.png", "Data Matrix Tool"},
                        {36001, &ln, &lnPage, "tool-page-linear.png", "Linear Bar Code Tool"},
                        {40114, &blob, &blobPage, "tool-page-blob.png", "Blob Tool"},
                        {40129, &ext, &extPage, "tool-page-external.png", "External Tool"}};
  for (const Shot& shot : shots) {
    RheDlgToolSheet sheet(shot.caption, shot.tool, shot.page);
    sheet.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet, zvtest::kPatientMs));
    EXPECT_EQ(sheet.windowTitle(), shot.title);
    EXPECT_EQ(sheet.GetActivePage(), shot.page);
    EXPECT_EQ(shot.page->NameEdit()->text(), shot.tool->GetName());
    EXPECT_TRUE(sheet.grab().save(zvtest::TrackingShot(QString::fromLatin1(shot.file)))) << shot.file;
    sheet.reject();
  }
}

}  // namespace
