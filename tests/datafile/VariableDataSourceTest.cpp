// Variable-record files: field layout, line and fixed records in every code page.
#include <gtest/gtest.h>

#include "DataFileTestSupport.h"
#include "core/StringTable.h"
#include "datafile/VariableDataSource.h"
#include "support/TestSupport.h"

namespace {
using D = CDataFileDefinition;
using Records = std::vector<QStringList>;

D Var(std::vector<VarFieldSpec> fields, int codePage = 1252) {
  D d = dftest::Layout(D::Var, codePage);
  d.VarFields = std::move(fields);
  return d;
}

struct Opened {
  int result = -1;
  std::unique_ptr<CVariableOpenRequest> request;
  CVariableDataSource* source() { return request->source.get(); }
};

Opened Open(const zvtest::TempProgramFolder& dir, const QByteArray& bytes, const D& def, bool interactive = false) {
  dir.Write("v.txt", bytes);
  Opened o;
  o.request = std::make_unique<CVariableOpenRequest>();
  o.request->path = dir.File("v.txt");
  o.request->definition = def;
  o.request->interactive = interactive;
  o.result = CVariableDataSource::Create(*o.request);
  if (o.result == 0) {
    CVariableDataSource::StartIndex(*o.request);
    o.request->Wait();
    o.result = o.request->result;
  }
  return o;
}

TEST(VariableDataSource, FieldLayout) {
  CVariableDataSource s(Var({{0, 0, 3}, {2, 10, 5}}));
  EXPECT_EQ(s.OutputFieldCount(), 3);
  EXPECT_EQ(s.SmallestStart(), 0);
  EXPECT_EQ(s.FieldSpan(), 15);
  EXPECT_EQ(s.TotalOutputSize(), 10);
  EXPECT_EQ(s.GetFieldCount(), 3);
  CVariableDataSource t(Var({{1, 4, 2}, {0, 2, 1}}));
  EXPECT_EQ(t.SmallestStart(), 2);
  EXPECT_EQ(t.FieldSpan(), 4);
}

struct VarCase {
  const char* name;
  D def;
  QByteArray bytes;
  Records expected;
};

TEST(VariableDataSource, GoldenRecords) {
  const std::vector<VarFieldSpec> f02 = {{0, 0, 3}, {2, 10, 5}};
  const std::vector<VarFieldSpec> f20 = {{2, 10, 5}, {0, 0, 3}};
  D skip = Var({{0, 1, 2}});
  skip.VarSkip = 2;
  D fixed = Var({{0, 0, 2}, {1, 3, 2}});
  fixed.VarType = true;
  fixed.VarRecChars = 5;
  D fixedSkip = fixed;
  fixedSkip.VarSkip = 1;
  D fixed932 = fixed;
  fixed932.CodePage = 932;
  const QString lines = QStringLiteral("abcdefghijKLMNOpq\r\nxyz\r\n0123456789ABCDE\n");
  const Records linesExpected = {{"abc", "", "KLMNO"}, {"xyz"}, {"012", "", "ABCDE"}};
  const std::vector<VarCase> cases = {
      {"fields 0 and 2, CR LF and LF", Var(f02), lines.toLatin1(), linesExpected},
      {"entries in other order", Var(f20), lines.toLatin1(), linesExpected},
      {"UTF-16LE with mark", Var(f02, 0xFFFF), dftest::Encode(lines, 0xFFFF, true), linesExpected},
      {"UTF-16BE", Var(f02, 0xFFFE), dftest::Encode(lines, 0xFFFE), linesExpected},
      {"line shorter than a field's start, exact end", Var({{0, 2, 3}}), "ab\nabcde\nabcdefg", {{}, {"cde"}, {"cde"}}},
      {"skipped lines", skip, "h1\nh2\nxAB\nyCD", {{"AB"}, {"CD"}}},
      {"fixed records with a short last one", fixed, "ab cdef ghij", {{"ab", "cd"}, {"ef", "gh"}, {"ij"}}},
      {"fixed records after a skipped one", fixedSkip, "ab cdef ghij", {{"ef", "gh"}, {"ij"}}},
      {"fixed records, code page 932", fixed932, QByteArray("\x82\xa0" "b c\x93\xfa" "ef gh", 12),
       {{QStringLiteral("\u3042b"), QStringLiteral("c\u65e5")}, {"ef", "gh"}}},
      {"line records, code page 932", Var({{0, 1, 2}}, 932), QByteArray("\x82\xa0\x93\xfa\x96\x7b\r\nxy\n", 11),
       {{QStringLiteral("\u65e5\u672c")}, {"y"}}},
  };
  for (const VarCase& c : cases) {
    SCOPED_TRACE(c.name);
    zvtest::ScriptedMessageBox box(ZV_IDYES);
    zvtest::TempProgramFolder dir;
    Opened o = Open(dir, c.bytes, c.def);
    ASSERT_EQ(o.result, 0);
    EXPECT_EQ(dftest::AllRecords(*o.source()), c.expected);
    EXPECT_EQ(box.Count(), 0);
  }
}

TEST(VariableDataSource, MissingFieldYieldsAnEmptyTextInTheList) {
  zvtest::TempProgramFolder dir;
  Opened o = Open(dir, "abcdefghijKLMNO\n", Var({{0, 0, 3}, {2, 10, 5}}));
  ASSERT_EQ(o.result, 0);
  QStringList fields;
  ASSERT_EQ(o.source()->ReadRecord(0, fields), 0);
  EXPECT_EQ(fields, (QStringList{"abc", "", "KLMNO"}));
}

TEST(VariableDataSource, ChecksAskOrRefuse) {
  struct Case {
    const char* name;
    D def;
    QByteArray bytes;
    int question;
  } cases[] = {
      {"single-byte file with a UTF-16 mark", Var({{0, 0, 2}}), "\xff\xfe" "ab\n", 40056},
      {"little endian file with a big-endian mark", Var({{0, 0, 2}}, 0xFFFF), QByteArray("\xfe\xff\0a\0\n", 6), 40043},
      {"no line end in the sample", Var({{0, 0, 2}}), "abcdef", 40047},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    zvtest::TempProgramFolder dir;
    {
      // Not interactive: refused without a question.
      zvtest::ScriptedMessageBox box(ZV_IDYES);
      EXPECT_EQ(Open(dir, c.bytes, c.def, false).result, CVariableDataSource::Refused);
      EXPECT_EQ(box.Count(), 0);
    }
    for (int answer : {ZV_IDNO, ZV_IDYES}) {
      zvtest::ScriptedMessageBox box(answer);
      Opened o = Open(dir, c.bytes, c.def, true);
      ASSERT_GE(box.Count(), 1);
      QString text;
      LoadResString(text, c.question);
      EXPECT_TRUE(box.Texts().first().startsWith(text.left(20)));
      EXPECT_EQ(o.result, answer == ZV_IDNO ? int(CVariableDataSource::Refused) : 0);
    }
  }
}

TEST(VariableDataSource, UnusableLayoutsAndFilesFail) {
  zvtest::ScriptedMessageBox box(ZV_IDYES);
  zvtest::TempProgramFolder dir;
  D fixedNoLength = Var({{0, 0, 2}});
  fixedNoLength.VarType = true;
  fixedNoLength.VarRecChars = 0;
  EXPECT_EQ(Open(dir, "abc\n", Var({})).result, CVariableDataSource::Refused);
  EXPECT_EQ(Open(dir, "abc\n", fixedNoLength).result, CVariableDataSource::Refused);
  CVariableOpenRequest missing;
  missing.path = dir.File("absent.txt");
  missing.definition = Var({{0, 0, 2}});
  EXPECT_EQ(CVariableDataSource::Create(missing), CVariableDataSource::CannotOpen);
}

TEST(VariableDataSource, NulAndReservedInFieldSlicesAreCounted) {
  zvtest::TempProgramFolder dir;
  // The NUL in column 1 is outside every field and is not counted.
  Opened o = Open(dir, dftest::Encode(QString(QStringLiteral("a")) + QChar(0) + QStringLiteral("bc\uFFFE\n"), 0xFFFF),
                  Var({{0, 2, 3}}, 0xFFFF));
  ASSERT_EQ(o.result, 0);
  EXPECT_EQ(o.source()->NulCount(), 0u);
  EXPECT_EQ(o.source()->ReservedCount(), 1u);
  EXPECT_EQ(dftest::AllRecords(*o.source()), (Records{{"bc"}}));  // replaced, then trimmed
}

TEST(VariableDataSource, ProgressEndsWithTheEndMessage) {
  zvtest::TempProgramFolder dir;
  QByteArray bytes;
  for (int i = 0; i < 1000; ++i) bytes += "line" + QByteArray::number(i) + "\n";
  dir.Write("p.txt", bytes);
  CVariableOpenRequest r;
  r.path = dir.File("p.txt");
  r.definition = Var({{0, 0, 8}});
  r.interactive = false;
  std::vector<std::pair<int64_t, int64_t>> posts;
  r.progress = [&](int64_t p, int64_t s) { posts.push_back({p, s}); };
  ASSERT_EQ(CVariableDataSource::Create(r), 0);
  CVariableDataSource::StartIndex(r);
  ASSERT_GE(posts.size(), 2u);
  EXPECT_EQ(posts.front(), (std::pair<int64_t, int64_t>{0, bytes.size()}));
  EXPECT_EQ(posts.back(), (std::pair<int64_t, int64_t>{-1, -1}));
  EXPECT_EQ(r.source->GetRecordCount(), 1000);
}

}  // namespace
