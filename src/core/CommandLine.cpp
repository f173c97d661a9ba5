#include "CommandLine.h"

#include <QCoreApplication>

namespace {
QString WithProgramFolder(const QString& value, const QString& programFolder) {
  if (value.isEmpty() || value.startsWith(QLatin1Char('/'))) return value;
  return programFolder + value;
}
}  // namespace

QString GetProgramDirectory() {
  QString dir = qEnvironmentVariable("ZV_PROGRAM_DIR");
  if (dir.isEmpty()) dir = QCoreApplication::applicationDirPath();
  if (!dir.endsWith(QLatin1Char('/'))) dir += QLatin1Char('/');
  return dir;
}

QString BuildCommandLine(const QStringList& arguments) {
  QStringList parts;
  for (const QString& a : arguments) {
    if (a.isEmpty() || a.contains(QLatin1Char(' ')))
      parts << QLatin1Char('"') + a + QLatin1Char('"');
    else
      parts << a;
  }
  return parts.join(QLatin1Char(' '));
}

void GetCommandLineOption(QString& value, const QString& programFolder, const QString& commandLine,
                          const QString& option) {
  value.clear();
  const qsizetype start = commandLine.indexOf(option);
  if (start < 0) return;
  const QChar endChar = (start > 0 && commandLine[start - 1] == QLatin1Char('"')) ? QLatin1Char('"') : QLatin1Char(' ');
  const qsizetype valueStart = start + option.size();
  // The end character is searched from the option's start; the option text itself holds
  // neither a blank nor a quote, so the first one found lies in or after the value.
  qsizetype end = commandLine.indexOf(endChar, start);
  if (end < 0) end = commandLine.size();
  if (end < valueStart) end = valueStart;
  value = WithProgramFolder(commandLine.mid(valueStart, end - valueStart), programFolder);
}

bool ApplySetupOption(QString& settingsPath, const QString& programFolder, const QString& commandLine) {
  QString value;
  GetCommandLineOption(value, programFolder, commandLine, QStringLiteral("-setup:"));
  if (value.isEmpty() || value == settingsPath) return false;
  settingsPath = value;
  return true;
}

QString GetCommandLineJobFile(const QStringList& arguments) {
  for (const QString& a : arguments)
    if (!a.isEmpty() && !a.startsWith(QLatin1Char('-'))) return a;
  return {};
}
