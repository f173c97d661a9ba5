#include "KovCameraDoc.h"

#include <QDir>
#include <QFileInfo>

#include "AppSubsystems.h"
#include "JobFile.h"
#include "SignalCloser.h"
#include "WinAppEx.h"
#include "cameras/CameraKinds.h"
#include "core/AppCore.h"
#include "core/AppLock.h"
#include "core/DebugOutput.h"
#include "core/FileDialog.h"
#include "core/IniFile.h"
#include "core/InputFile.h"
#include "core/MessageBoxService.h"
#include "core/StringTable.h"
#include "tracking/RunScreen.h"
#include "tracking/Zentrova.h"
#include "ui/main/DecodeResultRouter.h"
#include "ui/main/GeoCalibLoader.h"
#include "ui/main/KovCameraView.h"

namespace {

// The job loader's view of the application.
class CAppJobLoadHost : public IJobLoadHost {
 public:
  explicit CAppJobLoadHost(CAppSubsystems& app) : m_app(app) {}

  CCamera* TakeAvailableCamera(int kind, int serialNumber) override {
    std::vector<CCamera*>& list = m_app.GetAvailableCameras();
    for (auto it = list.begin(); it != list.end(); ++it) {
      if ((*it)->GetKind() == kind && CameraSerialNumber(**it) == serialNumber) {
        CCamera* camera = *it;
        list.erase(it);
        return camera;
      }
    }
    return nullptr;
  }
  void ReturnAvailableCamera(CCamera* camera) override {
    m_app.GetAvailableCameras().push_back(camera);
    m_app.SortAvailableCameras();
  }
  void GetCameraSlotSettings(int cameraIndex, int& triggerDelay, int& slot) override {
    m_app.GetCameraSlotSettings(cameraIndex, triggerDelay, slot);
  }
  void SetCameraConnected(int cameraIndex, bool connected, bool external) override {
    if (CZentrova* engine = m_app.GetEngine()) engine->SetCameraConnected(cameraIndex, connected, external);
  }
  void BindResultRoutes(CCamera& camera) override {
    camera.SetResultOutputs(&m_app.GetResultOutputs());
    camera.resultRoutes.BindSerialResultRoute(m_app.GetResultOutputs(), true);
    camera.resultRoutes.BindTcpResultRoute(m_app.GetResultOutputs(), true);
  }
  void LoadGeoCalibration(CCamera& camera) override {
    // Loaded in the background, one camera after the other, once the job is read.
    m_app.GetDecodeResultRouter().GetGeoCalibLoader().QueueLoad(camera);
  }
  void LogError(const QString& text) override {
    if (KovAppCore* app = GetAppCore()) app->LogError(text);
  }

 private:
  CAppSubsystems& m_app;
};

}  // namespace

KovCameraDoc::KovCameraDoc(CAppSubsystems& app) : m_app(app) {}

void KovCameraDoc::SetTitle(const QString& title) {
  QString t = title;
  if (m_modified && !t.startsWith(QLatin1Char('*'))) t.prepend(QLatin1Char('*'));
  m_title = t;
  if (m_titleListener) m_titleListener(m_title);
}

void KovCameraDoc::SetModifiedFlag(bool modified) {
  m_modified = modified;
  QString title = m_title;
  if (!modified && title.startsWith(QLatin1Char('*'))) title.remove(0, 1);
  SetTitle(title);
}

void KovCameraDoc::SetPathName(const QString& path) {
  m_pathName = path;
  const QString title = path.isEmpty() ? QStringLiteral("Untitled") : QFileInfo(path).fileName();
  SetTitle(title);
}

bool KovCameraDoc::OnNewDocument() {
  {
    CAppLock lock(0, 16);  // the reset goes on without it
    m_app.RemoveAllJobCameras();
  }
  m_app.ReleaseDataFile(true);
  m_modified = false;
  m_pathName.clear();
  SetTitle(QStringLiteral("Untitled"));
  KovAppCore* app = GetAppCore();
  if (app) {
    m_app.GetMasterTool() = CMasterToolProperties(app->GetSettings().MasterToolDefaults);
    // The settings' default columns, also as the names Data File Options shows.
    CDataFileSettings& columns = CDataFileSettings::Get();
    columns = CDataFileSettings();
    columns.InitFromDefaults(app->GetSettings().DataFileColumns);
  }
  // The device enable lists are the program's, not the job's: a new job keeps them.
  if (CZentrova* engine = m_app.GetEngine()) {
    engine->SetJob(QString());
    m_app.UpdateRunState();
  }
  if (app) app->GetSystemConfig().LastJob.clear();
  if (KovCameraView* view = CAppSubsystems::GetView()) view->OnInitialUpdate();
  return true;
}

