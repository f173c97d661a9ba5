#include <gtest/gtest.h>

#include <QAction>
#include <QFontMetrics>
#include <QApplication>
#include <QMenu>
#include <QPainter>

#include "ui/framework/OwnerDrawnMenu.h"
#include "ui/framework/ToolbarResources.h"

namespace {

// Classes of their own, so that the class-wide image lists start empty in each test.
class XpMenu : public COwnerDrawnMenuClass<XpMenu> {};
class ClassicMenu : public COwnerDrawnMenuClass<ClassicMenu> {};
class OtherMenu : public COwnerDrawnMenuClass<OtherMenu> {};

TEST(MenuTemplate, ParsesNestedPopupsCommandsAndSeparators) {
  QList<MenuTemplateItem> items;
  ASSERT_TRUE(ParseMenuTemplate(QStringLiteral("# comment\nPOPUP \"&File\"\n  MENUITEM \"&Open\\tCtrl+O\", 57601\n"
                                               "  MENUITEM SEPARATOR\n  POPUP \"Sub \\\"x\\\"\"\n    MENUITEM \"A\", 0x10\n"
                                               "  END\nEND\nMENUITEM \"Top\", 5\n"),
                                items));
  ASSERT_EQ(items.size(), 2);
  EXPECT_TRUE(items[0].popup);
  ASSERT_EQ(items[0].children.size(), 3);
  EXPECT_EQ(items[0].children[0].label, QStringLiteral("&Open\tCtrl+O"));
  EXPECT_EQ(items[0].children[0].command, 57601u);
  EXPECT_EQ(items[0].children[1].command, 0u);
  EXPECT_EQ(items[0].children[2].label, QStringLiteral("Sub \"x\""));
  EXPECT_EQ(items[0].children[2].children[0].command, 16u);
  EXPECT_EQ(items[1].command, 5u);
}

TEST(MenuTemplate, MalformedTemplatesAreRefused) {
  const char* bad[] = {
      "POPUP \"File\"\n",                      // no END
      "END\n",                                 // END without POPUP
      "MENUITEM \"Open\"\n",                   // no command
      "MENUITEM \"Open\", 0\n",                // command 0
      "MENUITEM \"Open\", 70000\n",            // beyond 16 bits
      "MENUITEM \"Open, 5\n",                  // unterminated text
      "POPUP File\nEND\n",                     // unquoted
      "ITEM \"x\", 4\n",                       // unknown statement
  };
  for (const char* text : bad) {
    QList<MenuTemplateItem> items;
    QString error;
    EXPECT_FALSE(ParseMenuTemplate(QString::fromLatin1(text), items, &error)) << text;
    EXPECT_FALSE(error.isEmpty()) << text;
  }
}

TEST(OwnerDrawnMenu, LoadsTheAddToolMenuIntoRecords) {
  SefMenu menu;
  ASSERT_TRUE(menu.LoadMenu(267));
  ASSERT_EQ(menu.Items().size(), 1);
  EXPECT_EQ(menu.Items()[0]->flags, quint32(MF_POPUP | MF_BYPOSITION));
  COwnerDrawnMenuBase* popup = menu.GetSubMenu(0);
  ASSERT_NE(popup, nullptr);
  ASSERT_EQ(popup->Items().size(), 7);
  EXPECT_EQ(popup->Items()[0]->commandId, 1357u);
  EXPECT_TRUE(menu.IsOwnPopup(popup->GetMenu()));
  EXPECT_FALSE(menu.IsOwnPopup(menu.GetMenu()));  // the top menu is not an appended popup
  int position = -1;
  EXPECT_EQ(menu.LocateCommand(32798, position), popup);
  EXPECT_EQ(position, 6);
  EXPECT_EQ(menu.LocateCommand(4242, position), nullptr);
  EXPECT_EQ(position, -1);
  QString label;
  EXPECT_TRUE(menu.GetItemLabel(32792, label, 0));
  EXPECT_EQ(label, QStringLiteral("Add OCR tool"));
  // A missing resource leaves the menu as it was.
  EXPECT_FALSE(menu.LoadMenu(9999));
  EXPECT_EQ(menu.Items().size(), 1);
}

TEST(OwnerDrawnMenu, AcceleratorTextsLineUpInTheMenuFont) {
  XpMenu menu;
  ASSERT_TRUE(menu.LoadMenu(128));
  COwnerDrawnMenuBase* file = menu.GetSubMenu(0);
  ASSERT_NE(file, nullptr);
  const QFontMetrics fm(file->GetMenu()->font());
  int widest = 0;
  QList<int> heads;
  for (const MenuItemRecord* r : file->Items()) {
    const int tab = r->label.indexOf(u'\t');
    widest = qMax(widest, fm.horizontalAdvance((tab < 0 ? r->label : r->label.left(tab).trimmed()) + u' '));
    if (tab >= 0) heads << fm.horizontalAdvance(r->label.left(tab));
  }
  ASSERT_EQ(heads.size(), 3);  // New, Open, Save have accelerators
  for (int w : heads) {
    EXPECT_GE(w, widest);
    EXPECT_LT(w, widest + fm.horizontalAdvance(u' ') + 1);
  }
}

TEST(OwnerDrawnMenu, GutterStyleStoresThreeImagesPerCommandOnce) {
  SefMenu::SetDrawStyle(1);
  OtherMenu::SetDrawStyle(1);
  OtherMenu first;
  ASSERT_TRUE(first.LoadMenu(267));
  first.SetIconSize(32, 32);
  ASSERT_TRUE(first.LoadToolbarImages(268));
  EXPECT_EQ(first.ClassImageCount(), 21);
  EXPECT_EQ(first.ClassImage(0).size(), QSize(32, 32));
  const quint32 commands[7] = {1357, 32797, 32792, 32794, 32795, 32788, 32798};
  for (int i = 0; i < 21; i += 3) {
    EXPECT_TRUE(first.HasImageTriple(i)) << i;
    EXPECT_EQ(first.ClassImageIndex(commands[i / 3]), i);
  }
  EXPECT_FALSE(first.HasImageTriple(19));
  EXPECT_FALSE(first.HasImageTriple(20));
  EXPECT_EQ(first.GetSubMenu(0)->Items()[2]->imageIndex, 6);
  // The popup's items are measured at the size of their icons.
  EXPECT_EQ(first.GetSubMenu(0)->GetIconSize(), QSize(32, 32));
  EXPECT_GE(first.GetSubMenu(0)->MeasureItem(*first.GetSubMenu(0)->Items()[0], QFont()).height(), 32 + 7);
  // The faded copy is lighter, the shadow copy one flat colour (two points of the picture
  // of different colours, grey and blue, alike in the shadow).
  const QImage normal = first.ClassImage(0), faded = first.ClassImage(1), shadow = first.ClassImage(2);
  const QPoint inside(16, 16), other(24, 24);
  ASSERT_NE(normal.pixel(inside), normal.pixel(other));
  EXPECT_GT(qGray(faded.pixel(inside)), qGray(normal.pixel(inside)));
  EXPECT_EQ(shadow.pixel(inside), shadow.pixel(other));
  // A second menu of the class replaces the images in place.
  OtherMenu second;
  ASSERT_TRUE(second.LoadMenu(267));
  EXPECT_EQ(second.GetSubMenu(0)->Items()[0]->imageIndex, 0);  // found at once by command
  ASSERT_TRUE(second.LoadToolbarImages(268));
  EXPECT_EQ(second.ClassImageCount(), 21);
}

TEST(OwnerDrawnMenu, ClassicStyleStoresOneImageAndClassesKeepTheirOwnImages) {
  ClassicMenu::SetDrawStyle(0);
  ClassicMenu menu;
  ASSERT_TRUE(menu.LoadMenu(213));
  menu.SetImageMaskColour(qRgb(255, 0, 255));
  menu.SetIconSize(16, 16);
  ASSERT_TRUE(menu.LoadToolbarImages(214));
  EXPECT_EQ(menu.ClassImageCount(), 2);
  EXPECT_FALSE(menu.HasImageTriple(0));
  // The ground around the picture is transparent; the mask colour shows nowhere.
  const QImage image = menu.ClassImage(0).convertToFormat(QImage::Format_ARGB32);
  int clear = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      clear += qAlpha(image.pixel(x, y)) == 0;
      EXPECT_FALSE(qAlpha(image.pixel(x, y)) == 255 && (image.pixel(x, y) & 0xFFFFFF) == 0xFF00FF) << x << "," << y;
    }
  EXPECT_GT(clear, 0);
  // The images are not seen by another class.
  XpMenu other;
  ASSERT_TRUE(other.LoadMenu(213));
  EXPECT_EQ(other.GetSubMenu(0)->Items()[0]->imageIndex, -1);
  // A toolbar that does not exist fails; one whose commands are not in the menu adds nothing.
  EXPECT_FALSE(menu.LoadToolbarImages(9999));
  ASSERT_TRUE(menu.LoadToolbarImages(214));
  EXPECT_EQ(menu.ClassImageCount(), 2);
}

