#include "KovMainFrame.h"

#include <QActionGroup>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QScreen>
#include <QSettings>
#include <QShortcut>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QWindow>

#include "DecodeResultRouter.h"
#include "KovCameraView.h"
#include "MainDlg.h"
#include "MainToolBar.h"
#include "core/AppCore.h"
#include "core/StringTable.h"
#include "core/Utilities.h"
#include "ui/framework/FreePlacement.h"
#include "ui/framework/LockIndicators.h"
#include "ui/framework/MenuBar.h"
#include "ui/framework/OwnerDrawnMenu.h"
#include "ui/framework/SizableReBar.h"
#include "ui/framework/ToolbarResources.h"
#include "ui/framework/WindowPlacement.h"

namespace {
const QString kToolbarSection = QStringLiteral("ToolbarState5");
const QString kRebarSection = QStringLiteral("RebarState5");

// Menu images: command to image index of the main strip.
const QList<QPair<int, int>>& MenuImages() {
  static const QList<QPair<int, int>> images{{57600, 0}, {57601, 1}, {57603, 2}, {57664, 3}, {129, 4},  {138, 5},
                                             {139, 6},   {155, 7},   {272, 9},   {273, 9},   {274, 10}, {275, 11},
                                             {276, 11},  {277, 11},  {188, 12},  {189, 13},  {190, 14}};
  return images;
}
int MenuImageOf(int command) {
  for (const auto& [c, image] : MenuImages())
    if (c == command) return image;
  return -1;
}
constexpr int kZoomFirst = 272, kZoomLast = 277;
constexpr int kStopOnError = 188, kClearStopError = 189;
constexpr int kIntensityHistogram = 165;
constexpr int kDecodeOnToolUpdate = 191;
constexpr int kRemoveCameraCommand = 138;
constexpr int kCameraPropertiesCommand = 155;
constexpr int kResetCountsCommand = 175;
constexpr int kDecodeImageCommand = 190;
constexpr int kStatusBarCommand = 0xE801;
constexpr int kFileNew = 57600, kFileOpen = 57601, kFileSave = 57603, kExit = 57665;
constexpr int kRecentFileCount = 4;

// Every command action below the menu, depth first.
void CollectCommandActions(QMenu* menu, QList<QAction*>& out) {
  for (QAction* a : menu->actions()) {
    if (a->menu())
      CollectCommandActions(a->menu(), out);
    else if (!a->isSeparator())
      out << a;
  }
}

QList<MenuTemplateItem> LoadTemplate(int id) {
  // Loading any owner-drawn menu makes sure the menu resources are registered.
  BCMenu probe;
  probe.LoadMenu(id);
  QList<MenuTemplateItem> items;
  QFile file(QStringLiteral(":/framework/menus/%1.mnu").arg(id));
  if (file.open(QIODevice::ReadOnly)) ParseMenuTemplate(QString::fromUtf8(file.readAll()), items);
  return items;
}

// The status-bar prompt of a command: its string's text before the line feed.
QString CommandPrompt(int command) {
  QString text;
  if (!LoadResString(text, command)) return {};
  const int nl = text.indexOf(QLatin1Char('\n'));
  return nl >= 0 ? text.left(nl) : text;
}

bool IsRecentFileCommand(int command) {
  return command >= KovMainFrame::kFirstRecentFileCommand &&
         command < KovMainFrame::kFirstRecentFileCommand + kRecentFileCount;
}

// Replaces the recent-job items of the menu (the item "Recent File" of the template and
// every earlier list) by the list's entries; greyed "Recent File" while the list is empty.
void FillRecentFiles(QMenu* menu, KovMainFrame* frame, const QList<KovMainFrame::RecentFile>& files) {
  if (!menu) return;
  QAction* anchor = nullptr;
  QList<QAction*> old;
  for (QAction* a : menu->actions())
    if (IsRecentFileCommand(a->data().toInt())) old << a;
  if (!old.isEmpty()) {
    const QList<QAction*> all = menu->actions();
    const int after = int(all.indexOf(old.last())) + 1;
    anchor = after < all.size() ? all[after] : nullptr;
  }
  for (QAction* a : old) {
    menu->removeAction(a);
    a->deleteLater();
  }
  QList<QAction*> added;
  for (int i = 0; i < files.size() && i < kRecentFileCount; ++i) {
    auto* a = new QAction(files[i].icon, QStringLiteral("&%1 %2").arg(i + 1).arg(QDir::toNativeSeparators(files[i].path)), menu);
    const int command = KovMainFrame::kFirstRecentFileCommand + i;
    a->setData(command);
    a->setStatusTip(QObject::tr("Open this job"));
    // The job opens after the menu is done with the item: opening can show a message (a
    // job that has gone), and the list may be filled anew, deleting this item, while that
    // message is up.
    QObject::connect(a, &QAction::triggered, frame, [frame, command] {
      QMetaObject::invokeMethod(frame, [frame, command] { emit frame->Command(command); }, Qt::QueuedConnection);
    });
    added << a;
  }
  if (added.isEmpty()) {
    auto* a = new QAction(QObject::tr("Recent File"), menu);
    a->setData(KovMainFrame::kFirstRecentFileCommand);
    a->setEnabled(false);
    added << a;
  }
  menu->insertActions(anchor, added);
  // In an owner-drawn popup the new items get their records (and their icons) at once: the
  // popup's own resync ran before this fill, and an item without a record is drawn by the
  // plain style, a white box across the icon gutter.
  if (COwnerDrawnMenuBase* object = COwnerDrawnMenuBase::FromMenu(menu); object && object->IsOwnPopup(menu)) {
    COwnerDrawnMenuBase::RefreshPopup(object);
    const QSize iconSize = object->GetIconSize();
    for (int i = 0; i < files.size() && i < kRecentFileCount; ++i)
      if (!files[i].icon.isNull())
        object->SetCommandImage(quint32(KovMainFrame::kFirstRecentFileCommand + i),
                                files[i].icon.pixmap(iconSize).toImage().scaled(iconSize));
  }
}
}  // namespace

