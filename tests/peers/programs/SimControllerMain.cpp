// A simulated I/O controller as a program of its own, for running the program against it:
//   sim_controller [ADDRESS] [PORT]
// listens on a loopback ADDRESS (127.0.0.1) and PORT (10001), answers the program's
// set-up requests and prints one line per frame it receives, until SIGINT or SIGTERM.
// Lines read from the standard input send frames:
//   sensor N              a sensor event of sensor N (as a piece passing it)
//   send ID [W0 W1 ...]   a frame with the message id and payload words (0x for hex)
//   tick T                the controller's clock reads T for the next frame (each frame
//                         sent moves it on by one), as a camera trigger's time stamp
// Commands are carried out in the order read, each once the one before has ended; a
// frame the program does not take is waited for, and SIGINT or SIGTERM ends that wait.
// Name it as "TCP/IP Address" of a "Controller n" section of Settings.ini.
#include <QCoreApplication>
#include <QSocketNotifier>
#include <QStringList>
#include <QTimer>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <deque>
#include <unistd.h>

#include "peers/SimController.h"

namespace {
std::atomic<bool> g_quit{false};
void OnSignal(int) { g_quit = true; }

// Sends a frame: id, the sim's tick, no event words, then the payload.
bool SendFrame(zvtest::SimController& controller, int id, const QList<int>& payload) {
  zvtest::SimControllerBase::Frame frame;
  frame.words[0] = quint16(id);
  frame.words[1] = quint16(controller.Tick());
  for (int i = 0; i < payload.size() && i < 12; ++i) frame.words[size_t(4 + i)] = quint16(payload[i]);
  controller.SetTick(controller.Tick() + 1);
  return controller.SendRaw(frame.Bytes()) && controller.Flush();
}

// Carries out one command line; false with a message for a line it does not understand.
bool RunCommand(zvtest::SimController& controller, const QString& line, QString& error) {
  const QStringList words = line.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
  if (words.isEmpty()) return true;
  QList<int> numbers;
  for (int i = 1; i < words.size(); ++i) {
    bool ok = false;
    const int value = words[i].toInt(&ok, 0);
    if (!ok || value < 0 || value > 0xFFFF) {
      error = QStringLiteral("not a 16-bit number: %1").arg(words[i]);
      return false;
    }
    numbers << value;
  }
  bool sent = false;
  if (words[0] == QLatin1String("sensor") && numbers.size() == 1) {
    sent = SendFrame(controller, 0x2004, {numbers[0], 3, 1, 0, 40});
  } else if (words[0] == QLatin1String("send") && !numbers.isEmpty()) {
    sent = SendFrame(controller, numbers[0], numbers.mid(1));
  } else if (words[0] == QLatin1String("tick") && numbers.size() == 1) {
    controller.SetTick(numbers[0]);
    return true;
  } else {
    error = QStringLiteral("unknown command: %1 (sensor N | send ID [W0 W1 ...] | tick T)").arg(line.trimmed());
    return false;
  }
  if (!sent) error = QStringLiteral("not sent: no program connected");
  return sent;
}
}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const QStringList args = app.arguments();
  const QString address = args.size() > 1 ? args[1] : QStringLiteral("127.0.0.1");
  const quint16 port = args.size() > 2 ? quint16(args[2].toUInt()) : zvtest::SimController::kDefaultPort;
  zvtest::SimController controller(address, port);
  if (!controller.Listen()) {
    std::fprintf(stderr, "cannot listen on %s:%u (loopback addresses only)\n", qUtf8Printable(address), port);
    return 1;
  }
  QObject::connect(&controller, &zvtest::SimControllerBase::FrameReceived, [&controller](int id) {
    const auto& f = controller.Received().back();
    QStringList words;
    for (int i = 1; i < 16; ++i) words << QString::number(f.Word(i), 16);
    std::printf("received %04x %s\n", id, qUtf8Printable(words.join(QLatin1Char(' '))));
    std::fflush(stdout);
  });
  // Commands are carried out one after the other, in the order read. A command that
  // waits for the program to take its frame (Flush runs the event loop) may see more
  // input arrive meanwhile: those lines join the queue and wait their turn instead of
  // being carried out inside the waiting one, which nested without end under a program
  // that had stopped reading.
  QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
  QByteArray pending;
  std::deque<QString> commands;
  bool carryingOut = false;
  auto carryOut = [&] {
    if (carryingOut) return;
    carryingOut = true;
    while (!commands.empty() && !g_quit.load()) {
      const QString line = commands.front();
      commands.pop_front();
      QString error;
      if (RunCommand(controller, line, error))
        std::printf("sent %s\n", qUtf8Printable(line.trimmed()));
      else
        std::printf("error %s\n", qUtf8Printable(error));
      std::fflush(stdout);
    }
    carryingOut = false;
  };
  QObject::connect(&input, &QSocketNotifier::activated, &app, [&] {
    char buffer[4096];
    const ssize_t n = read(STDIN_FILENO, buffer, sizeof buffer);
    if (n <= 0) {
      input.setEnabled(false);  // the end of the input leaves the controller running
      return;
    }
    pending.append(buffer, int(n));
    int end;
    while ((end = pending.indexOf('\n')) >= 0) {
      commands.push_back(QString::fromUtf8(pending.left(end)));
      pending.remove(0, end + 1);
    }
    carryOut();
  });
  // A signal ends a wait for a program that does not take its frames.
  controller.SetCancel(&g_quit);
  std::signal(SIGINT, OnSignal);
  std::signal(SIGTERM, OnSignal);
  QTimer quitCheck;
  QObject::connect(&quitCheck, &QTimer::timeout, &app, [&app] {
    if (g_quit.load()) app.quit();
  });
  quitCheck.start(100);
  std::printf("controller listening on %s:%u\n", qUtf8Printable(address), controller.Port());
  std::fflush(stdout);
  return app.exec();
}
