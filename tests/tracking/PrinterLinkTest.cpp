// The printer link: reassembly of messages split or joined at any byte, the sequence
// check, the print queue count with its limit, what goes to the engine and the record
// source, and bad input dropped with a trace line instead of stalling the link.
#include <gtest/gtest.h>

#include <memory>

#include "peers/SimPrinter.h"
#include "support/TestSupport.h"
#include "support/TraceRecorder.h"
#include "tracking/TavrinPrinter.h"

using zvtest::SimPrinter;

namespace {

class RecordingEvents : public IPrinterEvents {
 public:
  void OnPrinterConnected(int id) override { calls << QString("connected %1").arg(id); }
  void OnPrinterDisconnected(int id) override { calls << QString("disconnected %1").arg(id); }
  void OnPrinterStatus(int id, int printing) override { calls << QString("status %1 %2").arg(id).arg(printing); }
  void OnPrintAck(int id, int tag) override { calls << QString("ack %1 %2").arg(id).arg(tag); }
  void OnPrintNak(int id, int tag) override { calls << QString("nak %1 %2").arg(id).arg(tag); }
  void OnPrinterError(int id, int code) override { calls << QString("error %1 %2").arg(id).arg(code); }
  void OnPrinterQueueOverflow(int id, int length, int max) override {
    calls << QString("overflow %1 %2 %3").arg(id).arg(length).arg(max);
  }
  void OnPrinterLinkFault(int id, const QString& why) override { calls << QString("fault %1: %2").arg(id).arg(why); }
  QStringList calls;
};

class RecordingSink : public IPrinterRecordSink {
 public:
  void Start() override { calls << "start"; }
  void Stop() override { calls << "stop"; }
  void SetRecordCount(int count) override { calls << QString("count %1").arg(count); }
  void Deliver(std::unique_ptr<DataRecord> r) override {
    calls << QString("record %1 %2 [%3]").arg(r->index).arg(r->tag).arg(r->fields.join(','));
  }
  QStringList calls;
};

// A printer object fed bytes directly, as its link would hand them on.
struct FedPrinter {
  FedPrinter() : printer(3, "127.0.0.1", 1, 0, 5) {
    printer.SetEvents(&events);
    printer.SetRecordSource(&sink);
  }
  void Feed(const QByteArray& bytes) { printer.OnTcpIpReceive(int(bytes.size()), bytes.constData()); }
  RecordingEvents events;
  RecordingSink sink;
  CTavrinPrinter printer;
};

QByteArray Msg(quint32 id, quint32 seq, const QByteArray& payload) { return SimPrinter::Encode(id, seq, payload); }
QByteArray U(quint32 v) { return SimPrinter::U32Bytes(v); }

// A stream of every kind of printer message, numbered from 0.
QByteArray MixedStream() {
  QByteArray s;
  quint32 q = 0;
  s += Msg(0x20000011, q++, {});
  s += Msg(0x20000000, q++, U(1));
  s += Msg(0x20000001, q++, U(4));
  s += Msg(0x20000002, q++, U(5));
  s += Msg(0x20000003, q++, SimPrinter::RecordReplyPayload(41, 12, {"A", "B"}));
  s += Msg(0x20000004, q++, U(300));
  s += Msg(0x2000000C, q++, U(2));
  s += Msg(0x20000016, q++, U(0) + U(0) + U(4) + SimPrinter::Text16("jb") + U(0) + U(2) + SimPrinter::Text16("d"));
  s += Msg(0x20000012, q++, {});
  s += Msg(0x20000000, q++, U(0));
  return s;
}

const QStringList kMixedEvents = {"status 3 1", "ack 3 4", "nak 3 5", "error 3 2", "status 3 0"};
const QStringList kMixedSink = {"record 41 12 [A,B]", "count 300"};

}  // namespace

