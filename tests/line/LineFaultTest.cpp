// Faults injected into a running line, one per case: the printer's link dropped in the
// middle of the run, the controller's answers to pings lost, the controller's link
// dropped with its first restart lost, a restart never answered, the record server
// restarted, garbage (whole frames and odd lengths) and split frames from the
// controller, noise from the code reader (between pieces and as a piece's own read), and
// the program killed with SIGKILL and started again on the same job; then a run that
// mixes several of them at random from a seed. After each, no record went on paper
// twice, every piece that entered was logged once or stopped for, and the program's
// files still load.
#include <gtest/gtest.h>

#include <QSet>

#include "LineProgram.h"
#include "peers/SimRecordServer.h"

using zvline::LineProgram;

namespace {

// Every whole run of the program logs each piece that entered once: diverted, taken off
// the line or cleared at the end. The run log holds whole lines only, each with the
// same number of fields as the header's column line.
void ExpectConsistent(LineProgram& line, int entered) {
  EXPECT_TRUE(line.NothingPrintedTwice());
  const QStringList pieces = line.RunLogPieceLines();
  EXPECT_EQ(pieces.size(), entered) << pieces.join('\n').toStdString() << "\n" << line.Trace().toStdString();
  const QByteArray log = line.folder.Read("line.log");
  EXPECT_TRUE(log.endsWith("\r\n")) << "the run log ends in a cut line";
  for (const QString& l : pieces) EXPECT_EQ(l.count('\t'), pieces[0].count('\t')) << l.toStdString();
}

// Runs cycles, each handled by the program before the next.
bool RunCycles(LineProgram& line, int cycles, int& entered, const QByteArray& readerLine = "NOREAD\r\n") {
  for (int k = 0; k < cycles; ++k) {
    if (!line.Cycle(readerLine)) return false;
    ++entered;
  }
  return true;
}

// The keys of the records the program sent to the printer, in order (a record goes to
// the printer once per piece that carries it).
QStringList PrintedKeys(const LineProgram& line) {
  QStringList keys;
  for (const auto& m : line.printer.Received())
    if (m.id == 0x10000003) keys << m.Texts().value(0);
  return keys;
}

// No record reached the printer twice.
void ExpectNoRecordSentTwice(const LineProgram& line) {
  const QStringList keys = PrintedKeys(line);
  EXPECT_EQ(keys.size(), QSet<QString>(keys.begin(), keys.end()).size()) << keys.join(' ').toStdString();
}

// The run log's pieces that carried no record and that the diverter took off the line.
// Fields: date, time, health, key, slot, result, status, remove text, record fields.
int DivertedPiecesWithoutRecord(const LineProgram& line) {
  int n = 0;
  for (const QString& l : line.RunLogPieceLines()) {
    const QStringList f = l.split('\t');
    n += f.size() > 8 && f[5] == "PIECE FAIL" && f[7] == "Diverter 1 Removed" && f[8].isEmpty();
  }
  return n;
}

// The last lines of the program's trace, for failure messages.
std::string TraceTail(const LineProgram& line, int n = 40) {
  const QStringList lines = line.Trace().split("\r\n", Qt::SkipEmptyParts);
  return lines.mid(std::max<qsizetype>(0, lines.size() - n)).join('\n').toStdString();
}

// Random bytes of the given length, any value but the reader's line ends.
QByteArray Noise(std::mt19937& random, int n, bool printable) {
  QByteArray b;
  for (int i = 0; i < n; ++i) {
    char c = printable ? char(0x20 + random() % 0x5F) : char(random() & 0xFF);
    if (c == '\r' || c == '\n') c = '#';
    b += c;
  }
  return b;
}

class LineFault : public zvline::ProgramTest {};

TEST_F(LineFault, PrinterLinkDroppedMidRunIsRelinkedAndNoPieceIsLost) {
  LineProgram line(2);
  ASSERT_TRUE(line.WriteFiles());
  ASSERT_TRUE(line.Start()) << line.Why().toStdString();
  int entered = 0;
  ASSERT_TRUE(RunCycles(line, 4, entered)) << line.Trace().toStdString();
  const int links = line.printer.ConnectionCount();
  line.printer.CloseClient();
  ASSERT_TRUE(zvtest::WaitUntil([&] { return line.Traced("Printer Tcpip Connection closed"); }, zvline::kLimitMs));
  // The program links again by itself and the printer reports that it prints.
  ASSERT_TRUE(zvtest::WaitUntil([&] { return line.printer.ConnectionCount() > links; }, zvline::kLimitMs))
      << line.Trace().toStdString();
  ASSERT_TRUE(zvtest::WaitUntil([&] { return line.TraceCount("PrintStatus Msg: 1") >= 2; }, zvline::kLimitMs));
  ASSERT_TRUE(RunCycles(line, 4, entered)) << line.Trace().toStdString();
  ASSERT_TRUE(line.Stop()) << line.Why().toStdString();
  ExpectConsistent(line, entered);
}

TEST_F(LineFault, LostControllerPingStopsTheLineAndTheControllerIsLinkedAgain) {
  LineProgram line(3);
  ASSERT_TRUE(line.WriteFiles("Controller Ping Rate=5\r\n"));
  ASSERT_TRUE(line.Start()) << line.Why().toStdString();
  int entered = 0;
  ASSERT_TRUE(RunCycles(line, 3, entered)) << line.Trace().toStdString();
  const int links = line.controller.ConnectionCount();
  // The controller stops answering the ping (the version request); the rest of its
  // answers, the power-up after a restart among them, still come.
  line.controller.SetResponder(0x1000, [](const auto&) { return std::vector<QByteArray>{}; });
  // The unanswered ping stops the line with its message and the link is made again.
  ASSERT_TRUE(zvtest::WaitUntil([&] { return line.Traced("EStop: I/O Controller 1 disconnected!"); }, zvline::kLimitMs))
      << line.Trace().toStdString();
  line.controller.SetResponder(0x1000, [](const auto&) {
    return std::vector<QByteArray>{zvtest::SimController::MakeFrame(0x1000, 1, 0, 0, {0x100B, 0x0004})};
  });
  ASSERT_TRUE(zvtest::WaitUntil([&] { return line.controller.ConnectionCount() > links && line.controller.HasClient(); },
                                zvline::kLimitMs))
      << line.Trace().toStdString();
  ASSERT_TRUE(line.WaitControllerSetUp(2)) << line.Trace().toStdString();
  ASSERT_TRUE(RunCycles(line, 3, entered)) << line.Trace().toStdString();
  ASSERT_TRUE(line.Stop()) << line.Why().toStdString();
  ExpectConsistent(line, entered);
}

TEST_F(LineFault, GarbageAndSplitControllerFramesNeitherLoseNorInventPieces) {
  const unsigned seed = zvline::Seed(77);
  SCOPED_TRACE("ZV_LINE_SEED=" + std::to_string(seed));
  std::mt19937 random(seed);
  LineProgram line(4);
  ASSERT_TRUE(line.WriteFiles());
  ASSERT_TRUE(line.Start()) << line.Why().toStdString();
  int entered = 0;
  ASSERT_TRUE(RunCycles(line, 2, entered));
  // Whole frames of random bytes whose id is no message of the controller's: the link
  // keeps its framing and the program ignores them.
  QByteArray garbage;
  for (int f = 0; f < 16; ++f) {
    QByteArray frame(32, '\0');
    for (char& c : frame) c = char(random() & 0xFF);
    frame[0] = char(0x7F);
    garbage += frame;
  }
  ASSERT_TRUE(line.controller.SendRaw(garbage));
  // Shift events cut at random byte boundaries, each part written on its own.
  for (int k = 0; k < 4; ++k) {
    const int before = line.TraceCount("New Piece inserted in slot 1");
    const QByteArray frame = zvtest::SimController::MakeFrame(0x2004, 100 + k, 0, 0, {zvline::kShift, 3, 1, 0, 40});
    const int cut1 = 1 + int(random() % 30), cut2 = cut1 + 1 + int(random() % (31 - cut1));
    for (const QByteArray& part : {frame.left(cut1), frame.mid(cut1, cut2 - cut1), frame.mid(cut2)}) {
      ASSERT_TRUE(line.controller.SendRaw(part));
      ASSERT_TRUE(line.controller.Flush());
      zvtest::WaitUntil([] { return false; }, 20);  // let each part arrive on its own
    }
    ASSERT_TRUE(zvtest::WaitUntil([&] { return line.TraceCount("New Piece inserted in slot 1") == before + 1; }, zvline::kLimitMs))
        << line.Trace().toStdString();
    ++entered;
    ASSERT_TRUE(line.MoveOn()) << line.Why().toStdString();
  }
  ASSERT_TRUE(RunCycles(line, 2, entered));
  ASSERT_TRUE(line.Stop()) << line.Why().toStdString();
  EXPECT_EQ(line.TraceCount("New Piece inserted in slot 1"), entered);
  ExpectConsistent(line, entered);
}

TEST_F(LineFault, ReaderNoiseIsAnsweredWithFailTextsAndGoodReadsStillPass) {
  const unsigned seed = zvline::Seed(91);
  SCOPED_TRACE("ZV_LINE_SEED=" + std::to_string(seed));
  std::mt19937 random(seed);
  LineProgram line(5);
  ASSERT_TRUE(line.WriteFiles());
  ASSERT_TRUE(line.Start()) << line.Why().toStdString();
  // Noise: random printable and control bytes, no line end; then a good read, which
  // ends the noisy line first.
  QByteArray noise;
  for (int i = 0; i < 200; ++i) {
    char c = char(random() & 0xFF);
    if (c == '\r' || c == '\n') c = '#';
    noise += c;
  }
  ASSERT_TRUE(line.pty.Write(noise));
  ASSERT_TRUE(line.pty.Write("\r\nK004\r\n"));
  ASSERT_TRUE(zvtest::WaitUntil([&] { return line.ResultText().contains("1:P:K004\r"); }, zvline::kLimitMs))
      << line.ResultText().toStdString();
  int entered = 0;
  ASSERT_TRUE(RunCycles(line, 4, entered, "K005\r\n"));
  ASSERT_TRUE(zvtest::WaitUntil([&] { return line.ResultText().count("1:P:K005\r") == 4; }, zvline::kLimitMs))
      << line.ResultText().toStdString();
  ASSERT_TRUE(line.Stop()) << line.Why().toStdString();
  ExpectConsistent(line, entered);
}

TEST_F(LineFault, KilledProgramRestartsOnTheSameJobAndItsFilesStillLoad) {
  LineProgram line(6);
  ASSERT_TRUE(line.WriteFiles());
  const QByteArray job = line.folder.Read("line.cjb");
  ASSERT_TRUE(line.Start()) << line.Why().toStdString();
  int entered = 0;
  ASSERT_TRUE(RunCycles(line, 5, entered));
  const int loggedBeforeKill = int(line.RunLogPieceLines().size());
  line.Kill();
  // The pieces still on the line when the program died have no line of their own.
  const int lostInKill = entered - loggedBeforeKill;
  EXPECT_EQ(lostInKill, 3);
  const QByteArray logAtKill = line.folder.Read("line.log");
  EXPECT_TRUE(logAtKill.endsWith("\r\n")) << "a line of the run log was cut by the kill";

  ASSERT_TRUE(line.Start()) << line.Why().toStdString();
  EXPECT_TRUE(line.folder.Read("line.log").startsWith(logAtKill)) << "the run log was not kept on restart";
  int enteredAgain = 0;
  ASSERT_TRUE(RunCycles(line, 5, enteredAgain));
  ASSERT_TRUE(line.Stop()) << line.Why().toStdString();
  EXPECT_EQ(line.folder.Read("line.cjb"), job);
  ExpectConsistent(line, loggedBeforeKill + enteredAgain);
}

}  // namespace

