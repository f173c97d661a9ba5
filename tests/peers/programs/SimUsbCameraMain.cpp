// A simulated USB camera as a program of its own, for running the program against it:
//   sim_usb_camera FOLDER [--name cam0] [--serial 1234] [--trigger-ms N] [--refuse-commands 1]
// creates FOLDER/<name>.usbcam and serves the folder's 640 x 480 images (binary PGM or
// raw 307,200-byte files) until SIGINT or SIGTERM. Start the program with ZV_USB_SIM set
// to FOLDER to use it. With --trigger-ms the camera fires a trigger every N ms while a
// triggered camera is armed; free-running cameras get a picture for every request. With
// --refuse-commands 1 the camera reads its command pipe but never acknowledges a request (a
// camera that is plugged in but does not answer: a triggered camera's arm request times out).
// Lines read from the standard input drive it as a line's trigger does:
//   trigger STAMP [TEXT]   one trigger with the camera's time stamp STAMP (its measure of
//                          the time since the trigger before); the picture shows TEXT as a
//                          centred Data Matrix (5 px modules), or without TEXT is the
//                          camera's next picture
//   damaged STAMP TEXT     the same, but the left part of the code did not print (its
//                          finder edge and the modules beside it are bare paper), so no
//                          reader can read it
//   symbols STAMP TEXT@X,Y [TEXT@X,Y ...]
//                          the same, the picture showing each TEXT (no blanks) as a Data
//                          Matrix (5 px modules) centred on the image point X,Y
//   picture STAMP FILE     the same, the picture being the raw 640 x 480 8-bit FILE
// A TEXT's characters are the code's bytes, each below 256 (U+0080 is the byte 0x80, the
// euro sign of a code page 1252 record as a printer puts it on the piece).
// Each line is answered on the standard output ("fired ...", "not armed ...", "error ...").
#include <QCoreApplication>
#include <QFile>
#include <QRegularExpression>
#include <QStringList>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <string>
#include <thread>

#include <opencv2/core.hpp>

#include "peers/SimUsbCamera.h"
#include "peers/StdinLines.h"
#include "vision/SymbolRenderer.h"

