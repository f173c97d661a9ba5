#include "RunScreen.h"

namespace {
IZentrovaRunScreen* g_runScreen = nullptr;
CDeviceEnableList g_printerList;
CDeviceEnableList g_diverterList;

CDeviceEnableEntry& Entry(CDeviceEnableList& list, int id) {
  for (CDeviceEnableEntry& e : list)
    if (e.id == id) return e;
  list.push_back({id, true});
  return list.back();
}
}  // namespace

namespace ZvRunScreen {
IZentrovaRunScreen* Get() { return g_runScreen; }
void Publish(IZentrovaRunScreen* screen) { g_runScreen = screen; }
bool GetPrinterEnabled(int printerId) { return Entry(g_printerList, printerId).enabled; }
bool GetDiverterEnabled(int diverterId) { return Entry(g_diverterList, diverterId).enabled; }
void SetPrinterEnabled(int printerId, bool enabled) {
  Entry(g_printerList, printerId).enabled = enabled;
  if (g_runScreen) g_runScreen->OnPrinterEnabledChanged(printerId, enabled);
}
void SetDiverterEnabled(int diverterId, bool enabled) {
  Entry(g_diverterList, diverterId).enabled = enabled;
  if (g_runScreen) g_runScreen->OnDiverterEnabledChanged(diverterId, enabled);
}
CDeviceEnableList& GetPrinterList() { return g_printerList; }
CDeviceEnableList& GetDiverterList() { return g_diverterList; }
void ResetEnableFlags() {
  g_printerList.clear();
  g_diverterList.clear();
}
}  // namespace ZvRunScreen
