// The eight data-file types: built-in layouts, the sections that adjust them, and a
// saver that only fills in what is missing.
#include <gtest/gtest.h>

#include "SettingsTestSupport.h"
#include "core/DataFileLimits.h"
#include "core/FileDataTypeSettings.h"
#include "core/Settings.h"

using D = CDataFileDefinition;

namespace {
const char* const kAllSections =
    "[FileDataType.CSV]\nKeyField=1\n[FileDataType.1UPFORMAT]\nKeyField=1\n[FileDataType.SCITEX]\nKeyField=1\n"
    "[FileDataType.TEXT1]\nKeyField=1\n[FileDataType.TEXT2]\nKeyField=1\n[FileDataType.Database]\nKeyField=1\n"
    "[FileDataType.Variable]\nKeyField=1\n";

QByteArray WithAll(const char* system, const char* custom) {
  return QByteArray(system) + kAllSections + "[FileDataType.Custom]\n" + custom;
}
}  // namespace

TEST(FileDataTypes, BuiltInLayoutsByName) {
  IniFixture f("");
  CFileDataTypeSettings t;
  t.Load(f.Ini());
  ASSERT_EQ(t.Types().size(), 8u);
  for (int code = 0; code < 8; ++code) {
    ASSERT_NE(t.FindType(code), nullptr);
    EXPECT_EQ(CFileDataTypeSettings::TypeCodeOfName(CFileDataTypeSettings::TypeName(code)), code);
  }
  EXPECT_EQ(CFileDataTypeSettings::TypeCodeOfName(QStringLiteral("SCITEX")), D::Scitex);
  EXPECT_EQ(CFileDataTypeSettings::TypeCodeOfName(QStringLiteral("tab")), -1);
  const D& csv = *t.FindType(D::CSV);
  EXPECT_EQ(csv.RecordMethod, D::EOR);
  EXPECT_EQ(csv.RecordDelimiter, QStringLiteral("\r\n"));
  EXPECT_EQ(csv.LineDelimiter, QStringLiteral(","));
  const D& text1 = *t.FindType(D::Text1);
  EXPECT_EQ(text1.RecordMethod, D::NumLines);
  EXPECT_EQ(text1.RecordLines, 8);
  EXPECT_TRUE(text1.RecordDelimiter.isEmpty());
  EXPECT_EQ(t.FindType(D::Text2)->RecordDelimiter, QStringLiteral("\v"));
  EXPECT_EQ(t.FindType(D::OneUp)->RecordDelimiter, QStringLiteral("\f"));
  EXPECT_EQ(t.FindType(D::DBase)->Type, D::Database);
  const D& var = *t.FindType(D::Var);
  EXPECT_EQ(var.Type, D::Variable);
  ASSERT_EQ(var.VarFields.size(), 2u);
  EXPECT_EQ(var.VarFields[1], (VarFieldSpec{1, 20, 20}));
  EXPECT_EQ(t.CurrentType()->FileType, D::Custom);
  EXPECT_TRUE(t.IsDirty());
}

TEST(FileDataTypes, DefaultFileTypeSelectsTheCurrentType) {
  struct Case {
    const char* value;
    int code;
    bool dirty;
  } cases[] = {
      {"csv (anything at all)", D::CSV, false},
      {"   Scitex", D::Scitex, false},
      {"VARIABLE", D::Var, false},
      {"", D::Custom, true},
      {"  (csv)", D::Custom, true},
      {"bogus", D::Custom, false},
  };
  for (const Case& c : cases) {
    IniFixture f(WithAll((QByteArray("[System]\nDefaultFileType=") + c.value + "\n").constData(), "KeyField=1\n"));
    CFileDataTypeSettings t;
    QStringList messages;
    t.Load(f.Ini(), &messages);
    ASSERT_NE(t.CurrentType(), nullptr);
    EXPECT_EQ(t.CurrentType()->FileType, c.code) << c.value;
    EXPECT_EQ(t.IsDirty(), c.dirty) << c.value;
    EXPECT_EQ(messages.size(), QByteArray(c.value) == "bogus" ? 1 : 0) << c.value;
  }
}

