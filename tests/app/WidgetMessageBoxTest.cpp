// The message box on screen: a window destroyed while its box waits (the program told to
// stop while a device's error is shown) takes the box with it; the caller gets the answer
// of a box nobody answered and nothing is freed twice.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>

#include "app/WidgetMessageBox.h"
#include "support/TestSupport.h"

namespace {

TEST(WidgetMessageBox, ABoxWhoseWindowIsDestroyedAnswersAsClosed) {
  struct Case {
    unsigned flags;
    int answer;
  };
  for (const Case c : {Case{ZV_MB_OKCANCEL, ZV_IDCANCEL}, Case{ZV_MB_YESNO, ZV_IDNO}, Case{ZV_MB_ABORTRETRYIGNORE, ZV_IDABORT}, Case{ZV_MB_OK, ZV_IDOK}}) {
    auto* window = new QWidget;
    window->show();
    window->activateWindow();
    ASSERT_TRUE(zvtest::WaitUntil([&] { return QApplication::activeWindow() == window; }));
    QPointer<QWidget> guard = window;
    bool boxSeen = false;
    // Once the box is up, its window goes (as the main window does when it is closed).
    QTimer::singleShot(20, [&] {
      boxSeen = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()) != nullptr &&
                QApplication::activeModalWidget()->parent() == window;
      delete guard.data();
    });
    CWidgetMessageBox boxes;
    EXPECT_EQ(boxes.Show(QStringLiteral("Camera refused"), QString(), c.flags), c.answer);
    EXPECT_TRUE(boxSeen);
    EXPECT_TRUE(guard.isNull());
  }
}

}  // namespace
