// The camera panel: the tools grid's row texts, exposure and gain entry refused with the
// camera kind's range and accepted within it, the arrows stopping at the ends, the
// controls usable per camera kind, decode and orientation changes, the
// search-rectangle buttons and the hidden button that saves the current image.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QAbstractButton>
#include <QToolButton>
#include <memory>

#include "cameras/Camera.h"
#include "cameras/CameraKinds.h"
#include "core/AppCore.h"
#include "core/Settings.h"
#include "core/TextUtil.h"
#include "inspection/ToolKinds.h"
#include "support/AccessibleTree.h"
#include "support/LoadedRecordPage.h"
#include "support/TestSupport.h"
#include "vision/CameraImage.h"
#include "ui/camera/CameraPanelDlg.h"
#include "CameraPanelTestHost.h"
#include "ui/framework/SftTableView.h"
#include "ui/framework/SftTree.h"

namespace {

using Host = zvtest::CameraPanelTestHost;

class CameraPanel : public ::testing::Test {
 protected:
  void SetUp() override {
    usb.number = 2;
    usb.serialNumber = 1201;
    usb.exposure = 1000;
    usb.gain = 10;
    host.camera = &usb;
    panel = std::make_unique<CCameraPanelDlg>(&host);
    panel->resize(1000, 700);
  }
  void TearDown() override { panel.reset(); }
  CTool& AddTool(CCamera& camera, const QString& name) {
    camera.tools.push_back(std::make_unique<CDataMatrixTool>(camera.number, name, app.GetSettings()));
    return *camera.tools.back();
  }
  void Select(CCamera* camera) {
    host.camera = camera;
    panel->RefreshCamera(true);
  }
  void Type(QLineEdit* edit, const QString& text) {
    edit->setText(text);
    QTest::keyClick(edit, Qt::Key_Return);
  }

