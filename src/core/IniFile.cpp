#include "IniFile.h"

#include <QSaveFile>
#include <climits>
#include <cmath>
#include <mutex>
#include <unistd.h>

#include "InputFile.h"
#include "SaveLeftovers.h"
#include "StringTable.h"
#include "TextUtil.h"

const QString kUsesStringTable = QStringLiteral("USES_STRING_TABLE:");

namespace {
std::mutex& SysColorMutex() {
  static std::mutex m;
  return m;
}
ZvSysColorProvider& SysColorProvider() {
  static ZvSysColorProvider p;
  return p;
}

// The classic default system colours, by system-colour index.
ZvColorRef DefaultSysColor(int index) {
  static const ZvColorRef colors[] = {
      ZvColorRgb(200, 200, 200), ZvColorRgb(0, 0, 0),       ZvColorRgb(153, 180, 209), ZvColorRgb(191, 205, 219),
      ZvColorRgb(240, 240, 240), ZvColorRgb(255, 255, 255), ZvColorRgb(100, 100, 100), ZvColorRgb(0, 0, 0),
      ZvColorRgb(0, 0, 0),       ZvColorRgb(0, 0, 0),       ZvColorRgb(180, 180, 180), ZvColorRgb(244, 247, 252),
      ZvColorRgb(171, 171, 171), ZvColorRgb(0, 120, 215),   ZvColorRgb(255, 255, 255), ZvColorRgb(240, 240, 240),
      ZvColorRgb(160, 160, 160), ZvColorRgb(109, 109, 109), ZvColorRgb(0, 0, 0),       ZvColorRgb(0, 0, 0),
      ZvColorRgb(255, 255, 255), ZvColorRgb(105, 105, 105), ZvColorRgb(227, 227, 227), ZvColorRgb(0, 0, 0),
      ZvColorRgb(255, 255, 225),
  };
  if (index < 0 || index >= int(sizeof(colors) / sizeof(colors[0]))) return 0;
  return colors[index];
}

struct SysColorName {
  const char* name;
  int index;
};
const SysColorName kSysColorNames[] = {
    {"3DDKSHADOW", 21},    {"3DFACE", 15},          {"3DHILIGHT", 20},       {"3DLIGHT", 22},
    {"3DSHADOW", 16},      {"ACTIVEBORDER", 10},    {"ACTIVECAPTION", 2},    {"APPWORKSPACE", 12},
    {"CAPTIONTEXT", 9},    {"GRAYTEXT", 17},        {"HIGHLIGHT", 13},       {"HIGHLIGHTTEXT", 14},
    {"INACTIVEBORDER", 11}, {"INACTIVECAPTION", 3}, {"INACTIVECAPTIONTEXT", 19}, {"INFOBK", 24},
    {"INFOTEXT", 23},      {"MENU", 4},             {"MENUTEXT", 7},         {"SCROLLBAR", 0},
    {"WINDOW", 5},         {"WINDOWFRAME", 6},      {"WINDOWTEXT", 8},       {"BACKGROUND", 1},
};
}  // namespace

void ZvSetSysColorProvider(ZvSysColorProvider provider) {
  std::lock_guard<std::mutex> lock(SysColorMutex());
  SysColorProvider() = std::move(provider);
}

ZvColorRef ZvGetSysColor(int index) {
  std::lock_guard<std::mutex> lock(SysColorMutex());
  return SysColorProvider() ? SysColorProvider()(index) : DefaultSysColor(index);
}

CIniFile::CIniFile(const QString& path) : m_path(path) {}

CIniFile::~CIniFile() = default;

