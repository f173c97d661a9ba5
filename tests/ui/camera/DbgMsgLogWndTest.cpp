// The image stream's message log window: made hidden under its owner at the log's cascade
// place with the template's frame and size; shown, it lists the log's lines (also those
// written on another thread) in the two columns with their font and colour, its list
// follows the dialog's size, a selection is undone, close and Escape hide it and clear the
// visible flag; it goes with the log or before it with its owner; and the stream's sink
// makes it through the installed host.
#include <gtest/gtest.h>

#include <QBrush>
#include <QHeaderView>
#include <QMainWindow>
#include <QPointer>
#include <QTest>
#include <atomic>
#include <memory>
#include <thread>

#include "cameras/network/DbgMsgLog.h"
#include "cameras/network/UdpStreamLog.h"
#include "support/TestSupport.h"
#include "ui/camera/DbgMsgLogWnd.h"
#include "ui/framework/DialogUnits.h"
#include "ui/framework/SftTableView.h"
#include "ui/framework/SftTree.h"
#include "ui/framework/SftTreeModel.h"
#include "ui/tracking/ScreenshotPath.h"

namespace {

// A log with its window under an owner window, as the program makes them.
struct LogWindow {
  explicit LogWindow(const QString& name = QStringLiteral("127.0.0.9 [00:50:C2:19:00:09]")) {
    log.SetName(name);
    log.SetWindow(CDbgMsgLogWnd::Create(log, &owner));
    dialog = owner.findChild<CDbgMsgLogWnd*>();
  }
  void Add(const QString& line) {
    log.AddMessage(line);
    zvtest::ProcessEvents();
  }
  void Show() {
    log.Show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog, zvtest::kPatientMs));
  }
  CSftTree& List() const { return dialog->GetList(); }
  QVariant Cell(int item, int column, int role = Qt::DisplayRole) const {
    CSftTreeModel* model = List().GetModel();
    return model->index(model->ToRow(item), column).data(role);
  }

  QMainWindow owner;
  std::atomic<bool> visible{false};
  CDbgMsgLog log{&visible};
  CDbgMsgLogWnd* dialog = nullptr;
};

TEST(DbgMsgLogWnd, MadeHiddenUnderItsOwnerWithTheTemplatesFrameSizeAndPlace) {
  LogWindow w;
  ASSERT_NE(w.dialog, nullptr);
  EXPECT_EQ(w.dialog->parentWidget(), &w.owner);
  EXPECT_TRUE(w.dialog->isWindow());
  // Created, not shown.
  EXPECT_NE(w.dialog->windowHandle(), nullptr);
  EXPECT_FALSE(w.dialog->isVisible());
  EXPECT_FALSE(w.log.IsShown());
  EXPECT_EQ(w.dialog->windowTitle(), QStringLiteral("UDP Socket Message Log - 127.0.0.9 [00:50:C2:19:00:09]"));
  const Qt::WindowFlags flags = w.dialog->windowFlags();
  EXPECT_EQ(flags & Qt::WindowType_Mask, Qt::Tool);
  EXPECT_TRUE(flags & Qt::WindowSystemMenuHint);
  EXPECT_TRUE(flags & Qt::WindowTitleHint);
  EXPECT_EQ(w.dialog->size(), DialogUnitsToPixels(w.dialog->font(), QSize(240, 233)));
  EXPECT_EQ(w.dialog->pos(), w.log.Position());
  EXPECT_EQ(w.List().GetItemCount(), 0);

  // The next log takes the next cascade slot, and its window the place of that slot.
  LogWindow second{QString()};
  EXPECT_EQ(second.log.Slot(), w.log.Slot() + 1);
  EXPECT_EQ(second.dialog->pos(), second.log.Position());
  EXPECT_EQ(second.dialog->windowTitle(), QStringLiteral("UDP Socket Message Log"));
}

TEST(DialogUnits, AnAverageLetterIsFourUnitsWideAndEightHigh) {
  for (const int pixels : {11, 13, 24}) {
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(pixels);
    const QFontMetrics metrics(font);
    const QSize cell = DialogUnitsToPixels(font, QSize(4, 8));
    // The average width of the letters, to the nearest pixel.
    const double letters =
        metrics.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz")) / 52.0;
    EXPECT_NEAR(cell.width(), letters, 0.5 + 1.0 / 52) << pixels;
    EXPECT_EQ(cell.height(), metrics.height()) << pixels;
    const QSize dialog = DialogUnitsToPixels(font, QSize(240, 233));
    EXPECT_EQ(dialog.width(), cell.width() * 60) << pixels;
    EXPECT_NEAR(dialog.height(), metrics.height() * 233.0 / 8, 0.5) << pixels;
  }
}

