// The settings file: default text, the load/save round trip on files, and the
// correction rules of the section loaders.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <csignal>
#include <sys/resource.h>

#include "SettingsTestSupport.h"
#include "core/DataFileLimits.h"
#include "core/IniFile.h"
#include "core/Settings.h"
#include "core/SystemConfig.h"
#include "support/TestSupport.h"

namespace {

QByteArray ReadData(const char* name) {
  QFile f(QStringLiteral(ZV_TEST_DATA_DIR "/") + QLatin1String(name));
  EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << name;
  return f.readAll();
}

// File text from lines written with "\n"; the file gets CR LF line ends.
QByteArray Crlf(const char* text) { return QByteArray(text).replace("\n", "\r\n"); }

struct SettingsFixture {
  zvtest::TempProgramFolder folder;
  CSettings settings;

  QString Path() const { return folder.File(QStringLiteral("ZentrovaSettings.cfg")); }

  // Writes the file text and loads it into a fresh CSettings.
  void LoadText(const QByteArray& bytes) {
    if (!bytes.isNull()) {
      EXPECT_TRUE(folder.Write(QStringLiteral("ZentrovaSettings.cfg"), bytes));
    }
    Reload();
  }
  void Reload() {
    settings = CSettings();
    settings.SetPaths(Path(), folder.File(QStringLiteral("Settings.ini")));
    CIniFile ini(Path());
    ini.Load();
    settings.Load(ini);
  }
  QByteArray File() const { return folder.Read(QStringLiteral("ZentrovaSettings.cfg")); }
};

}  // namespace

TEST(SettingsDefaultText, IsTheExpectedFileByteForByte) {
  const QByteArray text = CSettings::DefaultText();
  const QByteArray expected = ReadData("ZentrovaSettings.default.cfg");
  ASSERT_FALSE(expected.isEmpty());
  EXPECT_EQ(text, expected);
}

TEST(SettingsDefaultText, EveryLineEndsWithCrLfAndEverySectionWithOneBlankLine) {
  const QByteArray text = CSettings::DefaultText();
  ASSERT_TRUE(text.endsWith("\r\n\r\n"));
  EXPECT_FALSE(text.endsWith("\r\n\r\n\r\n"));
  EXPECT_EQ(text.count('\n'), text.count("\r\n"));
  EXPECT_EQ(text.count('\r'), text.count("\r\n"));
  // Sections in their order, each preceded by a blank line (but the first).
  const char* order[] = {"System", "UI", "Health", "Camera.Default", "Default.DataMatrix", "Default.OCR",
                         "Default.Linear", "Default.AddressBlock", "Default.OMR", "Default.Blob", "Default.Logo",
                         "Default.MasterToolProperties", "SerialResults", "TCPResults", "FileDataType.CSV",
                         "FileDataType.1UPFORMAT", "FileDataType.SCITEX", "FileDataType.TEXT1",
                         "FileDataType.TEXT2", "FileDataType.Database", "FileDataType.Custom",
                         "FileDataType.Variable", "Database", "ImageSave"};
  qsizetype pos = 0;
  for (const char* name : order) {
    const QByteArray header = QByteArray("[") + name + "]\r\n";
    const qsizetype at = text.indexOf(header, pos);
    ASSERT_GE(at, 0) << name;
    if (pos > 0) {
      EXPECT_EQ(text.mid(at - 4, 4), QByteArray("\r\n\r\n")) << name;
    }
    pos = at + header.size();
  }
  EXPECT_EQ(text.count("\n["), qsizetype(std::size(order)) - 1);
}

