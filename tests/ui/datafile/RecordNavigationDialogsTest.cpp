// Go To Record, Lookup Key and Search File on a loaded file: what each refuses, the
// histories, and the search's direction, range and letter case.
#include <gtest/gtest.h>
#include "support/Patience.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QTest>

#include "DataFileUiSupport.h"
#include "ui/datafile/RecordNavigationDialogs.h"

namespace {

struct Fixture {
  Fixture() : pane(host) {
    EXPECT_TRUE(host.Load(zvtest::Records(60) + "K61,Caf\xE9 Corner,Bonn\r\n"));
    pane.Refresh();
  }
  zvtest::ScriptedMessageBox boxes;
  zvtest::PaneHost host;
  CDataFilePane pane;
};

TEST(RecordNavigation, GoToRecordRefusesNumbersOutsideTheFile) {
  Fixture f;
  RheDlgGoToRecord dialog(f.host.front, f.pane);
  EXPECT_EQ(dialog.GetEdit()->text(), "1");
  struct Case {
    const char* text;
    const char* message;  // null: selected
    int selected;
  };
  for (const Case& c : {Case{"0", "Invalid record number.", 9}, Case{"62", "Invalid record number.", 9},
                        Case{"-3", "Invalid record number.", 9}, Case{"x", "Please enter an integer.", 9},
                        Case{"61", nullptr, 60}, Case{"12", nullptr, 11}}) {
    SCOPED_TRACE(c.text);
    f.pane.GoToRecord(9);
    const int before = f.boxes.Count();
    dialog.GetEdit()->setText(c.text);
    dialog.OnGoTo();
    EXPECT_EQ(f.pane.GetSelectedRecord(), c.selected);
    if (c.message) {
      ASSERT_EQ(f.boxes.Count(), before + 1);
      EXPECT_EQ(f.boxes.Texts().last(), c.message);
    } else {
      EXPECT_EQ(f.boxes.Count(), before);
    }
  }
}

TEST(RecordNavigation, LookupKeyFindsExactKeysAndKeepsItsHistory) {
  Fixture f;
  RheDlgLookupKey::History().clear();
  {
    RheDlgLookupKey dialog(f.host.front, f.pane);
    EXPECT_EQ(dialog.GetKeyFieldText()->text(), "1");
    for (const char* key : {"K7", "K30", "K7"}) {
      dialog.GetCombo()->setEditText(key);
      dialog.OnFind();
    }
    EXPECT_EQ(f.pane.GetSelectedRecord(), 6);
    EXPECT_EQ(dialog.GetLastRecord(), 6);
    dialog.GetCombo()->setEditText("k30");  // keys are exact
    dialog.OnFind();
    EXPECT_EQ(f.boxes.Texts(), QStringList{"Match not found for key = \"k30\""});
    EXPECT_EQ(f.pane.GetSelectedRecord(), 6);
    dialog.GetCombo()->setEditText("");
    dialog.OnFind();  // an empty key does nothing
    EXPECT_EQ(f.boxes.Count(), 1);
    dialog.reject();
  }
  // The next dialog starts with the keys typed, most recent first, each once.
  EXPECT_EQ(RheDlgLookupKey::History(), (QStringList{"k30", "K7", "K30"}));
}

TEST(RecordNavigation, SearchStartsWhereTheRangeAndDirectionSay) {
  struct Case {
    int selected, count;
    bool wholeFile, up;
    int first;
  };
  for (const Case& c : {Case{-1, 10, false, false, 0}, Case{4, 10, false, false, 5}, Case{9, 10, false, false, -1},
                        Case{4, 10, true, false, 0}, Case{4, 10, false, true, 3}, Case{0, 10, false, true, -1},
                        Case{-1, 10, false, true, 9}, Case{4, 10, true, true, 9}, Case{0, 0, false, false, -1}}) {
    EXPECT_EQ(RheDlgSearchFile::FirstRecord(c.selected, c.count, c.wholeFile, c.up), c.first)
        << c.selected << " " << c.count << " " << c.wholeFile << " " << c.up;
  }
}

TEST(RecordNavigation, SearchFileFindsTextInAnyFieldUpAndDown) {
  Fixture f;
  RheDlgSearchFile::History().clear();
  RheDlgSearchFile dialog(f.host.front, f.pane);
  dialog.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog, zvtest::kPatientMs));
  const auto find = [&](const QString& text, bool matchCase, bool up, bool whole) {
    SCOPED_TRACE(text.toStdString());
    dialog.GetCombo()->setEditText(text);
    dialog.GetMatchCase()->setChecked(matchCase);
    (up ? dialog.GetUp() : dialog.GetDown())->setChecked(true);
    (whole ? dialog.GetWholeFile() : dialog.GetFromCursor())->setChecked(true);
    dialog.OnFind();
  };
  f.pane.GoToRecord(0);
  find("name 4", false, false, false);  // the next record from the cursor on
  EXPECT_EQ(f.pane.GetSelectedRecord(), 3);
  find("name 4", false, false, false);
  EXPECT_EQ(f.pane.GetSelectedRecord(), 39);
  find("name 4", false, true, false);  // back up
  EXPECT_EQ(f.pane.GetSelectedRecord(), 3);
  find("Name 5", false, true, true);  // upwards over the whole file: the last one ("Name 59")
  EXPECT_EQ(f.pane.GetSelectedRecord(), 58);
  const QString cafe = QStringLiteral("CAF") + QChar(0xC9);
  find(cafe, false, false, true);
  EXPECT_EQ(f.pane.GetSelectedRecord(), 60);
  EXPECT_EQ(f.boxes.Count(), 0);
  find(cafe, true, false, true);  // letter case counts: not found
  EXPECT_EQ(f.boxes.Texts(), QStringList{"Unable to find string.\n\nString: \"" + cafe + "\""});
  EXPECT_EQ(f.pane.GetSelectedRecord(), 60);
  // From the last record downwards there is nothing left.
  find("Town", false, false, false);
  EXPECT_EQ(f.boxes.Count(), 2);
  EXPECT_EQ(f.pane.GetSelectedRecord(), 60);
  dialog.reject();
  EXPECT_EQ(RheDlgSearchFile::History().first(), "Town");
  EXPECT_EQ(RheDlgSearchFile::History().size(), 4);
}

