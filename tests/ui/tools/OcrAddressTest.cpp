// The OCR address page and its dialogs: the data-field list, the save checks with their
// texts and the item they select, the apply into the tool, the threshold dialog's value,
// the address line chosen from rows of characters, the test walk's verdicts, and a
// train / decode / test round on a drawn address block.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <opencv2/imgproc.hpp>

#include "../camera/CameraTestImages.h"
#include "ToolViewFixture.h"
#include "support/AccessibleTree.h"
#include "support/Patience.h"
#include "support/TestSupport.h"
#include "../tracking/ModalDriver.h"
#include "cameras/ImageConversion.h"
#include "core/FileDataTypeSettings.h"
#include "core/IniFile.h"
#include "core/StringTable.h"
#include "datafile/DataFileFront.h"
#include "inspection/OcrAddressReader.h"
#include "inspection/ToolKinds.h"
#include "ui/framework/PropertySpinEdit.h"
#include "ui/controls/PropCtrl.h"
#include "ui/framework/SftTableView.h"
#include "ui/framework/SftTree.h"
#include "ui/tools/RheDlgOcrAddressTest.h"
#include "ui/tools/RheDlgOcrAddressThreshold.h"
#include "ui/tools/RheDlgOcrAddressTrainDecode.h"
#include "ui/tools/RheDlgToolSheet.h"
#include "ui/tools/RheToolPageOcrAddress.h"
#include "ui/tools/ToolImageWnd.h"
#include "ui/tracking/ScreenshotPath.h"
#include "vision/CameraImage.h"
#include "vision/ProOcr.h"

namespace {

// --- The test on a data file of another page ----------------------------------------------

// The typed text and the read are the characters of the loaded file's page, and a record's
// text is its bytes: the test compares them as the file's bytes. On a 1250 file a town's
// name in Polish letters read as itself matches (no letter becomes the "?" that matches
// anything and counts for nothing), and another letter does not.
TEST(OcrAddressTestDialog, TextsAreComparedInTheDataFilesPage) {
  zvtest::TempProgramFolder folder;
  CSynchronousLoadRunner runner;
  CDataFileDefinition definition = CFileDataTypeSettings::BuiltInLayout(CDataFileDefinition::CSV);
  definition.CodePage = 1250;
  CDataFileFront front(nullptr, &runner);
  front.SetCurrentDefinition(&definition);
  folder.Write("a.csv", "\xa3\xf3" "d\x9f\r\n");
  ASSERT_EQ(front.OpenDataFile(folder.File("a.csv"), false), CDataFileFront::Loaded);
  const QString lodz = QStringLiteral("\u0141\u00f3d\u017a");
  struct Case {
    const char* name;
    QString read;
    const char* verdict;
  };
  const Case cases[] = {
      {"the same letters", lodz, "Matched"},
      {"another letter", QStringLiteral("\u017b\u00f3d\u017a"), "Didn't Match"},
      {"a letter the page cannot hold", QStringLiteral("\u0416\u00f3d\u017a"), "Didn't Match"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RheDlgOcrAddressTest dialog(nullptr, &front);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog, zvtest::kPatientMs));
    dialog.TypedTextRadio()->setChecked(true);
    dialog.InputBox()->setText(lodz);
    dialog.ReadBox()->setText(c.read);
    QString verdict, shown;
    zvtest::WhenModal<RheDlgOcrAddressTestResult>([&](RheDlgOcrAddressTestResult& result) {
      verdict = result.Verdict()->text();
      shown = result.TestText()->text();
      result.accept();
    });
    EXPECT_TRUE(dialog.Test());
    EXPECT_EQ(verdict, c.verdict);
    EXPECT_EQ(shown, lodz);
  }
}

// --- Data fields ---------------------------------------------------------------------------

