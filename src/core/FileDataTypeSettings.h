#pragma once
// The eight data-file types (custom, 1upformat, text1, text2, csv, scitex, database,
// variable): each has a built-in layout, adjusted by its [FileDataType.*] section of the
// settings file, and one of them, named by [System] DefaultFileType, is the current type.
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

#include "DataFileDefinition.h"

class CIniFile;

class CFileDataTypeSettings {
 public:
  static constexpr int kTypeCount = 8;

  // Name in DefaultFileType ("custom", ...) and settings section name
  // ("FileDataType.Custom", ...) of a type code 0..7.
  static QString TypeName(int code);
  static QString SectionName(int code);
  // Type code of a name, compared without case; -1 when it names none.
  static int TypeCodeOfName(const QString& name);
  // The built-in layout of a type code, before the settings file adjusts it.
  static CDataFileDefinition BuiltInLayout(int code);

  // Reads DefaultFileType, builds the eight definitions and applies the sections.
  // messages receives a line for every value that was refused.
  void Load(CIniFile& ini, QStringList* messages = nullptr);
  // When a section or DefaultFileType was missing, writes the missing ones with their
  // default keys. Keys already in the file are never overwritten, and a section spelt in
  // other letter case is completed in place instead of getting a second copy.
  void Save(CIniFile& ini) const;
  bool IsDirty() const { return m_missing; }

  // The first definition whose FileType equals the code, or null.
  CDataFileDefinition* FindType(int code) const;
  CDataFileDefinition* CurrentType() const { return m_current; }
  // Makes a record of the list current (a job's data file names its type).
  void SetCurrent(CDataFileDefinition* type) { m_current = type; }
  // Deletes every type record (shut-down).
  void Clear() {
    m_current = nullptr;
    m_types.clear();
  }
  const std::vector<std::unique_ptr<CDataFileDefinition>>& Types() const { return m_types; }

  bool m_missing = false;

 private:
  void ApplySection(CIniFile& ini, const QString& section, int code, QStringList* messages);
  void ApplyVariableKeys(CIniFile& ini, const QString& section, CDataFileDefinition& def, QStringList* messages);

  std::vector<std::unique_ptr<CDataFileDefinition>> m_types;
  CDataFileDefinition* m_current = nullptr;
};
