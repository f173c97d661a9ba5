#include "PrinterProtocol.h"

#include <QtEndian>
#include <cstring>
#include <vector>

using namespace PrinterMsg;

void CPrinterProtocol::PutU32(QByteArray& out, quint32 value) {
  char bytes[4];
  qToLittleEndian(value, bytes);
  out.append(bytes, 4);
}

quint32 CPrinterProtocol::GetU32(const char* data) { return qFromLittleEndian<quint32>(data); }

QByteArray CPrinterProtocol::EncodeText(const QString& text, const CRecordText& page) {
  const QByteArray bytes = page.WideBytes(text);
  QByteArray out(bytes.size() * 2, '\0');
  for (qsizetype i = 0; i < bytes.size(); ++i) out[2 * i] = bytes[i];
  return out;
}

QString CPrinterProtocol::DecodeText(const char* data, int byteLength) {
  QByteArray latin(byteLength / 2, '\0');
  for (int i = 0; i < byteLength / 2; ++i) latin[i] = data[2 * i];
  return QString::fromLatin1(latin);
}

QByteArray CPrinterProtocol::Header(quint32 id, quint32 payloadLength, quint32 sequence) {
  QByteArray out;
  out.reserve(kHeaderSize + int(payloadLength));
  PutU32(out, id);
  PutU32(out, payloadLength);
  PutU32(out, sequence);
  return out;
}

CPrinterHeader CPrinterProtocol::ReadHeader(const char* data) {
  return {GetU32(data), GetU32(data + 4), GetU32(data + 8)};
}

void CPrinterProtocol::SetSequence(QByteArray& message, quint32 sequence) {
  if (message.size() >= kHeaderSize) qToLittleEndian<quint32>(sequence, message.data() + 8);
}

QByteArray CPrinterProtocol::BuildHeaderOnly(quint32 id, quint32 sequence) { return Header(id, 0, sequence); }

bool CPrinterProtocol::BuildRecordData(quint32 sequence, int tag, const QStringList& fields, QByteArray& out) {
  out.clear();
  if (fields.isEmpty()) return false;
  std::vector<QByteArray> texts;
  texts.reserve(size_t(fields.size()));
  qint64 payload = 8 + 4 * qint64(fields.size());
  const CRecordText page = CRecordText::Loaded();
  for (const QString& f : fields) {
    texts.push_back(EncodeText(f, page));
    payload += texts.back().size();
  }
  if (payload > qint64(kMaxPayload)) return false;
  out = Header(kRecordData, quint32(payload), sequence);
  PutU32(out, quint32(tag));
  PutU32(out, quint32(fields.size()));
  for (const QByteArray& t : texts) PutU32(out, quint32(t.size()));
  for (const QByteArray& t : texts) out.append(t);
  return true;
}

bool CPrinterProtocol::BuildKeyMessage(quint32 id, quint32 sequence, int tag, const QString& key, QByteArray& out) {
  out.clear();
  if (key.size() > kMaxKeyChars) return false;
  const QByteArray text = EncodeText(key);
  out = Header(id, quint32(8 + text.size()), sequence);
  PutU32(out, quint32(tag));
  PutU32(out, quint32(text.size()));
  out.append(text);
  return true;
}

QByteArray CPrinterProtocol::BuildBlank(quint32 sequence, int tag) {
  QByteArray out = Header(kBlank, 4, sequence);
  PutU32(out, quint32(tag));
  return out;
}

QByteArray CPrinterProtocol::BuildRequestIndex(quint32 sequence, int recordIndex, int tag) {
  QByteArray out = Header(kRequestIndex, 8, sequence);
  PutU32(out, quint32(recordIndex));
  PutU32(out, quint32(tag));
  return out;
}

bool CPrinterProtocol::IsKnownId(quint32 id) {
  switch (id) {
    case kPrintStatus:
    case kPrinted:
    case kNotPrinted:
    case kRecordReply:
    case kFileInfo:
    case kError:
    case kStartAck:
    case kStopAck:
    case kJobInfo: return true;
    default: return false;
  }
}

namespace {
bool Refuse(QString* error, const QString& why) {
  if (error) *error = why;
  return false;
}
}  // namespace

bool CPrinterProtocol::Decode(const CPrinterHeader& header, const char* payload, CPrinterMessage& out, QString* error) {
  out = CPrinterMessage();
  out.header = header;
  const quint64 length = header.length;
  switch (header.id) {
    case kPrintStatus:
    case kPrinted:
    case kNotPrinted:
    case kFileInfo:
    case kError:
      if (length < 4) return Refuse(error, QStringLiteral("payload of %1 bytes, 4 needed").arg(length));
      out.value = GetU32(payload);
      out.tag = int(out.value);
      return true;
    case kStartAck:
    case kStopAck: return true;
    case kRecordReply: {
      if (length < 12) return Refuse(error, QStringLiteral("payload of %1 bytes, 12 needed").arg(length));
      out.recordIndex = int(GetU32(payload));
      out.tag = int(GetU32(payload + 4));
      const quint32 count = GetU32(payload + 8);
      if (count >= kNoRecordFieldCount) {
        out.noRecord = true;
        out.recordIndex = -1;
        return true;
      }
      const quint64 listEnd = 12 + 4 * quint64(count);
      if (listEnd > length)
        return Refuse(error, QStringLiteral("%1 field lengths do not fit in %2 payload bytes").arg(count).arg(length));
      quint64 textAt = listEnd;
      for (quint32 i = 0; i < count; ++i) {
        const quint32 bytes = GetU32(payload + 12 + 4 * i);
        if (bytes > length - textAt)
          return Refuse(error, QStringLiteral("field %1 of %2 bytes passes the payload's end").arg(i + 1).arg(bytes));
        textAt += bytes;
      }
      out.fields.reserve(int(count));
      textAt = listEnd;
      for (quint32 i = 0; i < count; ++i) {
        const quint32 bytes = GetU32(payload + 12 + 4 * i);
        out.fields << DecodeText(payload + textAt, int(bytes));
        textAt += bytes;
      }
      return true;
    }
    case kJobInfo: {
      if (length > kMaxJobInfoPayload) {
        out.jobInfoTooLong = true;
        return true;
      }
      quint64 at = 8;  // two values the program does not use
      for (int k = 0; k < 3; ++k) {
        if (at + 4 > length) break;
        const quint32 bytes = GetU32(payload + at);
        at += 4;
        if (bytes > length - at) break;  // reading ends: the text is not all there
        if (bytes == 0) continue;        // this path stays as it was
        out.hasPath[size_t(k)] = true;
        out.paths[size_t(k)] = DecodeText(payload + at, int(bytes));
        at += bytes;
      }
      return true;
    }
    default: return true;
  }
}
