#pragma once
// The large data file of the data-file benchmarks: a csv of generated address records
// (about 100 bytes each: a key, a name, a quoted street with a comma in it, a town, a
// postcode and a country), and what both benchmarks need around it.
#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>
#include <cstdio>

#include "core/MessageBoxService.h"

namespace recordscsv {

// Resident memory of the process now, in MiB.
inline long CurrentRssMiB() {
  QFile f(QStringLiteral("/proc/self/statm"));
  if (!f.open(QIODevice::ReadOnly)) return 0;
  const QList<QByteArray> parts = f.readAll().split(' ');
  return parts.size() > 1 ? long(parts[1].toLongLong() * 4096 / (1024 * 1024)) : 0;
}

// Writes `records` records to path, record i keyed key(i); false when the file could not
// be written whole.
inline bool Generate(const QString& path, long records, QByteArray (*key)(long)) {
  QFile f(path);
  if (!f.open(QIODevice::WriteOnly)) return false;
  QByteArray buf;
  buf.reserve(1 << 22);
  for (long i = 0; i < records; ++i) {
    buf += key(i);
    buf += ",Firstname Lastname ";
    buf += QByteArray::number(i);
    buf += ",\"1 Long Street, Flat ";
    buf += QByteArray::number(i % 97);
    buf += "\",Some Town,AB";
    buf += QByteArray::number(i % 89);
    buf += " 1CD,United Kingdom\r\n";
    if (buf.size() > (1 << 22) - 256) {
      if (f.write(buf) != buf.size()) return false;
      buf.clear();
    }
  }
  return f.write(buf) == buf.size() && f.flush();
}

// Message boxes answered Yes without waiting; their text goes to standard error.
class QuietBox : public IMessageBoxService {
 public:
  int Show(const QString& text, const QString&, unsigned) override {
    std::fprintf(stderr, "message: %s\n", qPrintable(text));
    return ZV_IDYES;
  }
};

}  // namespace recordscsv
