#include "FileVersionInfo.h"

void CFileVersionInfo::GetProductVersion(QString& out) const {
  out = QString::asprintf("%d, %d, %d, %d", ZV_VERSION_MAJOR, ZV_VERSION_MINOR, ZV_VERSION_PATCH, ZV_VERSION_TWEAK);
}
