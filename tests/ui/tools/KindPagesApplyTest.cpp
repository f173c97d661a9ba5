// The view's apply operations of the kind pages: the page's values reach the tool being
// edited with the sheet's fixed length and the page's name, a changed match setting marks
// the registry's rebuild and is then cleared, the camera reads with the new values, and the
// current image is decoded again only while "Decode on tool update" is on.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QTest>
#include <memory>

#include "app/DecodeResultTestSupport.h"
#include "cameras/Camera.h"
#include "cameras/CameraKinds.h"
#include "core/AppCore.h"
#include "core/AppLock.h"
#include "core/Settings.h"
#include "inspection/ToolKinds.h"
#include "support/TestSupport.h"
#include "tracking/ToolErrorRegistry.h"
#include "ui/main/KovCameraView.h"
#include "ui/tools/RheDlgToolSheet.h"
#include "ui/tools/RheToolPageBlob.h"
#include "ui/tools/RheToolPageDataMatrix.h"
#include "ui/tools/RheToolPageExternal.h"
#include "ui/tools/RheToolPageLinearBarCode.h"
#include "../camera/CameraTestImages.h"
#include "ToolViewFixture.h"

namespace {

class ToolPageApply : public ToolViewFixture {
 protected:
  void SetUp() override {
    ToolViewFixture::SetUp();
    for (int number : {1, 2})
      AddCamera(number)->tools.push_back(
          std::make_unique<CDataMatrixTool>(number, QStringLiteral("DM%1").arg(number), app.GetSettings()));
    OpenView();
    camera = routerHost.cameras[0];
    zvtest::GiveCameraImage(*camera, [](int x, int y) { return std::uint8_t((x / 8 + y / 8) % 2 ? 200 : 40); });
    for (CCamera* c : routerHost.cameras) StartDecoding(*c);
  }
  static int Reads(const CTool& tool) { return tool.passCount + tool.failCount; }

};

TEST_F(ToolPageApply, DataMatrixPageWritesTheToolWithTheSheetsFields) {
  auto& tool = static_cast<CDataMatrixTool&>(*camera->tools[0]);
  tool.darkOnLight = true;
  RheToolPageDataMatrix page(view.get(), tool);
  page.LoadFromTool(tool);
  RheDlgToolSheet sheet(36000, &tool, &page);
  sheet.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet, zvtest::kPatientMs));
  page.NameEdit()->setText("Code");
  page.TimeoutEdit()->setText("250");
  page.SizeList()->setCurrentIndex(3);
  page.LightOnDarkRadio()->setChecked(true);
  page.CalcGradeBox()->setChecked(true);
  sheet.SetFixedLength(1);
  ASSERT_TRUE(sheet.Apply());
  EXPECT_EQ(tool.GetName(), "Code");
  EXPECT_EQ(tool.decodeTimeout, 250);
  EXPECT_TRUE(tool.fixedLength);
  EXPECT_EQ(tool.size, 3);
  EXPECT_FALSE(tool.darkOnLight) << "light on dark is the inverse of dark on light";
  EXPECT_TRUE(tool.calcGrade);
  // The rename changed the match settings; the apply rebuilt the registry and cleared it.
  EXPECT_FALSE(tool.matchSettings->changed);
  EXPECT_TRUE(camera->IsDecodingActive());
  // Later applies that change nothing leave the registry alone (a rebuild would reset
  // the tools' mismatch and rule counts).
  CToolErrorRegistry& registry = CToolErrorRegistry::Get();
  registry.Rebuild({{0, {tool.matchSettings.get()}}});
  registry.AddMismatch(0);
  for (int apply = 0; apply < 2; ++apply) {
    ASSERT_TRUE(sheet.Apply());
    EXPECT_EQ(registry.GetToolCount(), 1) << apply;
    EXPECT_EQ(registry.GetToolMismatchCount(0), 1) << apply;
  }
  registry.Clear();
  sheet.reject();
}

