// Temporary files left by saves that never reached their rename are removed when the
// same file is opened or saved again; files that only look alike are kept.
#include <gtest/gtest.h>

#include <QDir>
#include <functional>
#include <QFileInfo>
#include <sys/stat.h>

#include "core/IniFile.h"
#include "core/PrivateProfile.h"
#include "core/SaveLeftovers.h"
#include "support/TestSupport.h"

namespace {

TEST(SaveLeftovers, OnlyTheSaveTemporaryNamesOfTheFileAreLeftovers) {
  const struct {
    const char* name;
    bool leftover;
  } cases[] = {
      {"mailing.cjb.xyfRsw", true},  {"mailing.cjb.Q7x2L9", true},   {"mailing.cjb.ABCDEF", true},
      {"mailing.cjb.000000", true},  {"mailing.cjb.backup", false},  {"mailing.cjb.Ab3xY", false},
      {"mailing.cjb.Ab3xYzz", false}, {"mailing.cjb.Ab-xYz", false}, {"mailing.cjbxAb3xYz", false},
      {"other.cjb.Ab3xYz", false},   {"mailing.cjb", false},         {"xmailing.cjb.Ab3xYz", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ZvSaveLeftovers::IsLeftoverName(QString::fromUtf8(c.name), "mailing.cjb"), c.leftover) << c.name;
}

// Each way a file is opened or saved clears its own leftovers and nothing else: a name
// given by somebody, another file's leftover, a folder and a FIFO with a leftover's name.
TEST(SaveLeftovers, OpeningOrSavingTheFileRemovesItsLeftovers) {
  const struct {
    const char* what;
    const char* file;
    std::function<void(const QString&)> use;
  } cases[] = {
      {"ini open", "mailing.cjb", [](const QString& p) { CIniFile(p).Load(); }},
      {"ini save", "ZVSystem.cfg",
       [](const QString& p) {
         CIniFile ini(p);
         ini.Load();
         ini.SetString("System", "LastJob", "a.cjb");
         ASSERT_EQ(ini.Save(), 0);
       }},
      {"profile write", "Settings.ini",
       [](const QString& p) { ASSERT_TRUE(ZvProfile::WritePrivateProfileString("System", "Num Slots", "4", p)); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    zvtest::TempProgramFolder folder;
    const QString file = QString::fromUtf8(c.file);
    ASSERT_TRUE(folder.Write(file, "[System]\r\n"));
    const QStringList gone = {file + ".xyfRsw", file + ".Q7x2L9", file + ".K00001"};
    const QStringList kept = {file + ".backup", "other.cfg.Q7x2L9", file + ".Q7x2"};
    for (const QString& name : gone + kept) ASSERT_TRUE(folder.Write(name, "[System]\r\nLastJob=old\r\n"));
    ASSERT_TRUE(QDir(folder.Path()).mkdir(file + ".Dir123"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(folder.File(file + ".Fifo12")).constData(), 0600), 0);
    c.use(folder.File(file));
    for (const QString& name : gone) EXPECT_FALSE(QFileInfo::exists(folder.File(name))) << name.toStdString();
    for (const QString& name : kept + QStringList{file, file + ".Dir123", file + ".Fifo12"})
      EXPECT_TRUE(QFileInfo::exists(folder.File(name))) << name.toStdString();
  }
}

}  // namespace
