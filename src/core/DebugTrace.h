#pragma once
// The program-wide debug trace of the line side: connection events, device protocol
// errors, engine decisions. Each line goes, optionally time-stamped, to the trace file
// (every line) and to the spy window (only lines whose category meets the mask).
//
// There is at most one trace, reached through CDebugTrace::Get(); it is null while
// tracing is off and every caller writes nothing then (ZvTracef does that test).
#include <QFile>
#include <QString>
#include <atomic>
#include <chrono>
#include <cstdarg>
#include <functional>
#include <map>
#include <mutex>

// Category bits chosen by the callers. The mask selects which reach the spy window.
enum ZvTraceCategory : unsigned {
  ZV_TRACE_ERROR = 0x1,
  ZV_TRACE_INFO = 0x2,
  ZV_TRACE_RUNLOG = 0x4,
  ZV_TRACE_ENGINE = 0x8,
  ZV_TRACE_ENGINE2 = 0x10,
  ZV_TRACE_PRINTER = 0x20,
  ZV_TRACE_CONTROLLER = 0x80,
  ZV_TRACE_TCP = 0x100,
  ZV_TRACE_SERIAL = 0x200,
  ZV_TRACE_JAM = 0x400,
  ZV_TRACE_OUTPUT_TRACKER = 0x800,
  ZV_TRACE_RECORD_SERVER = 0x1000,
  ZV_TRACE_RECORD_SOURCE = 0x2000,
  ZV_TRACE_ALL = 0xFFFFFFFFu,
};

// The window that shows trace lines (a text viewer outside the engine). The user
// interface provides one; the trace works without it.
class IDebugSpyWindow {
 public:
  virtual ~IDebugSpyWindow() = default;
  // False once the window has gone away.
  virtual bool IsWindow() const = 0;
  // Appends one line (line end included) at the end of the text.
  virtual void AppendText(const QString& line) = 0;
  // Removes all of the text.
  virtual void ClearText() = 0;
};

class CDebugTrace {
 public:
  // Finds the spy window ("Lum-Spy Window" with its text control); null when absent.
  using SpyWindowFinder = std::function<IDebugSpyWindow*()>;

  // window may be null. The trace ends inactive and without time stamps whatever
  // window was given or found.
  explicit CDebugTrace(IDebugSpyWindow* window = nullptr);
  ~CDebugTrace();
  CDebugTrace(const CDebugTrace&) = delete;
  CDebugTrace& operator=(const CDebugTrace&) = delete;

  // Looks for the spy window through the installed finder; true when one was found.
  bool AttachSpyWindow();
  // With a live window: output window = attached window = it, active. Else nothing.
  void SetWindow(IDebugSpyWindow* window);
  // Switches writing on or off; on also re-attaches the last window, off detaches it.
  void SetActive(bool active);
  bool IsActive() const { return m_active.load(); }
  void SetCategoryMask(unsigned mask) { m_mask.store(mask); }
  unsigned GetCategoryMask() const { return m_mask.load(); }
  void SetTimestamps(bool on) { m_timestamps.store(on); }

  // The same text written more than this many times within one second is not written
  // again until the second is over; the next line after it says how many copies were
  // left out. A peer that repeats one message thousands of times a second fills neither
  // the disk nor the spy window.
  static constexpr int kRepeatsPerSecond = 20;

  // Bytes of lines the trace writes in one second at most (file and window alike): a
  // flood of distinct lines (each with its own counter) is cut there, and once the second
  // is over a line says how many lines and bytes were left out.
  static constexpr qint64 kDefaultBytesPerSecond = 1024 * 1024;
  void SetBytesPerSecond(qint64 bytes);
  // The most the trace file holds: a line that would take it beyond rolls it over (the
  // full file becomes the file's name + ".1", replacing an older one, and a new file is
  // begun), so the trace never holds more than twice this on the disk.
  static constexpr qint64 kDefaultMaxFileBytes = 32 * 1024 * 1024;
  void SetMaxFileBytes(qint64 bytes);
  // The name the full trace file takes when it rolls over.
  static QString RolledFilePath(const QString& path) { return path + QStringLiteral(".1"); }

  // Writes one line when active: "%09.4f: " stamp when time stamps are on, the text,
  // trailing blanks and line ends replaced by one "\r\n". Lines are cut at 1023 bytes.
  // Bytes that are no text (control characters other than tab, C1 controls, format
  // characters such as bidirectional overrides, characters that show as nothing, bytes
  // that are no UTF-8) are written escaped ("\x1B"), never raw; so is a carriage return
  // inside the text ("\r"): the program breaks its own texts with line feeds, which stay.
  // Text from outside goes in through ZvTraceText, its line feeds escaped too.
  void Printf(unsigned category, const char* format, ...) __attribute__((format(printf, 3, 4)));
  void VPrintf(unsigned category, const char* format, va_list args);
  // Writes "Debug Mask = %d (0x%X)\n" when active.
  void LogMask();
  // Opens (creates empty) the trace file; true when opened. Failures are reported in
  // the trace itself.
  bool OpenFile(const QString& path);
  QString GetFilePath() const;
  // Reopens the open file empty, clears the window's text, restarts the stopwatch.
  void Restart();
  // Closes the file; inactive unless the window is still there.
  void Close();

  // The program-wide trace (null while tracing is off).
  static CDebugTrace* Get() { return s_trace.load(); }
  static void Publish(CDebugTrace* trace) { s_trace.store(trace); }
  // The engine's set-up: creates the trace, publishes it, activates it, restarts it,
  // sets the mask (and logs it), the time stamps and opens folder + file name when the
  // file name is not empty. Deletes a previous program trace first.
  static CDebugTrace* CreateProgramTrace(unsigned mask, bool timestamps, const QString& folder,
                                         const QString& fileName);
  // Deletes the program trace and clears the pointer.
  static void DeleteProgramTrace();