bool KovCameraDoc::OnSaveDocument(const QString& path) {
  for (const CCamera* camera : m_app.GetJobCameras()) {
    QString text;
    if (camera->lightCalibration.enabled && camera->lightCalibration.calibration.GetFileName().isEmpty()) {
      text = QStringLiteral("Unable to save job.\n\nLighting calibration is enabled, but hasn't been saved.\nCamera %1")
                 .arg(camera->number);
    } else if (camera->geoCalibration.enabled && camera->geoCalibration.fileName.isEmpty()) {
      text = QStringLiteral("Unable to save job.\n\nGeometry calibration is enabled, but hasn't been saved.\nCamera %1")
                 .arg(camera->number);
    }
    if (!text.isEmpty()) {
      ZvMessageBox(text, QString(), ZV_MB_OK | ZV_MB_ICONWARNING);
      return false;
    }
  }
  CIniFile ini(path);
  CJobSaveInput input;
  input.cameras = &m_app.GetJobCameras();
  input.masterTool = &m_app.GetMasterTool();
  input.dataFileSettings = &CDataFileSettings::Get();
  input.diverters = &m_app.GetDiverterList();
  input.printers = &m_app.GetPrinterList();
  input.writeDataFile = m_app.IsLocalRecordSource() && m_app.GetDataSource();
  input.dataFilePath = m_app.GetDataFilePath();
  if (m_app.GetDataSource()) input.dataFileDefinition = &m_app.GetDataSource()->Definition();
  CJobFileWriter::Write(ini, input);
  // The file is written beside and renamed over the old one: a failed save keeps it. A
  // save is done only when every line reached the disk and the new file replaced the old
  // one; anything less leaves the job modified, its name and the recent list as they
  // were, and tells the operator why.
  const bool written = ini.Save() == 0 && !ini.GetErrorFlag();
  KovAppCore* app = GetAppCore();
  if (!written) {
    QString text;
    LoadResString(text, 40005);
    text += QStringLiteral("\n\n\"%1\" %2").arg(QDir::toNativeSeparators(path), ini.GetErrorText());
    if (app) app->LogErrorF("Job file \"%s\" %s; not saved.", qUtf8Printable(path), qUtf8Printable(ini.GetErrorText()));
    ZvMessageBox(text, QString(), ZV_MB_OK | ZV_MB_ICONWARNING);
  } else {
    SetModifiedFlag(false);
    if (auto* winApp = qobject_cast<CWinAppEx*>(app))
      if (CRecentFileListEx* recent = winApp->GetRecentFileList()) recent->Add(path);
    if (app) app->GetSystemConfig().LastJob = path;
  }
  // The engine writes its logs for the job it is told; it is told a new path only once
  // the job is on disk under it. Paths differing only in case are different files here.
  // Rebinding the job clears the line, and the engine tells the operator it was this save.
  if (written && path != m_pathName) {
    if (CZentrova* engine = m_app.GetEngine()) engine->SetJob(path, true);
    SetPathName(path);  // the document now is the file it was saved as
  }
  return written;
}

bool KovCameraDoc::OnOpenDocument(const QString& path) {
  CIniFile ini(path);
  ini.Load();
  KovAppCore* app = GetAppCore();
  if (!app) return false;
  CAppJobLoadHost host(m_app);
  CJobFileReader reader(ini, app->GetSettings(), host);
  QString refusal = reader.CheckHeader(path);
  if (!refusal.isEmpty()) {
    // A file that could not be read at all (a FIFO, a device, far too large, not 8-bit
    // text) says why, beside the refusal of its contents.
    if (ini.GetErrorFlag() && !ini.GetErrorText().isEmpty())
      refusal += QStringLiteral("\n\n") + ZvInputFile::RefusalSentence(ini.GetErrorText());
    ZvMessageBox(refusal, QString(), ZV_MB_OK);
    return false;
  }
  std::vector<CCamera*> cameras;
  CGeoCalibLoader& geoLoader = m_app.GetDecodeResultRouter().GetGeoCalibLoader();
  {
    CAppLock lock(0, 9);  // the load goes on without it
    geoLoader.ClearQueue();
    m_app.RemoveAllJobCameras();
    reader.ReadCameras(cameras);
    m_app.GetJobCameras() = cameras;
  }
  reader.ReadMasterTool(m_app.GetMasterTool());
  reader.ReadDataFileSettings(CDataFileSettings::Get());
  // The job's device sections become the program's enable lists; the engine applies
  // them to its devices when it is bound to the job (a device the job does not name is
  // added to the list as enabled then).
  reader.ReadDevices(QStringLiteral("Diverter"), m_app.GetDiverterList());
  reader.ReadDevices(QStringLiteral("Printer"), m_app.GetPrinterList());

  if (m_app.IsLocalRecordSource()) {
    QString dataFile;
    CDataFileDefinition definition;
    if (reader.ReadDataFile(dataFile, definition)) {
      CDataFileDefinition* type = m_app.FindDataFileType(definition.FileType);
      if (type) {
        *type = definition;
        app->GetSettings().FileDataTypes.SetCurrent(type);
      } else {
        app->LogErrorF("Job file: the data file's type %d is not a known data-file type; the job's layout is used "
                       "as it is.",
                       definition.FileType);
      }
      if (dataFile.isEmpty())
        m_app.ReleaseDataFile(true);
      else
        m_app.OpenDataFile(dataFile, definition, false);
    } else {
      m_app.ReleaseDataFile(true);
    }
  }
  // The geometry calibrations load now; the job is ready to run after the last one.
  geoLoader.StartNextLoad();
  if (CZentrova* engine = m_app.GetEngine()) {
    engine->SetJob(path);
    m_app.UpdateRunState();
  }
  app->GetSystemConfig().LastJob = path;
  return true;
}

