#pragma once
// A rebar holding a menu bar band and the main toolbar band, as the main frame builds them.
#include <QMenu>
#include <QTemporaryDir>
#include <QSettings>
#include <memory>

#include "ui/framework/MenuBar.h"
#include "ui/framework/SizableReBar.h"
#include "ui/main/MainToolBar.h"

struct BarsFixture {
  static constexpr int kMenuBarId = 0xE81A;
  static constexpr int kToolBarId = 0xE800;
  std::unique_ptr<CSizableReBar> rebar{new CSizableReBar};
  QMenu frameMenu;
  CMenuBar* menuBar = new CMenuBar;
  CMainToolBar* toolBar = new CMainToolBar;

  explicit BarsFixture(int width = 900) {
    for (const char* title : {"&File", "&Camera", "&Run", "&View", "&Help"}) frameMenu.addMenu(QString::fromLatin1(title))->addAction(QStringLiteral("Item"));
    rebar->AddBar(menuBar, kMenuBarId, RBBS_FIXEDBMP, QString(), true, true);
    menuBar->SetMenu(&frameMenu);
    toolBar->SetAdjustable(true);
    rebar->AddBar(toolBar, kToolBarId, RBBS_BREAK | RBBS_FIXEDBMP, QStringLiteral("&Toolbar"), false, true);
    toolBar->Init();
    rebar->resize(width, rebar->sizeHint().height());
    rebar->show();
  }
  // Commands of the toolbar's current buttons, 0 for a separator.
  QList<int> Commands() const {
    QList<int> out;
    for (int index : toolBar->GetCurrentButtons())
      out << (index < 0 ? 0 : toolBar->GetDefinitions()[index].command);
    return out;
  }
};

// A QSettings on an INI file of its own.
struct TempSettings {
  QTemporaryDir dir;
  std::unique_ptr<QSettings> settings{new QSettings(dir.filePath(QStringLiteral("profile.ini")), QSettings::IniFormat)};
};
