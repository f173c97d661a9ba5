// The record-server client: every line built and read, replies taken line by line
// however the bytes arrive, and a run against the simulated record server with split
// and joined replies, empty fields and a server restart.
#include <gtest/gtest.h>

#include <memory>

#include "peers/SimRecordServer.h"
#include "support/TestSupport.h"
#include "support/TraceRecorder.h"
#include "tracking/Piece.h"
#include "EngineRig.h"
#include "tracking/ZvServer.h"

using zvtest::SimRecordServer;

namespace {

class RecordingSink : public IServerRecordSink {
 public:
  void Start() override { calls << "start"; }
  void Deliver(std::unique_ptr<DataRecord> r) override {
    calls << QString("record %1 %2 [%3]").arg(r->tag).arg(r->index).arg(r->fields.join(','));
  }
  QStringList calls;
};

}  // namespace

TEST(RecordServerLines, EveryLineToTheServerIsBuiltWithItsFieldsKeptWhole) {
  struct Case {
    const char* what;
    QByteArray built;
    QByteArray expected;
  };
  const Case cases[] = {
      {"machine id", CZvServer::MachineIdLine("LINE-7"), "MI|LINE-7\n"},
      {"machine id with separators", CZvServer::MachineIdLine("A|B\n"), "MI|A B \n"},
      {"request by index", CZvServer::RequestIndexLine(3, 7), "RRI|7|3\n"},
      {"request by key", CZvServer::RequestKeyLine(4, "K-12"), "RRK|K-12|4\n"},
      {"key holding separators", CZvServer::RequestKeyLine(5, "K|1\r\n2"), "RRK|K 1  2|5\n"},
      {"failed piece", CZvServer::ReportLine(false, "K-12", "Unread+Invalid Record"),
       "RPK|K-12|1|Unread+Invalid Record\n"},
      {"good piece", CZvServer::ReportLine(true, "K-13", ""), "RPK|K-13|0|\n"},
      {"report holding separators", CZvServer::ReportLine(false, "a|b", "x|y\nz"), "RPK|a b|1|x y z\n"},
      // The machine id as Settings.ini holds it in 1252 ("Ligne 5 – Süd"); one 1252
      // cannot hold whole.
      {"machine id in 1252", CZvServer::MachineIdLine(QString::fromUtf8("Ligne 5 \xE2\x80\x93 S\xC3\xBC" "d")),
       "MI|Ligne 5 \x96 S\xFC" "d\n"},
      {"machine id beyond 1252", CZvServer::MachineIdLine(QString::fromUtf8("\xC5\x81\xC3\xB3" "d\xC5\xBA")),
       "MI|*\xF3" "d*\n"},
      // A key is a read's 8-bit text made wide: its bytes go as they are.
      {"key of 8-bit text", CZvServer::RequestKeyLine(6, QString::fromLatin1("K\xE9\x80\x9C")), "RRK|K\xE9\x80\x9C|6\n"},
      // A report joins the program's words and tool names (1252) with reads (8-bit text).
      {"report of a tool named in 1252 and a read",
       CZvServer::ReportLine(false, QString::fromLatin1("\x80" "1"),
                             QString::fromUtf8("Misread:Lecteur \xE2\x80\x93 1+Failed Rule:Code=\"") +
                                 QString::fromLatin1("\x80\x9C\"")),
       "RPK|\x80" "1|1|Misread:Lecteur \x96 1+Failed Rule:Code=\"\x80\x9C\"\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.built, c.expected);
  }
}

TEST(RecordServerLines, RecordRepliesDecode) {
  zvtest::TraceRecorder trace;
  struct Case {
    const char* line;
    bool delivered;
    int tag;
    int index;
    QStringList fields;
  };
  const Case cases[] = {
      {"SRR|12|0|41|A|B", true, 12, 41, {"A", "B"}},
      {"SRR|12|3|41|A", true, 12, -1, {}},
      {"SRR|12|0|41", false, 0, 0, {}},
      {"SRR|12|0|41||B", true, 12, 41, {"", "B"}},
      {"SRR|12|0|41|", true, 12, 41, {""}},
      {"SRR| 12 |0|41|A|", true, 12, 41, {"A", ""}},
      {"SRR|x|0|y|A", true, 0, 0, {"A"}},
      {"SRR|7|abc|5|A", true, 7, 5, {"A"}},
      {"SRR", false, 0, 0, {}},
      // A record's bytes are its 8-bit text, made wide byte for byte.
      {"SRR|3|0|8|Z\xFCrich|\x80" "5|B\x9C" "uf", true, 3, 8,
       {QString::fromLatin1("Z\xFCrich"), QString::fromLatin1("\x80" "5"), QString::fromLatin1("B\x9C" "uf")}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    std::unique_ptr<DataRecord> r = CZvServer::DecodeRecordReply(CZvServer::SplitLine(c.line));
    ASSERT_EQ(r != nullptr, c.delivered);
    if (!r) continue;
    EXPECT_EQ(r->tag, c.tag);
    EXPECT_EQ(r->index, c.index);
    EXPECT_EQ(r->fields, c.fields);
  }
  EXPECT_TRUE(trace.Contains("ZVServer Record Request returned 3 (tag=12)"));
  EXPECT_TRUE(trace.Contains("CZvServer: DataRecord has 0 fields!"));
  EXPECT_TRUE(trace.Contains("CZvServer: DataRecord has -3 fields!"));
}

TEST(RecordServerReceive, RepliesAreTakenLineByLineHoweverTheBytesArrive) {
  const QByteArray two = "SRR|1|0|10|A|B\nSRR|2|0|11||C\n";
  struct Case {
    const char* what;
    std::vector<QByteArray> receives;
    QStringList expected;
  };
  std::vector<QByteArray> singles;
  for (char b : two) singles.push_back(QByteArray(1, b));
  const QStringList both = {"record 1 10 [A,B]", "record 2 11 [,C]"};
  const Case cases[] = {
      {"two lines in one receive", {two}, both},
      {"every byte on its own", singles, both},
      {"split inside a field and at the line end", {"SRR|1|0|1", "0|A|B", "\nSRR|2|0|11||C", "\n"}, both},
      {"line ends with CR LF", {"SRR|1|0|10|A|B\r\nSRR|2|0|11||C\r\n"}, both},
      {"id in lower case with blanks", {"  srr |5|0|6|x\n"}, {"record 5 6 [x]"}},
      {"other ids and empty lines are passed over", {"FI|3\n\nXYZ|1\nSRR|1|0|10|A|B\n"}, {"record 1 10 [A,B]"}},
      {"unfinished line waits", {"SRR|1|0|10|A"}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CZvServer server("127.0.16.93", 1, "M");  // nothing listens: only the receive path runs
    RecordingSink sink;
    server.SetRecordSource(&sink);
    for (const QByteArray& r : c.receives) server.OnTcpIpReceive(int(r.size()), r.constData());
    EXPECT_EQ(sink.calls, c.expected);
  }
}

TEST(RecordServerReceive, UnknownIdsAreTracedAndOverlongLinesDropped) {
  zvtest::TraceRecorder trace;
  CZvServer server("127.0.16.93", 1, "M");
  RecordingSink sink;
  server.SetRecordSource(&sink);
  const QByteArray unknown = "XYZ|1|2\n";
  server.OnTcpIpReceive(int(unknown.size()), unknown.constData());
  EXPECT_TRUE(trace.Contains("Zentrova Server: Unrecognized MsgId XYZ"));
  const QByteArray junk(CZvServer::kMaxLineLength + 10, 'j');
  server.OnTcpIpReceive(int(junk.size()), junk.constData());
  EXPECT_EQ(server.GetHeldByteCount(), 0);
  EXPECT_TRUE(trace.Contains("line longer than 65536 bytes dropped."));
  const QByteArray rest = "jjj|still the long line\nSRR|4|0|9|ok\n";
  server.OnTcpIpReceive(int(rest.size()), rest.constData());
  EXPECT_EQ(sink.calls, QStringList({"record 4 9 [ok]"}));
}

TEST(RecordServerRun, RequestsAreAnsweredThroughSplitAndJoinedRepliesAndARestart) {
  SimRecordServer sim("127.0.16.94", 5601);
  sim.SetRecords({{"K0", "Zero"}, {"K1", "", "One"}, {"K2", "Two"}});
  ASSERT_TRUE(sim.Listen());
  CZvServer server("127.0.16.94", 5601, "LINE|9");
  RecordingSink sink;
  server.SetRecordSource(&sink);
  ASSERT_TRUE(zvtest::WaitUntil([&] { return server.IsConnected() && sim.Lines().size() == 1; }));
  EXPECT_EQ(sim.Lines()[0], "MI|LINE 9");
  EXPECT_EQ(sink.calls, QStringList({"start"}));

  sim.SetSplitBytes(true);
  ASSERT_TRUE(server.RequestRecordIndex(1, 1));
  ASSERT_TRUE(server.RequestRecordKey(2, "K2"));
  ASSERT_TRUE(server.RequestRecordKey(3, "none"));
  ASSERT_TRUE(zvtest::WaitUntil([&] { return sink.calls.size() == 4; }));
  sim.SetSplitBytes(false);
  sim.SetJoinReplies(true);
  ASSERT_TRUE(server.RequestRecordIndex(4, 0));
  ASSERT_TRUE(server.RequestRecordIndex(5, 2));
  ASSERT_TRUE(zvtest::WaitUntil([&] { return sink.calls.size() == 6; }));
  EXPECT_EQ(sink.calls, QStringList({"start", "record 1 1 [K1,,One]", "record 2 2 [K2,Two]", "record 3 -1 []",
                                     "record 4 0 [K0,Zero]", "record 5 2 [K2,Two]"}));

  // The server restarts: the link comes back by itself and announces the machine again.
  sim.SetJoinReplies(false);
  sim.CloseClient();
  sim.StopListening();
  ASSERT_TRUE(zvtest::WaitUntil([&] { return !server.IsConnected(); }));
  EXPECT_FALSE(server.RequestRecordIndex(6, 0));  // nothing to send on: refused, not queued
  ASSERT_TRUE(sim.Listen());
  ASSERT_TRUE(zvtest::WaitUntil([&] { return server.IsConnected() && sim.ConnectionCount() == 2; }));
  ASSERT_TRUE(zvtest::WaitUntil([&] { return sim.Lines().size() == 7; }));
  EXPECT_EQ(sim.Lines().last(), "MI|LINE 9");
  ASSERT_TRUE(server.ReportPiece(true, "K|2", "ok"));
  ASSERT_TRUE(zvtest::WaitUntil([&] { return sim.Lines().size() == 8; }));
  EXPECT_EQ(sim.Lines().last(), "RPK|K 2|0|ok");
  EXPECT_EQ(sink.calls.count("start"), 2);
}

TEST(RecordServerRun, TheEngineReportsEveryLoggedPieceToTheServer) {
  SimRecordServer sim("127.0.16.95", 5602);
  ASSERT_TRUE(sim.Listen());
  zvtest::EngineRig rig;
  rig.WriteSettings("[Controller 1]\r\nInterface=tcpip\r\nTCP/IP Address=127.0.16.96\r\n[Log]\r\nMachine Id=M|7\r\n"
                    "[ZV Server]\r\nEnabled=1\r\nIP Address=127.0.16.95\r\nPort Number=5602\r\n[Debug]\r\nEnabled=0\r\n");
  rig.WriteIoSetup("");
  CZentrova& e = rig.Start();
  ASSERT_TRUE(zvtest::WaitUntil([&] { return sim.Lines().size() == 1; }));
  EXPECT_EQ(sim.Lines()[0], "MI|M 7");
  CPiece unread;
  e.LogPiece(&unread, 2);
  CPiece bad;
  bad.m_unableToPrint = true;
  e.LogPiece(&bad, 3);
  e.LogPiece(&bad, 3);  // logged once only
  ASSERT_TRUE(zvtest::WaitUntil([&] { return sim.Lines().size() == 3; }));
  EXPECT_EQ(sim.Lines()[1], "RPK||1|Unread+No tools available");  // a job without tools
  EXPECT_EQ(sim.Lines()[2], "RPK||1|Unread+Unable to print+No tools available");
  rig.Stop();
}
