#include "ToolErrorRegistry.h"

#include <algorithm>

#include "Piece.h"
#include "Zentrova.h"
#include "ZentrovaHost.h"
#include "core/TextUtil.h"
#include "inspection/MasterToolProperties.h"
#include "inspection/ToolReader.h"

namespace {
// Taken from the rule value as its bytes (CToolMatchSettings::RuleValueAsRead), as the
// rule compares it: a byte 0x85 beside the number is the white space it always was, not
// the ellipsis code page 1252 has there.
int RuleValueAsNumber(const QString& value) {
  bool ok = false;
  const int n = value.trimmed().toInt(&ok);
  return ok ? n : 0;
}
}  // namespace

CToolErrorRegistry& CToolErrorRegistry::Get() {
  static CToolErrorRegistry registry;
  return registry;
}

bool CToolErrorRegistry::IsLive(const CToolMatchSettings* settings) {
  if (!settings) return false;
  const auto& all = CToolMatchSettings::AllTools();
  return std::find(all.begin(), all.end(), settings) != all.end();
}

void CToolErrorRegistry::Clear() {
  m_tools.clear();
  m_cameraOfTool.clear();
  m_mismatchCounts.clear();
  m_ruleCounts.clear();
  m_errorIds.clear();
  m_errorNames.clear();
  m_dataRecordRuleCount = 0;
}

void CToolErrorRegistry::Rebuild() {
  std::vector<CameraTools> cameras;
  if (CZentrova* engine = CZentrova::Get()) {
    if (IZentrovaHost* host = engine->GetHost()) {
      for (const CJobCameraInfo& info : host->GetJobCameras()) cameras.push_back({info.number - 1, info.tools});
    }
  }
  Rebuild(cameras);
}

void CToolErrorRegistry::Rebuild(const std::vector<CameraTools>& cameras) {
  const std::vector<CToolMatchSettings*> oldTools = m_tools;
  const QStringList oldNames = m_errorNames;
  Clear();
  for (const CameraTools& camera : cameras) {
    for (CToolMatchSettings* tool : camera.tools) {
      // A tool deleted since its camera listed it is not numbered.
      if (!IsLive(tool)) continue;
      const int number = int(m_tools.size());
      m_errorIds.push_back(kMisreadId | (number & 0xFFF));
      tool->errorNumber = number;
      m_tools.push_back(tool);
      m_cameraOfTool.push_back(camera.cameraIndex);
      m_errorNames << QString(tool->name + QStringLiteral(" Misread"));
    }
  }
  for (CToolMatchSettings* tool : m_tools) {
    if (!tool->matchToolName.isEmpty()) {
      m_errorIds.push_back(kMismatchId);
      m_errorNames << QString(tool->name + QLatin1Char('-') + tool->matchToolName + QStringLiteral(" Mismatch"));
    }
    if (tool->ruleIndex != 0) {
      m_errorIds.push_back(kRuleId);
      m_errorNames << QString(tool->name + QStringLiteral(" Rule Failed"));
    }
  }
  m_mismatchCounts.assign(m_tools.size(), 0);
  m_ruleCounts.assign(m_tools.size(), 0);
  // A rule changed to or from a data-record rule is counted at once: a rebuild that keeps
  // the numbering does not clear the line, so no later count would follow it.
  CountDataRecordRules();
  if (CMasterToolProperties* master = CMasterToolProperties::GetCurrent()) master->ResolveMasterTool();
  // The run screen's columns follow the numbering: they are rebuilt (with the line
  // cleared) only when it changed.
  if (m_tools != oldTools || m_errorNames != oldNames) {
    if (CZentrova* engine = CZentrova::Get()) engine->RefreshDisplaysSoon();
  }
}

void CToolErrorRegistry::Refresh() {
  if (CMasterToolProperties* master = CMasterToolProperties::GetCurrent()) master->ResolveMasterTool();
  Rebuild();
  ResetCounts(true);
}

std::vector<CToolMatchSettings*> CToolErrorRegistry::ListTools() {
  std::vector<CToolMatchSettings*> out;
  for (CToolMatchSettings* t : m_tools)
    if (IsLive(t)) out.push_back(t);
  return out;
}

