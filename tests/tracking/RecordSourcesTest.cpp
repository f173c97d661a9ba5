// Scripted runs of the three record sources on a headless engine: the local data file,
// a simulated printer's data file and a simulated record server (on 127.0.17.x), each
// delivering records by key and by index to the pieces that asked, opening the job's
// processed-record map and writing the same missed-record report. The server's count
// grows past its first guess of 1000, and duplicates are still caught there.
#include <gtest/gtest.h>

#include <QFile>

#include "EngineRig.h"
#include "ToolRig.h"
#include "inspection/MasterToolProperties.h"
#include "peers/SimPrinter.h"
#include "peers/SimRecordServer.h"
#include "support/TraceRecorder.h"
#include "tracking/DuplicateChecker.h"
#include "tracking/MissedRecordReport.h"
#include "tracking/PrinterRecordSource.h"
#include "tracking/ServerRecordSource.h"

using zvtest::EngineRig;
using zvtest::SimPrinter;
using zvtest::SimRecordServer;
using zvtest::WaitUntil;

namespace {

std::vector<QStringList> Records(int n) {
  std::vector<QStringList> out;
  for (int i = 0; i < n; ++i) out.push_back({QString("K%1").arg(i), QString("Name %1").arg(i)});
  return out;
}

QByteArray Golden(const char* name) {
  QFile f(QStringLiteral(ZV_TEST_DATA_DIR "/") + name);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

const char* const kNoController = "[Controller 1]\r\nInterface=tcpip\r\nTCP/IP Address=127.0.17.100\r\n";

class SourceLine {
 public:
  // location 0, 1 or 2; the job is bound at once. Each test that runs a record server
  // gives it a port of its own, so that tests run side by side never meet.
  explicit SourceLine(int location, quint16 serverPort = 0) {
    QByteArray settings = QByteArray(kNoController) + "[System]\r\nNum Slots=4\r\n[Debug]\r\nEnabled=0\r\n" +
                          "[File]\r\nLocation=" + QByteArray::number(location) + "\r\n";
    QByteArray io;
    if (location == 1) {
      printer = std::make_unique<SimPrinter>("127.0.17.11", 0);
      listening = printer->Listen();
      io = "[Printer 1]\r\nid=1\r\nIP Address=127.0.17.11\r\nPort Number=" + QByteArray::number(printer->Port()) +
           "\r\nRecord Mode=0\r\n";
    } else if (location == 2) {
      server = std::make_unique<SimRecordServer>("127.0.17.21", serverPort);
      listening = server->Listen();
      settings += "[ZV Server]\r\nEnabled=1\r\nIP Address=127.0.17.21\r\nPort Number=" +
                  QByteArray::number(serverPort) + "\r\n";
    }
    rig.WriteSettings(settings);
    rig.WriteIoSetup(io);
    // The job's camera 1 reads the key at slot 1: the engine's own rebuilds of the tool
    // registry keep the key tool.
    CJobCameraInfo camera;
    camera.number = 1;
    camera.slotIndex = 0;
    camera.tools = keys.Cameras()[0].tools;
    rig.host.cameras = {camera};
    CMasterToolProperties::SetCurrent(&job);
    job.masterToolName = QStringLiteral("Key");
    engine = &rig.Start();
    engine->SetJob(rig.folder.File("job.cjb"));
    job.ResolveMasterTool();
    // The engine answers the job's camera by clearing the line a moment later (the
    // camera-change timer), and that clear deletes the pieces in the slots: it must be
    // over before the first piece goes into a slot, or a piece waiting for its record is
    // deleted under the test's hands when the machine is slow.
    cleared = WaitUntil([&] { return !engine->IsTimerActive(CZentrova::kTimerCameraChange); });
  }
  ~SourceLine() {
    rig.Stop();
    CMasterToolProperties::SetCurrent(nullptr);
  }
  CPiece* Piece(int tag, int slot) {
    // No clear may be pending while a piece waits for its record.
    EXPECT_FALSE(engine->IsTimerActive(CZentrova::kTimerCameraChange)) << "a line clear would delete the piece";
    auto* p = new CPiece;
    p->m_tag = tag;
    engine->SetSlotPiece(slot, p);
    return p;
  }
  // Asks for the piece's record by key and waits for the answer.
  bool Fetch(CPiece* piece, const QString& key) {
    engine->RequestPieceRecord(piece, piece->m_tag, key);
    return WaitUntil([&] { return piece->m_dataRecord || piece->m_invalidRecord; });
  }
  // Marks records 2, 5 and 7 and writes the missed-record report; its bytes.
  QByteArray Report() {
    for (int i : {2, 5, 7}) engine->GetDuplicateChecker()->MarkProcessed(i);
    engine->ReportMissedRecords();
    return rig.folder.Read("job.miss");
  }

  zvtest::ToolRig keys{zvtest::KeyToolSpec()};
  EngineRig rig;
  CMasterToolProperties job;
  bool listening = true;
  bool cleared = false;  // the line clear for the job's camera is over
  std::unique_ptr<SimPrinter> printer;
  std::unique_ptr<SimRecordServer> server;
  CZentrova* engine = nullptr;
};

// The record server's source of a line whose server holds 1600 records, once the
// processed-record map is open; null when the line did not get there.
CServerRecordSource* ServerWithMap(SourceLine& line) {
  if (!line.listening || !line.cleared) return nullptr;
  line.server->SetRecords(Records(1600));
  auto* source = dynamic_cast<CServerRecordSource*>(line.engine->GetRecordSource());
  if (!source || !WaitUntil([&] { return line.engine->GetDuplicateChecker() != nullptr; }, 5000)) return nullptr;
  return source;
}

TEST(RecordSources, LocalDataFileAnswersAtOnce) {
  SourceLine line(0);
  ASSERT_TRUE(line.cleared);
  line.rig.host.records = Records(10);
  line.engine->OnLocalDataFileOpened();
  ASSERT_TRUE(line.engine->IsDataFilePresent());
  CRecordSource* source = line.engine->GetRecordSource();
  EXPECT_EQ(source->GetRecordCount(), 10);
  EXPECT_EQ(source->GetFirstRecordField(0), "K0");

  CPiece* piece = line.Piece(5, 1);
  line.engine->RequestPieceRecord(piece, 5, "K4");
  ASSERT_NE(piece->m_dataRecord, nullptr);
  EXPECT_EQ(piece->m_dataRecord->index, 4);
  EXPECT_FALSE(source->RequestByIndex(5, -1));
  EXPECT_TRUE(piece->m_invalidRecord);  // the failed read is delivered too
  EXPECT_EQ(line.Report(), Golden("missed10.miss"));

  // Without a data file a key request delivers nothing.
  line.rig.host.records.clear();
  line.engine->OnLocalDataFileOpened();
  EXPECT_FALSE(line.engine->IsDataFilePresent());
  EXPECT_FALSE(source->RequestByKey(6, "K1"));
}

TEST(RecordSources, PrinterQueriesUntilItHasRecordsThenServesThem) {
  SourceLine line(1);
  ASSERT_TRUE(line.listening);
  ASSERT_TRUE(line.cleared);
  auto* source = dynamic_cast<CPrinterRecordSource*>(line.engine->GetRecordSource());
  ASSERT_NE(source, nullptr);
  EXPECT_EQ(source->GetPrinter(), line.engine->GetPrinter(0));
  // A printer without records answers 0: the queries go on.
  ASSERT_TRUE(WaitUntil([&] { return line.printer->CountReceived(0x10000008) >= 2; }));
  EXPECT_FALSE(line.engine->IsDataFilePresent());
  EXPECT_TRUE(source->IsQuerying());

  line.printer->SetRecords(Records(10));
  ASSERT_TRUE(WaitUntil([&] { return line.engine->GetDuplicateChecker() != nullptr; }));
  EXPECT_FALSE(source->IsQuerying());
  EXPECT_EQ(source->GetRecordCount(), 10);
  ASSERT_TRUE(WaitUntil([&] { return source->GetFirstRecordField(1) == "Name 0"; }));

  CPiece* found = line.Piece(8, 1);
  ASSERT_TRUE(line.Fetch(found, "K6"));
  EXPECT_EQ(found->m_dataRecord->index, 6);
  EXPECT_EQ(found->m_dataRecord->fields, QStringList({"K6", "Name 6"}));
  CPiece* missing = line.Piece(9, 2);
  ASSERT_TRUE(line.Fetch(missing, "nope"));
  EXPECT_TRUE(missing->m_invalidRecord);

  EXPECT_EQ(line.Report(), Golden("missed10.miss"));

  // The link closes: the count is forgotten and the data file is gone.
  line.printer->CloseClient();
  ASSERT_TRUE(WaitUntil([&] { return source->GetRecordCount() == 0; }));
  EXPECT_FALSE(line.engine->IsDataFilePresent());
}

TEST(RecordSources, RecordServerServesRecordsAndItsCountGrows) {
  SourceLine line(2, 7317);
  ASSERT_TRUE(line.listening);
  ASSERT_TRUE(line.cleared);
  line.server->SetRecords(Records(1600));
  auto* source = dynamic_cast<CServerRecordSource*>(line.engine->GetRecordSource());
  ASSERT_NE(source, nullptr);
  ASSERT_TRUE(WaitUntil([&] { return line.engine->GetDuplicateChecker() != nullptr; }));
  EXPECT_EQ(source->GetRecordCount(), CServerRecordSource::kAssumedRecordCount);
  EXPECT_EQ(line.engine->GetDuplicateChecker()->GetRecordCount(), 1000);

  line.job.checkDups = 1;
  CPiece* first = line.Piece(3, 1);
  ASSERT_TRUE(line.Fetch(first, "K1500"));
  EXPECT_EQ(first->m_dataRecord->index, 1500);
  EXPECT_EQ(source->GetRecordCount(), 1501);
  EXPECT_EQ(line.engine->GetDuplicateChecker()->GetRecordCount(), 1501);
  line.keys.ReadKey(*first, "K1500");
  line.engine->LogPiece(first, -1);
  EXPECT_EQ(line.engine->GetRecordState(1500), 2);

  CPiece* second = line.Piece(4, 2);
  ASSERT_TRUE(line.Fetch(second, "K1500"));
  EXPECT_TRUE(second->m_duplicate);

  // The map keeps the grown count on the disk and is no mismatch when it comes back.
  line.engine->SaveProcessedRecordMap();
  EXPECT_EQ(line.rig.folder.Read("job.dup").left(10), "00001501\r\n");
  line.engine->SetJob(line.rig.folder.File("job.cjb"));
  ASSERT_NE(line.engine->GetDuplicateChecker(), nullptr);
  EXPECT_EQ(line.engine->GetDuplicateChecker()->GetRecordCount(), 1501);
  EXPECT_TRUE(line.engine->GetDuplicateChecker()->IsProcessed(1500));
  EXPECT_TRUE(line.engine->GetEStopMessage().isEmpty());
}

// A reply that names a record number no data file has (or a negative one) grows
// nothing: the piece gets no record, the count and the map keep their size on the disk,
// and the trace says why.
TEST(RecordSources, RecordServerCannotInflateTheJob) {
  SourceLine line(2, 7320);
  zvtest::TraceRecorder trace;
  CServerRecordSource* source = ServerWithMap(line);
  ASSERT_NE(source, nullptr);
  line.job.checkDups = 1;
  struct Case {
    int key;
    const char* reply;
  } cases[] = {{5, "SRR|3|0|99999998|K5|Name 5\n"}, {6, "SRR|4|0|-7|K6|Name 6\n"}, {7, "SRR|5|0|10000000|K7|x\n"}};
  int tag = 3;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reply);
    line.server->SetReplyOverride(c.key, c.reply);
    CPiece* piece = line.Piece(tag, tag - 3);
    ASSERT_TRUE(line.Fetch(piece, QString("K%1").arg(c.key)));
    EXPECT_TRUE(piece->m_invalidRecord);
    EXPECT_EQ(piece->m_dataRecord, nullptr);
    ++tag;
  }
  EXPECT_EQ(source->GetRecordCount(), 1000);
  EXPECT_EQ(line.engine->GetDuplicateChecker()->GetRecordCount(), 1000);
  EXPECT_EQ(trace.Lines().filter("refused: record numbers go from 0 to 9999999").size(), 3)
      << trace.Lines().join("").toStdString();
  // The largest record a data file may have is still taken when the engine asks for it.
  line.server->SetReplyOverride(9999999, "SRR|6|0|9999999|K8|Name 8\n");
  CPiece* last = line.Piece(6, 3);
  last->m_recordRequested = true;
  ASSERT_TRUE(line.engine->RequestRecordByIndex(6, 9999999));
  ASSERT_TRUE(WaitUntil([&] { return last->m_dataRecord || last->m_invalidRecord; }));
  ASSERT_NE(last->m_dataRecord, nullptr);
  EXPECT_EQ(last->m_dataRecord->index, 9999999);
  EXPECT_EQ(source->GetRecordCount(), 10000000);
  line.engine->SaveProcessedRecordMap();
  EXPECT_EQ(line.rig.folder.Read("job.dup").left(10), "10000000\r\n");
}