namespace {

// Faults mixed at random in one run (seeded): each cycle is clean, has its shift event
// split in parts, is preceded by reader noise, by the printer's link dropped or by
// garbage of odd length from the controller, or has noise for its own read. Good reads
// carry the cycle's own key, so no record may reach the printer twice.
TEST_F(LineFault, MixedSeededFaultsKeepEveryPieceAccountedFor) {
  const unsigned seed = zvline::Seed(4242);
  SCOPED_TRACE("ZV_LINE_SEED=" + std::to_string(seed));
  std::mt19937 random(seed);
  LineProgram line(7);
  ASSERT_TRUE(line.WriteFiles());
  ASSERT_TRUE(line.Start()) << line.Why().toStdString();
  int entered = 0;
  int bursts = 0;
  QStringList goodKeys;
  std::string kinds;
  for (int cycle = 0; cycle < 14; ++cycle) {
    const QByteArray key = QString("K%1").arg(cycle + 1, 3, 10, QChar('0')).toLatin1();
    const int kind = int(random() % 6);
    kinds += char('0' + kind);
    SCOPED_TRACE("fault kinds so far: " + kinds);
    switch (kind) {
      case 0:
        ASSERT_TRUE(RunCycles(line, 1, entered)) << line.Why().toStdString();
        break;
      case 1: {
        const int before = line.TraceCount("New Piece inserted in slot 1");
        const QByteArray frame = zvtest::SimController::MakeFrame(0x2004, 500 + cycle, 0, 0, {zvline::kShift, 3, 1, 0, 40});
        const int cut = 1 + int(random() % 31);
        ASSERT_TRUE(line.controller.SendRaw(frame.left(cut)) && line.controller.Flush());
        zvtest::WaitUntil([] { return false; }, 20);  // the first part arrives on its own
        ASSERT_TRUE(line.controller.SendRaw(frame.mid(cut)) && line.controller.Flush());
        ASSERT_TRUE(zvtest::WaitUntil([&] { return line.TraceCount("New Piece inserted in slot 1") == before + 1; }, zvline::kLimitMs));
        ++entered;
        ASSERT_TRUE(line.MoveOn()) << line.Why().toStdString();
        break;
      }
      case 2: {
        QByteArray noise;
        for (int i = 0; i < 40; ++i) noise += char(0x20 + random() % 0x5F);
        ASSERT_TRUE(line.pty.Write(noise + "\r\n"));
        ASSERT_TRUE(RunCycles(line, 1, entered, key + "\r\n"));
        goodKeys << key;
        break;
      }
      case 3: {
        const int links = line.printer.ConnectionCount();
        const int printing = line.TraceCount("PrintStatus Msg: 1");
        line.printer.CloseClient();
        ASSERT_TRUE(zvtest::WaitUntil([&] { return line.printer.ConnectionCount() > links; }, zvline::kLimitMs));
        ASSERT_TRUE(zvtest::WaitUntil([&] { return line.TraceCount("PrintStatus Msg: 1") > printing; }, zvline::kLimitMs));
        ASSERT_TRUE(RunCycles(line, 1, entered)) << line.Why().toStdString() << TraceTail(line, 80);
        break;
      }
      case 4: {
        const int length = 1 + 2 * int(random() % 60);
        ASSERT_TRUE(line.controller.SendRaw(Noise(random, length, false)) && line.controller.Flush());
        ++bursts;
        ASSERT_TRUE(RunCycles(line, 1, entered, key + "\r\n")) << line.Why().toStdString() << TraceTail(line);
        goodKeys << key;
        break;
      }
      default: {
        // The piece's read is the key with noise before it, on one line.
        const QByteArray read = Noise(random, 1 + int(random() % 8), true) + key;
        ASSERT_TRUE(RunCycles(line, 1, entered, read + "\r\n")) << line.Why().toStdString();
        break;
      }
    }
  }
  ASSERT_TRUE(line.Stop()) << line.Why().toStdString();
  EXPECT_EQ(line.TraceCount("New Piece inserted in slot 1"), entered);
  EXPECT_EQ(line.TraceCount("out of step with the controller's frames discarded"), bursts);
  // Only good reads reached the printer, each record once.
  for (const QString& k : PrintedKeys(line)) EXPECT_TRUE(goodKeys.contains(k)) << k.toStdString();
  ExpectNoRecordSentTwice(line);
  ExpectConsistent(line, entered);
}

}  // namespace

