#pragma once
// The program folder and the command-line options of the program. A path is relative
// when it does not begin with '/', and relative values are taken from the program folder.
#include <QString>
#include <QStringList>

// The folder of the program file, ending in '/'. ZV_PROGRAM_DIR, when set, names it instead
// (development runs keep their configuration files apart from the build output).
QString GetProgramDirectory();

// The command line as one text, as the options are searched in it: the arguments after
// the program name joined by blanks, each one holding a blank (or empty) enclosed in
// double quotes, so that "-setup:a b.cfg" given as one argument keeps its blank.
QString BuildCommandLine(const QStringList& arguments);

// Fills value with the value of the option (for example "-setup:") in the command line:
// empty when the option is absent. A value that ends at a blank, or at the next double
// quote when a double quote stands right before the option; a relative value is prefixed
// with the program folder (which ends in '/').
void GetCommandLineOption(QString& value, const QString& programFolder, const QString& commandLine,
                          const QString& option);

// Applies "-setup:" to the settings path; returns whether the path changed.
bool ApplySetupOption(QString& settingsPath, const QString& programFolder, const QString& commandLine);

// The job file named on the command line: the first argument that is not an option
// (does not begin with '-'); empty when none.
QString GetCommandLineJobFile(const QStringList& arguments);
