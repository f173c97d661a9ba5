// The run screen on a headless tracking engine: the grid's rows (texts, colours, row
// headers, pictures, tooltips) for empty, read, unread, misread and jammed slots, its
// columns (selective-insert feeders, tool labels, data-file columns), its selection made
// one range, Clear Selected and Clear Output, the batched refresh, the records processed,
// the lamps and the E-stop banner, Print/Stop, the health gauge and list, Next Record, the
// layout on resize and the run-screen pointer.
#include <gtest/gtest.h>

#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>
#include <algorithm>
#include <cstdlib>

#include "ModalDriver.h"
#include "support/OperatorLoggedIn.h"
#include "core/AppCore.h"
#include "core/Settings.h"
#include "datafile/RecordText.h"
#include "tracking/EngineRig.h"
#include "tracking/HealthMeter.h"
#include "tracking/ToolRig.h"
#include "ui/framework/SftTree.h"
#include "ui/framework/SftTableView.h"
#include "ui/framework/SftTreeModel.h"
#include "ui/tracking/DialGauge.h"
#include "ui/tracking/DialogNextSequentialRecord.h"
#include "ui/tracking/LumLEDWnd.h"
#include "ui/tracking/TextWindow.h"
#include "ui/main/KovCameraView.h"
#include "ui/main/KovMainFrame.h"
#include "ui/main/MainDlg.h"
#include "ui/tracking/ZentrovaDialog.h"

using zvtest::EngineRig;
using zvtest::ToolRig;
using zvtest::ToolSetup;
using zvtest::WaitUntil;
using zvtest::WhenModal;

namespace {

const QColor kLightYellow(255, 255, 224);
const QColor kYellow(255, 255, 0);
const QColor kRed(255, 0, 0);

// An engine on a line of the given slots with tools Key and Chk on camera 1 and Third
// on camera 2 (the job's cameras), and the run screen over it.
struct RunLine {
  explicit RunLine(const QByteArray& slotSections, const QByteArray& system = QByteArray(),
                   std::vector<ToolSetup> setups = {ToolSetup("Key"), ToolSetup("Chk", 0, "Key"),
                                                    ToolSetup("Third", 1)},
                   int cameraSlot = -1) : tools(setups) {
    rig.WriteSettings("[System]\r\nNum Slots=6\r\n" + system + "[Debug]\r\nEnabled=0\r\n" + slotSections);
    rig.WriteIoSetup("[Version]\r\n");
    for (const auto& camera : tools.Cameras()) {
      CJobCameraInfo info;
      info.number = camera.cameraIndex + 1;
      info.slotIndex = 0;
      info.tools = camera.tools;
      rig.host.cameras.push_back(info);
    }
    engine = &rig.Start();
    engine->SetJob(rig.folder.File("job.cjb"));
    tools.m_master.ResolveMasterTool();
    if (cameraSlot >= 0) {
      engine->SetCameraSlot(0, cameraSlot);
      engine->SetCameraConnected(0, true, false);
    }
    // The line settles: the stop for controller 1 (which leads nowhere here) acknowledged,
    // the line cleared after a camera change. Pieces are put on the line after that.
    EXPECT_TRUE(WaitUntil([&] {
      return !engine->IsEStopActive() && !engine->IsTimerActive(CZentrova::kTimerCameraChange);
    }));
    screen = std::make_unique<CZentrovaDialog>();
    screen->resize(900, 520);
    screen->show();
    screen->Refresh();
  }
  ~RunLine() {
    screen.reset();
    for (int i = 0; i < engine->GetSlotCount(); ++i) {
      delete engine->GetSlotPiece(i);
      engine->SetSlotPiece(i, nullptr);
    }
  }
  CPiece* Put(int slot) {
    auto* piece = new CPiece;
    // The slot's piece goes with the pointer: the engine's own (the empty piece a slot
    // before the camera holds after a clear) is deleted here.
    delete engine->GetSlotPiece(slot);
    engine->SetSlotPiece(slot, piece);
    return piece;
  }
  CSftTree& Grid() { return screen->GetGrid(); }
  QModelIndex Index(int row, int column) { return Grid().GetModel()->index(row, column); }
  QString Cell(int row, int column) { return Index(row, column).data().toString(); }
  QStringList Row(int row) {
    QStringList cells;
    for (int c = 0; c < Grid().GetModel()->columnCount(); ++c) cells << Cell(row, c);
    return cells;
  }
  QColor Back(int row, int column) { return qvariant_cast<QBrush>(Index(row, column).data(Qt::BackgroundRole)).color(); }
  QVariant HeaderBack(int row) { return Grid().GetModel()->headerData(row, Qt::Vertical, Qt::BackgroundRole); }
  QStringList Titles() {
    QStringList titles;
    for (int c = 0; c < Grid().GetModel()->columnCount(); ++c) titles << Grid().GetColumnTitle(c);
    return titles;
  }
  // Waits for the batched refresh to have run.
  bool Settled() { return WaitUntil([&] { return !screen->IsRefreshPending(); }); }