namespace {

TEST_F(LineFault, RecordServerRestartedMidRunIsLinkedAgainWithTheMachineId) {
  const quint16 port = zvline::FreeTcpPort();
  ASSERT_NE(port, 0);
  zvtest::SimRecordServer server("127.0.20.83", port);
  ASSERT_TRUE(server.Listen());
  LineProgram line(8);
  ASSERT_TRUE(line.WriteFiles("[Log]\r\nMachine Id=LINE-20\r\n[ZV Server]\r\nEnabled=1\r\nIP Address=127.0.20.83\r\n"
                              "Port Number=" + QByteArray::number(port) + "\r\n"));
  ASSERT_TRUE(line.Start()) << line.Why().toStdString();
  ASSERT_TRUE(zvtest::WaitUntil([&] { return server.Lines().count("MI|LINE-20") == 1; }, zvline::kLimitMs));
  int entered = 0;
  ASSERT_TRUE(RunCycles(line, 3, entered));
  // The server goes away and comes back on the same address and port.
  server.CloseClient();
  server.StopListening();
  ASSERT_TRUE(zvtest::WaitUntil([&] { return line.Traced("Zentrova-Server Connection closed!."); }, zvline::kLimitMs));
  ASSERT_TRUE(RunCycles(line, 2, entered));
  ASSERT_TRUE(server.Listen());
  ASSERT_TRUE(zvtest::WaitUntil([&] { return server.Lines().count("MI|LINE-20") == 2; }, zvline::kLimitMs))
      << line.Trace().toStdString();
  EXPECT_EQ(server.ConnectionCount(), 2);
  ASSERT_TRUE(RunCycles(line, 3, entered));
  ASSERT_TRUE(line.Stop()) << line.Why().toStdString();
  ExpectConsistent(line, entered);
}

}  // namespace

