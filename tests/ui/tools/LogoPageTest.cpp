// The logo page: its values through the page into the tool; the minimum score's range
// (101 refused); Enter in "Minimum score:" taking the score, decoding an open decode
// dialog again and keeping the sheet open; the arrows moving the score within 0-100 at
// once; "Train..." without an image (the message, no dialog), cancelled (the font file
// untouched) and carried out (the marked part of the image trained under the label, the
// font saved, the grid and the tool's reader refreshed, the success message); a training
// the recogniser refuses reported as a failure; and a screenshot of the page in its sheet.
#include <QCheckBox>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include "LogoFixture.h"
#include "support/AccessibleTree.h"
#include "ui/framework/PropertySpinEdit.h"
#include "ui/tools/OcrFontGroup.h"
#include "ui/tools/RheDlgLogoDecode.h"
#include "ui/tools/RheDlgLogoTrain.h"
#include "ui/tools/RheDlgToolSheet.h"
#include "ui/tracking/ScreenshotPath.h"

namespace {

using logotest::DrawRectangle;
using logotest::LogoRect;

QByteArray FileBytes(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool ShowSheet(QWidget& sheet) {
  sheet.show();
  return QTest::qWaitForWindowExposed(&sheet, zvtest::kPatientMs);
}

QLineEdit* ScoreEdit(RheToolPageLogo& page) { return page.MinScoreBox()->findChild<QLineEdit*>(); }

class LogoPage : public logotest::LogoFixture {
 protected:
  // Runs the step once the training dialog is the modal window, while the page's
  // "Train..." runs it. The step gets the dialog (null when none opened).
  void WhenTrainDialogOpens(std::function<void(RheDlgLogoTrain*)> step) {
    QTimer::singleShot(0, [step] {
      auto* d = qobject_cast<RheDlgLogoTrain*>(QApplication::activeModalWidget());
      if (d) {
        EXPECT_TRUE(QTest::qWaitForWindowExposed(d, zvtest::kPatientMs));
        d->ApplyZoom(1.0);
        zvtest::ProcessEvents();
      }
      step(d);
    });
  }
  static void MarkAndTrain(RheDlgLogoTrain* d, const CRect& r, const QString& label) {
    if (!d) return;
    DrawRectangle(d->GetImageWnd(), QPoint(r.left, r.top), QPoint(r.right, r.bottom));
    d->GetLabelBox()->setText(label);
    d->GetTrainButton()->click();
  }
};

TEST_F(LogoPage, ValuesGoThroughThePageIntoTheTool) {
  logo->minScore = 83;
  logo->logReads = true;
  logo->outlineRead = false;
  WriteFont({QStringLiteral("Ring")});
  MakePage();
  RheDlgToolSheet sheet(40117, logo, page.get());
  ASSERT_TRUE(ShowSheet(sheet));
  EXPECT_EQ(sheet.windowTitle(), QStringLiteral("Logo Tool"));
  EXPECT_EQ(page->MinScoreBox()->GetText(), QStringLiteral("83"));
  EXPECT_TRUE(page->LogReadsBox()->isChecked());
  EXPECT_FALSE(page->OutlineBox()->isChecked());
  EXPECT_EQ(page->GetFontGroup()->FileEdit()->text(), fontFile);
  ASSERT_EQ(page->GetFontGroup()->Entries().size(), 1u);

  page->MinScoreBox()->SetText(QStringLiteral("64"));
  page->LogReadsBox()->setChecked(false);
  page->OutlineBox()->setChecked(true);
  page->NameEdit()->setText(QStringLiteral("Crest"));
  sheet.OkButton()->setFocus();
  sheet.OkButton()->click();
  EXPECT_EQ(logo->minScore, 64);
  EXPECT_EQ(logo->fontFile, fontFile);
  EXPECT_FALSE(logo->logReads);
  EXPECT_TRUE(logo->outlineRead);
  EXPECT_EQ(logo->GetName(), QStringLiteral("Crest"));
  EXPECT_EQ(boxes.Count(), 0) << boxes.Texts().join(QLatin1Char('|')).toStdString();
}

// A screen reader toggles "Outline read" without a click: the page takes the change as it
// takes a click.
TEST_F(LogoPage, OutlineReadToggledByAScreenReaderIsTaken) {
  logo->outlineRead = false;
  WriteFont({QStringLiteral("Ring")});
  MakePage();
  RheDlgToolSheet sheet(40117, logo, page.get());
  ASSERT_TRUE(ShowSheet(sheet));
  ASSERT_TRUE(zvtest::ToggleAccessibly(page->OutlineBox()));
  EXPECT_TRUE(page->OutlineBox()->isChecked());
  EXPECT_EQ(page->m_outlineRead, 1);
  ASSERT_TRUE(zvtest::ToggleAccessibly(page->OutlineBox()));
  EXPECT_EQ(page->m_outlineRead, 0);
}

TEST_F(LogoPage, MinimumScoreRange) {
  MakePage();
  const struct {
    const char* typed;
    bool taken;
  } cases[] = {{"101", false}, {"", false}, {"100", true}, {"0", true}, {"070", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    page->MinScoreBox()->SetText(QString::fromLatin1(c.typed));
    const int before = boxes.Count();
    EXPECT_EQ(page->UpdateData(true), c.taken);
    if (c.taken) {
      EXPECT_EQ(page->m_minScore, QString::fromLatin1(c.typed).toInt());
      EXPECT_EQ(boxes.Count(), before);
    } else {
      ASSERT_EQ(boxes.Count(), before + 1);
    }
  }
  page->MinScoreBox()->SetText(QStringLiteral("101"));
  page->UpdateData(true);
  EXPECT_EQ(boxes.Texts().back(), QStringLiteral("Please enter an integer between 0 and 100."));
  // Only digits can be typed.
  page->MinScoreBox()->SetText(QString());
  ScoreEdit(*page)->setFocus();
  QTest::keyClicks(ScoreEdit(*page), QStringLiteral("-7x5"));
  EXPECT_EQ(page->MinScoreBox()->GetText(), QStringLiteral("75"));
  EXPECT_FALSE(page->MinScoreBox()->toolTip().isEmpty());
  EXPECT_EQ(page->MinScoreBox()->toolTip(),
            QStringLiteral("Enter the minimum acceptable score.\n\nPlease enter a value between 0 and 100."));
}

TEST_F(LogoPage, EnterInMinimumScoreDecodesAgainAndKeepsTheSheetOpen) {
  WriteFont({QStringLiteral("Ring")});
  MakePage();
  RheDlgToolSheet sheet(40117, logo, page.get());
  ASSERT_TRUE(ShowSheet(sheet));
  page->DecodeButton()->click();
  RheDlgLogoDecode* d = page->GetDecodeDialog();
  ASSERT_NE(d, nullptr);
  ReadAgainUntil(*d, 3);
  ASSERT_EQ(d->GetResults().size(), 3u);
  const double noisy = d->GetResults()[2].score;
  ASSERT_LT(noisy, 100.0);
  const auto frame = [d](int i) { return d->GetImageWnd().GetOverlays()[size_t(d->GetResults()[size_t(i)].overlay)]->frameColour; };

  const struct {
    const char* score;
    QColor noisyColour;
  } cases[] = {{"100", RheDlgLogoDecode::kFailColour}, {"0", RheDlgLogoDecode::kPassColour}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.score);
    sheet.activateWindow();
    page->MinScoreBox()->SetText(QString::fromLatin1(c.score));
    ScoreEdit(*page)->setFocus();
    QTest::keyClick(ScoreEdit(*page), Qt::Key_Return);
    EXPECT_TRUE(sheet.isVisible());
    EXPECT_EQ(page->m_minScore, QString::fromLatin1(c.score).toInt());
    ASSERT_EQ(page->GetDecodeDialog(), d);
    ReadAgainUntil(*d, 3);
    ASSERT_EQ(d->GetResults().size(), 3u);
    EXPECT_EQ(frame(2), c.noisyColour);
  }
  // Not applied: the tool keeps its score until OK.
  EXPECT_EQ(logo->minScore, 70);
  sheet.OkButton()->setFocus();
  sheet.OkButton()->click();
  EXPECT_EQ(logo->minScore, 0);
  EXPECT_FALSE(sheet.isVisible());
}

TEST_F(LogoPage, ArrowsMoveTheScoreWithinItsRangeAtOnce) {
  MakePage();
  const struct {
    const char* before;
    int direction;
    int after;
  } cases[] = {{"50", 1, 51}, {"50", -1, 49}, {"100", 1, 100}, {"0", -1, 0}, {"250", -1, 100}, {"", 1, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.before);
    page->MinScoreBox()->SetText(QString::fromLatin1(c.before));
    page->MinScoreBox()->stepBy(c.direction);
    EXPECT_EQ(page->MinScoreBox()->GetText(), QString::number(c.after));
    EXPECT_EQ(page->m_minScore, c.after);
  }
}

TEST_F(LogoPage, TrainWithoutAnImageSaysSoAndOpensNothing) {
  MakePage();
  camera->SetCurrentImage(nullptr);
  bool opened = false;
  WhenTrainDialogOpens([&opened](RheDlgLogoTrain* d) {
    opened = d != nullptr;
    if (d) d->reject();
  });
  page->TrainButton()->click();
  zvtest::ProcessEvents();
  EXPECT_FALSE(opened);
  ASSERT_EQ(boxes.Count(), 1);
  EXPECT_EQ(boxes.Texts().back(), QStringLiteral("Unable to train.\n\nNo image available."));
}

TEST_F(LogoPage, CancelledTrainingLeavesTheFontFileUntouched) {
  WriteFont({QStringLiteral("Ring")});
  MakePage();
  const QByteArray before = FileBytes(fontFile);
  ASSERT_FALSE(before.isEmpty());
  bool opened = false;
  WhenTrainDialogOpens([&opened](RheDlgLogoTrain* d) {
    opened = d != nullptr;
    if (!d) return;
    DrawRectangle(d->GetImageWnd(), QPoint(80, 80), QPoint(128, 112));
    d->GetLabelBox()->setText(QStringLiteral("Other"));
    d->GetCancelButton()->click();
  });
  page->TrainButton()->click();
  EXPECT_TRUE(opened);
  EXPECT_EQ(FileBytes(fontFile), before);
  EXPECT_EQ(page->GetFontGroup()->Entries().size(), 1u);
  EXPECT_EQ(boxes.Count(), 0);
}

TEST_F(LogoPage, TrainingAddsTheMarkedLogoToTheFont) {
  WriteFont({QStringLiteral("Ring")});
  MakePage();
  page->DecodeButton()->click();
  RheDlgLogoDecode* d = page->GetDecodeDialog();
  ASSERT_NE(d, nullptr);
  ReadAgainUntil(*d, 3);
  ASSERT_EQ(d->GetResults().size(), 3u);
  // A second logo: the left part of the noisy copy (the bar and half the ring).
  const CRect marked(logotest::kLogoX[2], logotest::kLogoY[2], logotest::kLogoX[2] + 24, logotest::kLogoY[2] + 32);
  WhenTrainDialogOpens([marked](RheDlgLogoTrain* d) { MarkAndTrain(d, marked, QStringLiteral("Bar")); });
  page->TrainButton()->click();
  ASSERT_EQ(boxes.Count(), 1);
  EXPECT_EQ(boxes.Texts().back(), QStringLiteral("The train was successful."));
  EXPECT_EQ(boxes.Shown_().back().flags & 0xF0, unsigned(ZV_MB_ICONINFORMATION));
  EXPECT_EQ(FontLabels(), (QStringList{QStringLiteral("Ring"), QStringLiteral("Bar")}));
  // The grid shows both, sorted by label; the decode dialog reads with the new font.
  ASSERT_EQ(page->GetFontGroup()->Entries().size(), 2u);
  EXPECT_EQ(page->GetFontGroup()->Entries()[0].label, QStringLiteral("Bar"));
  EXPECT_EQ(page->GetFontGroup()->Entries()[0].width, 24);
  EXPECT_EQ(page->GetFontGroup()->Entries()[0].height, 32);
  const auto barFound = [d, marked] {
    for (const CLogoResult& r : d->GetResults())
      if (r.label == QStringLiteral("Bar") && r.rect == marked) return r.score > 99.0;
    return false;
  };
  EXPECT_TRUE(zvtest::ReadAgainUntil([d] { d->Decode(); }, barFound)) << [d] {
    QString seen;
    for (const CLogoResult& r : d->GetResults())
      seen += QStringLiteral("%1@%2,%3 %4; ").arg(r.label).arg(r.rect.left).arg(r.rect.top).arg(r.score);
    return seen.toStdString();
  }();
  // The tool reads with the trained font at once: its camera's readers were made anew.
  camera->SubmitImage(camera->GetCurrentImage(), 0);
  EXPECT_TRUE(zvtest::WaitUntil([this] {
    QApplication::processEvents();
    return logo->lastResult.text.contains(QStringLiteral("Bar"));
  })) << logo->lastResult.text.toStdString();
  d->close();
}

TEST_F(LogoPage, RefusedTrainingIsReportedAsAFailure) {
  WriteFont({QStringLiteral("Ring")});
  MakePage();
  // A label longer than a font entry may hold.
  const QString tooLong(300, QLatin1Char('L'));
  WhenTrainDialogOpens([tooLong](RheDlgLogoTrain* d) { MarkAndTrain(d, LogoRect(1), tooLong); });
  page->TrainButton()->click();
  ASSERT_EQ(boxes.Count(), 1);
  EXPECT_EQ(boxes.Texts().back(), QStringLiteral("An error occurred while training/saving."));
  EXPECT_EQ(FontLabels(), QStringList{QStringLiteral("Ring")});
}

TEST_F(LogoPage, ScreenshotInItsSheet) {
  WriteFont({QStringLiteral("Ring")});
  {
    // A second logo: the bar alone.
    CProOcrGray engine;
    ASSERT_TRUE(engine.LoadFont(fontFile.toStdString()));
    CProImage picture;
    ASSERT_TRUE(picture.Create(640, 480));
    for (int y = 0; y < 480; ++y)
      for (int x = 0; x < 640; ++x) picture.GetData()[y * 640 + x] = logotest::Picture(x, y);
    picture.SetRoi(CProRect(logotest::kLogoX[0], logotest::kLogoY[0], 16, 32));
    ASSERT_TRUE(engine.Train("Bar", picture));
    ASSERT_TRUE(engine.SaveFont(fontFile.toStdString()));
  }
  MakePage();
  RheDlgToolSheet sheet(40117, logo, page.get());
  ASSERT_TRUE(ShowSheet(sheet));
  page->GetFontGroup()->FillGrid(1);
  zvtest::ProcessEvents();
  EXPECT_TRUE(sheet.grab().save(zvtest::TrackingShot(QStringLiteral("logo-page.png"))));
  sheet.reject();
}

}  // namespace
