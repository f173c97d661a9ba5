// The built program links the printer and the record server its line files name: the
// record server hears the machine id, the printer's status reaches the engine, and at
// the end the engine stops the printer that prints, so that it drops its queue.
#include <gtest/gtest.h>

#include <QFileInfo>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtEndian>
#include <csignal>

#include "support/TestSupport.h"

namespace {

QString ProgramPath() { return QCoreApplication::applicationDirPath() + "/../zentrova"; }

QByteArray PrinterMessage(quint32 id, quint32 sequence, const QByteArray& payload) {
  QByteArray out(12, '\0');
  qToLittleEndian(id, out.data());
  qToLittleEndian(quint32(payload.size()), out.data() + 4);
  qToLittleEndian(sequence, out.data() + 8);
  return out + payload;
}

TEST(LineLinksProgram, PrinterAndRecordServerAreLinkedAndThePrinterIsStoppedAtTheEnd) {
  if (!QFileInfo::exists(ProgramPath())) GTEST_SKIP() << "the program is not built";
  QTcpServer printerPeer, serverPeer;
  ASSERT_TRUE(printerPeer.listen(QHostAddress("127.0.16.120"), 0));
  ASSERT_TRUE(serverPeer.listen(QHostAddress("127.0.16.121"), 0));
  zvtest::TempProgramFolder folder;
  ASSERT_TRUE(folder.Write("Settings.ini", QString("[Controller 1]\r\nInterface=tcpip\r\nTCP/IP Address=127.0.16.122\r\n"
                                                   "[Log]\r\nMachine Id=LINE-16\r\n"
                                                   "[Debug]\r\nEnabled=1\r\nDebug Filename=trace.txt\r\nDebug Folder=%2\r\n"
                                                   "[ZV Server]\r\nEnabled=1\r\n"
                                                   "IP Address=127.0.16.121\r\nPort Number=%1\r\n")
                                               .arg(serverPeer.serverPort())
                                               .arg(folder.Path())
                                               .toLatin1()));
  ASSERT_TRUE(folder.Write("IoSetup.ini", QString("[Printer 1]\r\nid=401\r\nIP Address=127.0.16.120\r\nPort Number=%1\r\n"
                                                  "Record Mode=0\r\n")
                                              .arg(printerPeer.serverPort())
                                              .toLatin1()));
  QProcess program;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("ZV_NETWORK", "loopback");
  env.insert("QT_QPA_PLATFORM", "offscreen");
  env.insert("ZV_PROGRAM_DIR", folder.Path());
  program.setProcessEnvironment(env);
  program.start(ProgramPath(), {});
  ASSERT_TRUE(program.waitForStarted(zvtest::kPatientMs));

  ASSERT_TRUE(zvtest::WaitUntil([&] { return serverPeer.hasPendingConnections(); }));
  QTcpSocket* server = serverPeer.nextPendingConnection();
  QByteArray said;
  ASSERT_TRUE(zvtest::WaitUntil([&] {
    said += server->readAll();
    return said.contains('\n');
  }));
  EXPECT_EQ(said, "MI|LINE-16\n");

  ASSERT_TRUE(zvtest::WaitUntil([&] { return printerPeer.hasPendingConnections(); }));
  QTcpSocket* printer = printerPeer.nextPendingConnection();
  // The printer reports that it prints, in two writes.
  const QByteArray status = PrinterMessage(0x20000000, 0, QByteArray::fromHex("01000000"));
  printer->write(status.left(5));
  printer->flush();
  printer->write(status.mid(5));
  printer->flush();
  // The program's trace file shows the status handled.
  ASSERT_TRUE(zvtest::WaitUntil([&] { return folder.Read("trace.txt").contains("PrintStatus Msg: 1"); }));
  QByteArray heard;
  ::kill(pid_t(program.processId()), SIGTERM);
  ASSERT_TRUE(zvtest::WaitUntil([&] {
    heard += printer->readAll();
    return heard.size() >= 12 || program.state() == QProcess::NotRunning;
  }));
  heard += printer->readAll();
  ASSERT_TRUE(program.waitForFinished(zvtest::kPatientMs));
  EXPECT_EQ(program.exitCode(), 0);
  ASSERT_GE(heard.size(), 12) << program.readAllStandardError().toStdString();
  EXPECT_EQ(qFromLittleEndian<quint32>(heard.constData()), 0x10000001u);  // stop printing
  EXPECT_EQ(qFromLittleEndian<quint32>(heard.constData() + 4), 0u);
}

}  // namespace