TEST(OcrAddressDataFields, TextIsReadAsFieldNumbersFromOne) {
  const struct {
    const char* text;
    bool ok;
    std::vector<int> fields;
  } cases[] = {
      {"1,5", true, {0, 4}}, {"99", true, {98}},  {"3,1,2", true, {2, 0, 1}}, {"1,,5", false, {}},
      {"0", false, {}},      {"100", false, {}},  {"", false, {}},           {"1, 5", false, {}},
      {"-1", false, {}},     {"2,x", false, {}},  {"1,5,", false, {}},
  };
  for (const auto& c : cases) {
    // A refused text leaves the fields the page had.
    const std::vector<int> before{7, 7, 7};
    std::vector<int> fields = before;
    EXPECT_EQ(RheToolPageOcrAddress::ParseDataFields(QString::fromLatin1(c.text), 99, fields), c.ok) << c.text;
    EXPECT_EQ(fields, c.ok ? c.fields : before) << c.text;
  }
  EXPECT_EQ(RheToolPageOcrAddress::FormatDataFields({0, 4}), "1,5");
  EXPECT_EQ(RheToolPageOcrAddress::FormatDataFields({}), "");
}

TEST(OcrAddressItems, NamesAndCommentsComeFromTheListWithTheirRanges) {
  EXPECT_EQ(RheToolPageOcrAddress::ItemText(0), "Name");
  EXPECT_EQ(RheToolPageOcrAddress::ItemText(3), "Maximum allowed decode time in milliseconds.\nRange: 1-1000");
  EXPECT_EQ(RheToolPageOcrAddress::ItemText(15), "Percent of characters that must pass.\nRange: 10-100%");
  // The list continues in the next entry.
  EXPECT_EQ(RheToolPageOcrAddress::ItemText(18), "Max. vertical gap");
  EXPECT_EQ(RheToolPageOcrAddress::ItemText(32), "Threshold image");
  EXPECT_EQ(RheToolPageOcrAddress::ItemText(33), "Show threshold image");
}

// --- Address line --------------------------------------------------------------------------

TEST(OcrAddressLines, RowsOrderedTopToBottomPickTheAddressLine) {
  // Characters of three rows, given middle row first and out of order within the rows.
  const std::vector<CRect> rects = {
      CRect(40, 50, 50, 62), CRect(10, 52, 20, 64),   // middle row
      CRect(30, 10, 40, 22), CRect(5, 11, 15, 23),    // top row
      CRect(10, 90, 20, 102), CRect(25, 91, 35, 103), // bottom row
  };
  EXPECT_EQ(ChooseAddressLine(rects, 1), (std::vector<int>{3, 2}));
  EXPECT_EQ(ChooseAddressLine(rects, 2), (std::vector<int>{1, 0}));
  EXPECT_EQ(ChooseAddressLine(rects, 3), (std::vector<int>{4, 5}));
  EXPECT_TRUE(ChooseAddressLine(rects, 4).empty());
  EXPECT_TRUE(ChooseAddressLine({}, 1).empty());
  // A row is what overlaps its first character: touching edges still overlap.
  EXPECT_EQ(ChooseAddressLine({CRect(0, 0, 5, 10), CRect(6, 10, 9, 20)}, 1), (std::vector<int>{0, 1}));
  EXPECT_EQ(ChooseAddressLine({CRect(0, 0, 5, 10), CRect(6, 11, 9, 20)}, 2), (std::vector<int>{1}));
}

// --- Test walk -----------------------------------------------------------------------------

TEST(OcrAddressTestWalk, VerdictsOfTheRules) {
  const struct {
    const char* test;
    const char* read;
    bool caseSens, subs;
    int passRate;
    bool matched, passRateFailed;
    int position;  // checked when not matched by the walk
    const char* verdict;
  } cases[] = {
      {"JOHN SMITH", "JOHNSMITH", false, true, 100, true, false, -1, "Matched"},
      {"ABCDEF", "AB?DEF", false, true, 90, false, true, -1, "Didn't Match (pass rate)"},
      {"ABCDEF", "AB?DEF", false, true, 80, true, false, -1, "Matched"},
      {"A0B", "AOB", false, true, 100, true, false, -1, "Matched"},
      {"A0B", "AOB", false, false, 100, false, false, 1, "Didn't Match"},
      {"main st", "MAIN ST", false, true, 100, false, false, 5, "Didn't Match"},
      {"mainst", "MAINST", false, true, 100, true, false, -1, "Matched"},
      {"mainst", "MAINST", true, true, 100, false, false, 0, "Didn't Match"},
      {"ABC", "", false, true, 10, false, true, -1, "Didn't Match (pass rate)"},
      {"", "", false, true, 10, false, true, -1, "Didn't Match (pass rate)"},
      {"ABC", "ABCD", false, true, 100, false, false, 3, "Didn't Match"},
      {"ABCD", "ABC", false, true, 100, false, false, 3, "Didn't Match"},
  };
  for (const auto& c : cases) {
    COcrMatchRules rules;
    rules.caseSensitive = c.caseSens;
    rules.commonSubs = c.subs;
    rules.passRate = c.passRate;
    rules.lookAlike = &IsOcrLookAlike;
    const COcrMatchOutcome o = CDataFileFront::MatchText(c.test, c.read, rules);
    const std::string label = std::string(c.test) + " / " + c.read;
    EXPECT_EQ(o.matched, c.matched) << label;
    EXPECT_EQ(o.passRateFailed, c.passRateFailed) << label;
    if (c.position >= 0) {
      EXPECT_EQ(o.position, c.position) << label;
    }
    EXPECT_EQ(RheDlgOcrAddressTestResult::VerdictText(o.matched, o.passRateFailed), c.verdict) << label;
  }
}

