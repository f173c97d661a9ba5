// ZVSystem.cfg: any file reads without fault, and what was read is written so that it
// reads back the same.
#include "FuzzSupport.h"
#include "core/IniFile.h"
#include "core/SystemConfig.h"

namespace {
bool SamePlacements(const CSystemConfig& a, const CSystemConfig& b) {
  if (a.WindowPlacements.size() != b.WindowPlacements.size()) return false;
  for (size_t i = 0; i < a.WindowPlacements.size(); ++i) {
    const CWindowPlacement& p = *a.WindowPlacements[i];
    const CWindowPlacement& q = *b.WindowPlacements[i];
    if (p.windowId != q.windowId || p.x != q.x || p.y != q.y || p.cx != q.cx || p.cy != q.cy || p.tag != q.tag)
      return false;
  }
  return true;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  zvfuzz::EnsureApp();
  const QString path = zvfuzz::ScratchPath("SystemConfig", ".cfg");
  const QString copy = zvfuzz::ScratchPath("SystemConfig", "-copy.cfg");
  zvfuzz::WriteFile(path, data, size);

  CIniFile ini(path);
  if (ini.Load() != 0) {
    QFile::remove(path);
    return 0;
  }
  CSystemConfig config;
  config.SetPath(path);
  config.Load(ini, true);
  QRect rect;
  for (const auto& p : config.WindowPlacements) config.RestoreWindowPlacement(p->windowId, true, rect, p->tag);
  double zoom = 0;
  for (const auto& z : config.DialogZooms) config.RestoreDialogZoom(z->dialogId, zoom);

  config.SetPath(copy);
  // (ToolbarVersion is always written as the current version, so it is not compared.)
  if (config.Save() != 0) zvfuzz::Fail("SystemConfig", "save failed");
  CIniFile saved(copy);
  if (saved.Load() != 0) zvfuzz::Fail("SystemConfig", "saved file does not load");
  CSystemConfig back;
  back.SetPath(copy);
  back.Load(saved, true);
  if (back.LastJob != config.LastJob || back.SaveImageDir != config.SaveImageDir || back.Operators != config.Operators ||
      !SamePlacements(back, config) || back.DialogZooms.size() != config.DialogZooms.size() ||
      back.IntensitiesPercent != config.IntensitiesPercent || back.IntensitiesNumClip != config.IntensitiesNumClip ||
      back.IntensitiesShown != config.IntensitiesShown || back.ShowDisabledDiverters != config.ShowDisabledDiverters ||
      back.ShowDisabledPrinters != config.ShowDisabledPrinters || back.CameraZoom != config.CameraZoom ||
      back.CtrlrDisplay != config.CtrlrDisplay ||
      !(back.DataFileFont == config.DataFileFont))
    zvfuzz::Fail("SystemConfig", "saved configuration reads back differently");
  QFile::remove(path);
  QFile::remove(copy);
  return 0;
}
