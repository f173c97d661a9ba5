#include "MainDlg.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollBar>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "DecodeResultRouter.h"
#include "DlgOperatorLogin.h"
#include "ui/camera/CameraCommandHost.h"
#include "KovCameraView.h"
#include "cameras/Camera.h"
#include "cameras/CameraEvents.h"
#include "cameras/usb/UsbDeviceLayer.h"
#include "core/AppCore.h"
#include "core/MessageBoxService.h"
#include "core/StringTable.h"
#include "ui/camera/RheDlgIntensityHistogram.h"
#include "ui/controls/LogWnd.h"
#include "ui/framework/OwnerDrawButton.h"
#include "ui/framework/ProgramIcons.h"

namespace {

QWidget* MakePage(const QString& name, QWidget* parent) {
  auto* page = new QWidget(parent);
  page->setAccessibleName(name);
  auto* layout = new QVBoxLayout(page);
  layout->setContentsMargins(0, 0, 0, 0);
  return page;
}

QColor ToColour(ZvRgb rgb) { return QColor::fromRgb(QRgb(rgb)); }

// The application is still starting (stages 10 to 30): it may yet show a box. (Stage 0:
// no start-up runs the dialog; stage 40: start-up is over.)
bool StartupRunning(const KovAppCore* app) {
  const int stage = app ? app->GetStage() : 0;
  return stage > 0 && stage < 40;
}

}  // namespace

