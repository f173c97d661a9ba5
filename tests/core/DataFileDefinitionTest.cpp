// Data-file definitions stored in job-file keys under a prefix.
#include <gtest/gtest.h>

#include "SettingsTestSupport.h"
#include "core/DataFileDefinition.h"
#include "core/DataFileLimits.h"

using D = CDataFileDefinition;

TEST(DataFileDefinition, FreshDefinitionSavesEveryKeyUnderThePrefix) {
  IniFixture f("[File]\nPath=x\n");
  D d;
  EXPECT_EQ(d.Save(f.Ini(), QStringLiteral("File"), QStringLiteral("Format.")), 0);
  EXPECT_EQ(f.Saved(), CrlfText("[File]\nPath=x\nFormat.FileType=Custom\nFormat.Type=F\nFormat.RecordMethod=NumLines\n"
                                "Format.RecordLines=8\nFormat.RecordDelimiter=\nFormat.LineMethod=EOL\n"
                                "Format.LineChars=1\nFormat.LineDelimiter=x000Dx000A\nFormat.SelectStatement=\n"
                                "Format.VarType=E\nFormat.VarRecChars=0\nFormat.VarSkip=0\nFormat.VarFields=0\n"
                                "Format.PostalMethod=None\nFormat.SortMethod=None\nFormat.PostCodeLine=1\n"
                                "Format.PostCodeLineAt=1\nFormat.PostCodePos=1\nFormat.PostCodeChars=256\n"
                                "Format.SortLine=1\nFormat.SortLineAt=1\nFormat.SortPos=1\nFormat.SortChars=256\n"
                                "Format.CodePage=1252\nFormat.KeyField=1\n"));
}

TEST(DataFileDefinition, EveryMemberSurvivesSaveAndLoad) {
  IniFixture f("");
  D d;
  d.FileType = D::Var;
  d.Type = D::Variable;
  d.RecordMethod = D::EOR;
  d.LineMethod = D::NumChars;
  d.PostalMethod = D::PostalLineAt;
  d.SortMethod = D::SortByFullLine;
  d.RecordLines = 3;
  d.LineChars = 17;
  d.SelectStatement = QStringLiteral("select a, b from t");
  d.PostCodeLine = 2;
  d.PostCodeLineAt = 3;
  d.PostCodePos = 4;
  d.PostCodeChars = 5;
  d.SortLine = 6;
  d.SortLineAt = 7;
  d.SortPos = 8;
  d.SortChars = 9;
  d.RecordDelimiter = QString(QChar(0x0C)) + QChar(0x2028);
  d.LineDelimiter = QStringLiteral("|");
  d.CodePage = D::kUnicodeBE;
  d.VarType = true;
  d.VarRecChars = 120;
  d.VarSkip = 2;
  d.VarFields = {{0, 0, 10}, {3, 10, 5}};
  d.KeyField = 4;
  d.Save(f.Ini(), QStringLiteral("File"), QStringLiteral("Format."));
  const QByteArray bytes = f.Saved();
  EXPECT_TRUE(bytes.contains("Format.RecordDelimiter=x000Cx2028\r\n"));
  EXPECT_TRUE(bytes.contains("Format.VarField1=3,10,5\r\n"));
  EXPECT_TRUE(bytes.contains("Format.CodePage=UnicodeBE\r\n"));

  D back;
  back.Load(f.Ini(), QStringLiteral("File"), QStringLiteral("Format."));
  EXPECT_EQ(back, d);
  EXPECT_TRUE(back.IsUnicodeBE());
  // Another prefix sees nothing and keeps the defaults.
  D other;
  other.Load(f.Ini(), QStringLiteral("File"), QStringLiteral("Other."));
  EXPECT_EQ(other, D());
}

