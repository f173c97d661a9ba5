// A tool's rule in the running program: the job file holds the rule value as its 8-bit
// text (code page 1252), and the camera's Data Matrix reads arrive as the code's bytes.
// The value's euro sign (the byte 0x80 in the file, whether the job was saved before or
// with the sign typed now) is the byte 0x80 of a read.
#include <gtest/gtest.h>

#include "LineProgram.h"

using zvline::LineProgram;

namespace {

// The file's lines (CR LF ends) as its bytes.
QList<QByteArray> FileLines(const LineProgram& line, const QString& name) {
  QList<QByteArray> lines = line.folder.Read(name).split('\n');
  for (QByteArray& l : lines) l = l.trimmed();
  lines.removeAll(QByteArray());
  return lines;
}

// The camera's tool "Code" must read a euro sign (rule "contains", value the byte 0x80 of
// the job file); the key is the read's first four characters (key field mask "####").
// The piece whose code holds the byte 0x80 passes and is logged good with its record; the
// piece whose code lacks it fails the rule and is diverted.
TEST(LineRules, ARuleValuesEuroSignIsTheByte0x80OfADataMatrixRead) {
  if (!QFileInfo::exists(zvline::ProgramPath())) GTEST_SKIP() << "the program is not built";
  LineProgram line(51);
  ASSERT_TRUE(line.AddUsbCamera()) << line.Why().toStdString();
  ASSERT_TRUE(line.WriteFiles({}, "KeyFieldMask=####\r\n"));
  QByteArray job = line.folder.Read("line.cjb");
  const QByteArray codeTool = "Tool.Name=Code\r\n";
  ASSERT_TRUE(job.contains(codeTool));
  // A failed rule fails the piece; no stop event is asked for, so no dialog waits.
  job.replace(codeTool, codeTool + "Tool.MismatchStops=0\r\nTool.Rule.Index=2\r\nTool.Rule.Value=\x80\r\n");
  ASSERT_TRUE(line.folder.Write("line.cjb", job));
  ASSERT_TRUE(line.Start()) << line.Why().toStdString();

  // The reader (which must match the camera's tool) reads what the camera reads.
  const QByteArray withEuro("K001\x80"), without("K002");
  ASSERT_TRUE(line.Cycle(withEuro + "\r\n", withEuro)) << line.Why().toStdString();
  ASSERT_TRUE(line.Cycle(without + "\r\n", without)) << line.Why().toStdString();
  for (int k = 0; k < 5; ++k) ASSERT_TRUE(line.Cycle("NOREAD\r\n")) << line.Why().toStdString();
  // Both pieces logged, good or failed.
  const auto logged = [&](const QByteArray& key) {
    for (const QByteArray& l : FileLines(line, "line.log"))
      if (l.contains("\t" + key + "\tSlot=")) return true;
    return false;
  };
  ASSERT_TRUE(zvtest::WaitUntil([&] { return logged(withEuro) && logged(without); }, zvline::kLimitMs))
      << line.Trace().toStdString();
  ASSERT_TRUE(line.Stop()) << line.Why().toStdString();

  QList<QByteArray> passed, failed;
  for (const QByteArray& l : FileLines(line, "line.log")) {
    if (l.contains("\tPIECE OK\t")) passed << l;
    if (l.contains("\tPIECE FAIL\t") && l.contains("\tK002\t")) failed << l;
  }
  ASSERT_EQ(passed.size(), 1) << line.folder.Read("line.log").constData();
  EXPECT_TRUE(passed[0].contains("\tK001\x80\tSlot=5\tPIECE OK\t\t\tK001\tName 001\tTown 001\t")) << passed[0].constData();
  ASSERT_EQ(failed.size(), 1) << line.folder.Read("line.log").constData();
  EXPECT_TRUE(failed[0].contains("Failed Rule:Code=\"K002\"")) << failed[0].constData();
  EXPECT_TRUE(failed[0].contains("Diverter 1 Removed")) << failed[0].constData();
  const QList<QByteArray> good = FileLines(line, "line.oks");
  ASSERT_EQ(good.size(), 1);
  EXPECT_TRUE(good[0].contains("\tK001\x80\t2\tK001\tName 001\tTown 001")) << good[0].constData();
  EXPECT_TRUE(line.usbCamera->Faults().isEmpty()) << line.usbCamera->Faults().join('\n').toStdString();
}

}  // namespace