TEST(FileDataTypes, CustomSectionRules) {
  struct Case {
    const char* keys;
    int recordMethod;
    const char* recordDelimiter;
    int lineMethod;
    const char* lineDelimiter;
    int recordLines;
    int lineChars;
  } cases[] = {
      // The default text's custom section: form feed records, comma fields.
      {"RecordMethod=eor (eor, fixed)\nEndOfRecCharCode=U000C\nFixedNoFields=8\nFieldMethod=eof (eof, fixed)\n"
       "EndOfFieldCharCode=U002c\nFixedNoChars=40\n",
       D::EOR, "\f", D::EOL, ",", 8, 40},
      {"EndOfRecCharCode=13\n", D::EOR, "\r", D::EOL, ",", 8, 40},
      {"EndOfRecCharCode=300\n", D::EOR, "\f", D::EOL, ",", 8, 40},
      {"EndOfRecCharCode=abc\n", D::EOR, "\f", D::EOL, ",", 8, 40},
      {"EndOfRecCharCode=0\n", D::EOR, "\f", D::EOL, ",", 8, 40},
      {"", D::EOR, "", D::EOL, ",", 8, 40},
      {"EndOfRecCharCode=crlf\n", D::EOR, "\r\n", D::NumChars, "", 8, 40},
      {"EndOfRecCharCode=CRLF\nEndOfFieldCharCode=crlf\n", D::NumLines, "", D::EOL, "\r\n", 8, 40},
      {"EndOfRecCharCode=u002C\nEndOfFieldCharCode=44\n", D::NumLines, "", D::EOL, ",", 8, 40},
      {"EndOfRecCharCode=uu0009\n", D::EOR, "\t", D::EOL, ",", 8, 40},
      {"FixedNoChars=1000\n", D::EOR, "", D::NumChars, ",", 8, 512},
      {"FixedNoChars=0\nFixedNoFields=-1\n", D::EOR, "", D::EOL, ",", 8, 40},
      {"FixedNoFields=12\n", D::NumLines, "", D::EOL, ",", 12, 40},
      {"FixedNoFields=500\n", D::NumLines, "", D::EOL, ",", 99, 40},
      {"FixedNoFields=12\nRecordMethod=eor\nFieldMethod=fixed\n", D::EOR, "", D::NumChars, ",", 12, 40},
  };
  for (const Case& c : cases) {
    IniFixture f(WithAll("[System]\nDefaultFileType=custom\n", c.keys));
    CFileDataTypeSettings t;
    t.Load(f.Ini());
    const D& d = *t.FindType(D::Custom);
    EXPECT_EQ(d.RecordMethod, c.recordMethod) << c.keys;
    EXPECT_EQ(d.RecordDelimiter, QString::fromLatin1(c.recordDelimiter)) << c.keys;
    EXPECT_EQ(d.LineMethod, c.lineMethod) << c.keys;
    EXPECT_EQ(d.LineDelimiter, QString::fromLatin1(c.lineDelimiter)) << c.keys;
    EXPECT_EQ(d.RecordLines, c.recordLines) << c.keys;
    EXPECT_EQ(d.LineChars, c.lineChars) << c.keys;
    EXPECT_FALSE(t.IsDirty()) << c.keys;
  }
}

TEST(FileDataTypes, TypeSelectAndKeyFieldOfCustom) {
  IniFixture f(WithAll("[System]\nDefaultFileType=custom\n",
                       "Type=Database (File, Database, Variable)\nSelectStatement=  select * from t  \nKeyField=3\n"));
  CFileDataTypeSettings t;
  t.Load(f.Ini());
  const D& d = *t.FindType(D::Custom);
  EXPECT_EQ(d.Type, D::Database);
  EXPECT_EQ(d.SelectStatement, QStringLiteral("select * from t"));
  EXPECT_EQ(d.KeyField, 3);

  IniFixture g(WithAll("[System]\nDefaultFileType=custom\n", "Type=Variable\nKeyField=0\n"));
  QStringList messages;
  t.Load(g.Ini(), &messages);
  EXPECT_EQ(t.FindType(D::Custom)->Type, D::File);  // only "d" is recognised
  EXPECT_EQ(t.FindType(D::Custom)->KeyField, 1);    // 0 is no field number
  EXPECT_EQ(messages.size(), 1);
}

TEST(FileDataTypes, VariableFields) {
  IniFixture f("[FileDataType.Variable]\nVarRecordMethod=fixed\nVarRecordLength=80\nVarSkipRecords=2\n"
               "VarField.1.Field=2\nVarField.1.Length=0\nVarField.2.Field=1\nVarField.2.Start=300\n"
               "VarField.3.Field=5\nVarField.3.Start=0\nVarField.4.Field=0\nVarField.5.Field=7\n"
               "VarField.7.Field=9\n");
  CFileDataTypeSettings t;
  QStringList messages;
  t.Load(f.Ini(), &messages);
  const D& d = *t.FindType(D::Var);
  EXPECT_TRUE(d.VarType);
  EXPECT_EQ(d.VarRecChars, 80);
  EXPECT_EQ(d.VarSkip, 2);
  const std::vector<VarFieldSpec> expected = {
      {1, 0, 1},    // start kept from the built-in entry 1 (0) minus 1 gives -1, so 0; length 0 gives 1
      {0, 0, 20},   // start 300 is outside 0..255
      {4, 0, 20},   // the third entry starts from the second: start 0 - 1 gives 0
      {6, 0, 20},   // entry 4 (field 0) is dropped; entry 5 starts from entry 4's record
  };
  EXPECT_EQ(d.VarFields, expected);
  EXPECT_EQ(messages.size(), 1);  // the dropped entry
}

TEST(FileDataTypes, ScitexAndTextLines) {
  IniFixture f("[FileDataType.Scitex]\nFixedNoLines=12\nFixedNoChars=30\nFieldMethod=eof\n"
               "[FileDataType.Text1]\nFixedNoLines=0\n[FileDataType.CSV]\nKeyField=4\n");
  CFileDataTypeSettings t;
  t.Load(f.Ini());
  const D& s = *t.FindType(D::Scitex);
  EXPECT_EQ(s.RecordLines, 12);
  EXPECT_EQ(s.LineChars, 30);
  EXPECT_EQ(s.LineMethod, D::EOL);  // FieldMethod is applied after FixedNoChars
  EXPECT_EQ(t.FindType(D::Text1)->RecordLines, 8);
  EXPECT_EQ(t.FindType(D::CSV)->KeyField, 4);
}

