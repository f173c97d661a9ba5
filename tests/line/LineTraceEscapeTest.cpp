// What a peer sends reaches the running program's trace escaped: a carriage return or a
// line feed inside its text is written "\r" or "\n", so a peer cannot make a line of the
// trace that reads as one of the program's, in a file viewer (LF) or a terminal (CR). The
// same holds for a read quoted inside a text of the program's own (an E-stop's).
#include <gtest/gtest.h>

#include <QRegularExpression>

#include "LineProgram.h"
#include "peers/SimRecordServer.h"

using zvline::LineProgram;

namespace {

// The trace as a viewer or a terminal shows it: a line ends at any CR or LF.
QStringList ShownLines(const LineProgram& line) {
  static const QRegularExpression lineEnd("[\r\n]+");
  return line.Trace().split(lineEnd, Qt::SkipEmptyParts);
}

// A record server sends a line that holds a carriage return and, after it, the text of a
// line the program could have written. The trace holds it on one line each where it is
// written (as received, and as an id the program does not know), escaped, and no line
// starts with the forged text.
TEST(LineTraceEscape, ARecordServersCarriageReturnDoesNotStartATraceLine) {
  if (!QFileInfo::exists(zvline::ProgramPath())) GTEST_SKIP() << "the program is not built";
  const quint16 port = zvline::FreeTcpPort();
  ASSERT_NE(port, 0);
  const QString address = LineProgram::Address(43, 4);
  zvtest::SimRecordServer server(address, port);
  ASSERT_TRUE(server.Listen());
  LineProgram line(43);
  ASSERT_TRUE(line.WriteFiles("[ZV Server]\r\nEnabled=1\r\nIP Address=" + address.toLatin1() +
                              "\r\nPort Number=" + QByteArray::number(port) + "\r\n"));
  ASSERT_TRUE(line.Start()) << line.Why().toStdString();
  ASSERT_TRUE(zvtest::WaitUntil([&] { return server.HasClient(); }, zvline::kLimitMs));

  ASSERT_TRUE(server.SendRaw("AB\rFORGED EStop: fake line\n"));
  ASSERT_TRUE(zvtest::WaitUntil([&] { return line.Traced("Unrecognized MsgId"); }, zvline::kLimitMs))
      << line.Trace().toStdString();

  const QStringList lines = ShownLines(line);
  EXPECT_EQ(lines.filter(QRegularExpression(R"(^\s*FORGED)", QRegularExpression::CaseInsensitiveOption)).size(), 0)
      << line.Trace().toStdString();
  EXPECT_EQ(lines.filter("Zentrova-Server Received 27 bytes: AB\\rFORGED EStop: fake line\\n").size(), 1)
      << line.Trace().toStdString();
  // The program takes the whole line as the message's id, in capitals.
  EXPECT_EQ(lines.filter("Zentrova Server: Unrecognized MsgId AB\\rFORGED ESTOP: FAKE LINE").size(), 1)
      << line.Trace().toStdString();
  EXPECT_EQ(line.TraceCount("FORGED"), 2) << line.Trace().toStdString();
  ASSERT_TRUE(line.Stop()) << line.Why().toStdString();
}

// The camera reads a printed code whose text holds a line feed and, after it, the text of
// a line the program could have written. The read is the record key: no record has it,
// and the line stops with the key quoted on one line ("\n" written out) in the E-stop's
// text; no line of the trace starts with the forged text.
TEST(LineTraceEscape, ACameraReadsLineFeedDoesNotStartATraceLine) {
  if (!QFileInfo::exists(zvline::ProgramPath())) GTEST_SKIP() << "the program is not built";
  LineProgram line(31);
  ASSERT_TRUE(line.AddUsbCamera()) << line.Why().toStdString();
  ASSERT_TRUE(line.WriteFiles({}, "StopOnInvalidRecord=1\r\n"));
  ASSERT_TRUE(line.Start()) << line.Why().toStdString();
  const QByteArray code("K1\nFORGED EStop: fake");
  ASSERT_TRUE(line.Cycle("NOREAD\r\n", code)) << line.Why().toStdString();
  ASSERT_TRUE(line.Cycle("NOREAD\r\n")) << line.Why().toStdString();  // the camera reads it now
  const QString estop = "EStop: Invalid Record Key: \"K1\\nFORGED EStop: fake\"";
  ASSERT_TRUE(zvtest::WaitUntil([&] { return line.Traced(estop); }, zvline::kLimitMs)) << line.Trace().toStdString();

  const QStringList lines = ShownLines(line);
  EXPECT_EQ(lines.filter(QRegularExpression(R"(^\s*FORGED)", QRegularExpression::CaseInsensitiveOption)).size(), 0)
      << line.Trace().toStdString();
  EXPECT_EQ(lines.filter(estop).size(), 1) << line.Trace().toStdString();
  ASSERT_TRUE(line.Stop()) << line.Why().toStdString();
  EXPECT_TRUE(line.usbCamera->Faults().isEmpty()) << line.usbCamera->Faults().join('\n').toStdString();
}

// A 1252 data file's records reach the trace as the file's characters: the run log's line
// of a good piece, the key sent to the printer and the record received show "Allée du
// Bœuf" and "617693,14 €" (0x9C and 0x80 are the page's œ and euro sign, no controls),
// while the byte 0x81, which 1252 leaves undefined and which stays the control U+0081,
// is still written escaped.
TEST(LineTraceEscape, ARecordsTextIsTracedAsTheDataFilesCharacters) {
  if (!QFileInfo::exists(zvline::ProgramPath())) GTEST_SKIP() << "the program is not built";
  LineProgram line(50);
  ASSERT_TRUE(line.WriteFiles());
  ASSERT_TRUE(line.folder.Write("data.csv", "Key,Name,Town\r\nK001,All\xe9" "e du B\x9cuf,\"617693,14 \x80\"\r\n"
                                            "K\x81" "2,Bad\x81,x\r\n"));
  ASSERT_TRUE(line.Start()) << line.Why().toStdString();
  ASSERT_TRUE(line.Cycle("K001\r\n")) << line.Why().toStdString();
  ASSERT_TRUE(line.Cycle("K\x81" "2\r\n")) << line.Why().toStdString();
  for (int k = 0; k < 4; ++k) ASSERT_TRUE(line.Cycle("NOREAD\r\n")) << line.Why().toStdString();
  ASSERT_TRUE(zvtest::WaitUntil([&] { return line.SuccessLogLines().size() == 2; }, zvline::kLimitMs))
      << line.Trace().toStdString();
  ASSERT_TRUE(line.Stop()) << line.Why().toStdString();

  const QStringList lines = ShownLines(line);
  const QString good = QStringLiteral("\tK001\tAll\u00e9" "e du B\u0153uf\t617693,14 \u20ac\t");
  EXPECT_EQ(lines.filter(QStringLiteral("PIECE OK")).filter(good).size(), 1) << line.Trace().toStdString();
  EXPECT_EQ(lines.filter(QStringLiteral("PIECE K001 DATA SENT TO PRINTER")).size(), 1) << line.Trace().toStdString();
  EXPECT_EQ(line.TraceCount(QStringLiteral("\\xC2\\x9C")) + line.TraceCount(QStringLiteral("\\xC2\\x80")), 0)
      << line.Trace().toStdString();
  // The undefined byte is a control: escaped wherever the record's text is traced.
  EXPECT_EQ(lines.filter(QStringLiteral("PIECE OK")).filter(QStringLiteral("\tK\\xC2\\x81" "2\tBad\\xC2\\x81\tx\t")).size(), 1)
      << line.Trace().toStdString();
  EXPECT_EQ(lines.filter(QStringLiteral("PIECE K\\xC2\\x81" "2 DATA SENT TO PRINTER")).size(), 1) << line.Trace().toStdString();
  EXPECT_FALSE(line.Trace().contains(QChar(0x81))) << line.Trace().toStdString();
}

// The run log's column line made of a 1252 data file's first record (its names) is traced
// as the file's characters, as the piece lines are: "Montant (€)", not the control the byte
// 0x80 would be; the log file keeps the names' bytes.
TEST(LineTraceEscape, AColumnLineOfTheFirstRecordsNamesIsTracedAsTheDataFilesCharacters) {
  if (!QFileInfo::exists(zvline::ProgramPath())) GTEST_SKIP() << "the program is not built";
  LineProgram line(65);
  ASSERT_TRUE(line.WriteFiles());
  ASSERT_TRUE(line.folder.Write("data.csv", "Cl\xe9,Montant (\x80),Ville\r\nK001,\"617693,14 \x80\",Town\r\n"));
  ASSERT_TRUE(line.folder.Write("line.cjb", line.folder.Read("line.cjb") + "[DataFileSettings]\r\nRecordZeroFieldNames=1\r\n"));
  ASSERT_TRUE(line.Start()) << line.Why().toStdString();
  const QByteArray columns = "\tRemove-Method\tCl\xe9\tMontant (\x80)\tVille\t\tMachine-Id\t";
  ASSERT_TRUE(zvtest::WaitUntil([&] { return line.folder.Read("line.log").contains(columns); }, zvline::kLimitMs))
      << line.folder.Read("line.log").toStdString();
  ASSERT_TRUE(line.Stop()) << line.Why().toStdString();

  const QStringList lines = ShownLines(line);
  EXPECT_EQ(lines.filter(QStringLiteral("\tRemove-Method\tCl\u00e9\tMontant (\u20ac)\tVille\t\tMachine-Id\t")).size(), 1)
      << line.Trace().toStdString();
  EXPECT_EQ(line.TraceCount(QStringLiteral("\\xC2\\x80")), 0) << line.Trace().toStdString();
}

}  // namespace
