#pragma once
// A thread of its own that makes what a writer wrote to one file durable (on the disk,
// not only in the system's cache, which a power cut loses), behind the writer, so that
// the writer's thread never waits for the disk. The writer counts what it wrote with
// marks that only grow: after writing up to a mark it asks for it (Request), and the
// thread syncs the file (fdatasync) for every mark asked for up to the moment it begins,
// no sooner than a gap after its last sync began, and tells up to which mark the file is
// on the disk (GetDurableMark; the hook hears of each sync on the thread).
//
// A file given a name anew (written beside and renamed into place) has that name on the
// disk only once its folder is synced: RequestFolderSync has the next sync take the
// folder first, and no mark asked for counts as durable before the folder did. A folder
// sync asked for while one runs is done again after it: the rename that asked may have
// come after the running one began.
//
// A writer that leaves some of its writing to the thread gives a prepare step: the
// thread runs it before each sync (and when poked), it writes what waits, and tells up to
// which mark the file holds what was asked for; a sync makes no later mark durable.
//
// A file in memory (tmpfs, ramfs) is not synced: what is written there is as durable as
// it gets (a power cut takes the whole file), so a mark asked for is durable at once. A
// sync that a test puts in stands for a disk.
//
// A sync that fails leaves the marks it was for not durable; the error stays until a sync
// succeeds. Where a failed sync may have lost what was written (the system forgets the
// failure once it told it, so a later sync of the same file proves nothing), the owner
// asks that no mark count as durable after a failure until it has written the file anew
// (holdAfterError, then Retry).
#include <QString>
#include <QtGlobal>
#include <atomic>
#include <functional>
#include <memory>

class CFileSyncer {
 public:
  // The system call that makes what was written to a descriptor durable.
  using SyncFunction = int (*)(int fd);
  // Called on the sync thread after each sync: the durable mark and the sync's error
  // (errno; 0 when it went well).
  using SyncedHook = std::function<void(quint64 durable, int error)>;
  struct CSettings {
    qint64 gapNs = 0;            // the least time from one sync's start to the next one's
    // The thread's priority, where the system permits it. The thread never takes the
    // processor of the thread running when it wakes (a batch thread, as the system calls it).
    int nice = 0;
    bool holdAfterError = false;  // after a failure no mark counts as durable until Retry
    // A sync a test puts in place of the system's (for the file and its folder); none,
    // or one holding null, is the system's (fdatasync of the file, fsync of the folder).
    const std::atomic<SyncFunction>* sync = nullptr;
    const char* threadName = "zv-sync";
  };

  // Called on the sync thread before each sync (and on SyncNow's thread): writes what
  // the writer left to it, and returns the mark up to which the file holds what was asked.
  using Prepare = std::function<quint64()>;
  explicit CFileSyncer(const CSettings& settings, SyncedHook hook = {}, Prepare prepare = {});
  // The thread stops; what was not synced yet stays so (SyncNow first where it must not).
  ~CFileSyncer();
  CFileSyncer(const CFileSyncer&) = delete;
  CFileSyncer& operator=(const CFileSyncer&) = delete;

  // The file synced from now on (the syncer keeps a copy of the descriptor; -1: none):
  // what was asked for and is not durable yet is synced in it, and a sync of the file
  // before that ends later settles nothing. False when the descriptor could not be
  // copied (the file synced stays the one before).
  bool SetFile(int fd);
  // What was written up to mark is to reach the disk.
  void Request(quint64 mark);
  // The prepare step runs soon on the thread, without a sync.
  void Poke();
  // The folder holding path is synced before the next sync counts.
  void RequestFolderSync(const QString& path);
  quint64 GetDurableMark() const;
  bool IsDurable(quint64 mark) const { return mark <= GetDurableMark(); }
  // The marks up to mark are durable by other means (the file was written anew and synced
  // whole, its folder too): the durable mark rises to it and a failure is forgotten. True
  // when either changed.
  bool RaiseDurableMark(quint64 mark);
  // The error of the last sync (errno), 0 after one that went well.
  int GetError() const;
  // The marks a failed sync was for are synced again.
  void Retry();
  // Syncs, on the calling thread (after the prepare step), for every mark asked for;
  // true when they are durable.
  bool SyncNow();
  // The file given lies in memory: nothing is synced.
  bool IsInMemory() const;

 private:
  struct CState;
  void Loop();
  // Syncs the folder (when given) and the file; the error, 0 when both went well.
  int SyncFiles(const QString& folder, int fd) const;
  // After a sync for target of the fileCount-th file given: the state takes its outcome
  // (under the lock); false when that file was given up meanwhile (nothing is taken).
  // folderGeneration: the folder sync it took (0: none).
  bool Settle(quint64 target, quint64 folderGeneration, int error, quint64 fileCount);
  std::unique_ptr<CState> m_state;
};