namespace {

TEST_F(LineFault, OddLengthControllerGarbageMidRunIsSkippedAndLaterPiecesAreTrackedCorrectly) {
  const unsigned seed = zvline::Seed(1303);
  SCOPED_TRACE("ZV_LINE_SEED=" + std::to_string(seed));
  std::mt19937 random(seed);
  LineProgram line(9);
  ASSERT_TRUE(line.WriteFiles());
  ASSERT_TRUE(line.Start()) << line.Why().toStdString();
  int entered = 0;
  ASSERT_TRUE(RunCycles(line, 1, entered, "K001\r\n")) << line.Why().toStdString();
  ASSERT_TRUE(RunCycles(line, 1, entered)) << line.Why().toStdString();
  // Garbage whose length is no multiple of the frame size, written between two frames.
  const int length = 1 + 2 * int(random() % 100);
  SCOPED_TRACE("garbage of " + std::to_string(length) + " bytes");
  ASSERT_TRUE(line.controller.SendRaw(Noise(random, length, false)) && line.controller.Flush());
  // Every later event is read as sent: the pieces enter, are read, printed and diverted.
  for (const QByteArray& read : {QByteArray("K002\r\n"), QByteArray("NOREAD\r\n"), QByteArray("K003\r\n"),
                                 QByteArray("K004\r\n"), QByteArray("NOREAD\r\n"), QByteArray("K005\r\n")})
    ASSERT_TRUE(RunCycles(line, 1, entered, read)) << line.Why().toStdString() << line.Trace().toStdString();
  // The discarded bytes are traced once, as one burst.
  const QStringList discarded = line.TraceLinesWith("out of step with the controller's frames discarded");
  ASSERT_EQ(discarded.size(), 1) << line.Trace().toStdString();
  EXPECT_TRUE(discarded[0].contains(QString("C0: %1 bytes").arg(length))) << discarded[0].toStdString();
  ASSERT_TRUE(line.Stop()) << line.Why().toStdString();
  EXPECT_EQ(line.TraceCount("New Piece inserted in slot 1"), entered);
  // Every piece that passed the printer got its own record; the last two had not.
  EXPECT_EQ(PrintedKeys(line), (QStringList{"K001", "K002", "K003", "K004"}));
  // Both unread pieces before the last three reached the diverter and were taken off.
  EXPECT_EQ(DivertedPiecesWithoutRecord(line), 2);
  ExpectNoRecordSentTwice(line);
  ExpectConsistent(line, entered);
}

TEST_F(LineFault, ReaderNoiseReadForAPieceIsNeverMatchedToARecordAndThePieceIsDiverted) {
  const unsigned seed = zvline::Seed(5150);
  SCOPED_TRACE("ZV_LINE_SEED=" + std::to_string(seed));
  std::mt19937 random(seed);
  LineProgram line(10);
  ASSERT_TRUE(line.WriteFiles());
  ASSERT_TRUE(line.Start()) << line.Why().toStdString();
  int entered = 0;
  // Each noisy piece's read: random printable text, a key with noise around it, or the
  // tail of a line whose first part (random bytes, no line end) came before the piece.
  const int noisy = 4;
  for (int k = 0; k < noisy; ++k) {
    QByteArray read;
    switch (k % 3) {
      case 0: read = Noise(random, 1 + int(random() % 30), true); break;
      case 1: read = Noise(random, 1 + int(random() % 3), true) + "K00" + QByteArray::number(1 + k); break;
      default:
        ASSERT_TRUE(line.pty.Write(Noise(random, 1 + int(random() % 40), false)));
        read = "K00" + QByteArray::number(1 + k);
        break;
    }
    SCOPED_TRACE("noise read " + read.toHex().toStdString());
    ASSERT_TRUE(RunCycles(line, 1, entered, read + "\r\n")) << line.Why().toStdString();
  }
  // Three clean pieces carry the noisy ones past the diverter.
  ASSERT_TRUE(RunCycles(line, 3, entered, "K009\r\n")) << line.Why().toStdString();
  ASSERT_TRUE(line.Stop()) << line.Why().toStdString();
  // No noisy read was matched to a record: only K009 went to the printer (once, its
  // later pieces are duplicates).
  for (const QString& key : PrintedKeys(line)) EXPECT_EQ(key, "K009");
  EXPECT_EQ(DivertedPiecesWithoutRecord(line), noisy) << line.RunLogPieceLines().join('\n').toStdString();
  ExpectNoRecordSentTwice(line);
  ExpectConsistent(line, entered);
}

TEST_F(LineFault, SigkillAfterGoodPiecesAndRestartNeverPrintsAProcessedRecordAgain) {
  LineProgram line(11);
  ASSERT_TRUE(line.WriteFiles());
  // The job checks every record against the processed-record map.
  ASSERT_TRUE(line.folder.Write("line.cjb", line.folder.Read("line.cjb") + "CheckDups=1\r\n"));
  ASSERT_TRUE(line.Start()) << line.Why().toStdString();
  int entered = 0;
  // Four good pieces, carried by four unread ones past the done sensor (logged good,
  // their records 1 to 4 marked processed).
  for (const char* key : {"K001\r\n", "K002\r\n", "K003\r\n", "K004\r\n"})
    ASSERT_TRUE(RunCycles(line, 1, entered, key)) << line.Why().toStdString();
  ASSERT_TRUE(RunCycles(line, 4, entered)) << line.Why().toStdString();
  // The map of processed records is on disk before the program dies: a count of 21
  // (the header line and 20 records) and the bits of records 1 to 4.
  ASSERT_TRUE(zvtest::WaitUntil([&] {
    const QByteArray map = line.folder.Read("line.dup");
    return map.size() == 13 && (uchar(map[10]) & 0x1E) == 0x1E;
  }, zvline::kLimitMs)) << line.folder.Read("line.dup").toHex().toStdString();
  line.Kill();
  const QByteArray mapAtKill = line.folder.Read("line.dup");
  EXPECT_TRUE(mapAtKill.startsWith("00000021\r\n")) << mapAtKill.toHex().toStdString();

  ASSERT_TRUE(line.Start()) << line.Why().toStdString();
  EXPECT_FALSE(line.Traced("was already run with a Data-File")) << "the map no longer fits the data file";
  // The same records are read again: each is a duplicate now and is not printed; a new
  // record is. Two unread pieces carry them past the printer and the diverter.
  const int loggedBefore = int(line.RunLogPieceLines().size());
  for (const char* key : {"K002\r\n", "K004\r\n", "K006\r\n"})
    ASSERT_TRUE(RunCycles(line, 1, entered, key)) << line.Why().toStdString();
  ASSERT_TRUE(RunCycles(line, 2, entered)) << line.Why().toStdString();
  ASSERT_TRUE(line.Stop()) << line.Why().toStdString();
  EXPECT_EQ(PrintedKeys(line), (QStringList{"K001", "K002", "K003", "K004", "K006"}));
  ExpectNoRecordSentTwice(line);
  // The two duplicates were taken off the line by the diverter.
  const QStringList again = line.RunLogPieceLines().mid(loggedBefore);
  ASSERT_EQ(again.size(), 5) << again.join('\n').toStdString();
  EXPECT_TRUE(again[0].contains("\tK002\t") && again[0].contains("Diverter 1 Removed")) << again[0].toStdString();
  EXPECT_TRUE(again[1].contains("\tK004\t") && again[1].contains("Diverter 1 Removed")) << again[1].toStdString();
  // The files still load: the map keeps its size and every mark.
  const QByteArray map = line.folder.Read("line.dup");
  ASSERT_EQ(map.size(), 13);
  EXPECT_EQ(uchar(map[10]) & 0x1E, 0x1E);
  EXPECT_TRUE(line.folder.Read("line.log").endsWith("\r\n"));
}

}  // namespace

