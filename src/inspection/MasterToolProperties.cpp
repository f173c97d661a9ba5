#include "MasterToolProperties.h"

#include "ToolMatchSettings.h"
#include "core/CameraToolDefaults.h"
#include "core/IniFile.h"

CMasterToolProperties::CMasterToolProperties(const CMasterToolDefaults& d)
    : keyFieldNum(d.KeyFieldNum),
      keyFieldMask(d.KeyFieldMask),
      checkDups(d.CheckDups ? 1 : 0),
      stopOnDups(d.StopOnDups ? 1 : 0),
      stopOnInvalidRecord(d.StopOnInvalidRecord ? 1 : 0) {}

void CMasterToolProperties::Load(CIniFile& ini, const QString& section) {
  ini.GetInt(section, QStringLiteral("KeyFieldNum"), keyFieldNum);
  ini.GetString(section, QStringLiteral("KeyFieldMask"), keyFieldMask);
  ini.GetInt(section, QStringLiteral("CheckDups"), checkDups);
  ini.GetInt(section, QStringLiteral("StopOnDups"), stopOnDups);
  ini.GetInt(section, QStringLiteral("StopOnInvalidRecord"), stopOnInvalidRecord);
  ini.GetString(section, QStringLiteral("MasterToolName"), masterToolName);
  ResolveMasterTool();
}

void CMasterToolProperties::Save(CIniFile& ini, const QString& section) const {
  ini.SetInt(section, QStringLiteral("KeyFieldNum"), keyFieldNum);
  ini.SetString(section, QStringLiteral("KeyFieldMask"), keyFieldMask);
  ini.SetInt(section, QStringLiteral("CheckDups"), checkDups);
  ini.SetInt(section, QStringLiteral("StopOnDups"), stopOnDups);
  ini.SetInt(section, QStringLiteral("StopOnInvalidRecord"), stopOnInvalidRecord);
  ini.SetString(section, QStringLiteral("MasterToolName"), masterToolName);
}

void CMasterToolProperties::ResolveMasterTool() {
  masterTool = nullptr;
  const auto& tools = CToolMatchSettings::AllTools();
  for (CToolMatchSettings* t : tools) {
    if (t->name == masterToolName) {
      masterTool = t;
      return;
    }
  }
  if (!tools.empty()) {
    masterTool = tools.front();
    masterToolName = masterTool->name;
  }
}

namespace {
CMasterToolProperties* g_currentMasterTool = nullptr;
}

CMasterToolProperties* CMasterToolProperties::GetCurrent() { return g_currentMasterTool; }

void CMasterToolProperties::SetCurrent(CMasterToolProperties* properties) { g_currentMasterTool = properties; }
