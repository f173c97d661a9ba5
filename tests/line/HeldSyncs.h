// A disk that holds back the syncs of one file of a line's program (LineProgram): the
// program is started with HeldFileSync put in by LD_PRELOAD.
#pragma once

#include <QFile>
#include <QString>

#include "LineProgram.h"

namespace zvline {

// The program of a line is started with HeldFileSync: while Hold()ing, each sync (fdatasync,
// fsync) of a file whose name holds `name` waits until Release(). The flag file lies in
// flagFolder (keep it off a disk the test cuts).
class HeldSyncs {
 public:
  HeldSyncs(LineProgram& line, const QString& name, const QString& flagFolder)
      : m_flag(flagFolder + "/syncs-held") {
    Release();
    line.environment.insert("LD_PRELOAD", ZV_HELD_FILE_SYNC_LIBRARY);
    line.environment.insert("ZV_HELD_SYNC", m_flag);
    line.environment.insert("ZV_HELD_SYNC_NAME", name);
    // Under the address sanitizer its run-time would be no longer the first library.
    const QString asan = qEnvironmentVariable("ASAN_OPTIONS");
    line.environment.insert("ASAN_OPTIONS", (asan.isEmpty() ? "" : asan + ":") + "verify_asan_link_order=0");
  }
  ~HeldSyncs() { Release(); }
  HeldSyncs(const HeldSyncs&) = delete;
  HeldSyncs& operator=(const HeldSyncs&) = delete;
  bool Hold() {
    QFile f(m_flag);
    return f.open(QIODevice::WriteOnly);
  }
  void Release() { QFile::remove(m_flag); }

 private:
  QString m_flag;
};

}  // namespace zvline
