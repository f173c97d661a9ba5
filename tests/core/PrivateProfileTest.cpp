#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <cstdio>
#include <functional>
#include <malloc.h>
#include <signal.h>
#include <sys/resource.h>

#include "core/PrivateProfile.h"
#include "core/TextUtil.h"
#include "core/Utilities.h"
#include "support/TestSupport.h"

namespace {
const QByteArray kIoSetup =
    "; line setup\r\n"
    "stray=before any section\r\n"
    "[Printer]\r\n"
    "  Address = 127.0.0.5   \r\n"
    "Port=9100\r\n"
    "Offset=-12\r\n"
    "Count=12 ; comment\r\n"
    "OnlyComment=   ; nothing\r\n"
    "Quoted=\"  padded text  \"\r\n"
    "Single='x'\r\n"
    "Half=\"open\r\n"
    "Hex=0x10\r\n"
    "Word=no\r\n"
    "Two=2\r\n"
    "Empty=\r\n"
    "Bare\r\n"
    "Ratio=0.0\r\n"
    "Scale=1.25 ; mm\r\n"
    "Abc=abc\r\n"
    "Big=99999999999\r\n"
    "; Port=1\r\n"
    "\r\n"
    "[ gige cameras ]\r\n"
    "Camera1=00:11:22:33:44:55\r\n"
    "[Printer]\r\n"
    "Port=1\r\n"
    "Extra=second section\r\n"
    "[Empty Section]\r\n"
    "; only a comment\r\n";

class PrivateProfileTest : public ::testing::Test {
 protected:
  zvtest::TempProgramFolder dir;
  void SetUp() override { ASSERT_TRUE(dir.Write("IoSetup.ini", kIoSetup)); }
  QString File() const { return dir.File("IoSetup.ini"); }
};

TEST_F(PrivateProfileTest, StringsAsThePlatformReadsThem) {
  struct Case { const char* section; const char* key; const char* value; } cases[] = {
      {"Printer", "Address", "127.0.0.5"},         // names and values trimmed
      {"PRINTER", "address", "127.0.0.5"},         // compared without case
      {"Printer", "Count", "12 ; comment"},        // the platform keeps comments
      {"Printer", "Quoted", "  padded text  "},    // matching quotes removed
      {"Printer", "Single", "x"},
      {"Printer", "Half", "\"open"},
      {"Printer", "Empty", ""},
      {"Printer", "Bare", ""},
      {"Printer", "Extra", "<def>"},               // only the first [Printer] is read
      {"Printer", "; Port", "<def>"},              // comment lines are no keys
      {"Printer", "stray", "<def>"},
      {"GigE Cameras", "camera1", "00:11:22:33:44:55"},
      {"Missing", "Port", "<def>"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ZvProfile::GetPrivateProfileString(c.section, c.key, "<def>", File()), QString::fromLatin1(c.value))
        << c.section << "/" << c.key;
  EXPECT_EQ(ZvProfile::GetPrivateProfileString("Printer", "Port", "<def>", dir.File("none.ini")), "<def>");
  EXPECT_EQ(ZvProfile::GetPrivateProfileSectionNames(File()),
            (QStringList{"Printer", "gige cameras", "Printer", "Empty Section"}));
  EXPECT_EQ(ZvProfile::GetPrivateProfileKeys("gige cameras", File()), QStringList{"Camera1"});
}

TEST_F(PrivateProfileTest, TypedReadsOfTheProfileObject) {
  CPrivateProfile p(File(), false);
  p.SetSection("Printer");
  struct IntCase { const char* key; int def; int value; } ints[] = {
      {"Port", 7, 9100}, {"Offset", 7, -12}, {"Count", 7, 12}, {"Hex", 7, 0}, {"Word", 7, 0},
      {"Empty", 7, 7},   {"Missing", 7, 7},  {"Address", 7, 127}, {"Big", 7, 2147483647},
  };
  for (const auto& c : ints) EXPECT_EQ(p.GetInt(c.key, c.def), c.value) << c.key;

  struct StringCase { const char* key; const char* value; } strings[] = {
      {"Count", "12"}, {"OnlyComment", ""}, {"Quoted", "padded text"}, {"Empty", "def"}, {"Missing", "def"},
      {"Address", "127.0.0.5"},
  };
  for (const auto& c : strings) EXPECT_EQ(p.GetString(c.key, "def"), QString::fromLatin1(c.value)) << c.key;

  struct DoubleCase { const char* key; double value; } doubles[] = {
      {"Ratio", 4.5}, {"Abc", 4.5}, {"Missing", 4.5}, {"Scale", 1.25}, {"Offset", -12.0},
  };
  for (const auto& c : doubles) EXPECT_DOUBLE_EQ(p.GetDouble(c.key, 4.5), c.value) << c.key;

  EXPECT_TRUE(p.GetBool("Two", false));
  EXPECT_FALSE(p.GetBool("Word", true));
  EXPECT_TRUE(p.GetBool("Missing", true));
  EXPECT_FALSE(p.GetBool("Missing", false));

  EXPECT_TRUE(p.SectionExists());
  p.SetSection("Empty Section");
  EXPECT_FALSE(p.SectionExists());
  p.SetSection("Nope");
  EXPECT_FALSE(p.SectionExists());
}

TEST_F(PrivateProfileTest, LongValueReadWhole) {
  const QString value(200, QLatin1Char('v'));
  CPrivateProfile p(File(), false);
  p.SetSection("Long");
  ASSERT_TRUE(p.WriteString("Text", value));
  EXPECT_EQ(p.GetString("Text", "def"), value);
}

TEST_F(PrivateProfileTest, WritesChangeOneKeyAndKeepTheRest) {
  CPrivateProfile p(File(), false);
  p.SetSection("printer");
  ASSERT_TRUE(p.WriteInt("PORT", 9200));         // in place, the file's spelling kept
  ASSERT_TRUE(p.WriteString("Model", "X-100"));  // new key after the section's last line
  p.SetSection("Empty Section");
  ASSERT_TRUE(p.WriteBool("On", true));          // after the comment of the section
  p.SetSection("Run");
  ASSERT_TRUE(p.WriteBool("Enabled", false));    // new section at the end
  QByteArray expected = kIoSetup;
  expected.replace("Port=9100\r\n", "Port=9200\r\n");
  expected.replace("; Port=1\r\n\r\n", "; Port=1\r\nModel=X-100\r\n\r\n");
  expected.replace("; only a comment\r\n", "; only a comment\r\nOn=1\r\n\r\n[Run]\r\nEnabled=0\r\n");
  EXPECT_EQ(dir.Read("IoSetup.ini"), expected);
  EXPECT_EQ(p.GetInt("Enabled", 5), 0);
  p.SetSection("Printer");
  EXPECT_EQ(p.GetInt("Port", 0), 9200);
  EXPECT_EQ(p.GetString("Model", ""), "X-100");
}

// Settings.ini and IoSetup.ini are code page 1252: a value holding every byte but the line
// end (0x01-0xFF, the five bytes the page leaves undefined among them) reads as the page's
// characters and stays byte for byte when another key is written; a value written is
// its characters' bytes, and one the page cannot hold is not written.
TEST_F(PrivateProfileTest, EveryByteOfTheFileSurvivesAWriteAndReadsAsCodePage1252) {
  QByteArray every;
  for (int b = 1; b < 256; ++b)
    if (b != '\n') every += char(b);
  const QByteArray bytes = "[Log]\r\nMachine Id=Ligne 5 \x96 S\xFC" "d\r\n[Every]\r\nAll=" + every + "\r\nPort=1\r\n";
  ASSERT_TRUE(dir.Write("Settings.ini", bytes));
  const QString path = dir.File("Settings.ini");
  CPrivateProfile log(path, false);
  log.SetSection("Log");
  EXPECT_EQ(log.GetString("Machine Id", "?"), QString::fromUtf16(u"Ligne 5 \u2013 S\u00FCd"));
  EXPECT_EQ(ZvProfile::GetPrivateProfileString("Every", "All", "?", path), FromFileText(every));

  CPrivateProfile p(path, false);
  p.SetSection("Every");
  ASSERT_TRUE(p.WriteInt("Port", 2));
  QByteArray expected = bytes;
  expected.replace("Port=1", "Port=2");
  EXPECT_EQ(dir.Read("Settings.ini"), expected);

  // Every character the page holds, written and read back.
  QString held;
  for (int b = 0x21; b < 256; ++b) held += QChar(AnsiByteChar(uchar(b)));
  ASSERT_TRUE(p.WriteString("Held", held));
  EXPECT_EQ(ZvProfile::GetPrivateProfileString("Every", "Held", "?", path), held);
  EXPECT_TRUE(dir.Read("Settings.ini").contains("\r\nHeld=" + ToFileText(held) + "\r\n"));
  const QByteArray before = dir.Read("Settings.ini");
  EXPECT_FALSE(log.WriteString("Machine Id", QString::fromUtf16(u"\u0141\u00F3d\u017A 1")));
  EXPECT_EQ(dir.Read("Settings.ini"), before);
}

TEST_F(PrivateProfileTest, WriteCreatesFileAndSection) {
  const QString path = dir.File("Settings.ini");
  ASSERT_TRUE(ZvProfile::WritePrivateProfileString("File", "Location", "1", path));
  ASSERT_TRUE(ZvProfile::WritePrivateProfileString("File", "Name", "data.txt", path));
  ASSERT_TRUE(ZvProfile::WritePrivateProfileString("Log", "Folder", "logs", path));
  EXPECT_EQ(dir.Read("Settings.ini"), QByteArray("[File]\r\nLocation=1\r\nName=data.txt\r\n\r\n[Log]\r\nFolder=logs\r\n"));
  EXPECT_FALSE(ZvProfile::WritePrivateProfileString("A", "B", "C", dir.File("no/folder/x.ini")));
}

TEST_F(PrivateProfileTest, LfFilesSignatureAndMissingLastLineEndAreKept) {
  ASSERT_TRUE(dir.Write("lf.ini", "\xEF\xBB\xBF[A]\nK=1\nL=2"));
  const QString path = dir.File("lf.ini");
  EXPECT_EQ(ZvProfile::GetPrivateProfileInt("a", "k", 0, path), 1);
  ASSERT_TRUE(ZvProfile::WritePrivateProfileString("A", "K", "5", path));
  EXPECT_EQ(dir.Read("lf.ini"), QByteArray("\xEF\xBB\xBF[A]\nK=5\nL=2"));
  ASSERT_TRUE(ZvProfile::WritePrivateProfileString("A", "M", "3", path));
  EXPECT_EQ(dir.Read("lf.ini"), QByteArray("\xEF\xBB\xBF[A]\nK=5\nL=2\nM=3"));
}

TEST_F(PrivateProfileTest, FailedWriteKeepsThePreviousFile) {
  CPrivateProfile p(File(), false);
  p.SetSection("Printer");
  struct rlimit saved {};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  struct rlimit small = saved;
  small.rlim_cur = 100;  // smaller than the file
  auto previousHandler = signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  const bool ok = p.WriteInt("Port", 1);
  setrlimit(RLIMIT_FSIZE, &saved);
  signal(SIGXFSZ, previousHandler);
  EXPECT_FALSE(ok);
  EXPECT_EQ(dir.Read("IoSetup.ini"), kIoSetup);
}

TEST_F(PrivateProfileTest, Utf16FileIsNeitherReadNorRewritten) {
  // "[Printer]\r\nPort=7\r\n" as UTF-16 text, in both byte orders.
  const QString text = "[Printer]\r\nPort=7\r\n";
  QByteArray le("\xFF\xFE", 2), be("\xFE\xFF", 2);
  for (QChar c : text) {
    le += char(c.unicode() & 0xFF);
    le += char(c.unicode() >> 8);
    be += char(c.unicode() >> 8);
    be += char(c.unicode() & 0xFF);
  }
  // Without a signature too (NUL bytes), and 8-bit text with a NUL-filled tail.
  const QByteArray noSignatureLe = le.mid(2), noSignatureBe = be.mid(2);
  const QByteArray nulTail = "[Printer]\r\nPort=7\r\n" + QByteArray(8, '\0');
  for (const QByteArray& bytes : {le, be, noSignatureLe, noSignatureBe, nulTail}) {
    ASSERT_TRUE(dir.Write("Wide.ini", bytes));
    zvtest::DebugOutputRecorder debug;
    CPrivateProfile p(dir.File("Wide.ini"), false);
    p.SetSection("Printer");
    EXPECT_EQ(p.GetInt("Port", 3), 3);
    EXPECT_FALSE(p.WriteInt("Port", 1));
    EXPECT_EQ(dir.Read("Wide.ini"), bytes);
    EXPECT_TRUE(debug.Contains("\"Port\" in [Printer] not written"));
  }
}

// A FIFO, a link to /dev/zero, a file of hundreds of megabytes or a folder where a line
// file should be: every key reads its default at once (nothing is opened that could wait
// or never end), nothing is written over it, and why is said once, not per key.
TEST_F(PrivateProfileTest, SpecialFilesReadAsDefaultsSaidOnceAndAreNotWritten) {
  for (const zvtest::SpecialFile& kind : zvtest::SpecialFiles()) {
    SCOPED_TRACE(kind.name);
    const QString path = dir.File("Special.ini");
    ASSERT_TRUE(zvtest::MakeSpecialFile(kind, path));
    zvtest::DebugOutputRecorder debug;
    CPrivateProfile p(path, false);
    p.SetSection("Printer");
    for (int i = 0; i < 5; ++i) EXPECT_EQ(p.GetInt("Port", 3), 3);
    EXPECT_EQ(ZvProfile::ReadRefusal(path), kind.reason);
    EXPECT_EQ(debug.Text().count(kind.reason), 1) << debug.Text().toStdString();
    EXPECT_FALSE(p.WriteInt("Port", 1));
    EXPECT_EQ(ZvProfile::ReadRefusal(path), kind.reason) << "the special file is still there";
  }
  // Once a readable file takes its place it is read as usual.
  const QString path = dir.File("Special.ini");
  QDir(path).removeRecursively();
  QFile::remove(path);
  ASSERT_TRUE(dir.Write("Special.ini", "[Printer]\r\nPort=7\r\n"));
  CPrivateProfile p(path, false);
  p.SetSection("Printer");
  EXPECT_EQ(p.GetInt("Port", 3), 7);
  EXPECT_EQ(ZvProfile::ReadRefusal(path), QString());
}

TEST_F(PrivateProfileTest, ManyReadsOfAnUnchangedFileParseItOnce) {
  const quint64 before = ZvProfile::ParseCount();
  CPrivateProfile p(File(), false);
  for (int i = 0; i < 200; ++i) {
    p.SetSection(i % 2 ? "Printer" : "GigE Cameras");
    p.GetInt("Port", 0);
    p.GetString("Camera1", "");
    p.SectionExists();
  }
  ZvProfile::GetPrivateProfileSectionNames(File());
  ZvProfile::GetPrivateProfileKeys("Printer", File());
  EXPECT_EQ(ZvProfile::ParseCount() - before, 1u);
  // A write keeps the text it wrote: reading it back parses nothing.
  p.SetSection("Printer");
  ASSERT_TRUE(p.WriteInt("Port", 9300));
  EXPECT_EQ(p.GetInt("Port", 0), 9300);
  EXPECT_EQ(p.GetString("Address", ""), "127.0.0.5");
  EXPECT_EQ(ZvProfile::ParseCount() - before, 1u);
}

// A read takes memory for what the file holds, not for the most such a file may hold
// (16 MB): the bytes of each file read are kept, for as many files as the reads keep.
TEST_F(PrivateProfileTest, AReadTakesMemoryForWhatTheFileHolds) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizer's allocator stands in for the C library's, whose count this reads";
#endif
  const auto allocated = [] {
    const struct mallinfo2 m = mallinfo2();
    return qint64(m.uordblks + m.hblkhd);
  };
  constexpr int kFiles = 8;
  for (int i = 0; i < kFiles; ++i) ASSERT_TRUE(dir.Write(QString("small%1.ini").arg(i), "[Line]\r\nKey=value\r\n"));
  const qint64 before = allocated();
  for (int i = 0; i < kFiles; ++i)
    EXPECT_EQ(ZvProfile::GetPrivateProfileString("Line", "Key", "", dir.File(QString("small%1.ini").arg(i))), "value");
  EXPECT_LT(allocated() - before, qint64(1) << 20);
}

TEST_F(PrivateProfileTest, AFileChangedOnDiskIsReadAgainAtOnce) {
  CPrivateProfile p(File(), false);
  p.SetSection("Printer");
  ASSERT_EQ(p.GetInt("Port", 0), 9100);
  struct Change {
    const char* how;
    std::function<bool()> change;
    int port;
  } changes[] = {
      // Same size, same place, within the same clock tick as the read before it.
      {"rewritten in place", [&] { QByteArray t = kIoSetup; t.replace("Port=9100", "Port=9101");
                                   return dir.Write("IoSetup.ini", t); }, 9101},
      {"replaced by another file", [&] { QByteArray t = kIoSetup; t.replace("Port=9100", "Port=9102");
                                         return dir.Write("new.ini", t) && ::rename(qPrintable(dir.File("new.ini")),
                                                                                   qPrintable(File())) == 0; }, 9102},
      {"grown", [&] { return dir.Write("IoSetup.ini", kIoSetup + "[Printer]\r\n"); }, 9100},
      {"removed", [&] { return QFile::remove(File()); }, -1},
      {"back again", [&] { return dir.Write("IoSetup.ini", "[printer]\r\nport=5\r\n"); }, 5},
  };
  for (const Change& c : changes) {
    SCOPED_TRACE(c.how);
    const quint64 before = ZvProfile::ParseCount();
    ASSERT_TRUE(c.change());
    EXPECT_EQ(p.GetInt("Port", -1), c.port);
    EXPECT_EQ(p.GetInt("Port", -1), c.port);
    EXPECT_LE(ZvProfile::ParseCount() - before, 1u);
  }
}

TEST_F(PrivateProfileTest, FileNameInProgramFolder) {
  SetProgramFolder(dir.Path());
  CPrivateProfile p("IoSetup.ini", true);
  SetProgramFolder(QString());
  EXPECT_EQ(p.GetFileName(), dir.Path() + "/IoSetup.ini");
  p.SetSection("Printer");
  EXPECT_EQ(p.GetInt("Port", 0), 9100);
  CPrivateProfile asGiven("rel/IoSetup.ini", false);
  EXPECT_EQ(asGiven.GetFileName(), "rel/IoSetup.ini");
}
}  // namespace

