// The per-job run log (.log) and success log (.oks) as a bound job writes them.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTimer>
#include <algorithm>
#include <optional>
#include <fcntl.h>
#include <linux/capability.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "EngineRig.h"
#include "ToolRig.h"
#include "tracking/Log.h"
#include "tracking/MissedRecordReport.h"
#include "tracking/SuccessLog.h"
#include "support/LoadedRecordPage.h"
#include "support/TraceRecorder.h"

using zvtest::EngineRig;

namespace {
const QByteArray kSettings =
    "[Log]\r\nMachine Id=M-7\r\nDate Format=\"%m/%d/%y\"\r\nTime Format=\"%H:%M:%S\"\r\n"
    "[System]\r\nNum Slots=10\r\n[Debug]\r\nEnabled=0\r\n";

void PrepareLine(EngineRig& rig, const QByteArray& extra = QByteArray()) {
  rig.WriteSettings(kSettings + extra);
  rig.WriteIoSetup("[Version]\r\n");
}

void UseDataFile(EngineRig& rig) {
  rig.host.records = {{"A1", "B1", "C1", "D1"}, {"A2", "B2", "C2", "D2"}, {"A3", "B3", "C3", "D3"}};
  CDataFileSettings& s = CDataFileSettings::Get();
  s.m_columnNames = {{"Name", "Street", "City", "Zip"}};
}

// A piece whose key tool read the key (a misread when it is empty). The key tool is
// numbered again first: binding a job renumbers the job's tools.
CPiece* GoodPiece(zvtest::ToolRig& keyTool, const QString& key, int recordIndex, const QStringList& fields) {
  keyTool.Use();
  auto* piece = new CPiece;
  keyTool.ReadKey(*piece, key);
  if (recordIndex >= 0) {
    piece->m_dataRecord = std::make_unique<DataRecord>();
    piece->m_dataRecord->index = recordIndex;
    piece->m_dataRecord->fields = fields;
  }
  return piece;
}

// The column line of a job without column names, and a good piece's line (key "7", slot
// 1, no record) as the rig's line writes them.
const QByteArray kGenericColumnLine =
    "Date\tTime\tHealth\tPiece\tSlot\tStatus\tReport\tRemove-Method\t<Field1>\t<Field2>\t<Field3>\t<Field4>\t"
    "Machine-Id\tOperator\tJob-Name\r\n";
QByteArray PieceLineOfKey7(const char* job) {
  return QByteArray("03/04/26\t05:06:07\tHealth=100\t7\tSlot=1\tPIECE OK\t\t\t\t\t\t\tM-7\tAnn\t") + job + "\r\n";
}

QByteArray Header(const EngineRig& rig, const char* job) {
  return "Zentrova Run Log\r\n\r\nZV Version:  1.0.0.1\r\nFile Path:   " + rig.folder.File(QString(job) + ".log").toUtf8() +
         "\r\nCreate Date: 03/04/26\r\nCreate Time: 05:06:07\r\n\r\nJob Name:    " + job +
         "\r\nMachine Id:  M-7\r\nOperator:    Ann\r\n\r\n";
}
}  // namespace

TEST(RunLog, BoundJobWritesHeaderColumnLinePieceLinesAndSuccessLines) {
  zvtest::ToolRig key(zvtest::KeyToolSpec());
  EngineRig rig;
  PrepareLine(rig);
  UseDataFile(rig);
  CZentrova& e = rig.Start();
  e.SetOperator("Ann");
  e.SetJob(rig.folder.File("job1.cjb"));
  EXPECT_TRUE(rig.screen.calls.contains("SetLoggingActive 1 " + rig.folder.Path() + "/"));
  EXPECT_TRUE(rig.screen.calls.contains("SetDataFileMode 1 3"));
  ASSERT_TRUE(e.IsDataFilePresent());

  CPiece* good = GoodPiece(key, "12345", 1, {"A2", "B2", "C2", "D2"});
  e.LogPiece(good, 4);
  CPiece* bad = GoodPiece(key, "", -1, {});
  bad->m_duplicate = true;
  e.LogPiece(bad, 6);
  e.LogPiece(bad, 6);  // a piece is logged once
  EXPECT_TRUE(good->m_logged);
  delete good;
  delete bad;

  const QByteArray expectedLog =
      Header(rig, "job1") +
      "Date\tTime\tHealth\tPiece\tSlot\tStatus\tReport\tRemove-Method\tName\tStreet\tCity\tZip\t"
      "Machine-Id\tOperator\tJob-Name\r\n"
      "03/04/26\t05:06:07\tHealth=100\t12345\tSlot=5\tPIECE OK\t\t\tA2\tB2\tC2\tD2\tM-7\tAnn\tjob1\r\n"
      "03/04/26\t05:06:07\tHealth=50\t\tSlot=7\tPIECE FAIL\tDuplicate+Misread:Key\t\t\t\t\t\tM-7\tAnn\tjob1\r\n";
  EXPECT_EQ(rig.folder.Read("job1.log"), expectedLog);
  EXPECT_EQ(rig.folder.Read("job1.oks"), QByteArray("03/04/26\t05:06:07\t12345\t2\tA2\tB2\tC2\tD2\n"));
}

TEST(RunLog, ATabOrLineBreakInsideAFieldIsWrittenAsABlankAndMovesNoColumn) {
  zvtest::ToolRig key(zvtest::KeyToolSpec());
  EngineRig rig;
  PrepareLine(rig);
  UseDataFile(rig);
  CDataFileSettings::Get().m_columnNames = {{"Na\tme", "Street", "City\n", "Zip"}};
  CZentrova& e = rig.Start();
  e.SetOperator("Ann");
  e.SetJob(rig.folder.File("tabs.cjb"));
  std::unique_ptr<CPiece> piece(GoodPiece(key, "12345", 1, {"A\t", "\tB", "C\r\nD", "x\ty\nz"}));
  e.LogPiece(piece.get(), 4);

  const QByteArray expectedLog =
      Header(rig, "tabs") +
      "Date\tTime\tHealth\tPiece\tSlot\tStatus\tReport\tRemove-Method\tNa me\tStreet\tCity \tZip\t"
      "Machine-Id\tOperator\tJob-Name\r\n"
      "03/04/26\t05:06:07\tHealth=100\t12345\tSlot=5\tPIECE OK\t\t\tA \t B\tC  D\tx y z\tM-7\tAnn\ttabs\r\n";
  EXPECT_EQ(rig.folder.Read("tabs.log"), expectedLog);
  EXPECT_EQ(rig.folder.Read("tabs.oks"), QByteArray("03/04/26\t05:06:07\t12345\t2\tA \t B\tC  D\tx y z\n"));
}

