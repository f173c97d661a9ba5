// The key index of a whole file: the key field cut out of a record without reading the
// rest, and the build on several threads, both checked against reading whole records on
// one thread.
#include <gtest/gtest.h>

#include <QFile>
#include <functional>
#include <mutex>
#include <random>

#include "DataFileTestSupport.h"
#include "datafile/DataFileLoad.h"
#include "datafile/KeyIndexBuilder.h"
#include "datafile/RecordKeyIndex.h"
#include "datafile/TextDataSource.h"
#include "datafile/VariableDataSource.h"
#include "support/TestSupport.h"

namespace {
using D = CDataFileDefinition;

std::unique_ptr<CTextDataSource> Open(const zvtest::TempProgramFolder& dir, const QString& name, const D& def) {
  auto source = std::make_unique<CTextDataSource>(def);
  std::unique_ptr<CIndexBuildState> state;
  int result = source->Open(dir.File(name), state);
  while (result == 0 && state) result = source->BuildIndex(state);
  EXPECT_EQ(result, 0);
  return source;
}

D Custom(const QString& recordDelimiter, int recordMethod, const QString& lineDelimiter) {
  D d = dftest::Layout(D::Custom);
  d.RecordDelimiter = recordDelimiter;
  d.RecordMethod = recordMethod;
  d.LineDelimiter = lineDelimiter;
  d.LineMethod = D::EOL;
  return d;
}

// The keys handed out by ReadKeys, in order.
struct KeyList : IKeySink {
  void Key(int record, std::string_view key) override {
    records.push_back(record);
    keys.emplace_back(key);
  }
  std::vector<int> records;
  std::vector<std::string> keys;
};

struct KeyCase {
  const char* name;
  D def;
  QString text;
};

// Every key field of every record, cut out alone, equals that field of the whole record.
TEST(KeyIndexBuilder, KeyFieldAloneEqualsTheWholeRecordsField) {
  zvtest::ScriptedMessageBox box(ZV_IDYES);
  dftest::LimitsGuard limits;
  D numChars = dftest::Layout(D::Custom);
  numChars.LineMethod = D::NumChars;
  numChars.LineChars = 3;
  numChars.RecordMethod = D::EOR;
  numChars.RecordDelimiter = QStringLiteral("\r\n");
  const std::vector<KeyCase> cases = {
      {"csv with quotes and doubled quotes", dftest::Layout(D::CSV),
       QStringLiteral("\"a,1\",b,\"say \"\"hi\"\"\"\r\n,,x\r\n\"\"\"q\"\"\",\"\",z\r\nonly\r\n\"open,never closed\r\n"
                      "trailing ,blank  ,\r\nx") +
           QChar(0xE9) + QChar(0x80) + QStringLiteral("y,2\r\n")},
      {"csv, line feeds only", dftest::Layout(D::CSV), QStringLiteral("1,2,3\n4,5\n\n6\n")},
      {"custom, form feed records and comma fields", Custom(QStringLiteral("\f"), D::EOR, QStringLiteral(",")),
       QStringLiteral("\f1,2,3\f4,,6\fseven\r\nline,8\f,\f")},
      {"1upformat (lines are fields)", dftest::Layout(D::OneUp),
       QStringLiteral("\fName\r\nStreet\r\n\f\r\nOther\r\nRoad\r\nTown\f\r\nLast")},
      {"text1 (eight lines a record)", dftest::Layout(D::Text1),
       QStringLiteral("a\r\nb\r\n\r\nd\r\ne\r\nf\r\ng\r\nh\r\ni\r\nj\r\n")},
      {"fixed characters", numChars, QStringLiteral("abcdefgh\r\nxy\r\n123456789012\r\n")},
      {"csv with a NUL in the key", dftest::Layout(D::CSV),
       QStringLiteral("a") + QChar(0) + QStringLiteral("b,1\r\n\"") + QChar(0) + QStringLiteral("\",2\r\n")},
      {"csv in UTF-16", dftest::Layout(D::CSV, 0xFFFF),
       QStringLiteral("\"k,") + QChar(0x263A) + QStringLiteral("\",b\r\n\"\"\"q\"\"\",\"\",z\r\nonly\r\n")},
  };
  for (const KeyCase& c : cases) {
    SCOPED_TRACE(c.name);
    zvtest::TempProgramFolder dir;
    dir.Write("d.txt", dftest::Encode(c.text, c.def.CodePage));
    auto source = Open(dir, "d.txt", c.def);
    ASSERT_GT(source->GetRecordCount(), 0);
    std::unique_ptr<CDataSourceReader> whole(source->CreateReader());
    std::unique_ptr<CDataSourceReader> keys(source->CreateReader());
    std::string key;
    for (int i = 0; i < source->GetRecordCount(); ++i) {
      QList<QByteArray> fields;
      CDataSource::ReadRecordAsText(*source, *whole, i, fields);
      for (int k = 0; k <= 6; ++k) {
        keys->ReadKey(i, k, key);
        const QByteArray want = k >= 1 && fields.size() >= k ? fields[k - 1] : QByteArray();
        EXPECT_EQ(QByteArray::fromStdString(key), want) << "record " << i << " key field " << k;
      }
    }
    // Read as runs of records (the whole file, and all but the first record), each key
    // is the one read alone.
    const int count = source->GetRecordCount();
    for (int k = 0; k <= 6; ++k) {
      for (int from : {0, 1}) {
        KeyList run;
        keys->ReadKeys(from, count, k, run);
        ASSERT_EQ(int(run.keys.size()), count - from) << "key field " << k;
        for (int i = from; i < count; ++i) {
          keys->ReadKey(i, k, key);
          EXPECT_EQ(run.records[size_t(i - from)], i);
          EXPECT_EQ(run.keys[size_t(i - from)], key) << "record " << i << " key field " << k << " from " << from;
        }
      }
    }
  }
}

class CountingProgress : public IDataFileProgress {
 public:
  void PostProgressPos(int64_t position) override { last = position; }
  bool IsCancelled() const override { return cancel; }
  int64_t last = -1;
  bool cancel = false;
};

// Says stop from its stopAt-th question on; may run a change at its changeAt-th.
class CancelAt : public IDataFileProgress {
 public:
  explicit CancelAt(int stopAt, int changeAt = 0, std::function<void()> change = {})
      : m_stopAt(stopAt), m_changeAt(changeAt), m_change(std::move(change)) {}
  bool IsCancelled() const override {
    std::lock_guard<std::mutex> lock(m_mutex);
    ++asked;
    if (asked == m_changeAt && m_change) m_change();
    return asked >= m_stopAt;
  }
  mutable int asked = 0;

