#pragma once
// The program's extension of the application class: the kind of system the program runs
// on, the system's menu and interface settings, the images shown beside menu commands
// and the recent-file list whose menu items carry the icon of each file's type.
#include <QFont>
#include <QHash>
#include <QIcon>
#include <QList>
#include <QMap>
#include <QPixmap>
#include <QString>
#include <QStringList>
#include <memory>

#include "core/AppCore.h"

class QMenu;
class QSettings;

// The recent-file list: most recent first, at most its size, kept in the per-user
// profile under "Recent File List" as "File1", "File2", ...
class CRecentFileListEx {
 public:
  CRecentFileListEx(int firstCommandId, const QString& section, const QString& entryFormat, int size);
  int GetSize() const { return m_size; }
  // Entry i, empty when not used.
  QString operator[](int i) const { return i < m_files.size() ? m_files[i] : QString(); }
  int GetFirstCommandId() const { return m_firstCommandId; }
  // Puts the path at the front (moving it when listed already, same file named twice is
  // one entry).
  void Add(const QString& path);
  void Remove(int index);
  void ReadList(QSettings& settings);
  void WriteList(QSettings& settings) const;
  // Rebuilds the list's items at the end of the menu, each with the icon of its file.
  void UpdateMenu(QMenu* menu);

 private:
  int m_firstCommandId;
  QString m_section;
  QString m_entryFormat;
  int m_size;
  QStringList m_files;
};

class CWinAppEx : public KovAppCore {
  Q_OBJECT
 public:
  // Kinds of system (the program's own numbering; every system here is "another platform").
  enum WindowsKind { Win95 = 0, Win98Me = 1, WinNT4 = 2, Win2000 = 3, WinXPPlus = 4, OtherPlatform = 5 };
  enum Platform { Platform9x, PlatformNT, PlatformOther };

  CWinAppEx();
  ~CWinAppEx() override;

  static int DetermineWindowsKind(Platform platform, int major, int minor);
  int GetWindowsKind() const { return m_windowsKind; }

  // Re-reads the interface settings (fonts of menus and messages, menu effects).
  void UpdateSystemParameters();
  bool IsWin98MeOr2000Plus() const { return m_windowsKind == Win98Me || m_windowsKind == Win2000 || m_windowsKind == WinXPPlus; }
  bool IsWin2000Plus() const { return m_windowsKind == Win2000 || m_windowsKind == WinXPPlus; }
  bool IsWinXPPlus() const { return m_windowsKind == WinXPPlus; }
  bool IsMenuAnimation() const { return m_menuAnimation; }
  bool IsKeyboardCues() const { return m_keyboardCues; }
  bool IsMenuFade() const { return m_menuFade; }
  bool IsFlatMenu() const { return m_flatMenu; }
  QFont GetMenuFont() const { return m_menuFont; }
  QFont GetMessageFont() const { return m_messageFont; }

  // Menu images: Qt draws icons in menus on every platform, so they are always enabled.
  bool GetMenuImagesEnabled() const { return true; }
  // Cuts the strip into 16 x 16 images (maskColour transparent) and gives each command of
  // the map (command id -> index in the strip) its image.
  void AddMenuImages(const QMap<int, int>& commandToIndex, const QPixmap& strip, const QColor& maskColour);
  // The icon of the file's type (the file need not exist); one image per type.
  void AddFileIcon(int commandId, const QString& path);
  void RemoveMenuImage(int commandId);
  // Puts the images on the menu's actions (whose data is the command id); with descend,
  // also on the actions of its sub-menus one level deep.
  void ApplyMenuImages(QMenu* menu, bool descend);
  const QList<QIcon>& GetMenuImageList() const { return m_menuImages; }
  int GetMenuImageIndex(int commandId) const { return m_commandImages.value(commandId, -1); }

  // Creates the recent-file list with n entries and reads it from the profile.
  void LoadStdProfileSettings(int n);
  CRecentFileListEx* GetRecentFileList() const { return m_recentFiles.get(); }
  // Writes the recent-file list back to the profile.
  void SaveStdProfileSettings();

 private:
  int m_windowsKind = OtherPlatform;
  bool m_menuAnimation = false, m_keyboardCues = false, m_menuFade = false, m_uiEffects = false, m_flatMenu = false;
  QFont m_menuFont, m_messageFont, m_captionFont;
  QList<QIcon> m_menuImages;
  QHash<int, int> m_commandImages;
  QHash<QString, int> m_fileIconCache;
  std::unique_ptr<CRecentFileListEx> m_recentFiles;
};

CWinAppEx* GetWinAppEx();
