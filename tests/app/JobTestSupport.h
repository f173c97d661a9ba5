#pragma once
// An application core with the program's subsystems on a temporary program folder, a log
// window that keeps every line, and a scripted message box: what the job document tests
// and the start-up tests with the real subsystems share.
#include <QFile>
#include <QStringList>
#include <memory>

#include "app/AppSubsystems.h"
#include "cameras/CameraDevice.h"
#include "core/AppCore.h"
#include "support/TestSupport.h"

namespace jobtest {

class LogLines : public IAppLogWindow {
 public:
  void AddLine(const QString& text, ZvRgb, ZvRgb) override { lines << text; }
  void FlagLogTab(int) override {}
  bool Contains(const QString& piece) const {
    for (const QString& l : lines)
      if (l.contains(piece)) return true;
    return false;
  }
  QStringList lines;
};

// A connected camera's device with a serial number.
class FakeDevice : public CCameraDevice {
 public:
  FakeDevice(int typeCode, int serial) : CCameraDevice(typeCode), m_serial(serial) {}
  int GetSerialNumber() const override { return m_serial; }
  void Start() override { ++starts; }
  int starts = 0;

 private:
  int m_serial;
};

struct JobRig {
  JobRig() {
    app.SetProgramFolder(folder.Path() + "/");
    app.m_lineSettingsPath = folder.File("Settings.ini");
    app.m_ioSetupPath = folder.File("IoSetup.ini");
    app.SetLogWindow(&log);
    app.SetStage(30);
  }
  ~JobRig() { app.SetLogWindow(nullptr); }

  QByteArray ReadData(const QString& name) const {
    QFile f(QStringLiteral(ZV_TEST_DATA_DIR "/") + name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }

  zvtest::TempProgramFolder folder;
  zvtest::ScriptedMessageBox boxes;
  KovAppCore app;
  LogLines log;
  CAppSubsystems subsystems;
};

}  // namespace jobtest
