// The running program on a job whose files are not what they should be: the OCR tool's
// font file is a FIFO (an open would wait for a writer for ever), the logo tool's is a
// link to /dev/zero (a read would never end and eat the machine's memory), and the
// camera's geometry calibration file is a FIFO (its loader thread would block, and the
// exit wait for it). The program refuses each by its kind, says so, stays small, and
// ends on SIGTERM.
#include <gtest/gtest.h>

#include <QFileInfo>
#include <QProcess>
#include <csignal>

#include "support/TestSupport.h"

namespace {

QString ProgramPath() { return QCoreApplication::applicationDirPath() + "/../zentrova"; }

// Far above what the program needs on this job, far below what a read of /dev/zero reaches.
constexpr qint64 kMaxResident = 1536LL * 1024 * 1024;

TEST(HostileJobFiles, FontAndCalibrationFilesThatAreNoRegularFilesAreRefusedAndTheProgramEnds) {
  if (!QFileInfo::exists(ProgramPath())) GTEST_SKIP() << "the program is not built";
  zvtest::TempProgramFolder folder;
  ASSERT_TRUE(folder.Write("Settings.ini", "[Controller 1]\r\nInterface=tcpip\r\nTCP/IP Address=127.0.0.95\r\n"));
  ASSERT_TRUE(folder.Write("IoSetup.ini", "[Version]\r\n"));
  ASSERT_TRUE(zvtest::MakeSpecialFile({"FIFO", {}}, folder.File("ocr.fnt")));
  ASSERT_TRUE(zvtest::MakeSpecialFile({"link to /dev/zero", {}}, folder.File("logo.fnt")));
  ASSERT_TRUE(zvtest::MakeSpecialFile({"FIFO", {}}, folder.File("camera.geo")));
  const QByteArray job =
      "[General]\r\nSig=CameraJobSig\r\nFileVersion=4\r\nNumCameras=1\r\n"
      "[Camera.0]\r\nType=0\r\nNumber=1\r\nTrigger=1\r\nSerial=31\r\nSearchRectInTools=1\r\n"
      "Geo.Enable=1\r\nGeo.FileName=" + folder.File("camera.geo").toUtf8() + "\r\n"
      "NumTools=3\r\n"
      "[Camera.0.Tool.0]\r\nTool.Type=0\r\nTool.Name=Key\r\n"
      "[Camera.0.Tool.1]\r\nTool.Type=1\r\nTool.Name=Text\r\nOCR.FontFile=" + folder.File("ocr.fnt").toUtf8() + "\r\n"
      "[Camera.0.Tool.2]\r\nTool.Type=6\r\nTool.Name=Mark\r\nLogo.FontFile=" + folder.File("logo.fnt").toUtf8() + "\r\n"
      "[MasterTool]\r\nMasterToolName=Key\r\n";
  ASSERT_TRUE(folder.Write("line.cjb", job));

  QProcess program;
  program.setProcessEnvironment(zvtest::ProgramEnvironment(folder));
  program.start(ProgramPath(), {folder.File("line.cjb")});
  ASSERT_TRUE(program.waitForStarted(zvtest::kPatientMs));
  const qint64 pid = program.processId();
  qint64 largest = 0;
  QByteArray errors;
  // Watches the program's size while it runs; a program that grows beyond the bound is
  // ended at once (a regression reading /dev/zero must not take the machine down).
  const auto watch = [&] {
    errors += program.readAllStandardError();
    largest = std::max(largest, zvtest::ResidentBytes(pid));
    if (largest > kMaxResident) program.kill();
    return largest > kMaxResident;
  };
  const QString fifo = "\" is a FIFO (named pipe), not a regular file";
  const QString device = "\" is a device, not a regular file";
  const QStringList said = {
      "font file \"" + folder.File("ocr.fnt") + fifo,
      "font file \"" + folder.File("logo.fnt") + device,
      "calibration file \"" + folder.File("camera.geo") + fifo,
  };
  const auto allSaid = [&] {
    for (const QString& s : said)
      if (!QString::fromUtf8(errors).contains(s)) return false;
    return true;
  };
  // The job is open once the run log is there (start-up has told the engine the job).
  const bool ready = zvtest::WaitUntil([&] { return watch() || (allSaid() && folder.Exists("line.log")); });
  EXPECT_LE(largest, kMaxResident) << "the program grew to " << largest << " bytes";
  EXPECT_TRUE(ready) << errors.constData();
  for (const QString& s : said) EXPECT_TRUE(QString::fromUtf8(errors).contains(s)) << s.toStdString();

  ::kill(pid_t(pid), SIGTERM);
  const bool ended = zvtest::WaitUntil([&] {
    watch();
    return program.state() == QProcess::NotRunning;
  });
  if (!ended) program.kill();
  ASSERT_TRUE(ended) << "still running after SIGTERM";
  errors += program.readAllStandardError();
  EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(program.exitCode(), 0);
  EXPECT_TRUE(errors.contains("Time to delete = ")) << errors.constData();
  EXPECT_LE(largest, kMaxResident);
  // Left as they were.
  EXPECT_EQ(QFileInfo(folder.File("logo.fnt")).symLinkTarget(), "/dev/zero");
  for (const char* name : {"ocr.fnt", "camera.geo"}) {
    const QFileInfo info(folder.File(name));
    EXPECT_TRUE(info.exists() && !info.isFile() && !info.isDir()) << name;
  }
}

// The running program on a job whose run log's path is a FIFO (the log's open for writing
// would wait for a reader for ever, the window's thread with it). The job's start refuses
// it by its kind at once and says so, naming the file; the program goes on, ends on
// SIGTERM, and leaves the FIFO as it was.
TEST(HostileJobFiles, ARunLogThatIsAFifoIsRefusedAndTheProgramEnds) {
  if (!QFileInfo::exists(ProgramPath())) GTEST_SKIP() << "the program is not built";
  zvtest::TempProgramFolder folder;
  ASSERT_TRUE(folder.Write("Settings.ini", "[Controller 1]\r\nInterface=tcpip\r\nTCP/IP Address=127.0.0.96\r\n"
                                           "[Debug]\r\nEnabled=1\r\nShow Timestamps=0\r\nDebug Filename=trace.txt\r\n"
                                           "Debug Folder=" + folder.Path().toUtf8() + "/\r\n"));
  ASSERT_TRUE(folder.Write("IoSetup.ini", "[Version]\r\n"));
  ASSERT_TRUE(folder.Write("line.cjb", "[General]\r\nSig=CameraJobSig\r\nFileVersion=4\r\nNumCameras=1\r\n"
                                       "[Camera.0]\r\nType=0\r\nNumber=1\r\nTrigger=1\r\nSerial=31\r\nNumTools=1\r\n"
                                       "[Camera.0.Tool.0]\r\nTool.Type=0\r\nTool.Name=Key\r\n"
                                       "[MasterTool]\r\nMasterToolName=Key\r\n"));
  ASSERT_TRUE(zvtest::MakeSpecialFile({"FIFO", {}}, folder.File("line.log")));

  QProcess program;
  program.setProcessEnvironment(zvtest::ProgramEnvironment(folder));
  program.start(ProgramPath(), {folder.File("line.cjb")});
  ASSERT_TRUE(program.waitForStarted(zvtest::kPatientMs));
  const qint64 pid = program.processId();
  const auto trace = [&] { return QString::fromUtf8(folder.Read("trace.txt")); };
  const QString said = "Error Creating Log File: " + folder.File("line.log") +
                       ": The file is a FIFO (named pipe), not a regular file.";
  EXPECT_TRUE(zvtest::WaitUntil([&] { return trace().contains(said); })) << trace().toStdString();

  ::kill(pid_t(pid), SIGTERM);
  const bool ended = zvtest::WaitUntil([&] { return program.state() == QProcess::NotRunning; });
  if (!ended) program.kill();
  ASSERT_TRUE(ended) << "still running after SIGTERM";
  EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(program.exitCode(), 0);
  const QFileInfo log(folder.File("line.log"));
  EXPECT_TRUE(log.exists() && !log.isFile() && !log.isDir() && !log.isSymLink());
}

}  // namespace
