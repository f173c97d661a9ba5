// Searching the records for a text: the first record in search order whose field holds
// it, the same with the quick filter and on several threads as reading every record.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "DataFileTestSupport.h"
#include "datafile/DataFileLoad.h"
#include "datafile/RecordSearch.h"
#include "datafile/TextDataSource.h"
#include "support/TestSupport.h"

namespace {
using D = CDataFileDefinition;

std::unique_ptr<CTextDataSource> Open(const zvtest::TempProgramFolder& dir, const QByteArray& bytes, const D& def) {
  dir.Write("d.txt", bytes);
  auto source = std::make_unique<CTextDataSource>(def);
  std::unique_ptr<CIndexBuildState> state;
  int result = source->Open(dir.File("d.txt"), state);
  while (result == 0 && state) result = source->BuildIndex(state);
  EXPECT_EQ(result, 0);
  return source;
}

// The answer by reading every record in order.
int Expected(CDataSource& source, const CRecordSearch::Request& request) {
  std::unique_ptr<CDataSourceReader> reader(source.CreateReader());
  const int count = source.GetRecordCount();
  QList<QByteArray> fields;
  if (request.up) {
    for (int r = std::min(request.start, count - 1); r >= 0; --r) {
      CDataSource::ReadRecordAsText(source, *reader, r, fields);
      if (CRecordSearch::FieldsContain(fields, request.text, request.matchCase, source.RecordText())) return r;
    }
  } else {
    for (int r = std::max(0, request.start); r < count; ++r) {
      CDataSource::ReadRecordAsText(source, *reader, r, fields);
      if (CRecordSearch::FieldsContain(fields, request.text, request.matchCase, source.RecordText())) return r;
    }
  }
  return -1;
}

int Search(CDataSource& source, const CRecordSearch::Request& request, int threads) {
  std::unique_ptr<CDataSourceReader> reader(source.CreateReader());
  return CRecordSearch::Find(source, *reader, request, nullptr, nullptr, threads);
}

struct SearchCase {
  QString text;
  bool matchCase;
  int expected;  // first record from the top, downwards
};

TEST(RecordSearch, FirstMatchingFieldAsTheFieldsReadIt) {
  zvtest::ScriptedMessageBox box(ZV_IDYES);
  zvtest::TempProgramFolder dir;
  // 0: quotes inside a field are removed; 1: a doubled quote is one quote;
  // 2: letters beyond ASCII; 3: the euro sign and the ligature oe of code page 1252
  // (bytes 0x80 and 0x9C); 4: the micro sign; 5: a text across two fields is in neither.
  const QString text = QStringLiteral("1,\"ab\"c,x\r\n2,\"say \"\"hi\"\"\",y\r\n3,Caf") + QChar(0xE9) +
                       QStringLiteral(",z\r\n4,x") + QChar(0x80) + QChar(0x9C) + QStringLiteral("y,w\r\n5,5") +
                       QChar(0xB5) + QStringLiteral("m,v\r\n6,left,right\r\n");
  auto source = Open(dir, dftest::Encode(text, 1252), dftest::Layout(D::CSV));
  ASSERT_EQ(source->GetRecordCount(), 6);
  const std::vector<SearchCase> cases = {
      {QStringLiteral("abc"), true, 0},
      {QStringLiteral("ABC"), false, 0},
      {QStringLiteral("ABC"), true, -1},
      {QStringLiteral("\"hi\""), true, 1},
      {QStringLiteral("CAF") + QChar(0xC9), false, 2},
      {QStringLiteral("caf") + QChar(0xC9), true, -1},
      {QStringLiteral("x\u20ac\u0153y"), true, 3},
      {QStringLiteral("X\u20ac\u0152Y"), false, 3},  // the capital ligature folds to the small one
      {QStringLiteral("x\u20ac\u0152y"), true, -1},
      {QStringLiteral("x*"), true, -1},  // the file's characters, not stars
      {QString(QChar(0x80)), true, -1},  // nor the control character of the byte's value
      {QStringLiteral("5") + QChar(0x039C), false, 4},  // Greek capital mu folds as the micro sign does
      {QStringLiteral("leftright"), false, -1},
      {QStringLiteral("left,right"), false, -1},
      {QStringLiteral("t,r"), false, -1},
      {QStringLiteral("\x2603"), false, -1},
  };
  for (const SearchCase& c : cases) {
    SCOPED_TRACE(c.text.toStdString());
    CRecordSearch::Request request;
    request.text = c.text;
    request.matchCase = c.matchCase;
    EXPECT_EQ(Expected(*source, request), c.expected);
    EXPECT_EQ(Search(*source, request, 1), c.expected);
    // Upwards from the last record the only match is the same record.
    request.up = true;
    request.start = source->GetRecordCount() - 1;
    EXPECT_EQ(Search(*source, request, 1), c.expected);
  }
}

class CancelAtOnce : public IDataFileProgress {
 public:
  void PostProgressRange(int64_t t) override { total = t; }
  bool IsCancelled() const override { return true; }
  int64_t total = -1;
};

// Blocks searched on several threads at once still give the first match in search
// order, downwards and upwards, from any start; cancelling finds nothing.
TEST(RecordSearch, ThreadsFindTheFirstMatchInSearchOrder) {
  zvtest::ScriptedMessageBox box(ZV_IDYES);
  zvtest::TempProgramFolder dir;
  const int records = CRecordSearch::kBlockRecords * 4 + 77;
  const std::vector<int> marked{5, CRecordSearch::kBlockRecords * 2 + 3, CRecordSearch::kBlockRecords * 3 + 9,
                                records - 1};
  QByteArray text;
  for (int i = 0; i < records; ++i) {
    const bool mark = std::find(marked.begin(), marked.end(), i) != marked.end();
    text += "R" + QByteArray::number(i) + (mark ? ",\"Needle\" here" : ",hay") + ",\"x, y\"\r\n";
  }
  auto source = Open(dir, text, dftest::Layout(D::CSV));
  ASSERT_EQ(source->GetRecordCount(), records);
  for (bool up : {false, true}) {
    for (int start : {0, 6, CRecordSearch::kBlockRecords, CRecordSearch::kBlockRecords * 3 + 10, records - 1}) {
      for (bool matchCase : {false, true}) {
        CRecordSearch::Request request;
        request.text = matchCase ? QStringLiteral("Needle") : QStringLiteral("nEEDLE");
        request.matchCase = matchCase;
        request.up = up;
        request.start = start;
        const int want = Expected(*source, request);
        SCOPED_TRACE(::testing::Message() << "up " << up << " start " << start << " case " << matchCase);
        EXPECT_EQ(Search(*source, request, 1), want);
        EXPECT_EQ(Search(*source, request, 4), want);
      }
    }
  }
  CRecordSearch::Request request;
  request.text = QStringLiteral("Needle");
  std::unique_ptr<CDataSourceReader> reader(source->CreateReader());
  CancelAtOnce cancel;
  bool cancelled = false;
  EXPECT_EQ(CRecordSearch::Find(*source, *reader, request, &cancel, &cancelled, 4), -1);
  EXPECT_TRUE(cancelled);
  EXPECT_EQ(cancel.total, records);
}

}  // namespace

