#include "WinAppEx.h"

#include <QApplication>
#include <QBitmap>
#include <QFileInfo>
#include <QMenu>
#include <QMimeDatabase>
#include <QSettings>
#include <QStyle>

// --- Recent-file list ---------------------------------------------------------------------

CRecentFileListEx::CRecentFileListEx(int firstCommandId, const QString& section, const QString& entryFormat,
                                     int size)
    : m_firstCommandId(firstCommandId), m_section(section), m_entryFormat(entryFormat), m_size(size) {}

void CRecentFileListEx::Add(const QString& path) {
  if (path.isEmpty() || m_size <= 0) return;
  m_files.removeAll(path);
  m_files.prepend(path);
  while (m_files.size() > m_size) m_files.removeLast();
}

void CRecentFileListEx::Remove(int index) {
  if (index >= 0 && index < m_files.size()) m_files.removeAt(index);
}

void CRecentFileListEx::ReadList(QSettings& settings) {
  m_files.clear();
  settings.beginGroup(m_section);
  for (int i = 0; i < m_size; ++i) {
    const QString f = settings.value(m_entryFormat.arg(i + 1)).toString();
    if (!f.isEmpty()) m_files << f;
  }
  settings.endGroup();
}

void CRecentFileListEx::WriteList(QSettings& settings) const {
  settings.beginGroup(m_section);
  for (int i = 0; i < m_size; ++i) {
    const QString key = m_entryFormat.arg(i + 1);
    if (i < m_files.size())
      settings.setValue(key, m_files[i]);
    else
      settings.remove(key);
  }
  settings.endGroup();
}

void CRecentFileListEx::UpdateMenu(QMenu* menu) {
  if (!menu) return;
  for (QAction* a : menu->actions()) {
    const int id = a->data().toInt();
    if (id >= m_firstCommandId && id < m_firstCommandId + m_size) {
      menu->removeAction(a);
      delete a;
    }
  }
  CWinAppEx* app = GetWinAppEx();
  for (int i = 0; i < m_files.size() && !m_files[i].isEmpty(); ++i) {
    QAction* a = menu->addAction(QStringLiteral("&%1 %2").arg(i + 1).arg(m_files[i]));
    a->setData(m_firstCommandId + i);
    if (app) {
      app->AddFileIcon(m_firstCommandId + i, m_files[i]);
      const int index = app->GetMenuImageIndex(m_firstCommandId + i);
      if (index >= 0) a->setIcon(app->GetMenuImageList()[index]);
    }
  }
}

// --- Application base ----------------------------------------------------------------------

CWinAppEx::CWinAppEx() {
  m_windowsKind = OtherPlatform;
  UpdateSystemParameters();
}

CWinAppEx::~CWinAppEx() = default;

CWinAppEx* GetWinAppEx() { return qobject_cast<CWinAppEx*>(GetAppCore()); }

int CWinAppEx::DetermineWindowsKind(Platform platform, int major, int minor) {
  switch (platform) {
    case Platform9x: return (major > 4 || (major == 4 && minor > 0)) ? Win98Me : Win95;
    case PlatformNT:
      if (major < 5) return WinNT4;
      if (major == 5 && minor == 0) return Win2000;
      return WinXPPlus;
    default: return OtherPlatform;
  }
}

void CWinAppEx::UpdateSystemParameters() {
  // The interface fonts come from the running application's style; menu effects are the
  // style's own business here, so the effect flags keep their (false) values.
  if (qobject_cast<QApplication*>(QCoreApplication::instance())) {
    m_menuFont = QApplication::font("QMenu");
    m_messageFont = QApplication::font("QMessageBox");
    m_captionFont = QApplication::font("QMdiSubWindowTitleBar");
  }
  m_menuAnimation = m_menuAnimation && (!IsWin2000Plus() || m_uiEffects);
}

void CWinAppEx::AddMenuImages(const QMap<int, int>& commandToIndex, const QPixmap& strip, const QColor& maskColour) {
  if (strip.isNull()) return;
  const int first = int(m_menuImages.size());
  QPixmap masked = strip;
  masked.setMask(strip.createMaskFromColor(maskColour, Qt::MaskInColor));
  for (int x = 0; x + 16 <= masked.width(); x += 16) m_menuImages << QIcon(masked.copy(x, 0, 16, 16));
  for (auto it = commandToIndex.cbegin(); it != commandToIndex.cend(); ++it)
    if (first + it.value() < m_menuImages.size()) m_commandImages[it.key()] = first + it.value();
}

void CWinAppEx::AddFileIcon(int commandId, const QString& path) {
  // The icon is chosen by the file's name only, so a missing file still gets its type's icon.
  const QMimeType type = QMimeDatabase().mimeTypeForFile(path, QMimeDatabase::MatchExtension);
  QString iconName = type.iconName();
  QIcon icon = QIcon::fromTheme(iconName, QIcon::fromTheme(type.genericIconName()));
  if (icon.isNull() && qobject_cast<QApplication*>(QCoreApplication::instance())) {
    icon = QApplication::style()->standardIcon(QStyle::SP_FileIcon);
    iconName = QStringLiteral("file");
  }
  if (icon.isNull()) {
    RemoveMenuImage(commandId);
    return;
  }
  auto it = m_fileIconCache.find(iconName);
  if (it == m_fileIconCache.end()) {
    m_menuImages << icon;
    it = m_fileIconCache.insert(iconName, int(m_menuImages.size()) - 1);
  }
  m_commandImages[commandId] = it.value();
}

void CWinAppEx::RemoveMenuImage(int commandId) { m_commandImages.remove(commandId); }

void CWinAppEx::ApplyMenuImages(QMenu* menu, bool descend) {
  if (!menu) return;
  for (QAction* a : menu->actions()) {
    if (a->menu()) {
      if (descend) ApplyMenuImages(a->menu(), false);
      continue;
    }
    if (a->isSeparator()) continue;
    const int index = GetMenuImageIndex(a->data().toInt());
    if (index >= 0) a->setIcon(m_menuImages[index]);
  }
}

void CWinAppEx::LoadStdProfileSettings(int n) {
  m_recentFiles = std::make_unique<CRecentFileListEx>(0xE110 /* first recent-file command */,
                                                      QStringLiteral("Recent File List"), QStringLiteral("File%1"), n);
  QSettings settings(QStringLiteral("Orlun"), QStringLiteral("Zentrova"));
  m_recentFiles->ReadList(settings);
}

void CWinAppEx::SaveStdProfileSettings() {
  if (!m_recentFiles) return;
  QSettings settings(QStringLiteral("Orlun"), QStringLiteral("Zentrova"));
  m_recentFiles->WriteList(settings);
}
