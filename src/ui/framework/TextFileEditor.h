#pragma once
// Opens a text file (a configuration file the operator may edit by hand) in a text editor:
// the desktop's default application for the file's type when the desktop names one, else
// the first text editor found on the system. When none can be started, a message names
// the file's full path and says that any text editor can change it and that the program
// reads it at its next start.
#include <QString>
#include <QStringList>

// The graphical text editors tried, in this order, when the desktop names no default
// application for the file.
const QStringList& TextEditorPrograms();

// True when an editor was started for the file; false after the message.
bool OpenInTextEditor(const QString& path);
