#pragma once
// Small helpers shared across the program: an inline-storage byte buffer, a scoped lock
// guard, a high-resolution stopwatch, value and text helpers, the program's folder,
// opening a file with its associated program, path splitting and the assertion report.
//
// Nothing here uses widgets. What needs the user interface (the status bar, opening a
// file with the desktop) goes through a hook that the user interface installs.
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <vector>

// A buffer whose first 512 bytes need no heap block.
class CByteBuffer {
 public:
  static constexpr std::uint32_t kInlineSize = 512;
  CByteBuffer() : m_capacity(kInlineSize), m_pData(m_inline) {}
  ~CByteBuffer();
  CByteBuffer(const CByteBuffer&) = delete;
  CByteBuffer& operator=(const CByteBuffer&) = delete;

  // Grows to exactly size bytes when size exceeds the capacity, copying the old
  // capacity's bytes when keepContents is set. Returns the data pointer.
  char* Reserve(std::uint32_t size, bool keepContents);
  char* Data() { return m_pData; }
  const char* Data() const { return m_pData; }
  std::uint32_t Capacity() const { return m_capacity; }
  bool IsInline() const { return m_pData == m_inline; }

 private:
  std::uint32_t m_capacity;
  char* m_pData;
  char m_inline[kInlineSize];
};

// Holds a lock on a synchronisation object (anything with lock() and unlock()) for the
// guard's lifetime.
template <class Lockable>
class CLockGuard {
 public:
  explicit CLockGuard(Lockable& object) : m_object(object) { m_object.lock(); }
  ~CLockGuard() { m_object.unlock(); }
  CLockGuard(const CLockGuard&) = delete;
  CLockGuard& operator=(const CLockGuard&) = delete;

 private:
  Lockable& m_object;
};

// High-resolution elapsed time in seconds (started at construction and by Start).
class CStopwatch {
 public:
  CStopwatch() { Start(); }
  void Start() {
    m_start = std::chrono::steady_clock::now();
    m_offset = 0;
  }
  double GetElapsedSeconds() const {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - m_start).count() + m_offset;
  }

 private:
  std::chrono::steady_clock::time_point m_start;
  double m_offset = 0;
};

// Parts of a path: folder (with its trailing separator), file name and extension (from
// the last "." of the name on, dot included).
class CPathParts {
 public:
  explicit CPathParts(const QString& path);
  // The file name up to the first occurrence of the extension in it.
  void GetTitle(QString& out) const;
  QString m_folder;
  QString m_name;
  QString m_extension;
};

// Values.
template <class T>
void ClampValue(const T& low, const T& high, T& value) {
  if (value < low) value = low;
  if (value > high) value = high;
}
template <class T>
void StoreIfGreater(const T& value, T& target) {
  if (value > target) target = value;
}
inline int AbsInt(int value) { return value < 0 ? -value : value; }
// Pixels computed with a factor that a file or the user gave (any finite double): int(value),
// the fraction dropped, limited to +-kMaxPixelExtent, far beyond any image, so that a sum
// of a few coordinates and such extents cannot overflow an int; NaN gives 0. (int() of a
// value beyond the int range is undefined.)
constexpr int kMaxPixelExtent = 1 << 24;
int TruncatedPixels(double value);
template <class T>
bool EraseValue(std::vector<T*>& values, const T* value) {
  auto it = std::find(values.begin(), values.end(), value);
  if (it == values.end()) return false;
  values.erase(it);
  return true;
}
template <class T>
int IndexOfValue(const std::vector<T*>& values, const T* value) {
  auto it = std::find(values.begin(), values.end(), value);
  return it == values.end() ? -1 : int(it - values.begin());
}

// Text.
bool StartsWithNoCase(const QString& prefix, const QString& text);
// Index of the first prefix (list ended by a null entry) the text begins with, letters
// compared without case; 0 also when none matches.
int FindPrefixIndex(const QString& text, const char* const* prefixes);
// Decimal with "," between each group of three digits counted from the right.
void FormatThousands(unsigned long long value, QString& out);

// Geometry.
double DistanceBetween(const QPoint& a, const QPoint& b);
// Top-left corner that centres size in rect (integer division).
void GetCenteredOrigin(const QRect& rect, const QSize& size, QPoint& out);
void CenterInRect(QPoint& out, const QRect& rect, const QSize& size);

// The folder of the program's own file, with its trailing "/". A folder set with
// SetProgramFolder (tests, a relocated installation) takes its place; an empty text
// restores the executable's folder.
void GetProgramFolder(QString& out);
QString ProgramFolder();
void SetProgramFolder(const QString& folder);

// Opens a file with its associated program. The path is the file name alone when the
// folder is empty, else the folder and the file name. The opener returns a code above
// 32 on success, otherwise one of the platform's failure codes (2 file not found, 3 path
// not found, 5 access denied, 31 no associated program, ...); a failure with a known
// reason is shown in a message box. True on success.
bool ShellOpenFile(const QString& folder, const QString& fileName);
// The desktop opener (path, working folder) -> code. The user interface installs one;
// without it the file is handed to xdg-open.
using ZvShellOpener = std::function<int(const QString& path, const QString& workingFolder)>;
void SetShellOpener(ZvShellOpener opener);
// The reason text of a failure code of ShellOpenFile, empty when the code has none.
QString ShellOpenErrorText(int code);

// Pane 0 of the main window's status bar (an empty text clears it). The user interface
// installs the sink; without one the text is dropped.
void SetStatusText(const QString& text);
void SetStatusTextSink(std::function<void(const QString&)> sink);

// Internal consistency failure: writes "!!!Assert failed!!!..." to the debug output,
// shows it in a message box, then ends the program (a test may install a handler in
// place of the ending).
void ReportAssertFailure(const char* file, int line);
void SetAssertFailureHandler(std::function<void()> handler);
