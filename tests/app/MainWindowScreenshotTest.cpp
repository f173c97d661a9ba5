// Test aid: the main window with its log window holding lines of every type, saved as a
// PNG under the build folder (screenshots/main-window-log.png) for a person to look at.
// Under Xvfb (QT_QPA_PLATFORM=xcb with DISPLAY set) the picture is the real window.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QSettings>
#include <QTemporaryDir>
#include <QUuid>

#include "RecordingSubsystems.h"
#include "app/KovCameraApp.h"
#include "support/TestSupport.h"
#include "ui/controls/LogWnd.h"
#include "ui/main/KovCameraView.h"
#include "ui/main/KovMainFrame.h"

namespace {

TEST(MainWindowScreenshot, LogWindowWithEveryLineType) {
  QTemporaryDir profile;
  QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, profile.path());
  zvtest::TempProgramFolder folder;
  zvtest::ScriptedMessageBox boxes;
  RecordingSubsystems subs;
  KovCameraApp app(&subs);
  app.SetProgramFolder(folder.Path());
  app.SetArguments({});
  app.SetInstanceKey("zvtest-" + QUuid::createUuid().toString(QUuid::Id128));
  ASSERT_TRUE(app.InitInstance());
  app.LogTyped(0, QStringLiteral("Job opened: line 3 inserts.cjb"));
  app.LogTyped(1, QStringLiteral("Camera 2 not connected"));
  app.LogTyped(2, QStringLiteral("Printer 1 queue is getting long"));
  app.LogTyped(3, QStringLiteral("Read passed: 00481237 on camera 1"));
  for (int i = 0; i < 30; ++i) app.LogTyped(i % 4, QStringLiteral("Piece %1 read on camera %2").arg(1000 + i).arg(i % 3 + 1));
  auto* frame = qobject_cast<KovMainFrame*>(app.GetMainWindow());
  ASSERT_NE(frame, nullptr);
  frame->resize(1024, 768);
  frame->show();
  CLogWnd* log = frame->GetView()->GetLogWnd();
  ASSERT_NE(log, nullptr);
  EXPECT_GE(log->GetStoredLines(), 34);
  QApplication::processEvents();
  const QString dir = QDir(QStringLiteral(ZV_BUILD_DIR)).filePath(QStringLiteral("screenshots"));
  QDir().mkpath(dir);
  const QString path = QDir(dir).filePath(QStringLiteral("main-window-log.png"));
  EXPECT_TRUE(frame->grab().save(path));
  app.ExitInstance();
}

}  // namespace
