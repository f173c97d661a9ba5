#pragma once
// The journal of records sent to the printers: "<job>.sent" beside the processed-record
// map. It keeps a record that a printer may have put on paper from being printed again
// after the program stopped before the piece that carried it was logged.
//
// Its lines, appended one by one:
//   "@<boot id>"  the lines that follow were written while the machine ran under this
//                 boot (/proc/sys/kernel/random/boot_id); written whenever the file is
//                 opened to be written
//   "+<index>"    the record was noted for a piece (as soon as the piece has it, on a line
//                 that prints, or when it is first sent)
//   "><index>"    the noted record was handed to a printer: written (not synced) just
//                 before its bytes go to the printer's connection
//   "-<index>"    a note that was handed over is closed: its piece was logged (a good
//                 piece's once its mark in the processed-record map is on the disk)
//   "~<index>"    a note that was never handed over is closed: its piece was logged, went,
//                 or took another record before the record went to a printer
// A journal of an earlier version holds "+" and "-" lines only (no boot line).
//
// Loading replays the lines: what they leave open is in flight. A note handed over is
// in flight (it may be on paper on a piece that was never logged); a note never handed
// over is not when the journal's last lines were written under the running boot: the
// program stopped (a kill, a crash) and the system kept every line it had written. Lines
// written before a restart of the machine (another boot id) may have lost their last
// lines to a power cut: every note they leave open counts as in flight, its hand-over
// not known. Lines before the first boot line (an earlier version's journal) are counted
// as that version counted them: a record noted more often than closed is in flight, its
// hand-over not known. The engine treats a record in flight as a duplicate. The file is
// then written anew with only those records (those whose hand-over is not known first,
// before the boot line, so that the next start takes them so again).
//
// A stored journal that is no regular file (a link that leads nowhere or to itself among
// them), is far larger than a journal grows or holds a line that is not a journal's (but
// for a last line cut by a kill) is not read: it is kept aside and the line is stopped,
// as what it left in flight is not known. That stop is noted ("<job>.sent.refused",
// CRefusalNotice) before the journal is moved aside, and every start makes it again until
// the operator has acknowledged it.
//
// The file is written anew (compacted) with its room written ahead: zeros after its last
// line up to its allocated size (kAllocatedBytes, more when many records are in flight),
// so that a line written later into that room neither changes
// the file's size nor needs a block of the file system, and a sync of it waits for no
// journal of the file system's own. Measured on this project's build machine beside
// another writer that syncs every 4 KB block (five runs of 3,000 notes, one a
// millisecond): the longest sync of a file that grows with each line took 16-104 ms (over
// 70 ms in three runs), of one whose room was only allocated 17-72 ms, of one written
// ahead 12-37 ms; the typical syncs are alike (1-2 ms, 8-12 ms at the 99th percentile).
// A reader takes the zeros after a boot line for the end of the journal. The new file is
// written beside the journal, synced, renamed into place and its folder synced, each step
// checked: a journal whose new file is not on the disk stays as it was. While the line
// runs the sync thread writes it (a write of some 320 KB and its syncs), from the open
// notes the engine's thread took; the engine's thread takes the new file at its next line
// and writes there the lines kept since.
//
// No torn line survives: a write that fails part-way is taken back. A line that cannot be
// written is kept and written later; the note stays open on the disk meanwhile, which
// errs on the side of not printing.
//
// A "+" line should be on the disk (not only in the system's cache, which a power cut
// loses) before its record reaches a printer. Syncing the file takes milliseconds, so it
// is done by a thread of the journal's own, for every note written since the last sync
// at once (it is woken once for each sync, not for each line): each note has a mark
// (marks grow over every journal of the program), and a record that goes out before its
// note is on the disk is counted by the engine. The engine's thread writes every line
// itself, into the system's cache (into the room written ahead: no block of the disk is
// needed); the sync thread only syncs, and never holds a lock the engine's thread takes
// across a write or a sync. ">" and closing lines need no sync of their own: a kill or
// crash of the program loses nothing the system has, and after a power cut (another boot
// id) every open note counts as in flight; they are synced with the next note, and as
// the journal goes (a job change, the program's end), so that a record logged failed is
// not taken as in flight after a cut there. A journal on a file system kept in memory
// (tmpfs) is not synced: a note written there is as durable as it will ever be, since a
// power cut takes the whole file.
//
// A sync that fails leaves its notes not durable, and the system, which tells a failed
// write-back once and leaves the pages it could not write as if written, makes a later
// sync of the same file prove nothing: no note counts as durable after a failure until
// the journal was written anew from the notes the program holds (on a retry, or as the
// journal goes), synced with its folder; records sent meanwhile are counted as early.
//
// What the journal promises, with the processed-record map:
//   - after a kill or crash of the program: no record handed to a printer is printed
//     again (its note and hand-over were in the system's cache before its bytes went; a
//     record logged good is marked in the map, in place, before its note is closed); a
//     record only noted, never handed over, is printed when its key comes again;
//   - after a power cut (or any restart of the machine): no record logged good is printed
//     again (its note is closed only once its mark is on the disk), nor one handed over
//     whose note was on the disk; every note left open counts as in flight, so a record
//     only noted is taken as a duplicate too. Only a record that went to its printer
//     before its note was on the disk (counted, traced and shown in the health list) may
//     be printed again, where the power went in that moment;
//   - when the boot of the machine is not known, every note left open counts as in
//     flight, whatever stopped the program.
#include <QByteArray>
#include <QString>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "RefusalNotice.h"

