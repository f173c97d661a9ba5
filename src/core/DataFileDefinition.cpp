#include "DataFileDefinition.h"

#include "DataFileLimits.h"
#include "IniFile.h"
#include "TextUtil.h"
#include "Utilities.h"

const char* const CDataFileDefinition::kFileTypeNames[] = {"Custom", "1Up",    "Text1", "Text2",
                                                           "CSV",    "Scitex", "DBase", "Var", nullptr};
const char* const CDataFileDefinition::kRecordMethodNames[] = {"EOR", "NumLines", nullptr};
const char* const CDataFileDefinition::kLineMethodNames[] = {"EOL", "NumChars", nullptr};
const char* const CDataFileDefinition::kPostalMethodNames[] = {"None", "Extract", "FullLine", "LineAt", nullptr};
const char* const CDataFileDefinition::kSortMethodNames[] = {"None", "FullLine", "LineAt", nullptr};

namespace {

QString EnumName(const char* const* names, int count, int value) {
  if (value < 0 || value >= count) value = 0;
  return QString::fromLatin1(names[value]);
}

// Delimiter as "x%04X" per code unit.
QString FormatDelimiter(const QString& text) {
  QVector<char16_t> codes;
  for (QChar c : text) codes.push_back(c.unicode());
  QString out;
  FormatCharCodeList(codes, out);
  return out;
}

QString ParseDelimiter(const QString& text) {
  QVector<char16_t> codes;
  ParseCharCodeList(text, codes);
  QString out;
  for (char16_t c : codes) out.append(QChar(c));
  return out;
}

// Leading base-10 number of a text (optional blanks and sign); 0 when there is none.
int LeadingInt(const QString& text) {
  bool neg = false;
  int i = 0;
  while (i < text.size() && (text[i] == u' ' || text[i] == u'\t')) ++i;
  if (i < text.size() && (text[i] == u'-' || text[i] == u'+')) neg = text[i++] == u'-';
  long long v = 0;
  while (i < text.size() && text[i] >= u'0' && text[i] <= u'9') {
    v = v * 10 + (text[i++].unicode() - u'0');
    if (v > 2147483648LL) v = 2147483648LL;
  }
  v = neg ? -v : v;
  if (v > 2147483647LL) v = 2147483647LL;
  return int(v);
}

}  // namespace

int CDataFileDefinition::Save(CIniFile& ini, const QString& section, const QString& prefix) const {
  auto key = [&](const char* name) { return prefix + QLatin1String(name); };
  auto setInt = [&](const char* name, int v) { ini.SetInt(section, key(name), v); };
  auto setText = [&](const char* name, const QString& v) { ini.SetString(section, key(name), v); };

  setText("FileType", EnumName(kFileTypeNames, 8, FileType));
  setText("Type", Type == Database ? QStringLiteral("D") : Type == Variable ? QStringLiteral("V") : QStringLiteral("F"));
  setText("RecordMethod", EnumName(kRecordMethodNames, 2, RecordMethod));
  setInt("RecordLines", RecordLines);
  setText("RecordDelimiter", FormatDelimiter(RecordDelimiter));
  setText("LineMethod", EnumName(kLineMethodNames, 2, LineMethod));
  setInt("LineChars", LineChars);
  setText("LineDelimiter", FormatDelimiter(LineDelimiter));
  setText("SelectStatement", SelectStatement);
  setText("VarType", VarType ? QStringLiteral("C") : QStringLiteral("E"));
  setInt("VarRecChars", VarRecChars);
  setInt("VarSkip", VarSkip);
  setInt("VarFields", int(VarFields.size()));
  for (size_t i = 0; i < VarFields.size(); ++i) {
    const VarFieldSpec& f = VarFields[i];
    ini.SetString(section, prefix + QStringLiteral("VarField%1").arg(i),
                  QStringLiteral("%1,%2,%3").arg(f.field).arg(f.start).arg(f.length));
  }
  setText("PostalMethod", EnumName(kPostalMethodNames, 4, PostalMethod));
  setText("SortMethod", EnumName(kSortMethodNames, 3, SortMethod));
  setInt("PostCodeLine", PostCodeLine);
  setInt("PostCodeLineAt", PostCodeLineAt);
  setInt("PostCodePos", PostCodePos);
  setInt("PostCodeChars", PostCodeChars);
  setInt("SortLine", SortLine);
  setInt("SortLineAt", SortLineAt);
  setInt("SortPos", SortPos);
  setInt("SortChars", SortChars);
  if (CodePage == kUnicodeLE)
    setText("CodePage", QStringLiteral("UnicodeLE"));
  else if (CodePage == kUnicodeBE)
    setText("CodePage", QStringLiteral("UnicodeBE"));
  else
    setInt("CodePage", CodePage);
  setInt("KeyField", KeyField);
  return 0;
}

