#pragma once
// What the tool sheet tests share: an application with its settings, a scripted message
// box, a Data Matrix tool "Code" of camera 1 and a tool "Other" of camera 2, and a
// minimal kind page that applies its common fields itself (in the program the view's
// apply operation for the kind does that).
#include <gtest/gtest.h>

#include <QApplication>
#include <QGridLayout>
#include <QTest>
#include <memory>

#include "core/AppCore.h"
#include "inspection/MasterToolProperties.h"
#include "inspection/ToolKinds.h"
#include "support/TestSupport.h"
#include "ui/tools/RheDlgToolSheet.h"
#include "ui/tools/ToolPage.h"

namespace zvtest {

class TestKindPage : public CToolPage {
 public:
  explicit TestKindPage(CTool& tool, int templateId = 136, const char* caption = "Data Matrix")
      : CToolPage(templateId, QString::fromLatin1(caption), tool) {
    auto* grid = new QGridLayout(this);
    AddCommonFields(grid, 0);
    grid->setRowStretch(2, 1);
  }
  bool OnApply() override {
    PrepareApply();
    ApplyCommonFields(GetTool());
    ++applies;
    return CToolPage::OnApply();
  }
  int applies = 0;
};

// Shows the sheet (modal, without its own event loop) and waits until it is exposed.
inline bool ShowSheet(QWidget& sheet) {
  sheet.show();
  return QTest::qWaitForWindowExposed(&sheet, kPatientMs);
}

class ToolSheetFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    CMasterToolProperties::SetCurrent(&master);
    codeTool = std::make_unique<CDataMatrixTool>(1, QStringLiteral("Code"), app.GetSettings());
    otherTool = std::make_unique<CDataMatrixTool>(2, QStringLiteral("Other"), app.GetSettings());
    code = codeTool.get();
    other = otherTool.get();
  }
  void TearDown() override {
    CMasterToolProperties::SetCurrent(nullptr);
    codeTool.reset();
    otherTool.reset();
  }

  KovAppCore app;
  ScriptedMessageBox boxes;
  CMasterToolProperties master;
  std::unique_ptr<CTool> codeTool;
  std::unique_ptr<CTool> otherTool;
  CTool* code = nullptr;
  CTool* other = nullptr;
};

}  // namespace zvtest
