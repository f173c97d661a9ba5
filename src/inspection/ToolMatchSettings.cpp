#include "ToolMatchSettings.h"

#include <QCoreApplication>
#include <algorithm>

#include "core/CameraToolDefaults.h"
#include "core/MessageBoxService.h"
#include "core/PostedMsg.h"
#include "core/StringTable.h"
#include "core/TextUtil.h"

namespace {

std::vector<CToolMatchSettings*>& ToolList() {
  static std::vector<CToolMatchSettings*> list;
  return list;
}

IToolErrorRegistryHook* g_registryHook = nullptr;

constexpr int IDS_TOOL_NONE = 40105;
constexpr int IDS_TOOL_REFERENCE_DELETED = 40109;
constexpr int IDS_NONE_AVAILABLE = 36005;

}  // namespace

void SetToolErrorRegistryHook(IToolErrorRegistryHook* hook) { g_registryHook = hook; }
IToolErrorRegistryHook* GetToolErrorRegistryHook() { return g_registryHook; }

// ---------------------------------------------------------------------------------------
// Sequence checker

bool CSequenceChecker::Check(int n, bool& multiFeed, QString& message) {
  multiFeed = false;
  message.clear();
  if (n == 0) {
    SkipEmptySlot();
    return true;
  }
  const int adder = m_owner ? m_owner->sequentialAdder : 0;
  const bool allowEmpty = m_owner && m_owner->allowEmptySlots != 0;
  bool pass = false;
  if (firstRead) {
    firstRead = false;
    pass = true;
  } else if (n == expected) {
    pass = true;
  } else if (allowEmpty && n == alternative) {
    pass = true;
  } else if (m_owner && m_owner->divertMultiFeeds != 0) {
    int low = expected;
    int high = expected + (m_owner->maxMultiFeeds - 1) * adder;
    if (high < low) std::swap(low, high);
    if (n >= low && n <= high) {
      multiFeed = true;
      FormatString(message, "Multi-Feed: %d is within %d to %d", n, low, high);
    } else {
      FormatString(message, "Expected %d to %d, got %d", low, high, n);
    }
  } else if (allowEmpty && alternative != 0) {
    FormatString(message, "Expected %d or %d, got %d", expected, alternative, n);
  } else {
    FormatString(message, "Expected %d, got %d", expected, n);
  }
  expected = n + adder;
  alternative = 0;
  return pass;
}

void CSequenceChecker::SkipEmptySlot() {
  if (firstRead) return;
  const int adder = m_owner ? m_owner->sequentialAdder : 0;
  if (m_owner && m_owner->allowEmptySlots != 0 && alternative == 0) alternative = expected;
  expected += adder;
}

// ---------------------------------------------------------------------------------------
// Match settings

CToolMatchSettings::CToolMatchSettings() = default;

CToolMatchSettings::CToolMatchSettings(const CToolCommonDefaults& defaults) {
  mask = defaults.Mask;
  forceSequential = defaults.ForceSequential;
  sequentialAdder = defaults.SequentialAdder;
  allowEmptySlots = defaults.AllowEmptySlots;
  divertMultiFeeds = defaults.DivertMultiFeeds;
  maxMultiFeeds = defaults.MaxMultiFeeds;
  misreadStopCount = defaults.MisreadStopCount;
  mismatchStops = defaults.MismatchStops;
  misreadsPass = defaults.MisreadsPass;
  Register();
}

CToolMatchSettings::CToolMatchSettings(CLoadedToolTag) {
  maxMultiFeeds = 3;
  mismatchStops = 1;
  Register();
}

CToolMatchSettings::~CToolMatchSettings() {
  if (m_registered) {
    auto& list = ToolList();
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
  }
}

void CToolMatchSettings::Register() {
  sequenceChecker = std::make_unique<CSequenceChecker>(this);
  ToolList().push_back(this);
  m_registered = true;
}

const std::vector<CToolMatchSettings*>& CToolMatchSettings::AllTools() { return ToolList(); }

