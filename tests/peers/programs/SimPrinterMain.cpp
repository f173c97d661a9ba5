// A simulated inkjet printer as a program of its own, for running the program against it:
//   sim_printer [ADDRESS] [PORT] [--ack printed|not-printed|wrong-tag|none] [--delay-ms N]
//                [--split] [--stopped]
// listens on a loopback ADDRESS (127.0.0.1) and PORT (700), prints while the program
// keeps it printing and writes one line per message it receives, until SIGINT or
// SIGTERM. Name it in the "Printer n" section of IoSetup.ini.
#include <QCoreApplication>
#include <QTimer>
#include <atomic>
#include <csignal>
#include <cstdio>

#include "peers/SimPrinter.h"

namespace {
std::atomic<bool> g_quit{false};
void OnSignal(int) { g_quit = true; }

const char* MessageName(quint32 id) {
  switch (id) {
    case 0x10000000: return "start printing";
    case 0x10000001: return "stop printing";
    case 0x10000003: return "record";
    case 0x10000004: return "record key";
    case 0x10000005: return "blank";
    case 0x10000007: return "request by index";
    case 0x10000008: return "file information query";
    case 0x10000009: return "request by key";
    default: return "unknown";
  }
}
}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const QStringList args = app.arguments();
  QString address = QStringLiteral("127.0.0.1");
  quint16 port = zvtest::SimPrinter::kDefaultPort;
  zvtest::SimPrinter::AckMode mode = zvtest::SimPrinter::AckMode::Printed;
  int delayMs = 0;
  bool split = false, stopped = false;
  int positional = 0;
  for (int i = 1; i < args.size(); ++i) {
    const QString& a = args[i];
    if (a == QLatin1String("--ack") && i + 1 < args.size()) {
      const QString m = args[++i];
      if (m == QLatin1String("not-printed")) mode = zvtest::SimPrinter::AckMode::NotPrinted;
      else if (m == QLatin1String("wrong-tag")) mode = zvtest::SimPrinter::AckMode::WrongTag;
      else if (m == QLatin1String("none")) mode = zvtest::SimPrinter::AckMode::None;
    } else if (a == QLatin1String("--delay-ms") && i + 1 < args.size()) {
      delayMs = args[++i].toInt();
    } else if (a == QLatin1String("--split")) {
      split = true;
    } else if (a == QLatin1String("--stopped")) {
      stopped = true;
    } else if (positional == 0) {
      address = a;
      ++positional;
    } else {
      port = quint16(a.toUInt());
    }
  }
  zvtest::SimPrinter printer(address, port);
  printer.SetAckMode(mode);
  printer.SetAckDelayMs(delayMs);
  printer.SetSplitBytes(split);
  printer.SetStatusOnConnect(stopped ? 0 : 1);
  if (!printer.Listen()) {
    std::fprintf(stderr, "cannot listen on %s:%u (loopback addresses only)\n", qUtf8Printable(address), port);
    return 1;
  }
  QObject::connect(&printer, &zvtest::SimPrinter::MessageReceived, [&printer](quint32 id) {
    const auto& m = printer.Received().back();
    std::printf("%08x seq %u %s tag %d %s\n", id, m.sequence, MessageName(id), m.Tag(),
                qUtf8Printable(m.Texts().join(QLatin1Char('|'))));
    std::fflush(stdout);
  });
  std::signal(SIGINT, OnSignal);
  std::signal(SIGTERM, OnSignal);
  QTimer quitCheck;
  QObject::connect(&quitCheck, &QTimer::timeout, &app, [&app] {
    if (g_quit.load()) app.quit();
  });
  quitCheck.start(100);
  std::printf("printer listening on %s:%u\n", qUtf8Printable(address), printer.Port());
  std::fflush(stdout);
  return app.exec();
}
