// The settings file (ZentrovaSettings.cfg): any file reads without fault; when reading
// found keys missing, they are written, and the written file then lacks none.
#include "FuzzSupport.h"
#include "core/IniFile.h"
#include "core/Settings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  zvfuzz::EnsureApp();
  const QString path = zvfuzz::ScratchPath("Settings", ".cfg");
  const QString lineSettings = zvfuzz::ScratchPath("Settings", "-Settings.ini");  // never written
  zvfuzz::WriteFile(path, data, size);

  CIniFile ini(path);
  if (ini.Load() != 0) {
    QFile::remove(path);
    return 0;
  }
  CSettings settings;
  settings.SetPaths(path, lineSettings);
  settings.Load(ini);
  if (settings.SaveIfDirty() != 0) zvfuzz::Fail("Settings", "settings file could not be written");

  CIniFile saved(path);
  if (saved.Load() != 0) zvfuzz::Fail("Settings", "written settings file does not load");
  CSettings again;
  again.SetPaths(path, lineSettings);
  again.Load(saved);
  if (again.IsDirty()) zvfuzz::Fail("Settings", "written settings file still lacks keys");
  QFile::remove(path);
  return 0;
}
