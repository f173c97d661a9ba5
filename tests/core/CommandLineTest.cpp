// Command-line options: the quote rule, the program-folder prefix, "-setup:" and the job
// file argument.
#include <gtest/gtest.h>

#include "core/CommandLine.h"

namespace {

struct OptionCase {
  const char* commandLine;
  const char* option;
  const char* value;
};

TEST(CommandLineTest, OptionValues) {
  const QString folder = "/opt/zv/";
  const OptionCase cases[] = {
      {"", "-setup:", ""},
      {"job.cjb", "-setup:", ""},
      {"-setup:My.cfg", "-setup:", "/opt/zv/My.cfg"},
      {"-setup:/etc/zv/My.cfg", "-setup:", "/etc/zv/My.cfg"},
      {"-setup:sub/My.cfg job.cjb", "-setup:", "/opt/zv/sub/My.cfg"},
      {"-setup:", "-setup:", ""},
      {"-setup: job.cjb", "-setup:", ""},
      // Without a quote before the option a blank ends the value.
      {"-setup:/a b/c.cfg", "-setup:", "/a"},
      // A quote right before the option lets the value run to the next quote.
      {"\"-setup:/a b/c.cfg\" job.cjb", "-setup:", "/a b/c.cfg"},
      {"\"-setup:my file.cfg\"", "-setup:", "/opt/zv/my file.cfg"},
      // An unclosed quote runs to the end of the command line.
      {"\"-setup:/a b/c.cfg", "-setup:", "/a b/c.cfg"},
      {"-settings:line.ini -iosetup:/io/IoSetup.ini", "-settings:", "/opt/zv/line.ini"},
      {"-settings:line.ini -iosetup:/io/IoSetup.ini", "-iosetup:", "/io/IoSetup.ini"},
      // Option names are case-sensitive; the first occurrence counts.
      {"-SETUP:x.cfg", "-setup:", ""},
      {"-setup:a.cfg -setup:b.cfg", "-setup:", "/opt/zv/a.cfg"},
      // A path written with a drive letter is not absolute here.
      {"-setup:C:\\zv\\s.cfg", "-setup:", "/opt/zv/C:\\zv\\s.cfg"},
  };
  for (const OptionCase& c : cases) {
    SCOPED_TRACE(std::string(c.commandLine) + " / " + c.option);
    QString value = "untouched";
    GetCommandLineOption(value, folder, c.commandLine, c.option);
    EXPECT_EQ(value, QString(c.value));
  }
}

TEST(CommandLineTest, ArgumentsWithBlanksKeepThemThroughTheQuoteRule) {
  const QString line = BuildCommandLine({"-setup:my settings.cfg", "-iosetup:io.ini", "my job.cjb"});
  EXPECT_EQ(line, "\"-setup:my settings.cfg\" -iosetup:io.ini \"my job.cjb\"");
  QString value;
  GetCommandLineOption(value, "/p/", line, "-setup:");
  EXPECT_EQ(value, "/p/my settings.cfg");
  GetCommandLineOption(value, "/p/", line, "-iosetup:");
  EXPECT_EQ(value, "/p/io.ini");
}

TEST(CommandLineTest, ApplySetupOptionChangesThePathOnlyWhenGiven) {
  QString path = "/p/ZentrovaSettings.cfg";
  EXPECT_FALSE(ApplySetupOption(path, "/p/", "job.cjb"));
  EXPECT_EQ(path, "/p/ZentrovaSettings.cfg");
  EXPECT_TRUE(ApplySetupOption(path, "/p/", "-setup:Other.cfg"));
  EXPECT_EQ(path, "/p/Other.cfg");
}

TEST(CommandLineTest, JobFileIsTheFirstArgumentThatIsNoOption) {
  EXPECT_EQ(GetCommandLineJobFile({}), "");
  EXPECT_EQ(GetCommandLineJobFile({"-setup:a.cfg", "-NoLoadToolbars"}), "");
  EXPECT_EQ(GetCommandLineJobFile({"-setup:a.cfg", "/jobs/a.cjb", "b.cjb"}), "/jobs/a.cjb");
}

}  // namespace