bool KovMainFrame::SkipsToolbarLoad(const QString& commandLine) {
  return commandLine.contains(QLatin1String("-NoLoadToolbars"), Qt::CaseInsensitive);
}

int KovMainFrame::ZoomIndexOfCommand(int command) {
  switch (command) {
    case 272: return 3;
    case 273: return 0;
    case 274: return 1;
    case 275: return 2;
    case 276: return 4;
    case 277: return 5;
    default: return 2;
  }
}

int KovMainFrame::GetCameraZoomCommand() const {
  // The wheel over the camera image changes the program-wide zoom without a command.
  if (KovAppCore* app = GetAppCore()) return ZoomCommandOfIndex(app->GetSystemConfig().CameraZoom);
  return m_zoomCommand;
}

int KovMainFrame::ZoomCommandOfIndex(int index) {
  for (int command = kZoomFirst; command <= kZoomLast; ++command)
    if (ZoomIndexOfCommand(command) == index) return command;
  return 274;
}

KovMainFrame::KovMainFrame(const QString& commandLine) {
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowTitle(tr("Untitled - Zentrova"));
  setMinimumSize(kMinimumWidth, kMinimumHeight);

  m_rebar = new CSizableReBar(this);
  setMenuWidget(m_rebar);

  LoadFrameMenu();
  m_menuBar = new CMenuBar;
  m_rebar->AddBar(m_menuBar, kMenuBarId, RBBS_FIXEDBMP, QString(), true, true);
  m_menuBar->SetMenu(GetFrameMenu());

  m_toolBar = new CMainToolBar;
  m_toolBar->SetAdjustable(true);
  m_rebar->AddBar(m_toolBar, kToolBarId, RBBS_BREAK | RBBS_FIXEDBMP, tr("&Toolbar"), false, true);
  m_toolBar->Init();
  for (const ToolBarButtonDef& d : m_toolBar->GetDefinitions())
    if (QAction* a = d.IsSeparator() ? nullptr : m_toolBar->GetCommandAction(d.command)) {
      a->setStatusTip(CommandPrompt(d.command));
      if (d.command == kStopOnError) a->setCheckable(true);
    }
  m_recentMenu = new QMenu(this);
  const QList<MenuTemplateItem> recent = LoadTemplate(1031);
  if (!recent.isEmpty()) BuildMenu(m_recentMenu, recent.first().children);
  connect(m_recentMenu, &QMenu::aboutToShow, this, [this] { FillRecentFiles(m_recentMenu, this, RecentFiles()); });
  m_toolBar->SetDropDownMenu(CMainToolBar::kFileOpen, m_recentMenu);
  connect(m_toolBar, &CToolBarEx::CommandTriggered, this, &KovMainFrame::OnCommand);
  // Reloading the buttons gives Run its first image again.
  connect(m_toolBar, &CToolBarEx::ToolbarChanged, this, [this] { SetRunImages(m_runShownReady); });

  m_view = new KovCameraView(this);
  setCentralWidget(m_view);
  // The first pane shows the passing text itself (QStatusBar's own message would hide the
  // pane and paint over it, leaving "Ready" on the accessibility bus). Long texts are cut
  // at the pane's end rather than widen the window.
  m_messagePane = new QLabel(tr("Ready"));
  m_messagePane->setTextFormat(Qt::PlainText);
  m_messagePane->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  m_messagePane->setAccessibleName(m_messagePane->text());
  statusBar()->addWidget(m_messagePane, 1);
  m_lockIndicators = new CLockIndicators(statusBar());
  statusBar()->setAccessibleName(tr("Status bar"));
  // The program's status texts (from any thread) show in the first pane of the status bar.
  QPointer<KovMainFrame> self(this);
  SetStatusTextSink([self](const QString& text) {
    QMetaObject::invokeMethod(qApp, [self, text] {
      if (!self) return;
      self->m_toolbarTipShown = false;
      self->ShowStatusMessage(text);
    });
  });
  // A toolbar button's prompt goes once the button is no longer under the pointer, whether
  // or not Qt told the button the pointer left; only while the status bar still shows that
  // prompt and nothing else (a menu's prompt, a status text) was shown since.
  connect(m_toolBar, &CToolBarEx::ButtonTipShown, this, [this] { m_toolbarTipShown = true; });
  connect(m_toolBar, &CToolBarEx::ButtonTipGone, this, [this](const QString& tip) {
    if (m_toolbarTipShown && m_statusMessage == tip) ShowStatusMessage(QString());
    m_toolbarTipShown = false;
  });

  // The accelerators: New, Open and Save.
  const QList<QPair<QKeySequence, int>> keys{
      {QKeySequence(Qt::CTRL | Qt::Key_N), kFileNew},
      {QKeySequence(Qt::CTRL | Qt::Key_O), kFileOpen},
      {QKeySequence(Qt::CTRL | Qt::Key_S), kFileSave}};
  for (const auto& [key, command] : keys) {
    auto* shortcut = new QShortcut(key, this);
    shortcut->setContext(Qt::WindowShortcut);
    connect(shortcut, &QShortcut::activated, this, [this, command = command] { OnCommand(command); });
  }

  resize(kMinimumWidth, kMinimumHeight);
  // The smallest size this screen allows, before a place kept from the last run is taken.
  FitToScreen();
  KovAppCore* app = GetAppCore();
  if (app) {
    // The window's place and size from the last run, when it still lies on a screen.
    const CSystemConfig& config = app->GetSystemConfig();
    const QRect before = geometry();
    if (RestoreWindowPlacement(config, kMainFrameWindowId, true, *this, 0)) {
      bool onScreen = false;
      for (const QScreen* screen : QGuiApplication::screens()) onScreen = onScreen || screen->availableGeometry().intersects(geometry());
      if (!onScreen) setGeometry(before);
    }
    m_zoomCommand = ZoomCommandOfIndex(config.CameraZoom);
  }
  // The size and place the window shows with, and the normal size behind a window that
  // shows maximised, fit the screen it opens on.
  const Qt::WindowStates state = windowState();
  setWindowState(state & ~Qt::WindowMaximized);
  FitToScreen();
  setWindowState(state);
  if (!SkipsToolbarLoad(commandLine) && app && app->GetSystemConfig().ToolbarVersion == 2) {
    QSettings settings(QStringLiteral("Orlun"), QStringLiteral("Zentrova"));
    LoadBarState(settings);
  }
  m_commandUpdate.setInterval(kCommandUpdateMs);
  connect(&m_commandUpdate, &QTimer::timeout, this, &KovMainFrame::UpdateCommandUi);
  // The fit to the screen after a show, a change of state, frame or screen waits for the
  // window manager's frame to settle: one that is still the maximised window's would
  // fit a restored window wrongly.
  connect(&m_commandUpdate, &QTimer::timeout, this, [this] {
    if (!isVisible()) return;
    const QMargins margins = FrameMargins();
    if (margins != m_lastMargins) {
      m_lastMargins = margins;
      m_fitPending = true;
    } else if (m_fitPending) {
      m_fitPending = false;
      FitToScreen();
    }
  });
  m_commandUpdate.start();
  UpdateCommandUi();
}

