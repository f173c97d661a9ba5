#pragma once
// The background image saver: camera images the operator wants kept are written as JPEG
// files by a worker thread of its own (below normal priority), into run folders named
// after the time of their first image. A new run folder is started for the first image
// after every start, after every folder change and after every FileCount files. A failed
// save is reported to the log through the view and keeps its image at the head of the
// queued images; the worker tries it again after a pause that doubles with every failure
// in a row (1 s up to 30 s), or at once when a folder is chosen or the saver is stopped.
// The queue is bounded (by its images' bytes and by their number): when it is full the
// oldest images waiting are dropped, with one line to the log until an image is saved
// again, so a folder that cannot be written never eats the memory.
//
// Posters (the user-interface thread) and the worker share the queue under the queue
// lock; the lock is never held while a file is written. The worker never touches a
// window: it reports by posting records to the view.
#include <QString>
#include <QtGlobal>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

// The pixels of one camera image as the saver keeps them: 8-bit grey, rows of width
// bytes, top row first.
struct CSaverFrame {
  int width = 0;
  int height = 0;
  int sequenceNumber = 0;
  std::vector<std::uint8_t> pixels;
};

// Stop (kind 0); the base of the other commands.
class CImageSaveCommand {
 public:
  enum Kind : int { STOP = 0, SAVE = 1, SET_FOLDER = 2 };
  explicit CImageSaveCommand(int kind = STOP) : kind(kind) {}
  virtual ~CImageSaveCommand() = default;
  const int kind;
};

class CSaveImageCommand : public CImageSaveCommand {
 public:
  CSaveImageCommand() : CImageSaveCommand(SAVE) {}
  std::shared_ptr<const CSaverFrame> frame;
  int cameraNumber = 0;
  bool cameraHasNoTools = false;
  QString readText;
  std::int64_t time = 0;  // seconds since 1970
};

class CSetImageFolderCommand : public CImageSaveCommand {
 public:
  explicit CSetImageFolderCommand(const QString& folder) : CImageSaveCommand(SET_FOLDER), folder(folder) {}
  QString folder;
};

class CImageSaver {
 public:
  // Settings of [ImageSave].
  struct Options {
    int fileCount = 1000;
    bool decodeResultInFileName = true;
    int jpegQuality = 100;
  };
  // Receives each error line (log type 3). By default it is posted to the view.
  using Reporter = std::function<void(int type, const QString& text)>;

  CImageSaver();
  // Stops the worker (as shut-down does) when it still runs and waits for it.
  ~CImageSaver();
  CImageSaver(const CImageSaver&) = delete;
  CImageSaver& operator=(const CImageSaver&) = delete;

  void SetOptions(const Options& options);
  // The image folder before the worker starts; later changes go through a command.
  void SetImageFolder(const QString& folder);
  void SetReporter(Reporter reporter) { m_reporter = std::move(reporter); }
  // Pause after every saved file, so that saving never competes with inspection
  // (100 ms).
  void SetPauseAfterSave(int milliseconds) { m_pauseMs = milliseconds; }
  // The bound of the queued images: their pixel bytes and their number.
  static constexpr qint64 kDefaultQueueBytes = qint64(256) << 20;
  static constexpr int kDefaultQueueImages = 5000;
  void SetQueueLimit(qint64 bytes, int images);
  // The first pause after a failed save, and the longest one.
  static constexpr int kFirstRetryMs = 1000;
  static constexpr int kLongestRetryMs = 30000;
  void SetRetryPauses(int firstMs, int longestMs);
  // Images dropped from the full queue since the saver was made.
  int GetDroppedCount() const;

  // Marks the saver running and starts its worker below normal priority. False when it
  // already runs or no thread could be had.
  bool Start();
  // Takes ownership: at the front (stop, set folder) or at the back (save) of the queue,
  // then wakes the worker.
  void Post(CImageSaveCommand* command, bool atFront);
  // The stop command at the front of the queue.
  void PostStop() { Post(new CImageSaveCommand(CImageSaveCommand::STOP), true); }
  // Cleared by the worker as its last action.
  bool IsRunning() const { return m_running.load(); }
  // Waits for a stopped worker's thread to end.
  void Join();
  bool IsQueueEmpty() const;
  int QueuedCount() const;

  // Worker state, for the owner's display and tests.
  QString GetRunFolder() const;
  int GetFilesInRunFolder() const;
  bool IsErrorPending() const { return m_errorPending.load(); }

  // "%y-%m-%d %H.%M.%S" in local time.
  static QString FormatTime(std::int64_t time);
  // Letters, digits and "^&'@{}[],$=!-#()%.+~_" stay; every other character becomes '_'.
  static QString FilterReadText(const QString& text);
  // The file name of a save inside the run folder.
  static QString MakeFileName(const QString& runFolder, const CSaveImageCommand& command, bool decodeResultInFileName);
  // Writes the frame as a grey JPEG file (written whole or not at all). False with a
  // reason on failure.
  static bool WriteJpeg(const QString& path, const CSaverFrame& frame, int quality, QString* reason = nullptr);

 private:
  void Run();
  bool SaveQueuedImage(CSaveImageCommand* command);
  void Report(const QString& text);
  static qint64 BytesOf(const CImageSaveCommand* command);
  // Under the queue lock: drops the oldest waiting images while the queue is beyond its
  // bound; the number dropped.
  int DropOldestLocked();

  Options m_options;
  Reporter m_reporter;
  int m_pauseMs = 100;

  std::atomic<bool> m_running{false};
  std::atomic<bool> m_errorPending{false};
  bool m_quit = false;
  bool m_stopRequested = false;
  bool m_newRunFolderNeeded = true;
  QString m_imageFolder;
  QString m_runFolder;
  int m_filesInRunFolder = 0;

  mutable std::mutex m_queueLock;
  std::deque<CImageSaveCommand*> m_queue;
  std::condition_variable m_wake;
  bool m_wakeSet = false;  // the auto-reset wake event
  // Set by the commands that end the pause after a failed save (stop, set folder).
  bool m_commandWake = false;
  qint64 m_queuedBytes = 0;
  int m_queuedImages = 0;
  qint64 m_limitBytes = kDefaultQueueBytes;
  int m_limitImages = kDefaultQueueImages;
  int m_dropped = 0;
  int m_droppedSinceSaved = 0;
  bool m_dropReported = false;  // since the last saved image
  int m_firstRetryMs = kFirstRetryMs;
  int m_longestRetryMs = kLongestRetryMs;
  int m_retryMs = 0;  // the pause before the next try; 0 while no save failed
  mutable std::mutex m_stateLock;  // run folder and count as the owner reads them
  std::thread m_thread;
};