CMainDlg::CMainDlg(KovCameraView* view, QWidget* parent) : QWidget(parent), m_view(view) {
  KovAppCore* app = GetAppCore();
  QString tabTexts;
  LoadResString(tabTexts, 40000);  // "|Camera|Log|Run|Data"

  // Pages of the tabs, one shown at a time.
  m_pages = new QStackedWidget(this);
  m_cameraPage = MakePage(tr("Camera"), m_pages);
  QWidget* logPage = MakePage(tr("Log"), m_pages);
  m_log = new CLogWnd(logPage);
  m_log->setAccessibleName(tr("Log"));
  if (app) m_log->SetMaxLines(app->GetSettings().UI.LogMaxNumEntries);
  logPage->layout()->addWidget(m_log);
  m_runPage = MakePage(tr("Run"), m_pages);
  m_dataPage = MakePage(tr("Data"), m_pages);
  m_cameraPanel = new CCameraPanelDlg(this, m_cameraPage);
  m_cameraPage->layout()->addWidget(m_cameraPanel);
  m_pages->addWidget(m_cameraPage);
  m_pages->addWidget(logPage);
  m_pages->addWidget(m_runPage);
  m_pages->addWidget(m_dataPage);

  m_divider = new QFrame(this);
  m_divider->setFrameShape(QFrame::VLine);
  m_divider->setFrameShadow(QFrame::Sunken);

  // The right-hand column: header, thumbnail strip, camera count.
  m_column = new QWidget(this);
  m_operatorButton = new COwnerDrawButton(QString(), m_column);
  m_operatorButton->SetIcons(GetProgramPixmap(ProgramIcon::Operator, 32));
  m_operatorButton->SetTooltipText(tr("Log out / Change operator"));
  m_operatorButton->setAccessibleName(tr("Log out / Change operator"));
  m_operatorButton->setIconSize(QSize(32, 32));
  m_operatorButton->setFixedSize(44, 44);
  connect(m_operatorButton, &QPushButton::clicked, this, &CMainDlg::OnOperatorButton);
  m_operatorName = new QLabel(tr("None"), m_column);
  m_operatorFont = m_operatorButton->font();
  m_operatorFont.setPointSizeF(m_operatorFont.pointSizeF() * 2.5);
  m_operatorName->setFont(m_operatorFont);
  m_machineId = new QLabel(tr(" Machine ID:"), m_column);
  auto* names = new QVBoxLayout;
  names->setSpacing(0);
  names->addWidget(m_operatorName);
  names->addWidget(m_machineId);
  auto* header = new QHBoxLayout;
  header->addWidget(m_operatorButton, 0, Qt::AlignTop);
  header->addLayout(names, 1);

  m_stripContainer = new QFrame(m_column);
  m_stripContainer->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
  m_stripContainer->setAccessibleName(tr("Cameras"));
  m_stripClient = new QWidget(m_stripContainer);
  auto* clientLayout = new QVBoxLayout(m_stripContainer);
  clientLayout->setContentsMargins(0, 0, 0, 0);
  clientLayout->addWidget(m_stripClient);
  m_stripClient->installEventFilter(this);
  m_scrollBar = new QScrollBar(Qt::Vertical, m_column);
  m_scrollBar->setSingleStep(kScrollLineStep);
  m_scrollBar->setAccessibleName(tr("Camera thumbnails"));
  connect(m_scrollBar, &QScrollBar::valueChanged, this, &CMainDlg::OnScroll);
  auto* strip = new QHBoxLayout;
  strip->setSpacing(0);
  strip->addWidget(m_stripContainer, 1);
  strip->addWidget(m_scrollBar);

  m_cameraCount = new QLabel(m_column);
  auto* column = new QVBoxLayout(m_column);
  column->setContentsMargins(2, 2, 0, 2);
  column->addLayout(header);
  column->addLayout(strip, 1);
  column->addWidget(m_cameraCount);

  m_tabBar = new CTabBar(tabTexts, this, this);
  auto* top = new QHBoxLayout;
  top->setSpacing(0);
  top->addWidget(m_pages, 1);
  top->addWidget(m_divider);
  top->addWidget(m_column);
  auto* bottom = new QHBoxLayout;
  bottom->addWidget(m_tabBar);
  bottom->addStretch(1);
  auto* main = new QVBoxLayout(this);
  main->setContentsMargins(0, 0, 0, 0);
  main->setSpacing(0);
  main->addLayout(top, 1);
  main->addLayout(bottom);

  SetColumnWidth();
  m_pages->setCurrentIndex(TAB_CAMERA);
  m_tabBar->SetCurSel(TAB_CAMERA);
  UpdateCamerasAvailableText();

  m_busyTimer.setInterval(kBusyTimerMs);
  connect(&m_busyTimer, &QTimer::timeout, this, &CMainDlg::ClearCameraBusyFlags);
  m_busyTimer.start();
  m_watchdogTimer.setInterval(kWatchdogTimerMs);
  connect(&m_watchdogTimer, &QTimer::timeout, this, &CMainDlg::CheckCameraWatchdog);
  m_watchdogTimer.start();
  // Start-up logs the last operator in by itself when the settings ask for it; otherwise
  // the operator is asked shortly after the window shows.
  const bool autoLogin = app && app->GetSettings().System.LastOperatorLogin && !app->GetSystemConfig().Operators.isEmpty();
  m_loginTimer.setSingleShot(true);
  m_loginTimer.setInterval(kLoginDelayMs);
  connect(&m_loginTimer, &QTimer::timeout, this, &CMainDlg::LogIn);
  if (autoLogin)
    m_operatorName->setText(app->GetSystemConfig().Operators.first());
  else
    m_loginTimer.start();
}

CMainDlg::~CMainDlg() {
  // The thumbnails ask this object for their cameras while they go.
  for (CCameraThumbWnd* thumb : m_thumbnails) delete thumb;
  m_thumbnails.clear();
}

const std::vector<CCamera*>& CMainDlg::JobCameras() const {
  static const std::vector<CCamera*> none;
  CDecodeResultRouter* router = CDecodeResultRouter::GetCurrent();
  return router ? router->JobCameras() : none;
}

// --- Tabs ------------------------------------------------------------------------------------

bool CMainDlg::CanSelectTab(int tab) const {
  KovAppCore* app = GetAppCore();
  if (tab == TAB_RUN && app) {
    const CSettings& s = app->GetSettings();
    if (s.SerialResults.Enable) return !s.SerialResults.DisableRunTab;
    if (s.TcpResults.Enable) return !s.TcpResults.DisableRunTab;
    return true;
  }
  if (tab == TAB_DATA) {
    if (m_host) return m_host->IsLocalRecordSource();
    return app ? app->GetSettings().System.LocalDataFile : true;
  }
  return true;
}

int CMainDlg::GetCurrentTab() const { return m_tabBar->GetCurSel(); }

