// The bulk record scan of single-byte files (whole records of the read window, 64 bytes
// at a time), alone and with the file's second half on a thread of its own, against the
// record-by-record scan: the same result, the same records with the same offsets,
// lengths and field counts, wherever the window, block, slice and half boundaries fall.
#include <gtest/gtest.h>

#include <QFile>
#include <algorithm>
#include <cstring>
#include <random>

#include "DataFileTestSupport.h"
#include "datafile/CachedFile.h"
#include "datafile/CodePageTextStream.h"
#include "datafile/TextDataSource.h"
#include "support/TestSupport.h"

namespace {
using D = CDataFileDefinition;

struct Indexed {
  int result = -1;
  std::vector<RecordIndexEntry> entries;
  int maxFields = 0;
  uint32_t nuls = 0;
  bool twoHalves = false;
  std::unique_ptr<CTextDataSource> source;
};

enum class Scan { OneByOne, Bulk, TwoHalves };

Indexed IndexFile(const QString& path, const D& def, Scan scan, double slice) {
  Indexed out;
  out.source = std::make_unique<CTextDataSource>(def);
  CTextDataSource& source = *out.source;
  source.m_bulkScan = scan != Scan::OneByOne;
  source.m_splitBytes = scan == Scan::TwoHalves ? 1 : -1;
  source.m_sliceSeconds = slice;
  std::unique_ptr<CIndexBuildState> state;
  out.result = source.Open(path, state);
  while (out.result == 0 && state) out.result = source.BuildIndex(state);
  for (int i = 0; i < source.GetRecordCount(); ++i) out.entries.push_back(source.Index().At(i));
  out.maxFields = source.GetFieldCount();
  out.nuls = source.NulCount();
  out.twoHalves = source.IndexedInTwoHalves();
  return out;
}

QStringList Fields(CTextDataSource& source, int record) {
  QStringList fields;
  source.ReadRecord(record, fields);
  return fields;
}

// The bulk scan (or the two halves) gives what the record-by-record scan gives; returns
// the result of the faster scan.
Indexed ExpectSameIndex(const QString& path, const D& def, double slice = 100.0, Scan scan = Scan::Bulk) {
  const Indexed slow = IndexFile(path, def, Scan::OneByOne, slice);
  Indexed fast = IndexFile(path, def, scan, slice);
  EXPECT_EQ(fast.result, slow.result);
  EXPECT_EQ(fast.maxFields, slow.maxFields);
  EXPECT_EQ(fast.nuls, slow.nuls);
  EXPECT_FALSE(slow.twoHalves);
  // A failure in the first half ends the index before the halves meet.
  if (scan == Scan::TwoHalves && fast.result == 0) {
    EXPECT_TRUE(fast.twoHalves);
  }
  EXPECT_EQ(fast.entries.size(), slow.entries.size());
  for (size_t i = 0; i < std::min(fast.entries.size(), slow.entries.size()); ++i) {
    const RecordIndexEntry& f = fast.entries[i];
    const RecordIndexEntry& s = slow.entries[i];
    if (f.offset != s.offset || f.length != s.length || f.fieldCount != s.fieldCount) {
      ADD_FAILURE() << "record " << i << ": bulk {" << f.offset << ", " << f.length << ", " << f.fieldCount
                    << "}, one by one {" << s.offset << ", " << s.length << ", " << s.fieldCount << "}";
      break;
    }
  }
  return fast;
}

// Records of 10 bytes ended by fill, then a pad record ended by end, so that
// pattern[pivot] lands on byte at; a last record "end,1" follows the pattern.
QByteArray Placed(const QByteArray& pattern, int pivot, int64_t at, const QByteArray& fill, const QByteArray& end) {
  QByteArray bytes;
  const int64_t before = at - pivot;
  while (int64_t(bytes.size()) + 10 + 12 <= before) bytes += "abc,de,fg" + fill;
  const int64_t pad = before - bytes.size();  // 12 to 21 bytes
  bytes += "p," + QByteArray(int(pad - 2 - end.size()), 'x') + end;
  return bytes + pattern + "end,1" + end;
}

TEST(RecordScan, PatternsAcrossTheFirstWindowBoundary) {
  zvtest::ScriptedMessageBox box(ZV_IDYES);
  dftest::LimitsGuard guard;
  DataFileLimits().MaximumRecordSize = 64;
  DataFileLimits().MaximumNumFields = 4;
  const int64_t window = 262144;  // the stream's first read
  struct Case {
    const char* name;
    int type;
    QByteArray pattern;
    int pivot;             // the pattern byte placed on the boundary (and on its neighbours)
    QStringList expected;  // the fields of the pattern's first record
    int result;
  } cases[] = {
      {"carriage return and line feed split", D::CSV, "a,b\r\nc\r\n", 4, {"a", "b"}, 0},
      {"delimiter as the first byte", D::CSV, "a,b\r\nc\r\n", 3, {"a", "b"}, 0},
      {"lone carriage return", D::CSV, "a,b\rc,d\r\n", 4, {"a", "b"}, 0},
      {"opening quote", D::CSV, "\"x,y\",z\r\n", 0, {"x,y", "z"}, 0},
      {"comma inside quotes", D::CSV, "\"x,y\",z\r\n", 2, {"x,y", "z"}, 0},
      {"closing quote", D::CSV, "\"x,y\",z\r\n", 4, {"x,y", "z"}, 0},
      {"doubled quote split", D::CSV, "\"s \"\"h,\"\"\",z\r\n", 4, {"s \"h,\"", "z"}, 0},
      {"unclosed quote runs to the line end", D::CSV, "a,\"b,c\r\nd,e\r\n", 5, {"a", "b,c"}, 0},
      {"form feed record with quotes counted plainly", D::Custom, "\"a,b\",c\f", 3, {"\"a", "b\"", "c"}, 0},
      {"record over the limit", D::CSV, QByteArray(70, 'q') + "\r\n", 30, {}, CTextDataSource::RecordTooLong},
      {"record of exactly the limit", D::CSV, QByteArray(63, 'q') + "\r\n", 60, {QString(63, u'q')}, 0},
      {"too many fields", D::CSV, "1,2,3,4,5\r\n", 5, {}, CTextDataSource::TooManyFields},
      {"four fields, two of them quoted with commas", D::CSV, "1,\"2,3\",\"4,5\",6\r\n", 7, {"1", "2,3", "4,5", "6"}, 0},
  };
  for (const Case& c : cases) {
    for (int shift = -2; shift <= 2; ++shift) {
      SCOPED_TRACE(std::string(c.name) + " at boundary " + std::to_string(shift));
      zvtest::TempProgramFolder dir;
      const bool csv = c.type == D::CSV;
      const QByteArray bytes = Placed(c.pattern, c.pivot, window + shift, csv ? "\n" : "\f", csv ? "\r\n" : "\f");
      dir.Write("w.txt", bytes);
      const Indexed fast = ExpectSameIndex(dir.File("w.txt"), dftest::Layout(c.type));
      ASSERT_EQ(fast.result, c.result);
      if (c.result != 0) continue;
      // The pattern's record is the one after the pad record.
      const int64_t start = window + shift - c.pivot;
      const auto it = std::find_if(fast.entries.begin(), fast.entries.end(),
                                   [&](const RecordIndexEntry& e) { return e.offset == start; });
      ASSERT_NE(it, fast.entries.end());
      EXPECT_EQ(Fields(*fast.source, int(it - fast.entries.begin())), c.expected);
      EXPECT_EQ(Fields(*fast.source, int(fast.entries.size()) - 1), (QStringList{"end", "1"}));
    }
  }
}

TEST(RecordScan, RandomFilesIndexAlikeInEveryLayoutAndSlicing) {
  // Bytes drawn from the characters that matter (delimiters, marks, quotes, NUL, high
  // bytes), files over two read windows, records ending at every block position.
  zvtest::ScriptedMessageBox box(ZV_IDYES);
  dftest::LimitsGuard guard;
  struct Case {
    const char* name;
    int type;
    int codePage;
    const char* alphabet;
    int recordLimit;
    int fieldLimit;
    double slice;
  } cases[] = {
      {"csv", D::CSV, 1252, "ab,,\"\"\" \r\n\n", 4096, 99, 100.0},
      {"csv in slices", D::CSV, 1252, "ab,,\"\"\" \r\n\n", 4096, 99, 0.0},
      {"csv with NUL and high bytes", D::CSV, 437, "a,\"\r\n\x80\xff\xe9", 4096, 99, 100.0},
      {"csv, limits met somewhere", D::CSV, 1252, "ab,,,\"\r\n", 200, 12, 100.0},
      {"custom", D::Custom, 1252, "ab,\"\f\r\n", 4096, 99, 100.0},
      {"custom in slices, limits met somewhere", D::Custom, 1252, "abc,\"\f\r\n", 300, 30, 0.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DataFileLimits().MaximumRecordSize = c.recordLimit;
    DataFileLimits().MaximumNumFields = c.fieldLimit;
    const std::string alphabet(c.alphabet);
    for (unsigned seed = 1; seed <= 3; ++seed) {
      SCOPED_TRACE(seed);
      std::mt19937 rng(seed);
      QByteArray bytes;
      // Short runs between delimiters, so that most files index to the end.
      const bool hasNul = std::string(c.name).find("NUL") != std::string::npos;
      while (bytes.size() < 600000) {
        // Now and then a run long enough for the smaller record limits.
        if (rng() % 3000 == 0) bytes += QByteArray(250 + int(rng() % 100), 'x');
        const int n = int(rng() % 40);
        for (int i = 0; i < n; ++i) {
          if (hasNul && rng() % 50 == 0)
            bytes += '\0';
          else
            bytes += alphabet[rng() % alphabet.size()];
        }
        bytes += c.type == D::CSV ? (rng() % 4 ? "\r\n" : "\n") : "\f";
      }
      zvtest::TempProgramFolder dir;
      dir.Write("r.txt", bytes);
      D def = dftest::Layout(c.type, c.codePage);
      // The bulk scan with each instruction set the processor has, then in two halves.
      for (int level : {0, 1, 2, -1}) {
        const Scan scan = level >= 0 ? Scan::Bulk : Scan::TwoHalves;
        if (level >= 0 && CCodePageTextStream::SetScanLevel(level) != level) continue;
        SCOPED_TRACE(level >= 0 ? "bulk at level " + std::to_string(level) : std::string("two halves"));
        const Indexed fast = ExpectSameIndex(dir.File("r.txt"), def, c.slice, scan);
        CCodePageTextStream::SetScanLevel(2);
        if (c.recordLimit == 4096) {
          EXPECT_EQ(fast.result, 0);
          EXPECT_GT(fast.entries.size(), 10000u);
        }
      }
    }
  }
}

// Records of 10 bytes and a pad record around pattern, so that pattern[pivot] is byte
// at and the file holds 2 * at bytes: the second half starts with the first record that
// starts at or after pattern[pivot].
QByteArray AtMiddle(const QByteArray& pattern, int pivot, int at, const QByteArray& fill, const QByteArray& end) {
  QByteArray bytes = Placed(pattern, pivot, at, fill, end);
  bytes.chop(5 + end.size());  // Placed's last record
  while (bytes.size() + 10 + 12 <= 2 * at) bytes += "abc,de,fg" + fill;
  const int pad = 2 * at - int(bytes.size());
  return bytes + "p," + QByteArray(pad - 2 - int(end.size()), 'x') + end;
}

TEST(RecordScan, TwoHalvesMeetAtARecordBoundary) {
  zvtest::ScriptedMessageBox box(ZV_IDYES);
  dftest::LimitsGuard guard;
  DataFileLimits().MaximumRecordSize = 64;
  DataFileLimits().MaximumNumFields = 4;
  const int middle = 300001;  // over one read window
  struct Case {
    const char* name;
    int type;
    QByteArray pattern;
    int pivot;             // the pattern byte at the middle of the file
    QStringList expected;  // the fields of the pattern's first record
    int result;
  } cases[] = {
      {"middle on the carriage return", D::CSV, "a,b\r\nc\r\n", 3, {"a", "b"}, 0},
      {"middle on the line feed after it", D::CSV, "a,b\r\nc\r\n", 4, {"a", "b"}, 0},
      {"middle on a record's first byte", D::CSV, "a,b\r\nc\r\n", 0, {"a", "b"}, 0},
      {"middle on a lone carriage return", D::CSV, "a,b\rc,d\r\n", 3, {"a", "b"}, 0},
      {"middle on a lone line feed", D::CSV, "a,b\nc,d\r\n", 3, {"a", "b"}, 0},
      {"middle on a line feed after a lone carriage return", D::CSV, "a\r\r\nb\r\n", 3, {"a"}, 0},
      {"middle inside quotes", D::CSV, "\"x,\"\"y\",z\r\n", 3, {"x,\"y", "z"}, 0},
      {"form feed records", D::Custom, "\"a,b\",c\f", 3, {"\"a", "b\"", "c"}, 0},
      {"form feed on the middle", D::Custom, "a,b\fc\f", 3, {"a", "b"}, 0},
      {"too many fields in the second half", D::CSV, "a\r\n1,2,3,4,5\r\n", 1, {}, CTextDataSource::TooManyFields},
      {"record over the limit in the second half", D::CSV, "a\r\n" + QByteArray(80, 'q') + "\r\n", 1, {},
       CTextDataSource::RecordTooLong},
      {"record over the limit across the middle", D::CSV, QByteArray(80, 'q') + "\r\n", 40, {},
       CTextDataSource::RecordTooLong},
      {"no record end near the middle", D::CSV, QByteArray(200, 'q') + "\r\n", 20, {}, CTextDataSource::RecordTooLong},
  };
  for (const Case& c : cases) {
    for (double slice : {100.0, 0.0}) {
      SCOPED_TRACE(std::string(c.name) + (slice > 0 ? "" : " in slices"));
      zvtest::TempProgramFolder dir;
      const bool csv = c.type == D::CSV;
      const QByteArray bytes = AtMiddle(c.pattern, c.pivot, middle, csv ? "\n" : "\f", csv ? "\r\n" : "\f");
      ASSERT_EQ(bytes.size(), 2 * middle);
      ASSERT_EQ(bytes.mid(middle - c.pivot, c.pattern.size()), c.pattern);
      dir.Write("h.txt", bytes);
      const Indexed fast = ExpectSameIndex(dir.File("h.txt"), dftest::Layout(c.type), slice, Scan::TwoHalves);
      ASSERT_EQ(fast.result, c.result);
      if (c.result != 0) continue;
      const int64_t start = middle - c.pivot;
      const auto it = std::find_if(fast.entries.begin(), fast.entries.end(),
                                   [&](const RecordIndexEntry& e) { return e.offset == start; });
      ASSERT_NE(it, fast.entries.end());
      EXPECT_EQ(Fields(*fast.source, int(it - fast.entries.begin())), c.expected);
      EXPECT_EQ(Fields(*fast.source, int(fast.entries.size()) - 1)[0], "p");
    }
  }
}

TEST(RecordScan, TwoHalvesCountNulsAndSeeAChangedFile) {
  zvtest::ScriptedMessageBox box(ZV_IDYES);
  zvtest::TempProgramFolder dir;
  QByteArray bytes;
  for (int i = 0; i < 80000; ++i) {
    bytes += "key" + QByteArray::number(i) + ",v";
    if (i % 1000 == 0) bytes.append('\0');
    bytes += "\r\n";
  }
  dir.Write("n.csv", bytes);
  const Indexed whole = IndexFile(dir.File("n.csv"), dftest::Layout(D::CSV), Scan::TwoHalves, 100.0);
  ASSERT_EQ(whole.result, 0);
  EXPECT_TRUE(whole.twoHalves);
  EXPECT_EQ(whole.entries.size(), 80000u);
  EXPECT_EQ(whole.nuls, 80u);  // 40 in each half

  // The file grows after the open: the index matches neither version.
  CTextDataSource source(dftest::Layout(D::CSV));
  source.m_splitBytes = 1;
  source.m_sliceSeconds = 0;
  std::unique_ptr<CIndexBuildState> state;
  ASSERT_EQ(source.Open(dir.File("n.csv"), state), 0);
  ASSERT_TRUE(state);
  EXPECT_TRUE(state->second);  // the second half runs
  QFile f(dir.File("n.csv"));
  ASSERT_TRUE(f.open(QIODevice::Append));
  f.write("added,later\r\n");
  f.close();
  int result = 0;
  while (state) result = source.BuildIndex(state);
  EXPECT_EQ(result, CTextDataSource::FileChanged);
}

TEST(RecordScan, IndexStoppedWhileTheSecondHalfRuns) {
  // Dropping the build state (a cancelled load) stops and joins the second half's
  // thread; a new index of the same file is whole.
  zvtest::ScriptedMessageBox box(ZV_IDYES);
  zvtest::TempProgramFolder dir;
  QByteArray bytes;
  for (int i = 0; i < 300000; ++i) bytes += "k" + QByteArray::number(i) + ",\"a,b\",c\r\n";
  dir.Write("c.csv", bytes);
  for (int run = 0; run < 3; ++run) {
    CTextDataSource source(dftest::Layout(D::CSV));
    source.m_splitBytes = 1;
    source.m_sliceSeconds = 0;
    std::unique_ptr<CIndexBuildState> state;
    ASSERT_EQ(source.Open(dir.File("c.csv"), state), 0);
    ASSERT_TRUE(state);
    for (int i = 0; i < run && state; ++i) source.BuildIndex(state);
    state.reset();
  }
  const Indexed whole = IndexFile(dir.File("c.csv"), dftest::Layout(D::CSV), Scan::TwoHalves, 0.0);
  ASSERT_EQ(whole.result, 0);
  ASSERT_EQ(whole.entries.size(), 300000u);
  EXPECT_TRUE(whole.twoHalves);
  EXPECT_EQ(whole.entries.back().offset, int64_t(bytes.size()) - whole.entries.back().length);
  EXPECT_EQ(whole.maxFields, 3);
}

TEST(RecordScan, JoinedIndexKeepsEveryEntryInPlace) {
  // The second half's index joins the first's without moving entries: entry i is the
  // i-th appended, whatever the first part's count (a block boundary or not).
  for (int first : {0, 1, 1023, 1024, 1500}) {
    SCOPED_TRACE(first);
    CRecordIndex index;
    CRecordIndex tail;
    for (int i = 0; i < first; ++i) index.Append({int64_t(i) * 10, i % 7, 1});
    for (int i = first; i < 3000; ++i) tail.Append({int64_t(i) * 10, i % 7, 2});
    const RecordIndexEntry* kept = first > 0 ? &index.At(first - 1) : nullptr;
    ASSERT_TRUE(index.Join(std::move(tail)));
    EXPECT_EQ(tail.Count(), 0);
    tail.Append({7, 7, 7});  // the emptied index is usable again
    EXPECT_EQ(tail.At(0).offset, 7);
    index.Append({30000, 3, 3});  // after the join, at the end
    ASSERT_EQ(index.Count(), 3001);
    for (int i = 0; i < 3000; ++i) {
      ASSERT_EQ(index.At(i).offset, int64_t(i) * 10) << i;
      ASSERT_EQ(index.At(i).fieldCount, i < first ? 1 : 2) << i;
    }
    EXPECT_EQ(index.At(3000).offset, 30000);
    if (kept) {
      EXPECT_EQ(kept, &index.At(first - 1));
    }
    // A second join is refused and changes nothing.
    CRecordIndex more;
    more.Append({1, 1, 1});
    EXPECT_FALSE(index.Join(std::move(more)));
    EXPECT_EQ(index.Count(), 3001);
    EXPECT_EQ(more.Count(), 1);
  }
}

TEST(RecordScan, ScanStopsBeforeRecordsItCannotFinish) {
  // The stream's bulk scan directly: it takes only whole records of the window and
  // leaves the token start on the first one it does not take.
  zvtest::TempProgramFolder dir;
  dir.Write("s.csv", QByteArray("a,\"b,c\"\r\nd\r\ne,f,g,h\r\nlong record\r\nx\r"));
  CCodePageTextStream::RecordRule rule;
  rule.stopA = '\r';
  rule.stopB = '\n';
  rule.mark = ',';
  rule.quotes = true;
  rule.pairCrLf = true;
  rule.maxMarks = 5;
  CCodePageTextStream::ScannedRecord out[8];
  {
    CCachedFile file;
    ASSERT_TRUE(file.Open(dir.File("s.csv")));
    CCodePageTextStream s(file.Fd(), 1252, 11);
    // The fourth record is longer than the limit of 11.
    ASSERT_EQ(s.ScanRecords(rule, out, 8), 3);
    EXPECT_EQ(out[0].offset, 0);
    EXPECT_EQ(out[0].length, 9);
    EXPECT_EQ(out[0].marks, 1);
    EXPECT_EQ(out[1].offset, 9);
    EXPECT_EQ(out[1].length, 3);
    EXPECT_EQ(out[1].marks, 0);
    EXPECT_EQ(out[2].offset, 12);
    EXPECT_EQ(out[2].marks, 3);
    EXPECT_EQ(s.GetByteOffset(), 21);
    // Nothing while the long record is first; past it, the last "\r" waits for the byte
    // after it, which only a refill can tell.
    EXPECT_EQ(s.ScanRecords(rule, out, 8), 0);
    s.Skip(13);
    EXPECT_EQ(s.ScanRecords(rule, out, 8), 0);
    EXPECT_EQ(s.GetByteOffset(), 34);
  }
  {
    // A record with more marks than allowed, and a cap on the records of one call.
    CCachedFile file;
    ASSERT_TRUE(file.Open(dir.File("s.csv")));
    CCodePageTextStream s(file.Fd(), 1252, 11);
    rule.maxMarks = 2;
    ASSERT_EQ(s.ScanRecords(rule, out, 1), 1);
    ASSERT_EQ(s.ScanRecords(rule, out, 8), 1);
    EXPECT_EQ(out[0].offset, 9);
    EXPECT_EQ(s.GetByteOffset(), 12);
    EXPECT_EQ(s.ScanRecords(rule, out, 8), 0);
  }
  {
    // A "\r\n" split between two 64-byte blocks ends one record, not two.
    dir.Write("b.csv", QByteArray(63, 'a') + "\r\nb,c\r\n");
    CCachedFile file;
    ASSERT_TRUE(file.Open(dir.File("b.csv")));
    CCodePageTextStream s(file.Fd(), 1252, 100);
    ASSERT_EQ(s.ScanRecords(rule, out, 8), 2);
    EXPECT_EQ(out[0].offset, 0);
    EXPECT_EQ(out[0].length, 65);
    EXPECT_EQ(out[1].offset, 65);
    EXPECT_EQ(out[1].length, 5);
    EXPECT_EQ(out[1].marks, 1);
  }
}

}  // namespace
