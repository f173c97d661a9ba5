// The Match, Stop Cond and Rules pages of the tool sheet: the mask preview and ruler, the
// fixed-length caption and its check, the must-match list, reads posted to an open Match
// page, the Stop Cond enabling and numbers, the rule checks with their field number, and
// the pages' edits staying in the tool after "Cancel".
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>

#include "ToolSheetFixture.h"
#include "support/LoadedRecordPage.h"
#include "tracking/ToolErrorRegistry.h"
#include "ui/tools/RheToolPageMask.h"
#include "ui/tools/RheToolPageStop.h"
#include "ui/tools/RheToolRules.h"

namespace {

using zvtest::TestKindPage;
using zvtest::ToolSheetFixture;

// A sheet for the tool "Code" opened and switched to one of its shared pages.
class SharedPages : public ToolSheetFixture {
 protected:
  void Open(int pageIndex) {
    page = std::make_unique<TestKindPage>(*code);
    sheet = std::make_unique<RheDlgToolSheet>(36000, code, page.get());
    ASSERT_TRUE(zvtest::ShowSheet(*sheet));
    ASSERT_EQ(sheet->GetPageCount(), 4);
    ASSERT_TRUE(sheet->SetActivePage(pageIndex));
  }
  void TearDown() override {
    sheet.reset();
    page.reset();
    ToolSheetFixture::TearDown();
  }
  RheToolPageMask& Match() { return *sheet->GetMatchPage(); }
  RheToolPageStop& Stop() { return *sheet->GetStopPage(); }
  RheToolRules& Rules() { return *sheet->GetRulesPage(); }

