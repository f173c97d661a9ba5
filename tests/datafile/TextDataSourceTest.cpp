// Text data files of every layout: indexing, golden records, limits and questions.
#include <gtest/gtest.h>

#include <QFile>
#include <random>

#include "DataFileTestSupport.h"
#include "core/StringTable.h"
#include "datafile/TextDataSource.h"
#include "support/TestSupport.h"

namespace {
using D = CDataFileDefinition;
using Records = std::vector<QStringList>;

struct Loaded {
  int result = -1;
  std::unique_ptr<CTextDataSource> source;
};

Loaded Load(const zvtest::TempProgramFolder& dir, const QString& name, const D& def, double slice = 0.1) {
  Loaded out;
  out.source = std::make_unique<CTextDataSource>(def);
  out.source->m_sliceSeconds = slice;
  std::unique_ptr<CIndexBuildState> state;
  out.result = out.source->Open(dir.File(name), state);
  while (out.result == 0 && state) out.result = out.source->BuildIndex(state);
  return out;
}

struct LayoutCase {
  const char* name;
  int type;
  QString text;
  Records expected;
};

TEST(TextDataSource, GoldenRecordsPerLayout) {
  zvtest::ScriptedMessageBox box(ZV_IDYES);
  D numChars = dftest::Layout(D::Custom);
  const std::vector<LayoutCase> cases = {
      {"csv with quotes", D::CSV, QStringLiteral("a,\"b,c\",\"say \"\"hi\"\"\"\r\nx,,z\r\nlast,line"),
       {{"a", "b,c", "say \"hi\""}, {"x", "", "z"}, {"last", "line"}}},
      {"csv with LF line ends", D::CSV, QStringLiteral("1,2\n3,4\n"), {{"1", "2"}, {"3", "4"}}},
      {"custom", D::Custom, QStringLiteral("\f1,2,3\f4,,6\fseven\r\nline,8\f"),
       {{"1", "2", "3"}, {"4", "", "6"}, {"seven\r\nline", "8"}}},
      {"1upformat", D::OneUp, QStringLiteral("\fName\r\nStreet\r\n\f\r\nOther\r\nRoad\r\nTown\f\r\nLast"),
       {{"Name", "Street"}, {"Other", "Road", "Town"}, {"Last"}}},
      {"text2", D::Text2, QStringLiteral("a\r\nb\r\n\vc\r\nd\v"), {{"a", "b"}, {"c", "d"}}},
  };
  for (const LayoutCase& c : cases) {
    SCOPED_TRACE(c.name);
    zvtest::TempProgramFolder dir;
    dir.Write("d.txt", dftest::Encode(c.text, 1252));
    Loaded l = Load(dir, "d.txt", dftest::Layout(c.type));
    ASSERT_EQ(l.result, 0);
    EXPECT_EQ(dftest::AllRecords(*l.source), c.expected);
  }
}

// Fields of text files lose their trailing blanks (tabs and leading blanks stay) through
// a reader and through the whole-record read alike; a field of blanks only is empty.
TEST(TextDataSource, FieldsLoseTheirTrailingBlanks) {
  zvtest::ScriptedMessageBox box(ZV_IDYES);
  const std::vector<LayoutCase> cases = {
      {"csv", D::CSV, QStringLiteral("12342   ,   ,c  ,d\r\n\"q \"  , x\t ,\t\r\n"),
       {{"12342", "", "c", "d"}, {"q", " x\t", "\t"}}},
      {"custom", D::Custom, QStringLiteral("\fK1  ,  two  ,\fK2,x \f"), {{"K1", "  two"}, {"K2", "x"}}},
      {"text2", D::Text2, QStringLiteral("a  \r\n   \r\nb\v"), {{"a", "", "b"}}},
  };
  for (const LayoutCase& c : cases) {
    SCOPED_TRACE(c.name);
    zvtest::TempProgramFolder dir;
    dir.Write("d.txt", dftest::Encode(c.text, 1252));
    Loaded l = Load(dir, "d.txt", dftest::Layout(c.type));
    ASSERT_EQ(l.result, 0);
    EXPECT_EQ(dftest::AllRecords(*l.source), c.expected);
    for (int i = 0; i < int(c.expected.size()); ++i) {
      QStringList fields;
      ASSERT_EQ(l.source->ReadRecord(i, fields), 0);
      while (!fields.isEmpty() && fields.last().isEmpty()) fields.removeLast();
      EXPECT_EQ(fields, c.expected[size_t(i)]) << "record " << i;
    }
  }
}

TEST(TextDataSource, LineCountLayoutsCutEveryEightLines) {
  zvtest::ScriptedMessageBox box(ZV_IDYES);
  QString text;
  for (int i = 1; i <= 20; ++i) text += QStringLiteral("L%1\r\n").arg(i);
  for (int type : {int(D::Text1), int(D::Scitex)}) {
    SCOPED_TRACE(type);
    zvtest::TempProgramFolder dir;
    dir.Write("t.txt", text.toLatin1());
    Loaded l = Load(dir, "t.txt", dftest::Layout(type));
    ASSERT_EQ(l.result, 0);
    const Records r = dftest::AllRecords(*l.source);
    ASSERT_EQ(r.size(), 3u);
    EXPECT_EQ(r[0].size(), 8);
    EXPECT_EQ(r[1].first(), "L9");
    EXPECT_EQ(r[2], (QStringList{"L17", "L18", "L19", "L20"}));
    EXPECT_EQ(l.source->GetRecordFieldCount(2), 4);
  }
}

TEST(TextDataSource, CharacterSlices) {
  zvtest::ScriptedMessageBox box(ZV_IDYES);
  // Records by delimiter, fields of four characters.
  D byDelimiter = dftest::Layout(D::CSV);
  byDelimiter.LineMethod = D::NumChars;
  byDelimiter.LineChars = 4;
  // Records of two slices of three characters, no delimiters at all.
  D fixed = dftest::Layout(D::Custom);
  fixed.RecordMethod = D::NumLines;
  fixed.RecordLines = 2;
  fixed.LineMethod = D::NumChars;
  fixed.LineChars = 3;
  struct Case {
    const char* name;
    D def;
    QByteArray bytes;
    Records expected;
  } cases[] = {
      {"by delimiter", byDelimiter, "abcdefghij\r\nKLMN\r\n", {{"abcd", "efgh", "ij"}, {"KLMN"}}},
      {"fixed records", fixed, "abcdefghijklmn", {{"abc", "def"}, {"ghi", "jkl"}, {"mn"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    zvtest::TempProgramFolder dir;
    dir.Write("f.txt", c.bytes);
    Loaded l = Load(dir, "f.txt", c.def);
    ASSERT_EQ(l.result, 0);
    EXPECT_EQ(dftest::AllRecords(*l.source), c.expected);
  }
}

TEST(TextDataSource, SameRecordsInEveryCodePage) {
  zvtest::ScriptedMessageBox box(ZV_IDYES);
  const QString text = QStringLiteral("k1,Zoë\r\nk2,\"x,y\"\r\n");
  const Records expected = {{"k1", QStringLiteral("Zo\u00eb")}, {"k2", "x,y"}};
  struct Case {
    const char* name;
    int cp;
    QByteArray bytes;
  } cases[] = {
      {"1252", 1252, QByteArray("k1,Zo\xeb\r\nk2,\"x,y\"\r\n")},
      {"UTF-16LE", 0xFFFF, dftest::Encode(text, 0xFFFF)},
      {"UTF-16LE with mark", 0xFFFF, dftest::Encode(text, 0xFFFF, true)},
      {"UTF-16BE", 0xFFFE, dftest::Encode(text, 0xFFFE)},
      {"UTF-16BE with mark", 0xFFFE, dftest::Encode(text, 0xFFFE, true)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    zvtest::TempProgramFolder dir;
    dir.Write("c.csv", c.bytes);
    Loaded l = Load(dir, "c.csv", dftest::Layout(D::CSV, c.cp));
    ASSERT_EQ(l.result, 0);
    EXPECT_EQ(dftest::AllRecords(*l.source), expected);
  }
  // Code page 932: double-byte characters in a field.
  zvtest::TempProgramFolder dir;
  dir.Write("j.csv", QByteArray("1,\x93\xfa\x96\x7b\r\n2,\x82\xa0x\r\n"));
  Loaded l = Load(dir, "j.csv", dftest::Layout(D::CSV, 932));
  ASSERT_EQ(l.result, 0);
  EXPECT_EQ(dftest::AllRecords(*l.source), (Records{{"1", QStringLiteral("\u65e5\u672c")}, {"2", QStringLiteral("\u3042x")}}));
  EXPECT_EQ(l.source->Index().At(1).offset, 8);
}

TEST(TextDataSource, RecordAndFieldLimits) {
  zvtest::ScriptedMessageBox box(ZV_IDYES);
  dftest::LimitsGuard guard;
  DataFileLimits().MaximumRecordSize = 10;
  DataFileLimits().MaximumFieldSize = 6;
  DataFileLimits().MaximumNumFields = 3;
  struct Case {
    const char* name;
    int type;
    QByteArray bytes;
    int result;
  } cases[] = {
      {"record of exactly the limit with its delimiter", D::Custom, "1234567,9\f", 0},
      {"record one over the limit", D::Custom, "12345678,0\f", CTextDataSource::RecordTooLong},
      {"csv: the limit counts up to the carriage return", D::CSV, "123456789\r\n", 0},
      {"record without delimiter over the limit", D::CSV, "ok\r\n12345678901", CTextDataSource::RecordTooLong},
      {"too many fields", D::CSV, "a,b,c\r\na,b,c,d\r\n", CTextDataSource::TooManyFields},
      {"line over the field limit", D::Text1, "ok\r\n1234567\r\n", CTextDataSource::FieldTooLong},
      {"binary without line ends", D::CSV, QByteArray(5000, '\x01'), CTextDataSource::RecordTooLong},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    zvtest::TempProgramFolder dir;
    dir.Write("l.txt", c.bytes);
    Loaded l = Load(dir, "l.txt", dftest::Layout(c.type));
    EXPECT_EQ(l.result, c.result);
  }
}

TEST(TextDataSource, QuestionsAnsweredNoRefuseTheFile) {
  struct Case {
    const char* name;
    D def;
    QByteArray bytes;
    int question;  // string id asked, 0: none
  } cases[] = {
      {"little endian file looks big endian", dftest::Layout(D::CSV, 0xFFFF), QByteArray("\xfe\xff\0a\0\r\0\n", 8), 40043},
      {"big endian file looks little endian", dftest::Layout(D::CSV, 0xFFFE), QByteArray("\xff\xfe" "a\0\r\0\n\0", 8), 40045},
      {"no record marker", dftest::Layout(D::Custom), QByteArray("a,b,c"), 40047},
      {"no field marker", dftest::Layout(D::Text1), QByteArray("abc"), 40048},
      {"a mark of the right order asks nothing", dftest::Layout(D::CSV, 0xFFFF), QByteArray("\xff\xfe" "a\0\r\0\n\0", 8), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    zvtest::TempProgramFolder dir;
    dir.Write("q.txt", c.bytes);
    for (int answer : {ZV_IDNO, ZV_IDYES}) {
      zvtest::ScriptedMessageBox box(answer);
      Loaded l = Load(dir, "q.txt", c.def);
      if (c.question == 0) {
        EXPECT_EQ(box.Count(), 0);
        EXPECT_EQ(l.result, 0);
        EXPECT_EQ(dftest::AllRecords(*l.source), (Records{{"a"}}));
        continue;
      }
      ASSERT_GE(box.Count(), 1);
      QString text;
      LoadResString(text, c.question);
      if (c.question >= 40047) text = text.left(20);
      EXPECT_TRUE(box.Texts().first().startsWith(text)) << box.Texts().first().toStdString();
      EXPECT_EQ(l.result, answer == ZV_IDNO ? int(CTextDataSource::Refused) : 0);
    }
  }
}

TEST(TextDataSource, MissingFileAndFolderCannotBeOpened) {
  zvtest::ScriptedMessageBox box(ZV_IDYES);
  zvtest::TempProgramFolder dir;
  EXPECT_EQ(Load(dir, "absent.csv", dftest::Layout(D::CSV)).result, CTextDataSource::CannotOpen);
  QDir(dir.Path()).mkdir("sub");
  EXPECT_EQ(Load(dir, "sub", dftest::Layout(D::CSV)).result, CTextDataSource::CannotOpen);
  EXPECT_EQ(box.Count(), 0);
}

TEST(TextDataSource, FileThatChangesWhileIndexedFails) {
  zvtest::ScriptedMessageBox box(ZV_IDYES);
  zvtest::TempProgramFolder dir;
  QByteArray bytes;
  for (int i = 0; i < 200000; ++i) bytes += "key" + QByteArray::number(i) + ",value\r\n";
  dir.Write("grow.csv", bytes);
  CTextDataSource source(dftest::Layout(D::CSV));
  source.m_sliceSeconds = 0;  // one short slice per call
  std::unique_ptr<CIndexBuildState> state;
  ASSERT_EQ(source.Open(dir.File("grow.csv"), state), 0);
  ASSERT_TRUE(state);
  QFile f(dir.File("grow.csv"));
  ASSERT_TRUE(f.open(QIODevice::Append));
  f.write("added,later\r\n");
  f.close();
  int result = 0;
  while (state) result = source.BuildIndex(state);
  EXPECT_EQ(result, CTextDataSource::FileChanged);
}

TEST(TextDataSource, RecordCutShortAfterIndexingReadsEmpty) {
  zvtest::ScriptedMessageBox box(ZV_IDYES);
  zvtest::TempProgramFolder dir;
  dir.Write("s.csv", "a,b\r\nc,d\r\n");
  Loaded l = Load(dir, "s.csv", dftest::Layout(D::CSV));
  ASSERT_EQ(l.result, 0);
  dir.Write("s.csv", "a,b\r\n");
  CDataSourceReader* reader = l.source->CreateReader();
  ASSERT_NE(reader, nullptr);
  EXPECT_EQ(reader->ReadRecord(1), 0);
  EXPECT_TRUE(reader->Record()->Field(0).isEmpty());
  EXPECT_TRUE(reader->Record()->Field(1).isEmpty());
  EXPECT_EQ(reader->ReadRecord(2), 1);  // outside the records
}

TEST(TextDataSource, IndexSlicesGiveTheSameIndexAsOneRun) {
  zvtest::ScriptedMessageBox box(ZV_IDYES);
  zvtest::TempProgramFolder dir;
  QByteArray bytes;
  for (int i = 0; i < 5000; ++i) bytes += "k" + QByteArray::number(i) + ",v\r\n";
  dir.Write("n.csv", bytes);
  Loaded whole = Load(dir, "n.csv", dftest::Layout(D::CSV), 100.0);
  Loaded sliced = Load(dir, "n.csv", dftest::Layout(D::CSV), 0.0);
  ASSERT_EQ(whole.result, 0);
  ASSERT_EQ(sliced.result, 0);
  ASSERT_EQ(whole.source->GetRecordCount(), 5000);
  ASSERT_EQ(sliced.source->GetRecordCount(), 5000);
  for (int i = 0; i < 5000; i += 499) {
    EXPECT_EQ(whole.source->Index().At(i).offset, sliced.source->Index().At(i).offset);
    EXPECT_EQ(whole.source->Index().At(i).length, sliced.source->Index().At(i).length);
  }
  QStringList fields;
  EXPECT_EQ(sliced.source->ReadRecord(4999, fields), 0);
  EXPECT_EQ(fields, (QStringList{"k4999", "v"}));
}

TEST(TextDataSource, ByteScanAgreesWithCharacterScan) {
  // Single-byte csv files are scanned as bytes, sixteen or thirty-two at a time; UTF-16
  // files character by character. Both must index the same records and field counts,
  // with quotes, doubled quotes and commas falling on every block and window boundary.
  zvtest::ScriptedMessageBox box(ZV_IDYES);
  dftest::LimitsGuard guard;
  DataFileLimits().MaximumRecordSize = 4000;
  DataFileLimits().MaximumNumFields = 99;
  std::mt19937 rng(7);
  const char alphabet[] = "abc,,\"\"\" x\r\n";
  QString text;
  while (text.size() < 150000) {
    const int n = int(rng() % 300);
    for (int i = 0; i < n; ++i) text += QChar(alphabet[rng() % (sizeof alphabet - 1)]);
    // Keep every record under the field limit: a line break at least every 90 characters.
    if (rng() % 2) text += QStringLiteral("\r\n");
  }
  QString bounded;
  int sinceBreak = 0;
  for (QChar c : text) {
    bounded += c;
    sinceBreak = (c == u'\r' || c == u'\n') ? 0 : sinceBreak + 1;
    if (sinceBreak >= 90) {
      bounded += QStringLiteral("\n");
      sinceBreak = 0;
    }
  }
  zvtest::TempProgramFolder dir;
  dir.Write("b.csv", bounded.toLatin1());
  dir.Write("w.csv", dftest::Encode(bounded, 0xFFFF));
  Loaded bytes = Load(dir, "b.csv", dftest::Layout(D::CSV, 1252));
  Loaded chars = Load(dir, "w.csv", dftest::Layout(D::CSV, 0xFFFF));
  ASSERT_EQ(bytes.result, 0);
  ASSERT_EQ(chars.result, 0);
  ASSERT_GT(bytes.source->GetRecordCount(), 1000);
  ASSERT_EQ(bytes.source->GetRecordCount(), chars.source->GetRecordCount());
  for (int i = 0; i < bytes.source->GetRecordCount(); ++i) {
    const RecordIndexEntry& b = bytes.source->Index().At(i);
    const RecordIndexEntry& w = chars.source->Index().At(i);
    ASSERT_EQ(b.fieldCount, w.fieldCount) << i;
    ASSERT_EQ(b.length, w.length) << i;
    ASSERT_EQ(b.offset * 2, w.offset) << i;
  }
}

TEST(TextDataSource, NulAndReservedCharactersAreCounted) {
  zvtest::ScriptedMessageBox box(ZV_IDYES);
  zvtest::TempProgramFolder dir;
  dir.Write("z.csv", dftest::Encode(QString(QStringLiteral("a\uFFFEx,b\uFFFE\r\nc,")) + QChar(0) + QStringLiteral("y\r\n"),
                                    0xFFFF));
  Loaded l = Load(dir, "z.csv", dftest::Layout(D::CSV, 0xFFFF));
  ASSERT_EQ(l.result, 0);
  EXPECT_EQ(l.source->NulCount(), 1u);
  EXPECT_EQ(l.source->ReservedCount(), 2u);
  // Replaced by the replacement character (a blank), which at a field's end goes with
  // the field's trailing blanks.
  EXPECT_EQ(dftest::AllRecords(*l.source), (Records{{"a x", "b"}, {"c", " y"}}));
}

}  // namespace