TEST(DataFileDefinition, EnumerationsAreMatchedByPrefixWithoutCase) {
  struct Case {
    const char* key;
    const char* value;
    int D::*member;
    int expected;
  } cases[] = {
      {"FileType", "csv", &D::FileType, D::CSV},
      {"FileType", "Variable", &D::FileType, D::Var},
      {"FileType", "Text", &D::FileType, D::Custom},
      {"FileType", "text2 (whatever)", &D::FileType, D::Text2},
      {"FileType", "1upformat", &D::FileType, D::OneUp},
      {"FileType", "dbase", &D::FileType, D::DBase},
      {"RecordMethod", "numlines", &D::RecordMethod, D::NumLines},
      {"RecordMethod", "eor", &D::RecordMethod, D::EOR},
      {"RecordMethod", "x", &D::RecordMethod, D::EOR},
      {"LineMethod", "NUMCHARS", &D::LineMethod, D::NumChars},
      {"PostalMethod", "lineat", &D::PostalMethod, D::PostalLineAt},
      {"PostalMethod", "extract", &D::PostalMethod, D::PostalExtract},
      {"SortMethod", "fullline", &D::SortMethod, D::SortByFullLine},
      {"Type", "database", &D::Type, D::Database},
      {"Type", "v", &D::Type, D::Variable},
      {"Type", "x", &D::Type, D::File},
      {"CodePage", "UnicodeLE", &D::CodePage, D::kUnicodeLE},
      {"CodePage", "unicodele", &D::CodePage, 0},
      {"CodePage", "932 (Japanese)", &D::CodePage, 932},
      {"CodePage", "", &D::CodePage, 1252},
      {"RecordLines", "", &D::RecordLines, 8},
      {"RecordLines", "0", &D::RecordLines, 1},
      {"LineChars", "abc", &D::LineChars, 1},
      {"LineChars", "12", &D::LineChars, 12},
      {"KeyField", "", &D::KeyField, 1},
      {"VarSkip", "x", &D::VarSkip, 0},
  };
  for (const Case& c : cases) {
    IniFixture f((QByteArray("[File]\nFormat.") + c.key + "=" + c.value + "\n").constData());
    D d;
    d.Load(f.Ini(), QStringLiteral("File"), QStringLiteral("Format."));
    EXPECT_EQ(d.*(c.member), c.expected) << c.key << "=" << c.value;
  }
}

TEST(DataFileDefinition, VarFieldEntriesAreCheckedAgainstTheFieldLimit) {
  IniFixture f("[File]\nFormat.VarFields=6\nFormat.VarField0=1,2,3\nFormat.VarField1=120,0,5\n"
               "Format.VarField2=98,x,4\nFormat.VarField3=-1,0,4\nFormat.VarField4=5\nFormat.VarField5=99,1,1\n");
  D d;
  d.Load(f.Ini(), QStringLiteral("File"), QStringLiteral("Format."));
  const std::vector<VarFieldSpec> expected = {{1, 2, 3}, {98, 0, 4}, {5, 0, 0}};
  EXPECT_EQ(d.VarFields, expected);

  IniFixture g("[File]\nFormat.VarFields=2000000000\nFormat.VarField0=1,2,3\n");
  d.Load(g.Ini(), QStringLiteral("File"), QStringLiteral("Format."));
  EXPECT_EQ(d.VarFields.size(), 1u);
}

TEST(DataFileDefinition, DelimitersAreCodeUnitLists) {
  struct Case {
    const char* value;
    QString expected;
  } cases[] = {
      {"x000Dx000A", QStringLiteral("\r\n")},
      {"", QString()},
      {"x002C", QStringLiteral(",")},
      {"junkx0009", QStringLiteral("\t")},
  };
  for (const Case& c : cases) {
    IniFixture f((QByteArray("[File]\nFormat.LineDelimiter=") + c.value + "\n").constData());
    D d;
    d.Load(f.Ini(), QStringLiteral("File"), QStringLiteral("Format."));
    EXPECT_EQ(d.LineDelimiter, c.expected) << c.value;
  }
}