// A batch of keys is one change of the file: every key in place or added as a single
// write would, or (a key that cannot be written) nothing at all.
TEST_F(PrivateProfileTest, BatchWriteChangesTheFileOnceOrNotAtAll) {
  const QList<ZvProfile::KeyValue> keys = {{"printer", "PORT", "9200"},
                                           {"Printer", "Model", "X-100"},
                                           {"Run", "Enabled", "0"},
                                           {"Run", "Slots", "6"}};
  ASSERT_TRUE(ZvProfile::WritePrivateProfileStrings(keys, File()));
  QByteArray expected = kIoSetup;
  expected.replace("Port=9100\r\n", "Port=9200\r\n");
  expected.replace("; Port=1\r\n\r\n", "; Port=1\r\nModel=X-100\r\n\r\n");
  expected += "\r\n[Run]\r\nEnabled=0\r\nSlots=6\r\n";
  EXPECT_EQ(dir.Read("IoSetup.ini"), expected);

  // One value with a NUL: none of the batch is written, the file stays as it was.
  const QList<ZvProfile::KeyValue> bad = {{"Run", "Enabled", "1"}, {"Run", "Name", QString("a") + QChar(0) + "b"}};
  EXPECT_FALSE(ZvProfile::WritePrivateProfileStrings(bad, File()));
  EXPECT_EQ(dir.Read("IoSetup.ini"), expected);
  EXPECT_TRUE(ZvProfile::WritePrivateProfileStrings({}, File()));
  EXPECT_FALSE(ZvProfile::WritePrivateProfileStrings(keys, dir.File("no/folder/x.ini")));
}
