// Records kept in step with items that other code changes, keyboard mnemonics, and the
// drawing of disabled icons and radio marks, on menus of their own and on the main frame's.
#include <gtest/gtest.h>

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QMenu>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>

#include "support/OperatorLoggedIn.h"
#include "support/TestSupport.h"
#include "ui/framework/OwnerDrawnMenu.h"
#include "ui/framework/ToolbarResources.h"
#include "ui/main/KovCameraView.h"
#include "ui/main/KovMainFrame.h"

namespace {

class SyncMenu : public COwnerDrawnMenuClass<SyncMenu> {};
class PaintMenu : public COwnerDrawnMenuClass<PaintMenu> {};

const char* const kLookupTemplate =
    "POPUP \"Lookup\"\n"
    "  MENUITEM \"Lookup Key\", 219\n"
    "  MENUITEM \"Go To &Record\", 218\n"
    "  MENUITEM SEPARATOR\n"
    "  MENUITEM \"&Get Key\", 217\n"
    "END\n";

QAction* ActionOf(QMenu* menu, int command) {
  for (QAction* a : menu->actions())
    if (!a->menu() && a->data().toInt() == command) return a;
  return nullptr;
}

bool IsGrey(QRgb c) { return qAbs(qRed(c) - qGreen(c)) <= 6 && qAbs(qGreen(c) - qBlue(c)) <= 6; }

TEST(OwnerDrawnMenuSync, RefreshGivesInsertedItemsRecordsAndDropsGoneOnes) {
  SyncMenu menu;
  ASSERT_TRUE(menu.LoadMenuText(QString::fromLatin1(kLookupTemplate)));
  COwnerDrawnMenuBase* popup = menu.GetSubMenu(0);
  ASSERT_NE(popup, nullptr);
  QMenu* qmenu = popup->GetMenu();
  const QList<MenuItemRecord*> before = popup->Items();
  ASSERT_EQ(before.size(), 4);
  // Other code puts a plain item in front of the second, greys the first and takes the
  // separator away.
  auto* inserted = new QAction(QStringLiteral("&Inserted"), qmenu);
  inserted->setData(500);
  qmenu->insertAction(qmenu->actions()[1], inserted);
  qmenu->actions()[0]->setEnabled(false);
  qmenu->removeAction(qmenu->actions()[3]);
  COwnerDrawnMenuBase::RefreshPopup(popup);
  const QList<MenuItemRecord*>& after = popup->Items();
  ASSERT_EQ(after.size(), 4);
  EXPECT_EQ(after[0], before[0]);  // found records are kept
  EXPECT_TRUE(after[0]->flags & MF_GRAYED);
  EXPECT_EQ(after[1]->label, QStringLiteral("&Inserted"));
  EXPECT_EQ(after[1]->commandId, 500u);
  EXPECT_EQ(after[1]->imageIndex, -1);
  EXPECT_EQ(after[2], before[1]);
  EXPECT_EQ(after[3], before[3]);
  for (int i = 0; i < after.size(); ++i) {
    QString label;
    ASSERT_TRUE(popup->GetItemLabel(quint32(i), label, MF_BYPOSITION));
    EXPECT_EQ(label, qmenu->actions()[i]->text()) << i;
  }
  // Record i belongs to item i again, so lookups by command find the right labels.
  QString label;
  EXPECT_TRUE(menu.GetItemLabel(218, label, 0));
  EXPECT_EQ(label, QStringLiteral("Go To &Record"));
  EXPECT_FALSE(menu.GetItemLabel(4, label, MF_BYPOSITION));
  // Opening the popup resyncs it as well.
  auto* late = new QAction(QStringLiteral("Late"), qmenu);
  late->setData(501);
  qmenu->addAction(late);
  qmenu->popup(QPoint(10, 10));
  zvtest::ProcessEvents();
  EXPECT_EQ(popup->Items().size(), 5);
  EXPECT_EQ(popup->Items().last()->commandId, 501u);
  qmenu->close();
}

TEST(OwnerDrawnMenuSync, ItemLabelOfAnEmptyMenuIsRefused) {
  SyncMenu empty;
  QString label;
  EXPECT_FALSE(empty.GetItemLabel(0, label, MF_BYPOSITION));
  EXPECT_FALSE(empty.GetItemLabel(219, label, 0));
  EXPECT_EQ(COwnerDrawnMenuBase::FindMnemonicItem(QChar(u'g'), MF_POPUP, &empty), 0u);
}

TEST(OwnerDrawnMenuSync, FindMnemonicItemTable) {
  SyncMenu menu;
  ASSERT_TRUE(menu.LoadMenuText(QString::fromLatin1(kLookupTemplate)));
  COwnerDrawnMenuBase* popup = menu.GetSubMenu(0);
  struct Case {
    char16_t character;
    quint32 flags;
    quint32 expected;
  };
  const Case cases[] = {
      {u'r', MF_POPUP, 1 | MNC_EXECUTE_RESULT},  // "Go To &Record"
      {u'R', MF_POPUP, 1 | MNC_EXECUTE_RESULT},  // any case
      {u'g', MF_POPUP, 3 | MNC_EXECUTE_RESULT},  // the first "&g" only at position 3
      {u'k', MF_POPUP, 0},                       // "Key" has no ampersand
      {u'x', MF_POPUP, 0},
      {u'r', 0, 0},                              // not a popup
  };
  for (const Case& c : cases)
    EXPECT_EQ(COwnerDrawnMenuBase::FindMnemonicItem(QChar(c.character), c.flags, popup), c.expected)
        << char(c.character) << " " << c.flags;
  EXPECT_EQ(COwnerDrawnMenuBase::FindMnemonicItem(QChar(u'r'), MF_POPUP, nullptr), 0u);
  // An item other code added is resynced before the search.
  auto* added = new QAction(QStringLiteral("&Zoom"), popup->GetMenu());
  popup->GetMenu()->addAction(added);
  EXPECT_EQ(COwnerDrawnMenuBase::FindMnemonicItem(QChar(u'z'), MF_POPUP, popup), 4 | MNC_EXECUTE_RESULT);
  EXPECT_EQ(popup->Items().size(), 5);
  // A doubled ampersand is a plain one: "R&&D" has no mnemonic d.
  auto* plain = new QAction(QStringLiteral("R&&D"), popup->GetMenu());
  popup->GetMenu()->addAction(plain);
  EXPECT_EQ(COwnerDrawnMenuBase::FindMnemonicItem(QChar(u'd'), MF_POPUP, popup), 0u);
}

TEST(OwnerDrawnMenuSync, TypedMnemonicRunsTheFirstMatchingItem) {
  SyncMenu menu;
  ASSERT_TRUE(menu.LoadMenuText(QStringLiteral("POPUP \"P\"\n MENUITEM \"&Go To Record\", 218\n"
                                               " MENUITEM \"&Get Key\", 217\n MENUITEM \"&Off\", 216\nEND\n")));
  QMenu* qmenu = menu.GetSubMenu(0)->GetMenu();
  ActionOf(qmenu, 216)->setEnabled(false);
  QSignalSpy triggered(qmenu, &QMenu::triggered);
  qmenu->popup(QPoint(20, 20));
  ASSERT_TRUE(QTest::qWaitForWindowExposed(qmenu, zvtest::kPatientMs));
  // Two labels share the mnemonic: the first runs at once (no cycling between them).
  QTest::keyClick(qmenu, Qt::Key_G);
  ASSERT_EQ(triggered.size(), 1);
  EXPECT_EQ(triggered[0][0].value<QAction*>()->data().toInt(), 218);
  EXPECT_FALSE(qmenu->isVisible());
  // A greyed item's mnemonic does nothing.
  qmenu->popup(QPoint(20, 20));
  ASSERT_TRUE(QTest::qWaitForWindowExposed(qmenu, zvtest::kPatientMs));
  QTest::keyClick(qmenu, Qt::Key_O);
  EXPECT_EQ(triggered.size(), 1);
  qmenu->close();
}

TEST(OwnerDrawnMenuSync, LoadedItemOffsetCountsItemsPutInFront) {
  SyncMenu notLoaded;
  EXPECT_EQ(notLoaded.LoadedItemOffset(), 0);
  SyncMenu menu;
  ASSERT_TRUE(menu.LoadMenu(128));
  EXPECT_EQ(menu.LoadedItemOffset(), 0);
  QMenu* top = menu.GetMenu();
  auto* first = new QAction(QStringLiteral("Window A"), top);
  auto* second = new QAction(QStringLiteral("Window B"), top);
  top->insertActions(top->actions()[0], {first, second});
  EXPECT_EQ(menu.LoadedItemOffset(), 2);
  // A popup whose text something changed gets its record's label back.
  top->actions()[3]->setText(QStringLiteral("Changed"));
  menu.ResetTopLevelPopups();
  EXPECT_EQ(top->actions()[3]->text(), QStringLiteral("&Camera"));
  // Appending to the loaded menu does the same.
  top->actions()[2]->setText(QStringLiteral("Changed again"));
  ASSERT_TRUE(menu.AppendOwnerDrawnItem(QStringLiteral("&More"), 0, 4000));
  EXPECT_EQ(top->actions()[2]->text(), QStringLiteral("&File"));
  EXPECT_EQ(menu.Items().last()->commandId, 4000u);
}

// One item drawn into an image of its own.
QImage DrawItemImage(const COwnerDrawnMenuBase& menu, const MenuItemRecord& record, unsigned state, int height) {
  QImage image(220, height, QImage::Format_ARGB32);
  image.fill(Qt::white);
  QPainter p(&image);
  menu.DrawItem(p, image.rect(), record, state, QApplication::font());
  return image;
}

TEST(OwnerDrawnMenuPaint, DisabledIconIsEmbossedInGreyInBothStyles) {
  for (int style : {1, 0}) {
    PaintMenu::SetDrawStyle(style);
    PaintMenu menu;
    ASSERT_TRUE(menu.LoadMenu(213));
    menu.SetImageMaskColour(qRgb(255, 0, 255));
    menu.SetIconSize(16, 16);
    ASSERT_TRUE(menu.LoadToolbarImages(214));
    COwnerDrawnMenuBase* popup = menu.GetSubMenu(0);
    const MenuItemRecord& record = *popup->Items()[0];
    ASSERT_GE(record.imageIndex, 0);
    const QImage normal = DrawItemImage(*popup, record, 0, 24);
    const QImage greyed = DrawItemImage(*popup, record, ODS_GRAYED, 24);
    // The icon cell: the gutter of the gutter style, the cell of the classic style.
    const QRect cell = style == 1 ? QRect(0, 0, 16 + 7, 24) : QRect(0, 0, 16 + 4, 24);
    int colouredNormal = 0, differing = 0, shadow = 0, highlight = 0;
    const QRgb dark = QApplication::palette().color(QPalette::Dark).rgb();
    const QRgb light = QApplication::palette().color(QPalette::Light).rgb();
    for (int y = cell.top(); y <= cell.bottom(); ++y)
      for (int x = cell.left(); x <= cell.right(); ++x) {
        const QRgb n = normal.pixel(x, y), g = greyed.pixel(x, y);
        if (!IsGrey(n)) ++colouredNormal;
        if (n != g) ++differing;
        EXPECT_TRUE(IsGrey(g)) << "style " << style << " at " << x << "," << y;
        if (g == dark) ++shadow;
        if (g == light) ++highlight;
      }
    EXPECT_GT(colouredNormal, 10) << style;  // the normal icon is in colour
    EXPECT_GT(differing, 10) << style;
    EXPECT_GT(shadow, 5) << style;     // the glyph in the shadow colour
    EXPECT_GT(highlight, 5) << style;  // over its highlight copy
  }
  PaintMenu::SetDrawStyle(1);
}

TEST(OwnerDrawnMenuPaint, EmbossKeepsFaceAndHighlightAsBackground) {
  const QColor face = QApplication::palette().color(QPalette::Button);
  QImage source(8, 8, QImage::Format_RGB32);
  source.fill(face);
  source.setPixel(3, 3, qRgb(200, 0, 0));
  QImage target(10, 10, QImage::Format_RGB32);
  target.fill(Qt::blue);
  {
    QPainter p(&target);
    DrawEmbossed(p, 0, 0, 8, 8, source, 0, 0, QColor(Qt::green));
  }
  const QRgb dark = QApplication::palette().color(QPalette::Dark).rgb();
  const QRgb light = QApplication::palette().color(QPalette::Light).rgb();
  EXPECT_EQ(target.pixel(3, 3), dark);
  EXPECT_EQ(target.pixel(4, 4), light);
  EXPECT_EQ(target.pixel(0, 0), QColor(Qt::green).rgb());
  EXPECT_EQ(target.pixel(6, 6), QColor(Qt::green).rgb());
}

// The bounding box of the pixels of the colour inside the rectangle.
QRect Blob(const QImage& image, const QRect& area, QRgb colour) {
  QRect box;
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x)
      if (image.pixel(x, y) == colour) box |= QRect(x, y, 1, 1);
  return box;
}

