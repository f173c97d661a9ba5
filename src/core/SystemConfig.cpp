#include "SystemConfig.h"

#include <QDir>
#include <QFileInfo>

#include "AppCore.h"
#include "DebugOutput.h"
#include "IniFile.h"
#include "TextUtil.h"

namespace {
const QString kSystem = QStringLiteral("System");
const QString kUI = QStringLiteral("UI");
const QString kZooms = QStringLiteral("DlgImageSaves");
const QString kFont = QStringLiteral("DataFileFont");
QString L(const char* s) { return QString::fromLatin1(s); }

// The largest extent a window can have (Qt's limit on widget sizes). Stored coordinates
// and sizes beyond it come from a damaged file; they would overflow the rectangle
// arithmetic when the window is placed.
constexpr int kMaxWindowExtent = 16777215;

bool IsPlausiblePlacement(const CWindowPlacement& p) {
  auto coordinate = [](int v) { return v >= -kMaxWindowExtent && v <= kMaxWindowExtent; };
  auto extent = [](int v) { return v >= 0 && v <= kMaxWindowExtent; };
  return coordinate(p.x) && coordinate(p.y) && extent(p.cx) && extent(p.cy);
}

// The snapshot folder of a file written on Windows with the default value.
bool IsWindowsDefaultImageFolder(const QString& folder) {
  QString f = folder.trimmed();
  while (f.endsWith(u'\\') || f.endsWith(u'/')) f.chop(1);
  return f.compare(QLatin1String("C:\\Images"), Qt::CaseInsensitive) == 0 ||
         f.compare(QLatin1String("C:/Images"), Qt::CaseInsensitive) == 0;
}
}  // namespace

CSystemConfig::CSystemConfig() = default;

void CSystemConfig::SetPath(const QString& path) {
  m_path = path;
  if (SaveImageDir.isEmpty()) SaveImageDir = DefaultImageFolder();
}

QString CSystemConfig::DefaultImageFolder() const {
  return QFileInfo(m_path).absoluteDir().filePath(QStringLiteral("Images"));
}

