#pragma once
// A simulated record server for tests and benchmarks: listens on a loopback address,
// reads the program's "|"-separated lines and answers record requests from its own
// table: "RRI|index|tag" and "RRK|key|tag" (key = a record's first field) get
// "SRR|tag|0|index|fields..." or, for no record, "SRR|tag|3|-1|". Scripts change how
// replies go out: every byte on its own, two replies joined in one write, after a
// delay, or not at all; lines can be sent raw. It reads and writes lines on its own,
// independent of the program's client.
#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>
#include <vector>

#include "SimTcpPeerLink.h"

namespace zvtest {

class SimRecordServer : public QObject {
  Q_OBJECT
 public:
  static constexpr quint16 kDefaultPort = 5510;

  // address must be a loopback address (127.0.0.0/8).
  explicit SimRecordServer(const QString& address, quint16 port = kDefaultPort, QObject* parent = nullptr);
  ~SimRecordServer() override;

  bool Listen();
  void StopListening();
  bool HasClient() const { return m_link.HasClient(); }
  void CloseClient();
  int ConnectionCount() const { return m_connections; }

  // Every whole line received (without its line end), in order.
  const QList<QByteArray>& Lines() const { return m_lines; }
  void ClearLines() { m_lines.clear(); }

  // The server's records; index = position. A record is 8-bit text: each character of a
  // field (below 256) is one byte on the link.
  void SetRecords(const std::vector<QStringList>& records) { m_records = records; }
  void SetSilent(bool silent) { m_silent = silent; }
  void SetSplitBytes(bool on) { m_splitBytes = on; }
  // Replies are held until there are two, then written together.
  void SetJoinReplies(bool on) { m_joinReplies = on; }
  // Replies to requests by index go out this long after the request (0: at once); replies
  // by key are not held.
  void SetIndexReplyDelay(int ms) { m_indexReplyDelayMs = ms; }
  // The reply to a request for this record index carries this line instead (raw, with
  // its line end).
  void SetReplyOverride(int recordIndex, const QByteArray& line) { m_overrides.push_back({recordIndex, line}); }

  bool SendRaw(const QByteArray& bytes);

 signals:
  void LineReceived(const QByteArray& line);

 private:
  void OnNewConnection();
  void OnReadyRead();
  void Answer(const QByteArray& line);
  void Reply(const QByteArray& line);
  QByteArray RecordLine(int tag, int index) const;

  SimTcpPeerLink m_link;
  int m_connections = 0;
  QByteArray m_pending;
  QList<QByteArray> m_lines;
  std::vector<QStringList> m_records;
  std::vector<std::pair<int, QByteArray>> m_overrides;
  QByteArray m_heldReply;
  bool m_silent = false;
  bool m_splitBytes = false;
  bool m_joinReplies = false;
  int m_indexReplyDelayMs = 0;
};

}  // namespace zvtest
