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

}  // namespace
