// Opening a job's run log again (append mode, as every job start does), for logs of
// several shapes and sizes: the median time of an open and the bytes it read (the
// kernel's count of the process's reads, /proc/self/io "rchar"). The logs are written
// first, so they are in the page cache: the figures are of warm opens.
//
//   log_open_bench [opens per shape]     (default 15)
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "tracking/Log.h"

namespace {
// The bytes the process has read so far; -1 where the system keeps no count.
long long BytesRead() {
  std::FILE* f = std::fopen("/proc/self/io", "r");
  if (!f) return -1;
  long long rchar = -1;
  char line[128];
  while (std::fgets(line, sizeof line, f))
    if (std::sscanf(line, "rchar: %lld", &rchar) == 1) break;
  std::fclose(f);
  return rchar;
}

const QByteArray kHeader =
    "Zentrova Run Log\r\n\r\nZV Version:  1.0.0.1\r\nFile Path:   /var/lib/zentrova/logs/bench.log\r\n"
    "Create Date: 03/04/26\r\nCreate Time: 05:06:07\r\n\r\nJob Name:    bench\r\nMachine Id:  Ligne 5\r\n"
    "Operator:    Ann\r\n\r\n";
const QByteArray kColumnLine =
    "Date\tTime\tHealth\tPiece\tSlot\tStatus\tReport\tRemove-Method\tName\tStreet\tCity\tZip\t"
    "Machine-Id\tOperator\tJob-Name\r\n";

// Piece lines (all of one length, about 110 bytes), as many as fit in bytes.
void WritePieces(QFile& file, qint64 bytes) {
  QByteArray block;
  qsizetype lineBytes = 0;
  for (int i = 0; i < 8192; ++i) {
    const QByteArray line = "03/04/26\t05:06:07\tHealth=100\tK" + QByteArray::number(100000 + i) +
                            "\tSlot=5\tPIECE OK\t\t\tA. Martin\t12 rue des Lilas\tLyon\t69003\tLigne 5\tAnn\tbench\r\n";
    lineBytes = line.size();
    block += line;
  }
  for (qint64 left = bytes - bytes % lineBytes; left > 0; left -= block.size())
    file.write(block.constData(), std::min(left, qint64(block.size())));
}

struct Shape {
  const char* name;
  bool columnLineAfterHeader;
  qint64 pieceBytes;
  bool columnLineAtEnd;
};
}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const int opens = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
  constexpr qint64 kMB = qint64(1) << 20;
  const Shape shapes[] = {
      {"tiny (header, column line, 10 pieces)", true, 1200, false},
      {"1 MB, column line after the header", true, kMB, false},
      {"100 MB, column line after the header", true, 100 * kMB, false},
      {"100 MB without a column line", false, 100 * kMB, false},
      {"100 MB, column line at its very end", false, 100 * kMB, true},
      {"228 MB, column line after the header", true, 228 * kMB, false},
  };
  QTemporaryDir dir;
  const QString folder = dir.path() + "/";
  // What reading the count itself adds to it.
  const long long first = BytesRead();
  const long long countCost = BytesRead() - first;
  if (first < 0) std::printf("(no /proc/self/io: bytes read not shown)\n");

  std::printf("run log open (append mode), %d opens per shape, warm\n", opens);
  std::printf("  %-40s %12s %14s %14s\n", "shape", "file bytes", "median open", "bytes read");
  int n = 0;
  for (const Shape& shape : shapes) {
    const QString job = QStringLiteral("shape%1").arg(++n);
    {
      QFile file(folder + job + ".log");
      if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return 1;
      file.write(kHeader);
      if (shape.columnLineAfterHeader) file.write(kColumnLine);
      WritePieces(file, shape.pieceBytes);
      if (shape.columnLineAtEnd) file.write(kColumnLine);
    }
    const qint64 size = QFile(folder + job + ".log").size();
    std::vector<double> ms;
    std::vector<long long> reads;
    for (int k = 0; k < opens; ++k) {
      CLog log;
      const long long before = BytesRead();
      QElapsedTimer t;
      t.start();
      const bool open = log.Open(folder, job);
      const double elapsed = double(t.nsecsElapsed()) / 1e6;
      const long long after = BytesRead();
      if (!open) return 1;
      ms.push_back(elapsed);
      reads.push_back(after - before - countCost);
    }
    std::sort(ms.begin(), ms.end());
    std::sort(reads.begin(), reads.end());
    std::printf("  %-40s %12lld %11.3f ms %14lld\n", shape.name, static_cast<long long>(size), ms[ms.size() / 2],
                first < 0 ? -1 : reads[reads.size() / 2]);
    QFile::remove(folder + job + ".log");
  }
  return 0;
}
