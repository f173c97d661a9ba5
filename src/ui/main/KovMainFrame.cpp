#include "KovMainFrame.h"

#include <QActionGroup>
#include <QApplication>
#include <QFile>
#include <QMenu>
#include <QPointer>
#include <QSettings>
#include <QStatusBar>

#include "KovCameraView.h"
#include "MainToolBar.h"
#include "core/AppCore.h"
#include "core/Utilities.h"
#include "ui/framework/MenuBar.h"
#include "ui/framework/OwnerDrawnMenu.h"
#include "ui/framework/SizableReBar.h"
#include "ui/framework/ToolbarResources.h"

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
constexpr int kRemoveCamera = 138, kCameraProperties = 155;
constexpr int kStatusBarCommand = 0xE801;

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
}  // namespace

bool KovMainFrame::SkipsToolbarLoad(const QString& commandLine) {
  return commandLine.contains(QLatin1String("-NoLoadToolbars"), Qt::CaseInsensitive);
}

KovMainFrame::KovMainFrame(const QString& commandLine) {
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowTitle(tr("Untitled - Zentrova"));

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
  m_recentMenu = new QMenu(this);
  const QList<MenuTemplateItem> recent = LoadTemplate(1031);
  if (!recent.isEmpty()) BuildMenu(m_recentMenu, recent.first().children);
  m_toolBar->SetDropDownMenu(CMainToolBar::kFileOpen, m_recentMenu);
  connect(m_toolBar, &CToolBarEx::CommandTriggered, this, &KovMainFrame::OnCommand);

  m_view = new KovCameraView(this);
  setCentralWidget(m_view);
  statusBar()->showMessage(tr("Ready"));
  // The program's status texts (from any thread) show in the first pane of the status bar.
  QPointer<QStatusBar> status = statusBar();
  SetStatusTextSink([status](const QString& text) {
    QMetaObject::invokeMethod(qApp, [status, text] {
      if (!status) return;
      if (text.isEmpty())
        status->clearMessage();
      else
        status->showMessage(text);
    });
  });
  resize(1024, 768);

  KovAppCore* app = GetAppCore();
  if (!SkipsToolbarLoad(commandLine) && app && app->GetSystemConfig().ToolbarVersion == 2) {
    QSettings settings(QStringLiteral("Orlun"), QStringLiteral("Zentrova"));
    LoadBarState(settings);
  }
}

KovMainFrame::~KovMainFrame() {
  QSettings settings(QStringLiteral("Orlun"), QStringLiteral("Zentrova"));
  SaveBarState(settings);
  SetStatusTextSink({});
  // The frame menu goes before the bars; its items leave the menu bar as they go.
}

QMenu* KovMainFrame::GetFrameMenu() const { return m_frameMenu ? m_frameMenu->GetMenu() : nullptr; }

void KovMainFrame::LoadFrameMenu() {
  m_frameMenu = std::make_unique<BCMenu>();
  if (!m_frameMenu->LoadMenu(128)) return;
  // The images of the main strip, 16 x 16 on magenta.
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
    } else if (command == kToolBarId || command == kStatusBarCommand) {
      a->setCheckable(true);
    }
    connect(a, &QAction::triggered, this, [this, command] { OnCommand(command); });
  }
  // The command update of each popup runs as it opens.
  QList<QMenu*> popups{GetFrameMenu()};
  for (int k = 0; k < popups.size(); ++k)
    for (QAction* a : popups[k]->actions())
      if (QMenu* sub = a->menu()) {
        popups << sub;
        connect(sub, &QMenu::aboutToShow, this, [this, sub] { UpdateMenuItems(sub); });
      }
}

void KovMainFrame::UpdateMenuItems(QMenu* popup) {
  const bool cameraSelected = m_view && m_view->GetSelectedCameraIndex() >= 0;
  for (QAction* a : popup->actions()) {
    const int command = a->data().toInt();
    if (command == kRemoveCamera || command == kCameraProperties) {
      a->setEnabled(cameraSelected);
    } else if (command >= kZoomFirst && command <= kZoomLast) {
      a->setChecked(command == m_zoomCommand);
    } else if (command == kToolBarId) {
      a->setChecked(m_rebar->IsBandShown(m_rebar->IdToIndex(kToolBarId)));
    } else if (command == kStatusBarCommand) {
      a->setChecked(statusBar()->isVisibleTo(this));
    }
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
      connect(a, &QAction::triggered, this, [this, command] { OnCommand(command); });
    }
  }
}

void KovMainFrame::OnCommand(int command) {
  switch (command) {
    case kCustomizeToolbarCommand:
      m_toolBar->Customize();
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
      emit Command(command);
      break;
    case 57665:  // exit
      close();
      break;
    default:
      emit Command(command);
      break;
  }
}
