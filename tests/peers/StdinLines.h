#pragma once
// The command lines a simulated peer program is given on its standard input, read between
// the steps of the program's own loop.
#include <QByteArray>
#include <QStringList>

namespace zvtest {

class StdinLines {
 public:
  // Waits at most timeoutMs for input and returns the whole lines that came, without their
  // line feeds. After the end of the input it only waits (the peer goes on serving).
  QStringList Read(int timeoutMs);

 private:
  bool m_open = true;
  QByteArray m_pending;
};

}  // namespace zvtest
