#pragma once
// Shared by the fuzz targets: a Qt application object for code that needs one, the
// loopback network policy, and a per-process scratch file the file-reading targets
// write their input to.
#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace zvfuzz {

// Creates a QCoreApplication when none exists (the corpus runner has its own).
inline void EnsureApp() {
  if (QCoreApplication::instance()) return;
  qputenv("ZV_NETWORK", "loopback");
  static int argc = 1;
  static char name[] = "zvfuzz";
  static char* argv[] = {name, nullptr};
  static QCoreApplication* app = new QCoreApplication(argc, argv);
  (void)app;
}

// A file path of this process for the given target (several may be in use at once).
inline QString ScratchPath(const char* target, const char* suffix = "") {
  return QDir(QDir::tempPath())
      .filePath(QStringLiteral("zvfuzz-%1-%2%3").arg(QCoreApplication::applicationPid()).arg(QLatin1String(target),
                                                                                             QLatin1String(suffix)));
}

// Replaces the file's contents with the bytes; aborts when that fails (a fuzz run on a
// full disk tests nothing).
inline void WriteFile(const QString& path, const uint8_t* data, size_t size) {
  QFile f(path);
  if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
      f.write(reinterpret_cast<const char*>(data), qint64(size)) != qint64(size)) {
    std::fprintf(stderr, "cannot write scratch file %s\n", qPrintable(path));
    std::abort();
  }
}

inline QByteArray ReadFile(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A property the target checks failed: report it and abort so the fuzzer keeps the input
// and the corpus runner fails.
[[noreturn]] inline void Fail(const char* target, const char* what) {
  std::fprintf(stderr, "%s: %s\n", target, what);
  std::abort();
}

// Splits fuzz input into pieces at a byte value, for targets that need several texts.
class Pieces {
 public:
  Pieces(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
  QByteArray Next(char separator = '\x01') {
    size_t start = m_pos;
    while (m_pos < m_size && char(m_data[m_pos]) != separator) ++m_pos;
    QByteArray out(reinterpret_cast<const char*>(m_data + start), qsizetype(m_pos - start));
    if (m_pos < m_size) ++m_pos;
    return out;
  }
  uint8_t Byte() { return m_pos < m_size ? m_data[m_pos++] : 0; }
  QByteArray Rest() const {
    return QByteArray(reinterpret_cast<const char*>(m_data + m_pos), qsizetype(m_size - m_pos));
  }

 private:
  const uint8_t* m_data;
  size_t m_size;
  size_t m_pos = 0;
};

}  // namespace zvfuzz
