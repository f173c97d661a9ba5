// Searching the records for a text: the first record in search order whose field holds
// it, the same with the quick filter and on several threads as reading every record.
#include <gtest/gtest.h>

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
      if (CRecordSearch::FieldsContain(fields, request.text, request.matchCase)) return r;
    }
  } else {
    for (int r = std::max(0, request.start); r < count; ++r) {
      CDataSource::ReadRecordAsText(source, *reader, r, fields);
      if (CRecordSearch::FieldsContain(fields, request.text, request.matchCase)) return r;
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
  // 2: letters beyond ASCII; 3: a character above 255 reads "*"; 4: the micro sign;
  // 5: a text across two fields is in neither.
  const QString text = QStringLiteral("1,\"ab\"c,x\r\n2,\"say \"\"hi\"\"\",y\r\n3,Caf") + QChar(0xE9) +
                       QStringLiteral(",z\r\n4,x") + QChar(0x80) + QStringLiteral("y,w\r\n5,5") + QChar(0xB5) +
                       QStringLiteral("m,v\r\n6,left,right\r\n");
  auto source = Open(dir, dftest::Encode(text, 1252), dftest::Layout(D::CSV));
  ASSERT_EQ(source->GetRecordCount(), 6);
  const std::vector<SearchCase> cases = {
      {QStringLiteral("abc"), true, 0},
      {QStringLiteral("ABC"), false, 0},
      {QStringLiteral("ABC"), true, -1},
      {QStringLiteral("\"hi\""), true, 1},
      {QStringLiteral("CAF") + QChar(0xC9), false, 2},
      {QStringLiteral("caf") + QChar(0xC9), true, -1},
      {QStringLiteral("x*y"), true, 3},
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