TEST(SettingsDefaultText, LoadsWithTheTemplateValues) {
  SettingsFixture f;
  f.LoadText(CSettings::DefaultText());
  const CSettings& s = f.settings;
  EXPECT_EQ(s.CameraDefaults.Exposure, 300);
  EXPECT_TRUE(s.CameraDefaults.ExposureIsInMicroSeconds);
  EXPECT_EQ(DataFileLimits().MaximumRecordSize, 1024);
  EXPECT_EQ(DataFileLimits().MaximumNumFields, 99);
  EXPECT_EQ(DataFileLimits().ReplacementCharacter, u' ');
  EXPECT_EQ(s.UI.CameraLogColors.size(), 3u);
  EXPECT_EQ(s.UI.InitialTab, 1);
  EXPECT_EQ(s.TcpResults.ServerPortNumber(), 5500);
  ASSERT_EQ(s.SerialResults.Cameras.size(), 1u);
  EXPECT_EQ(s.SerialResults.Cameras[0].passTemplate, QStringLiteral("[CameraNum]:P:[ReadResult][x0d]"));
  EXPECT_FALSE(s.SerialResults.DisableRunTab);
  ASSERT_NE(s.FileDataTypes.CurrentType(), nullptr);
  EXPECT_EQ(s.FileDataTypes.CurrentType()->FileType, CDataFileDefinition::OneUp);
  ASSERT_EQ(DatabaseExtensions().size(), 2u);
  EXPECT_EQ(DatabaseExtensions()[1].defaultTable, CDatabaseExtension::TableFileNameOnly);
  EXPECT_EQ(s.System.DatabaseExtensionsText, QStringLiteral("Database Files (*.dbf;*.mdb)|*.dbf; *.mdb"));
  // Only the sections the template lacks are marked.
  EXPECT_FALSE(s.System.IsDirty());
  EXPECT_FALSE(s.CameraDefaults.IsDirty());
  EXPECT_FALSE(f.settings.FileDataTypes.IsDirty());
  EXPECT_TRUE(s.LineScanDefaults.IsDirty());
  EXPECT_TRUE(s.ExternalCameraDefaults.IsDirty());
  EXPECT_TRUE(f.settings.KindDefaults(ZvToolKind::External).IsDirty());
  EXPECT_TRUE(f.settings.CommonDefaults(ZvToolKind::External).IsDirty());
  for (ZvToolKind k : {ZvToolKind::DataMatrix, ZvToolKind::OCR, ZvToolKind::Linear, ZvToolKind::AddressBlock,
                       ZvToolKind::OMR, ZvToolKind::Blob, ZvToolKind::Logo}) {
    EXPECT_FALSE(f.settings.KindDefaults(k).IsDirty()) << int(k);
    EXPECT_FALSE(f.settings.CommonDefaults(k).IsDirty()) << int(k);
  }
}

// A fresh default file, the first exit appending what the template lacks, and a second
// exit that leaves the file as it is.
TEST(SettingsFile, FirstExitAppendsMissingSectionsAndSecondExitChangesNothing) {
  SettingsFixture f;
  f.LoadText(CSettings::DefaultText());
  EXPECT_EQ(f.settings.SaveIfDirty(), 0);
  EXPECT_EQ(f.File(), ReadData("ZentrovaSettings.firstexit.cfg"));

  f.Reload();
  EXPECT_FALSE(f.settings.IsDirty());
  const QByteArray before = f.File();
  EXPECT_EQ(f.settings.SaveIfDirty(), 0);
  EXPECT_EQ(f.File(), before);
}

TEST(SettingsFile, SaveKeepsCommentsUnknownLinesAndChangesMadeMeanwhile) {
  SettingsFixture f;
  f.LoadText(Crlf("; site settings\n[System]\n# keep me\nMaxCameras=4\nMystery=42\n\n[Other]\nx=1\n"));
  EXPECT_EQ(f.settings.System.MaxCameras, 4);
  // Edited by someone else while the program ran.
  ASSERT_TRUE(f.folder.Write(QStringLiteral("ZentrovaSettings.cfg"),
                             Crlf("; site settings\n[System]\n# keep me\nMaxCameras=5\nMystery=42\n\n[Other]\nx=1\n")));
  EXPECT_EQ(f.settings.SaveIfDirty(), 0);
  const QByteArray out = f.File();
  EXPECT_TRUE(out.startsWith(Crlf("; site settings\n[System]\n# keep me\nMaxCameras=5\nMystery=42\n")));
  EXPECT_TRUE(out.contains(Crlf("\n[Other]\nx=1\n")));
  EXPECT_TRUE(out.contains(Crlf("DecodeOnToolUpdate=1\n")));
  // Every section now has its guard keys: a second round is clean.
  f.Reload();
  EXPECT_FALSE(f.settings.IsDirty());
}

