// Scripted production runs of the real program on a whole line: pieces enter on the
// controller's shift sensor, the external reader on its pseudo-terminal reads each one,
// the printer is linked and reports that it prints, the diverter takes the pieces that
// fail, and the run log, success log, result-output text and processed-record map are
// compared with the expected files. Runs: the reader alone; a job that checks for
// duplicate records; and a USB or a network camera whose reads give the record key. The
// reads are drawn from seeded generators.
#include <gtest/gtest.h>

#include <QFile>
#include <algorithm>
#include <random>
#include <vector>

#include "LineProgram.h"

using zvline::LineProgram;

namespace {

QString Expected(const QString& name) {
  QFile f(QStringLiteral(ZV_TEST_DATA_DIR "/") + name);
  return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString("(missing %1)").arg(name);
}

// The reader's line for each piece: a code from the data file or its no-read text.
QByteArrayList ReaderLines(unsigned seed, int count) {
  std::mt19937 random(seed);
  QByteArrayList lines;
  for (int i = 0; i < count; ++i) {
    if (random() % 4 == 0) lines << "NOREAD\r\n";
    else lines << QString("K%1\r\n").arg(int(random() % 20) + 1, 3, 10, QChar('0')).toLatin1();
  }
  return lines;
}

// One scripted run: the reader's lines, the job's key-field settings and what it must
// leave behind (the expected files are "<name>.results.txt", "<name>.runlog.txt",
// "<name>.success.txt" and "<name>.dup.txt").
struct RunCase {
  QString name;
  QByteArrayList reads;
  QByteArray masterExtra;
  int recordsPrinted = 0;  // records the printer received (pieces past it that were good)
  // With a camera: the code printed on each piece (empty: nothing readable).
  QByteArrayList codes;
  enum class Camera { None, Usb, Network } camera = Camera::None;
  // Pieces logged while the line runs: those past the done sensor, and those the
  // diverter took.
  int loggedWhileRunning = 4;
  // Printed text over each code: none, a line of text against its dashed right edge, or
  // a heavy line crossing it.
  enum class Text { None, Touching, Crossing } codesUnderText = Text::None;
};

// Runs the case on line n: eight pieces, then the program is ended as a user ends it,
// and its result texts, run log, success log and processed-record map are compared
// with the expected files.
void RunAndCompare(const RunCase& run, int n) {
  LineProgram line(n);
  if (run.codesUnderText != RunCase::Text::None) {
    // Turned, a little blurred and noisy.
    line.codeLook.angleDeg = 63;
    line.codeLook.blurSigma = 0.6;
    line.codeLook.noiseSigma = 3;
  }
  if (run.codesUnderText == RunCase::Text::Touching) {
    // An address line whose caps reach into the symbol's dashed right column: the outline
    // of the code and the text together runs past the column.
    line.codeLook.overprint = 2;
    line.codeLook.overprintSide = 1;
    line.codeLook.overprintText = "520 Station Road";
    line.codeLook.overprintHeight = 2.5;
    line.codeLook.overprintReach = 0.25;
  } else if (run.codesUnderText == RunCase::Text::Crossing) {
    // Each code printed 18 x 18, with a sequence line of caps over three modules high
    // crossing it at 20 degrees to its rows: the strokes turn more modules dark than the
    // check symbols correct as errors of unknown place.
    line.codeLook.option2 = 5;
    line.codeLook.overprint = 1;
    line.codeLook.overprintText = "NO 4821337 KRT";
    line.codeLook.overprintHeight = 3.2;
    line.codeLook.overprintAngleDeg = 20;
    line.codeLook.overprintShift = 0.12;
  }
  if (run.camera == RunCase::Camera::Usb) {
    ASSERT_TRUE(line.AddUsbCamera()) << line.Why().toStdString();
  } else if (run.camera == RunCase::Camera::Network) {
    ASSERT_TRUE(line.AddNetworkCamera()) << line.Why().toStdString();
  }
  ASSERT_TRUE(line.WriteFiles({}, run.masterExtra));
  ASSERT_TRUE(line.Start()) << line.Why().toStdString();
  for (int i = 0; i < run.reads.size(); ++i)
    ASSERT_TRUE(line.Cycle(run.reads[i], run.codes.value(i))) << line.Why().toStdString();
  ASSERT_TRUE(line.WaitResults(int(run.reads.size()))) << line.ResultText().constData();
  // A piece without a good read is diverted at slot 4; a good one is matched to its
  // record, printed at slot 3 and logged at the done sensor of slot 5. After eight pieces
  // four have passed slot 5, and a failed fifth is diverted; the pieces still on the line
  // are cleared and logged at the end.
  ASSERT_TRUE(zvtest::WaitUntil([&] { return line.RunLogPieceLines().size() == run.loggedWhileRunning; }, zvline::kLimitMs))
      << line.Trace().toStdString();
  ASSERT_TRUE(line.Stop()) << line.Why().toStdString();

  QString resultText = QString::fromLatin1(line.ResultText());
  resultText.replace('\r', '\n');
  EXPECT_EQ(resultText.toStdString(), Expected(run.name + ".results.txt").toStdString());
  EXPECT_EQ(line.RunLogPieceLines().join('\n').toStdString() + "\n", Expected(run.name + ".runlog.txt").toStdString());
  EXPECT_EQ(line.SuccessLogLines().join('\n').toStdString() + "\n", Expected(run.name + ".success.txt").toStdString());
  // The map of processed records is written at the end: one bit for each record whose
  // piece was logged good.
  EXPECT_EQ(line.ProcessedRecordMapText().toStdString(), Expected(run.name + ".dup.txt").toStdString());
  // Nothing reached the printer twice; each good piece that passed the printer got its
  // record there, the others a blank.
  EXPECT_TRUE(line.NothingPrintedTwice());
  EXPECT_EQ(line.printer.CountReceived(0x10000003), run.recordsPrinted);
  EXPECT_EQ(line.TraceCount("New Piece inserted in slot 1"), int(run.reads.size()));
  if (line.usbCamera) {
    EXPECT_TRUE(line.usbCamera->Faults().isEmpty()) << line.usbCamera->Faults().join('\n').toStdString();
  }
}

TEST(LineRun, ScriptedRunMatchesTheExpectedLogsAndResultTexts) {
  if (!QFileInfo::exists(zvline::ProgramPath())) GTEST_SKIP() << "the program is not built";
  const unsigned seed = zvline::Seed(2020);
  SCOPED_TRACE("ZV_LINE_SEED=" + std::to_string(seed));
  // K003, K012, K020 and K005 pass the printer.
  RunAndCompare({"scripted", ReaderLines(seed, 8), {}, 4, {}, RunCase::Camera::None, 4}, 1);
}

// The job checks for duplicates: a record read again while its first piece is still on
// the line (piece 2), and again after that piece was logged good and its record marked
// processed (piece 6), makes a duplicate piece, which is logged failed, gets a blank and
// is diverted; the record's bit is set once.
TEST(LineRun, DuplicateRecordsAreDivertedAndTheirRecordMarkedOnce) {
  if (!QFileInfo::exists(zvline::ProgramPath())) GTEST_SKIP() << "the program is not built";
  const QByteArrayList reads = {"K007\r\n", "K007\r\n", "K009\r\n", "NOREAD\r\n",
                                "K011\r\n", "K007\r\n", "K013\r\n", "K014\r\n"};
  // Pieces 1 to 6 pass the printer: K007, K009 and K011 get their records.
  RunAndCompare({"duplicates", reads, "CheckDups=1\r\n", 3, {}, RunCase::Camera::None, 4}, 21);
}

// A data-file field that holds tabs: every field of the run log and the success log
// stays in its column, the tabs written as blanks.
TEST(LineRun, TabsInsideADataFieldMoveNoLogColumn) {
  if (!QFileInfo::exists(zvline::ProgramPath())) GTEST_SKIP() << "the program is not built";
  LineProgram line(25);
  line.dataTownSuffix = "\tx\t";
  ASSERT_TRUE(line.WriteFiles());
  ASSERT_TRUE(line.Start()) << line.Why().toStdString();
  ASSERT_TRUE(line.Cycle("K003\r\n")) << line.Why().toStdString();
  for (int k = 0; k < 4; ++k) ASSERT_TRUE(line.Cycle("NOREAD\r\n")) << line.Why().toStdString();
  ASSERT_TRUE(zvtest::WaitUntil([&] { return !line.SuccessLogLines().isEmpty(); }, zvline::kLimitMs))
      << line.Trace().toStdString();
  ASSERT_TRUE(line.Stop()) << line.Why().toStdString();
  const QStringList pieces = line.RunLogPieceLines().filter("\tK003\t");
  ASSERT_EQ(pieces.size(), 1) << line.RunLogPieceLines().join('\n').toStdString();
  const QStringList fields = pieces[0].split('\t');
  ASSERT_EQ(fields.size(), 15) << pieces[0].toStdString();
  EXPECT_EQ(fields[5], "PIECE OK");
  EXPECT_EQ(fields.mid(8, 2), QStringList({"K003", "Name 003"}));
  EXPECT_EQ(fields[10].trimmed(), "Town 003 x");  // the tabs as blanks
  EXPECT_EQ(fields.mid(11), QStringList({"", "<Machine-Id>", "<None>", "line"}));
  const QStringList success = line.SuccessLogLines().value(0).split('\t');
  ASSERT_EQ(success.size(), 8) << line.SuccessLogLines().value(0).toStdString();
  EXPECT_EQ(success.mid(0, 6), QStringList({"%DATE%", "%TIME%", "K003", "4", "K003", "Name 003"}));
  EXPECT_EQ(success[6].trimmed(), "Town 003 x");
  EXPECT_EQ(success[7], "");
}

// The pieces of a line with the USB camera: what the reader reads on each and the code
// printed on it, which the camera reads. Mostly both agree; once each, in a seeded
// order, the reader reads nothing, the code cannot be read, and the reader reads another
// code than the printed one.
void CameraRunPieces(unsigned seed, int count, QByteArrayList& reads, QByteArrayList& codes) {
  std::mt19937 random(seed);
  std::vector<int> kinds(size_t(std::max(count, 3)), 3);
  kinds[0] = 0;
  kinds[1] = 1;
  kinds[2] = 2;
  std::shuffle(kinds.begin(), kinds.end(), random);
  for (int i = 0; i < count; ++i) {
    const QByteArray key = QString("K%1").arg(int(random() % 20) + 1, 3, 10, QChar('0')).toLatin1();
    const QByteArray other = QString("K%1").arg(int(random() % 20) + 21, 3, 10, QChar('0')).toLatin1();
    switch (kinds[size_t(i)]) {
      case 0: reads << "NOREAD\r\n"; codes << key; break;
      case 1: reads << key + "\r\n"; codes << QByteArray(); break;
      case 2: reads << other + "\r\n"; codes << key; break;
      default: reads << key + "\r\n"; codes << key; break;
    }
  }
}

// The camera's pictures are decoded by the job's Data Matrix tool and its reads, paired
// with the controller's triggers, give each piece its key: the piece is matched to its
// record and printed, and fails when the reader disagrees or either read nothing. A USB
// camera and a network camera on the same line with the same pieces leave the same files,
// and so do codes with a line of printed text against them or a heavy one across them.
struct CameraCase {
  const char* name;
  RunCase::Camera camera;
  int line;
  RunCase::Text codesUnderText = RunCase::Text::None;
};

class LineCameraRun : public ::testing::TestWithParam<CameraCase> {};

TEST_P(LineCameraRun, ReadsAreMatchedToRecordsAndPrinted) {
  if (!QFileInfo::exists(zvline::ProgramPath())) GTEST_SKIP() << "the program is not built";
  const unsigned seed = zvline::Seed(2022);
  SCOPED_TRACE("ZV_LINE_SEED=" + std::to_string(seed));
  // The reader and the camera agree on pieces 3 to 6 and 8; piece 1 has no readable
  // code, the reader reads nothing on piece 2, and another code than the printed one on
  // piece 7. Pieces 3 to 6 pass the printer with their records.
  RunCase run{"camera", {}, {}, 4, {}, GetParam().camera, 4, GetParam().codesUnderText};
  CameraRunPieces(seed, 8, run.reads, run.codes);
  RunAndCompare(run, GetParam().line);
}

INSTANTIATE_TEST_SUITE_P(Cameras, LineCameraRun,
                         ::testing::Values(CameraCase{"Usb", RunCase::Camera::Usb, 22},
                                           CameraCase{"Network", RunCase::Camera::Network, 23},
                                           CameraCase{"UsbCodesUnderText", RunCase::Camera::Usb, 26, RunCase::Text::Touching},
                                           CameraCase{"UsbCodesUnderACrossingLine", RunCase::Camera::Usb, 28,
                                                      RunCase::Text::Crossing}),
                         [](const ::testing::TestParamInfo<CameraCase>& info) { return std::string(info.param.name); });

}  // namespace