KovMainFrame::~KovMainFrame() {
  m_commandUpdate.stop();
  // The bars hide as the window goes, after this frame is gone: what they say then finds
  // no frame.
  disconnect(m_toolBar, nullptr, this, nullptr);
  QSettings settings(QStringLiteral("Orlun"), QStringLiteral("Zentrova"));
  SaveBarState(settings);
  if (KovAppCore* app = GetAppCore()) SaveWindowPlacement(app->GetSystemConfig(), kMainFrameWindowId, *this, 0);
  SetStatusTextSink({});
  // The frame menu goes before the bars; its items leave the menu bar as they go.
}

bool KovMainFrame::event(QEvent* event) {
  switch (event->type()) {
    case QEvent::StatusTip:
      // A control's prompt (a toolbar button's, a menu item's) goes to the first pane.
      ShowStatusMessage(static_cast<QStatusTipEvent*>(event)->tip());
      return true;
    case QEvent::Show:
      WatchScreen();
      m_fitPending = true;
      break;
    case QEvent::WindowStateChange:
      m_fitPending = true;
      break;
    default:
      break;
  }
  return QMainWindow::event(event);
}

void KovMainFrame::WatchScreen() {
  QWindow* window = windowHandle();
  if (!window) return;
  connect(window, &QWindow::screenChanged, this, &KovMainFrame::WatchScreen, Qt::UniqueConnection);
  if (window->screen() == m_watchedScreen) return;
  if (m_watchedScreen) disconnect(m_watchedScreen, nullptr, this, nullptr);
  m_watchedScreen = window->screen();
  if (m_watchedScreen)
    connect(m_watchedScreen, &QScreen::availableGeometryChanged, this, [this] { m_fitPending = true; });
  m_fitPending = true;
}

