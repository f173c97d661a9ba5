#include "TextUtil.h"

#include <QFile>
#include <QLocale>
#include <clocale>
#include <cstdlib>
#include <locale.h>
#include <climits>
#include <cmath>
#include <cstring>
#include <string>
#include <unistd.h>

#include "InputFile.h"

namespace {
bool IsCSpace(QChar c) {
  const char16_t u = c.unicode();
  return u == ' ' || u == '\t' || u == '\n' || u == '\v' || u == '\f' || u == '\r';
}
int DigitValue(QChar c) {
  const char16_t u = c.unicode();
  if (u >= '0' && u <= '9') return u - '0';
  if (u >= 'a' && u <= 'z') return u - 'a' + 10;
  if (u >= 'A' && u <= 'Z') return u - 'A' + 10;
  return 99;
}
}  // namespace

bool ParseWholeInteger(const QString& text, int base, long long& value, bool& overflow) {
  overflow = false;
  qsizetype i = 0;
  const qsizetype n = text.size();
  while (i < n && IsCSpace(text.at(i))) ++i;
  bool negative = false;
  if (i < n && (text.at(i) == QLatin1Char('+') || text.at(i) == QLatin1Char('-'))) {
    negative = text.at(i) == QLatin1Char('-');
    ++i;
  }
  if (base == 0) {
    if (i + 1 < n && text.at(i) == QLatin1Char('0') &&
        (text.at(i + 1) == QLatin1Char('x') || text.at(i + 1) == QLatin1Char('X')) &&
        i + 2 < n && DigitValue(text.at(i + 2)) < 16) {
      base = 16;
      i += 2;
    } else if (i < n && text.at(i) == QLatin1Char('0')) {
      base = 8;
    } else {
      base = 10;
    }
  } else if (base == 16 && i + 2 < n && text.at(i) == QLatin1Char('0') &&
             (text.at(i + 1) == QLatin1Char('x') || text.at(i + 1) == QLatin1Char('X')) &&
             DigitValue(text.at(i + 2)) < 16) {
    i += 2;
  }
  if (base < 2 || base > 36) return false;
  const qsizetype digitsStart = i;
  unsigned long long acc = 0;
  const unsigned long long limit = static_cast<unsigned long long>(LLONG_MAX) + (negative ? 1ULL : 0ULL);
  for (; i < n; ++i) {
    const int d = DigitValue(text.at(i));
    if (d >= base) break;
    if (!overflow) {
      if (acc > (limit - static_cast<unsigned long long>(d)) / static_cast<unsigned long long>(base))
        overflow = true;
      else
        acc = acc * static_cast<unsigned long long>(base) + static_cast<unsigned long long>(d);
    }
  }
  if (i == digitsStart || i != n) return false;
  if (overflow) {
    value = negative ? LLONG_MIN : LLONG_MAX;
  } else if (negative) {
    value = acc == static_cast<unsigned long long>(LLONG_MAX) + 1ULL ? LLONG_MIN : -static_cast<long long>(acc);
  } else {
    value = static_cast<long long>(acc);
  }
  return true;
}

namespace {
// Length of the decimal floating-point number at the start of s (after white space
// has been skipped), 0 when there is none.
qsizetype ScanDouble(const QString& s, qsizetype i) {
  const qsizetype n = s.size();
  const qsizetype start = i;
  if (i < n && (s.at(i) == QLatin1Char('+') || s.at(i) == QLatin1Char('-'))) ++i;
  qsizetype digits = 0;
  while (i < n && s.at(i).unicode() >= '0' && s.at(i).unicode() <= '9') ++i, ++digits;
  if (i < n && s.at(i) == QLatin1Char('.')) {
    ++i;
    while (i < n && s.at(i).unicode() >= '0' && s.at(i).unicode() <= '9') ++i, ++digits;
  }
  if (digits == 0) return 0;
  if (i < n && (s.at(i) == QLatin1Char('e') || s.at(i) == QLatin1Char('E'))) {
    qsizetype j = i + 1;
    if (j < n && (s.at(j) == QLatin1Char('+') || s.at(j) == QLatin1Char('-'))) ++j;
    qsizetype expDigits = 0;
    while (j < n && s.at(j).unicode() >= '0' && s.at(j).unicode() <= '9') ++j, ++expDigits;
    if (expDigits > 0) i = j;
  }
  return i - start;
}

// The number of the scanned text, false when it lies beyond a double's range (strtod
// gives an infinity for it). A number too small for a double's precision reads as the
// nearest double, a subnormal or zero, as strtod rounds it.
bool ConvertDouble(const QString& s, qsizetype start, qsizetype len, double& value) {
  // strtod in the C locale: the process locale (set from the environment) must not
  // change how configuration numbers read.
  static const locale_t cLocale = newlocale(LC_NUMERIC_MASK, "C", nullptr);
  const QByteArray bytes = s.mid(start, len).toLatin1();
  const double v = strtod_l(bytes.constData(), nullptr, cLocale);
  if (!std::isfinite(v)) return false;
  value = v;
  return true;
}
}  // namespace

