// The program's own start-up and shut-down with a job: a job named on the command line
// (or the last job) opens, its cameras come up with their result routes, the engine gets
// its host and the job path (so it writes the run and success logs), the data file's
// records reach the engine, and the exit saves the configuration, leaves the job file as
// it was and stops every thread it started.
#include <gtest/gtest.h>

#include <csignal>

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>
#include <QUuid>

#include "JobTestSupport.h"
#include "app/KovCameraApp.h"
#include "app/KovCameraDoc.h"
#include "app/SignalCloser.h"
#include "core/FileDialog.h"
#include "cameras/CameraKinds.h"
#include "inspection/ToolKinds.h"
#include "core/SerialPort.h"
#include "tracking/DuplicateChecker.h"
#include "tracking/ToolErrorRegistry.h"
#include "tracking/Zentrova.h"
#include "ui/main/DecodeResultRouter.h"
#include "ui/main/KovMainFrame.h"

namespace {

// A data file of comma-separated lines, read whole (what the data-file front gives the
// application is a CDataSource; this one stands in for it).
const QByteArray kJob =
    "[General]\r\nSig=CameraJobSig\r\nFileVersion=4\r\nNumCameras=1\r\n"
    "[File]\r\nUsed=1\r\nFormat.FileType=CSV\r\nDataFile=%DATA%\r\n"
    "[Camera.0]\r\nType=0\r\nNumber=1\r\nTrigger=1\r\nSerial=31\r\nExpIsInMicroSecs=1\r\nExposure=300\r\n"
    "SearchRectInTools=1\r\nNumTools=1\r\n"
    "[Camera.0.Tool.0]\r\nTool.Type=0\r\nTool.Name=Key\r\n"
    "[MasterTool]\r\nMasterToolName=Key\r\nKeyFieldNum=1\r\n";

class JobStartup : public ::testing::Test {
 protected:
  void SetUp() override {
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_profile.path());
    m_key = "zvtest-" + QUuid::createUuid().toString(QUuid::Id128);
    for (int com = 1; com <= 8; ++com) CSerialPort::SetComPortDevice(com, QStringLiteral("/nonexistent/zvtest-com"));
    // Line files present, so that the engine asks nothing at start-up.
    ASSERT_TRUE(folder.Write("Settings.ini", "[Controller 1]\r\nInterface=tcpip\r\nTCP/IP Address=127.0.0.92\r\n"));
    ASSERT_TRUE(folder.Write("IoSetup.ini", "[Version]\r\n"));
    ASSERT_TRUE(folder.Write("data.txt", "A1,Ann,Oslo\nB2,Bob,Rome\nC3,Cid,Bonn\n"));
    job = kJob;
    job.replace("%DATA%", folder.File("data.txt").toUtf8());
    ASSERT_TRUE(folder.Write("line.cjb", job));
  }
  void TearDown() override {
    for (int com = 1; com <= 8; ++com) CSerialPort::SetComPortDevice(com, QString());
  }

  // The program on the test's folder with the command line's arguments.
  void Prepare(KovCameraApp& app, const QStringList& arguments) const {
    app.SetProgramFolder(folder.Path());
    app.SetArguments(arguments);
    app.SetInstanceKey(m_key);
  }

  // The program started with its main window; null when the start failed.
  KovMainFrame* Start(KovCameraApp& app, const QStringList& arguments) const {
    Prepare(app, arguments);
    return app.InitInstance() ? qobject_cast<KovMainFrame*>(app.GetMainWindow()) : nullptr;
  }

  // The log lines of the run so far, from the debug log file (switched on before
  // start-up, so that it holds every line from the first).
  QString LogText() const { return QString::fromUtf8(folder.Read("ZentrovaLogFile.txt")); }

  // Parks the image saver on a folder it cannot use and queues a snapshot, which stays
  // queued; false when the saver never reached that state.
  bool QueueUnsavableSnapshot(CAppSubsystems& subsystems) const {
    subsystems.GetImageSaver().Post(new CSetImageFolderCommand(folder.File("missing")), true);
    auto* command = new CSaveImageCommand();
    command->frame = std::make_shared<CSaverFrame>();
    subsystems.GetImageSaver().Post(command, false);
    return zvtest::WaitUntil([&] { return subsystems.GetImageSaver().IsErrorPending(); });
  }

