// The slot display's item dialogs on a headless tracking engine: "Printer" shows what the
// engine knows of the printer (or only its id and check box for an unknown id), "Diverter"
// its controller, output and polarity and drives it by hand with "Activate Now" (a
// simulated controller receives the output commands), OK stores the check box and Cancel
// does not; "Slot" shows the slot's number. Pictures of the three under build/screenshots.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <algorithm>

#include "peers/SimController.h"
#include "tracking/Diverter.h"
#include "tracking/EngineRig.h"
#include "tracking/IoProtocol.h"
#include "tracking/TavrinPrinter.h"
#include "ui/tracking/SlotItemDialogs.h"

using zvtest::EngineRig;
using zvtest::SimController;
using zvtest::WaitUntil;

namespace {

// Printers 401..404 in the four interface modes (402 with a queue limit), on addresses
// where nothing listens, and diverter 301 on output 5 of controller 1.
QByteArray Devices() {
  QByteArray io = "[Version]\r\n";
  const int modes[4] = {0, 1, 2, 7};
  for (int j = 0; j < 4; ++j)
    io += QString("[Printer %1]\r\nid=%2\r\nIP Address=127.0.42.%3\r\nPort Number=%4\r\nRecord Mode=%5\r\nMax Print Q Len=%6\r\n")
              .arg(j + 1)
              .arg(401 + j)
              .arg(30 + j)
              .arg(7330 + j)
              .arg(modes[j])
              .arg(j == 1 ? 25 : 0)
              .toLatin1();
  io += "[Diverter 1]\r\ncontroller=1\r\nid=301\r\noutput=5\r\npolarity=1\r\n";
  return io;
}

// The line with its simulated controller on the address given (one per test: the tests run
// side by side).
struct DialogLine {
  explicit DialogLine(const char* controller) : sim(controller) {
    rig.WriteSettings(QByteArray("[Controller 1]\r\nInterface=tcpip\r\nTCP/IP Address=") + controller +
                      "\r\n[System]\r\nNum Slots=4\r\n[Debug]\r\nEnabled=0\r\n");
    rig.WriteIoSetup(Devices());
    EXPECT_TRUE(sim.Listen());
    engine = &rig.Start();
    EXPECT_TRUE(WaitUntil([&] { return engine->IsControllerConnected(0) && sim.HasClient(); }));
  }
  // The output commands for output 5 received so far: the level of each.
  std::vector<int> OutputLevels() {
    std::vector<int> levels;
    for (const auto& f : sim.Received())
      if (f.Id() == IoMsg::kOutputCmd && f.Word(1) == 5) levels.push_back(f.Word(2));
    return levels;
  }
  EngineRig rig;
  SimController sim;
  CZentrova* engine = nullptr;
};

QString Shot(const QString& name) {
  const QString dir = QDir(QStringLiteral(ZV_BUILD_DIR)).filePath(QStringLiteral("screenshots"));
  QDir().mkpath(dir);
  return QDir(dir).filePath(name);
}

}  // namespace

TEST(SlotItemDialogs, ThePrinterDialogShowsWhatTheEngineKnowsOfThePrinter) {
  DialogLine line("127.0.42.41");
  struct Case {
    int id;
    QString address, maxQueue, mode;
  };
  for (const Case& c : {Case{401, "127.0.42.30", "OFF", "Data-Mode"}, Case{402, "127.0.42.31", "25", "Record-Index"},
                        Case{403, "127.0.42.32", "OFF", "Record-Key"}, Case{404, "127.0.42.33", "OFF", "Invalid/Error"}}) {
    SCOPED_TRACE(c.id);
    CDialogPrinter dialog;
    dialog.m_printerId = c.id;
    dialog.m_enabled = 1;
    dialog.OnInitDialog();
    EXPECT_EQ(dialog.windowTitle(), "Printer");
    EXPECT_EQ(dialog.GetField(CDialogPrinter::IDC_PRINTER_ID)->text(), QString::number(c.id));
    EXPECT_EQ(dialog.GetField(CDialogPrinter::IDC_PRINTER_IP_ADDRESS)->text(), c.address);
    EXPECT_EQ(dialog.GetField(CDialogPrinter::IDC_PRINTER_CONNECTED)->text(), "NO");
    EXPECT_EQ(dialog.GetField(CDialogPrinter::IDC_PRINT_MODE)->text(), "NO");
    EXPECT_EQ(dialog.GetField(CDialogPrinter::IDC_MAX_Q_LEN)->text(), c.maxQueue);
    EXPECT_EQ(dialog.GetField(CDialogPrinter::IDC_INTERFACE_MODE)->text(), c.mode);
    EXPECT_TRUE(dialog.GetEnabledBox()->isChecked());
    EXPECT_EQ(dialog.GetEnabledBox()->text(), "Printer Enabled");
  }
}

TEST(SlotItemDialogs, AnUnknownPrinterShowsOnlyItsIdAndTheCheckBox) {
  DialogLine line("127.0.42.42");
  CDialogPrinter dialog;
  dialog.m_printerId = -7;
  dialog.m_enabled = 0;
  dialog.OnInitDialog();
  EXPECT_EQ(dialog.GetField(CDialogPrinter::IDC_PRINTER_ID)->text(), "-7");
  EXPECT_EQ(dialog.GetField(CDialogPrinter::IDC_PRINTER_IP_ADDRESS)->text(), "PRINTER_IP_ADDRESS");
  EXPECT_EQ(dialog.GetField(CDialogPrinter::IDC_PRINTER_CONNECTED)->text(), "PRINTER_CONNECTED");
  EXPECT_EQ(dialog.GetField(CDialogPrinter::IDC_MAX_Q_LEN)->text(), "MAX_Q_LEN");
  EXPECT_FALSE(dialog.GetEnabledBox()->isChecked());
}

