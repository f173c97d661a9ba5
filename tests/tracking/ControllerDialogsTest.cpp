// What the engine does for the dialogs that take the controllers' replies (the I/O test
// and the controller information dialogs) and for the slot configuration's save.
#include <gtest/gtest.h>

#include "LineRig.h"
#include "core/PrivateProfile.h"
#include "tracking/IoProtocol.h"

using zvtest::LineLayout;
using zvtest::LineRig;
using zvtest::WaitUntil;

namespace {
class ReplyRecorder : public IControllerReplyDialog {
 public:
  void OnVersionReply(int i, quint32 v) override { calls << QString("version %1 %2").arg(i).arg(v, 0, 16); }
  void OnCpldVersionReply(int i, int v) override { calls << QString("cpld %1 %2").arg(i).arg(v); }
  void OnEncoderCountReply(bool r1, qint32 c1, int n1, bool r2, qint32 c2, int n2) override {
    calls << QString("encoders %1 %2 %3 %4 %5 %6").arg(r1).arg(c1).arg(n1).arg(r2).arg(c2).arg(n2);
  }
  QStringList calls;
};
}  // namespace

// Both dialogs may be open at once (the controller information dialog over the I/O
// test): each gets every version and logic-version reply, the encoder states go to the
// I/O test only, and a withdrawn dialog gets nothing more.
TEST(ControllerDialogs, VersionRepliesReachEveryRegisteredDialogUntilWithdrawn) {
  LineLayout layout;
  layout.controllerAddress = "127.0.43.1";
  layout.slotCount = 3;
  LineRig line(layout);
  line.sim->SetFirmwareVersion(0x00010002u);
  line.sim->SetCpldVersion(7);
  ASSERT_TRUE(line.Start());
  CZentrova& e = line.Engine();
  // The set-up asks for the versions too: its replies are in before the dialogs register.
  ASSERT_TRUE(WaitUntil([&] { return e.GetController(0)->m_cpldVersion == 7u; }));
  line.sim->SetResponder(IoMsg::kEncoderCount, [](const zvtest::SimControllerBase::Frame&) {
    return std::vector<QByteArray>{zvtest::SimControllerBase::MakeFrame(IoMsg::kEncoderCount, 1, 0, 0, {0, 1200, 5, 0, 0, 0xFFFF})};
  });
  ReplyRecorder ioTest, info;
  e.SetIoTestDialog(&ioTest);
  e.SetControllerInfoDialog(&info);
  EXPECT_EQ(e.PingControllers(), 1);
  ASSERT_TRUE(WaitUntil([&] { return ioTest.calls.size() == 2 && info.calls.size() == 2; }));
  EXPECT_EQ(ioTest.calls, (QStringList{"version 0 10002", "cpld 0 7"}));
  EXPECT_EQ(info.calls, ioTest.calls);
  EXPECT_EQ(e.GetController(0)->m_firmwareVersion, 0x00010002u);
  EXPECT_EQ(e.GetController(0)->m_cpldVersion, 7u);

  EXPECT_EQ(e.QueryEncoders(), 1);
  ASSERT_TRUE(WaitUntil([&] { return ioTest.calls.size() == 3; }));
  EXPECT_EQ(ioTest.calls.last(), "encoders 0 1200 5 0 0 65535");
  EXPECT_EQ(info.calls.size(), 2);

  // Withdrawn: a late reply is taken by the engine (its controller's versions) only.
  e.SetControllerInfoDialog(nullptr);
  e.SetIoTestDialog(nullptr);
  line.sim->SetFirmwareVersion(0x00010003u);
  EXPECT_EQ(e.PingControllers(), 1);
  ASSERT_TRUE(WaitUntil([&] { return e.GetController(0)->m_firmwareVersion == 0x00010003u; }));
  EXPECT_EQ(ioTest.calls.size(), 3);
  EXPECT_EQ(info.calls.size(), 2);
}

// The slot configuration's OK writes every slot at once: a slot that cannot be written
// (a name with a NUL) leaves the whole file as it was, and the save says it failed.
TEST(ControllerDialogs, SlotSaveWritesEverySlotOrNone) {
  LineLayout layout;
  layout.slotCount = 3;
  layout.trace = false;
  LineRig line(layout);
  ASSERT_TRUE(line.Start());
  CZentrova& e = line.Engine();
  const QString path = line.rig.folder.File("Settings.ini");
  e.GetSlot(0)->m_divertSensor = 7;
  e.GetSlot(2)->m_name = "Exit";
  ASSERT_TRUE(e.SaveSlots());
  EXPECT_EQ(ZvProfile::GetPrivateProfileInt("Slot 1", "Divert Sensor", 0, path), 7);
  EXPECT_EQ(ZvProfile::GetPrivateProfileString("Slot 3", "Slot Name", "", path), "Exit");
  EXPECT_EQ(ZvProfile::GetPrivateProfileString("Slot 2", "Slot Name", "", path), "Slot 2");

  const QByteArray before = line.rig.folder.Read("Settings.ini");
  e.GetSlot(0)->m_divertSensor = 8;
  e.GetSlot(1)->m_name = QString("Bad") + QChar(0);
  EXPECT_FALSE(e.SaveSlots());
  EXPECT_EQ(line.rig.folder.Read("Settings.ini"), before);
}