TEST(PrinterLink, MessagesSplitOrJoinedAtAnyByteAreHandledOnceInOrder) {
  const QByteArray stream = MixedStream();
  struct Case {
    const char* what;
    std::vector<int> cuts;  // lengths of the receives; the rest in the last
  };
  std::vector<int> singles(size_t(stream.size()), 1);
  const Case cases[] = {
      {"all in one receive", {}},
      {"single bytes", singles},
      {"7 bytes then the rest", {7}},
      {"odd pieces", {3, 13, 1, 40, 2, 17}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FedPrinter p;
    int at = 0;
    for (int n : c.cuts) {
      p.Feed(stream.mid(at, n));
      at += n;
    }
    p.Feed(stream.mid(at));
    EXPECT_EQ(p.events.calls, kMixedEvents);
    EXPECT_EQ(p.sink.calls, kMixedSink);
    EXPECT_EQ(p.printer.GetJobPath(), "jb");
    EXPECT_EQ(p.printer.GetTemplatePath(), "");
    EXPECT_EQ(p.printer.GetDataFilePath(), "d");
    EXPECT_EQ(p.printer.GetHeldByteCount(), 0);
    EXPECT_EQ(p.printer.GetExpectedSequence(), 10u);
  }
}

TEST(PrinterLink, AStatusSplitAfterSevenBytesWaitsForItsRest) {
  zvtest::TraceRecorder trace;
  FedPrinter p;
  const QByteArray status = Msg(0x20000000, 0, U(1));
  p.Feed(status.left(7));
  EXPECT_TRUE(p.events.calls.isEmpty());
  EXPECT_TRUE(trace.Contains("CTavrinPrinter::ParseReceiveData() msg remnant 1: 7 bytes."));
  p.Feed(status.mid(7, 7));
  EXPECT_TRUE(trace.Contains("CTavrinPrinter::ParseReceiveData() msg remnant 2: 14 bytes."));
  p.Feed(status.mid(14));
  EXPECT_EQ(p.events.calls, QStringList({"status 3 1"}));
  EXPECT_EQ(p.printer.GetPrintStatus(), 1);
  EXPECT_TRUE(trace.Contains("PrintStatus Msg: 1"));
}

TEST(PrinterLink, ReceivesLargerThanTheFreeBufferLoseNothing) {
  // 6,000 acknowledgements (96,000 bytes) handed on in receives of 40,000 bytes each,
  // more than the buffer has room for beside an unfinished message.
  QByteArray stream;
  for (quint32 i = 0; i < 6000; ++i) stream += Msg(0x20000001, i, U(i));
  FedPrinter p;
  for (int at = 0; at < stream.size(); at += 40000) p.Feed(stream.mid(at, 40000));
  ASSERT_EQ(p.events.calls.size(), 6000);
  EXPECT_EQ(p.events.calls.first(), "ack 3 0");
  EXPECT_EQ(p.events.calls.last(), "ack 3 5999");
  // The largest message there is arrives whole after such a receive too.
  const QByteArray big = Msg(0x20000003, 6000, SimPrinter::RecordReplyPayload(1, 2, {QString(32754, 'r')}));
  ASSERT_EQ(big.size(), 65536);
  FedPrinter q;
  q.Feed(big.left(30000));
  q.Feed(big.mid(30000) + Msg(0x20000001, 6001, U(9)));
  EXPECT_EQ(q.sink.calls.size(), 1);
  EXPECT_EQ(q.events.calls, QStringList({"ack 3 9"}));
}

// A header no message can have shows the stream is out of step with the messages: what
// follows cannot be read as messages. The fault is reported (the engine stops the line)
// and nothing more is read until the link has closed; the next connection is read from
// its first message.
TEST(PrinterLink, ABadHeaderPutsTheStreamOutOfStepUntilTheLinkCloses) {
  zvtest::TraceRecorder trace;
  FedPrinter p;
  // Payload length 65,525: no such message fits the buffer; waiting would stall the link.
  p.Feed(Msg(0x20000001, 0, U(7)) + SimPrinter::U32Bytes(0x20000001) + U(65525) + U(0) + QByteArray(30, '\0') +
         Msg(0x20000001, 2, U(8)));
  EXPECT_EQ(p.printer.GetHeldByteCount(), 0);
  EXPECT_TRUE(p.printer.IsOutOfStep());
  EXPECT_TRUE(trace.Contains("bad header (id 0x20000001, payload length 65525); 58 bytes dropped."));
  EXPECT_EQ(p.events.calls,
            QStringList({"ack 3 7", "fault 3: its messages are out of step: a header gives a message of 65525 bytes, "
                                    "more than any message holds"}));
  p.Feed(Msg(0x20000001, 3, U(9)));
  EXPECT_EQ(p.events.calls.size(), 2) << "a message read from a stream out of step";
  p.printer.OnTcpIpClosed();
  EXPECT_FALSE(p.printer.IsOutOfStep());
  p.Feed(Msg(0x20000001, 0, U(10)));
  EXPECT_EQ(p.events.calls.last(), "ack 3 10");
}

TEST(PrinterLink, MalformedAndUnknownMessagesAreSkippedByTheirLength) {
  zvtest::TraceRecorder trace;
  FedPrinter p;
  const QByteArray badReply = U(1) + U(2) + U(3) + U(2) + U(2) + U(100) + QByteArray(4, 'a');
  p.Feed(Msg(0x20000003, 0, badReply) + Msg(0x20000077, 1, U(1) + U(2)) + Msg(0x20000001, 2, {}) +
         Msg(0x20000001, 3, U(6)));
  EXPECT_EQ(p.sink.calls, QStringList());
  EXPECT_EQ(p.events.calls, QStringList({"ack 3 6"}));
  EXPECT_TRUE(trace.Contains("message 0x20000003 skipped: field 3 of 100 bytes passes the payload's end"));
  EXPECT_TRUE(trace.Contains("Unknown msg id: 0x20000077"));
  EXPECT_TRUE(trace.Contains("message 0x20000001 skipped: payload of 0 bytes, 4 needed"));
  EXPECT_EQ(p.printer.GetExpectedSequence(), 4u);
}

TEST(PrinterLink, AClosedLinkDropsTheUnfinishedMessageSoTheNextStreamStartsClean) {
  zvtest::TraceRecorder trace;
  FedPrinter p;
  p.Feed(Msg(0x20000001, 0, U(5)).left(9));
  p.printer.OnTcpIpClosed();
  EXPECT_EQ(p.printer.GetHeldByteCount(), 0);
  EXPECT_TRUE(trace.Contains("Printer id=3: 9 bytes of an unfinished message dropped with the connection."));
  // The new connection's first message is read as it is, not behind the old bytes.
  p.Feed(Msg(0x20000001, 0, U(6)));
  EXPECT_EQ(p.events.calls, QStringList({"disconnected 3", "ack 3 6"}));
  EXPECT_EQ(p.sink.calls, QStringList({"count 0", "stop"}));
}

TEST(PrinterLink, SequenceGapsAreTracedAndFollowed) {
  zvtest::TraceRecorder trace;
  FedPrinter p;
  p.Feed(Msg(0x20000011, 5, {}));
  EXPECT_TRUE(trace.Contains("CTavrinPrinter::CheckSeqCnt: expected 0, saw 5"));
  EXPECT_EQ(p.printer.GetExpectedSequence(), 6u);
  trace.Clear();
  p.Feed(Msg(0x20000012, 6, {}));
  EXPECT_FALSE(trace.Contains("CheckSeqCnt"));
  p.Feed(Msg(0x20000012, 3, {}));
  EXPECT_TRUE(trace.Contains("CTavrinPrinter::CheckSeqCnt: expected 7, saw 3"));
  EXPECT_EQ(p.printer.GetExpectedSequence(), 4u);
}

TEST(PrinterLink, RecordRepliesWithoutARecordAreDeliveredWithIndexMinusOne) {
  FedPrinter p;
  p.Feed(Msg(0x20000003, 0, SimPrinter::RecordReplyPayload(-1, 12, {})));
  EXPECT_EQ(p.sink.calls, QStringList({"record -1 12 []"}));
  CTavrinPrinter alone(1, "127.0.0.1", 1, 0, 0);  // no source: the record is dropped
  const QByteArray m = Msg(0x20000003, 0, SimPrinter::RecordReplyPayload(2, 3, {"x"}));
  alone.OnTcpIpReceive(int(m.size()), m.constData());
  EXPECT_EQ(alone.GetHeldByteCount(), 0);
}

// A printer linked to a simulated printer on a port the system chooses, so that tests
// run side by side do not meet.
class PrinterOnSim : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(sim.Listen());
    link = std::make_unique<CTavrinPrinter>(4, "127.0.16.91", sim.Port(), 0, 5);
    link->SetEvents(&events);
    link->SetRecordSource(&sink);
    link->SetEnabled(true);
    ASSERT_TRUE(zvtest::WaitUntil([&] { return link->IsConnected() && sim.HasClient(); }));
  }
  void TearDown() override {
    if (link) link->SetEnabled(false);
  }
  SimPrinter sim{"127.0.16.91", 0};
  RecordingEvents events;
  RecordingSink sink;
  std::unique_ptr<CTavrinPrinter> link;
  CTavrinPrinter& printer() { return *link; }
};