  ToolRig tools;
  EngineRig rig;
  CZentrova* engine = nullptr;
  std::unique_ptr<CZentrovaDialog> screen;
};

TEST(RunScreen, RowsShowEachSlotsPieceWithItsColoursHeaderAndPicture) {
  RunLine line("[Slot 3]\r\nDetect Jams=1\r\n[Slot 4]\r\nDone Sensor=5\r\nPrinter Display Id=401\r\n"
               "[Slot 5]\r\nDetect Jams=1\r\nDone Sensor=5\r\nDiverter Display Id=301\r\n"
               "[Slot 6]\r\nPrinter Display Id=402\r\nDiverter Display Id=302\r\n",
               "", {ToolSetup("Key"), ToolSetup("Chk", 0, "Key"), ToolSetup("Third", 1)}, 1);
  ASSERT_TRUE(line.engine->IsCameraSlot(1));
  CPiece* misread = line.Put(0);
  line.tools.Apply(*misread, line.tools.Read(0, {{"Key", "K001"}, {"Chk", ""}}));
  CPiece* unread = line.Put(1);
  CPiece* jammed = line.Put(3);
  line.engine->GetSlot(3)->m_jammed = true;
  CPiece* good = line.Put(4);
  line.tools.Apply(*good, line.tools.Read(0, {{"Key", "K002"}, {"Chk", "K002"}}));
  line.tools.Apply(*good, line.tools.Read(1, {{"Third", "X9"}}));
  line.screen->Redraw(true);
  ASSERT_EQ(line.Grid().GetItemCount(), 6);

  struct Expected {
    QStringList cells;
    QColor back;
    QVariant header;      // invalid: the default
    const QPixmap* picture;
    QString tip;
  };
  const QColor jamHeader(255, 100, 255), doneHeader(100, 100, 255);
  const Expected rows[] = {
      {{"K001", "MISREAD", "?"}, kRed, {}, nullptr, misread->GetDisplayStatus()},
      {{"<\?\?\?\?\?>", "?", "?"}, kLightYellow, {}, &line.screen->GetCameraPicture(), unread->GetDisplayStatus()},
      {{"<Empty>", "-", "-"}, kLightYellow, QBrush(jamHeader), nullptr, "No Piece"},
      {{"<JAMMED>", "<JAMMED>", "<JAMMED>"}, kYellow, QBrush(kYellow), &line.screen->GetPrinterPicture(),
       jammed->GetDisplayStatus()},
      {{"K002", "K002", "X9"}, QColor(0, 255, 0), QBrush(doneHeader), &line.screen->GetDiverterPicture(),
       good->GetDisplayStatus()},
      {{"<Empty>", "-", "-"}, kLightYellow, {}, &line.screen->GetPrinterPicture(), "No Piece"},
  };
  for (int r = 0; r < 6; ++r) {
    SCOPED_TRACE(r);
    const Expected& e = rows[r];
    EXPECT_EQ(line.Row(r), e.cells);
    for (int c = 0; c < 3; ++c) EXPECT_EQ(line.Back(r, c), e.back) << c;
    if (e.header.isValid()) {
      EXPECT_EQ(qvariant_cast<QBrush>(line.HeaderBack(r)).color(), qvariant_cast<QBrush>(e.header).color());
    } else {
      EXPECT_NE(qvariant_cast<QBrush>(line.HeaderBack(r)).color(), jamHeader);
      EXPECT_NE(qvariant_cast<QBrush>(line.HeaderBack(r)).color(), doneHeader);
    }
    EXPECT_EQ(line.Grid().GetItemBitmap(r), e.picture);
    EXPECT_EQ(line.Grid().GetModel()->GetCallbackText(2, r), e.tip);
  }
  // The row header of a slot with a done sensor (and no jam).
  line.engine->GetSlot(3)->m_jammed = false;
  line.screen->Redraw(true);
  EXPECT_EQ(qvariant_cast<QBrush>(line.HeaderBack(3)).color(), doneHeader);
  EXPECT_EQ(line.Row(3), (QStringList{"<\?\?\?\?\?>", "?", "?"}));
}

// A piece that takes its record in sequence shows its record's number in the key tool's
// column, or "OCR:NULL" while it has none; the other tools' columns show their reads.
TEST(RunScreen, SequentialPiecesShowTheirRecordNumberInTheKeyColumn) {
  RunLine line("");
  CPiece* waiting = line.Put(0);
  waiting->m_marker = std::make_shared<COcrAddressRead>(1, "ANNABECK");
  line.tools.Apply(*waiting, line.tools.Read(0, {{"Key", "ANNABECK"}, {"Chk", "ANNABECK"}}));
  CPiece* recorded = line.Put(1);
  recorded->m_marker = std::make_shared<COcrAddressRead>(1, "CARLDUNN");
  recorded->m_dataRecord = std::make_unique<DataRecord>();
  recorded->m_dataRecord->index = 6;
  line.tools.Apply(*recorded, line.tools.Read(0, {{"Key", "CARLDUNN"}, {"Chk", "CARLDUNN"}}));
  CPiece* keyed = line.Put(2);
  line.tools.Apply(*keyed, line.tools.Read(0, {{"Key", "K7"}, {"Chk", "K7"}}));
  line.screen->Redraw(true);
  const int number = line.engine->GetPieceRecordNumber(recorded);
  ASSERT_GT(number, 0);
  EXPECT_EQ(line.Row(0).mid(0, 2), (QStringList{"OCR:NULL", "ANNABECK"}));
  EXPECT_EQ(line.Row(1).mid(0, 2), (QStringList{QString::number(number), "CARLDUNN"}));
  EXPECT_EQ(line.Row(2).mid(0, 2), (QStringList{"K7", "K7"}));
}

TEST(RunScreen, AJammedSlotShowsItsPieceDuringTheRecoveryButKeepsItsYellowHeader) {
  RunLine line("");
  CPiece* piece = line.Put(2);
  line.tools.ReadKey(*piece, "K7");
  line.engine->GetSlot(2)->m_jammed = true;
  line.screen->Redraw(true);
  EXPECT_EQ(line.Row(2), (QStringList{"<JAMMED>", "<JAMMED>", "<JAMMED>"}));
  line.engine->ResumeAfterJam();
  ASSERT_TRUE(line.engine->IsJamRecoveryInProgress());
  line.screen->Redraw(true);
  EXPECT_EQ(line.Cell(2, 0), "K7");
  EXPECT_EQ(qvariant_cast<QBrush>(line.HeaderBack(2)).color(), kYellow);
  line.engine->EndJamRecovery();
}

TEST(RunScreen, ColumnsAreFeedersThenToolLabelsCutToTenThenTheDataFileColumns) {
  // Key tool labels "0:Key*" padded; a label of 10 characters loses its star.
  struct Case {
    std::vector<ToolSetup> tools;
    QStringList titles;
  };
  const Case cases[] = {
      {{ToolSetup("Key"), ToolSetup("Chk")}, {"0:Key*    ", "1:Chk     "}},
      {{ToolSetup("AddressK"), ToolSetup("Checker2"), ToolSetup("LongerName")}, {"0:AddressK", "1:Checker2", "2:LongerNa"}},
      {{ToolSetup("Addr")}, {"0:Addr*   "}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.titles.join('|').toStdString());
    RunLine line("", "", c.tools);
    EXPECT_EQ(line.Titles(), c.titles);
  }

  // Selective inserting adds "S" and the feeders in their configured order; a data file the
  // four user columns.
  RunLine line("", "[Selective Inserting]\r\nEnabled=1\r\nFeeder Nums=3,1,7\r\n");
  CDataFileSettings columns = CDataFileSettings::Get();
  columns.m_columnNames = {"Name", "Street", "Town", "Zip"};
  columns.m_columnFields = {2, 0, 0, 0};
  line.engine->SetDataFileSettings(columns);
  line.rig.host.records = {{"K001", "Ada"}, {"K002", "Bob"}};
  line.engine->OnLocalDataFileOpened();
  ASSERT_TRUE(line.engine->IsDataFilePresent());
  EXPECT_EQ(line.Titles(), (QStringList{"S", "3", "1", "7", "0:Key*    ", "1:Chk     ", "2:Third   ", "Name", "Street",
                                        "Town", "Zip"}));

  CPiece* piece = line.Put(1);
  piece->m_leadDigit = 1;
  piece->m_feederSet = 1u << 2;  // feeder 3
  line.tools.ReadKey(*piece, "K001");
  line.engine->RequestPieceRecord(piece, piece->m_tag, "K001");
  ASSERT_NE(piece->m_dataRecord, nullptr);
  CPiece* other = line.Put(2);
  other->m_leadDigit = 2;
  other->m_feederSet = (1u << 0) | (1u << 6);  // feeders 1 and 7
  line.screen->Redraw(true);
  const QColor lavender(188, 181, 251), paleGreen(152, 251, 152), orange(255, 173, 91);
  EXPECT_EQ(line.Row(1), (QStringList{"D", "F", "-", "-", "K001", "?", "?", "Ada", "", "", ""}));
  EXPECT_EQ(line.Row(2).mid(0, 5), (QStringList{"S", "-", "F", "F", "?"}));
  EXPECT_EQ(line.Back(1, 0), lavender);
  EXPECT_EQ(line.Back(1, 1), paleGreen);
  EXPECT_EQ(line.Back(1, 2), orange);
  EXPECT_EQ(line.Back(1, 4), line.Back(1, 9));  // the tool and data cells take the row's colour
  // An empty row: its selective-insert cells on light yellow too.
  EXPECT_EQ(line.Row(0).mid(0, 5), (QStringList{"<Empty>", "-", "-", "-", "-"}));
  for (int c : {0, 3, 6}) EXPECT_EQ(line.Back(0, c), kLightYellow);
}

// The data columns show a record's 8-bit text as the characters of the loaded file's code
// page (1252: the euro sign and the punctuation of 0x80-0x9F, not "*" nor control
// characters); without an 8-bit page (UTF-16) each byte shows as the character of its
// value, as before.
TEST(RunScreen, DataColumnsShowTheCharactersOfTheLoadedFile) {
  const QString key = QString::fromLatin1("K\x80" "1");
  const QString amount = QString::fromLatin1("301,00 \x80");
  const QString punctuation = QString::fromLatin1("\x9c\x92\x84\x93\x96\x97");
  struct Case {
    int codePage;
    QString read;
    QStringList shown;
  };
  const Case cases[] = {
      {1252, QStringLiteral("K\u20ac1"),
       {QStringLiteral("301,00 \u20ac"), QStringLiteral("\u0153\u2019\u201e\u201c\u2013\u2014")}},
      {0xFFFF, key, {amount, punctuation}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.codePage);
    CRecordText::SetLoaded(CRecordText(c.codePage));
    RunLine line("");
    CDataFileSettings columns = CDataFileSettings::Get();
    columns.m_columnNames = {"Amount", "Words", "", ""};
    columns.m_columnFields = {2, 3, 0, 0};
    line.engine->SetDataFileSettings(columns);
    line.rig.host.records = {{key, amount, punctuation}};
    line.engine->OnLocalDataFileOpened();
    CPiece* piece = line.Put(1);
    line.tools.ReadKey(*piece, key);
    line.engine->RequestPieceRecord(piece, piece->m_tag, key);
    ASSERT_NE(piece->m_dataRecord, nullptr);
    line.screen->Redraw(true);
    EXPECT_EQ(line.Row(1).mid(3, 2), c.shown);
    // The read of the key shows as the same characters as the record's.
    EXPECT_TRUE(line.Row(1).mid(0, 3).contains(c.read)) << line.Row(1).join('|').toStdString();
  }
  CRecordText::SetLoaded(CRecordText::WithoutDataFile());
}

TEST(RunScreen, SelectingTwoRowsSelectsTheRangeBetweenThem) {
  RunLine line("");
  CSftTree& grid = line.Grid();
  grid.SelectItem(2, 1);
  grid.SelectItem(5, 1);
  line.screen->OnGridSelChange();
  int first = 0, last = 0;
  line.screen->GetSelectedRange(first, last);
  EXPECT_EQ(first, 2);
  EXPECT_EQ(last, 5);
  EXPECT_EQ(grid.GetSelectedCount(), 4);
  line.screen->SelectRows(-1, -1);
  line.screen->GetSelectedRange(first, last);
  EXPECT_EQ(first, -1);
  EXPECT_EQ(last, -1);
  line.screen->SelectRows(1, 3);
  EXPECT_EQ(grid.GetSelectedCount(), 3);
}

TEST(RunScreen, ClearSelectedRemovesTheChosenPiecesEvenWhenTheLineMovedMeanwhile) {
  RunLine line("");
  CPiece* a = line.Put(1);
  line.tools.ReadKey(*a, "KA");
  CPiece* b = line.Put(2);
  line.tools.ReadKey(*b, "KB");
  const std::uint64_t idA = a->m_id, idB = b->m_id;
  line.screen->SelectRows(1, 1);
  // No: nothing goes.
  line.rig.boxes.Answer(ZV_IDNO);
  const int shownBefore = line.rig.boxes.Count();
  line.screen->OnClearSelected();
  ASSERT_EQ(line.rig.boxes.Count(), shownBefore + 1);
  EXPECT_EQ(line.rig.boxes.Shown_().back().text, "Remove the 1 selected piece(s)?");
  EXPECT_EQ(line.rig.boxes.Shown_().back().caption, "Remove Pieces:");
  EXPECT_EQ(line.engine->GetSlotPiece(1), a);

  // Yes, after the line moved on by one slot while the question was open: piece A (now
  // in slot 2) goes, piece B (now in the selected row 1's neighbour) stays.
  class MovingBox : public IMessageBoxService {
   public:
    explicit MovingBox(RunLine& l) : line(l), previous(ZvGetMessageBoxService()) { ZvSetMessageBoxService(this); }
    ~MovingBox() override { ZvSetMessageBoxService(previous); }
    int Show(const QString&, const QString&, unsigned) override {
      CZentrova& e = *line.engine;
      e.SetSlotPiece(3, e.GetSlotPiece(2));
      e.SetSlotPiece(2, e.GetSlotPiece(1));
      e.SetSlotPiece(1, nullptr);
      return ZV_IDYES;
    }
    RunLine& line;
    IMessageBoxService* previous;
  };
  {
    MovingBox box(line);
    line.screen->OnClearSelected();
  }
  EXPECT_EQ(line.engine->FindPieceById(idA, 0, nullptr, nullptr), nullptr);
  EXPECT_EQ(line.engine->GetSlotPiece(3), line.engine->FindPieceById(idB, 0, nullptr, nullptr));
  EXPECT_NE(line.engine->GetSlotPiece(3), nullptr);
  EXPECT_EQ(line.Grid().GetSelectedCount(), 0);
  // The run log has the removed piece.
  const QString log = QString::fromUtf8(line.rig.folder.Read("job.log"));
  EXPECT_TRUE(log.contains("Software Clear-Selected")) << log.toStdString();
  EXPECT_TRUE(log.contains("KA"));
  EXPECT_FALSE(log.contains("KB"));

  // With nothing selected nothing is asked.
  const int asked = line.rig.boxes.Count();
  line.screen->OnClearSelected();
  EXPECT_EQ(line.rig.boxes.Count(), asked);
}

TEST(RunScreen, ClearOutputSelectsItsSlotRangeThenAsksForWhateverIsSelected) {
  struct Case {
    const char* range;
    int preselected;  // -1 none
    int asked;        // pieces in the question, 0: no question
    int firstGone, lastGone;
  };
  const Case cases[] = {
      {"Start Slot=2\r\nEnd Slot=4\r\n", -1, 3, 1, 3},
      {"Start Slot=5\r\nEnd Slot=99\r\n", -1, 2, 4, 5},  // the end limited to the last row
      {"Start Slot=0\r\nEnd Slot=3\r\n", 5, 1, 5, 5},     // no range: what was selected
      {"Start Slot=3\r\nEnd Slot=3\r\n", -1, 0, -1, -1},  // the end not above the start
      {"", -1, 0, -1, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.range);
    RunLine line("", QByteArray("[Clear Output Button]\r\nEnabled=1\r\n") + c.range);
    EXPECT_FALSE(line.screen->GetClearOutputButton()->isHidden());
    for (int s = 0; s < 6; ++s) line.tools.ReadKey(*line.Put(s), QString("K%1").arg(s));
    if (c.preselected >= 0) line.screen->SelectRows(c.preselected, c.preselected);
    const int shownBefore = line.rig.boxes.Count();
    line.rig.boxes.Answer(ZV_IDYES);
    line.screen->OnClearOutput();
    EXPECT_EQ(line.rig.boxes.Count() - shownBefore, c.asked ? 1 : 0);
    if (c.asked) {
      EXPECT_EQ(line.rig.boxes.Texts().back(), QString("Remove the %1 selected piece(s)?").arg(c.asked));
    }
    for (int s = 0; s < 6; ++s) {
      const bool gone = s >= c.firstGone && s <= c.lastGone && c.firstGone >= 0;
      EXPECT_EQ(line.engine->GetSlotPiece(s) == nullptr, gone) << s;
    }
  }
  RunLine hidden("");
  EXPECT_TRUE(hidden.screen->GetClearOutputButton()->isHidden());
}

TEST(RunScreen, EngineEventsAreBatchedIntoOneRefresh) {
  RunLine line("", "Show Zombies=1\r\n");
  ASSERT_TRUE(line.Settled());
  const long long before = line.screen->GetRefreshCount();
  const long long fetchesBefore = line.Grid().GetModel()->GetFetchCount();
  // A thousand steps of the line: each moves a piece and tells the screen (a piece's
  // record asks for the columns to be fitted to their contents).
  for (int n = 0; n < 1000; ++n) {
    line.tools.ReadKey(*line.Put(0), QString("K%1").arg(n));
    line.screen->FitGridColumns();
    line.screen->Redraw(false);
    line.screen->UpdateRowCount();
    line.screen->SetRecordsProcessed(n);
  }
  EXPECT_TRUE(line.screen->IsRefreshPending());
  // Nothing was drawn or asked for yet.
  EXPECT_EQ(line.Grid().GetModel()->GetFetchCount(), fetchesBefore);
  ASSERT_TRUE(line.Settled());
  EXPECT_EQ(line.screen->GetRefreshCount(), before + 1);
  // What shows is the latest state.
  EXPECT_EQ(line.Cell(0, 0), "K999");
}

TEST(RunScreen, ARefreshRepaintsTheGridOnce) {
  RunLine line("");
  ASSERT_TRUE(line.Settled());
  QWidget* viewport = line.Grid().GetView()->viewport();
  // Whatever the screen's start-up left to paint is painted first.
  for (int pass = 0; pass < 5; ++pass) QApplication::processEvents();
  class PaintCounter : public QObject {
   public:
    int count = 0;
   protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
      if (event->type() == QEvent::Paint) ++count;
      return QObject::eventFilter(watched, event);
    }
  } paints;
  viewport->installEventFilter(&paints);
  for (int step = 1; step <= 3; ++step) {
    SCOPED_TRACE(step);
    line.tools.ReadKey(*line.Put(0), QString("K%1").arg(step));
    line.screen->Redraw(false);
    line.screen->Refresh();
    ASSERT_TRUE(WaitUntil([&] { return paints.count >= step; }));
    // No second paint follows (the rows are not laid out again after it).
    for (int pass = 0; pass < 5; ++pass) QApplication::processEvents();
    EXPECT_EQ(paints.count, step);
    EXPECT_EQ(line.Cell(0, 0), QString("K%1").arg(step));
  }
}

