#pragma once
// The job's data-file column settings: which four fields of a record the run screen,
// the run log and the success log show, and under which names.
#include <QString>
#include <array>
#include <functional>

class CDataFileColumnDefaults;

class CDataFileSettings {
 public:
  // Column i shows field i + 1; both name lists read "Field1" to "Field4".
  CDataFileSettings();
  // A new job's columns: the settings' default fields, names and first-record flag.
  void InitFromDefaults(const CDataFileColumnDefaults& defaults);

  // Field numbers (1-based) of the four user columns.
  std::array<int, 4> m_columnFields{{1, 2, 3, 4}};
  // Names of the four user columns in use by the engine and the run screen.
  std::array<QString, 4> m_columnNames;
  // Names typed by the user; saved in the job.
  std::array<QString, 4> m_configuredNames;
  // When set, the column names are the fields of record 0 of the data file.
  bool m_namesInFirstRecord = false;

  // The name of column 0..3 (empty outside that range). With the first-record flag the
  // name comes from the installed first-record reader (the field bound to the column).
  QString GetColumnName(int column) const;
  // The same as the screens show it: a name taken from record 0 is 8-bit record text and
  // shows as the characters of the loaded file (CRecordText::Loaded).
  QString GetColumnTitle(int column) const;

  // Reader of a field of the data file's first record (field number from 1); the
  // tracking engine installs one that asks its record source.
  using FirstRecordFieldReader = std::function<QString(int fieldNumber)>;
  static void SetFirstRecordFieldReader(FirstRecordFieldReader reader);

  // The program-wide settings of the open job.
  static CDataFileSettings& Get();
};