TEST(OwnerDrawnMenu, ItemsAreMeasuredInTheirFont) {
  XpMenu::SetDrawStyle(1);
  XpMenu menu;
  ASSERT_TRUE(menu.LoadMenu(213));
  COwnerDrawnMenuBase* popup = menu.GetSubMenu(0);
  QFont big = popup->GetMenu()->font();
  big.setPixelSize(30);
  const MenuItemRecord& record = *popup->Items()[0];
  const QSize small = popup->MeasureItem(record, popup->GetMenu()->font());
  const QSize large = popup->MeasureItem(record, big);
  EXPECT_GT(large.width(), small.width());
  EXPECT_GT(large.height(), small.height());
  EXPECT_EQ(small.width(), 16 + 7 + QFontMetrics(popup->GetMenu()->font()).horizontalAdvance(QStringLiteral("Lookup Key")) + 8);
  // The menu lays its items out with these sizes.
  QMenu* qmenu = popup->GetMenu();
  qmenu->ensurePolished();
  qmenu->adjustSize();
  EXPECT_EQ(qmenu->actionGeometry(qmenu->actions()[0]).height(), small.height());
  // Classic style: no gutter pad of 7.
  ClassicMenu::SetDrawStyle(0);
  ClassicMenu classic;
  ASSERT_TRUE(classic.LoadMenu(213));
  const MenuItemRecord& r2 = *classic.GetSubMenu(0)->Items()[0];
  EXPECT_EQ(classic.GetSubMenu(0)->MeasureItem(r2, qmenu->font()).width(),
            QFontMetrics(qmenu->font()).horizontalAdvance(QStringLiteral("Lookup Key")) + 2 * 16 + 1);
}

