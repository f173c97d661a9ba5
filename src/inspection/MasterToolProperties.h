#pragma once
// The job-wide key-field settings: which tool's read is the record key and how the key
// is tested. The application owns one; the job file keeps it in its master-tool section.
#include <QString>

#include "core/FileTextAsRead.h"

class CIniFile;
class CMasterToolDefaults;
class CToolMatchSettings;

class CMasterToolProperties {
 public:
  // Name empty, key field 1, mask empty, flags 0, no tool.
  CMasterToolProperties() = default;
  // A new job's values from the settings defaults (name empty, no tool).
  explicit CMasterToolProperties(const CMasterToolDefaults& defaults);

  // Reads "KeyFieldNum", "KeyFieldMask", "CheckDups", "StopOnDups",
  // "StopOnInvalidRecord" and "MasterToolName" from the section (missing keys keep their
  // values), then resolves the master tool.
  void Load(CIniFile& ini, const QString& section);
  // Writes the same keys in the same order.
  void Save(CIniFile& ini, const QString& section) const;
  // The first registered tool with the master tool's name; when none has it, the first
  // registered tool, whose name is then taken; null when no tool is registered.
  void ResolveMasterTool();

  // The job's properties (owned by the application; null when none is published).
  static CMasterToolProperties* GetCurrent();
  static void SetCurrent(CMasterToolProperties* properties);

  // The key field mask as it meets the key tool's reads (BytesOfFileText): its literals
  // go into the key as the bytes the job file holds them as.
  const QString& KeyFieldMaskAsRead() const { return m_keyFieldMaskAsRead.Of(keyFieldMask); }

  QString masterToolName;
  CToolMatchSettings* masterTool = nullptr;
  int keyFieldNum = 1;
  QString keyFieldMask;
  int checkDups = 0;
  int stopOnDups = 0;
  int stopOnInvalidRecord = 0;

 private:
  CFileTextAsRead m_keyFieldMaskAsRead;
};