TEST(RunScreen, RecordsProcessedShowsCountOfRangeWithItsPercentage) {
  RunLine line("");
  line.screen->SetDataFileMode(true, 2000000);
  EXPECT_TRUE(line.screen->GetDataFileLed().GetState());
  EXPECT_FALSE(line.screen->GetProgressBar().isHidden());
  struct Case {
    int count;
    QString text;  // empty: unchanged from the previous case
  };
  const Case cases[] = {{1234567, "1,234,567 of 2,000,000 Records Processed (61%)"},
                        {2000001, ""},
                        {0, "0 of 2,000,000 Records Processed (0%)"},
                        {2000000, "2,000,000 of 2,000,000 Records Processed (100%)"}};
  QString shown;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.count);
    line.screen->SetRecordsProcessed(c.count);
    line.screen->Refresh();
    if (!c.text.isEmpty()) shown = c.text;
    EXPECT_EQ(line.screen->GetRecordsText().text(), shown);
    EXPECT_EQ(line.screen->GetProgressBar().value(), c.count > 2000000 ? 1234567 : c.count);
    if (c.count > 2000000) line.screen->GetProgressBar().setValue(1234567);
  }
  // Without a data file the range is 0: counts change nothing, the bar and text hide.
  line.screen->SetDataFileMode(false, 0);
  EXPECT_FALSE(line.screen->GetDataFileLed().GetState());
  EXPECT_TRUE(line.screen->GetProgressBar().isHidden());
  line.screen->SetRecordsProcessed(5);
  line.screen->Refresh();
  EXPECT_EQ(line.screen->GetProgressBar().value(), 0);
}