void CIniFile::ParseLine(const QString& line, CIniSection*& current) {
  const qsizetype close = line.indexOf(QLatin1Char(']'));
  if (line.startsWith(QLatin1Char('[')) && close > 0) {
    auto section = std::make_unique<CIniSection>();
    section->m_name = line.mid(1, close - 1);
    section->m_trailer = line.mid(close + 1);
    current = section.get();
    m_items.push_back(std::move(section));
    return;
  }
  if (current) {
    auto entry = std::make_unique<CIniEntry>();
    const qsizetype eq = line.indexOf(QLatin1Char('='));
    if (eq >= 0) {
      entry->m_key = line.left(eq);
      entry->m_value = line.mid(eq + 1);
    } else {
      entry->m_bComment = true;
      entry->m_key = line;
    }
    current->m_entries.push_back(std::move(entry));
    return;
  }
  auto comment = std::make_unique<CIniSection>();
  comment->m_bComment = true;
  comment->m_name = line;
  m_items.push_back(std::move(comment));
}

QString ZvNotEightBitText(const QByteArray& bytes) {
  if (bytes.startsWith("\xFF\xFE")) return QStringLiteral("is UTF-16 text (begins with FF FE)");
  if (bytes.startsWith("\xFE\xFF")) return QStringLiteral("is UTF-16 text (begins with FE FF)");
  if (bytes.contains('\0'))
    return QStringLiteral("is not 8-bit text: it holds NUL bytes (UTF-16 text without a byte-order mark, or damaged)");
  return QString();
}

void CIniFile::SetError(const QString& why) {
  m_bError = true;
  m_errorText = why;
}

int CIniFile::Load() {
  ZvSaveLeftovers::Remove(m_path);
  // Only a regular file of a sensible size is read: a FIFO or a device at the path (a
  // link to /dev/zero, say) would hold start-up for ever.
  QString refusal;
  const int fd = ZvInputFile::Open(m_path, ZvInputFile::kMaxTextFileBytes, &refusal);
  if (fd < 0) {
    SetError(refusal);
    return 1;
  }
  // The whole file first, in a buffer of its size: refused text must add no item, and
  // the refusal needs every byte. A file that grew past the most it may hold while it
  // was read adds none either; where a read failed, the lines read whole are kept.
  QByteArray bytes;
  QString readError;
  const bool readWhole = ZvInputFile::ReadOpened(fd, ZvInputFile::kMaxTextFileBytes, bytes, &readError);
  ::close(fd);
  if (!readWhole && bytes.isEmpty()) {
    SetError(readError);
    return 1;
  }
  if (const QString why = ZvNotEightBitText(bytes); !why.isEmpty()) {
    SetError(why);
    return 1;
  }
  CIniSection* current = nullptr;
  // One pass: each search for a line end starts where the previous line ended, so a file
  // of one huge line costs no more than a file of many short ones.
  qsizetype start = 0;
  for (qsizetype lf = bytes.indexOf('\n'); lf >= 0; lf = bytes.indexOf('\n', start)) {
    qsizetype end = lf;
    if (end > start && bytes[end - 1] == '\r') --end;
    ParseLine(FromFileText(bytes.mid(start, end - start)), current);
    start = lf + 1;
  }
  if (!readWhole) {
    // The lines read whole are kept; the piece after the last line end may be cut short.
    SetError(readError);
    return 1;
  }
  if (start < bytes.size()) ParseLine(FromFileText(bytes.mid(start)), current);
  return 0;
}

int CIniFile::WriteLine(QSaveFile& file, const QString& text) {
  const QByteArray bytes = ToFileText(text) + "\r\n";
  if (file.write(bytes) != bytes.size()) {
    SetError(QStringLiteral("could not be written: ") + file.errorString());
    return 1;
  }
  return 0;
}

