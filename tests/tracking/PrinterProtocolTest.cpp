// The printer messages byte for byte: every message the program builds against bytes
// written out by hand, every message a printer sends decoded from the simulated
// printer's own encoding, and malformed payloads refused instead of read past.
#include <gtest/gtest.h>

#include "peers/SimPrinter.h"
#include "tracking/PrinterProtocol.h"

using zvtest::SimPrinter;

namespace {
QByteArray Hex(const char* text) { return QByteArray::fromHex(QByteArray(text).replace(' ', "")); }
}  // namespace

TEST(PrinterProtocol, EveryMessageToThePrinterIsBuiltByteForByte) {
  struct Case {
    const char* what;
    QByteArray built;
    const char* hex;
  };
  QByteArray data, key, keyRequest, empty, longKey;
  ASSERT_TRUE(CPrinterProtocol::BuildRecordData(7, 12, {"AB", "", "c"}, data));
  ASSERT_TRUE(CPrinterProtocol::BuildKeyMessage(PrinterMsg::kRecordKey, 8, 13, "K1", key));
  ASSERT_TRUE(CPrinterProtocol::BuildKeyMessage(PrinterMsg::kRequestKey, 0x01020304, -1, "Z", keyRequest));
  const Case cases[] = {
      {"start", CPrinterProtocol::BuildHeaderOnly(PrinterMsg::kStartPrinting, 1), "00000010 00000000 01000000"},
      {"stop", CPrinterProtocol::BuildHeaderOnly(PrinterMsg::kStopPrinting, 2), "01000010 00000000 02000000"},
      {"file query", CPrinterProtocol::BuildHeaderOnly(PrinterMsg::kQueryFileInfo, 3), "08000010 00000000 03000000"},
      {"record data", data,
       "03000010 1a000000 07000000 0c000000 03000000 04000000 00000000 02000000 41004200 6300"},
      {"record key", key, "04000010 0c000000 08000000 0d000000 04000000 4b003100"},
      {"blank", CPrinterProtocol::BuildBlank(9, 14), "05000010 04000000 09000000 0e000000"},
      {"phantom blank", CPrinterProtocol::BuildBlank(0, -1), "05000010 04000000 00000000 ffffffff"},
      {"index request", CPrinterProtocol::BuildRequestIndex(10, 41, 15),
       "07000010 08000000 0a000000 29000000 0f000000"},
      {"key request", keyRequest, "09000010 0a000000 04030201 ffffffff 02000000 5a00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.built.toHex(' '), Hex(c.hex).toHex(' '));
  }
}

// A key or a record goes to the printer as the data file's bytes: 8-bit text made wide
// keeps each byte (a 1252 key's euro sign is the byte 0x80, whether it came from a reader
// or was typed in Edit Piece and kept in the file's page); a character beyond 255 is its
// byte in the page, "*" when the page cannot hold it (never "?").
TEST(PrinterProtocol, TextsGoAsTheDataFilesBytes) {
  struct Case {
    const char* name;
    int codePage;  // 0: no data file loaded
    QString text;
    const char* hex;
  };
  const Case cases[] = {
      {"1252 bytes made wide", 1252, QString::fromLatin1("L\x80" "2\xff"), "4c00 8000 3200 ff00"},
      {"1252 euro sign as a character", 1252, QStringLiteral("L\u20ac"), "4c00 8000"},
      {"1252 beyond the page", 1252, QStringLiteral("L\u0141\ufffd"), "4c00 2a00 2a00"},
      {"1250 its letter", 1250, QStringLiteral("\u0141"), "a300"},
      {"no data file", 0, QStringLiteral("\u00e9\u20ac"), "e900 2a00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const CRecordText page = c.codePage ? CRecordText(c.codePage) : CRecordText();
    EXPECT_EQ(CPrinterProtocol::EncodeText(c.text, page).toHex(' '), Hex(c.hex).toHex(' '));
  }
  // The messages take the loaded data file's page.
  CRecordText::SetLoaded(CRecordText(1252));
  QByteArray key, data;
  ASSERT_TRUE(CPrinterProtocol::BuildKeyMessage(PrinterMsg::kRecordKey, 1, 2, QStringLiteral("L\u20ac" "2"), key));
  ASSERT_TRUE(CPrinterProtocol::BuildRecordData(1, 2, {QString::fromLatin1("\x80")}, data));
  CRecordText::SetLoaded(CRecordText::WithoutDataFile());
  EXPECT_TRUE(key.endsWith(Hex("4c00 8000 3200"))) << key.toHex(' ').constData();
  EXPECT_TRUE(data.endsWith(Hex("02000000 8000"))) << data.toHex(' ').constData();
}

TEST(PrinterProtocol, TheSimulatedPrinterReadsWhatTheProgramBuilds) {
  QByteArray data;
  ASSERT_TRUE(CPrinterProtocol::BuildRecordData(0, 77, {"Mr A. Smith", "12 High St", QString::fromLatin1("\xe9t\xe9")}, data));
  SimPrinter::Message m;
  m.id = CPrinterProtocol::GetU32(data.constData());
  m.payload = data.mid(12);
  EXPECT_EQ(m.Tag(), 77);
  EXPECT_EQ(m.Texts(), QStringList({"Mr A. Smith", "12 High St", QString::fromLatin1("\xe9t\xe9")}));
}

TEST(PrinterProtocol, KeysAreCarriedWholeOrRefused) {
  QByteArray out;
  ASSERT_TRUE(CPrinterProtocol::BuildKeyMessage(PrinterMsg::kRecordKey, 0, 1, "0123456789", out));
  EXPECT_EQ(out.size(), 40);
  EXPECT_EQ(CPrinterProtocol::GetU32(out.constData() + 4), 28u);
  const QString longest(PrinterMsg::kMaxKeyChars, QLatin1Char('k'));
  ASSERT_TRUE(CPrinterProtocol::BuildKeyMessage(PrinterMsg::kRecordKey, 0, 1, longest, out));
  EXPECT_EQ(out.size(), 20 + 72);
  for (quint32 id : {PrinterMsg::kRecordKey, PrinterMsg::kRequestKey}) {
    EXPECT_FALSE(CPrinterProtocol::BuildKeyMessage(id, 0, 1, longest + "7", out));
    EXPECT_TRUE(out.isEmpty());
  }
}

TEST(PrinterProtocol, RecordDataIsRefusedWhenEmptyOrLongerThanAMessage) {
  QByteArray out;
  EXPECT_FALSE(CPrinterProtocol::BuildRecordData(0, 1, {}, out));
  // One field: 8 + 4 + 2n payload bytes; the largest payload is 65,524.
  const int fits = (int(PrinterMsg::kMaxPayload) - 12) / 2;
  ASSERT_TRUE(CPrinterProtocol::BuildRecordData(0, 1, {QString(fits, 'x')}, out));
  EXPECT_EQ(out.size(), PrinterMsg::kBufferSize);
  EXPECT_FALSE(CPrinterProtocol::BuildRecordData(0, 1, {QString(fits + 1, 'x')}, out));
  EXPECT_TRUE(out.isEmpty());
}

TEST(PrinterProtocol, EveryMessageFromThePrinterDecodes) {
  struct Case {
    const char* what;
    quint32 id;
    QByteArray payload;
    quint32 value;
    int recordIndex;
    int tag;
    bool noRecord;
    QStringList fields;
  };
  const QByteArray u5 = SimPrinter::U32Bytes(5);
  const Case cases[] = {
      {"status printing", PrinterMsg::kPrintStatus, SimPrinter::U32Bytes(7), 7, -1, 7, false, {}},
      {"status stopped", PrinterMsg::kPrintStatus, SimPrinter::U32Bytes(0), 0, -1, 0, false, {}},
      {"printed", PrinterMsg::kPrinted, u5, 5, -1, 5, false, {}},
      {"phantom printed", PrinterMsg::kPrinted, SimPrinter::U32Bytes(0xFFFFFFFF), 0xFFFFFFFF, -1, -1, false, {}},
      {"not printed", PrinterMsg::kNotPrinted, u5, 5, -1, 5, false, {}},
      {"file info", PrinterMsg::kFileInfo, SimPrinter::U32Bytes(1200), 1200, -1, 1200, false, {}},
      {"error", PrinterMsg::kError, SimPrinter::U32Bytes(3), 3, -1, 3, false, {}},
      {"start ack", PrinterMsg::kStartAck, {}, 0, -1, 0, false, {}},
      {"stop ack", PrinterMsg::kStopAck, {}, 0, -1, 0, false, {}},
      {"record reply", PrinterMsg::kRecordReply, SimPrinter::RecordReplyPayload(41, 12, {"A", "", "BC"}), 0, 41, 12,
       false, {"A", "", "BC"}},
      {"no record", PrinterMsg::kRecordReply, SimPrinter::RecordReplyPayload(-1, 12, {}), 0, -1, 12, true, {}},
      {"no record 0xFFFF", PrinterMsg::kRecordReply,
       SimPrinter::U32Bytes(9) + SimPrinter::U32Bytes(4) + SimPrinter::U32Bytes(0xFFFF), 0, -1, 4, true, {}},
      {"unknown id", 0x20000099, SimPrinter::U32Bytes(1), 0, -1, 0, false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const QByteArray bytes = SimPrinter::Encode(c.id, 3, c.payload);
    const CPrinterHeader h = CPrinterProtocol::ReadHeader(bytes.constData());
    EXPECT_EQ(h.id, c.id);
    EXPECT_EQ(h.length, quint32(c.payload.size()));
    EXPECT_EQ(h.sequence, 3u);
    CPrinterMessage m;
    ASSERT_TRUE(CPrinterProtocol::Decode(h, bytes.constData() + 12, m));
    EXPECT_EQ(m.value, c.value);
    EXPECT_EQ(m.tag, c.tag);
    EXPECT_EQ(m.recordIndex, c.recordIndex);
    EXPECT_EQ(m.noRecord, c.noRecord);
    EXPECT_EQ(m.fields, c.fields);
  }
}

TEST(PrinterProtocol, JobInformationPathsDecodeUntilALengthPassesThePayload) {
  const auto path = [](const QString& text) {
    return SimPrinter::U32Bytes(quint32(text.size() * 2)) + SimPrinter::Text16(text);
  };
  const QByteArray unused = SimPrinter::U32Bytes(1) + SimPrinter::U32Bytes(2);
  struct Case {
    const char* what;
    QByteArray payload;
    std::array<bool, 3> has;
    std::array<QString, 3> paths;
    bool tooLong;
  };
  const Case cases[] = {
      {"all three", unused + path("C:\\j.job") + path("t.tpl") + path("d.csv"), {true, true, true},
       {"C:\\j.job", "t.tpl", "d.csv"}, false},
      {"empty template", unused + path("j") + SimPrinter::U32Bytes(0) + path("d"), {true, false, true}, {"j", "", "d"},
       false},
      {"length past the end", unused + path("j") + SimPrinter::U32Bytes(400) + SimPrinter::Text16("t"),
       {true, false, false}, {"j", "", ""}, false},
      {"cut inside a length", unused + path("j") + QByteArray(2, '\0'), {true, false, false}, {"j", "", ""}, false},
      {"no paths", unused, {false, false, false}, {}, false},
      {"shorter than the unused values", QByteArray(3, '\0'), {false, false, false}, {}, false},
      {"above 8192 bytes", unused + path(QString(4100, 'x')), {false, false, false}, {}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CPrinterMessage m;
    CPrinterHeader h{PrinterMsg::kJobInfo, quint32(c.payload.size()), 0};
    ASSERT_TRUE(CPrinterProtocol::Decode(h, c.payload.constData(), m));
    EXPECT_EQ(m.hasPath, c.has);
    EXPECT_EQ(m.paths, c.paths);
    EXPECT_EQ(m.jobInfoTooLong, c.tooLong);
  }
}

TEST(PrinterProtocol, PayloadsShorterThanTheirCountsAreRefused) {
  struct Case {
    const char* what;
    quint32 id;
    QByteArray payload;
  };
  const QByteArray head = SimPrinter::U32Bytes(1) + SimPrinter::U32Bytes(2);
  const Case cases[] = {
      {"status without value", PrinterMsg::kPrintStatus, {}},
      {"printed cut", PrinterMsg::kPrinted, QByteArray(3, '\1')},
      {"not printed empty", PrinterMsg::kNotPrinted, {}},
      {"file info cut", PrinterMsg::kFileInfo, QByteArray(2, '\1')},
      {"error empty", PrinterMsg::kError, {}},
      {"record reply without count", PrinterMsg::kRecordReply, head},
      {"field lengths past the end", PrinterMsg::kRecordReply, head + SimPrinter::U32Bytes(3) + SimPrinter::U32Bytes(2)},
      {"huge field count", PrinterMsg::kRecordReply, head + SimPrinter::U32Bytes(0xFFFD)},
      {"field text past the end", PrinterMsg::kRecordReply,
       head + SimPrinter::U32Bytes(2) + SimPrinter::U32Bytes(2) + SimPrinter::U32Bytes(0xFFFFFFF0) + QByteArray(2, 'a')},
      {"second field one byte short", PrinterMsg::kRecordReply,
       head + SimPrinter::U32Bytes(2) + SimPrinter::U32Bytes(2) + SimPrinter::U32Bytes(4) + QByteArray(5, 'a')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CPrinterMessage m;
    QString error;
    CPrinterHeader h{c.id, quint32(c.payload.size()), 0};
    EXPECT_FALSE(CPrinterProtocol::Decode(h, c.payload.constData(), m, &error));
    EXPECT_FALSE(error.isEmpty());
  }
}
