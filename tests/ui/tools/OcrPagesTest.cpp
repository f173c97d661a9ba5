// The OCR tool's pages, its training dialog and its threshold dialog: the size filter taken
// from the font, the train text rules, score limits, the page's checks and apply, and a
// whole training on a camera image of printed text. Screenshots of the four windows go to
// build/screenshots/.
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <opencv2/imgproc.hpp>

#include "../camera/CameraTestImages.h"
#include "ToolSheetFixture.h"
#include "ToolViewFixture.h"
#include "support/AccessibleTree.h"
#include "core/FileDialog.h"
#include "inspection/MasterToolProperties.h"
#include "inspection/OcrEnginePool.h"
#include "inspection/ToolKinds.h"
#include "ui/framework/PropertySpinEdit.h"
#include "ui/controls/MaskedEdit.h"
#include "ui/framework/SftTree.h"
#include "ui/tools/OcrFontGroup.h"
#include "ui/tools/RheDlgOcrThreshold.h"
#include "ui/tools/RheDlgOcrTrainDecode.h"
#include "ui/tools/RheDlgToolSheet.h"
#include "ui/tools/RheToolPageOcr.h"
#include "ui/tracking/ScreenshotPath.h"
#include "vision/OcrFont.h"

namespace {

QLineEdit* EditOf(QWidget* box) { return box ? box->findChild<QLineEdit*>() : nullptr; }

// Types each character as a key that brings its text (a letter beyond ASCII too).
void TypeText(QWidget* widget, const QString& text) {
  for (const QChar c : text) QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
}

// A 5 x 7 block font of the characters the test prints.
const std::map<char, std::array<const char*, 7>>& Glyphs() {
  static const std::map<char, std::array<const char*, 7>> glyphs{
      {'Z', {"11111", "00001", "00010", "00100", "01000", "10000", "11111"}},
      {'V', {"10001", "10001", "10001", "10001", "01010", "01010", "00100"}},
      {'4', {"00010", "00110", "01010", "10010", "11111", "00010", "00010"}},
      {'2', {"01110", "10001", "00001", "00010", "00100", "01000", "11111"}},
  };
  return glyphs;
}

// The camera's picture: the text printed dark on light paper, 8 pixels per font dot.
std::uint8_t TextPixel(const std::string& text, int x, int y) {
  constexpr int scale = 8, advance = 8 * scale;
  const int x0 = (640 - advance * int(text.size()) + 3 * scale) / 2;
  const int y0 = (480 - 7 * scale) / 2;
  const int i = (x - x0) / advance;
  if (x < x0 || i >= int(text.size()) || y < y0) return 225;
  const int col = (x - x0 - i * advance) / scale;
  const int row = (y - y0) / scale;
  if (col >= 5 || row >= 7) return 225;
  return Glyphs().at(text[size_t(i)])[size_t(row)][col] == '1' ? 30 : 225;
}

class OcrPages : public ToolViewFixture {
 protected:
  void SetUp() override {
    ToolViewFixture::SetUp();
    COcrEnginePool::Create();
    CMasterToolProperties::SetCurrent(&master);
    camera = AddCamera(1);
    auto made = std::make_unique<COcrTool>(1, QStringLiteral("OCR1"), app.GetSettings());
    tool = made.get();
    camera->tools.push_back(std::move(made));
    OpenView();
    SetFileDialogService([this](const ZvFileDialogRequest&, QString& path) {
      path = chosen;
      return !chosen.isEmpty();
    });
  }
  void TearDown() override {
    SetFileDialogService(nullptr);
    CMasterToolProperties::SetCurrent(nullptr);
    ToolViewFixture::TearDown();
  }
  void GiveText(const std::string& text) {
    zvtest::GiveCameraImage(*camera, [text](int x, int y) { return TextPixel(text, x, y); });
  }
  // The tool's two pages in a shown sheet.
  void OpenSheet(int fixedLength = 0) {
    page = std::make_unique<RheToolPageOcr>(view.get(), *tool);
    more = std::make_unique<RheToolPageOcrMore>(*tool);
    page->LoadFromTool(*tool);
    more->LoadFromTool(*tool);
    tool->fixedLength = fixedLength != 0;
    sheet = std::make_unique<RheDlgToolSheet>(36002, tool, page.get(), more.get());
    sheet->resize(640, 560);
    ASSERT_TRUE(zvtest::ShowSheet(*sheet));
  }
  void CloseSheet() {
    if (sheet) sheet->reject();
    sheet.reset();
    page.reset();
    more.reset();
  }
  static void Shot(QWidget& window, const char* file) {
    zvtest::ProcessEvents();
    const QString path = zvtest::TrackingShot(QString::fromLatin1(file));
    EXPECT_TRUE(window.grab().toImage().save(path)) << path.toStdString();
  }
  RheDlgOcrTrainDecode* OpenTrainDialog() {
    page->OnTrainDecode();
    RheDlgOcrTrainDecode* dialog = page->GetTrainDialog();
    if (dialog) { EXPECT_TRUE(QTest::qWaitForWindowExposed(dialog, zvtest::kPatientMs)); }
    return dialog;
  }

