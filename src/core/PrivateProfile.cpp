#include "PrivateProfile.h"

#include <QFile>
#include <QSaveFile>
#include <climits>
#include <mutex>

#include "DebugOutput.h"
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

bool ReadDocument(const QString& file, Document& doc) {
  QFile f(file);
  if (!f.open(QIODevice::ReadOnly)) return false;
  QByteArray bytes = f.readAll();
  // UTF-16 text (either byte order) is not read as 8-bit lines: its keys would not be
  // found, and a write would mix 8-bit lines into it.
  if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF")) return false;
  if (bytes.startsWith("\xEF\xBB\xBF")) {
    doc.signature = bytes.left(3);
    bytes.remove(0, 3);
  }
  const qsizetype firstLf = bytes.indexOf('\n');
  if (firstLf > 0 && bytes[firstLf - 1] != '\r') doc.lineEnd = "\n";
  doc.endsWithLineEnd = bytes.isEmpty() || bytes.endsWith('\n');
  QList<QByteArray> raw = bytes.split('\n');
  if (!raw.isEmpty() && raw.last().isEmpty()) raw.removeLast();
  for (QByteArray& r : raw) {
    if (r.endsWith('\r')) r.chop(1);
    doc.lines.push_back(Classify(FromFileText(r)));
  }
  return true;
}

bool Same(const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

// Index of the first header of the section, -1 when absent.
qsizetype FindSection(const Document& doc, const QString& section) {
  const QString wanted = TrimBlanks(section);
  for (qsizetype i = 0; i < doc.lines.size(); ++i)
    if (doc.lines[i].kind == Line::Section && Same(doc.lines[i].name, wanted)) return i;
  return -1;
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
  const QString wanted = TrimBlanks(key);
  const qsizetype end = SectionEnd(doc, header);
  for (qsizetype i = header + 1; i < end; ++i) {
    if (doc.lines[i].kind == Line::Key && Same(doc.lines[i].name, wanted)) {
      if (index) *index = i;
      return &doc.lines[i];
    }
  }
  return nullptr;
}

bool LookUp(const QString& section, const QString& key, const QString& file, QString& value) {
  Document doc;
  {
    std::lock_guard<std::mutex> lock(FileMutex());
    if (!ReadDocument(file, doc)) return false;
  }
  const Line* line = FindKey(doc, section, key);
  if (!line) return false;
  value = line->value;
  return true;
}
}  // namespace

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
  Document doc;
  {
    std::lock_guard<std::mutex> lock(FileMutex());
    if (!ReadDocument(file, doc)) return {};
  }
  QStringList lines;
  const qsizetype header = FindSection(doc, section);
  if (header < 0) return lines;
  const qsizetype end = SectionEnd(doc, header);
  for (qsizetype i = header + 1; i < end; ++i)
    if (doc.lines[i].kind == Line::Key) lines << TrimBlanks(doc.lines[i].text);
  return lines;
}

QStringList GetPrivateProfileSectionNames(const QString& file) {
  Document doc;
  {
    std::lock_guard<std::mutex> lock(FileMutex());
    if (!ReadDocument(file, doc)) return {};
  }
  QStringList names;
  for (const Line& l : doc.lines)
    if (l.kind == Line::Section) names << l.name;
  return names;
}

QStringList GetPrivateProfileKeys(const QString& section, const QString& file) {
  Document doc;
  {
    std::lock_guard<std::mutex> lock(FileMutex());
    if (!ReadDocument(file, doc)) return {};
  }
  QStringList keys;
  const qsizetype header = FindSection(doc, section);
  if (header < 0) return keys;
  const qsizetype end = SectionEnd(doc, header);
  for (qsizetype i = header + 1; i < end; ++i)
    if (doc.lines[i].kind == Line::Key) keys << doc.lines[i].name;
  return keys;
}

bool WritePrivateProfileString(const QString& section, const QString& key, const QString& value,
                               const QString& file) {
  std::lock_guard<std::mutex> lock(FileMutex());
  Document doc;
  if (!ReadDocument(file, doc) && QFile::exists(file)) {
    // There but unreadable (or UTF-16 text): left as it is.
    ZvDebug::Output(QStringLiteral("Profile file \"%1\" cannot be read as text; \"%2\" in [%3] not written.\n")
                        .arg(file, key, section));
    return false;
  }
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
  QByteArray bytes = doc.signature;
  for (qsizetype i = 0; i < doc.lines.size(); ++i) {
    bytes += ToFileText(doc.lines[i].text);
    if (i + 1 < doc.lines.size() || doc.endsWithLineEnd) bytes += doc.lineEnd;
  }
  QSaveFile out(file);
  // Unbuffered, so that a short write shows in the write's own result.
  if (!out.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) return false;
  if (out.write(bytes) != bytes.size()) {
    out.cancelWriting();
    out.commit();
    return false;
  }
  return out.commit();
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