// Only a reply to a request that waits for it is taken: a reply nobody asked for (or a
// second one for a request answered already) is dropped, a reply by index must carry the
// record asked for, and a reply by key grows the count by a bounded step. None of the
// refused replies grows the count or the job's map.
TEST(RecordSources, RecordServerRepliesGrowTheCountOnlyForTheirRequests) {
  SourceLine line(2, 7321);
  zvtest::TraceRecorder trace;
  CServerRecordSource* source = ServerWithMap(line);
  ASSERT_NE(source, nullptr);
  const int step = CServerRecordSource::kMaxCountStep;

  // Replies the server sends on its own: one for a tag nobody asked with, one more for a
  // request answered already. The first case's request works as a barrier: its reply
  // comes after them on the link.
  CPiece* answered = line.Piece(3, 0);
  ASSERT_TRUE(line.Fetch(answered, "K4"));
  ASSERT_TRUE(line.server->SendRaw("SRR|77|0|9999998|K9|x\nSRR|3|0|1500|K1500|y\n"));

  struct Case {
    const char* what;
    bool byIndex;
    int asked;       // the record asked for by index, or the record of the key asked for
    int replyIndex;  // the record the reply names
    bool taken;
    int count;       // the count afterwards
  } cases[] = {
      {"a reply by index naming another record", true, 20, 1500, false, 1000},
      {"a reply by key one step beyond the count", false, 6, 1000 + step, false, 1000},
      {"a reply by key just inside the step", false, 7, 999 + step, true, 1000 + step},
  };
  int tag = 5;
  int slot = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    line.server->SetReplyOverride(c.asked, "SRR|" + QByteArray::number(tag) + "|0|" + QByteArray::number(c.replyIndex) +
                                               "|K" + QByteArray::number(c.replyIndex) + "|z\n");
    CPiece* piece = line.Piece(tag, slot);
    if (c.byIndex) {
      piece->m_recordRequested = true;
      ASSERT_TRUE(line.engine->RequestRecordByIndex(tag, c.asked));
      ASSERT_TRUE(WaitUntil([&] { return piece->m_dataRecord || piece->m_invalidRecord; }));
    } else {
      ASSERT_TRUE(line.Fetch(piece, QString("K%1").arg(c.asked)));
    }
    if (c.taken) {
      ASSERT_NE(piece->m_dataRecord, nullptr);
      EXPECT_EQ(piece->m_dataRecord->index, c.replyIndex);
    } else {
      EXPECT_TRUE(piece->m_invalidRecord);
      EXPECT_EQ(piece->m_dataRecord, nullptr);
    }
    EXPECT_EQ(source->GetRecordCount(), c.count);
    EXPECT_EQ(line.engine->GetDuplicateChecker()->GetRecordCount(), c.count);
    ++tag;
    ++slot;
  }
  EXPECT_EQ(answered->m_dataRecord->index, 4);
  EXPECT_EQ(trace.Lines().filter("no request with this tag is waiting").size(), 2) << trace.Lines().join("").toStdString();
  EXPECT_EQ(source->GetWaitingCount(), 0);
}