TEST(DbgMsgLogWnd, ShownItListsTheLogsLinesInItsTwoColumns) {
  LogWindow w;
  w.Add(QStringLiteral("Connect: 127.0.0.9:4000\n"));
  w.Add(QStringLiteral("Connection reset!"));
  w.Show();

  CSftTree& list = w.List();
  EXPECT_EQ(list.GetColumnTitle(0), QStringLiteral("Timestamp"));
  EXPECT_EQ(list.GetColumnTitle(1), QStringLiteral("Message"));
  // The time stamps 85 wide; the messages (110 at the least) take the rest of the list's
  // width, so that a line is not cut while there is room.
  EXPECT_EQ(list.GetColumnWidth(0), 85);
  EXPECT_GT(list.GetColumnWidth(1), 110);
  EXPECT_EQ(list.GetColumnWidth(0) + list.GetColumnWidth(1), list.GetView()->viewport()->width());
  const QFont font = list.GetListFont();
  EXPECT_EQ(font.family(), QStringLiteral("Verdana"));
  EXPECT_EQ(font.pixelSize(), (8 * w.dialog->logicalDpiY() + 36) / 72);
  EXPECT_EQ(font.weight(), QFont::Normal);

  ASSERT_EQ(list.GetItemCount(), 2);
  for (int r = 0; r < 2; ++r) {
    EXPECT_EQ(w.Cell(r, 0).toString(), w.log.TimestampAt(r)) << r;
    EXPECT_EQ(w.Cell(r, 1).toString(), w.log.MessageAt(r)) << r;
    for (int c = 0; c < 2; ++c)
      EXPECT_EQ(qvariant_cast<QBrush>(w.Cell(r, c, Qt::BackgroundRole)).color(), QColor(244, 231, 189)) << r << c;
  }
  EXPECT_EQ(w.Cell(0, 1).toString(), QStringLiteral("Connect: 127.0.0.9:4000"));
  EXPECT_FALSE(w.log.TimestampAt(0).isEmpty());

  // A line written on another thread (as the stream's receive thread does) joins the list
  // through the posted refresh.
  std::thread writer([&] { w.log.AddMessage(QStringLiteral("Recd NAK pkt 5 - 6")); });
  writer.join();
  ASSERT_TRUE(zvtest::WaitUntil([&] { return list.GetItemCount() == 3; }));
  EXPECT_EQ(w.Cell(2, 1).toString(), QStringLiteral("Recd NAK pkt 5 - 6"));
  EXPECT_TRUE(w.dialog->grab().save(zvtest::TrackingShot("udp-message-log-shown.png")));

  // At 500 lines the log keeps its oldest 400, and so does the list.
  for (int i = 3; i < 500; ++i) w.log.AddMessage(QStringLiteral("line %1").arg(i));
  ASSERT_TRUE(zvtest::WaitUntil([&] { return list.GetItemCount() == 400; }));
  EXPECT_EQ(w.Cell(0, 1).toString(), QStringLiteral("Connect: 127.0.0.9:4000"));
  list.EnsureItemVisible(399);
  EXPECT_EQ(w.Cell(399, 1).toString(), QStringLiteral("line 399"));
}

TEST(DbgMsgLogWnd, TheListsEdgesStayThirteenPixelsInsideTheDialog) {
  LogWindow w;
  w.Show();
  const QPoint topLeft = w.List().geometry().topLeft();
  const QSize sizes[] = {{520, 410}, {300, 200}, {900, 700}, w.dialog->size()};
  for (const QSize& size : sizes) {
    w.dialog->resize(size);
    ASSERT_TRUE(zvtest::WaitUntil([&] { return w.dialog->size() == size; })) << size.width();
    const QRect list = w.List().geometry();
    EXPECT_EQ(list.topLeft(), topLeft) << size.width();
    EXPECT_EQ(list.x() + list.width(), size.width() - 13) << size.width();
    EXPECT_EQ(list.y() + list.height(), size.height() - 13) << size.height();
  }
}

TEST(DbgMsgLogWnd, ASelectionMadeInTheListIsUndone) {
  LogWindow w;
  for (int i = 0; i < 5; ++i) w.Add(QStringLiteral("line %1").arg(i));
  w.Show();
  CSftTree& list = w.List();
  std::vector<int> codes;
  QObject::connect(&list, &CSftTree::Notify, [&](int code) { codes.push_back(code); });
  CSftTableView* view = list.GetView();
  const QPoint cell = view->CellRect(list.GetModel()->ToRow(2), 1).center();
  QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, cell);
  EXPECT_EQ(codes, std::vector<int>{kSftSelChange});  // the click did select
  EXPECT_EQ(list.GetSelectedCount(), 0);
  EXPECT_TRUE(view->selectionModel()->selectedIndexes().isEmpty());
  QTest::keyClick(view, Qt::Key_Down);
  EXPECT_EQ(list.GetSelectedCount(), 0);
}

