#pragma once
// What the user interface remembers between runs, kept in ZVSystem.cfg beside the
// program: the last job, the snapshot folder, the last operators, window placements,
// zoom factors of image dialogs, display options and the data-file font. Read once at
// start-up and written anew at exit (without comments or unknown keys). A file that is
// there but cannot be read (not 8-bit text, a folder, a read error) is never replaced:
// it still holds the operators, the last job and the window places.
//
// The core keeps window placements as rectangles and the font as its stored record;
// the user interface converts the record to a QFont (the data-font dialog and the data
// pane, which keep its height in points).
#include <QRect>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

class CIniFile;

// One remembered window: id 1 for the main frame, the dialog template id for a dialog.
struct CWindowPlacement {
  int windowId = 0;
  int x = 0;   // top-left of the restored window rectangle, screen coordinates
  int y = 0;
  int cx = 0;  // width and height
  int cy = 0;
  int tag = 0;  // caller-given number that must match on restore
  // The window was maximised over that rectangle (written as a seventh number, 1, only
  // then, so the entry of a window that is not maximised reads as before).
  bool maximized = false;
  QRect Rect() const { return QRect(x, y, cx, cy); }
};

struct CDialogZoom {
  int dialogId = 0;
  double zoom = 1.0;
};

// The data-file font as the file stores it (a logical-font record).
struct CFontRecord {
  int height = 0;  // "Font.PointSize": character height; negative is the em height in pixels
  unsigned weight = 0;
  unsigned char italic = 0;
  unsigned char underline = 0;
  unsigned char strikeOut = 0;
  unsigned char charSet = 0;
  QString faceName = QStringLiteral("Arial");
  bool operator==(const CFontRecord& o) const = default;
};

class CSystemConfig {
 public:
  static constexpr int kMaxOperators = 10;
  static constexpr int kMainFrameId = 1;

  CSystemConfig();

  // The file's path; the default snapshot folder is "Images" in the same folder.
  void SetPath(const QString& path);
  const QString& Path() const { return m_path; }
  QString DefaultImageFolder() const;

  // Reads a loaded file. Placements and zooms are read only with saveLoadWindowPos
  // ([UI] SaveLoadWindowPos of the settings file). A file that exists but failed to load
  // is reported (debug output and application log) and marks this object unreadable.
  void Load(CIniFile& ini, bool saveLoadWindowPos);
  // Writes the file anew. 0 on success; 1 when it could not be written (the previous
  // file is then kept) or must not be: it could not be read at start-up, or it exists now
  // but cannot be read. Each refusal is written to the debug output with its reason,
  // which also goes to why when given. A text the file's code page (1252) cannot hold
  // never keeps the rest from being saved: it is left out and goes to notKept as
  // "<what> \"<text>\"" (what: "Last job", "Image folder", "Operator", "Data-file font").
  // A path and the font's face name keep the value read at start-up; an operator is left
  // out of the list.
  int Save(QString* why = nullptr, QStringList* notKept = nullptr) const;
  // Why the file read at start-up could not be read; empty when it could (or was absent).
  const QString& UnreadableReason() const { return m_unreadable; }

  // Stores the restored rectangle of a window under its id (appending a new entry), and
  // whether the window is maximised over it.
  void SaveWindowPlacement(int windowId, const QRect& restoredRect, int tag, bool maximized = false);
  // With an entry of that id and tag: the stored top-left (and, withSize, the stored
  // size) into rect, whether the window was maximised into maximized (when given), true.
  // Otherwise rect and maximized are unchanged and false.
  bool RestoreWindowPlacement(int windowId, bool withSize, QRect& rect, int tag, bool* maximized = nullptr) const;
  const CWindowPlacement* FindWindowPlacement(int windowId) const;

  void SaveDialogZoom(int dialogId, double zoom);
  // The stored zoom of an image dialog; false when none is stored.
  bool RestoreDialogZoom(int dialogId, double& zoom) const;

  QString LastJob;
  QString SaveImageDir;
  QStringList Operators;
  std::vector<std::unique_ptr<CWindowPlacement>> WindowPlacements;
  std::vector<std::unique_ptr<CDialogZoom>> DialogZooms;
  bool IntensitiesPercent = false;
  int IntensitiesNumClip = 0;
  bool IntensitiesShown = true;
  bool ShowDisabledDiverters = true;
  bool ShowDisabledPrinters = true;
  int CameraZoom = 1;  // 0..5
  int ToolbarVersion = 0;
  unsigned CtrlrDisplay = 0;
  CFontRecord DataFileFont;

 private:
  QString m_path;
  QString m_unreadable;
  QString m_loadedLastJob;  // as read at start-up
  QString m_loadedImageDir;
  QString m_loadedFaceName = QStringLiteral("Arial");
};