QMargins KovMainFrame::FrameMargins() const {
  const QWindow* window = windowHandle();
  return window && isVisible() ? window->frameMargins() : QMargins();
}

void KovMainFrame::FitToScreen() {
  const QRect area = AvailableRoomAt(FrameRectOf(this).center());
  if (area.isEmpty()) return;
  // The window's frame: the window manager's, or none (not framed yet, or no window
  // manager). The smallest size leaves room for a frame even before one is given.
  const QMargins margins = FrameMargins();
  const QRect estimate = FrameRectOf(this);
  const QMargins room = margins.isNull() ? QMargins(x() - estimate.x(), y() - estimate.y(), estimate.right() - geometry().right(),
                                                    estimate.bottom() - geometry().bottom())
                                         : margins;
  const QSize least = QSize(kMinimumWidth, kMinimumHeight).boundedTo(area.marginsRemoved(room).size());
  if (minimumSize() != least) setMinimumSize(least);
  // A restored window's size and place: inside the area with the frame it has. A
  // maximised window is the window manager's to fit.
  if (windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen | Qt::WindowMinimized)) return;
  const QRect inside = area.marginsRemoved(margins);
  QRect fitted(geometry().topLeft(), size().boundedTo(inside.size()));
  fitted.moveRight(std::min(fitted.right(), inside.right()));
  fitted.moveBottom(std::min(fitted.bottom(), inside.bottom()));
  fitted.moveTopLeft(QPoint(std::max(fitted.left(), inside.left()), std::max(fitted.top(), inside.top())));
  if (fitted != geometry()) setGeometry(fitted);
}