class CFileSyncer;
class CThreadNews;
class QIODevice;

class CPrintJournal {
 public:
  // The journal is written anew (with the records in flight only) once a note takes it
  // beyond this, or beyond twice what it held when it was last written anew, whichever
  // is more, so that it stays small however long a job runs, and a journal that holds
  // many records in flight (each kill of the program may leave some, and nothing retires
  // a record handed to a printer for a piece that was never logged) is not written anew
  // for every line: the cost of writing it anew stays below twice the lines written.
  static constexpr qint64 kCompactBytes = 256 * 1024;
  // The room a journal written anew is given: beyond the size that has it written anew,
  // so that the lines written up to then find their room allocated.
  static constexpr qint64 kSlackBytes = 64 * 1024;
  static constexpr qint64 kAllocatedBytes = kCompactBytes + kSlackBytes;
  // The size beyond which a journal that held `held` bytes when it was last written anew
  // is written anew again.
  static constexpr qint64 CompactionSize(qint64 held) { return held * 2 > kCompactBytes ? held * 2 : kCompactBytes; }
  // A journal that could not be written anew is tried again only after this many more
  // bytes of lines, twice as many after each failure (up to the slack): on a full disk a
  // try costs tens of milliseconds.
  static constexpr qint64 kCompactRetryBytes = 4 * 1024;
  // The most a stored journal may hold to be read. A journal never holds more than twice
  // what was in flight when it was last written anew, its slack and one flush of kept
  // lines; records in flight take two lines of at most 12 bytes each. This bound leaves
  // room for more than half a million of them: a journal as large is damaged or no
  // journal at all, and reading it (on the user-interface thread, as the job opens)
  // would only hold the start.
  static constexpr qint64 kMaxBytes = 64 * kCompactBytes;

  // The open notes of one record: noted and not handed over, handed over, and open notes
  // of an earlier boot (or an earlier version's journal) whose hand-over is not known.
  struct CNotes {
    int noted = 0;
    int handed = 0;
    int unsure = 0;
    int Open() const { return noted + handed + unsure; }
    // In flight when read at a start: handed over, or not known.
    int InFlight() const { return handed + unsure; }
  };

  // What the line's messages call the journal.
  static inline const QString kWhat = QStringLiteral("journal of records sent to the printers");

  // Tells whether a record is kept from being printed again by other means: a record
  // found in flight is left out of the journal when it is (its piece was logged good and
  // its mark is on the disk of the processed-record map).
  using Settled = std::function<bool(int index)>;
  // Opens the journal at path (creating it when missing) and loads what it holds.
  explicit CPrintJournal(const QString& path, const Settled& settled = {});
  // Syncs the notes not on the disk yet before the journal goes.
  ~CPrintJournal();
  CPrintJournal(const CPrintJournal&) = delete;
  CPrintJournal& operator=(const CPrintJournal&) = delete;

  const QString& GetPath() const { return m_path; }
  // Records found in flight when the journal was loaded: all of them, those whose notes
  // were handed to a printer, those whose hand-over is not known (another boot, an
  // earlier version), and notes that were never handed over (dropped: their records may
  // be printed when their keys come again).
  int GetLoadedCount() const { return m_loadedCount; }
  int GetLoadedHandedCount() const { return m_loadedHanded; }
  int GetLoadedUnsureCount() const { return m_loadedUnsure; }
  int GetDroppedNoteCount() const { return m_droppedNotes; }
  // Records found in flight that were settled (left out of the journal).
  int GetSettledCount() const { return m_settledCount; }
  // Whether the boot of the machine the journal's lines are written under is known: when
  // it is not (the system does not tell), no stored note counts as never handed over,
  // whatever the machine did.
  bool IsBootKnown() const;
  // The open notes of the record: of this run's pieces and loaded in flight.
  CNotes GetNotes(int index) const;
  // How many open notes the record has (GetNotes(index).Open()).
  int GetOpenCount(int index) const { return GetNotes(index).Open(); }

