#pragma once
// Program-wide data-file limits, set from the [System] section of the settings file
// and read by every data-file reader. Each limit is kept inside the range the record
// index can hold (its lengths and field counts are 16-bit signed).
#include <QString>
#include <vector>

struct CDataFileLimits {
  static constexpr int kIndexMax = 32767;  // largest length or count a record index entry holds

  char16_t ReplacementCharacter = 32;
  int MaximumRecordSize = 4096;
  int MaximumFieldSize = 1024;
  int FormatCheckSize = 640;
  int MaximumNumFields = 99;
};

// One database kind the database data source can open.
struct CDatabaseExtension {
  enum Replacement { FullPath = 0, Directory = 1, FileNameAndExtension = 2, FileNameOnly = 3, NoReplacement = 4 };
  enum DefaultTables { FirstTable = 0, TableFileNameAndExtension = 1, TableFileNameOnly = 2 };
  enum DefaultSelects { SelectStatement = 0, SelectDefaultTable = 1 };

  QString extension;       // without the dot
  QString connectString;   // "%s" where the data source goes
  int connectReplacement = FullPath;
  int defaultTable = FirstTable;
  int defaultSelect = SelectDefaultTable;
  bool operator==(const CDatabaseExtension& o) const = default;
};

// The one set of limits of the process (initial values until the settings are loaded).
CDataFileLimits& DataFileLimits();
// Cursor type of the database data source (initial 2; [Database] "CursorType").
int& DatabaseCursorType();
// Database kinds filled from [Database] by the settings loader.
std::vector<CDatabaseExtension>& DatabaseExtensions();
