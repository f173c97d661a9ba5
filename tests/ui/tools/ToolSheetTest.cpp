// The tool property sheet and its page bases: the page protocol (a page that refuses to
// be left keeps the sheet on it), "Apply" staying available after every Apply, the
// common name and decode time-out fields with their checks, the rename warning, the
// common fields reaching the tool, and the kind page going back to its owner.
#include <gtest/gtest.h>

#include <QGridLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <functional>
#include <memory>

#include "ToolSheetFixture.h"
#include "ui/tools/RheDlgToolSheet.h"
#include "ui/tools/RheToolPageMask.h"
#include "ui/tools/ToolPage.h"

namespace {

using zvtest::TestKindPage;
using zvtest::ToolSheetFixture;

class ToolSheet : public ToolSheetFixture {};

TEST_F(ToolSheet, OpensOnTheKindPageWithApplyEnabledAndTheToolsValues) {
  code->decodeTimeout = 250;
  TestKindPage page(*code);
  RheDlgToolSheet sheet(36000, code, &page);
  EXPECT_EQ(sheet.windowTitle(), QStringLiteral("Data Matrix Tool"));
  ASSERT_TRUE(zvtest::ShowSheet(sheet));
  EXPECT_EQ(sheet.GetActivePage(), &page);
  EXPECT_EQ(page.Sheet(), &sheet);
  EXPECT_EQ(page.NameEdit()->text(), QStringLiteral("Code"));
  EXPECT_EQ(page.TimeoutEdit()->text(), QStringLiteral("250"));
  EXPECT_TRUE(sheet.ApplyButton()->isEnabled());
  EXPECT_TRUE(sheet.testAttribute(Qt::WA_QuitOnClose) == false);
  EXPECT_EQ(sheet.parentWidget(), nullptr);
}

struct TimeoutCase {
  const char* typed;
  bool accepted;
  int stored;
  const char* message;
};

class TimeoutField : public ToolSheetFixture, public ::testing::WithParamInterface<TimeoutCase> {};

TEST_P(TimeoutField, RangeOneToThousand) {
  const TimeoutCase& c = GetParam();
  code->decodeTimeout = 77;
  TestKindPage page(*code);
  RheDlgToolSheet sheet(36000, code, &page);
  ASSERT_TRUE(zvtest::ShowSheet(sheet));
  page.TimeoutEdit()->setText(QString::fromLatin1(c.typed));
  sheet.ApplyButton()->click();
  if (c.accepted) {
    EXPECT_EQ(boxes.Count(), 0) << boxes.Texts().join("|").toStdString();
    EXPECT_EQ(code->decodeTimeout, c.stored);
    EXPECT_EQ(page.applies, 1);
  } else {
    ASSERT_EQ(boxes.Count(), 1);
    EXPECT_EQ(boxes.Texts().front(), QString::fromLatin1(c.message));
    EXPECT_TRUE(boxes.Shown_().front().flags & ZV_MB_ICONWARNING);
    EXPECT_EQ(code->decodeTimeout, 77);
    EXPECT_EQ(page.applies, 0);
    EXPECT_EQ(QApplication::focusWidget(), page.TimeoutEdit());
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TimeoutField,
    ::testing::Values(TimeoutCase{"0", false, 0, "Please enter an integer between 1 and 1000."},
                      TimeoutCase{"1001", false, 0, "Please enter an integer between 1 and 1000."},
                      TimeoutCase{"-5", false, 0, "Please enter an integer between 1 and 1000."},
                      TimeoutCase{"abc", false, 0, "Please enter an integer."},
                      TimeoutCase{"12ms", false, 0, "Please enter an integer."},
                      TimeoutCase{"", false, 0, "Please enter an integer."},
                      TimeoutCase{"99999999999", false, 0, "Please enter an integer."},
                      TimeoutCase{"1", true, 1, ""}, TimeoutCase{"1000", true, 1000, ""},
                      TimeoutCase{" 12 ", true, 12, ""}));

struct NameCase {
  const char* typed;
  bool accepted;
  const char* message;
};

class NameField : public ToolSheetFixture, public ::testing::WithParamInterface<NameCase> {};

TEST_P(NameField, BlankAndTakenNamesRefused) {
  const NameCase& c = GetParam();
  TestKindPage page(*code);
  RheDlgToolSheet sheet(36000, code, &page);
  ASSERT_TRUE(zvtest::ShowSheet(sheet));
  page.NameEdit()->setText(QString::fromLatin1(c.typed));
  sheet.ApplyButton()->click();
  if (c.accepted) {
    EXPECT_EQ(boxes.Count(), 0) << boxes.Texts().join("|").toStdString();
    EXPECT_EQ(code->GetName(), QString::fromLatin1(c.typed));
  } else {
    ASSERT_EQ(boxes.Count(), 1);
    EXPECT_EQ(boxes.Texts().front(), QString::fromUtf8(c.message));
    EXPECT_EQ(code->GetName(), QStringLiteral("Code"));
    EXPECT_EQ(QApplication::focusWidget(), page.NameEdit());
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NameField,
    ::testing::Values(
        NameCase{"", false, "Invalid tool name.\n\nThe name cannot be blank."},
        // "Other" is a tool of another camera.
        NameCase{"Other", false,
                 "Tool name \"Other\" is already assigned to another tool.\n\nPlease choose another name"},
        NameCase{"Code", true, ""},     // its own name
        NameCase{"other", true, ""},    // names compare with their case
        NameCase{"Code 2", true, ""}));

TEST_F(ToolSheet, RenamingAMatchedToolWarnsOncePerSaveAndStillApplies) {
  other->matchSettings->matchToolName = QStringLiteral("Code");
  TestKindPage page(*code);
  RheDlgToolSheet sheet(36000, code, &page);
  ASSERT_TRUE(zvtest::ShowSheet(sheet));
  page.NameEdit()->setText(QStringLiteral("Renamed"));
  sheet.ApplyButton()->click();
  ASSERT_EQ(boxes.Count(), 1);
  EXPECT_EQ(boxes.Texts().front(),
            QStringLiteral("Tool \"Code\" is referenced by tools \"Other\".  If you apply this change, these tools "
                           "should be reviewed to correct the references."));
  EXPECT_TRUE(boxes.Shown_().front().flags & ZV_MB_ICONWARNING);
  EXPECT_EQ(code->GetName(), QStringLiteral("Renamed"));
  // The reference is not changed.
  EXPECT_EQ(other->matchSettings->matchToolName, QStringLiteral("Code"));
  EXPECT_TRUE(code->matchSettings->changed);
  // Once renamed, another save of the same name is quiet.
  page.OnTimer(CBasePropertyPage::kModifiedTimerId);
  sheet.ApplyButton()->click();
  EXPECT_EQ(boxes.Count(), 1);
}

TEST_F(ToolSheet, ApplyComesBackAfterEveryApply) {
  TestKindPage page(*code);
  RheDlgToolSheet sheet(36000, code, &page);
  ASSERT_TRUE(zvtest::ShowSheet(sheet));
  for (int round = 0; round < 2; ++round) {
    ASSERT_TRUE(sheet.ApplyButton()->isEnabled());
    sheet.ApplyButton()->click();
    EXPECT_EQ(page.applies, round + 1);
    EXPECT_FALSE(sheet.ApplyButton()->isEnabled());
    EXPECT_TRUE(page.IsModifiedLaterPending());
    // The page's timer marks it modified again (fired by the test hook here).
    page.OnTimer(CBasePropertyPage::kModifiedTimerId);
    EXPECT_FALSE(page.IsModifiedLaterPending());
  }
  // The real timer does it too, without the hook.
  sheet.ApplyButton()->click();
  EXPECT_TRUE(zvtest::WaitUntil([&] { return sheet.ApplyButton()->isEnabled(); }));
}

TEST_F(ToolSheet, ModifiedLaterFalseClearsAtOnceAndStopsThePendingMark) {
  TestKindPage page(*code);
  page.SetModified(true);
  page.SetModifiedLater(true);
  EXPECT_TRUE(page.IsModifiedLaterPending());
  page.SetModifiedLater(false);
  EXPECT_FALSE(page.IsModified());
  EXPECT_FALSE(page.IsModifiedLaterPending());
  // Another timer id does nothing.
  page.OnTimer(CBasePropertyPage::kModifiedTimerId + 1);
  EXPECT_FALSE(page.IsModified());
}

TEST_F(ToolSheet, ApplyWritesTheCommonFieldsAndTheSheetsFixedLength) {
  code->fixedLength = false;
  TestKindPage page(*code);
  RheDlgToolSheet sheet(36000, code, &page);
  ASSERT_TRUE(zvtest::ShowSheet(sheet));
  EXPECT_EQ(sheet.GetFixedLength(), 0);
  sheet.SetFixedLength(1);
  page.NameEdit()->setText(QStringLiteral("Key"));
  page.TimeoutEdit()->setText(QStringLiteral("300"));
  sheet.OkButton()->click();
  EXPECT_EQ(sheet.result(), QDialog::Accepted);
  EXPECT_EQ(code->GetName(), QStringLiteral("Key"));
  EXPECT_EQ(code->decodeTimeout, 300);
  EXPECT_TRUE(code->fixedLength);
}

TEST_F(ToolSheet, CancelLeavesTheKindPagesValuesOutOfTheTool) {
  TestKindPage page(*code);
  RheDlgToolSheet sheet(36000, code, &page);
  ASSERT_TRUE(zvtest::ShowSheet(sheet));
  page.TimeoutEdit()->setText(QStringLiteral("300"));
  sheet.CancelButton()->click();
  EXPECT_EQ(sheet.result(), QDialog::Rejected);
  EXPECT_EQ(page.applies, 0);
  EXPECT_NE(code->decodeTimeout, 300);
}

// Each apply takes the settings as applied for the next one to compare with: a change is
// reported by the apply that brings it, not by every later one.
TEST_F(ToolSheet, AChangeIsReportedByTheApplyThatBringsItOnly) {
  TestKindPage page(*code);
  RheDlgToolSheet sheet(36000, code, &page);
  ASSERT_TRUE(zvtest::ShowSheet(sheet));
  const struct {
    const char* name;
    std::function<void()> change;
  } cases[] = {
      {"a mask written by the Match page", [this] { code->matchSettings->mask = QStringLiteral("###"); }},
      {"a rename", [&page] { page.NameEdit()->setText(QStringLiteral("Renamed")); }},
      {"a rule value", [this] { code->matchSettings->ruleValue = QStringLiteral("7"); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.change();
    ASSERT_TRUE(sheet.Apply());
    EXPECT_TRUE(code->matchSettings->changed);
    code->matchSettings->changed = false;  // the view's apply rebuilt the registry
    EXPECT_FALSE(page.HasUnappliedMatchChanges());
    ASSERT_TRUE(sheet.Apply());
    EXPECT_FALSE(code->matchSettings->changed) << "an apply that changes nothing";
  }
  sheet.reject();
}

TEST_F(ToolSheet, ChangedFlagOnlyWhenTheSettingsDifferFromTheSnapshot) {
  code->matchSettings->changed = true;
  TestKindPage page(*code);
  // Building the page clears the flag.
  EXPECT_FALSE(code->matchSettings->changed);
  page.PrepareApply(false);
  EXPECT_FALSE(code->matchSettings->changed);
  EXPECT_FALSE(page.IsModifiedLaterPending());
  code->matchSettings->mask = QStringLiteral("###");
  page.PrepareApply(true);
  EXPECT_TRUE(code->matchSettings->changed);
  EXPECT_TRUE(page.IsModifiedLaterPending());
}

TEST_F(ToolSheet, KindPageGoesBackToItsOwnerWhenTheSheetGoes) {
  auto page = std::make_unique<TestKindPage>(*code);
  {
    RheDlgToolSheet sheet(36000, code, page.get());
    ASSERT_TRUE(zvtest::ShowSheet(sheet));
    EXPECT_NE(page->parentWidget(), nullptr);
  }
  EXPECT_EQ(page->parentWidget(), nullptr);
  EXPECT_EQ(page->Sheet(), nullptr);
  page.reset();  // no double deletion
}

TEST_F(ToolSheet, KindPageDestroyedFirstLeavesTheSheetSound) {
  auto page = std::make_unique<TestKindPage>(*code);
  auto sheet = std::make_unique<RheDlgToolSheet>(36000, code, page.get());
  ASSERT_TRUE(zvtest::ShowSheet(*sheet));
  page.reset();
  EXPECT_EQ(sheet->GetKindPage(), nullptr);
  EXPECT_EQ(sheet->GetPageCount(), 3);
  // The tab widget shows the next page, which is now the active one, loaded and working.
  ASSERT_EQ(sheet->GetActivePage(), sheet->GetMatchPage());
  EXPECT_TRUE(sheet->GetMatchPage()->IsCreated());
  sheet->GetMatchPage()->MaskEdit()->setText(QStringLiteral("##"));
  EXPECT_TRUE(sheet->Apply());
  EXPECT_EQ(code->matchSettings->mask, QStringLiteral("##"));
  sheet.reset();
}

TEST_F(ToolSheet, PageThatRefusesToBeLeftKeepsTheSheetOnIt) {
  TestKindPage page(*code);
  TestKindPage second(*code, 1340, "Second");
  RheDlgToolSheet sheet(36000, code, &page, &second);
  ASSERT_TRUE(zvtest::ShowSheet(sheet));
  // The kind page, the extra page, then Match, Stop Cond and Rules.
  ASSERT_EQ(sheet.GetPageCount(), 5);
  EXPECT_EQ(sheet.Tabs()->tabText(1), QStringLiteral("Second"));
  page.TimeoutEdit()->setText(QStringLiteral("0"));
  // A click on the tab of the second page.
  sheet.Tabs()->setCurrentIndex(1);
  EXPECT_EQ(sheet.GetActiveIndex(), 0);
  EXPECT_EQ(sheet.Tabs()->currentIndex(), 0);
  EXPECT_EQ(boxes.Count(), 1);
  EXPECT_FALSE(second.IsCreated());
  page.TimeoutEdit()->setText(QStringLiteral("10"));
  sheet.Tabs()->setCurrentIndex(1);
  EXPECT_EQ(sheet.GetActiveIndex(), 1);
  EXPECT_TRUE(second.IsCreated());
  // "OK" applies every page that has been shown.
  sheet.OkButton()->click();
  EXPECT_EQ(page.applies, 1);
  EXPECT_EQ(second.applies, 1);
}

TEST_F(ToolSheet, OnlyShownPagesApply) {
  TestKindPage page(*code);
  TestKindPage second(*code, 1340, "Second");
  RheDlgToolSheet sheet(36000, code, &page, &second);
  ASSERT_TRUE(zvtest::ShowSheet(sheet));
  sheet.ApplyButton()->click();
  EXPECT_EQ(page.applies, 1);
  EXPECT_EQ(second.applies, 0);
}

}  // namespace
