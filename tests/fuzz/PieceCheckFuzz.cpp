// The piece check over random tool configurations and reads: tools with matches, rules
// of every kind (also unknown ones), masks, misread settings and sequential numbers, a
// data record or none, reads applied to a run of pieces, operator edits, the slot check
// and the health meter. The states, counts, events and report stay within their ranges.
#include <memory>
#include <vector>

#include "FuzzSupport.h"
#include "inspection/MasterToolProperties.h"
#include "inspection/ToolMatchSettings.h"
#include "tracking/HealthMeter.h"
#include "tracking/Piece.h"
#include "tracking/ToolErrorRegistry.h"

namespace {
class Bytes {
 public:
  Bytes(const uint8_t* d, size_t n) : m_d(d), m_n(n) {}
  int Next() { return m_i < m_n ? m_d[m_i++] : 0; }
  bool More() const { return m_i < m_n; }
  QString Text(int maxLength) {
    const int length = Next() % (maxLength + 1);
    static const char kChars[] = "0123456789AB-#. x";
    QString out;
    for (int k = 0; k < length; ++k) out += QLatin1Char(kChars[Next() % (sizeof(kChars) - 1)]);
    return out;
  }

 private:
  const uint8_t* m_d;
  size_t m_n;
  size_t m_i = 0;
};

void Check(bool ok, const char* what) {
  if (!ok) zvfuzz::Fail("PieceCheck", what);
}

void CheckStatus(const CPiece& piece) {
  const CToolStatus& s = *piece.m_toolStatus;
  Check(s.GetState() >= 0 && s.GetState() <= 3, "state out of range");
  Check(s.GetMismatchCount() >= 0 && s.GetRuleFailureCount() >= 0 && s.GetMisreadCount() >= 0, "negative count");
  if (s.GetMismatchCount() > 0 || s.GetRuleFailureCount() > 0) Check(s.GetState() <= 1, "failure counted on a good piece");
  if (s.IsNonSequential()) Check(s.GetState() == 0, "non-sequential piece not failed");
  for (int i = 0; i < s.GetToolReadCount(); ++i)
    if (s.HasToolResult(i) && s.IsToolMisread(i)) Check(s.GetState() == 0, "misread piece not failed");
  for (const CToolStopEvent& e : s.GetStopEvents())
    Check(e.kind == 1 || e.kind == 2 || e.kind == 4 || e.kind == 8, "stop event of no kind");
  Check(s.GetToolRead(s.GetToolReadCount()) == nullptr && s.GetToolRead(-1) == nullptr, "read outside the list");
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  zvfuzz::EnsureApp();
  Bytes in(data, size);
  static const char* kNames[] = {"A", "B", "C", "D", "E", "F"};
  const int toolCount = in.Next() % 7;
  std::vector<std::unique_ptr<CToolMatchSettings>> tools;
  std::vector<CToolErrorRegistry::CameraTools> cameras;
  for (int t = 0; t < toolCount; ++t) {
    auto tool = std::make_unique<CToolMatchSettings>(CLoadedToolTag{});
    tool->name = QLatin1String(kNames[t]);
    const int match = in.Next() % 8;
    if (match < toolCount && match != t) tool->matchToolName = QLatin1String(kNames[match]);
    tool->ruleIndex = in.Next() % 7;
    tool->ruleValue = in.Next() % 2 ? QString::number(in.Next() % 5 - 1) : in.Text(4);
    tool->ruleMask = in.Text(3);
    tool->mask = in.Text(3);
    const int flags = in.Next();
    tool->misreadsPass = flags & 1;
    tool->mismatchStops = (flags >> 1) & 1;
    tool->forceSequential = (flags >> 2) & 1;
    tool->divertMultiFeeds = (flags >> 3) & 1;
    tool->allowEmptySlots = (flags >> 4) & 1;
    tool->misreadStopCount = in.Next() % 4;
    tool->maxMultiFeeds = in.Next() % 4;
    tool->sequentialAdder = in.Next() % 3 - 1;
    tool->slot = in.Next() % 4 - 1;
    const int camera = in.Next() % 3;
    bool placed = false;
    for (auto& c : cameras)
      if (c.cameraIndex == camera) {
        c.tools.push_back(tool.get());
        placed = true;
      }
    if (!placed) cameras.push_back({camera, {tool.get()}});
    tools.push_back(std::move(tool));
  }
  CMasterToolProperties master;
  master.masterToolName = QLatin1String(kNames[in.Next() % 6]);
  CMasterToolProperties* previous = CMasterToolProperties::GetCurrent();
  CMasterToolProperties::SetCurrent(&master);
  CToolErrorRegistry& registry = CToolErrorRegistry::Get();
  registry.Rebuild(cameras);
  registry.ResetCounts(true);

  CHealthMeter meter;
  meter.m_sampleLimit = 1 + in.Next() % 4;
  std::vector<std::unique_ptr<CPiece>> pieces;
  while (in.More() && pieces.size() < 12) {
    auto piece = std::make_unique<CPiece>();
    if (in.Next() % 2) {
      piece->m_dataRecord = std::make_unique<DataRecord>();
      const int fields = in.Next() % 4;
      for (int f = 0; f < fields; ++f) piece->m_dataRecord->fields << in.Text(4);
    }
    CPiece* before = pieces.empty() ? nullptr : pieces.back().get();
    const int reads = in.Next() % 4;
    for (int r = 0; r < reads && toolCount > 0; ++r) {
      CCameraRead read;
      read.m_cameraIndex = in.Next() % 3;
      const int n = in.Next() % 4;
      for (int k = 0; k < n; ++k) read.m_toolReads.append(CToolRead(in.Text(6), tools[size_t(in.Next() % toolCount)].get()));
      registry.PrepareRead(read);
      if (in.Next() % 4 == 0 && !read.m_toolReads.isEmpty())
        piece->m_toolStatus->AddSingleRead(piece.get(), read, in.Next() % read.m_toolReads.size(), before);
      else
        piece->m_toolStatus->AddCameraRead(piece.get(), before, read);
      CheckStatus(*piece);
      std::vector<CToolStopEvent> events;
      piece->m_toolStatus->MoveStopEvents(events);
    }
    if (in.Next() % 3 == 0 && toolCount > 0) {
      CToolStatus edited(*piece->m_toolStatus);
      edited.SetToolRead(in.Next() % toolCount, in.Text(5));
      piece->m_toolStatus->ApplyEdits(edited);
      piece->m_toolStatus->RecheckAfterEdit(piece.get());
      CheckStatus(*piece);
    }
    QString text;
    const bool passed = piece->GetLogStatus(in.Next() % 5 - 1, &text);
    CheckStatus(*piece);
    piece->GetColor();
    piece->GetDisplayStatus();
    meter.AddPiece(*piece, passed);
    Check(meter.GetPassPercent() >= 0 && meter.GetPassPercent() <= 100, "pass percent out of range");
    pieces.push_back(std::move(piece));
  }
  for (const CHealthMeter::ReportRow& row : meter.GetReport()) {
    Check(row.value >= -1 && row.value <= 100, "report value out of range");
    Check(row.recency >= 0.0 && row.recency <= 1.0, "recency out of range");
  }
  for (int i = -1; i <= registry.GetToolCount(); ++i) registry.GetToolLabel(i);
  pieces.clear();
  registry.Clear();
  CMasterToolProperties::SetCurrent(previous);
  return 0;
}