TEST(RunScreen, LampsLogPathAndTheEStopBanner) {
  RunLine line("");
  // The job was bound before the screen existed: the screen took the log state over.
  EXPECT_TRUE(line.screen->GetLoggingLed().GetState());
  EXPECT_EQ(line.screen->GetLogPath(), line.rig.folder.Path() + "/");
  line.screen->SetLoggingActive(false, QString());
  EXPECT_FALSE(line.screen->GetLoggingLed().GetState());
  EXPECT_TRUE(line.screen->GetLogPathLabel().text().isEmpty());
  const QString longPath = "/srv/lines/line-7/jobs/" + QString(200, 'x') + "/logs/";
  line.screen->SetLoggingActive(true, longPath);
  EXPECT_TRUE(line.screen->GetLoggingLed().GetState());
  // Shortened in the middle to fit its label, the whole path as its tooltip.
  const QString shown = line.screen->GetLogPathLabel().text();
  EXPECT_TRUE(shown.startsWith("/srv")) << shown.toStdString();
  EXPECT_TRUE(shown.endsWith("/logs/")) << shown.toStdString();
  EXPECT_LT(shown.size(), longPath.size());
  EXPECT_EQ(line.screen->GetLogPathLabel().toolTip(), longPath);

  // An E-stop: banner and lamp while the operator has not acknowledged it, gone after.
  EXPECT_TRUE(line.screen->GetEStopBanner().isHidden());
  bool bannerSeen = false, lampSeen = false;
  QString bannerText;
  class WatchingBox : public IMessageBoxService {
   public:
    explicit WatchingBox(std::function<void()> f) : watch(std::move(f)), previous(ZvGetMessageBoxService()) {
      ZvSetMessageBoxService(this);
    }
    ~WatchingBox() override { ZvSetMessageBoxService(previous); }
    int Show(const QString&, const QString&, unsigned) override {
      watch();
      return ZV_IDOK;
    }
    std::function<void()> watch;
    IMessageBoxService* previous;
  } box([&] {
    line.screen->Refresh();
    bannerSeen = !line.screen->GetEStopBanner().isHidden();
    bannerText = line.screen->GetEStopBanner().m_text;
    lampSeen = line.screen->GetEStopLed().GetState();
  });
  line.engine->EStop("Jam at slot 3", false, 0);
  ASSERT_TRUE(WaitUntil([&] { return !line.engine->IsEStopActive(); }));
  EXPECT_TRUE(bannerSeen);
  EXPECT_TRUE(lampSeen);
  EXPECT_EQ(bannerText, "E-STOP: Jam at slot 3");
  ASSERT_TRUE(line.Settled());
  EXPECT_TRUE(line.screen->GetEStopBanner().isHidden());
  EXPECT_FALSE(line.screen->GetEStopLed().GetState());
}

TEST(RunScreen, PrintStopCaptionFollowsThePrintersReportOnly) {
  RunLine line("");
  QPushButton* button = line.screen->GetPrintStopButton();
  EXPECT_EQ(button->text(), "Print");
  // No printer answers: the caption stays.
  button->click();
  EXPECT_EQ(button->text(), "Print");
  line.screen->ShowPrintState(true);
  EXPECT_EQ(button->text(), "Stop");
  line.screen->ShowPrintState(false);
  EXPECT_EQ(button->text(), "Print");
}

