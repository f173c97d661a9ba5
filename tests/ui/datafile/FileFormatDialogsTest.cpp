// The file format dialog: how delimiters are typed, stepped and named, the duplicate
// check boxes, the variable-record rule, and what OK hands to the program.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSpinBox>
#include <QTest>
#include <QTreeWidget>

#include "core/DataFileLimits.h"
#include "core/FileDataTypeSettings.h"
#include "core/IniFile.h"
#include "support/LoadedRecordPage.h"
#include "support/TestSupport.h"
#include "ui/datafile/FileFormatDialogs.h"

namespace {

using zvtest::ScriptedMessageBox;
using zvtest::TempProgramFolder;

class FormatHost : public IFileFormatHost {
 public:
  FormatHost() {
    CIniFile ini(folder.File("settings.ini"));
    types.Load(ini);
    types.SetCurrent(types.FindType(CDataFileDefinition::CSV));
  }
  CFileDataTypeSettings& DataFileTypes() override { return types; }
  CMasterToolProperties& MasterTool() override { return master; }
  const CDataFileSettings& Columns() override { return columns; }
  void SetColumns(const CDataFileSettings& c) override { columns = c; }
  // The first record as the engine holds it (8-bit text made wide), fields from 1.
  QString FirstRecordField(int field) override { return firstRecord.value(field - 1); }
  bool IsDataFileLoaded() const override { return false; }
  bool UsesLocalDataFile() const override { return true; }
  void SetJobModified() override { ++modified; }