TEST_F(PrinterOnSim, ConnectingStartsTheRecordSourceAndClosingStopsIt) {
  EXPECT_EQ(events.calls, QStringList({"connected 4"}));
  EXPECT_EQ(sink.calls, QStringList({"start"}));
  sim.SetStatusOnConnect(1);
  sim.CloseClient();
  ASSERT_TRUE(zvtest::WaitUntil([&] { return events.calls.contains("disconnected 4"); }));
  EXPECT_EQ(sink.calls, QStringList({"start", "count 0", "stop"}));
  EXPECT_EQ(printer().GetPrintStatus(), 0);
  // The link comes back by itself.
  ASSERT_TRUE(zvtest::WaitUntil([&] { return printer().IsConnected() && printer().GetPrintStatus() == 1; }));
  EXPECT_EQ(sim.ConnectionCount(), 2);
}

TEST_F(PrinterOnSim, TheQueueLimitIsReportedAtTheFirstPrintBeyondIt) {
  sim.SetAckMode(SimPrinter::AckMode::None);
  ASSERT_TRUE(printer().SendRecordData({"a"}, 1));
  ASSERT_TRUE(printer().SendRecordKey(2, "k"));
  for (int tag = 3; tag <= 5; ++tag) ASSERT_TRUE(printer().SendBlank(tag));
  EXPECT_EQ(printer().GetQueueLength(), 5);
  EXPECT_FALSE(events.calls.join(';').contains("overflow"));
  ASSERT_TRUE(printer().SendBlank(6));  // sent all the same
  EXPECT_EQ(events.calls.last(), "overflow 4 6 5");
  // Requests and commands do not count.
  ASSERT_TRUE(printer().RequestRecordIndex(7, 1));
  ASSERT_TRUE(printer().QueryFileInfo());
  EXPECT_EQ(printer().GetQueueLength(), 6);
  ASSERT_TRUE(zvtest::WaitUntil([&] { return sim.Received().size() == 8; }));
  std::vector<int> tags;
  for (size_t i = 0; i < 6; ++i) tags.push_back(sim.Received()[i].Tag());
  EXPECT_EQ(tags, (std::vector<int>{1, 2, 3, 4, 5, 6}));
  for (size_t i = 0; i < 8; ++i) EXPECT_EQ(sim.Received()[i].sequence, quint32(i));
}

