#include <gtest/gtest.h>

#include <QSettings>
#include <QTemporaryDir>
#include <QtEndian>

#include "core/AppCore.h"
#include "ui/controls/LogWnd.h"
#include "ui/framework/MenuBar.h"
#include "ui/main/KovCameraView.h"
#include "ui/framework/SizableReBar.h"
#include "ui/main/KovMainFrame.h"
#include "ui/main/MainToolBar.h"

namespace {

// A per-user profile in a folder of its own, holding a customised layout.
struct SavedProfile {
  QTemporaryDir dir;
  SavedProfile() {
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir.path());
    QSettings s(QStringLiteral("Orlun"), QStringLiteral("Zentrova"));
    QByteArray state(12, '\0');
    qToLittleEndian<qint32>(2, state.data());      // no text labels
    qToLittleEndian<qint32>(0, state.data() + 4);  // small icons
    qToLittleEndian<qint32>(139, state.data() + 8);  // only Run
    s.setValue(QStringLiteral("ToolbarState5/ToolbarStateInfo"), state);
    s.setValue(QStringLiteral("RebarState5/Version"), 1);
    s.setValue(QStringLiteral("RebarState5/Locked"), 1);
  }
  QByteArray Stored() const {
    QSettings s(QStringLiteral("Orlun"), QStringLiteral("Zentrova"));
    return s.value(QStringLiteral("ToolbarState5/ToolbarStateInfo")).toByteArray();
  }
};

// Records the lines of the application log.
struct LogRecorder : IAppLogWindow {
  QStringList lines;
  void AddLine(const QString& text, ZvRgb, ZvRgb) override { lines << text; }
  void FlagLogTab(int) override {}
};

int ButtonCount(KovMainFrame& frame) { return int(frame.GetToolBar()->GetCurrentButtons().size()); }

TEST(MainFrameBars, FrameHoldsTheMenuBandAndTheToolbarBand) {
  SavedProfile profile;
  KovMainFrame* frame = new KovMainFrame(QString());
  CSizableReBar* rebar = frame->GetReBar();
  ASSERT_EQ(rebar->GetBandCount(), 2);
  EXPECT_EQ(rebar->GetBandId(0), KovMainFrame::kMenuBarId);
  EXPECT_EQ(rebar->GetBandId(1), KovMainFrame::kToolBarId);
  EXPECT_TRUE(rebar->GetBandStyle(1) & RBBS_BREAK);
  QStringList titles;
  for (QAction* a : frame->GetMenuBar()->actions()) titles << a->text();
  EXPECT_EQ(titles, (QStringList{"&File", "&Camera", "&Run", "&View", "&Help"}));
  EXPECT_EQ(ButtonCount(*frame), 7);
  delete frame;
}

TEST(MainFrameBars, SavedLayoutRestoredUnlessNoLoadToolbars) {
  struct Case {
    const char* commandLine;
    int toolbarVersion;
    bool restored;
  };
  const Case cases[] = {{"", 2, true},
                        {"-NoLoadToolbars", 2, false},
                        {"job.cjb -noloadtoolbars", 2, false},
                        {"-NOLOADTOOLBARS", 2, false},
                        {"", 1, false}};  // a layout of an older version is skipped once
  for (const Case& c : cases) {
    SavedProfile profile;
    KovAppCore core;
    core.GetSystemConfig().ToolbarVersion = c.toolbarVersion;
    auto* frame = new KovMainFrame(QString::fromLatin1(c.commandLine));
    EXPECT_EQ(ButtonCount(*frame), c.restored ? 1 : 7) << c.commandLine;
    EXPECT_EQ(frame->GetReBar()->IsLocked(), c.restored) << c.commandLine;
    const QByteArray current = frame->GetToolBar()->SaveStateData();
    delete frame;
    // The layout is saved when the frame goes, whether it was restored or not.
    EXPECT_EQ(profile.Stored(), current) << c.commandLine;
  }
}

TEST(MainFrameBars, DamagedStoredLayoutKeepsTheDefaultButtons) {
  SavedProfile profile;
  {
    QSettings s(QStringLiteral("Orlun"), QStringLiteral("Zentrova"));
    s.setValue(QStringLiteral("ToolbarState5/ToolbarStateInfo"), QByteArray("\x01\x00\x00", 3));
  }
  KovAppCore core;
  core.GetSystemConfig().ToolbarVersion = 2;
  auto* frame = new KovMainFrame(QString());
  EXPECT_EQ(ButtonCount(*frame), 7);
  // The refusal is in the log (the view's log window shows the lines queued before it).
  LogRecorder log;
  core.SetLogWindow(&log);
  core.FlushPendingLog();
  CLogWnd* window = frame->GetView()->GetLogWnd();
  QStringList shown = log.lines;
  for (int i = 0; window && i < window->GetStoredLines(); ++i) shown << window->GetLineText(i);
  EXPECT_TRUE(shown.join(u'\n').contains(QStringLiteral("Saved toolbar layout ignored: 3 bytes")))
      << shown.join(u'\n').toStdString();
  delete frame;
  EXPECT_EQ(profile.Stored().size(), 8 + 7 * 4);
  core.SetLogWindow(nullptr);
}

}  // namespace