// --- The page ------------------------------------------------------------------------------

// A 640 x 480 address block: three rows of dark capitals on white.
void GiveAddressImage(CCamera& camera) {
  cv::Mat m(480, 640, CV_8UC1, cv::Scalar(235));
  const char* rows[] = {"ACME CO", "JOHN SMITH", "12 MAIN ST"};
  for (int i = 0; i < 3; ++i)
    cv::putText(m, rows[i], cv::Point(80, 150 + 70 * i), cv::FONT_HERSHEY_SIMPLEX, 1.2, cv::Scalar(20), 3);
  zvtest::GiveCameraImage(camera, [&m](int x, int y) { return m.at<std::uint8_t>(y, x); });
}

class OcrAddressPage : public ToolViewFixture {
 protected:
  void SetUp() override {
    ToolViewFixture::SetUp();
    camera = AddCamera(1);
    CIniFile ini{QString{}};
    camera->tools.push_back(std::make_unique<COcrAddressTool>(ini, QStringLiteral("Tool.0"), 1, app.GetSettings()));
    tool = static_cast<COcrAddressTool*>(camera->tools.back().get());
    tool->matchSettings->name = QStringLiteral("ADDR1");
    tool->fontFile = dir.filePath("address.cfb2");
    tool->threshold = 120;
    tool->dataFields = {0, 1};
    // The dialogs read within the tool's time-out: the longest the page allows, so that a
    // loaded machine seldom cuts a read short (the tests then read again).
    tool->decodeTimeout = 1000;
    OpenView();
    view->SetSelectedCameraIndex(0);
  }
  void TearDown() override {
    sheet.reset();
    page.reset();
    ToolViewFixture::TearDown();
  }
  void OpenSheet() {
    page = std::make_unique<RheToolPageOcrAddress>(view.get(), *tool);
    page->LoadFromTool(*tool);
    sheet = std::make_unique<RheDlgToolSheet>(36003, tool, page.get());
    sheet->resize(720, 520);
    sheet->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(sheet.get(), zvtest::kPatientMs));
  }
  EBaseProperty* Selected() const { return page->GetGrid()->GetList()->GetSelectedItem(); }
  // Has the train/decode dialog read again until done() holds: even the page's longest
  // time-out can be used up by a busy machine before the read ends.
  static void ReadAgainUntil(RheDlgOcrAddressTrainDecode& dialog, const std::function<bool()>& done) {
    zvtest::ReadAgainUntil([&dialog] { dialog.Decode(); }, done);
  }
  // The address block's middle line, "JOHNSMITH", read in the train/decode dialog opened
  // from the shown sheet; null (with a failure) when it did not open or read nine characters.
  RheDlgOcrAddressTrainDecode* TrainDialogOnTheMiddleLine() {
    page->OnTrainTest();
    RheDlgOcrAddressTrainDecode* dialog = page->GetTrainDialog();
    EXPECT_NE(dialog, nullptr);
    if (!dialog || !QTest::qWaitForWindowExposed(dialog, zvtest::kPatientMs)) return nullptr;
    ReadAgainUntil(*dialog, [dialog] { return dialog->GetResults().size() == 9u; });
    EXPECT_EQ(dialog->GetResults().size(), 9u) << "JOHNSMITH";
    return dialog->GetResults().size() == 9u ? dialog : nullptr;
  }

  QTemporaryDir dir;
  COcrAddressTool* tool = nullptr;
  std::unique_ptr<RheToolPageOcrAddress> page;
  std::unique_ptr<RheDlgToolSheet> sheet;
};