TEST(SettingsFile, MissingFileGetsEveryDefaultAndEveryGuardedSectionWritten) {
  SettingsFixture f;
  f.Reload();  // no file
  EXPECT_EQ(f.settings.System.MaxCameras, 6);
  EXPECT_EQ(f.settings.CameraDefaults.Exposure, 571);  // 20 in camera units, converted once
  EXPECT_EQ(f.settings.FileDataTypes.CurrentType()->FileType, CDataFileDefinition::Custom);
  EXPECT_TRUE(f.settings.IsDirty());
  EXPECT_EQ(f.settings.SaveIfDirty(), 0);
  f.Reload();
  EXPECT_FALSE(f.settings.IsDirty());
  EXPECT_EQ(f.settings.FileDataTypes.CurrentType()->FileType, CDataFileDefinition::OneUp);
  const QByteArray out = f.File();
  EXPECT_TRUE(out.contains(Crlf("[System]\nDecodeOnToolUpdate=1\nMaxCameras=6\nSequentialRecordMode=0\n"
                                "File.ReplacementCharacter=0x20\nFile.MaximumRecordSize=4096\n")));
  EXPECT_FALSE(out.contains("[Versions]"));
}

TEST(SettingsFile, UnreadableExistingFileIsNotReplaced) {
  SettingsFixture f;
  const QByteArray utf16("\xFF\xFE[\0S\0]\0", 8);
  f.LoadText(utf16);
  EXPECT_TRUE(f.settings.IsDirty());
  EXPECT_EQ(f.settings.SaveIfDirty(), 1);
  EXPECT_EQ(f.File(), utf16);
}

TEST(SettingsFile, TextThatIsNotEightBitIsReportedAtLoadAndNeverRewritten) {
  for (const RefusedText& c : RefusedTexts("[System]\r\nMaxCameras=4\r\n")) {
    SCOPED_TRACE(c.name);
    SettingsFixture f;
    zvtest::DebugOutputRecorder debug;
    f.LoadText(c.bytes);
    EXPECT_EQ(f.settings.System.MaxCameras, 6);  // the built-in value, not the file's
    ASSERT_EQ(f.settings.LoadMessages().size(), 1);
    const QString& message = f.settings.LoadMessages()[0];
    EXPECT_TRUE(message.contains(f.Path()) && message.contains(c.reason)) << message.toStdString();
    EXPECT_TRUE(f.settings.IsDirty());
    EXPECT_EQ(f.settings.SaveIfDirty(), 1);
    EXPECT_EQ(f.File(), c.bytes);
    EXPECT_TRUE(debug.Contains("; not saved.")) << debug.Text().toStdString();
  }
}

TEST(SettingsFile, LocalDataFileFollowsLocationOfTheLineSettings) {
  struct Case {
    const char* settingsIni;
    bool local;
  } cases[] = {
      {nullptr, true}, {"[File]\nLocation=0\n", true}, {"[File]\nLocation=1\n", false},
      {"[File]\nLocation=2 (printer)\n", false}, {"[File]\nLocation=3\n", true}, {"[File]\nLocation=x\n", true},
  };
  for (const Case& c : cases) {
    SettingsFixture f;
    if (c.settingsIni) {
      ASSERT_TRUE(f.folder.Write(QStringLiteral("Settings.ini"), Crlf(c.settingsIni)));
    }
    f.LoadText(CSettings::DefaultText());
    EXPECT_EQ(f.settings.System.LocalDataFile, c.local) << (c.settingsIni ? c.settingsIni : "none");
  }
}