TEST_F(PrinterOnSim, AcknowledgementsAndAStoppedPrinterEmptyTheQueueCount) {
  sim.SetAckMode(SimPrinter::AckMode::None);
  ASSERT_TRUE(printer().SendBlank(1));
  ASSERT_TRUE(printer().SendBlank(2));
  ASSERT_TRUE(sim.SendPrinted(1));
  ASSERT_TRUE(zvtest::WaitUntil([&] { return printer().GetQueueLength() == 1; }));
  ASSERT_TRUE(sim.SendNotPrinted(2));
  ASSERT_TRUE(sim.SendPrinted(9));  // one more than was sent: stays at 0
  ASSERT_TRUE(zvtest::WaitUntil([&] { return events.calls.contains("ack 4 9"); }));
  EXPECT_EQ(printer().GetQueueLength(), 0);
  ASSERT_TRUE(printer().SendBlank(3));
  ASSERT_TRUE(printer().SendBlank(4));
  ASSERT_TRUE(sim.SendStatus(0));
  ASSERT_TRUE(zvtest::WaitUntil([&] { return events.calls.contains("status 4 0"); }));
  EXPECT_EQ(printer().GetQueueLength(), 0);
}

TEST_F(PrinterOnSim, StartAndStopCommandsAreAnsweredAndClearTheStoppedFlag) {
  printer().m_stoppedByProgram = true;
  ASSERT_TRUE(printer().SendStopCommand());
  EXPECT_TRUE(printer().m_stoppedByProgram);
  ASSERT_TRUE(printer().SendPrintCommand());
  EXPECT_FALSE(printer().m_stoppedByProgram);
  ASSERT_TRUE(zvtest::WaitUntil([&] { return events.calls.size() >= 3; }));
  EXPECT_EQ(events.calls, QStringList({"connected 4", "status 4 0", "status 4 1"}));
  EXPECT_EQ(sim.ReceivedIds(), (std::vector<quint32>{0x10000001, 0x10000000}));
}

TEST_F(PrinterOnSim, RecordRequestsAreAnsweredThroughTheRecordSource) {
  sim.SetRecords({{"K1", "Alpha"}, {"K2", "Beta"}});
  ASSERT_TRUE(printer().QueryFileInfo());
  ASSERT_TRUE(printer().RequestRecordIndex(5, 1));
  ASSERT_TRUE(printer().RequestRecordKey(6, "K1"));
  ASSERT_TRUE(printer().RequestRecordKey(7, "none"));
  ASSERT_TRUE(zvtest::WaitUntil([&] { return sink.calls.size() == 5; }));
  EXPECT_EQ(sink.calls, QStringList({"start", "count 2", "record 1 5 [K2,Beta]", "record 0 6 [K1,Alpha]",
                                     "record -1 7 []"}));
}