  // Notes the record for a piece (before it can go to a printer): its mark is then
  // GetLastMark(), and the note is on the disk once IsDurable(that mark). The sync thread
  // writes the line before its sync; where the journal lies in memory, or its last write
  // failed, it is written here, and false tells that it could not be: the record must
  // not be sent (nothing is kept).
  bool NoteRecord(int index);
  // Just before the noted record's bytes go to a printer: writes the lines still waiting
  // (the record's note among them) and the hand-over, so that a kill of the program
  // keeps them. False when they could not be written: the record must not go (the
  // hand-over is not kept).
  bool NoteHandedOver(int index);
  // Closes a note: handedOver tells whether its record was handed to a printer. The sync
  // thread writes the line (here where the journal lies in memory or its last write
  // failed: false then when it could not be written now; it is kept and written by the
  // next Flush or note).
  bool NoteClosed(int index, bool handedOver);
  // Writes the lines that wait (closing lines, notes the sync thread has not written
  // yet, and lines kept after a failure); true when none is left.
  bool Flush();
  // Lines kept because a write failed (the next Flush or note tries them again).
  bool HasUnwrittenLines() const;
  int UnwrittenLineCount() const;
  // Why the last write failed.
  QString GetErrorText() const;
  // Set when the stored journal was refused (not a regular file, far too large, not
  // readable, damaged): it was kept aside (as "<job>.sent.damaged", or a numbered copy
  // beside earlier ones, named in the message) and a new one begun, so the records it
  // left in flight are not known; and while a journal refused at an earlier start has not
  // been acknowledged. The engine stops the line with it.
  const QString& GetMessage() const { return m_message; }
  // The refusals of the journal not acknowledged yet ("<job>.sent.refused"): the engine
  // removes the note once the operator has acknowledged the stop that showed them.
  const CRefusalNotice& GetRefusalNotice() const { return m_notice; }

  // --- The notes on the disk ---------------------------------------------------------
  // The mark of the last note (0: none yet).
  quint64 GetLastMark() const { return m_lastMark; }
  // Whether the note with the mark is on the disk (marks of earlier journals are).
  bool IsDurable(quint64 mark) const;
  // The mark up to which the notes are on the disk.
  quint64 GetDurableMark() const;
  // Called on the thread that made the journal when a sync failed (error says why; the
  // notes after the durable mark then wait for RetrySync) and when one succeeded after a
  // failure (error empty), and when lines the sync thread could not write wait.
  using SyncHandler = std::function<void(const QString& error)>;
  void SetSyncHandler(SyncHandler handler) { m_syncHandler = std::move(handler); }
  // Syncs what was noted now, on the calling thread; true when every note is on the disk.
  bool SyncNow();
  // Why the last sync failed (empty after one that did not).
  QString GetSyncError() const;
  // Tries a failed sync again.
  void RetrySync();
  // The system call that makes what was written to a descriptor durable (fdatasync of
  // the file, fsync of a folder); tests put one in that they hold back or fail.
  using SyncFunction = int (*)(int fd);
  static void SetSyncFunction(SyncFunction function);

  // Whether the journal is being written anew on its sync thread (or was, and the new
  // file waits for the next line or flush to be taken).
  bool IsWritingAnew() const;
  // The longest call of the engine's thread into the journal (a note, a hand-over, a
  // closing line, a flush) since the last time this was asked, in nanoseconds.
  qint64 TakeLongestCallNs();

  // A file written anew whole: fd, the new file opened to be written, where it was renamed
  // into place (else -1); folderSynced: its folder was synced after the rename; error:
  // why it was not written, or why its folder was not synced.
  struct CWrittenAnew {
    int fd = -1;
    bool renamed = false;
    bool folderSynced = false;
    QString error;
  };
  static CWrittenAnew WriteFileAnew(const QString& path, const QByteArray& bytes, SyncFunction sync);

  // The id of the running boot of the machine, as the journal writes it ("unknown" when
  // the system does not tell: no journal line is then taken as of the running boot).
  static QByteArray BootId();
  // Where the boot id is read (the system's file when empty); tests name another file.
  static void SetBootIdFile(const QString& path);

  // Reads a stored journal from device: the open notes of every record, into notes
  // (records without one left out); boot: the running boot's id. Empty when it was read;
  // else why it is refused ("is damaged (line 2 is not a line of a journal)", ...), and
  // notes is empty. Every line must be a journal's; only a last line without its line
  // end that a cut write leaves (the start of a line) is dropped, and after a boot line
  // the zeros of the room allocated ahead end the journal. lastLineEnd: where the last
  // whole line ends; bytesRead: how much was read.
  static QString ReadLines(QIODevice& device, const QByteArray& boot, std::unordered_map<int, CNotes>& notes,
                           qint64* lastLineEnd = nullptr, qint64* bytesRead = nullptr);

