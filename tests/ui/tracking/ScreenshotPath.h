#pragma once
// Where the tracking windows' screenshot tests write their pictures: the build folder's
// screenshots/ (made when missing).
#include <QDir>
#include <QString>

namespace zvtest {
inline QString TrackingShot(const QString& name) {
  const QString dir = QDir(QStringLiteral(ZV_BUILD_DIR)).filePath(QStringLiteral("screenshots"));
  QDir().mkpath(dir);
  return QDir(dir).filePath(name);
}
}  // namespace zvtest