  zvtest::TempProgramFolder folder;
  zvtest::ScriptedMessageBox boxes;
  QTemporaryDir m_profile;
  QString m_key;
  QByteArray job;
};

TEST_F(JobStartup, CommandLineJobOpensAndTheEngineWritesItsLogs) {
  const QString jobPath = folder.File("line.cjb");
  {
    KovCameraApp app;
    Prepare(app, {jobPath});
    auto& subsystems = static_cast<CAppSubsystems&>(app.Subsystems());
    ASSERT_TRUE(app.ApplyDebugOptions(CDebugOptions{.toFile = true}));
    ASSERT_TRUE(app.InitInstance());

    ASSERT_EQ(subsystems.GetJobCameras().size(), 1u);
    const CCamera& camera = *subsystems.GetJobCameras().front();
    EXPECT_EQ(camera.number, 1);
    EXPECT_EQ(camera.GetDevice(), nullptr) << "no USB camera 31 is connected";
    CZentrova* engine = subsystems.GetEngine();
    ASSERT_NE(engine, nullptr);
    EXPECT_EQ(engine->GetJobPath(), jobPath);
    EXPECT_EQ(subsystems.GetDocument().GetPathName(), jobPath);
    EXPECT_EQ(subsystems.GetRunState(), 2) << "a camera without a device is not ready";
    EXPECT_FALSE(engine->IsReadyToRun());
    // The records reach the engine through its host.
    EXPECT_TRUE(engine->IsDataFilePresent());
    QStringList fields;
    EXPECT_TRUE(subsystems.GetEngineHost().GetRecordFields(1, fields));
    EXPECT_EQ(fields, (QStringList{"B2", "Bob", "Rome"}));
    EXPECT_EQ(subsystems.GetMasterTool().masterTool, camera.tools.front()->matchSettings.get());
    // The job's tools are numbered for the piece check; a read handed to the registry
    // reaches the engine (no trigger came yet: it waits in the camera's read queue).
    CToolErrorRegistry& registry = CToolErrorRegistry::Get();
    ASSERT_EQ(registry.GetToolCount(), 1);
    bool isKey = false;
    EXPECT_EQ(registry.GetToolLabel(0, &isKey), "0:Key");
    EXPECT_TRUE(isKey);
    CCameraRead read;
    read.m_cameraIndex = 0;
    read.m_toolReads.append(CToolRead(QStringLiteral("A1"), camera.tools.front()->matchSettings.get()));
    registry.SubmitRead(read);
    ASSERT_EQ(engine->GetReadQueue(0).size(), 1u);
    EXPECT_EQ(engine->GetReadQueue(0).front().m_toolReads.front().m_readText, "A1");
    // The engine's logs for the job, beside it.
    EXPECT_TRUE(folder.Read("line.log").startsWith("Zentrova Run Log"));
    EXPECT_TRUE(folder.Exists("line.oks"));
    EXPECT_EQ(LogText().count("Orlun Zentrova version"), 1) << LogText().toStdString();
    EXPECT_FALSE(LogText().contains("Unable to open data file"));
    EXPECT_TRUE(subsystems.GetImageSaver().IsRunning());
    // Saved again (under another name), the job keeps its data file and layout.
    ASSERT_TRUE(subsystems.GetDocument().OnSaveDocument(folder.File("copy.cjb")));
    const QByteArray copy = folder.Read("copy.cjb");
    EXPECT_TRUE(copy.contains("[File]\r\nUsed=1\r\nDataFile=" + folder.File("data.txt").toUtf8() + "\r\nFormat."));
    EXPECT_EQ(subsystems.GetDocument().GetPathName(), folder.File("copy.cjb"));
    ASSERT_TRUE(subsystems.GetDocument().OnSaveDocument(jobPath));  // back to the job's own name
    folder.Write("line.cjb", job);  // as it was on disk
    app.ExitInstance();
    EXPECT_FALSE(subsystems.GetImageSaver().IsRunning());
    EXPECT_EQ(subsystems.GetBackgroundJobCount(), 0);
  }
  EXPECT_EQ(folder.Read("line.cjb"), job) << "an exit leaves an unedited job as it was";
  EXPECT_TRUE(folder.Read("ZVSystem.cfg").contains("\r\nLastJob=" + jobPath.toUtf8() + "\r\n"));
  EXPECT_EQ(boxes.Count(), 0) << boxes.Texts().join("\n").toStdString();

  // The next start opens the last job although another is named on the command line.
  ASSERT_TRUE(folder.Write("other.cjb", "[General]\r\nSig=CameraJobSig\r\nFileVersion=4\r\nNumCameras=0\r\n"));
  KovCameraApp app;
  Prepare(app, {folder.File("other.cjb")});
  QFile::remove(folder.File("ZentrovaLogFile.txt"));
  ASSERT_TRUE(app.ApplyDebugOptions(CDebugOptions{.toFile = true}));
  ASSERT_TRUE(app.InitInstance());
  auto& subsystems = static_cast<CAppSubsystems&>(app.Subsystems());
  EXPECT_EQ(subsystems.GetDocument().GetPathName(), jobPath);
  EXPECT_EQ(subsystems.GetJobCameras().size(), 1u);
  // The program's own reader (the data-file front) opens the job's data file: the
  // engine's host hands out its records.
  EXPECT_EQ(LogText().count("Unable to open data file"), 0) << LogText().toStdString();
  ASSERT_TRUE(subsystems.GetDataFileFront().IsLoaded());
  EXPECT_EQ(subsystems.GetEngineHost().GetDataFileRecordCount(), subsystems.GetDataFileFront().RecordCount());
  QStringList fields;
  EXPECT_TRUE(subsystems.GetEngineHost().GetRecordFields(0, fields));
  EXPECT_FALSE(fields.isEmpty());
  app.ExitInstance();
}

