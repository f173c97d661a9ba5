// Record handling on a headless engine with the local data file: each piece's record
// asked for by key and attached by tag, invalid keys and duplicates with their E-stops
// as the job's options say, answers for pieces that left the slots dropped, record
// numbers with and without a header record, and the processed-record map the engine
// keeps per job (marks from good pieces, record states, the map file written soon
// after a mark).
#include <gtest/gtest.h>

#include <QRegularExpression>
#include <functional>
#include <utility>

#include "RecordLine.h"
#include "datafile/RecordText.h"
#include "support/TraceRecorder.h"
#include "tracking/DuplicateChecker.h"
#include "tracking/PrintJournal.h"
#include "tracking/RecordSource.h"

using zvtest::EngineRig;
using zvtest::kRecordLineSettings;
using zvtest::RecordLine;

namespace {

TEST(RecordHandling, TheEngineOpensTheMapOfTheJobWhenItsDataFileIsThere) {
  RecordLine line;
  ASSERT_TRUE(line.engine->IsDataFilePresent());
  CDuplicateChecker* map = line.engine->GetDuplicateChecker();
  ASSERT_NE(map, nullptr);
  EXPECT_EQ(map->GetRecordCount(), 10);
  EXPECT_EQ(map->GetMapPath(), line.rig.folder.File("job.dup"));
  EXPECT_TRUE(line.rig.screen.calls.contains("SetRecordsProcessed 0"));
}

struct FlagCase {
  const char* name;
  const char* key;
  bool marked;       // record 3 processed before
  bool twinInSlots;  // another piece in the slots holds record 3
  int checkDups, stopOnDups, stopOnInvalid;
  int recordIndex;   // attached record, -1 none
  bool invalid, duplicate;
  const char* estop;
};

class RecordFlags : public ::testing::TestWithParam<FlagCase> {};

TEST_P(RecordFlags, PieceFlagsAndEStops) {
  const FlagCase& c = GetParam();
  RecordLine line;
  line.job.checkDups = c.checkDups;
  line.job.stopOnDups = c.stopOnDups;
  line.job.stopOnInvalidRecord = c.stopOnInvalid;
  if (c.marked) line.engine->GetDuplicateChecker()->MarkProcessed(3);
  if (c.twinInSlots) {
    CPiece* twin = line.Piece(50, 3);
    twin->m_dataRecord = std::make_unique<DataRecord>();
    twin->m_dataRecord->index = 3;
  }
  CPiece* piece = line.Piece(7, 1, c.key);
  line.engine->RequestPieceRecord(piece, 7, c.key);
  EXPECT_EQ(piece->m_recordKey, QString(c.key));
  EXPECT_EQ(piece->m_dataRecord ? piece->m_dataRecord->index : -1, c.recordIndex);
  EXPECT_EQ(piece->m_invalidRecord, c.invalid);
  EXPECT_EQ(piece->m_duplicate, c.duplicate);
  EXPECT_EQ(line.engine->GetEStopMessage(), QString(c.estop));
  if (c.recordIndex >= 0) { EXPECT_EQ(piece->m_dataRecord->fields, line.rig.host.records[size_t(c.recordIndex)]); }
}

INSTANTIATE_TEST_SUITE_P(
    Options, RecordFlags,
    ::testing::Values(
        FlagCase{"found", "K3", false, false, 1, 1, 1, 3, false, false, ""},
        FlagCase{"invalid_stops", "12345", false, false, 0, 0, 1, -1, true, false, "Invalid Record Key: \"12345\""},
        FlagCase{"invalid_only_marked", "12345", false, false, 0, 0, 0, -1, true, false, ""},
        FlagCase{"processed_stops", "K3", true, false, 1, 1, 0, 3, false, true,
                 "Duplicate Record: \"K3\" already processed ok."},
        FlagCase{"processed_only_marked", "K3", true, false, 1, 0, 0, 3, false, true, ""},
        FlagCase{"processed_not_checked", "K3", true, false, 0, 1, 1, 3, false, false, ""},
        FlagCase{"twin_in_slots", "K3", false, true, 1, 1, 0, 3, false, true,
                 "Duplicate Record: \"K3\" already processed ok."}),
    [](const ::testing::TestParamInfo<FlagCase>& info) { return std::string(info.param.name); });

TEST(RecordHandling, AnswersForPiecesOffTheSlotsOrThatAskedForNoneAreDropped) {
  RecordLine line;
  CPiece* zombie = line.Piece(21, -1);
  line.engine->PutOnZombieList(zombie);
  CPiece* jammed = line.Piece(22, -1);
  ASSERT_TRUE(line.engine->AddToJamList(jammed, 2));
  line.engine->RequestPieceRecord(zombie, 21, "K1");
  line.engine->RequestPieceRecord(jammed, 22, "K2");
  EXPECT_EQ(zombie->m_dataRecord, nullptr);
  EXPECT_EQ(jammed->m_dataRecord, nullptr);
  EXPECT_FALSE(zombie->m_invalidRecord);

  // The source's own request for record 0 (tag 0) reaches no piece that did not ask.
  CPiece* idle = line.Piece(0, 0);
  line.engine->OnLocalDataFileOpened();
  EXPECT_EQ(idle->m_dataRecord, nullptr);
}

// The key field mask's literals go into the key as the bytes the job file holds them as:
// a mask "€##" makes the read "XK3" the key 0x80 "K3", the bytes looked up in the data
// file whatever its page, and the record of that key is the piece's.
TEST(RecordHandling, AKeyFieldMaskLiteralIsTheJobFilesByteInTheKey) {
  RecordLine line;
  const QString key = QString::fromLatin1("\x80" "K3");
  line.rig.host.records[3][0] = key;
  line.job.keyFieldMask = QStringLiteral("\u20ac##");
  CPiece* piece = line.Piece(7, 1);
  line.keys.ReadKey(*piece, "XK3");
  EXPECT_EQ(piece->m_recordKey, key);
  ASSERT_NE(piece->m_dataRecord, nullptr);
  EXPECT_EQ(piece->m_dataRecord->index, 3);
  EXPECT_FALSE(piece->m_invalidRecord);
  for (int page : {1252, 1251}) {
    SCOPED_TRACE(page);
    EXPECT_EQ(CRecordText(page).ReadKeyBytes(piece->m_recordKey), QByteArray("\x80" "K3"));
  }
}

TEST(RecordHandling, ManualRequestAttachesToItsPieceAndCountsAsAMatch) {
  RecordLine line;
  CPiece* piece = line.Piece(9, 2, "K5");
  piece->m_marker = std::make_unique<CSequentialRecordMarker>();
  line.engine->SetNextSequentialRecord(4);
  line.engine->RequestPieceRecord(piece, 9, "ignored");
  // By index with a marker: the next sequential record, which then moves on.
  ASSERT_NE(piece->m_dataRecord, nullptr);
  EXPECT_EQ(piece->m_dataRecord->index, 4);
  EXPECT_EQ(piece->m_marker->m_recordIndex, 4);
  EXPECT_FALSE(piece->m_marker->m_match);
  EXPECT_EQ(line.engine->GetNextSequentialRecord(), 5);

  line.engine->GetRecordSource()->RequestByIndex(9 | 0x40000000, 6);
  EXPECT_EQ(piece->m_dataRecord->index, 6);
  EXPECT_EQ(piece->m_dataRecord->tag, 9);
  EXPECT_TRUE(piece->m_marker->m_match);
}

struct NumberCase {
  bool namesInFirstRecord;
  int index;
  int number;
};

TEST(RecordHandling, RecordNumbersWithAndWithoutAHeaderRecord) {
  RecordLine line;
  const NumberCase cases[] = {{false, -1, 0}, {false, 0, 1}, {false, 5, 6}, {true, -1, 0}, {true, 0, 0}, {true, 5, 5}};
  for (const NumberCase& c : cases) {
    CDataFileSettings::Get().m_namesInFirstRecord = c.namesInFirstRecord;
    EXPECT_EQ(line.engine->RecordIndexToNumber(c.index), c.number) << c.namesInFirstRecord << " " << c.index;
  }
}

TEST(RecordHandling, ColumnNamesComeFromRecordZeroWhenItIsTheHeader) {
  RecordLine line;
  CDataFileSettings::Get().m_namesInFirstRecord = true;
  line.rig.host.records[0] = {"Key", "Name"};
  line.engine->OnLocalDataFileOpened();
  EXPECT_EQ(CDataFileSettings::Get().GetColumnName(0), "Key");
  EXPECT_EQ(CDataFileSettings::Get().GetColumnName(1), "Name");
  EXPECT_EQ(CDataFileSettings::Get().GetColumnName(2), "");
  CRecordSource* source = line.engine->GetRecordSource();
  for (int bad : {-1, 2, 100}) EXPECT_EQ(source->GetFirstRecordField(bad), "") << bad;
}

TEST(RecordHandling, GoodPieceMarksItsRecordAndTheMapFileFollowsSoon) {
  RecordLine line;
  CPiece* piece = line.Piece(3, 1, "K7");
  line.engine->RequestPieceRecord(piece, 3, "K7");
  ASSERT_NE(piece->m_dataRecord, nullptr);
  EXPECT_EQ(line.engine->GetRecordState(7), 1);
  line.engine->LogPiece(piece, -1);
  ASSERT_TRUE(piece->m_logged);
  EXPECT_EQ(line.engine->GetRecordState(7), 2);
  EXPECT_EQ(line.engine->GetRecordState(6), 1);
  EXPECT_TRUE(line.rig.screen.calls.contains("SetRecordsProcessed 1"));
  EXPECT_EQ(line.rig.host.centered, std::vector<int>{7});
  // The mark reaches the disk without the engine ending.
  EXPECT_TRUE(zvtest::WaitUntil([&] { return line.rig.folder.Read("job.dup").size() == 12; }));
  const QByteArray file = line.rig.folder.Read("job.dup");
  EXPECT_EQ(file.left(10), "00000010\r\n");
  EXPECT_EQ(int(quint8(file[10])), 0x80);

  // A second piece with the same record is a duplicate from the map.
  line.job.checkDups = 1;
  CPiece* again = line.Piece(4, 2, "K7");
  line.engine->RequestPieceRecord(again, 4, "K7");
  EXPECT_TRUE(again->m_duplicate);
}

// Without a header row the first record of the data file is a record like any other:
// logged good it is marked, and read again it is a duplicate.
TEST(RecordHandling, RecordZeroIsMarkedAndADuplicateLikeEveryOther) {
  RecordLine line;
  line.job.checkDups = 1;
  line.job.stopOnDups = 1;
  CPiece* piece = line.Piece(3, 1, "K0");
  line.engine->RequestPieceRecord(piece, 3, "K0");
  ASSERT_NE(piece->m_dataRecord, nullptr);
  ASSERT_EQ(piece->m_dataRecord->index, 0);
  EXPECT_FALSE(piece->m_duplicate);
  line.engine->LogPiece(piece, -1);
  EXPECT_EQ(line.engine->GetRecordState(0), 2);
  EXPECT_TRUE(line.rig.screen.calls.contains("SetRecordsProcessed 1"));
  EXPECT_EQ(int(quint8(line.rig.folder.Read("job.dup").leftJustified(11, char(0xFF)).at(10))), 0x01);
  CPiece* again = line.Piece(4, 2, "K0");
  line.engine->RequestPieceRecord(again, 4, "K0");
  EXPECT_TRUE(again->m_duplicate);
  EXPECT_EQ(line.engine->GetEStopMessage(), "Duplicate Record: \"K0\" already processed ok.");
}

// A run before this one was stopped while records were on their way through the printers
// (their pieces never logged). Read again, a record handed to a printer is a duplicate; so
// is one noted where the journal does not tell whether it was handed over (an earlier
// version's journal, or lines of another boot of the machine), each with its own E-stop
// text when the job stops on duplicates. A record noted under the running boot and never
// handed over, and one whose piece was logged, are not.
TEST(RecordHandling, ARecordHandedToAPrinterBeforeTheProgramStoppedIsADuplicate) {
  const QByteArray boot = '@' + CPrintJournal::BootId() + '\n';
  const QByteArray earlier = "+3\n+5\n+8\n-5\n";
  const QByteArray running = boot + "+3\n>3\n+5\n>5\n-5\n+8\n";
  const QByteArray otherBoot = "@0b1c2d3e-4f50-6172-8394-a5b6c7d8e9f0\n+3\n>3\n+8\n";
  struct Case {
    QByteArray journal;
    const char* key;
    int stopOnDups;
    bool duplicate;
    const char* estop;
  } cases[] = {
      {earlier, "K3", 1, true, "Duplicate Record: \"K3\" may have been handed to a printer for a piece that was never logged."},
      {earlier, "K8", 0, true, ""},
      {earlier, "K5", 1, false, ""},
      {running, "K3", 1, true, "Duplicate Record: \"K3\" was already handed to a printer for a piece that was never logged."},
      {running, "K8", 1, false, ""},
      {running, "K5", 1, false, ""},
      {otherBoot, "K3", 1, true, "Duplicate Record: \"K3\" was already handed to a printer for a piece that was never logged."},
      {otherBoot, "K8", 1, true, "Duplicate Record: \"K8\" may have been handed to a printer for a piece that was never logged."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.journal.toStdString() + " " + c.key);
    RecordLine line(10, c.journal);
    ASSERT_NE(line.engine->GetPrintJournal(), nullptr);
    EXPECT_EQ(line.engine->GetPrintJournal()->GetLoadedCount(), c.journal == running ? 1 : 2);
    line.job.checkDups = 1;
    line.job.stopOnDups = c.stopOnDups;
    CPiece* piece = line.Piece(7, 1, c.key);
    line.engine->RequestPieceRecord(piece, 7, c.key);
    ASSERT_NE(piece->m_dataRecord, nullptr);
    EXPECT_EQ(piece->m_duplicate, c.duplicate);
    EXPECT_EQ(line.engine->GetEStopMessage(), QString(c.estop));
  }
}

TEST(RecordHandling, EachJobHasItsOwnMapAndAChangedJobSavesTheOldOne) {
  RecordLine line;
  line.engine->GetDuplicateChecker()->MarkProcessed(2);
  line.engine->SetJob(line.rig.folder.File("other.cjb"));
  EXPECT_EQ(line.rig.folder.Read("job.dup").size(), 12);
  ASSERT_NE(line.engine->GetDuplicateChecker(), nullptr);
  EXPECT_EQ(line.engine->GetDuplicateChecker()->GetMapPath(), line.rig.folder.File("other.dup"));
  EXPECT_EQ(line.engine->GetDuplicateChecker()->GetProcessedCount(), 0);
  line.engine->SetJob(QString());
  EXPECT_EQ(line.engine->GetDuplicateChecker(), nullptr);
  EXPECT_EQ(line.engine->GetRecordState(2), 1);
}

TEST(RecordHandling, AMapOfAnotherDataFileStopsTheLineWithItsText) {
  EngineRig rig;
  rig.WriteSettings(kRecordLineSettings);
  rig.WriteIoSetup("");
  rig.folder.Write("job.dup", QByteArray("00000500\r\n") + QByteArray(63, '\0'));
  for (int i = 0; i < 600; ++i) rig.host.records.push_back({QString("K%1").arg(i)});
  CZentrova& engine = rig.Start();
  engine.SetJob(rig.folder.File("job.cjb"));
  EXPECT_EQ(engine.GetEStopMessage(),
            "The current Data-File has 600 records.  This job (job) was already run with a Data-File having 500 "
            "records!\nThe duplicate checking and missed record logs may be invalid.");
  EXPECT_EQ(engine.GetDuplicateChecker()->GetRecordCount(), 500);
  EXPECT_TRUE(engine.GetDuplicateChecker()->GetMessage().isEmpty());
}


// A key read from outside that holds a line end (a Data Matrix may hold any byte): the
// E-stop that quotes it shows it on one line, its line end written visibly, in the box and
// in the trace, where what followed the line end cannot start a line of its own that
// reads as one of the program's.
TEST(RecordHandling, AKeyHoldingALineEndStaysOnOneLineInTheEStop) {
  const struct {
    QString key;
    QString shown;
    int codePage = 0xFFFF;  // of the loaded data file (UTF-16: the Latin-1 rule)
  } cases[] = {
      {"K1\nFORGED EStop: fake", "K1\\nFORGED EStop: fake"},
      {"K1\r\nFORGED EStop: fake", "K1\\r\\nFORGED EStop: fake"},
      {"K1" + QString(QChar(0x2028)) + "FORGED EStop: fake", "K1\\xE2\\x80\\xA8FORGED EStop: fake"},
      // A key of a 1252 file holding the byte 0x80 is the euro sign to the operator; with
      // no 8-bit page behind it the byte is a control, written out.
      {QString::fromLatin1("K\x80" "1\nFORGED EStop: fake"), QStringLiteral("K\u20ac1\\nFORGED EStop: fake"), 1252},
      {QString::fromLatin1("K\x80" "1"), "K\\xC2\\x801"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shown.toStdString());
    CRecordText::SetLoaded(CRecordText(c.codePage));
    RecordLine line;
    zvtest::TraceRecorder trace;
    line.job.stopOnInvalidRecord = 1;
    CPiece* piece = line.Piece(7, 1, c.key);
    line.engine->RequestPieceRecord(piece, 7, c.key);
    ASSERT_TRUE(zvtest::WaitUntil([&] { return line.rig.boxes.Count() >= 1 && !line.engine->IsEStopActive(); }));
    const QString text = "Invalid Record Key: \"" + c.shown + "\"";
    EXPECT_EQ(line.rig.boxes.Texts(), QStringList{text});
    EXPECT_TRUE(trace.Contains("EStop: " + text)) << trace.Lines().join("").toStdString();
    // Read as a terminal or a viewer reads the trace: lines end at CR, LF, NEL and the
    // line and paragraph separators.
    const QStringList viewed =
        trace.Lines().join(QString()).split(QRegularExpression(QStringLiteral("[\\r\\n\\x{85}\\x{2028}\\x{2029}]")));
    for (const QString& l : viewed) EXPECT_FALSE(l.startsWith("FORGED")) << l.toStdString();
  }
  CRecordText::SetLoaded(CRecordText::WithoutDataFile());
}
}  // namespace