 private:
  int m_stopAt;
  int m_changeAt;
  std::function<void()> m_change;
  mutable std::mutex m_mutex;
};

// Several blocks of records on several threads give the index, and the duplicates in
// file order, that one thread gives; cancelling stops the build.
TEST(KeyIndexBuilder, ThreadsBuildTheSameIndexAsOneThread) {
  zvtest::ScriptedMessageBox box(ZV_IDYES);
  zvtest::TempProgramFolder dir;
  const int records = CKeyIndexBuilder::kBlockRecords * 3 + 123;
  std::mt19937 rng(7);
  QByteArray text;
  std::vector<QByteArray> keyOf(static_cast<size_t>(records));
  for (int i = 0; i < records; ++i) {
    // Mostly distinct keys; some repeat an earlier key, some are empty, some quoted.
    QByteArray key = "K" + QByteArray::number(i);
    if (i % 997 == 5) key = keyOf[size_t(rng() % uint32_t(i))];
    if (i % 5003 == 7) key.clear();
    keyOf[size_t(i)] = key;
    text += (i % 3 == 0 ? "\"" + key + "\"" : key) + ",name " + QByteArray::number(i) + ",\"a, b\"\r\n";
  }
  dir.Write("d.csv", text);
  auto source = Open(dir, "d.csv", dftest::Layout(D::CSV));
  ASSERT_EQ(source->GetRecordCount(), records);

  auto build = [&](int threads, CRecordKeyIndex& index, std::vector<int>& duplicates) {
    std::unique_ptr<CDataSourceReader> reader(source->CreateReader());
    EXPECT_TRUE(reader->ReadsKeysQuickly());  // the keys are read twice
    CountingProgress progress;
    EXPECT_TRUE(CKeyIndexBuilder::Build(*source, *reader, 1, index, duplicates, 1000, &progress, threads));
  };
  CRecordKeyIndex one, four;
  std::vector<int> oneDuplicates, fourDuplicates;
  build(1, one, oneDuplicates);
  build(4, four, fourDuplicates);
  EXPECT_EQ(fourDuplicates, oneDuplicates);
  EXPECT_GT(oneDuplicates.size(), 50u);
  EXPECT_EQ(four.Size(), one.Size());
  for (int i = 0; i < records; ++i) {
    const QByteArray& key = keyOf[size_t(i)];
    const int first = one.Find(key);
    ASSERT_EQ(four.Find(key), first) << "key " << key.constData();
    ASSERT_LE(first, i);
    EXPECT_EQ(keyOf[size_t(first)], key);
  }
  // At most ten duplicates listed: the first ten of the file.
  CRecordKeyIndex ten;
  std::vector<int> tenDuplicates;
  {
    std::unique_ptr<CDataSourceReader> reader(source->CreateReader());
    ASSERT_TRUE(CKeyIndexBuilder::Build(*source, *reader, 1, ten, tenDuplicates, 10, nullptr, 4));
  }
  EXPECT_EQ(tenDuplicates, std::vector<int>(oneDuplicates.begin(), oneDuplicates.begin() + 10));

  CRecordKeyIndex cancelled;
  std::vector<int> none;
  std::unique_ptr<CDataSourceReader> reader(source->CreateReader());
  CountingProgress stop;
  stop.cancel = true;
  EXPECT_FALSE(CKeyIndexBuilder::Build(*source, *reader, 1, cancelled, none, 10, &stop, 4));
  EXPECT_LT(cancelled.Size(), size_t(records));
}

// Asked to stop at any point of the build (while counting, between the passes, while
// placing) the build stops with an empty index.
TEST(KeyIndexBuilder, CancelledAnywhereLeavesAnEmptyIndex) {
  zvtest::ScriptedMessageBox box(ZV_IDYES);
  zvtest::TempProgramFolder dir;
  const int blocks = 4;
  const int records = CKeyIndexBuilder::kBlockRecords * (blocks - 1) + 77;
  QByteArray text;
  for (int i = 0; i < records; ++i) text += "K" + QByteArray::number(i) + ",n\r\n";
  dir.Write("d.csv", text);
  auto source = Open(dir, "d.csv", dftest::Layout(D::CSV));
  ASSERT_EQ(source->GetRecordCount(), records);
  // The build asks once before each block it reads, in each pass.
  for (int stopAt : {1, blocks, blocks + 1, 2 * blocks}) {
    SCOPED_TRACE(stopAt);
    CancelAt progress(stopAt);
    CRecordKeyIndex index;
    std::vector<int> duplicates;
    std::unique_ptr<CDataSourceReader> reader(source->CreateReader());
    EXPECT_FALSE(CKeyIndexBuilder::Build(*source, *reader, 1, index, duplicates, 10, &progress, 4));
    EXPECT_EQ(index.Size(), 0u);
    EXPECT_EQ(index.Find("K0"), -1);
    EXPECT_TRUE(duplicates.empty());
  }
  // Never asked to stop: the whole index.
  CancelAt never(1000);
  CRecordKeyIndex index;
  std::vector<int> duplicates;
  std::unique_ptr<CDataSourceReader> reader(source->CreateReader());
  EXPECT_TRUE(CKeyIndexBuilder::Build(*source, *reader, 1, index, duplicates, 10, &never, 4));
  EXPECT_EQ(index.Size(), size_t(records));
  EXPECT_EQ(index.Find("K" + QByteArray::number(records - 1)), records - 1);
  EXPECT_EQ(never.asked, 2 * blocks);
}

// A file rewritten between the two readings of the keys (other keys, longer ones in the
// same bytes, or the same keys on other records) gives no index, and nothing is written
// outside it.
TEST(KeyIndexBuilder, FileChangedBetweenThePassesGivesNoIndex) {
  zvtest::ScriptedMessageBox box(ZV_IDYES);
  const int blocks = 3;
  const int records = CKeyIndexBuilder::kBlockRecords * (blocks - 1) + 500;
  QByteArray text;
  for (int i = 0; i < records; ++i) text += "K" + QByteArray::number(i) + ",name\r\n";
  struct Change {
    const char* name;
    QByteArray from, to;
  };
  const std::vector<Change> changes = {{"other keys of the same lengths", "K", "Q"},
                                       {"longer keys", ",name", " name"},
                                       {"two records swapped (the same keys)", "K10,name\r\nK11,name", "K11,name\r\nK10,name"}};
  for (const Change& c : changes) {
    SCOPED_TRACE(c.name);
    zvtest::TempProgramFolder dir;
    dir.Write("d.csv", text);
    auto source = Open(dir, "d.csv", dftest::Layout(D::CSV));
    ASSERT_EQ(source->GetRecordCount(), records);
    QByteArray changed = text;
    changed.replace(c.from, c.to);
    ASSERT_EQ(changed.size(), text.size());
    // Rewritten when the first block of the second reading is about to be read.
    CancelAt progress(1000, blocks + 1, [&] {
      QFile f(dir.File("d.csv"));
      ASSERT_TRUE(f.open(QIODevice::ReadWrite));
      ASSERT_EQ(f.write(changed), changed.size());
    });
    CRecordKeyIndex index;
    std::vector<int> duplicates;
    std::unique_ptr<CDataSourceReader> reader(source->CreateReader());
    EXPECT_FALSE(CKeyIndexBuilder::Build(*source, *reader, 1, index, duplicates, 10, &progress, 4));
    EXPECT_EQ(index.Size(), 0u);
    EXPECT_EQ(index.Find("K1"), -1);
  }
}

// A variable-record file (whose keys are kept from the first reading, not read again)
// gives on several threads the index and duplicates that one thread gives.
TEST(KeyIndexBuilder, KeptKeysBuildTheSameIndexAsOneThread) {
  zvtest::ScriptedMessageBox box(ZV_IDYES);
  zvtest::TempProgramFolder dir;
  const int records = CKeyIndexBuilder::kBlockRecords * 2 + 321;
  std::mt19937 rng(11);
  QByteArray text;
  std::vector<QByteArray> keyOf(static_cast<size_t>(records));
  for (int i = 0; i < records; ++i) {
    QByteArray key = QByteArray::number(100000 + i);
    if (i % 499 == 9) key = keyOf[size_t(rng() % uint32_t(i))];
    keyOf[size_t(i)] = key;
    text += key + "xyz\r\n";  // the key: the first six characters of the line
  }
  dir.Write("v.txt", text);
  CVariableOpenRequest request;
  request.path = dir.File("v.txt");
  request.definition = dftest::Layout(D::Var);
  request.definition.VarFields = {{0, 0, 6}};
  ASSERT_EQ(CVariableDataSource::Create(request), 0);
  CVariableDataSource::StartIndex(request);
  request.Wait();
  ASSERT_EQ(request.result, 0);
  CDataSource& source = *request.source;
  ASSERT_EQ(source.GetRecordCount(), records);

  CRecordKeyIndex one, four;
  std::vector<int> oneDuplicates, fourDuplicates;
  {
    std::unique_ptr<CDataSourceReader> reader(source.CreateReader());
    EXPECT_FALSE(reader->ReadsKeysQuickly());
    ASSERT_TRUE(CKeyIndexBuilder::Build(source, *reader, 1, one, oneDuplicates, 1000, nullptr, 1));
    ASSERT_TRUE(CKeyIndexBuilder::Build(source, *reader, 1, four, fourDuplicates, 1000, nullptr, 4));
  }
  EXPECT_EQ(fourDuplicates, oneDuplicates);
  EXPECT_GT(oneDuplicates.size(), 50u);
  EXPECT_EQ(four.Size(), one.Size());
  for (int i = 0; i < records; ++i) {
    const int first = one.Find(keyOf[size_t(i)]);
    ASSERT_EQ(four.Find(keyOf[size_t(i)]), first) << i;
    ASSERT_LE(first, i);
    ASSERT_EQ(keyOf[size_t(first)], keyOf[size_t(i)]);
  }
}

}  // namespace