  CMasterToolProperties master;
  zvtest::TempProgramFolder folder;
  CCamera* camera = nullptr;
  COcrTool* tool = nullptr;
  std::unique_ptr<RheToolPageOcr> page;
  std::unique_ptr<RheToolPageOcrMore> more;
  std::unique_ptr<RheDlgToolSheet> sheet;
  QString chosen;
};

}  // namespace

TEST(OcrPageRules, SizeFilterFromTheFontsGlyphs) {
  struct Case {
    QSize smallest, largest, min, max;
  };
  const Case cases[] = {
      {{2, 3}, {20, 30}, {1, 1}, {23, 33}},
      {{10, 14}, {18, 24}, {7, 11}, {21, 27}},
      {{4, 4}, {4, 4}, {1, 1}, {7, 7}},
      {{1, 1}, {1, 1}, {1, 1}, {4, 4}},
  };
  for (const Case& c : cases) {
    QSize min, max;
    RheToolPageOcrMore::SizesFromGlyphs(c.smallest, c.largest, min, max);
    EXPECT_EQ(min, c.min) << c.smallest.width() << "x" << c.smallest.height();
    EXPECT_EQ(max, c.max) << c.largest.width() << "x" << c.largest.height();
  }
}

TEST(OcrPageRules, TrainTextMustMatchTheReadAndSkipsStarsAndQuestionMarks) {
  struct Case {
    const char* read;
    const char* train;
    bool ok;
    const char* out;
  };
  const Case cases[] = {
      {"ABCD", "ABCD", true, "ABCD"}, {"A?CD", "AB*D", true, "AB?D"}, {"????", "****", true, "????"},
      {"ABCD", "ABC", false, ""},     {"AB", "ABCD", false, ""},       {"ABCD", "Z?4*", true, "Z?4?"},
  };
  for (const Case& c : cases) {
    QString out;
    EXPECT_EQ(RheDlgOcrTrainDecode::PrepareTrainText(c.read, c.train, out), c.ok) << c.read << " / " << c.train;
    EXPECT_EQ(out, QString::fromLatin1(c.out)) << c.train;
  }
}

TEST(OcrPageRules, ScoresOutsideTheRangeCountAsZero) {
  const std::pair<float, float> cases[] = {{-0.5f, 0.f}, {100.5f, 0.f}, {0.f, 0.f}, {73.25f, 73.25f}, {100.f, 100.f}};
  for (const auto& [score, judged] : cases) EXPECT_EQ(RheDlgOcrTrainDecode::ClampScore(score), judged) << score;
}

TEST_F(OcrPages, MinimumScoreIsCheckedAndEnterKeepsTheSheetOpen) {
  OpenSheet();
  // Refused values, each with the range text.
  for (const char* typed : {"101", "-1"}) {
    EditOf(page->MinScoreBox())->setText(QString::fromLatin1(typed));
    EXPECT_FALSE(sheet->Apply()) << typed;
    ASSERT_FALSE(boxes.Texts().isEmpty());
    EXPECT_EQ(boxes.Texts().back(), "Please enter an integer between 0 and 100.") << typed;
  }
  // Enter in the field stores the score without applying.
  EditOf(page->MinScoreBox())->setText("77");
  page->MinScoreBox()->setFocus();
  zvtest::ProcessEvents();
  const int applies = tool->minScore;
  EXPECT_FALSE(page->OnApply());
  EXPECT_EQ(page->m_minScore, 77);
  EXPECT_EQ(tool->minScore, applies);
  CloseSheet();
}

