#include <gtest/gtest.h>

#include <QComboBox>
#include <QListWidget>

#include "BarsFixture.h"
#include "ui/framework/CustomizeDialog.h"

namespace {

QStringList Texts(QListWidget* list) {
  QStringList out;
  for (int i = 0; i < list->count(); ++i) out << list->item(i)->text();
  return out;
}

TEST(CustomizeDialog, ListsAvailableAndCurrentButtonsAtTheButtonHeight) {
  BarsFixture f;
  CCustomizeDialog dialog(f.toolBar);
  EXPECT_EQ(Texts(dialog.CurrentList()),
            (QStringList{"New", "Open", "Save", "Separator", "Add Camera", "Separator", "Run"}));
  EXPECT_EQ(Texts(dialog.AvailableList()),
            (QStringList{"Separator", "Remove Camera", "Properties", "Stop On Error", "Clear Error", "Decode", "About"}));
  EXPECT_EQ(dialog.CurrentList()->item(0)->sizeHint().height(), 30);  // 24 + 6
  EXPECT_EQ(dialog.TextCombo()->currentData().toInt(), 1);
  EXPECT_EQ(dialog.IconCombo()->currentData().toInt(), 1);
  EXPECT_EQ(dialog.TextCombo()->count(), 3);
  EXPECT_EQ(dialog.IconCombo()->itemText(0), QStringLiteral("Small icons"));
}

TEST(CustomizeDialog, EditsChangeTheToolbarAtOnceAndResetRestores) {
  BarsFixture f;
  CCustomizeDialog dialog(f.toolBar);
  // Add About after Run.
  dialog.AvailableList()->setCurrentRow(6);
  dialog.CurrentList()->setCurrentRow(-1);
  dialog.AddSelected();
  EXPECT_EQ(f.Commands().last(), 57664);
  // Remove New, move Run up one place.
  dialog.CurrentList()->setCurrentRow(0);
  dialog.RemoveSelected();
  EXPECT_EQ(f.Commands().first(), 57601);
  dialog.CurrentList()->setCurrentRow(5);  // Run
  dialog.MoveSelected(-1);
  EXPECT_EQ(f.Commands(), (QList<int>{57601, 57603, 0, 129, 139, 0, 57664}));
  EXPECT_TRUE(Texts(dialog.AvailableList()).contains(QStringLiteral("New")));
  // The option combos change the toolbar.
  dialog.TextCombo()->setCurrentIndex(dialog.TextCombo()->findData(2));
  emit dialog.TextCombo()->activated(dialog.TextCombo()->currentIndex());
  dialog.IconCombo()->setCurrentIndex(dialog.IconCombo()->findData(0));
  emit dialog.IconCombo()->activated(dialog.IconCombo()->currentIndex());
  EXPECT_EQ(f.toolBar->GetTextOptions(), 2);
  EXPECT_EQ(f.toolBar->GetIconOptions(), 0);
  EXPECT_EQ(dialog.CurrentList()->item(0)->sizeHint().height(), 22);  // 16 + 6
  // Reset: the initial buttons, the default options, and the combos follow.
  dialog.Reset();
  EXPECT_EQ(f.Commands(), (QList<int>{57600, 57601, 57603, 0, 129, 0, 139}));
  EXPECT_EQ(f.toolBar->GetTextOptions(), 1);
  EXPECT_EQ(f.toolBar->GetIconOptions(), 1);
  EXPECT_EQ(dialog.TextCombo()->currentData().toInt(), 1);
  EXPECT_EQ(dialog.IconCombo()->currentData().toInt(), 1);
  EXPECT_EQ(dialog.CurrentList()->count(), 7);
}

}  // namespace
