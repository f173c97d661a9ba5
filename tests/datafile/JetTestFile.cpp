#include "JetTestFile.h"

#include <cstdint>
#include <cstring>

namespace jettest {
namespace {

constexpr int kPage = 4096;

void Put16(QByteArray& b, int at, int v) {
  b[at] = char(v & 0xFF);
  b[at + 1] = char((v >> 8) & 0xFF);
}
void Put32(QByteArray& b, int at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = char((v >> (8 * i)) & 0xFF);
}
QByteArray Ucs2(const QString& s) {
  QByteArray out;
  for (QChar c : s) {
    out.append(char(c.unicode() & 0xFF));
    out.append(char(c.unicode() >> 8));
  }
  return out;
}

// RC4 keystream, the cipher of the header's key area.
QByteArray Rc4Stream(const uint8_t* key, int keyLength, int n) {
  uint8_t s[256];
  for (int i = 0; i < 256; ++i) s[i] = uint8_t(i);
  for (int i = 0, j = 0; i < 256; ++i) {
    j = (j + s[i] + key[i % keyLength]) & 0xFF;
    std::swap(s[i], s[j]);
  }
  QByteArray out(n, '\0');
  for (int k = 0, i = 0, j = 0; k < n; ++k) {
    i = (i + 1) & 0xFF;
    j = (j + s[i]) & 0xFF;
    std::swap(s[i], s[j]);
    out[k] = char(s[(s[i] + s[j]) & 0xFF]);
  }
  return out;
}

struct ColDef {
  QString name;
  int type;
  int size;
  bool fixed;
  int colNum;
  int varNum;
  int fixedOffset;
};

std::vector<ColDef> Layout(const std::vector<std::pair<QString, int>>& cols) {
  std::vector<ColDef> out;
  int fixedOffset = 0;
  int varNum = 0;
  for (size_t i = 0; i < cols.size(); ++i) {
    ColDef c;
    c.name = cols[i].first;
    c.type = cols[i].second;
    c.fixed = c.type == 0x03 || c.type == 0x04;
    c.size = c.type == 0x03 ? 2 : c.type == 0x04 ? 4 : c.type == 0x0A ? 510 : 0;
    c.colNum = int(i);
    c.varNum = c.fixed ? 0 : varNum++;
    c.fixedOffset = c.fixed ? fixedOffset : 0;
    if (c.fixed) fixedOffset += c.size;
    out.push_back(c);
  }
  return out;
}

// A table definition page: counts, usage-map pointers, column entries and names.
QByteArray TableDefinition(const std::vector<ColDef>& cols, int rowCount, uint32_t usageMap, uint32_t freeMap) {
  QByteArray p(kPage, '\0');
  p[0] = 0x02;
  p[1] = 0x01;
  Put32(p, 16, uint32_t(rowCount));
  p[40] = 0x4E;
  int varCount = 0;
  for (const ColDef& c : cols) varCount += c.fixed ? 0 : 1;
  Put16(p, 41, int(cols.size()));
  Put16(p, 43, varCount);
  Put16(p, 45, int(cols.size()));
  Put32(p, 47, 0);  // indexes
  Put32(p, 51, 0);  // real indexes
  Put32(p, 55, usageMap);
  Put32(p, 59, freeMap);
  int at = 63;
  for (const ColDef& c : cols) {
    p[at] = char(c.type);
    Put16(p, at + 5, c.colNum);
    Put16(p, at + 7, c.varNum);
    Put16(p, at + 9, c.colNum);
    p[at + 15] = char((c.fixed ? 0x01 : 0x00) | 0x02);
    Put16(p, at + 21, c.fixedOffset);
    Put16(p, at + 23, c.size);
    at += 25;
  }
  for (const ColDef& c : cols) {
    const QByteArray name = Ucs2(c.name);
    Put16(p, at, int(name.size()));
    p.replace(at + 2, name.size(), name);
    at += 2 + int(name.size());
  }
  Put32(p, 8, uint32_t(at - 8));
  return p;
}

// One row in the Jet 4 layout.
QByteArray Row(const std::vector<ColDef>& cols, const std::vector<Cell>& cells) {
  QByteArray fixed;
  QByteArray var;
  std::vector<int> varStarts;
  int fixedSize = 0;
  for (const ColDef& c : cols) fixedSize += c.fixed ? c.size : 0;
  const int dataStart = 2 + fixedSize;
  QByteArray nulls((int(cols.size()) + 7) / 8, '\0');
  for (size_t i = 0; i < cols.size(); ++i) {
    const ColDef& c = cols[i];
    const Cell cell = i < cells.size() ? cells[i] : Cell{QString(), true};
    if (!cell.isNull) nulls[c.colNum / 8] = char(nulls[c.colNum / 8] | (1 << (c.colNum % 8)));
    if (c.fixed) {
      QByteArray v(c.size, '\0');
      const long long n = cell.isNull ? 0 : cell.text.toLongLong();
      for (int k = 0; k < c.size; ++k) v[k] = char((n >> (8 * k)) & 0xFF);
      fixed += v;
    } else {
      varStarts.push_back(dataStart + int(var.size()));
      if (!cell.isNull) var += c.type == 0x0A ? Ucs2(cell.text) : cell.text.toLatin1();
    }
  }
  QByteArray row;
  row.resize(2);
  Put16(row, 0, int(cols.size()));
  row += fixed;
  row += var;
  varStarts.push_back(dataStart + int(var.size()));  // end of the variable data
  for (int i = int(varStarts.size()) - 1; i >= 0; --i) {
    QByteArray o(2, '\0');
    Put16(o, 0, varStarts[size_t(i)]);
    row += o;
  }
  QByteArray count(2, '\0');
  Put16(count, 0, int(varStarts.size()) - 1);
  row += count;
  row += nulls;
  return row;
}

// A data page of the table whose definition is on page owner; rows fill it from its end.
QByteArray DataPage(uint32_t owner, const std::vector<QByteArray>& rows) {
  QByteArray p(kPage, '\0');
  p[0] = 0x01;
  p[1] = 0x01;
  Put32(p, 4, owner);
  Put16(p, 12, int(rows.size()));
  int end = kPage;
  int used = 14 + 2 * int(rows.size());
  for (size_t i = 0; i < rows.size(); ++i) {
    const int start = end - int(rows[i].size());
    p.replace(start, rows[i].size(), rows[i]);
    Put16(p, 14 + 2 * int(i), start);
    end = start;
    used += int(rows[i].size());
  }
  Put16(p, 2, kPage - used);
  return p;
}

QByteArray UsageMap(uint32_t firstPage, int pages) {
  QByteArray m(5 + (pages + 7) / 8, '\0');
  Put32(m, 1, firstPage);
  for (int i = 0; i < pages; ++i) m[5 + i / 8] = char(m[5 + i / 8] | (1 << (i % 8)));
  return m;
}

}  // namespace

QByteArray MakeJetFile(const QString& table, const std::vector<Column>& columns,
                       const std::vector<std::vector<Cell>>& rows) {
  const uint32_t kMapPage = 3, kCatalogData = 4, kUserDef = 5, kUserData = 6;

  // Header page.
  QByteArray header(kPage, '\0');
  header[1] = 0x01;
  std::memcpy(header.data() + 4, "Standard Jet DB", 15);
  Put32(header, 0x14, 1);  // Jet 4
  const uint8_t key[4] = {0xC7, 0xDA, 0x39, 0x6B};
  header.replace(0x18, 128, Rc4Stream(key, 4, 128));  // zero key area, encrypted

  // The user table's rows, as many data pages as they need.
  std::vector<std::pair<QString, int>> userCols;
  for (const Column& c : columns) userCols.push_back({c.name, int(c.type)});
  const std::vector<ColDef> user = Layout(userCols);
  std::vector<QByteArray> dataPages;
  std::vector<QByteArray> pending;
  int room = kPage - 14;
  for (const auto& r : rows) {
    QByteArray row = Row(user, r);
    if (int(row.size()) + 2 > room) {
      dataPages.push_back(DataPage(kUserDef, pending));
      pending.clear();
      room = kPage - 14;
    }
    room -= int(row.size()) + 2;
    pending.push_back(row);
  }
  dataPages.push_back(DataPage(kUserDef, pending));

  // The catalog: MSysObjects names the user table by its definition page.
  const std::vector<ColDef> catalog = Layout({{QStringLiteral("Id"), 0x04},
                                              {QStringLiteral("ParentId"), 0x04},
                                              {QStringLiteral("Type"), 0x03},
                                              {QStringLiteral("Flags"), 0x04},
                                              {QStringLiteral("Name"), 0x0A},
                                              {QStringLiteral("LvProp"), 0x0B}});
  const QByteArray catalogRow =
      Row(catalog, {{QString::number(kUserDef)}, {QStringLiteral("0")}, {QStringLiteral("1")}, {QStringLiteral("0")},
                    {table}, {QString(), true}});

  // Usage maps (rows of page 3): 0 and 1 for MSysObjects, 2 and 3 for the user table.
  const QByteArray maps = DataPage(0, {UsageMap(kCatalogData, 1), UsageMap(kCatalogData, 1),
                                       UsageMap(kUserData, int(dataPages.size())),
                                       UsageMap(kUserData, int(dataPages.size()))});

  QByteArray file = header;
  file += QByteArray(kPage, '\0');
  file += TableDefinition(catalog, 1, (kMapPage << 8) | 0, (kMapPage << 8) | 1);
  file += maps;
  file += DataPage(2, {catalogRow});
  file += TableDefinition(user, int(rows.size()), (kMapPage << 8) | 2, (kMapPage << 8) | 3);
  for (const QByteArray& p : dataPages) file += p;
  return file;
}

}  // namespace jettest
