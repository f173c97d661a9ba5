// Test aid: a property grid holding one item of every kind, saved as a picture under the
// build folder (screenshots/property-grid.png) for a person to look at. Under Xvfb
// (QT_QPA_PLATFORM=xcb with DISPLAY set) the picture is the real window.
#include <gtest/gtest.h>
#include "support/Patience.h"

#include <QApplication>
#include <QDir>
#include <QTest>

#include "ui/controls/PropCtrl.h"

namespace {

class EveryKindOwner : public EPropOwner, public EPropValueEditor {
 public:
  void FillProperties(EPropRoot& r) override {
    r.AddTab(QStringLiteral("Tool"));
    r.AddCaption(this, QStringLiteral("Reading"));
    r.AddString(this, QStringLiteral("Name"), &name)->SetComment(QStringLiteral("The tool's name, unique in the job."));
    r.AddStaticText(this, QStringLiteral("Kind"), "Data Matrix", 0);
    r.AddDouble(this, QStringLiteral("Time-out"), &timeout, QStringLiteral("ms"), 1, 1000);
    r.AddFloat(this, QStringLiteral("Contrast"), &contrast);
    r.AddIntField(this, QStringLiteral("Retries"), &retries);
    r.AddCheck(this, QStringLiteral("Log reads"), &logReads);
    auto* choice = r.AddChoice(this, QStringLiteral("Symbol"), &symbol);
    choice->AddEntry(QStringLiteral("Square"), 0);
    choice->AddEntry(QStringLiteral("Rectangular"), 1);
    r.AddCaption(this, QString());
    r.AddColor(this, QStringLiteral("Outline"), &colour);
    r.AddFont(this, QStringLiteral("Font"), &font);
    r.AddMultiLine(this, QStringLiteral("Notes"), &notes);
    r.AddFile(this, QStringLiteral("Font file"), &file, QStringLiteral("Fonts (*.cfb)"));
    r.AddFolder(this, QStringLiteral("Images"), &folder);
    r.AddProperty(new EIntProperty(this, this, QStringLiteral("Threshold"), &threshold));
    r.AddTab(QStringLiteral("Limits"));
    r.SetDescription(QStringLiteral("Settings of the selected tool."));
  }
  bool AcceptChange(void*, const void*) override { return true; }
  bool IsValueEnabled(void*) override { return true; }
  bool EditValue(int*) override { return false; }

  QString name = QStringLiteral("Address code");
  double timeout = 50;
  float contrast = 0.35f;
  int32_t retries = 3;
  bool logReads = true;
  int symbol = 1;
  ZvColorRef colour = ZvColorRgb(35, 233, 233);
  QFont font = QFont(QStringLiteral("DejaVu Sans"));
  QString notes = QStringLiteral("Printed by line 2\r\nchecked daily");
  QString file = QStringLiteral("/opt/fonts/ocr.cfb");
  QString folder = QStringLiteral("/srv/images");
  int threshold = 128;
};

TEST(PropertyGridScreenshot, OneItemOfEveryKind) {
  EveryKindOwner owner;
  QWidget host;
  host.resize(380, 520);
  EPropCtrl* grid = new EPropCtrl();
  grid->CreateChildren(&host, QRect(0, 0, 380, 520), nullptr);
  grid->SetAutoSizeNameColumn(true);
  grid->ShowComment(true);
  grid->SetPropertyOwner(&owner);
  host.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&host, zvtest::kPatientMs));
  grid->GetList()->SetSelectedItem(grid->GetList()->GetVisibleRows()[1]);
  QApplication::processEvents();
  EXPECT_EQ(grid->GetList()->GetVisibleRows().size(), 15u);
  const QString dir = QDir(QStringLiteral(ZV_BUILD_DIR)).filePath(QStringLiteral("screenshots"));
  QDir().mkpath(dir);
  EXPECT_TRUE(host.grab().save(QDir(dir).filePath(QStringLiteral("property-grid.png"))));
}

}  // namespace
