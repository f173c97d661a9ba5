// The data font: the font dialog's sample text outlives the dialog, and "Data Font..."
// keeps a font applied before Cancel (in the pane's grid and the stored record).
#include <gtest/gtest.h>

#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>

#include "DataFileUiSupport.h"
#include "core/FileDataTypeSettings.h"
#include "ui/datafile/DataFileCommands.h"
#include "ui/framework/RheDlgFont.h"

namespace {

class CommandHost : public IDataFileCommandHost {
 public:
  CDataFileFront& GetDataFileFront() override { return pane.front; }
  bool IsLocalRecordSource() const override { return true; }
  bool IsDataTabShowing() const override { return true; }
  void SetJobModified() override {}
  void OpenDataFile(const QString&) override {}
  int GetRecordState(int) const override { return 1; }
  void ShowCameraThumbnails(bool) override {}
  QString DatabaseFilter() const override { return {}; }
  CFontRecord& DataFileFont() override { return font; }
  CFileDataTypeSettings& DataFileTypes() override { return types; }
  CMasterToolProperties& MasterTool() override { return master; }
  const CDataFileSettings& Columns() override { return columns; }
  void SetColumns(const CDataFileSettings& c) override { columns = c; }
  QString FirstRecordField(int) override { return {}; }
  QWidget* MainWindow() override { return nullptr; }
  QWidget* View() override { return nullptr; }

  zvtest::PaneHost pane;
  CFontRecord font{10, 400, 0, 0, 0, 0, QApplication::font().family()};
  CFileDataTypeSettings types;
  CMasterToolProperties master;
  CDataFileSettings columns;
};

// Runs the action on the font dialog once it is open.
void OnFontDialog(std::function<void(RheDlgFont&)> action) {
  QTimer::singleShot(0, [action] {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* dialog = qobject_cast<RheDlgFont*>(w); dialog && dialog->isVisible()) return action(*dialog);
    OnFontDialog(action);
  });
}

TEST(DataFont, TheSampleTextOutlivesTheDialog) {
  RheDlgFont::SampleText().clear();
  struct Case {
    QString typed, next;
  };
  for (const Case& c : {Case{"", "Enter Sample Text Here"}, Case{"Müller Straße 12", "Müller Straße 12"},
                        Case{"", "Enter Sample Text Here"}}) {
    RheDlgFont dialog;
    dialog.show();
    dialog.GetSampleEdit()->setPlainText(c.typed);
    dialog.reject();
    RheDlgFont again;
    again.show();
    EXPECT_EQ(again.GetSampleEdit()->toPlainText(), c.next) << c.typed.toStdString();
    again.reject();
  }
}

TEST(DataFont, ApplyThenCancelKeepsTheAppliedFont) {
  CommandHost host;
  CDataFileCommands commands(host);
  CDataFilePane* pane = commands.CreatePane(nullptr);
  ASSERT_EQ(pane->GetGridFont().pointSize(), 10);
  OnFontDialog([](RheDlgFont& dialog) {
    QFont font = dialog.currentFont();
    font.setPointSize(16);
    dialog.setCurrentFont(font);
    for (QPushButton* b : dialog.findChildren<QPushButton*>())
      if (b->text() == "&Apply") b->click();
    dialog.reject();
  });
  commands.OnDataFont();
  EXPECT_EQ(host.font.height, 16);
  EXPECT_EQ(pane->GetGridFont().pointSize(), 16);

  // Cancel without Apply changes nothing.
  OnFontDialog([](RheDlgFont& dialog) {
    QFont font = dialog.currentFont();
    font.setPointSize(20);
    dialog.setCurrentFont(font);
    dialog.reject();
  });
  commands.OnDataFont();
  EXPECT_EQ(host.font.height, 16);
  EXPECT_EQ(pane->GetGridFont().pointSize(), 16);
}

}  // namespace