bool ParseWholeDouble(const QString& text, double& value) {
  qsizetype i = 0;
  while (i < text.size() && IsCSpace(text.at(i))) ++i;
  const qsizetype len = ScanDouble(text, i);
  if (len == 0 || i + len != text.size()) return false;
  return ConvertDouble(text, i, len, value);
}

double ParseLeadingDouble(const QString& text) {
  qsizetype i = 0;
  while (i < text.size() && IsCSpace(text.at(i))) ++i;
  const qsizetype len = ScanDouble(text, i);
  double value = 0.0;
  if (len == 0 || !ConvertDouble(text, i, len, value)) return 0.0;
  return value;
}

qsizetype FindStringNoCase(const QString& needle, const QString& haystack) {
  return haystack.indexOf(needle, 0, Qt::CaseInsensitive);
}

void StrCopyN(char* buffer, const char* text, std::size_t n) {
  std::size_t i = 0;
  for (; i < n && text[i] != '\0'; ++i) buffer[i] = text[i];
  buffer[i] = '\0';
}

void WideCopyN(char16_t* buffer, const char16_t* text, std::size_t n) {
  std::size_t i = 0;
  for (; i < n && text[i] != 0; ++i) buffer[i] = text[i];
  buffer[i] = 0;
}

char* DupString(const char* text) {
  if (!text) return nullptr;
  const std::size_t n = std::strlen(text);
  char* copy = new char[n + 1];
  std::memcpy(copy, text, n + 1);
  return copy;
}

void FormatCharCodeList(const QVector<char16_t>& codes, QString& out) {
  out.clear();
  for (char16_t c : codes) out += QString::asprintf("x%04X", unsigned(c));
}

void ParseCharCodeList(const QString& text, QVector<char16_t>& codes) {
  codes.clear();
  const QStringList pieces = text.split(QLatin1Char('x'));
  for (qsizetype i = 1; i < pieces.size(); ++i) {
    long long v = 0;
    bool overflow = false;
    if (pieces[i].isEmpty() || !ParseWholeInteger(pieces[i], 16, v, overflow) || overflow || v < 0 ||
        v > 0xFFFF)
      continue;
    codes.push_back(static_cast<char16_t>(v));
  }
}

bool ParseInt(const QString& text, int& out) {
  if (text.isEmpty()) {
    out = 0;
    return true;
  }
  long long v = 0;
  bool overflow = false;
  if (!ParseWholeInteger(text, 10, v, overflow) || overflow || v < INT_MIN || v > INT_MAX) return false;
  out = static_cast<int>(v);
  return true;
}

bool ParseIntBase(const QString& text, int base, int& out) {
  if (text.isEmpty()) {
    out = 0;
    return true;
  }
  long long v = 0;
  bool overflow = false;
  if (!ParseWholeInteger(text, base, v, overflow)) return false;
  if (overflow || v >= INT_MAX || v <= INT_MIN) return false;
  out = static_cast<int>(v);
  return true;
}

bool ParseDouble(const QString& text, double& out) {
  if (text.isEmpty()) {
    out = 0;
    return true;
  }
  return ParseWholeDouble(text, out);
}

int StrToIntDefault(const QString& text, int defaultValue) {
  int v = 0;
  return ParseInt(text, v) ? v : defaultValue;
}

