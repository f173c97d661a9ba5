// The data pane: the grid of the loaded file, its columns and colours, the jump to a
// record by key or number, and the thumbnails button.
#include <gtest/gtest.h>
#include "support/Patience.h"

#include <QLineEdit>
#include <QMenu>
#include <QTest>

#include "DataFileUiSupport.h"
#include "ui/framework/OwnerDrawButton.h"
#include "ui/framework/SftTableView.h"
#include "ui/framework/SftTree.h"
#include "ui/framework/SftTreeModel.h"

namespace {

struct Pane {
  Pane() : pane(host) {
    pane.resize(700, 400);
    pane.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&pane, zvtest::kPatientMs));
  }
  // Sizes the pane so that the grid shows exactly this many whole rows.
  void ShowRows(int rows) {
    for (int h = 60; h < 3000; ++h) {
      pane.resize(700, h);
      QApplication::processEvents();
      if (pane.GetGrid()->GetVisibleRowCount() == rows) return;
    }
    FAIL() << "no height shows " << rows << " rows";
  }
  // The brush of a cell of a row now in the grid's window.
  QColor Cell(int item, int column, int role) {
    CSftTreeModel* model = pane.GetGrid()->GetModel();
    return model->data(model->index(model->ToRow(item), column), role).value<QBrush>().color();
  }
  zvtest::ScriptedMessageBox boxes;
  zvtest::PaneHost host;
  CDataFilePane pane;
};

TEST(DataFilePane, WithoutAFileNothingShowsAndTheEntryIsOff) {
  Pane p;
  p.pane.Refresh();
  EXPECT_EQ(p.pane.GetGrid()->GetItemCount(), 0);
  EXPECT_EQ(p.pane.GetGrid()->GetColumns(nullptr), 0);
  EXPECT_EQ(p.pane.GetNameBox()->text(), "Not Loaded");
  EXPECT_EQ(p.pane.GetTipText(p.pane.GetNameBox()), "Data file not loaded");
  EXPECT_FALSE(p.pane.GetEntryBox()->isEnabled());
  EXPECT_FALSE(p.pane.GetGoButton()->isEnabled());
}

TEST(DataFilePane, LoadedFileShowsItsRecordsAndName) {
  Pane p;
  ASSERT_TRUE(p.host.Load(zvtest::Records(250) + "short\r\n"));
  p.pane.Refresh();
  CSftTree& grid = *p.pane.GetGrid();
  EXPECT_EQ(grid.GetItemCount(), 251);
  ASSERT_EQ(grid.GetColumns(nullptr), 3);
  EXPECT_EQ(grid.GetColumnTitle(0), "Field 1");
  EXPECT_EQ(grid.GetColumnTitle(2), "Field 3");
  EXPECT_EQ(p.pane.GetNameBox()->text(), "records.csv");
  EXPECT_EQ(p.pane.GetTipText(p.pane.GetNameBox()), p.host.folder.File("records.csv"));
  EXPECT_TRUE(p.pane.GetEntryBox()->isEnabled());
  EXPECT_EQ(grid.GetSelection(), 0);
  EXPECT_EQ(grid.GetCellText(0, 1), "Name 1");

  // The last record has one field: its other cells are drawn in the button face.
  p.pane.GoToRecord(250);
  const QColor face = QApplication::palette().color(QPalette::Button);
  EXPECT_EQ(grid.GetCellText(250, 0), "short");
  EXPECT_EQ(p.Cell(250, 1, Qt::BackgroundRole), face);
  EXPECT_EQ(p.Cell(250, 1, Qt::ForegroundRole), face);
  EXPECT_NE(p.Cell(249, 1, Qt::BackgroundRole), face);
}

TEST(DataFilePane, ProcessedRecordsAreGreenOnWhite) {
  Pane p;
  ASSERT_TRUE(p.host.Load(zvtest::Records(20)));
  p.pane.Refresh();
  p.host.processed = {3, 4};
  p.pane.CenterRecord(4);
  QApplication::processEvents();
  for (int item : {3, 4}) {
    EXPECT_EQ(p.Cell(item, 0, Qt::ForegroundRole), QColor(0, 0xC0, 0)) << item;
    EXPECT_EQ(p.Cell(item, 2, Qt::BackgroundRole), QColor(Qt::white)) << item;
  }
  EXPECT_NE(p.Cell(5, 0, Qt::ForegroundRole), QColor(0, 0xC0, 0));
  // CenterRecord scrolls without changing the selection.
  EXPECT_EQ(p.pane.GetSelectedRecord(), 0);
}