TEST(RunScreen, HealthGaugeAndListFollowTheMeter) {
  RunLine line("");
  CZentrovaDialog& screen = *line.screen;
  screen.UpdateHealth();
  EXPECT_EQ(screen.GetGauge().GetValue(), 100);
  EXPECT_EQ(screen.GetHealthList().topLevelItemCount(), 0);

  CHealthMeter& meter = *line.engine->GetHealthMeter();
  auto logged = [&](bool passed, bool removed, bool duplicate, bool early = false) {
    CPiece piece;
    piece.m_removed = removed;
    piece.m_duplicate = duplicate;
    piece.m_printedBeforeNoteDurable = early;
    meter.AddPiece(piece, passed);
  };
  for (int i = 0; i < 3; ++i) logged(true, false, false);
  screen.UpdateHealth();
  EXPECT_EQ(screen.GetGauge().GetValue(), 100);
  EXPECT_EQ(screen.GetHealthList().topLevelItemCount(), 0);

  logged(false, true, false);
  logged(false, true, true, true);
  screen.UpdateHealth();
  EXPECT_EQ(screen.GetGauge().GetValue(), 60);
  // One row per category: the registry's errors, then the piece failures, then the
  // pieces printed before their print journal notes were on the disk (1 of the 5).
  const std::vector<CHealthMeter::ReportRow> report = meter.GetReport();
  QTreeWidget& list = screen.GetHealthList();
  ASSERT_EQ(list.topLevelItemCount(), int(report.size()) - 2);
  QStringList names, values;
  for (int i = 0; i < list.topLevelItemCount(); ++i) {
    names << list.topLevelItem(i)->text(0);
    values << list.topLevelItem(i)->text(1);
  }
  ASSERT_GE(names.size(), 2);
  EXPECT_EQ(names[names.size() - 2], "Sequence Error");
  EXPECT_EQ(names.last(), "Printed, journal late");
  EXPECT_EQ(values.last(), "20.0");
  const int removed = int(names.indexOf("Removed"));
  const int duplicate = int(names.indexOf("Duplicate"));
  ASSERT_GE(removed, 0);
  ASSERT_GE(duplicate, 0);
  EXPECT_EQ(values[removed], "100.0");
  EXPECT_EQ(values[duplicate], "50.0");
  EXPECT_EQ(screen.GetHealthRows()[size_t(duplicate)].value, 50.0);
  // The names' column fits the widest name (the list has the room for these names); the
  // bars take the rest.
  int widest = 0;
  for (const QString& name : names) widest = std::max(widest, QFontMetrics(list.font()).horizontalAdvance(name));
  EXPECT_GE(list.columnWidth(0), widest + 10);
  EXPECT_LE(list.columnWidth(0), widest + 14);
  EXPECT_EQ(list.columnWidth(0) + list.columnWidth(1), list.viewport()->width());
  for (int i = 0; i < list.topLevelItemCount(); ++i) EXPECT_EQ(list.topLevelItem(i)->toolTip(0), names[i]);

  // A cleared line empties the meter: back to 100 and no rows.
  meter.Reset();
  screen.OnTimer(CZentrovaDialog::kHealthTimer);
  EXPECT_EQ(screen.GetGauge().GetValue(), 100);
  EXPECT_EQ(list.topLevelItemCount(), 0);
  EXPECT_TRUE(screen.GetHealthRows().empty());
}

// The length of a health row's bar as the list draws it (the run of the bar's colour along
// the middle of the row's bar cell) and the width of that cell.
std::pair<int, int> DrawnBar(QTreeWidget& list, QTreeWidgetItem* item, const QColor& colour) {
  const QImage picture = list.viewport()->grab().toImage();
  const QRect cell =
      list.visualItemRect(item).intersected(QRect(list.columnViewportPosition(1), 0, list.columnWidth(1), picture.height()));
  const int y = cell.center().y();
  int length = 0;
  for (int x = cell.left(); x <= cell.right(); ++x)
    if (picture.pixelColor(x, y) == colour) ++length;
  return {length, cell.width()};
}

TEST(RunScreen, HealthBarsFillTheirCellByValueWithOrWithoutNumbers) {
  KovAppCore core;
  core.GetSettings().Health.Sections = {{70, 0x0000FF}, {100, 0x00FF00}};
  RunLine line("");
  CHealthMeter& meter = *line.engine->GetHealthMeter();
  CPiece removed, duplicate;
  removed.m_removed = true;
  duplicate.m_removed = true;
  duplicate.m_duplicate = true;
  meter.AddPiece(removed, false);
  meter.AddPiece(duplicate, false);
  line.screen->UpdateHealth();
  QTreeWidget& list = line.screen->GetHealthList();
  QTreeWidgetItem* full = list.findItems("Removed", Qt::MatchExactly).value(0);
  QTreeWidgetItem* half = list.findItems("Duplicate", Qt::MatchExactly).value(0);
  ASSERT_TRUE(full && half);
  for (bool numbers : {false, true}) {
    SCOPED_TRACE(numbers);
    core.GetSettings().Health.ShowItemNumbers = numbers;
    // The bars in the first section's colour (red).
    const auto [fullWidth, cellWidth] = DrawnBar(list, full, QColor(255, 0, 0));
    const int t = numbers ? QFontMetrics(list.font()).horizontalAdvance("100") : 0;
    EXPECT_EQ(fullWidth, numbers ? cellWidth - 6 - t : cellWidth - 5);
    EXPECT_NEAR(DrawnBar(list, half, QColor(255, 0, 0)).first, fullWidth / 2.0, 1.0);
  }
}

// The colour a health row's bar starts with (just inside its frame, at the row's middle).
QColor BarColour(QTreeWidget& list, QTreeWidgetItem* item) {
  const QImage picture = list.viewport()->grab().toImage();
  return picture.pixelColor(list.columnViewportPosition(1) + 1, list.visualItemRect(item).center().y());
}

// The pieces printed before their print journal notes were on the disk passed: their row
// has a scale of its own (their share of the kept pieces) and leaves the failures' bars as
// they are, however many such pieces there are (on a slow disk, nearly every one).
TEST(RunScreen, FailureBarsKeepTheirLengthWhateverThePiecesPrintedBeforeTheirJournalNote) {
  RunLine line("", "", {ToolSetup("Key")});
  CZentrovaDialog& screen = *line.screen;
  CHealthMeter& meter = *line.engine->GetHealthMeter();
  QTreeWidget& list = screen.GetHealthList();
  // Without health settings the bars are dark red.
  const QColor colour(192, 0, 0);
  struct Case {
    int early;
    double share;  // of the kept pieces, in percent
  };
  for (const Case c : {Case{0, 0}, Case{3, 75}, Case{99, 99}}) {
    SCOPED_TRACE(c.early);
    meter.Reset();
    CPiece misread;
    line.tools.Apply(misread, line.tools.Read(0, {{"Key", ""}}));
    meter.AddPiece(misread, false);
    for (int i = 0; i < c.early; ++i) {
      CPiece early;
      line.tools.ReadKey(early, QStringLiteral("K%1").arg(i));
      early.m_printedBeforeNoteDurable = true;
      meter.AddPiece(early, true);
    }
    screen.UpdateHealth();
    QTreeWidgetItem* key = list.findItems("Key Misread", Qt::MatchExactly).value(0);
    ASSERT_TRUE(key);
    // The one misread, the only failure, at full scale.
    EXPECT_EQ(key->text(1), "100.0");
    const auto [keyBar, keyCell] = DrawnBar(list, key, colour);
    EXPECT_EQ(keyBar, keyCell - 5);
    QTreeWidgetItem* printed = list.findItems("Printed, journal late", Qt::MatchExactly).value(0);
    ASSERT_EQ(printed != nullptr, c.early > 0);
    if (!printed) continue;
    EXPECT_EQ(printed->text(1), QString::asprintf("%.1f", c.share));
    // In a colour of its own, not the failures'.
    const QColor own = BarColour(list, printed);
    EXPECT_NE(own, colour);
    EXPECT_NE(own, QColor(Qt::white));
    EXPECT_EQ(DrawnBar(list, printed, colour).first, 0);
    const auto [printedBar, printedCell] = DrawnBar(list, printed, own);
    EXPECT_NEAR(printedBar, (printedCell - 5) * c.share / 100, 1.0);
  }
}

