// Match settings: the list of all tools, sequence checks, the tool-name combo box,
// references between tools, unique names and the master tool.
#include <gtest/gtest.h>

#include <QStringList>
#include <memory>

#include "core/CameraToolDefaults.h"
#include "core/IniFile.h"
#include "inspection/MasterToolProperties.h"
#include "inspection/ToolMatchSettings.h"
#include "support/TestSupport.h"

namespace {

std::unique_ptr<CToolMatchSettings> Tool(const QString& name, const QString& matches = QString()) {
  auto t = std::make_unique<CToolMatchSettings>(CLoadedToolTag{});
  t->name = name;
  t->matchToolName = matches;
  return t;
}

class RecordingCombo : public IToolNameCombo {
 public:
  void ResetContent() override { items.clear(); }
  void AddString(const QString& text) override { items << text; }
  void SetCurSel(int index) override { selected = index; }
  int FindString(const QString& text) const override {
    for (int i = 0; i < items.size(); ++i)
      if (items[i].startsWith(text, Qt::CaseInsensitive)) return i;
    return -1;
  }
  void EnableWindow(bool on) override { enabled = on; }
  QStringList items;
  int selected = -1;
  bool enabled = true;
};

class RecordingRegistry : public IToolErrorRegistryHook {
 public:
  std::vector<CToolMatchSettings*> ListTools() override { return tools; }
  void Refresh() override { ++refreshes; }
  std::vector<CToolMatchSettings*> tools;
  int refreshes = 0;
};

}  // namespace

TEST(ToolMatchSettings, NewAndLoadedToolsRegisterWorkingCopiesDoNot) {
  ASSERT_TRUE(CToolMatchSettings::AllTools().empty());
  CToolCommonDefaults defaults(ZvToolKind::DataMatrix);
  defaults.Mask = QStringLiteral("###");
  defaults.MaxMultiFeeds = 5;
  defaults.MismatchStops = 0;
  {
    CToolMatchSettings fresh(defaults);
    CToolMatchSettings loaded{CLoadedToolTag{}};
    CToolMatchSettings copy;
    EXPECT_EQ(CToolMatchSettings::AllTools(), (std::vector<CToolMatchSettings*>{&fresh, &loaded}));
    EXPECT_EQ(fresh.mask, QStringLiteral("###"));
    EXPECT_EQ(fresh.maxMultiFeeds, 5);
    EXPECT_EQ(fresh.mismatchStops, 0);
    EXPECT_EQ(loaded.maxMultiFeeds, 3);
    EXPECT_EQ(loaded.mismatchStops, 1);
    EXPECT_EQ(loaded.slot, -1);
    EXPECT_EQ(loaded.errorNumber, -1);
    EXPECT_NE(fresh.sequenceChecker, nullptr);
    EXPECT_EQ(copy.sequenceChecker, nullptr);
    EXPECT_FALSE(copy.IsRegistered());
  }
  EXPECT_TRUE(CToolMatchSettings::AllTools().empty());
}

TEST(ToolMatchSettings, AssignAndCompareLeaveTheRuleMaskOut) {
  auto a = Tool("A", "B");
  a->mask = "##-##";
  a->ruleIndex = 2;
  a->ruleValue = "X";
  a->ruleMask = "###";
  a->sequentialAdder = -1;
  a->misreadsPass = 4;
  CToolMatchSettings copy;
  copy.ruleMask = "keep";
  copy.Assign(*a);
  EXPECT_FALSE(copy != *a);
  EXPECT_EQ(copy.ruleMask, QStringLiteral("keep"));
  copy.ruleMask = "other";
  EXPECT_FALSE(copy != *a);
  copy.misreadsPass = 5;
  EXPECT_TRUE(copy != *a);
}

struct SequenceStep {
  int read;
  bool pass;
  bool multiFeed;
  const char* message;
  int expectedAfter;
  int alternativeAfter;
};
struct SequenceCase {
  const char* name;
  int adder;
  int allowEmpty;
  int divert;
  int maxMultiFeeds;
  std::vector<SequenceStep> steps;
};

