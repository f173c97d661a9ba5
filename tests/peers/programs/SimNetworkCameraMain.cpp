// A simulated network camera as a program of its own, for running the program against it:
//   sim_network_camera --address 127.0.x.y --discovery-port N [--kind 2|3] [--serial 1001]
//                      [--width 640] [--height 480] [--control-port P] [--pattern dots]
// announces itself on the discovery port (start the program with ZV_GIGE_PORT=N), serves
// its control link and streams a grey gradient (brighter to the right; with --pattern dots
// a geometry calibration pattern: a 15 x 11 grid of dark dots 40 pixels apart) while acquiring,
// until SIGINT or SIGTERM. The image stream goes to 127.0.0.1 on the control port's number
// (a free one unless given): network cameras of one program must share the number, as the
// program receives every camera's stream on one port. Kind 2 is an area-scan camera, kind 3 a 2K line-scan camera
// (which also answers status-block requests). Every control command the program sends
// is printed on the standard output as it arrives:
//   command NAME FIRST SECOND
// with NAME one of stream, identify, status, after-identify, parameter, report, free-run,
// triggered, stop, window (a line-scan camera's settings block too), exposure, led, image,
// gain-table, status-block (or the number in hex) and the two argument words in decimal.
// A line "reset" on the standard input resets the image stream's connection (a NAK with
// first number 0), answered with "stream reset".
#include <QCoreApplication>
#include <QStringList>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <thread>

#include "peers/SimNetworkCamera.h"
#include "peers/StdinLines.h"

namespace {
std::atomic<bool> g_quit{false};
void OnSignal(int) { g_quit = true; }

QString CommandName(uint32_t command) {
  switch (command) {
    case 0x01: return QStringLiteral("stream");
    case 0x02: return QStringLiteral("identify");
    case 0x03: return QStringLiteral("status");
    case 0x04: return QStringLiteral("after-identify");
    case 0x08: return QStringLiteral("parameter");
    case 0x09: return QStringLiteral("report");
    case 0x0A: return QStringLiteral("free-run");
    case 0x0B: return QStringLiteral("triggered");
    case 0x0C: return QStringLiteral("stop");
    case 0x0E: return QStringLiteral("window");
    case 0x0F: return QStringLiteral("exposure");
    case 0x10: return QStringLiteral("led");
    case 0x11: return QStringLiteral("image");
    case 0x16: return QStringLiteral("gain-table");
    case 0x17: return QStringLiteral("status-block");
    default: return QStringLiteral("0x%1").arg(command, 2, 16, QLatin1Char('0'));
  }
}
}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const QStringList args = app.arguments();
  zvtest::SimNetworkCameraConfig config;
  config.discoveryPort = 0;
  bool dots = false;
  for (int i = 1; i + 1 < args.size(); i += 2) {
    const QString& key = args[i];
    const QString& value = args[i + 1];
    if (key == QLatin1String("--address"))
      config.address = value;
    else if (key == QLatin1String("--discovery-port"))
      config.discoveryPort = uint16_t(value.toUInt());
    else if (key == QLatin1String("--kind"))
      config.kind = value == QLatin1String("3") ? '3' : '2';
    else if (key == QLatin1String("--serial"))
      config.serial = value.toUInt();
    else if (key == QLatin1String("--width"))
      config.width = value.toInt();
    else if (key == QLatin1String("--height"))
      config.height = value.toInt();
    else if (key == QLatin1String("--control-port"))
      config.controlPort = uint16_t(value.toUInt());
    else if (key == QLatin1String("--pattern"))
      dots = value == QLatin1String("dots");
  }
  if (config.discoveryPort == 0 || config.width <= 0 || config.height <= 0 || !config.address.startsWith("127.")) {
    std::fprintf(stderr,
                 "usage: sim_network_camera --address 127.x.y.z --discovery-port N [--kind 2|3] [--serial S] "
                 "[--width W] [--height H]\n");
    return 2;
  }
  // Each camera's MAC address follows its serial number.
  config.mac[4] = uint8_t(config.serial >> 8);
  config.mac[5] = uint8_t(config.serial);
  QByteArray frame(config.width * config.height, '\0');
  constexpr int kCols = 15, kRows = 11, kSpacing = 40, kRadius = 6;
  const int x0 = config.width / 2 - (kCols - 1) * kSpacing / 2, y0 = config.height / 2 - (kRows - 1) * kSpacing / 2;
  for (int y = 0; y < config.height; ++y)
    for (int x = 0; x < config.width; ++x) {
      uint8_t v = uint8_t(60 + (x * 160) / config.width);
      if (dots) {
        const int i = (x - x0 + kSpacing / 2) / kSpacing, j = (y - y0 + kSpacing / 2) / kSpacing;
        const int dx = x - (x0 + i * kSpacing), dy = y - (y0 + j * kSpacing);
        const bool inGrid = x - x0 + kSpacing / 2 >= 0 && y - y0 + kSpacing / 2 >= 0 && i < kCols && j < kRows;
        v = inGrid && dx * dx + dy * dy <= kRadius * kRadius ? 30 : 220;
      }
      frame[y * config.width + x] = char(v);
    }
  config.frames = {frame};
  config.frameIntervalMs = 100;
  std::signal(SIGINT, OnSignal);
  std::signal(SIGTERM, OnSignal);
  zvtest::SimNetworkCamera camera(config);
  if (!camera.Start()) {
    std::fprintf(stderr, "cannot open the camera's sockets on %s\n", qUtf8Printable(config.address));
    return 1;
  }
  std::printf("camera %s kind %c serial %u control port %u\n", qUtf8Printable(config.address), config.kind,
              config.serial, camera.ControlPort());
  std::fflush(stdout);
  size_t printed = 0;
  zvtest::StdinLines input;  // its end leaves the camera serving
  while (!g_quit.load()) {
    const std::vector<zvtest::SimCommand> commands = camera.Commands();
    for (; printed < commands.size(); ++printed) {
      const zvtest::SimCommand& c = commands[printed];
      std::printf("command %s %u %u\n", qUtf8Printable(CommandName(c.command)), c.first, c.second);
    }
    std::fflush(stdout);
    for (const QString& line : input.Read(20)) {
      if (line.trimmed() != QLatin1String("reset")) continue;
      camera.ResetStream();
      std::printf("stream reset\n");
    }
  }
  camera.Stop();
  return 0;
}
