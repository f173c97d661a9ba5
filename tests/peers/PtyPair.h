#pragma once
// A pseudo-terminal pair standing in for a serial cable: the program opens the device
// path of one end (SlavePath) as its serial port; the test or a simulated peer reads and
// writes the other end (the master descriptor).
#include <QByteArray>
#include <QString>

#include "support/Patience.h"

namespace zvtest {

class PtyPair {
 public:
  PtyPair();
  ~PtyPair();
  PtyPair(const PtyPair&) = delete;
  PtyPair& operator=(const PtyPair&) = delete;

  bool IsValid() const { return m_master >= 0; }
  QString SlavePath() const { return m_slavePath; }
  int MasterFd() const { return m_master; }

  // Writes all bytes to the master end; false on failure.
  bool Write(const QByteArray& bytes);
  // Reads what the master end holds now (no waiting).
  QByteArray ReadAvailable();
  // Reads until at least count bytes came or timeoutMs passed; returns what came.
  QByteArray ReadAtLeast(int count, int timeoutMs = kPatientMs);
  // Bytes written to the master end that the program's side has not read yet (those
  // already handed to the line discipline).
  int UnreadBySlave() const;
  // Closes the master end: the program's side sees the line hang up.
  void CloseMaster();

 private:
  int m_master = -1;
  int m_slaveKeep = -1;  // keeps the slave side alive between the program's opens
  QString m_slavePath;
};

}  // namespace zvtest