  TempProgramFolder folder;
  CFileDataTypeSettings types;
  CMasterToolProperties master;
  CDataFileSettings columns;
  QStringList firstRecord;
  int modified = 0;
};

TEST(FileFormatDialog, DelimitersAreTypedAsCodesOrCharacters) {
  struct Case {
    const char* text;
    int code;
  };
  for (const Case& c : {Case{"44", 44}, Case{"U002c", 44}, Case{"u002C", 44}, Case{",", 44}, Case{"1", 1},
                        Case{"255", 255}, Case{"U00ff", 255}, Case{"0", 0}, Case{"256", 0}, Case{"U0100", 0},
                        Case{"", 0}, Case{"ab", 0}, Case{"Uzz", 0}}) {
    EXPECT_EQ(RheDlgFileFormatDetails::ParseDelimiter(QString::fromLatin1(c.text)), c.code) << c.text;
  }
}

TEST(FileFormatDialog, TheArrowsStepTheCodeRoundTheRange) {
  struct Case {
    const char* text;
    int step;
    const char* result;
  };
  for (const Case& c : {Case{"U00ff", 1, "U0001"}, Case{"U0001", -1, "U00ff"}, Case{"44", 1, "45"},
                        Case{"255", 1, "1"}, Case{",", 1, "U002d"}, Case{"", 1, "1"}, Case{"", -1, "U00ff"}}) {
    EXPECT_EQ(RheDlgFileFormatDetails::StepDelimiter(QString::fromLatin1(c.text), c.step), c.result)
        << c.text << " " << c.step;
  }
}

TEST(FileFormatDialog, CsvShowsItsCommaByCodeAndName) {
  ScriptedMessageBox boxes;
  FormatHost host;
  RheDlgFileFormatDetails dialog(host);
  EXPECT_EQ(dialog.GetCurrentType(), int(CDataFileDefinition::CSV));
  EXPECT_TRUE(dialog.FieldDelimiterRadio()->isChecked());
  EXPECT_EQ(dialog.FieldDelimiterEdit()->text(), "U002c");
  EXPECT_EQ(dialog.FieldDelimiterName()->text(), ",");
  EXPECT_EQ(dialog.DelimiterName("U000a"), "LF");
  EXPECT_EQ(dialog.DelimiterName("32"), "SP");
  EXPECT_EQ(dialog.DelimiterName("x1"), "");
}

// Each way of typing the semicolon stores the same one character for the type.
TEST(FileFormatDialog, OkStoresTheTypedDelimiter) {
  for (const char* typed : {"59", "U003b", ";"}) {
    SCOPED_TRACE(typed);
    ScriptedMessageBox boxes;
    FormatHost host;
    RheDlgFileFormatDetails dialog(host);
    // The presets' controls are locked: the operator's own layout is the custom type.
    EXPECT_FALSE(dialog.FieldDelimiterEdit()->isEnabled());
    dialog.TypeCombo()->setCurrentIndex(CDataFileDefinition::Custom);
    dialog.OnTypeChanged(CDataFileDefinition::Custom);
    ASSERT_TRUE(dialog.FieldDelimiterRadio()->isEnabled());
    dialog.FieldDelimiterRadio()->click();
    dialog.FieldDelimiterEdit()->setText(QString::fromLatin1(typed));
    dialog.accept();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(boxes.Count(), 0);
    EXPECT_EQ(host.types.FindType(CDataFileDefinition::Custom)->LineDelimiter, ";");
    EXPECT_EQ(host.types.FindType(CDataFileDefinition::CSV)->LineDelimiter, ",");
    EXPECT_EQ(host.types.CurrentType(), host.types.FindType(CDataFileDefinition::Custom));
    EXPECT_EQ(host.modified, 1);
  }
}

TEST(FileFormatDialog, ARefusedDelimiterKeepsTheDialogAndTheTypes) {
  ScriptedMessageBox boxes;
  FormatHost host;
  RheDlgFileFormatDetails dialog(host);
  dialog.TypeCombo()->setCurrentIndex(CDataFileDefinition::Custom);
  dialog.OnTypeChanged(CDataFileDefinition::Custom);
  dialog.FieldDelimiterRadio()->click();
  dialog.FieldDelimiterEdit()->setText("300");
  dialog.accept();
  EXPECT_EQ(boxes.Texts(), QStringList{"Invalid Delimiter character."});
  EXPECT_NE(dialog.result(), QDialog::Accepted);
  EXPECT_EQ(host.types.CurrentType(), host.types.FindType(CDataFileDefinition::CSV));
  EXPECT_EQ(host.modified, 0);
}

// The three ways an operator changes a check box or radio button: the mouse, the space
// bar, and assistive technology's Toggle action (which clicks nothing).
enum class Way { Mouse, SpaceBar, ToggleAction };

const char* WayName(Way way) {
  switch (way) {
    case Way::Mouse: return "mouse";
    case Way::SpaceBar: return "space bar";
    case Way::ToggleAction: return "Toggle action";
  }
  return "";
}

void ChangeBy(Way way, QAbstractButton* button) {
  switch (way) {
    case Way::Mouse:
      // On the box or dot, at the control's left end.
      QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(6, button->height() / 2));
      break;
    case Way::SpaceBar:
      QTest::keyClick(button, Qt::Key_Space);
      break;
    case Way::ToggleAction: {
      QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(button);
      ASSERT_NE(iface, nullptr);
      ASSERT_NE(iface->actionInterface(), nullptr);
      ASSERT_TRUE(iface->actionInterface()->actionNames().contains(QAccessibleActionInterface::toggleAction()));
      iface->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
      break;
    }
  }
}

constexpr Way kWays[] = {Way::Mouse, Way::SpaceBar, Way::ToggleAction};

TEST(FileFormatDialog, ClearingTheDuplicateCheckClearsAndDisablesStop) {
  for (Way way : kWays) {
    SCOPED_TRACE(WayName(way));
    ScriptedMessageBox boxes;
    FormatHost host;
    host.master.checkDups = 1;
    host.master.stopOnDups = 1;
    RheDlgFileFormatDetails dialog(host);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    ASSERT_TRUE(dialog.StopOnDupsBox()->isChecked());
    ASSERT_TRUE(dialog.StopOnDupsBox()->isEnabled());
    ChangeBy(way, dialog.CheckDupsBox());
    ASSERT_FALSE(dialog.CheckDupsBox()->isChecked());
    EXPECT_FALSE(dialog.StopOnDupsBox()->isChecked());
    EXPECT_FALSE(dialog.StopOnDupsBox()->isEnabled());
    ChangeBy(way, dialog.CheckDupsBox());
    ASSERT_TRUE(dialog.CheckDupsBox()->isChecked());
    EXPECT_TRUE(dialog.StopOnDupsBox()->isEnabled());
    EXPECT_FALSE(dialog.StopOnDupsBox()->isChecked());
  }
}

