#pragma once
// The journal of records sent to the printers: "<job>.sent" beside the processed-record
// map. A record's line "+<index>" is written before the record goes to a printer, and a
// line "-<index>" after the piece that carried it was logged (good or failed). So a
// record that a printer may have put on paper is always in the journal or, once its
// piece was logged good, in the processed-record map, whenever the program dies.
//
// Loading replays the lines: a record sent more often than logged was in flight when the
// program stopped, and may be on a piece that was never logged. The engine treats such
// a record as a duplicate. The file is then written anew with only those records. A
// stored journal that is no regular file, is far larger than a journal grows or holds a
// line that is not a journal's (but for a last line cut by a kill) is not read: it is
// kept aside and the line is stopped, as what it left in flight is not known.
//
// Lines are appended one by one (no torn line survives: a write that fails part-way is
// cut off again). A "-" line that cannot be written is kept and written later; the
// record stays in flight on the disk meanwhile, which errs on the side of not printing.
#include <QByteArray>
#include <QFile>
#include <QString>
#include <deque>
#include <memory>
#include <unordered_map>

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
  ~CPrintJournal();
  CPrintJournal(const CPrintJournal&) = delete;
  CPrintJournal& operator=(const CPrintJournal&) = delete;

  const QString& GetPath() const { return m_path; }
  // Records found in flight when the journal was loaded.
  int GetLoadedCount() const { return m_loadedCount; }
  // How many pieces carrying the record were sent to a printer and not logged yet.
  int GetSentCount(int index) const;

  // Before the record goes to a printer: true when its line is on the disk. False when
  // it could not be written: the record must not be sent (nothing is kept).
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
  // left in flight are not known. The engine stops the line with it.
  const QString& GetMessage() const { return m_message; }

 private:
  bool Open();
  bool Append(const QByteArray& line);
  void Load();
  void Refuse(const QString& why);
  // Writes the journal anew with the records in flight only; true when done.
  bool Compact();
  void CompactWhenLong();

  QString m_path;
  std::unique_ptr<QFile> m_file;
  std::unordered_map<int, int> m_sent;  // record index -> pieces in flight
  std::deque<QByteArray> m_unwritten;
  QString m_error;
  QString m_message;
  int m_loadedCount = 0;
};