// Both logs write 8-bit text: the program's own texts (the machine id of Settings.ini,
// the operator) in code page 1252, the bytes its own files hold them as; a read's and a
// record's 8-bit text as the bytes it was made wide from (a 1252 data file's euro sign is
// the byte 0x80, made wide as U+0080); a character neither holds as "*".
TEST(RunLog, OwnTextsAreWrittenIn1252AndRecordsAsTheirOwnBytes) {
  zvtest::ToolRig key(zvtest::KeyToolSpec());
  EngineRig rig;
  rig.WriteSettings("[Log]\r\nMachine Id=Ligne 5 \x96 S\xFC" "d\r\nDate Format=\"%m/%d/%y\"\r\nTime Format=\"%H:%M:%S\"\r\n"
                    "[System]\r\nNum Slots=10\r\n[Debug]\r\nEnabled=0\r\n");
  rig.WriteIoSetup("[Version]\r\n");
  UseDataFile(rig);
  CDataFileSettings::Get().m_columnNames = {{QString::fromUtf8("Montant (\xE2\x82\xAC)"), "Street", "City", "Zip"}};
  CZentrova& e = rig.Start();
  EXPECT_EQ(e.GetLogSettings().machineId, QString::fromUtf8("Ligne 5 \xE2\x80\x93 S\xC3\xBC" "d"));
  e.SetOperator(QString::fromUtf8("Ma\xC3\xAB" "lle L\xC5\x93illet"));
  e.SetJob(rig.folder.File("job.cjb"));
  // A read of the bytes 0x80 "12" 0xE9 and a record of a 1252 file holding "Zürich",
  // "€5" and "Bœuf", all made wide byte for byte.
  std::unique_ptr<CPiece> piece(GoodPiece(key, QString::fromLatin1("\x80" "12\xE9"), 0,
                                          {QString::fromLatin1("Z\xFCrich"), QString::fromLatin1("\x80" "5"),
                                           QString::fromLatin1("B\x9C" "uf"), "D1"}));
  e.LogPiece(piece.get(), 4);
  // An operator whose name 1252 cannot hold whole.
  e.SetOperator(QString::fromUtf8("\xC5\x81ukasz \xE2\x82\xAC"));
  std::unique_ptr<CPiece> next(GoodPiece(key, "13", 1, {"A2", "B2", "C2", "D2"}));
  e.LogPiece(next.get(), 4);

  const QByteArray log = rig.folder.Read("job.log");
  EXPECT_TRUE(log.contains("\r\nMachine Id:  Ligne 5 \x96 S\xFC" "d\r\nOperator:    Ma\xEBlle L\x9Cillet\r\n\r\n"))
      << log.toStdString();
  EXPECT_TRUE(log.contains("\r\nDate\tTime\tHealth\tPiece\tSlot\tStatus\tReport\tRemove-Method\tMontant (\x80)\tStreet\t"));
  EXPECT_TRUE(log.contains("\r\n03/04/26\t05:06:07\tHealth=100\t\x80" "12\xE9\tSlot=5\tPIECE OK\t\t\tZ\xFCrich\t\x80" "5\t"
                           "B\x9C" "uf\tD1\tLigne 5 \x96 S\xFC" "d\tMa\xEBlle L\x9Cillet\tjob\r\n"))
      << log.toStdString();
  EXPECT_TRUE(log.endsWith("\tA2\tB2\tC2\tD2\tLigne 5 \x96 S\xFC" "d\t*ukasz \x80\tjob\r\n")) << log.toStdString();
  EXPECT_EQ(rig.folder.Read("job.oks"), QByteArray("03/04/26\t05:06:07\t\x80" "12\xE9\t1\tZ\xFCrich\t\x80" "5\tB\x9C" "uf\tD1\n"
                                                   "03/04/26\t05:06:07\t13\t2\tA2\tB2\tC2\tD2\n"));
}

// On a data file in another page (1251) an OCR read's letter beyond 255 is written in the
// file's page, as the key lookup and the printers take it ("Ж1" is 0xC6 "1", never "*1"
// nor a byte of 1252): in the key, in a report that quotes the reads and in the success
// log. The program's own texts (machine id, operator) stay in 1252.
TEST(RunLog, ReadsAreWrittenInTheDataFilesPageAndOwnTextsIn1252) {
  zvtest::LoadedRecordPage page(1251);
  zvtest::ToolRig tools({zvtest::ToolSetup("Key"), zvtest::ToolSetup("Chk", 0, "Key")});
  EngineRig rig;
  rig.WriteSettings("[Log]\r\nMachine Id=Ligne 5 \x96 S\xFC" "d\r\nDate Format=\"%m/%d/%y\"\r\nTime Format=\"%H:%M:%S\"\r\n"
                    "[System]\r\nNum Slots=10\r\n[Debug]\r\nEnabled=0\r\n");
  rig.WriteIoSetup("[Version]\r\n");
  UseDataFile(rig);
  CZentrova& e = rig.Start();
  e.SetOperator(QString::fromUtf8("Ma\xC3\xAB" "lle L\xC5\x93illet"));
  e.SetJob(rig.folder.File("job.cjb"));
  const QString zhe = QStringLiteral("\u0416");  // an OCR font's letter; 0xC6 in 1251
  tools.Use();
  CPiece good;
  tools.Apply(good, tools.Read(0, {{"Key", zhe + "1"}, {"Chk", zhe + "1"}}));
  good.m_dataRecord = std::make_unique<DataRecord>();
  good.m_dataRecord->index = 0;
  good.m_dataRecord->fields = {QString::fromLatin1("\xC6" "1"), "B1", "C1", "D1"};
  e.LogPiece(&good, 4);
  CPiece mismatched;
  tools.Apply(mismatched, tools.Read(0, {{"Key", zhe + "2"}, {"Chk", QStringLiteral("\u20ac") + "3"}}));
  e.LogPiece(&mismatched, 6);

  const QByteArray log = rig.folder.Read("job.log");
  EXPECT_TRUE(log.contains("\tHealth=100\t\xC6" "1\tSlot=5\tPIECE OK\t\t\t\xC6" "1\tB1\tC1\tD1\tLigne 5 \x96 S\xFC" "d\t"
                           "Ma\xEBlle L\x9Cillet\tjob\r\n"))
      << log.toStdString();
  QList<QByteArray> failed;
  for (const QByteArray& l : log.split('\n'))
    if (l.contains("PIECE FAIL")) failed << l;
  ASSERT_EQ(failed.size(), 1) << log.toStdString();
  const QList<QByteArray> fields = failed[0].split('\t');
  ASSERT_EQ(fields.size(), 15) << failed[0].toStdString();
  EXPECT_EQ(fields[3], "\xC6" "2");
  // The report quotes both reads in the file's page: the euro sign is 0x88 in 1251.
  EXPECT_TRUE(fields[6].contains("\xC6" "2") && fields[6].contains("\x88" "3") && !fields[6].contains('*'))
      << fields[6].toStdString();
  EXPECT_EQ(fields[12], "Ligne 5 \x96 S\xFC" "d");
  EXPECT_EQ(rig.folder.Read("job.oks"), QByteArray("03/04/26\t05:06:07\t\xC6" "1\t1\t\xC6" "1\tB1\tC1\tD1\n"));
}