QMenu* KovMainFrame::GetFrameMenu() const { return m_frameMenu ? m_frameMenu->GetMenu() : nullptr; }

void KovMainFrame::LoadFrameMenu() {
  m_frameMenu = std::make_unique<BCMenu>();
  if (!m_frameMenu->LoadMenu(128)) return;
  // The images of the main strip, 16 x 16.
  m_frameMenu->GrowIconCells(16, 16);
  const QImage strip = ApplyMaskColour(LoadToolbarBitmap(1034), kToolbarMaskColour);
  // The zoom items go without their images: a checked item with an image shows the framed
  // image instead of its mark, and the zoom images are shared (25% and 50%, 200% to 800%),
  // so only the radio dot tells which zoom is in force.
  for (const auto& [command, image] : MenuImages())
    if (command < kZoomFirst || command > kZoomLast)
      m_frameMenu->SetCommandImage(quint32(command), StripCell(strip, 16, image));
  QList<QAction*> commands;
  CollectCommandActions(GetFrameMenu(), commands);
  auto* zoom = new QActionGroup(this);
  zoom->setExclusive(true);
  for (QAction* a : commands) {
    const int command = a->data().toInt();
    if (command >= kZoomFirst && command <= kZoomLast) {
      a->setCheckable(true);
      zoom->addAction(a);
    } else if (command == kToolBarId || command == kStatusBarCommand || command == kStopOnError ||
               command == kIntensityHistogram || command == kDecodeOnToolUpdate) {
      a->setCheckable(true);
    }
    a->setStatusTip(CommandPrompt(command));
    if (IsRecentFileCommand(command)) continue;  // the recent jobs connect their own
    connect(a, &QAction::triggered, this, [this, command] { OnCommand(command); });
  }
  // The command update of each popup runs as it opens; a command's prompt shows while the
  // mouse is on it.
  QList<QMenu*> popups{GetFrameMenu()};
  for (int k = 0; k < popups.size(); ++k)
    for (QAction* a : popups[k]->actions())
      if (QMenu* sub = a->menu()) {
        popups << sub;
        connect(sub, &QMenu::aboutToShow, this, [this, sub] { UpdateMenuItems(sub); });
        connect(sub, &QMenu::hovered, this, &KovMainFrame::ShowCommandPrompt);
        connect(sub, &QMenu::aboutToHide, this, [this] {
          m_toolbarTipShown = false;
          ShowStatusMessage(QString());
        });
      }
}

void KovMainFrame::ShowCommandPrompt(QAction* action) {
  m_toolbarTipShown = false;
  ShowStatusMessage(action ? action->statusTip() : QString());
}