namespace {

// What the operator reads when a job opens on a map and a journal that cannot be taken.
QString UnreadMapText(const QString& path, const QString& why, const QString& aside) {
  return "The processed-record map \"" + path + "\" " + why + "; it is not read and kept aside as \"" + aside +
         "\", and an empty map replaces it. The records processed before are not known: a record processed before is "
         "not taken as a duplicate. Check which records were processed before the line runs on.";
}
QString DamagedJournalText(const QString& path, int line, const QString& aside) {
  return "The journal of records sent to the printers \"" + path + "\" is damaged (line " + QString::number(line) +
         " is not a line of a journal); it is not read and kept aside as \"" + aside +
         "\". Records that were handed to a printer for pieces that were never logged are not known: such a record is "
         "not taken as a duplicate. Check the pieces printed last before the line runs on.";
}

// Answers OK to every box and records its text; while the first box is on screen it runs
// what it was given.
class BoxOnScreen : public IMessageBoxService {
 public:
  explicit BoxOnScreen(std::function<void()> whileShown)
      : m_whileShown(std::move(whileShown)), m_previous(ZvGetMessageBoxService()) {
    ZvSetMessageBoxService(this);
  }
  ~BoxOnScreen() override { ZvSetMessageBoxService(m_previous); }
  int Show(const QString& text, const QString&, unsigned) override {
    texts << text;
    if (const std::function<void()> run = std::exchange(m_whileShown, nullptr)) run();
    return ZV_IDOK;
  }
  QStringList texts;

