#include "AppSubsystems.h"

#include "core/AppCore.h"
#include "core/IniFile.h"
#include "ui/main/KovCameraView.h"
#include "vision/ProImage.h"

void CAppSubsystems::SetVisionErrorMode(int mode) { CProManager::SetErrorMode(mode); }

void CAppSubsystems::SetVisionThreadCount(int count) { CProOperator::SetThreadCount(count); }

bool CAppSubsystems::GetDecodingLibraryVersion(std::array<int, 4>& version) {
  // The vision layer is built with the program and offers the calls of the decoding
  // library version that the settings file's [Versions] DecodingLibrary names by
  // default, so it reports that version: a settings file that asks for a later library
  // is still reported at start-up.
  version = {{6, 0, 0, 117}};
  return true;
}

void CAppSubsystems::SetMachineIdLabel(const QString& text) {
  if (KovAppCore* app = GetAppCore())
    if (auto* view = qobject_cast<KovCameraView*>(app->GetView())) view->SetMachineIdLabel(text);
}

void CAppSubsystems::ReadConfiguration(const QString& systemConfigPath, const QString& settingsPath) {
  KovAppCore* app = GetAppCore();
  if (!app) return;
  CIniFile systemFile(systemConfigPath);
  systemFile.Load();
  CIniFile settingsFile(settingsPath);
  settingsFile.Load();
  CSettings& settings = app->GetSettings();
  settings.SetPaths(settingsPath, app->m_lineSettingsPath);
  settings.Load(settingsFile);
  for (const QString& line : settings.LoadMessages()) app->LogTyped(LOG_WARNING, line);
  CSystemConfig& config = app->GetSystemConfig();
  config.SetPath(systemConfigPath);
  config.Load(systemFile, settings.UI.SaveLoadWindowPos);
}

CStartupSettings CAppSubsystems::GetStartupSettings() {
  CStartupSettings s;
  KovAppCore* app = GetAppCore();
  if (!app) return s;
  const CSettings& settings = app->GetSettings();
  const CSystemConfig& config = app->GetSystemConfig();
  s.maximumNumFields = DataFileLimits().MaximumNumFields;
  s.sequentialRecordMode = settings.System.SequentialRecordMode;
  s.decodeThreads = settings.System.DecodeThreads;
  s.loadLastJob = settings.System.LoadLastJob;
  s.lastJob = config.LastJob;
  s.lastOperatorLogin = settings.System.LastOperatorLogin;
  s.operators = config.Operators;
  const CVersionNumber& v = settings.Versions.DecodingLibrary;
  s.decodingLibrary = {{v.major, v.minor, v.build, v.revision}};
  s.initialTab = settings.UI.InitialTab;
  s.serialResultsEnabled = settings.SerialResults.Enable;
  s.tcpResultsEnabled = settings.TcpResults.Enable;
  return s;
}

void CAppSubsystems::SaveSettings() {
  if (KovAppCore* app = GetAppCore()) app->GetSettings().SaveIfDirty();
}

void CAppSubsystems::SaveSystemConfig() {
  if (KovAppCore* app = GetAppCore()) app->GetSystemConfig().Save();
}