TEST_F(OcrPages, OutlineBlobsNeedsFixedLength) {
  OpenSheet(0);
  EXPECT_FALSE(page->OutlineBlobsBox()->isEnabled());
  EXPECT_EQ(sheet->GetFixedLengthCaption(), "Fixed length");
  CloseSheet();
  OpenSheet(1);
  EXPECT_TRUE(page->OutlineBlobsBox()->isEnabled());
  CloseSheet();
}

TEST_F(OcrPages, ApplyWritesBothPagesIntoTheTool) {
  OpenSheet();
  EditOf(page->MinScoreBox())->setText("64");
  page->LightOnDarkBox()->setChecked(true);
  page->CharImagesBox()->setChecked(true);
  page->ThreshImageBox()->setChecked(true);
  page->FontGroup()->SetFontFile(folder.File("shared.cfb"));
  ASSERT_TRUE(sheet->SetActivePage(1));
  more->MinMaxRadio()->click();
  const char* sizes[4] = {"3", "40", "6", "50"};
  for (int i = 0; i < 4; ++i) EditOf(more->SizeBox(i))->setText(sizes[i]);
  ASSERT_TRUE(sheet->Apply());
  EXPECT_EQ(tool->minScore, 64);
  EXPECT_TRUE(tool->lightOnDark);
  EXPECT_TRUE(tool->showCharImages);
  EXPECT_TRUE(tool->showThreshImage);
  EXPECT_EQ(tool->fontFile, folder.File("shared.cfb"));
  EXPECT_EQ(tool->csfMethod, 1);
  EXPECT_EQ(tool->csfMin, QSize(3, 6));
  EXPECT_EQ(tool->csfMax, QSize(40, 50));
  // A size outside 1 to 1000 is refused.
  EditOf(more->SizeBox(1))->setText("1001");
  EXPECT_FALSE(sheet->Apply());
  EXPECT_EQ(boxes.Texts().back(), "Please enter an integer between 1 and 1000.");
  CloseSheet();
}

TEST_F(OcrPages, SizeFilterControlsFollowTheMethodAndTheFont) {
  const QString file = folder.File("glyphs.cfb");
  {
    CProOcrFont font(PRO_FONT_BINARY);
    ASSERT_TRUE(font.Add("a", cv::Mat(3, 2, CV_8UC1, cv::Scalar(0))));
    ASSERT_TRUE(font.Add("b", cv::Mat(30, 20, CV_8UC1, cv::Scalar(0))));
    ASSERT_TRUE(font.Save(file.toStdString()));
  }
  tool->fontFile = file;
  OpenSheet();
  ASSERT_TRUE(sheet->SetActivePage(1));
  EXPECT_FALSE(more->SetFromFontButton()->isEnabled());
  EXPECT_FALSE(more->SizeBox(0)->isEnabled());
  more->MinMaxRadio()->click();
  EXPECT_TRUE(more->SetFromFontButton()->isEnabled());
  more->SetFromFontButton()->click();
  EXPECT_EQ(more->SizeBox(0)->GetText(), "1");
  EXPECT_EQ(more->SizeBox(1)->GetText(), "23");
  EXPECT_EQ(more->SizeBox(2)->GetText(), "1");
  EXPECT_EQ(more->SizeBox(3)->GetText(), "33");
  Shot(*sheet, "ocr-more-page.png");

  // An empty font: the message, the sizes unchanged.
  chosen = folder.File("empty.cfb");
  ASSERT_TRUE(sheet->SetActivePage(0));
  page->FontGroup()->OnNew();
  ASSERT_TRUE(sheet->SetActivePage(1));
  more->SetFromFontButton()->click();
  EXPECT_EQ(boxes.Texts().back(),
            "Unable to calculate min/max character size.\n\nPlease train the OCR tool first.");
  EXPECT_EQ(more->SizeBox(1)->GetText(), "23");
  CloseSheet();
}

