// The program's file dialog: a save dialog adds an extension to a name typed without one,
// the selected filter's own extension or, under a filter of any extension, the request's
// default; a name that has an extension keeps it.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>

#include "app/WidgetFileDialog.h"

namespace {

TEST(WidgetFileDialog, ASaveDialogAddsTheExtensionOfItsFilterToANameTypedWithoutOne) {
  struct Case {
    const char* filter;     // "description|pattern|..." as the string table gives it
    const char* extension;  // the request's default extension, "" for none
    int filterDown;         // how many filters down the operator moves in the list
    const char* typed;
    const char* saved;
  };
  const Case cases[] = {
      // The job: a filter and no default extension.
      {"Camera Job Files (*.cjb)|*.cjb|", "", 0, "job1", "job1.cjb"},
      {"Camera Job Files (*.cjb)|*.cjb|", "*.cjb", 0, "job1", "job1.cjb"},
      {"Camera Job Files (*.cjb)|*.cjb|", "", 0, "job1.cjb", "job1.cjb"},
      {"Camera Job Files (*.cjb)|*.cjb|", "", 0, "line.v2", "line.v2"},
      // A font: under "All Files" the request's default extension.
      {"OCR Font Files (*.cfb)|*.cfb|All Files (*.*)|*.*", "*.cfb", 1, "font", "font.cfb"},
      {"OCR Font Files (*.cfb)|*.cfb|All Files (*.*)|*.*", "", 1, "font", "font"},
      // The second filter chosen: its own extension.
      {"Bitmap Files (*.bmp)|*.bmp|Lighting Calibration Files (*.alc)|*.alc", "*.bmp", 1, "light", "light.alc"},
      {"Geometry Calibration Files (*.spcal)|*.spcal|All Files (*.*)|*.*", "*.spcal", 0, "grid", "grid.spcal"},
  };
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.filter) + " / " + c.typed);
    ZvFileDialogRequest request;
    request.open = false;
    request.title = QStringLiteral("Save As");
    request.initialFile = folder.filePath(QStringLiteral("x"));
    request.filter = SplitDialogFilter(QString::fromLatin1(c.filter));
    request.defaultExtension = QString::fromLatin1(c.extension);
    QFileDialog dialog;
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    PrepareWidgetFileDialog(dialog, request);
    dialog.show();
    auto* types = dialog.findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
    ASSERT_NE(types, nullptr);
    types->setFocus();
    for (int i = 0; i < c.filterDown; ++i) QTest::keyClick(types, Qt::Key_Down);
    auto* name = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    ASSERT_NE(name, nullptr);
    name->setText(QString::fromLatin1(c.typed));
    const QStringList chosen = dialog.selectedFiles();
    ASSERT_EQ(chosen.size(), 1);
    EXPECT_EQ(chosen.front(), folder.filePath(QString::fromLatin1(c.saved)));
  }
}

}  // namespace
