// The job file: every camera kind saved and compared with its expected file, loaded and
// saved again unchanged; header refusals; cameras matched to connected devices; files
// that are damaged or absurd load what is sound and report the rest.
#include <gtest/gtest.h>

#include <QFile>
#include <array>

#include "JobTestSupport.h"
#include "app/JobFile.h"
#include "app/KovCameraDoc.h"
#include "cameras/CameraKinds.h"
#include "core/IniFile.h"
#include "core/TextUtil.h"
#include "inspection/ToolKinds.h"
#include "inspection/ToolMatchSettings.h"

namespace {

using jobtest::FakeDevice;
using jobtest::JobRig;

// One camera of the kind with settings away from their defaults and one tool.
CCamera* MakeCamera(int kind, const CSettings& s) {
  CCamera* camera = nullptr;
  switch (kind) {
    case CCamera::KIND_USB: {
      auto* c = new CUsbCamera(s);
      c->serialNumber = 4711, c->companding = true, c->vRef = 6, c->enableLed = false;
      camera = c;
      break;
    }
    case CCamera::KIND_GIGE_AREA: {
      auto* c = new CGigEAreaCamera(s);
      c->serialNumber = 815, c->imageSize = 1, c->macAddress = "00-0A-0B-0C-0D-0E";
      camera = c;
      break;
    }
    case CCamera::KIND_GIGE_LINESCAN: {
      auto* c = new CGigELineScanCamera(s);
      c->serialNumber = 99, c->macAddress = "00-1A-1B-1C-1D-1E", c->numScanLines = 1200, c->startPixel = 16,
      c->numPixels = 1024;
      camera = c;
      break;
    }
    case CCamera::KIND_EXTERNAL: {
      auto* c = new CExternalCamera(s);
      CExternalCameraReader& r = c->Serial();
      r.m_portName = "/dev/zv-no-such-port", r.m_baudRate = 38400, r.m_dataBits = 7, r.m_parity = 2,
      r.m_stopBits = 1, r.m_handshake = 1, r.m_logReceives = false;
      camera = c;
      break;
    }
  }
  camera->number = 2;
  camera->triggerMode = 1;
  if (kind != CCamera::KIND_GIGE_LINESCAN) camera->exposure = 350;
  camera->gain = 3;
  camera->invertImages = true;
  camera->orientation = 1;
  camera->triggerDelay = 120;
  camera->slotNumber = 4;
  camera->saveImages = true;
  auto tool = std::make_unique<CDataMatrixTool>(2, QStringLiteral("Key"), s);
  tool->searchRectActive = true;
  tool->searchRect = CRect(10, 20, 200, 120);
  camera->tools.push_back(std::move(tool));
  return camera;
}

struct KindCase {
  int kind;
  const char* golden;
};

class JobGolden : public ::testing::TestWithParam<KindCase> {};

// Saved file == expected file; loading it and saving again gives the same bytes.
TEST_P(JobGolden, SaveMatchesExpectedAndLoadSaveIsIdentical) {
  JobRig rig;
  const KindCase c = GetParam();
  rig.subsystems.GetJobCameras().push_back(MakeCamera(c.kind, rig.app.GetSettings()));
  rig.subsystems.GetMasterTool().masterToolName = "Key";
  rig.subsystems.GetMasterTool().keyFieldNum = 3;
  CDataFileSettings::Get() = CDataFileSettings();
  CDataFileSettings::Get().m_columnFields = {{5, 6, 7, 8}};
  CDataFileSettings::Get().m_columnNames = {{"Name", "Street", "Town", "Zip"}};
  rig.subsystems.GetDiverterList() = {{1, true}, {2, false}};
  rig.subsystems.GetPrinterList() = {{7, true}};

  KovCameraDoc& doc = rig.subsystems.GetDocument();
  const QString first = rig.folder.File("first.cjb");
  ASSERT_TRUE(doc.OnSaveDocument(first));
  const QByteArray saved = rig.folder.Read("first.cjb");
  if (qEnvironmentVariableIsSet("ZV_WRITE_GOLDEN")) {
    QFile out(QStringLiteral(ZV_TEST_DATA_DIR "/") + c.golden);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(saved);
  }
  EXPECT_EQ(saved.toStdString(), rig.ReadData(c.golden).toStdString());

  ASSERT_TRUE(doc.OpenDocumentFile(first));
  ASSERT_EQ(rig.subsystems.GetJobCameras().size(), 1u);
  const CCamera& loaded = *rig.subsystems.GetJobCameras().front();
  EXPECT_EQ(loaded.GetKind(), c.kind);
  EXPECT_FALSE(loaded.GetDevice()) << "no device is connected: the camera stays not connected";
  EXPECT_EQ(loaded.tools.size(), 1u);
  EXPECT_EQ(rig.subsystems.GetMasterTool().keyFieldNum, 3);
  EXPECT_EQ(rig.subsystems.GetDiverterList(), (std::vector<CJobDeviceEntry>{{1, true}, {2, false}}));
  ASSERT_TRUE(doc.OnSaveDocument(rig.folder.File("second.cjb")));
  EXPECT_EQ(rig.folder.Read("second.cjb").toStdString(), saved.toStdString());
}

INSTANTIATE_TEST_SUITE_P(Kinds, JobGolden,
                         ::testing::Values(KindCase{CCamera::KIND_USB, "JobUsb.cjb"},
                                           KindCase{CCamera::KIND_GIGE_AREA, "JobGigEArea.cjb"},
                                           KindCase{CCamera::KIND_GIGE_LINESCAN, "JobGigELineScan.cjb"},
                                           KindCase{CCamera::KIND_EXTERNAL, "JobExternal.cjb"}),
                         [](const auto& info) {
                           return std::string(QByteArray(info.param.golden).replace(".cjb", "").constData());
                         });

// The columns' names of a job that is opened, or of a new job, are the names typed for
// them too: the file format dialog shows them when the names do not come from the first
// record, and confirming it keeps them (not those of the job before).
TEST(JobFile, AJobsColumnNamesAreItsTypedNames) {
  JobRig rig;
  CDataFileSettings::Get() = CDataFileSettings();
  CDataFileSettings::Get().m_configuredNames = {{"Old1", "Old2", "Old3", "Old4"}};
  ASSERT_TRUE(rig.folder.Write("j.cjb", "[General]\r\nSig=CameraJobSig\r\nFileVersion=4\r\nNumCameras=0\r\n"
                                        "[DataFileSettings]\r\nFieldNum.1=2\r\nFieldName.1=Name\r\nFieldNum.2=3\r\n"
                                        "FieldName.2=Town\r\nFieldName.3=Street\r\nFieldName.4=Zip\r\nRecordZeroFieldNames=0\r\n"));
  ASSERT_TRUE(rig.subsystems.GetDocument().OpenDocumentFile(rig.folder.File("j.cjb")));
  const std::array<QString, 4> names{{"Name", "Town", "Street", "Zip"}};
  EXPECT_EQ(CDataFileSettings::Get().m_columnNames, names);
  EXPECT_EQ(CDataFileSettings::Get().m_configuredNames, names);

  CDataFileColumnDefaults& defaults = rig.app.GetSettings().DataFileColumns;
  for (int n = 0; n < 4; ++n) defaults.FieldName[n] = QStringLiteral("Col %1").arg(n + 1);
  ASSERT_TRUE(rig.subsystems.GetDocument().OnNewDocument());
  const std::array<QString, 4> fresh{{"Col 1", "Col 2", "Col 3", "Col 4"}};
  EXPECT_EQ(CDataFileSettings::Get().m_columnNames, fresh);
  EXPECT_EQ(CDataFileSettings::Get().m_configuredNames, fresh);
}

// A camera saved with any exposure: the line-scan kind takes the settings' exposure, the
// area kinds convert an old-unit exposure (no ExpIsInMicroSecs) into microseconds.
TEST(JobFile, ExposureRules) {
  JobRig rig;
  rig.app.GetSettings().LineScanDefaults.Exposure = 77;
  const QByteArray text =
      "[General]\r\nSig=CameraJobSig\r\nFileVersion=4\r\nNumCameras=3\r\n"
      "[Camera.0]\r\nType=3\r\nNumber=1\r\nExposure=500\r\n"
      "[Camera.1]\r\nType=0\r\nNumber=2\r\nExposure=10\r\n"
      "[Camera.2]\r\nType=2\r\nNumber=3\r\nExposure=10\r\nExpIsInMicroSecs=1\r\n";
  ASSERT_TRUE(rig.folder.Write("j.cjb", text));
  ASSERT_TRUE(rig.subsystems.GetDocument().OpenDocumentFile(rig.folder.File("j.cjb")));
  const auto& cams = rig.subsystems.GetJobCameras();
  ASSERT_EQ(cams.size(), 3u);
  EXPECT_EQ(cams[0]->exposure, 77);
  EXPECT_EQ(cams[1]->exposure, int(10 * 28.5 + 1));
  EXPECT_EQ(cams[2]->exposure, 10);
}

// A job path is opened as given, however long (paths here may be far longer than 259
// characters); the quotes a shell or an old shortcut puts around a path are still taken
// off.
TEST(JobFile, LongJobPathsOpenAsGiven) {
  JobRig rig;
  const QString folder = QString("%1/%2/%3/%4").arg(QString(100, 'd'), QString(100, 'e'), QString(80, 'f'), "jobs");
  const QString path = rig.folder.File(folder + "/line.cjb");
  ASSERT_GT(path.size(), 300);
  ASSERT_TRUE(rig.folder.Write(folder + "/line.cjb",
                               "[General]\r\nSig=CameraJobSig\r\nFileVersion=4\r\nNumCameras=1\r\n"
                               "[Camera.0]\r\nType=0\r\nNumber=4\r\nSerial=9\r\n"));
  for (const QString& given : {path, '"' + path + '"'}) {
    ASSERT_TRUE(rig.subsystems.GetDocument().OpenDocumentFile(given)) << rig.boxes.Texts().join("\n").toStdString();
    EXPECT_EQ(rig.subsystems.GetDocument().GetPathName(), path);
    ASSERT_EQ(rig.subsystems.GetJobCameras().size(), 1u);
    EXPECT_EQ(rig.subsystems.GetJobCameras().front()->number, 4);
  }
  EXPECT_EQ(rig.boxes.Count(), 0);
}

TEST(JobFile, HeaderRefusals) {
  struct Case {
    const char* name;
    QByteArray text;
    QString box;  // %1: the path
  };
  const Case cases[] = {
      {"no signature", "[General]\r\nFileVersion=4\r\n", "Invalid job file.\n\nFile: \"%1\""},
      {"signature in other case", "[General]\r\nSig=camerajobsig\r\nFileVersion=4\r\n",
       "Invalid job file.\n\nFile: \"%1\""},
      {"version 3", "[General]\r\nSig=CameraJobSig\r\nFileVersion=3\r\n",
       "Invalid job file version.\n\nFile: \"%1\"\nVersion: \"3\""},
      {"version 5", "[General]\r\nSig=CameraJobSig\r\nFileVersion=5\r\n",
       "Invalid job file version.\n\nFile: \"%1\"\nVersion: \"5\""},
      {"binary", QByteArray("\x00\xff\xfe\x01\x02[General\x00]\r\n", 16),
       "Invalid job file.\n\nFile: \"%1\"\n\nThe file is not 8-bit text: it holds NUL bytes (UTF-16 text without a "
       "byte-order mark, or damaged)."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    JobRig rig;
    rig.subsystems.GetJobCameras().push_back(MakeCamera(CCamera::KIND_USB, rig.app.GetSettings()));
    ASSERT_TRUE(rig.folder.Write("bad.cjb", c.text));
    const QString path = rig.folder.File("bad.cjb");
    EXPECT_FALSE(rig.subsystems.GetDocument().OpenDocumentFile(path));
    ASSERT_EQ(rig.boxes.Count(), 1);
    EXPECT_EQ(rig.boxes.Texts().front(), c.box.arg(path));
    EXPECT_EQ(rig.subsystems.GetJobCameras().size(), 1u) << "a refused file leaves the job as it was";
  }
}

// Damaged and absurd files: what is sound loads, the rest is refused with a log line.
TEST(JobFile, BadInputLoadsWhatIsSound) {
  const QByteArray header = "[General]\r\nSig=CameraJobSig\r\nFileVersion=4\r\n";
  const QByteArray cam0 = "[Camera.0]\r\nType=0\r\nNumber=1\r\nSerial=5\r\n";
  struct Case {
    const char* name;
    QByteArray body;
    size_t cameras;
    size_t toolsOfFirst;
    const char* logPiece;
  };
  const Case cases[] = {
      {"newer camera kind", "NumCameras=2\r\n[Camera.0]\r\nType=7\r\nNumber=1\r\n[Camera.1]\r\nType=0\r\nNumber=2\r\n", 1,
       0, "The camera wasn't loaded."},
      {"huge camera count", "NumCameras=100000\r\n" + cam0, 1, 0, "NumCameras=100000 is more than a job can hold"},
      {"negative camera count", "NumCameras=-3\r\n" + cam0, 0, 0, "NumCameras=-3 is not a camera count"},
      {"missing camera section", "NumCameras=2\r\n[Camera.1]\r\nType=0\r\nNumber=2\r\n", 1, 0,
       "section [Camera.0] is missing"},
      {"duplicate section", "NumCameras=1\r\n" + cam0 + "[Camera.0]\r\nType=4\r\nNumber=1\r\n", 1, 0,
       "section [Camera.0] appears more than once"},
      {"duplicate camera number", "NumCameras=2\r\n" + cam0 + "[Camera.1]\r\nType=0\r\nNumber=1\r\n", 1, 0,
       "is not a free camera number"},
      {"negative tool count", "NumCameras=1\r\n" + cam0 + "NumTools=-4\r\n", 1, 0, "NumTools=-4; no tool is loaded"},
      {"huge tool count",
       "NumCameras=1\r\n" + cam0 + "NumTools=2000000000\r\n[Camera.0.Tool.0]\r\nTool.Type=0\r\nTool.Name=A\r\n", 1, 1,
       "NumTools=2000000000, more than a camera can hold"},
      {"newer tool kind",
       "NumCameras=1\r\n" + cam0 + "NumTools=2\r\n[Camera.0.Tool.0]\r\nTool.Type=42\r\n[Camera.0.Tool.1]\r\nTool.Type=0\r\n", 1,
       1, "The tool wasn't loaded."},
      {"tool rectangle outside the image",
       "NumCameras=1\r\n" + cam0 +
           "SearchRectInTools=1\r\nNumTools=1\r\n[Camera.0.Tool.0]\r\nTool.Type=0\r\nTool.Name=A\r\nTool.SearchRectActive=1\r\n"
           "Tool.SearchRect=5000,5000,100,100\r\n",
       1, 1, "lies outside the 640 x 480 image; the tool reads the whole image"},
      {"camera rectangle outside the image",
       "NumCameras=1\r\n" + cam0 + "SearchRectActive=1\r\nSearchRect=-50,-50,100000,100\r\n", 1, 0,
       "search rectangle lies outside its 640 x 480 image; it is cut to the image"},
      {"orientation out of range", "NumCameras=1\r\n" + cam0 + "Orientation=9\r\n", 1, 0, "has orientation 9"},
      {"truncated", "NumCameras=2\r\n" + cam0 + "NumTools=1\r\n[Camera.0.Too", 1, 0, "[Camera.0.Tool.0] is missing"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    JobRig rig;
    ASSERT_TRUE(rig.folder.Write("bad.cjb", header + c.body));
    EXPECT_TRUE(rig.subsystems.GetDocument().OpenDocumentFile(rig.folder.File("bad.cjb")));
    ASSERT_EQ(rig.subsystems.GetJobCameras().size(), c.cameras);
    if (c.cameras) { EXPECT_EQ(rig.subsystems.GetJobCameras().front()->tools.size(), c.toolsOfFirst); }
    EXPECT_TRUE(rig.log.Contains(QString::fromUtf8(c.logPiece))) << rig.log.lines.join("\n").toStdString();
  }
}

TEST(JobFile, CamerasMatchConnectedDevicesBySerial) {
  JobRig rig;
  auto* connected = new CUsbCamera(rig.app.GetSettings(), new FakeDevice(0, 5));
  auto* other = new CUsbCamera(rig.app.GetSettings(), new FakeDevice(0, 6));
  rig.subsystems.GetAvailableCameras() = {connected, other};
  const QByteArray text =
      "[General]\r\nSig=CameraJobSig\r\nFileVersion=4\r\nNumCameras=2\r\n"
      "[Camera.0]\r\nType=0\r\nNumber=1\r\nSerial=5\r\n"
      "[Camera.1]\r\nType=2\r\nNumber=2\r\nSerial=6\r\n";  // serial 6, but of another kind
  ASSERT_TRUE(rig.folder.Write("j.cjb", text));
  ASSERT_TRUE(rig.subsystems.GetDocument().OpenDocumentFile(rig.folder.File("j.cjb")));
  const auto& cams = rig.subsystems.GetJobCameras();
  ASSERT_EQ(cams.size(), 2u);
  EXPECT_EQ(cams[0], connected) << "the connected camera moves into the job with its device";
  EXPECT_NE(cams[0]->GetDevice(), nullptr);
  EXPECT_EQ(cams[1]->GetDevice(), nullptr);
  EXPECT_EQ(rig.subsystems.GetAvailableCameras(), std::vector<CCamera*>{other});

  // A new job sends the connected camera back to the available list, sorted by serial.
  ASSERT_TRUE(rig.subsystems.GetDocument().OnNewDocument());
  EXPECT_TRUE(rig.subsystems.GetJobCameras().empty());
  EXPECT_EQ(rig.subsystems.GetAvailableCameras(), (std::vector<CCamera*>{connected, other}));
}

TEST(JobFile, DeviceListsStopAtTheFirstMissingSection) {
  JobRig rig;
  const QByteArray text =
      "[General]\r\nSig=CameraJobSig\r\nFileVersion=4\r\nNumCameras=0\r\n"
      "[Device.Diverter.1]\r\nId=3\r\nEnabled=1\r\n[Device.Diverter.2]\r\nId=4\r\nEnabled=0\r\n"
      "[Device.Diverter.4]\r\nId=9\r\nEnabled=1\r\n";
  ASSERT_TRUE(rig.folder.Write("j.cjb", text));
  ASSERT_TRUE(rig.subsystems.GetDocument().OpenDocumentFile(rig.folder.File("j.cjb")));
  EXPECT_EQ(rig.subsystems.GetDiverterList(), (std::vector<CJobDeviceEntry>{{3, true}, {4, false}}));
}

// The job is code page 1252: a typed column name is stored as the page's bytes and read
// back as its characters; a name taken from the data file's first record is that record's
// text made wide (one character per byte) and keeps its bytes both ways, as a job written
// before keeps them; a name the page cannot hold refuses the save, naming its line.
TEST(JobFile, ColumnNamesKeepTheirCharactersAndTheFirstRecordsBytes) {
  const struct {
    const char* what;
    bool firstRecord;
    std::array<QString, 4> names;
    QByteArray stored;  // the four FieldName lines; empty: refused
  } cases[] = {
      {"typed", false,
       {QString::fromUtf8("Montant (€)"), QString::fromUtf8("Tournée"), QString::fromUtf8("Cœur – „x“"), "Zip"},
       "FieldName.1=Montant (\x80)\r\nFieldNum.2=2\r\nFieldName.2=Tourn\xE9" "e\r\nFieldNum.3=3\r\n"
       "FieldName.3=C\x9Cur \x96 \x84x\x93\r\nFieldNum.4=4\r\nFieldName.4=Zip\r\n"},
      {"first record", true,
       {QString::fromUtf16(u"Montant (\u0080)"), QString::fromUtf16(u"C\u009Cur \u0096"), QString::fromUtf16(u"\u0081\u009D"),
        QString::fromUtf16(u"Tourn\u00E9e")},
       "FieldName.1=Montant (\x80)\r\nFieldNum.2=2\r\nFieldName.2=C\x9Cur \x96\r\nFieldNum.3=3\r\n"
       "FieldName.3=\x81\x9D\r\nFieldNum.4=4\r\nFieldName.4=Tourn\xE9" "e\r\n"},
      {"typed beyond the page", false, {QString::fromUtf8("Łukasz"), "B", "C", "D"}, {}},
  };
  // The columns are the program's: the next test starts from the defaults again.
  struct Restore {
    ~Restore() { CDataFileSettings::Get() = CDataFileSettings(); }
  } restore;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    JobRig rig;
    CDataFileSettings::Get() = CDataFileSettings();
    CDataFileSettings::Get().m_columnNames = c.names;
    CDataFileSettings::Get().m_namesInFirstRecord = c.firstRecord;
    KovCameraDoc& doc = rig.subsystems.GetDocument();
    const QString path = rig.folder.File("names.cjb");
    if (c.stored.isEmpty()) {
      EXPECT_FALSE(doc.OnSaveDocument(path));
      EXPECT_TRUE(rig.boxes.Texts().value(0).contains(QStringLiteral("\"FieldName.1=%1\"").arg(c.names[0])))
          << rig.boxes.Texts().value(0).toStdString();
      EXPECT_FALSE(rig.folder.Exists("names.cjb"));
      continue;
    }
    ASSERT_TRUE(doc.OnSaveDocument(path));
    const QByteArray saved = rig.folder.Read("names.cjb");
    EXPECT_TRUE(saved.contains("[DataFileSettings]\r\nFieldNum.1=1\r\n" + c.stored +
                               "RecordZeroFieldNames=" + (c.firstRecord ? "1" : "0") + "\r\n"))
        << saved.constData();
    CDataFileSettings::Get() = CDataFileSettings();
    ASSERT_TRUE(doc.OpenDocumentFile(path));
    EXPECT_EQ(CDataFileSettings::Get().m_columnNames, c.names);
    EXPECT_EQ(CDataFileSettings::Get().m_namesInFirstRecord, c.firstRecord);
    // The names as the job holds them are also the ones Data File Options shows while
    // they are not taken from the first record.
    for (size_t i = 0; i < 4; ++i)
      EXPECT_EQ(CDataFileSettings::Get().m_configuredNames[i], FileTextOfBytes(c.names[i])) << i;
  }
}

TEST(JobFile, SaveRefusedForUnsavedCalibrationAndKeepsThePreviousFile) {
  JobRig rig;
  CCamera* camera = MakeCamera(CCamera::KIND_USB, rig.app.GetSettings());
  camera->number = 5;
  camera->lightCalibration.enabled = true;
  rig.subsystems.GetJobCameras().push_back(camera);
  ASSERT_TRUE(rig.folder.Write("job.cjb", "previous"));
  EXPECT_FALSE(rig.subsystems.GetDocument().OnSaveDocument(rig.folder.File("job.cjb")));
  EXPECT_EQ(rig.boxes.Texts().value(0),
            "Unable to save job.\n\nLighting calibration is enabled, but hasn't been saved.\nCamera 5");
  EXPECT_EQ(rig.folder.Read("job.cjb"), QByteArray("previous"));

  // A folder that cannot take the file: the box of string 40005; nothing half-written.
  camera->lightCalibration.enabled = false;
  EXPECT_FALSE(rig.subsystems.GetDocument().OnSaveDocument(rig.folder.File("missing/job.cjb")));
  EXPECT_TRUE(rig.boxes.Texts().value(1).startsWith("Unable to save the job.\nAn error occurred.\n\n\"" +
                                                     rig.folder.File("missing/job.cjb") + "\" cannot be created"))
      << rig.boxes.Texts().value(1).toStdString();
}

// A disk that fills while the job is written: the save fails as a whole. The previous
// file stays, the job stays modified under its old name (nothing else is told it was
// saved) and the operator reads why.
TEST(JobFile, SaveOnAFullDiskIsNoSave) {
  JobRig rig;
  KovCameraDoc& doc = rig.subsystems.GetDocument();
  ASSERT_TRUE(doc.OnSaveDocument(rig.folder.File("job.cjb")));
  const QByteArray saved = rig.folder.Read("job.cjb");
  ASSERT_GT(saved.size(), 200);
  rig.app.GetSystemConfig().LastJob = "previous.cjb";
  for (int i = 0; i < 30; ++i) rig.subsystems.GetDiverterList().push_back({i + 1, true});
  doc.SetModifiedFlag(true);
  bool written = true;
  {
    zvtest::FileSizeLimit full(saved.size() / 2);
    ASSERT_TRUE(full.IsSet());
    written = doc.OnSaveDocument(rig.folder.File("job.cjb"));
  }
  EXPECT_FALSE(written);
  EXPECT_TRUE(doc.IsModified());
  EXPECT_EQ(rig.app.GetSystemConfig().LastJob, "previous.cjb");
  EXPECT_EQ(rig.folder.Read("job.cjb"), saved);
  ASSERT_EQ(rig.boxes.Count(), 1);
  EXPECT_TRUE(rig.boxes.Texts().value(0).startsWith("Unable to save the job.")) << rig.boxes.Texts().value(0).toStdString();
  EXPECT_TRUE(rig.boxes.Texts().value(0).contains("could not be written: File too large"))
      << rig.boxes.Texts().value(0).toStdString();
  // Save As to a new name on the full disk: the document keeps its name.
  {
    zvtest::FileSizeLimit full(saved.size() / 2);
    EXPECT_FALSE(doc.OnSaveDocument(rig.folder.File("other.cjb")));
  }
  EXPECT_FALSE(rig.folder.Exists("other.cjb"));
  EXPECT_NE(doc.GetPathName(), rig.folder.File("other.cjb"));
  // Room again: the save goes through.
  EXPECT_TRUE(doc.OnSaveDocument(rig.folder.File("job.cjb")));
  EXPECT_FALSE(doc.IsModified());
  EXPECT_EQ(rig.app.GetSystemConfig().LastJob, rig.folder.File("job.cjb"));
}

TEST(JobFile, UniqueToolNamesOverEveryJobCamera) {
  JobRig rig;
  const CSettings& s = rig.app.GetSettings();
  auto* a = new CUsbCamera(s);
  a->tools.push_back(std::make_unique<CDataMatrixTool>(1, QStringLiteral("DM1"), s));
  auto* b = new CUsbCamera(s);
  b->tools.push_back(std::make_unique<CDataMatrixTool>(2, QStringLiteral("DM2"), s));
  rig.subsystems.GetJobCameras() = {a, b};
  EXPECT_EQ(rig.subsystems.MakeUniqueToolName("DM"), "DM3");
  EXPECT_EQ(rig.subsystems.MakeUniqueToolName("dm"), "dm1") << "compared with letter case";
}

// A tool that goes with its camera's decoding no longer stays the master tool.
TEST(JobFile, StopDecodingResolvesTheMasterToolAgain) {
  JobRig rig;
  const CSettings& s = rig.app.GetSettings();
  auto* a = new CUsbCamera(s);
  a->tools.push_back(std::make_unique<CDataMatrixTool>(1, QStringLiteral("First"), s));
  auto* b = new CUsbCamera(s);
  b->tools.push_back(std::make_unique<CDataMatrixTool>(2, QStringLiteral("Second"), s));
  rig.subsystems.GetJobCameras() = {a, b};
  CMasterToolProperties& master = rig.subsystems.GetMasterTool();
  master.masterToolName = "First";
  master.ResolveMasterTool();
  ASSERT_EQ(master.masterTool, a->tools.front()->matchSettings.get());
  a->StopDecoding(true);
  EXPECT_EQ(master.masterTool, b->tools.front()->matchSettings.get());
  EXPECT_EQ(master.masterToolName, "Second");
}

}  // namespace
