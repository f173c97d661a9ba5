#include "NetworkPolicy.h"

#include <QByteArray>
#include <QtGlobal>

namespace ZvNetwork {
bool LoopbackOnly() { return qgetenv("ZV_NETWORK") == "loopback"; }

bool IsAllowed(const QHostAddress& address) {
  if (!LoopbackOnly()) return true;
  return !address.isNull() && address.isLoopback();
}

bool IsAllowed(const QString& address) {
  QHostAddress a;
  if (address.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
    a = QHostAddress(QHostAddress::LocalHost);
  else
    a = QHostAddress(address.trimmed());
  return IsAllowed(a);
}

QHostAddress DiscoveryBroadcast() {
  return LoopbackOnly() ? QHostAddress(QStringLiteral("127.255.255.255")) : QHostAddress(QHostAddress::Broadcast);
}
}  // namespace ZvNetwork