TEST(RunLog, TabSeparatedFieldsKeepToOneColumnEach) {
  struct Case {
    QStringList fields;
    QString line;
  };
  const Case cases[] = {
      {{"a", "b"}, "a\tb"},
      {{"a\t", "b"}, "a \tb"},
      {{"\t\t", ""}, "  \t"},
      {{"line\r\nbreak", "cr\rlf\n"}, "line  break\tcr lf "},
      {{"plain"}, "plain"},
  };
  for (const Case& c : cases) {
    const QString line = TabSeparatedLine(c.fields);
    EXPECT_EQ(line, c.line) << c.fields.join('|').toStdString();
    EXPECT_EQ(line.count('\t'), c.fields.size() - 1);
  }
  CRecordLineFormat format;
  DataRecord record;
  record.index = 7;
  record.fields = {"K\t7", "Name\n", "Town", "Zip\r"};
  EXPECT_EQ(format.Line(record), QByteArray("8\tK 7\tName \tTown\tZip \r\n"));
}

TEST(RunLog, WithoutDataFileTheFirstPieceWritesTheGenericColumnLine) {
  zvtest::ToolRig key(zvtest::KeyToolSpec());
  EngineRig rig;
  PrepareLine(rig);
  CZentrova& e = rig.Start();
  e.SetOperator("Ann");
  e.SetJob(rig.folder.File("job2.cjb"));
  EXPECT_TRUE(rig.screen.calls.contains("SetDataFileMode 0 0"));
  EXPECT_EQ(rig.folder.Read("job2.log"), Header(rig, "job2"));
  std::unique_ptr<CPiece> piece(GoodPiece(key, "77", -1, {}));
  e.LogPiece(piece.get(), 0);
  EXPECT_EQ(rig.folder.Read("job2.log"),
            Header(rig, "job2") +
                "Date\tTime\tHealth\tPiece\tSlot\tStatus\tReport\tRemove-Method\t<Field1>\t<Field2>\t<Field3>\t<Field4>\t"
                "Machine-Id\tOperator\tJob-Name\r\n"
                "03/04/26\t05:06:07\tHealth=100\t77\tSlot=1\tPIECE OK\t\t\t\t\t\t\tM-7\tAnn\tjob2\r\n");
  EXPECT_EQ(rig.folder.Read("job2.oks"), QByteArray("03/04/26\t05:06:07\t77\t0\t\t\t\t\n"));
}

// A non-empty log that already holds its column line gets no header and no second column
// line; one that does not hold it (a file from elsewhere here) gets the column line only.
TEST(RunLog, AppendingToANonEmptyLogWritesNoHeaderAndToAnEmptyOneWritesBoth) {
  zvtest::ToolRig key(zvtest::KeyToolSpec());
  EngineRig rig;
  PrepareLine(rig);
  UseDataFile(rig);
  const QByteArray columnLine =
      "Date\tTime\tHealth\tPiece\tSlot\tStatus\tReport\tRemove-Method\tName\tStreet\tCity\tZip\t"
      "Machine-Id\tOperator\tJob-Name\r\n";
  rig.folder.Write("old.log", "earlier\r\n" + columnLine);
  rig.folder.Write("other.log", "earlier\r\n");
  rig.folder.Write("empty.log", "");
  CZentrova& e = rig.Start();
  e.SetOperator("Ann");
  e.SetJob(rig.folder.File("old.cjb"));
  std::unique_ptr<CPiece> piece(GoodPiece(key, "9", 0, {"A1", "B1", "C1", "D1"}));
  e.LogPiece(piece.get(), 1);
  EXPECT_EQ(rig.folder.Read("old.log"),
            "earlier\r\n" + columnLine +
                "03/04/26\t05:06:07\tHealth=100\t9\tSlot=2\tPIECE OK\t\t\tA1\tB1\tC1\tD1\tM-7\tAnn\told\r\n");

  e.SetJob(rig.folder.File("other.cjb"));
  std::unique_ptr<CPiece> other(GoodPiece(key, "8", 0, {"A1", "B1", "C1", "D1"}));
  e.LogPiece(other.get(), 1);
  EXPECT_EQ(rig.folder.Read("other.log"),
            "earlier\r\n" + columnLine +
                "03/04/26\t05:06:07\tHealth=100\t8\tSlot=2\tPIECE OK\t\t\tA1\tB1\tC1\tD1\tM-7\tAnn\tother\r\n");

  e.SetJob(rig.folder.File("empty.cjb"));
  EXPECT_TRUE(rig.folder.Read("empty.log").startsWith(Header(rig, "empty") + "Date\tTime\tHealth\t"));
}

// The log is opened again (the job is set again, the program restarted) on what an
// earlier open left: the column line is written when the file holds neither it nor a
// piece line yet, after the header or the lines already there, and never a second time;
// a last line cut short is ended first, with what its line end lacks.
TEST(RunLog, AReopenedLogGetsItsColumnLineOnceWhateverTheFileHolds) {
  zvtest::ToolRig key(zvtest::KeyToolSpec());
  EngineRig rig;
  PrepareLine(rig);
  CZentrova& e = rig.Start();
  e.SetOperator("Ann");
  const QByteArray column = kGenericColumnLine;
  const QByteArray header = Header(rig, "log");
  const QByteArray earlierPiece = PieceLineOfKey7("log");
  // A line longer than the part of the file's start that an open reads.
  const QByteArray filler = QByteArray((1 << 20) - 40, 'x') + "\r\n";
  const QByteArray columnStart = column.left(column.indexOf("<Field1>"));
  // Header lines reaching past the part of the file's start an open reads.
  QByteArray longHeader = header;
  while (longHeader.size() < 40 * 1024) longHeader += "Notes:       a line of notes\r\n";
  // A column line that begins just before the end of that part and ends after it.
  const QByteArray upToTheHeadsEnd = header + QByteArray(16 * 1024 - header.size() - 20, 'n') + "\r\n";
  struct Case {
    const char* what;
    QByteArray before;
    QByteArray added;  // what the reopened log writes before the piece's line
    // What stays of before (all of it when not given): a power cut can leave zeros where
    // the last lines were, which go.
    std::optional<QByteArray> kept = std::nullopt;
  };
  const Case cases[] = {
      {"the header without its column line", header, column},
      // A column line there would head no piece line before it.
      {"the header and earlier piece lines without a column line", header + earlierPiece + earlierPiece, ""},
      {"the header and its column line", header + column, ""},
      {"the column line after earlier piece lines", header + earlierPiece + column + earlierPiece, ""},
      {"a header cut by a kill", "Zentrova Run Log\r\n\r\nZV Version:  1.0.0.1\r\n", column},
      {"a last line cut short", "Zentrova Run Log\r\n\r\nZV Vers", "\r\n" + column},
      {"a column line cut short", header + "Date\tTime\tHea", "\r\n" + column},
      {"a column line cut after its fixed start", header + columnStart + "<Field1>\t<Fie", "\r\n" + column},
      {"a column line cut short and ended by an earlier open", header + columnStart + "<Field1>\r\n", column},
      {"a column line cut between its CR and its LF", header + column.chopped(1), "\n"},
      {"a last piece line cut between its CR and its LF", header + column + earlierPiece.chopped(1), "\n"},
      {"a header line cut between its CR and its LF", "Zentrova Run Log\r\n\r\nZV Version:  1.0.0.1\r", "\n" + column},
      // A line cut after its CR and then ended with a whole CR LF ends CR CR LF.
      {"a column line ending CR CR LF", header + column.chopped(1) + "\r\n", ""},
      {"a column line ending CR CR LF beyond the part an open reads", longHeader + column.chopped(1) + "\r\n", ""},
      {"a header longer than the part an open reads", longHeader, column},
      {"a header longer than the part an open reads, and its column line", longHeader + column, ""},
      {"a column line across the end of the part an open reads", upToTheHeadsEnd + column, ""},
      {"the column line after earlier piece lines and a line longer than that part",
       header + earlierPiece + column + filler + earlierPiece, ""},
      {"a column line that begins the file", column + earlierPiece, ""},
      {"a column line across the first megabyte", filler + column + earlierPiece, ""},
      {"a file from elsewhere", "notes\r\n\x01\xFF\r\n", column},
      {"a file from elsewhere without a line end", "notes", "\r\n" + column},
      {"a column line not at the start of a line", "x" + column, column},
      {"piece lines a power cut kept no data of", header + column + earlierPiece + QByteArray(3000, '\0'), "",
       header + column + earlierPiece},
      {"a piece line cut short by a power cut, then zeros", header + column + "03/04/26\t05:0" + QByteArray(5000, '\0'),
       "\r\n", header + column + "03/04/26\t05:0"},
      {"a header a power cut kept no data of", QByteArray(8192, '\0'), header + column, QByteArray()},
      {"a megabyte of zeros a power cut left", header + column + earlierPiece + QByteArray(1 << 20, '\0'), "",
       header + column + earlierPiece},
      {"zeros further back than a power cut leaves", header + QByteArray((1 << 20) + 1, '\0'), "\r\n" + column},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    rig.folder.Write("log.log", c.before);
    {
      CLog log;
      ASSERT_TRUE(log.Open(rig.folder.Path() + "/", "log"));
      std::unique_ptr<CPiece> piece(GoodPiece(key, "7", -1, {}));
      const QString line = log.WritePieceLine(piece.get(), true, QString(), 100);
      EXPECT_EQ(rig.folder.Read("log.log"), c.kept.value_or(c.before) + c.added + line.toLatin1() + "\r\n");
    }
    // Opened once more, the file holds its column line: nothing is added before a piece.
    const QByteArray now = rig.folder.Read("log.log");
    CLog again;
    ASSERT_TRUE(again.Open(rig.folder.Path() + "/", "log"));
    std::unique_ptr<CPiece> piece(GoodPiece(key, "7", -1, {}));
    const QString line = again.WritePieceLine(piece.get(), true, QString(), 100);
    EXPECT_EQ(rig.folder.Read("log.log"), now + line.toLatin1() + "\r\n");
  }
}

