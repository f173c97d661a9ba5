#pragma once
// Layout of a data file: file type, record and field rules, delimiters, code page,
// variable-record fields, postal and sort keys and the key field. Stored in job files
// (and read back) as keys under a prefix; the settings file keeps one preset per type.
//
// The definition is a plain value: it lives in core so that the settings model (which
// holds the eight presets) and the data-file readers share it.
#include <QString>
#include <vector>

class CIniFile;

// One field cut out of a variable record: all members 0-based.
struct VarFieldSpec {
  int field = 0;   // output field index
  int start = 0;   // start offset within the record, in characters
  int length = 0;  // length in characters
  bool operator==(const VarFieldSpec& o) const = default;
};

class CDataFileDefinition {
 public:
  enum FileTypes { Custom = 0, OneUp = 1, Text1 = 2, Text2 = 3, CSV = 4, Scitex = 5, DBase = 6, Var = 7 };
  enum SourceTypes { File = 0, Database = 1, Variable = 2 };
  enum RecordMethods { EOR = 0, NumLines = 1 };
  enum LineMethods { EOL = 0, NumChars = 1 };
  enum PostalMethods { PostalNone = 0, PostalExtract = 1, PostalFullLine = 2, PostalLineAt = 3 };
  enum SortMethods { SortNone = 0, SortByFullLine = 1, SortByLineAt = 2 };

  static constexpr int kUnicodeLE = 0xFFFF;
  static constexpr int kUnicodeBE = 0xFFFE;
  static constexpr int kShiftJis = 932;

  CDataFileDefinition() = default;

  // Writes every key as prefix + key name into the section. Returns 0.
  int Save(CIniFile& ini, const QString& section, const QString& prefix) const;
  // Reads the keys written by Save. Never fails; returns 0.
  int Load(CIniFile& ini, const QString& section, const QString& prefix);

  bool IsUnicodeLE() const { return CodePage == kUnicodeLE; }
  bool IsUnicodeBE() const { return CodePage == kUnicodeBE; }
  bool IsShiftJis() const { return CodePage == kShiftJis; }

  bool operator==(const CDataFileDefinition& o) const = default;

  // Stored enumeration names, in value order.
  static const char* const kFileTypeNames[];
  static const char* const kRecordMethodNames[];
  static const char* const kLineMethodNames[];
  static const char* const kPostalMethodNames[];
  static const char* const kSortMethodNames[];

  int FileType = Custom;
  int Type = File;
  int RecordMethod = NumLines;
  int LineMethod = EOL;
  int PostalMethod = PostalNone;
  int SortMethod = SortNone;
  int RecordLines = 8;
  int LineChars = 1;
  QString SelectStatement;
  int PostCodeLine = 1;
  int PostCodeLineAt = 1;
  int PostCodePos = 1;
  int PostCodeChars = 256;
  int SortLine = 1;
  int SortLineAt = 1;
  int SortPos = 1;
  int SortChars = 256;
  QString RecordDelimiter;                    // UTF-16 code units
  QString LineDelimiter = QStringLiteral("\r\n");
  int CodePage = 1252;
  bool VarType = false;  // false "E": records end at a line end; true "C": fixed length
  int VarRecChars = 0;
  int VarSkip = 0;
  std::vector<VarFieldSpec> VarFields;
  int KeyField = 1;
};