// Snapshots still queued when the window is asked to close: the operator is asked, and
// No keeps the program running.
TEST_F(JobStartup, UnsavedSnapshotsAskBeforeTheWindowCloses) {
  KovCameraApp app;
  Prepare(app, {});
  ASSERT_TRUE(app.InitInstance());
  auto& subsystems = static_cast<CAppSubsystems&>(app.Subsystems());
  ASSERT_TRUE(QueueUnsavableSnapshot(subsystems));
  boxes.Answer(ZV_IDNO);
  EXPECT_FALSE(app.GetMainWindow()->close());
  EXPECT_EQ(boxes.Texts().value(0), "There are unsaved images.\n\nAre you sure you want to exit?");
  boxes.Answer(ZV_IDYES);
  EXPECT_TRUE(app.GetMainWindow()->close());
  app.ExitInstance();
  EXPECT_FALSE(subsystems.GetImageSaver().IsRunning());
}

// The same snapshots when a stop signal closes the window: nobody is there to answer, so
// nothing is asked (a No would keep the program running for ever); the window closes and
// the log says that the queued images are saved as the program ends.
TEST_F(JobStartup, UnsavedSnapshotsDoNotHoldAStopSignal) {
  KovCameraApp app;
  Prepare(app, {});
  auto& subsystems = static_cast<CAppSubsystems&>(app.Subsystems());
  ASSERT_TRUE(app.ApplyDebugOptions(CDebugOptions{.toFile = true}));
  ASSERT_TRUE(app.InitInstance());
  ASSERT_TRUE(QueueUnsavableSnapshot(subsystems));
  boxes.Answer(ZV_IDNO);
  CSignalCloser closer;
  ASSERT_TRUE(closer.Install());
  // The closed window deletes itself.
  QPointer<QWidget> window = app.GetMainWindow();
  closer.SetWindow(window);
  ::raise(SIGTERM);
  EXPECT_TRUE(zvtest::WaitUntil([&] { return !window || !window->isVisible(); }))
      << boxes.Texts().join("\n").toStdString();
  EXPECT_FALSE(boxes.Texts().contains("There are unsaved images.\n\nAre you sure you want to exit?"));
  app.ExitInstance();
  EXPECT_TRUE(LogText().contains("Images still waiting to be saved are saved as the program ends")) << LogText().toStdString();
}

