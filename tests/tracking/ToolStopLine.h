#pragma once
// A line whose camera stops it: four slots shifting on sensor 1 of a simulated controller
// over TCP, slot 4 done on sensor 1 and removed on sensor 2; camera 1 reads at slot 2 with
// the key tool "Key" (a misread of it stops the line) and "Chk", which must match it. The
// run log is the job's "job.log" in the program folder.
#include <QStringList>
#include <memory>

#include "LineRig.h"
#include "ToolRig.h"

namespace zvtest {

class ToolStopLine {
 public:
  static constexpr int kTriggerId = 50;

  explicit ToolStopLine(const QString& controllerAddress) : tools(Setups()) {
    LineLayout layout;
    layout.controllerAddress = controllerAddress;
    layout.slotCount = 4;
    layout.slot[4] = {"Done Sensor=1", "Remove Sensor=2"};
    layout.extra = "[Camera 1]\r\nTrigger Id=" + QByteArray::number(kTriggerId) + "\r\n";
    line = std::make_unique<LineRig>(layout);
    CJobCameraInfo camera;
    camera.number = 1;
    camera.slotIndex = 1;
    for (const auto& c : tools.Cameras()) camera.tools = c.tools;
    line->rig.host.cameras = {camera};
  }

  static std::vector<ToolSetup> Setups() {
    ToolSetup key("Key");
    key.misreadStopCount = 1;
    ToolSetup chk("Chk", 0, "Key");
    return {key, chk};
  }

  bool Start() {
    if (!line->Start()) return false;
    CZentrova& e = Engine();
    e.SetJob(line->rig.folder.File("job.cjb"));
    e.SetReadsEnabled(true);
    e.SetCameraConnected(0, true, false);
    // The first piece enters slot 1; each read below moves a piece to the camera's slot.
    return WaitUntil([&] { return !e.IsTimerActive(CZentrova::kTimerCameraChange); }) && Cycle();
  }
  CZentrova& Engine() { return line->Engine(); }

  // One machine cycle: sensor 1 (shift, done) then sensor 2 (remove).
  bool Cycle(int times = 1) {
    for (int k = 0; k < times; ++k)
      if (!line->Sensor(1) || !line->Sensor(2)) return false;
    return true;
  }
  // A new piece at the camera's slot, triggered and read with the two texts (empty: a
  // misread).
  bool ReadNewPiece(const QString& key, const QString& chk) {
    if (!Cycle()) return false;
    ++m_sequence;
    const QString traced = QString::asprintf("Cam1 Triggered at msecs=%d (seq=%d,dt=", 1000 * m_sequence, m_sequence);
    line->sim->SetTick(1000 * m_sequence);
    if (!line->sim->SendMessage(IoMsg::kOutputActivated, {3, kTriggerId, m_sequence})) return false;
    if (!WaitUntil([&] {
          for (const QString& l : line->TraceLines())
            if (l.startsWith(traced)) return true;
          return false;
        }))
      return false;
    CToolErrorRegistry::Get().SubmitRead(tools.Read(0, {{"Key", key}, {"Chk", chk}}, m_sequence, 0));
    return true;
  }
  // The run log's piece lines.
  QStringList PieceLines() const {
    QStringList out;
    for (const QString& l : QString::fromUtf8(line->rig.folder.Read("job.log")).split("\r\n", Qt::SkipEmptyParts))
      if (l.contains("\tPIECE ")) out << l;
    return out;
  }

  ToolRig tools;
  std::unique_ptr<LineRig> line;

 private:
  int m_sequence = 0;
};

}  // namespace zvtest
