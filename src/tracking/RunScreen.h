#pragma once
// What the tracking engine needs of the run screen (the Run page of the main dialog):
// the calls it makes while it runs, and the program-wide enable flags of printers and
// diverters, which work whether or not a run screen exists. The run screen implements
// IZentrovaRunScreen and publishes itself; the engine tests the pointer before each call.
#include <QString>
#include <vector>

class IZentrovaRunScreen {
 public:
  virtual ~IZentrovaRunScreen() = default;
  virtual void Redraw(bool updateNow) = 0;
  virtual void UpdateRowCount() = 0;
  virtual void SetRowCount(int count) = 0;
  virtual void BuildGridColumns() = 0;
  virtual void RebuildSlotDisplay() = 0;
  virtual void SetDataFileMode(bool present, int recordCount) = 0;
  virtual void SetRecordsProcessed(int count) = 0;
  virtual void SetLoggingActive(bool on, const QString& logFolder) = 0;
  virtual void ShowDiverterState(int diverterId) = 0;
  virtual void RedrawPrinter(int printerId) = 0;
  virtual void ShowClearOutputButton(bool show) = 0;
  virtual void ShowNextRecordButton(bool show) = 0;
  virtual void SetGaugeMinimum(int minimum) = 0;
  // Slot-display feedback of controller events: a controller's element blinks for each
  // message, the elements bound to a sensor flash for each sensor event.
  virtual void BlinkController(int controllerIndex) {}
  virtual void FlashSensor(int sensorId) {}
  // A camera's element flashes for each of its reads.
  virtual void FlashCamera(int cameraIndex) {}
  // Fits every grid column to its contents (before the jam recovery dialog opens).
  virtual void FitGridColumns() {}
  // The whole window invalidated (erased and drawn again).
  virtual void Invalidate() = 0;
  // A flag changed by the engine: store it for the id and rebuild the slot display.
  virtual void OnPrinterEnabledChanged(int printerId, bool enabled) = 0;
  virtual void OnDiverterEnabledChanged(int diverterId, bool enabled) = 0;
  // A printer's element flashes (a print acknowledgement arrived).
  virtual void FlashPrinter(int printerId) { (void)printerId; }
  // A printer's connection state on the slot display.
  virtual void SetPrinterOnline(int printerId, bool online) { (void)printerId, (void)online; }
  // The Print/Stop command: "Stop" while a printer prints, "Print" otherwise.
  virtual void ShowPrintState(bool printing) { (void)printing; }
};

// One entry of a device enable list: which diverter or printer the user switched on or off.
struct CDeviceEnableEntry {
  int id = 0;
  bool enabled = true;
  bool operator==(const CDeviceEnableEntry&) const = default;
};
using CDeviceEnableList = std::vector<CDeviceEnableEntry>;

namespace ZvRunScreen {
// The published run screen, null when there is none.
IZentrovaRunScreen* Get();
void Publish(IZentrovaRunScreen* screen);

// The program-wide enable lists (diverters, printers), in the order the ids were first
// met; they live as long as the program and survive a reload of the line configuration.
// The job document saves them with the job and rebuilds them when a job is opened. An id
// asked for the first time is appended as enabled.
bool GetPrinterEnabled(int printerId);
bool GetDiverterEnabled(int diverterId);
// Stores the flag in the id's entry (appending one for a new id) and tells the run screen.
void SetPrinterEnabled(int printerId, bool enabled);
void SetDiverterEnabled(int diverterId, bool enabled);
CDeviceEnableList& GetPrinterList();
CDeviceEnableList& GetDiverterList();
// Forgets every flag (a new program run; tests).
void ResetEnableFlags();
}  // namespace ZvRunScreen
