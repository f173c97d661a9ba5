#pragma once
// The inkjet printers' message format: a 12-byte header of three unsigned 32-bit
// little-endian numbers (message id, payload length, sequence count) followed by the
// payload. Payload numbers are unsigned 32-bit little-endian; texts travel as 16-bit
// characters, low byte first, with their lengths counted in bytes (two per character).
// This file builds every message the program sends and decodes every message a printer
// sends, checking each length against the bytes that arrived. No link and no state.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>

#include "datafile/RecordText.h"

namespace PrinterMsg {
// Program to printer.
constexpr quint32 kStartPrinting = 0x10000000;
constexpr quint32 kStopPrinting = 0x10000001;
constexpr quint32 kRecordData = 0x10000003;
constexpr quint32 kRecordKey = 0x10000004;
constexpr quint32 kBlank = 0x10000005;
constexpr quint32 kRequestIndex = 0x10000007;
constexpr quint32 kQueryFileInfo = 0x10000008;
constexpr quint32 kRequestKey = 0x10000009;
// Printer to program.
constexpr quint32 kPrintStatus = 0x20000000;
constexpr quint32 kPrinted = 0x20000001;
constexpr quint32 kNotPrinted = 0x20000002;
constexpr quint32 kRecordReply = 0x20000003;
constexpr quint32 kFileInfo = 0x20000004;
constexpr quint32 kError = 0x2000000C;
constexpr quint32 kStartAck = 0x20000011;
constexpr quint32 kStopAck = 0x20000012;
constexpr quint32 kJobInfo = 0x20000016;

constexpr int kHeaderSize = 12;
// The receive buffer holds one whole message at most this long.
constexpr int kBufferSize = 65536;
constexpr quint32 kMaxPayload = quint32(kBufferSize - kHeaderSize);  // 65,524
// Key and key-request messages carry at most this many key characters.
constexpr int kMaxKeyChars = 36;
// A record reply with a field count of at least this means "no such record".
constexpr quint32 kNoRecordFieldCount = 0xFFFE;
// Job information longer than this is ignored.
constexpr quint32 kMaxJobInfoPayload = 8192;
}  // namespace PrinterMsg

struct CPrinterHeader {
  quint32 id = 0;
  quint32 length = 0;  // payload bytes, the header not counted
  quint32 sequence = 0;
};

// One decoded message from a printer.
struct CPrinterMessage {
  CPrinterHeader header;
  // Print status (0 or 1), tag of printed / not printed, record count of the file
  // information, error code.
  quint32 value = 0;
  // Record reply.
  int recordIndex = -1;
  int tag = 0;
  bool noRecord = false;
  QStringList fields;
  // Job information: job, template and data-file paths; a path not sent (length 0 or
  // reading ended) is marked absent. tooLong: the payload passed 8192 bytes and was
  // not read.
  std::array<bool, 3> hasPath{};
  std::array<QString, 3> paths;
  bool jobInfoTooLong = false;
};

class CPrinterProtocol {
 public:
  // Little-endian numbers.
  static void PutU32(QByteArray& out, quint32 value);
  static quint32 GetU32(const char* data);

  // 8-bit text made wide (the engine's records, keys and reads) as 16-bit characters:
  // each byte, then 0, so the printer gets the data file's own bytes; a character beyond
  // 255 is its byte in the page (CRecordText::WideBytes), "*" when the page cannot hold
  // it. And back (the low byte of each 16-bit character; an odd last byte is ignored).
  static QByteArray EncodeText(const QString& text, const CRecordText& page = CRecordText::Loaded());
  static QString DecodeText(const char* data, int byteLength);

  static QByteArray Header(quint32 id, quint32 payloadLength, quint32 sequence);
  static CPrinterHeader ReadHeader(const char* data);
  // Puts a new sequence count in a built message's header (message holds one).
  static void SetSequence(QByteArray& message, quint32 sequence);

  // Start, stop and the file-information query: the header alone.
  static QByteArray BuildHeaderOnly(quint32 id, quint32 sequence);
  // Record data: tag, field count n, n byte lengths, the n texts. False (out empty)
  // when there are no fields or the payload would pass the largest message.
  static bool BuildRecordData(quint32 sequence, int tag, const QStringList& fields, QByteArray& out);
  // Record key or key request (id kRecordKey or kRequestKey): tag, key byte length,
  // key text. False (out empty) for a key longer than 36 characters: it is never cut.
  static bool BuildKeyMessage(quint32 id, quint32 sequence, int tag, const QString& key, QByteArray& out);
  static QByteArray BuildBlank(quint32 sequence, int tag);
  // Record request by index: record index, then tag.
  static QByteArray BuildRequestIndex(quint32 sequence, int recordIndex, int tag);

  // Decodes the payload of a message whose header is given; payload holds exactly
  // header.length bytes. False, with the reason in error, when the payload is shorter
  // than the message needs or its counts and lengths pass the bytes received. Ids not
  // in the table decode as true with nothing read.
  static bool Decode(const CPrinterHeader& header, const char* payload, CPrinterMessage& out, QString* error = nullptr);
  static bool IsKnownId(quint32 id);
};
