// "Add Logo tool": the question whether an existing logo font file is used; Cancel, or a
// cancelled file dialog, adds nothing; "No" writes an empty logo font to the path chosen in
// the save dialog ("New Logo Font File", "Logo.cfg", the logo filter, overwrite prompt) and
// a path that cannot be written is reported and adds nothing; "Yes" takes the file chosen
// in the open dialog ("Logo Font File"). The tool, LOGO1 and on, names the file; "Tool
// properties" opens the "Logo Tool" sheet on its logo page.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFileInfo>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <memory>

#include "CameraPanelTestHost.h"
#include "cameras/CameraKinds.h"
#include "core/AppCore.h"
#include "core/FileDialog.h"
#include "inspection/OcrEnginePool.h"
#include "inspection/ToolKinds.h"
#include "support/TestSupport.h"
#include "ui/camera/CameraPanelDlg.h"
#include "ui/tools/OcrFontGroup.h"
#include "ui/tools/RheDlgToolSheet.h"
#include "ui/tools/RheToolPageLogo.h"
#include "vision/OcrFont.h"

namespace {

class AddLogoTool : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folder.isValid());
    usb.number = 1;
    host.camera = &usb;
    panel = std::make_unique<CCameraPanelDlg>(&host);
    SetFileDialogService([this](const ZvFileDialogRequest& request, QString& path) {
      requests.push_back(request);
      if (chosen.isEmpty()) return false;
      path = chosen;
      return true;
    });
  }
  void TearDown() override {
    SetFileDialogService(nullptr);
    panel.reset();
  }
  CLogoTool* Add() {
    return static_cast<CLogoTool*>(panel->AddTool(CCameraPanelDlg::ADD_LOGO, false));
  }

  KovAppCore app;
  zvtest::ScriptedMessageBox boxes;
  CUsbCamera usb{app.GetSettings()};
  zvtest::CameraPanelTestHost host;
  std::unique_ptr<CCameraPanelDlg> panel;
  QTemporaryDir folder;
  QString chosen;
  std::vector<ZvFileDialogRequest> requests;
};

const char* const kQuestion =
    "Do you want to use an existing Logo font file?\n\nYes - Use an existing Logo font file\nNo - Create a new Logo "
    "font file";

TEST_F(AddLogoTool, CancelledQuestionOrFileDialogAddsNothing) {
  const struct {
    int answer;
    int dialogs;
  } cases[] = {{ZV_IDCANCEL, 0}, {ZV_IDNO, 1}, {ZV_IDYES, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.answer);
    requests.clear();
    boxes.Answer(c.answer);
    EXPECT_EQ(Add(), nullptr);
    EXPECT_EQ(int(requests.size()), c.dialogs);
  }
  EXPECT_EQ(boxes.Count(), 3);
  for (const QString& text : boxes.Texts()) EXPECT_EQ(text, QString::fromLatin1(kQuestion));
  EXPECT_EQ(boxes.Shown_()[0].flags & 0x0F, unsigned(ZV_MB_YESNOCANCEL));
  EXPECT_TRUE(usb.tools.empty());
  EXPECT_EQ(host.modified, 0);
}

TEST_F(AddLogoTool, NoWritesAnEmptyFontAtTheChosenPath) {
  chosen = folder.filePath(QStringLiteral("Crest.cfg"));
  boxes.Answer(ZV_IDNO);
  CLogoTool* tool = Add();
  ASSERT_NE(tool, nullptr);
  ASSERT_EQ(requests.size(), 1u);
  const ZvFileDialogRequest& r = requests[0];
  EXPECT_FALSE(r.open);
  EXPECT_EQ(r.title, QStringLiteral("New Logo Font File"));
  EXPECT_EQ(r.initialFile, QStringLiteral("Logo.cfg"));
  EXPECT_TRUE(r.flags & 0x2) << "asks before replacing a file";
  EXPECT_EQ(r.filter, (QStringList{"Logo Font Files (*.cfg)", "*.cfg", "All Files (*.*)", "*.*"}));
  EXPECT_EQ(r.defaultExtension, QStringLiteral("*.cfg"));
  EXPECT_EQ(tool->kind, TOOL_LOGO);
  EXPECT_EQ(tool->GetName(), QStringLiteral("LOGO1"));
  EXPECT_EQ(tool->fontFile, chosen);
  CProOcrFont font(PRO_FONT_GREY);
  ASSERT_TRUE(font.Load(chosen.toStdString()));
  EXPECT_EQ(font.Count(), 0);
  ASSERT_EQ(usb.tools.size(), 1u);
  EXPECT_EQ(host.modified, 1);

  // A path that cannot be written: reported, nothing added.
  chosen = folder.filePath(QStringLiteral("missing/folder/Logo.cfg"));
  boxes.Answer(ZV_IDNO);
  EXPECT_EQ(Add(), nullptr);
  EXPECT_EQ(boxes.Texts().back(), QStringLiteral("An error occured trying to save the font file"));
  EXPECT_EQ(usb.tools.size(), 1u);
}

