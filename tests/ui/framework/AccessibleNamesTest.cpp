// Names on the accessibility bus: menu items by their text without the padding and the
// accelerator drawn beside it, each toolbar button once, the toolbar by its band's title and
// controls by the labels that name them.
#include <gtest/gtest.h>
#include "support/Patience.h"

#include <QAccessible>
#include <QAction>
#include <QDialog>
#include <QFormLayout>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>
#include <algorithm>
#include <initializer_list>
#include <string>

#include "ui/framework/AccessibleNames.h"
#include "ui/framework/OwnerDrawnMenu.h"
#include "ui/main/KovMainFrame.h"
#include "ui/main/MainToolBar.h"

namespace {

class NamesMenu : public COwnerDrawnMenuClass<NamesMenu> {};

// The accessible names of the children of a widget's interface that have one of the roles,
// joined by "|".
std::string ChildNames(QObject* object, std::initializer_list<QAccessible::Role> roles) {
  QStringList out;
  QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(object);
  for (int i = 0; iface && i < iface->childCount(); ++i)
    if (QAccessibleInterface* child = iface->child(i); child && std::count(roles.begin(), roles.end(), child->role()))
      out << child->text(QAccessible::Name);
  return out.join(QLatin1Char('|')).toStdString();
}

TEST(AccessibleNames, TextWithoutMnemonics) {
  const struct {
    const char* text;
    const char* expected;
  } cases[] = {
      {"&Open...", "Open..."},         {"Save &As", "Save As"},  {"Fish && Chips", "Fish & Chips"},
      {"&&&Both", "&Both"},            {"Trailing&", "Trailing"}, {"Plain", "Plain"},
      {"", ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(TextWithoutMnemonics(QString::fromLatin1(c.text)), QString::fromLatin1(c.expected)) << c.text;
}

TEST(AccessibleNames, MenuItemsAreNamedByTheirTextWithoutPaddingOrAccelerator) {
  NamesMenu menu;
  ASSERT_TRUE(menu.LoadMenu(128));
  COwnerDrawnMenuBase* file = menu.GetSubMenu(0);
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(ChildNames(file->GetMenu(), {QAccessible::MenuItem}),
            "New|Open...|Save|Save As...|Open Data File...|Data File Options...|Image Folder...|Missed Records...|I/O Test...|"
            "I/O Timing...|Recent File|Exit");
  // What is drawn keeps the accelerator, lined up after the padded text.
  QString label;
  ASSERT_TRUE(file->GetItemLabel(57601, label, 0));
  EXPECT_TRUE(label.startsWith(QStringLiteral("&Open... "))) << label.toStdString();
  EXPECT_TRUE(label.endsWith(QStringLiteral("\tCtrl+O"))) << label.toStdString();
}

TEST(AccessibleNames, ItemsThatOtherCodeChangesAreNamedByTheirText) {
  NamesMenu menu;
  ASSERT_TRUE(menu.LoadMenu(128));
  COwnerDrawnMenuBase* file = menu.GetSubMenu(0);
  QMenu* qmenu = file->GetMenu();
  // Another item with an accelerator, and a renamed one.
  auto* close = new QAction(QStringLiteral("&Close\tCtrl+W"), qmenu);
  close->setData(57602);
  qmenu->insertAction(qmenu->actions()[3], close);
  qmenu->actions()[0]->setText(QStringLiteral("&New Job"));
  COwnerDrawnMenuBase::RefreshPopup(file);
  EXPECT_EQ(ChildNames(qmenu, {QAccessible::MenuItem}),
            "New Job|Open...|Save|Close|Save As...|Open Data File...|Data File Options...|Image Folder...|Missed Records...|"
            "I/O Test...|I/O Timing...|Recent File|Exit");
  QString label;
  ASSERT_TRUE(file->GetItemLabel(57602, label, 0));
  EXPECT_EQ(label, QStringLiteral("&Close\tCtrl+W"));
  ASSERT_TRUE(file->GetItemLabel(57600, label, 0));
  EXPECT_EQ(label, QStringLiteral("&New Job"));
  // An item left alone keeps its accelerator through the resync.
  ASSERT_TRUE(file->GetItemLabel(57603, label, 0));
  EXPECT_TRUE(label.endsWith(QStringLiteral("\tCtrl+S"))) << label.toStdString();
}

// A per-user profile in a folder of its own, holding a saved toolbar layout.
struct SavedLayout {
  QTemporaryDir dir;
  SavedLayout() {
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir.path());
    KovMainFrame frame;
    QSettings settings(QStringLiteral("Orlun"), QStringLiteral("Zentrova"));
    frame.SaveBarState(settings);
  }
};

TEST(AccessibleNames, EachToolbarButtonIsListedOnceAndTheToolbarByItsBand) {
  // The frame is built as at start-up (no event loop running yet), applying a saved layout.
  SavedLayout layout;
  KovMainFrame frame;
  CMainToolBar* toolBar = frame.GetToolBar();
  // Qt's own extension button (no name, never shown) comes first.
  EXPECT_EQ(ChildNames(toolBar, {QAccessible::Button, QAccessible::ButtonMenu}), "|New|Open|Save|Add Camera|Run");
  EXPECT_EQ(QAccessible::queryAccessibleInterface(toolBar)->text(QAccessible::Name), QStringLiteral("Toolbar"));
}

TEST(AccessibleNames, ControlsAreNamedByTheirLabelsAsTheyShow) {
  CAccessibleNames::Install();
  QDialog dialog;
  auto* layout = new QVBoxLayout(&dialog);
  auto* label = new QLabel(QStringLiteral("A&vailable toolbar buttons:"));
  auto* list = new QListWidget;
  label->setBuddy(list);
  auto* ownLabel = new QLabel(QStringLiteral("&Current:"));
  auto* own = new QListWidget;
  own->setAccessibleName(QStringLiteral("Current buttons"));
  ownLabel->setBuddy(own);
  for (QWidget* w : {static_cast<QWidget*>(label), static_cast<QWidget*>(list), static_cast<QWidget*>(ownLabel),
                     static_cast<QWidget*>(own)})
    layout->addWidget(w);
  auto name = [](QWidget* w) { return QAccessible::queryAccessibleInterface(w)->text(QAccessible::Name); };
  EXPECT_EQ(name(list), QString());  // item views take no name from a label by themselves
  dialog.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog, zvtest::kPatientMs));
  EXPECT_EQ(name(list), QStringLiteral("Available toolbar buttons:"));
  EXPECT_EQ(name(own), QStringLiteral("Current buttons"));  // a name the program gave stays
  // A label that changes names its control again the next time it shows.
  dialog.hide();
  label->setText(QStringLiteral("&Buttons:"));
  dialog.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog, zvtest::kPatientMs));
  EXPECT_EQ(name(list), QStringLiteral("Buttons:"));
}

// A value shown in a label beside its caption (a form's read-only row) reads as its value:
// were it named by the caption, a screen reader would never read the value itself.
TEST(AccessibleNames, AValueLabelKeepsItsTextAsItsName) {
  CAccessibleNames::Install();
  QDialog dialog;
  auto* form = new QFormLayout(&dialog);
  auto* value = new QLabel(QStringLiteral("-"));
  form->addRow(QStringLiteral("Firmware Version:"), value);
  dialog.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog, zvtest::kPatientMs));
  value->setText(QStringLiteral("100B:4"));
  EXPECT_EQ(QAccessible::queryAccessibleInterface(value)->text(QAccessible::Name), QStringLiteral("100B:4"));
}

}  // namespace