TEST_F(OcrAddressPage, SaveChecksRefuseWithTheirTextAndSelectTheItem) {
  OpenSheet();
  const struct {
    const char* what;
    std::function<void(RheToolPageOcrAddress&)> set;
    const void* (*item)(const RheToolPageOcrAddress&);
    QString text;
  } cases[] = {
      {"timeout 0", [](auto& p) { p.m_decodeTimeout = 0; }, [](const auto& p) -> const void* { return &p.m_decodeTimeout; },
       "Invalid decode timeout.\n\nPlease enter a timeout from 1 to 1000 milliseconds."},
      {"min score 101", [](auto& p) { p.m_minimumScore = 101; },
       [](const auto& p) -> const void* { return &p.m_minimumScore; },
       "Invalid minimum score.\n\nPlease enter a minimum score from 10 to 100."},
      {"pass rate 9", [](auto& p) { p.m_passRate = 9; }, [](const auto& p) -> const void* { return &p.m_passRate; },
       "Invalid pass rate.\n\nPlease enter a pass rate from 10 to 100."},
      {"fields 1,,5", [](auto& p) { p.m_dataFieldsText = "1,,5"; },
       [](const auto& p) -> const void* { return &p.m_dataFieldsText; },
       "Invalid data field(s) specified.\n\nPlease enter field numbers from 1 to 99."},
      {"fields 0", [](auto& p) { p.m_dataFieldsText = "0"; },
       [](const auto& p) -> const void* { return &p.m_dataFieldsText; },
       "Invalid data field(s) specified.\n\nPlease enter field numbers from 1 to 99."},
      {"fields 100", [](auto& p) { p.m_dataFieldsText = "100"; },
       [](const auto& p) -> const void* { return &p.m_dataFieldsText; },
       "Invalid data field(s) specified.\n\nPlease enter field numbers from 1 to 99."},
      {"no fields", [](auto& p) { p.m_dataFieldsText.clear(); },
       [](const auto& p) -> const void* { return &p.m_dataFieldsText; },
       "Invalid data field(s) specified.\n\nPlease enter field numbers from 1 to 99."},
      {"blank name", [](auto& p) { p.m_name.clear(); }, [](const auto& p) -> const void* { return &p.m_name; },
       "Invalid tool name.\n\nThe name cannot be blank."},
  };
  // The values are set here as the grid would store them: no in-place edit stays open.
  const auto deselect = [this] { page->GetGrid()->GetList()->SetSelectedItem(nullptr); };
  for (const auto& c : cases) {
    deselect();
    page->LoadFromTool(*tool);
    page->m_name = QStringLiteral("ADDR1");
    page->m_decodeTimeout = 100;
    page->m_dataFieldsText = QStringLiteral("1");
    c.set(*page);
    const int before = boxes.Count();
    EXPECT_FALSE(page->UpdateData(true)) << c.what;
    ASSERT_EQ(boxes.Count(), before + 1) << c.what;
    EXPECT_EQ(boxes.Texts().back(), c.text) << c.what;
    EXPECT_EQ(Selected(), page->ItemOf(c.item(*page))) << c.what;
  }
  // The edges of the ranges are taken.
  for (int rate : {10, 100}) {
    deselect();
    page->m_passRate = rate;
    page->m_minimumScore = rate;
    page->m_name = QStringLiteral("ADDR1");
    page->m_decodeTimeout = rate == 10 ? 1 : 1000;
    page->m_dataFieldsText = QStringLiteral("1,99");
    const int before = boxes.Count();
    EXPECT_TRUE(page->UpdateData(true)) << rate << " " << (boxes.Count() > before ? boxes.Texts().back().toStdString() : "");
  }
  sheet->reject();
}