namespace {
// The bytes this thread has read so far (the kernel's count of every read, whether from
// the disk or the page cache); -1 where the system keeps no such count.
qint64 BytesReadByThisThread() {
  QFile io(QStringLiteral("/proc/thread-self/io"));
  if (!io.open(QIODevice::ReadOnly)) return -1;
  for (const QByteArray& line : io.readAll().split('\n'))
    if (line.startsWith("rchar: ")) return line.mid(7).trimmed().toLongLong();
  return -1;
}

// The last bytes of a file.
QByteArray FileEnd(const QString& path, qint64 count) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly) || !f.seek(std::max<qint64>(0, f.size() - count))) return {};
  return f.read(count);
}
}  // namespace

// Opening a log again reads a bounded part of it, whatever it holds and however large it
// is (a run log grows for the life of its job): its start and its end. The files here are
// 100 MB and more (the middle a hole the file system need not store).
TEST(RunLog, OpeningALogReadsTheSameFewBytesWhateverItsSize) {
  if (BytesReadByThisThread() < 0) GTEST_SKIP() << "no count of the bytes a thread reads";
  zvtest::ToolRig key(zvtest::KeyToolSpec());
  EngineRig rig;
  PrepareLine(rig);
  rig.Start().SetOperator("Ann");
  const QByteArray header = Header(rig, "big");
  const QByteArray piece = PieceLineOfKey7("big");
  QByteArray pieces;
  for (int i = 0; i < 400; ++i) pieces += piece;
  constexpr qint64 kMB = 1 << 20;
  struct Case {
    const char* what;
    QByteArray start;
    qint64 size;  // of the start and the hole after it
    QByteArray end;
    QByteArray added;  // what the log writes before the piece's line
  };
  const Case cases[] = {
      {"the column line after the header", header + kGenericColumnLine + pieces, 100 * kMB, "\r\n" + pieces, ""},
      {"piece lines without a column line", header + pieces, 100 * kMB, "\r\n" + pieces, ""},
      {"the column line at the very end", header + pieces, 100 * kMB, "\r\n" + pieces + kGenericColumnLine, ""},
      {"no line of a run log", "notes\r\n", 100 * kMB, "\r\n", kGenericColumnLine},
      {"the column line after the header, 228 MB", header + kGenericColumnLine + pieces, 228 * kMB, "\r\n" + pieces,
       ""},
      {"a small log", header + kGenericColumnLine + piece, 0, piece, ""},
  };
  const QString path = rig.folder.File("big.log");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    {
      QFile f(path);
      ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
      ASSERT_EQ(f.write(c.start), c.start.size());
      ASSERT_TRUE(f.resize(std::max(c.size, qint64(c.start.size()))) && f.seek(f.size()));
      ASSERT_EQ(f.write(c.end), c.end.size());
    }
    CLog log;
    const qint64 before = BytesReadByThisThread();
    ASSERT_TRUE(log.Open(rig.folder.Path() + "/", "big"));
    EXPECT_LT(BytesReadByThisThread() - before, 64 * 1024);
    std::unique_ptr<CPiece> logged(GoodPiece(key, "7", -1, {}));
    const QString line = log.WritePieceLine(logged.get(), true, QString(), 100);
    const QByteArray expectedEnd = c.end + c.added + line.toLatin1() + "\r\n";
    EXPECT_EQ(FileEnd(path, expectedEnd.size()), expectedEnd);
  }
}

