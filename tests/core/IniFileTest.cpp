#include <gtest/gtest.h>

#include <QDir>
#include <signal.h>
#include <sys/resource.h>

#include "SettingsTestSupport.h"
#include "core/IniFile.h"
#include "core/TextUtil.h"
#include "support/TestSupport.h"

namespace {
// A file with the shapes the reader must keep: top comments, a UTF-8 signature-free
// first line, blank lines, unknown lines, trailer text after "]", keys with blanks.
const QByteArray kSample =
    "; Zentrova settings\r\n"
    "\r\n"
    "[System]\r\n"
    "Threads=4\r\n"
    "Empty=\r\n"
    "Key = 5\r\n"
    "Trail=5 \r\n"
    "Hex=0x10\r\n"
    "Mixed=5x\r\n"
    "Big=99999999999\r\n"
    "Neg=-12\r\n"
    "Ratio=0.8\r\n"
    "Exp= -1.5e3\r\n"
    "BadDouble=1.5.2\r\n"
    "NoEquals\r\n"
    "; comment in a section\r\n"
    "[bad header\r\n"
    "Enum=2 (0-3of9, 1-128)\r\n"
    "EnumHigh=16\r\n"
    "EnumBlank= 3\r\n"
    "Pair=7\r\n"
    "PairX=7,x\r\n"
    "PairFull=-3, 9\r\n"
    "Color=204, 153, 255\r\n"
    "Color300=300,0,1\r\n"
    "ColorShort=1,2\r\n"
    "SysColor=systemcolor:window\r\n"
    "SysNope=SystemColor:NOPE\r\n"
    "Dup=first\r\n"
    "Dup=second\r\n"
    "Range=  12 annotated\r\n"
    "\r\n"
    "[ Camera ] trailer text\r\n"
    "A=1\r\n"
    "[system]\r\n"
    "Threads=9\r\n"
    "[System]\r\n"
    "Threads=7\r\n"
    "Only=second section\r\n";

class IniFileTest : public ::testing::Test {
 protected:
  zvtest::TempProgramFolder dir;
  QString Write(const QByteArray& bytes, const QString& name = QStringLiteral("a.cfg")) {
    EXPECT_TRUE(dir.Write(name, bytes));
    return dir.File(name);
  }
};

TEST_F(IniFileTest, LoadThenSaveKeepsEveryByte) {
  const QString path = Write(kSample);
  CIniFile ini(path);
  ASSERT_EQ(ini.Load(), 0);
  ASSERT_EQ(ini.Save(), 0);
  EXPECT_FALSE(ini.GetErrorFlag());
  EXPECT_EQ(dir.Read("a.cfg"), kSample);
}

TEST_F(IniFileTest, LfOnlyLinesAndMissingLastLineFeedAreWrittenWithCrLf) {
  const QString path = Write("top\n[S]\nA=1\r\nB=2\nlast=line");
  CIniFile ini(path);
  ASSERT_EQ(ini.Load(), 0);
  QString v;
  EXPECT_EQ(ini.GetString("S", "last", v), 0);
  EXPECT_EQ(v, "line");
  ASSERT_EQ(ini.Save(), 0);
  EXPECT_EQ(dir.Read("a.cfg"), QByteArray("top\r\n[S]\r\nA=1\r\nB=2\r\nlast=line\r\n"));
}

TEST_F(IniFileTest, EightBitTextSurvivesRoundTrip) {
  QByteArray bytes("[S]\r\nName=caf\xe9 \xc3\xa9\xff\r\n\xef\xbb\xbf;odd\r\n");
  const QString path = Write(bytes);
  CIniFile ini(path);
  ASSERT_EQ(ini.Load(), 0);
  ASSERT_EQ(ini.Save(), 0);
  EXPECT_EQ(dir.Read("a.cfg"), bytes);
}

// Values holding every byte but the line end (0x01-0xFF; a CR inside a line is no line end),
// the five bytes code page 1252 leaves undefined among them: a read and a save keep the
// file byte for byte, also when another key is set; each value reads as the page's
// characters.
TEST_F(IniFileTest, EveryByteOfAValueSurvivesReadAndSave) {
  QByteArray every;
  for (int b = 1; b < 256; ++b)
    if (b != '\n') every += char(b);
  const QByteArray bytes = "[Every]\r\nAll=" + every + "\r\nHigh=" + every.right(128) + "\r\nLast=x\r\n";
  const QString path = Write(bytes);
  {
    CIniFile ini(path);
    ASSERT_EQ(ini.Load(), 0);
    QString value;
    ASSERT_EQ(ini.GetString("Every", "High", value), 0);
    EXPECT_EQ(value.at(0), QChar(0x20AC));  // 0x80
    EXPECT_EQ(value.at(0x1C), QChar(0x0153));  // 0x9C
    EXPECT_EQ(value.at(0x01), QChar(0x0081));  // undefined: its own value
    EXPECT_EQ(value, FromFileText(every.right(128)));
    ASSERT_EQ(ini.Save(), 0);
    EXPECT_EQ(dir.Read("a.cfg"), bytes);
    ini.SetString("Every", "Last", QString::fromUtf16(u"Montant (\u20AC)"));
    ASSERT_EQ(ini.Save(), 0);
  }
  QByteArray changed = bytes;
  changed.replace("Last=x", "Last=Montant (\x80)");
  EXPECT_EQ(dir.Read("a.cfg"), changed);
}

TEST_F(IniFileTest, LongLinesSpanningReadBlocksAreWhole) {
  const QByteArray longValue(5000, 'v');
  const QString path = Write("[S]\r\nK=" + longValue + "\r\nL=2\r\n");
  CIniFile ini(path);
  ASSERT_EQ(ini.Load(), 0);
  QString v;
  ASSERT_EQ(ini.GetString("S", "K", v), 0);
  EXPECT_EQ(v.size(), 5000);
  int l = 0;
  EXPECT_EQ(ini.GetInt("S", "L", l), 0);
  EXPECT_EQ(l, 2);
}

TEST_F(IniFileTest, MissingFileAndUtf16FileAreRefused) {
  CIniFile missing(dir.File("none.cfg"));
  EXPECT_EQ(missing.Load(), 1);
  EXPECT_TRUE(missing.GetErrorFlag());
  int v = 3;
  EXPECT_EQ(missing.GetInt("System", "Threads", v), 2);
  EXPECT_EQ(v, 3);

  CIniFile utf16(Write(QByteArray("\xff\xfe[\0S\0]\0", 8), "w.cfg"));
  EXPECT_EQ(utf16.Load(), 1);
  EXPECT_TRUE(utf16.GetErrorFlag());
  EXPECT_TRUE(utf16.Items().empty());
}

TEST_F(IniFileTest, TextThatIsNotEightBitIsRefusedWholeAndSaysWhy) {
  for (const RefusedText& c : RefusedTexts("[System]\r\nMaxCameras=4\r\n")) {
    SCOPED_TRACE(c.name);
    CIniFile ini(Write(c.bytes, "w.cfg"));
    ini.SetString("Kept", "K", "1");  // what was there before the load stays
    EXPECT_EQ(ini.Load(), 1);
    EXPECT_TRUE(ini.GetErrorFlag());
    EXPECT_TRUE(ini.GetErrorText().contains(c.reason)) << ini.GetErrorText().toStdString();
    ASSERT_EQ(ini.Items().size(), 1u);
    EXPECT_EQ(ini.Items()[0]->m_name, "Kept");
  }
}

// What stands at the path in place of a regular file (a FIFO, a link to /dev/zero, a file
// of hundreds of megabytes, a folder) is refused by its kind or size before a byte of it
// is read: the load returns at once, adds nothing and says why.
TEST_F(IniFileTest, SpecialFilesAreRefusedByKindAndSizeBeforeAnyRead) {
  for (const zvtest::SpecialFile& kind : zvtest::SpecialFiles()) {
    SCOPED_TRACE(kind.name);
    const QString path = dir.File("special.cfg");
    ASSERT_TRUE(zvtest::MakeSpecialFile(kind, path));
    CIniFile ini(path);
    ini.SetString("Kept", "K", "1");
    EXPECT_EQ(ini.Load(), 1);
    EXPECT_TRUE(ini.GetErrorFlag());
    EXPECT_EQ(ini.GetErrorText(), kind.reason);
    ASSERT_EQ(ini.Items().size(), 1u);
    EXPECT_EQ(ini.Items()[0]->m_name, "Kept");
  }
}

TEST_F(IniFileTest, OneHugeLineWithoutLineEndIsOneEntry) {
  // Megabytes without a line end: read in one pass (the search for the line end does not
  // start over for every block read).
  const QByteArray value(3 * 1024 * 1024 + 17, 'v');
  CIniFile ini(Write("[S]\r\nK=" + value));
  ASSERT_EQ(ini.Load(), 0);
  QString v;
  ASSERT_EQ(ini.GetString("S", "K", v), 0);
  EXPECT_EQ(v.size(), value.size());
  ASSERT_EQ(ini.Save(), 0);
  EXPECT_EQ(dir.Read("a.cfg"), "[S]\r\nK=" + value + "\r\n");
}

// Every getter's result code and whether it touched its destination.
TEST_F(IniFileTest, GetterResultCodesAndDestinations) {
  CIniFile ini(Write(kSample));
  ASSERT_EQ(ini.Load(), 0);
  const int kUntouched = -777;
  struct Case {
    const char* section;
    const char* key;
    int code;
    int value;  // expected destination (kUntouched when it must not change)
  } cases[] = {
      {"System", "Threads", 0, 4},
      {"System", "Empty", 17, kUntouched},
      {"System", "Key", 2, kUntouched},      // the key is "Key "
      {"System", "Key ", 0, 5},              // value " 5": leading blanks accepted
      {"System", "Trail", 22, kUntouched},   // "5 "
      {"System", "Hex", 22, kUntouched},
      {"System", "Mixed", 22, kUntouched},
      {"System", "Big", 0, 2147483647},      // beyond int: nearest limit
      {"System", "Neg", 0, -12},
      {"System", "NoEquals", 2, kUntouched}, // a line without "=" is a comment
      {"System", "Absent", 2, kUntouched},
      {"system", "Threads", 0, 9},           // sections compare with case
      {"Nope", "Threads", 2, kUntouched},
      {"System", "Dup", 22, kUntouched},     // first of duplicates: "first"
      {"System", "Only", 2, kUntouched},     // keys of a second [System] are not seen
      {" Camera ", "A", 0, 1},               // section names are not trimmed
      {"Camera", "A", 2, kUntouched},
  };
  for (const auto& c : cases) {
    int v = kUntouched;
    EXPECT_EQ(ini.GetInt(c.section, c.key, v), c.code) << c.section << "/" << c.key;
    EXPECT_EQ(v, c.value) << c.section << "/" << c.key;
  }
}

TEST_F(IniFileTest, TypedGettersConvertOrLeaveDestination) {
  CIniFile ini(Write(kSample));
  ASSERT_EQ(ini.Load(), 0);
  double d = -1;
  EXPECT_EQ(ini.GetDouble("System", "Ratio", d), 0);
  EXPECT_DOUBLE_EQ(d, 0.8);
  EXPECT_EQ(ini.GetDouble("System", "Exp", d), 0);
  EXPECT_DOUBLE_EQ(d, -1500.0);
  d = -1;
  EXPECT_EQ(ini.GetDouble("System", "BadDouble", d), 22);
  EXPECT_EQ(ini.GetDouble("System", "Empty", d), 17);
  EXPECT_DOUBLE_EQ(d, -1);

  bool b = false;
  EXPECT_EQ(ini.GetBool("System", "Neg", b), 0);
  EXPECT_TRUE(b);
  b = true;
  EXPECT_EQ(ini.GetBool("System", "Mixed", b), 22);
  EXPECT_TRUE(b);

  char ch = 'q';
  EXPECT_EQ(ini.GetChar("System", "Color300", ch), 22);  // "300,0,1" is not a whole number
  EXPECT_EQ(ch, 'q');
  ASSERT_EQ(ini.SetInt("System", "Code", 321), 0);
  EXPECT_EQ(ini.GetChar("System", "Code", ch), 0);
  EXPECT_EQ(static_cast<unsigned char>(ch), 321 & 0xFF);

  unsigned u = 0;
  EXPECT_EQ(ini.GetUnsigned("System", "Neg", u), 0);
  EXPECT_EQ(u, static_cast<unsigned>(-12));

  QString s = "keep";
  EXPECT_EQ(ini.GetString("System", "Empty", s), 17);
  EXPECT_EQ(s, "keep");
  EXPECT_EQ(ini.GetString("System", "Dup", s), 0);
  EXPECT_EQ(s, "first");
}

TEST_F(IniFileTest, RangedIntsPairsAndPoints) {
  CIniFile ini(Write(kSample));
  ASSERT_EQ(ini.Load(), 0);
  struct Case { const char* key; int max; int code; int value; } ranged[] = {
      {"Enum", 15, 0, 2}, {"EnumHigh", 15, 22, -1}, {"EnumBlank", 15, 0, 0},
      {"Range", 20, 0, 0},  // "  12 annotated" is cut at its first blank: the empty first piece reads as 0
      {"Neg", 15, 22, -1}, {"Empty", 15, 17, -1}, {"Absent", 15, 2, -1},
  };
  for (const auto& c : ranged) {
    int v = -1;
    EXPECT_EQ(ini.GetRangedInt("System", c.key, c.max, v), c.code) << c.key;
    EXPECT_EQ(v, c.value) << c.key;
  }
  int e = -1;
  EXPECT_EQ(ini.GetEnum("System", "Enum", 3, e), 0);
  EXPECT_EQ(e, 2);
  EXPECT_EQ(ini.GetEnum("System", "Enum", 2, e), 22);

  int a = 5, b = 6;
  EXPECT_EQ(ini.GetIntPair("System", "Pair", a, b), 0);
  EXPECT_EQ(a, 0);
  EXPECT_EQ(b, 0);
  a = 5, b = 6;
  EXPECT_EQ(ini.GetIntPair("System", "PairX", a, b), 0);
  EXPECT_EQ(a, 7);
  EXPECT_EQ(b, 6);
  EXPECT_EQ(ini.GetIntPair("System", "PairFull", a, b), 0);
  EXPECT_EQ(a, -3);
  EXPECT_EQ(b, 9);
  a = 5;
  EXPECT_EQ(ini.GetIntPair("System", "Empty", a, b), 17);
  EXPECT_EQ(a, 5);

  QPoint p(11, 12);
  EXPECT_EQ(ini.GetPoint("System", "PairX", p), 0);
  EXPECT_EQ(p, QPoint(7, 12));
  EXPECT_EQ(ini.GetPoint("System", "PairFull", p), 0);
  EXPECT_EQ(p, QPoint(-3, 9));
}

TEST_F(IniFileTest, Colors) {
  CIniFile ini(Write(kSample));
  ASSERT_EQ(ini.Load(), 0);
  ZvSetSysColorProvider([](int index) { return ZvColorRef(0x10000 + index); });
  struct Case { const char* key; int code; ZvColorRef value; } cases[] = {
      {"Color", 0, ZvColorRgb(204, 153, 255)},
      {"Color300", 0, ZvColorRgb(44, 0, 1)},
      {"ColorShort", 0, 0xABCDEF},
      {"SysColor", 0, 0x10005},
      {"SysNope", 0, 0xABCDEF},
      {"Mixed", 0, 0xABCDEF},
      {"Empty", 17, 0xABCDEF},
  };
  for (const auto& c : cases) {
    ZvColorRef v = 0xABCDEF;
    EXPECT_EQ(ini.GetColor("System", c.key, v), c.code) << c.key;
    EXPECT_EQ(v, c.value) << c.key;
  }
  ZvSetSysColorProvider({});
  ZvColorRef v = 0;
  EXPECT_EQ(ini.GetColor("System", "SysColor", v), 0);
  EXPECT_EQ(v, ZvColorRgb(255, 255, 255));  // default window colour
}

TEST_F(IniFileTest, FreeReadingHelpers) {
  CIniFile ini(Write("[F]\r\nA=0x20\r\nB=32\r\nC=040\r\nD=255\r\nE=0x100\r\nF=-1\r\nG=12x\r\n"
                     "H=USES_STRING_TABLE:40000\r\nI=plain\r\nJ= 3 (1-a, 2-b, 3-c) \r\nK=9 (x)\r\nL=\r\n"
                     "M=200\r\n"));
  ASSERT_EQ(ini.Load(), 0);
  struct CharCase { const char* key; int code; int value; } chars[] = {
      {"A", 0, 32}, {"B", 0, 32}, {"C", 0, 32}, {"D", 22, 7}, {"E", 22, 7}, {"F", 22, 7},
      {"G", 22, 7}, {"L", 17, 7}, {"Z", 2, 7}, {"M", 0, 200},
  };
  for (const auto& c : chars) {
    char16_t v = 7;
    EXPECT_EQ(GetIniCharCode(ini, "F", c.key, v), c.code) << c.key;
    EXPECT_EQ(int(v), c.value) << c.key;
  }
  QString s;
  EXPECT_EQ(GetIniStringOrResource(ini, "F", "H", s), 0);
  EXPECT_EQ(s, "|Camera|Log|Run|Data");
  EXPECT_EQ(GetIniStringOrResource(ini, "F", "I", s), 0);
  EXPECT_EQ(s, "plain");

  struct RangeCase { const char* key; int min, max; int code; int value; } ranges[] = {
      {"J", 1, 3, 0, 3}, {"K", 1, 3, 1, -5}, {"K", 0, 9, 0, 9}, {"L", 0, 9, 1, -5},
      {"G", 0, 99, 1, -5}, {"Z", 0, 9, 1, -5},
  };
  for (const auto& c : ranges) {
    int v = -5;
    EXPECT_EQ(GetIniIntInRange(ini, "F", c.key, c.min, c.max, v), c.code) << c.key;
    EXPECT_EQ(v, c.value) << c.key;
  }
  int v = -5;
  EXPECT_EQ(GetIniIntUpTo(ini, "F", "J", 2, v), 1);
  EXPECT_EQ(GetIniIntUpTo(ini, "F", "J", 3, v), 0);
  EXPECT_EQ(v, 3);
}

TEST_F(IniFileTest, KeyTokens) {
  CIniFile ini(Write("[W]\r\nRect=10, 20,30 ,,\r\nVer=1.2.x.4\r\nE=\r\n"));
  ASSERT_EQ(ini.Load(), 0);
  CIniKeyTokens rect(ini, "W", "Rect", ',');
  EXPECT_FALSE(rect.IsMissing());
  int v = -1;
  EXPECT_TRUE(rect.GetNextInt(v));
  EXPECT_EQ(v, 10);
  EXPECT_TRUE(rect.GetNextInt(v));  // " 20": leading blank accepted
  EXPECT_EQ(v, 20);
  v = -1;
  EXPECT_FALSE(rect.GetNextInt(v));  // "30 ": trailing blank refused
  EXPECT_EQ(v, -1);
  EXPECT_TRUE(rect.GetNextInt(v));  // empty piece
  EXPECT_EQ(v, 0);
  v = -1;
  EXPECT_TRUE(rect.GetNextInt(v));  // trailing separator: one last empty piece
  EXPECT_EQ(v, 0);
  EXPECT_FALSE(rect.GetNextInt(v));

  CIniKeyTokens ver(ini, "W", "Ver", '.');
  EXPECT_EQ(ver.NextInt(), 1);
  EXPECT_EQ(ver.NextInt(), 2);
  EXPECT_EQ(ver.NextInt(), 0);
  EXPECT_EQ(ver.NextInt(), 4);

  CIniKeyTokens empty(ini, "W", "E", ',');
  EXPECT_TRUE(empty.IsMissing());
  EXPECT_FALSE(empty.GetNextInt(v));
  CIniKeyTokens absent(ini, "W", "Nope", ',');
  EXPECT_TRUE(absent.IsMissing());
}

TEST_F(IniFileTest, SettersPlaceNewKeysAndSectionsAndSaveWhatTheySet) {
  const QString path = Write(
      ";top\r\n[A]\r\nX=1\r\n\r\n[B]\r\nY=2\r\n");
  CIniFile ini(path);
  ASSERT_EQ(ini.Load(), 0);
  ini.SetInt("A", "New", -4);            // before the blank line that ends [A]
  ini.SetInt("B", "Z", 3);               // after the last key of [B]
  ini.SetString("A", "X", "one");        // in place
  ini.SetDouble("C", "D", 0.8);          // new section at the end, no blank line before it
  ini.SetBool("C", "T", true);
  ini.SetBool("C", "F", false);
  ini.SetUnsigned("C", "U", 7u);
  ini.SetPoint("C", "P", QPoint(3, -4));
  ini.SetPointValue("C", "Q", QPoint(5, 6));
  ini.DeleteKey("B", "Y");
  ini.DeleteKey("B", "Absent");
  ini.DeleteKey("Absent", "Y");
  ASSERT_EQ(ini.Save(), 0);
  EXPECT_EQ(dir.Read("a.cfg"), QByteArray(";top\r\n[A]\r\nX=one\r\nNew=-4\r\n\r\n[B]\r\nZ=3\r\n"
                                           "[C]\r\nD=0.800000\r\nT=1\r\nF=0\r\nU=7\r\nP=3,-4\r\nQ=5,6\r\n"));
  CIniFile again(path);
  ASSERT_EQ(again.Load(), 0);
  QPoint p;
  EXPECT_EQ(again.GetPoint("C", "P", p), 0);
  EXPECT_EQ(p, QPoint(3, -4));
  double d = 0;
  EXPECT_EQ(again.GetDouble("C", "D", d), 0);
  EXPECT_DOUBLE_EQ(d, 0.8);
}

TEST_F(IniFileTest, DeleteKeyComparesCommentLinesWhole) {
  CIniFile ini(Write("[A]\r\n; note\r\nK=1\r\n"));
  ASSERT_EQ(ini.Load(), 0);
  ini.DeleteKey("A", "; note");
  ASSERT_EQ(ini.Save(), 0);
  EXPECT_EQ(dir.Read("a.cfg"), QByteArray("[A]\r\nK=1\r\n"));
}

TEST_F(IniFileTest, SectionIteratorSkipsTopComments) {
  CIniFile ini(Write(kSample));
  ASSERT_EQ(ini.Load(), 0);
  CIniSectionIterator it(ini);
  QStringList names;
  QString name;
  while (it.Next(name) == 0) names << name;
  EXPECT_EQ(names, (QStringList{"System", " Camera ", "system", "System"}));
}

TEST_F(IniFileTest, SaveThatCannotCreateTheFileReportsIt) {
  CIniFile ini(dir.File("no/such/folder/a.cfg"));
  ini.SetInt("A", "B", 1);
  EXPECT_EQ(ini.Save(), 1);
  EXPECT_TRUE(ini.GetErrorFlag());
}

// A write that fails part-way (here at the file-size limit of the process) fails the
// save, sets the error flag and leaves the previous file whole, for files smaller and
// larger than the write buffers.
TEST_F(IniFileTest, FailedWriteKeepsThePreviousFile) {
  const QByteArray old = "[Keep]\r\nValue=old\r\n";
  struct Case { int keys; rlim_t limit; } cases[] = {{100, 600}, {2000, 4096}};
  for (const auto& c : cases) {
    const QString path = Write(old);
    CIniFile ini(path);
    ASSERT_EQ(ini.Load(), 0);
    for (int i = 0; i < c.keys; ++i) ini.SetInt("Keep", QStringLiteral("Key%1").arg(i), i);

    int r = 0;
    {
      zvtest::FileSizeLimit full(qint64(c.limit));
      ASSERT_TRUE(full.IsSet());
      r = ini.Save();
    }

    EXPECT_EQ(r, 1) << c.keys << ": a save that wrote nothing is no success";
    EXPECT_TRUE(ini.GetErrorFlag()) << c.keys;
    EXPECT_EQ(dir.Read("a.cfg"), old) << c.keys;
    EXPECT_EQ(QDir(dir.Path()).entryList(QDir::Files | QDir::Hidden), QStringList{"a.cfg"});  // no temporary left
  }
}

// A text code page 1252 cannot hold, in a value, a key or a section name, is never written
// as "?": the save fails naming the line and the previous file stays. Every character the
// page holds is written as its byte.
TEST_F(IniFileTest, TextTheCodePageCannotHoldIsRefusedAndTheRestIsKeptByteForByte) {
  const QByteArray old = "[File]\r\nDataFile=/data/old.csv\r\n";
  const struct {
    const char* section;
    const char* key;
    const char* value;
    QByteArray saved;  // empty: refused
  } cases[] = {
      {"File", "DataFile", "/data/données é.csv", "[File]\r\nDataFile=/data/donn\xE9""es \xE9.csv\r\n"},
      {"File", "DataFile", "/data/Tournée Cœur/mailing.csv",
       "[File]\r\nDataFile=/data/Tourn\xE9""e C\x9Cur/mailing.csv\r\n"},
      {"File", "Montant (€)", "„x“ – y", "[File]\r\nDataFile=/data/old.csv\r\nMontant (\x80)=\x84x\x93 \x96 y\r\n"},
      {"File", "DataFile", "/data/łódź data ✓.csv", {}},
      {"File", "Fichier\u0080", "x", {}},  // the byte 0x80 made wide is no character of the page
      {"Ωmega", "DataFile", "x", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    const QString path = Write(old);
    CIniFile ini(path);
    ASSERT_EQ(ini.Load(), 0);
    ini.SetString(QString::fromUtf8(c.section), QString::fromUtf8(c.key), QString::fromUtf8(c.value));
    if (!c.saved.isEmpty()) {
      EXPECT_EQ(ini.Save(), 0);
      EXPECT_EQ(dir.Read("a.cfg"), c.saved);
      CIniFile again(path);
      ASSERT_EQ(again.Load(), 0);
      QString value;
      EXPECT_EQ(again.GetString(QString::fromUtf8(c.section), QString::fromUtf8(c.key), value), 0);
      EXPECT_EQ(value, QString::fromUtf8(c.value));
      continue;
    }
    EXPECT_EQ(ini.Save(), 1);
    EXPECT_TRUE(ini.GetErrorFlag());
    EXPECT_TRUE(ini.GetErrorText().contains("\"[" + QString::fromUtf8(c.section) + "]\"") ||
                ini.GetErrorText().contains("\"" + QString::fromUtf8(c.key) + "=" + QString::fromUtf8(c.value) + "\""))
        << ini.GetErrorText().toStdString();
    EXPECT_TRUE(ini.GetErrorText().contains("code page 1252 has no room for")) << ini.GetErrorText().toStdString();
    EXPECT_EQ(dir.Read("a.cfg"), old);
  }
}
}  // namespace
