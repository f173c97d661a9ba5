// The data-file front: loads on a runner, the key index, its warnings, the state after
// success, failure and cancel, record texts and the OCR address match.
#include <gtest/gtest.h>
#include <shapefil.h>

#include <QFile>

#include "DataFileTestSupport.h"
#include "JetTestFile.h"
#include "core/StringTable.h"
#include "datafile/DataFileFront.h"
#include "support/TestSupport.h"

namespace {
using D = CDataFileDefinition;

class RecordingHost : public IDataFileFrontHost {
 public:
  bool UsesLocalDataFile() const override { return local; }
  void OnLocalDataFileChanged() override { ++engineTold; }
  void RefreshDataPane() override { ++paneRefreshed; }
  void DestroyDataFileDialogs() override { ++dialogsDestroyed; }
  void LogWarning(const QString& text) override { warnings << text; }
  bool local = true;
  int engineTold = 0;
  int paneRefreshed = 0;
  int dialogsDestroyed = 0;
  QStringList warnings;
};

struct Fixture {
  Fixture() : front(&host, &runner) { front.SetCurrentDefinition(&def); }
  zvtest::ScriptedMessageBox box{ZV_IDYES};
  zvtest::TempProgramFolder dir;
  RecordingHost host;
  CSynchronousLoadRunner runner;
  D def = dftest::Layout(D::CSV);
  CDataFileFront front;
};

QList<QByteArray> Fields(CDataFileFront& f, int record) {
  QList<QByteArray> out;
  EXPECT_EQ(f.GetRecordFields(record, out), 0);
  return out;
}

TEST(DataFileFront, LoadedFileIsIndexedByKey) {
  Fixture f;
  f.dir.Write("a.csv", "K1,one\r\nK2,two\r\nk1,three\r\n");
  ASSERT_EQ(f.front.OpenDataFile(f.dir.File("a.csv"), true), CDataFileFront::Loaded);
  EXPECT_EQ(f.runner.m_lastTitle, QStringLiteral("Opening File"));
  EXPECT_TRUE(f.front.IsLoaded());
  EXPECT_EQ(f.front.Path(), f.dir.File("a.csv"));
  EXPECT_EQ(f.front.RecordCount(), 3);
  EXPECT_EQ(f.front.FindRecordByKey("K2"), 1);
  EXPECT_EQ(f.front.FindRecordByKey("k1"), 2);  // exact, case-sensitive
  EXPECT_EQ(f.front.FindRecordByKey("K3"), -1);
  EXPECT_EQ(Fields(f.front, 1), (QList<QByteArray>{"K2", "two"}));
  QList<QByteArray> untouched{"x"};
  EXPECT_EQ(f.front.GetRecordFields(3, untouched), 1);
  EXPECT_EQ(f.front.GetRecordFields(-1, untouched), 1);
  EXPECT_EQ(untouched, QList<QByteArray>{"x"});
  EXPECT_EQ(f.host.engineTold, 1);
  EXPECT_EQ(f.host.paneRefreshed, 1);
  EXPECT_TRUE(f.host.warnings.isEmpty());
  EXPECT_EQ(f.box.Count(), 0);
}

// A key padded with blanks in a text file is found by its text, and the record's fields
// come without their trailing blanks.
TEST(DataFileFront, KeysPaddedWithBlanksAreFound) {
  Fixture f;
  f.dir.Write("a.csv", "12342   ,   ,c  ,d\r\nK7 ,seven\r\n");
  ASSERT_EQ(f.front.OpenDataFile(f.dir.File("a.csv"), true), CDataFileFront::Loaded);
  EXPECT_EQ(f.front.FindRecordByKey("12342"), 0);
  EXPECT_EQ(f.front.FindRecordByKey("K7"), 1);
  EXPECT_EQ(f.front.FindRecordByKey("12342   "), -1);
  EXPECT_EQ(Fields(f.front, 0), (QList<QByteArray>{"12342", "", "c", "d"}));
  EXPECT_EQ(Fields(f.front, 1), (QList<QByteArray>{"K7", "seven"}));
}

TEST(DataFileFront, DuplicateKeysAreLoggedFirstTenOnly) {
  Fixture f;
  QByteArray bytes = "A,first\r\nA,second\r\n";
  for (int i = 0; i < 12; ++i) bytes += "B,x\r\n";
  bytes += "short\r\n";
  f.def.KeyField = 1;
  f.dir.Write("d.csv", bytes);
  ASSERT_EQ(f.front.OpenDataFile(f.dir.File("d.csv"), false), CDataFileFront::Loaded);
  EXPECT_EQ(f.front.FindRecordByKey("A"), 0);  // the first record wins
  EXPECT_EQ(f.front.FindRecordByKey("B"), 2);
  QStringList expected = {QStringLiteral("Duplicate keys detected (only the first 10 are reported).\n   File: \"") +
                          f.dir.File("d.csv") + "\"",
                          "   Record: 2"};
  for (int r = 4; r <= 12; ++r) expected << QStringLiteral("   Record: %1").arg(r);
  EXPECT_EQ(f.host.warnings, expected);
  EXPECT_EQ(f.host.engineTold, 0);  // notify off
}

TEST(DataFileFront, ShortRecordsHaveTheEmptyKey) {
  Fixture f;
  f.def.KeyField = 2;
  f.dir.Write("s.csv", "a,K1\r\nb\r\nc\r\nd,K2\r\n");
  ASSERT_EQ(f.front.OpenDataFile(f.dir.File("s.csv"), false), CDataFileFront::Loaded);
  EXPECT_EQ(f.front.FindRecordByKey(""), 1);
  EXPECT_EQ(f.front.FindRecordByKey("K2"), 3);
  ASSERT_EQ(f.host.warnings.size(), 2);
  EXPECT_EQ(f.host.warnings[1], "   Record: 3");
}

TEST(DataFileFront, CharactersAbove255BecomeStars) {
  Fixture f;
  f.def.CodePage = 0xFFFF;
  f.dir.Write("u.csv", dftest::Encode(QStringLiteral("K\u00e9,\u65e5x\u0100\r\n"), 0xFFFF, true));
  ASSERT_EQ(f.front.OpenDataFile(f.dir.File("u.csv"), false), CDataFileFront::Loaded);
  EXPECT_EQ(Fields(f.front, 0), (QList<QByteArray>{"K\xe9", "*x*"}));
  EXPECT_EQ(f.front.FindRecordByKey("K\xe9"), 0);
}

// A file in an 8-bit code page: its records' 8-bit texts are the file's own bytes (the
// euro sign and the punctuation of 1252 at 0x80-0x9F), whether the key index cuts the
// key out of the bytes (the first field, another field) or reads the whole record; keys
// holding them are found as typed and as read; the loaded file's text shows them again.
// Latin-1 and UTF-16 files are unchanged.
TEST(DataFileFront, EightBitPageRecordsAreTheFilesOwnBytes) {
  struct Case {
    const char* name;
    int codePage;
    int keyField;
    QByteArray file;
    QList<QByteArray> fields;  // record 0
    QString key;               // record 0's key as typed
    QString shown;             // field 2 of record 0 as the screens show it
  };
  const QByteArray punct("\x9c\x92\x84\x93\x96\x97");
  const QString punctShown = QStringLiteral("\u0153\u2019\u201e\u201c\u2013\u2014");
  const std::vector<Case> cases = {
      {"1252, key field 1", 1252, 1, "K\x80" "1,\"301,00 \x80\"," + punct + "\r\nK2,x,y\r\n",
       {"K\x80" "1", "301,00 \x80", punct}, QStringLiteral("K\u20ac1"), QStringLiteral("301,00 \u20ac")},
      {"1252, key field 3", 1252, 3, "K\x80" "1,\"301,00 \x80\"," + punct + "  \r\nK2,x,y\r\n",
       {"K\x80" "1", "301,00 \x80", punct}, punctShown, QStringLiteral("301,00 \u20ac")},
      {"Latin-1", 28591, 1, "K\xe9,Z\xfcrich \x80,z\r\n", {"K\xe9", "Z\xfcrich \x80", "z"},
       QStringLiteral("K\u00e9"), QStringLiteral("Z\u00fcrich \u0080")},
      {"UTF-16", 0xFFFF, 1, dftest::Encode(QStringLiteral("K\u00e9,301 \u20ac\r\n"), 0xFFFF, true),
       {"K\xe9", "301 *"}, QStringLiteral("K\u00e9"), QStringLiteral("301 *")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f;
    f.def.CodePage = c.codePage;
    f.def.KeyField = c.keyField;
    f.dir.Write("p.csv", c.file);
    ASSERT_EQ(f.front.OpenDataFile(f.dir.File("p.csv"), false), CDataFileFront::Loaded);
    EXPECT_EQ(Fields(f.front, 0), c.fields);
    EXPECT_EQ(f.front.FindRecordByKey(c.fields[c.keyField - 1]), 0);
    EXPECT_EQ(f.front.FindRecordByKeyText(c.key), 0);
    // A reader's read is the code's bytes made wide.
    EXPECT_EQ(f.front.FindRecordByReadKey(QString::fromLatin1(c.fields[c.keyField - 1])), 0);
    EXPECT_EQ(f.front.RecordText().ToChars(c.fields[1]), c.shown);
    EXPECT_EQ(CRecordText::Loaded().ToChars(c.fields[1]), c.shown);
    // A worker's own reader reads the same bytes.
    std::unique_ptr<CDataSourceReader> reader(f.front.Source()->CreateReader());
    QList<QByteArray> fields;
    ASSERT_EQ(f.front.ReadRecordFields(reader.get(), 0, fields), 0);
    EXPECT_EQ(fields, c.fields);
  }
  // The front went with its file (last a UTF-16 one): no data file, the platform's page.
  EXPECT_EQ(CRecordText::Loaded().ToChars(QByteArray("\x80")), QStringLiteral("\u20ac"));
}

// On a file of another page a key typed with a character the page cannot hold matches
// nothing, never the record of the letter with the same value; the page's own letters are
// found as typed, and a reader's read of the same bytes (made wide) finds them too.
TEST(DataFileFront, ATypedCharacterThePageCannotHoldFindsNothing) {
  struct Case {
    const char* name;
    int codePage;
    QString key;  // as typed
    int found;
  };
  // Record 0: "\xe9\xe0" (1251 "\u0439\u0430", 1250 "\u00e9\u0155"); record 1:
  // "\xc5" (1251 "\u0415", 1250 "\u0139").
  const std::vector<Case> cases = {
      {"1251 as typed", 1251, QStringLiteral("\u0439\u0430"), 0},
      {"1251 e acute", 1251, QStringLiteral("\u00e9\u00e0"), -1},
      {"1251 A ring", 1251, QStringLiteral("\u00c5"), -1},
      {"1251 its own letter", 1251, QStringLiteral("\u0415"), 1},
      {"1250 as typed", 1250, QStringLiteral("\u00e9\u0155"), 0},
      {"1250 A ring", 1250, QStringLiteral("\u00c5"), -1},
      {"1250 L acute", 1250, QStringLiteral("\u0139"), 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f;
    f.def.CodePage = c.codePage;
    f.dir.Write("p.csv", QByteArray("\xe9\xe0,one\r\n\xc5,two\r\n"));
    ASSERT_EQ(f.front.OpenDataFile(f.dir.File("p.csv"), false), CDataFileFront::Loaded);
    EXPECT_EQ(f.front.FindRecordByKeyText(c.key), c.found);
  }
  // The engine's keys are the bytes made wide: "\xe9\xe0" read by a reader finds record 0
  // on either page.
  for (int page : {1250, 1251}) {
    Fixture f;
    f.def.CodePage = page;
    f.dir.Write("p.csv", QByteArray("\xe9\xe0,one\r\n\xc5,two\r\n"));
    ASSERT_EQ(f.front.OpenDataFile(f.dir.File("p.csv"), false), CDataFileFront::Loaded);
    EXPECT_EQ(f.front.FindRecordByReadKey(QString::fromLatin1("\xe9\xe0")), 0) << page;
    EXPECT_EQ(f.front.FindRecordByReadKey(QString::fromLatin1("\xc5")), 1) << page;
    EXPECT_EQ(f.front.FindRecordByReadKey(QStringLiteral("\u00c5\ufffd")), -1) << page;
  }
}

TEST(DataFileFront, NulAndReservedCharactersAreWarnedAbout) {
  Fixture f;
  f.def.CodePage = 0xFFFF;
  f.dir.Write("n.csv", dftest::Encode(QString(QStringLiteral("a")) + QChar(0) + QChar(0) + QStringLiteral(",\uFFFE\r\n"), 0xFFFF));
  ASSERT_EQ(f.front.OpenDataFile(f.dir.File("n.csv"), false), CDataFileFront::Loaded);
  EXPECT_EQ(f.host.warnings, (QStringList{"2 NUL characters encountered while loading the data file.",
                                          "1 reserved characters encountered while loading the data file."}));
}

TEST(DataFileFront, TruncatedUtf16FileLoadsWithAWarning) {
  Fixture f;
  f.def.CodePage = 0xFFFF;
  // The last unit is cut in half; the high surrogate before it lost its pair.
  f.dir.Write("t.csv", dftest::Encode(QStringLiteral("K,v\r\nL,w"), 0xFFFF) + QByteArray("\x3d\xd8\x01", 3));
  ASSERT_EQ(f.front.OpenDataFile(f.dir.File("t.csv"), false), CDataFileFront::Loaded);
  EXPECT_EQ(f.host.warnings,
            QStringList{"The data file ends in the middle of a character; its last byte was ignored."});
  EXPECT_EQ(Fields(f.front, 1), (QList<QByteArray>{"L", "w*"}));
}

TEST(DataFileFront, FailedLoadUnloadsThePreviousFile) {
  Fixture f;
  f.dir.Write("good.csv", "K,v\r\n");
  dftest::LimitsGuard guard;
  DataFileLimits().MaximumRecordSize = 8;
  f.dir.Write("long.csv", "K,v\r\n0123456789\r\n");
  ASSERT_EQ(f.front.OpenDataFile(f.dir.File("good.csv"), true), CDataFileFront::Loaded);
  ASSERT_EQ(f.front.OpenDataFile(f.dir.File("long.csv"), true), CDataFileFront::Failed);
  EXPECT_FALSE(f.front.IsLoaded());
  EXPECT_EQ(f.front.KeyIndex(), nullptr);
  EXPECT_EQ(f.front.FindRecordByKey("K"), -1);
  EXPECT_EQ(f.front.Path(), f.dir.File("long.csv"));  // kept for the next attempt
  QList<QByteArray> out;
  EXPECT_EQ(f.front.GetRecordFields(0, out), 1);
  ASSERT_EQ(f.box.Count(), 1);
  QString expected;
  FormatResString(expected, 40068, f.dir.File("long.csv"), 8);
  EXPECT_EQ(f.box.Texts().first(), expected);
  EXPECT_EQ(f.box.Shown_().front().flags, unsigned(ZV_MB_OK | ZV_MB_ICONWARNING));
  EXPECT_EQ(f.host.engineTold, 2);
  EXPECT_EQ(f.host.paneRefreshed, 2);
  EXPECT_EQ(f.host.dialogsDestroyed, 1);
}

TEST(DataFileFront, FailureMessagesPerKind) {
  struct Case {
    const char* name;
    int type;
    QString file;
    QString message;
  } cases[] = {
      {"missing text file", D::CSV, "absent.csv", "Unable to open data file.\n\nFile: '%1' \n"},
      {"missing variable file", D::Var, "absent.txt", "Unable to open data file.\n\nFile: '%1' \n"},
      {"database without extension", D::DBase, "nodot", "Unable to open database.\n\nInvalid database file name."},
      {"database of unknown kind", D::DBase, "x.xls",
       "Unable to open database.\n\nThe database file extension is not supported."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f;
    f.def = dftest::Layout(c.type);
    EXPECT_EQ(f.front.OpenDataFile(f.dir.File(c.file), false), CDataFileFront::Failed);
    ASSERT_EQ(f.box.Count(), 1);
    EXPECT_EQ(f.box.Texts().first(), c.message.contains("%1") ? c.message.arg(f.dir.File(c.file)) : c.message);
  }
}

TEST(DataFileFront, RefusedQuestionFailsTheLoad) {
  Fixture f;
  f.dir.Write("q.txt", "no form feed here");
  f.def = dftest::Layout(D::Custom);
  f.box.Answer(ZV_IDNO);
  EXPECT_EQ(f.front.OpenDataFile(f.dir.File("q.txt"), false), CDataFileFront::Failed);
  ASSERT_EQ(f.box.Count(), 2);  // the question, then the failure
  EXPECT_TRUE(f.box.Texts()[1].startsWith("Unable to open data file."));
}

TEST(DataFileFront, CancelledLoadKeepsTheLoadedFile) {
  Fixture f;
  f.dir.Write("one.csv", "K,v\r\n");
  f.dir.Write("two.csv", "L,w\r\n");
  ASSERT_EQ(f.front.OpenDataFile(f.dir.File("one.csv"), true), CDataFileFront::Loaded);
  f.runner.m_cancelAfter = 0;
  EXPECT_EQ(f.front.OpenDataFile(f.dir.File("two.csv"), true), CDataFileFront::Cancelled);
  EXPECT_EQ(f.front.Path(), f.dir.File("one.csv"));
  EXPECT_EQ(f.front.FindRecordByKey("K"), 0);
  EXPECT_EQ(f.front.FindRecordByKey("L"), -1);
  EXPECT_EQ(f.box.Count(), 0);
  EXPECT_EQ(f.host.engineTold, 1);
}

TEST(DataFileFront, RecordsFromElsewhereGetNoKeyIndexExceptDatabases) {
  Fixture f;
  f.host.local = false;
  f.dir.Write("r.csv", "K,v\r\n");
  ASSERT_EQ(f.front.OpenDataFile(f.dir.File("r.csv"), false), CDataFileFront::Loaded);
  EXPECT_EQ(f.front.KeyIndex(), nullptr);
  EXPECT_EQ(f.front.FindRecordByKey("K"), -1);
  EXPECT_EQ(Fields(f.front, 0), (QList<QByteArray>{"K", "v"}));

  // A database always gets its key index.
  const std::vector<CDatabaseExtension> saved = DatabaseExtensions();
  DatabaseExtensions() = {{QStringLiteral("dbf"),
                           QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=%s; Extended Properties = dBase 5.0;"),
                           CDatabaseExtension::Directory, CDatabaseExtension::TableFileNameOnly,
                           CDatabaseExtension::SelectDefaultTable}};
  DBFHandle h = DBFCreate(QFile::encodeName(f.dir.File("t.dbf")).constData());
  DBFAddField(h, "KEY", FTString, 10, 0);
  DBFAddField(h, "NAME", FTString, 10, 0);
  DBFWriteStringAttribute(h, 0, 0, "D1");
  DBFWriteStringAttribute(h, 0, 1, "first");
  DBFWriteStringAttribute(h, 1, 0, "D2");
  DBFWriteNULLAttribute(h, 1, 1);
  DBFClose(h);
  f.def = dftest::Layout(D::DBase);
  ASSERT_EQ(f.front.OpenDataFile(f.dir.File("t.dbf"), false), CDataFileFront::Loaded);
  EXPECT_EQ(f.runner.m_lastTitle, QStringLiteral("Opening Database"));
  EXPECT_EQ(f.front.FindRecordByKey("D2"), 1);
  EXPECT_EQ(Fields(f.front, 1), (QList<QByteArray>{"D2", ""}));  // the column count, null empty
  DatabaseExtensions() = saved;
}

TEST(DataFileFront, JetDatabaseLoadsWithItsKeyIndex) {
  Fixture f;
  const std::vector<CDatabaseExtension> saved = DatabaseExtensions();
  DatabaseExtensions() = {{QStringLiteral("mdb"), QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=%s;"),
                           CDatabaseExtension::FullPath, CDatabaseExtension::FirstTable,
                           CDatabaseExtension::SelectDefaultTable}};
  using jettest::Cell;
  std::vector<std::vector<Cell>> rows;
  for (int i = 0; i < 300; ++i) rows.push_back({{QStringLiteral("K%1").arg(i % 290)}, {QString(), true}, {QString::number(i)}});
  f.dir.Write("j.mdb", jettest::MakeJetFile(QStringLiteral("T"), {{"KEY", jettest::Column::Text},
                                                                   {"NAME", jettest::Column::Text},
                                                                   {"NUM", jettest::Column::Long}},
                                            rows));
  f.def = dftest::Layout(D::DBase);
  ASSERT_EQ(f.front.OpenDataFile(f.dir.File("j.mdb"), false), CDataFileFront::Loaded);
  EXPECT_EQ(f.front.RecordCount(), 300);
  EXPECT_EQ(f.front.FindRecordByKey("K5"), 5);  // the first of the two records with K5
  EXPECT_EQ(Fields(f.front, 295), (QList<QByteArray>{"K5", "", "295"}));
  ASSERT_EQ(f.host.warnings.size(), 11);  // the header and the first ten duplicates
  EXPECT_EQ(f.host.warnings[1], "   Record: 291");
  // The same on a worker thread, as the program loads it.
  CWorkerThreadLoadRunner worker;
  f.front.SetRunner(&worker);
  ASSERT_EQ(f.front.OpenDataFile(f.dir.File("j.mdb"), false), CDataFileFront::Loaded);
  EXPECT_EQ(f.front.FindRecordByKey("K289"), 289);
  DatabaseExtensions() = saved;
}

TEST(DataFileFront, VariableFileLoadsWithItsKeyIndex) {
  Fixture f;
  f.def = dftest::Layout(D::Var);
  f.def.VarFields = {{0, 0, 4}, {1, 5, 3}};
  f.dir.Write("v.txt", "AAAA x1\nBBBB x2\n");
  ASSERT_EQ(f.front.OpenDataFile(f.dir.File("v.txt"), false), CDataFileFront::Loaded);
  EXPECT_EQ(f.front.FindRecordByKey("BBBB"), 1);
  EXPECT_EQ(Fields(f.front, 1), (QList<QByteArray>{"BBBB", "x2"}));
}

TEST(DataFileFront, WorkerThreadRunnerLoadsAndReadersWorkOnOtherThreads) {
  zvtest::ScriptedMessageBox box(ZV_IDYES);
  zvtest::TempProgramFolder dir;
  RecordingHost host;
  CWorkerThreadLoadRunner runner;
  std::atomic<int> reports{0};
  runner.m_onProgress = [&](const QString&, int64_t, int64_t) { ++reports; };
  CDataFileFront front(&host, &runner);
  D def = dftest::Layout(D::CSV);
  front.SetCurrentDefinition(&def);
  QByteArray bytes;
  for (int i = 0; i < 3000; ++i) bytes += "key" + QByteArray::number(i) + ",v" + QByteArray::number(i) + "\r\n";
  dir.Write("w.csv", bytes);
  ASSERT_EQ(front.OpenDataFile(dir.File("w.csv"), false), CDataFileFront::Loaded);
  EXPECT_GT(reports.load(), 0);
  EXPECT_EQ(front.FindRecordByKey("key2999"), 2999);
  QList<QByteArray> fields;
  std::thread worker([&] {
    std::unique_ptr<CDataSourceReader> reader(front.Source()->CreateReader());
    front.ReadRecordFields(reader.get(), 1234, fields);
  });
  worker.join();
  EXPECT_EQ(fields, (QList<QByteArray>{"key1234", "v1234"}));
}

TEST(DataFileFront, OpenCommandMarksTheJobWhenThePathChanges) {
  Fixture f;
  f.dir.Write("a.csv", "K,v\r\n");
  EXPECT_TRUE(f.front.OpenChosenDataFile(f.dir.File("a.csv")));
  EXPECT_FALSE(f.front.OpenChosenDataFile(f.dir.File("a.csv")));  // same path: not modified
  EXPECT_TRUE(f.front.OpenChosenDataFile(f.dir.File("missing.csv")));  // failed, still changed
  EXPECT_FALSE(f.front.IsLoaded());
  QString title, filter;
  f.front.OpenDialogText(QStringLiteral("Database Files (*.dbf;*.mdb)|*.dbf; *.mdb"), title, filter);
  EXPECT_EQ(title, QStringLiteral("Open Data File"));
  f.def = dftest::Layout(D::DBase);
  f.front.OpenDialogText(QStringLiteral("Database Files (*.dbf;*.mdb)|*.dbf; *.mdb"), title, filter);
  EXPECT_EQ(title, QStringLiteral("Open Database"));
  EXPECT_EQ(filter, QStringLiteral("Database Files (*.dbf;*.mdb)|*.dbf; *.mdb"));
}

TEST(DataFileFront, OptionsReloadOnlyWhenAskedAndLoaded) {
  Fixture f;
  EXPECT_FALSE(f.front.ApplyDataFileOptions(true));  // nothing loaded
  EXPECT_TRUE(f.front.ReloadOnOptions());
  f.dir.Write("a.csv", "K,v\r\n");
  ASSERT_EQ(f.front.OpenDataFile(f.dir.File("a.csv"), false), CDataFileFront::Loaded);
  f.dir.Write("a.csv", "K;v\r\n");
  f.def.LineDelimiter = QStringLiteral(";");  // the format changed in the dialog
  EXPECT_FALSE(f.front.ApplyDataFileOptions(false));
  EXPECT_EQ(f.front.Source()->Definition().LineDelimiter, QStringLiteral(","));  // not reloaded
  EXPECT_TRUE(f.front.ApplyDataFileOptions(true));
  EXPECT_EQ(Fields(f.front, 0), (QList<QByteArray>{"K", "v"}));
  EXPECT_EQ(f.front.Source()->Definition().LineDelimiter, QStringLiteral(";"));
}

TEST(DataFileFront, ReleaseUnloads) {
  Fixture f;
  f.dir.Write("a.csv", "K,v\r\n");
  ASSERT_EQ(f.front.OpenDataFile(f.dir.File("a.csv"), false), CDataFileFront::Loaded);
  f.front.ReleaseDataFile();
  EXPECT_FALSE(f.front.IsLoaded());
  EXPECT_EQ(f.front.FindRecordByKey("K"), -1);
}

bool LookAlike(char expected, char read) { return read == '0' && (expected == 'O' || expected == 'o'); }

TEST(DataFileFront, MatchReadRules) {
  const QList<QByteArray> record = {"AB C", "ignored", "D"};
  struct Case {
    const char* name;
    QByteArray read;
    std::vector<int> fields;
    int passRate;
    bool caseSensitive;
    bool subs;
    bool expected;
  } cases[] = {
      {"space in the expected text is skipped", "ABC", {0}, 100, false, true, true},
      {"fields joined in list order", "DABC", {2, 0}, 100, false, true, true},
      {"fields beyond the record are skipped", "ABC", {0, 7}, 100, false, true, true},
      {"question mark matches uncounted: 2 of 3 at 66", "A?C", {0}, 66, false, true, true},
      {"question mark at 100", "A?C", {0}, 100, false, true, false},
      {"one letter longer", "ABCX", {0}, 100, false, true, false},
      {"one letter shorter", "AB", {0}, 100, false, true, false},
      {"empty read", "", {0}, 0, false, true, false},
      {"case ignored", "abc", {0}, 100, false, true, true},
      {"case sensitive", "abc", {0}, 100, true, true, false},
      {"spaces in the read count", "AB C", {0}, 100, false, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    COcrAddressMatch read;
    read.m_read = c.read;
    COcrMatchRules rules;
    rules.dataFields = c.fields;
    rules.passRate = c.passRate;
    rules.caseSensitive = c.caseSensitive;
    rules.commonSubs = c.subs;
    rules.lookAlike = LookAlike;
    EXPECT_EQ(CDataFileFront::MatchRead(read, record, rules), c.expected);
  }
  COcrAddressMatch zero;
  zero.m_read = "B0X";
  COcrMatchRules rules;
  rules.dataFields = {0};
  rules.lookAlike = LookAlike;
  EXPECT_TRUE(CDataFileFront::MatchRead(zero, {"BOX"}, rules));
  rules.commonSubs = false;
  EXPECT_FALSE(CDataFileFront::MatchRead(zero, {"BOX"}, rules));
}

TEST(DataFileFront, ProgressThrottleFiresAtMostEveryTwentyCalls) {
  CProgressThrottle due(20, 0.0);
  int fired = 0;
  for (int i = 0; i < 100; ++i) fired += due.IsDue();
  EXPECT_EQ(fired, 5);
  CProgressThrottle slow(20, 3600.0);
  for (int i = 0; i < 100; ++i) EXPECT_FALSE(slow.IsDue());
}

}  // namespace