void KovMainFrame::ShowStatusMessage(const QString& text) {
  if (!m_messagePane || text == m_statusMessage) return;
  if (text != m_toolBar->GetShownButtonTip()) m_toolbarTipShown = false;
  m_statusMessage = text;
  const QString shown = text.isEmpty() ? tr("Ready") : text;
  m_messagePane->setText(shown);
  // The name is set after the text, so the one name change a screen reader hears is the
  // text as shown (Qt's own name for a label would drop its '&').
  m_messagePane->setAccessibleName(shown);
  // The passing text alone, as the status bar's description (empty while "Ready").
  statusBar()->setAccessibleDescription(text);
}

bool KovMainFrame::IsCommandEnabled(int command) const {
  const CDecodeResultRouter* router = CDecodeResultRouter::GetCurrent();
  if (command == kClearStopError) return router && router->IsStopLatched();
  if (command == kRemoveCameraCommand) return m_view && m_view->GetSelectedCamera() != nullptr;
  if (command == kCameraPropertiesCommand) return m_view && m_view->CanShowCameraProperties();
  if (command == kResetCountsCommand) return m_view && m_view->CanResetCounts();
  if (command == kDecodeImageCommand) return m_view && m_view->CanDecodeImage();
  if ((command >= kZoomFirst && command <= kZoomLast) || command == kIntensityHistogram ||
      command == kDecodeOnToolUpdate)
    return m_view && m_view->GetMainDlg()->GetCurrentTab() == CMainDlg::TAB_CAMERA;
  return true;
}

bool KovMainFrame::IsCommandChecked(int command) const {
  if (command == kStopOnError) {
    const CDecodeResultRouter* router = CDecodeResultRouter::GetCurrent();
    return router && router->IsStopOnError();
  }
  if (command >= kZoomFirst && command <= kZoomLast) return command == GetCameraZoomCommand();
  if (command == kToolBarId) return m_rebar->IsBandShown(m_rebar->IdToIndex(kToolBarId));
  if (command == kStatusBarCommand) return statusBar()->isVisibleTo(this);
  if (command == kIntensityHistogram) return m_view && m_view->GetMainDlg()->GetCameraPanel()->IsIntensityGraphShown();
  if (command == kDecodeOnToolUpdate) return KovCameraView::IsDecodeOnToolUpdate();
  return false;
}

void KovMainFrame::UpdateMenuItems(QMenu* popup) {
  bool hasRecent = false;
  for (QAction* a : popup->actions()) {
    const int command = a->data().toInt();
    if (a->menu() || a->isSeparator()) continue;
    if (IsRecentFileCommand(command)) {
      hasRecent = true;
      continue;
    }
    a->setEnabled(IsCommandEnabled(command));
    if (a->isCheckable()) a->setChecked(IsCommandChecked(command));
  }
  if (hasRecent) FillRecentFiles(popup, this, RecentFiles());
}

void KovMainFrame::UpdateCommandUi() {
  for (const ToolBarButtonDef& d : m_toolBar->GetDefinitions()) {
    if (d.IsSeparator()) continue;
    QAction* a = m_toolBar->GetCommandAction(d.command);
    if (!a) continue;
    const bool enabled = IsCommandEnabled(d.command);
    if (a->isEnabled() != enabled) a->setEnabled(enabled);
    if (a->isCheckable() && a->isChecked() != IsCommandChecked(d.command)) a->setChecked(IsCommandChecked(d.command));
  }
  const bool ready = m_readinessQuery ? m_readinessQuery() : true;
  if (ready != m_runShownReady) SetRunImages(ready);
  m_toolBar->CheckButtonTip();
}

void KovMainFrame::SetRunImages(bool ready) {
  m_runShownReady = ready;
  const int image = ready ? kRunReadyImage : kRunNotReadyImage;
  if (QAction* run = m_toolBar->GetCommandAction(kRunCommand)) run->setIcon(m_toolBar->GetButtonIcon(image));
  const QImage strip = ApplyMaskColour(LoadToolbarBitmap(1034), kToolbarMaskColour);
  if (m_frameMenu) m_frameMenu->SetCommandImage(quint32(kRunCommand), StripCell(strip, 16, image));
}