namespace {
std::atomic<bool> g_quit{false};
void OnSignal(int) { g_quit = true; }

// The code's bytes of a TEXT: each character's value; false for a character beyond 255.
bool CodeBytes(const QString& text, std::string& bytes) {
  bytes.clear();
  for (const QChar c : text) {
    if (c.unicode() > 255) return false;
    bytes += char(c.unicode());
  }
  return true;
}

// The picture of several symbols "TEXT@X,Y" on one sheet; empty with the reason in error.
QByteArray DrawSymbols(const QStringList& placed, QString& error) {
  static const QRegularExpression form(QStringLiteral("^(\\S+)@(\\d+),(\\d+)$"));
  cv::Mat sheet;
  for (const QString& item : placed) {
    const QRegularExpressionMatch m = form.match(item);
    if (!m.hasMatch()) {
      error = QStringLiteral("not TEXT@X,Y: %1").arg(item);
      return {};
    }
    zvtest::SymbolRenderOptions options;
    if (!CodeBytes(m.captured(1), options.text)) {
      error = QStringLiteral("a character beyond 255: %1").arg(item);
      return {};
    }
    options.moduleSize = 5;
    options.centre = cv::Point2f(m.captured(2).toFloat(), m.captured(3).toFloat());
    zvtest::RenderedSymbol symbol;
    if (!zvtest::RenderSymbol(options, symbol) || symbol.frame.total() != size_t(zvtest::SimUsbCamera::kFrameBytes)) {
      error = QStringLiteral("cannot draw %1: %2").arg(item, QString::fromStdString(symbol.error));
      return {};
    }
    // Ink is darker than paper: the darker pixel of the two pictures keeps every symbol.
    if (sheet.empty())
      sheet = symbol.frame.clone();
    else
      cv::min(sheet, symbol.frame, sheet);
  }
  if (sheet.empty() || !sheet.isContinuous()) {
    error = QStringLiteral("no symbol");
    return {};
  }
  return QByteArray(reinterpret_cast<const char*>(sheet.data), zvtest::SimUsbCamera::kFrameBytes);
}

// Carries out one command line; the answer to print.
QString RunCommand(zvtest::SimUsbCamera& camera, const QString& line, std::uint8_t& sequence) {
  const QStringList words = line.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
  if (words.isEmpty()) return {};
  // "resets": how many reset requests the camera has had.
  if (words[0] == QLatin1String("resets")) {
    int resets = 0;
    for (const QByteArray& request : camera.Requests()) resets += std::uint8_t(request[0]) == 0xF5 ? 1 : 0;
    return QStringLiteral("resets %1").arg(resets);
  }
  bool ok = false;
  const qulonglong stamp = words.size() >= 2 ? words[1].toULongLong(&ok, 0) : 0;
  const bool damaged = words[0] == QLatin1String("damaged");
  const bool symbols = words[0] == QLatin1String("symbols");
  const bool picture = words[0] == QLatin1String("picture");
  const QString text = words.mid(2).join(QLatin1Char(' '));
  if ((words[0] != QLatin1String("trigger") && !damaged && !symbols && !picture) || !ok || stamp > 0xFFFFFFFFull ||
      ((damaged || symbols || picture) && text.isEmpty()))
    return QStringLiteral(
               "error unknown command: %1 (trigger STAMP [TEXT] | damaged STAMP TEXT | symbols STAMP TEXT@X,Y ... | "
               "picture STAMP FILE | resets)")
        .arg(line.trimmed());
  QByteArray sheet;
  if (picture) {
    QFile file(text);
    if (!file.open(QIODevice::ReadOnly)) return QStringLiteral("error cannot open %1").arg(text);
    sheet = file.readAll();
    if (sheet.size() != zvtest::SimUsbCamera::kFrameBytes)
      return QStringLiteral("error %1 is not a 640 x 480 picture").arg(text);
  }
  if (symbols) {
    QString error;
    sheet = DrawSymbols(words.mid(2), error);
    if (sheet.isEmpty()) return QStringLiteral("error %1").arg(error);
  }
  // A trigger the camera cannot take (not armed within a second) leaves no picture
  // queued behind it, which the next trigger would show instead of its own.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(1);
  while (!camera.IsArmed() && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  if (!camera.IsArmed()) return QStringLiteral("not armed (sequence %1)").arg(sequence);
  if (symbols || picture) {
    camera.QueueFrame(sheet);
  } else if (!text.isEmpty()) {
    zvtest::SymbolRenderOptions options;
    if (!CodeBytes(text, options.text)) return QStringLiteral("error a character beyond 255: %1").arg(text);
    options.moduleSize = 5;
    if (damaged) options.bareLeft = 0.4;
    zvtest::RenderedSymbol symbol;
    if (!zvtest::RenderSymbol(options, symbol) || symbol.frame.total() != size_t(zvtest::SimUsbCamera::kFrameBytes) ||
        !symbol.frame.isContinuous())
      return QStringLiteral("error cannot draw %1: %2").arg(text, QString::fromStdString(symbol.error));
    camera.QueueFrame(QByteArray(reinterpret_cast<const char*>(symbol.frame.data), zvtest::SimUsbCamera::kFrameBytes));
  }
  if (!camera.FireTrigger(sequence, std::uint32_t(stamp), 1000))
    return QStringLiteral("not armed (sequence %1)").arg(sequence);
  const QString answer = QStringLiteral("fired sequence %1 stamp %2 %3%4")
                             .arg(sequence)
                             .arg(stamp)
                             .arg(text, damaged ? QStringLiteral(" (damaged)") : QString());
  sequence = std::uint8_t((sequence + 1) % 0xFF);  // 0xFF is the end report
  return answer;
}
}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const QStringList args = app.arguments();
  if (args.size() < 2) {
    std::fprintf(stderr,
                 "usage: sim_usb_camera FOLDER [--name cam0] [--serial 1234] [--trigger-ms N] [--refuse-commands 1]\n");
    return 2;
  }
  const QString folder = args[1];
  QString name = QStringLiteral("cam0");
  int serial = 1234;
  int triggerMs = 0;
  bool refuseCommands = false;
  for (int i = 2; i + 1 < args.size(); i += 2) {
    if (args[i] == QLatin1String("--name"))
      name = args[i + 1];
    else if (args[i] == QLatin1String("--serial"))
      serial = args[i + 1].toInt();
    else if (args[i] == QLatin1String("--trigger-ms"))
      triggerMs = args[i + 1].toInt();
    else if (args[i] == QLatin1String("--refuse-commands"))
      refuseCommands = args[i + 1] != QLatin1String("0");
  }
  std::signal(SIGINT, OnSignal);
  std::signal(SIGTERM, OnSignal);
  zvtest::SimUsbCamera camera(folder, name, serial);
  camera.SetAcceptCommands(!refuseCommands);
  if (!camera.IsListening()) {
    std::fprintf(stderr, "cannot create the camera socket in %s\n", qUtf8Printable(folder));
    return 1;
  }
  // A signal may come while a trigger's picture waits for a program that does not read
  // it (or for a pipe it never opens): the camera then goes away at once, which ends that
  // wait, instead of holding the stop until the program reads or dies.
  std::thread unplugOnSignal([&camera] {
    while (!g_quit.load()) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    camera.Vanish();
  });
  const int images = camera.LoadImageFiles(folder);
  std::printf("camera %s (serial %d) serving %d image(s)%s\n", qUtf8Printable(camera.Path()), serial, images,
              images ? "" : ", a gradient instead");
  std::fflush(stdout);
  std::uint8_t sequence = 0;
  zvtest::StdinLines input;  // its end leaves the camera serving
  auto nextTrigger = std::chrono::steady_clock::now();
  while (!g_quit.load()) {
    if (triggerMs > 0 && camera.IsArmed() && std::chrono::steady_clock::now() >= nextTrigger) {
      camera.FireTrigger(sequence, std::uint32_t(std::chrono::duration_cast<std::chrono::milliseconds>(
                                                    std::chrono::steady_clock::now().time_since_epoch())
                                                    .count()),
                         100);
      sequence = std::uint8_t((sequence + 1) % 0xFF);  // 0xFF is the end report
      nextTrigger = std::chrono::steady_clock::now() + std::chrono::milliseconds(triggerMs);
    }
    for (const QString& line : input.Read(20)) {
      const QString answer = RunCommand(camera, line, sequence);
      if (answer.isEmpty()) continue;
      std::printf("%s\n", qUtf8Printable(answer));
      std::fflush(stdout);
    }
  }
  unplugOnSignal.join();
  for (const QString& fault : camera.Faults()) std::fprintf(stderr, "protocol fault: %s\n", qUtf8Printable(fault));
  return 0;
}
