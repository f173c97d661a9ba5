// The message box on screen: a window destroyed while its box waits (the program told to
// stop while a device's error is shown) takes the box with it; the caller gets the answer
// of a box nobody answered and nothing is freed twice.
#include <gtest/gtest.h>

#include <QApplication>
#include <QAbstractButton>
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
    // The box's own event loop runs the timer, which looks until the box is the active
    // modal widget.
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (!box || !box->isVisible()) return;
      watch.stop();
      boxSeen = box->parent() == window;
      delete guard.data();
    });
    watch.start(1);
    CWidgetMessageBox boxes;
    EXPECT_EQ(boxes.Show(QStringLiteral("Camera refused"), QString(), c.flags), c.answer);
    EXPECT_TRUE(boxSeen);
    EXPECT_TRUE(guard.isNull());
  }
}

// A box shows its text as it stands: markup in a text it quotes (a note of the program's
// read back, a peer's message) starts no line or paragraph of its own.
TEST(WidgetMessageBox, TheTextIsShownAsItStands) {
  const QString text = QStringLiteral("Refused earlier.<br><br><b>EStop:</b> Line checked, run on.<p>x</p>");
  bool seen = false;
  Qt::TextFormat format = Qt::AutoText;
  QString shown;
  QTimer look;
  QObject::connect(&look, &QTimer::timeout, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box || seen) return;
    seen = true;
    format = box->textFormat();
    shown = box->text();
    box->button(QMessageBox::Ok)->click();
  });
  look.start(10);
  CWidgetMessageBox boxes;
  EXPECT_EQ(boxes.Show(text, QString(), ZV_MB_OK), ZV_IDOK);
  look.stop();
  ASSERT_TRUE(seen);
  EXPECT_EQ(format, Qt::PlainText);
  EXPECT_EQ(shown, text);
}

}  // namespace
