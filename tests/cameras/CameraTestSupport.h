#pragma once
// A test device that records what the camera tells it, a tool whose reader is a
// scripted reader, and a view that records the records posted to it.
#include <QEvent>
#include <QObject>
#include <QString>
#include <QStringList>
#include <memory>
#include <mutex>
#include <vector>

#include "cameras/CameraDevice.h"
#include "vision/CameraImage.h"
#include "cameras/CameraMessages.h"
#include "core/PostedMsg.h"
#include "core/Settings.h"
#include "inspection/QueueTestSupport.h"
#include "inspection/Tool.h"

namespace cameratest {

class TestDevice : public CCameraDevice {
 public:
  explicit TestDevice(int typeCode = 0, int serial = 1234, bool* deleted = nullptr)
      : CCameraDevice(typeCode), m_serial(serial), m_deleted(deleted) {}
  ~TestDevice() override {
    if (m_deleted) *m_deleted = true;
  }
  void Start() override { calls << QStringLiteral("Start"); }
  void Stop() override { calls << QStringLiteral("Stop"); }
  void SetTriggerMode(int mode) override { calls << QStringLiteral("Trigger %1").arg(mode); }
  void SetExposure(int value) override { calls << QStringLiteral("Exposure %1").arg(value); }
  void SetGain(int value) override { calls << QStringLiteral("Gain %1").arg(value); }
  void SetInvertImages(bool invert) override {
    CCameraDevice::SetInvertImages(invert);
    calls << QStringLiteral("Invert %1").arg(int(invert));
  }
  void SetCompanding(bool on) override { calls << QStringLiteral("Companding %1").arg(int(on)); }
  void SetVRef(int value) override { calls << QStringLiteral("VRef %1").arg(value); }
  void SetEnableLed(bool on) override { calls << QStringLiteral("Led %1").arg(int(on)); }
  void SetImageWindow(int c, int r, int w, int h) override {
    calls << QStringLiteral("Window %1 %2 %3 %4").arg(c).arg(r).arg(w).arg(h);
  }
  void SetLineScanSettings(const LineScanSettings& s) override {
    calls << QStringLiteral("LineScan %1 %2 %3 %4 exp %5 %6 %7 %8")
                 .arg(s.distanceToSensor)
                 .arg(s.numScanLines)
                 .arg(s.startPixel)
                 .arg(s.numPixels)
                 .arg(s.exposure)
                 .arg(s.encoderMultiplier)
                 .arg(int(s.enableHardwareCalibration))
                 .arg(int(s.invertSensor));
  }
  int GetSerialNumber() const override { return m_serial; }
  QString GetMacText() const override { return QStringLiteral("00-11-22-33-44-55"); }

  QStringList calls;

 private:
  int m_serial;
  bool* m_deleted;
};

// A tool whose reader is a scripted reader writing to the shared log.
class TestTool : public CTool {
 public:
  TestTool(const QString& name, const CSettings& settings, queuetest::ReadLog& log)
      : CTool(TOOL_DATAMATRIX, 1, name, settings), m_log(log) {}
  std::unique_ptr<CToolReader> CreateReader(const IToolCamera& camera) const override {
    auto reader = std::make_unique<queuetest::ScriptedReader>(m_log, -1);
    CopyIntoReader(camera, *reader);
    reader->gated = gated;
    reader->failSequences = failSequences;
    return reader;
  }
  void SaveKindKeys(CIniFile&, const QString&) const override {}

  bool gated = false;
  std::set<int> failSequences;

 private:
  queuetest::ReadLog& m_log;
};

// What the view received.
struct ViewRecord {
  int type = 0;
  int instance = 0;
  bool preview = false;
  int sequence = 0;
  int imageSequence = 0;
  int width = 0;
  int height = 0;
  int firstPixel = -1;
  double decodeTimeMs = -1;
  QStringList texts;
  QString text;
};

class RecordingView : public QObject {
 public:
  bool event(QEvent* e) override {
    ViewRecord r;
    r.type = int(e->type());
    if (r.type == int(WM_CAM_NEW_IMAGE)) {
      auto* m = static_cast<CNewImageMsg*>(e);
      r.instance = m->instance;
      r.preview = m->preview;
      if (CCameraImage* image = m->GetImage()) {
        r.imageSequence = image->GetSequenceNumber();
        r.width = image->GetWidth();
        r.height = image->GetHeight();
        r.firstPixel = image->HasPixels() ? image->GetPixels()[0] : -1;
      }
    } else if (r.type == int(WM_CAM_DECODE_RESULT)) {
      auto* m = static_cast<CDecodeResultMsg*>(e);
      r.sequence = m->sequenceNumber;
      r.decodeTimeMs = m->decodeTimeMs;
      if (m->result) {
        if (m->result->queuedImage) r.instance = m->result->queuedImage->sourceId;
        for (auto& res : m->result->results) r.texts << (res ? res->text : QStringLiteral("<none>"));
      }
    } else if (r.type == int(WM_APP_LOG_COLOR)) {
      r.text = static_cast<CLogTextMsg*>(e)->text;
    } else {
      return QObject::event(e);
    }
    records.push_back(r);
    return true;
  }
  size_t Count(int type) const {
    size_t n = 0;
    for (const ViewRecord& r : records)
      if (r.type == type) ++n;
    return n;
  }
  std::vector<ViewRecord> Of(int type) const {
    std::vector<ViewRecord> out;
    for (const ViewRecord& r : records)
      if (r.type == type) out.push_back(r);
    return out;
  }
  std::vector<ViewRecord> records;
};

}  // namespace cameratest
