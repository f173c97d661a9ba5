// The I/O test dialog ("I/O Test:") and the controller information dialog ("Controller")
// on a real engine with a simulated controller: the versions and encoder lines, the
// one-second E-stop and divert pulses (on, then off, without blocking the window; never
// left on when the dialog closes), the registration with the engine and its withdrawal.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include "tracking/IoProtocol.h"
#include "tracking/LineRig.h"
#include "ui/tracking/DialogControllerInfo.h"
#include "ui/tracking/DialogIoTest.h"

using zvtest::LineLayout;
using zvtest::LineRig;
using zvtest::WaitUntil;

namespace {

QString Shot(const QString& name) {
  const QString dir = QDir(QStringLiteral(ZV_BUILD_DIR)).filePath(QStringLiteral("screenshots"));
  QDir().mkpath(dir);
  return QDir(dir).filePath(name);
}

// Output commands (0x1012) the controller received: (output, level).
std::vector<std::pair<int, int>> Outputs(const zvtest::SimControllerBase& sim, int output) {
  std::vector<std::pair<int, int>> out;
  for (const auto& f : sim.Received())
    if (f.Id() == IoMsg::kOutputCmd && f.Word(1) == output) out.emplace_back(f.Word(1), f.Word(2));
  return out;
}

// A line with controller 1 on the address (E-stop output 4), diverter 1 (id 301) on its
// output 6, camera 1 in use; extra: further Settings.ini sections.
LineLayout Layout(const char* address, const QByteArray& extra = QByteArray(), bool diverter = true) {
  LineLayout layout;
  layout.controllerAddress = address;
  layout.slotCount = 4;
  layout.trace = false;
  layout.extra = extra;
  layout.ioSetup = diverter ? "[Diverter 1]\r\nid=301\r\ncontroller=1\r\noutput=6\r\npolarity=0\r\n"
                            : "[Version]\r\n";
  return layout;
}

}  // namespace

TEST(IoTestDialog, VersionsLineAfterAPingWithOneControllerSilent) {
  // Controller 2 is configured on an address where nobody answers.
  LineRig line(Layout("127.0.43.11", "[Controller 2]\r\nInterface=tcpip\r\nTCP/IP Address=127.0.43.12\r\n"));
  line.sim->SetFirmwareVersion(0x00010002u);
  line.sim->SetCpldVersion(3);
  ASSERT_TRUE(line.Start());
  CZentrova& e = line.Engine();
  ASSERT_EQ(e.GetControllerCount(), 2);
  // The set-up's own version requests are answered before the dialog opens.
  ASSERT_TRUE(WaitUntil([&] { return e.GetController(0)->m_cpldVersion == 3u; }));
  CDialogTest dialog(e);
  EXPECT_EQ(e.GetIoTestDialog(), &dialog);
  EXPECT_EQ(dialog.GetVersionsStatic()->text(), "2 Controllers: (ping to query versions)");
  EXPECT_EQ(dialog.GetEncodersStatic()->text(), "");
  dialog.OnPingControllers();
  EXPECT_EQ(dialog.GetVersionsStatic()->text(), "2 Controller Versions: Waiting for replies...");
  ASSERT_TRUE(WaitUntil([&] { return dialog.GetVersionsStatic()->text().contains("cpld=3"); }));
  EXPECT_EQ(dialog.GetVersionsStatic()->text(), "2 Controllers. Versions: 1=1:2 (cpld=3), 2=No Reply (cpld=?)");
  // A reply for a ninth controller changes nothing.
  dialog.SetControllerVersion(8, 0x00050006u);
  dialog.SetControllerCpld(8, 9);
  EXPECT_EQ(dialog.GetVersionsStatic()->text(), "2 Controllers. Versions: 1=1:2 (cpld=3), 2=No Reply (cpld=?)");
  // The encoders as the controller reports them, for the picture.
  line.sim->SetResponder(IoMsg::kEncoderCount, [](const zvtest::SimControllerBase::Frame&) {
    return std::vector<QByteArray>{zvtest::SimControllerBase::MakeFrame(IoMsg::kEncoderCount, 1, 0, 0, {0, 48213, 117, 0, 0, 0xFFFF})};
  });
  dialog.OnQueryEncoders();
  ASSERT_TRUE(WaitUntil([&] { return dialog.GetEncodersStatic()->text().contains("48,213"); }));
  dialog.show();
  EXPECT_TRUE(dialog.grab().save(Shot("io-test.png")));
  dialog.reject();
  EXPECT_EQ(e.GetIoTestDialog(), nullptr);
}