// The log of a job is opened twice as the job is set up; the names become known later (a
// record server's first record) or never (no data file): either way one column line,
// after the header and before the first piece line.
TEST(RunLog, ALogOpenedTwiceBeforeItsNamesAreKnownWritesItsColumnLineOnce) {
  zvtest::ToolRig key(zvtest::KeyToolSpec());
  EngineRig rig;
  PrepareLine(rig);
  CZentrova& e = rig.Start();
  e.SetOperator("Ann");
  e.SetJob(rig.folder.File("twice.cjb"));
  e.SetJob(rig.folder.File("twice.cjb"));
  EXPECT_EQ(rig.folder.Read("twice.log"), Header(rig, "twice"));
  std::unique_ptr<CPiece> piece(GoodPiece(key, "77", -1, {}));
  e.LogPiece(piece.get(), 0);
  const QByteArray expected =
      Header(rig, "twice") +
      "Date\tTime\tHealth\tPiece\tSlot\tStatus\tReport\tRemove-Method\t<Field1>\t<Field2>\t<Field3>\t<Field4>\t"
      "Machine-Id\tOperator\tJob-Name\r\n"
      "03/04/26\t05:06:07\tHealth=100\t77\tSlot=1\tPIECE OK\t\t\t\t\t\t\tM-7\tAnn\ttwice\r\n";
  EXPECT_EQ(rig.folder.Read("twice.log"), expected);

  // With a data file the names are known at the first open: the column line carries
  // them, and the second open adds none.
  UseDataFile(rig);
  e.SetJob(rig.folder.File("names.cjb"));
  e.SetJob(rig.folder.File("names.cjb"));
  std::unique_ptr<CPiece> named(GoodPiece(key, "12345", 1, {"A2", "B2", "C2", "D2"}));
  e.LogPiece(named.get(), 4);
  EXPECT_EQ(rig.folder.Read("names.log"),
            Header(rig, "names") +
                "Date\tTime\tHealth\tPiece\tSlot\tStatus\tReport\tRemove-Method\tName\tStreet\tCity\tZip\t"
                "Machine-Id\tOperator\tJob-Name\r\n"
                "03/04/26\t05:06:07\tHealth=100\t12345\tSlot=5\tPIECE OK\t\t\tA2\tB2\tC2\tD2\tM-7\tAnn\tnames\r\n");
}

TEST(RunLog, NumberedFilesWithoutAppendModeTakeTheFirstFreeNumber) {
  EngineRig rig;
  PrepareLine(rig, "[Log]\r\n");
  rig.WriteSettings("[Log]\r\nAppend Mode=0\r\nMachine Id=M-7\r\n[Debug]\r\nEnabled=0\r\n");
  rig.folder.Write("run-1.log", "one");
  rig.folder.Write("run-2.log", "two");
  CZentrova& e = rig.Start();
  e.SetJob(rig.folder.File("run.cjb"));
  EXPECT_EQ(e.GetRunLog()->GetPath(), rig.folder.File("run-3.log"));
  EXPECT_TRUE(rig.folder.Read("run-3.log").startsWith("Zentrova Run Log\r\n\r\n"));
  EXPECT_EQ(rig.folder.Read("run-1.log"), QByteArray("one"));
  EXPECT_FALSE(rig.folder.Exists("run.log"));
  EXPECT_EQ(rig.boxes.Count(), 0);
}

TEST(RunLog, AThousandNumberedFilesRefuseTheLog) {
  zvtest::TempProgramFolder folder;
  zvtest::ScriptedMessageBox boxes;
  for (int n = 1; n <= 1000; ++n) folder.Write(QString("full-%1.log").arg(n), "x");
  EngineRig rig;
  rig.WriteSettings("[Log]\r\nAppend Mode=0\r\n[Debug]\r\nEnabled=0\r\n");
  rig.WriteIoSetup("[Version]\r\n");
  CZentrova& e = rig.Start();
  CLog log;
  EXPECT_FALSE(log.Open(folder.Path() + "/", "full"));
  ASSERT_EQ(rig.boxes.Count(), 1);
  EXPECT_EQ(rig.boxes.Texts()[0], "Error Creating Log File: " + folder.File("full.log") +
                                      "\n\n1,000 Log files already exist with same name...");
  EXPECT_EQ(rig.boxes.Shown_()[0].caption, "File Error:");
  (void)e;
}

TEST(RunLog, AnEmptyJobPathEndsLogging) {
  zvtest::ToolRig key(zvtest::KeyToolSpec());
  EngineRig rig;
  PrepareLine(rig);
  CZentrova& e = rig.Start();
  e.SetJob(rig.folder.File("job3.cjb"));
  const QByteArray before = rig.folder.Read("job3.log");
  rig.screen.calls.clear();
  e.SetJob(QString());
  EXPECT_EQ(rig.screen.calls.first(), "SetLoggingActive 0 ");
  EXPECT_EQ(e.GetRunLog(), nullptr);
  EXPECT_EQ(e.GetSuccessLog(), nullptr);
  std::unique_ptr<CPiece> piece(GoodPiece(key, "5", -1, {}));
  e.LogPiece(piece.get(), 0);
  EXPECT_TRUE(piece->m_logged);
  EXPECT_EQ(rig.folder.Read("job3.log"), before);
  EXPECT_EQ(rig.folder.Read("job3.oks"), QByteArray());
}

TEST(RunLog, LogsGoToTheConfiguredFolder) {
  EngineRig rig;
  const QString logs = rig.folder.Path() + "/logs";
  QDir().mkpath(logs);
  PrepareLine(rig, "");
  rig.WriteSettings("[Log]\r\nFolder=" + logs.toUtf8() + "\\ \r\n[Debug]\r\nEnabled=0\r\n");
  CZentrova& e = rig.Start();
  e.SetJob(rig.folder.File("jobs/job4.cjb"));
  EXPECT_TRUE(rig.folder.Exists("logs/job4.log"));
  EXPECT_TRUE(rig.folder.Exists("logs/job4.oks"));
  EXPECT_FALSE(rig.folder.Exists("jobs/job4.log"));
}

TEST(RunLog, AFileThatCannotBeOpenedIsReportedAndLinesAreStillBuilt) {
  zvtest::ToolRig key(zvtest::KeyToolSpec());
  EngineRig rig;
  PrepareLine(rig);
  ASSERT_TRUE(QDir().mkdir(rig.folder.File("job5.log")));
  CZentrova& e = rig.Start();
  e.SetJob(rig.folder.File("job5.cjb"));
  // Shown once the job is bound.
  const QString told = "Error Creating Log File: " + rig.folder.File("job5.log") + "\n\n";
  const auto logBoxes = [&] {
    std::vector<zvtest::ScriptedMessageBox::Shown> out;
    for (const auto& shown : rig.boxes.Shown_())
      if (shown.text.startsWith(told)) out.push_back(shown);
    return out;
  };
  ASSERT_TRUE(zvtest::WaitUntil([&] { return !logBoxes().empty(); })) << rig.boxes.Texts().join("\n").toStdString();
  EXPECT_EQ(logBoxes().size(), 1u);
  EXPECT_EQ(logBoxes()[0].caption, "File Error:");
  EXPECT_FALSE(rig.screen.calls.contains("SetLoggingActive 1 " + rig.folder.Path() + "/"));
  std::unique_ptr<CPiece> piece(GoodPiece(key, "5", -1, {}));
  EXPECT_EQ(e.GetRunLog()->WritePieceLine(piece.get(), true, QString(), 100),
            "03/04/26\t05:06:07\tHealth=100\t5\tSlot=0\tPIECE OK\t\t\t\t\t\t\tM-7\t<None>\t");
}

namespace {
// Opens the run log (suffix ".log") or the success log (".oks") of the job "job" in the
// folder, as a job's start does; true when it is open.
bool OpenJobLog(const zvtest::TempProgramFolder& folder, const QString& suffix) {
  if (suffix == ".log") {
    CLog log;
    return log.Open(folder.Path() + "/", "job");
  }
  CSuccessLog log(folder.Path() + "/", "job", "%d");
  return log.Open();
}
}  // namespace