// On the gauge's colours (red, orange, green), the row of the pieces printed before their
// journal note was on the disk, good pieces, reads as no failure: its bar is in a colour of
// none of the gauge's sections (not the failures' red, not the good green), clear of the
// white ground, and its length is their share of all the kept pieces, so that a handful
// among many good ones is a short bar, on a line where every piece passed (health 100) as
// beside a failure, whose bar keeps its full length in the failures' colour. Where every
// kept piece was printed so, the bar is full, still in its own colour.
TEST(RunScreen, PiecesPrintedBeforeTheirJournalNoteAreDrawnApartFromTheFailures) {
  KovAppCore core;
  const QColor red(239, 39, 89), orange(230, 115, 0), green(0, 166, 83);
  core.GetSettings().Health.Sections = {{70, ZvColorRgb(239, 39, 89)}, {85, ZvColorRgb(230, 115, 0)},
                                        {100, ZvColorRgb(0, 166, 83)}};
  RunLine line("", "", {ToolSetup("Key")});
  CZentrovaDialog& screen = *line.screen;
  CHealthMeter& meter = *line.engine->GetHealthMeter();
  QTreeWidget& list = screen.GetHealthList();
  // How far apart two colours are (the largest difference of a component).
  const auto apart = [](const QColor& a, const QColor& b) {
    return std::max({std::abs(a.red() - b.red()), std::abs(a.green() - b.green()), std::abs(a.blue() - b.blue())});
  };
  struct Case {
    int early, good, misread;
    int gauge;
    double share;  // of the kept pieces, in percent, as the list shows it
  };
  for (const Case c : {Case{3, 297, 0, 100, 1}, Case{3, 96, 1, 99, 3}, Case{10, 0, 0, 100, 100}}) {
    SCOPED_TRACE(testing::Message() << c.early << " early, " << c.good << " good, " << c.misread << " misread");
    meter.Reset();
    int key = 0;
    for (int i = 0; i < c.good; ++i) {
      CPiece good;
      line.tools.ReadKey(good, QStringLiteral("K%1").arg(++key));
      meter.AddPiece(good, true);
    }
    for (int i = 0; i < c.early; ++i) {
      CPiece early;
      line.tools.ReadKey(early, QStringLiteral("K%1").arg(++key));
      early.m_printedBeforeNoteDurable = true;
      meter.AddPiece(early, true);
    }
    for (int i = 0; i < c.misread; ++i) {
      CPiece misread;
      line.tools.Apply(misread, line.tools.Read(0, {{"Key", ""}}));
      meter.AddPiece(misread, false);
    }
    screen.UpdateHealth();
    EXPECT_EQ(screen.GetGauge().GetValue(), c.gauge);
    QTreeWidgetItem* printed = list.findItems("Printed, journal late", Qt::MatchExactly).value(0);
    ASSERT_TRUE(printed);
    EXPECT_EQ(printed->text(1), QString::asprintf("%.1f", c.share));
    ASSERT_TRUE(WaitUntil([&] { return BarColour(list, printed) != QColor(Qt::white); }));
    const QColor own = BarColour(list, printed);
    for (const QColor& section : {red, orange, green, QColor(Qt::white)})
      EXPECT_GE(apart(own, section), 64) << own.name().toStdString() << " beside " << section.name().toStdString();
    EXPECT_EQ(DrawnBar(list, printed, red).first, 0);
    const auto [length, cell] = DrawnBar(list, printed, own);
    EXPECT_NEAR(length, (cell - 5) * c.share / 100, 1.0);
    if (c.share < 5) {
      EXPECT_LE(length, cell / 10) << "a handful among many drawn as a short bar";
    }
    // The screen's rows tell which count good pieces: the early row alone.
    for (const CHealthRow& row : screen.GetHealthRows()) EXPECT_EQ(row.goodPieces, row.name == "Printed, journal late");
    QTreeWidgetItem* misread = list.findItems("Key Misread", Qt::MatchExactly).value(0);
    ASSERT_EQ(misread != nullptr, c.misread > 0);
    if (!misread) continue;
    // The failure: the only one, at full length in the failures' colour.
    EXPECT_EQ(misread->text(1), "100.0");
    const auto [misreadBar, misreadCell] = DrawnBar(list, misread, red);
    EXPECT_EQ(misreadBar, misreadCell - 5);
  }
}

TEST(RunScreen, NextRecordShowsTheExpectedNumberAndRefusesNumbersBelowOne) {
  RunLine line("");
  line.engine->SetNextSequentialRecord(-1);
  QStringList messages;
  WhenModal<CDialogNextSequentialRecord>([&](CDialogNextSequentialRecord& dialog) {
    EXPECT_EQ(dialog.GetEdit()->text(), "-1");
    // -1, 0 and text are refused with their messages; 7 is taken.
    dialog.accept();
    EXPECT_TRUE(dialog.isVisible());
    dialog.GetEdit()->setText("0");
    dialog.accept();
    EXPECT_TRUE(dialog.isVisible());
    dialog.GetEdit()->setText("seven");
    dialog.accept();
    EXPECT_TRUE(dialog.isVisible());
    dialog.GetEdit()->setText("7");
    dialog.accept();
  });
  line.screen->OnNextRecord();
  const QString invalid = QString::fromLatin1(CDialogNextSequentialRecord::kInvalidNumberText);
  EXPECT_EQ(line.rig.boxes.Texts().mid(line.rig.boxes.Count() - 3),
            (QStringList{invalid, invalid, "Please enter an integer."}));
  EXPECT_EQ(line.engine->GetNextSequentialRecord(), 6);

  // Cancel leaves the engine's expectation as it was; the dialog shows it from 1.
  WhenModal<CDialogNextSequentialRecord>([&](CDialogNextSequentialRecord& dialog) {
    EXPECT_EQ(dialog.GetEdit()->text(), "7");
    dialog.GetEdit()->setText("42");
    dialog.reject();
  });
  line.screen->OnNextRecord();
  EXPECT_EQ(line.engine->GetNextSequentialRecord(), 6);
}

TEST(RunScreen, TheNextRecordButtonShowsOnlyInSequentialRecordMode) {
  RunLine line("");
  EXPECT_TRUE(line.screen->GetNextRecordButton()->isHidden());
  line.screen->ShowNextRecordButton(true);
  EXPECT_FALSE(line.screen->GetNextRecordButton()->isHidden());
}

TEST(RunScreen, ResizingKeepsTheHealthColumnAtTheRightAndTheGridFillingTheRest) {
  RunLine line("");
  CZentrovaDialog& screen = *line.screen;
  for (const QSize size : {QSize(800, 450), QSize(1300, 700)}) {
    SCOPED_TRACE(size.width());
    screen.resize(size);
    QApplication::processEvents();
    const QRect gauge = screen.GetGauge().geometry();
    const QRect list = screen.GetHealthList().geometry();
    const QRect grid = screen.GetGrid().geometry();
    EXPECT_EQ(gauge.size(), QSize(170, 150));
    EXPECT_EQ(list.width(), gauge.width());
    EXPECT_EQ(list.left(), gauge.left());
    EXPECT_GE(size.width() - gauge.right() - 1, 0);
    EXPECT_LE(size.width() - gauge.right() - 1, 10);
    // The list ends 8 pixels above the bottom; the grid reaches the bottom.
    EXPECT_EQ(size.height() - list.bottom() - 1, 8);
    EXPECT_EQ(grid.bottom() + 1, size.height());
    EXPECT_LT(grid.right(), gauge.left());
    EXPECT_GT(grid.width(), size.width() - 220);
  }
}

// The text a cell of the grid shows: its accessible description when it is shortened,
// else its whole text.
QString Shown(RunLine& line, int row, int column) {
  const QVariant shortened = line.Index(row, column).data(Qt::AccessibleDescriptionRole);
  return shortened.isValid() ? shortened.toString() : line.Cell(row, column);
}

