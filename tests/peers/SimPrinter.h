#pragma once
// A simulated inkjet printer for tests and benchmarks: listens on a loopback address,
// decodes the program's messages (12-byte little-endian header, 16-bit texts) and
// answers like a printer: start and stop are acknowledged and followed by a print
// status; every record, key or blank joins the printer's queue and is acknowledged as
// printed, in order, while the printer prints. Scripts change that: not printed, a
// wrong tag, no answer, answers after a delay, every message written as single bytes,
// sequence gaps and raw bytes. It encodes and decodes on its own, independent of the
// program's protocol classes, so tests check the program against the wire format.
#include <QByteArray>
#include <QHostAddress>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <deque>
#include <vector>

#include "SimTcpPeerLink.h"

namespace zvtest {

class SimPrinter : public QObject {
  Q_OBJECT
 public:
  static constexpr quint16 kDefaultPort = 700;

  // One message from the program.
  struct Message {
    quint32 id = 0;
    quint32 length = 0;
    quint32 sequence = 0;
    QByteArray payload;
    quint32 U32(int at) const;
    // Record data, key and blank: the tag; index request: the tag after the index.
    int Tag() const;
    // Record data: the field texts. Key and key request: the key as the only element.
    QStringList Texts() const;
  };
  enum class AckMode { Printed, NotPrinted, WrongTag, None };

  // address must be a loopback address (127.0.0.0/8).
  explicit SimPrinter(const QString& address, quint16 port = kDefaultPort, QObject* parent = nullptr);
  ~SimPrinter() override;

  bool Listen();
  void StopListening();
  bool HasClient() const { return m_link.HasClient(); }
  void CloseClient();
  int ConnectionCount() const { return m_connections; }
  QString Address() const { return m_link.address; }
  // The port it listens on (the one the system chose when it was made with port 0).
  quint16 Port() const { return m_link.ListeningPort(); }

  // What arrived, in order.
  const std::vector<Message>& Received() const { return m_received; }
  int CountReceived(quint32 id) const;
  std::vector<quint32> ReceivedIds() const;
  void ClearReceived() { m_received.clear(); }
  // Tags acknowledged as printed, in order (what went on paper). A blank prints nothing
  // and is answered "not printed".
  const std::vector<int>& PrintedTags() const { return m_printedTags; }
  void ClearPrintedTags() { m_printedTags.clear(); }
  // Prints waiting in the printer's queue (tags).
  std::vector<int> QueuedTags() const;
  bool IsPrinting() const { return m_printing; }

  // Behaviour.
  void SetAckMode(AckMode mode) { m_ackMode = mode; }
  void SetWrongTagOffset(int offset) { m_wrongTagOffset = offset; }
  // Acknowledgements go out this long after the print arrived (0: at once).
  void SetAckDelayMs(int ms) { m_ackDelayMs = ms; }
  // Every message is written one byte at a time.
  void SetSplitBytes(bool on) { m_splitBytes = on; }
  // Start and stop are answered (acknowledgement, then print status); on by default.
  void SetAnswerCommands(bool on) { m_answerCommands = on; }
  // The print status sent as soon as a client connects (-1: none, the default).
  void SetStatusOnConnect(int status) { m_statusOnConnect = status; }
  // Records of the printer's own data file, for file information and record requests.
  void SetRecords(const std::vector<QStringList>& records) { m_records = records; }
  void SetPrinting(bool printing) { m_printing = printing; }

  // Messages to the program, numbered with the sim's own sequence count.
  static QByteArray Encode(quint32 id, quint32 sequence, const QByteArray& payload);
  static QByteArray U32Bytes(quint32 value);
  static QByteArray Text16(const QString& text);
  bool Send(quint32 id, const QByteArray& payload);
  bool SendStatus(int status) { return Send(0x20000000, U32Bytes(quint32(status))); }
  bool SendPrinted(int tag) { return Send(0x20000001, U32Bytes(quint32(tag))); }
  bool SendNotPrinted(int tag) { return Send(0x20000002, U32Bytes(quint32(tag))); }
  bool SendError(int code) { return Send(0x2000000C, U32Bytes(quint32(code))); }
  bool SendFileInfo(int count) { return Send(0x20000004, U32Bytes(quint32(count))); }
  static QByteArray RecordReplyPayload(int index, int tag, const QStringList& fields);
  bool SendRaw(const QByteArray& bytes);
  // The next message's sequence count jumps by this much (a gap).
  void SkipSequence(int count) { m_sendSequence += quint32(count); }
  quint32 SendSequence() const { return m_sendSequence; }
  bool Flush();

 signals:
  void MessageReceived(quint32 id);

 private:
  void OnNewConnection();
  void OnReadyRead();
  void Handle(const Message& m);
  void Enqueue(int tag, bool blank);
  void AckFront();
  void Acknowledge(int tag, bool blank);

  SimTcpPeerLink m_link;
  int m_connections = 0;
  QByteArray m_pending;
  std::vector<Message> m_received;
  std::vector<int> m_printedTags;
  std::deque<std::pair<int, bool>> m_queue;  // tag, blank
  std::vector<QStringList> m_records;
  quint32 m_sendSequence = 0;
  AckMode m_ackMode = AckMode::Printed;
  int m_wrongTagOffset = 1;
  int m_ackDelayMs = 0;
  bool m_splitBytes = false;
  bool m_answerCommands = true;
  int m_statusOnConnect = -1;
  bool m_printing = false;
  QTimer m_ackTimer;
};

}  // namespace zvtest
