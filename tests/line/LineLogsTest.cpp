// The running program's run log, success log and record-server lines: its own texts (the
// machine id of Settings.ini, the operator of ZVSystem.cfg, the job's tool names) written
// in code page 1252, the bytes its own files hold them as; a record's text as the bytes
// it came in; and the run log's column line written once, after the header and before
// the first piece line, when the records come from the record server or the job has no
// data file, however often the log is opened again.
#include <gtest/gtest.h>

#include <algorithm>

#include "LineProgram.h"
#include "peers/SimRecordServer.h"

using zvline::LineProgram;

namespace {

const QByteArray kMachineId = "Ligne 5 \x96 S\xFC" "d";       // "Ligne 5 – Süd" in 1252
const QByteArray kOperator = "Ma\xEB" "lle L\x9C" "illet";    // "Maëlle Lœillet" in 1252
const QByteArray kToolName = "Lecteur \x96 1";                // the reader's tool, "Lecteur – 1"
const QByteArray kColumnLineStart = "Date\tTime\tHealth\tPiece\tSlot\tStatus\tReport\tRemove-Method\t";

class LineLogs : public zvline::ProgramTest {};

bool Replace(LineProgram& line, const QString& file, const QByteArray& from, const QByteArray& to) {
  QByteArray bytes = line.folder.Read(file);
  if (!bytes.contains(from)) return false;
  return line.folder.Write(file, bytes.replace(from, to));
}

// The operator logged in at start (the last one of ZVSystem.cfg) and the reader's tool
// named in 1252.
bool UseOwnTexts(LineProgram& line) {
  return line.folder.Write("ZVSystem.cfg", "[System]\r\nOperator0=" + kOperator + "\r\n") &&
         line.folder.Write("ZentrovaSettings.cfg",
                           line.folder.Read("ZentrovaSettings.cfg") + "[System]\r\nLastOperatorLogin=1\r\n") &&
         Replace(line, "line.cjb", "Tool.Name=Reader\r\n", "Tool.Name=" + kToolName + "\r\n") &&
         Replace(line, "line.cjb", "MasterToolName=Reader\r\n", "MasterToolName=" + kToolName + "\r\n");
}

bool RunCycles(LineProgram& line, std::initializer_list<QByteArray> reads, int more) {
  for (const QByteArray& read : reads)
    if (!line.Cycle(read)) return false;
  for (int k = 0; k < more; ++k)
    if (!line.Cycle("NOREAD\r\n")) return false;
  return true;
}

// The run log's lines (bytes, without line ends).
QList<QByteArray> LogLines(const LineProgram& line) {
  QList<QByteArray> lines = line.folder.Read("line.log").split('\n');
  for (QByteArray& l : lines)
    if (l.endsWith('\r')) l.chop(1);
  if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
  return lines;
}

// The run log is the header (its lines, with the machine id and operator given), then
// one column line, then piece lines only; the column line is returned.
void ExpectHeaderOneColumnLineThenPieces(const LineProgram& line, QByteArray* columnLine) {
  const QList<QByteArray> lines = LogLines(line);
  ASSERT_GE(lines.size(), 12) << line.folder.Read("line.log").toStdString();
  EXPECT_EQ(lines[0], "Zentrova Run Log");
  EXPECT_TRUE(lines[3].startsWith("File Path:   ")) << lines[3].toStdString();
  EXPECT_EQ(lines[7], "Job Name:    line");
  EXPECT_EQ(lines[8], "Machine Id:  " + kMachineId);
  EXPECT_EQ(lines[9], "Operator:    " + kOperator);
  EXPECT_EQ(lines[10], "");
  EXPECT_TRUE(lines[11].startsWith(kColumnLineStart)) << lines[11].toStdString();
  EXPECT_TRUE(lines[11].endsWith("\tMachine-Id\tOperator\tJob-Name"));
  *columnLine = lines[11];
  for (qsizetype i = 12; i < lines.size(); ++i) {
    SCOPED_TRACE(lines[i].toStdString());
    EXPECT_TRUE(lines[i].contains("\tPIECE "));
    EXPECT_EQ(lines[i].count('\t'), lines[11].count('\t'));
    EXPECT_TRUE(lines[i].endsWith('\t' + kMachineId + '\t' + kOperator + "\tline"));
  }
  EXPECT_EQ(line.folder.Read("line.log").count("Zentrova Run Log"), 1);
  EXPECT_EQ(line.folder.Read("line.log").count(kColumnLineStart), 1);
}

QList<QByteArray> PieceLinesWithKey(const LineProgram& line, const QByteArray& key) {
  QList<QByteArray> out;
  for (const QByteArray& l : LogLines(line))
    if (l.contains("\tPIECE ") && l.split('\t').value(3) == key) out << l;
  return out;
}

// Records from the record server, whose record 0 names the columns. The server gets the
// machine id and the failed piece's report in 1252; the run log's header and piece lines
// hold the machine id and the operator in 1252 and the records' bytes as the server sent
// them; its column line, with the server's names, is written once, and a restart
// (appending) adds none.
TEST_F(LineLogs, ARecordServerLineWritesItsOwnTextsIn1252AndOneColumnLineAcrossARestart) {
  const quint16 port = zvline::FreeTcpPort();
  ASSERT_NE(port, 0);
  const QString address = LineProgram::Address(38, 4);
  zvtest::SimRecordServer server(address, port);
  std::vector<QStringList> records = {{QString::fromLatin1("Cl\xE9"), "Nom", QString::fromLatin1("Ville \x80")}};
  for (int i = 1; i <= 20; ++i)
    records.push_back({QString("K%1").arg(i, 3, 10, QChar('0')), QString::fromLatin1("Caf\xE9 \x80%1").arg(i), "Town"});
  records.push_back({QString::fromLatin1("K\xE9" "21"), QString::fromLatin1("Caf\xE9 \x80" "21"), "Town"});
  server.SetRecords(records);
  ASSERT_TRUE(server.Listen());
  LineProgram line(38);
  ASSERT_TRUE(line.WriteFiles("[File]\r\nLocation=2\r\n[ZV Server]\r\nEnabled=1\r\nIP Address=" + address.toLatin1() +
                              "\r\nPort Number=" + QByteArray::number(port) + "\r\n[Log]\r\nMachine Id=" + kMachineId +
                              "\r\n"));
  ASSERT_TRUE(line.folder.Write("line.cjb", line.folder.Read("line.cjb") + "[DataFileSettings]\r\nRecordZeroFieldNames=1\r\n"));
  ASSERT_TRUE(UseOwnTexts(line));
  ASSERT_TRUE(line.Start()) << line.Why().toStdString();
  ASSERT_TRUE(zvtest::WaitUntil([&] { return server.Lines().contains("MI|" + kMachineId); }, zvline::kLimitMs))
      << server.Lines().join('\n').toStdString();
  // Record 0 names the columns: the column line follows it.
  ASSERT_TRUE(zvtest::WaitUntil([&] { return line.folder.Read("line.log").contains(kColumnLineStart); }, zvline::kLimitMs))
      << line.Trace().toStdString();
  ASSERT_TRUE(RunCycles(line, {"K001\r\n", "NOREAD\r\n", "K\xE9" "21\r\n"}, 4)) << line.Why().toStdString();
  ASSERT_TRUE(line.Stop()) << line.Why().toStdString();

  QByteArray columnLine;
  ExpectHeaderOneColumnLineThenPieces(line, &columnLine);
  EXPECT_EQ(columnLine, kColumnLineStart + "Cl\xE9\tNom\tVille \x80\t\tMachine-Id\tOperator\tJob-Name");
  const QList<QByteArray> k001 = PieceLinesWithKey(line, "K001");
  ASSERT_EQ(k001.size(), 1) << line.folder.Read("line.log").toStdString();
  EXPECT_TRUE(k001[0].contains("\tK001\tCaf\xE9 \x80" "1\tTown\t\t")) << k001[0].toStdString();
  const QList<QByteArray> misread = PieceLinesWithKey(line, "");
  ASSERT_FALSE(misread.isEmpty());
  EXPECT_TRUE(misread[0].contains("\tPIECE FAIL\tDiverter 1 Removed+Misread:" + kToolName + '\t')) << misread[0].toStdString();
  EXPECT_TRUE(server.Lines().contains("RPK||1|Diverter 1 Removed+Misread:" + kToolName))
      << server.Lines().join('\n').toStdString();
  // A key holding a byte beyond ASCII is asked for as that byte, and its record found.
  ASSERT_EQ(std::count_if(server.Lines().begin(), server.Lines().end(),
                          [](const QByteArray& l) { return l.startsWith("RRK|K\xE9" "21|"); }),
            1)
      << server.Lines().join('\n').toStdString();
  const QList<QByteArray> ke21 = PieceLinesWithKey(line, "K\xE9" "21");
  ASSERT_EQ(ke21.size(), 1) << line.folder.Read("line.log").toStdString();
  EXPECT_TRUE(ke21[0].contains("\tK\xE9" "21\tCaf\xE9 \x80" "21\tTown\t\t")) << ke21[0].toStdString();
  EXPECT_TRUE(line.folder.Read("line.oks").contains("\tK001\t1\tK001\tCaf\xE9 \x80" "1\tTown\t\n"))
      << line.folder.Read("line.oks").toStdString();

  // Started again on the same job: the run log is appended to without a second header or
  // column line.
  const QByteArray before = line.folder.Read("line.log");
  ASSERT_TRUE(line.Start()) << line.Why().toStdString();
  ASSERT_TRUE(zvtest::WaitUntil([&] { return server.Lines().count("MI|" + kMachineId) == 2; }, zvline::kLimitMs));
  ASSERT_TRUE(RunCycles(line, {"K002\r\n"}, 4)) << line.Why().toStdString();
  ASSERT_TRUE(line.Stop()) << line.Why().toStdString();
  EXPECT_TRUE(line.folder.Read("line.log").startsWith(before));
  ExpectHeaderOneColumnLineThenPieces(line, &columnLine);
  EXPECT_EQ(PieceLinesWithKey(line, "K002").size(), 1);
}

// A record-server line has no data file: its records and reads are in the platform's page,
// 1252, as a data file in that page would be. A reader's read of the bytes "L", 0x80, "2"
// is asked for as those bytes and finds the server's record; the run log, the success log
// and the printer get the record's bytes as the server sent them; the trace shows the key,
// the record and the column line of record 0's names as the page's characters ("L€2",
// "Café €", "Montant (€)"), never as controls.
TEST_F(LineLogs, ARecordServerLinesRecordsAreInThePlatformsPage) {
  const quint16 port = zvline::FreeTcpPort();
  ASSERT_NE(port, 0);
  const QString address = LineProgram::Address(64, 4);
  zvtest::SimRecordServer server(address, port);
  const QString key = QString::fromLatin1("L\x80" "2");
  const QString name = QString::fromLatin1("Caf\xE9 \x80");
  server.SetRecords({{QString::fromLatin1("Cl\xE9"), QString::fromLatin1("Montant (\x80)"), "Ville"},
                     {"K001", "Name 1", "Town"},
                     {key, name, "Town"}});
  ASSERT_TRUE(server.Listen());
  LineProgram line(64);
  ASSERT_TRUE(line.WriteFiles("[File]\r\nLocation=2\r\n[ZV Server]\r\nEnabled=1\r\nIP Address=" + address.toLatin1() +
                              "\r\nPort Number=" + QByteArray::number(port) + "\r\n"));
  ASSERT_TRUE(line.folder.Write("line.cjb", line.folder.Read("line.cjb") + "[DataFileSettings]\r\nRecordZeroFieldNames=1\r\n"));
  ASSERT_TRUE(line.Start()) << line.Why().toStdString();
  ASSERT_TRUE(zvtest::WaitUntil([&] { return line.folder.Read("line.log").contains(kColumnLineStart); }, zvline::kLimitMs))
      << line.Trace().toStdString();
  ASSERT_TRUE(RunCycles(line, {"L\x80" "2\r\n"}, 4)) << line.Why().toStdString();
  ASSERT_TRUE(line.Stop()) << line.Why().toStdString();

  EXPECT_EQ(std::count_if(server.Lines().begin(), server.Lines().end(),
                          [](const QByteArray& l) { return l.startsWith("RRK|L\x80" "2|"); }),
            1)
      << server.Lines().join('\n').toStdString();
  const QList<QByteArray> logged = PieceLinesWithKey(line, "L\x80" "2");
  ASSERT_EQ(logged.size(), 1) << line.folder.Read("line.log").toStdString();
  EXPECT_TRUE(logged[0].contains("\tPIECE OK\t")) << logged[0].toStdString();
  EXPECT_TRUE(logged[0].contains("\tL\x80" "2\tCaf\xE9 \x80\tTown\t\t")) << logged[0].toStdString();
  EXPECT_TRUE(line.folder.Read("line.log").contains("\tRemove-Method\tCl\xE9\tMontant (\x80)\tVille\t\tMachine-Id"))
      << line.folder.Read("line.log").toStdString();
  EXPECT_TRUE(line.folder.Read("line.oks").contains("\tL\x80" "2\t2\tL\x80" "2\tCaf\xE9 \x80\tTown\t\n"))
      << line.folder.Read("line.oks").toStdString();
  QList<QStringList> printed;
  for (const auto& m : line.printer.Received())
    if (m.id == 0x10000003) printed << m.Texts();
  EXPECT_TRUE(printed.contains(QStringList{key, name, "Town"})) << line.Trace().toStdString();

  const QString trace = line.Trace();
  const QStringList traceLines = trace.split("\r\n");
  EXPECT_EQ(traceLines.filter(QStringLiteral("\tPIECE OK\t")).filter(QStringLiteral("\tL\u20ac" "2\tCaf\u00e9 \u20ac\tTown\t")).size(), 1)
      << trace.toStdString();
  EXPECT_EQ(traceLines.filter(QStringLiteral("PIECE L\u20ac" "2 DATA SENT TO PRINTER")).size(), 1) << trace.toStdString();
  EXPECT_EQ(traceLines.filter(QStringLiteral("\tRemove-Method\tCl\u00e9\tMontant (\u20ac)\tVille\t\tMachine-Id")).size(), 1)
      << trace.toStdString();
  EXPECT_EQ(line.TraceCount(QStringLiteral("\\xC2\\x80")), 0) << trace.toStdString();
}

// A job without a data file: the column line names the generic fields, is written before
// the first piece line, and a restart adds no second one.
TEST_F(LineLogs, AJobWithoutADataFileWritesOneGenericColumnLineAcrossARestart) {
  LineProgram line(39);
  ASSERT_TRUE(line.WriteFiles("[Log]\r\nMachine Id=" + kMachineId + "\r\n"));
  ASSERT_TRUE(Replace(line, "line.cjb", "[File]\r\nUsed=1\r\n", "[File]\r\nUsed=0\r\n"));
  ASSERT_TRUE(UseOwnTexts(line));
  ASSERT_TRUE(line.Start()) << line.Why().toStdString();
  ASSERT_TRUE(RunCycles(line, {"K001\r\n"}, 4)) << line.Why().toStdString();
  ASSERT_TRUE(line.Stop()) << line.Why().toStdString();
  QByteArray columnLine;
  ExpectHeaderOneColumnLineThenPieces(line, &columnLine);
  EXPECT_EQ(columnLine, kColumnLineStart + "<Field1>\t<Field2>\t<Field3>\t<Field4>\tMachine-Id\tOperator\tJob-Name");
  EXPECT_EQ(PieceLinesWithKey(line, "K001").size(), 1) << line.folder.Read("line.log").toStdString();

  ASSERT_TRUE(line.Start()) << line.Why().toStdString();
  ASSERT_TRUE(RunCycles(line, {"K002\r\n"}, 4)) << line.Why().toStdString();
  ASSERT_TRUE(line.Stop()) << line.Why().toStdString();
  ExpectHeaderOneColumnLineThenPieces(line, &columnLine);
  EXPECT_EQ(PieceLinesWithKey(line, "K002").size(), 1);
}

}  // namespace