TEST(FileDataTypes, SaverWritesOnlyWhatIsMissing) {
  // A misspelt Csv section, a Custom section in other letter case missing most keys.
  IniFixture f(
      "[System]\nDefaultFileType=scitex\n\n"
      "[FileDataType.Csvv]\nKeyField=7\n\n"
      "[FileDataType.1UPFORMAT]\nKeyField=2\n[FileDataType.SCITEX]\nKeyField=1\nFixedNoLines=4\n"
      "[FileDataType.TEXT1]\nKeyField=1\n[FileDataType.TEXT2]\nKeyField=1\n[FileDataType.Database]\nKeyField=1\n"
      "[FileDataType.Variable]\nKeyField=1\n"
      "[FILEDATATYPE.CUSTOM]\nFixedNoFields=3\nEndOfRecCharCode=13\n\n");
  CFileDataTypeSettings t;
  t.Load(f.Ini());
  EXPECT_TRUE(t.IsDirty());
  EXPECT_EQ(t.FindType(D::Custom)->RecordDelimiter, QStringLiteral("\r"));
  t.Save(f.Ini());
  const QByteArray out = f.Saved();
  EXPECT_EQ(out, CrlfText(
      "[System]\nDefaultFileType=scitex\n\n"
      "[FileDataType.Csvv]\nKeyField=7\n\n"
      "[FileDataType.1UPFORMAT]\nKeyField=2\n[FileDataType.SCITEX]\nKeyField=1\nFixedNoLines=4\n"
      "FieldMethod=eof (eof, fixed)\nEndOfFieldCharCode=crlf\nFixedNoChars=40\n"
      "[FileDataType.TEXT1]\nKeyField=1\nFixedNoLines=8\n[FileDataType.TEXT2]\nKeyField=1\n"
      "[FileDataType.Database]\nKeyField=1\nSelectStatement= \nType=Database (File, Database, Variable)\n"
      "[FileDataType.Variable]\nKeyField=1\nType=File (File, Database, Variable)\nVarRecordMethod=EOR (EOR, Fixed)\n"
      "VarRecordLength=0\nVarSkipRecords=0\nVarField.1.Field=1\nVarField.1.Start=1\nVarField.1.Length=20\n"
      "VarField.2.Field=2\nVarField.2.Start=21\nVarField.2.Length=20\n"
      "[FILEDATATYPE.CUSTOM]\nFixedNoFields=3\nEndOfRecCharCode=13\nKeyField=1\n"
      "Type=File (File, Database, Variable)\nRecordMethod=eor (eor, fixed)\nFieldMethod=eof (eof, fixed)\n"
      "EndOfFieldCharCode=U002c\nFixedNoChars=40\nSelectStatement= \nVarRecordMethod=EOR (EOR, Fixed)\n"
      "VarRecordLength=0\nVarSkipRecords=0\n\n"
      "[FileDataType.Csv]\nKeyField=1\n"));

  // The completed file loads clean, with the user's values where they were.
  IniFixture g(QByteArray(out).replace("\r\n", "\n").constData());
  t.Load(g.Ini());
  EXPECT_FALSE(t.IsDirty());
  EXPECT_EQ(t.CurrentType()->FileType, D::Scitex);
  EXPECT_EQ(t.FindType(D::Scitex)->RecordLines, 4);
  EXPECT_EQ(t.FindType(D::OneUp)->KeyField, 2);
  EXPECT_EQ(t.FindType(D::Custom)->RecordLines, 3);
}

TEST(FileDataTypes, DuplicatedSectionsAreAppliedInOrderWithoutMarking) {
  IniFixture f(WithAll("[System]\nDefaultFileType=csv\n", "KeyField=1\n[FileDataType.csv]\nKeyField=5\n"));
  CFileDataTypeSettings t;
  t.Load(f.Ini());
  EXPECT_EQ(t.FindType(D::CSV)->KeyField, 5);
  EXPECT_FALSE(t.IsDirty());
}

TEST(FileDataTypes, FixedNoFieldsIsCappedByTheFieldLimitOfTheSameFile) {
  zvtest::TempProgramFolder folder;
  folder.Write(QStringLiteral("ZentrovaSettings.cfg"),
               CrlfText("[System]\nFile.MaximumNumFields=20\n[FileDataType.Custom]\nFixedNoFields=50\n"));
  CSettings s;
  s.SetPaths(folder.File(QStringLiteral("ZentrovaSettings.cfg")), folder.File(QStringLiteral("Settings.ini")));
  CIniFile ini(s.SettingsPath());
  ini.Load();
  s.Load(ini);
  EXPECT_EQ(s.FileDataTypes.FindType(D::Custom)->RecordLines, 20);
  EXPECT_EQ(s.LoadMessages().size(), 1);
}
