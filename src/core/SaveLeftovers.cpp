#include "SaveLeftovers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "DebugTrace.h"

namespace ZvSaveLeftovers {

bool IsLeftoverName(const QString& fileName, const QString& targetName) {
  constexpr int kRandomLength = 6;
  if (targetName.isEmpty() || fileName.size() != targetName.size() + 1 + kRandomLength) return false;
  if (!fileName.startsWith(targetName) || fileName.at(targetName.size()) != QLatin1Char('.')) return false;
  bool capitalOrDigit = false;
  for (qsizetype i = targetName.size() + 1; i < fileName.size(); ++i) {
    const char16_t c = fileName.at(i).unicode();
    const bool small = c >= u'a' && c <= u'z';
    const bool other = (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9');
    if (!small && !other) return false;
    capitalOrDigit |= other;
  }
  return capitalOrDigit;
}

QStringList Remove(const QString& path) {
  QStringList removed;
  const QFileInfo target(path);
  const QString name = target.fileName();
  if (name.isEmpty()) return removed;
  QDir folder = target.absoluteDir();
  // Only names that start with the file's own name can be leftovers: the listing is
  // filtered by the system before each name is checked exactly.
  const QStringList candidates =
      folder.entryList({QString(name).replace(QLatin1Char('['), QStringLiteral("[[]")) + QStringLiteral(".??????")},
                       QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks);
  for (const QString& candidate : candidates) {
    if (!IsLeftoverName(candidate, name)) continue;
    const QString leftover = folder.filePath(candidate);
    if (!QFileInfo(leftover).isFile()) continue;
    if (QFile::remove(leftover)) {
      ZvTracef(ZV_TRACE_INFO, "Removed \"%s\", left by a save of \"%s\" that did not end.",
               leftover.toUtf8().constData(), path.toUtf8().constData());
      removed << leftover;
    }
  }
  return removed;
}

}  // namespace ZvSaveLeftovers
