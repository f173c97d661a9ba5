// The application's data-file part: loading and releasing the data file through the
// data-file front, the record services of the engine and the windows, the OCR address
// match, and the host of the data-file commands.
#include <QBoxLayout>
#include <QMainWindow>
#include <QMenu>
#include <QPointer>

#include "AppDataCommandHost.h"
#include "AppSubsystems.h"
#include "cameras/Camera.h"
#include "cameras/ImageConversion.h"
#include "core/AppCore.h"
#include "core/FileDataTypeSettings.h"
#include "inspection/ToolKinds.h"
#include "tracking/RecordSource.h"
#include "tracking/Zentrova.h"
#include "ui/datafile/DataFileCommands.h"
#include "ui/main/KovCameraView.h"
#include "ui/main/KovMainFrame.h"
#include "ui/main/MainDlg.h"

namespace {
constexpr int kOcrAddressToolKind = 3;  // the OCR address-block tool
}  // namespace

void CAppSubsystems::CreateDataFileCommands(QMainWindow* window) {
  m_dataCommands.reset();
  m_dataCommandHost = std::make_unique<CAppDataCommandHost>(*this, window);
  m_dataCommands = std::make_unique<CDataFileCommands>(*m_dataCommandHost);
  PlaceDataPane(window);
}

void CAppSubsystems::PlaceDataPane(QMainWindow* window) {
  // The data pane lives on the main dialog's Data tab.
  auto* frame = qobject_cast<KovMainFrame*>(window);
  KovCameraView* view = frame ? frame->GetView() : nullptr;
  QWidget* page = view && view->GetMainDlg() ? view->GetMainDlg()->GetDataPage() : nullptr;
  if (page && page->layout()) page->layout()->addWidget(m_dataCommands->CreatePane(page));
  // Each menu of the frame enables the data-file commands it holds as it opens, after the
  // frame's own update.
  QList<QMenu*> popups;
  if (frame && frame->GetFrameMenu()) popups << frame->GetFrameMenu();
  for (int k = 0; k < popups.size(); ++k)
    for (QAction* a : popups[k]->actions()) {
      if (QMenu* sub = a->menu()) {
        popups << sub;
        QObject::connect(sub, &QMenu::aboutToShow, sub, [this, sub] {
          for (QAction* item : sub->actions()) {
            const int command = item->data().toInt();
            if (m_dataCommands && CDataFileCommands::IsDataFileCommand(command))
              item->setEnabled(m_dataCommands->IsCommandEnabled(command));
          }
        });
      }
    }
}

bool CAppSubsystems::IsLocalRecordSource() const {
  if (m_engine) return m_engine->IsLocalRecordSource();
  KovAppCore* app = GetAppCore();
  return app ? app->GetSettings().System.LocalDataFile : true;
}

CDataFileDefinition* CAppSubsystems::FindDataFileType(int type) const {
  KovAppCore* app = GetAppCore();
  return app ? app->GetSettings().FileDataTypes.FindType(type) : nullptr;
}

bool CAppSubsystems::OpenDataFile(const QString& path, const CDataFileDefinition& definition, bool notifyEngine) {
  // The front loads behind its progress dialog, builds the key index on the dialog's
  // worker and reports a failure in its own message; the previous file goes only after a
  // complete load.
  m_dataDefinition = definition;
  m_dataFront.SetCurrentDefinition(&m_dataDefinition);
  const CDataFileFront::Outcome outcome = m_dataFront.OpenDataFile(path, notifyEngine);
  if (outcome == CDataFileFront::Failed)
    if (KovAppCore* app = GetAppCore()) app->LogErrorF("Unable to open data file \"%s\"", qUtf8Printable(path));
  return outcome == CDataFileFront::Loaded;
}

void CAppSubsystems::DataFrontHost::OnLocalDataFileChanged() {
  if (m_app.m_engine) m_app.m_engine->OnLocalDataFileOpened();
}

void CAppSubsystems::DataFrontHost::RefreshDataPane() {
  if (m_app.m_dataCommands) m_app.m_dataCommands->RefreshDataPane();
}

void CAppSubsystems::DataFrontHost::DestroyDataFileDialogs() {
  if (m_app.m_dataCommands) m_app.m_dataCommands->DestroyDataFileDialogs();
}

bool CAppSubsystems::GetRecordFields(int index, QStringList& fields) {
  fields.clear();
  QList<QByteArray> raw;
  if (m_dataFront.GetRecordFields(index, raw) != 0) return false;
  for (const QByteArray& field : raw) fields << QString::fromLatin1(field);
  return true;
}

void CAppSubsystems::ReleaseDataFile(bool refresh) {
  m_dataFront.ReleaseDataFile();
  if (m_dataCommands) {
    m_dataCommands->DestroyDataFileDialogs();
    if (refresh) m_dataCommands->RefreshDataPane();
  }
}

void CAppSubsystems::CenterRecordInDataPane(int record) {
  if (m_dataCommands) m_dataCommands->CenterRecordInDataPane(record);
}

bool CAppSubsystems::MatchRead(const COcrAddressMatch& read, const QList<QByteArray>& expected) {
  KovAppCore* app = GetAppCore();
  const CCamera* camera = nullptr;
  for (const CCamera* c : m_jobCameras)
    if (c->number == read.m_cameraNumber) camera = c;
  if (!camera) {
    if (app) app->LogTyped(LOG_NOTICE, QStringLiteral("MatchRead: invalid camera num"));
    return false;
  }
  if (camera->tools.size() != 1 || camera->tools.front()->kind != kOcrAddressToolKind) {
    if (app) app->LogTyped(LOG_NOTICE, QStringLiteral("MatchRead: tool mismatch"));
    return false;
  }
  const auto& tool = static_cast<const COcrAddressTool&>(*camera->tools.front());
  COcrMatchRules rules;
  rules.dataFields = tool.dataFields;
  rules.caseSensitive = tool.ruleCaseSens;
  rules.commonSubs = tool.ruleCommonSubs;
  rules.passRate = tool.rulePassRate;
  rules.lookAlike = &IsOcrLookAlike;
  return CDataFileFront::MatchRead(read, expected, rules);
}