// A log's lines that cannot be handed to its sync thread (no descriptor left for the
// thread's copy) are told as a sync that failed, not taken as synced.
TEST(RunLog, LinesThatCannotBeSyncedForWantOfADescriptorAreToldSo) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizers' checks open files of their own, which a process without descriptors cannot";
#endif
  zvtest::TempProgramFolder folder;
  const zvtest::BoundedChildResult r = zvtest::RunBoundedChild(
      [&](QByteArray& out) {
        CUnwrittenLines lines;
        QFile file(folder.File("job.log"));
        if (!file.open(QIODevice::WriteOnly | QIODevice::Append)) return;
        // No descriptor beyond those open now.
        const int next = ::fcntl(0, F_DUPFD, 0);
        ::close(next);
        struct rlimit before {};
        if (::getrlimit(RLIMIT_NOFILE, &before) != 0) return;
        const struct rlimit limit {rlim_t(next), before.rlim_max};
        if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) return;
        out += lines.Write(file, "line\r\n") ? "written|" : "not written|";
        out += lines.GetSyncError().toUtf8();
        // As before for the rest of the child (a sanitizer's end needs descriptors too).
        ::setrlimit(RLIMIT_NOFILE, &before);
      },
      256LL * 1024 * 1024);
  ASSERT_EQ(r.outcome.toStdString(), "ended");
  EXPECT_EQ(r.out, "written|" + QByteArray(std::strerror(EMFILE)));
  EXPECT_EQ(folder.Read("job.log"), "line\r\n");
}

// The success log opened on what a power cut left of it, its last lines zeros: they are
// cut off and the line written now follows the last line kept, as in the run log.
TEST(RunLog, TheSuccessLogLosesTheZerosAPowerCutLeftAtItsEnd) {
  zvtest::TempProgramFolder folder;
  const QByteArray kept = "K1\t1\t\t\t\t\r\nK2\t2\t\t\t\t\r\n";
  folder.Write("job.oks", kept + QByteArray(4096 - kept.size(), '\0'));
  zvtest::TraceRecorder trace(ZV_TRACE_ERROR);
  {
    CSuccessLog log(folder.Path() + "/", "job", "%d");
    ASSERT_TRUE(log.Open());
  }
  EXPECT_EQ(folder.Read("job.oks"), kept);
  EXPECT_TRUE(trace.Lines().join("").contains("job.oks\" ended in " + QString::number(4096 - kept.size()) +
                                              " zero bytes (lines a power cut kept no data of); they are cut off."))
      << trace.Lines().join("\n").toStdString();
}

// A last line a power cut left short without zeros is ended before the next good piece's
// line, as the run log does: that line starts a line of its own, its date and columns
// where they belong.
TEST(RunLog, TheSuccessLogEndsALineAPowerCutLeftShort) {
  zvtest::TempProgramFolder folder;
  const QByteArray kept = "K1\t1\t\t\t\t\nK2\t2\t\t";
  ASSERT_TRUE(folder.Write("job.oks", kept));
  {
    CSuccessLog log(folder.Path() + "/", "job", "D");
    ASSERT_TRUE(log.Open());
    CPiece piece;
    ASSERT_TRUE(log.WritePiece(&piece, nullptr));
  }
  const QList<QByteArray> lines = folder.Read("job.oks").split('\n');
  ASSERT_EQ(lines.size(), 4) << folder.Read("job.oks").toStdString();
  EXPECT_EQ(lines[1], "K2\t2\t\t");
  EXPECT_TRUE(lines[2].startsWith("D\t")) << lines[2].toStdString();
  EXPECT_EQ(lines[3], "");
}

// Zeros running back further than a power cut leaves are kept in the log, but not
// silently: the trace says so.
TEST(RunLog, ZerosBeyondWhatAPowerCutLeavesAreKeptAndTraced) {
  for (const char* suffix : {".log", ".oks"}) {
    SCOPED_TRACE(suffix);
    zvtest::TempProgramFolder folder;
    const QByteArray kept = "K1\t1\t\t\t\t\n";
    const QByteArray stored = kept + QByteArray(2 * 1024 * 1024, '\0');
    ASSERT_TRUE(folder.Write(QString("job") + suffix, stored));
    zvtest::TraceRecorder trace(ZV_TRACE_ERROR);
    zvtest::ScriptedMessageBox boxes;
    ASSERT_TRUE(OpenJobLog(folder, suffix));
    EXPECT_TRUE(folder.Read(QString("job") + suffix).startsWith(stored));
    EXPECT_TRUE(trace.Lines().join("").contains(QString("job") + suffix +
                                                "\" ends in more than 1048576 zero bytes, more than a power cut leaves; "
                                                "they are left as they are"))
        << trace.Lines().join("\n").toStdString();
  }
}

// What stands at a log's path in place of a regular file (a FIFO, whose open for writing
// would wait for a reader for ever; a link to a device, where every line would vanish; a
// folder) is refused by its kind at once, with a box that names the file and says what it
// is; nothing is written to it and it is left as it was. A FIFO that has a reader is
// refused too, and its reader gets nothing. Each open runs in a bounded child: a
// regression must fail, not hang the suite.
TEST(RunLog, ALogPathThatIsNoRegularFileIsRefusedAtOnceAndLeftAsItWas) {
  struct Kind {
    QString name;
    std::function<bool(const QString&)> make;
    QString reason;
  };
  std::vector<Kind> kinds;
  // A log is never written through a link, wherever it leads: its lines would go to a
  // file elsewhere (a link that leads nowhere would have one made there).
  const QString link = QStringLiteral("is a link, not a regular file");
  zvtest::TempProgramFolder elsewhere;
  for (const zvtest::SpecialFile& kind : zvtest::SpecialFiles()) {
    const QString name = QString::fromLatin1(kind.name);
    if (name == "300 MB file") continue;  // a log may be of any size
    kinds.push_back({name, [kind](const QString& path) { return zvtest::MakeSpecialFile(kind, path); },
                     name.startsWith("link") ? link : kind.reason});
  }
  kinds.push_back({"link to /dev/full", [](const QString& path) { return QFile::link("/dev/full", path); }, link});
  kinds.push_back({"link to a log elsewhere",
                   [&](const QString& path) {
                     return elsewhere.Write("real" + QFileInfo(path).suffix(), "kept\n") &&
                            QFile::link(elsewhere.File("real" + QFileInfo(path).suffix()), path);
                   },
                   link});
  kinds.push_back({"link that leads nowhere",
                   [&](const QString& path) { return QFile::link(elsewhere.File("none" + QFileInfo(path).suffix()), path); },
                   link});
  for (const char* suffix : {".log", ".oks"}) {
    for (const Kind& kind : kinds) {
      SCOPED_TRACE(kind.name.toStdString() + " at the " + suffix + " path");
      zvtest::TempProgramFolder folder;
      const QString path = folder.File(QString("job") + suffix);
      ASSERT_TRUE(kind.make(path));
      const QFileInfo before(path);
      const zvtest::BoundedChildResult r = zvtest::RunBoundedChild(
          [&](QByteArray& out) {
            zvtest::ScriptedMessageBox boxes;
            zvtest::TraceRecorder trace(ZV_TRACE_ERROR);
            out += OpenJobLog(folder, suffix) ? "open\n" : "refused\n";
            for (const auto& box : boxes.Shown_()) out += box.caption.toUtf8() + "|" + box.text.toUtf8() + "|";
            out += "\n" + trace.Lines().join("").toUtf8();
          },
          512LL * 1024 * 1024);
      ASSERT_EQ(r.outcome.toStdString(), "ended");
      const QString text = "Error Creating Log File: " + path + "\n\nThe file " + kind.reason + ".";
      EXPECT_EQ(r.out.left(r.out.indexOf('\n')), "refused");
      EXPECT_TRUE(QString::fromUtf8(r.out).contains("File Error:|" + text + "|")) << r.out.constData();
      EXPECT_TRUE(QString::fromUtf8(r.out).contains("Error Creating Log File: " + path + ": The file " + kind.reason))
          << r.out.constData();
      // Left as it was.
      const QFileInfo after(path);
      EXPECT_EQ(after.isSymLink(), before.isSymLink());
      EXPECT_EQ(after.symLinkTarget(), before.symLinkTarget());
      EXPECT_EQ(after.isDir(), before.isDir());
      EXPECT_EQ(after.isFile(), before.isFile());
      if (after.isDir()) {
        EXPECT_TRUE(QDir(path).isEmpty());
      }
      const QString suffixName = QString(suffix).mid(1);
      if (elsewhere.Exists("real" + suffixName)) {
        EXPECT_EQ(elsewhere.Read("real" + suffixName), "kept\n");
      }
      EXPECT_FALSE(elsewhere.Exists("none" + suffixName));
    }
  }
}

