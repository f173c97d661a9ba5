#pragma once
// The program's client of one inkjet printer of the line, reached over TCP and known
// by its printer id. It holds the printer's address, port, record mode and largest
// print queue, and owns the TCP link while the printer is enabled or serves as the
// record source; the link connects in the background and reconnects every second.
// It sends what each piece is to print (record fields, record key or a blank), starts
// and stops printing, asks for records of the printer's own data file, counts the
// prints not yet acknowledged, and hands the printer's acknowledgements, status,
// errors and records to the engine and the record source.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <memory>

#include "DataRecord.h"
#include "PrinterProtocol.h"
#include "core/TcpIpConnection.h"

// The engine entries a printer calls, each with the printer's id. The tracking engine
// implements them; a printer without its own receiver uses the published engine.
class IPrinterEvents {
 public:
  virtual ~IPrinterEvents() = default;
  virtual void OnPrinterConnected(int printerId) = 0;
  virtual void OnPrinterDisconnected(int printerId) = 0;
  virtual void OnPrinterStatus(int printerId, int printing) = 0;
  virtual void OnPrintAck(int printerId, int tag) = 0;
  virtual void OnPrintNak(int printerId, int tag) = 0;
  virtual void OnPrinterError(int printerId, int code) = 0;
  virtual void OnPrinterQueueOverflow(int printerId, int queueLength, int maximum) = 0;
  // The printer's link cannot be trusted any more (why: its messages are out of step, or
  // it floods the program); the link is closed and made again.
  virtual void OnPrinterLinkFault(int printerId, const QString& why) {
    (void)printerId;
    (void)why;
  }
};

// The record source that reads the printer's own data file: started when the link
// connects, told the record count (0 when the link closes) and stopped, and handed
// every record reply.
class IPrinterRecordSink {
 public:
  virtual ~IPrinterRecordSink() = default;
  virtual void Start() = 0;
  virtual void Stop() = 0;
  virtual void SetRecordCount(int count) = 0;
  virtual void Deliver(std::unique_ptr<DataRecord> record) = 0;
};

// A stream that is out of step with the messages (a header that no message can have,
// or a message begun and never completed) cannot be brought back into step from inside:
// the printer is reported (the engine stops the line naming it) and the link is closed,
// so that the next connection starts on a message boundary. A printer that floods the
// program is reported and closed the same way.
class CTavrinPrinter : public ITcpIpConnectionOwner {
 public:
  static constexpr int kDefaultPort = 700;
  // A message begun and not completed within this time puts the stream out of step.
  static constexpr int kUnfinishedMessageMs = 2000;

  CTavrinPrinter(int id, const QString& ipAddress, int port, int recordMode, int maxQueueLength);
  ~CTavrinPrinter() override;
  CTavrinPrinter(const CTavrinPrinter&) = delete;
  CTavrinPrinter& operator=(const CTavrinPrinter&) = delete;

  // On: makes the link (which starts connecting) unless there is one. Off: unless the
  // printer serves as the record source, runs the close handling and drops the link.
  void SetEnabled(bool on);
  // The same with the roles exchanged: the link stays while either flag is on.
  void SetUsedByRecordSource(bool on);
  // The record source that receives record replies, file information and connection
  // changes (not owned; null for none).
  void SetRecordSource(IPrinterRecordSink* source) { m_recordSource = source; }
  // Where acknowledgements, status and errors go (not owned); null: the engine.
  void SetEvents(IPrinterEvents* events) { m_events = events; }

  bool IsConnected() const { return m_link && m_link->IsConnected(); }
  bool IsEnabled() const { return m_enabled; }
  bool IsUsedByRecordSource() const { return m_usedByRecordSource; }
  int GetId() const { return m_id; }
  const QString& GetIpAddress() const { return m_ipAddress; }
  int GetPort() const { return m_port; }
  int GetRecordMode() const { return m_recordMode; }
  int GetMaxQueueLength() const { return m_maxQueueLength; }
  int GetPrintStatus() const { return m_printStatus; }
  // The print status the printer reported before its latest status message (-1: none);
  // a closed link does not change it, only the printer's own reports do.
  int GetPreviousReportedStatus() const { return m_previousReportedStatus; }
  int GetQueueLength() const { return int(m_queueLength); }
  quint32 GetSendSequence() const { return m_sendSequence; }
  quint32 GetExpectedSequence() const { return m_expectedSequence; }
  int GetHeldByteCount() const { return m_held; }
  const QString& GetJobPath() const { return m_jobPath; }
  const QString& GetTemplatePath() const { return m_templatePath; }
  const QString& GetDataFilePath() const { return m_dataFilePath; }
  CTcpIpConnection* GetTcpLink() const { return m_link.get(); }

  // Header-only messages; true when sent.
  bool SendPrintCommand();
  bool SendStopCommand();
  bool QueryFileInfo();
  // What the piece with the tag is to print; counted in the print queue when sent.
  // True when sent. A record without fields, a record too long for one message and a
  // key longer than 36 characters are refused (false) with a trace line.
  bool SendRecordData(const QStringList& fields, int tag);
  bool SendRecordKey(int tag, const QString& key);
  bool SendBlank(int tag);
  // Record requests; the answer comes later as a record reply with the tag.
  bool RequestRecordIndex(int tag, int recordIndex);
  bool RequestRecordKey(int tag, const QString& key);

  // The link's owner operations.
  void OnTcpIpConnected() override;
  void OnTcpIpClosed() override;
  void OnTcpIpReceive(int length, const char* data) override;
  void OnTcpIpFlooding() override;
  // True from a fault of the stream until the link has closed.
  bool IsOutOfStep() const { return m_outOfStep; }

  // Set by the engine just before it stops the printer; cleared by a start and a close.
  bool m_stoppedByProgram = false;

 private:
  void UpdateLink(bool keep);
  IPrinterEvents* Events() const;
  bool CanSend(const char* refusal) const;
  bool SendBytes(const QByteArray& bytes);
  // A message with something to print (record, key or blank): counted in the print queue
  // once it went out.
  bool SendPrintable(const QByteArray& message);
  // Handles the messages held from the front; keeps an unfinished one.
  void ParseReceiveData();
  void HandleMessage(const CPrinterHeader& header, const char* payload);
  void CheckSeqCnt(quint32 seen);
  // The stream is out of step: reported, bytes held dropped, the link closed.
  void OutOfStep(const QString& why);
  void OnUnfinishedMessageTimer();

  IPrinterRecordSink* m_recordSource = nullptr;
  IPrinterEvents* m_events = nullptr;
  int m_id;
  std::unique_ptr<CTcpIpConnection> m_link;
  QString m_ipAddress;
  int m_port;
  QByteArray m_buffer;  // PrinterMsg::kBufferSize bytes
  int m_held = 0;
  quint32 m_sendSequence = 0;
  quint32 m_expectedSequence = 0;
  int m_recordMode;
  int m_printStatus = 0;
  int m_reportedStatus = -1;
  int m_previousReportedStatus = -1;
  int m_maxQueueLength;
  quint32 m_queueLength = 0;
  QString m_jobPath;
  QString m_templatePath;
  QString m_dataFilePath;
  bool m_enabled = false;
  bool m_usedByRecordSource = false;
  bool m_outOfStep = false;
  // Runs while a message is held unfinished; restarted whenever a message is completed.
  QTimer m_unfinishedTimer;
};