TEST(IoTestDialog, OneControllerTexts) {
  struct Case {
    quint32 version;
    int cpld;
    const char* text;
  };
  const Case cases[] = {{0x100B0004u, 3, "1 Controller. Version: 1=100B:4 (cpld=3)"},
                        {0, 0, "1 Controller. Version: 1=No Reply (cpld=?)"},
                        {0x00020000u, 0, "1 Controller. Version: 1=2:0 (cpld=?)"}};
  LineRig line(Layout("127.0.43.13"));
  ASSERT_TRUE(line.Start());
  ASSERT_TRUE(WaitUntil([&] { return line.Engine().GetController(0)->m_cpldVersion != 0; }));
  CDialogTest dialog(line.Engine());
  EXPECT_EQ(dialog.GetVersionsStatic()->text(), "Controller Version: (ping to query)");
  line.sim->SetSilent(true);  // the table below is the only source of versions
  dialog.OnPingControllers();
  EXPECT_EQ(dialog.GetVersionsStatic()->text(), "Controller Version: waiting for reply...");
  for (const Case& c : cases) {
    dialog.SetControllerVersion(0, c.version);
    dialog.SetControllerCpld(0, c.cpld);
    EXPECT_EQ(dialog.GetVersionsStatic()->text(), c.text) << c.text;
  }
}

// The encoder line: the first reply after opening shows the whole count as the change;
// a ticks value of 0xFFFF shows no ticks; counts get a ',' every three digits.
TEST(IoTestDialog, EncoderLines) {
  LineRig line(Layout("127.0.43.14"));
  ASSERT_TRUE(line.Start());
  CDialogTest dialog(line.Engine());
  dialog.SetEncoderState(true, 1234567, 12, false, 0, 0xFFFF);
  EXPECT_EQ(dialog.GetEncodersStatic()->text(),
            "Encoder 1: Spinning, Count=1,234,567 (+1,234,567), Ticks-In-Cycle=12\n"
            "Encoder 2: Not Spinning, Count=0 (+0)");
  dialog.SetEncoderState(true, 1235000, 0, true, 5, 7);
  EXPECT_EQ(dialog.GetEncodersStatic()->text(),
            "Encoder 1: Spinning, Count=1,235,000 (+433), Ticks-In-Cycle=0\n"
            "Encoder 2: Spinning, Count=5 (+5), Ticks-In-Cycle=7");

  // The engine's own query reaches the dialog through the controller's reply.
  line.sim->SetResponder(IoMsg::kEncoderCount, [](const zvtest::SimControllerBase::Frame&) {
    return std::vector<QByteArray>{zvtest::SimControllerBase::MakeFrame(IoMsg::kEncoderCount, 1, 0, 0, {0, 1300, 0xFFFF, 0, 6, 0xFFFF})};
  });
  dialog.OnQueryEncoders();
  ASSERT_TRUE(WaitUntil([&] { return dialog.GetEncodersStatic()->text().contains("Count=1,300 "); }))
      << dialog.GetEncodersStatic()->text().toStdString();
  EXPECT_EQ(dialog.GetEncodersStatic()->text().toStdString(),
            "Encoder 1: Not Spinning, Count=1,300 (-1,233,700)\nEncoder 2: Not Spinning, Count=6 (+1)");
}