  // Installs the spy-window finder used by AttachSpyWindow (empty: none is ever found).
  static void SetSpyWindowFinder(SpyWindowFinder finder);

 private:
  double ElapsedSeconds() const;
  bool OpenFileLocked(const QString& path);
  // Writes a finished line (line end included) to the file and the window.
  void WriteLine(unsigned category, const char* line, int len);
  // Starts a new second (and says what the last one left out) when one is over.
  void StartSecondIfDue();
  // True when the text was written often enough in this second; counts it then.
  bool IsRepeatTooOften(unsigned category, const QByteArray& text);
  // True when a line of len bytes would go beyond this second's budget; counts it then.
  bool IsOverBudget(int len);
  // Writes one line per text left out since the second began, and forgets the counts.
  void FlushRepeats();
  // Writes the line that says what the budget left out this second, and forgets it.
  void FlushOverBudget();
  // The full file becomes RolledFilePath and a new one is begun.
  void RollFile();

  mutable std::recursive_mutex m_mutex;  // file, window pointers, stopwatch
  IDebugSpyWindow* m_output = nullptr;
  IDebugSpyWindow* m_attached = nullptr;
  std::chrono::steady_clock::time_point m_start;
  std::atomic<bool> m_timestamps{false};
  std::atomic<unsigned> m_mask{0xFFFFFFFFu};
  QFile m_file;
  std::atomic<bool> m_active{false};
  struct RepeatCount {
    unsigned category = 0;
    int written = 0;
    int leftOut = 0;
  };
  std::chrono::steady_clock::time_point m_second;  // when the current second began
  std::map<QByteArray, RepeatCount> m_repeats;
  qint64 m_bytesPerSecond = kDefaultBytesPerSecond;
  qint64 m_bytesThisSecond = 0;
  qint64 m_overBudgetLines = 0;
  qint64 m_overBudgetBytes = 0;
  qint64 m_maxFileBytes = kDefaultMaxFileBytes;
  qint64 m_fileBytes = 0;  // bytes in the open file

  static std::atomic<CDebugTrace*> s_trace;
};

// A spy window reached over a local socket: a viewer listens on the socket (a
// Unix-domain sequenced-packet socket) and shows the text it receives, one message per
// line; a lone form feed ("\f") tells it to remove all of its text. Lines are sent
// without blocking, so a viewer that falls behind or goes away only misses lines; the
// trace never waits for it.
class CSpyWindowSocket : public IDebugSpyWindow {
 public:
  explicit CSpyWindowSocket(const QString& path);
  ~CSpyWindowSocket() override;
  CSpyWindowSocket(const CSpyWindowSocket&) = delete;
  CSpyWindowSocket& operator=(const CSpyWindowSocket&) = delete;

  // Connects (again) to the viewer; true when one listens on the path.
  bool Connect();
  bool IsWindow() const override;
  void AppendText(const QString& line) override;
  void ClearText() override;
  QString Path() const { return m_path; }
  // Lines the viewer could not take (its socket was full).
  unsigned long long MissedLines() const { return m_missed.load(); }

  // "Lum-Spy Window" in the user's runtime folder (XDG_RUNTIME_DIR, else the
  // temporary folder): where the program looks for its viewer.
  static QString DefaultPath();
  // A finder for CDebugTrace::SetSpyWindowFinder: the process's socket window for the
  // path, connected again at each call; null when no viewer listens. The window lives
  // as long as the process, so a trace never holds a freed one.
  static CDebugTrace::SpyWindowFinder Finder(const QString& path);

 private:
  bool Send(const QByteArray& bytes);

  QString m_path;
  mutable std::mutex m_mutex;
  int m_socket = -1;
  std::atomic<unsigned long long> m_missed{0};
};

// Bytes as the trace shows them: printable ASCII and whole UTF-8 characters as they are,
// tab kept, every other byte as "\xNN", the bytes of C1 controls, Unicode line separators,
// every format character (Unicode category Cf: bidirectional marks and overrides,
// zero-width ones, the soft hyphen, the byte order mark, tag characters...) and the
// characters that show as nothing (the Hangul fillers, the combining grapheme joiner,
// variation selectors, the blank Braille pattern...) too (a terminal or an editor would
// let them change or hide how the text around them is shown); line feeds and
// carriage returns kept as they are unless escapeLineEnds, then written "\n" and "\r"
// (for text from outside, whose line ends must not start trace lines of their own).
QByteArray ZvTraceEscape(const QByteArray& bytes, bool escapeLineEnds);

// Text from outside the program (a peer's message, a reader's read, a data file's field)
// as a trace call takes it: UTF-8, escaped whole, its line ends written "\r" and "\n", so
// that it cannot start a trace line of its own that reads as one of the program's.
QByteArray ZvTraceText(const QString& text);

// Text from outside (a key, a read, a record's field, a peer's reply, a file's name) as the
// program quotes it inside a text of its own that reaches the trace (an E-stop's text, a
// file fault, a Log window line): escaped as ZvTraceText escapes it, its line ends (CR,
// LF, NEL, the line and paragraph separators) and invisible characters written visibly,
// so that it stays on one line in the trace and in a message box alike and only the
// program's own line breaks start new lines.
QString ZvQuotedText(const QString& text);

// Writes one line to the program trace when there is one (printf format).
void ZvTracef(unsigned category, const char* format, ...) __attribute__((format(printf, 2, 3)));