QList<KovMainFrame::RecentFile> KovMainFrame::RecentFiles() const {
  return m_recentFilesQuery ? m_recentFilesQuery() : QList<RecentFile>();
}

void KovMainFrame::UpdateRecentFileMenus() {
  const QList<RecentFile> files = RecentFiles();
  FillRecentFiles(m_recentMenu, this, files);
  if (QMenu* menu = GetFrameMenu())
    for (QAction* a : menu->actions())
      if (QMenu* sub = a->menu())
        for (QAction* item : sub->actions())
          if (IsRecentFileCommand(item->data().toInt())) {
            FillRecentFiles(sub, this, files);
            break;
          }
}

void KovMainFrame::LoadBarState(QSettings& settings) {
  m_toolBar->LoadState(settings, kToolbarSection);
  m_rebar->LoadState(settings, kRebarSection);
}

void KovMainFrame::SaveBarState(QSettings& settings) const {
  m_toolBar->SaveState(settings, kToolbarSection);
  m_rebar->SaveState(settings, kRebarSection);
}

void KovMainFrame::BuildMenu(QMenu* menu, const QList<MenuTemplateItem>& items) {
  const QImage strip = ApplyMaskColour(LoadToolbarBitmap(1034), kToolbarMaskColour);
  for (const MenuTemplateItem& item : items) {
    if (item.popup) {
      QMenu* sub = menu->addMenu(item.label);
      BuildMenu(sub, item.children);
    } else if (item.command == 0) {
      menu->addSeparator();
    } else {
      QAction* a = menu->addAction(item.label);
      const int command = int(item.command);
      a->setData(command);
      const QImage image = StripCell(strip, 16, MenuImageOf(command));
      if (!image.isNull()) a->setIcon(QIcon(QPixmap::fromImage(image)));
      if (!IsRecentFileCommand(command))
        connect(a, &QAction::triggered, this, [this, command] { OnCommand(command); });
    }
  }
}

void KovMainFrame::OnCommand(int command) {
  // A greyed command does nothing, whichever way it came (a key, a button).
  if (!IsCommandEnabled(command)) return;
  switch (command) {
    case kCustomizeToolbarCommand:
      m_toolBar->Customize();
      SetRunImages(m_runShownReady);
      break;
    case kToolBarId: {
      const int band = m_rebar->IdToIndex(kToolBarId);
      m_rebar->ShowBand(band, !m_rebar->IsBandShown(band));
      break;
    }
    case kStatusBarCommand:
      statusBar()->setVisible(!statusBar()->isVisibleTo(this));
      break;
    case 272: case 273: case 274: case 275: case 276: case 277:
      m_zoomCommand = command;
      if (KovAppCore* app = GetAppCore()) app->GetSystemConfig().CameraZoom = ZoomIndexOfCommand(command);
      if (m_view) m_view->GetMainDlg()->GetCameraPanel()->GetImageWnd()->SetZoom(ZoomIndexOfCommand(command));
      emit Command(command);
      break;
    case kIntensityHistogram:
      if (m_view) m_view->GetMainDlg()->GetCameraPanel()->ToggleIntensityGraph();
      break;
    case kCameraPropertiesCommand:
      if (m_view) m_view->OnCameraProperties();
      break;
    case kResetCountsCommand:
      if (m_view) m_view->OnResetCounts();
      break;
    case kDecodeImageCommand:
      if (m_view) m_view->OnDecodeImage();
      break;
    case kDecodeOnToolUpdate:
      KovCameraView::ToggleDecodeOnToolUpdate();
      break;
    case kExit:
      close();
      break;
    default:
      emit Command(command);
      break;
  }
}
