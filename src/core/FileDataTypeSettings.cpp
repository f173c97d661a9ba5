#include "FileDataTypeSettings.h"

#include <algorithm>

#include "DataFileLimits.h"
#include "IniFile.h"

namespace {

using D = CDataFileDefinition;

const char* const kTypeNames[] = {"custom", "1upformat", "text1", "text2", "csv", "scitex", "database", "variable"};
const char* const kSectionNames[] = {"FileDataType.Custom", "FileDataType.1Upformat", "FileDataType.Text1",
                                     "FileDataType.Text2",  "FileDataType.Csv",       "FileDataType.Scitex",
                                     "FileDataType.Database", "FileDataType.Variable"};

constexpr int kMaxLineChars = 512;
const QString kCrLf = QStringLiteral("\r\n");

QString L(const char* s) { return QString::fromLatin1(s); }

bool BeginsWith(const QString& text, char c) { return text.startsWith(QLatin1Char(c), Qt::CaseInsensitive); }

void Note(QStringList* messages, const QString& line) {
  if (messages) messages->append(line);
}

// A character code text of EndOfRecCharCode / EndOfFieldCharCode: "U000C" (hexadecimal
// after the "u"s) or a decimal number below 255. 0 when the text names no usable
// character: a NUL delimiter can never match, since NULs read from a data file are
// replaced before parsing.
char16_t ParseDelimiterCode(const QString& text) {
  bool ok = false;
  unsigned v = 0;
  if (BeginsWith(text, 'u')) {
    QString hex = text.toLower();
    hex.remove(u'u');
    v = hex.trimmed().toUInt(&ok, 16);
    if (!ok || v > 0xFFFF) return 0;
  } else {
    v = text.trimmed().toUInt(&ok, 10);
    if (!ok || v >= 255) return 0;
  }
  return char16_t(v);
}

}  // namespace

QString CFileDataTypeSettings::TypeName(int code) {
  return code >= 0 && code < kTypeCount ? L(kTypeNames[code]) : QString();
}

QString CFileDataTypeSettings::SectionName(int code) {
  return code >= 0 && code < kTypeCount ? L(kSectionNames[code]) : QString();
}

int CFileDataTypeSettings::TypeCodeOfName(const QString& name) {
  for (int i = 0; i < kTypeCount; ++i)
    if (name.compare(QLatin1String(kTypeNames[i]), Qt::CaseInsensitive) == 0) return i;
  return -1;
}

CDataFileDefinition CFileDataTypeSettings::BuiltInLayout(int code) {
  D d;
  d.FileType = code;
  d.KeyField = 1;
  d.PostalMethod = D::PostalNone;
  d.SortMethod = D::SortNone;
  const std::vector<VarFieldSpec> varFields = {{0, 0, 20}, {1, 20, 20}};
  switch (code) {
    case D::Custom:
      d.Type = D::File;
      d.RecordMethod = D::EOR;
      d.RecordLines = 8;
      d.RecordDelimiter = QStringLiteral("\f");
      d.LineMethod = D::EOL;
      d.LineChars = 40;
      d.LineDelimiter = QStringLiteral(",");
      d.SelectStatement.clear();
      d.VarFields = varFields;
      break;
    case D::OneUp:
      d.Type = D::File;
      d.RecordMethod = D::EOR;
      d.RecordDelimiter = QStringLiteral("\f");
      d.LineMethod = D::EOL;
      d.LineDelimiter = kCrLf;
      break;
    case D::Text1:
      d.Type = D::File;
      d.RecordMethod = D::NumLines;
      d.RecordLines = 8;
      d.RecordDelimiter.clear();
      d.LineMethod = D::EOL;
      d.LineDelimiter = kCrLf;
      break;
    case D::Text2:
      d.Type = D::File;
      d.RecordMethod = D::EOR;
      d.RecordDelimiter = QStringLiteral("\v");
      d.LineMethod = D::EOL;
      d.LineDelimiter = kCrLf;
      break;
    case D::CSV:
      d.Type = D::File;
      d.RecordMethod = D::EOR;
      d.RecordDelimiter = kCrLf;
      d.LineMethod = D::EOL;
      d.LineDelimiter = QStringLiteral(",");
      break;
    case D::Scitex:
      d.Type = D::File;
      d.RecordMethod = D::NumLines;
      d.RecordLines = 8;
      d.RecordDelimiter.clear();
      d.LineMethod = D::EOL;
      d.LineChars = 40;
      d.LineDelimiter = kCrLf;
      break;
    case D::DBase:
      d.Type = D::Database;
      d.SelectStatement.clear();
      break;
    case D::Var:
      d.Type = D::Variable;
      d.VarType = false;
      d.VarRecChars = 0;
      d.VarSkip = 0;
      d.VarFields = varFields;
      break;
  }
  return d;
}