namespace {

// Random CSV records over a small alphabet, so that the search texts occur often, split
// by quotes that parsing removes, across fields and across records.
QByteArray RandomRecords(int records, uint32_t seed) {
  std::mt19937 rng(seed);
  const char alphabet[] = {'a', 'b', 'A', 'B', '"', ',', ' ', 'x', 'a', 'b'};
  QByteArray text;
  for (int i = 0; i < records; ++i) {
    const int length = int(rng() % 24);
    for (int k = 0; k < length; ++k) text += alphabet[rng() % sizeof(alphabet)];
    text += "\r\n";
  }
  return text;
}

}  // namespace

// The quick filter leaves out no record one of whose fields holds the text, whether the
// text is short (every record's text examined) or long (only the runs of bytes that may
// hold it), with and without letter case; and the search built on it finds what reading
// every record finds, downwards and upwards, across the blocks of the search.
TEST(RecordSearch, QuickFilterKeepsEveryRecordThatHoldsTheText) {
  zvtest::ScriptedMessageBox box(ZV_IDYES);
  zvtest::TempProgramFolder dir;
  const int records = CRecordSearch::kBlockRecords * 2 + 501;
  auto source = Open(dir, RandomRecords(records, 11), dftest::Layout(D::CSV));
  ASSERT_EQ(source->GetRecordCount(), records);
  std::unique_ptr<CDataSourceReader> reader(source->CreateReader());
  const std::vector<QString> texts = {QStringLiteral("ab"),   QStringLiteral("abab"), QStringLiteral("aBa b"),
                                      QStringLiteral("bbbb"), QStringLiteral("aaaaaa"), QStringLiteral("xa b")};
  for (const QString& text : texts) {
    for (bool matchCase : {false, true}) {
      SCOPED_TRACE(::testing::Message() << text.toStdString() << " case " << matchCase);
      const std::unique_ptr<CRecordProbe> probe = source->CreateProbe(text, matchCase);
      ASSERT_NE(probe, nullptr);
      std::vector<int> candidates;
      ASSERT_TRUE(reader->FilterRecords(0, records, *probe, candidates));
      ASSERT_TRUE(std::is_sorted(candidates.begin(), candidates.end()));
      QList<QByteArray> fields;
      int holding = 0;
      for (int r = 0; r < records; ++r) {
        CDataSource::ReadRecordAsText(*source, *reader, r, fields);
        if (!CRecordSearch::FieldsContain(fields, text, matchCase, source->RecordText())) continue;
        ++holding;
        ASSERT_TRUE(std::binary_search(candidates.begin(), candidates.end(), r)) << "record " << r << " left out";
      }
      EXPECT_GT(holding, 0);
      EXPECT_LT(candidates.size(), size_t(records));
      for (bool up : {false, true}) {
        for (int start : {0, CRecordSearch::kBlockRecords - 1, records - 1}) {
          CRecordSearch::Request request;
          request.text = text;
          request.matchCase = matchCase;
          request.up = up;
          request.start = start;
          const int want = Expected(*source, request);
          EXPECT_EQ(Search(*source, request, 1), want) << "up " << up << " start " << start;
          EXPECT_EQ(Search(*source, request, 4), want) << "up " << up << " start " << start;
        }
      }
    }
  }
}

