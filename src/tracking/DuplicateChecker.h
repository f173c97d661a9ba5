#pragma once
// The processed-record map of one job and data file: one bit per record, set once a
// piece carrying that record was logged good. It lives in the job's folder as
// "<job>.dup" (the record count as "%08d\r\n", then the bitmap, bit i % 8 of byte i / 8
// for record i), is read when the checker is made and written crash-safely (a whole
// new file renamed over the old one) when it is saved or deleted, so a job can be
// stopped and resumed. Record 0 is marked like every other: a data file without a
// header row has its first record there.
//
// A mark reaches the file at once (its byte written in place), so that a program killed
// right after keeps it, and a thread of the map's own then syncs the file (the marks
// written meanwhile at once, no more often than every kSyncGapMs), so that a power cut
// keeps it too. Each mark made has a number (GetLastMark, growing); the marks up to
// GetDurableMark are on the disk. A map written whole (the first time, after it grew or
// a write failed) is synced as its save writes it, and its new name with its folder, on
// the thread, before its marks count as on the disk. A sync that fails may have lost what
// was written: no later mark counts as on the disk until the map was written whole again.
// The map's marks loaded from its file are mark 1: the file and its folder are synced as
// it is read, so that they are on the disk however the program that wrote them ended.
//
// It also runs the missed-record report ("<job>.miss"): every record without a bit,
// written by a worker thread for the local data file or record by record through the
// record source. The worker and the user-interface thread share the bitmap and the
// report bookkeeping under one lock, so records may be marked while a report runs.
#include <QByteArray>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>
#include <optional>
#include <vector>

#include "RefusalNotice.h"

class QIODevice;
class CZentrova;
class CMissedRecordReport;
class CFileSyncer;
class CThreadNews;

class CDuplicateChecker {
 public:
  // The header holds eight decimal digits: no map can count more records.
  static constexpr int kMaxRecordCount = 99999999;
  static constexpr int kHeaderSize = 10;

  // folder ends with a separator (or is empty); recordCount: the data file's count (0
  // when the source does not know it yet). Loads the map file when there is one.
  CDuplicateChecker(const QString& folder, const QString& jobName, int recordCount);
  ~CDuplicateChecker();
  CDuplicateChecker(const CDuplicateChecker&) = delete;
  CDuplicateChecker& operator=(const CDuplicateChecker&) = delete;

  // Set when the map file does not fit the data file, or could not be read or is damaged
  // (it was then kept aside, as "<job>.dup.damaged" or a numbered copy beside earlier
  // ones, and an empty map replaces it), and while a map refused at an earlier start has
  // not been acknowledged (its refusal notice); the engine stops the line with it and
  // empties it.
  const QString& GetMessage() const { return m_message; }
  void ClearMessage() { m_message.clear(); }
  // The refusals of the map not acknowledged yet ("<job>.dup.refused"): the engine
  // removes the note once the operator has acknowledged the stop that showed them.
  const CRefusalNotice& GetRefusalNotice() const { return m_notice; }

  // Marks record index processed (only 0 <= index < record count); the processed count.
  int MarkProcessed(int index);
  bool IsProcessed(int index) const;
  // Whether the record's bit is set (IsProcessed without its trace of a duplicate).
  bool HasMark(int index) const;
  int GetProcessedCount() const;
  int GetRecordCount() const;
  bool HasBitmap() const { return m_hasBitmap; }
  // Makes room for records up to count - 1 (used when a source learns of records
  // beyond the count it started with). False when count is above the largest map.
  bool Grow(int count);

  // Writes the map file now (whole file, replaced atomically, synced; its name is synced
  // with its folder on the sync thread); true when written or when the file holds every
  // mark already.
  bool Save();
  // Some mark is not in the file yet, or the file is to be written whole.
  bool IsDirty() const;
  // Writes the one byte holding index's bit into the map file in place, so that a mark
  // survives the program being killed right after it (the system keeps what was
  // written), and has the sync thread make it durable. When there is no map file yet,
  // or the file does not hold this map's count, the whole map is saved instead. False
  // when nothing could be written.
  bool WriteMark(int index);

