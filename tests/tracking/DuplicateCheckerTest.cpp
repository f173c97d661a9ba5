// The processed-record map: its file bytes, marks, loading of good, foreign, truncated
// and damaged files, growth and saving.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstring>

#include "HeldSync.h"
#include "support/TestSupport.h"
#include "tracking/DuplicateChecker.h"
#include "tracking/PrintJournal.h"

using zvtest::TempProgramFolder;

namespace {

QByteArray ReadFile(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QByteArray Golden(const char* name) { return ReadFile(QStringLiteral(ZV_TEST_DATA_DIR "/") + name); }

QString Folder(const TempProgramFolder& folder) { return folder.Path() + "/"; }

TEST(ProcessedRecordMap, WrittenFileMatchesGoldenAndLoadsBack) {
  TempProgramFolder folder;
  {
    CDuplicateChecker map(Folder(folder), "job", 12);
    EXPECT_EQ(map.GetRecordCount(), 12);
    for (int i : {1, 3, 9, 11}) map.MarkProcessed(i);
  }
  const QByteArray golden = Golden("map12.dup");
  ASSERT_EQ(golden.size(), 12);
  EXPECT_EQ(folder.Read("job.dup"), golden);

  CDuplicateChecker again(Folder(folder), "job", 12);
  EXPECT_TRUE(again.GetMessage().isEmpty());
  EXPECT_EQ(again.GetProcessedCount(), 4);
  for (int i = 0; i < 12; ++i) EXPECT_EQ(again.IsProcessed(i), i == 1 || i == 3 || i == 9 || i == 11) << i;
}

TEST(ProcessedRecordMap, OnlyRecordsInsideTheMapAreMarkedAndEachOnce) {
  TempProgramFolder folder;
  CDuplicateChecker map(Folder(folder), "job", 10);
  EXPECT_EQ(map.MarkProcessed(10), 0);
  EXPECT_EQ(map.MarkProcessed(-1), 0);
  EXPECT_EQ(map.MarkProcessed(5), 1);
  EXPECT_EQ(map.MarkProcessed(5), 1);
  EXPECT_EQ(map.MarkProcessed(9), 2);
  EXPECT_FALSE(map.IsProcessed(0));
  EXPECT_FALSE(map.IsProcessed(10));
  EXPECT_TRUE(map.IsProcessed(9));
}

struct LoadCase {
  const char* name;
  QByteArray file;
  int dataCount;
  int count;          // map's record count after loading
  int processed;
  bool message;
  bool keptAside;     // the damaged file was moved to .dup.damaged
};

class ProcessedRecordMapLoad : public ::testing::TestWithParam<LoadCase> {};

TEST_P(ProcessedRecordMapLoad, CountProcessedAndMessage) {
  const LoadCase& c = GetParam();
  TempProgramFolder folder;
  folder.Write("job.dup", c.file);
  CDuplicateChecker map(Folder(folder), "job", c.dataCount);
  EXPECT_EQ(map.GetRecordCount(), c.count);
  EXPECT_EQ(map.GetProcessedCount(), c.processed);
  EXPECT_EQ(!map.GetMessage().isEmpty(), c.message) << map.GetMessage().toStdString();
  EXPECT_EQ(folder.Exists("job.dup.damaged"), c.keptAside);
  if (c.keptAside) {
    // A damaged map says so, where it was kept and that the records processed before
    // are not known; it is no map of another data file.
    const QString path = folder.File("job.dup");
    EXPECT_TRUE(map.GetMessage().startsWith("The processed-record map \"" + path + "\" is damaged ("))
        << map.GetMessage().toStdString();
    EXPECT_TRUE(map.GetMessage().contains("; it is not read and kept aside as \"" + path +
                                          ".damaged\", and an empty map replaces it. The records processed before "
                                          "are not known"))
        << map.GetMessage().toStdString();
  } else if (c.message) {
    EXPECT_TRUE(map.GetMessage().contains("This job (job) was already run")) << map.GetMessage().toStdString();
  }
}

QByteArray Map(const char* header, std::initializer_list<unsigned char> bytes) {
  QByteArray out(header);
  for (unsigned char b : bytes) out.append(char(b));
  return out;
}

// The first record of a data file without a header row is a record like any other: its
// mark is kept, written to the file in place and loaded back.
TEST(ProcessedRecordMap, RecordZeroIsMarkedLikeEveryOther) {
  TempProgramFolder folder;
  {
    CDuplicateChecker map(Folder(folder), "job", 10);
    ASSERT_TRUE(map.Save());
    EXPECT_EQ(map.MarkProcessed(0), 1);
    EXPECT_EQ(map.MarkProcessed(0), 1);
    EXPECT_TRUE(map.IsProcessed(0));
    ASSERT_TRUE(map.WriteMark(0));
    EXPECT_EQ(folder.Read("job.dup"), Map("00000010\r\n", {0x01, 0}));
  }
  CDuplicateChecker again(Folder(folder), "job", 10);
  EXPECT_TRUE(again.IsProcessed(0));
  EXPECT_EQ(again.GetProcessedCount(), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Files, ProcessedRecordMapLoad,
    ::testing::Values(
        LoadCase{"same_count", Map("00000016\r\n", {0x06, 0x80}), 16, 16, 3, false, false},
        // Another data file: the stored map is used as it is, and reported.
        LoadCase{"other_data_file", Map("00000008\r\n", {0x02}), 600, 8, 1, true, false},
        // The source does not know its count yet: the stored one is taken silently.
        LoadCase{"unknown_data_count", Map("00000008\r\n", {0x02}), 0, 8, 1, false, false},
        // Cut short (a copy, a restore, a damaged disk): the marks it lost are not known,
        // so it is damaged like any other, whatever its count.
        LoadCase{"truncated", Map("00000040\r\n", {0xFF}), 40, 40, 0, true, true},
        LoadCase{"header_only", QByteArray("00000040\r\n"), 40, 40, 0, true, true},
        LoadCase{"truncated_unknown_data_count", Map("00000040\r\n", {0xFF, 0xFF}), 0, 0, 0, true, true},
        // Bits beyond the count are no marks; record 0's is.
        LoadCase{"stray_bits", Map("00000004\r\n", {0xFF}), 4, 4, 4, false, false},
        LoadCase{"letters_in_count", Map("0000001x\r\n", {0x02}), 20, 20, 0, true, true},
        LoadCase{"no_line_end", Map("00000016xx", {0x02, 0x02}), 16, 16, 0, true, true},
        LoadCase{"short_header", QByteArray("0001"), 16, 16, 0, true, true},
        LoadCase{"empty_file", QByteArray(), 16, 16, 0, true, true},
        // A huge count in a tiny file sizes nothing.
        LoadCase{"huge_count_tiny_file", Map("99999999\r\n", {0x02}), 16, 16, 0, true, true},
        LoadCase{"minus_sign", Map("-0000001\r\n", {}), 16, 16, 0, true, true}),
    [](const ::testing::TestParamInfo<LoadCase>& info) { return std::string(info.param.name); });

TEST(ProcessedRecordMap, DamagedMapIsReplacedByAnEmptyOneForTheDataFile) {
  TempProgramFolder folder;
  folder.Write("job.dup", "garbage!!!\x01\x02");
  { CDuplicateChecker map(Folder(folder), "job", 20); }
  EXPECT_EQ(folder.Read("job.dup"), Map("00000020\r\n", {0, 0, 0}));
  EXPECT_EQ(folder.Read("job.dup.damaged"), QByteArray("garbage!!!\x01\x02"));
}

// The header "GARBAGE!" is no record count: the map is damaged, and its message says so
// (never "...run with a Data-File having GARBAGE! records"). Damaged again at a later
// start, the map is kept aside beside the first copy, which stays, and the message names
// the new copy.
TEST(ProcessedRecordMap, EachDamagedMapIsKeptAsideBesideTheEarlierOnes) {
  TempProgramFolder folder;
  const QString path = folder.File("job.dup");
  const QByteArray first = "GARBAGE!\r\n\x02";
  const QByteArray second = "00000020\r\n";  // its bitmap is gone, its count not the data file's
  folder.Write("job.dup", first);
  QString firstText;
  {
    CDuplicateChecker map(Folder(folder), "job", 30);
    firstText = map.GetMessage();
    EXPECT_EQ(firstText,
              "The processed-record map \"" + path +
                  "\" is damaged (its header is not a record count); it is not read and kept aside as \"" + path +
                  ".damaged\", and an empty map replaces it. The records processed before are not known: a record "
                  "processed before is not taken as a duplicate. Check which records were processed before the line "
                  "runs on.");
  }
  folder.Write("job.dup", second);
  {
    // The first refusal was not acknowledged: both are told.
    CDuplicateChecker map(Folder(folder), "job", 30);
    const QString secondText = "The processed-record map \"" + path +
                               "\" is damaged (it is too short for the 20 records of its header); it is not read and "
                               "kept aside as \"" + path + ".damaged.2\", and an empty map replaces it. ";
    EXPECT_TRUE(map.GetMessage().startsWith(firstText + "\n\n" + secondText)) << map.GetMessage().toStdString();
    EXPECT_EQ(map.GetRefusalNotice().GetTexts().size(), 2);
  }
  EXPECT_EQ(folder.Read("job.dup.damaged"), first);
  EXPECT_EQ(folder.Read("job.dup.damaged.2"), second);
  EXPECT_EQ(folder.Read("job.dup"), Map("00000030\r\n", {0, 0, 0, 0}));
}

TEST(ProcessedRecordMap, GrowsForRecordsBeyondItsCount) {
  TempProgramFolder folder;
  {
    CDuplicateChecker map(Folder(folder), "job", 1000);
    map.MarkProcessed(1500);
    EXPECT_FALSE(map.IsProcessed(1500));
    EXPECT_TRUE(map.Grow(1501));
    map.MarkProcessed(1500);
    map.MarkProcessed(7);
    EXPECT_TRUE(map.IsProcessed(1500));
    EXPECT_TRUE(map.Grow(900));  // never shrinks
    EXPECT_EQ(map.GetRecordCount(), 1501);
    EXPECT_FALSE(map.Grow(CDuplicateChecker::kMaxRecordCount + 1));
  }
  CDuplicateChecker again(Folder(folder), "job", 0);
  EXPECT_EQ(again.GetRecordCount(), 1501);
  EXPECT_TRUE(again.IsProcessed(1500));
  EXPECT_TRUE(again.IsProcessed(7));
  EXPECT_EQ(again.GetProcessedCount(), 2);
}

TEST(ProcessedRecordMap, SaveWritesOnlyWhenChangedAndAFailedSaveIsRetried) {
  TempProgramFolder folder;
  CDuplicateChecker map(Folder(folder), "job", 30);
  map.MarkProcessed(2);
  ASSERT_TRUE(map.Save());
  EXPECT_FALSE(map.IsDirty());
  EXPECT_EQ(folder.Read("job.dup"), Map("00000030\r\n", {0x04, 0, 0, 0}));

  // A folder that cannot take the file: the marks stay in memory, still unsaved.
  CDuplicateChecker lost(folder.Path() + "/missing-folder/", "job", 30);
  lost.MarkProcessed(3);
  EXPECT_FALSE(lost.Save());
  EXPECT_TRUE(lost.IsDirty());
}

TEST(ProcessedRecordMap, LoadFromDeviceNeverReadsMoreThanTheCountNeeds) {
  TempProgramFolder folder;
  CDuplicateChecker map(Folder(folder), "job", 8);
  QByteArray bytes = Map("00000008\r\n", {0x02});
  bytes.append(QByteArray(1000, '\xff'));
  QBuffer buffer(&bytes);
  ASSERT_TRUE(buffer.open(QIODevice::ReadOnly));
  map.Load(buffer, 8);
  EXPECT_EQ(map.GetProcessedCount(), 1);
  EXPECT_EQ(map.Encode(), Map("00000008\r\n", {0x02}));
}

}  // namespace

// A mark reaches the file at once, while the map is alive: the file holds it even if the
// program is killed before the map is saved or deleted. Only a whole map file of the same
// count is patched in place; anything else is replaced by the whole map.
TEST(ProcessedRecordMap, AMarkIsWrittenIntoTheFileAtOnce) {
  struct Case {
    const char* name;
    QByteArray onDisk;  // empty: no file
  };
  const Case cases[] = {
      {"no file yet", {}},
      {"file of this map", Map("00000020\r\n", {0x02, 0, 0})},
      {"damaged header", Map("0000X020\r\n", {0xFE, 0xFF, 0x0F})},
      {"truncated file", QByteArray("00000020\r\n\x02")},
  };
  for (const Case& c : cases) {
    TempProgramFolder folder;
    if (!c.onDisk.isEmpty()) { ASSERT_TRUE(folder.Write("job.dup", c.onDisk)); }
    CDuplicateChecker map(Folder(folder), "job", 20);
    map.ClearMessage();
    map.MarkProcessed(1);
    map.MarkProcessed(17);
    ASSERT_TRUE(map.WriteMark(17)) << c.name;
    // In the file now: the byte of record 17 (and, where the whole map was written, the
    // rest); record 1's byte as it was on disk when patched in place.
    const QByteArray got = folder.Read("job.dup");
    ASSERT_EQ(got.size(), 13) << c.name;
    EXPECT_EQ(got.left(10), QByteArray("00000020\r\n")) << c.name;
    EXPECT_EQ(uint8_t(got[12]), 0x02) << c.name;
    EXPECT_EQ(uint8_t(got[10]), 0x02) << c.name;
  }
}

TEST(ProcessedRecordMap, AMarkOutsideTheMapWritesNothing) {
  TempProgramFolder folder;
  CDuplicateChecker map(Folder(folder), "job", 20);
  EXPECT_FALSE(map.WriteMark(-1));
  EXPECT_FALSE(map.WriteMark(20));
  EXPECT_FALSE(QFile::exists(folder.File("job.dup")));
}

// What is put at the map's path while the map is in use, in place of its regular file (a
// FIFO, a link to a device, a folder), is left as it is: neither the mark nor the whole
// save writes to it or replaces it (a save through a link to a device would replace the
// device's own file); both say why, the marks stay to be written, and once a regular
// file can be written again they are. Run in a bounded child: a regression must fail,
// not hang the suite.
TEST(ProcessedRecordMap, WhatTakesTheMapsPlaceIsLeftAsItIsAndTheMarksWait) {
  for (const zvtest::SpecialFile& kind : zvtest::SpecialFiles()) {
    if (QString::fromLatin1(kind.name) == "300 MB file") continue;  // a regular file: replaced whole
    SCOPED_TRACE(kind.name);
    TempProgramFolder folder;
    const QString path = folder.File("job.dup");
    const zvtest::BoundedChildResult r = zvtest::RunBoundedChild(
        [&](QByteArray& out) {
          CDuplicateChecker map(Folder(folder), "job", 12);
          map.MarkProcessed(2);
          if (!map.Save() || !zvtest::MakeSpecialFile(kind, path)) return;
          map.MarkProcessed(9);
          out += map.WriteMark(9) ? "written|" : "not written|";
          out += map.GetWriteError().toUtf8() + "|";
          out += map.Save() ? "saved|" : "not saved|";
          out += map.GetWriteError().toUtf8() + "|";
          const QFileInfo after(path);
          if (after.isSymLink()) out += "link to " + after.symLinkTarget().toUtf8() + "|";
          else out += after.isDir() ? "folder|" : after.isFile() ? "file|" : "other|";
          QFile::remove(path);
          QDir().rmdir(path);
          out += map.Save() ? "saved" : "not saved";
        },
        512LL * 1024 * 1024);
    ASSERT_EQ(r.outcome.toStdString(), "ended");
    const QString name = QString::fromLatin1(kind.name);
    // A link is not written through, wherever it leads.
    const QString why = "it " + (name.startsWith("link") ? QStringLiteral("is a link, not a regular file") : kind.reason);
    const QString left = name == "FIFO" ? "other" : name == "folder" ? "folder" : "link to /dev/zero";
    EXPECT_EQ(QString::fromUtf8(r.out), "not written|" + why + "|not saved|" + why + "|" + left + "|saved");
    EXPECT_EQ(folder.Read("job.dup"), Map("00000012\r\n", {0x04, 0x02}));
  }
}

// What stands at the map's or the print journal's path in place of a regular file (a FIFO
// whose open would wait for a writer, a link to /dev/zero, a folder) is refused by its
// kind at once: each is kept aside as a damaged one and an empty one takes its place,
// the journal says why it is not read. Run in a bounded child: a regression must fail,
// not hang the suite or eat its memory.
TEST(ProcessedRecordMap, TheMapAndTheJournalRefuseWhatIsNoRegularFile) {
  for (const zvtest::SpecialFile& kind : zvtest::SpecialFiles()) {
    if (QString::fromLatin1(kind.name) == "300 MB file") continue;  // both are the program's own, read whatever their size
    SCOPED_TRACE(kind.name);
    TempProgramFolder folder;
    ASSERT_TRUE(zvtest::MakeSpecialFile(kind, folder.File("job.dup")));
    ASSERT_TRUE(zvtest::MakeSpecialFile(kind, folder.File("job.sent")));
    const zvtest::BoundedChildResult r = zvtest::RunBoundedChild(
        [&](QByteArray& out) {
          const CDuplicateChecker map(Folder(folder), "job", 12);
          out += QByteArray::number(map.GetRecordCount()) + " " + QByteArray::number(map.GetProcessedCount()) + "\n";
          out += map.GetMessage().toUtf8().replace('\n', ' ') + "\n";
          const CPrintJournal journal(folder.File("job.sent"));
          out += journal.GetMessage().toUtf8();
        },
        512LL * 1024 * 1024);
    ASSERT_EQ(r.outcome.toStdString(), "ended");
    ASSERT_TRUE(r.out.startsWith("12 0\n")) << r.out.constData();
    // The map that cannot be read stops the line (the engine raises its message): it says
    // what stood there, where it was kept and that the records processed before are not
    // known.
    const QList<QByteArray> lines = r.out.split('\n');
    ASSERT_GE(lines.size(), 3);
    EXPECT_EQ(QString::fromUtf8(lines[1]),
              "The processed-record map \"" + folder.File("job.dup") + "\" " + kind.reason +
                  "; it is not read and kept aside as \"" + folder.File("job.dup") +
                  ".damaged\", and an empty map replaces it. The records processed before are not known: a record "
                  "processed before is not taken as a duplicate. Check which records were processed before the line "
                  "runs on.");
    const QString journalText = QString::fromUtf8(r.out.mid(r.out.indexOf('\n', r.out.indexOf('\n') + 1) + 1));
    EXPECT_TRUE(journalText.startsWith("The journal of records sent to the printers \"" + folder.File("job.sent") +
                                       "\" " + kind.reason + ";"))
        << journalText.toStdString();
    // The refused files are kept aside as they were.
    for (const char* name : {"job.dup.damaged", "job.sent.damaged"}) {
      const QFileInfo aside(folder.File(name));
      EXPECT_TRUE(aside.exists() || aside.isSymLink()) << name;
      EXPECT_FALSE(aside.isFile()) << name;
    }
  }
}

// The map's whole save syncs the new file and checks the sync: one that failed is a failed
// save (the map stays to be written, the file keeps what it held, nothing is left beside
// it), however the write itself went.
TEST(ProcessedRecordMap, AWholeSaveWhoseSyncFailsIsNotTakenAsWritten) {
  zvtest::HeldMapSync sync;
  TempProgramFolder folder;
  ASSERT_TRUE(folder.Write("job.dup", Map("00000012\r\n", {0x04, 0})));
  CDuplicateChecker map(Folder(folder), "job", 12);
  zvtest::HeldMapSync::Release release(sync);
  sync.Fail(true);
  map.MarkProcessed(9);
  EXPECT_FALSE(map.Save());
  EXPECT_EQ(map.GetWriteError(), QString::fromLocal8Bit(std::strerror(EIO)));
  EXPECT_TRUE(map.IsDirty());
  EXPECT_FALSE(map.IsDurable(map.GetLastMark()));
  EXPECT_EQ(folder.Read("job.dup"), Map("00000012\r\n", {0x04, 0}));
  EXPECT_EQ(QDir(folder.Path()).entryList(QDir::Files | QDir::Hidden), QStringList{"job.dup"});
  sync.Fail(false);
  EXPECT_TRUE(map.Save());
  EXPECT_EQ(folder.Read("job.dup"), Map("00000012\r\n", {0x04, 0x02}));
  EXPECT_TRUE(zvtest::WaitUntil([&] { return map.IsDurable(map.GetLastMark()); }));
}

// A map behind a link is read through it (the job resumes with its marks), but neither a
// mark nor the whole save is written through a link, wherever it leads: both are refused
// saying so (the engine stops the line naming the map), the file behind it keeps what it
// held, nothing is made where a link that leads nowhere points, and the link stays.
TEST(ProcessedRecordMap, AMapBehindALinkIsReadButNeverWrittenThroughIt) {
  TempProgramFolder folder;
  TempProgramFolder elsewhere;
  const QByteArray stored = Map("00000012\r\n", {0x04, 0});
  ASSERT_TRUE(elsewhere.Write("real.dup", stored));
  struct Case {
    const char* name;
    QString target;
    bool linkedAtLoad;  // the link was there when the map was read
  };
  const Case cases[] = {
      {"a link to a map elsewhere", elsewhere.File("real.dup"), true},
      {"a link put in place of the map while it is used", elsewhere.File("real.dup"), false},
      {"a link that leads nowhere, put in place of the map", elsewhere.File("none.dup"), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QString path = folder.File("job.dup");
    QFile::remove(path);
    if (c.linkedAtLoad) ASSERT_TRUE(QFile::link(c.target, path));
    {
      CDuplicateChecker map(Folder(folder), "job", 12);
      map.ClearMessage();
      if (c.linkedAtLoad) EXPECT_TRUE(map.HasMark(2));
      if (!c.linkedAtLoad) ASSERT_TRUE(QFile::link(c.target, path));
      map.MarkProcessed(9);
      EXPECT_FALSE(map.WriteMark(9));
      EXPECT_EQ(map.GetWriteError(), "it is a link, not a regular file");
      EXPECT_FALSE(map.Save());
      EXPECT_EQ(map.GetWriteError(), "it is a link, not a regular file");
    }
    EXPECT_EQ(elsewhere.Read("real.dup"), stored);
    EXPECT_FALSE(elsewhere.Exists("none.dup"));
    EXPECT_EQ(QFileInfo(path).symLinkTarget(), c.target);
  }
}