// The ready-to-run rule: a connected, triggered camera with a tool and decoding on.
TEST(RunState, ReadyRule) {
  jobtest::JobRig rig;
  // Line files present: the engine opens no serial port and asks nothing.
  ASSERT_TRUE(rig.folder.Write("Settings.ini", "[Controller 1]\r\nInterface=tcpip\r\nTCP/IP Address=127.0.0.93\r\n"));
  ASSERT_TRUE(rig.folder.Write("IoSetup.ini", "[Version]\r\n"));
  rig.subsystems.CreateEngine(false, nullptr);
  EXPECT_EQ(rig.boxes.Count(), 0);
  CZentrova* engine = rig.subsystems.GetEngine();
  ASSERT_NE(engine, nullptr);
  rig.subsystems.UpdateRunState();
  EXPECT_EQ(rig.subsystems.GetRunState(), 2) << "no camera: not ready";
  EXPECT_FALSE(engine->GetReadsEnabled());

  const CSettings& s = rig.app.GetSettings();
  auto* camera = new CUsbCamera(s, new jobtest::FakeDevice(0, 8));
  camera->number = 1;
  camera->triggerMode = 1;
  camera->tools.push_back(std::make_unique<CDataMatrixTool>(1, QStringLiteral("A"), s));
  rig.subsystems.GetJobCameras().push_back(camera);
  rig.subsystems.UpdateRunState();
  EXPECT_EQ(rig.subsystems.GetRunState(), 1);
  EXPECT_TRUE(engine->IsReadyToRun());
  // The engine takes the camera's triggers now.
  EXPECT_TRUE(engine->GetReadsEnabled());

  std::vector<std::unique_ptr<CTool>> parked;
  struct Case {
    const char* name;
    std::function<void()> spoil, mend;
  };
  const Case cases[] = {
      {"free running", [&] { camera->triggerMode = 0; }, [&] { camera->triggerMode = 1; }},
      {"decoding off", [&] { camera->decode = false; }, [&] { camera->decode = true; }},
      {"no tools", [&] { parked.swap(camera->tools); }, [&] { parked.swap(camera->tools); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.spoil();
    EXPECT_FALSE(rig.subsystems.IsReadyToRun());
    c.mend();
    EXPECT_TRUE(rig.subsystems.IsReadyToRun());
  }
  // A job that can no longer run has its camera triggers ignored again.
  camera->decode = false;
  rig.subsystems.UpdateRunState();
  EXPECT_FALSE(engine->GetReadsEnabled());
  camera->decode = true;
  rig.subsystems.UpdateRunState();
  EXPECT_TRUE(engine->GetReadsEnabled());
  // Sequential record mode: only one OCR address-block tool on one camera.
  rig.app.GetSettings().System.SequentialRecordMode = true;
  EXPECT_FALSE(rig.subsystems.IsReadyToRun());
  rig.app.GetSettings().System.SequentialRecordMode = false;

  // Without the engine cameras build no readers; with it they decode.
  camera->StartDecoding();
  EXPECT_TRUE(camera->IsDecodingActive());
  rig.subsystems.DeleteEngine();
  camera->StartDecoding();
  EXPECT_FALSE(camera->IsDecodingActive());
}

}  // namespace

namespace {

// The engine is told a new job path only once the job is on disk under it: a save that
// fails leaves the engine (and its logs) on the job it had.
TEST(JobSave, EngineFollowsOnlyAWrittenFile) {
  jobtest::JobRig rig;
  ASSERT_TRUE(rig.folder.Write("Settings.ini", "[Controller 1]\r\nInterface=tcpip\r\nTCP/IP Address=127.0.0.96\r\n"));
  ASSERT_TRUE(rig.folder.Write("IoSetup.ini", "[Version]\r\n"));
  rig.subsystems.CreateEngine(false, nullptr);
  CZentrova* engine = rig.subsystems.GetEngine();
  ASSERT_NE(engine, nullptr);
  KovCameraDoc& doc = rig.subsystems.GetDocument();
  ASSERT_TRUE(doc.OnSaveDocument(rig.folder.File("a.cjb")));
  EXPECT_EQ(engine->GetJobPath(), rig.folder.File("a.cjb"));
  EXPECT_EQ(doc.GetPathName(), rig.folder.File("a.cjb"));
  EXPECT_TRUE(rig.folder.Exists("a.log"));

  EXPECT_FALSE(doc.OnSaveDocument(rig.folder.File("gone/b.cjb")));
  EXPECT_EQ(engine->GetJobPath(), rig.folder.File("a.cjb"));
  EXPECT_EQ(doc.GetPathName(), rig.folder.File("a.cjb"));

  // Modified flag and title.
  doc.SetModifiedFlag(true);
  EXPECT_EQ(doc.GetTitle(), "*a.cjb");
  ASSERT_TRUE(doc.OnSaveDocument(rig.folder.File("a.cjb")));
  EXPECT_FALSE(doc.IsModified());
  EXPECT_EQ(doc.GetTitle(), "a.cjb");
  rig.subsystems.DeleteEngine();
}

// What the save dialog offers: the job's path, or for a job never saved its title without
// the modified mark ("Untitled", not "*Untitled"). Save asks only for a job without a path;
// Save As always asks. A cancelled dialog writes nothing and leaves the job as it was.
TEST(JobSave, SaveDialogOffersThePathOrTheTitle) {
  jobtest::JobRig rig;
  KovCameraDoc& doc = rig.subsystems.GetDocument();
  const QString saved = rig.folder.File("a.cjb");
  QList<ZvFileDialogRequest> asked;
  SetFileDialogService([&asked](const ZvFileDialogRequest& request, QString&) {
    asked << request;
    return false;  // cancelled
  });
  const struct {
    const char* name;
    bool hasPath, modified, saveAs;
    QString offered;  // empty: no dialog
  } cases[] = {
      {"untitled, Save", false, false, false, "Untitled"},
      {"modified untitled, Save", false, true, false, "Untitled"},
      {"modified untitled, Save As", false, true, true, "Untitled"},
      {"saved job, Save As", true, false, true, saved},
      {"modified saved job, Save As", true, true, true, saved},
      {"modified saved job, Save", true, true, false, QString()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.hasPath)
      ASSERT_TRUE(doc.OnSaveDocument(saved));
    else
      ASSERT_TRUE(doc.OnNewDocument());
    doc.SetModifiedFlag(c.modified);
    const QString title = doc.GetTitle();
    // The saved file's time is set back, so that a write of it shows.
    QDateTime stamp;
    if (c.hasPath) {
      QFile file(saved);
      ASSERT_TRUE(file.open(QIODevice::ReadWrite));
      stamp = QFileInfo(saved).lastModified().addSecs(-60);
      ASSERT_TRUE(file.setFileTime(stamp, QFileDevice::FileModificationTime));
    }
    asked.clear();
    const bool done = c.saveAs ? doc.OnFileSaveAs(nullptr) : doc.OnFileSave(nullptr);
    if (c.offered.isEmpty()) {
      EXPECT_TRUE(asked.isEmpty());
      EXPECT_TRUE(done);
      EXPECT_FALSE(doc.IsModified());
      continue;
    }
    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(asked[0].initialFile, c.offered);
    EXPECT_FALSE(asked[0].open);
    EXPECT_EQ(asked[0].title, "Save As");
    EXPECT_FALSE(done);
    EXPECT_EQ(doc.IsModified(), c.modified);
    EXPECT_EQ(doc.GetTitle(), title);
    EXPECT_EQ(doc.GetPathName(), c.hasPath ? saved : QString());
    if (c.hasPath) {
      EXPECT_EQ(QFileInfo(saved).lastModified(), stamp) << "nothing written";
    }
  }
  EXPECT_EQ(QDir(rig.folder.Path()).entryList({"*.cjb"}, QDir::Files), QStringList{"a.cjb"});
  SetFileDialogService(nullptr);
}

// Closing with changes to a job never saved: Yes to "Save changes to Untitled?" asks
// where the job goes (offering "Untitled") and writes it there before the window closes;
// a cancelled dialog keeps the window open.
TEST(JobSave, YesToSaveChangesOfAnUntitledJobAsksWhereItGoes) {
  jobtest::JobRig rig;
  KovCameraDoc& doc = rig.subsystems.GetDocument();
  ASSERT_TRUE(doc.OnNewDocument());
  doc.SetModifiedFlag(true);
  const QString path = rig.folder.File("night.cjb");
  QStringList offered;
  QString answer;
  SetFileDialogService([&](const ZvFileDialogRequest& request, QString& chosen) {
    offered << request.initialFile;
    chosen = answer;
    return !answer.isEmpty();
  });
  for (const QString& chosen : {QString(), path}) {
    SCOPED_TRACE(chosen.toStdString());
    answer = chosen;
    offered.clear();
    rig.boxes.Answer(ZV_IDYES);
    EXPECT_EQ(doc.CanCloseFrame(), !chosen.isEmpty());
    EXPECT_EQ(rig.boxes.Texts().last(), "Save changes to Untitled?");
    EXPECT_EQ(offered, QStringList{"Untitled"});
    EXPECT_EQ(rig.folder.Exists("night.cjb"), !chosen.isEmpty());
    EXPECT_EQ(doc.IsModified(), chosen.isEmpty());
  }
  EXPECT_EQ(doc.GetPathName(), path);
  SetFileDialogService(nullptr);
}

// The running program looks a piece's record up by key in its data file, marks it in
// the job's processed-record map when the piece is logged good, and leaves the map
// beside the job when it exits.
TEST_F(JobStartup, RecordsAreLookedUpByKeyAndTheJobsMapIsWrittenAtExit) {
  const QString jobPath = folder.File("line.cjb");
  {
    KovCameraApp app;
    Prepare(app, {jobPath});
    auto& subsystems = static_cast<CAppSubsystems&>(app.Subsystems());
    ASSERT_TRUE(app.InitInstance());
    CZentrova* engine = subsystems.GetEngine();
    ASSERT_NE(engine, nullptr);
    ASSERT_NE(engine->GetDuplicateChecker(), nullptr);
    EXPECT_EQ(engine->GetDuplicateChecker()->GetMapPath(), folder.File("line.dup"));
    // The engine looks keys up in the one key index the load built on its worker.
    ASSERT_NE(subsystems.GetDataFileFront().KeyIndex(), nullptr);
    EXPECT_EQ(subsystems.GetDataFileFront().KeyIndex()->Size(), 3u);
    EXPECT_EQ(subsystems.GetEngineHost().FindRecordByKey("C3"), 2);
    EXPECT_EQ(subsystems.GetEngineHost().FindRecordByKey("Z9"), -1);

    auto* piece = new CPiece;
    piece->m_tag = 77;
    engine->SetSlotPiece(0, piece);
    // The key tool's read asks for the piece's record by its text.
    CToolErrorRegistry& registry = CToolErrorRegistry::Get();
    ASSERT_GT(registry.GetToolCount(), 0);
    CCameraRead read;
    read.m_cameraIndex = 0;
    read.m_toolReads.append(CToolRead(QStringLiteral("B2"), registry.GetTool(0)));
    registry.PrepareRead(read);
    piece->m_toolStatus->AddCameraRead(piece, nullptr, read);
    EXPECT_EQ(piece->GetKeyText(), QStringLiteral("B2"));
    ASSERT_NE(piece->m_dataRecord, nullptr);
    EXPECT_EQ(piece->m_dataRecord->fields, (QStringList{"B2", "Bob", "Rome"}));
    engine->LogPiece(piece, -1);
    EXPECT_EQ(engine->GetRecordState(1), 2);
    app.ExitInstance();
  }
  EXPECT_EQ(folder.Read("line.dup"), QByteArray("00000003\r\n\x02", 11));
  EXPECT_EQ(boxes.Count(), 0) << boxes.Texts().join("\n").toStdString();
}

}  // namespace

namespace {

// The main window's commands reach the job, the decode results and the engine: Save
// writes the open job, the stop-on-error switch toggles, New empties the job.
TEST_F(JobStartup, FrameCommandsReachTheJobAndTheDecodeResults) {
  KovCameraApp app;
  KovMainFrame* frame = Start(app, {folder.File("line.cjb")});
  ASSERT_NE(frame, nullptr);
  auto& subsystems = static_cast<CAppSubsystems&>(app.Subsystems());
  ASSERT_EQ(subsystems.GetDocument().GetPathName(), folder.File("line.cjb"));

  QFile::remove(folder.File("line.cjb"));
  emit frame->Command(CAppSubsystems::kCommandFileSave);
  EXPECT_TRUE(folder.Exists("line.cjb")) << "Save writes the open job";

  const bool before = subsystems.GetDecodeResultRouter().IsStopOnError();
  emit frame->Command(CAppSubsystems::kCommandStopOnError);
  EXPECT_NE(subsystems.GetDecodeResultRouter().IsStopOnError(), before);
  // The missed-record report asks first, in its own dialog; declined, it writes nothing.
  QString asked;
  QTimer answer;
  QObject::connect(&answer, &QTimer::timeout, [&] {
    if (QWidget* modal = QApplication::activeModalWidget()) {
      asked = modal->windowTitle();
      modal->close();
    }
  });
  answer.start(10);
  emit frame->Command(CAppSubsystems::kCommandMissedRecords);
  answer.stop();
  EXPECT_EQ(asked, QStringLiteral("Missed Record Report:"));
  EXPECT_FALSE(folder.Exists("line.miss"));

  emit frame->Command(CAppSubsystems::kCommandFileNew);
  EXPECT_TRUE(subsystems.GetJobCameras().empty());
  app.ExitInstance();
}

// File > Save As from the main window: the dialog offers the job's path; the job as it is
// now is written under the name chosen and becomes that file (its title and the window's,
// the recent jobs, the last job, the engine's job and logs); the file it came from is left
// byte for byte as it was. A name differing only in case is another file here, and the job
// follows it too.
TEST_F(JobStartup, SaveAsMakesTheJobTheNewFileAndLeavesTheOldOne) {
  KovCameraApp app;
  KovMainFrame* frame = Start(app, {folder.File("line.cjb")});
  ASSERT_NE(frame, nullptr);
  auto& subsystems = static_cast<CAppSubsystems&>(app.Subsystems());
  KovCameraDoc& doc = subsystems.GetDocument();
  CRecentFileListEx* recent = app.GetRecentFileList();
  ASSERT_NE(recent, nullptr);
  QList<ZvFileDialogRequest> asked;
  QString answer;
  SetFileDialogService([&](const ZvFileDialogRequest& request, QString& path) {
    asked << request;
    path = answer;
    return true;
  });
  const struct {
    const char* from;
    const char* to;
    const char* column;
  } cases[] = {{"line.cjb", "shift2.cjb", "Night"}, {"shift2.cjb", "SHIFT2.cjb", "Late"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.to);
    const QString from = folder.File(c.from), to = folder.File(c.to);
    ASSERT_EQ(doc.GetPathName(), from);
    const QByteArray before = folder.Read(c.from);
    CDataFileSettings::Get().m_columnNames[0] = c.column;
    doc.SetModifiedFlag(true);
    asked.clear();
    answer = to;
    emit frame->Command(CAppSubsystems::kCommandFileSaveAs);
    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(asked[0].initialFile, from);
    EXPECT_TRUE(folder.Read(c.to).contains(QByteArray("\r\nFieldName.1=") + c.column + "\r\n"));
    EXPECT_EQ(folder.Read(c.from), before) << "the file the job came from is left as it was";
    EXPECT_EQ(doc.GetPathName(), to);
    EXPECT_EQ(doc.GetTitle(), c.to);
    EXPECT_FALSE(doc.IsModified());
    EXPECT_EQ(frame->windowTitle(), QString::fromLatin1(c.to) + " - Zentrova");
    EXPECT_EQ((*recent)[0], to);
    EXPECT_EQ((*recent)[1], from);
    EXPECT_EQ(app.GetSystemConfig().LastJob, to);
    ASSERT_NE(subsystems.GetEngine(), nullptr);
    EXPECT_EQ(subsystems.GetEngine()->GetJobPath(), to);
  }
  EXPECT_TRUE(folder.Exists("SHIFT2.log")) << "the engine writes the logs of the job it is told";
  SetFileDialogService(nullptr);
  app.ExitInstance();
  EXPECT_EQ(folder.Read("line.cjb"), job);
  EXPECT_TRUE(folder.Read("ZVSystem.cfg").contains("\r\nLastJob=" + folder.File("SHIFT2.cjb").toUtf8() + "\r\n"));
}

}  // namespace
