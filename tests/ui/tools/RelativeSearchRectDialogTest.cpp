// The relative search rectangle dialog: the checks of OK over a table of tool chains
// (loops named by the first tool leading into them, accepted chains, the same tool twice,
// unknown names, an anchor without a read position), the combos filled in tool order with
// the presets chosen, refusals keeping the dialog open, and a picture of the dialog.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QPushButton>
#include <QTest>
#include <map>
#include <memory>

#include "cameras/CameraKinds.h"
#include "core/AppCore.h"
#include "inspection/ToolKinds.h"
#include "support/TestSupport.h"
#include "ui/tools/RheDlgRelativeSearchRectangle.h"

namespace {

const QString kLoopText = "Unable to set relative search rectangle.\nA loop has been detected.\nTool name: \"%1\"";
const QString kAnchorNotSet = "The anchor point has not been set.\n\nPlease decode again to set the anchor point.";

// A camera whose tools are named by the letters of `names`, in that order.
class ToolChain {
 public:
  explicit ToolChain(const QString& names) {
    for (QChar c : names) camera.tools.push_back(std::make_unique<CDataMatrixTool>(1, QString(c), app.GetSettings()));
  }
  CTool& operator[](const QString& name) {
    int index = -1;
    CTool* tool = camera.FindToolByName(name, index);
    EXPECT_NE(tool, nullptr) << name.toStdString();
    return *tool;
  }
  // The tool's rectangle follows the tool named anchor (which need not exist).
  void Link(const QString& tool, const QString& anchor) {
    (*this)[tool].searchRectActive = true;
    (*this)[tool].isRelSearchRect = true;
    (*this)[tool].relAnchorTool = anchor;
  }
  void Decoded(const QString& tool, bool withPosition = true) {
    CToolDisplayResult& r = (*this)[tool].lastResult;
    r.hasResult = true;
    r.pass = true;
    r.text = "0123";
    r.positionValid = withPosition;
    r.position = QPoint(100, 80);
  }

  KovAppCore app;
  CUsbCamera camera{app.GetSettings()};
};

TEST(RelativeSearchRectangleCheck, ChainsOfAnchors) {
  struct Case {
    const char* what;
    const char* tools;
    std::map<QString, QString> links;  // tool -> its anchor
    const char* anchor;
    const char* relative;
    QString refusal;  // empty: accepted
  };
  const Case cases[] = {
      {"two tools linked back", "AB", {{"A", "B"}}, "A", "B", kLoopText.arg("A")},
      {"a chain onto an absolute rectangle", "ABC", {{"A", "B"}}, "C", "B", ""},
      {"a longer chain closed", "ABC", {{"A", "B"}, {"B", "C"}}, "A", "C", kLoopText.arg("A")},
      {"a tool leading into the circle is named", "XAB", {{"X", "A"}, {"A", "B"}}, "A", "B", kLoopText.arg("X")},
      {"the loop found from the first tool in order", "CBA", {{"A", "B"}}, "A", "B", kLoopText.arg("B")},
      {"a relinked tool leaves its old circle", "ABC", {{"B", "C"}, {"C", "B"}}, "A", "B", ""},
      {"a relinked tool closes a circle", "ABC", {{"B", "C"}}, "B", "C", kLoopText.arg("B")},
      {"an anchor that is gone ends the chain", "AB", {{"A", "Gone"}}, "A", "B", ""},
      {"an old circle elsewhere on the camera", "ABC", {{"A", "B"}, {"B", "A"}}, "A", "C", kLoopText.arg("A")},
      {"the same tool twice", "AB", {}, "A", "A", "The anchor and relative tool cannot be the same."},
      {"unknown anchor", "AB", {}, "Q", "B", "Invalid anchor tool."},
      {"unknown relative", "AB", {}, "A", "Q", "Invalid relative tool."},
      {"both unknown: the anchor first", "AB", {}, "Q", "R", "Invalid anchor tool."},
      {"names are case-sensitive", "AB", {}, "a", "B", "Invalid anchor tool."},
      {"an undecoded anchor", "ABC", {}, "C", "B", kAnchorNotSet},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ToolChain chain(c.tools);
    for (const auto& [tool, anchor] : c.links) chain.Link(tool, anchor);
    // Every tool but C has decoded (C only where it is not the anchor asked for).
    for (QChar t : QString(c.tools))
      if (t != 'C' || QString(c.anchor) != "C" || c.refusal.isEmpty()) chain.Decoded(QString(t));
    CTool* anchor = nullptr;
    CTool* relative = nullptr;
    EXPECT_EQ(RheDlgRelativeSearchRectangle::Check(&chain.camera, c.anchor, c.relative, anchor, relative),
              c.refusal);
    if (c.refusal.isEmpty()) {
      EXPECT_EQ(anchor, &chain[c.anchor]);
      EXPECT_EQ(relative, &chain[c.relative]);
    }
  }
}

TEST(RelativeSearchRectangleCheck, AnAnchorNeedsAReadPosition) {
  ToolChain chain("AB");
  CTool* anchor = nullptr;
  CTool* relative = nullptr;
  // Never decoded since the job was opened.
  EXPECT_EQ(RheDlgRelativeSearchRectangle::Check(&chain.camera, "A", "B", anchor, relative), kAnchorNotSet);
  // Decoded, but the read carries no position (nothing found).
  chain.Decoded("A", false);
  EXPECT_EQ(RheDlgRelativeSearchRectangle::Check(&chain.camera, "A", "B", anchor, relative), kAnchorNotSet);
  chain.Decoded("A", true);
  EXPECT_EQ(RheDlgRelativeSearchRectangle::Check(&chain.camera, "A", "B", anchor, relative), "");
  // The relative tool needs no read of its own.
  EXPECT_FALSE(chain["B"].lastResult.hasResult);
  // Without a camera nothing is found.
  EXPECT_EQ(RheDlgRelativeSearchRectangle::Check(nullptr, "A", "B", anchor, relative), "Invalid anchor tool.");
}

class RelativeDialog : public ::testing::Test {
 protected:
  RelativeDialog() : chain("ABC") {
    chain.Decoded("A");
    chain.Decoded("B");
  }
  QPushButton* Button(RheDlgRelativeSearchRectangle& d, QDialogButtonBox::StandardButton which) {
    return d.findChild<QDialogButtonBox*>()->button(which);
  }
  ToolChain chain;
  zvtest::ScriptedMessageBox boxes;
};

TEST_F(RelativeDialog, CombosListTheToolsInOrderWithThePresetsChosen) {
  RheDlgRelativeSearchRectangle dialog(&chain.camera);
  dialog.m_anchorName = "B";
  dialog.m_relativeName = "C";
  dialog.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog, zvtest::kPatientMs));
  EXPECT_EQ(dialog.windowTitle(), "Relative Search Rectangle");
  for (QComboBox* combo : {dialog.GetAnchorCombo(), dialog.GetRelativeCombo()}) {
    ASSERT_EQ(combo->count(), 3);
    EXPECT_EQ(combo->itemText(0), "A");
    EXPECT_EQ(combo->itemText(2), "C");
  }
  EXPECT_EQ(dialog.GetAnchorCombo()->currentText(), "B");
  EXPECT_EQ(dialog.GetRelativeCombo()->currentText(), "C");
  Button(dialog, QDialogButtonBox::Ok)->click();
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_EQ(boxes.Count(), 0);
  EXPECT_EQ(dialog.m_anchorTool, &chain["B"]);
  EXPECT_EQ(dialog.m_relativeTool, &chain["C"]);
  EXPECT_EQ(dialog.m_anchorName, "B");
  EXPECT_EQ(dialog.m_relativeName, "C");
  // The dialog changes no tool.
  EXPECT_FALSE(chain["C"].isRelSearchRect);
  EXPECT_FALSE(chain["C"].searchRectActive);
}