TEST_F(OcrAddressPage, ApplyWritesTheToolAndDataFieldsShowAgainFromOne) {
  OpenSheet();
  page->m_dataFieldsText = QStringLiteral("1,5");
  page->m_lineNumber = 2;
  page->m_caseSens = true;
  page->m_commonSubs = false;
  page->m_minimumScore = 60;
  page->m_passRate = 90;
  page->m_maxGapVert = 4;
  page->m_maxGapHorz = 2;
  page->m_minScale = 0.5;
  page->m_maxScale = 2.0;
  page->m_aspectTolerance = 30.0;
  page->m_logReads = true;
  page->m_showThreshImg = true;
  page->m_name = QStringLiteral("Address");
  page->m_decodeTimeout = 400;
  ASSERT_TRUE(sheet->Apply());
  EXPECT_EQ(tool->dataFields, (std::vector<int>{0, 4}));
  EXPECT_EQ(tool->lineNumber, 2);
  EXPECT_TRUE(tool->ruleCaseSens);
  EXPECT_FALSE(tool->ruleCommonSubs);
  EXPECT_EQ(tool->minimumScore, 60);
  EXPECT_EQ(tool->rulePassRate, 90);
  EXPECT_EQ(tool->maxInterCharGapVert, 4);
  EXPECT_EQ(tool->maxInterCharGapHorz, 2);
  EXPECT_DOUBLE_EQ(tool->minScaleFactor, 0.5);
  EXPECT_DOUBLE_EQ(tool->maxScaleFactor, 2.0);
  EXPECT_DOUBLE_EQ(tool->aspectRatioTolerance, 30.0);
  EXPECT_TRUE(tool->logReads);
  EXPECT_TRUE(tool->showThreshImg);
  EXPECT_EQ(tool->GetName(), "Address");
  EXPECT_EQ(tool->decodeTimeout, 400);
  sheet->reject();
  sheet.reset();
  page.reset();
  // Opened again, the list shows as typed.
  OpenSheet();
  EXPECT_EQ(page->m_dataFieldsText, "1,5");
  sheet->reject();
}

TEST_F(OcrAddressPage, TypingIntoTheGridReachesThePage) {
  OpenSheet();
  sheet->activateWindow();
  page->GetGrid()->SelectProperty(page->ItemOf(&page->m_lineNumber));
  zvtest::ProcessEvents();
  auto* edit = page->GetGrid()->GetList()->viewport()->findChild<QLineEdit*>();
  ASSERT_NE(edit, nullptr);
  EXPECT_EQ(edit->accessibleName(), "Address line");
  edit->selectAll();
  QTest::keyClicks(edit, "2");
  // A repaint of the list while typing keeps what was typed.
  page->GetGrid()->GetList()->viewport()->repaint();
  EXPECT_EQ(edit->text(), "2");
  QTest::keyClick(edit, Qt::Key_Down);
  zvtest::ProcessEvents();
  EXPECT_EQ(page->m_lineNumber, 2);
  sheet->reject();
}

TEST_F(OcrAddressPage, ThresholdButtonWithoutImageShowsTheMessageAndChangesNothing) {
  OpenSheet();
  int value = page->m_threshold;
  EXPECT_FALSE(page->EditValue(&page->m_threshold));
  ASSERT_EQ(boxes.Count(), 1);
  EXPECT_EQ(boxes.Texts().back(), "Unable to change Ocr Address threshold.\n\nNo image available.");
  EXPECT_EQ(page->m_threshold, value);
  EXPECT_EQ(tool->threshold, 120);
  sheet->reject();
}

TEST_F(OcrAddressPage, ThresholdDialogApplyNowStoresTheValueInTheTool) {
  GiveAddressImage(*camera);
  OpenSheet();
  page->m_searchRectActive = true;
  page->m_searchRect = CRect(40, 90, 600, 380);
  bool ran = false;
  zvtest::WhenModal<RheDlgOcrAddressThreshold>([&](RheDlgOcrAddressThreshold& shown) {
    auto* d = &shown;
    ran = true;
    EXPECT_EQ(d->GetValueBox()->text(), "120");
    EXPECT_FALSE(d->GetKindRadio(CThresholdDialog::kKindAdaptiveGlobal)->isVisible());
    EXPECT_TRUE(d->GetKindRadio(CThresholdDialog::kKindFixed)->isChecked());
    // The threshold image covers the search rectangle.
    // (No ASSERT here: the dialog must be closed whatever this finds.)
    const auto& overlays = d->GetImageWnd().GetOverlays();
    EXPECT_FALSE(overlays.empty());
    if (!overlays.empty()) { EXPECT_EQ(overlays.front()->rectangle, CRect(40, 90, 600, 380)); }
    d->GetValueBox()->SetValue(90);
    d->OnApplyNow();
    d->resize(720, 600);
    zvtest::ProcessEvents();
    d->grab().toImage().save(zvtest::TrackingShot(QStringLiteral("ocr-address-threshold.png")));
    d->reject();
  });
  EXPECT_TRUE(page->EditValue(&page->m_threshold));
  EXPECT_TRUE(ran);
  EXPECT_EQ(page->m_threshold, 90);
  EXPECT_EQ(tool->threshold, 90) << "Apply Now pushes the page into the tool";
  sheet->reject();
}