TEST_F(OcrPages, TrainingTeachesTheFontAndTheToolReadsWithIt) {
  GiveText("ZV42");
  OpenSheet();
  chosen = folder.File("zv.cfb");
  page->FontGroup()->OnNew();
  ASSERT_EQ(page->GetFontFile(), chosen);
  RheDlgOcrTrainDecode* dialog = OpenTrainDialog();
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->ReadField()->text(), "????");
  EXPECT_EQ(dialog->ScoreGrid()->GetItemCount(), 4);
  EXPECT_TRUE(dialog->TrainField()->isEnabled());
  EXPECT_EQ(dialog->TrainField()->text(), "????");
  EXPECT_TRUE(dialog->InformationField()->toPlainText().contains("Read 4 characters"));
  // Opening again raises the same dialog.
  page->OnTrainDecode();
  EXPECT_EQ(page->GetTrainDialog(), dialog);

  // The wrong length is refused and trains nothing.
  dialog->TrainField()->setText("ZV");
  ASSERT_EQ(dialog->TrainField()->text(), "ZV");
  dialog->OnTrain();
  ASSERT_FALSE(boxes.Texts().isEmpty());
  EXPECT_EQ(boxes.Texts().back(), "The length of the read string doesn't equal the length of the train string.");
  EXPECT_EQ(page->FontGroup()->Grid()->GetItemCount(), 0);

  // "*" leaves a character out.
  dialog->TrainField()->setText("Z*42");
  dialog->OnTrain();
  EXPECT_EQ(page->FontGroup()->Grid()->GetItemCount(), 3);
  zvtest::ReadAgainUntil([dialog] { dialog->Decode(); }, [&] { return dialog->ReadField()->text() == "Z?42"; });
  EXPECT_EQ(dialog->ReadField()->text(), "Z?42");
  dialog->TrainField()->setText("?V??");
  dialog->OnTrain();
  EXPECT_EQ(page->FontGroup()->Grid()->GetItemCount(), 4);
  zvtest::ReadAgainUntil([dialog] { dialog->Decode(); }, [&] { return dialog->ReadField()->text() == "ZV42"; });
  EXPECT_EQ(dialog->ReadField()->text(), "ZV42");
  EXPECT_EQ(dialog->GetCharPassed(), (std::vector<bool>{true, true, true, true}));
  {
    CProOcrFont font(PRO_FONT_BINARY);
    ASSERT_TRUE(font.Load(chosen.toStdString()));
    EXPECT_EQ(font.Count(), 4);
  }
  // The timer points at the caret's character: it blinks in its own colour.
  dialog->TrainField()->setFocus();
  dialog->TrainField()->setCursorPosition(2);
  zvtest::ProcessEvents();
  dialog->OnTimer(RheDlgOcrTrainDecode::kTimerId);
  EXPECT_EQ(dialog->GetCharPosition(), 2);
  Shot(*dialog, "ocr-train-decode.png");
  page->FontGroup()->FillGrid(3);
  EXPECT_EQ(page->FontGroup()->Preview()->Picture().size(), QSize(40, 56));
  Shot(*sheet, "ocr-page.png");

  // Apply: the tool reads the text from the trained font.
  ASSERT_TRUE(sheet->SetActivePage(0));
  ASSERT_TRUE(sheet->Apply());
  EXPECT_EQ(tool->fontFile, chosen);
  CloseSheet();
  EXPECT_TRUE(camera->IsDecodingActive());
}

