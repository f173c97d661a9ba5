#include "StringTable.h"

#include <QFile>
#include <mutex>

static void ZvInitStringResources() { Q_INIT_RESOURCE(strings); }

namespace ZvStrings {
namespace {
struct Table {
  QMap<int, QString> entries;
  QStringList errors;
};

const Table& TheTable() {
  static Table table;
  static std::once_flag once;
  std::call_once(once, [] {
    ZvInitStringResources();
    QFile f(QStringLiteral(":/zentrova/strings.txt"));
    if (!f.open(QIODevice::ReadOnly)) {
      table.errors << QStringLiteral("string table resource missing");
      return;
    }
    table.entries = ParseTable(f.readAll(), &table.errors);
  });
  return table;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool Unescape(const QByteArray& in, QString& out) {
  QByteArray bytes;
  for (qsizetype i = 0; i < in.size(); ++i) {
    const char c = in[i];
    if (c != '\\') {
      bytes += c;
      continue;
    }
    if (++i >= in.size()) return false;
    switch (in[i]) {
      case 'n': bytes += '\n'; break;
      case 'r': bytes += '\r'; break;
      case 't': bytes += '\t'; break;
      case '\\': bytes += '\\'; break;
      case 'x': {
        if (i + 2 >= in.size()) return false;
        const int h = HexValue(in[i + 1]);
        const int l = HexValue(in[i + 2]);
        if (h < 0 || l < 0) return false;
        bytes += static_cast<char>(h * 16 + l);
        i += 2;
        break;
      }
      default: return false;
    }
  }
  out = QString::fromUtf8(bytes);
  return true;
}
}  // namespace

QMap<int, QString> ParseTable(const QByteArray& text, QStringList* errors) {
  QMap<int, QString> entries;
  const QList<QByteArray> lines = text.split('\n');
  for (qsizetype n = 0; n < lines.size(); ++n) {
    QByteArray line = lines[n];
    if (line.endsWith('\r')) line.chop(1);
    if (line.isEmpty() || line.startsWith('#')) continue;
    const qsizetype tab = line.indexOf('\t');
    bool ok = false;
    const int id = tab > 0 ? line.left(tab).toInt(&ok) : 0;
    QString value;
    if (!ok || !Unescape(line.mid(tab + 1), value)) {
      if (errors) *errors << QStringLiteral("line %1: malformed entry").arg(n + 1);
      continue;
    }
    if (entries.contains(id)) {
      if (errors) *errors << QStringLiteral("line %1: id %2 repeated").arg(n + 1).arg(id);
      continue;
    }
    entries.insert(id, value);
  }
  return entries;
}

QStringList TableErrors() { return TheTable().errors; }

QList<int> Ids() { return TheTable().entries.keys(); }

bool Lookup(int id, QString& out) {
  const auto& entries = TheTable().entries;
  const auto it = entries.constFind(id);
  if (it == entries.constEnd()) {
    out.clear();
    return false;
  }
  out = *it;
  return true;
}
}  // namespace ZvStrings

bool LoadResString(QString& out, int id) { return ZvStrings::Lookup(id, out); }

int LoadResStringPart(QString& out, int id, int n) {
  QString entry;
  out.clear();
  if (!ZvStrings::Lookup(id, entry) || entry.isEmpty()) return 1;
  return GetPart(entry.mid(1), entry.at(0), n, out);
}

QString LoadResStringPart(int id, int n) {
  QString text;
  LoadResStringPart(text, id, n);
  return text;
}

void LoadResListEntry(QString& out, int id, int n) {
  CResourceListTokenizer tokenizer(id);
  out.clear();
  QString piece;
  for (int i = 0; i <= n; ++i) {
    if (tokenizer.Next(piece) != 0) return;
    out = piece;
  }
}

CResourceListTokenizer::CResourceListTokenizer(int id) { Load(id); }

bool CResourceListTokenizer::Load(int id) {
  if (!ZvStrings::Lookup(id, m_entry) || m_entry.isEmpty()) {
    m_finished = true;
    return false;
  }
  m_finished = false;
  m_inner = CSeparatorTokenizer(m_entry);
  return true;
}

int CResourceListTokenizer::Next(QString& out) {
  static const QString kNext = QStringLiteral("NEXT_ENTRY=");
  // A continuation chain that loops back on itself ends after this many entries.
  int hops = 0;
  while (!m_finished) {
    QString piece;
    if (m_inner.Next(piece) != 0) {
      m_finished = true;
      break;
    }
    if (!piece.startsWith(kNext)) {
      out = piece;
      return 0;
    }
    int next = 0;
    if (++hops > 1000 || !ParseInt(piece.mid(kNext.size()), next) || !Load(next)) m_finished = true;
  }
  return 1;
}

int CResStringPairReader::GetNextPair(QString& first, QString& second) {
  QString a, b;
  if (m_tokenizer.Next(a) != 0 || m_tokenizer.Next(b) != 0) return 1;
  first = a;
  second = b;
  return 0;
}