// Keys that differ only at their end beside the four data columns: as the run screen
// narrows, the data columns give way first, then the health column; only then are the
// reads shortened, keeping their ends.
// The data file's records (key first, then the four data columns' fields) opened, with
// the piece in slot i + 1 read as record i; the grid's titles are then the tools' and the
// four names.
void ReadRecords(RunLine& line, const QStringList& names, const std::vector<QStringList>& records) {
  CDataFileSettings columns = CDataFileSettings::Get();
  columns.m_columnNames = {names[0], names[1], names[2], names[3]};
  columns.m_columnFields = {2, 3, 4, 5};
  line.engine->SetDataFileSettings(columns);
  line.rig.host.records = records;
  line.engine->OnLocalDataFileOpened();
  ASSERT_TRUE(line.engine->IsDataFilePresent());
  for (size_t i = 0; i < records.size(); ++i) line.tools.ReadKey(*line.Put(int(i) + 1), records[i][0]);
  line.screen->Redraw(false);
  ASSERT_TRUE(line.Settled());
  ASSERT_EQ(line.Titles().mid(3), names);
}

// Waits until the layout has given the health list the width the screen chose for it (the
// list takes a new width at once, its place in the layout only when the layout next runs).
bool HealthColumnLaidOut(CZentrovaDialog& screen) {
  QTreeWidget& list = screen.GetHealthList();
  return WaitUntil([&] {
    const int right = screen.width() - list.geometry().right() - 1;
    return list.width() == list.minimumWidth() && right >= 0 && right <= 10 &&
           screen.GetGrid().geometry().right() < list.geometry().left();
  });
}

TEST(RunScreen, ReadColumnsKeepTheirWidthWhileDataColumnsAndTheHealthColumnGiveWay) {
  RunLine line("");
  const QStringList keys = {"ZQ0000046", "ZQ0000047"};
  ASSERT_NO_FATAL_FAILURE(
      ReadRecords(line, {"Name", "Street", "Town", "County"}, {{keys[0], "Ada"}, {keys[1], "Bob"}}));
  CZentrovaDialog& screen = *line.screen;
  CSftTree& grid = screen.GetGrid();

  struct Case {
    int width;
    bool dataSqueezed;
    bool healthNarrowed;
    bool readsWhole;
  };
  const Case cases[] = {{1024, false, false, true}, {600, true, true, true}, {380, true, true, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.width);
    screen.resize(c.width, 520);
    ASSERT_TRUE(HealthColumnLaidOut(screen));
    for (int row = 1; row <= 2; ++row) {
      const QString key = keys[row - 1];
      const QString shown = Shown(line, row, 0);
      if (c.readsWhole) {
        EXPECT_EQ(shown, key) << row;
        EXPECT_GE(grid.GetColumnWidth(0), grid.GetFittedColumnWidth(0));
      } else {
        // Shortened, a read keeps its distinguishing end.
        EXPECT_NE(shown, key);
        EXPECT_TRUE(shown.endsWith(key.right(2))) << shown.toStdString();
      }
    }
    for (int column = 3; column < 7; ++column) {
      if (c.dataSqueezed)
        EXPECT_EQ(grid.GetColumnWidth(column), CZentrovaDialog::kSqueezedColumnWidth) << column;
      else
        EXPECT_GE(grid.GetColumnWidth(column), grid.GetFittedColumnWidth(column)) << column;
    }
    const int health = screen.GetHealthList().width();
    if (c.healthNarrowed) {
      EXPECT_LT(health, 170);
      EXPECT_GE(health, 120);
      EXPECT_EQ(screen.GetGauge().width(), health);
    } else {
      EXPECT_GE(health, 170);
    }
    EXPECT_LT(grid.geometry().right(), screen.GetHealthList().geometry().left());
  }
}

// The health list's names show whole where the list has the room beside the bars (the list
// widens for them, up to a third of the screen); in a narrower list a long name is
// elided, whole in its tooltip, and the bars keep their room.
TEST(RunScreen, HealthNamesShowWholeWhereTheListHasTheRoom) {
  RunLine line("", "", {ToolSetup("Address Block Reader"), ToolSetup("Chk", 0, "Address Block Reader")});
  CZentrovaDialog& screen = *line.screen;
  CPiece piece;
  line.engine->GetHealthMeter()->AddPiece(piece, false);
  screen.UpdateHealth();
  QTreeWidget& list = screen.GetHealthList();
  ASSERT_GT(list.topLevelItemCount(), 0);
  const QString longName = "Address Block Reader Misread";
  struct Case {
    int width;
    bool whole;
  };
  for (const Case c : {Case{1300, true}, Case{1600, true}, Case{800, false}}) {
    SCOPED_TRACE(c.width);
    screen.resize(c.width, 600);
    QApplication::processEvents();
    QApplication::processEvents();
    QStringList elided;
    for (int i = 0; i < list.topLevelItemCount(); ++i) {
      QTreeWidgetItem* item = list.topLevelItem(i);
      const QString name = item->text(0);
      const QVariant shown = item->data(0, Qt::AccessibleDescriptionRole);
      EXPECT_EQ(item->toolTip(0), name);
      if (!shown.isValid()) continue;
      elided << name;
      EXPECT_TRUE(shown.toString().endsWith(QChar(0x2026))) << shown.toString().toStdString();
      EXPECT_TRUE(name.startsWith(shown.toString().chopped(1))) << shown.toString().toStdString();
    }
    if (c.whole) {
      EXPECT_TRUE(elided.isEmpty()) << elided.join(", ").toStdString();
    } else {
      EXPECT_TRUE(elided.contains(longName)) << elided.join(", ").toStdString();
      EXPECT_FALSE(elided.contains("Removed"));
    }
    EXPECT_GE(list.columnWidth(1), 70);
    EXPECT_EQ(list.columnWidth(0) + list.columnWidth(1), list.viewport()->width());
    EXPECT_LE(list.width(), std::max(170, c.width / 3));
  }
}

// The categories' names of a line with short tool names show whole, beside readable bars,
// in a run screen as wide as the main window's smallest size leaves it (a 1024-pixel
// window less the camera column: 670 pixels), and the buttons, the log path and the grid
// beside the health column keep their room.
TEST(RunScreen, ShortHealthNamesShowWholeAtTheMainWindowsSmallestSize) {
  RunLine line("", "", {ToolSetup("BLOB1"), ToolSetup("OMR1"), ToolSetup("LOGO1")});
  CZentrovaDialog& screen = *line.screen;
  // A log path too long for its label, shortened before the names arrive.
  screen.resize(670, 520);
  ASSERT_TRUE(HealthColumnLaidOut(screen));
  screen.SetLoggingActive(true, "/srv/lines/line-7/jobs/" + QString(200, 'x') + "/logs/");
  CPiece piece;
  line.engine->GetHealthMeter()->AddPiece(piece, false);
  screen.UpdateHealth();
  QTreeWidget& list = screen.GetHealthList();
  QStringList names;
  for (int i = 0; i < list.topLevelItemCount(); ++i) names << list.topLevelItem(i)->text(0);
  for (const char* name : {"BLOB1 Misread", "OMR1 Misread", "LOGO1 Misread", "Sequence Error"})
    ASSERT_TRUE(names.contains(name)) << name << " in " << names.join(", ").toStdString();
  for (const int width : {670, 1000}) {
    SCOPED_TRACE(width);
    screen.resize(width, 520);
    ASSERT_TRUE(HealthColumnLaidOut(screen));
    ASSERT_EQ(screen.width(), width);
    for (int i = 0; i < list.topLevelItemCount(); ++i) {
      const QString name = list.topLevelItem(i)->text(0);
      EXPECT_EQ(CZentrovaDialog::ShownHealthName(list, name, list.columnWidth(0)).toStdString(), name.toStdString());
      EXPECT_FALSE(list.topLevelItem(i)->data(0, Qt::AccessibleDescriptionRole).isValid()) << name.toStdString();
    }
    EXPECT_GE(list.columnWidth(1), 70);
    EXPECT_EQ(list.columnWidth(0) + list.columnWidth(1), list.viewport()->width());
    EXPECT_LT(screen.GetGrid().geometry().right(), list.geometry().left());
    // The log path shortened anew for its label's width beside the wider list.
    const QLabel& path = screen.GetLogPathLabel();
    EXPECT_LE(path.fontMetrics().horizontalAdvance(path.text()), path.width()) << path.text().toStdString();
    EXPECT_TRUE(path.text().endsWith("/logs/")) << path.text().toStdString();
    for (QPushButton* button : screen.findChildren<QPushButton*>()) {
      if (!button->isVisible()) continue;
      EXPECT_GE(button->width(), button->sizeHint().width()) << button->text().toStdString();
      EXPECT_LT(button->geometry().right(), list.geometry().left()) << button->text().toStdString();
    }
  }
}

