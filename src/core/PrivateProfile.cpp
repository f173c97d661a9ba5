#include "PrivateProfile.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSaveFile>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <ctime>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "DebugOutput.h"
#include "IniFile.h"
#include "InputFile.h"
#include "SaveLeftovers.h"
#include "TextUtil.h"
#include "Utilities.h"

namespace ZvProfile {
namespace {
// Reads and writes of profile files are serialised within the process.
std::mutex& FileMutex() {
  static std::mutex m;
  return m;
}

bool IsBlank(QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); }

QString TrimBlanks(const QString& s) {
  qsizetype b = 0, e = s.size();
  while (b < e && IsBlank(s.at(b))) ++b;
  while (e > b && IsBlank(s.at(e - 1))) --e;
  return s.mid(b, e - b);
}

// One line of a profile file as read, without its line end.
struct Line {
  enum Kind { Other, Section, Key } kind = Other;
  QString text;   // the line as stored
  QString name;   // section name or key name, trimmed
  QString value;  // trimmed value, matching quotes removed
};

struct Document {
  QList<Line> lines;
  QByteArray lineEnd = "\r\n";
  bool endsWithLineEnd = true;
  QByteArray signature;  // a UTF-8 signature in front of the first line, kept on write
  // Case-folded section name -> line of its first header; (first header, case-folded key)
  // -> line of the key's first entry in that section. Built by IndexDocument.
  QHash<QString, qsizetype> sectionIndex;
  QHash<std::pair<qsizetype, QString>, qsizetype> keyIndex;
};

Line Classify(const QString& text) {
  Line line;
  line.text = text;
  const QString t = TrimBlanks(text);
  if (t.isEmpty() || t.startsWith(QLatin1Char(';'))) return line;
  if (t.startsWith(QLatin1Char('['))) {
    const qsizetype close = t.indexOf(QLatin1Char(']'));
    if (close > 0) {
      line.kind = Line::Section;
      line.name = TrimBlanks(t.mid(1, close - 1));
      return line;
    }
  }
  line.kind = Line::Key;
  const qsizetype eq = t.indexOf(QLatin1Char('='));
  line.name = TrimBlanks(eq < 0 ? t : t.left(eq));
  QString value = eq < 0 ? QString() : TrimBlanks(t.mid(eq + 1));
  if (value.size() >= 2 && (value.at(0) == QLatin1Char('"') || value.at(0) == QLatin1Char('\'')) &&
      value.back() == value.at(0))
    value = value.mid(1, value.size() - 2);
  line.value = value;
  return line;
}

QString Folded(const QString& name) { return name.toCaseFolded(); }

void IndexDocument(Document& doc) {
  doc.sectionIndex.clear();
  doc.keyIndex.clear();
  qsizetype header = -1;  // the header of the section being read, -1 in a later duplicate
  for (qsizetype i = 0; i < doc.lines.size(); ++i) {
    const Line& line = doc.lines[i];
    if (line.kind == Line::Section) {
      const QString folded = Folded(line.name);
      header = doc.sectionIndex.contains(folded) ? -1 : i;
      if (header >= 0) doc.sectionIndex.insert(folded, i);
    } else if (line.kind == Line::Key && header >= 0) {
      const std::pair<qsizetype, QString> key(header, Folded(line.name));
      if (!doc.keyIndex.contains(key)) doc.keyIndex.insert(key, i);
    }
  }
}

std::atomic<quint64> g_parseCount{0};

// The text of a file split into classified lines and indexed; false when the bytes are
// not 8-bit text.
bool ParseDocument(QByteArray bytes, Document& doc) {
  if (!ZvNotEightBitText(bytes).isEmpty()) return false;
  ++g_parseCount;
  if (bytes.startsWith("\xEF\xBB\xBF")) {
    doc.signature = bytes.left(3);
    bytes.remove(0, 3);
  }
  const qsizetype firstLf = bytes.indexOf('\n');
  if (firstLf > 0 && bytes[firstLf - 1] != '\r') doc.lineEnd = "\n";
  doc.endsWithLineEnd = bytes.isEmpty() || bytes.endsWith('\n');
  qsizetype start = 0;
  while (start < bytes.size()) {
    qsizetype lf = bytes.indexOf('\n', start);
    const qsizetype next = lf < 0 ? bytes.size() : lf + 1;
    if (lf < 0) lf = bytes.size();
    qsizetype end = lf;
    if (end > start && bytes[end - 1] == '\r') --end;
    doc.lines.push_back(Classify(FromFileText(bytes.mid(start, end - start))));
    start = next;
  }
  IndexDocument(doc);
  return true;
}

// What identifies one state of a file on disk. Every change of the file's bytes gives it
// a new change time (ctime), which no program can set back.
struct FileStamp {
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  qint64 modifiedNs = 0;
  qint64 changedNs = 0;
  bool operator==(const FileStamp&) const = default;
};

FileStamp StampOf(const struct stat& st) {
  FileStamp s;
  s.device = st.st_dev;
  s.inode = st.st_ino;
  s.size = st.st_size;
  s.modifiedNs = qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  s.changedNs = qint64(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
  return s;
}

qint64 CoarseNowNs() {
  // The clock the kernel stamps files with.
  timespec ts{};
  clock_gettime(CLOCK_REALTIME_COARSE, &ts);
  return qint64(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

// How long after a change the file's stamp may still be shared by a further change: a
// few ticks of the kernel's file clock on file systems with fine time stamps, and two
// seconds and more where stamps are whole milliseconds or coarser (FAT, some network
// file systems).
qint64 StampGranularityNs(const FileStamp& s) {
  if (s.changedNs % 1000000 == 0) return qint64(3) * 1000000000;
  return qint64(50) * 1000000;
}

// A file's text as last read, parsed once: reads of the same text take their keys from
// here instead of parsing the file again.
struct CachedFile {
  QString path;
  FileStamp stamp;
  // The stamp alone proves the bytes unchanged: the last change lies well before the
  // read. Until then each read compares the bytes.
  bool settled = false;
  QByteArray bytes;
  std::shared_ptr<const Document> doc;  // null: the bytes are not 8-bit text
};

constexpr size_t kMaxCachedFiles = 8;

// Most recently used first. Guarded by FileMutex.
std::vector<CachedFile>& Cache() {
  static std::vector<CachedFile> cache;
  return cache;
}

void Forget(const QString& file) {
  auto& cache = Cache();
  cache.erase(std::remove_if(cache.begin(), cache.end(), [&](const CachedFile& c) { return c.path == file; }),
              cache.end());
}

void Remember(CachedFile entry) {
  Forget(entry.path);
  auto& cache = Cache();
  cache.insert(cache.begin(), std::move(entry));
  if (cache.size() > kMaxCachedFiles) cache.pop_back();
}

enum class ReadResult { Missing, Refused, Read };

// Why each path that cannot be read was refused, as last said. Guarded by FileMutex.
QHash<QString, QString>& Refusals() {
  static QHash<QString, QString> refusals;
  return refusals;
}

// Says why the file is not read, once for as long as the reason stays the same: every
// key read from it would otherwise say it again.
void ReportRefusal(const QString& file, const QString& why) {
  QString& said = Refusals()[file];
  if (said == why) return;
  said = why;
  ZvDebug::Output(QStringLiteral("Profile file \"%1\" %2; its keys read as their defaults.\n").arg(file, why));
}

void ForgetRefusal(const QString& file) { Refusals().remove(file); }


// The parsed text of the file as it is on disk now. Call with FileMutex held. The file
// is parsed again only when its bytes changed since the last read.
ReadResult Acquire(const QString& file, std::shared_ptr<const Document>& doc) {
  doc.reset();
  const QByteArray native = QFile::encodeName(file);
  auto& cache = Cache();
  auto found = std::find_if(cache.begin(), cache.end(), [&](const CachedFile& c) { return c.path == file; });
  // Taken before the stamps are: a change after this moment gets a later change time.
  const qint64 before = CoarseNowNs();
  struct stat st {};
  if (::stat(native.constData(), &st) != 0) {
    if (found != cache.end()) cache.erase(found);
    ForgetRefusal(file);
    return ReadResult::Missing;
  }
  // Something other than a regular file of a sensible size (a FIFO, a device such as
  // /dev/zero, a file of hundreds of megabytes) is refused before it is opened: reading
  // it would hold the program for ever. Said once per state of the path.
  bool exists = false;
  if (const QString refusal = ZvInputFile::Refusal(file, ZvInputFile::kMaxTextFileBytes, &exists);
      !refusal.isEmpty() || !exists) {
    if (found != cache.end()) cache.erase(found);
    if (!exists) return ReadResult::Missing;
    ReportRefusal(file, refusal);
    return ReadResult::Refused;
  }
  if (found != cache.end() && found->settled && found->stamp == StampOf(st)) {
    doc = found->doc;
    return doc ? ReadResult::Read : ReadResult::Refused;
  }

  QString refusal;
  const int fd = ZvInputFile::Open(file, ZvInputFile::kMaxTextFileBytes, &refusal);
  if (fd < 0) {
    ReportRefusal(file, refusal.isEmpty() ? QStringLiteral("cannot be opened") : refusal);
    return ReadResult::Refused;
  }
  struct stat opened {};
  if (::fstat(fd, &opened) != 0) {
    ::close(fd);
    return ReadResult::Missing;
  }
  // What the file holds, in a buffer of its size: a file that grows past the most such a
  // file may hold while it is read is refused, as is one that cannot be read.
  QByteArray bytes;
  const bool read = ZvInputFile::ReadOpened(fd, ZvInputFile::kMaxTextFileBytes, bytes, &refusal);
  struct stat after {};
  const bool steady = read && ::fstat(fd, &after) == 0 && StampOf(after) == StampOf(opened);
  ::close(fd);
  if (!read) {
    ReportRefusal(file, refusal);
    return ReadResult::Refused;
  }

  CachedFile entry;
  entry.path = file;
  entry.stamp = StampOf(opened);
  entry.settled = steady && entry.stamp.changedNs + StampGranularityNs(entry.stamp) < before;
  if (found != cache.end() && found->bytes == bytes) {
    entry.doc = found->doc;
  } else {
    auto parsed = std::make_shared<Document>();
    if (ParseDocument(bytes, *parsed)) entry.doc = std::move(parsed);
  }
  if (entry.doc)
    ForgetRefusal(file);
  else
    ReportRefusal(file, ZvNotEightBitText(bytes));
  entry.bytes = std::move(bytes);
  doc = entry.doc;
  if (steady)
    Remember(std::move(entry));
  else
    Forget(file);
  return doc ? ReadResult::Read : ReadResult::Refused;
}

}  // namespace

QString ReadRefusal(const QString& file) {
  std::lock_guard<std::mutex> lock(FileMutex());
  std::shared_ptr<const Document> doc;
  if (Acquire(file, doc) != ReadResult::Refused) return QString();
  return Refusals().value(file);
}

namespace {
// The parsed text of the file, null when it is missing or not 8-bit text.
std::shared_ptr<const Document> ReadDocument(const QString& file) {
  std::lock_guard<std::mutex> lock(FileMutex());
  std::shared_ptr<const Document> doc;
  Acquire(file, doc);
  return doc;
}

// Index of the first header of the section, -1 when absent.
qsizetype FindSection(const Document& doc, const QString& section) {
  return doc.sectionIndex.value(Folded(TrimBlanks(section)), -1);
}

// One past the last line of the section that starts at header.
qsizetype SectionEnd(const Document& doc, qsizetype header) {
  qsizetype i = header + 1;
  while (i < doc.lines.size() && doc.lines[i].kind != Line::Section) ++i;
  return i;
}

const Line* FindKey(const Document& doc, const QString& section, const QString& key, qsizetype* index = nullptr) {
  const qsizetype header = FindSection(doc, section);
  if (header < 0) return nullptr;
  const auto it = doc.keyIndex.constFind(std::pair<qsizetype, QString>(header, Folded(TrimBlanks(key))));
  if (it == doc.keyIndex.constEnd()) return nullptr;
  if (index) *index = it.value();
  return &doc.lines[it.value()];
}

bool LookUp(const QString& section, const QString& key, const QString& file, QString& value) {
  const std::shared_ptr<const Document> doc = ReadDocument(file);
  if (!doc) return false;
  const Line* line = FindKey(*doc, section, key);
  if (!line) return false;
  value = line->value;
  return true;
}
}  // namespace

quint64 ParseCount() { return g_parseCount.load(); }

QString GetPrivateProfileString(const QString& section, const QString& key, const QString& def,
                                const QString& file) {
  QString value;
  return LookUp(section, key, file, value) ? value : def;
}

int GetPrivateProfileInt(const QString& section, const QString& key, int def, const QString& file) {
  QString value;
  if (!LookUp(section, key, file, value) || value.isEmpty()) return def;
  qsizetype i = 0;
  bool negative = false;
  if (i < value.size() && (value.at(i) == QLatin1Char('-') || value.at(i) == QLatin1Char('+')))
    negative = value.at(i++) == QLatin1Char('-');
  long long n = 0;
  for (; i < value.size() && value.at(i).unicode() >= '0' && value.at(i).unicode() <= '9'; ++i) {
    n = n * 10 + (value.at(i).unicode() - '0');
    if (n > static_cast<long long>(INT_MAX) + 1) n = static_cast<long long>(INT_MAX) + 1;
  }
  if (negative) n = -n;
  if (n > INT_MAX) n = INT_MAX;
  return static_cast<int>(n);
}

QStringList GetPrivateProfileSection(const QString& section, const QString& file) {
  const std::shared_ptr<const Document> read = ReadDocument(file);
  if (!read) return {};
  const Document& doc = *read;
  QStringList lines;
  const qsizetype header = FindSection(doc, section);
  if (header < 0) return lines;
  const qsizetype end = SectionEnd(doc, header);
  for (qsizetype i = header + 1; i < end; ++i)
    if (doc.lines[i].kind == Line::Key) lines << TrimBlanks(doc.lines[i].text);
  return lines;
}

QStringList GetPrivateProfileSectionNames(const QString& file) {
  const std::shared_ptr<const Document> read = ReadDocument(file);
  if (!read) return {};
  const Document& doc = *read;
  QStringList names;
  for (const Line& l : doc.lines)
    if (l.kind == Line::Section) names << l.name;
  return names;
}

QStringList GetPrivateProfileKeys(const QString& section, const QString& file) {
  const std::shared_ptr<const Document> read = ReadDocument(file);
  if (!read) return {};
  const Document& doc = *read;
  QStringList keys;
  const qsizetype header = FindSection(doc, section);
  if (header < 0) return keys;
  const qsizetype end = SectionEnd(doc, header);
  for (qsizetype i = header + 1; i < end; ++i)
    if (doc.lines[i].kind == Line::Key) keys << doc.lines[i].name;
  return keys;
}

namespace {
// Sets key=value in the section of the document (the key's line replaced in place, a new
// key after the section's last line that is not blank, a new section at the end).
void SetKey(Document& doc, const QString& section, const QString& key, const QString& value) {
  qsizetype index = -1;
  if (const Line* line = FindKey(doc, section, key, &index)) {
    doc.lines[index] = Classify(line->name + QLatin1Char('=') + value);
  } else if (const qsizetype header = FindSection(doc, section); header >= 0) {
    // After the section's last line that is not blank, so the blank line that
    // separates it from the next section stays last.
    qsizetype at = SectionEnd(doc, header);
    while (at > header + 1 && TrimBlanks(doc.lines[at - 1].text).isEmpty()) --at;
    doc.lines.insert(at, Classify(TrimBlanks(key) + QLatin1Char('=') + value));
  } else {
    if (!doc.lines.isEmpty() && !TrimBlanks(doc.lines.last().text).isEmpty()) doc.lines.push_back(Classify(QString()));
    doc.lines.push_back(Classify(QLatin1Char('[') + TrimBlanks(section) + QLatin1Char(']')));
    doc.lines.push_back(Classify(TrimBlanks(key) + QLatin1Char('=') + value));
    doc.endsWithLineEnd = true;
  }
  IndexDocument(doc);
}

// Applies every entry to the file's text and replaces the file in one piece. Called with
// the file mutex held.
bool WriteEntries(const QList<KeyValue>& entries, const QString& file) {
  std::shared_ptr<const Document> read;
  const ReadResult result = Acquire(file, read);
  const QString what = entries.size() == 1
                           ? QStringLiteral("\"%1\" in [%2]").arg(entries.first().key, entries.first().section)
                           : QStringLiteral("%1 keys").arg(entries.size());
  if (result == ReadResult::Refused || (result == ReadResult::Missing && QFileInfo::exists(file))) {
    // There but unreadable (or not 8-bit text): left as it is.
    ZvDebug::Output(QStringLiteral("Profile file \"%1\" cannot be read as text; %2 not written.\n").arg(file, what));
    return false;
  }
  auto doc = std::make_shared<Document>(read ? *read : Document());
  for (const KeyValue& entry : entries) SetKey(*doc, entry.section, entry.key, entry.value);
  QByteArray bytes = doc->signature;
  for (qsizetype i = 0; i < doc->lines.size(); ++i) {
    bytes += ToFileText(doc->lines[i].text);
    if (i + 1 < doc->lines.size() || doc->endsWithLineEnd) bytes += doc->lineEnd;
  }
  for (const KeyValue& entry : entries) {
    if (const QString refusal = FileTextRefusal(entry.value); !refusal.isEmpty()) {
      ZvDebug::Output(QStringLiteral("Profile file \"%1\": [%2] %3 %4; not written.\n")
                          .arg(file, entry.section, entry.key, refusal));
      return false;
    }
  }
  if (!ZvNotEightBitText(bytes).isEmpty()) {
    // A NUL in a key or a value would make the file unreadable from now on.
    ZvDebug::Output(QStringLiteral("Profile file \"%1\": %2 %3 a NUL character; not written.\n")
                        .arg(file, what, entries.size() == 1 ? QStringLiteral("holds") : QStringLiteral("hold")));
    return false;
  }
  ZvSaveLeftovers::Remove(file);
  QSaveFile out(file);
  // Unbuffered, so that a short write shows in the write's own result.
  bool ok = out.open(QIODevice::WriteOnly | QIODevice::Unbuffered);
  if (ok && out.write(bytes) != bytes.size()) {
    out.cancelWriting();
    out.commit();
    ok = false;
  }
  if (ok) ok = out.commit();
  Forget(file);
  if (!ok) return false;
  // The text just written is the file's text: the next read compares the bytes (the
  // file is too new for its stamp alone) instead of parsing them again.
  struct stat st {};
  if (::stat(QFile::encodeName(file).constData(), &st) == 0) {
    CachedFile entry;
    entry.path = file;
    entry.stamp = StampOf(st);
    entry.bytes = std::move(bytes);
    entry.doc = std::move(doc);
    Remember(std::move(entry));
  }
  return true;
}
}  // namespace

bool WritePrivateProfileString(const QString& section, const QString& key, const QString& value,
                               const QString& file) {
  std::lock_guard<std::mutex> lock(FileMutex());
  return WriteEntries({KeyValue{section, key, value}}, file);
}

bool WritePrivateProfileStrings(const QList<KeyValue>& entries, const QString& file) {
  if (entries.isEmpty()) return true;
  std::lock_guard<std::mutex> lock(FileMutex());
  return WriteEntries(entries, file);
}
}  // namespace ZvProfile

CPrivateProfile::CPrivateProfile(const QString& fileName, bool inProgramFolder)
    : m_fileName(inProgramFolder ? ProgramFolder() + fileName : fileName) {}

bool CPrivateProfile::SectionExists() const {
  return !ZvProfile::GetPrivateProfileSection(m_section, m_fileName).isEmpty();
}

int CPrivateProfile::GetInt(const QString& key, int def) const {
  return ZvProfile::GetPrivateProfileInt(m_section, key, def, m_fileName);
}

double CPrivateProfile::GetDouble(const QString& key, double def) const {
  const QString text = ZvProfile::GetPrivateProfileString(m_section, key, QString(), m_fileName).left(127);
  const double v = ParseLeadingDouble(text);
  return v == 0.0 ? def : v;
}

QString CPrivateProfile::GetString(const QString& key, const QString& def) const {
  QString text = ZvProfile::GetPrivateProfileString(m_section, key, QString(), m_fileName);
  if (text.isEmpty()) return def;
  const qsizetype semicolon = text.indexOf(QLatin1Char(';'));
  if (semicolon >= 0) text.truncate(semicolon);
  return text.trimmed();
}

bool CPrivateProfile::GetBool(const QString& key, bool def) const {
  return ZvProfile::GetPrivateProfileInt(m_section, key, def ? 1 : 0, m_fileName) != 0;
}

bool CPrivateProfile::WriteInt(const QString& key, int value) const {
  return ZvProfile::WritePrivateProfileString(m_section, key, QString::number(value), m_fileName);
}

bool CPrivateProfile::WriteString(const QString& key, const QString& value) const {
  return ZvProfile::WritePrivateProfileString(m_section, key, value, m_fileName);
}

bool CPrivateProfile::WriteBool(const QString& key, bool value) const {
  return ZvProfile::WritePrivateProfileString(m_section, key, value ? QStringLiteral("1") : QStringLiteral("0"),
                                              m_fileName);
}
