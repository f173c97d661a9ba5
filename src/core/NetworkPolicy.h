#pragma once
// Where the program may send network traffic. With the environment variable
// ZV_NETWORK=loopback (set by the tests and every automated run), only loopback
// addresses (127.0.0.0/8, ::1) are reachable: discovery broadcasts go to
// 127.255.255.255 and any other connection is refused with a log line.
#include <QHostAddress>
#include <QString>

namespace ZvNetwork {
// True when ZV_NETWORK is "loopback" (read once per call; cheap).
bool LoopbackOnly();

// True when a connection to this address may be tried under the current policy.
bool IsAllowed(const QHostAddress& address);
bool IsAllowed(const QString& address);

// The broadcast address to use for discovery under the current policy.
QHostAddress DiscoveryBroadcast();
}  // namespace ZvNetwork