namespace {
// A text as the printer's messages carry it: each 8-bit character as that byte and a zero.
QByteArray PrinterText(const QByteArray& bytes) {
  QByteArray out;
  for (char b : bytes) out.append(b).append('\0');
  return out;
}

// The lines of one of the program's 8-bit files, as bytes.
QList<QByteArray> ByteLines(const LineProgram& line, const QString& name) {
  QList<QByteArray> lines = line.folder.Read(name).split('\n');
  for (QByteArray& l : lines)
    if (l.endsWith('\r')) l.chop(1);
  return lines;
}
}  // namespace

// A data file in the definition's default code page, 1252, whose key and fields hold the
// euro sign and the punctuation of 0x80-0x9F: the key's read (the reader's, or the USB
// camera's read of the printed code holding the byte 0x80) finds the record, the printer
// gets the record as the file's bytes, and the run and success logs hold the file's
// bytes, not "*".
struct CodePageCase {
  const char* name;
  bool camera;
  int line;
};

class LineCodePage1252 : public ::testing::TestWithParam<CodePageCase> {};

TEST_P(LineCodePage1252, TheRecordReachesThePrinterAndTheLogsAsTheFilesBytes) {
  if (!QFileInfo::exists(zvline::ProgramPath())) GTEST_SKIP() << "the program is not built";
  LineProgram line(GetParam().line);
  if (GetParam().camera) { ASSERT_TRUE(line.AddUsbCamera()) << line.Why().toStdString(); }
  ASSERT_TRUE(line.WriteFiles());
  const QByteArray key("K\x80" "1");
  const QByteArray amount("301,00 \x80");
  const QByteArray punctuation("\x9c\x92\x84\x93\x96\x97");  // œ ’ „ “ – —
  ASSERT_TRUE(line.folder.Write("data.csv", "Key,Name,Town\r\n" + key + ",\"" + amount + "\"," + punctuation +
                                                "\r\nK2,Name 2,Town 2\r\n"));
  ASSERT_TRUE(line.Start()) << line.Why().toStdString();
  ASSERT_TRUE(line.Cycle(key + "\r\n", key)) << line.Why().toStdString();
  for (int k = 0; k < 4; ++k) ASSERT_TRUE(line.Cycle("NOREAD\r\n")) << line.Why().toStdString();
  ASSERT_TRUE(zvtest::WaitUntil([&] { return !line.SuccessLogLines().isEmpty(); }, zvline::kLimitMs))
      << line.Trace().toStdString();
  ASSERT_TRUE(line.Stop()) << line.Why().toStdString();
  if (line.usbCamera) {
    EXPECT_TRUE(line.usbCamera->Faults().isEmpty()) << line.usbCamera->Faults().join('\n').toStdString();
  }

  // The printer's one record: the file's fields, byte for byte.
  ASSERT_EQ(line.printer.CountReceived(0x10000003), 1);
  for (const zvtest::SimPrinter::Message& m : line.printer.Received()) {
    if (m.id != 0x10000003) continue;
    QList<QByteArray> fields;
    for (const QString& t : m.Texts()) fields << t.toLatin1();
    EXPECT_EQ(fields, (QList<QByteArray>{key, amount, punctuation}));
    EXPECT_TRUE(m.payload.contains(PrinterText(amount + punctuation))) << m.payload.toHex(' ').toStdString();
  }

  QList<QByteArray> pieces;
  for (const QByteArray& l : ByteLines(line, "line.log"))
    if (l.contains("\tPIECE OK\t")) pieces << l;
  ASSERT_EQ(pieces.size(), 1) << line.folder.Read("line.log").toStdString();
  const QList<QByteArray> logged = pieces[0].split('\t');
  ASSERT_GE(logged.size(), 11) << pieces[0].toStdString();
  EXPECT_EQ(logged.mid(8, 3), (QList<QByteArray>{key, amount, punctuation}));

  const QList<QByteArray> success = ByteLines(line, "line.oks").value(0).split('\t');
  ASSERT_EQ(success.size(), 8) << line.folder.Read("line.oks").toStdString();
  EXPECT_EQ(success.mid(2), (QList<QByteArray>{key, "2", key, amount, punctuation, ""}));
}

INSTANTIATE_TEST_SUITE_P(Reads, LineCodePage1252,
                         ::testing::Values(CodePageCase{"Reader", false, 29}, CodePageCase{"UsbCamera", true, 30}),
                         [](const ::testing::TestParamInfo<CodePageCase>& info) { return std::string(info.param.name); });