 private:
  // A compaction: what the journal is written anew with (the open notes, taken on the
  // engine's thread at mark), written on the sync thread (taken, then done), and the
  // new file taken by the engine's thread at its next line.
  struct CCompaction {
    QByteArray text;
    qint64 textSize = 0;
    qint64 allocated = 0;
    quint64 mark = 0;
    bool taken = false;  // the sync thread writes it
    bool done = false;   // written (or failed): written tells how
    CWrittenAnew written;
  };
  // Measures a call of the engine's thread into the journal.
  class CCallTimer {
   public:
    explicit CCallTimer(qint64& longest);
    ~CCallTimer();

   private:
    qint64& m_longest;
    qint64 m_start;
  };

  // The file's writes: on the engine's thread, under m_fileLock (which no thread holds
  // across a write or a sync of another's).
  bool Open();
  bool Append(const QByteArray& line);
  void TakeBack(qint64 written);
  // Writes the lines that wait, then line; true when every one is in the file.
  bool WriteWaiting(const QByteArray& line = {});
  // Keeps a line to be written (after those that wait).
  void Keep(const QByteArray& line);
  // On the sync thread before its sync: runs a compaction asked for; the mark up to which
  // the notes are in the file.
  quint64 PrepareThere();
  // Makes fd the file written (and synced by the sync thread); false, with fd closed,
  // when it cannot be.
  bool TakeFile(int fd);
  void CloseFile();
  void Load(const Settled& settled);
  void Refuse(const QString& why);
  void RequestSync();
  // On the sync thread after each sync: the journal's thread is told when it failed or
  // succeeded after a failure.
  void OnSyncedThere(int error);
  void OnSynced();
  // The compaction of the open notes now (under m_fileLock).
  std::unique_ptr<CCompaction> NewCompaction() const;
  // Writes it anew (any thread, no lock held).
  void RunCompaction(CCompaction& c);
  // Takes the file a compaction that is done wrote (under m_fileLock); true when the
  // journal is that file now.
  bool TakeCompaction();
  // Writes the journal anew here, on the calling thread (under m_fileLock); true when done.
  bool Compact();
  // Asks the sync thread to write the journal anew (under m_fileLock); true when asked.
  bool StartCompaction();
  void CompactWhenLong();
  // Syncs every line written (closing lines too, which have no mark), written anew first
  // where a sync failed; true when they are on the disk.
  bool SyncAll();

  QString m_path;
  QByteArray m_boot;
  CRefusalNotice m_notice;
  QString m_notNoted;  // the stop's sentence when the refusal could not be noted
  bool m_loaded = false;   // the stored journal was read (or there was none)
  std::unordered_map<int, CNotes> m_notes;  // record index -> open notes
  // Shared with the sync thread, under m_fileLock:
  mutable std::mutex m_fileLock;
  int m_fd = -1;        // the file written, or -1
  bool m_inMemory = false;  // it lies in memory: lines are written at once
  qint64 m_end = 0;     // where the next line goes
  qint64 m_allocated = 0;  // the file's size: zeros from m_end on
  // Lines not in the file yet, in order: notes and closing lines the sync thread writes,
  // and lines kept after a failed write.
  std::deque<QByteArray> m_waiting;
  std::atomic<quint64> m_writtenMark{0};  // the notes up to this mark are in the file
  std::unique_ptr<CCompaction> m_compaction;  // asked for, running or done
  std::condition_variable m_compactionEnded;
  std::deque<QByteArray> m_since;  // the lines kept since the compaction's notes were taken
  bool m_writeFailed = false;  // the last write failed: lines wait for a retry
  QString m_error;
  QString m_message;
  int m_loadedCount = 0;
  int m_loadedHanded = 0;
  int m_loadedUnsure = 0;
  int m_droppedNotes = 0;
  int m_settledCount = 0;
  qint64 m_compactedEnd = 0;     // what the journal held when it was last written anew
  qint64 m_compactRetryEnd = 0;  // after a failure, written anew again once m_end is here
  qint64 m_compactRetryBytes = kCompactRetryBytes;
  quint64 m_lastMark = 0;
  qint64 m_longestCallNs = 0;
  std::atomic<bool> m_syncFailed{false};  // the last sync failed
  std::unique_ptr<CThreadNews> m_syncNews;  // delivers the sync thread's news on this thread
  std::unique_ptr<CFileSyncer> m_syncer;    // syncs the notes written (a thread of its own)
  SyncHandler m_syncHandler;
};