TEST(DbgMsgLogWnd, CloseAndEscapeHideItAndClearTheVisibleFlag) {
  LogWindow w;
  w.Add(QStringLiteral("kept"));
  const std::function<void(CDbgMsgLogWnd&)> ways[] = {
      [](CDbgMsgLogWnd& d) { d.close(); },
      [](CDbgMsgLogWnd& d) { QTest::keyClick(&d, Qt::Key_Escape); },
  };
  for (const auto& hide : ways) {
    w.Show();
    EXPECT_TRUE(w.log.IsShown());
    EXPECT_TRUE(w.visible.load());
    hide(*w.dialog);
    EXPECT_FALSE(w.dialog->isVisible());
    EXPECT_FALSE(w.log.IsShown());
    EXPECT_FALSE(w.visible.load());
    // Hidden, not gone: it keeps its lines and shows them again.
    ASSERT_EQ(w.owner.findChild<CDbgMsgLogWnd*>(), w.dialog);
    EXPECT_EQ(w.List().GetItemCount(), 1);
  }
  w.Show();
  w.log.Hide();
  EXPECT_FALSE(w.dialog->isVisible());
}

TEST(DbgMsgLogWnd, TheWindowGoesWithTheLogOrBeforeItWithItsOwner) {
  std::atomic<bool> visible{false};
  {
    QMainWindow owner;
    auto log = std::make_unique<CDbgMsgLog>(&visible);
    log->SetWindow(CDbgMsgLogWnd::Create(*log, &owner));
    QPointer<CDbgMsgLogWnd> dialog = owner.findChild<CDbgMsgLogWnd*>();
    ASSERT_FALSE(dialog.isNull());
    log.reset();
    EXPECT_TRUE(dialog.isNull());
  }
  auto owner = std::make_unique<QMainWindow>();
  CDbgMsgLog log(&visible);
  log.SetWindow(CDbgMsgLogWnd::Create(log, owner.get()));
  owner.reset();  // the main window closes first; the log lives on with its lines
  log.Show();
  log.AddMessage(QStringLiteral("after the window"));
  zvtest::ProcessEvents();
  EXPECT_EQ(log.rowCount(), 1);
  log.Close();
  EXPECT_FALSE(visible.load());
}

// A host that makes the windows as the program's does, counting them.
struct CountingHost : IDbgMsgLogHost {
  std::unique_ptr<IDbgMsgLogWindow> CreateLogWindow(CDbgMsgLog& log) override {
    ++made;
    return CDbgMsgLogWnd::Create(log, &owner);
  }
  QMainWindow owner;
  int made = 0;
};

TEST(DbgMsgLogWnd, TheSinkMakesItsWindowThroughTheInstalledHost) {
  CountingHost host;
  CUdpStreamLog::SetWindowHost(&host);
  {
    CUdpStreamLog sink;
    sink.AddCategories(1);
    sink.OpenWindow(QStringLiteral("127.0.0.9 [??:??:??:??:??:??]"));
    EXPECT_EQ(host.made, 1);
    CDbgMsgLogWnd* dialog = host.owner.findChild<CDbgMsgLogWnd*>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("UDP Socket Message Log - 127.0.0.9 [??:??:??:??:??:??]"));
    sink.Printf("Connect: %s:%d\n", "127.0.0.9", 4000);
    ASSERT_TRUE(zvtest::WaitUntil([&] { return dialog->GetList().GetItemCount() == 1; }));
    EXPECT_EQ(dialog->GetList().GetModel()->index(0, 1).data().toString(), QStringLiteral("Connect: 127.0.0.9:4000"));
    // Opened again: the same window, ending hidden.
    sink.OpenWindow();
    EXPECT_EQ(host.made, 1);
    EXPECT_EQ(host.owner.findChild<CDbgMsgLogWnd*>(), dialog);
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_FALSE(sink.IsWindowVisible());
  }
  EXPECT_EQ(host.owner.findChild<CDbgMsgLogWnd*>(), nullptr);  // gone with the sink
  CUdpStreamLog::SetWindowHost(nullptr);
  CUdpStreamLog without;
  without.OpenWindow(QStringLiteral("no host"));
  ASSERT_NE(without.GetWindow(), nullptr);
  EXPECT_EQ(without.GetWindow()->GetWindow(), nullptr);
}

}  // namespace