TEST(SlotItemDialogs, OkStoresTheCheckBoxAndCancelDoesNot) {
  DialogLine line("127.0.42.43");
  for (bool ok : {true, false}) {
    SCOPED_TRACE(ok);
    CDialogDiverter diverter;
    diverter.m_diverterId = 301;
    diverter.m_enabled = 1;
    diverter.OnInitDialog();
    diverter.GetEnabledBox()->setChecked(false);
    CDialogPrinter printer;
    printer.m_printerId = 401;
    printer.m_enabled = 0;
    printer.OnInitDialog();
    printer.GetEnabledBox()->setChecked(true);
    if (ok) {
      diverter.accept();
      printer.accept();
    } else {
      diverter.reject();
      printer.reject();
    }
    EXPECT_EQ(diverter.m_enabled, ok ? 0 : 1);
    EXPECT_EQ(printer.m_enabled, ok ? 1 : 0);
    // The dialogs themselves switch nothing.
    EXPECT_TRUE(line.engine->FindDiverter(301)->m_enabled);
    EXPECT_TRUE(line.engine->FindPrinter(401)->IsEnabled());
  }
}

TEST(SlotItemDialogs, TheDiverterDialogShowsTheDiverterAndActivateNowDrivesItAtOnce) {
  DialogLine line("127.0.42.44");
  CDiverter& diverter = *line.engine->FindDiverter(301);
  diverter.Activate(false);
  ASSERT_TRUE(WaitUntil([&] { return !line.OutputLevels().empty(); }));
  const size_t before = line.OutputLevels().size();
  CDialogDiverter dialog;
  dialog.m_diverterId = 301;
  dialog.m_enabled = 1;
  dialog.OnInitDialog();
  EXPECT_EQ(dialog.windowTitle(), "Diverter");
  EXPECT_EQ(dialog.GetField(CDialogDiverter::IDC_DIVERTER_ID)->text(), "301");
  EXPECT_EQ(dialog.GetField(CDialogDiverter::IDC_DIV_CTRLR_NUM)->text(), "1");
  EXPECT_EQ(dialog.GetField(CDialogDiverter::IDC_DIV_OUTPUT_NUM)->text(), "5");
  EXPECT_EQ(dialog.GetField(CDialogDiverter::IDC_POLARITY)->text(), "1");
  EXPECT_EQ(dialog.GetActivateButton()->text(), "Activate Now");

  dialog.GetActivateButton()->click();
  EXPECT_TRUE(diverter.m_active);
  EXPECT_EQ(dialog.GetActivateButton()->text(), "De-Activate Now");
  dialog.GetActivateButton()->click();
  EXPECT_FALSE(diverter.m_active);
  EXPECT_EQ(dialog.GetActivateButton()->text(), "Activate Now");
  // The controller was told both: on (polarity 1: level 1), then off (level 0). The
  // line's own set-up may drive the diverter off as well; the order of the two is what counts.
  const auto onThenOff = [&] {
    const std::vector<int> levels = line.OutputLevels();
    const auto on = std::find(levels.begin() + long(before), levels.end(), 1);
    return on != levels.end() && std::find(on, levels.end(), 0) != levels.end();
  };
  EXPECT_TRUE(WaitUntil(onThenOff));
  // Cancel does not undo a drive.
  dialog.GetActivateButton()->click();
  dialog.reject();
  EXPECT_TRUE(diverter.m_active);
}

TEST(SlotItemDialogs, AnUnknownDiverterKeepsItsFieldsAndActivateNowDoesNothing) {
  DialogLine line("127.0.42.45");
  CDialogDiverter dialog;
  dialog.m_diverterId = 399;
  dialog.OnInitDialog();
  EXPECT_EQ(dialog.GetField(CDialogDiverter::IDC_DIVERTER_ID)->text(), "399");
  EXPECT_EQ(dialog.GetField(CDialogDiverter::IDC_DIV_CTRLR_NUM)->text(), "DIV_CTRLR_NUM");
  dialog.OnActivateNow();
  EXPECT_EQ(dialog.GetActivateButton()->text(), "Activate Now");
}

TEST(SlotItemDialogs, TheSlotDialogShowsTheSlotNumber) {
  CDialogSlot dialog;
  dialog.m_slotIndex = 11;
  dialog.show();
  EXPECT_EQ(dialog.windowTitle(), "Slot");
  EXPECT_EQ(dialog.GetSlotNumber()->text(), "12");
  ASSERT_TRUE(dialog.grab().save(Shot("slot-dialog.png")));
}

TEST(SlotItemDialogs, PicturesOfThePrinterAndDiverterDialogs) {
  DialogLine line("127.0.42.46");
  CDialogPrinter printer;
  printer.m_printerId = 402;
  printer.m_enabled = 1;
  printer.show();
  QApplication::processEvents();
  ASSERT_TRUE(printer.grab().save(Shot("printer-dialog.png")));
  CDialogDiverter diverter;
  diverter.m_diverterId = 301;
  diverter.m_enabled = 0;
  diverter.show();
  QApplication::processEvents();
  ASSERT_TRUE(diverter.grab().save(Shot("diverter-dialog.png")));
}