TEST_F(OcrAddressPage, TrainThenDecodeReadsTheMiddleLineAndTheTestMatches) {
  GiveAddressImage(*camera);
  tool->lineNumber = 2;
  tool->threshold = 128;
  tool->minimumScore = 60;
  OpenSheet();
  sheet->grab().toImage().save(zvtest::TrackingShot(QStringLiteral("ocr-address-page.png")));
  // An empty font: the line's characters are found but none is known.
  RheDlgOcrAddressTrainDecode* dialog = TrainDialogOnTheMiddleLine();
  ASSERT_NE(dialog, nullptr);
  EXPECT_TRUE(dialog->HasLineRect());
  EXPECT_TRUE(dialog->GetTimeText()->text().startsWith("Time to decode: "));
  EXPECT_EQ(dialog->ReadText(), "?????????");
  // The row's characters typed into "Train"; the first left empty trains nothing.
  const QString text = QStringLiteral("JOHNSMITH");
  for (int row = 1; row < text.size(); ++row) {
    dialog->BeginEdit(row, RheDlgOcrAddressTrainDecode::kTrainColumn);
    ASSERT_NE(dialog->GetEditor(), nullptr);
    dialog->GetEditor()->setText(text.mid(row, 1));
    dialog->CommitEdit();
  }
  dialog->Train();
  ASSERT_TRUE(QFileInfo::exists(tool->fontFile));
  CProOcrBinary2 saved;
  ASSERT_TRUE(saved.LoadFont(tool->fontFile.toStdString(), false));
  for (int i = 0; i < saved.GetFontNumEntries(); ++i) EXPECT_NE(saved.GetFontLabel(i), "?");
  EXPECT_GE(saved.GetFontNumEntries(), 6);
  // Read again with the trained font: the letters come back, J still unknown.
  ReadAgainUntil(*dialog, [dialog] { return dialog->GetResults().size() == 9u && dialog->ReadText().mid(1) == "OHNSMITH"; });
  ASSERT_EQ(dialog->GetResults().size(), 9u);
  EXPECT_EQ(dialog->ReadText().mid(1), "OHNSMITH");
  dialog->resize(700, 700);
  dialog->GetGrid()->SetSelection(2);
  dialog->OnTimer(RheDlgOcrAddressTrainDecode::kBlinkTimerId);
  if (!dialog->IsBlinkOn()) dialog->OnTimer(RheDlgOcrAddressTrainDecode::kBlinkTimerId);
  const auto& overlays = dialog->GetImageWnd().GetOverlays();
  EXPECT_EQ(overlays[size_t(dialog->GetResults()[size_t(dialog->GetSelected())].overlayIndex)]->frameColour,
            RheDlgOcrAddressTrainDecode::kSelectedColour);
  zvtest::ProcessEvents();
  dialog->grab().toImage().save(zvtest::TrackingShot(QStringLiteral("ocr-address-train.png")));

  // The test against typed text with a blank between the words.
  bool ran = false;
  zvtest::WhenModal<RheDlgOcrAddressTest>([&](RheDlgOcrAddressTest& shown) {
    auto* test = &shown;
    EXPECT_TRUE(test->TypedTextRadio()->isChecked()) << "no data file is loaded";
    EXPECT_EQ(test->InputLabel()->text(), "Test:");
    EXPECT_EQ(test->Description()->text(), "Enter some text and press 'Test' to check the text.");
    EXPECT_EQ(test->ReadBox()->text().mid(1), "OHNSMITH");
    test->InputBox()->setText("JOHN SMITH");
    EXPECT_TRUE(QTest::qWaitForWindowExposed(test, zvtest::kPatientMs));
    zvtest::ProcessEvents();
    test->grab().toImage().save(zvtest::TrackingShot(QStringLiteral("ocr-address-test.png")));
    zvtest::WhenModal<RheDlgOcrAddressTestResult>([&](RheDlgOcrAddressTestResult& shown) {
      auto* result = &shown;
      ran = true;
      // "?" for the J is not counted: 8 of 9 is below the pass rate of 100.
      EXPECT_EQ(result->Verdict()->text(), "Didn't Match (pass rate)");
      EXPECT_EQ(result->TestText()->text(), "JOHN SMITH");
      EXPECT_TRUE(QTest::qWaitForWindowExposed(result, zvtest::kPatientMs));
      zvtest::ProcessEvents();
      result->grab().toImage().save(zvtest::TrackingShot(QStringLiteral("ocr-address-test-result.png")));
      result->accept();
    });
    test->Test();
    // Record mode without a data file refuses with the record count 0.
    test->RecordRadio()->setChecked(true);
    EXPECT_EQ(test->InputLabel()->text(), "Record:");
    test->InputBox()->setText("1");
    EXPECT_FALSE(test->Test());
    EXPECT_EQ(boxes.Texts().back(), "Invalid record number.\n\nPlease enter a record number between 1 and 0. ");
    test->reject();
  });
  dialog->OnTest();
  EXPECT_TRUE(ran);
  dialog->reject();
  EXPECT_TRUE(zvtest::WaitUntil([this] { return page->GetTrainDialog() == nullptr; }));
  sheet->reject();
}

