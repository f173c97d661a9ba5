// A long seeded run of random sensor events, E-stop acknowledgements, jams, recoveries,
// clears and zombie time-outs. After every step each piece is in exactly one place (a
// slot, the jam list or the zombie list), no deleted piece comes back, every piece
// alive is held somewhere, and no piece is logged twice.
#include <gtest/gtest.h>

#include <random>
#include <set>

#include "LineRig.h"

using zvtest::LineRig;
using zvtest::LineLayout;
using zvtest::RecordingJamDialog;

namespace {

struct Census {
  std::set<std::uint64_t> seen;  // every piece ever observed
  std::set<std::uint64_t> gone;  // observed once, not held any more
  std::set<std::uint64_t> held;

  // Returns an empty text when the engine's containers are consistent.
  std::string Check(CZentrova& e) {
    std::set<std::uint64_t> now;
    size_t total = 0;
    auto take = [&](const CPiece* p, const char* where) -> std::string {
      if (!p) return std::string("null piece on ") + where;
      ++total;
      if (!now.insert(p->m_id).second) return "piece " + std::to_string(p->m_id) + " in two places";
      if (gone.count(p->m_id)) return "deleted piece " + std::to_string(p->m_id) + " came back";
      return {};
    };
    for (int i = 0; i < e.GetSlotCount(); ++i) {
      const CPiece* p = e.GetSlotPiece(i);
      if (!p) continue;
      if (std::string err = take(p, "slot"); !err.empty()) return err;
      if (p->m_slotIndex != i && p->m_slotIndex != -1) return "slot index " + std::to_string(p->m_slotIndex) +
                                                              " of a piece in slot " + std::to_string(i);
    }
    for (const CPiece* p : e.GetJamList())
      if (std::string err = take(p, "jam list"); !err.empty()) return err;
    for (const CPiece* p : e.GetZombieList())
      if (std::string err = take(p, "zombie list"); !err.empty()) return err;
    if (CPiece::GetLiveCount() != static_cast<long long>(total))
      return "pieces alive " + std::to_string(CPiece::GetLiveCount()) + ", held " + std::to_string(total);
    for (std::uint64_t id : held)
      if (!now.count(id)) gone.insert(id);
    seen.insert(now.begin(), now.end());
    held = std::move(now);
    return {};
  }
};

int PieceLineCount(LineRig& line) {
  return int(QString::fromUtf8(line.rig.folder.Read("job.log")).count("\tPIECE "));
}

}  // namespace

TEST(PieceCycleProperty, EveryPieceStaysInExactlyOnePlaceOverALongRandomRun) {
  LineLayout layout;  // no controller: events go straight to the cycle
  layout.trace = false;
  layout.slotCount = 12;
  layout.system << "Show Zombies=1" << "Zombie Timeout=0" << "Allow Jam Recovery=1";
  layout.slot[3] = {"Divert Sensor=5", "Diverter Id=301"};
  layout.slot[4] = {"Detect Phantoms=1"};
  layout.slot[6] = {"Detect Jams=1"};
  for (int n = 7; n <= 12; ++n) layout.slot[n] = {"Shift Sensor=2"};
  layout.slot[9] << "Verify Diverted Sensor=6";
  layout.slot[11] << "Done Sensor=3";
  layout.slot[12] << "Remove Sensor=4";
  layout.ioSetup = "[Diverter 1]\r\ncontroller=1\r\nid=301\r\noutput=2\r\n";
  LineRig line(layout);
  std::unique_ptr<RecordingJamDialog> dialog;
  CZentrova::SetJamRecoveryDialogFactory([&](CZentrova& engine) {
    dialog = std::make_unique<RecordingJamDialog>(engine);
    return dialog.get();
  });
  ASSERT_TRUE(line.Start());
  CZentrova& e = line.Engine();
  e.SetJob(line.rig.folder.File("job.cjb"));
  e.SetCameraConnected(0, true, false);
  e.SetCameraSlot(0, 2);
  ASSERT_TRUE(zvtest::WaitUntil([&] { return !e.IsTimerActive(CZentrova::kTimerCameraChange); }));
  e.OnTimer(CZentrova::kTimerEStopAck);  // the controller's lost link

  std::mt19937 rng(14);
  auto chance = [&](int percent) { return int(rng() % 100) < percent; };
  Census census;
  ASSERT_EQ(census.Check(e), "");
  const int kSteps = 20000;
  for (int step = 0; step < kSteps; ++step) {
    const int r = int(rng() % 1000);
    std::string what;
    if (r < 330) {
      e.ProcessSensorEvent(1, step);
      what = "shift 1";
    } else if (r < 620) {
      e.ProcessSensorEvent(2, step);
      what = "shift 2";
    } else if (r < 700) {
      e.ProcessSensorEvent(3, step);
      what = "done";
    } else if (r < 780) {
      e.ProcessSensorEvent(4, step);
      what = "remove";
    } else if (r < 820) {
      e.ProcessSensorEvent(chance(50) ? 5 : 6, step);
      what = "divert/verify";
    } else if (r < 830) {
      e.ProcessSensorEvent(int(rng() % 70000) - 1000, step);
      what = "unknown sensor";
    } else if (r < 890) {
      if (e.IsEStopActive()) e.OnTimer(CZentrova::kTimerEStopAck);
      what = "acknowledge";
    } else if (r < 910) {
      e.ResumeAfterJam();
      what = "resume";
    } else if (r < 925) {
      const int n = int(rng() % 4);
      std::vector<int> positions;
      for (int k = 0; k < n; ++k) positions.push_back(int(rng() % 6) - 1);
      std::sort(positions.begin(), positions.end());
      e.DeleteJamListPieces(n, positions.data());
      what = "delete jammed";
    } else if (r < 935) {
      e.EndJamRecovery();
      what = "end recovery";
    } else if (r < 960) {
      const int n = int(rng() % 5);
      std::vector<int> rows;
      for (int k = 0; k < n; ++k) rows.push_back(int(rng() % 24) - 2);
      std::sort(rows.begin(), rows.end());
      e.ClearSelected(n, rows.data());
      what = "clear selected";
    } else if (r < 980) {
      e.OnTimer(CZentrova::kTimerZombie);
      what = "zombie timeout";
    } else if (r < 985) {
      e.ClearAll(false);
      what = "clear all";
    } else {
      if (CPiece* p = e.GetSlotPiece(int(rng() % 12))) p->m_logPending = true;
      what = "limbo";
    }
    const std::string err = census.Check(e);
    ASSERT_EQ(err, "") << "step " << step << " (" << what << ")";
    if (step % 2000 == 0) {
      ASSERT_LE(PieceLineCount(line), int(census.seen.size())) << "step " << step;
    }
  }
  // Each piece is logged at most once: never more log lines than pieces.
  EXPECT_LE(PieceLineCount(line), int(census.seen.size()));
  EXPECT_GT(census.seen.size(), 2000u);
  EXPECT_GT(census.gone.size(), 1000u);
  dialog.reset();
  line.rig.Stop();
  EXPECT_EQ(CPiece::GetLiveCount(), 0);
}