TEST(OwnerDrawnMenu, DrawsSelectedItemsWithTheSelectionFill) {
  XpMenu::SetDrawStyle(1);
  XpMenu menu;
  ASSERT_TRUE(menu.LoadMenu(213));
  COwnerDrawnMenuBase* popup = menu.GetSubMenu(0);
  QImage plain(200, 24, QImage::Format_ARGB32), selected(200, 24, QImage::Format_ARGB32);
  {
    QPainter p(&plain);
    popup->DrawItem(p, plain.rect(), *popup->Items()[0], 0, popup->GetMenu()->font());
    QPainter q(&selected);
    popup->DrawItem(q, selected.rect(), *popup->Items()[0], ODS_SELECTED, popup->GetMenu()->font());
  }
  // Selected: framed in the highlight colour; plain: the gutter at the left.
  EXPECT_EQ(selected.pixelColor(0, 0), QApplication::palette().color(QPalette::Highlight));
  EXPECT_NE(plain.pixel(2, 12), plain.pixel(150, 12));
  // A greyed item is never drawn selected.
  QImage greyed(200, 24, QImage::Format_ARGB32);
  {
    QPainter p(&greyed);
    popup->DrawItem(p, greyed.rect(), *popup->Items()[0], ODS_SELECTED | ODS_GRAYED, popup->GetMenu()->font());
  }
  EXPECT_NE(greyed.pixelColor(0, 0), QApplication::palette().color(QPalette::Highlight));
}

TEST(OwnerDrawnMenu, BlendTowardWhite) {
  struct Case {
    QRgb in;
    double factor;
    QRgb out;
  };
  const Case cases[] = {{qRgb(100, 0, 200), 0.5, qRgb(177, 127, 227)},
                        {qRgb(100, 0, 200), 0.0, qRgb(100, 0, 200)},
                        {qRgb(100, 0, 200), 1.5, qRgb(100, 0, 200)},
                        {qRgb(100, 0, 200), 1.0, qRgb(255, 255, 255)}};
  for (const Case& c : cases) EXPECT_EQ(BlendTowardWhite(c.in, c.factor), c.out) << c.factor;
}

}  // namespace
