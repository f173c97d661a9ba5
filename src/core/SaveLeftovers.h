#pragma once
// Whole files are saved by writing a temporary file beside them ("<name>.XXXXXX", six
// random letters or digits) that is renamed over the old file once written whole. A
// process killed between the two leaves that temporary file behind; the next open or
// save of the same file removes such leftovers, so they do not pile up.
#include <QString>
#include <QStringList>

namespace ZvSaveLeftovers {
// True when fileName (no folder) is a temporary file a save of target's file name
// leaves: the name, a dot and six letters or digits, at least one of them a capital or
// a digit (a suffix of small letters only, such as ".backup", is taken for a name
// somebody gave the file and left alone).
bool IsLeftoverName(const QString& fileName, const QString& targetName);
// Removes the leftover regular files of the file at path; returns the ones removed.
QStringList Remove(const QString& path);
}  // namespace ZvSaveLeftovers