namespace {

TEST_F(LineFault, ControllerLinkDroppedAndItsFirstRestartLostIsRestartedAndSetUpAgain) {
  LineProgram line(12);
  ASSERT_TRUE(line.WriteFiles());
  ASSERT_TRUE(line.Start()) << line.Why().toStdString();
  int entered = 0;
  ASSERT_TRUE(RunCycles(line, 2, entered, "K001\r\n")) << line.Why().toStdString();
  // The controller drops the link; the first restart after it is lost on its way.
  bool lost = false;
  line.controller.SetResponder(0x1006, [&](const auto&) {
    if (!lost) {
      lost = true;
      return std::vector<QByteArray>{};
    }
    return std::vector<QByteArray>{zvtest::SimController::MakeFrame(0x2000, 1, 0, 0, {})};
  });
  const int links = line.controller.ConnectionCount();
  const int restarts = line.controller.CountReceived(0x1006);
  line.controller.CloseClient();
  ASSERT_TRUE(zvtest::WaitUntil([&] { return line.Traced("EStop: I/O Controller 1 Disconnected!"); }, zvline::kLimitMs))
      << line.Trace().toStdString();
  ASSERT_TRUE(zvtest::WaitUntil([&] { return line.controller.ConnectionCount() > links; }, zvline::kLimitMs));
  // The program sends the restart again, gets the power-up and sets the controller up.
  ASSERT_TRUE(line.WaitControllerSetUp(2)) << line.Trace().toStdString();
  EXPECT_EQ(line.controller.CountReceived(0x1006), restarts + 2);
  EXPECT_EQ(line.TraceCount("did not answer the Restart Command; sending it again (attempt 2 of 3)"), 1);
  EXPECT_FALSE(line.Traced("did not answer the restart command!"));
  ASSERT_TRUE(RunCycles(line, 3, entered, "K002\r\n")) << line.Why().toStdString();
  ASSERT_TRUE(line.Stop()) << line.Why().toStdString();
  EXPECT_EQ(line.TraceCount("New Piece inserted in slot 1"), entered);
  ExpectNoRecordSentTwice(line);
  ExpectConsistent(line, entered);
}

TEST_F(LineFault, ControllerThatNeverAnswersItsRestartStopsTheLineWithAMessage) {
  LineProgram line(13);
  ASSERT_TRUE(line.WriteFiles());
  ASSERT_TRUE(line.Start()) << line.Why().toStdString();
  line.controller.SetResponder(0x1006, [](const auto&) { return std::vector<QByteArray>{}; });
  const int restarts = line.controller.CountReceived(0x1006);
  line.controller.CloseClient();
  ASSERT_TRUE(zvtest::WaitUntil([&] { return line.controller.CountReceived(0x1006) == restarts + 3; }, zvline::kLimitMs))
      << line.Trace().toStdString();
  // After the third attempt the program traces its message and raises an E-stop with
  // it (shown unless the disconnection's E-stop is still waiting for the operator).
  ASSERT_TRUE(zvtest::WaitUntil([&] {
    return line.Traced("I/O Controller 1 did not answer the restart command!");
  }, zvline::kLimitMs)) << line.Trace().toStdString();
  zvtest::WaitUntil([] { return false; }, 2100);
  EXPECT_EQ(line.controller.CountReceived(0x1006), restarts + 3) << "restarts go on without end";
  ASSERT_TRUE(line.Stop()) << line.Why().toStdString();
}

}  // namespace