// A text split by the quotes of a field is found, also in the last record of a block and
// in the first of the next; a text across two fields or two records is not.
TEST(RecordSearch, TextSplitByQuotesAcrossTheBlocks) {
  zvtest::ScriptedMessageBox box(ZV_IDYES);
  zvtest::TempProgramFolder dir;
  const int records = CRecordSearch::kBlockRecords * 2;
  const int last = CRecordSearch::kBlockRecords - 1, next = CRecordSearch::kBlockRecords;
  QByteArray text;
  for (int i = 0; i < records; ++i) {
    if (i == last)
      text += "K,Fi\"rst\"name Lastname,x\r\n";
    else if (i == next)
      text += "K,\"FIRSTNAME \"\"LASTNAME\",x\r\n";
    else if (i % 2 == 0)
      text += "K,Firstname,Lastname,Firstname \r\n";  // the words in two fields, and
    else
      text += "Lastname,x\r\n";  // in two records
  }
  auto source = Open(dir, text, dftest::Layout(D::CSV));
  CRecordSearch::Request request;
  request.text = QStringLiteral("firstname lastname");
  EXPECT_EQ(Search(*source, request, 1), last);
  EXPECT_EQ(Search(*source, request, 4), last);
  request.start = last + 1;
  EXPECT_EQ(Search(*source, request, 4), -1);  // the next one holds a quote between the words
  request.text = QStringLiteral("firstname \"lastname");
  EXPECT_EQ(Search(*source, request, 4), next);  // no quick filter: a quote is in the text
  request.text = QStringLiteral("Firstname Lastname");
  request.matchCase = true;
  request.start = 0;
  EXPECT_EQ(Search(*source, request, 4), last);
  request.up = true;
  request.start = source->GetRecordCount() - 1;
  EXPECT_EQ(Search(*source, request, 4), last);
}