int CIniFile::Save() {
  // A line with a character code page 1252 cannot hold (a path with a Polish letter)
  // would be read back as another one: the file is not written, the refusal names the
  // line, and the previous file stays.
  for (const auto& item : m_items) {
    QString refusal = FileTextRefusal(item->m_bComment ? item->m_name
                                                       : QLatin1Char('[') + item->m_name + QLatin1Char(']') + item->m_trailer);
    for (const auto& entry : item->m_entries) {
      if (!refusal.isEmpty()) break;
      refusal = FileTextRefusal(entry->m_bComment ? entry->m_key : entry->m_key + QLatin1Char('=') + entry->m_value);
    }
    if (!refusal.isEmpty()) {
      SetError(refusal);
      return 1;
    }
  }
  ZvSaveLeftovers::Remove(m_path);
  QSaveFile file(m_path);
  // Unbuffered, so that a short write shows in the write's own result (a buffered
  // short write can go unnoticed until the file has replaced the old one).
  if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
    SetError(QStringLiteral("cannot be created: ") + file.errorString());
    return 1;
  }
  bool failed = false;
  for (const auto& item : m_items) {
    if (item->m_bComment) {
      failed |= WriteLine(file, item->m_name) != 0;
      continue;
    }
    failed |= WriteLine(file, QLatin1Char('[') + item->m_name + QLatin1Char(']') + item->m_trailer) != 0;
    for (const auto& entry : item->m_entries)
      failed |= WriteLine(file, entry->m_bComment ? entry->m_key : entry->m_key + QLatin1Char('=') + entry->m_value) != 0;
  }
  if (failed) {
    // Leave the previous file as it was.
    file.cancelWriting();
    file.commit();
    return 1;
  }
  if (!file.commit()) {
    SetError(QStringLiteral("could not be written: ") + file.errorString());
    return 1;
  }
  return 0;
}

CIniSection* CIniFile::FindSection(const QString& name) {
  if (m_pCachedSection && m_pCachedSection->m_name == name) {
    // The cached section is the first of its name only if no earlier one has it; the
    // cache is set from a first-in-order scan or a section appended at the end, so it is.
    return m_pCachedSection;
  }
  for (const auto& item : m_items) {
    if (!item->m_bComment && item->m_name == name) {
      m_pCachedSection = item.get();
      return m_pCachedSection;
    }
  }
  return nullptr;
}

CIniEntry* CIniFile::FindKey(const QString& key, CIniSection* section) {
  if (!section) return nullptr;
  for (const auto& entry : section->m_entries)
    if (!entry->m_bComment && entry->m_key == key) return entry.get();
  return nullptr;
}

int CIniFile::GetString(const QString& section, const QString& key, QString& dest) {
  const CIniEntry* entry = FindKey(key, FindSection(section));
  if (!entry) return ZV_INI_MISSING;
  if (entry->m_value.isEmpty()) return ZV_INI_EMPTY;
  dest = entry->m_value;
  return ZV_INI_OK;
}

int CIniFile::ConvertInt(const QString& text, int& value) {
  if (text.isEmpty()) return ZV_INI_EMPTY;
  long long v = 0;
  bool overflow = false;
  if (!ParseWholeInteger(text, 10, v, overflow)) return ZV_INI_INVALID;
  value = v > INT_MAX ? INT_MAX : v < INT_MIN ? INT_MIN : static_cast<int>(v);
  return ZV_INI_OK;
}

int CIniFile::GetInt(const QString& section, const QString& key, int& dest) {
  QString text;
  const int r = GetString(section, key, text);
  if (r != ZV_INI_OK) return r;
  int v = 0;
  if (ConvertInt(text, v) != ZV_INI_OK) return ZV_INI_INVALID;
  dest = v;
  return ZV_INI_OK;
}

int CIniFile::GetDouble(const QString& section, const QString& key, double& dest) {
  QString text;
  const int r = GetString(section, key, text);
  if (r != ZV_INI_OK) return r;
  double v = 0;
  if (!ParseWholeDouble(text, v)) return ZV_INI_INVALID;
  dest = v;
  return ZV_INI_OK;
}

int CIniFile::GetBool(const QString& section, const QString& key, bool& dest) {
  int v = 0;
  const int r = GetInt(section, key, v);
  if (r == ZV_INI_OK) dest = v != 0;
  return r;
}

int CIniFile::GetChar(const QString& section, const QString& key, char& dest) {
  int v = 0;
  const int r = GetInt(section, key, v);
  if (r == ZV_INI_OK) dest = static_cast<char>(v & 0xFF);
  return r;
}