// A file in code page 1252: Lookup Key finds a key holding the euro sign as typed, and
// Search File finds the ligature and quotation marks of 0x80-0x9F, the capital ligature
// standing for the small one when letter case does not count.
TEST(RecordNavigation, KeysAndTextOfACodePage1252FileAreFoundAsTyped) {
  zvtest::ScriptedMessageBox boxes;
  zvtest::PaneHost host;
  host.definition.CodePage = 1252;
  ASSERT_TRUE(host.Load(zvtest::Records(5) + "K\x80" "6,\x9c" "uvre \x93\x84,x\r\n"));
  CDataFilePane pane(host);
  pane.Refresh();
  {
    RheDlgLookupKey dialog(host.front, pane);
    dialog.GetCombo()->setEditText(QStringLiteral("K\u20ac6"));
    dialog.OnFind();
    EXPECT_EQ(pane.GetSelectedRecord(), 5);
    dialog.reject();
  }
  pane.GoToRecord(0);
  RheDlgSearchFile search(host.front, pane);
  search.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&search, zvtest::kPatientMs));
  search.GetCombo()->setEditText(QStringLiteral("\u0152UVRE \u201c\u201e"));
  search.GetMatchCase()->setChecked(false);
  search.GetDown()->setChecked(true);
  search.GetWholeFile()->setChecked(true);
  search.OnFind();
  EXPECT_EQ(pane.GetSelectedRecord(), 5);
  EXPECT_EQ(boxes.Count(), 0);
  search.reject();
}

}  // namespace
