#pragma once
// A tool's match, stop and rule settings (name, result mask, the tool it must match, a
// rule, the sequential-number settings with their checker, and the stop and multi-feed
// settings the tracking engine applies to its reads), and the process-wide list of all
// tools that every live tool's settings register in.
//
// The list of all tools and every object in it are used on the user-interface thread
// only (tools are made, edited and deleted there).
#include <QObject>
#include <QPointer>
#include <QString>
#include <memory>
#include <vector>

#include "core/FileTextAsRead.h"

class CToolCommonDefaults;
class CToolMatchSettings;

// A tool's check of sequential numbers in its reads.
class CSequenceChecker {
 public:
  explicit CSequenceChecker(CToolMatchSettings* owner) : m_owner(owner) {}

  // Checks read number n (0: the read held no number). Returns pass; on a failure the
  // message says why and multiFeed tells whether the number lies within the multi-feed
  // window. The message is emptied on a pass.
  bool Check(int n, bool& multiFeed, QString& message);
  // An empty slot passed: the expected number moves on by the adder.
  void SkipEmptySlot();

  bool firstRead = true;
  int expected = 0;
  int alternative = 0;

 private:
  CToolMatchSettings* m_owner;
};

// The combo box of tool names on the tool pages, as these settings fill it. The user
// interface wraps its combo box in this; entries are counted from 0.
class IToolNameCombo {
 public:
  virtual ~IToolNameCombo() = default;
  virtual void ResetContent() = 0;
  virtual void AddString(const QString& text) = 0;
  virtual void SetCurSel(int index) = 0;
  // The entry equal to text when there is one, else the first entry that begins with
  // text, letters compared without case; -1 when none.
  virtual int FindString(const QString& text) const = 0;
  virtual void EnableWindow(bool enable) = 0;
};

// The tracking engine's tool error registry as the tool settings use it: its list of the
// job's tools and its refresh after tools changed. The engine registers itself; until it
// does, the list of all tools stands in for its list and a refresh does nothing.
class IToolErrorRegistryHook {
 public:
  virtual ~IToolErrorRegistryHook() = default;
  virtual std::vector<CToolMatchSettings*> ListTools() = 0;
  virtual void Refresh() = 0;
};
// Installs the hook (not owned); null removes it.
void SetToolErrorRegistryHook(IToolErrorRegistryHook* hook);
IToolErrorRegistryHook* GetToolErrorRegistryHook();

// Tag of the constructor used for a tool loaded from a job file.
struct CLoadedToolTag {};

class CToolMatchSettings {
 public:
  // Working copy for the tool pages: not registered, no checker, texts empty.
  CToolMatchSettings();
  // New tool: values from the kind's common tool defaults; registered, with a checker.
  explicit CToolMatchSettings(const CToolCommonDefaults& defaults);
  // Loaded tool: the presets of a job section's missing keys; registered, with a checker.
  explicit CToolMatchSettings(CLoadedToolTag);
  virtual ~CToolMatchSettings();
  CToolMatchSettings(const CToolMatchSettings&) = delete;
  CToolMatchSettings& operator=(const CToolMatchSettings&) = delete;

  // Copies name, match tool, mask, rule index and value, the sequence and multi-feed
  // settings and the stop settings (the rule mask is not copied).
  virtual void Assign(const CToolMatchSettings& other);
  // True when any of the fields Assign copies differ.
  bool operator!=(const CToolMatchSettings& other) const;

  // True when another registered object has exactly this name.
  bool IsNameUsedByOther(const QString& name) const;
  // Fills the combo box with the names of the registered tools other than leaveOut
  // (after a "None" entry when noneEntry is set) and selects select. Returns how many
  // tool names were listed.
  static int FillToolNameCombo(IToolNameCombo& combo, const CToolMatchSettings* leaveOut, bool noneEntry,
                               const QString& select);
  // The quoted names of the registered tools that match this one, separated by commas.
  // True when there is any.
  bool ListReferencingTools(QString& out) const;
  // Before the tool is deleted: every tool of the job that matches this one loses that
  // reference (with a message for each), then the engine's registry is refreshed.
  void ClearReferencesToThis();

  // The process-wide list of all tools, in registration order.
  static const std::vector<CToolMatchSettings*>& AllTools();
  bool IsRegistered() const { return m_registered; }

  // Posts the tool's newest read to its open Match page, if one is open: a CTextMsg of
  // type WM_APP_BASE carrying the text, handled on the page's own thread.
  void PostReadToMatchPage(const QString& text) const;

  // The mask, the rule mask and the rule value as they meet the tool's reads: the job
  // file's text as the bytes the file holds it as, made wide, the form of a code reader's
  // read (BytesOfFileText). The engine puts these literals into reads and compares these
  // values with them; the tool pages show and edit the texts themselves.
  const QString& MaskAsRead() const { return m_maskAsRead.Of(mask); }
  const QString& RuleMaskAsRead() const { return m_ruleMaskAsRead.Of(ruleMask); }
  const QString& RuleValueAsRead() const { return m_ruleValueAsRead.Of(ruleValue); }

  QString name;
  int cameraNumber = 0;
  int slot = -1;
  QString mask;
  QString matchToolName;
  int ruleIndex = 0;
  QString ruleMask;
  QString ruleValue;
  int forceSequential = 0;
  int sequentialAdder = 0;
  int allowEmptySlots = 0;
  int divertMultiFeeds = 0;
  int maxMultiFeeds = 0;
  int mismatchStops = 0;
  int misreadsPass = 0;
  int misreadCount = 0;
  int misreadStopCount = 0;
  // Run-time words of the engine; the last is a set of status flags.
  int engineWord0 = 0;
  int engineWord1 = 0;
  int statusFlags = 0;
  int errorNumber = -1;
  std::unique_ptr<CSequenceChecker> sequenceChecker;
  // Set by a tool page's Apply when the settings differ from the page's snapshot; the
  // view rebuilds the tool-error registry when it finds it set.
  bool changed = false;
  // The tool's open Match page (null when none is open): the page registers itself when
  // it opens and clears this when it goes.
  QPointer<QObject> matchPage;

 private:
  void Register();
  bool m_registered = false;
  CFileTextAsRead m_maskAsRead;
  CFileTextAsRead m_ruleMaskAsRead;
  CFileTextAsRead m_ruleValueAsRead;
};

// Unique name for a new or copied tool: base followed by 1, 2, 3 ... , the first that
// no name of names equals (compared case-sensitively).
QString MakeUniqueToolName(const QString& base, const std::vector<QString>& names);
// The same over the names of all registered tools.
QString MakeUniqueToolName(const QString& base);
