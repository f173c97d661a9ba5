// A simulated record server as a program of its own, for running the program against it:
//   sim_record_server [ADDRESS] [PORT] [--records N] [--split] [--join] [--silent]
//                     [--slow-index MS]
// listens on a loopback ADDRESS (127.0.0.1) and PORT (5510), answers record requests
// from N made-up records ("K<n>|Name <n>"; requests by index MS ms late) and writes
// every line it receives, until SIGINT or SIGTERM. Name it in the "ZV Server" section
// of Settings.ini.
#include <QCoreApplication>
#include <QTimer>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <vector>

#include "peers/SimRecordServer.h"

namespace {
std::atomic<bool> g_quit{false};
void OnSignal(int) { g_quit = true; }
}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const QStringList args = app.arguments();
  QString address = QStringLiteral("127.0.0.1");
  quint16 port = zvtest::SimRecordServer::kDefaultPort;
  int records = 1000;
  bool split = false, join = false, silent = false;
  int slowIndexMs = 0;
  int positional = 0;
  for (int i = 1; i < args.size(); ++i) {
    const QString& a = args[i];
    if (a == QLatin1String("--records") && i + 1 < args.size()) records = args[++i].toInt();
    else if (a == QLatin1String("--split")) split = true;
    else if (a == QLatin1String("--join")) join = true;
    else if (a == QLatin1String("--silent")) silent = true;
    else if (a == QLatin1String("--slow-index") && i + 1 < args.size()) slowIndexMs = args[++i].toInt();
    else if (positional++ == 0) address = a;
    else port = quint16(a.toUInt());
  }
  zvtest::SimRecordServer server(address, port);
  std::vector<QStringList> table;
  for (int n = 0; n < records; ++n) table.push_back({QStringLiteral("K%1").arg(n), QStringLiteral("Name %1").arg(n)});
  server.SetRecords(table);
  server.SetSplitBytes(split);
  server.SetJoinReplies(join);
  server.SetSilent(silent);
  server.SetIndexReplyDelay(slowIndexMs);
  if (!server.Listen()) {
    std::fprintf(stderr, "cannot listen on %s:%u (loopback addresses only)\n", qUtf8Printable(address), port);
    return 1;
  }
  QObject::connect(&server, &zvtest::SimRecordServer::LineReceived, [](const QByteArray& line) {
    std::printf("%s\n", line.constData());
    std::fflush(stdout);
  });
  std::signal(SIGINT, OnSignal);
  std::signal(SIGTERM, OnSignal);
  QTimer quitCheck;
  QObject::connect(&quitCheck, &QTimer::timeout, &app, [&app] {
    if (g_quit.load()) app.quit();
  });
  quitCheck.start(100);
  std::printf("record server listening on %s:%u with %d records\n", qUtf8Printable(address), port, records);
  std::fflush(stdout);
  return app.exec();
}