// "Activate Divert": the diverter's output on, the button greyed while the window goes
// on working, then off and the button back; a pulse still running when the dialog closes
// is ended at once.
TEST(IoTestDialog, DivertAndEStopPulses) {
  LineRig line(Layout("127.0.43.15"));
  ASSERT_TRUE(line.Start());
  CZentrova& e = line.Engine();
  auto dialog = std::make_unique<CDialogTest>(e);
  ASSERT_EQ(dialog->GetDiverterCombo()->count(), 1);
  EXPECT_EQ(dialog->GetDiverterCombo()->currentText(), "1");
  line.sim->ClearReceived();
  QTest::mouseClick(dialog->GetDivertButton(), Qt::LeftButton);
  EXPECT_FALSE(dialog->GetDivertButton()->isEnabled());
  EXPECT_TRUE(dialog->IsPulsing(CDialogTest::kTimerDivertPulse));
  ASSERT_TRUE(WaitUntil([&] { return Outputs(*line.sim, 6).size() == 1; }));
  EXPECT_EQ(Outputs(*line.sim, 6)[0].second, 0);  // polarity 0: on is level 0
  // The pulse ends by its timer (a generous wait: the machine may be slow).
  ASSERT_TRUE(WaitUntil([&] { return Outputs(*line.sim, 6).size() == 2; }, 30000));
  EXPECT_EQ(Outputs(*line.sim, 6)[1].second, 1);
  EXPECT_TRUE(dialog->GetDivertButton()->isEnabled());

  // E-stop pulse, ended by its timer entry; the outputs were off before, so they go off.
  QTest::mouseClick(dialog->GetEStopButton(), Qt::LeftButton);
  EXPECT_TRUE(e.AreEStopOutputsOn());
  EXPECT_FALSE(dialog->GetEStopButton()->isEnabled());
  dialog->OnTimer(CDialogTest::kTimerEStopPulse);
  EXPECT_FALSE(e.AreEStopOutputsOn());
  EXPECT_TRUE(dialog->GetEStopButton()->isEnabled());
  ASSERT_TRUE(WaitUntil([&] { return Outputs(*line.sim, 4).size() >= 2; }));
  EXPECT_EQ(Outputs(*line.sim, 4).back().second, 1);

  // Closed in the middle of both pulses: both outputs are off again at once.
  line.sim->ClearReceived();
  QTest::mouseClick(dialog->GetDivertButton(), Qt::LeftButton);
  QTest::mouseClick(dialog->GetEStopButton(), Qt::LeftButton);
  dialog->reject();
  EXPECT_FALSE(e.AreEStopOutputsOn());
  ASSERT_TRUE(WaitUntil([&] { return Outputs(*line.sim, 6).size() == 2 && Outputs(*line.sim, 4).size() == 2; }));
  EXPECT_EQ(Outputs(*line.sim, 6)[1].second, 1);
  EXPECT_EQ(Outputs(*line.sim, 4)[1].second, 1);
  dialog.reset();
  EXPECT_EQ(e.GetIoTestDialog(), nullptr);
}

// A pulse while the line's E-stop holds the outputs on leaves them on at its end.
TEST(IoTestDialog, EStopPulseDoesNotReleaseAStoppedLine) {
  LineRig line(Layout("127.0.43.16"));
  ASSERT_TRUE(line.Start());
  CZentrova& e = line.Engine();
  e.SetEStopOutputs(true);
  CDialogTest dialog(e);
  dialog.OnActivateEStop();
  dialog.OnTimer(CDialogTest::kTimerEStopPulse);
  EXPECT_TRUE(e.AreEStopOutputsOn());
}

// Without a diverter the divert combo is empty and "Activate Divert" sends nothing; the
// camera combo lists the cameras in use.
TEST(IoTestDialog, NoDiverterNothingToFire) {
  LineRig line(Layout("127.0.43.17", QByteArray(), false));
  ASSERT_TRUE(line.Start());
  CZentrova& e = line.Engine();
  e.SetCameraConnected(0, true, false);
  e.SetCameraConnected(2, true, false);
  CDialogTest dialog(e);
  EXPECT_EQ(dialog.GetDiverterCombo()->count(), 0);
  EXPECT_EQ(dialog.GetCameraCombo()->count(), 2);
  EXPECT_EQ(dialog.GetCameraCombo()->itemText(1), "3");
  // The cameras' change clears the line (outputs included) on a timer; what the engine
  // sent for it has arrived once a round trip made after it has.
  ASSERT_TRUE(WaitUntil([&] { return !e.IsCameraChangePending(); }));
  ASSERT_TRUE(line.RoundTrip());
  line.sim->ClearReceived();
  dialog.OnActivateDivert();
  EXPECT_TRUE(dialog.GetDivertButton()->isEnabled());
  EXPECT_FALSE(dialog.IsPulsing(CDialogTest::kTimerDivertPulse));
  // A round trip proves no output command was sent before it.
  ASSERT_TRUE(line.RoundTrip());
  EXPECT_EQ(line.sim->CountReceived(IoMsg::kOutputCmd), 0);
}

