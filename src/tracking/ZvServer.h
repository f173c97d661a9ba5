#pragma once
// The program's client of the optional record server: one TCP link, made and
// connecting from construction on and reconnecting every second, that announces the
// machine id on every connect, sends record requests and piece reports, and hands the
// server's record replies to the server record source. Both directions speak 8-bit
// lines whose fields are separated by "|" and which end with "\n": the machine id and
// the program's other own texts in code page 1252, keys and records as their 8-bit text
// (core/EightBitText.h, LogText).
#include <QByteArray>
#include <QList>
#include <QString>
#include <memory>

#include "DataRecord.h"
#include "core/TcpIpConnection.h"

// The record source that takes the server's records: started when the link connects,
// handed every record reply.
class IServerRecordSink {
 public:
  virtual ~IServerRecordSink() = default;
  virtual void Start() = 0;
  virtual void Deliver(std::unique_ptr<DataRecord> record) = 0;
};

class CZvServer : public ITcpIpConnectionOwner {
 public:
  static constexpr int kDefaultPort = 5510;
  // An unfinished line longer than this is dropped up to its line end.
  static constexpr int kMaxLineLength = 65536;

  CZvServer(const QString& ipAddress, int port, const QString& machineId);
  ~CZvServer() override;
  CZvServer(const CZvServer&) = delete;
  CZvServer& operator=(const CZvServer&) = delete;

  bool IsConnected() const { return m_link && m_link->IsConnected(); }
  QString GetIpAddress() const { return m_link ? m_link->GetIpAddress() : QString(); }
  int GetPort() const { return m_link ? m_link->GetPort() : 0; }
  const QString& GetMachineId() const { return m_machineId; }
  CTcpIpConnection* GetTcpLink() const { return m_link.get(); }
  // The source that takes the records (not owned; null for none).
  void SetRecordSource(IServerRecordSink* source) { m_recordSource = source; }
  // Bytes of an unfinished line held now.
  int GetHeldByteCount() const { return int(m_line.size()); }

  // "RRI|index|tag", "RRK|key|tag" and "RPK|key|failed|report" lines; true when sent.
  bool RequestRecordIndex(int tag, int recordIndex);
  bool RequestRecordKey(int tag, const QString& key);
  bool ReportPiece(bool good, const QString& key, const QString& report);

  // The lines, built and read. A field is written as LogText writes it and loses the
  // separators it holds ("|", line ends), each replaced by a blank, so that it stays one
  // field of one line.
  static QByteArray Field(const QString& text);
  static QByteArray RequestIndexLine(int tag, int recordIndex);
  static QByteArray RequestKeyLine(int tag, const QString& key);
  static QByteArray ReportLine(bool good, const QString& key, const QString& report);
  static QByteArray MachineIdLine(const QString& machineId);
  // The fields of one line (without its line end); empty fields are kept.
  static QList<QByteArray> SplitLine(const QByteArray& line);
  // The record of an "SRR" line's fields (element 0 the id); null when the line has no
  // field texts. resultCode receives the server's result.
  static std::unique_ptr<DataRecord> DecodeRecordReply(const QList<QByteArray>& fields, int* resultCode = nullptr);

  // The link's owner operations.
  void OnTcpIpConnected() override;
  void OnTcpIpClosed() override;
  void OnTcpIpReceive(int length, const char* data) override;

 private:
  bool SendLine(const QByteArray& line);
  void HandleLine(const QByteArray& line);

  IServerRecordSink* m_recordSource = nullptr;
  std::unique_ptr<CTcpIpConnection> m_link;
  QString m_machineId;
  QByteArray m_line;            // received bytes of the unfinished line
  bool m_skipToLineEnd = false;  // an overlong line is being dropped
};
