// A simulated USB camera as a program of its own, for running the program against it:
//   sim_usb_camera FOLDER [--name cam0] [--serial 1234] [--trigger-ms N] [--refuse-commands 1]
// creates FOLDER/<name>.usbcam and serves the folder's 640 x 480 images (binary PGM or
// raw 307,200-byte files) until SIGINT or SIGTERM. Start the program with ZV_USB_SIM set
// to FOLDER to use it. With --trigger-ms the camera fires a trigger every N ms while a
// triggered camera is armed; free-running cameras get a picture for every request. With
// --refuse-commands 1 the camera reads its command pipe but never acknowledges a request (a
// camera that is plugged in but does not answer: a triggered camera's arm request times out).
#include <QCoreApplication>
#include <QStringList>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <thread>

#include "peers/SimUsbCamera.h"

namespace {
std::atomic<bool> g_quit{false};
void OnSignal(int) { g_quit = true; }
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
  const int images = camera.LoadImageFiles(folder);
  std::printf("camera %s (serial %d) serving %d image(s)%s\n", qUtf8Printable(camera.Path()), serial, images,
              images ? "" : ", a gradient instead");
  std::fflush(stdout);
  std::uint8_t sequence = 0;
  while (!g_quit.load()) {
    if (triggerMs > 0 && camera.IsArmed()) {
      camera.FireTrigger(sequence, std::uint32_t(std::chrono::duration_cast<std::chrono::milliseconds>(
                                                    std::chrono::steady_clock::now().time_since_epoch())
                                                    .count()),
                         100);
      sequence = std::uint8_t((sequence + 1) % 0xFF);  // 0xFF is the end report
      std::this_thread::sleep_for(std::chrono::milliseconds(triggerMs));
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }
  for (const QString& fault : camera.Faults()) std::fprintf(stderr, "protocol fault: %s\n", qUtf8Printable(fault));
  return 0;
}