QWidget* CMainDlg::GetCurrentPage() const { return m_pages->currentWidget(); }

void CMainDlg::ShowTab(int tab) {
  if (tab < TAB_CAMERA || tab > TAB_DATA) return;
  m_tabBar->SetCurSel(tab);
  m_pages->setCurrentIndex(tab);
  if (tab == TAB_LOG) m_logTabFlagLevel = 4;
  // The floating histogram dialog steps aside on the Run tab (when the settings say so)
  // and comes back on the others, also when the setting was switched off while it was
  // hidden: an open dialog is never left hidden for good.
  KovAppCore* app = GetAppCore();
  if (RheDlgIntensityHistogram* histogram = m_cameraPanel ? m_cameraPanel->GetHistogramDialog() : nullptr) {
    const bool hideOnRun = !app || app->GetSettings().UI.HideIntensitiesOnRun;
    histogram->setVisible(tab != TAB_RUN || !hideOnRun);
  }
  if (m_host) m_host->ShowDataFileDialogs(tab == TAB_DATA);
  UpdateCameraStrip();
}

void CMainDlg::OnTabSelected(CTabBar*, int index) { ShowTab(index); }

void CMainDlg::FlagLogTab(int type) {
  const bool logShowing = GetCurrentTab() == TAB_LOG;
  const bool flagged = !m_tabBar->IsTabAcknowledged(TAB_LOG);
  if (m_logTabFlagLevel >= type && (logShowing || flagged)) return;
  m_logTabFlagLevel = type;
  ZvRgb text = 0, back = 0;
  KovAppCore::GetLogTabColors(type, text, back);
  m_tabBar->FlagTab(TAB_LOG, ToColour(text), ToColour(back));
}

void CMainDlg::ResetLogTabFlag() {
  m_logTabFlagLevel = 4;
  m_tabBar->SetTabAcknowledged(TAB_LOG, true);
}

void CMainDlg::SetDataPaneShowsThumbnails(bool shown) {
  m_dataPaneShowsThumbnails = shown;
  UpdateCameraStrip();
}

bool CMainDlg::IsCameraStripShown() const { return !m_column->isHidden(); }

void CMainDlg::UpdateCameraStrip() {
  const bool shown = GetCurrentTab() != TAB_DATA || m_dataPaneShowsThumbnails;
  m_divider->setVisible(shown);
  m_column->setVisible(shown);
}

// --- Thumbnails --------------------------------------------------------------------------------

CCamera* CMainDlg::GetThumbnailCamera(int index) const {
  const std::vector<CCamera*>& cameras = JobCameras();
  return index >= 0 && size_t(index) < cameras.size() ? cameras[size_t(index)] : nullptr;
}

bool CMainDlg::IsThumbnailSelected(int index) const { return m_view && m_view->GetSelectedCameraIndex() == index; }

bool CMainDlg::IsErrorStop() const {
  CDecodeResultRouter* router = CDecodeResultRouter::GetCurrent();
  return router && router->IsStopLatched();
}

void CMainDlg::OnThumbnailClicked(int index) { SelectCamera(index); }

void CMainDlg::SelectCamera(int index) {
  if (m_view) m_view->SetSelectedCameraIndex(index);
  RedrawThumbnails();
  m_cameraPanel->GetDrawing().mode = 0;
  m_cameraPanel->RefreshCamera(true);
  m_cameraPanel->GetImageWnd()->ResetScroll();
}

CCamera* CMainDlg::GetSelectedCamera() const { return m_view ? m_view->GetSelectedCamera() : nullptr; }

IToolPageHost* CMainDlg::GetToolPageHost() const { return m_view; }

QString CMainDlg::MakeUniqueToolName(const QString& base) {
  // The job's tools, on every camera, when the application is there.
  if (m_view && m_view->GetCommandHost()) return m_view->GetCommandHost()->MakeUniqueToolName(base);
  return ICameraPanelHost::MakeUniqueToolName(base);
}

void CMainDlg::SetJobModified() {
  if (m_host) m_host->SetJobModified();
}

void CMainDlg::UpdateRunState() {
  if (m_host) m_host->UpdateRunState();
}