// Letters beyond ASCII typed into "Train" cells train one glyph each and come back in the
// read; a cell holding a character the font cannot hold is named in a box and nothing is
// trained or saved.
TEST_F(OcrAddressPage, ALetterBeyondAsciiTrainsAsThatLetterAndOneTheFontCannotHoldIsNamed) {
  GiveAddressImage(*camera);
  tool->lineNumber = 2;
  tool->threshold = 128;
  tool->minimumScore = 60;
  OpenSheet();
  RheDlgOcrAddressTrainDecode* dialog = TrainDialogOnTheMiddleLine();
  ASSERT_NE(dialog, nullptr);
  const auto type = [dialog](const QStringList& cells) {
    for (int row = 0; row < int(cells.size()); ++row) {
      dialog->BeginEdit(row, RheDlgOcrAddressTrainDecode::kTrainColumn);
      ASSERT_NE(dialog->GetEditor(), nullptr);
      dialog->GetEditor()->setText(cells[row]);
      dialog->CommitEdit();
    }
  };

  type({QStringLiteral("\u0416"), QStringLiteral("\U0001F600")});
  dialog->Train();
  ASSERT_FALSE(boxes.Texts().isEmpty());
  EXPECT_EQ(boxes.Texts().back(), "Unable to train font.\n\nThe font cannot hold the character \"\U0001F600\" (U+1F600).");
  EXPECT_FALSE(QFileInfo::exists(tool->fontFile));
  EXPECT_EQ(page->GetEngine()->GetFontNumEntries(), 0);
  // Two letters in one cell would shift every label after it: refused, nothing trained.
  type({QStringLiteral("\u0416\u00d6"), QStringLiteral("\u0126")});
  dialog->Train();
  EXPECT_EQ(boxes.Texts().back(), "Unable to train font.\n\nA \"Train\" cell holds one character; row 1 holds \"\u0416\u00d6\".");
  EXPECT_FALSE(QFileInfo::exists(tool->fontFile));
  EXPECT_EQ(page->GetEngine()->GetFontNumEntries(), 0);

  // "Ö" given as "O" and a combining diaeresis, as some input methods send it, is one
  // character: the letter it makes.
  const QString letters = QStringLiteral("\u0416\u00d6\u0126");
  type({letters.mid(0, 1), QStringLiteral("O\u0308"), letters.mid(2, 1)});
  dialog->Train();
  CProOcrBinary2 saved;
  ASSERT_TRUE(saved.LoadFont(tool->fontFile.toStdString(), false));
  QStringList labels;
  for (int i = 0; i < saved.GetFontNumEntries(); ++i) labels << QString::fromStdString(saved.GetFontLabel(i));
  labels.sort();
  EXPECT_EQ(labels, (QStringList{QStringLiteral("\u00d6"), QStringLiteral("\u0126"), QStringLiteral("\u0416")}));
  ReadAgainUntil(*dialog, [&] { return dialog->ReadText().startsWith(letters); });
  // The untrained letters are not known; the last "H" may read as the trained one.
  for (const QChar c : dialog->ReadText()) EXPECT_TRUE(c == QLatin1Char('?') || letters.contains(c)) << dialog->ReadText().toStdString();
  for (int row = 0; row < 3; ++row) EXPECT_EQ(dialog->GetGrid()->GetCellText(row, 0), letters.mid(row, 1));
  dialog->reject();
  EXPECT_TRUE(zvtest::WaitUntil([this] { return page->GetTrainDialog() == nullptr; }));
  sheet->reject();
}

