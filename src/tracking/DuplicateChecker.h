#pragma once
// The processed-record map of one job and data file: one bit per record, set once a
// piece carrying that record was logged good. It lives in the job's folder as
// "<job>.dup" (the record count as "%08d\r\n", then the bitmap, bit i % 8 of byte i / 8
// for record i), is read when the checker is made and written crash-safely (a whole
// new file renamed over the old one) when it is saved or deleted, so a job can be
// stopped and resumed. Record 0 is marked like every other: a data file without a
// header row has its first record there.
//
// It also runs the missed-record report ("<job>.miss"): every record without a bit,
// written by a worker thread for the local data file or record by record through the
// record source. The worker and the user-interface thread share the bitmap and the
// report bookkeeping under one lock, so records may be marked while a report runs.
#include <QByteArray>
#include <QString>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "RefusalNotice.h"

class QIODevice;
class CZentrova;
class CMissedRecordReport;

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
  int GetProcessedCount() const;
  int GetRecordCount() const;
  bool HasBitmap() const { return m_hasBitmap; }
  // Makes room for records up to count - 1 (used when a source learns of records
  // beyond the count it started with). False when count is above the largest map.
  bool Grow(int count);

  // Writes the map file now (whole file, replaced atomically); true when written or
  // when nothing changed since the last save.
  bool Save();
  bool IsDirty() const;
  // Writes the one byte holding index's bit into the map file in place, so that a mark
  // survives the program being killed right after it (the system keeps what was
  // written; the delayed whole-map save still follows to make it durable). When there is
  // no map file yet, or the file does not hold this map's count, the whole map is saved
  // instead. False when nothing could be written.
  bool WriteMark(int index);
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
  bool m_dirty = false;
  QString m_writeError;
  int m_missedTotal = 0;
  int m_lastReported = -1;
  int m_reportedCount = 0;
};