void CMainDlg::RefreshSelectedCamera() {
  if (m_view) m_view->RefreshSelectedCamera();
}

void CMainDlg::OnCameraTurned() { LayoutThumbnails(false); }

CCameraThumbWnd* CMainDlg::GetThumbnail(int index) const {
  return index >= 0 && size_t(index) < m_thumbnails.size() ? m_thumbnails[size_t(index)] : nullptr;
}

int CMainDlg::ThumbnailHeight(int index) const {
  const CCamera* camera = GetThumbnailCamera(index);
  return (camera && camera->IsTurnedQuarter() ? CCameraThumbWnd::GetPortraitSize() : CCameraThumbWnd::GetLandscapeSize())
      .height();
}

int CMainDlg::GetStripTotalHeight() const {
  int total = 0;
  for (int i = 0; i < GetThumbnailCount(); ++i) total += ThumbnailHeight(i) + (i > 0 ? kThumbnailGap : 0);
  return total;
}

QPoint CMainDlg::ThumbnailPosition(int index) const {
  int y = 0;
  for (int i = 0; i < index; ++i) y += ThumbnailHeight(i) + kThumbnailGap;
  const CCamera* camera = GetThumbnailCamera(index);
  return QPoint(camera && camera->IsTurnedQuarter() ? kTurnedIndent : 0, y);
}

void CMainDlg::SetColumnWidth() {
  const int strip = CCameraThumbWnd::GetLandscapeSize().width() + 2 * m_stripContainer->frameWidth() +
                    m_scrollBar->sizeHint().width() + (m_wideStrip ? kWideStripExtra : 0);
  const QMargins margins = m_column->layout() ? m_column->layout()->contentsMargins() : QMargins();
  m_column->setFixedWidth(strip + margins.left() + margins.right());
}

void CMainDlg::UpdateScrollInfo() {
  // A range that shrinks takes the position down with it (its signal moves the
  // thumbnails): the strip never stays scrolled beyond its last thumbnail.
  const int page = m_stripClient->height();
  m_scrollBar->setPageStep(std::max(1, page));
  m_scrollBar->setRange(0, std::max(0, GetStripTotalHeight() - page));
}

void CMainDlg::OnScroll(int) { LayoutThumbnails(true); }

void CMainDlg::LayoutThumbnails(bool moveOnly) {
  // The range first: the thumbnails' heights (a camera turned, added or removed) and the
  // strip's own height decide it, and the places below are taken at the position it left.
  UpdateScrollInfo();
  const int offset = m_scrollBar->value();
  for (int i = 0; i < GetThumbnailCount(); ++i) {
    CCameraThumbWnd* thumb = m_thumbnails[size_t(i)];
    const QPoint place = ThumbnailPosition(i) - QPoint(0, offset);
    if (moveOnly) {
      thumb->move(place);
    } else {
      const CCamera* camera = GetThumbnailCamera(i);
      thumb->MoveTo(place, camera && camera->IsTurnedQuarter());
    }
    thumb->update();
  }
  if (!moveOnly) {
    bool turned = false;
    for (CCamera* camera : JobCameras()) turned = turned || camera->IsTurnedQuarter();
    if (turned != m_wideStrip) {
      m_wideStrip = turned;
      SetColumnWidth();
    }
  }
  UpdateCameraStrip();
  m_stripClient->update();
}

CCameraThumbWnd* CMainDlg::MakeThumbnail(int index, bool portrait) {
  auto* thumb = new CCameraThumbWnd(this, index, portrait, m_stripClient);
  // Its wheel scrolls the strip (see eventFilter).
  thumb->installEventFilter(this);
  return thumb;
}

void CMainDlg::RebuildThumbnails() {
  for (CCameraThumbWnd* thumb : m_thumbnails) delete thumb;
  m_thumbnails.clear();
  const std::vector<CCamera*>& cameras = JobCameras();
  for (size_t i = 0; i < cameras.size(); ++i) {
    CCameraThumbWnd* thumb = MakeThumbnail(int(i), cameras[i]->IsTurnedQuarter());
    thumb->move(ThumbnailPosition(int(i)));
    m_thumbnails.push_back(thumb);
    thumb->show();
  }
  m_scrollBar->setValue(0);
  LayoutThumbnails(false);
  UpdateCamerasAvailableText();
  m_cameraPanel->GetDrawing().mode = 0;
  m_cameraPanel->RefreshCamera(true);
  m_cameraPanel->GetImageWnd()->ResetScroll();
}