TEST_F(ToolPageApply, EveryKindWritesItsFieldsAndTheLogSwitch) {
  auto* ln = new CLinearTool(1, "LN1", app.GetSettings());
  auto* blob = new CBlobTool(1, "BLOB1", app.GetSettings());
  auto* ext = new CExternalTool(1, "EXT1", app.GetSettings());
  for (CTool* t : std::initializer_list<CTool*>{ln, blob, ext}) {
    t->logReads = false;
    camera->tools.emplace_back(t);
  }
  {
    RheToolPageLinearBarCode page(view.get(), *ln);
    page.LoadFromTool(*ln);
    RheDlgToolSheet sheet(36001, ln, &page);
    sheet.show();
    page.TypeList()->setCurrentIndex(4);
    page.LogReadsBox()->setChecked(true);
    ASSERT_TRUE(sheet.Apply());
    EXPECT_EQ(ln->barCodeType, 15);
    EXPECT_TRUE(ln->logReads);
    page.TypeList()->setCurrentIndex(5);
    ASSERT_TRUE(sheet.Apply());
    EXPECT_EQ(ln->barCodeType, 4);
    sheet.reject();
  }
  {
    RheToolPageBlob page(view.get(), *blob);
    page.LoadFromTool(*blob);
    RheDlgToolSheet sheet(40114, blob, &page);
    sheet.show();
    // What the blob parameters dialog writes, applied at once.
    page.m_limits[RheToolPageBlob::MAX_NUM_LINES] = 12;
    page.m_threshold = 99;
    page.OnBlobParametersChanged(true);
    EXPECT_EQ(blob->maxNumLines, 12);
    EXPECT_EQ(blob->threshold, 99);
    sheet.reject();
  }
  {
    RheToolPageExternal page(view.get(), *ext);
    page.LoadFromTool(*ext);
    RheDlgToolSheet sheet(40129, ext, &page);
    sheet.show();
    page.LogReadsBox()->setChecked(true);
    page.NameEdit()->setText("Reader");
    ASSERT_TRUE(sheet.Apply());
    EXPECT_TRUE(ext->logReads);
    EXPECT_EQ(ext->GetName(), "Reader");
    sheet.reject();
  }
}

TEST_F(ToolPageApply, CurrentImageDecodedAgainOnlyWhileTheFlagIsOn) {
  CTool& tool = *camera->tools[0];
  CTool& marker = *routerHost.cameras[1]->tools[0];
  RheToolPageDataMatrix page(view.get(), tool);
  page.LoadFromTool(static_cast<CDataMatrixTool&>(tool));
  RheDlgToolSheet sheet(36000, &tool, &page);
  sheet.show();

  app.GetSettings().System.DecodeOnToolUpdate = true;
  ASSERT_TRUE(sheet.Apply());
  ASSERT_TRUE(zvtest::WaitUntil([&] { return Reads(tool) == 1; })) << "the image decoded again";

  // Off: the apply submits nothing. A marker image sent through the same queue after it
  // (its result counted on the second camera's tool) arrives with no read before it.
  KovCameraView::ToggleDecodeOnToolUpdate();
  EXPECT_FALSE(KovCameraView::IsDecodeOnToolUpdate());
  ASSERT_TRUE(sheet.Apply());
  camera->SubmitImage(camera->GetCurrentImage(), 1);
  ASSERT_TRUE(zvtest::WaitUntil([&] { return Reads(marker) == 1; })) << "the marker's read";
  EXPECT_EQ(Reads(tool), 1);

  // On again but no current image: nothing either.
  KovCameraView::ToggleDecodeOnToolUpdate();
  EXPECT_TRUE(KovCameraView::IsDecodeOnToolUpdate());
  CCameraImage* image = camera->GetCurrentImage();
  image->AddRef();
  camera->SetCurrentImage(nullptr);
  ASSERT_TRUE(sheet.Apply());
  camera->SubmitImage(image, 1);
  image->Release();
  ASSERT_TRUE(zvtest::WaitUntil([&] { return Reads(marker) == 2; })) << "the second marker's read";
  EXPECT_EQ(Reads(tool), 1);
  sheet.reject();
}

}  // namespace