TEST(OwnerDrawnMenuPaint, RadioItemsGetADotOtherCheckedItemsATick) {
  const QRgb text = QApplication::palette().color(QPalette::WindowText).rgb();
  for (int style : {1, 0}) {
    PaintMenu::SetDrawStyle(style);
    PaintMenu menu;
    ASSERT_TRUE(menu.LoadMenu(213));
    COwnerDrawnMenuBase* popup = menu.GetSubMenu(0);
    MenuItemRecord record = *popup->Items()[0];
    record.label.clear();
    record.imageIndex = -1;  // a checked item with an icon shows the framed icon instead
    const QRect gutter(0, 0, 16 + 7, 24);
    const QRect dot = Blob(DrawItemImage(*popup, record, ODS_CHECKED | ODS_RADIO, 24), gutter, text);
    const QRect tick = Blob(DrawItemImage(*popup, record, ODS_CHECKED, 24), gutter, text);
    EXPECT_EQ(dot.size(), QSize(6, 6)) << style;
    EXPECT_EQ(tick.size(), QSize(7, 7)) << style;
    EXPECT_TRUE(Blob(DrawItemImage(*popup, record, ODS_RADIO, 24), gutter, text).isNull()) << style;
  }
  PaintMenu::SetDrawStyle(1);
}