QString FormatIntGrouped(int value, const QString& grouping, const QString& separator,
                         const QString& negativeSign) {
  if (value == INT_MIN) return QString::number(value);
  QVector<int> sizes;
  for (const QString& p : grouping.split(QLatin1Char(';'), Qt::SkipEmptyParts)) sizes.push_back(p.toInt());
  const QString digits = QString::number(value < 0 ? -value : value);
  QString out;
  qsizetype pos = digits.size();
  int size = 100;  // until the grouping gives a size, one group holds every digit
  int index = 0;
  while (pos > 0) {
    if (index < sizes.size() && sizes[index] > 0) size = sizes[index];
    ++index;
    const qsizetype take = std::min<qsizetype>(size, pos);
    const QString group = digits.mid(pos - take, take);
    out = out.isEmpty() ? group : group + separator + out;
    pos -= take;
  }
  return value < 0 ? negativeSign + out : out;
}

void FormatInt(QString& out, int value, bool grouped) {
  if (!grouped) {
    out = QString::number(value);
    return;
  }
  const QLocale locale = QLocale::system();
  out = FormatIntGrouped(value, QStringLiteral("3;0"), locale.groupSeparator(), locale.negativeSign());
}

void FormatDouble(QString& out, double value, int precision) { out = QString::asprintf("%.*lf", precision, value); }

bool IsFileReadable(const QString& path) {
  // Asked without waiting: a FIFO or a device at the path is no readable file.
  const int fd = ZvInputFile::Open(path, ZvInputFile::kAnySize);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

int SplitFilePath(const QString& path, QString* folder, QString* name, QString* extension) {
  const qsizetype cut = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
  if (cut < 0) return 1;
  const QString rest = path.mid(cut + 1);
  const qsizetype dot = rest.lastIndexOf(QLatin1Char('.'));
  if (folder) *folder = path.left(cut);
  if (name) *name = dot < 0 ? rest : rest.left(dot);
  if (extension) *extension = dot < 0 ? QString() : rest.mid(dot + 1);
  return 0;
}

void SwapUtf16Bytes(std::size_t count, char16_t* units) {
  for (std::size_t i = 0; i < count; ++i)
    units[i] = static_cast<char16_t>(((units[i] & 0xFF) << 8) | ((units[i] >> 8) & 0xFF));
}

CTextBuffer::CTextBuffer() : m_capacity(64), m_data(new char[64]) { m_data[0] = '\0'; }

CTextBuffer::~CTextBuffer() { delete[] m_data; }

char* CTextBuffer::Reserve(std::size_t length) {
  if (m_capacity <= length) {
    char* grown = new char[length + 64];
    std::memcpy(grown, m_data, m_capacity);
    delete[] m_data;
    m_data = grown;
    m_capacity = length + 64;
  }
  return m_data;
}

bool IsFileText(const QString& text) { return AnsiHolds(text); }

QString FileTextRefusal(const QString& text) {
  const qsizetype at = AnsiFirstUnheld(text);
  if (at < 0) return QString();
  return QStringLiteral("holds \"%1\", which the file's 8-bit text cannot keep (code page 1252 has no room for "
                        "\"%2\", and would write it as \"?\")")
      .arg(text, text.mid(at, QChar::isHighSurrogate(text.at(at).unicode()) && at + 1 < text.size() ? 2 : 1));
}

QString FileTextOfBytes(QStringView wide) {
  QString text(wide.size(), Qt::Uninitialized);
  QChar* out = text.data();
  for (const QChar c : wide) *out++ = c.unicode() < 256 ? QChar(AnsiByteChar(uchar(c.unicode()))) : c;
  return text;
}

QString BytesOfFileText(const QString& text) {
  qsizetype i = 0;
  while (i < text.size() && text[i].unicode() < 256) ++i;
  if (i == text.size()) return text;
  QString bytes = text;
  QChar* p = bytes.data();
  for (; i < bytes.size(); ++i) {
    const char16_t c = p[i].unicode();
    if (c < 256) continue;
    const int b = AnsiCharByte(c);
    if (b >= 0) p[i] = QChar(char16_t(b));
  }
  return bytes;
}