void CSystemConfig::Load(CIniFile& ini, bool saveLoadWindowPos) {
  m_unreadable.clear();
  if (ini.GetErrorFlag() && QFileInfo::exists(ini.GetPath())) {
    m_unreadable = ini.GetErrorText();
    const QString line = QStringLiteral("User-interface state file \"%1\" %2; it is not replaced at exit.")
                             .arg(ini.GetPath(), m_unreadable);
    ZvDebug::Output(line + u'\n');
    if (KovAppCore* app = GetAppCore()) app->LogTyped(LOG_WARNING, line);
  }
  ini.GetString(kSystem, L("LastJob"), LastJob);
  SaveImageDir = DefaultImageFolder();
  ini.GetString(kSystem, L("SaveImageDir"), SaveImageDir);
  m_loadedLastJob = LastJob;
  m_loadedImageDir = SaveImageDir;
  if (IsWindowsDefaultImageFolder(SaveImageDir)) SaveImageDir = DefaultImageFolder();

  Operators.clear();
  for (int n = 0; n < kMaxOperators; ++n) {
    QString name;
    if (ini.GetString(kSystem, QStringLiteral("Operator%1").arg(n), name) != 0) break;
    Operators.append(name);
  }

  WindowPlacements.clear();
  DialogZooms.clear();
  if (saveLoadWindowPos) {
    for (int n = 0;; ++n) {
      const QString key = QStringLiteral("WinSave%1").arg(n);
      CIniKeyTokens t(ini, kUI, key, u',');
      if (t.IsMissing()) break;
      // A value with fewer than six numbers still makes an entry; missing numbers are 0.
      auto p = std::make_unique<CWindowPlacement>();
      p->windowId = t.NextInt();
      t.GetNextInt(p->x);
      t.GetNextInt(p->y);
      t.GetNextInt(p->cx);
      t.GetNextInt(p->cy);
      t.GetNextInt(p->tag);
      int state = 0;
      p->maximized = t.GetNextInt(state) && state == 1;
      if (!IsPlausiblePlacement(*p)) {
        // The window then opens at its default place.
        ZvDebug::Output(QStringLiteral("%1: window placement %2 out of range; ignored.\n").arg(m_path, key));
        continue;
      }
      WindowPlacements.push_back(std::move(p));
    }
    for (int n = 0;; ++n) {
      // The list ends at the first entry without a dialog id. An entry whose id or zoom
      // does not read (not a number, or beyond a double's range) is left out, and the
      // entries after it are still read, as with the placements above.
      int id = 0;
      double zoom = 1.0;
      const int idRead = ini.GetInt(kZooms, QStringLiteral("Save%1.idd").arg(n), id);
      if (idRead == ZV_INI_MISSING || idRead == ZV_INI_EMPTY) break;
      if (idRead != ZV_INI_OK || ini.GetDouble(kZooms, QStringLiteral("Save%1.Zoom").arg(n), zoom) != ZV_INI_OK) {
        ZvDebug::Output(QStringLiteral("%1: dialog zoom Save%2 does not read; ignored.\n").arg(m_path).arg(n));
        continue;
      }
      DialogZooms.push_back(std::make_unique<CDialogZoom>(CDialogZoom{id, zoom}));
    }
  }

  ini.GetUnsigned(kUI, L("CtrlrDisplay"), CtrlrDisplay);
  ini.GetBool(kUI, L("Intensities.Percent"), IntensitiesPercent);
  ini.GetInt(kUI, L("Intensities.NumClip"), IntensitiesNumClip);
  ini.GetBool(kUI, L("Intensities.Shown"), IntensitiesShown);
  ini.GetBool(kUI, L("System.ShowDisabledDiverters"), ShowDisabledDiverters);
  ini.GetBool(kUI, L("System.ShowDisabledPrinters"), ShowDisabledPrinters);
  ini.GetEnum(kUI, L("Camera.Zoom"), 6, CameraZoom);
  ini.GetInt(kUI, L("ToolbarVersion"), ToolbarVersion);

  DataFileFont = CFontRecord();
  QString face;
  if (ini.GetString(kFont, L("Font.FaceName"), face) == 0 && !face.isEmpty()) DataFileFont.faceName = face;
  m_loadedFaceName = DataFileFont.faceName;
  // The height is written signed (a negative height is the usual form); a file written
  // as unsigned holds 4294967284 for -12, which reads back as the same bits.
  QString height;
  if (ini.GetString(kFont, L("Font.PointSize"), height) == 0) {
    bool ok = false;
    const qlonglong v = height.trimmed().toLongLong(&ok);
    if (ok && v >= -2147483648LL && v <= 4294967295LL) DataFileFont.height = int(qint32(quint32(v)));
  }
  ini.GetUnsigned(kFont, L("Font.Weight"), DataFileFont.weight);
  char c = 0;
  if (ini.GetChar(kFont, L("Font.Italic"), c) == 0) DataFileFont.italic = (unsigned char)c;
  if (ini.GetChar(kFont, L("Font.Underline"), c) == 0) DataFileFont.underline = (unsigned char)c;
  if (ini.GetChar(kFont, L("Font.StrikeOut"), c) == 0) DataFileFont.strikeOut = (unsigned char)c;
  if (ini.GetChar(kFont, L("Font.CharSet"), c) == 0) DataFileFont.charSet = (unsigned char)c;
}