// A letter beyond ASCII typed under a read character trains that one glyph: "ZVé2" and
// "ZV4Ж" over the printed "ZV42" train four glyphs, the font file holds the letter, the
// page's glyph grid lists it, and the dialog reads the trained text back.
TEST_F(OcrPages, ALetterBeyondAsciiTrainsAsThatLetter) {
  GiveText("ZV42");
  // An accent may come after its letter ("e" and U+0301, as some input methods send it):
  // typed, the field makes one letter of them; set whole by an assistive tool, training
  // composes them. Either way the glyph is trained as "é".
  const struct {
    const char* file;
    QString text;  // typed, or set whole
    bool typed;
    QString shown;
    QString letter;
  } cases[] = {{"e-acute.cfb", QStringLiteral("ZV\u00e92"), true, QStringLiteral("ZV\u00e92"), QStringLiteral("\u00e9")},
               {"zhe.cfb", QStringLiteral("ZV4\u0416"), true, QStringLiteral("ZV4\u0416"), QStringLiteral("\u0416")},
               {"e-accent-typed.cfb", QStringLiteral("ZVe\u03012"), true, QStringLiteral("ZV\u00e92"), QStringLiteral("\u00e9")},
               {"e-accent-set.cfb", QStringLiteral("ZVe\u03012"), false, QStringLiteral("ZVe\u03012"),
                QStringLiteral("\u00e9")}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    OpenSheet();
    chosen = folder.File(c.file);
    page->FontGroup()->OnNew();
    ASSERT_EQ(page->GetFontFile(), chosen);
    RheDlgOcrTrainDecode* dialog = OpenTrainDialog();
    ASSERT_NE(dialog, nullptr);
    ASSERT_EQ(dialog->ReadField()->text(), "????");
    if (c.typed) {
      // Typed over the prompts, through the field's mask.
      dialog->TrainField()->setFocus();
      dialog->TrainField()->setCursorPosition(0);
      TypeText(dialog->TrainField(), c.text);
    } else {
      dialog->TrainField()->setText(c.text);
    }
    ASSERT_EQ(dialog->TrainField()->text(), c.shown);
    const QString trained = c.shown.normalized(QString::NormalizationForm_C);
    const int before = boxes.Count();
    dialog->OnTrain();
    EXPECT_EQ(boxes.Count(), before) << boxes.Texts().join('|').toStdString();
    // The read after training stops at the tool's time-out, which a busy machine can use
    // up: it is read again, as the dialog's Decode does.
    zvtest::ReadAgainUntil([dialog] { dialog->Decode(); }, [&] { return dialog->ReadField()->text() == trained; });
    EXPECT_EQ(dialog->ReadField()->text(), trained);
    EXPECT_EQ(dialog->GetCharPassed(), (std::vector<bool>{true, true, true, true}));
    CProOcrFont font(PRO_FONT_BINARY);
    ASSERT_TRUE(font.Load(chosen.toStdString()));
    ASSERT_EQ(font.Count(), 4);
    QStringList labels, listed;
    for (int i = 0; i < font.Count(); ++i) labels << QString::fromStdString(font.At(i)->label);
    EXPECT_TRUE(labels.contains(c.letter)) << labels.join(',').toStdString();
    // A letter of code page 1252 keeps the font in version 1, which earlier versions read.
    EXPECT_EQ(int(folder.Read(QString::fromLatin1(c.file)).at(8)), c.letter == QStringLiteral("\u0416") ? 2 : 1);
    CSftTree* grid = page->FontGroup()->Grid();
    for (int row = 0; row < grid->GetItemCount(); ++row) listed << grid->GetCellText(row, 0);
    EXPECT_TRUE(listed.contains(c.letter)) << listed.join(',').toStdString();
    dialog->close();
    zvtest::ProcessEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_EQ(page->GetTrainDialog(), nullptr);
    CloseSheet();
  }
}

