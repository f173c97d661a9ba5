// The common tail of record parsing and the reader registry of a data source.
#include <gtest/gtest.h>

#include "core/DataFileLimits.h"
#include "datafile/DataSource.h"

namespace {

// A source whose records are given texts with their fields separated by U+FFFE.
class ListSource : public CDataSource {
 public:
  explicit ListSource(QStringList records) : CDataSource(CDataFileDefinition()), m_records(std::move(records)) {}
  int GetRecordCount() const override { return int(m_records.size()); }
  CDataSourceReader* CreateReader() override;
  int ReadRecord(int record, QStringList& fields) override;
  QStringList m_records;
};

class ListReader : public CDataSourceReader {
 public:
  explicit ListReader(ListSource* s) : m_list(s) {}
  int ReadRecord(int record) override {
    CParsedRecord& r = *Record();
    if (record < 0 || record >= m_list->GetRecordCount()) {
      CDataSource::ClearRecord(r, true);
      return 1;
    }
    r.Text() = m_list->m_records[record];
    CDataSource::SplitRecord(r);
    return 0;
  }
  ListSource* m_list;
};

CDataSourceReader* ListSource::CreateReader() {
  auto* r = new ListReader(this);
  RegisterReader(r);
  return r;
}

int ListSource::ReadRecord(int record, QStringList& fields) {
  std::unique_ptr<CDataSourceReader> r(CreateReader());
  if (r->ReadRecord(record) != 0) return 1;
  fields.clear();
  for (int i = 0; i < r->Record()->MaxFields(); ++i) fields.append(r->Record()->Field(i).toString());
  return 0;
}

QString Rec(std::initializer_list<const char*> fields) {
  QString t;
  for (const char* f : fields) t += QString::fromLatin1(f) + QChar(kFieldSeparator);
  return t;
}

QStringList Fields(const CParsedRecord& r) {
  QStringList out;
  for (int i = 0; i < r.MaxFields(); ++i) out.append(r.HasField(i) ? r.Field(i).toString() : QStringLiteral("<absent>"));
  return out;
}

}  // namespace

TEST(RecordParser, SplitCutsAtSeparatorsAndDropsTextBeyondTheLastField) {
  struct Case {
    QString text;
    QStringList fields;
  } cases[] = {
      {Rec({"a", "b", "c"}), {"a", "b", "c", "<absent>"}},
      {Rec({"", "b"}), {"", "b", "<absent>", "<absent>"}},
      {Rec({"1", "2", "3", "4", "5", "6"}), {"1", "2", "3", "4"}},
      {QStringLiteral("no separator"), {"no separator", "<absent>", "<absent>", "<absent>"}},
      {QString(), {"", "<absent>", "<absent>", "<absent>"}},
  };
  for (const Case& c : cases) {
    CParsedRecord r(4);
    r.Text() = c.text;
    CDataSource::SplitRecord(r);
    EXPECT_EQ(Fields(r), c.fields) << c.text.toStdString();
  }
}

TEST(RecordParser, CompleteTrimsTrailingBlanksOnlyAndEmptiesBecomeAbsent) {
  CParsedRecord r(5);
  r.Text() = Rec({"  lead ", "    ", "tab\t", "x y  ", ""});
  CDataSource::SplitRecord(r);
  CDataSource::CompleteRecord(r);
  EXPECT_EQ(Fields(r), (QStringList{"  lead", "<absent>", "tab\t", "x y", "<absent>"}));
}

TEST(RecordParser, FailedReadLeavesTheRecordCleared) {
  ListSource s({Rec({"a", "b"})});
  std::unique_ptr<CDataSourceReader> reader(s.CreateReader());
  ASSERT_EQ(reader->ReadRecord(0), 0);
  EXPECT_EQ(reader->Record()->Field(1), u"b");
  EXPECT_NE(reader->ReadRecord(5), 0);
  EXPECT_TRUE(reader->Record()->Text().isEmpty());
  EXPECT_EQ(reader->Record()->FieldCount(), -1);
  for (int i = 0; i < reader->Record()->MaxFields(); ++i) EXPECT_FALSE(reader->Record()->HasField(i));
}

TEST(RecordParser, ParsedRecordHasRoomForTheFieldLimit) {
  DataFileLimits().MaximumNumFields = 7;
  CParsedRecord r;
  EXPECT_EQ(r.MaxFields(), 7);
  DataFileLimits() = CDataFileLimits();
  r.Text() = QStringLiteral("abc");
  r.SetField(2, 1, 100);  // clamped to the text
  EXPECT_EQ(r.Field(2), u"bc");
  r.SetField(9, 0, 1);    // beyond the table: ignored
  EXPECT_FALSE(r.HasField(9));
}

TEST(DataSourceReaders, SourceDeletesTheReadersStillRegistered) {
  auto* s = new ListSource({Rec({"a"})});
  CDataSourceReader* a = s->CreateReader();
  std::unique_ptr<CDataSourceReader> b(s->CreateReader());
  EXPECT_EQ(s->ReaderCount(), 2);
  EXPECT_EQ(a->Source(), s);
  b.reset();  // a reader deleted first unregisters itself
  EXPECT_EQ(s->ReaderCount(), 1);
  QStringList fields;
  EXPECT_EQ(s->ReadRecord(0, fields), 0);
  EXPECT_EQ(fields.value(0), QStringLiteral("a"));
  EXPECT_EQ(s->ReaderCount(), 1);
  delete s;  // deletes a; a sanitizer build reports a leak or double delete here
}