int CDataFileDefinition::Load(CIniFile& ini, const QString& section, const QString& prefix) {
  // A key that is absent (or, for numbers, empty) keeps the member's value: a job file
  // written by an older program keeps the defaults for what it lacks.
  auto text = [&](const char* name, QString& out) {
    return ini.GetString(section, prefix + QLatin1String(name), out) == 0;
  };
  auto number = [&](const char* name, int& member) {
    QString v;
    if (text(name, v)) member = LeadingInt(v);
  };
  // A key that is there but empty gives an empty value (GetString leaves its output
  // untouched then, so the output is cleared first).
  auto present = [&](const char* name, QString& out) {
    out.clear();
    return ini.GetString(section, prefix + QLatin1String(name), out) != ZV_INI_MISSING;
  };
  auto enumeration = [&](const char* name, const char* const* names, int& member) {
    QString v;
    if (text(name, v)) member = FindPrefixIndex(v, names);
  };

  QString v;
  enumeration("FileType", kFileTypeNames, FileType);
  if (text("Type", v)) {
    if (v.startsWith(u'D', Qt::CaseInsensitive))
      Type = Database;
    else if (v.startsWith(u'V', Qt::CaseInsensitive))
      Type = Variable;
    else
      Type = File;
  }
  enumeration("RecordMethod", kRecordMethodNames, RecordMethod);
  enumeration("LineMethod", kLineMethodNames, LineMethod);
  enumeration("PostalMethod", kPostalMethodNames, PostalMethod);
  enumeration("SortMethod", kSortMethodNames, SortMethod);
  number("RecordLines", RecordLines);
  number("LineChars", LineChars);
  // Record and field slicing divide by these: a stored 0 or negative value means 1.
  if (RecordLines < 1) RecordLines = 1;
  if (LineChars < 1) LineChars = 1;
  if (present("SelectStatement", v)) SelectStatement = v;
  if (text("VarType", v)) VarType = v.startsWith(u'C', Qt::CaseInsensitive);
  VarRecChars = 0;
  number("VarRecChars", VarRecChars);
  VarSkip = 0;
  number("VarSkip", VarSkip);

  int count = 0;
  number("VarFields", count);
  VarFields.clear();
  const int maxFields = DataFileLimits().MaximumNumFields;
  for (int i = 0; i < count; ++i) {
    if (!text(QStringLiteral("VarField%1").arg(i).toLatin1().constData(), v)) break;
    // Three numbers: field index, start, length; a missing or bad number counts as 0.
    const QStringList parts = v.split(u',');
    auto part = [&](int n) { return n < parts.size() ? StrToIntDefault(parts[n], 0) : 0; };
    VarFieldSpec f{part(0), part(1), part(2)};
    // An index outside the parsed record's field table would write past it: dropped.
    if (f.field < 0 || f.field >= maxFields) continue;
    VarFields.push_back(f);
  }

  number("PostCodeLine", PostCodeLine);
  number("PostCodeLineAt", PostCodeLineAt);
  number("PostCodePos", PostCodePos);
  number("PostCodeChars", PostCodeChars);
  number("SortLine", SortLine);
  number("SortLineAt", SortLineAt);
  number("SortPos", SortPos);
  number("SortChars", SortChars);
  if (present("RecordDelimiter", v)) RecordDelimiter = ParseDelimiter(v);
  if (present("LineDelimiter", v)) LineDelimiter = ParseDelimiter(v);
  if (text("CodePage", v)) {
    if (v == QLatin1String("UnicodeLE"))
      CodePage = kUnicodeLE;
    else if (v == QLatin1String("UnicodeBE"))
      CodePage = kUnicodeBE;
    else
      CodePage = LeadingInt(v);
  }
  KeyField = 1;
  number("KeyField", KeyField);
  return 0;
}