TEST(RecordSources, RecordServerReportEndsWhereTheServerHasNoMoreRecords) {
  SourceLine line(2, 7318);
  ASSERT_TRUE(line.listening);
  ASSERT_TRUE(line.cleared);
  line.server->SetRecords(Records(10));
  ASSERT_TRUE(WaitUntil([&] { return line.engine->GetDuplicateChecker() != nullptr; }));
  EXPECT_EQ(line.Report(), Golden("missed10.miss"));
}

TEST(RecordSources, AReportThroughASourceThatStopsAnsweringEndsWithoutAFile) {
  SourceLine line(2, 7319);
  ASSERT_TRUE(line.listening);
  ASSERT_TRUE(line.cleared);
  line.server->SetRecords(Records(10));
  ASSERT_TRUE(WaitUntil([&] { return line.engine->GetDuplicateChecker() != nullptr; }));
  line.rig.folder.Write("job.miss", "old report\r\n");
  line.server->SetSilent(true);
  CMissedRecordReport::SetNoAnswerTimeout(300);
  line.engine->ReportMissedRecords();
  CMissedRecordReport::SetNoAnswerTimeout(0);
  EXPECT_EQ(line.engine->GetDuplicateChecker()->GetReport(), nullptr);
  // The old report is not replaced by a partial one.
  EXPECT_EQ(line.rig.folder.Read("job.miss"), "old report\r\n");
  // Late answers of the ended report change nothing.
  line.server->SetSilent(false);
  CPiece* piece = line.Piece(5, 1);
  ASSERT_TRUE(line.Fetch(piece, "K3"));
  EXPECT_EQ(piece->m_dataRecord->index, 3);
}

}  // namespace