CToolMatchSettings* CToolErrorRegistry::GetTool(int number) const {
  if (number < 0 || number >= GetToolCount()) return nullptr;
  CToolMatchSettings* t = m_tools[size_t(number)];
  return IsLive(t) ? t : nullptr;
}

void CToolErrorRegistry::CountDataRecordRules() {
  m_dataRecordRuleCount = 0;
  for (int n = 0; n < GetToolCount(); ++n) {
    const CToolMatchSettings* tool = GetTool(n);
    if (tool && tool->ruleIndex == 4) ++m_dataRecordRuleCount;
  }
}

void CToolErrorRegistry::ResetCounts(bool resetSequences) {
  CountDataRecordRules();
  CZentrova* engine = CZentrova::Get();
  for (int n = 0; n < GetToolCount(); ++n) {
    CToolMatchSettings* tool = GetTool(n);
    if (!tool) continue;
    ZvToolWords::ConsecutiveMisreads(*tool) = 0;
    if (resetSequences && tool->sequenceChecker) {
      tool->sequenceChecker->firstRead = true;
      tool->sequenceChecker->expected = 0;
      tool->sequenceChecker->alternative = 0;
    }
    tool->slot = engine ? engine->GetCameraSlot(m_cameraOfTool[size_t(n)]) : -1;
  }
  if (engine && engine->GetHealthMeter()) engine->GetHealthMeter()->Reset();
}

QString CToolErrorRegistry::GetToolLabel(int number, bool* isKey) {
  CToolMatchSettings* tool = GetTool(number);
  if (!tool) return QStringLiteral("Bad index");
  if (isKey) {
    const CMasterToolProperties* master = CMasterToolProperties::GetCurrent();
    *isKey = master && master->masterTool == tool;
  }
  return QString::asprintf("%u:", unsigned(tool->errorNumber)) + tool->name;
}

void CToolErrorRegistry::PrepareRead(CCameraRead& read) {
  for (CToolRead& r : read.m_toolReads) {
    CToolMatchSettings* tool = r.m_settings;
    if (!IsLive(tool)) {
      // A read of a tool that no longer exists carries no tool.
      r.m_settings = nullptr;
      continue;
    }
    ZvToolWords::RuleFieldNumber(*tool) = RuleValueAsNumber(tool->RuleValueAsRead());
    // The mask's literals go into the read as the bytes the job file holds them as, the
    // form of the read's own characters.
    if (!r.m_rawText.isEmpty()) ApplyResultMask(tool->MaskAsRead(), r.m_rawText, r.m_readText);
  }
}

void CToolErrorRegistry::SubmitRead(CCameraRead read) {
  PrepareRead(read);
  if (CZentrova* engine = CZentrova::Get()) engine->OnCameraRead(read);
}

void CToolErrorRegistry::SetIgnoreFlags(const QString& name, int flags) {
  for (int n = 0; n < GetToolCount(); ++n) {
    CToolMatchSettings* tool = GetTool(n);
    if (tool && tool->name == name) {
      ZvToolWords::IgnoreFlags(*tool) |= flags;
      return;
    }
  }
}

int CToolErrorRegistry::CountMisread(int number) {
  CToolMatchSettings* tool = GetTool(number);
  if (!tool) return 0;
  return ++ZvToolWords::ConsecutiveMisreads(*tool);
}

void CToolErrorRegistry::ResetMisreadRun(int number) {
  if (CToolMatchSettings* tool = GetTool(number)) ZvToolWords::ConsecutiveMisreads(*tool) = 0;
}

void CToolErrorRegistry::AddMismatch(int number) {
  if (number >= 0 && number < int(m_mismatchCounts.size())) ++m_mismatchCounts[size_t(number)];
}

void CToolErrorRegistry::AddRuleFailure(int number) {
  if (number >= 0 && number < int(m_ruleCounts.size())) ++m_ruleCounts[size_t(number)];
}

int CToolErrorRegistry::GetToolMismatchCount(int number) const {
  return number >= 0 && number < int(m_mismatchCounts.size()) ? m_mismatchCounts[size_t(number)] : 0;
}

int CToolErrorRegistry::GetToolRuleFailureCount(int number) const {
  return number >= 0 && number < int(m_ruleCounts.size()) ? m_ruleCounts[size_t(number)] : 0;
}