TEST(RunLog, AFifoWithAReaderAtALogsPathIsRefusedAndItsReaderGetsNothing) {
  for (const char* suffix : {".log", ".oks"}) {
    SCOPED_TRACE(suffix);
    zvtest::TempProgramFolder folder;
    const QString path = folder.File(QString("job") + suffix);
    ASSERT_TRUE(zvtest::MakeSpecialFile({"FIFO", {}}, path));
    const int reader = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    const zvtest::BoundedChildResult r = zvtest::RunBoundedChild(
        [&](QByteArray& out) {
          zvtest::ScriptedMessageBox boxes;
          out += OpenJobLog(folder, suffix) ? "open|" : "refused|";
          out += boxes.Texts().join("|").toUtf8();
        },
        512LL * 1024 * 1024);
    ASSERT_EQ(r.outcome.toStdString(), "ended");
    EXPECT_EQ(QString::fromUtf8(r.out), "refused|Error Creating Log File: " + path +
                                            "\n\nThe file is a FIFO (named pipe), not a regular file.");
    char byte = 0;
    EXPECT_EQ(::read(reader, &byte, 1), 0) << "the FIFO got a byte";
    ::close(reader);
  }
}

namespace {
// Runs what the event loop holds queued now (boxes shown once the job is bound among it).
void RunQueued() {
  bool reached = false;
  QTimer::singleShot(0, [&] { reached = true; });
  ASSERT_TRUE(zvtest::WaitUntil([&] { return reached; }));
}

// This thread without root's right to write where permissions forbid it, while the object
// lives (nothing to do for another user): a folder without write permission cannot be
// written by a test run as root either.
class WithoutPermissionOverride {
 public:
  WithoutPermissionOverride() {
    if (::syscall(SYS_capget, &m_header, m_saved) != 0) return;
    __user_cap_data_struct lowered[2] = {m_saved[0], m_saved[1]};
    for (int cap : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER})
      lowered[cap / 32].effective &= ~(1u << (cap % 32));
    m_set = ::syscall(SYS_capset, &m_header, lowered) == 0;
  }
  ~WithoutPermissionOverride() {
    if (m_set) ::syscall(SYS_capset, &m_header, m_saved);
  }
  WithoutPermissionOverride(const WithoutPermissionOverride&) = delete;
  WithoutPermissionOverride& operator=(const WithoutPermissionOverride&) = delete;

 private:
  __user_cap_header_struct m_header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct m_saved[2]{};
  bool m_set = false;
};
}  // namespace

