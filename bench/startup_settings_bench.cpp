// Start-up time of the whole program against the size of its line settings file
// (Settings.ini): the application object's start-up with its own subsystems on a
// temporary program folder whose Settings.ini is padded to 10 KB, 1 MB and 8 MB with
// comment lines and keys of a section the program does not read. Also prints how often
// the profile files were parsed during the start-up, and the time CIniFile::Load takes
// for a file of one line without a line end.
//
//   startup_settings_bench [sizes in KB...]     (default 10 1024 8192)
//
// The program folder's default line file puts a controller on COM1; here COM1..COM8 lead
// nowhere and the timed runs use a controller on a loopback address where nothing listens.
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QUuid>
#include <cstdio>
#include <cstdlib>

#include "app/KovCameraApp.h"
#include "core/IniFile.h"
#include "core/MessageBoxService.h"
#include "core/PrivateProfile.h"
#include "core/SerialPort.h"

namespace {

// Boxes of an unattended run: printed, answered with their default.
class PrintedBoxes : public IMessageBoxService {
 public:
  int Show(const QString& text, const QString&, unsigned) override {
    std::fprintf(stderr, "(box) %s\n", qPrintable(text.simplified()));
    return ZV_IDOK;
  }
};

bool WriteFile(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

QByteArray ReadFile(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

struct RunTimes {
  double startMs = 0;
  double exitMs = 0;
  quint64 parses = 0;
  bool ok = false;
};

RunTimes RunOnce(const QString& folder) {
  RunTimes t;
  KovCameraApp app;
  app.SetProgramFolder(folder + QLatin1Char('/'));
  app.SetArguments({});
  app.SetInstanceKey(QStringLiteral("zvbench-") + QUuid::createUuid().toString(QUuid::Id128));
  const quint64 parsesBefore = ZvProfile::ParseCount();
  QElapsedTimer timer;
  timer.start();
  t.ok = app.InitInstance();
  t.startMs = double(timer.nsecsElapsed()) / 1e6;
  t.parses = ZvProfile::ParseCount() - parsesBefore;
  timer.restart();
  app.ExitInstance();
  t.exitMs = double(timer.nsecsElapsed()) / 1e6;
  return t;
}

// The line settings file padded to about the given size.
QByteArray PaddedSettings(const QByteArray& base, qsizetype size) {
  QByteArray text = base;
  if (!text.endsWith("\r\n")) text += "\r\n";
  text += "[Site Notes]\r\n";
  for (int n = 0; text.size() < size; ++n) {
    if (n % 2)
      text += QByteArray("; note ") + QByteArray::number(n) + " - kept by the line's operators, not read\r\n";
    else
      text += QByteArray("Note ") + QByteArray::number(n) + "=shift " + QByteArray::number(n % 3) +
              ", inserter 4, station 12, checked\r\n";
  }
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("ZV_NETWORK", "loopback");
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication qapp(argc, argv);
  PrintedBoxes boxes;
  ZvSetMessageBoxService(&boxes);
  QTemporaryDir profile;
  QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, profile.path());
  for (int com = 1; com <= 8; ++com) CSerialPort::SetComPortDevice(com, QStringLiteral("/nonexistent/zvbench-com"));

  QList<qsizetype> sizes;
  for (int i = 1; i < argc; ++i) sizes << qsizetype(std::atoll(argv[i])) * 1024;
  if (sizes.isEmpty()) sizes = {10 * 1024, 1024 * 1024, 8 * 1024 * 1024};

  std::printf("Start-up against the size of Settings.ini\n");
  std::printf("%12s %14s %12s %22s\n", "size", "start-up ms", "exit ms", "profile parses");
  for (qsizetype size : sizes) {
    QTemporaryDir dir;
    const QString folder = dir.path();
    // A first run writes every default file.
    if (!RunOnce(folder).ok) {
      std::fprintf(stderr, "the first start-up failed\n");
      return 1;
    }
    QByteArray settings = ReadFile(folder + QStringLiteral("/Settings.ini"));
    settings.replace("Interface=serial", "Interface=tcpip");
    settings.replace("TCP/IP Address=\r\n", "TCP/IP Address=127.0.0.91\r\n");
    const QByteArray padded = PaddedSettings(settings, size);
    if (!WriteFile(folder + QStringLiteral("/Settings.ini"), padded)) return 1;
    const RunTimes t = RunOnce(folder);
    std::printf("%9.2f MB %14.1f %12.1f %22llu%s\n", double(padded.size()) / (1024.0 * 1024.0), t.startMs, t.exitMs,
                static_cast<unsigned long long>(t.parses), t.ok ? "" : "  (start-up failed)");
  }

  std::printf("\nCIniFile::Load of a file of one line without a line end\n");
  std::printf("%12s %12s\n", "size", "load ms");
  for (qsizetype mb : {10, 50}) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("long.cfg"));
    if (!WriteFile(path, "[S]\r\nK=" + QByteArray(mb * 1024 * 1024, 'v'))) return 1;
    QElapsedTimer timer;
    timer.start();
    CIniFile ini(path);
    const int result = ini.Load();
    std::printf("%9lld MB %12.1f%s\n", static_cast<long long>(mb), double(timer.nsecsElapsed()) / 1e6,
                result == 0 ? "" : "  (load failed)");
  }
  ZvSetMessageBoxService(nullptr);
  return 0;
}