TEST(SystemSection, DataFileLimitsAreClampedToTheIndexRangeAndReported) {
  struct Case {
    const char* line;
    int records, fields, check, numFields;
    int messages;
  } cases[] = {
      {"File.MaximumNumFields=150", 4096, 1024, 640, 150, 0},
      {"File.MaximumNumFields=0", 4096, 1024, 640, 1, 1},
      {"File.MaximumNumFields=40000", 4096, 1024, 640, 32767, 1},
      {"File.MaximumRecordSize=32767", 32767, 1024, 640, 99, 0},
      {"File.MaximumRecordSize=32768", 32767, 1024, 640, 99, 1},
      {"File.MaximumFieldSize=-5", 4096, 1, 640, 99, 1},
      {"File.FormatCheckSize=99999999999", 4096, 1024, 32767, 99, 1},
      {"File.FormatCheckSize=abc", 4096, 1024, 640, 99, 0},
  };
  for (const Case& c : cases) {
    SettingsFixture f;
    f.LoadText(Crlf((QByteArray("[System]\n") + c.line + "\n").constData()));
    const CDataFileLimits& l = DataFileLimits();
    EXPECT_EQ(l.MaximumRecordSize, c.records) << c.line;
    EXPECT_EQ(l.MaximumFieldSize, c.fields) << c.line;
    EXPECT_EQ(l.FormatCheckSize, c.check) << c.line;
    EXPECT_EQ(l.MaximumNumFields, c.numFields) << c.line;
    EXPECT_EQ(f.settings.LoadMessages().size(), c.messages) << c.line;
  }
}

TEST(SystemSection, ReplacementCharacterAloneDecidesWhetherLimitsAreWritten) {
  SettingsFixture f;
  f.LoadText(Crlf("[System]\nDecodeOnToolUpdate=1\nMaxCameras=6\nSequentialRecordMode=0\nLastOperatorLogin=0\n"
                  "File.ReplacementCharacter=0x2A\n[Database]\nExtensions=x\n"));
  EXPECT_EQ(DataFileLimits().ReplacementCharacter, u'*');
  EXPECT_FALSE(f.settings.System.IsDirty());

  f.LoadText(Crlf("[System]\nFile.ReplacementCharacter=255\nFile.MaximumNumFields=120\n"));
  EXPECT_EQ(DataFileLimits().ReplacementCharacter, u' ');  // refused value keeps 32
  EXPECT_FALSE(f.settings.System.m_missingReplacementCharacter);
}

TEST(DatabaseSection, ExtensionsKeyDecidesBetweenBuiltInListAndFileList) {
  SettingsFixture f;
  f.LoadText(Crlf("[Database]\nCursorType=3\n"));
  EXPECT_TRUE(f.settings.System.m_missingDatabase);
  ASSERT_EQ(DatabaseExtensions().size(), 2u);
  EXPECT_EQ(DatabaseExtensions()[0].extension, QStringLiteral("mdb"));
  EXPECT_EQ(DatabaseCursorType(), 3);
  DatabaseCursorType() = 2;
  EXPECT_EQ(f.settings.SaveIfDirty(), 0);
  const QByteArray out = f.File();
  EXPECT_TRUE(out.contains(Crlf(
      "Database.2.Extension=dbf\n"
      "Database.2.ConnectString=Provider=Microsoft.Jet.OLEDB.4.0;Data Source=%s; Extended Properties = dBase 5.0;\n"
      "Database.2.ConnectReplacement=2 (1-FullPath, 2-Directory, 3-FileNameAndExtension, 4-FileNameOnly, 5-None)\n"
      "Database.2.DefaultTable=3 (1-FirstTable, 2-FileNameAndExtension, 3-FileNameOnly)\n"
      "Database.2.DefaultSelect=2 (1-Select, 2-DefaultTable)\n")));

  f.LoadText(Crlf("[Database]\nExtensions=Files|*.mdb\n"));
  EXPECT_TRUE(DatabaseExtensions().empty());
  EXPECT_EQ(f.settings.System.DatabaseExtensionsText, QStringLiteral("Files|*.mdb"));

  f.LoadText(Crlf("[Database]\nExtensions=x\nDatabase.1.Extension=accdb\nDatabase.1.ConnectString=c\n"
                  "Database.1.ConnectReplacement=4 (..)\nDatabase.1.DefaultTable=2\nDatabase.1.DefaultSelect=1 (x)\n"
                  "Database.2.Extension=\n"));
  ASSERT_EQ(DatabaseExtensions().size(), 1u);
  const CDatabaseExtension e = DatabaseExtensions()[0];
  EXPECT_EQ(e.connectReplacement, CDatabaseExtension::FileNameOnly);
  EXPECT_EQ(e.defaultTable, CDatabaseExtension::TableFileNameAndExtension);
  EXPECT_EQ(e.defaultSelect, CDatabaseExtension::SelectStatement);
}