// A job whose folder cannot be written (here without write permission; the logs in the
// same folder, or in a folder of their own that can be written): the job's start stops
// the line saying which folder cannot be written and what is kept there, not a stop of
// something else later. The logs that cannot be made there have that cause: they are
// traced, and get no boxes of their own.
TEST(RunLog, AJobFolderThatCannotBeWrittenStopsTheLineNamingIt) {
  struct Case {
    const char* what;
    QByteArray logFolder;  // of Settings.ini, relative to the program folder
    QString stop;          // %1: the job's folder
    int logBoxes;
  };
  const Case cases[] = {
      {"the logs beside the job", "",
       "The folder of the job's files \"%1\" cannot be written: Permission denied\nThe job's run log and success log, "
       "its processed-record map and its journal of records sent to the printers are written there.",
       0},
      {"the logs in a folder of their own", "logs",
       "The folder of the job's files \"%1\" cannot be written: Permission denied\nThe job's processed-record map and "
       "its journal of records sent to the printers are written there.",
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EngineRig rig;
    // A controller nobody answers: no link, so no link to lose.
    QByteArray settings = "[Controller 1]\r\nInterface=tcpip\r\nTCP/IP Address=127.0.21.101\r\n" + kSettings;
    if (!c.logFolder.isEmpty()) {
      ASSERT_TRUE(QDir(rig.folder.Path()).mkdir(c.logFolder));
      settings.replace("[Log]\r\n", "[Log]\r\nFolder=" + rig.folder.File(c.logFolder).toUtf8() + "\r\n");
    }
    rig.WriteSettings(settings);
    rig.WriteIoSetup("[Version]\r\n");
    ASSERT_TRUE(QDir(rig.folder.Path()).mkdir("jobs"));
    const QString jobs = rig.folder.File("jobs");
    ASSERT_TRUE(QFile::setPermissions(jobs, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    // Writable again however the case ends, so that its folder can be removed.
    const auto writable = qScopeGuard(
        [&] { QFile::setPermissions(jobs, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner); });
    CZentrova& e = rig.Start();
    {
      WithoutPermissionOverride readOnly;
      e.SetJob(jobs + "/job.cjb");
    }
    EXPECT_TRUE(e.IsEStopActive());
    EXPECT_EQ(e.GetEStopMessage(), c.stop.arg(jobs + "/"));
    EXPECT_EQ(rig.boxes.Count(), c.logBoxes) << rig.boxes.Texts().join("\n").toStdString();
    // The stop's box comes once the job is set up, and is the only one.
    ASSERT_TRUE(zvtest::WaitUntil([&] { return rig.boxes.Count() == c.logBoxes + 1; }));
    RunQueued();
    EXPECT_EQ(rig.boxes.Texts(), QStringList{c.stop.arg(jobs + "/")});
  }
}

// A start binds the job twice (as the document is opened, then as start-up ends). Each
// cause is shown in one box, once the job is bound: a log that cannot be opened in a box
// of its own, the same log not again; a folder that cannot be written in its stop, the
// logs that cannot be made in it in none. The trace keeps every refusal of every bind,
// and the run screen's logging lamp stays off. Opened again later by the operator, the
// job shows its boxes again.
TEST(RunLog, AStartShowsOneBoxPerCause) {
  const QString fifo = "\n\nThe file is a FIFO (named pipe), not a regular file.";
  struct Case {
    const char* what;
    QStringList fifos;       // made in the job's folder
    const char* jobFolder;   // relative to the program folder
    bool readOnly;           // the job's folder without write permission
    QStringList boxes;       // %1: the job's folder
    QStringList traced;      // each traced once per bind
  };
  const QString folderStop =
      "The folder of the job's files \"%1\" cannot be written: %2\nThe job's run log and success log, its "
      "processed-record map and its journal of records sent to the printers are written there.";
  const Case cases[] = {
      {"a FIFO at the run log", {"job.log"}, "jobs", false,
       {"Error Creating Log File: %1job.log" + fifo},
       {"Error Creating Log File: %1job.log: The file is a FIFO"}},
      {"FIFOs at both logs", {"job.log", "job.oks"}, "jobs", false,
       {"Error Creating Log File: %1job.log" + fifo, "Error Creating Log File: %1job.oks" + fifo},
       {"Error Creating Log File: %1job.log: ", "Error Creating Log File: %1job.oks: "}},
      {"a job folder that is missing", {}, "missing", false,
       {folderStop.arg("%1", "No such file or directory")},
       {"Error Creating Log File: %1job.log: No such file or directory",
        "Error Creating Log File: %1job.oks: No such file or directory"}},
      {"a job folder that cannot be written", {}, "jobs", true,
       {folderStop.arg("%1", "Permission denied")},
       {"Error Creating Log File: %1job.log: Permission denied",
        "Error Creating Log File: %1job.oks: Permission denied"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EngineRig rig;
    // A controller nobody answers: no link, so no link to lose.
    rig.WriteSettings("[Controller 1]\r\nInterface=tcpip\r\nTCP/IP Address=127.0.21.102\r\n" + kSettings);
    rig.WriteIoSetup("[Version]\r\n");
    const QString jobs = rig.folder.File(c.jobFolder) + "/";
    if (QString(c.jobFolder) == "jobs") {
      ASSERT_TRUE(QDir(rig.folder.Path()).mkdir("jobs"));
    }
    for (const QString& name : c.fifos) ASSERT_TRUE(zvtest::MakeSpecialFile({"FIFO", {}}, jobs + name));
    if (c.readOnly) {
      ASSERT_TRUE(QFile::setPermissions(jobs, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    }
    const auto writable = qScopeGuard(
        [&] { QFile::setPermissions(jobs, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner); });
    QStringList boxes, traced;
    for (const QString& b : c.boxes) boxes << b.arg(jobs);
    for (const QString& t : c.traced) traced << t.arg(jobs);
    zvtest::TraceRecorder trace(ZV_TRACE_ERROR);
    CZentrova& e = rig.Start();
    for (int start = 1; start <= 2; ++start) {
      SCOPED_TRACE(start == 1 ? "the start" : "the job opened again");
      const int before = rig.boxes.Count();
      rig.screen.calls.clear();
      {
        std::optional<WithoutPermissionOverride> readOnly;
        if (c.readOnly) readOnly.emplace();
        e.SetJob(jobs + "job.cjb");
        e.SetJob(jobs + "job.cjb");
      }
      EXPECT_EQ(rig.screen.calls.filter("SetLoggingActive").join('|'), "SetLoggingActive 0 |SetLoggingActive 0 ");
      ASSERT_TRUE(zvtest::WaitUntil([&] { return rig.boxes.Count() >= before + int(boxes.size()); }));
      RunQueued();
      EXPECT_EQ(rig.boxes.Texts().mid(before), boxes);
      for (const QString& t : traced) EXPECT_EQ(trace.Count(t), 2 * start) << t.toStdString();
    }
    for (const auto& shown : rig.boxes.Shown_())
      if (shown.text.startsWith("Error Creating Log File: ")) {
        EXPECT_EQ(shown.caption, "File Error:");
      }
  }
}

TEST(RunLog, LineEndsAreDoubledAndLongLinesAreKeptWhole) {
  zvtest::TempProgramFolder folder;
  QFile file(folder.File("lines.log"));
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  EXPECT_EQ(WriteLogLine(file, "A\r\nB"), 8);
  const QString longLine(3000, QChar('x'));
  EXPECT_EQ(WriteLogLine(file, longLine), 3002);
  EXPECT_EQ(WriteLogLine(file, "C\n"), 3);
  file.close();
  EXPECT_EQ(folder.Read("lines.log"), "A\r\n\r\nB\r\n" + longLine.toLatin1() + "\r\nC\r\n");
}

TEST(RunLog, DestroyingTheEngineLogsThePiecesACameraCouldHaveRead) {
  EngineRig rig;
  PrepareLine(rig);
  CZentrova& e = rig.Start();
  e.SetOperator("Ann");
  e.SetJob(rig.folder.File("job6.cjb"));
  e.SetCameraConnected(0, true, false);
  e.SetCameraSlot(0, 1);
  auto* early = new CPiece;
  auto* read = new CPiece;
  auto* diverted = new CPiece;
  diverted->m_diverted = true;
  e.SetSlotPiece(0, early);
  e.SetSlotPiece(2, read);
  e.SetSlotPiece(3, diverted);
  rig.Stop();
  EXPECT_EQ(rig.folder.Read("job6.log"),
            Header(rig, "job6") +
                "Date\tTime\tHealth\tPiece\tSlot\tStatus\tReport\tRemove-Method\t<Field1>\t<Field2>\t<Field3>\t<Field4>\t"
                "Machine-Id\tOperator\tJob-Name\r\n"
                "03/04/26\t05:06:07\tHealth=0\t\tSlot=3\tPIECE FAIL\tUnread+Unread Cams:1+Software Cleared+No tools available\t"
                "Software Cleared\t\t\t\t\tM-7\tAnn\tjob6\r\n");
}

TEST(RunLog, LinesThatDoNotReachAFullDiskAreReported) {
  zvtest::ToolRig key(zvtest::KeyToolSpec());
  EngineRig rig;
  PrepareLine(rig);
  CZentrova& e = rig.Start();
  zvtest::TraceRecorder trace(ZV_TRACE_ERROR);
  e.SetJob(rig.folder.File("job9.cjb"));
  ASSERT_TRUE(e.GetRunLog() && e.GetRunLog()->IsOpen());
  ASSERT_TRUE(e.GetSuccessLog() && e.GetSuccessLog()->IsOpen());
  trace.Clear();
  std::unique_ptr<CPiece> piece(GoodPiece(key, "88", -1, {}));
  {
    // A full disk: neither log can grow.
    zvtest::FileSizeLimit full(0);
    ASSERT_TRUE(full.IsSet());
    e.LogPiece(piece.get(), 0);
  }
  EXPECT_TRUE(trace.Contains("Run Log: writing to \"" + rig.folder.File("job9.log") + "\" failed: "));
  EXPECT_TRUE(trace.Contains("Success Log: writing to \"" + rig.folder.File("job9.oks") + "\" failed: "));
}