namespace {

TEST_F(LineFault, SigkillRightAfterAGoodPieceIsLoggedKeepsItsRecordFromBeingPrintedAgain) {
  LineProgram line(14);
  ASSERT_TRUE(line.WriteFiles());
  ASSERT_TRUE(line.folder.Write("line.cjb", line.folder.Read("line.cjb") + "CheckDups=1\r\n"));
  ASSERT_TRUE(line.Start()) << line.Why().toStdString();
  int entered = 0;
  ASSERT_TRUE(RunCycles(line, 1, entered, "K001\r\n")) << line.Why().toStdString();
  ASSERT_TRUE(RunCycles(line, 4, entered)) << line.Why().toStdString();
  // Killed as soon as the piece is logged good: no time for a delayed save.
  ASSERT_TRUE(zvtest::WaitUntil([&] { return line.Traced("logged ok"); }, zvline::kLimitMs)) << line.Trace().toStdString();
  line.Kill();
  const QByteArray map = line.folder.Read("line.dup");
  ASSERT_EQ(map.size(), 13) << map.toHex().toStdString();
  EXPECT_EQ(uchar(map[10]) & 0x02, 0x02) << "record 1 is not marked on disk";
  // The same record read again after the restart is a duplicate and is not printed.
  ASSERT_TRUE(line.Start()) << line.Why().toStdString();
  ASSERT_TRUE(RunCycles(line, 1, entered, "K001\r\n")) << line.Why().toStdString();
  ASSERT_TRUE(RunCycles(line, 2, entered)) << line.Why().toStdString();
  ASSERT_TRUE(line.Stop()) << line.Why().toStdString();
  EXPECT_EQ(PrintedKeys(line), QStringList{"K001"});
}

}  // namespace