// The other rules that follow a box or a radio button: the column names typed only while
// they are not taken from the first record; the custom type's delimiter edits only while
// "Delimiter:" is chosen, the fixed counts only with their method; the source kind shows
// its own controls.
TEST(FileFormatDialog, EveryWayOfChangingAControlAppliesItsRules) {
  for (Way way : kWays) {
    SCOPED_TRACE(WayName(way));
    ScriptedMessageBox boxes;
    FormatHost host;
    RheDlgFileFormatDetails dialog(host);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    ASSERT_TRUE(dialog.ColumnNameEdit(0)->isEnabled());
    ChangeBy(way, dialog.FirstRecordNamesBox());
    for (int i = 0; i < 4; ++i) EXPECT_FALSE(dialog.ColumnNameEdit(i)->isEnabled()) << i;
    ChangeBy(way, dialog.FirstRecordNamesBox());
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(dialog.ColumnNameEdit(i)->isEnabled()) << i;

    dialog.TypeCombo()->setCurrentIndex(CDataFileDefinition::Custom);
    dialog.OnTypeChanged(CDataFileDefinition::Custom);
    ChangeBy(way, dialog.FieldMarkerRadio());
    ChangeBy(way, dialog.FieldCrLfRadio());
    ASSERT_TRUE(dialog.FieldCrLfRadio()->isChecked());
    EXPECT_FALSE(dialog.FieldDelimiterEdit()->isEnabled());
    ChangeBy(way, dialog.FieldDelimiterRadio());
    ASSERT_TRUE(dialog.FieldDelimiterRadio()->isChecked());
    EXPECT_TRUE(dialog.FieldDelimiterEdit()->isEnabled());
    ChangeBy(way, dialog.FieldFixedRadio());
    ASSERT_TRUE(dialog.FieldFixedRadio()->isChecked());
    EXPECT_TRUE(dialog.FixedCharsEdit()->isEnabled());
    EXPECT_FALSE(dialog.FieldDelimiterEdit()->isEnabled());
    EXPECT_FALSE(dialog.FieldDelimiterRadio()->isEnabled());

    ChangeBy(way, dialog.KindRadio(1));
    ASSERT_TRUE(dialog.KindRadio(1)->isChecked());
    EXPECT_TRUE(dialog.DatabaseGroup()->isVisible());
    EXPECT_FALSE(dialog.FileGroup()->isVisible());
  }
}

// With "Field Names in First Record" set before the data file was loaded (the columns took
// no names then), the greyed boxes show the names the first record gives now, as the
// file's characters; clearing the box and confirming keeps them as the columns' names, so
// the run screen keeps its column titles.
TEST(FileFormatDialog, TheFirstRecordsNamesShowAndStayWhenTheBoxIsCleared) {
  zvtest::LoadedRecordPage page(1252);
  ScriptedMessageBox boxes;
  FormatHost host;
  host.columns.m_namesInFirstRecord = true;
  host.columns.m_columnFields = {{2, 3, 1, 4}};
  host.columns.m_columnNames = {{"", "", "", ""}};
  host.firstRecord = {"Key", "Name", QString::fromLatin1("Montant (\x80)"), "Town"};
  const QStringList shown{"Name", QStringLiteral("Montant (\u20ac)"), "Key", "Town"};
  {
    RheDlgFileFormatDetails dialog(host);
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(dialog.ColumnNameEdit(i)->text(), shown[i]) << i;
      EXPECT_FALSE(dialog.ColumnNameEdit(i)->isEnabled()) << i;
    }
    // OK with the box still set: the columns take the first record's fields.
    dialog.accept();
    ASSERT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(host.columns.m_columnNames[1], QString::fromLatin1("Montant (\x80)"));
  }
  RheDlgFileFormatDetails dialog(host);
  dialog.FirstRecordNamesBox()->click();
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(dialog.ColumnNameEdit(i)->isEnabled()) << i;
  dialog.accept();
  ASSERT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_FALSE(host.columns.m_namesInFirstRecord);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(host.columns.m_configuredNames[size_t(i)], shown[i]) << i;
    EXPECT_EQ(host.columns.GetColumnTitle(i), shown[i]) << i;
  }
  EXPECT_EQ(boxes.Count(), 0);
}