  // --- The marks on the disk -----------------------------------------------------------
  // The number of the last mark made (1: the marks loaded from the file).
  quint64 GetLastMark() const;
  // The marks up to this one are on the disk.
  quint64 GetDurableMark() const;
  bool IsDurable(quint64 mark) const { return mark <= GetDurableMark(); }
  // The marks loaded from the file are on the disk (the file and its folder were synced
  // as it was read, or there was none).
  bool AreLoadedMarksDurable() const { return IsDurable(kLoadedMark); }
  static constexpr quint64 kLoadedMark = 1;
  // Called on the thread that made the map when marks reached the disk, and when a sync
  // failed (error says why; the map is then to be written whole: Save).
  using SyncHandler = std::function<void(const QString& error)>;
  void SetSyncHandler(SyncHandler handler) { m_syncHandler = std::move(handler); }
  // Writes what the file lacks and syncs on the calling thread: true when every mark made
  // is on the disk.
  bool SyncNow();
  // The least time between two syncs of marks written in place.
  static constexpr int kSyncGapMs = 100;
  // The system call that makes what was written durable (fdatasync; fsync for the
  // folder); tests put one in that they hold back.
  using SyncFunction = int (*)(int fd);
  static void SetSyncFunction(SyncFunction function);
  // Why the last Save or WriteMark failed.
  QString GetWriteError() const;
  QString GetMapPath() const { return m_folder + m_jobName + QStringLiteral(".dup"); }
  QString GetReportPath() const { return m_folder + m_jobName + QStringLiteral(".miss"); }
  const QString& GetJobName() const { return m_jobName; }

  // The map's bytes as they are stored.
  QByteArray Encode() const;
  // Reads a stored map from the device; dataCount as for the constructor. Never
  // allocates more than the header's count allows (at most kMaxRecordCount bits).
  void Load(QIODevice& device, int dataCount);

  // --- Missed-record report ----------------------------------------------------------
  // The missed-record report (asks, writes, shows progress; see the file's comment).
  void ReportMissed(CZentrova* engine);
  // The report being written, or null.
  CMissedRecordReport* GetReport() const { return m_report.get(); }
  // The next record without a bit after the last one reported, or -1 at the end (the
  // report then finishes). Called by the worker and by the engine's record handling.
  int NextMissed();

 private:
  int CountBits() const;
  bool IsDirtyLocked() const { return m_dirty || m_unfiledByte; }
  // On the map's thread: a sync ended (its error, 0 when it went well).
  void OnSynced();
  void CloseMarkFile();
  // The message of a map that was not read (m_unread says why), kept aside as aside.
  QString UnreadMessage(const QString& aside) const;
  // Notes the refusal of the stored map, then keeps the map aside; notNoted is set to the
  // sentence the stop adds when the note could not be written.
  void RefuseStoredMap(QString* notNoted);

  QString m_folder;
  QString m_jobName;
  CRefusalNotice m_notice;
  QString m_message;
  QString m_unread;  // why the stored map was not read; empty when it was read or absent
  std::unique_ptr<CMissedRecordReport> m_report;
  bool m_hasBitmap = false;
  mutable std::mutex m_lock;  // bitmap, counts and report bookkeeping
  std::vector<std::uint8_t> m_bitmap;
  int m_recordCount = 0;
  int m_processedCount = 0;
  bool m_dirty = false;  // the file is to be written whole
  // The byte of a mark the file lacks: a mark is written to the file as soon as it is
  // made, so while the file can be written only the last one's waits; where a second byte
  // would wait (a write failed, no file yet) the map is to be written whole (m_dirty).
  std::optional<size_t> m_unfiledByte;
  quint64 m_lastMark = kLoadedMark;
  QString m_writeError;
  SyncHandler m_syncHandler;
  std::unique_ptr<CThreadNews> m_syncNews;  // the sync thread's news, on the map's thread
  std::unique_ptr<CFileSyncer> m_syncer;
  int m_markFd = -1;  // the file marks are written into in place (-1: none open)
  std::pair<quint64, quint64> m_markFile{0, 0};  // its device and inode
  int m_missedTotal = 0;
  int m_lastReported = -1;
  int m_reportedCount = 0;
};