TEST(UiSection, CameraLogColoursStopAtTheFirstGap) {
  SettingsFixture f;
  f.LoadText(Crlf("[UI]\nCamera.1.LogColor=1,2,3\nCamera.3.LogColor=7,8,9\nInitialTab=4\n"));
  ASSERT_EQ(f.settings.UI.CameraLogColors.size(), 1u);
  EXPECT_EQ(f.settings.UI.InitialTab, 1);
  EXPECT_TRUE(f.settings.UI.IsDirty());  // Log.MaxNumEntries absent

  f.LoadText(CSettings::DefaultText());
  EXPECT_EQ(f.settings.UI.GetCameraLogColor(2), ZvColorRgb(204, 255, 102));
  EXPECT_EQ(f.settings.UI.GetCameraLogColor(5), ZvColorRgb(204, 153, 255));
  EXPECT_EQ(f.settings.UI.GetCameraLogColor(0), ZvColorRgb(204, 153, 255));
}

TEST(HealthSection, MeterSectionsTakeBoundAndColour) {
  struct Case {
    const char* text;
    std::vector<CHealthSettings::MeterSection> sections;
    bool dirty;
  } cases[] = {
      {"[Health]\n", {{70, ZvColorRgb(239, 39, 89)}, {85, ZvColorRgb(230, 115, 0)}, {100, ZvColorRgb(0, 166, 83)}}, true},
      {"[Health]\nMeter.Section.1=70\n", {{70, ZvColorRgb(239, 39, 89)}}, false},
      {"[Health]\nMeter.Section.1=50,0,0,255\n", {{50, ZvColorRgb(0, 0, 255)}}, false},
      {"[Health]\nMeter.Section.1=abc\nMeter.Section.2=60,1,2\n", {{0, ZvColorRgb(239, 39, 89)}, {60, ZvColorRgb(230, 115, 0)}},
       false},
      {"[Health]\nMeter.Section.1=1\nMeter.Section.2=2\nMeter.Section.3=3\nMeter.Section.4=4\n",
       {{1, ZvColorRgb(239, 39, 89)}, {2, ZvColorRgb(230, 115, 0)}, {3, ZvColorRgb(0, 166, 83)}, {4, ZvColorRgb(0, 0, 255)}},
       false},
      {"[Health]\nMeter.Section.1=10,300,-1,2\n", {{10, ZvColorRgb(44, 255, 2)}}, false},
  };
  for (const Case& c : cases) {
    SettingsFixture f;
    f.LoadText(Crlf(c.text));
    EXPECT_EQ(f.settings.Health.Sections, c.sections) << c.text;
    EXPECT_EQ(f.settings.Health.IsDirty(), c.dirty) << c.text;
  }
}

TEST(VersionsSection, PartsThatAreMissingKeepTheirDefaultsAndAreNeverWritten) {
  struct Case {
    const char* value;
    CVersionNumber expected;
  } cases[] = {
      {"6.1", {6, 1, 0, 117}},
      {"7.2.3.4", {7, 2, 3, 4}},
      {"x.5", {6, 5, 0, 117}},
      {"", {6, 0, 0, 117}},
  };
  for (const Case& c : cases) {
    SettingsFixture f;
    f.LoadText(Crlf((QByteArray("[Versions]\nDecodingLibrary=") + c.value + "\n").constData()));
    EXPECT_EQ(f.settings.Versions.DecodingLibrary, c.expected) << c.value;
    EXPECT_EQ(f.settings.Versions.CameraFirmware, CVersionNumber(4, 0, 1, 0));
    EXPECT_EQ(f.settings.SaveIfDirty(), 0);
    EXPECT_FALSE(f.File().contains("CameraDriver"));
  }
}

