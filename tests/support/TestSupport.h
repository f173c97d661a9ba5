#pragma once
// Test support shared by every test program.
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QThread>
#include <deque>
#include <functional>
#include <mutex>
#include <vector>

#include "core/DebugOutput.h"
#include "core/MessageBoxService.h"
#include "support/Patience.h"

namespace zvtest {

// A loopback TCP port that is free now, for a program under test to listen on. It comes
// from below the kernel's range of automatically given ports, so no other listener that
// asks for "any port" can be handed it before the program listens; the search starts at a
// place that differs per process, so tests running side by side rarely probe the same one.
quint16 FreeTcpPort();

// A fresh program folder (the folder of the executable, where the configuration files
// live) in a temporary directory, removed at the end of the test.
class TempProgramFolder {
 public:
  TempProgramFolder();
  QString Path() const { return m_dir.path(); }
  // Absolute path of a file in the folder.
  QString File(const QString& name) const { return QDir(m_dir.path()).filePath(name); }
  bool Write(const QString& name, const QByteArray& bytes) const;
  QByteArray Read(const QString& name) const;
  bool Exists(const QString& name) const;

 private:
  QTemporaryDir m_dir;
};

// Message-box service that records every text and answers from a script (default
// answer when the script is empty). Installs itself for its lifetime.
class ScriptedMessageBox : public IMessageBoxService {
 public:
  struct Shown {
    QString text;
    QString caption;
    unsigned flags;
  };
  explicit ScriptedMessageBox(int defaultAnswer = ZV_IDOK);
  ~ScriptedMessageBox() override;
  void Answer(int answer) { std::lock_guard<std::mutex> l(m_mutex); m_script.push_back(answer); }
  int Show(const QString& text, const QString& caption, unsigned flags) override;
  std::vector<Shown> Shown_() const { std::lock_guard<std::mutex> l(m_mutex); return m_shown; }
  QStringList Texts() const;
  int Count() const { std::lock_guard<std::mutex> l(m_mutex); return int(m_shown.size()); }

 private:
  mutable std::mutex m_mutex;
  std::deque<int> m_script;
  std::vector<Shown> m_shown;
  int m_default;
  IMessageBoxService* m_previous;
};

// Records what the program writes to its debug output while it lives.
class DebugOutputRecorder {
 public:
  DebugOutputRecorder();
  ~DebugOutputRecorder();
  QString Text() const { std::lock_guard<std::mutex> l(m_mutex); return m_text; }
  bool Contains(const QString& s) const { return Text().contains(s); }
  void Clear() { std::lock_guard<std::mutex> l(m_mutex); m_text.clear(); }

 private:
  mutable std::mutex m_mutex;
  QString m_text;
  ZvDebug::Sink m_previous;
};

// What can stand at a file's path in place of the regular file a program reads, and the
// words with which the program refuses it: a FIFO (an open for reading waits for a
// writer), a link to /dev/zero (never ends), a 300 MB file (sparse: it takes no disk)
// and a folder.
struct SpecialFile {
  const char* name;
  QString reason;
};
std::vector<SpecialFile> SpecialFiles();
// Puts the special file of that name at path, replacing a file that is there; false when
// it cannot be made.
bool MakeSpecialFile(const SpecialFile& kind, const QString& path);

// Garbage as a damaged disk or a foreign file leaves it in place of a file of the
// program's own: size seeded random bytes, the first of them 'G' (no line of a form the
// program writes starts so).
QByteArray Garbage(qsizetype size, unsigned seed);

// A full disk as this process sees it, for as long as the object lives: no file can grow
// beyond the given size (writes past it fail with "File too large"; the signal that
// would end the process is ignored meanwhile). Root is held to the limit too.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(qint64 bytes);
  ~FileSizeLimit();
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;
  bool IsSet() const { return m_set; }

 private:
  bool m_set = false;
  quint64 m_previous = 0;
  void (*m_previousHandler)(int) = nullptr;
};

// Sets the file-size limit of another process of this user (-1: none). The process must
// ignore SIGXFSZ (the program does), or its first write past the limit ends it.
bool SetProcessFileSizeLimit(qint64 pid, qint64 bytes);

// The environment the program runs in under a test: loopback network only, no display
// (offscreen), its program folder, and the per-user profile inside that folder.
QProcessEnvironment ProgramEnvironment(const TempProgramFolder& folder);

// The memory a process holds in RAM (its resident set), in bytes; -1 when it cannot be
// read (the process has ended).
qint64 ResidentBytes(qint64 pid);
// The most memory the process has held in RAM since it started (its resident set's high
// water mark, "VmHWM"), in bytes: it shows a peak that came and went between looks; -1
// when it cannot be read.
qint64 PeakResidentBytes(qint64 pid);

// Runs work in a child process and returns what it wrote to out, for a step that must not
// be able to harm the test process when it goes wrong (a read without end that would eat
// the machine's memory, an open that would wait for ever). The child is killed when its
// resident memory goes beyond maxResidentBytes or it outlives timeoutMs; outcome then
// says so ("killed: ..."), else it is "ended" (or "failed: ..." when the child crashed).
// What the child writes must fit a pipe's buffer (64 KB).
struct BoundedChildResult {
  QByteArray out;
  QString outcome;
};
BoundedChildResult RunBoundedChild(const std::function<void(QByteArray& out)>& work, qint64 maxResidentBytes,
                                   int timeoutMs = kPatientMs);

// Runs the event loop until cond() holds or timeoutMs passes; returns cond()'s last value.
// A short timeoutMs is for a wait that expects nothing to happen.
bool WaitUntil(const std::function<bool()>& cond, int timeoutMs = kPatientMs);

// For a window that reads within its own time-out (a tool page allows at most a second),
// which a busy machine can use up before the read ends: reads again with read(), as the
// window's Decode button does, until done() holds or the suite's patience runs out; returns
// done()'s last value.
bool ReadAgainUntil(const std::function<void()>& read, const std::function<bool()>& done);

// Runs the event loop for pending events only (no waiting).
void ProcessEvents();

}  // namespace zvtest