class SequenceCheckerTable : public ::testing::TestWithParam<SequenceCase> {};

TEST_P(SequenceCheckerTable, Steps) {
  const SequenceCase& c = GetParam();
  auto t = Tool("Seq");
  t->sequentialAdder = c.adder;
  t->allowEmptySlots = c.allowEmpty;
  t->divertMultiFeeds = c.divert;
  t->maxMultiFeeds = c.maxMultiFeeds;
  CSequenceChecker& checker = *t->sequenceChecker;
  int i = 0;
  for (const SequenceStep& s : c.steps) {
    SCOPED_TRACE(i++);
    bool multiFeed = true;
    QString message = "stale";
    EXPECT_EQ(checker.Check(s.read, multiFeed, message), s.pass);
    EXPECT_EQ(multiFeed, s.multiFeed);
    EXPECT_EQ(message, QString::fromLatin1(s.message));
    EXPECT_EQ(checker.expected, s.expectedAfter);
    EXPECT_EQ(checker.alternative, s.alternativeAfter);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SequenceCheckerTable,
    ::testing::Values(
        SequenceCase{"Gap", 1, 0, 0, 3, {{5, true, false, "", 6, 0}, {6, true, false, "", 7, 0}, {8, false, false, "Expected 7, got 8", 9, 0}}},
        SequenceCase{"EmptySlotAllowed",
                     1, 1, 0, 3,
                     {{5, true, false, "", 6, 0}, {0, true, false, "", 7, 6}, {7, true, false, "", 8, 0}}},
        SequenceCase{"EmptySlotAlternative",
                     1, 1, 0, 3,
                     {{5, true, false, "", 6, 0}, {0, true, false, "", 7, 6}, {6, true, false, "", 7, 0}}},
        SequenceCase{"EmptySlotThenWrong",
                     1, 1, 0, 3,
                     {{5, true, false, "", 6, 0}, {0, true, false, "", 7, 6}, {9, false, false, "Expected 7 or 6, got 9", 10, 0}}},
        SequenceCase{"EmptySlotNotAllowed",
                     1, 0, 0, 3,
                     {{5, true, false, "", 6, 0}, {0, true, false, "", 7, 0}, {6, false, false, "Expected 7, got 6", 7, 0}}},
        SequenceCase{"FirstReadEmptySkipsNothing", 1, 1, 0, 3, {{0, true, false, "", 0, 0}, {40, true, false, "", 41, 0}}},
        SequenceCase{"MultiFeedInsideWindow",
                     1, 0, 1, 3,
                     {{9, true, false, "", 10, 0}, {11, false, true, "Multi-Feed: 11 is within 10 to 12", 12, 0}}},
        SequenceCase{"MultiFeedOutsideWindow",
                     1, 0, 1, 3,
                     {{9, true, false, "", 10, 0}, {13, false, false, "Expected 10 to 12, got 13", 14, 0}}},
        SequenceCase{"MultiFeedNegativeAdderSwapsWindow",
                     -1, 0, 1, 3,
                     {{11, true, false, "", 10, 0}, {9, false, true, "Multi-Feed: 9 is within 8 to 10", 8, 0},
                      {8, true, false, "", 7, 0}, {3, false, false, "Expected 5 to 7, got 3", 2, 0}}}),
    [](const ::testing::TestParamInfo<SequenceCase>& info) { return std::string(info.param.name); });

TEST(ToolMatchSettings, RestartingTheCheckerAcceptsAnyNumber) {
  auto t = Tool("Seq");
  t->sequentialAdder = 1;
  bool mf = false;
  QString msg;
  t->sequenceChecker->Check(5, mf, msg);
  t->sequenceChecker->firstRead = true;
  EXPECT_TRUE(t->sequenceChecker->Check(100, mf, msg));
  EXPECT_EQ(t->sequenceChecker->expected, 101);
}

TEST(ToolMatchSettings, NameUsedByOtherIsExactAndExcludesItself) {
  auto a = Tool("Code");
  auto b = Tool("Other");
  EXPECT_TRUE(b->IsNameUsedByOther("Code"));
  EXPECT_FALSE(b->IsNameUsedByOther("code"));
  EXPECT_FALSE(a->IsNameUsedByOther("Code"));
}

TEST(ToolMatchSettings, ComboListsOtherToolsAndSelectsByPrefix) {
  auto a = Tool("Alpha");
  auto b = Tool("Beta");
  auto c = Tool("Gamma");
  RecordingCombo combo;
  EXPECT_EQ(CToolMatchSettings::FillToolNameCombo(combo, b.get(), true, "gam"), 2);
  EXPECT_EQ(combo.items, (QStringList{"None", "Alpha", "Gamma"}));
  EXPECT_EQ(combo.selected, 2);
  EXPECT_TRUE(combo.enabled);

  RecordingCombo plain;
  EXPECT_EQ(CToolMatchSettings::FillToolNameCombo(plain, nullptr, false, "Zeta"), 3);
  EXPECT_EQ(plain.items, (QStringList{"Alpha", "Beta", "Gamma"}));
  EXPECT_EQ(plain.selected, 0);
}

TEST(ToolMatchSettings, ComboWithNoOtherToolIsDisabled) {
  auto only = Tool("Only");
  RecordingCombo combo;
  EXPECT_EQ(CToolMatchSettings::FillToolNameCombo(combo, only.get(), true, "Only"), 0);
  EXPECT_EQ(combo.items, QStringList{"None available"});
  EXPECT_EQ(combo.selected, 0);
  EXPECT_FALSE(combo.enabled);
}

TEST(ToolMatchSettings, ReferencingToolsAreQuotedAndCommaSeparated) {
  auto b = Tool("B");
  auto a = Tool("A", "B");
  auto c = Tool("C", "B");
  auto d = Tool("D", "A");
  QString text;
  EXPECT_TRUE(b->ListReferencingTools(text));
  EXPECT_EQ(text, QStringLiteral("\"A\",\"C\""));
  EXPECT_FALSE(c->ListReferencingTools(text));
  EXPECT_TRUE(text.isEmpty());
}

TEST(ToolMatchSettings, DeletingAToolClearsReferencesToItWithOneMessageEach) {
  zvtest::ScriptedMessageBox boxes;
  auto a = Tool("A", "B");
  auto b = Tool("B", "C");
  auto c = Tool("C");
  b->ClearReferencesToThis();
  EXPECT_TRUE(a->matchToolName.isEmpty());
  EXPECT_EQ(b->matchToolName, QStringLiteral("C"));
  ASSERT_EQ(boxes.Count(), 1);
  EXPECT_EQ(boxes.Texts().front(),
            QStringLiteral("Tool \"A\" is configured to match tool \"B\".  The reference has been deleted from tool \"A\"."));
  EXPECT_EQ(boxes.Shown_().front().flags & 0xF0u, unsigned(ZV_MB_ICONWARNING));
}

TEST(ToolMatchSettings, ClearingReferencesWalksTheRegistryListAndRefreshesIt) {
  zvtest::ScriptedMessageBox boxes;
  auto a = Tool("A", "B");
  auto b = Tool("B");
  auto outside = Tool("X", "B");  // not in the registry's job list
  RecordingRegistry registry;
  registry.tools = {a.get(), b.get()};
  SetToolErrorRegistryHook(&registry);
  b->ClearReferencesToThis();
  SetToolErrorRegistryHook(nullptr);
  EXPECT_TRUE(a->matchToolName.isEmpty());
  EXPECT_EQ(outside->matchToolName, QStringLiteral("B"));
  EXPECT_EQ(registry.refreshes, 1);
  EXPECT_EQ(boxes.Count(), 1);
}

struct UniqueNameCase {
  const char* base;
  std::vector<QString> names;
  const char* expected;
};

TEST(ToolMatchSettings, UniqueNamesTable) {
  const UniqueNameCase cases[] = {
      {"OCR", {"OCR1", "OCR2"}, "OCR3"},
      {"OCR", {"ocr1"}, "OCR1"},
      {"OCR", {}, "OCR1"},
      {"DM", {"DM2", "DM1", "DM4"}, "DM3"},
      {"DM", {"DM", "OCR1"}, "DM1"},
  };
  for (const auto& c : cases) EXPECT_EQ(MakeUniqueToolName(c.base, c.names), QString::fromLatin1(c.expected)) << c.base;
}

TEST(ToolMatchSettings, UniqueNameOverRegisteredTools) {
  auto a = Tool("Blob1");
  auto b = Tool("Blob2");
  EXPECT_EQ(MakeUniqueToolName("Blob"), QStringLiteral("Blob3"));
}

TEST(MasterToolProperties, DefaultsAndSettingsDefaults) {
  CMasterToolProperties plain;
  EXPECT_EQ(plain.keyFieldNum, 1);
  EXPECT_EQ(plain.masterTool, nullptr);
  CMasterToolDefaults d;
  d.KeyFieldNum = 4;
  d.KeyFieldMask = "##";
  d.StopOnDups = true;
  CMasterToolProperties fromSettings(d);
  EXPECT_EQ(fromSettings.keyFieldNum, 4);
  EXPECT_EQ(fromSettings.keyFieldMask, QStringLiteral("##"));
  EXPECT_EQ(fromSettings.checkDups, 0);
  EXPECT_EQ(fromSettings.stopOnDups, 1);
  EXPECT_TRUE(fromSettings.masterToolName.isEmpty());
}

TEST(MasterToolProperties, ResolvesByNameOrFallsBackToTheFirstTool) {
  CMasterToolProperties m;
  m.masterToolName = "Any";
  m.ResolveMasterTool();
  EXPECT_EQ(m.masterTool, nullptr);
  EXPECT_EQ(m.masterToolName, QStringLiteral("Any"));

  auto first = Tool("First");
  auto second = Tool("Second");
  m.masterToolName = "Second";
  m.ResolveMasterTool();
  EXPECT_EQ(m.masterTool, second.get());

  m.masterToolName = "second";  // names compare exactly
  m.ResolveMasterTool();
  EXPECT_EQ(m.masterTool, first.get());
  EXPECT_EQ(m.masterToolName, QStringLiteral("First"));
}

TEST(MasterToolProperties, SaveAndLoadRoundTripInKeyOrder) {
  zvtest::TempProgramFolder folder;
  auto key = Tool("Key");
  CMasterToolProperties m;
  m.masterToolName = "Key";
  m.keyFieldNum = 3;
  m.keyFieldMask = "#-#";
  m.checkDups = 1;
  m.stopOnInvalidRecord = 1;
  CIniFile ini(folder.File("job.cjb"));
  m.Save(ini, "MasterTool");
  QStringList keys;
  for (const auto& e : ini.FindSection("MasterTool")->m_entries) keys << e->m_key + "=" + e->m_value;
  EXPECT_EQ(keys, (QStringList{"KeyFieldNum=3", "KeyFieldMask=#-#", "CheckDups=1", "StopOnDups=0",
                               "StopOnInvalidRecord=1", "MasterToolName=Key"}));
  CMasterToolProperties loaded;
  loaded.Load(ini, "MasterTool");
  EXPECT_EQ(loaded.keyFieldNum, 3);
  EXPECT_EQ(loaded.keyFieldMask, QStringLiteral("#-#"));
  EXPECT_EQ(loaded.checkDups, 1);
  EXPECT_EQ(loaded.stopOnDups, 0);
  EXPECT_EQ(loaded.stopOnInvalidRecord, 1);
  EXPECT_EQ(loaded.masterTool, key.get());

  CMasterToolProperties missing;
  missing.keyFieldNum = 7;
  missing.Load(ini, "NoSuchSection");
  EXPECT_EQ(missing.keyFieldNum, 7);
  EXPECT_EQ(missing.masterTool, key.get());  // falls back to the only tool
}
