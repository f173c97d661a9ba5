#pragma once
// The program's client of one inkjet printer of the line, reached over TCP and known
// by its printer id. It holds the printer's address, port, record mode and largest
// print queue, and owns the TCP link while the printer is enabled or serves as the
// record source; the link connects in the background and reconnects every second.
// The printer's messages themselves (prints, acknowledgements, status, record replies)
// are not handled by this class yet.
#include <QString>
#include <memory>

#include "core/TcpIpConnection.h"

class CTavrinPrinter : public ITcpIpConnectionOwner {
 public:
  static constexpr int kDefaultPort = 700;

  CTavrinPrinter(int id, const QString& ipAddress, int port, int recordMode, int maxQueueLength);
  ~CTavrinPrinter() override;
  CTavrinPrinter(const CTavrinPrinter&) = delete;
  CTavrinPrinter& operator=(const CTavrinPrinter&) = delete;

  // On: makes the link (which starts connecting) unless there is one. Off: unless the
  // printer serves as the record source, runs the close handling and drops the link.
  void SetEnabled(bool on);
  // The same with the roles exchanged: the link stays while either flag is on.
  void SetUsedByRecordSource(bool on);

  bool IsConnected() const { return m_link && m_link->IsConnected(); }
  bool IsEnabled() const { return m_enabled; }
  bool IsUsedByRecordSource() const { return m_usedByRecordSource; }
  int GetId() const { return m_id; }
  const QString& GetIpAddress() const { return m_ipAddress; }
  int GetPort() const { return m_port; }
  int GetRecordMode() const { return m_recordMode; }
  int GetMaxQueueLength() const { return m_maxQueueLength; }
  int GetPrintStatus() const { return m_printStatus; }
  CTcpIpConnection* GetTcpLink() const { return m_link.get(); }

  // The link's owner operations.
  void OnTcpIpConnected() override;
  void OnTcpIpClosed() override;
  void OnTcpIpReceive(int length, const char* data) override;

  // Set by the engine just before it stops the printer; cleared by a start and a close.
  bool m_stoppedByProgram = false;

 private:
  void UpdateLink(bool keep);

  int m_id;
  std::unique_ptr<CTcpIpConnection> m_link;
  QString m_ipAddress;
  int m_port;
  int m_recordMode;
  int m_printStatus = 0;
  int m_maxQueueLength;
  bool m_enabled = false;
  bool m_usedByRecordSource = false;
};