  std::unique_ptr<TestKindPage> page;
  std::unique_ptr<RheDlgToolSheet> sheet;
};

TEST_F(SharedPages, PagesFollowTheKindPageInOrder) {
  Open(0);
  const QStringList captions = {"Data Matrix", "Match", "Stop Cond", "Rules"};
  for (int i = 0; i < captions.size(); ++i) EXPECT_EQ(sheet->Tabs()->tabText(i), captions[i]);
  EXPECT_EQ(sheet->GetPage(1), sheet->GetMatchPage());
  EXPECT_EQ(sheet->GetMatchPage()->Sheet(), sheet.get());
  EXPECT_EQ(sheet->GetRulesPage()->Sheet(), sheet.get());
}

// --- Match page -----------------------------------------------------------------------

struct PreviewCase {
  const char* mask;
  const char* test;
  const char* result;
};

class MaskPreview : public SharedPages, public ::testing::WithParamInterface<PreviewCase> {};

TEST_P(MaskPreview, ResultFollowsMaskAndTestText) {
  const PreviewCase& c = GetParam();
  Open(1);
  Match().MaskEdit()->setText(QString::fromLatin1(c.mask));
  Match().TestEdit()->setText(QString::fromLatin1(c.test));
  EXPECT_EQ(Match().ResultEdit()->text(), QString::fromLatin1(c.result));
  EXPECT_TRUE(Match().ResultEdit()->isReadOnly());
}

INSTANTIATE_TEST_SUITE_P(Cases, MaskPreview,
                         ::testing::Values(PreviewCase{"##-##", "12345", "1245"}, PreviewCase{"A##", "123", "A23"},
                                           PreviewCase{"", "12345", "12345"}, PreviewCase{"###", "12", "12"},
                                           PreviewCase{"#-", "12345", "1"}, PreviewCase{"--##", "abcd", "cd"},
                                           PreviewCase{"##", "", ""}));

struct RulerCase {
  int length;
  const char* ruler;
};

class Ruler : public ::testing::TestWithParam<RulerCase> {};

TEST_P(Ruler, CountsOneToNineWithTheTensDigitAtEveryTenth) {
  EXPECT_EQ(RheToolPageMask::MakeRuler(GetParam().length), QString::fromLatin1(GetParam().ruler));
}

INSTANTIATE_TEST_SUITE_P(Cases, Ruler,
                         ::testing::Values(RulerCase{0, ""}, RulerCase{3, "123"}, RulerCase{9, "123456789"},
                                           RulerCase{10, "1234567891"}, RulerCase{21, "123456789112345678921"}));

TEST(RulerLong, HundredthPositionShowsZero) {
  const QString ruler = RheToolPageMask::MakeRuler(101);
  EXPECT_EQ(ruler.at(99), QChar(u'0'));
  EXPECT_EQ(ruler.at(100), QChar(u'1'));
  EXPECT_EQ(ruler.at(89), QChar(u'9'));
}

TEST_F(SharedPages, TestTextIsTheLastReadOrARulerAsLongAsTheMask) {
  code->matchSettings->mask = QStringLiteral("##-####-####");
  Open(1);
  EXPECT_EQ(Match().TestEdit()->text(), QStringLiteral("123456789112"));
  EXPECT_EQ(Match().ResultEdit()->text(), QStringLiteral("1245679112"));
  sheet.reset();
  page.reset();

  CToolResult read;
  read.pass = true;
  read.text = QStringLiteral("0412345678");
  code->lastResult.Assign(read);
  Open(1);
  EXPECT_EQ(Match().TestEdit()->text(), QStringLiteral("0412345678"));
  EXPECT_EQ(Match().ResultEdit()->text(), QStringLiteral("04234578"));
}

// A read is its code's bytes made wide; the page shows it as the loaded data file's
// characters, as the mask it is tried with is shown: a read's byte 0x80 and a mask's euro
// sign show alike in the test text and the result, whether the read was the tool's last
// one or posted while the page is open.
TEST_F(SharedPages, AReadsBytesShowAsTheDataFilesCharactersBesideTheMask) {
  zvtest::LoadedRecordPage loaded(1252);
  code->matchSettings->mask = QStringLiteral("\u20ac-###");
  CToolResult read;
  read.pass = true;
  read.text = QString::fromLatin1("\x80" "X12\x9c");
  code->lastResult.Assign(read);
  Open(1);
  EXPECT_EQ(Match().TestEdit()->text(), QStringLiteral("\u20acX12\u0153"));
  EXPECT_EQ(Match().ResultEdit()->text(), QStringLiteral("\u20ac12\u0153"));
  code->matchSettings->PostReadToMatchPage(QString::fromLatin1("AB\x96" "7"));
  ASSERT_TRUE(zvtest::WaitUntil([&] { return Match().TestEdit()->text() == QStringLiteral("AB\u20137"); }))
      << Match().TestEdit()->text().toStdString();
  EXPECT_EQ(Match().ResultEdit()->text(), QStringLiteral("\u20ac\u20137"));
}

TEST_F(SharedPages, FixedLengthCaptionCountsEveryMaskCharacter) {
  code->fixedLength = false;
  Open(1);
  QCheckBox* box = Match().FixedLengthBox();
  EXPECT_TRUE(box->isEnabled());
  EXPECT_EQ(box->text(), QStringLiteral("Fixed length"));
  box->click();
  EXPECT_EQ(sheet->GetFixedLength(), 1);
  Match().MaskEdit()->setText(QStringLiteral("###-###"));
  EXPECT_EQ(box->text(), QStringLiteral("Fixed length: 7 (derived from mask)"));
  EXPECT_EQ(sheet->GetFixedLengthCaption(), box->text());
  EXPECT_EQ(box->accessibleName(), box->text());
  box->click();
  EXPECT_EQ(sheet->GetFixedLength(), 0);
  EXPECT_EQ(box->text(), QStringLiteral("Fixed length"));
  // Unchecked, a new mask leaves the caption alone.
  Match().MaskEdit()->setText(QStringLiteral("##"));
  EXPECT_EQ(box->text(), QStringLiteral("Fixed length"));
}

TEST_F(SharedPages, FixedLengthToolOpensWithItsLengthInTheCaption) {
  code->fixedLength = true;
  code->matchSettings->mask = QStringLiteral("#####");
  Open(1);
  EXPECT_TRUE(Match().FixedLengthBox()->isChecked());
  EXPECT_EQ(Match().FixedLengthBox()->text(), QStringLiteral("Fixed length: 5 (derived from mask)"));
}

TEST_F(SharedPages, FixedLengthWithABlankMaskIsRefused) {
  code->fixedLength = false;
  code->matchSettings->mask = QStringLiteral("###");
  Open(1);
  Match().FixedLengthBox()->click();
  Match().MaskEdit()->clear();
  sheet->ApplyButton()->click();
  ASSERT_EQ(boxes.Count(), 1);
  EXPECT_EQ(boxes.Texts().front(),
            QStringLiteral("Invalid mask.\n\nMask cannot be blank when \"Fixed length\" is checked."));
  EXPECT_TRUE(boxes.Shown_().front().flags & ZV_MB_ICONWARNING);
  EXPECT_EQ(QApplication::focusWidget(), Match().MaskEdit());
  EXPECT_EQ(sheet->GetActivePage(), &Match());
  EXPECT_EQ(page->applies, 0);
  EXPECT_FALSE(code->fixedLength);
  // Leaving the page is refused the same way.
  EXPECT_FALSE(sheet->SetActivePage(2));
  EXPECT_EQ(boxes.Count(), 2);
}

TEST_F(SharedPages, MustMatchListsTheOtherToolsAndSavesTheChoice) {
  // "Other2" is listed before "Other" and begins with it: the exact name is selected.
  otherTool.reset();
  auto other2 = std::make_unique<CDataMatrixTool>(2, QStringLiteral("Other2"), app.GetSettings());
  otherTool = std::make_unique<CDataMatrixTool>(3, QStringLiteral("Other"), app.GetSettings());
  code->matchSettings->matchToolName = QStringLiteral("Other");
  Open(1);
  QComboBox* combo = Match().MustMatchCombo();
  ASSERT_EQ(combo->count(), 3);
  EXPECT_EQ(combo->itemText(0), QStringLiteral("None"));
  EXPECT_EQ(combo->currentText(), QStringLiteral("Other"));
  EXPECT_TRUE(combo->isEnabled());
  combo->setCurrentIndex(combo->findText(QStringLiteral("Other2")));
  sheet->ApplyButton()->click();
  EXPECT_EQ(code->matchSettings->matchToolName, QStringLiteral("Other2"));
  combo->setCurrentIndex(0);
  Match().OnTimer(CBasePropertyPage::kModifiedTimerId);
  sheet->ApplyButton()->click();
  EXPECT_EQ(code->matchSettings->matchToolName, QString());
  EXPECT_EQ(boxes.Count(), 0);
  sheet.reset();
  other2.reset();
}

TEST_F(SharedPages, WithoutOtherToolsTheListShowsNoneAvailableDisabled) {
  otherTool.reset();
  code->matchSettings->matchToolName = QStringLiteral("Gone");
  Open(1);
  QComboBox* combo = Match().MustMatchCombo();
  ASSERT_EQ(combo->count(), 1);
  EXPECT_EQ(combo->currentText(), QStringLiteral("None available"));
  EXPECT_FALSE(combo->isEnabled());
  sheet->OkButton()->click();
  EXPECT_EQ(code->matchSettings->matchToolName, QString());
}

TEST_F(SharedPages, MasterNoteShowsOnlyForTheMasterTool) {
  master.masterToolName = QStringLiteral("Other");
  Open(1);
  EXPECT_TRUE(Match().MasterNote()->isHidden());
  sheet.reset();
  page.reset();
  master.masterToolName = QStringLiteral("Code");
  Open(1);
  EXPECT_FALSE(Match().MasterNote()->isHidden());
  EXPECT_EQ(Match().MasterNote()->text(), QStringLiteral("Master Tool: Use Data-File Options to set Key Field Mask."));
}

TEST_F(SharedPages, ReadsPostedWhileTheMatchPageIsOpenReplaceTheTestText) {
  code->matchSettings->mask = QStringLiteral("##-##");
  Open(0);
  // A page never shown takes no reads.
  EXPECT_EQ(code->matchSettings->matchPage.data(), nullptr);
  ASSERT_TRUE(sheet->SetActivePage(1));
  EXPECT_EQ(code->matchSettings->matchPage.data(), static_cast<QObject*>(sheet->GetMatchPage()));
  code->matchSettings->PostReadToMatchPage(QStringLiteral("98765"));
  code->matchSettings->PostReadToMatchPage(QStringLiteral("54321"));
  ASSERT_TRUE(zvtest::WaitUntil([&] { return Match().TestEdit()->text() == QStringLiteral("54321"); }));
  EXPECT_EQ(Match().ResultEdit()->text(), QStringLiteral("5421"));
  // The page goes with the sheet: later reads go nowhere.
  const int live = CPostedMsg::LiveCount();
  code->matchSettings->PostReadToMatchPage(QStringLiteral("11111"));
  sheet.reset();
  EXPECT_EQ(code->matchSettings->matchPage.data(), nullptr);
  zvtest::ProcessEvents();
  EXPECT_EQ(CPostedMsg::LiveCount(), live);
  code->matchSettings->PostReadToMatchPage(QStringLiteral("22222"));
  EXPECT_EQ(CPostedMsg::LiveCount(), live);
}

TEST_F(SharedPages, MatchEditsStayInTheToolAfterCancel) {
  code->matchSettings->mask = QStringLiteral("###");
  Open(1);
  Match().MaskEdit()->setText(QStringLiteral("##-##"));
  ASSERT_TRUE(sheet->SetActivePage(2));
  sheet->CancelButton()->click();
  EXPECT_EQ(sheet->result(), QDialog::Rejected);
  EXPECT_EQ(code->matchSettings->mask, QStringLiteral("##-##"));
  EXPECT_EQ(page->applies, 0);
}

TEST_F(SharedPages, MatchPageComesBackWithTheSavedValues) {
  Open(1);
  Match().MaskEdit()->setText(QStringLiteral("#-#"));
  ASSERT_TRUE(sheet->SetActivePage(3));
  // Something else changed the settings meanwhile: the page shows them when shown again.
  code->matchSettings->mask = QStringLiteral("####");
  ASSERT_TRUE(sheet->SetActivePage(1));
  EXPECT_EQ(Match().MaskEdit()->text(), QStringLiteral("####"));
}

TEST_F(SharedPages, MatchAndStopPagesKeepApplyAvailable) {
  for (int index : {1, 2}) {
    Open(index);
    CBasePropertyPage* shown = sheet->GetActivePage();
    sheet->ApplyButton()->click();
    EXPECT_TRUE(shown->IsModifiedLaterPending()) << index;
    shown->OnTimer(CBasePropertyPage::kModifiedTimerId);
    EXPECT_TRUE(sheet->ApplyButton()->isEnabled()) << index;
    sheet.reset();
    page.reset();
  }
}

// Assistive technology toggles boxes and radio buttons without a click: the pages follow
// a toggle as they follow a click.
TEST_F(SharedPages, TogglesWithoutAClickAreFollowed) {
  code->fixedLength = false;
  code->matchSettings->mask = QStringLiteral("####");
  code->matchSettings->forceSequential = 0;
  code->matchSettings->ruleIndex = 0;
  Open(1);
  Match().FixedLengthBox()->toggle();
  EXPECT_EQ(sheet->GetFixedLength(), 1);
  EXPECT_EQ(Match().FixedLengthBox()->text(), QStringLiteral("Fixed length: 4 (derived from mask)"));
  ASSERT_TRUE(sheet->SetActivePage(2));
  Stop().SequentialBox()->toggle();
  EXPECT_TRUE(Stop().IncrementEdit()->isEnabled());
  ASSERT_TRUE(sheet->SetActivePage(3));
  Rules().RuleRadio(3)->toggle();
  EXPECT_TRUE(Rules().ValueEdit(3)->isEnabled());
  EXPECT_TRUE(Rules().RuleMaskEdit()->isEnabled());
}

// --- Stop Cond page ---------------------------------------------------------------------

TEST_F(SharedPages, SequenceControlsFollowEnforceSequentialOrder) {
  code->matchSettings->forceSequential = 0;
  Open(2);
  RheToolPageStop& stop = Stop();
  const std::vector<QWidget*> sequence = {stop.IncrementEdit(), stop.AllowEmptyBox(), stop.DivertMultiFeedsBox(),
                                          stop.MaxMultiFeedsEdit()};
  for (QWidget* w : sequence) EXPECT_FALSE(w->isEnabled());
  EXPECT_TRUE(stop.MisreadStopEdit()->isEnabled());
  stop.SequentialBox()->click();
  for (QWidget* w : sequence) EXPECT_TRUE(w->isEnabled());
  stop.SequentialBox()->click();
  for (QWidget* w : sequence) EXPECT_FALSE(w->isEnabled());
}

struct MismatchCase {
  const char* matchTool;
  int rule;
  bool enabled;
};

class MismatchBox : public SharedPages, public ::testing::WithParamInterface<MismatchCase> {};

TEST_P(MismatchBox, EnabledOnlyWithAMatchToolOrARule) {
  code->matchSettings->matchToolName = QString::fromLatin1(GetParam().matchTool);
  code->matchSettings->ruleIndex = GetParam().rule;
  code->matchSettings->ruleValue = QStringLiteral("7");
  Open(2);
  EXPECT_EQ(Stop().MismatchStopBox()->isEnabled(), GetParam().enabled);
}

INSTANTIATE_TEST_SUITE_P(Cases, MismatchBox,
                         ::testing::Values(MismatchCase{"", 0, false}, MismatchCase{"Other", 0, true},
                                           MismatchCase{"", 1, true}, MismatchCase{"", 4, true}));

TEST_F(SharedPages, MismatchBoxFollowsARuleChosenOnTheRulesPage) {
  Open(2);
  EXPECT_FALSE(Stop().MismatchStopBox()->isEnabled());
  ASSERT_TRUE(sheet->SetActivePage(3));
  Rules().RuleRadio(2)->click();
  Rules().ValueEdit(2)->setText(QStringLiteral("X"));
  ASSERT_TRUE(sheet->SetActivePage(2));
  EXPECT_TRUE(Stop().MismatchStopBox()->isEnabled());
}

TEST_F(SharedPages, StopValuesGoStraightIntoTheTool) {
  Open(2);
  RheToolPageStop& stop = Stop();
  if (!stop.SequentialBox()->isChecked()) stop.SequentialBox()->click();
  stop.IncrementEdit()->setText(QStringLiteral("-2"));
  if (!stop.AllowEmptyBox()->isChecked()) stop.AllowEmptyBox()->click();
  if (!stop.DivertMultiFeedsBox()->isChecked()) stop.DivertMultiFeedsBox()->click();
  stop.MaxMultiFeedsEdit()->setText(QStringLiteral(" 4 "));
  stop.MisreadStopEdit()->setText(QStringLiteral("0"));
  sheet->ApplyButton()->click();
  EXPECT_EQ(boxes.Count(), 0);
  const CToolMatchSettings& m = *code->matchSettings;
  EXPECT_EQ(m.forceSequential, 1);
  EXPECT_EQ(m.sequentialAdder, -2);
  EXPECT_EQ(m.allowEmptySlots, 1);
  EXPECT_EQ(m.divertMultiFeeds, 1);
  EXPECT_EQ(m.maxMultiFeeds, 4);
  EXPECT_EQ(m.misreadStopCount, 0);
}

TEST_F(SharedPages, StopNumberThatIsNoIntegerIsRefused) {
  code->matchSettings->misreadStopCount = 3;
  Open(2);
  Stop().MisreadStopEdit()->setText(QStringLiteral("3x"));
  EXPECT_FALSE(sheet->SetActivePage(3));
  ASSERT_EQ(boxes.Count(), 1);
  EXPECT_EQ(boxes.Texts().front(), QStringLiteral("Please enter an integer."));
  EXPECT_EQ(QApplication::focusWidget(), Stop().MisreadStopEdit());
  EXPECT_EQ(code->matchSettings->misreadStopCount, 3);
}

TEST_F(SharedPages, StopNumbersOutsideTheirRangeAreRefusedAndReachNoTool) {
  struct Case {
    const char* field;  // "increment", "multi", "misread"
    const char* typed;
    const char* message;
  };
  const Case cases[] = {
      {"multi", "0", "Please enter an integer between 1 and 1000."},
      {"multi", "-3", "Please enter an integer between 1 and 1000."},
      {"multi", "1001", "Please enter an integer between 1 and 1000."},
      {"misread", "-1", "Please enter an integer between 0 and 100000."},
      {"increment", "100001", "Please enter an integer between -100000 and 100000."},
      {"increment", "-100001", "Please enter an integer between -100000 and 100000."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.field) + " " + c.typed);
    CToolMatchSettings& m = *code->matchSettings;
    m.forceSequential = 1;
    m.divertMultiFeeds = 1;
    m.sequentialAdder = 1;
    m.maxMultiFeeds = 3;
    m.misreadStopCount = 5;
    Open(2);
    QLineEdit* edit = std::string(c.field) == "multi"       ? Stop().MaxMultiFeedsEdit()
                      : std::string(c.field) == "misread"   ? Stop().MisreadStopEdit()
                                                            : Stop().IncrementEdit();
    // The other numbers change too: none of them may reach the tool while one is refused.
    if (edit != Stop().IncrementEdit()) Stop().IncrementEdit()->setText(QStringLiteral("2"));
    if (edit != Stop().MaxMultiFeedsEdit()) Stop().MaxMultiFeedsEdit()->setText(QStringLiteral("4"));
    edit->setText(QString::fromLatin1(c.typed));
    const int before = boxes.Count();
    EXPECT_FALSE(sheet->SetActivePage(3));
    ASSERT_EQ(boxes.Count(), before + 1);
    EXPECT_EQ(boxes.Texts().back(), QString::fromLatin1(c.message));
    EXPECT_EQ(QApplication::focusWidget(), edit);
    EXPECT_EQ(m.sequentialAdder, 1);
    EXPECT_EQ(m.maxMultiFeeds, 3);
    EXPECT_EQ(m.misreadStopCount, 5);
    sheet.reset();
    page.reset();
  }
}