// A column bound to field number 0 shows no field (its text is empty on the run screen
// and in the logs): OK and Apply keep the 0, the arrows reach it, and only a number
// outside 0 to the maximum number of fields is refused, with the range in the message.
TEST(FileFormatDialog, AColumnWithoutAFieldKeepsFieldNumberZero) {
  const int most = DataFileLimits().MaximumNumFields;
  {
    ScriptedMessageBox boxes;
    FormatHost host;
    host.columns.m_columnFields = {{0, 2, 0, most}};
    RheDlgFileFormatDetails dialog(host);
    EXPECT_EQ(dialog.ColumnFieldEdit(0)->text(), "0");
    dialog.accept();
    ASSERT_EQ(dialog.result(), QDialog::Accepted) << boxes.Texts().join('|').toStdString();
    EXPECT_EQ(host.columns.m_columnFields, (std::array<int, 4>{{0, 2, 0, most}}));
    EXPECT_EQ(boxes.Count(), 0);
  }
  {
    // The arrows step a column down to 0 and no further; Apply hands the 0 on.
    ScriptedMessageBox boxes;
    FormatHost host;
    host.columns.m_columnFields = {{1, 2, 3, 4}};
    RheDlgFileFormatDetails dialog(host);
    QSpinBox* spin = dialog.ColumnFieldEdit(2);
    spin->stepBy(-3);
    EXPECT_EQ(spin->value(), 0);
    spin->stepBy(-1);
    EXPECT_EQ(spin->value(), 0);
    dialog.OnApplyColumns();
    EXPECT_EQ(host.columns.m_columnFields, (std::array<int, 4>{{1, 2, 0, 4}}));
    EXPECT_EQ(spin->text(), "0");
    EXPECT_EQ(boxes.Count(), 0);
  }
  for (const QString& typed : {QString("-1"), QString::number(most + 1)}) {
    SCOPED_TRACE(typed.toStdString());
    ScriptedMessageBox boxes;
    FormatHost host;
    RheDlgFileFormatDetails dialog(host);
    dialog.ColumnFieldEdit(1)->findChild<QLineEdit*>()->setText(typed);
    dialog.accept();
    EXPECT_NE(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(boxes.Texts(), QStringList{QString("Please enter an integer between 0 and %1.").arg(most)});
    EXPECT_EQ(host.columns.m_columnFields, (std::array<int, 4>{{1, 2, 3, 4}}));
  }
}

TEST(FileFormatDialog, AVariableRecordFormatNeedsAField) {
  ScriptedMessageBox boxes;
  FormatHost host;
  RheDlgFileFormatDetails dialog(host);
  dialog.TypeCombo()->setCurrentIndex(CDataFileDefinition::Custom);
  dialog.OnTypeChanged(CDataFileDefinition::Custom);
  dialog.KindRadio(RheDlgFileFormatDetails::KindVariable)->click();
  // The fields the layout came with are deleted.
  dialog.VarFieldList()->selectAll();
  dialog.OnDeleteFields();
  ASSERT_TRUE(dialog.GetVarFields().empty());
  dialog.accept();
  EXPECT_EQ(boxes.Texts(),
            QStringList{"When using a Variable File, at least one field must be defined.\n\nPlease define the fields."});
  EXPECT_NE(dialog.result(), QDialog::Accepted);
  EXPECT_EQ(host.modified, 0);
  dialog.CommitVarField(0, 1, 10);
  dialog.accept();
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  const CDataFileDefinition* custom = host.types.FindType(CDataFileDefinition::Custom);
  EXPECT_EQ(custom->Type, int(CDataFileDefinition::Variable));
  ASSERT_EQ(custom->VarFields.size(), 1u);
  EXPECT_EQ(custom->VarFields[0].length, 10);
}

}  // namespace