CDataFileDefinition* CFileDataTypeSettings::FindType(int code) const {
  for (const auto& d : m_types)
    if (d->FileType == code) return d.get();
  return nullptr;
}

void CFileDataTypeSettings::Load(CIniFile& ini, QStringList* messages) {
  m_missing = false;
  m_types.clear();
  m_current = nullptr;

  QString name;
  ini.GetString(L("System"), L("DefaultFileType"), name);
  const qsizetype paren = name.indexOf(u'(');
  if (paren >= 0) name.truncate(paren);
  name = name.trimmed();
  const bool noDefaultType = name.isEmpty();
  if (noDefaultType) name = L("custom");

  for (int code = 0; code < kTypeCount; ++code) {
    m_types.push_back(std::make_unique<CDataFileDefinition>(BuiltInLayout(code)));
    if (name.compare(QLatin1String(kTypeNames[code]), Qt::CaseInsensitive) == 0) m_current = m_types.back().get();
  }
  if (!m_current) {
    // Start-up needs a current type: a name of no known type selects custom.
    Note(messages, QStringLiteral("DefaultFileType \"%1\" names no data-file type; custom is used.").arg(name));
    m_current = FindType(D::Custom);
  }

  bool found[kTypeCount] = {};
  CIniSectionIterator it(ini);
  QString section;
  while (it.Next(section) == 0) {
    if (!section.toLower().startsWith(QLatin1String("filedatatype"))) continue;
    for (int code = 0; code < kTypeCount; ++code) {
      if (section.compare(QLatin1String(kSectionNames[code]), Qt::CaseInsensitive) != 0) continue;
      ApplySection(ini, section, code, messages);
      found[code] = true;
      break;
    }
  }
  // Marked when a type has no section of its own. Duplicated sections are applied one
  // after the other but do not mark the file: the saver could not remove them, and a
  // mark that never clears would rewrite the file at every exit.
  m_missing = noDefaultType || std::count(std::begin(found), std::end(found), false) > 0;
}