void CToolMatchSettings::PostReadToMatchPage(const QString& text) const {
  QObject* page = matchPage.data();
  if (!page) return;
  auto* msg = new CTextMsg(WM_APP_BASE);
  msg->text = text;
  // Qt owns the record from here and deletes it after the page has handled it.
  QCoreApplication::postEvent(page, msg);
}

void CToolMatchSettings::Assign(const CToolMatchSettings& o) {
  name = o.name;
  matchToolName = o.matchToolName;
  mask = o.mask;
  ruleIndex = o.ruleIndex;
  ruleValue = o.ruleValue;
  forceSequential = o.forceSequential;
  sequentialAdder = o.sequentialAdder;
  allowEmptySlots = o.allowEmptySlots;
  divertMultiFeeds = o.divertMultiFeeds;
  maxMultiFeeds = o.maxMultiFeeds;
  misreadStopCount = o.misreadStopCount;
  mismatchStops = o.mismatchStops;
  misreadsPass = o.misreadsPass;
}

bool CToolMatchSettings::operator!=(const CToolMatchSettings& o) const {
  return name != o.name || matchToolName != o.matchToolName || mask != o.mask || ruleIndex != o.ruleIndex ||
         ruleValue != o.ruleValue || forceSequential != o.forceSequential || sequentialAdder != o.sequentialAdder ||
         allowEmptySlots != o.allowEmptySlots || divertMultiFeeds != o.divertMultiFeeds ||
         maxMultiFeeds != o.maxMultiFeeds || misreadStopCount != o.misreadStopCount ||
         mismatchStops != o.mismatchStops || misreadsPass != o.misreadsPass;
}

bool CToolMatchSettings::IsNameUsedByOther(const QString& text) const {
  for (const CToolMatchSettings* t : ToolList())
    if (t != this && t->name == text) return true;
  return false;
}

int CToolMatchSettings::FillToolNameCombo(IToolNameCombo& combo, const CToolMatchSettings* leaveOut, bool noneEntry,
                                          const QString& select) {
  combo.ResetContent();
  QString text;
  if (noneEntry) {
    LoadResString(text, IDS_TOOL_NONE);
    combo.AddString(text);
  }
  int count = 0;
  for (const CToolMatchSettings* t : ToolList()) {
    if (t == leaveOut) continue;
    combo.AddString(t->name);
    ++count;
  }
  combo.SetCurSel(0);
  if (count > 0) {
    const int found = combo.FindString(select);
    if (found >= 0) combo.SetCurSel(found);
  } else {
    combo.ResetContent();
    LoadResString(text, IDS_NONE_AVAILABLE);
    combo.AddString(text);
    combo.SetCurSel(0);
    combo.EnableWindow(false);
  }
  return count;
}

bool CToolMatchSettings::ListReferencingTools(QString& out) const {
  out.clear();
  for (const CToolMatchSettings* t : ToolList()) {
    if (t->matchToolName == name) out += QLatin1Char('"') + t->name + QLatin1String("\",");
  }
  while (out.endsWith(QLatin1Char(','))) out.chop(1);
  return !out.isEmpty();
}

void CToolMatchSettings::ClearReferencesToThis() {
  const std::vector<CToolMatchSettings*> tools = g_registryHook ? g_registryHook->ListTools() : ToolList();
  for (CToolMatchSettings* t : tools) {
    if (t == nullptr || t->matchToolName != name) continue;
    QString text;
    FormatResString(text, IDS_TOOL_REFERENCE_DELETED, t->name, name, t->name);
    ZvMessageBox(text, QString(), ZV_MB_OK | ZV_MB_ICONWARNING);
    t->matchToolName.clear();
  }
  if (g_registryHook) g_registryHook->Refresh();
}

// ---------------------------------------------------------------------------------------
// Unique names

QString MakeUniqueToolName(const QString& base, const std::vector<QString>& names) {
  for (int n = 1;; ++n) {
    QString candidate;
    FormatString(candidate, "%s%d", base, n);
    if (std::find(names.begin(), names.end(), candidate) == names.end()) return candidate;
  }
}

QString MakeUniqueToolName(const QString& base) {
  std::vector<QString> names;
  for (const CToolMatchSettings* t : ToolList()) names.push_back(t->name);
  return MakeUniqueToolName(base, names);
}