int CSystemConfig::Save(QString* why, QStringList* notKept) const {
  QString refused = m_unreadable;
  if (refused.isEmpty() && QFileInfo::exists(m_path)) {
    // Changed while the program ran into something that cannot be read: left as it is.
    CIniFile current(m_path);
    if (current.Load() != 0) refused = current.GetErrorText();
  }
  if (!refused.isEmpty()) {
    ZvDebug::Output(QStringLiteral("User-interface state file \"%1\" could not be read (%2); not saved.\n")
                        .arg(m_path, refused));
    if (why) *why = QStringLiteral("could not be read (%1)").arg(refused);
    return 1;
  }
  CIniFile ini(m_path);
  // A text the file's code page cannot hold is never written as "?" and never keeps the
  // file from being saved: it is left out and named in notKept. A path and the font's
  // face name keep the value read at start-up (the next start opens the job it knew);
  // an operator is dropped from the list, the others keep their order.
  const auto leftOut = [&](const QString& what, const QString& key, const QString& value) {
    ZvDebug::Output(QStringLiteral("User-interface state file \"%1\": %2 %3; it is left out.\n")
                        .arg(m_path, key, FileTextRefusal(value)));
    if (notKept) *notKept << QStringLiteral("%1 \"%2\"").arg(what, value);
  };
  const auto setText = [&](const QString& section, const QString& what, const QString& key, const QString& value,
                           const QString& loaded) {
    if (IsFileText(value)) {
      ini.SetString(section, key, value);
      return;
    }
    leftOut(what, key, value);
    ini.SetString(section, key, loaded);
  };
  setText(kSystem, L("Last job"), L("LastJob"), LastJob, m_loadedLastJob);
  setText(kSystem, L("Image folder"), L("SaveImageDir"), SaveImageDir, m_loadedImageDir);
  int written = 0;
  for (int n = 0; n < Operators.size() && n < kMaxOperators; ++n) {
    const QString key = QStringLiteral("Operator%1").arg(written);
    if (!IsFileText(Operators[n])) {
      leftOut(L("Operator"), key, Operators[n]);
      continue;
    }
    ini.SetString(kSystem, key, Operators[n]);
    ++written;
  }
  for (size_t n = 0; n < WindowPlacements.size(); ++n) {
    const CWindowPlacement& p = *WindowPlacements[n];
    ini.SetString(kUI, QStringLiteral("WinSave%1").arg(n),
                  QStringLiteral("%1,%2,%3,%4,%5,%6").arg(p.windowId).arg(p.x).arg(p.y).arg(p.cx).arg(p.cy).arg(p.tag) +
                      (p.maximized ? QStringLiteral(",1") : QString()));
  }
  for (size_t n = 0; n < DialogZooms.size(); ++n) {
    ini.SetInt(kZooms, QStringLiteral("Save%1.idd").arg(n), DialogZooms[n]->dialogId);
    ini.SetDouble(kZooms, QStringLiteral("Save%1.Zoom").arg(n), DialogZooms[n]->zoom);
  }
  ini.SetUnsigned(kUI, L("CtrlrDisplay"), CtrlrDisplay);
  ini.SetBool(kUI, L("Intensities.Percent"), IntensitiesPercent);
  ini.SetInt(kUI, L("Intensities.NumClip"), IntensitiesNumClip);
  ini.SetBool(kUI, L("Intensities.Shown"), IntensitiesShown);
  ini.SetBool(kUI, L("System.ShowDisabledDiverters"), ShowDisabledDiverters);
  ini.SetBool(kUI, L("System.ShowDisabledPrinters"), ShowDisabledPrinters);
  ini.SetInt(kUI, L("Camera.Zoom"), CameraZoom);
  ini.SetString(kUI, L("ToolbarVersion"), L("2"));
  setText(kFont, L("Data-file font"), L("Font.FaceName"), DataFileFont.faceName, m_loadedFaceName);
  ini.SetInt(kFont, L("Font.PointSize"), DataFileFont.height);
  ini.SetString(kFont, L("Font.Weight"), QString::number(DataFileFont.weight));
  ini.SetInt(kFont, L("Font.Italic"), DataFileFont.italic);
  ini.SetInt(kFont, L("Font.Underline"), DataFileFont.underline);
  ini.SetInt(kFont, L("Font.StrikeOut"), DataFileFont.strikeOut);
  ini.SetInt(kFont, L("Font.CharSet"), DataFileFont.charSet);
  if (ini.Save() != 0 || ini.GetErrorFlag()) {
    ZvDebug::Output(QStringLiteral("User-interface state file \"%1\" %2; not saved.\n").arg(m_path, ini.GetErrorText()));
    if (why) *why = ini.GetErrorText();
    return 1;
  }
  return 0;
}

void CSystemConfig::SaveWindowPlacement(int windowId, const QRect& rect, int tag, bool maximized) {
  CWindowPlacement* p = const_cast<CWindowPlacement*>(FindWindowPlacement(windowId));
  if (!p) {
    WindowPlacements.push_back(std::make_unique<CWindowPlacement>());
    p = WindowPlacements.back().get();
    p->windowId = windowId;
  }
  p->tag = tag;
  p->x = rect.x();
  p->y = rect.y();
  p->cx = rect.width();
  p->cy = rect.height();
  p->maximized = maximized;
}

bool CSystemConfig::RestoreWindowPlacement(int windowId, bool withSize, QRect& rect, int tag,
                                           bool* maximized) const {
  const CWindowPlacement* p = FindWindowPlacement(windowId);
  if (!p || p->tag != tag) return false;
  if (maximized) *maximized = p->maximized;
  if (withSize)
    rect = p->Rect();
  else
    rect.moveTopLeft(QPoint(p->x, p->y));
  return true;
}

const CWindowPlacement* CSystemConfig::FindWindowPlacement(int windowId) const {
  for (const auto& p : WindowPlacements)
    if (p->windowId == windowId) return p.get();
  return nullptr;
}

void CSystemConfig::SaveDialogZoom(int dialogId, double zoom) {
  for (auto& z : DialogZooms)
    if (z->dialogId == dialogId) {
      z->zoom = zoom;
      return;
    }
  DialogZooms.push_back(std::make_unique<CDialogZoom>(CDialogZoom{dialogId, zoom}));
}

bool CSystemConfig::RestoreDialogZoom(int dialogId, double& zoom) const {
  for (const auto& z : DialogZooms)
    if (z->dialogId == dialogId) {
      zoom = z->zoom;
      return true;
    }
  return false;
}
