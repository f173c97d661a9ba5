#pragma once
// Tools of a job for the piece check: loaded tool settings grouped by camera, numbered by
// the tool-error registry, with a published master tool; and camera reads built for them
// and prepared as the registry prepares them.
#include <QString>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "inspection/MasterToolProperties.h"
#include "inspection/ToolMatchSettings.h"
#include "tracking/Piece.h"
#include "tracking/ToolErrorRegistry.h"

namespace zvtest {

struct ToolSetup {
  ToolSetup(const QString& toolName, int cameraIndex = 0, const QString& matchTool = QString())
      : name(toolName), camera(cameraIndex), match(matchTool) {}
  QString name;
  int camera = 0;  // camera index
  QString match;   // match tool name
  int rule = 0;
  QString ruleValue;
  QString ruleMask;
  int mismatchStops = 1;
  int misreadsPass = 0;
  int misreadStopCount = 0;
  int forceSequential = 0;
  int sequentialAdder = 1;
  int divertMultiFeeds = 0;
  int maxMultiFeeds = 0;
  QString mask;
};

class ToolRig {
 public:
  explicit ToolRig(const std::vector<ToolSetup>& setups, const QString& master = QString()) {
    for (const ToolSetup& s : setups) {
      auto t = std::make_unique<CToolMatchSettings>(CLoadedToolTag{});
      t->name = s.name;
      t->cameraNumber = s.camera + 1;
      t->matchToolName = s.match;
      t->ruleIndex = s.rule;
      t->ruleValue = s.ruleValue;
      t->ruleMask = s.ruleMask;
      t->mismatchStops = s.mismatchStops;
      t->misreadsPass = s.misreadsPass;
      t->misreadStopCount = s.misreadStopCount;
      t->forceSequential = s.forceSequential;
      t->sequentialAdder = s.sequentialAdder;
      t->divertMultiFeeds = s.divertMultiFeeds;
      t->maxMultiFeeds = s.maxMultiFeeds;
      t->mask = s.mask;
      m_cameraOf.push_back(s.camera);
      m_tools.push_back(std::move(t));
    }
    m_master.masterToolName = master.isEmpty() && !setups.empty() ? setups.front().name : master;
    m_previousMaster = CMasterToolProperties::GetCurrent();
    CMasterToolProperties::SetCurrent(&m_master);
    Use();
  }
  ~ToolRig() {
    CToolErrorRegistry::Get().Clear();
    CMasterToolProperties::SetCurrent(m_previousMaster);
  }
  ToolRig(const ToolRig&) = delete;
  ToolRig& operator=(const ToolRig&) = delete;

  // Numbers these tools in the registry (again): cameras in index order.
  void Use() {
    std::map<int, CToolErrorRegistry::CameraTools> byCamera;
    for (size_t i = 0; i < m_tools.size(); ++i) {
      byCamera[m_cameraOf[i]].cameraIndex = m_cameraOf[i];
      byCamera[m_cameraOf[i]].tools.push_back(m_tools[i].get());
    }
    std::vector<CToolErrorRegistry::CameraTools> cameras;
    for (auto& [index, camera] : byCamera) cameras.push_back(camera);
    CToolErrorRegistry::Get().Rebuild(cameras);
    m_master.ResolveMasterTool();
  }
  std::vector<CToolErrorRegistry::CameraTools> Cameras() const {
    std::map<int, CToolErrorRegistry::CameraTools> byCamera;
    for (size_t i = 0; i < m_tools.size(); ++i) {
      byCamera[m_cameraOf[i]].cameraIndex = m_cameraOf[i];
      byCamera[m_cameraOf[i]].tools.push_back(m_tools[i].get());
    }
    std::vector<CToolErrorRegistry::CameraTools> out;
    for (auto& [index, camera] : byCamera) out.push_back(camera);
    return out;
  }

  CToolMatchSettings& Tool(const QString& name) {
    for (auto& t : m_tools)
      if (t->name == name) return *t;
    return *m_tools.front();
  }
  // A camera read of the named tools' raw texts, prepared as the registry prepares it.
  CCameraRead Read(int camera, const std::vector<std::pair<QString, QString>>& texts, int sequence = 1,
                   int timeValue = 0) {
    CCameraRead read;
    read.m_cameraIndex = camera;
    read.m_sequenceNumber = sequence;
    read.m_timeValue = timeValue;
    for (const auto& [name, text] : texts) read.m_toolReads.append(CToolRead(text, &Tool(name)));
    CToolErrorRegistry::Get().PrepareRead(read);
    return read;
  }
  // Applies the read to the piece as the engine does for a paired read.
  void Apply(CPiece& piece, const CCameraRead& read, CPiece* previous = nullptr) {
    piece.m_toolStatus->AddCameraRead(&piece, previous, read);
  }
  // One key tool ("Key") read with the text.
  void ReadKey(CPiece& piece, const QString& text) { Apply(piece, Read(0, {{m_tools.front()->name, text}})); }

  CMasterToolProperties m_master;

 private:
  std::vector<std::unique_ptr<CToolMatchSettings>> m_tools;
  std::vector<int> m_cameraOf;
  CMasterToolProperties* m_previousMaster = nullptr;
};

// One camera with one tool "Key", the master tool.
inline std::vector<ToolSetup> KeyToolSpec() { return {ToolSetup{QStringLiteral("Key")}}; }

}  // namespace zvtest
