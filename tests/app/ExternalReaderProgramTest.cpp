// The running program carries an external code reader's lines to the TCP result output:
// the job's reader is on a pseudo-terminal, TCP results are on, and what the test writes
// to the terminal reaches a connected client as the pass text, an unreadable line as the
// fail text.
#include <gtest/gtest.h>

#include <QFileInfo>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <csignal>

#include "peers/PtyPair.h"
#include "support/TestSupport.h"

namespace {

QString ProgramPath() { return QCoreApplication::applicationDirPath() + "/../zentrova"; }

// A port nothing listens on now, chosen by the system.
using zvtest::FreeTcpPort;

TEST(ExternalReaderProgram, ReaderLinesReachATcpClientAsPassAndFailTexts) {
  if (!QFileInfo::exists(ProgramPath())) GTEST_SKIP() << "the program is not built";
  zvtest::PtyPair pty;
  ASSERT_TRUE(pty.IsValid());
  const quint16 port = FreeTcpPort();
  ASSERT_NE(port, 0);

  zvtest::TempProgramFolder folder;
  ASSERT_TRUE(folder.Write("Settings.ini", "[Controller 1]\r\nInterface=tcpip\r\nTCP/IP Address=127.0.27.1\r\n"));
  ASSERT_TRUE(folder.Write("IoSetup.ini", "[Version]\r\n"));
  ASSERT_TRUE(folder.Write("ZentrovaSettings.cfg",
                           "[TCPResults]\r\nEnable=1\r\nLogConfig=0\r\nServerPortNo=" + QByteArray::number(port) +
                               "\r\nCamera.1.PassResult=[CameraNum]:P:[ReadResult][x0d]\r\n"
                               "Camera.1.FailResult=[CameraNum]:F:[x0d]\r\nCamera.1.ExternalDecodesOnly=1\r\n"
                               "[Camera.External.Default]\r\nSerial.Port=COM1\r\nFailCode=NOREAD\r\n"));
  const QByteArray job = "[General]\r\nSig=CameraJobSig\r\nFileVersion=4\r\nNumCameras=1\r\n[Camera.0]\r\nType=4\r\n"
                         "Number=1\r\nTrigger=1\r\nDet.Serial.ComPort=" +
                         pty.SlavePath().toUtf8() +
                         "\r\nDet.Serial.Baud=115200\r\nDet.Serial.LogRcvs=0\r\nNumTools=1\r\n[Camera.0.Tool.0]\r\n"
                         "Tool.Type=7\r\nTool.Name=Reader\r\n";
  ASSERT_TRUE(folder.Write("reader.cjb", job));

  QProcess program;
  program.setProcessEnvironment(zvtest::ProgramEnvironment(folder));
  program.start(ProgramPath(), {folder.File("reader.cjb")});
  ASSERT_TRUE(program.waitForStarted(zvtest::kPatientMs));

  // The result server is up once start-up has set up the outputs.
  QTcpSocket client;
  QByteArray errors;
  ASSERT_TRUE(zvtest::WaitUntil([&] {
    errors += program.readAllStandardError();
    if (client.state() == QAbstractSocket::ConnectedState) return true;
    client.abort();
    client.connectToHost(QHostAddress::LocalHost, port);
    return client.waitForConnected(200);
  })) << errors.constData();

  // The program takes the client once its event loop runs, after start-up; a line
  // judged before that goes to no client. Warm-up lines are written until one arrives.
  QByteArray got;
  const QByteArray warm("1:P:WARM\r");
  ASSERT_TRUE(zvtest::WaitUntil([&] {
    errors += program.readAllStandardError();
    if (!pty.Write("WARM\r\n")) return false;
    return zvtest::WaitUntil([&] {
      got += client.readAll();
      return got.contains(warm);
    }, 500);
  })) << errors.constData();

  // Each text must arrive before the next line is written, so that every line is judged
  // on its own; warm-up texts still on their way come first.
  auto receive = [&](const QByteArray& line, const QByteArray& expected) {
    got.clear();
    if (!pty.Write(line)) return QByteArray("(write failed)");
    zvtest::WaitUntil([&] {
      got += client.readAll();
      return got.endsWith(expected);
    });
    return QByteArray(got).replace(warm, "");
  };
  EXPECT_EQ(receive("ABC123\r\n", "1:P:ABC123\r"), QByteArray("1:P:ABC123\r"));
  EXPECT_EQ(receive("NOREAD\r\n", "1:F:\r"), QByteArray("1:F:\r"));

  ::kill(pid_t(program.processId()), SIGTERM);
  ASSERT_TRUE(program.waitForFinished(zvtest::kPatientMs));
  EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(program.exitCode(), 0);
}

}  // namespace
