#pragma once
// The application's side of the data file: owns the one loaded data file of the running
// job (path, source, the user-interface thread's reader, key index), opens and reloads
// it through load jobs on a worker, builds the key index, reports what went wrong, and
// serves records and OCR address matches.
//
// Use (all calls on the user-interface thread unless said otherwise):
//   CDataFileFront front(&host, &runner);     // host and runner optional, not owned
//   front.SetCurrentDefinition(&definition);  // the definition in effect (not owned)
//   front.OpenDataFile(path, true);           // Loaded / Failed / Cancelled
//   int i = front.FindRecordByKey("K123");    // -1 when absent
//   QList<QByteArray> fields; front.GetRecordFields(i, fields);
// Worker threads bring their own reader (front.Source()->CreateReader()) and call
// ReadRecordFields with it. A failed load shows one message (the message-box service)
// and leaves no data file loaded; a cancelled load leaves everything as it was.
//
// The application supplies the host (engine notice, data pane, dialogs, log) and a
// runner that shows the progress dialog; without one, loads run on a worker thread
// while the calling thread waits. For an OCR address read, the application finds the
// job camera of the read's number and its one OCR address tool (logging the notices
// "MatchRead: invalid camera num" or "MatchRead: tool mismatch" and answering false
// when it cannot), fills COcrMatchRules from the tool's data fields, case, substitution
// and pass-rate settings and the look-alike test, and calls MatchRead.
#include <QByteArray>
#include <QList>
#include <QString>
#include <memory>
#include <thread>
#include <vector>

#include "DataFileLoad.h"
#include "DataSource.h"
#include "RecordKeyIndex.h"

// One OCR address-block read carried with a piece: the engine stores the match result.
struct COcrAddressMatch {
  bool m_matched = false;
  int m_value = -1;
  int m_cameraNumber = 0;  // the camera that read it, from 1
  QByteArray m_read;
};

// The OCR address tool's match settings, resolved by the caller from the camera's tool.
struct COcrMatchRules {
  std::vector<int> dataFields;  // 0-based record fields that make the expected text
  bool caseSensitive = false;
  bool commonSubs = true;
  int passRate = 100;  // percent
  // True when a read character may stand for the expected one (look-alike pairs).
  bool (*lookAlike)(char expected, char read) = nullptr;
};

// How a comparison of an expected text with a read text ended.
struct COcrMatchOutcome {
  bool matched = false;
  bool passRateFailed = false;  // both texts were used up but too few characters counted, or nothing was read
  qsizetype position = 0;       // where the walk stopped in the expected text
};

// What the front asks of the program around it. Every method has a harmless default.
class IDataFileFrontHost {
 public:
  virtual ~IDataFileFrontHost() = default;
  // Records come from the local data file (not from a printer or record server).
  virtual bool UsesLocalDataFile() const { return true; }
  // The loaded file changed (after a load or an unload) and notify was set.
  virtual void OnLocalDataFileChanged() {}
  // The data pane shows the current file again.
  virtual void RefreshDataPane() {}
  // A load failed: the modeless data-file dialogs close.
  virtual void DestroyDataFileDialogs() {}
  // A warning line for the application log; the default writes to the app log when
  // there is one, else to the debug output.
  virtual void LogWarning(const QString& text);
  // One failure message with the exclamation icon; the default uses ZvMessageBox.
  virtual void ShowDataFileMessage(const QString& text);
};

class CDataFileFront {
 public:
  enum Outcome { Loaded = 0, Failed = 1, Cancelled = 2 };
  static constexpr int kMaxDuplicatesListed = 10;

  explicit CDataFileFront(IDataFileFrontHost* host = nullptr, IDataFileLoadRunner* runner = nullptr);
  ~CDataFileFront();
  CDataFileFront(const CDataFileFront&) = delete;
  CDataFileFront& operator=(const CDataFileFront&) = delete;

  void SetHost(IDataFileFrontHost* host) { m_host = host; }
  void SetRunner(IDataFileLoadRunner* runner) { m_runner = runner; }
  // The definition in effect (one element of the data-file type list); null: defaults.
  void SetCurrentDefinition(const CDataFileDefinition* definition) { m_current = definition; }
  const CDataFileDefinition* CurrentDefinition() const { return m_current; }

  // Loads the file with a copy of the current definition. Success installs it (the
  // previous file is released); failure shows its message and unloads; cancel changes
  // nothing. The path is stored on success and failure.
  Outcome OpenDataFile(const QString& path, bool notifyEngine);
  // Unloads the data file (key index deleted in the background).
  void ReleaseDataFile();