namespace {

// A record server that sends a reply nobody asked for, naming record 9,999,998: the
// job's processed-record map keeps the size of the server's first count (1000 records,
// 135 bytes) instead of growing to ten million records, and the pieces still get their
// records from the server.
TEST_F(LineFault, AnUnaskedRecordServerReplyDoesNotInflateTheJobsMap) {
  const quint16 port = zvline::FreeTcpPort();
  ASSERT_NE(port, 0);
  zvtest::SimRecordServer server("127.0.20.244", port);
  std::vector<QStringList> records;
  for (int i = 0; i < 20; ++i) records.push_back({QString("K%1").arg(i, 3, 10, QChar('0')), QString("Name %1").arg(i)});
  server.SetRecords(records);
  ASSERT_TRUE(server.Listen());
  LineProgram line(24);
  ASSERT_TRUE(line.WriteFiles("[File]\r\nLocation=2\r\n[ZV Server]\r\nEnabled=1\r\nIP Address=127.0.20.244\r\n"
                              "Port Number=" + QByteArray::number(port) + "\r\n"));
  ASSERT_TRUE(line.Start()) << line.Why().toStdString();
  // A second after it connects the program takes 1000 as the count and asks for record 0.
  ASSERT_TRUE(zvtest::WaitUntil([&] { return server.Lines().contains("RRI|0|0"); }, zvline::kLimitMs));
  ASSERT_TRUE(server.SendRaw("SRR|4242|0|9999998|K999|Nobody asked\n"));
  // The piece's request by key is answered after the unasked reply on the same link.
  const int received = line.TraceCount("Record data rcvd for piece");
  int entered = 0;
  ASSERT_TRUE(RunCycles(line, 1, entered, "K005\r\n")) << line.Why().toStdString();
  ASSERT_TRUE(zvtest::WaitUntil([&] { return line.TraceCount("Record data rcvd for piece") > received; },
                                zvline::kLimitMs))
      << TraceTail(line);
  ASSERT_TRUE(line.Stop()) << line.Why().toStdString();
  const QByteArray map = line.folder.Read("line.dup");
  EXPECT_EQ(map.left(10), "00001000\r\n");
  EXPECT_EQ(map.size(), 135);
  EXPECT_TRUE(line.Traced("Record server: reply with record 9999998 (tag=4242) dropped")) << TraceTail(line);
}

}  // namespace