// A character the font cannot hold, set whole by an assistive tool (the field's mask
// refuses it when typed), is refused by a box that names it, never with the
// search-rectangle advice, and nothing is trained.
TEST_F(OcrPages, ACharacterTheFontCannotHoldIsNamedAndTrainsNothing) {
  GiveText("ZV42");
  OpenSheet();
  chosen = folder.File("refused.cfb");
  page->FontGroup()->OnNew();
  RheDlgOcrTrainDecode* dialog = OpenTrainDialog();
  ASSERT_NE(dialog, nullptr);
  ASSERT_EQ(dialog->ReadField()->text(), "????");
  const QByteArray empty = folder.Read(QStringLiteral("refused.cfb"));
  const struct {
    const char* name;
    QString text;
    QString named;
  } cases[] = {
      {"beyond the Basic Multilingual Plane", QStringLiteral("ZV4\U0001F600"),
       QStringLiteral("\"\U0001F600\" (U+1F600)")},
      // The field's mask refuses these when typed; an assistive tool sets the text whole.
      {"a blank other than the space", QStringLiteral("ZV\u00a02"), QStringLiteral("U+00A0")},
      {"a mark on no letter", QStringLiteral("ZV4\u0301"), QStringLiteral("\"\u0301\" (U+0301)")},
      {"the replacement character", QStringLiteral("\ufffdV42"), QStringLiteral("\"\ufffd\" (U+FFFD)")},
      {"a line separator", QStringLiteral("ZV\u20282"), QStringLiteral("U+2028")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    dialog->TrainField()->setText(c.text);
    ASSERT_EQ(dialog->TrainField()->text(), c.text);
    const int before = boxes.Count();
    dialog->OnTrain();
    ASSERT_EQ(boxes.Count(), before + 1);
    EXPECT_EQ(boxes.Texts().back(), "Unable to train font.\n\nThe font cannot hold the character " + c.named + ".");
    EXPECT_EQ(page->FontGroup()->Grid()->GetItemCount(), 0);
    EXPECT_EQ(folder.Read(QStringLiteral("refused.cfb")), empty);
    EXPECT_EQ(dialog->ReadField()->text(), "????");
  }
  CloseSheet();
}

TEST_F(OcrPages, ThresholdDialogCountsCharactersAndAppliesToThePage) {
  GiveText("ZV42");
  OpenSheet(1);
  RheDlgOcrThreshold dialog(page.get(), camera->GetCurrentImage());
  dialog.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog, zvtest::kPatientMs));
  // A read stops at the dialog's time-out, which a busy machine can use up before the read
  // ends: the dialog then reads again, as a click on one of its boxes does.
  const auto readAgain = [&dialog] { dialog.Evaluate(); };
  zvtest::ReadAgainUntil(readAgain, [&dialog] { return dialog.CharText()->text().startsWith("4 chars in "); });
  EXPECT_TRUE(dialog.CharText()->text().startsWith("4 chars in ")) << dialog.CharText()->text().toStdString();
  EXPECT_TRUE(dialog.BlobText()->text().startsWith("4 blobs in ")) << dialog.BlobText()->text().toStdString();
  EXPECT_TRUE(dialog.OutlineBlobsBox()->isEnabled());
  dialog.OutlineBlobsBox()->click();
  dialog.OutlineOcrBox()->click();
  // 4 blob frames and 4 character frames beside the threshold picture.
  zvtest::ReadAgainUntil(readAgain, [&dialog] { return dialog.GetImageWnd().GetOverlays().size() == 9u; });
  EXPECT_EQ(dialog.GetImageWnd().GetOverlays().size(), 9u);
  Shot(dialog, "ocr-threshold.png");
  dialog.GetValueBox()->SetValue(90);
  ASSERT_TRUE(dialog.Apply(false));
  EXPECT_EQ(page->m_threshold, 90);
  EXPECT_EQ(page->ThresholdLabel()->text(), "Threshold: 90");
  EXPECT_EQ(tool->threshold, 128) << "Apply writes the page only";
  ASSERT_TRUE(dialog.Apply(true));
  EXPECT_EQ(tool->threshold, 90) << "*Apply Now* applies the page";
  dialog.GetValueBox()->SetValue(256);
  EXPECT_FALSE(dialog.Apply(false));
  EXPECT_EQ(page->m_threshold, 90);
  dialog.reject();
  CloseSheet();
}