int CIniFile::GetUnsigned(const QString& section, const QString& key, unsigned& dest) {
  int v = 0;
  const int r = GetInt(section, key, v);
  if (r == ZV_INI_OK) dest = static_cast<unsigned>(v);
  return r;
}

int CIniFile::GetIntPair(const QString& section, const QString& key, int& first, int& second) {
  QString text;
  const int r = GetString(section, key, text);
  if (r != ZV_INI_OK) return r;
  QString a, b;
  SplitAtChar(text, QLatin1Char(','), a, b);  // no comma: both sides empty
  int v = 0;
  if (a.isEmpty()) first = 0;
  else if (ConvertInt(a, v) == ZV_INI_OK) first = v;
  if (b.isEmpty()) second = 0;
  else if (ConvertInt(b, v) == ZV_INI_OK) second = v;
  return r;
}

int CIniFile::GetPoint(const QString& section, const QString& key, QPoint& dest) {
  int x = dest.x(), y = dest.y();
  const int r = GetIntPair(section, key, x, y);
  if (r == ZV_INI_OK) dest = QPoint(x, y);
  return r;
}

int CIniFile::GetColor(const QString& section, const QString& key, ZvColorRef& dest) {
  QString text;
  const int r = GetString(section, key, text);
  if (r != ZV_INI_OK) return r;
  static const QString kSystemColor = QStringLiteral("SystemColor:");
  if (text.startsWith(kSystemColor, Qt::CaseInsensitive)) {
    const QString name = text.mid(kSystemColor.size());
    for (const auto& c : kSysColorNames) {
      if (name.compare(QLatin1String(c.name), Qt::CaseInsensitive) == 0) {
        dest = ZvGetSysColor(c.index);
        break;
      }
    }
    return r;
  }
  CSeparatorTokenizer tokens(text, QLatin1Char(','));
  int rgb[3] = {0, 0, 0};
  for (int& channel : rgb) {
    QString piece;
    if (NextTrimmed(tokens, piece, true) != 0 || ConvertInt(piece, channel) != ZV_INI_OK) return r;
  }
  dest = ZvColorRgb(rgb[0], rgb[1], rgb[2]);
  return r;
}

int CIniFile::GetRangedInt(const QString& section, const QString& key, int maximum, int& dest) {
  QString text;
  const int r = GetString(section, key, text);
  if (r != ZV_INI_OK) return r;
  const qsizetype blank = text.indexOf(QLatin1Char(' '));
  const QString first = (blank < 0 ? text : text.left(blank)).trimmed();
  int v = 0;
  // A value that begins with a blank has an empty first piece, which reads as 0.
  if (!first.isEmpty() && ConvertInt(first, v) != ZV_INI_OK) return ZV_INI_INVALID;
  if (v < 0 || v > maximum) return ZV_INI_INVALID;
  dest = v;
  return ZV_INI_OK;
}

int CIniFile::GetEnum(const QString& section, const QString& key, int count, int& dest) {
  return GetRangedInt(section, key, count - 1, dest);
}

int CIniFile::SetString(const QString& section, const QString& key, const QString& value) {
  CIniSection* s = FindSection(section);
  if (!s) {
    auto created = std::make_unique<CIniSection>();
    created->m_name = section;
    s = created.get();
    m_items.push_back(std::move(created));
    m_pCachedSection = s;
  }
  if (CIniEntry* e = FindKey(key, s)) {
    e->m_value = value;
    return 0;
  }
  auto entry = std::make_unique<CIniEntry>();
  entry->m_key = key;
  entry->m_value = value;
  auto& entries = s->m_entries;
  if (!entries.empty() && entries.back()->m_bComment && entries.back()->m_key.trimmed().isEmpty())
    entries.insert(entries.end() - 1, std::move(entry));
  else
    entries.push_back(std::move(entry));
  return 0;
}

int CIniFile::SetInt(const QString& section, const QString& key, int value) {
  return SetString(section, key, QString::asprintf("%d", value));
}