TEST_F(AddLogoTool, YesTakesTheChosenFileAndThePropertiesOpenTheLogoPage) {
  chosen = folder.filePath(QStringLiteral("Existing.cfg"));
  boxes.Answer(ZV_IDNO);
  ASSERT_NE(Add(), nullptr);
  requests.clear();
  boxes.Answer(ZV_IDYES);
  CLogoTool* tool = Add();
  ASSERT_NE(tool, nullptr);
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_TRUE(requests[0].open);
  EXPECT_EQ(requests[0].title, QStringLiteral("Logo Font File"));
  EXPECT_EQ(tool->GetName(), QStringLiteral("LOGO2"));
  EXPECT_EQ(tool->fontFile, chosen);

  QString title, file;
  QTimer::singleShot(0, [&title, &file] {
    auto* sheet = qobject_cast<RheDlgToolSheet*>(QApplication::activeModalWidget());
    if (!sheet) return;
    title = sheet->windowTitle();
    if (auto* page = dynamic_cast<RheToolPageLogo*>(sheet->GetKindPage())) file = page->GetFontFile();
    sheet->reject();
  });
  EXPECT_TRUE(panel->GetToolPropertiesButton()->isEnabled());
  panel->GetToolPropertiesButton()->click();
  EXPECT_EQ(title, QStringLiteral("Logo Tool"));
  EXPECT_EQ(file, chosen);
}

// "Add OCR tool" asks the same question with the OCR texts; "No" has a free engine of the
// shared pool write an empty OCR font, "Yes" takes the file opened; the tool names it.
class AddOcrTool : public AddLogoTool {};

TEST_F(AddOcrTool, AsksForItsFontFileAsTheLogoToolDoes) {
  COcrEnginePool::Create();
  boxes.Answer(ZV_IDCANCEL);
  EXPECT_EQ(panel->AddTool(CCameraPanelDlg::ADD_OCR, false), nullptr);
  EXPECT_TRUE(requests.empty());
  EXPECT_EQ(boxes.Texts().back(),
            QStringLiteral("Do you want to use an existing OCR font file?\n\nYes - Use an existing OCR font file\nNo - "
                           "Create a new OCR font file"));

  chosen = folder.filePath(QStringLiteral("Text.cfb"));
  boxes.Answer(ZV_IDNO);
  auto* tool = static_cast<COcrTool*>(panel->AddTool(CCameraPanelDlg::ADD_OCR, false));
  ASSERT_NE(tool, nullptr);
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_FALSE(requests[0].open);
  EXPECT_EQ(requests[0].title, QStringLiteral("New OCR Font File"));
  EXPECT_EQ(requests[0].initialFile, QStringLiteral("OCR.cfb"));
  EXPECT_EQ(requests[0].filter, (QStringList{"OCR Font Files (*.cfb)", "*.cfb", "All Files (*.*)", "*.*"}));
  EXPECT_EQ(tool->GetName(), QStringLiteral("OCR1"));
  EXPECT_EQ(tool->fontFile, chosen);
  CProOcrFont font(PRO_FONT_BINARY);
  ASSERT_TRUE(font.Load(chosen.toStdString()));
  EXPECT_EQ(font.Count(), 0);
  // The new tool's reader holds an engine of its own; the one that wrote the font went back.
  EXPECT_EQ(COcrEnginePool::InUseCount(), 1);

  requests.clear();
  boxes.Answer(ZV_IDYES);
  tool = static_cast<COcrTool*>(panel->AddTool(CCameraPanelDlg::ADD_OCR, false));
  ASSERT_NE(tool, nullptr);
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_TRUE(requests[0].open);
  EXPECT_EQ(requests[0].title, QStringLiteral("OCR Font File"));
  EXPECT_EQ(tool->GetName(), QStringLiteral("OCR2"));
  EXPECT_EQ(tool->fontFile, chosen);
  EXPECT_EQ(usb.tools.size(), 2u);
  EXPECT_EQ(COcrEnginePool::InUseCount(), 2);
}

}  // namespace
