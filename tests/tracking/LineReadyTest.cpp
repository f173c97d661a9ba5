// The check made for every new piece that enters slot 1: a job camera that is not
// connected, and a tool rule that compares a read with a field of the piece's record
// while no data file is loaded, stop the line with one text naming every cause.
#include <gtest/gtest.h>

#include "LineRig.h"
#include "ToolRig.h"

using zvtest::LineLayout;
using zvtest::LineRig;
using zvtest::ToolRig;
using zvtest::ToolSetup;

namespace {

constexpr int kDataRecordRule = 4;  // "equals a data-record field"
constexpr int kLengthRule = 1;

struct ReadyCase {
  const char* name;
  const char* address;  // the simulated controller's
  int rule;             // the key tool's rule kind at the start
  int ruleLater;        // when not -1: the rule the tool page applies once the line runs
  bool dataFile;
  bool cameraConnected;
  const char* estop;  // the E-stop the new piece raises, empty for none
};

class LineReady : public ::testing::TestWithParam<ReadyCase> {};

TEST_P(LineReady, ANewPieceStopsTheLineForWhatIsMissing) {
  const ReadyCase& c = GetParam();
  ToolSetup key("Key");
  key.rule = c.rule;
  key.ruleValue = "2";
  ToolRig tools({key});
  LineLayout layout;
  layout.controllerAddress = c.address;
  layout.slotCount = 4;
  LineRig line(layout);
  CJobCameraInfo camera;
  camera.number = 1;
  camera.slotIndex = 1;
  camera.tools = tools.Cameras()[0].tools;
  line.rig.host.cameras = {camera};
  if (c.dataFile) line.rig.host.records = {{"K1", "Name 1"}, {"K2", "Name 2"}};
  ASSERT_TRUE(line.Start());
  CZentrova& e = line.Engine();
  e.SetJob(line.rig.folder.File("job.cjb"));
  ASSERT_EQ(e.IsDataFilePresent(), c.dataFile);
  if (c.cameraConnected) e.SetCameraConnected(0, true, false);
  ASSERT_TRUE(zvtest::WaitUntil([&] { return !e.IsTimerActive(CZentrova::kTimerCameraChange); }));
  if (c.ruleLater != -1) {
    // As the tool sheet's Apply does: the tools are numbered again; the numbering and the
    // error names stay as they were, so the line is not cleared.
    tools.Tool("Key").ruleIndex = c.ruleLater;
    CToolErrorRegistry::Get().Rebuild();
    ASSERT_FALSE(e.IsTimerActive(CZentrova::kTimerCameraChange));
  }
  ASSERT_FALSE(e.IsEStopActive());

  ASSERT_TRUE(line.Sensor(1));
  ASSERT_NE(e.GetSlotPiece(0), nullptr);
  // The E-stop's text reaches the trace and, once acknowledged, the operator's box.
  const QString expected = QString::fromUtf8(c.estop);
  int estops = 0;
  for (const QString& l : line.TraceLines()) estops += l.startsWith("EStop: ");
  EXPECT_EQ(estops, expected.isEmpty() ? 0 : 1);
  EXPECT_EQ(line.TraceCount("EStop: " + expected), expected.isEmpty() ? 0 : 1);
  ASSERT_TRUE(line.Acknowledge());
  EXPECT_EQ(line.rig.boxes.Texts(), expected.isEmpty() ? QStringList() : QStringList{expected});
}

INSTANTIATE_TEST_SUITE_P(
    Causes, LineReady,
    ::testing::Values(
        ReadyCase{"data_rule_without_data_file", "127.0.14.171", kDataRecordRule, -1, false, true,
                  "One or more rules requires a Datafile, which is not present!"},
        ReadyCase{"data_rule_with_data_file", "127.0.14.172", kDataRecordRule, -1, true, true, ""},
        ReadyCase{"other_rule_without_data_file", "127.0.14.173", kLengthRule, -1, false, true, ""},
        ReadyCase{"camera_and_data_rule", "127.0.14.174", kDataRecordRule, -1, false, false,
                  "One or more cameras not online/connected: Cam1\n"
                  "One or more rules requires a Datafile, which is not present!"},
        ReadyCase{"camera_only", "127.0.14.175", kLengthRule, -1, false, false,
                  "One or more cameras not online/connected: Cam1"},
        // A rule changed by the tool page while the line runs counts from the next piece
        // on, both ways.
        ReadyCase{"data_rule_applied_later", "127.0.14.176", kLengthRule, kDataRecordRule, false, true,
                  "One or more rules requires a Datafile, which is not present!"},
        ReadyCase{"data_rule_taken_away_later", "127.0.14.177", kDataRecordRule, kLengthRule, false, true, ""}),
    [](const ::testing::TestParamInfo<ReadyCase>& info) { return std::string(info.param.name); });

}  // namespace