int CIniFile::SetUnsigned(const QString& section, const QString& key, unsigned value) {
  return SetInt(section, key, static_cast<int>(value));
}

int CIniFile::SetDouble(const QString& section, const QString& key, double value) {
  // An infinity or NaN would be written as "inf" or "nan", which no getter reads back:
  // such a value is not written, and the key keeps what it held.
  if (!std::isfinite(value)) return ZV_INI_INVALID;
  return SetString(section, key, QString::asprintf("%lf", value));
}

int CIniFile::SetBool(const QString& section, const QString& key, bool value) {
  return SetString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

int CIniFile::SetPointValue(const QString& section, const QString& key, const QPoint& value) {
  return SetString(section, key, QString::asprintf("%d,%d", value.x(), value.y()));
}

int CIniFile::SetPoint(const QString& section, const QString& key, const QPoint& value) {
  return SetPointValue(section, key, value);
}

int CIniFile::DeleteKey(const QString& section, const QString& key) {
  CIniSection* s = FindSection(section);
  if (!s) return 0;
  for (auto it = s->m_entries.begin(); it != s->m_entries.end(); ++it) {
    if ((*it)->m_key == key) {
      s->m_entries.erase(it);
      break;
    }
  }
  return 0;
}

int CIniSectionIterator::Next(QString& name) {
  while (m_pos < m_items.size()) {
    const CIniSection* item = m_items[m_pos++].get();
    if (!item->m_bComment) {
      name = item->m_name;
      return 0;
    }
  }
  return 1;
}

CIniKeyTokens::CIniKeyTokens(CIniFile& file, const QString& section, const QString& key, QChar separator) {
  m_bMissing = file.GetString(section, key, m_value) != ZV_INI_OK;
  m_tokens = CSeparatorTokenizer(m_bMissing ? QString() : m_value, separator);
}

bool CIniKeyTokens::GetNextInt(int& dest) {
  if (m_bMissing) return false;
  QString piece;
  if (m_tokens.Next(piece) != 0) return false;
  int v = 0;
  if (!piece.isEmpty() && CIniFile::ConvertInt(piece, v) != ZV_INI_OK) return false;
  dest = v;
  return true;
}

int CIniKeyTokens::NextInt() {
  int v = 0;
  return GetNextInt(v) ? v : 0;
}

int GetIniIntInRange(CIniFile& file, const QString& section, const QString& key, int minimum, int maximum,
                     int& dest) {
  QString text;
  if (file.GetString(section, key, text) != ZV_INI_OK) return 1;
  text = text.trimmed();
  const qsizetype blank = text.indexOf(QLatin1Char(' '));
  int v = 0;
  if (CIniFile::ConvertInt(blank < 0 ? text : text.left(blank), v) != ZV_INI_OK) return 1;
  if (v < minimum || v > maximum) return 1;
  dest = v;
  return 0;
}

int GetIniIntUpTo(CIniFile& file, const QString& section, const QString& key, int maximum, int& dest) {
  return GetIniIntInRange(file, section, key, 0, maximum, dest);
}

int GetIniCharCode(CIniFile& file, const QString& section, const QString& key, char16_t& dest) {
  QString text;
  const int r = file.GetString(section, key, text);
  if (r != ZV_INI_OK) return r;
  long long v = 0;
  bool overflow = false;
  if (!ParseWholeInteger(text, 0, v, overflow) || overflow || v < 0 || v > 254) return ZV_INI_INVALID;
  dest = static_cast<char16_t>(v);
  return ZV_INI_OK;
}

int GetIniStringOrResource(CIniFile& file, const QString& section, const QString& key, QString& dest) {
  QString text;
  const int r = file.GetString(section, key, text);
  if (r != ZV_INI_OK) return r;
  if (text.startsWith(kUsesStringTable)) {
    int id = 0;
    ParseInt(text.mid(kUsesStringTable.size()), id);
    LoadResString(dest, id);
  } else {
    dest = text;
  }
  return r;
}