TEST_F(PrinterOnSim, OverlongKeysAndRecordsAreRefusedNotCut) {
  zvtest::TraceRecorder trace;
  const QString key(37, 'k');
  EXPECT_FALSE(printer().SendRecordKey(1, key));
  EXPECT_FALSE(printer().RequestRecordKey(1, key));
  EXPECT_FALSE(printer().SendRecordData({QString(40000, 'x')}, 2));
  EXPECT_FALSE(printer().SendRecordData({}, 3));
  EXPECT_EQ(printer().GetQueueLength(), 0);
  EXPECT_EQ(printer().GetSendSequence(), 0u);
  EXPECT_EQ(trace.Count("is longer than 36; not sent."), 2);
  // The next message goes out whole with the next sequence count.
  ASSERT_TRUE(printer().SendRecordKey(4, QString(36, 'k')));
  ASSERT_TRUE(zvtest::WaitUntil([&] { return sim.Received().size() == 1; }));
  EXPECT_EQ(sim.Received()[0].Texts(), QStringList({QString(36, 'k')}));
  EXPECT_EQ(sim.Received()[0].sequence, 0u);
}

TEST(PrinterLinkRefusals, NothingIsSentOrCountedWithoutALink) {
  zvtest::TraceRecorder trace;
  CTavrinPrinter printer(1, "127.0.16.92", 7102, 0, 1);
  struct Case {
    const char* text;
    std::function<bool()> send;
  };
  const Case cases[] = {
      {"CTavrinPrinter::TcpIp=NULL or not connected!", [&] { return printer.SendPrintCommand(); }},
      {"CTavrinPrinter::QueryFileInfo() TcpIp=NULL or not connected!", [&] { return printer.QueryFileInfo(); }},
      {"CTavrinPrinter::SendRecordData() TcpIp=NULL or not connected!", [&] { return printer.SendRecordData({"a"}, 1); }},
      {"CTavrinPrinter::SendRecordKey() TcpIp=NULL or not connected!", [&] { return printer.SendRecordKey(1, "k"); }},
      {"CTavrinPrinter::SendBlank() TcpIp=NULL or not connected!", [&] { return printer.SendBlank(1); }},
      {"CTavrinPrinter::RequestRecordIndex() TcpIp=NULL or not connected!",
       [&] { return printer.RequestRecordIndex(1, 1); }},
      {"CTavrinPrinter::RequestRecordKey() TcpIp=NULL or not connected!",
       [&] { return printer.RequestRecordKey(1, "k"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_FALSE(c.send());
    EXPECT_TRUE(trace.Contains(c.text));
  }
  EXPECT_EQ(printer.GetQueueLength(), 0);
  EXPECT_EQ(printer.GetSendSequence(), 0u);
}

// A message begun and never completed holds every message behind it: after a while
// without its rest, the stream counts as out of step (the link is closed). A message
// completed in pieces is not.
TEST_F(PrinterOnSim, AMessageNeverCompletedPutsTheStreamOutOfStepAndTheLinkIsMadeAgain) {
  zvtest::TraceRecorder trace;
  const QByteArray ack = Msg(0x20000001, 0, U(5));
  ASSERT_TRUE(sim.SendRaw(ack.left(6)));
  zvtest::WaitUntil([] { return false; }, 300);
  ASSERT_TRUE(sim.SendRaw(ack.mid(6)));
  ASSERT_TRUE(zvtest::WaitUntil([&] { return events.calls.contains("ack 4 5"); }));
  ASSERT_TRUE(sim.SendRaw(Msg(0x20000001, 1, QByteArray(20, '\0')).left(30)));
  ASSERT_TRUE(zvtest::WaitUntil([&] { return events.calls.join(';').contains("fault"); }, 30000));
  EXPECT_TRUE(events.calls.contains("fault 4: its messages are out of step: a message of 32 bytes (id 0x20000001) "
                                    "was begun and not completed within 2000 ms"))
      << events.calls.join("\n").toStdString();
  ASSERT_TRUE(zvtest::WaitUntil([&] { return events.calls.contains("disconnected 4"); }));
  ASSERT_TRUE(zvtest::WaitUntil([&] { return printer().IsConnected() && sim.ConnectionCount() == 2; }, 10000));
  ASSERT_TRUE(sim.SendPrinted(6));
  EXPECT_TRUE(zvtest::WaitUntil([&] { return events.calls.contains("ack 4 6"); }));
}
