// Pictures of the tool sheet's Match, Stop Cond and Rules pages for a key tool of a
// running job (build/screenshots/tool-sheet-*.png), to look at as an operator would.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QImage>
#include <QPixmap>
#include <QTabWidget>

#include "ToolSheetFixture.h"
#include "ui/tools/RheToolPageMask.h"
#include "ui/tools/RheToolPageStop.h"
#include "ui/tools/RheToolRules.h"
#include "ui/tracking/ScreenshotPath.h"

namespace {

using zvtest::TestKindPage;

class ToolSheetScreenshots : public zvtest::ToolSheetFixture {};

TEST_F(ToolSheetScreenshots, SharedPages) {
  CToolMatchSettings& m = *code->matchSettings;
  m.name = QStringLiteral("Address Key");
  m.mask = QStringLiteral("######--");
  m.forceSequential = 1;
  m.sequentialAdder = 1;
  m.allowEmptySlots = 1;
  m.divertMultiFeeds = 1;
  m.maxMultiFeeds = 3;
  m.misreadStopCount = 3;
  m.mismatchStops = 1;
  m.ruleIndex = 4;
  m.ruleValue = QStringLiteral("3");
  m.ruleMask = QStringLiteral("######");
  code->fixedLength = true;
  code->decodeTimeout = 120;
  CToolResult read;
  read.pass = true;
  read.text = QStringLiteral("12345697");
  code->lastResult.Assign(read);
  other->matchSettings->name = QStringLiteral("Envelope ID");
  m.matchToolName = QStringLiteral("Envelope ID");
  CDataMatrixTool insert(2, QStringLiteral("Insert Check"), app.GetSettings());

  TestKindPage page(*code);
  RheDlgToolSheet sheet(36000, code, &page);
  sheet.resize(520, 460);
  ASSERT_TRUE(zvtest::ShowSheet(sheet));
  const struct {
    int index;
    const char* file;
  } shots[] = {{1, "tool-sheet-match.png"}, {2, "tool-sheet-stop.png"}, {3, "tool-sheet-rules.png"}};
  for (const auto& shot : shots) {
    ASSERT_TRUE(sheet.SetActivePage(shot.index));
    zvtest::ProcessEvents();
    const QImage image = sheet.grab().toImage();
    ASSERT_FALSE(image.isNull());
    const QString path = zvtest::TrackingShot(QString::fromLatin1(shot.file));
    EXPECT_TRUE(image.save(path)) << path.toStdString();
  }
  EXPECT_EQ(sheet.GetMatchPage()->MustMatchCombo()->currentText(), QStringLiteral("Envelope ID"));
  EXPECT_EQ(boxes.Count(), 0);
}

}  // namespace