TEST(ControllerInfoDialog, ShowsTheLiveControllerAndPings) {
  LineRig line(Layout("127.0.43.21"));
  line.sim->SetFirmwareVersion(0x100B0004u);
  line.sim->SetCpldVersion(3);
  ASSERT_TRUE(line.Start());
  CZentrova& e = line.Engine();
  // The set-up asked for the versions: the engine knows them.
  ASSERT_TRUE(WaitUntil([&] { return e.GetController(0)->m_cpldVersion == 3u; }));
  auto dialog = std::make_unique<CDialogControllerInfo>(0, nullptr);
  EXPECT_EQ(e.GetControllerInfoDialog(), dialog.get());
  using R = CDialogControllerInfo;
  EXPECT_EQ(dialog->GetValue(R::kNumber)->text(), "1");
  EXPECT_EQ(dialog->GetValue(R::kInterface)->text(), "Ethernet (Tcp/Ip)");
  EXPECT_EQ(dialog->GetValue(R::kParameters)->text(), "127.0.43.21");
  EXPECT_EQ(dialog->GetValue(R::kConnected)->text(), "YES");
  EXPECT_EQ(dialog->GetValue(R::kFirmware)->text(), "100B:4");
  EXPECT_EQ(dialog->GetValue(R::kLogic)->text(), "3");
  EXPECT_TRUE(dialog->GetPingButton()->isEnabled());
  EXPECT_EQ(dialog->GetPingReply()->text(), "");

  line.sim->SetFirmwareVersion(0x100C0001u);
  line.sim->SetCpldVersion(4);
  QTest::mouseClick(dialog->GetPingButton(), Qt::LeftButton);
  EXPECT_EQ(dialog->GetValue(R::kFirmware)->text(), "???");
  EXPECT_EQ(dialog->GetPingReply()->text(), "Waiting for reply...");
  ASSERT_TRUE(WaitUntil([&] { return dialog->GetValue(R::kLogic)->text() == "4"; }));
  EXPECT_EQ(dialog->GetValue(R::kFirmware)->text(), "100C:1");
  EXPECT_EQ(dialog->GetPingReply()->text(), "");
  dialog->show();
  EXPECT_TRUE(dialog->grab().save(Shot("controller-info.png")));

  // Another controller's reply: the button and the reply line, not this one's values.
  dialog->OnPingNow();
  dialog->OnVersion(1, 0x00090009u);
  dialog->OnCpld(1, 9);
  EXPECT_EQ(dialog->GetPingReply()->text(), "");
  EXPECT_EQ(dialog->GetValue(R::kFirmware)->text(), "???");
  EXPECT_EQ(dialog->GetValue(R::kLogic)->text(), "???");

  // Closed before the reply: the late reply reaches no dialog.
  dialog->reject();
  EXPECT_EQ(e.GetControllerInfoDialog(), nullptr);
  dialog.reset();
  line.sim->SetFirmwareVersion(0x100D0000u);
  e.PingControllers();
  ASSERT_TRUE(WaitUntil([&] { return e.GetController(0)->m_firmwareVersion == 0x100D0000u; }));
}

TEST(ControllerInfoDialog, AbsentAndUnconnectedControllers) {
  // Controller 2 is configured where nobody listens: not connected.
  LineRig line(Layout("127.0.43.22", "[Controller 2]\r\nInterface=tcpip\r\nTCP/IP Address=127.0.43.23\r\n"));
  ASSERT_TRUE(line.Start());
  using R = CDialogControllerInfo;
  {
    CDialogControllerInfo dialog(1, nullptr);
    EXPECT_EQ(dialog.GetValue(R::kNumber)->text(), "2");
    EXPECT_EQ(dialog.GetValue(R::kParameters)->text(), "127.0.43.23");
    EXPECT_EQ(dialog.GetValue(R::kConnected)->text(), "NO");
    EXPECT_EQ(dialog.GetValue(R::kFirmware)->text(), "???");
    EXPECT_EQ(dialog.GetValue(R::kLogic)->text(), "???");
    EXPECT_FALSE(dialog.GetPingButton()->isEnabled());
    // A reply of any controller enables "Ping Now" again.
    dialog.OnVersion(0, 0x100B0004u);
    EXPECT_TRUE(dialog.GetPingButton()->isEnabled());
    EXPECT_EQ(dialog.GetValue(R::kFirmware)->text(), "???");
  }
  EXPECT_EQ(line.Engine().GetControllerInfoDialog(), nullptr);
  // No controller 5: only the number; the ping does nothing.
  CDialogControllerInfo none(4, nullptr);
  EXPECT_EQ(none.GetValue(R::kNumber)->text(), "5");
  EXPECT_EQ(none.GetValue(R::kInterface)->text(), "-");
  none.OnPingNow();
  EXPECT_EQ(none.GetPingReply()->text(), "");
}
