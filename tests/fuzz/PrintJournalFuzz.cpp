// The journal of records sent to the printers, as it is read at a job's start: any bytes are
// either refused, or read to exactly the open notes their whole lines leave, only a last
// line without its line end that a cut write leaves dropped, and after a boot line the
// zeros of the room written ahead taken for the end. No note is invented and none of the
// whole lines is lost: the notes expected are worked out here from the bytes on their own,
// and the reader must refuse exactly the bytes that break the journal's form:
//   - a line is "+", "-", ">" or "~" and one to ten digits of a record index no larger than
//     2147483647, or "@" and one to 64 letters, digits and hyphens (a boot's id); it may
//     end in a CR before its LF;
//   - a last line without its LF may be any such line or the first character of one;
//   - a NUL byte ends the lines when a boot line came before it, and only NUL bytes may
//     follow it (a line cut short just before it is dropped);
//   - a journal is no larger than CPrintJournal::kMaxBytes.
// What the lines leave open (the running boot here is "fuzzboot"): the lines before the
// first boot line count as an earlier version counted them (each record noted more often
// than closed is open, its hand-over not known); in a boot's lines "+" notes, ">" hands a
// note over, "-" closes a handed note (or else one not known, or else a noted one) and
// "~" closes a noted one; lines of another boot leave their noted notes not known once
// another boot's line follows, and so do the last lines when they are not the running
// boot's.
#include <QBuffer>
#include <map>
#include <unordered_map>

#include "FuzzSupport.h"
#include "tracking/PrintJournal.h"

namespace {
const char kTarget[] = "PrintJournal";
const QByteArray kBoot = "fuzzboot";

struct Notes {
  long long noted = 0, handed = 0, unsure = 0;
};

struct Line {
  char sign = 0;
  long long index = 0;
  QByteArray boot;
};

bool BootChar(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-'; }

// One line of a journal (its LF taken off); false for anything else.
bool JournalLine(QByteArray line, Line& out) {
  if (line.endsWith('\r')) line.chop(1);
  if (line.size() < 2) return false;
  out.sign = line[0];
  if (out.sign == '@') {
    if (line.size() > 65) return false;
    for (qsizetype i = 1; i < line.size(); ++i)
      if (!BootChar(line[i])) return false;
    out.boot = line.mid(1);
    return true;
  }
  if (line.size() > 11 || !QByteArray("+->~").contains(out.sign)) return false;
  out.index = 0;
  for (qsizetype i = 1; i < line.size(); ++i) {
    if (line[i] < '0' || line[i] > '9') return false;
    out.index = out.index * 10 + (line[i] - '0');
  }
  return out.index <= 2147483647LL;
}

bool CutLine(const QByteArray& rest) {
  Line l;
  return rest.isEmpty() || (rest.size() == 1 && QByteArray("+->~@").contains(rest[0])) || JournalLine(rest, l);
}

// The open notes the bytes leave and where the last whole line ends; false when the
// bytes are no journal.
bool Expected(const QByteArray& bytes, std::map<long long, Notes>& open, qsizetype& lastLineEnd) {
  if (bytes.size() > CPrintJournal::kMaxBytes) return false;
  const qsizetype zero = bytes.indexOf('\0');
  const qsizetype textEnd = zero < 0 ? bytes.size() : zero;
  for (qsizetype i = textEnd; i < bytes.size(); ++i)
    if (bytes[i] != '\0') return false;
  std::map<long long, long long> balance;
  std::map<long long, Notes> notes;
  bool booted = false;
  QByteArray section;
  const auto notKnown = [&] {
    for (auto& [index, n] : notes) {
      n.unsure += n.noted;
      n.noted = 0;
    }
  };
  const auto earlier = [&] {
    for (const auto& [index, count] : balance)
      if (count > 0) notes[index].unsure += count;
  };
  qsizetype start = 0;
  Line l;
  for (qsizetype end; (end = bytes.indexOf('\n', start)) >= 0 && end < textEnd; start = end + 1) {
    if (!JournalLine(bytes.mid(start, end - start), l)) return false;
    if (l.sign == '@') {
      if (!booted) earlier();
      else if (l.boot != section) notKnown();
      section = l.boot;
      booted = true;
      continue;
    }
    if (!booted) {
      balance[l.index] += l.sign == '+' ? 1 : l.sign == '>' ? 0 : -1;
      continue;
    }
    Notes& n = notes[l.index];
    if (l.sign == '+') {
      ++n.noted;
    } else if (l.sign == '>') {
      if (n.noted > 0) --n.noted, ++n.handed;
    } else if (l.sign == '-') {
      if (n.handed > 0) --n.handed;
      else if (n.unsure > 0) --n.unsure;
      else if (n.noted > 0) --n.noted;
    } else if (n.noted > 0) {
      --n.noted;
    }
  }
  if (!CutLine(bytes.mid(start, textEnd - start))) return false;
  if (zero >= 0 && !booted) return false;
  if (!booted) earlier();
  else if (section != kBoot) notKnown();
  for (const auto& [record, n] : notes)
    if (n.noted + n.handed + n.unsure > 0) open[record] = n;
  lastLineEnd = start;
  return true;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  zvfuzz::EnsureApp();
  if (size > size_t(CPrintJournal::kMaxBytes) + 1) return 0;
  QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
  std::map<long long, Notes> expected;
  qsizetype expectedEnd = 0;
  const bool journal = Expected(bytes, expected, expectedEnd);

  QBuffer device(&bytes);
  device.open(QIODevice::ReadOnly);
  std::unordered_map<int, CPrintJournal::CNotes> open;
  qint64 lastLineEnd = -1;
  qint64 read = -1;
  const QString why = CPrintJournal::ReadLines(device, kBoot, open, &lastLineEnd, &read);
  if (!why.isEmpty()) {
    if (journal) zvfuzz::Fail(kTarget, "a journal was refused");
    if (!open.empty()) zvfuzz::Fail(kTarget, "a refused journal left notes open");
    return 0;
  }
  if (!journal) zvfuzz::Fail(kTarget, "bytes that are no journal were read");
  if (read != qint64(size)) zvfuzz::Fail(kTarget, "the journal was not read to its end");
  if (lastLineEnd != qint64(expectedEnd)) zvfuzz::Fail(kTarget, "its last whole line is placed wrong");
  if (open.size() != expected.size()) zvfuzz::Fail(kTarget, "a note was invented or lost");
  for (const auto& [record, n] : expected) {
    const auto it = open.find(int(record));
    if (it == open.end() || it->second.noted != n.noted || it->second.handed != n.handed ||
        it->second.unsure != n.unsure)
      zvfuzz::Fail(kTarget, "a record's notes differ from its lines");
  }
  return 0;
}