  // "Open Data File...": the open dialog's title and filter for the current definition
  // (databaseFilter: the settings' database extension filter).
  void OpenDialogText(const QString& databaseFilter, QString& title, QString& filter) const;
  // "Open Data File..." after the operator chose a file: loads it (engine told) and
  // returns true when the stored path changed, so the job must be marked modified;
  // this holds whether the load succeeded or not.
  bool OpenChosenDataFile(const QString& path);
  // "Data File Options..." closed with OK: keeps the reload check box and, when it is on
  // and a file is loaded, loads that file again. Returns true when it reloaded (the job
  // is then marked modified and the Lookup Key dialog shows the key field again).
  bool ApplyDataFileOptions(bool reloadChecked);

  const QString& Path() const { return m_path; }
  bool IsLoaded() const { return m_source != nullptr; }
  CDataSource* Source() const { return m_source.get(); }
  CDataSourceReader* OwnReader() const { return m_reader; }
  const CRecordKeyIndex* KeyIndex() const { return m_keyIndex.get(); }
  int RecordCount() const { return m_source ? m_source->GetRecordCount() : 0; }
  bool ReloadOnOptions() const { return m_reloadOnOptions; }
  void SetReloadOnOptions(bool on) { m_reloadOnOptions = on; }

  // Record whose key equals the text exactly; -1 when absent or without a key index.
  int FindRecordByKey(const QByteArray& key) const;
  // The same for a key as the operator types it (the file's characters,
  // CRecordText::KeyBytes): -1 when the file's page cannot hold one of its characters.
  int FindRecordByKeyText(QStringView key) const;
  // The same for a key the engine holds, 8-bit text made wide (a reader's read, a read
  // corrected by hand; CRecordText::ReadKeyBytes).
  int FindRecordByReadKey(QStringView key) const;
  // How the loaded file's records are held as 8-bit text (the platform's page without
  // one, CRecordText::WithoutDataFile). The file installed last is also
  // CRecordText::Loaded().
  CRecordText RecordText() const { return m_source ? m_source->RecordText() : CRecordText::WithoutDataFile(); }
  // Fields of a record through the front's own reader (user-interface thread): 0, or 1
  // without a data file or for a number outside 0..count-1 (fields untouched).
  int GetRecordFields(int record, QList<QByteArray>& fields);
  // The same with the caller's reader (any thread): 1 for a number outside the records.
  int ReadRecordFields(CDataSourceReader* reader, int record, QList<QByteArray>& fields) const;

  // Reads record i as 8-bit texts (CDataSource::ReadRecordAsText).
  static void ReadRecordAsText(CDataSource& source, CDataSourceReader& reader, int record, QList<QByteArray>& fields) {
    CDataSource::ReadRecordAsText(source, reader, record, fields);
  }
  // Builds the key index of every record (key field from 1; a record too short has the
  // empty key). Lists the first duplicates in file order. Returns false when cancelled.
  static bool BuildKeyIndex(CDataSource& source, CDataSourceReader& reader, int keyField, CRecordKeyIndex& index,
                            std::vector<int>& duplicates, IDataFileProgress* progress);
  // Matches an OCR address read against the expected record's fields.
  static bool MatchRead(const COcrAddressMatch& read, const QList<QByteArray>& expected, const COcrMatchRules& rules);
  // The comparison behind MatchRead of an expected text with a read text: blanks of the
  // expected text are skipped, a '?' read matches any character and is not counted, and
  // the counted share of the read must reach the pass rate.
  static COcrMatchOutcome MatchText(const QByteArray& expected, const QByteArray& read, const COcrMatchRules& rules);

  // The message of a text or variable source's result code.
  static QString TextResultMessage(int code, const QString& path);

 private:
  void Install(const QString& path, std::unique_ptr<CDataSource> source, std::unique_ptr<CRecordKeyIndex> index,
               const std::vector<int>& duplicates, bool notify);
  void Fail(const QString& path, const QString& message, bool notify);
  void DeleteInBackground(std::unique_ptr<CRecordKeyIndex> index);
  IDataFileFrontHost& Host() const;

  IDataFileFrontHost* m_host;
  IDataFileLoadRunner* m_runner;
  std::unique_ptr<IDataFileLoadRunner> m_defaultRunner;
  const CDataFileDefinition* m_current = nullptr;
  QString m_path;
  std::unique_ptr<CDataSource> m_source;
  CDataSourceReader* m_reader = nullptr;  // belongs to m_source
  std::unique_ptr<CRecordKeyIndex> m_keyIndex;
  bool m_reloadOnOptions = false;
  std::thread m_deleter;
};
