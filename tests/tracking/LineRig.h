#pragma once
// A tracking engine on a line described slot by slot, with the trace written to a file
// in the program folder, and optionally one simulated controller over TCP on its own
// loopback address (127.0.14.x, so parallel test programs never share one).
#include <QStringList>
#include <map>
#include <memory>
#include <set>

#include "EngineRig.h"
#include "peers/SimController.h"
#include "tracking/TavrinPrinter.h"

namespace zvtest {

// Settings.ini text: [System] keys, a controller (when address is not empty) and the
// "Slot n" sections given as key=value lines per slot number.
struct LineLayout {
  QString controllerAddress;  // empty: no controller section (a COM1 link that leads nowhere)
  int slotCount = 30;
  int defaultShift = 1;  // "Shift Sensor" of every slot without its own
  QStringList system;    // extra [System] lines
  std::map<int, QStringList> slot;  // slot number -> extra lines
  QByteArray extra;      // further sections
  QByteArray ioSetup;    // IoSetup.ini
  bool trace = true;     // the program trace to trace.txt
};

inline QByteArray BuildSettings(const LineLayout& layout, const QString& folder) {
  QByteArray s;
  if (!layout.controllerAddress.isEmpty())
    s += "[Controller 1]\r\nInterface=tcpip\r\nTCP/IP Address=" + layout.controllerAddress.toLatin1() + "\r\n";
  s += "[System]\r\nNum Slots=" + QByteArray::number(layout.slotCount) + "\r\nEStop Outputs=4\r\n";
  for (const QString& l : layout.system) s += l.toLatin1() + "\r\n";
  s += "[Debug]\r\nEnabled=" + QByteArray(layout.trace ? "1" : "0") + "\r\nShow Timestamps=0\r\nDebug Filename=trace.txt\r\nDebug Folder=" +
       QString(folder + "/").toLatin1() + "\r\n";
  for (int n = 1; n <= layout.slotCount; ++n) {
    s += "[Slot " + QByteArray::number(n) + "]\r\n";
    const auto it = layout.slot.find(n);
    bool ownShift = false;
    if (it != layout.slot.end()) {
      for (const QString& l : it->second) {
        s += l.toLatin1() + "\r\n";
        if (l.startsWith("Shift Sensor")) ownShift = true;
      }
    }
    if (!ownShift) s += "Shift Sensor=" + QByteArray::number(layout.defaultShift) + "\r\n";
  }
  s += layout.extra;
  return s;
}

class LineRig {
 public:
  explicit LineRig(const LineLayout& layout) : m_spec(layout) {
    rig.WriteSettings(BuildSettings(layout, rig.folder.Path()));
    rig.WriteIoSetup(layout.ioSetup.isEmpty() ? QByteArray("[Version]\r\n") : layout.ioSetup);
    if (!layout.controllerAddress.isEmpty()) sim = std::make_unique<SimController>(layout.controllerAddress);
  }
  ~LineRig() { CZentrova::SetJamRecoveryDialogFactory({}); }

  // Starts the engine; with a controller, waits until it is connected and set up (the
  // setup ends with the clear of the line).
  bool Start() {
    if (sim && !sim->Listen()) return false;
    rig.Start();
    if (!sim) return true;
    return WaitUntil([&] { return sim->CountReceived(IoMsg::kClear) >= 1 && Engine().IsControllerConnected(0); });
  }
  CZentrova& Engine() { return *rig.engine; }

  // Sends sensor events (0x2004) and waits until the engine has handled them.
  bool Sensor(int id, int times = 1) {
    const long long target = Engine().GetSensorEventCount() + times;
    for (int k = 0; k < times; ++k)
      if (!sim->SendMessage(IoMsg::kInputTriggered, {id, 3, 1, 0, 40})) return false;
    return WaitUntil([&] { return Engine().GetSensorEventCount() >= target; });
  }
  // Runs the pending E-stop acknowledgement (timer 201), answering its box.
  bool Acknowledge() {
    return WaitUntil([&] { return !Engine().IsEStopActive(); });
  }

  QString Trace() const { return QString::fromUtf8(rig.folder.Read("trace.txt")); }
  QStringList TraceLines() const { return Trace().split("\r\n", Qt::SkipEmptyParts); }
  int TraceCount(const QString& line) const { return int(TraceLines().count(line)); }
  // Tags of the slots' pieces, 0 for an empty slot, from slot 1.
  std::vector<int> Tags() {
    std::vector<int> t;
    for (int i = 0; i < Engine().GetSlotCount(); ++i) {
      CPiece* p = Engine().GetSlotPiece(i);
      t.push_back(p ? p->m_tag : 0);
    }
    return t;
  }
  // A round trip through controller 1 and back. Once it returns true, every frame the
  // engine sent before the call has reached the sim, and every frame the sim sent before
  // the call has been handled by the engine: the sim answers this trip's logic version
  // request with a version of its own, and both ends handle their frames in order.
  bool RoundTrip() {
    CIoController* c = Engine().GetController(0);
    if (!sim || !c) return false;
    const int usual = sim->CpldVersion();
    const int marker = 0x7000 + (++m_roundTrips & 0xFFF);
    sim->SetCpldVersion(marker);
    const bool back = c->RequestCpldVersion() && WaitUntil([&] { return c->m_cpldVersion == quint32(marker); });
    sim->SetCpldVersion(usual);
    return back;
  }
  static std::vector<int> ListTags(const std::list<CPiece*>& list) {
    std::vector<int> t;
    for (const CPiece* p : list) t.push_back(p->m_tag);
    return t;
  }

  EngineRig rig;
  std::unique_ptr<SimController> sim;

 private:
  LineLayout m_spec;
  int m_roundTrips = 0;
};

// A jam recovery dialog that records the counts it is told and, like the real one,
// ends the recovery when the count reaches 0.
class RecordingJamDialog : public IJamRecoveryDialog {
 public:
  explicit RecordingJamDialog(CZentrova& engine) : m_engine(engine) {}
  ~RecordingJamDialog() override { m_engine.OnJamRecoveryDialogGone(); }
  void SetPieceCount(int count) override {
    counts.push_back(count);
    if (count == 0) m_engine.EndJamRecovery();
  }
  std::vector<int> counts;

 private:
  CZentrova& m_engine;
};

}  // namespace zvtest