TEST(DataFilePane, GoToRecordPutsTheRecordInTheMiddle) {
  Pane p;
  ASSERT_TRUE(p.host.Load(zvtest::Records(300)));
  p.pane.Refresh();
  p.ShowRows(10);
  struct Case {
    int record, top;
  };
  for (const Case& c : {Case{100, 96}, Case{0, 0}, Case{3, 0}, Case{4, 0}, Case{5, 1}}) {
    p.pane.GoToRecord(c.record);
    EXPECT_EQ(p.pane.GetGrid()->GetTopIndex(), c.top) << c.record;
    EXPECT_EQ(p.pane.GetSelectedRecord(), c.record);
  }
}

// A file with the same number of fields keeps the columns, with their titles the
// fields' numbers again; another number of fields makes them anew.
TEST(DataFilePane, ReloadWithTheSameFieldCountKeepsTheColumns) {
  Pane p;
  ASSERT_TRUE(p.host.Load(zvtest::Records(5)));
  p.pane.Refresh();
  CSftTree& grid = *p.pane.GetGrid();
  grid.SetColumnTitle(1, "Renamed");
  ASSERT_TRUE(p.host.Load("a,b,c\r\n", "other.csv"));
  p.pane.Refresh();
  EXPECT_EQ(grid.GetColumnTitle(1), "Field 2");
  EXPECT_EQ(grid.GetColumns(nullptr), 3);
  EXPECT_EQ(p.pane.GetNameBox()->text(), "other.csv");
  EXPECT_EQ(grid.GetCellText(0, 2), "c");
  // Two fields: the columns are made anew.
  ASSERT_TRUE(p.host.Load("a,b\r\n", "two.csv"));
  p.pane.Refresh();
  EXPECT_EQ(grid.GetColumns(nullptr), 2);
}

TEST(DataFilePane, RecordNumbersOutsideTheFileAreRefused) {
  Pane p;
  ASSERT_TRUE(p.host.Load(zvtest::Records(40)));
  p.pane.Refresh();
  p.pane.OnRecordMode();
  EXPECT_FALSE(p.pane.IsKeyMode());
  EXPECT_EQ(p.pane.GetTipText(p.pane.GetGoButton()), "Go To Record");
  p.pane.GoToRecord(7);
  struct Case {
    const char* text;
    int selected;  // -1: refused
  };
  for (const Case& c : {Case{"0", -1}, Case{"-1", -1}, Case{"x", -1}, Case{"41", -1}, Case{"40", 39},
                        Case{" 12abc", 11}, Case{"1", 0}}) {
    SCOPED_TRACE(c.text);
    p.pane.GoToRecord(7);
    const int before = p.boxes.Count();
    p.pane.GetEntryBox()->setText(c.text);
    p.pane.OnGo();
    if (c.selected < 0) {
      ASSERT_EQ(p.boxes.Count(), before + 1);
      EXPECT_EQ(p.boxes.Texts().last(), "Invalid record number.");
      EXPECT_EQ(p.pane.GetSelectedRecord(), 7);
    } else {
      EXPECT_EQ(p.boxes.Count(), before);
      EXPECT_EQ(p.pane.GetSelectedRecord(), c.selected);
    }
    EXPECT_EQ(p.pane.GetEntryBox()->selectedText(), p.pane.GetEntryBox()->text());
  }
}

TEST(DataFilePane, KeysAreLookedUpExactly) {
  Pane p;
  ASSERT_TRUE(p.host.Load(zvtest::Records(40)));
  p.pane.Refresh();
  ASSERT_TRUE(p.pane.IsKeyMode());
  p.pane.GetEntryBox()->setText("K33");
  p.pane.OnGo();
  EXPECT_EQ(p.pane.GetSelectedRecord(), 32);
  p.pane.GetEntryBox()->setText("k33");
  p.pane.OnGo();
  EXPECT_EQ(p.boxes.Texts(), QStringList{"Match not found for key = \"k33\""});
  EXPECT_EQ(p.pane.GetSelectedRecord(), 32);
  // While the commands cannot be used (another tab, records from elsewhere) nothing happens.
  p.host.canUse = false;
  p.pane.GetEntryBox()->setText("K2");
  p.pane.OnGo();
  EXPECT_EQ(p.pane.GetSelectedRecord(), 32);
  EXPECT_EQ(p.boxes.Count(), 1);
}

