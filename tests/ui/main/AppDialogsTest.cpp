// The application dialogs: the image folder (what OK refuses and how a relative folder is
// taken), the options (values in and out, a stored value outside the choices) and the
// About texts.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>

#include "support/TestSupport.h"
#include "ui/main/AboutDialog.h"
#include "ui/main/DlgImageFolder.h"
#include "ui/main/DlgOptions.h"

namespace {

TEST(ImageFolderDialog, OkRefusesFoldersThatCannotTakeSnapshots) {
  QTemporaryDir base;
  ASSERT_TRUE(QFile(base.filePath("a-file")).open(QIODevice::WriteOnly));
  struct Case {
    QString text;
    QString problem;  // empty: accepted
  };
  const Case cases[] = {
      {"", "The image folder cannot be blank."},
      {"   ", "The image folder cannot be blank."},
      {"a-file", "It is a file, not a folder."},
      {"a-file/images", "It cannot be created."},
      {"/proc/self", "It cannot be written."},
      {"new/run images", ""},  // relative: made in the base folder
      {base.filePath("absolute"), ""},
  };
  for (const Case& c : cases) {
    zvtest::ScriptedMessageBox boxes;
    RheDlgImageFolder dialog(base.path());
    dialog.SetFolder(QStringLiteral("/previous"));
    dialog.GetEdit()->setText(c.text);
    dialog.accept();
    if (c.problem.isEmpty()) {
      EXPECT_EQ(boxes.Count(), 0) << c.text.toStdString();
      EXPECT_EQ(dialog.result(), QDialog::Accepted) << c.text.toStdString();
      EXPECT_TRUE(QDir::isAbsolutePath(dialog.GetFolder()));
      EXPECT_TRUE(QFileInfo(dialog.GetFolder()).isDir()) << dialog.GetFolder().toStdString();
    } else {
      ASSERT_EQ(boxes.Count(), 1) << c.text.toStdString();
      EXPECT_TRUE(boxes.Texts().front().endsWith(c.problem)) << boxes.Texts().front().toStdString();
      EXPECT_EQ(dialog.GetFolder(), "/previous") << "the folder is kept";
    }
  }
  EXPECT_TRUE(QFileInfo(base.filePath("new/run images")).isDir());
}

TEST(OptionsDialog, ValuesGoInAndComeBack) {
  RheDlgOptions dialog;
  dialog.SetValues(true, false, 0);
  EXPECT_TRUE(dialog.GetDivertersCheck()->isChecked());
  EXPECT_FALSE(dialog.GetPrintersCheck()->isChecked());
  EXPECT_EQ(dialog.GetControllersCombo()->currentText(), "On left");
  dialog.GetDivertersCheck()->setChecked(false);
  dialog.GetPrintersCheck()->setChecked(true);
  dialog.GetControllersCombo()->setCurrentIndex(2);
  dialog.accept();
  EXPECT_FALSE(dialog.GetShowDisabledDiverters());
  EXPECT_TRUE(dialog.GetShowDisabledPrinters());
  EXPECT_EQ(dialog.GetControllerDisplay(), 2u);
  // A stored value outside the three choices shows none and comes back unchanged unless
  // one is picked.
  RheDlgOptions other;
  other.SetValues(false, false, 7);
  EXPECT_EQ(other.GetControllersCombo()->currentIndex(), -1);
  other.accept();
  EXPECT_EQ(other.GetControllerDisplay(), 7u);
}

TEST(AboutDialog, TextsShowEveryVersion) {
  CAboutVersions v;
  v.program = {{1, 0, 0, 1}};
  v.driverRequired = {{2, 1, 0, 5}};
  v.driverFound = {{2, 1, 0, 7}};
  v.cameraFirmware = {{3, 4, 5}};
  v.gigeFirmware = {{6, 7, 8}};
  v.decodingRequired = {{6, 0, 0, 0}};
  v.decodingFound = {{6, 1, 2, 3}};
  v.controllerRequired = 0x00120003;
  v.controllerFirst = 0x0013000A;
  CAboutDialog dialog(v);
  EXPECT_EQ(dialog.GetProgramLabel()->text(), "Orlun Zentrova Version 1.0.0.1");
  EXPECT_EQ(dialog.GetVersionsLabel()->text(),
            "USB Camera driver:  2.1.0.5 / 2.1.0.7\nUSB Camera firmware:  3.4.5\nGigE Camera firmware: 6.7.8\n"
            "Decoding library: 6.0.0.0 / 6.1.2.3\nI/O controller: 0012.3 / 0013.A");
  struct Split {
    const char* text;
    std::array<int, 4> parts;
  };
  const Split splits[] = {{"1.2.3.4", {{1, 2, 3, 4}}}, {"5.6", {{5, 6, 0, 0}}}, {"", {{0, 0, 0, 0}}},
                          {"7.x.9.10.11", {{7, 0, 9, 10}}}};
  for (const Split& s : splits) EXPECT_EQ(CAboutDialog::SplitVersion(QString::fromLatin1(s.text)), s.parts) << s.text;
}

}  // namespace
