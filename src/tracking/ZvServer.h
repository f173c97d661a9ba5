#pragma once
// The program's client of the optional record server: one TCP link, made and
// connecting from construction on and reconnecting every second, that announces the
// machine id on every connect and sends record requests and piece reports as
// "|"-separated text lines. The server's replies are not handled by this class yet.
#include <QString>
#include <memory>

#include "core/TcpIpConnection.h"

class CZvServer : public ITcpIpConnectionOwner {
 public:
  static constexpr int kDefaultPort = 5510;

  CZvServer(const QString& ipAddress, int port, const QString& machineId);
  ~CZvServer() override;
  CZvServer(const CZvServer&) = delete;
  CZvServer& operator=(const CZvServer&) = delete;

  bool IsConnected() const { return m_link && m_link->IsConnected(); }
  QString GetIpAddress() const { return m_link ? m_link->GetIpAddress() : QString(); }
  int GetPort() const { return m_link ? m_link->GetPort() : 0; }
  const QString& GetMachineId() const { return m_machineId; }
  CTcpIpConnection* GetTcpLink() const { return m_link.get(); }

  // "RRI|index|tag", "RRK|key|tag" and "RPK|key|failed|report" lines; true when sent.
  bool RequestRecordIndex(int tag, int recordIndex);
  bool RequestRecordKey(int tag, const QString& key);
  bool ReportPiece(bool good, const QString& key, const QString& report);

  // The link's owner operations.
  void OnTcpIpConnected() override;
  void OnTcpIpClosed() override;
  void OnTcpIpReceive(int length, const char* data) override;

 private:
  bool SendLine(const QByteArray& line);

  std::unique_ptr<CTcpIpConnection> m_link;
  QString m_machineId;
};