void CMainDlg::AddThumbnail() {
  const int selected = m_view ? m_view->GetSelectedCameraIndex() : -1;
  const int index = std::clamp(selected, 0, GetThumbnailCount());
  const CCamera* camera = GetThumbnailCamera(index);
  CCameraThumbWnd* thumb = MakeThumbnail(index, camera && camera->IsTurnedQuarter());
  m_thumbnails.insert(m_thumbnails.begin() + index, thumb);
  for (int i = 0; i < GetThumbnailCount(); ++i) m_thumbnails[size_t(i)]->SetCameraIndex(i);
  thumb->show();
  UpdateScrollInfo();
  // The new thumbnail is scrolled into view: its bottom to the strip's bottom when it lies
  // below, its top to the strip's top when above. (Measured from the thumbnails' real
  // places, which differ from index x (height + 2) once upright and turned cameras mix.)
  const int h = ThumbnailHeight(index);
  const int y = ThumbnailPosition(index).y();
  const int top = y - m_scrollBar->value();
  const int visible = m_stripClient->height();
  if (top + h > visible)
    m_scrollBar->setValue(y + h - visible);
  else if (top < 0)
    m_scrollBar->setValue(y);
  LayoutThumbnails(false);
  UpdateCamerasAvailableText();
}

void CMainDlg::RemoveLastThumbnail() {
  if (!m_thumbnails.empty()) {
    delete m_thumbnails.back();
    m_thumbnails.pop_back();
  }
  m_scrollBar->setValue(0);
  LayoutThumbnails(false);
  UpdateCamerasAvailableText();
}

void CMainDlg::RedrawThumbnails() {
  for (CCameraThumbWnd* thumb : m_thumbnails) thumb->update();
}

void CMainDlg::RedrawThumbnail(int index) {
  if (CCameraThumbWnd* thumb = GetThumbnail(index)) thumb->update();
}

void CMainDlg::UpdateCamerasAvailableText() {
  int count = 0;
  if (ICameraEventHost* host = CameraEvents::GetHost()) count = int(host->AvailableCameras().size());
  QString format, text;
  LoadResStringPart(format, 40003, 0);  // "%d cameras available"
  FormatString(text, format, count);
  m_cameraCount->setText(text);
}

bool CMainDlg::eventFilter(QObject* watched, QEvent* event) {
  if (watched == m_stripClient && event->type() == QEvent::Resize) LayoutThumbnails(true);
  // The wheel over the strip or over a thumbnail scrolls the strip as it would over its
  // scroll bar.
  if (event->type() == QEvent::Wheel &&
      (watched == m_stripClient || (watched->parent() == m_stripClient && qobject_cast<CCameraThumbWnd*>(watched)))) {
    QCoreApplication::sendEvent(m_scrollBar, event);
    return true;
  }
  return QWidget::eventFilter(watched, event);
}

// The main dialog is the window's client: closing it (Escape, a close request) does nothing.
void CMainDlg::closeEvent(QCloseEvent* event) { event->ignore(); }

bool CMainDlg::event(QEvent* event) {
  // The window's first activation puts the keys on the tab strip, where typing changes
  // nothing. Left alone they would go to the control start-up last gave them (a pane of a
  // hidden tab) or, that one hidden, to the first control that takes keys: the camera's
  // exposure. (The activation reaches the dialog before the window's focus is restored.)
  if (event->type() == QEvent::WindowActivate && !m_keysPlaced) {
    m_keysPlaced = true;
    m_tabBar->setFocus(Qt::ActiveWindowFocusReason);
  }
  return QWidget::event(event);
}

// --- Header and operator -----------------------------------------------------------------------

void CMainDlg::SetMachineIdText(const QString& text) { m_machineId->setText(text); }

QString CMainDlg::GetMachineIdText() const { return m_machineId->text(); }

QString CMainDlg::GetOperatorNameText() const { return m_operatorName->text(); }