void CFileDataTypeSettings::ApplySection(CIniFile& ini, const QString& s, int code, QStringList* messages) {
  CDataFileDefinition* def = FindType(code);
  if (!def) return;
  D& d = *def;
  const int maxFields = DataFileLimits().MaximumNumFields;
  auto keyField = [&] {
    int v = d.KeyField;
    if (ini.GetInt(s, L("KeyField"), v) != 0) return;
    if (v < 1) {
      Note(messages, QStringLiteral("[%1] KeyField %2 is not a field number; %3 is kept.").arg(s).arg(v).arg(d.KeyField));
      return;
    }
    d.KeyField = v;
  };
  auto fixedNoChars = [&] {
    int v = 0;
    if (ini.GetInt(s, L("FixedNoChars"), v) == 0 && v > 0) {
      d.LineChars = std::min(v, kMaxLineChars);
      d.LineMethod = D::NumChars;
    }
  };
  auto fixedNoLines = [&] {
    int v = 0;
    if (ini.GetInt(s, L("FixedNoLines"), v) != 0) return;
    if (v < 1) {
      Note(messages, QStringLiteral("[%1] FixedNoLines %2 is refused; %3 is kept.").arg(s).arg(v).arg(d.RecordLines));
      return;
    }
    d.RecordLines = std::min(v, maxFields);  // every line is one field
  };
  auto fieldMethod = [&] {
    QString v;
    if (ini.GetString(s, L("FieldMethod"), v) != 0) return;
    if (BeginsWith(v, 'e'))
      d.LineMethod = D::EOL;
    else if (BeginsWith(v, 'f'))
      d.LineMethod = D::NumChars;
  };
  auto selectStatement = [&] {
    QString v;
    if (ini.GetString(s, L("SelectStatement"), v) == 0) d.SelectStatement = v.trimmed();
  };

  switch (code) {
    case D::CSV:
      d.FileType = D::CSV;
      d.RecordMethod = D::EOR;
      d.LineMethod = D::EOL;
      d.RecordDelimiter = kCrLf;
      d.LineDelimiter = QStringLiteral(",");
      keyField();
      break;
    case D::OneUp:
      d.FileType = D::OneUp;
      d.RecordMethod = D::EOR;
      d.LineMethod = D::EOL;
      d.RecordDelimiter = QStringLiteral("\f");
      d.LineDelimiter = kCrLf;
      keyField();
      break;
    case D::Scitex:
      d.FileType = D::Scitex;
      d.RecordMethod = D::NumLines;
      d.LineMethod = D::EOL;
      d.RecordDelimiter.clear();
      d.LineDelimiter = kCrLf;
      keyField();
      fixedNoLines();
      fixedNoChars();
      fieldMethod();
      break;
    case D::Text1:
      d.FileType = D::Text1;
      d.RecordMethod = D::NumLines;
      d.LineMethod = D::EOL;
      d.RecordDelimiter.clear();
      d.LineDelimiter = kCrLf;
      keyField();
      fixedNoLines();
      break;
    case D::Text2:
      d.FileType = D::Text2;
      d.RecordMethod = D::EOR;
      d.LineMethod = D::EOL;
      d.RecordDelimiter = QStringLiteral("\v");
      d.LineDelimiter = kCrLf;
      keyField();
      break;
    case D::DBase:
      d.FileType = D::DBase;
      d.Type = D::Database;
      selectStatement();
      keyField();
      break;
    case D::Var:
      d.FileType = D::Var;
      d.Type = D::Variable;
      keyField();
      ApplyVariableKeys(ini, s, d, messages);
      break;
    case D::Custom: {
      d.FileType = D::Custom;
      keyField();
      int v = 0;
      if (ini.GetInt(s, L("FixedNoFields"), v) == 0 && v > 0) {
        if (v > maxFields)
          Note(messages, QStringLiteral("[%1] FixedNoFields %2 is above File.MaximumNumFields; %3 is used.")
                             .arg(s).arg(v).arg(maxFields));
        d.RecordLines = std::min(v, maxFields);
        d.RecordMethod = D::NumLines;
      }
      fixedNoChars();

      QString code16;
      const int rec = ini.GetString(s, L("EndOfRecCharCode"), code16);
      if (rec != 0) {
        d.RecordDelimiter.clear();
      } else if (code16.compare(QLatin1String("crlf"), Qt::CaseInsensitive) == 0) {
        d.RecordDelimiter = kCrLf;
        d.RecordMethod = D::EOR;
        d.LineDelimiter.clear();
        d.LineMethod = D::NumChars;
      } else if (const char16_t c = ParseDelimiterCode(code16)) {
        d.RecordDelimiter = QString(QChar(c));
        d.RecordMethod = D::EOR;
      } else {
        Note(messages, QStringLiteral("[%1] EndOfRecCharCode \"%2\" names no usable character.").arg(s, code16));
      }

      if (ini.GetString(s, L("EndOfFieldCharCode"), code16) == 0) {
        if (code16.compare(QLatin1String("crlf"), Qt::CaseInsensitive) == 0) {
          d.LineDelimiter = kCrLf;
          d.LineMethod = D::EOL;
          if (d.RecordDelimiter == kCrLf) {
            d.RecordDelimiter.clear();
            d.RecordMethod = D::NumLines;
          }
        } else if (const char16_t c = ParseDelimiterCode(code16)) {
          d.LineDelimiter = QString(QChar(c));
          d.LineMethod = D::EOL;
          if (d.RecordDelimiter == d.LineDelimiter) {
            d.RecordDelimiter.clear();
            d.RecordMethod = D::NumLines;
          }
        } else {
          Note(messages, QStringLiteral("[%1] EndOfFieldCharCode \"%2\" names no usable character.").arg(s, code16));
        }
      }

      QString method;
      if (ini.GetString(s, L("RecordMethod"), method) == 0) {
        if (BeginsWith(method, 'e'))
          d.RecordMethod = D::EOR;
        else if (BeginsWith(method, 'f'))
          d.RecordMethod = D::NumLines;
      }
      fieldMethod();
      QString type;
      ini.GetString(s, L("Type"), type);
      d.Type = BeginsWith(type, 'd') ? D::Database : D::File;
      selectStatement();
      ApplyVariableKeys(ini, s, d, messages);
      break;
    }
  }
}