 private:
  std::function<void()> m_whileShown;
  IMessageBoxService* m_previous;
};

// A map whose header is no record count and a journal with a damaged line, found as the
// job opens: both are kept aside, and the one E-stop box shows both texts, the map's
// first; neither is taken for a map of another data file.
TEST(RecordHandling, ADamagedMapAndADamagedJournalAreBothShownToTheOperator) {
  EngineRig rig;
  rig.WriteSettings(kRecordLineSettings);
  rig.WriteIoSetup("");
  rig.folder.Write("job.dup", "GARBAGE!\r\n\x02\x04");
  rig.folder.Write("job.sent", "+5\n+7x\n+8\n");
  for (int i = 0; i < 10; ++i) rig.host.records.push_back({QString("K%1").arg(i)});
  CZentrova& engine = rig.Start();
  engine.SetJob(rig.folder.File("job.cjb"));
  const QString map = rig.folder.File("job.dup");
  const QString journal = rig.folder.File("job.sent");
  ASSERT_TRUE(zvtest::WaitUntil([&] { return rig.boxes.Count() >= 1 && !engine.IsEStopActive(); }));
  EXPECT_EQ(rig.boxes.Texts(),
            QStringList{UnreadMapText(map, "is damaged (its header is not a record count)", map + ".damaged") + "\n\n" +
                        DamagedJournalText(journal, 2, journal + ".damaged")});
  EXPECT_EQ(rig.folder.Read("job.dup.damaged"), "GARBAGE!\r\n\x02\x04");
  EXPECT_EQ(rig.folder.Read("job.sent.damaged"), "+5\n+7x\n+8\n");
  EXPECT_EQ(engine.GetDuplicateChecker()->GetProcessedCount(), 0);
  EXPECT_EQ(engine.GetPrintJournal()->GetLoadedCount(), 0);
}

// A map that cannot be read found while another E-stop's box is on screen: its text is
// not lost to the first one; it stops the line again once that one is acknowledged.
TEST(RecordHandling, AnUnreadMapFoundWhileAnotherEStopIsOnScreenIsShownNext) {
  RecordLine line;
  const QString other = line.rig.folder.File("other.dup");
  ASSERT_TRUE(zvtest::MakeSpecialFile({"FIFO", {}}, other));
  BoxOnScreen boxes([&] { line.engine->SetJob(line.rig.folder.File("other.cjb")); });
  line.engine->EStop("Jam at the printer", false, 0);
  ASSERT_TRUE(zvtest::WaitUntil([&] { return boxes.texts.size() >= 2 && !line.engine->IsEStopActive(); }));
  EXPECT_EQ(boxes.texts, (QStringList{"Jam at the printer",
                                      UnreadMapText(other, "is a FIFO (named pipe), not a regular file",
                                                    other + ".damaged")}));
}

}  // namespace
