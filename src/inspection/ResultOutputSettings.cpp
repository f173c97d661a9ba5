#include "ResultOutputSettings.h"

namespace {
const CResultOutputSettings::Camera* Find(const std::vector<CResultOutputSettings::Camera>& cameras, int number) {
  for (const CResultOutputSettings::Camera& c : cameras)
    if (c.cameraNumber == number) return &c;
  return nullptr;
}
}  // namespace

const CResultOutputSettings::Camera* CResultOutputSettings::FindSerialCamera(int cameraNumber) const {
  return Find(serialCameras, cameraNumber);
}

const CResultOutputSettings::Camera* CResultOutputSettings::FindTcpCamera(int cameraNumber) const {
  return Find(tcpCameras, cameraNumber);
}

int CResultOutputSettings::ServerPortNumber() const {
  // atoi-like: leading blanks, then the decimal digits that follow; values beyond a
  // port number are not a port.
  qsizetype i = 0;
  while (i < serverPortNo.size() && serverPortNo.at(i).isSpace()) ++i;
  long long value = 0;
  for (; i < serverPortNo.size(); ++i) {
    const ushort u = serverPortNo.at(i).unicode();
    if (u < '0' || u > '9') break;
    value = value * 10 + (u - '0');
    if (value > 0xFFFF) return 0;
  }
  return int(value);
}