TEST_F(SharedPages, GreyedSequenceNumbersAreNotRangeChecked) {
  code->matchSettings->forceSequential = 0;
  Open(2);
  Stop().MaxMultiFeedsEdit()->setText(QStringLiteral("0"));
  EXPECT_TRUE(sheet->SetActivePage(3));
  EXPECT_EQ(boxes.Count(), 0);
  // Once the sequence check is on the same number is refused.
  ASSERT_TRUE(sheet->SetActivePage(2));
  Stop().SequentialBox()->click();
  EXPECT_FALSE(sheet->SetActivePage(3));
  ASSERT_EQ(boxes.Count(), 1);
  EXPECT_EQ(boxes.Texts().back(), QStringLiteral("Please enter an integer between 1 and 1000."));
  EXPECT_EQ(code->matchSettings->forceSequential, 0);
}

// --- Rules page ---------------------------------------------------------------------------

struct RuleCase {
  int rule;
  const char* typed;
  const char* message;  // empty: accepted
  const char* stored;
  int fieldNumber;
};

class RuleValue : public SharedPages, public ::testing::WithParamInterface<RuleCase> {};

TEST_P(RuleValue, CheckedWhenSaved) {
  const RuleCase& c = GetParam();
  Open(3);
  Rules().RuleRadio(c.rule)->click();
  if (QLineEdit* edit = Rules().ValueEdit(c.rule)) edit->setText(QString::fromLatin1(c.typed));
  sheet->ApplyButton()->click();
  const CToolMatchSettings& m = *code->matchSettings;
  EXPECT_EQ(m.ruleIndex, c.rule);
  if (*c.message == 0) {
    EXPECT_EQ(boxes.Count(), 0) << boxes.Texts().join("|").toStdString();
    if (c.rule != 0) {
      EXPECT_EQ(m.ruleValue, QString::fromLatin1(c.stored));
    }
    if (c.rule == 4) {
      EXPECT_EQ(ZvToolWords::RuleFieldNumber(*code->matchSettings), c.fieldNumber);
    }
  } else {
    ASSERT_EQ(boxes.Count(), 1);
    EXPECT_EQ(boxes.Texts().front(), QString::fromLatin1(c.message));
    EXPECT_EQ(QApplication::focusWidget(), Rules().ValueEdit(c.rule));
    EXPECT_EQ(sheet->GetActivePage(), &Rules());
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RuleValue,
    ::testing::Values(RuleCase{4, "0", "The field number to match must be greater than zero", "", 0},
                      RuleCase{4, "-3", "The field number to match must be greater than zero", "", 0},
                      RuleCase{4, "abc", "The field number to match must be greater than zero", "", 0},
                      RuleCase{4, "12abc", "The field number to match must be greater than zero", "", 0},
                      RuleCase{4, " 12 ", "", "12", 12}, RuleCase{4, "3", "", "3", 3},
                      RuleCase{1, "   ", "Tool rules require a value to be entered", "", 0},
                      RuleCase{2, "", "Tool rules require a value to be entered", "", 0},
                      RuleCase{3, "\t", "Tool rules require a value to be entered", "", 0},
                      RuleCase{4, " ", "Tool rules require a value to be entered", "", 0},
                      RuleCase{1, " AB 1 ", "", "AB 1", 0}, RuleCase{3, "X", "", "X", 0},
                      RuleCase{0, "", "", "", 0}));

TEST_F(SharedPages, OnlyTheChosenRulesValueAndTheMaskAreEnabled) {
  code->matchSettings->ruleIndex = 0;
  Open(3);
  for (int chosen = 0; chosen < RheToolRules::kRuleCount; ++chosen) {
    Rules().RuleRadio(chosen)->click();
    EXPECT_EQ(Rules().RuleMaskEdit()->isEnabled(), chosen != 0) << chosen;
    for (int r = 1; r <= 4; ++r) EXPECT_EQ(Rules().ValueEdit(r)->isEnabled(), r == chosen) << chosen << r;
  }
}

TEST_F(SharedPages, RulesPageOpensWithTheToolsRule) {
  CToolMatchSettings& m = *code->matchSettings;
  m.ruleIndex = 2;
  m.ruleValue = QStringLiteral("ABC");
  m.ruleMask = QStringLiteral("##--");
  m.misreadsPass = 1;
  Open(3);
  EXPECT_TRUE(Rules().RuleRadio(2)->isChecked());
  EXPECT_EQ(Rules().ValueEdit(2)->text(), QStringLiteral("ABC"));
  EXPECT_EQ(Rules().ValueEdit(1)->text(), QString());
  EXPECT_TRUE(Rules().ValueEdit(2)->isEnabled());
  EXPECT_FALSE(Rules().ValueEdit(1)->isEnabled());
  EXPECT_EQ(Rules().RuleMaskEdit()->text(), QStringLiteral("##--"));
  EXPECT_TRUE(Rules().MisreadsPassBox()->isChecked());
  Rules().MisreadsPassBox()->click();
  Rules().RuleMaskEdit()->setText(QStringLiteral("#"));
  sheet->OkButton()->click();
  EXPECT_EQ(m.misreadsPass, 0);
  EXPECT_EQ(m.ruleMask, QStringLiteral("#"));
}

TEST_F(SharedPages, UnknownRuleIndexShowsNone) {
  code->matchSettings->ruleIndex = 9;
  Open(3);
  EXPECT_TRUE(Rules().RuleRadio(0)->isChecked());
  sheet->ApplyButton()->click();
  EXPECT_EQ(code->matchSettings->ruleIndex, 0);
}

}  // namespace
