#pragma once
// The journal of records sent to the printers: "<job>.sent" beside the processed-record
// map. A record's line "+<index>" is written before the record goes to a printer (as soon
// as its piece has it, on a line that prints), and a line "-<index>" after the piece that
// carried it was logged (good or failed), or went, or took another record, before the
// record went to a printer. So a record that a printer may have put on paper is always in
// the journal or, once its piece was logged good, in the processed-record map, whenever
// the program dies.
//
// Loading replays the lines: a record sent more often than logged was in flight when the
// program stopped, and may be on a piece that was never logged. The engine treats such
// a record as a duplicate. The file is then written anew with only those records. A
// stored journal that is no regular file (a link that leads nowhere or to itself among
// them), is far larger than a journal grows or holds a line that is not a journal's (but
// for a last line cut by a kill) is not read: it is kept aside and the line is stopped,
// as what it left in flight is not known. That stop is noted ("<job>.sent.refused",
// CRefusalNotice) before the journal is moved aside, and every start makes it again
// until the operator has acknowledged it.
//
// Lines are appended one by one (no torn line survives: a write that fails part-way is
// cut off again). A "-" line that cannot be written is kept and written later; the
// record stays in flight on the disk meanwhile, which errs on the side of not printing.
//
// A "+" line must be on the disk (not only in the system's cache, which a power cut
// loses) before its record reaches a printer. Syncing the file takes milliseconds, so it
// is done by a thread of the journal's own, for every note written since the last sync
// at once: each note has a mark (marks grow over every journal of the program), and the
// engine holds a printer's output that follows a note until the journal's durable mark
// has reached it (CTavrinPrinter::HoldOutputUntil). A note written when the piece got its
// record is on the disk, as a rule, before the piece reaches its printer. "-" lines need
// no sync: one lost keeps its record in flight, which errs on the side of not printing.
#include <QByteArray>
#include <QFile>
#include <QString>
#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <unordered_map>

#include "RefusalNotice.h"

class QIODevice;

class CPrintJournal {
 public:
  // The journal is written anew (with the records in flight only) once a note takes it
  // beyond this, so that it stays small however long a job runs.
  static constexpr qint64 kCompactBytes = 256 * 1024;
  // The most a stored journal may hold to be read. A note that takes the journal beyond
  // kCompactBytes has it written anew, so a journal never holds more than kCompactBytes,
  // one flush of kept lines and the records then in flight; records in flight are at
  // most the pieces on the line (a thousand slots of one piece each, a line at most 12
  // bytes: some 12 KB). Four times the compaction size is far beyond that: a journal as
  // large is damaged or no journal at all, and reading it (on the user-interface thread,
  // as the job opens) would only hold the start.
  static constexpr qint64 kMaxBytes = 4 * kCompactBytes;

  // Opens the journal at path (creating it when missing) and loads what it holds.
  explicit CPrintJournal(const QString& path);
  // Syncs the notes not on the disk yet before the journal goes.
  ~CPrintJournal();
  CPrintJournal(const CPrintJournal&) = delete;
  CPrintJournal& operator=(const CPrintJournal&) = delete;

  const QString& GetPath() const { return m_path; }
  // Records found in flight when the journal was loaded.
  int GetLoadedCount() const { return m_loadedCount; }
  // How many pieces carrying the record were sent to a printer and not logged yet.
  int GetSentCount(int index) const;

  // Before the record goes to a printer: true when its line is written (its mark is then
  // GetLastMark(); the record may reach the printer once IsDurable(that mark)). False
  // when it could not be written: the record must not be sent (nothing is kept).
  bool NoteSent(int index);
  // After the piece carrying the record was logged. False when the line could not be
  // written now: it is kept and written by the next Flush or note.
  bool NoteLogged(int index);
  // Writes the kept lines; true when none is left.
  bool Flush();
  bool HasUnwrittenLines() const { return !m_unwritten.empty(); }
  int UnwrittenLineCount() const { return int(m_unwritten.size()); }
  // Why the last write failed.
  const QString& GetErrorText() const { return m_error; }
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
  // Called on the thread that made the journal whenever notes have reached the disk
  // (durable: the mark up to which they have) or a sync failed (error says why; the notes
  // after durable then wait for RetrySync).
  using SyncHandler = std::function<void(quint64 durable, const QString& error)>;
  void SetSyncHandler(SyncHandler handler) { m_syncHandler = std::move(handler); }
  // Syncs what was noted now, on the calling thread; true when every note is on the disk.
  bool SyncNow();
  // Why the last sync failed (empty after one that did not).
  QString GetSyncError() const;
  // Tries a failed sync again.
  void RetrySync();
  // The system call that makes what was written to a descriptor durable (fdatasync);
  // tests put one in that they hold back.
  using SyncFunction = int (*)(int fd);
  static void SetSyncFunction(SyncFunction function);

  // Reads a stored journal from device: the records sent more often than logged, and how
  // many times, into inFlight. Empty when it was read; else why it is refused ("is
  // damaged (line 2 is not a line of a journal)", ...), and inFlight is empty. Every line
  // must be a journal's; only a last line without its line end that a cut write leaves
  // ("+", "-" or a whole line's text) is dropped. lastLineEnd: where the last whole line
  // ends; bytesRead: how much was read.
  static QString ReadLines(QIODevice& device, std::unordered_map<int, int>& inFlight, qint64* lastLineEnd = nullptr,
                           qint64* bytesRead = nullptr);

 private:
  struct CSync;
  class CSyncNews;
  bool Open();
  bool Append(const QByteArray& line);
  void Load();
  void Refuse(const QString& why);
  void RequestSync();
  void SyncLoop();
  void OnSynced();
  // Writes the journal anew with the records in flight only; true when done.
  bool Compact();
  void CompactWhenLong();

  QString m_path;
  CRefusalNotice m_notice;
  QString m_notNoted;  // the stop's sentence when the refusal could not be noted
  std::unique_ptr<QFile> m_file;
  std::unordered_map<int, int> m_sent;  // record index -> pieces in flight
  std::deque<QByteArray> m_unwritten;
  QString m_error;
  QString m_message;
  int m_loadedCount = 0;
  quint64 m_lastMark = 0;
  std::unique_ptr<CSync> m_sync;
  std::unique_ptr<CSyncNews> m_syncNews;  // delivers the sync thread's news on this thread
  SyncHandler m_syncHandler;
};