bool KovCameraDoc::OpenDocumentFile(const QString& name) {
  // The path is taken whole: paths here are not limited to 259 characters, and a path cut
  // short would open another file or none.
  QString text = name;
  if (text.startsWith(QLatin1Char('"'))) text.remove(0, 1);
  const int quote = text.lastIndexOf(QLatin1Char('"'));
  if (quote >= 0) text.truncate(quote);
  QFileInfo info(text);
  QString path = info.absoluteFilePath();
  if (info.isSymLink()) path = info.symLinkTarget();
  m_modified = false;
  const bool opened = OnOpenDocument(path);
  // The view shows the job's cameras (a refused file leaves the job as it was).
  if (KovCameraView* view = CAppSubsystems::GetView()) view->OnInitialUpdate();
  if (!opened) return false;
  SetModifiedFlag(false);
  SetPathName(path);
  if (auto* winApp = qobject_cast<CWinAppEx*>(GetAppCore()))
    if (CRecentFileListEx* recent = winApp->GetRecentFileList()) recent->Add(path);
  return true;
}

bool KovCameraDoc::DoFileSave() {
  if (m_pathName.isEmpty()) return false;
  return OnSaveDocument(m_pathName);
}

QString KovCameraDoc::ProposedFileName() const {
  if (!m_pathName.isEmpty()) return m_pathName;
  // A job never saved offers its title; the modified mark is no part of a file name.
  QString title = m_title;
  if (title.startsWith(QLatin1Char('*'))) title.remove(0, 1);
  return title;
}

bool KovCameraDoc::SaveWithNewPath(QObject* owner) {
  // Through the program's file dialog, which adds ".cjb" to a name typed without an
  // extension: a job saved as "job1" is then listed again by File > Open.
  constexpr unsigned kOverwritePrompt = 0x2;
  const QString extension = QStringLiteral("*.cjb");
  QString path;
  if (ShowFileDialog(false, QStringLiteral("Save As"), ProposedFileName(), kOverwritePrompt,
                     QStringLiteral("Camera Job Files (*.cjb)|*.cjb|"), &extension, path, owner) != 0)
    return false;
  // A successful save makes the document the file it was written to.
  return OnSaveDocument(path);
}

bool KovCameraDoc::OnFileSave(QObject* owner) {
  if (m_pathName.isEmpty()) return SaveWithNewPath(owner);
  return DoFileSave();
}

bool KovCameraDoc::OnFileSaveAs(QObject* owner) { return SaveWithNewPath(owner); }

bool KovCameraDoc::CanCloseFrame() {
  if (!m_app.ConfirmUnsavedImages()) return false;
  if (m_modified) {
    const QString name = m_pathName.isEmpty() ? QStringLiteral("Untitled") : QFileInfo(m_pathName).fileName();
    if (CSignalCloser::ClosingOnRequest()) {
      // The program was told to stop (SIGTERM, SIGINT): nobody is there to answer, and
      // saving changes nobody confirmed could replace the operator's job file with a
      // half-made one. The changes are dropped (as No would), and the log says so; the
      // log window goes with the main window, so the line also goes to standard error,
      // where whoever stopped the program reads it.
      const QString line =
          QStringLiteral("Unsaved changes to the job %1 were discarded: the program was told to stop.").arg(name);
      if (KovAppCore* app = GetAppCore()) app->LogTyped(LOG_WARNING, line);
      ZvDebug::Output(line + QLatin1Char('\n'));
    } else {
      const int answer = ZvMessageBox(QStringLiteral("Save changes to %1?").arg(name), QString(),
                                      ZV_MB_YESNOCANCEL | ZV_MB_ICONWARNING);
      if (answer == ZV_IDCANCEL) return false;
      // Yes on a job never saved asks where it goes, as File > Save does.
      if (answer == ZV_IDYES && !OnFileSave(nullptr)) return false;
    }
  }
  if (CZentrova* engine = m_app.GetEngine()) engine->ReleaseOutputs();
  return true;
}