// A screen reader toggles a box or radio button without a click: the windows react to the
// change itself, as they do to a click or the space bar.
TEST_F(OcrPages, BoxesToggledByAScreenReaderTakeEffect) {
  GiveText("ZV42");
  tool->matchSettings->mask = QStringLiteral("####");
  OpenSheet(1);

  // The threshold dialog reads again and outlines what it found.
  {
    RheDlgOcrThreshold dialog(page.get(), camera->GetCurrentImage());
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog, zvtest::kPatientMs));
    const QString description = dialog.GetImageWnd().accessibleDescription();
    EXPECT_TRUE(description.contains("0 blob outlines, 0 character outlines")) << description.toStdString();
    ASSERT_TRUE(zvtest::ToggleAccessibly(dialog.OutlineBlobsBox()));
    ASSERT_TRUE(zvtest::ToggleAccessibly(dialog.OutlineOcrBox()));
    // A read that its time-out cut short is read again by toggling a box off and on.
    zvtest::ReadAgainUntil(
        [&dialog] {
          zvtest::ToggleAccessibly(dialog.OutlineOcrBox());
          zvtest::ToggleAccessibly(dialog.OutlineOcrBox());
        },
        [&dialog] { return dialog.GetImageWnd().accessibleDescription().contains("4 character outlines"); });
    EXPECT_TRUE(dialog.GetImageWnd().accessibleDescription().contains("4 blob outlines, 4 character outlines"))
        << dialog.GetImageWnd().accessibleDescription().toStdString();
    dialog.reject();
  }

  // The page's switches that the training dialog draws with.
  const std::pair<QCheckBox*, const int*> switches[] = {{page->OutlineReadBox(), &page->m_outlineRead},
                                                         {page->OutlineBlobsBox(), &page->m_showBlobOutlines}};
  for (const auto& [box, value] : switches) {
    SCOPED_TRACE(box->text().toStdString());
    const bool was = box->isChecked();
    ASSERT_EQ(*value, was ? 1 : 0);
    ASSERT_TRUE(zvtest::ToggleAccessibly(box));
    EXPECT_EQ(box->isChecked(), !was);
    EXPECT_EQ(*value, was ? 0 : 1);
  }

  // The training dialog decodes again without the blobs.
  RheDlgOcrTrainDecode* train = OpenTrainDialog();
  ASSERT_NE(train, nullptr);
  ASSERT_TRUE(train->UseBlobsBox()->isChecked());
  ASSERT_TRUE(zvtest::ToggleAccessibly(train->UseBlobsBox()));
  EXPECT_TRUE(train->InformationField()->toPlainText().contains("0 blobs in "))
      << train->InformationField()->toPlainText().toStdString();
  EXPECT_EQ(train->GetBlobOverlayCount(), 0);
  train->close();

  // The size filter's method enables the sizes.
  ASSERT_TRUE(sheet->SetActivePage(1));
  ASSERT_FALSE(more->SizeBox(0)->isEnabled());
  ASSERT_TRUE(zvtest::ToggleAccessibly(more->MinMaxRadio()));
  EXPECT_TRUE(more->MinMaxRadio()->isChecked());
  EXPECT_TRUE(more->SizeBox(0)->isEnabled());
  CloseSheet();
}

TEST_F(OcrPages, WithoutAnImageTheThresholdAndNewImageSayWhy) {
  OpenSheet();
  page->OnThreshold();
  EXPECT_EQ(boxes.Texts().back(), "Unable to set OCR threshold.\n\nNo image available.");
  RheDlgOcrTrainDecode* dialog = OpenTrainDialog();
  ASSERT_NE(dialog, nullptr);
  EXPECT_TRUE(dialog->ReadField()->text().isEmpty());
  EXPECT_FALSE(dialog->TrainField()->isEnabled());
  dialog->OnTrain();
  EXPECT_EQ(boxes.Texts().back(), "Unable to train.\n\nThere is nothing to train.");
  dialog->OnNewImage();
  EXPECT_EQ(boxes.Texts().back(), "Unable to get new image.\nNo image is available.");
  // Closing the dialog clears the page's pointer.
  dialog->close();
  zvtest::ProcessEvents();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(page->GetTrainDialog(), nullptr);
  CloseSheet();
}

TEST_F(OcrPages, UseBlobsFindsTheCharactersOnlyWithFixedLength) {
  GiveText("ZV42");
  tool->matchSettings->mask = QStringLiteral("####");
  tool->showBlobOutlines = true;
  OpenSheet(1);
  RheDlgOcrTrainDecode* dialog = OpenTrainDialog();
  ASSERT_NE(dialog, nullptr);
  EXPECT_TRUE(dialog->UseBlobsBox()->isEnabled());
  EXPECT_TRUE(dialog->UseBlobsBox()->isChecked());
  EXPECT_TRUE(dialog->InformationField()->toPlainText().contains("4 blobs in ")) << dialog->InformationField()->toPlainText().toStdString();
  // The four blobs and the text rectangle are outlined before the characters.
  EXPECT_EQ(dialog->GetBlobOverlayCount(), 5);
  EXPECT_EQ(dialog->ReadField()->text(), "????");
  dialog->UseBlobsBox()->click();
  EXPECT_TRUE(dialog->InformationField()->toPlainText().contains("0 blobs in "));
  EXPECT_EQ(dialog->GetBlobOverlayCount(), 0);
  EXPECT_EQ(dialog->ReadField()->text(), "????");
  CloseSheet();
}