// The health list's names show whole in the run screen as the main window lays it out on
// the smallest screens it is made for: at its first size (1024 x 768, on a 1024 x 768 or a
// 1280 x 800 screen) and maximised on either screen (less the window manager's title bar),
// with every row the list can have on a line of short tool names, the row of the pieces
// printed before their print journal notes were on the disk among them.
TEST(RunScreen, HealthNamesShowWholeInTheMainWindowAtItsFirstSizeAndMaximised) {
  zvtest::OperatorLoggedIn operatorIn;
  RunLine line("");
  line.screen.reset();
  KovMainFrame frame;
  // Maximised on a 1024 x 768 screen the window is less tall than its least size: the
  // window manager's title bar takes the difference.
  frame.setMinimumSize(0, 0);
  frame.GetView()->GetMainDlg()->ShowTab(CMainDlg::TAB_RUN);
  CZentrovaDialog& screen = *frame.GetView()->GetRunScreen();
  CHealthMeter& meter = *line.engine->GetHealthMeter();
  CPiece misread;
  line.tools.Apply(misread, line.tools.Read(0, {{"Key", ""}}));
  meter.AddPiece(misread, false);
  CPiece early;
  line.tools.ReadKey(early, "K1");
  early.m_printedBeforeNoteDurable = true;
  meter.AddPiece(early, true);
  QTreeWidget& list = screen.GetHealthList();
  for (const QSize size : {QSize(1024, 768), QSize(1024, 749), QSize(1280, 781)}) {
    SCOPED_TRACE(size.width() * 10000 + size.height());
    frame.resize(size);
    frame.show();
    ASSERT_TRUE(WaitUntil([&] { return frame.size() == size && screen.isVisible(); }));
    screen.UpdateHealth();
    ASSERT_TRUE(HealthColumnLaidOut(screen));
    QStringList names;
    for (int i = 0; i < list.topLevelItemCount(); ++i) names << list.topLevelItem(i)->text(0);
    SCOPED_TRACE(QStringLiteral("run screen %1 px wide, health list %2 px, names' column %3 px: %4")
                     .arg(screen.width())
                     .arg(list.width())
                     .arg(list.columnWidth(0))
                     .arg(names.join(", "))
                     .toStdString());
    ASSERT_EQ(names.size(), 9);
    EXPECT_EQ(names.last(), "Printed, journal late");
    for (const QString& name : names) {
      EXPECT_EQ(CZentrovaDialog::ShownHealthName(list, name, list.columnWidth(0)).toStdString(), name.toStdString());
      const QTreeWidgetItem* item = list.findItems(name, Qt::MatchExactly).value(0);
      EXPECT_FALSE(item->data(0, Qt::AccessibleDescriptionRole).isValid()) << name.toStdString();
    }
    EXPECT_GE(list.columnWidth(1), 70);
    EXPECT_EQ(list.columnWidth(0) + list.columnWidth(1), list.viewport()->width());
  }
}

// Shortened, a data column keeps the beginning of its text (a name, a street, an amount
// are read from their start) and a read column its end (keys differ at their ends).
TEST(RunScreen, ShortenedDataTextsKeepTheirBeginningAndReadsTheirEnd) {
  RunLine line("");
  const QString street = QStringLiteral(" boulevard Saint-Germain");
  const QString town = QString::fromUtf8("Saint-R\u00e9my-de-Provence");
  const std::vector<QStringList> records = {
      {"LOT26-000146", QString::fromUtf8("Jean-\u00c9tienne Rousseau"), "147" + street, town,
       QString::fromUtf8("4097,86 \u20ac")},
      {"LOT26-000147", QString::fromUtf8("Marie-Th\u00e9r\u00e8se Rousseau"), "12" + street, town,
       QString::fromUtf8("97,86 \u20ac")},
      {"LOT26-000148", QString::fromUtf8("Anne-Sophie Rousseau"), "3" + street, town,
       QString::fromUtf8("14097,86 \u20ac")}};
  ASSERT_NO_FATAL_FAILURE(ReadRecords(line, {"Name", "Street", "Town", "Amount"}, records));
  CZentrovaDialog& screen = *line.screen;
  // So narrow that the data columns are at their narrowest and the reads shortened too.
  screen.resize(380, 520);
  ASSERT_TRUE(HealthColumnLaidOut(screen));
  const QChar ellipsis(0x2026);
  for (int row = 1; row <= 3; ++row) {
    const QString key = line.Cell(row, 0);
    const QString read = Shown(line, row, 0);
    EXPECT_TRUE(key.startsWith("LOT26-0001")) << row;
    EXPECT_TRUE(read.startsWith(ellipsis) && read.size() > 1 && key.endsWith(read.mid(1))) << read.toStdString();
  }
  // The piece the rig gave a record (the last one read): its name, street and town
  // shortened, and its amount where it is too wide, all from their beginning.
  SCOPED_TRACE(line.Row(1).join("|").toStdString());
  for (int column = 3; column < 7; ++column) {
    const QString text = line.Cell(1, column);
    const QString shown = Shown(line, 1, column);
    ASSERT_EQ(text, records[2][column - 2]);
    if (column < 6) {
      EXPECT_NE(shown, text) << column;
    }
    if (shown != text) {
      EXPECT_TRUE(shown.endsWith(ellipsis) && shown.size() > 1 && text.startsWith(shown.chopped(1)))
          << column << ": " << shown.toStdString();
    }
  }
  EXPECT_NE(Shown(line, 1, 6), records[2][4]) << "the amount shortened too";
}

TEST(RunScreen, TheEngineReachesTheScreenOnlyWhileItExists) {
  RunLine line("");
  EXPECT_EQ(ZvRunScreen::Get(), line.screen.get());
  line.screen.reset();
  EXPECT_EQ(ZvRunScreen::Get(), nullptr);
  // The engine goes on without a screen.
  line.tools.ReadKey(*line.Put(1), "K1");
  line.engine->ClearAll(false);
  line.engine->EStop("stop", false, 0);
  ASSERT_TRUE(WaitUntil([&] { return !line.engine->IsEStopActive(); }));
}

TEST(RunScreen, DeviceEnableListsKeepTheirOrderAndAskedIdsStartEnabled) {
  ZvRunScreen::ResetEnableFlags();
  EXPECT_TRUE(CZentrovaDialog::GetDiverterEnabled(302));
  EXPECT_TRUE(CZentrovaDialog::GetDiverterEnabled(301));
  ZvRunScreen::SetDiverterEnabled(301, false);
  EXPECT_FALSE(CZentrovaDialog::GetDiverterEnabled(301));
  EXPECT_TRUE(CZentrovaDialog::GetPrinterEnabled(401));
  EXPECT_EQ(ZvRunScreen::GetDiverterList(), (CDeviceEnableList{{302, true}, {301, false}}));
  EXPECT_EQ(ZvRunScreen::GetPrinterList(), (CDeviceEnableList{{401, true}}));
  ZvRunScreen::ResetEnableFlags();
}

}  // namespace