TEST_F(RelativeDialog, RefusalsKeepTheDialogOpenForAnotherChoice) {
  chain.Link("A", "B");
  RheDlgRelativeSearchRectangle dialog(&chain.camera);
  dialog.m_anchorName = "Nowhere";  // no tool has it: no choice in the anchor combo
  dialog.m_relativeName = "B";
  dialog.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog, zvtest::kPatientMs));
  EXPECT_EQ(dialog.GetAnchorCombo()->currentIndex(), -1);
  QPushButton* ok = Button(dialog, QDialogButtonBox::Ok);

  struct Step {
    int anchor, relative;  // combo rows
    QString shown;         // the warning, empty for none
  };
  const Step steps[] = {
      {-1, 1, "Invalid anchor tool."},
      {0, -1, "Invalid relative tool."},
      {1, 1, "The anchor and relative tool cannot be the same."},
      {2, 1, kAnchorNotSet},     // C has not decoded
      {0, 1, kLoopText.arg("A")},  // A already follows B
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.shown.toStdString());
    dialog.GetAnchorCombo()->setCurrentIndex(s.anchor);
    dialog.GetRelativeCombo()->setCurrentIndex(s.relative);
    const int before = boxes.Count();
    ok->click();
    ASSERT_EQ(boxes.Count(), before + 1);
    const auto shown = boxes.Shown_().back();
    EXPECT_EQ(shown.text, s.shown);
    EXPECT_EQ(shown.caption, "");
    EXPECT_EQ(shown.flags, unsigned(ZV_MB_OK | ZV_MB_ICONWARNING));
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(dialog.m_anchorTool, nullptr);
  }
  // Another choice passes.
  dialog.GetAnchorCombo()->setCurrentIndex(1);
  dialog.GetRelativeCombo()->setCurrentIndex(2);
  ok->click();
  EXPECT_FALSE(dialog.isVisible());
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_EQ(dialog.m_relativeTool, &chain["C"]);
}

TEST_F(RelativeDialog, CancelGivesNoTools) {
  RheDlgRelativeSearchRectangle dialog(&chain.camera);
  dialog.m_anchorName = "A";
  dialog.m_relativeName = "B";
  dialog.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog, zvtest::kPatientMs));
  Button(dialog, QDialogButtonBox::Cancel)->click();
  EXPECT_EQ(dialog.result(), QDialog::Rejected);
  EXPECT_EQ(dialog.m_anchorTool, nullptr);
  EXPECT_EQ(dialog.m_relativeTool, nullptr);
  EXPECT_EQ(boxes.Count(), 0);
}

TEST(RelativeSearchRectangleShot, Screenshot) {
  KovAppCore app;
  CUsbCamera camera{app.GetSettings()};
  for (const char* name : {"Address", "Barcode 2D", "Postage", "Sequence"})
    camera.tools.push_back(std::make_unique<CDataMatrixTool>(1, name, app.GetSettings()));
  RheDlgRelativeSearchRectangle dialog(&camera);
  dialog.m_anchorName = "Barcode 2D";
  dialog.m_relativeName = "Sequence";
  dialog.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog, zvtest::kPatientMs));
  const QString dir = QDir(QStringLiteral(ZV_BUILD_DIR)).filePath(QStringLiteral("screenshots"));
  QDir().mkpath(dir);
  EXPECT_TRUE(dialog.grab().save(QDir(dir).filePath(QStringLiteral("relative-search-rectangle.png"))));
}

}  // namespace
