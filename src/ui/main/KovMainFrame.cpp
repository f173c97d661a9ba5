#include "KovMainFrame.h"

#include <QFile>
#include <QMenu>
#include <QSettings>
#include <QStatusBar>

#include "KovCameraView.h"
#include "MainToolBar.h"
#include "core/AppCore.h"
#include "ui/framework/MenuBar.h"
#include "ui/framework/OwnerDrawnMenu.h"
#include "ui/framework/SizableReBar.h"
#include "ui/framework/ToolbarResources.h"

namespace {
const QString kToolbarSection = QStringLiteral("ToolbarState5");
const QString kRebarSection = QStringLiteral("RebarState5");

// Menu images: command to image index of the main strip.
int MenuImageOf(int command) {
  static const QHash<int, int> images{{57600, 0}, {57601, 1}, {57603, 2}, {57664, 3}, {129, 4},  {138, 5},
                                      {139, 6},   {155, 7},   {272, 9},   {273, 9},   {274, 10}, {275, 11},
                                      {276, 11},  {277, 11},  {188, 12},  {189, 13},  {190, 14}};
  return images.value(command, -1);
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

  m_frameMenu = new QMenu(this);
  BuildMenu(m_frameMenu, LoadTemplate(128));
  m_menuBar = new CMenuBar;
  m_rebar->AddBar(m_menuBar, kMenuBarId, RBBS_FIXEDBMP, QString(), true, true);
  m_menuBar->SetMenu(m_frameMenu);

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
    case 0xE801:  // status bar
      statusBar()->setVisible(!statusBar()->isVisible());
      break;
    case 57665:  // exit
      close();
      break;
    default:
      emit Command(command);
      break;
  }
}