  KovAppCore app;
  zvtest::ScriptedMessageBox boxes;
  CUsbCamera usb{app.GetSettings()};
  Host host;
  std::unique_ptr<CCameraPanelDlg> panel;
};

TEST(CameraPanelRows, ToolRowTextsWithAndWithoutResults) {
  KovAppCore app;
  const CSettings& s = app.GetSettings();
  CDataMatrixTool code(1, "Code", s);
  CLinearTool bar(1, "Bar", s);
  bar.barCodeType = 15;
  COmrTool marks(1, "Marks", s);

  auto row = [](const CTool& t) { return CCameraPanelDlg::ToolRowTexts(t).texts; };
  // A new tool.
  EXPECT_EQ(row(code), (std::array<QString, 6>{"Code", "Data Matrix", "---- (0/0)", "----------", "----------",
                                                "----------"}));
  EXPECT_EQ(row(bar)[1], "93");
  EXPECT_EQ(row(marks)[1], "OMR");
  code.passCount = 3;
  code.failCount = 1;
  EXPECT_EQ(row(code)[2], "---- (3/1)");

  struct Case {
    bool pass, hasGrade;
    int grade;
    float score;
    double seconds;
    const char *passFail, *time, *score_;
  };
  const Case cases[] = {
      {true, true, 4, 0.f, 0.0123, "Pass (3/1)", "12.3", "A"},
      {false, true, 0, 0.f, 0.0051, "Fail (3/1)", "05.1", "F"},
      {true, true, 9, 0.f, 0.0, "Pass (3/1)", "00.0", "-"},
      {false, false, -1, 87.04f, 0.25, "Fail (3/1)", "250.0", "87.0 "},
  };
  for (const Case& c : cases) {
    CToolDisplayResult& r = code.lastResult;
    r.hasResult = true;
    r.pass = c.pass;
    r.text = "0123";
    r.hasGrade = c.hasGrade;
    r.grade = c.grade;
    r.score = c.score;
    r.decodeTime = c.seconds;
    const CCameraPanelDlg::RowTexts texts = CCameraPanelDlg::ToolRowTexts(code);
    EXPECT_EQ(texts.texts[2], c.passFail);
    EXPECT_EQ(texts.texts[3], "0123");
    EXPECT_EQ(texts.texts[4], c.time);
    EXPECT_EQ(texts.texts[5], c.score_);
    EXPECT_TRUE(texts.hasResult);
    EXPECT_EQ(texts.passed, c.pass);
  }
}

// A read is 8-bit text made wide: the Result column shows it as the loaded data file's
// characters, as the run grid does; an OCR font's character beyond 255 stays as it is.
TEST(CameraPanelRows, TheReadShowsAsTheLoadedDataFilesCharacters) {
  KovAppCore app;
  CDataMatrixTool code(1, "Code", app.GetSettings());
  struct Case {
    int page;  // 0: no data file
    QString read;
    QString shown;
  };
  const Case cases[] = {
      {1252, QString::fromLatin1("L\x80" "1"), QStringLiteral("L\u20ac1")},
      {1252, QString::fromLatin1("Caf\xE9 \x9C"), QStringLiteral("Caf\u00e9 \u0153")},
      {1251, QString::fromLatin1("L\x80" "1"), QStringLiteral("L\u04021")},
      // Without a data file (a record server's line) reads are in the platform's page.
      {0, QString::fromLatin1("L\x80" "1"), QStringLiteral("L\u20ac1")},
      {0xFFFF, QString::fromLatin1("L\x80" "1"), QString::fromLatin1("L\x80" "1")},
      {1252, QStringLiteral("L\u20ac1"), QStringLiteral("L\u20ac1")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shown.toStdString());
    zvtest::LoadedRecordPage page(c.page);
    code.lastResult.hasResult = true;
    code.lastResult.pass = true;
    code.lastResult.text = c.read;
    EXPECT_EQ(CCameraPanelDlg::ToolRowTexts(code).texts[3], c.shown);
  }
}

TEST_F(CameraPanel, ExposureAndGainAreCheckedAgainstTheCameraKindsRange) {
  CGigELineScanCamera lineScan(app.GetSettings());
  lineScan.number = 3;
  struct Case {
    CCamera* camera;
    bool gain;
    const char* typed;
    bool accepted;
    const char* warning;
  };
  const Case cases[] = {
      {&usb, false, "2001", false, "Invalid exposure value.\n\nPlease enter a value between 20 and 2000."},
      {&usb, false, "19", false, "Invalid exposure value.\n\nPlease enter a value between 20 and 2000."},
      {&usb, false, "", false, "Invalid exposure value.\n\nPlease enter a value between 20 and 2000."},
      {&usb, false, "2000", true, nullptr},
      {&usb, true, "0", false, "Invalid gain value.\n\nPlease enter a value between 1 and 49."},
      {&usb, true, "49", true, nullptr},
      {&lineScan, false, "21", false, "Invalid exposure value.\n\nPlease enter a value between 6 and 20."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    Select(c.camera);
    c.camera->exposure = 500;
    c.camera->gain = 5;
    const int boxesBefore = boxes.Count();
    const int modifiedBefore = host.modified;
    QLineEdit* edit = c.gain ? panel->GetGainEdit() : panel->GetExposureEdit();
    // (The line-scan camera's edit is greyed; its range still holds for Enter.)
    edit->setText(c.typed);
    if (c.gain) {
      panel->OnGainEntered();
    } else {
      panel->OnExposureEntered();
    }
    if (c.accepted) {
      EXPECT_EQ(boxes.Count(), boxesBefore);
      EXPECT_EQ(c.gain ? c.camera->gain : c.camera->exposure, QString(c.typed).toInt());
      EXPECT_EQ(host.modified, modifiedBefore + 1);
    } else {
      ASSERT_EQ(boxes.Count(), boxesBefore + 1);
      EXPECT_EQ(boxes.Texts().last(), c.warning);
      EXPECT_EQ(c.gain ? c.camera->gain : c.camera->exposure, c.gain ? 5 : 500);
      EXPECT_EQ(host.modified, modifiedBefore);
    }
  }
}

TEST_F(CameraPanel, EnterInTheEditRunsTheCheckAndArrowsStopAtTheEnds) {
  panel->show();
  Type(panel->GetExposureEdit(), "2001");
  EXPECT_EQ(boxes.Count(), 1);
  panel->GetExposureEdit()->setText("1999");
  panel->StepExposure(1);
  panel->StepExposure(1);
  panel->StepExposure(1);
  EXPECT_EQ(panel->GetExposureEdit()->text(), "2000");
  EXPECT_EQ(usb.exposure, 2000);
  panel->GetGainEdit()->setText("abc");  // not a number: the range's low end
  panel->StepGain(-1);
  EXPECT_EQ(panel->GetGainEdit()->text(), "1");
  EXPECT_EQ(usb.gain, 1);
}

TEST_F(CameraPanel, ControlsFollowTheSelectedCamerasKind) {
  CExternalCamera external(app.GetSettings());
  external.number = 4;
  external.tools.push_back(std::make_unique<CExternalTool>(4, QStringLiteral("EXT1"), app.GetSettings()));
  AddTool(usb, "Code");
  auto enabled = [this](const QString& name) {
    for (QWidget* w : panel->findChildren<QWidget*>())
      if (w->accessibleName() == name) return w->isEnabled();
    ADD_FAILURE() << qPrintable(name);
    return false;
  };
  QString serial;
  FormatInt(serial, 1201, true);  // grouped as the user's locale groups digits
  struct Case {
    CCamera* camera;
    bool exposure, settable, rectangle;
    int rows;
    QString number, tooltip;
  };
  const Case cases[] = {
      {nullptr, false, false, false, 0, "", ""},
      {&usb, true, true, true, 1, "2", "Camera #: 2\nSerial #: " + serial},
      {&external, false, false, false, 1, "4", "Camera #: 4\nExternal\nNOT OPEN"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.number.toStdString());
    Select(c.camera);
    EXPECT_EQ(enabled("Exposure"), c.exposure);
    EXPECT_EQ(enabled("Gain down"), c.exposure);
    EXPECT_EQ(enabled("Orientation"), c.settable);
    EXPECT_EQ(panel->findChild<QRadioButton*>()->isEnabled(), c.settable);
    EXPECT_EQ(panel->GetSetRectButton()->isEnabled(), c.rectangle);
    EXPECT_EQ(panel->GetToolsGrid()->GetItemCount(), c.rows);
    EXPECT_EQ(panel->GetCameraNumberLabel()->text(), c.number);
    EXPECT_EQ(panel->GetCameraNumberLabel()->toolTip(), c.tooltip);
    if (c.camera == &usb) {
      EXPECT_EQ(panel->GetExposureEdit()->text(), "1000");
    }
  }
}

TEST_F(CameraPanel, DecodeTriggerAndOrientationChangeTheCamera) {
  CTool& code = AddTool(usb, "Code");
  code.searchRectActive = true;
  code.searchRect = CRect(500, 300, 630, 470);
  usb.triggerMode = 0;
  Select(&usb);
  auto radio = [this](const QString& text) {
    for (QRadioButton* r : panel->findChildren<QRadioButton*>())
      if (r->text() == text) return r;
    return static_cast<QRadioButton*>(nullptr);
  };
  radio("Off")->click();
  EXPECT_FALSE(usb.decode);
  EXPECT_EQ(host.runStates, 1);
  radio("External")->click();
  EXPECT_EQ(usb.triggerMode, 1);
  EXPECT_EQ(host.runStates, 2);

  // A quarter turn keeps the rectangle inside the turned image (480 x 640).
  panel->OnOrientationChosen(1);
  EXPECT_EQ(usb.orientation, 1);
  EXPECT_EQ(code.searchRect, CRect(479, 300, 479, 470));
  EXPECT_EQ(host.turned, 1);
  EXPECT_GE(host.modified, 3);
}

// A screen reader toggles a radio button without a click: the camera changes as it does
// for a click. Showing a camera (its radios set to its state) changes nothing on it.
TEST_F(CameraPanel, RadiosToggledByAScreenReaderChangeTheCamera) {
  usb.triggerMode = 0;
  usb.decode = true;
  Select(&usb);
  const int modified = host.modified;
  const int runStates = host.runStates;
  auto radio = [this](const QString& text) {
    for (QRadioButton* r : panel->findChildren<QRadioButton*>())
      if (r->text() == text) return r;
    return static_cast<QRadioButton*>(nullptr);
  };
  ASSERT_TRUE(zvtest::ToggleAccessibly(radio("Off")));
  EXPECT_FALSE(usb.decode);
  EXPECT_EQ(host.runStates, runStates + 1);
  ASSERT_TRUE(zvtest::ToggleAccessibly(radio("External")));
  EXPECT_EQ(usb.triggerMode, 1);
  EXPECT_EQ(host.runStates, runStates + 2);
  EXPECT_EQ(host.modified, modified + 2);

  CUsbCamera other{app.GetSettings()};
  other.number = 3;
  other.decode = true;
  other.triggerMode = 0;
  Select(&other);
  Select(&usb);
  EXPECT_EQ(host.modified, modified + 2);
  EXPECT_EQ(host.runStates, runStates + 2);
  EXPECT_TRUE(other.decode);
  EXPECT_EQ(other.triggerMode, 0);
  EXPECT_FALSE(usb.decode);
  EXPECT_EQ(usb.triggerMode, 1);
}

TEST_F(CameraPanel, SearchRectangleButtonsArmAndDelete) {
  CTool& code = AddTool(usb, "Code");
  Select(&usb);
  EXPECT_FALSE(panel->GetDeleteRectButton()->isEnabled());
  panel->GetSetRectButton()->click();
  EXPECT_EQ(panel->GetDrawing().mode, 1);
  EXPECT_TRUE(panel->GetSetRectButton()->isChecked());
  panel->GetSetRectButton()->click();
  EXPECT_EQ(panel->GetDrawing().mode, 0);
  EXPECT_FALSE(panel->GetSetRectButton()->isChecked());

  code.searchRectActive = true;
  code.searchRect = CRect(10, 10, 60, 60);
  panel->RefreshCamera(false);
  ASSERT_TRUE(panel->GetDeleteRectButton()->isEnabled());
  panel->GetDeleteRectButton()->click();
  EXPECT_FALSE(code.searchRectActive);
  EXPECT_FALSE(panel->GetDeleteRectButton()->isEnabled());
  EXPECT_EQ(host.modified, 1);
}

TEST_F(CameraPanel, HiddenButtonSavesTheCurrentImageInTheProgramFolder) {
  zvtest::TempProgramFolder folder;
  app.SetProgramFolder(folder.Path());
  QPushButton* save = panel->GetSaveImageButton();
  ASSERT_NE(save, nullptr);
  EXPECT_EQ(save->text(), "Button1");
  EXPECT_TRUE(save->isHidden());
  // Without an image nothing is written.
  save->click();
  EXPECT_FALSE(folder.Exists("Zentrova.bmp"));

  std::vector<std::uint8_t> pixels(5 * 3);
  for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = std::uint8_t(17 * i);
  auto* image = (new CCameraImage)->AddRef();
  ASSERT_TRUE(image->SetPixels(5, 3, 8, 5, pixels.data(), std::uint32_t(pixels.size()), 1));
  usb.SetCurrentImage(image);
  save->click();
  const QImage saved(folder.File("Zentrova.bmp"));
  ASSERT_EQ(saved.size(), QSize(5, 3));
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 5; ++x) EXPECT_EQ(qGray(saved.pixel(x, y)), pixels[std::size_t(y * 5 + x)]) << x << "," << y;
}

// Narrowed, the tools grid's columns give way in turn: the time and score first, then the
// name (keeping its beginning), then the kind and the counts; the read last, and a read
// still too long keeps its end, where the codes of a run differ.
TEST_F(CameraPanel, NarrowToolsGridKeepsTheReadLongestAndItsEnd) {
  CTool& tool = AddTool(usb, "Lot number");
  tool.passCount = 142;
  tool.failCount = 3;
  CToolDisplayResult& r = tool.lastResult;
  r.hasResult = r.pass = true;
  r.text = "LOT26-000147";
  r.decodeTime = 0.0014;
  r.hasGrade = true;
  r.grade = 9;  // no grade letter: "-"
  panel->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(panel.get(), zvtest::kPatientMs));
  Select(&usb);
  CSftTree& grid = *panel->GetToolsGrid();
  const QString texts[6] = {"Lot number", "Data Matrix", "Pass (142/3)", "LOT26-000147", "01.4", "-"};
  int fitted[6];
  for (int c = 0; c < 6; ++c) {
    ASSERT_EQ(grid.GetCellText(0, c), texts[c]);
    fitted[c] = grid.GetFittedColumnWidth(c);
  }
  const int minimum = 36;  // the narrowest a squeezed column gets
  const QChar ellipsis(0x2026);
  const struct {
    int room;                 // the grid's room for its columns at most
    const char* whole;        // the columns shown whole ('x') or shortened ('-')
  } cases[] = {
      {fitted[0] + fitted[1] + fitted[2] + fitted[3] + 2 * minimum, "xxxx--"},
      {minimum + fitted[1] + fitted[2] + fitted[3] + 2 * minimum, "-xxx--"},
      {5 * minimum + fitted[3], "---x--"},
      {5 * minimum + fitted[3] / 2, "------"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.whole);
    // The grid given that room in the panel's row.
    grid.setFixedWidth(c.room + grid.width() - grid.GetView()->viewport()->width());
    ASSERT_TRUE(zvtest::WaitUntil([&] { return grid.GetView()->viewport()->width() == c.room; }));
    for (int column = 0; column < 6; ++column) {
      const QString shown = grid.GetView()->ShownText(0, column);
      if (c.whole[column] == 'x') {
        EXPECT_EQ(shown, texts[column]) << column;
      } else if (column == 3) {
        EXPECT_TRUE(shown.startsWith(ellipsis) && shown.size() > 3 && texts[3].endsWith(shown.mid(1)))
            << shown.toStdString();
      } else if (column < 3) {
        EXPECT_TRUE(shown.endsWith(ellipsis) && texts[column].startsWith(shown.chopped(1)))
            << column << ": " << shown.toStdString();
      }
    }
    for (int column : {4, 5}) EXPECT_LE(grid.GetColumnWidth(column), minimum) << column;
  }
}

}  // namespace

TEST_F(CameraPanel, ToolButtonsCarryTheirTooltips) {
  const struct {
    const char* name;
    const char* tooltip;
  } cases[] = {
      {"Add Tool", "Click for Add Tool menu"},
      {"Tool properties", "Tool properties"},
      {"Delete tool", "Delete tool"},
      {"Set search rectangle", "Set search rectangle"},
      {"Set relative search rectangle", "Set relative search rectangle"},
      {"Delete search rectangle", "Delete search rectangle"},
  };
  const QList<QAbstractButton*> buttons = panel->findChildren<QAbstractButton*>();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QAbstractButton* found = nullptr;
    for (QAbstractButton* b : buttons)
      if (b->accessibleName() == QLatin1String(c.name)) found = b;
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->toolTip(), QString::fromLatin1(c.tooltip));
  }
}