// The "Train" cell's editor as a screen reader meets it: F2 on a character opens a text
// named "Train" below the grid, focused; a character set through the editable-text
// interface and Enter go into the cell, the dialog staying open; a character typed and
// Escape leave the cell empty; training then takes the stored character only.
TEST_F(OcrAddressPage, TheTrainCellEditorIsOnTheBusAndEnterStoresTheCharacter) {
  GiveAddressImage(*camera);
  tool->lineNumber = 2;
  tool->threshold = 128;
  OpenSheet();
  page->OnTrainTest();
  RheDlgOcrAddressTrainDecode* dialog = page->GetTrainDialog();
  ASSERT_NE(dialog, nullptr);
  dialog->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(dialog, zvtest::kPatientMs));
  ReadAgainUntil(*dialog, [dialog] { return dialog->GetResults().size() == 9u; });
  ASSERT_EQ(dialog->GetResults().size(), 9u) << "JOHNSMITH";
  CSftTree* grid = dialog->GetGrid();
  // The grid shows once the dialog's layout has shown its controls.
  ASSERT_TRUE(zvtest::WaitUntil([&] { return grid->isVisible(); }));
  const auto edit = [&](int row) -> QAccessibleInterface* {
    grid->SetCaret(row, RheDlgOcrAddressTrainDecode::kTrainColumn);
    grid->GetView()->setFocus();
    QTest::keyClick(grid->GetView(), Qt::Key_F2);
    QAccessibleInterface* text = zvtest::FindAccessible(dialog, QAccessible::EditableText, QStringLiteral("Train"));
    if (!text) return nullptr;
    EXPECT_EQ(text->object(), dialog->GetEditor());
    EXPECT_EQ(text->parent(), QAccessible::queryAccessibleInterface(grid));
    EXPECT_EQ(zvtest::AccessiblePath(text), (QStringList{"OCR Address Train/Decode", "Characters"}));
    EXPECT_TRUE(text->state().focused);
    return text;
  };

  QAccessibleInterface* text = edit(1);
  ASSERT_NE(text, nullptr) << "no editor on the bus";
  text->editableTextInterface()->insertText(0, QStringLiteral("O"));
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  EXPECT_EQ(dialog->GetEditor(), nullptr);
  EXPECT_EQ(grid->GetCellText(1, RheDlgOcrAddressTrainDecode::kTrainColumn), "O");
  EXPECT_TRUE(dialog->isVisible());

  text = edit(2);
  ASSERT_NE(text, nullptr) << "no editor on the bus";
  QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("H"));
  EXPECT_EQ(dialog->GetEditor()->text(), "H");
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
  EXPECT_EQ(dialog->GetEditor(), nullptr);
  EXPECT_EQ(grid->GetCellText(2, RheDlgOcrAddressTrainDecode::kTrainColumn), "");
  EXPECT_TRUE(zvtest::WaitUntil([&] {
    return !zvtest::FindAccessible(dialog, QAccessible::EditableText, QStringLiteral("Train"));
  })) << "the closed editor stays on the bus";

  dialog->Train();
  CProOcrBinary2 saved;
  ASSERT_TRUE(saved.LoadFont(tool->fontFile.toStdString(), false));
  ASSERT_EQ(saved.GetFontNumEntries(), 1);
  EXPECT_EQ(saved.GetFontLabel(0), "O");
  dialog->reject();
  EXPECT_TRUE(zvtest::WaitUntil([this] { return page->GetTrainDialog() == nullptr; }));
  sheet->reject();
}

}  // namespace
