#include "RunScreen.h"

namespace {
IZentrovaRunScreen* g_runScreen = nullptr;
std::map<int, bool> g_printerFlags;
std::map<int, bool> g_diverterFlags;

bool GetFlag(std::map<int, bool>& flags, int id) {
  auto it = flags.find(id);
  if (it == flags.end()) it = flags.emplace(id, true).first;
  return it->second;
}
}  // namespace

namespace ZvRunScreen {
IZentrovaRunScreen* Get() { return g_runScreen; }
void Publish(IZentrovaRunScreen* screen) { g_runScreen = screen; }
bool GetPrinterEnabled(int printerId) { return GetFlag(g_printerFlags, printerId); }
bool GetDiverterEnabled(int diverterId) { return GetFlag(g_diverterFlags, diverterId); }
void SetPrinterEnabled(int printerId, bool enabled) {
  g_printerFlags[printerId] = enabled;
  if (g_runScreen) g_runScreen->OnPrinterEnabledChanged(printerId, enabled);
}
void SetDiverterEnabled(int diverterId, bool enabled) {
  g_diverterFlags[diverterId] = enabled;
  if (g_runScreen) g_runScreen->OnDiverterEnabledChanged(diverterId, enabled);
}
void ResetEnableFlags() {
  g_printerFlags.clear();
  g_diverterFlags.clear();
}
}  // namespace ZvRunScreen