void CMainDlg::LogIn() {
  m_loginTimer.stop();
  // A window that has closed (the program is ending) asks nobody: a dialog shown now would
  // keep the program from ending.
  if (!window()->isVisible()) return;
  if (m_loginDialog) {
    m_loginDialog->raise();
    m_loginDialog->activateWindow();
    return;
  }
  // Every box of start-up (the note on the line files it created, the decoding library's
  // version, a job it could not open) is read first, however late a busy machine brings it:
  // while start-up runs, or while a box is up, the login would open under or over the box
  // and take the input. It is asked again shortly.
  KovAppCore* app = GetAppCore();
  if (StartupRunning(app) || QApplication::activeModalWidget()) {
    m_loginTimer.start();
    return;
  }
  auto* dialog = new RheDlgOperatorLogin(app ? &app->GetSystemConfig().Operators : nullptr, this);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  m_loginDialog = dialog;
  connect(dialog, &QDialog::finished, this, &CMainDlg::OnLoginFinished);
  // Window-modal, without a nested event loop: the line keeps running while the operator
  // types, and the program can still shut down with the dialog open.
  dialog->open();
}

void CMainDlg::OnLoginFinished(int result) {
  auto* dialog = qobject_cast<RheDlgOperatorLogin*>(sender());
  if (result != QDialog::Accepted || !dialog) return;
  // The window takes the keys again on the tab strip, not on the control that had them
  // (the logout button) nor on the first one that takes them (the camera's exposure):
  // whatever the operator types next changes nothing.
  m_tabBar->setFocus(Qt::OtherFocusReason);
  const QString name = dialog->GetOperatorName();
  m_operatorName->setText(name);
  KovAppCore* app = GetAppCore();
  if (!app) return;
  app->SetOperator(name);
  // The name is shown as it is, never used as a format.
  app->Log(QStringLiteral("Operator \"%1\" logged in.").arg(name));
  app->SetOperatorLoggedIn(true);
  if (m_host && m_host->PassOperatorToEngine(name)) app->SetOperatorPassedToEngine(true);
}

void CMainDlg::OnOperatorButton() {
  if (ZvMessageBox(tr("Are you sure you want to log out?"), QString(), ZV_MB_YESNO | ZV_MB_ICONWARNING) != ZV_IDYES)
    return;
  KovAppCore* app = GetAppCore();
  const QString leaving = app ? app->GetOperator() : m_operatorName->text();
  if (m_host) m_host->PassOperatorToEngine(QString());
  m_operatorName->setText(tr("None"));
  if (app) {
    app->Log(QStringLiteral("Operator \"%1\" logged out.").arg(leaving));
    app->SetOperator(QString());
    app->SetOperatorLoggedIn(false);
  }
  LogIn();
}

// --- Timers --------------------------------------------------------------------------------------

void CMainDlg::ClearCameraBusyFlags() {
  for (CCamera* camera : JobCameras()) camera->busy = false;
}

void CMainDlg::CheckCameraWatchdog() {
  CDecodeResultRouter* router = CDecodeResultRouter::GetCurrent();
  if (!router || m_inWatchdog) return;
  std::vector<CPingListEntry>& list = router->GetPingListForUpdate();
  QStringList present;
  bool enumerated = false;
  QStringList serials;
  for (auto it = list.begin(); it != list.end();) {
    if (SecondsSince(it->time) <= kWatchdogAgeSeconds) {
      ++it;
      continue;
    }
    if (!enumerated) {
      EnumerateCameraDevicePaths(present);
      enumerated = true;
    }
    // A camera reported once per report: its entry returns only with the next report.
    if (present.contains(it->devicePath, Qt::CaseInsensitive)) serials << QString::number(it->serialNumber);
    it = list.erase(it);
  }
  if (serials.isEmpty()) return;
  m_inWatchdog = true;
  ZvMessageBox(QStringLiteral("It appears that cameras are not responding.\nSerial numbers: %1\n\nPlease disconnect and "
                              "reconnect all cameras.")
                   .arg(serials.join(QStringLiteral(", "))),
               QString(), ZV_MB_OK | ZV_MB_ICONERROR);
  m_inWatchdog = false;
}