// Text as a UTF-16 little-endian file holds it (on this little-endian machine).
QByteArray Utf16Le(const QString& text) {
  return QByteArray(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
}

// A file in an 8-bit code page shows its characters (1252: the euro sign and the
// punctuation of 0x80-0x9F) and a key holding them is found as typed; a Latin-1 file and
// a UTF-16 file show as before, a UTF-16 character above 255 as "*".
TEST(DataFilePane, RecordsShowTheCharactersOfTheFilesCodePage) {
  struct Case {
    const char* name;
    int codePage;
    QByteArray file;
    QStringList cells;  // record 0
  };
  const std::vector<Case> cases = {
      {"1252", 1252, "K\x80" "1,\"301,00 \x80\",\x9c\x92\x84\x93\x96\x97\r\nK2,b,c\r\n",
       {QStringLiteral("K\u20ac1"), QStringLiteral("301,00 \u20ac"), QStringLiteral("\u0153\u2019\u201e\u201c\u2013\u2014")}},
      {"Latin-1", 28591, "K\xe9" "1,Z\xfcrich,x\r\nK2,b,c\r\n",
       {QStringLiteral("K\u00e91"), QStringLiteral("Z\u00fcrich"), QStringLiteral("x")}},
      {"UTF-16", 0xFFFF,
       Utf16Le(QStringLiteral("\ufeffK\u00e91,301 \u20ac,x\r\nK2,b,c\r\n")),
       {QStringLiteral("K\u00e91"), QStringLiteral("301 *"), QStringLiteral("x")}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Pane p;
    p.host.definition.CodePage = c.codePage;
    ASSERT_TRUE(p.host.Load(c.file));
    p.pane.Refresh();
    CSftTree& grid = *p.pane.GetGrid();
    ASSERT_EQ(grid.GetItemCount(), 2);
    EXPECT_EQ((QStringList{grid.GetCellText(0, 0), grid.GetCellText(0, 1), grid.GetCellText(0, 2)}), c.cells);
    p.pane.GoToRecord(1);
    p.pane.GetEntryBox()->setText(c.cells[0]);
    p.pane.OnGo();
    EXPECT_EQ(p.pane.GetSelectedRecord(), 0);
    EXPECT_EQ(p.boxes.Count(), 0);
  }
}

TEST(DataFilePane, ModeMenuAndThumbnailsFollowTheProgram) {
  Pane p;
  ASSERT_TRUE(p.host.Load(zvtest::Records(3)));
  p.pane.Refresh();
  QMenu menu;
  menu.addAction("Lookup Key");
  menu.addAction("Go To Record");
  p.host.canUse = false;
  p.pane.OnModeMenu(&menu);
  EXPECT_FALSE(menu.actions()[0]->isEnabled());
  EXPECT_FALSE(p.pane.GetEntryBox()->isEnabled());
  p.host.canUse = true;
  p.pane.OnModeMenu(&menu);
  EXPECT_TRUE(menu.actions()[1]->isEnabled());
  EXPECT_TRUE(p.pane.GetGoButton()->isEnabled());

  EXPECT_TRUE(p.pane.AreThumbnailsShown());
  p.pane.OnToggleThumbnails();
  EXPECT_FALSE(p.pane.AreThumbnailsShown());
  EXPECT_EQ(p.pane.GetTipText(p.pane.GetThumbnailsButton()), "Show Camera Thumbnails");
  p.pane.OnToggleThumbnails();
  EXPECT_EQ(p.host.thumbnails, (std::vector<bool>{false, true}));
  EXPECT_EQ(p.pane.GetThumbnailsButton()->accessibleName(), "Hide Camera Thumbnails");
}

TEST(DataFilePane, GridFontFromItsRecordInPoints) {
  Pane p;
  CFontRecord font;
  font.height = 14;
  font.weight = 700;
  font.italic = 1;
  font.faceName = QApplication::font().family();
  p.pane.SetGridFont(font);
  EXPECT_EQ(p.pane.GetGridFont().pointSize(), 14);
  EXPECT_TRUE(p.pane.GetGridFont().bold());
  EXPECT_TRUE(p.pane.GetGrid()->GetListFont().italic());
  EXPECT_EQ(p.pane.GetGrid()->GetHeaderFont().pointSize(), 14);
}

}  // namespace