// The main frame's menu: Clear Stop Error greyed with its embossed image while no stop
// error is pending, Stop On Error beside it in colour; the current camera zoom marked with
// the radio dot.
TEST(OwnerDrawnMenuPaint, FrameMenuShowsEmbossedDisabledImageAndZoomRadio) {
  BCMenu::SetDrawStyle(1);
  zvtest::OperatorLoggedIn operatorIn;  // no login dialog over the frame and its menus
  auto* frame = new KovMainFrame(QString());
  frame->show();
  QMenu* run = frame->GetFrameMenu()->actions()[2]->menu();
  ASSERT_NE(run, nullptr);
  run->popup(frame->mapToGlobal(QPoint(30, 40)));
  ASSERT_TRUE(QTest::qWaitForWindowExposed(run, zvtest::kPatientMs));
  QAction* clear = ActionOf(run, 189);
  QAction* stop = ActionOf(run, 188);
  ASSERT_TRUE(clear && stop);
  EXPECT_FALSE(clear->isEnabled());
  EXPECT_TRUE(stop->isEnabled());
  const QImage shot = run->grab().toImage().scaled(run->size());
  auto iconCell = [&](QAction* a) {
    const QRect r = run->actionGeometry(a);
    return QRect(r.left() + 4, r.top() + 2, 16, r.height() - 4);
  };
  int colouredStop = 0;
  for (int y = iconCell(stop).top(); y <= iconCell(stop).bottom(); ++y)
    for (int x = iconCell(stop).left(); x <= iconCell(stop).right(); ++x) colouredStop += !IsGrey(shot.pixel(x, y));
  EXPECT_GT(colouredStop, 10);
  for (int y = iconCell(clear).top(); y <= iconCell(clear).bottom(); ++y)
    for (int x = iconCell(clear).left(); x <= iconCell(clear).right(); ++x)
      ASSERT_TRUE(IsGrey(shot.pixel(x, y))) << x << "," << y;
  run->close();

  // View / Camera Zoom: the chosen zoom carries the dot.
  QMenu* view = frame->GetFrameMenu()->actions()[3]->menu();
  QMenu* zoom = nullptr;
  for (QAction* a : view->actions())
    if (a->menu() && a->text().contains(QStringLiteral("Zoom"))) zoom = a->menu();
  ASSERT_NE(zoom, nullptr);
  // Separators keep their height between the items.
  view->popup(frame->mapToGlobal(QPoint(60, 40)));
  ASSERT_TRUE(QTest::qWaitForWindowExposed(view, zvtest::kPatientMs));
  for (QAction* a : view->actions())
    if (a->isSeparator()) { EXPECT_GE(view->actionGeometry(a).height(), 9); }
  view->close();
  ActionOf(zoom, 275)->trigger();
  EXPECT_EQ(frame->GetCameraZoomCommand(), 275);
  zoom->popup(frame->mapToGlobal(QPoint(60, 60)));
  ASSERT_TRUE(QTest::qWaitForWindowExposed(zoom, zvtest::kPatientMs));
  const QImage zoomShot = zoom->grab().toImage().scaled(zoom->size());
  const QRgb text = QApplication::palette().color(QPalette::WindowText).rgb();
  for (QAction* a : zoom->actions()) {
    const QRect r = zoom->actionGeometry(a);
    const QRect mark = Blob(zoomShot, QRect(r.left(), r.top(), 23, r.height()), text);
    if (a->data().toInt() == 275)
      EXPECT_EQ(mark.size(), QSize(6, 6));
    else
      EXPECT_TRUE(mark.isNull()) << a->text().toStdString();
  }
  zoom->close();
  delete frame;
}

}  // namespace

namespace {

TEST(OwnerDrawnMenuSync, ItemPutBackAfterItsRecordWentIsDrawnWithoutIt) {
  SyncMenu menu;
  ASSERT_TRUE(menu.LoadMenuText(QString::fromLatin1(kLookupTemplate)));
  COwnerDrawnMenuBase* popup = menu.GetSubMenu(0);
  QMenu* qmenu = popup->GetMenu();
  QAction* taken = qmenu->actions()[0];
  qmenu->removeAction(taken);
  COwnerDrawnMenuBase::RefreshPopup(popup);  // the taken item's record is deleted
  ASSERT_EQ(popup->Items().size(), 3);
  qmenu->addAction(taken);
  // Laid out and painted before any resync: the item's old record address is not used.
  const QSize size = qmenu->sizeHint();
  EXPECT_GT(size.height(), 0);
  qmenu->resize(size);
  EXPECT_FALSE(qmenu->grab().isNull());
  COwnerDrawnMenuBase::RefreshPopup(popup);
  EXPECT_EQ(popup->Items().size(), 4);
  EXPECT_EQ(popup->Items().last()->commandId, 219u);
}

}  // namespace