TEST(VersionNumber, CompareTakesTheFirstDifference) {
  struct Case {
    CVersionNumber a, b;
    int result;
  } cases[] = {
      {{6, 0, 0, 117}, {6, 0, 0, 117}, 0},  {{6, 0, 0, 116}, {6, 0, 0, 117}, -1},
      {{7, 0, 0, 0}, {6, 9, 9, 999}, 1},    {{6, 1, 0, 0}, {6, 0, 5, 5}, 1},
      {{-1, 0, 0, 0}, {0, 0, 0, 0}, -1},
  };
  for (const Case& c : cases) EXPECT_EQ(c.a.Compare(c.b), c.result) << c.a.ToString().toStdString();
}

TEST(SerialConfigText, DecodesEachTokenByItsRule) {
  struct Case {
    const char* text;
    bool sAlso;
    CSerialConfig expected;
  } cases[] = {
      {"115200,8,N,1,N", false, {115200, 8, 0, 0, 0}},
      {"9600,7,e,2,h", false, {9600, 7, 2, 2, 1}},
      {"19200x,5,Odd,1.5,X", false, {19200, 5, 1, 1, 2}},
      {"0,9,m,3,s", false, {300, 8, 3, 0, 0}},
      {"0,9,m,3,s", true, {300, 8, 3, 0, 2}},
      {"-5,6,Space,1,x", false, {300, 6, 4, 0, 2}},
      {"", false, {300, 8, 0, 0, 0}},
      {"abc", false, {300, 8, 0, 0, 0}},
  };
  for (const Case& c : cases) EXPECT_EQ(DecodeSerialConfig(QString::fromLatin1(c.text), c.sAlso), c.expected) << c.text;
}

TEST(ImageSaveSection, OnlyAMissingFileCountMarksTheSection) {
  SettingsFixture f;
  f.LoadText(Crlf("[ImageSave]\nJPEGQuality=80\n"));
  EXPECT_EQ(f.settings.ImageSave.JPEGQuality, 80);
  EXPECT_TRUE(f.settings.ImageSave.IsDirty());
  f.LoadText(Crlf("[ImageSave]\nFileCount=\n"));
  EXPECT_FALSE(f.settings.ImageSave.IsDirty());  // empty is not missing
  EXPECT_EQ(f.settings.ImageSave.FileCount, 1000);
}


namespace {
// Limits the size of files this process may write, so that a save fails part way.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &m_old);
    m_oldHandler = signal(SIGXFSZ, SIG_IGN);
    rlimit l = m_old;
    l.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &l);
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &m_old);
    signal(SIGXFSZ, m_oldHandler);
  }

 private:
  rlimit m_old{};
  sighandler_t m_oldHandler;
};
}  // namespace

TEST(SettingsFile, FailedWriteKeepsThePreviousFile) {
  SettingsFixture f;
  f.LoadText(CSettings::DefaultText());
  ASSERT_TRUE(f.settings.IsDirty());
  {
    FileSizeLimit limit(4096);  // the saved file is larger
    EXPECT_EQ(f.settings.SaveIfDirty(), 1);
  }
  EXPECT_EQ(f.File(), CSettings::DefaultText());
  EXPECT_EQ(QDir(f.folder.Path()).entryList(QDir::Files), QStringList{QStringLiteral("ZentrovaSettings.cfg")});
}

TEST(SystemConfigFile, FailedWriteKeepsThePreviousFile) {
  zvtest::TempProgramFolder folder;
  const QByteArray before = "[System]\r\nLastJob=old\r\n";
  folder.Write(QStringLiteral("ZVSystem.cfg"), before);
  CSystemConfig c;
  c.SetPath(folder.File(QStringLiteral("ZVSystem.cfg")));
  for (int i = 0; i < 200; ++i) c.SaveWindowPlacement(1000 + i, QRect(i, i, 640, 480), 0);
  {
    FileSizeLimit limit(2048);
    EXPECT_EQ(c.Save(), 1);
  }
  EXPECT_EQ(folder.Read(QStringLiteral("ZVSystem.cfg")), before);
  EXPECT_EQ(c.Save(), 0);
  EXPECT_NE(folder.Read(QStringLiteral("ZVSystem.cfg")), before);
}
