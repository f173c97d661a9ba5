#pragma once
// The one program-wide list of the inspection tools the tracking engine judges: every
// tool of every job camera numbered 0..n-1 in camera order, the error kinds that can
// occur with their names (the health meter's columns), the per-tool counters that live
// from piece to piece, and the preparation of every camera read before the engine gets
// it. UI thread only.
#include <QString>
#include <QStringList>
#include <vector>

#include "inspection/ToolMatchSettings.h"

class CCameraRead;

// The per-tool values the registry keeps in each tool's settings.
namespace ZvToolWords {
inline int& ConsecutiveMisreads(CToolMatchSettings& t) { return t.engineWord0; }
inline int& RuleFieldNumber(CToolMatchSettings& t) { return t.engineWord1; }
inline int& IgnoreFlags(CToolMatchSettings& t) { return t.statusFlags; }
}  // namespace ZvToolWords

class CToolErrorRegistry : public IToolErrorRegistryHook {
 public:
  // Error kinds: bits 12 to 15 of an error id. Misread ids carry the tool number in
  // their low 12 bits.
  static constexpr int kMisreadId = 0x1000;
  static constexpr int kMismatchId = 0x2000;
  static constexpr int kRuleId = 0x4000;
  static constexpr int kKindMask = 0xF000;
  // Ignore flags of a tool (also the kinds of the tool stop events).
  static constexpr int kIgnoreMismatch = 1;
  static constexpr int kIgnoreMisread = 2;
  static constexpr int kIgnoreRule = 4;
  static constexpr int kIgnoreSequence = 8;

  // One job camera as the registry numbers it: its index (from 0) and its tools.
  struct CameraTools {
    int cameraIndex = 0;
    std::vector<CToolMatchSettings*> tools;
  };

  static CToolErrorRegistry& Get();

  // Numbers the tools of the engine's job cameras (none without an engine).
  void Rebuild();
  // Numbers the tools of the given cameras, in their order, and counts their data-record
  // rules.
  void Rebuild(const std::vector<CameraTools>& cameras);
  // The master tool resolved again, the list rebuilt and the counts reset.
  void Refresh() override;
  std::vector<CToolMatchSettings*> ListTools() override;
  // Consecutive misreads to 0, the data-record rule count recomputed, the tools' slots
  // assigned from the engine, the engine's health meter reset.
  void ResetCounts(bool resetSequences);

  // "%u:%s" (tool number, name) or "Bad index"; isKey tells whether it is the master tool.
  QString GetToolLabel(int number, bool* isKey = nullptr);
  // Fills every read's rule field number and masked read text, then hands the read to
  // the engine. The single way camera reads reach the engine.
  void SubmitRead(CCameraRead read);
  // Prepares the read as SubmitRead does, without handing it on.
  void PrepareRead(CCameraRead& read);
  void SetIgnoreFlags(const QString& name, int flags);
  int CountMisread(int number);
  void ResetMisreadRun(int number);
  void AddMismatch(int number);
  void AddRuleFailure(int number);

  int GetToolCount() const { return int(m_tools.size()); }
  // The tool with that number, or null (also for a tool deleted since the last rebuild).
  CToolMatchSettings* GetTool(int number) const;
  // Whether a numbered tool has the rule "equals a data-record field" (rule kind 4).
  bool HasDataRecordRule() const { return m_dataRecordRuleCount != 0; }
  int GetErrorIdCount() const { return int(m_errorIds.size()); }
  int GetErrorId(int i) const { return i >= 0 && i < GetErrorIdCount() ? m_errorIds[size_t(i)] : 0; }
  const QStringList& GetErrorNames() const { return m_errorNames; }
  int GetToolMismatchCount(int number) const;
  int GetToolRuleFailureCount(int number) const;
  // Whether the settings object is a live tool (not deleted since it was numbered).
  static bool IsLive(const CToolMatchSettings* settings);

  // Every tool of the list forgotten (tests and shutdown).
  void Clear();

 private:
  void CountDataRecordRules();

  std::vector<CToolMatchSettings*> m_tools;
  std::vector<int> m_cameraOfTool;
  std::vector<int> m_mismatchCounts;
  std::vector<int> m_ruleCounts;
  int m_dataRecordRuleCount = 0;
  std::vector<int> m_errorIds;
  QStringList m_errorNames;
};