void CFileDataTypeSettings::ApplyVariableKeys(CIniFile& ini, const QString& s, CDataFileDefinition& d,
                                              QStringList* messages) {
  QString method;
  ini.GetString(s, L("VarRecordMethod"), method);
  d.VarType = BeginsWith(method, 'f');
  ini.GetInt(s, L("VarRecordLength"), d.VarRecChars);
  ini.GetInt(s, L("VarSkipRecords"), d.VarSkip);

  const int maxFields = DataFileLimits().MaximumNumFields;
  const CDataFileDefinition builtIn = BuiltInLayout(D::Custom);
  VarFieldSpec record{};
  for (int n = 1;; ++n) {
    int field = 0;
    if (ini.GetInt(s, QStringLiteral("VarField.%1.Field").arg(n), field) != 0) break;
    if (n <= 2) record = builtIn.VarFields[size_t(n - 1)];
    int start = record.start;
    ini.GetInt(s, QStringLiteral("VarField.%1.Start").arg(n), start);
    int length = record.length;
    ini.GetInt(s, QStringLiteral("VarField.%1.Length").arg(n), length);
    record.field = field - 1;
    record.start = start - 1;
    if (record.start < 0 || record.start > 255) record.start = 0;
    record.length = length <= 0 ? 1 : length;
    if (record.field < 0 || record.field >= maxFields) {
      // An output field outside the parsed record's field table cannot be filled.
      Note(messages, QStringLiteral("[%1] VarField.%2.Field %3 is not a field number of 1..%4; the entry is dropped.")
                         .arg(s).arg(n).arg(field).arg(maxFields));
      continue;
    }
    if (n <= 2 && d.VarFields.size() >= size_t(n))
      d.VarFields[size_t(n - 1)] = record;
    else
      d.VarFields.push_back(record);
  }
}

void CFileDataTypeSettings::Save(CIniFile& ini) const {
  if (!m_missing) return;

  // The section of the file that stands for a settings section: the first one whose
  // name matches without regard to case (the loader accepts any case).
  auto existingName = [&](const QString& wanted) {
    for (const auto& item : ini.Items())
      if (!item->m_bComment && item->m_name.compare(wanted, Qt::CaseInsensitive) == 0) return item->m_name;
    return wanted;
  };
  // Writes a key only when the section lacks it: what the user wrote stays.
  auto complete = [&](const QString& section, const std::vector<std::pair<const char*, const char*>>& keys) {
    const QString name = existingName(section);
    for (const auto& [key, value] : keys) {
      CIniSection* sec = ini.FindSection(name);
      if (sec && ini.FindKey(L(key), sec)) continue;
      ini.SetString(name, L(key), L(value));
    }
  };

  QString current;
  ini.GetString(L("System"), L("DefaultFileType"), current);
  const qsizetype paren = current.indexOf(u'(');
  if (paren >= 0) current.truncate(paren);
  if (current.trimmed().isEmpty())
    ini.SetString(L("System"), L("DefaultFileType"),
                  L("1upformat (csv, 1upformat, scitex, text1, text2, custom, database, variable)"));

  complete(L("FileDataType.Csv"), {{"KeyField", "1"}});
  complete(L("FileDataType.1Upformat"), {{"KeyField", "1"}});
  complete(L("FileDataType.Custom"), {{"KeyField", "1"},
                                      {"Type", "File (File, Database, Variable)"},
                                      {"RecordMethod", "eor (eor, fixed)"},
                                      {"EndOfRecCharCode", "U000C"},
                                      {"FixedNoFields", "8"},
                                      {"FieldMethod", "eof (eof, fixed)"},
                                      {"EndOfFieldCharCode", "U002c"},
                                      {"FixedNoChars", "40"},
                                      {"SelectStatement", " "},
                                      {"VarRecordMethod", "EOR (EOR, Fixed)"},
                                      {"VarRecordLength", "0"},
                                      {"VarSkipRecords", "0"}});
  complete(L("FileDataType.Database"),
           {{"KeyField", "1"}, {"SelectStatement", " "}, {"Type", "Database (File, Database, Variable)"}});
  complete(L("FileDataType.Scitex"), {{"KeyField", "1"},
                                      {"FixedNoLines", "8"},
                                      {"FieldMethod", "eof (eof, fixed)"},
                                      {"EndOfFieldCharCode", "crlf"},
                                      {"FixedNoChars", "40"}});
  complete(L("FileDataType.Text1"), {{"KeyField", "1"}, {"FixedNoLines", "8"}});
  complete(L("FileDataType.Text2"), {{"KeyField", "1"}});
  complete(L("FileDataType.Variable"), {{"KeyField", "1"},
                                        {"Type", "File (File, Database, Variable)"},
                                        {"VarRecordMethod", "EOR (EOR, Fixed)"},
                                        {"VarRecordLength", "0"},
                                        {"VarSkipRecords", "0"},
                                        {"VarField.1.Field", "1"},
                                        {"VarField.1.Start", "1"},
                                        {"VarField.1.Length", "20"},
                                        {"VarField.2.Field", "2"},
                                        {"VarField.2.Start", "21"},
                                        {"VarField.2.Length", "20"}});
}
