#pragma once
// A tracking engine run headless on a temporary program folder, with a recording run
// screen, a fake application (line-file paths, job cameras, a small data file), scripted
// message boxes and a fixed log clock.
#include <QStringList>
#include <clocale>
#include <ostream>
#include <ctime>
#include <functional>
#include <memory>
#include <vector>

#include "core/SerialPort.h"
#include "core/Utilities.h"
#include "datafile/DataFileSettings.h"
#include "support/TestSupport.h"
#include "tracking/Log.h"
#include "tracking/RunScreen.h"
#include "tracking/Zentrova.h"
#include "tracking/ZentrovaHost.h"

// Readable failure output for texts.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace zvtest {

class RecordingRunScreen : public IZentrovaRunScreen {
 public:
  void Redraw(bool) override { calls << "Redraw"; }
  void UpdateRowCount() override { calls << "UpdateRowCount"; }
  void SetRowCount(int count) override { calls << QString("SetRowCount %1").arg(count); }
  void BuildGridColumns() override { calls << "BuildGridColumns"; }
  void RebuildSlotDisplay() override { calls << "RebuildSlotDisplay"; }
  void SetDataFileMode(bool present, int count) override { calls << QString("SetDataFileMode %1 %2").arg(present).arg(count); }
  void SetRecordsProcessed(int count) override { calls << QString("SetRecordsProcessed %1").arg(count); }
  void SetLoggingActive(bool on, const QString& folder) override { calls << QString("SetLoggingActive %1 %2").arg(on).arg(folder); }
  void ShowDiverterState(int id) override { calls << QString("ShowDiverterState %1").arg(id); }
  void RedrawPrinter(int id) override { calls << QString("RedrawPrinter %1").arg(id); }
  void ShowClearOutputButton(bool show) override { calls << QString("ShowClearOutputButton %1").arg(show); }
  void ShowNextRecordButton(bool show) override { calls << QString("ShowNextRecordButton %1").arg(show); }
  void SetGaugeMinimum(int minimum) override { calls << QString("SetGaugeMinimum %1").arg(minimum); }
  void Invalidate() override { calls << "Invalidate"; }
  void OnPrinterEnabledChanged(int id, bool on) override { calls << QString("PrinterEnabled %1 %2").arg(id).arg(on); }
  void OnDiverterEnabledChanged(int id, bool on) override { calls << QString("DiverterEnabled %1 %2").arg(id).arg(on); }
  void FlashPrinter(int id) override { calls << QString("FlashPrinter %1").arg(id); }
  void SetPrinterOnline(int id, bool online) override { calls << QString("PrinterOnline %1 %2").arg(id).arg(online); }
  void ShowPrintState(bool printing) override { calls << QString("PrintState %1").arg(printing); }
  QStringList calls;
};

class FakeHost : public IZentrovaHost {
 public:
  explicit FakeHost(const TempProgramFolder& folder)
      : settingsPath(folder.File("Settings.ini")), ioSetupPath(folder.File("IoSetup.ini")) {}
  QString GetLineSettingsPath() const override { return settingsPath; }
  QString GetIoSetupPath() const override { return ioSetupPath; }
  std::vector<CJobCameraInfo> GetJobCameras() const override { return cameras; }
  int GetDataFileRecordCount() const override { return int(records.size()); }
  bool GetRecordFields(int index, QStringList& fields) const override {
    if (index < 0 || index >= int(records.size())) return false;
    fields = records[size_t(index)];
    return true;
  }
  void CenterRecordInDataPane(int index) override { centered.push_back(index); }
  // The OCR address match answers what ocrMatch says (no match without it); every call is
  // noted as "camera:read:first field".
  bool MatchOcrAddressRead(int cameraNumber, const QString& readText, const QStringList& fields) override {
    ocrMatches << QString("%1:%2:%3").arg(cameraNumber).arg(readText, fields.value(0));
    return ocrMatch && ocrMatch(cameraNumber, readText, fields);
  }
  // The key is a record's first field.
  int FindRecordByKey(const QString& key) override {
    for (size_t i = 0; i < records.size(); ++i)
      if (!records[i].isEmpty() && records[i][0] == key) return int(i);
    return -1;
  }
  class VectorReader : public IRecordReader {
   public:
    explicit VectorReader(std::vector<QStringList> r) : m_records(std::move(r)) {}
    bool ReadRecord(int index, QStringList& fields) override {
      if (index < 0 || index >= int(m_records.size())) return false;
      fields = m_records[size_t(index)];
      return true;
    }
    std::vector<QStringList> m_records;
  };
  // A copy of the records, so the reader's thread shares nothing with the test.
  std::unique_ptr<IRecordReader> CreateRecordReader() override {
    return records.empty() ? nullptr : std::make_unique<VectorReader>(records);
  }

  QString settingsPath;
  QString ioSetupPath;
  std::vector<CJobCameraInfo> cameras;
  std::vector<QStringList> records;
  std::vector<int> centered;
  std::function<bool(int, const QString&, const QStringList&)> ocrMatch;
  QStringList ocrMatches;
};

// The log clock fixed at 2026-03-04 05:06:07 UTC, in the C locale.
inline void FixLogClock() {
  qputenv("TZ", "UTC");
  tzset();
  std::setlocale(LC_TIME, "C");
  ZvLogClock::Set([] { return std::time_t(1772600767); });
}

class EngineRig {
 public:
  EngineRig() : host(folder) {
    SetProgramFolder(folder.Path() + "/");
    ZvRunScreen::ResetEnableFlags();
    ZvRunScreen::Publish(&screen);
    CDataFileSettings::Get() = CDataFileSettings();
    FixLogClock();
    // A line file without controller sections means a controller on COM1; no test may
    // open a real serial port, so COM1..COM8 lead nowhere unless a test says otherwise.
    for (int com = 1; com <= 8; ++com) CSerialPort::SetComPortDevice(com, QStringLiteral("/nonexistent/zvtest-com"));
  }
  ~EngineRig() {
    engine.reset();
    ZvRunScreen::Publish(nullptr);
    ZvRunScreen::ResetEnableFlags();
    CDataFileSettings::Get() = CDataFileSettings();
    ZvLogClock::Set({});
    SetProgramFolder(QString());
    for (int com = 1; com <= 8; ++com) CSerialPort::SetComPortDevice(com, QString());
  }
  CZentrova& Start(bool sequentialRecordMode = false) {
    engine.reset();
    engine = std::make_unique<CZentrova>(sequentialRecordMode, &host);
    engine->OnCreate();
    return *engine;
  }
  void Stop() { engine.reset(); }
  // A Settings.ini holding only the given text (no template written).
  void WriteSettings(const QByteArray& text) { folder.Write("Settings.ini", text); }
  void WriteIoSetup(const QByteArray& text) { folder.Write("IoSetup.ini", text); }

  TempProgramFolder folder;
  ScriptedMessageBox boxes;
  RecordingRunScreen screen;
  FakeHost host;
  std::unique_ptr<CZentrova> engine;
};

}  // namespace zvtest
