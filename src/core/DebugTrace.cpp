#include "DebugTrace.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QChar>
#include <QDir>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <map>
#include <memory>
#include <shared_mutex>
#include <utility>

std::atomic<CDebugTrace*> CDebugTrace::s_trace{nullptr};

namespace {
std::mutex& FinderMutex() {
  static std::mutex m;
  return m;
}
CDebugTrace::SpyWindowFinder& Finder() {
  static CDebugTrace::SpyWindowFinder f;
  return f;
}
constexpr int kLineBufferSize = 1024;
// The bytes as the trace shows them (ZvTraceEscape), with carriage returns and line feeds
// each escaped or kept as asked.
QByteArray EscapeBytes(const QByteArray& bytes, bool escapeCarriageReturns, bool escapeLineFeeds);
// Held shared by every ZvTracef call while it uses the program trace and exclusively
// while the trace is deleted, so a thread still writing a line never sees it freed.
std::shared_mutex& ProgramTraceLock() {
  static std::shared_mutex m;
  return m;
}
}  // namespace

CDebugTrace::CDebugTrace(IDebugSpyWindow* window) : m_start(std::chrono::steady_clock::now()) {
  SetWindow(window);
  AttachSpyWindow();
  // A new trace writes nothing until it is switched on, whatever window it found.
  m_active.store(false);
  m_timestamps.store(false);
}

CDebugTrace::~CDebugTrace() {
  // Closes the file only: the window may already be gone and is not asked.
  {
    std::lock_guard<std::recursive_mutex> l(m_mutex);
    if (m_file.isOpen()) {
      m_output = nullptr;  // the window may already be gone: only the file hears of it
      FlushRepeats();
      FlushOverBudget();
      m_file.close();
    }
  }
  // Never leave the program-wide pointer dangling.
  CDebugTrace* self = this;
  s_trace.compare_exchange_strong(self, nullptr);
}

void CDebugTrace::SetSpyWindowFinder(SpyWindowFinder finder) {
  std::lock_guard<std::mutex> l(FinderMutex());
  Finder() = std::move(finder);
}

bool CDebugTrace::AttachSpyWindow() {
  SpyWindowFinder finder;
  {
    std::lock_guard<std::mutex> l(FinderMutex());
    finder = Finder();
  }
  IDebugSpyWindow* w = finder ? finder() : nullptr;
  if (!w || !w->IsWindow()) return false;
  SetWindow(w);
  return true;
}

void CDebugTrace::SetWindow(IDebugSpyWindow* window) {
  if (!window || !window->IsWindow()) return;
  std::lock_guard<std::recursive_mutex> l(m_mutex);
  m_output = window;
  m_attached = window;
  m_active.store(true);
}

void CDebugTrace::SetActive(bool active) {
  m_active.store(active);
  if (active) {
    IDebugSpyWindow* attached;
    {
      std::lock_guard<std::recursive_mutex> l(m_mutex);
      attached = m_attached;
    }
    SetWindow(attached);
  } else {
    std::lock_guard<std::recursive_mutex> l(m_mutex);
    m_output = nullptr;
  }
}

double CDebugTrace::ElapsedSeconds() const {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - m_start).count();
}

void CDebugTrace::Printf(unsigned category, const char* format, ...) {
  va_list args;
  va_start(args, format);
  VPrintf(category, format, args);
  va_end(args);
}

void CDebugTrace::VPrintf(unsigned category, const char* format, va_list args) {
  if (!m_active.load()) return;
  std::lock_guard<std::recursive_mutex> l(m_mutex);
  StartSecondIfDue();
  char line[kLineBufferSize];
  int len = 0;
  if (m_timestamps.load()) {
    len = std::snprintf(line, sizeof line, "%09.4f: ", ElapsedSeconds());
    if (len < 0) len = 0;
    if (len > kLineBufferSize - 1) len = kLineBufferSize - 1;
  }
  const int textStart = len;
  int n = std::vsnprintf(line + len, sizeof line - size_t(len), format, args);
  if (n > 0) len += n;
  if (len > kLineBufferSize - 1) len = kLineBufferSize - 1;  // cut, never beyond the buffer
  line[len] = 0;
  len = int(std::strlen(line));
  // What a peer sent may be anything: the text goes escaped into the line, cut to the
  // buffer as any long line is. The program breaks its own texts with line feeds alone,
  // which stay; a carriage return inside the text came from outside (in a terminal it
  // would start the line again and write over it) and is escaped. The line ends the text
  // ends with stay too (they become the line's end).
  if (len > textStart) {
    const QByteArray raw(line + textStart, len - textStart);
    qsizetype body = raw.size();
    while (body > 0 && (raw[body - 1] == '\r' || raw[body - 1] == '\n' || raw[body - 1] == ' ')) --body;
    const QByteArray text = EscapeBytes(raw.left(body), true, false) + raw.mid(body);
    if (text != raw) {
      len = textStart + int(std::min<qsizetype>(text.size(), kLineBufferSize - 1 - textStart));
      std::memcpy(line + textStart, text.constData(), size_t(len - textStart));
      line[len] = 0;
    }
  }
  if (len >= 2) {
    while (len > 0 && (line[len - 1] == '\r' || line[len - 1] == '\n' || line[len - 1] == ' ')) --len;
    if (len > kLineBufferSize - 3) len = kLineBufferSize - 3;  // room for the line end
    const QByteArray text(line + std::min(textStart, len), std::max(0, len - textStart));
    if (IsRepeatTooOften(category, text)) return;
    line[len++] = '\r';
    line[len++] = '\n';
    line[len] = 0;
  }
  if (IsOverBudget(len)) return;
  WriteLine(category, line, len);
}

void CDebugTrace::SetBytesPerSecond(qint64 bytes) {
  std::lock_guard<std::recursive_mutex> l(m_mutex);
  m_bytesPerSecond = bytes;
}

void CDebugTrace::SetMaxFileBytes(qint64 bytes) {
  std::lock_guard<std::recursive_mutex> l(m_mutex);
  m_maxFileBytes = bytes;
}

void CDebugTrace::StartSecondIfDue() {
  const auto now = std::chrono::steady_clock::now();
  if (now - m_second < std::chrono::seconds(1)) return;
  FlushRepeats();
  FlushOverBudget();
  m_second = now;
  m_bytesThisSecond = 0;
}

bool CDebugTrace::IsRepeatTooOften(unsigned category, const QByteArray& text) {
  constexpr size_t kMaxTexts = 256;  // texts counted per second; further ones are written
  auto it = m_repeats.find(text);
  if (it == m_repeats.end()) {
    if (m_repeats.size() >= kMaxTexts) return false;
    it = m_repeats.emplace(text, RepeatCount{}).first;
  }
  RepeatCount& count = it->second;
  count.category = category;
  if (count.written < kRepeatsPerSecond) {
    ++count.written;
    return false;
  }
  ++count.leftOut;
  return true;
}

bool CDebugTrace::IsOverBudget(int len) {
  if (m_bytesThisSecond + len <= m_bytesPerSecond) {
    m_bytesThisSecond += len;
    return false;
  }
  ++m_overBudgetLines;
  m_overBudgetBytes += len;
  return true;
}

void CDebugTrace::FlushOverBudget() {
  if (m_overBudgetLines == 0) return;
  char line[kLineBufferSize];
  int len = 0;
  if (m_timestamps.load()) len = std::max(0, std::snprintf(line, sizeof line, "%09.4f: ", ElapsedSeconds()));
  const int n = std::snprintf(line + len, sizeof line - size_t(len),
                              "(%lld lines of %lld bytes in one second were not written: the trace writes at most "
                              "%lld bytes a second)\r\n",
                              static_cast<long long>(m_overBudgetLines), static_cast<long long>(m_overBudgetBytes),
                              static_cast<long long>(m_bytesPerSecond));
  if (n > 0) len = std::min(len + n, kLineBufferSize - 1);
  m_overBudgetLines = 0;
  m_overBudgetBytes = 0;
  WriteLine(ZV_TRACE_ERROR, line, len);
}

void CDebugTrace::FlushRepeats() {
  std::map<QByteArray, RepeatCount> repeats;
  repeats.swap(m_repeats);
  for (const auto& [text, count] : repeats) {
    if (count.leftOut == 0) continue;
    char line[kLineBufferSize];
    int len = 0;
    if (m_timestamps.load()) len = std::max(0, std::snprintf(line, sizeof line, "%09.4f: ", ElapsedSeconds()));
    const int n = std::snprintf(line + len, sizeof line - size_t(len),
                                "(%d more copies of this line in one second were not written: %.*s)", count.leftOut,
                                int(text.size()), text.constData());
    if (n > 0) len += n;
    if (len > kLineBufferSize - 3) len = kLineBufferSize - 3;
    line[len++] = '\r';
    line[len++] = '\n';
    line[len] = 0;
    WriteLine(count.category, line, len);
  }
}

void CDebugTrace::WriteLine(unsigned category, const char* line, int len) {
  if (m_file.isOpen() && m_maxFileBytes > 0 && m_fileBytes > 0 && m_fileBytes + len > m_maxFileBytes) RollFile();
  if (m_file.isOpen()) {
    m_fileBytes += len;
    // One write per line, flushed at once, so a killed process leaves whole lines.
    m_file.write(line, len);
    m_file.flush();
  }
  if ((category & m_mask.load()) != 0 && m_output) m_output->AppendText(QString::fromLocal8Bit(line, len));
}

void CDebugTrace::RollFile() {
  const QString path = m_file.fileName();
  const QString rolled = RolledFilePath(path);
  m_file.close();
  QFile::remove(rolled);
  const bool moved = QFile::rename(path, rolled);
  m_file.setFileName(path);
  m_fileBytes = 0;
  if (!m_file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return;  // the trace goes on without its file
  const QByteArray first = (moved ? "(The trace goes on here; its earlier lines are in " + rolled.toLocal8Bit() + ")"
                                  : "(The trace goes on here; its earlier lines could not be kept in " +
                                        rolled.toLocal8Bit() + ")") +
                           "\r\n";
  m_file.write(first);
  m_file.flush();
  m_fileBytes = first.size();
}

void CDebugTrace::LogMask() {
  if (!m_active.load()) return;
  unsigned mask = m_mask.load();
  Printf(ZV_TRACE_ALL, "Debug Mask = %d (0x%X)\n", int(mask), mask);
}

bool CDebugTrace::OpenFile(const QString& path) {
  std::lock_guard<std::recursive_mutex> l(m_mutex);
  return OpenFileLocked(path);
}

bool CDebugTrace::OpenFileLocked(const QString& path) {
  if (m_file.isOpen()) {
    Printf(ZV_TRACE_ERROR, "File already open: %s\n", m_file.fileName().toLocal8Bit().constData());
    return false;
  }
  m_file.setFileName(path);
  m_fileBytes = 0;
  if (!m_file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
    QByteArray text = m_file.errorString().toLocal8Bit().left(1024);
    Printf(ZV_TRACE_ERROR, "Error opening file: %s\n", text.constData());
    return false;
  }
  // Active before the header so that the file always starts with it.
  m_active.store(true);
  char stamp[64];
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  std::strftime(stamp, sizeof stamp, "Current Time: %m/%d/%y - %H:%M:%S", &local);
  Printf(ZV_TRACE_ALL, "%s", stamp);
  LogMask();
  Printf(ZV_TRACE_INFO, "File opened: %s\n", path.toLocal8Bit().constData());
  return true;
}

QString CDebugTrace::GetFilePath() const {
  std::lock_guard<std::recursive_mutex> l(m_mutex);
  return m_file.isOpen() ? m_file.fileName() : QString();
}

void CDebugTrace::Restart() {
  std::lock_guard<std::recursive_mutex> l(m_mutex);
  if (m_file.isOpen()) {
    const QString path = m_file.fileName();
    const bool wasActive = m_active.load();
    m_file.close();
    OpenFileLocked(path);
    m_active.store(wasActive);
  }
  if (m_output) m_output->ClearText();
  m_start = std::chrono::steady_clock::now();
}

void CDebugTrace::Close() {
  std::lock_guard<std::recursive_mutex> l(m_mutex);
  FlushRepeats();
  FlushOverBudget();
  if (m_file.isOpen()) m_file.close();
  if (!(m_output && m_output->IsWindow())) m_active.store(false);
}

CDebugTrace* CDebugTrace::CreateProgramTrace(unsigned mask, bool timestamps, const QString& folder,
                                             const QString& fileName) {
  DeleteProgramTrace();
  auto* trace = new CDebugTrace(nullptr);
  Publish(trace);
  trace->SetActive(true);
  trace->Restart();
  trace->SetCategoryMask(mask);
  trace->LogMask();
  trace->SetTimestamps(timestamps);
  if (!fileName.isEmpty()) {
    // Folder and name are joined as they stand; files written on Windows may use '\'.
    QString path = folder + fileName;
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    trace->OpenFile(path);
  }
  return trace;
}

void CDebugTrace::DeleteProgramTrace() {
  std::unique_lock<std::shared_mutex> lock(ProgramTraceLock());
  CDebugTrace* trace = s_trace.exchange(nullptr);
  delete trace;
}

void ZvTracef(unsigned category, const char* format, ...) {
  std::shared_lock<std::shared_mutex> lock(ProgramTraceLock());
  CDebugTrace* trace = CDebugTrace::Get();
  if (!trace) return;
  va_list args;
  va_start(args, format);
  trace->VPrintf(category, format, args);
  va_end(args);
}

namespace {
// The length of the UTF-8 character at p (n bytes left), or 0 when it is not a whole,
// well-formed one (no overlong form, no surrogate, nothing beyond U+10FFFF).
int Utf8CharLength(const unsigned char* p, qsizetype n) {
  const unsigned char b = p[0];
  int length = 0;
  unsigned char low = 0x80, high = 0xBF;  // the range of the second byte
  if (b >= 0xC2 && b <= 0xDF) {
    length = 2;
  } else if (b >= 0xE0 && b <= 0xEF) {
    length = 3;
    if (b == 0xE0) low = 0xA0;
    if (b == 0xED) high = 0x9F;
  } else if (b >= 0xF0 && b <= 0xF4) {
    length = 4;
    if (b == 0xF0) low = 0x90;
    if (b == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  if (n < length || p[1] < low || p[1] > high) return 0;
  for (int k = 2; k < length; ++k)
    if (p[k] < 0x80 || p[k] > 0xBF) return 0;
  return length;
}

// The code point of a well-formed UTF-8 character of the given length.
unsigned Utf8CodePoint(const unsigned char* p, int length) {
  if (length == 2) return (unsigned(p[0] & 0x1F) << 6) | unsigned(p[1] & 0x3F);
  if (length == 3) return (unsigned(p[0] & 0x0F) << 12) | (unsigned(p[1] & 0x3F) << 6) | unsigned(p[2] & 0x3F);
  return (unsigned(p[0] & 0x07) << 18) | (unsigned(p[1] & 0x3F) << 12) | (unsigned(p[2] & 0x3F) << 6) |
         unsigned(p[3] & 0x3F);
}

// Code points a text shows as nothing though they are no format character: those Unicode
// calls default ignorable (the combining grapheme joiner U+034F, the Hangul fillers U+115F,
// U+1160, U+3164 and U+FFA0, the Khmer inherent vowels, the Mongolian free variation
// selectors, the variation selectors, the reserved U+2065 and U+FFF0 to U+FFF8, the tag
// and other reserved characters of U+E0000 to U+E0FFF) and the blank Braille pattern
// U+2800, which fills a place as a filler does.
constexpr std::pair<unsigned, unsigned> kBlankRanges[] = {
    {0x034F, 0x034F}, {0x115F, 0x1160}, {0x17B4, 0x17B5}, {0x180B, 0x180F}, {0x2065, 0x2065},
    {0x2800, 0x2800}, {0x3164, 0x3164}, {0xFE00, 0xFE0F}, {0xFFA0, 0xFFA0}, {0xFFF0, 0xFFF8},
    {0x1BCA0, 0x1BCA3}, {0x1D173, 0x1D17A}, {0xE0000, 0xE0FFF},
};

// True for a well-formed UTF-8 character (of the given length) that a terminal or an
// editor does not show as itself: the C1 controls U+0080 to U+009F (U+009B starts a
// terminal command as ESC [ does); the line and paragraph separators U+2028 and U+2029,
// which an editor may take for line ends; every format character (category Cf: the
// bidirectional marks, embeddings, overrides and isolates, which reorder what follows,
// the zero-width characters, the soft hyphen, the byte order mark, the interlinear
// annotation marks, the tag characters...), which hide text or that there is text; and
// the blanks above.
bool IsLayoutControl(const unsigned char* p, int length) {
  const unsigned code = Utf8CodePoint(p, length);
  if ((code >= 0x80 && code <= 0x9F) || code == 0x2028 || code == 0x2029) return true;
  if (QChar::category(char32_t(code)) == QChar::Other_Format) return true;
  for (const auto& [first, last] : kBlankRanges)
    if (code >= first && code <= last) return true;
  return false;
}
}  // namespace

QByteArray ZvTraceEscape(const QByteArray& bytes, bool escapeLineEnds) {
  return EscapeBytes(bytes, escapeLineEnds, escapeLineEnds);
}

QByteArray ZvTraceText(const QString& text) { return ZvTraceEscape(text.toUtf8(), true); }

QString ZvQuotedText(const QString& text) { return QString::fromUtf8(ZvTraceText(text)); }

namespace {
QByteArray EscapeBytes(const QByteArray& bytes, bool escapeCarriageReturns, bool escapeLineFeeds) {
  QByteArray out;
  out.reserve(bytes.size());
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.constData());
  const qsizetype n = bytes.size();
  for (qsizetype i = 0; i < n;) {
    const unsigned char b = p[i];
    if (b == '\n' || b == '\r') {
      if (b == '\n' ? escapeLineFeeds : escapeCarriageReturns)
        out += b == '\n' ? "\\n" : "\\r";
      else
        out += char(b);
      ++i;
    } else if ((b >= 0x20 && b < 0x7F) || b == '\t') {
      out += char(b);
      ++i;
    } else if (const int length = b >= 0x80 ? Utf8CharLength(p + i, n - i) : 0;
               length > 0 && !IsLayoutControl(p + i, length)) {
      out.append(reinterpret_cast<const char*>(p + i), length);
      i += length;
    } else {
      char hex[5];
      std::snprintf(hex, sizeof hex, "\\x%02X", unsigned(b));
      out += hex;
      ++i;
    }
  }
  return out;
}
}  // namespace

CSpyWindowSocket::CSpyWindowSocket(const QString& path) : m_path(path) {}

CSpyWindowSocket::~CSpyWindowSocket() {
  std::lock_guard<std::mutex> l(m_mutex);
  if (m_socket >= 0) ::close(m_socket);
}

bool CSpyWindowSocket::Connect() {
  std::lock_guard<std::mutex> l(m_mutex);
  if (m_socket >= 0) {
    // Still connected to a live viewer: keep the connection.
    pollfd p{m_socket, POLLOUT, 0};
    if (::poll(&p, 1, 0) >= 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL)) == 0) return true;
    ::close(m_socket);
  }
  m_socket = -1;
  const QByteArray path = QFile::encodeName(m_path);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (path.isEmpty() || size_t(path.size()) >= sizeof address.sun_path) return false;
  std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
  const int s = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
  if (s < 0) return false;
  if (::connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::close(s);
    return false;
  }
  m_socket = s;
  return true;
}

bool CSpyWindowSocket::IsWindow() const {
  std::lock_guard<std::mutex> l(m_mutex);
  return m_socket >= 0;
}

bool CSpyWindowSocket::Send(const QByteArray& bytes) {
  std::lock_guard<std::mutex> l(m_mutex);
  if (m_socket < 0) return false;
  const ssize_t n = ::send(m_socket, bytes.constData(), size_t(bytes.size()), MSG_DONTWAIT | MSG_NOSIGNAL);
  if (n == ssize_t(bytes.size())) return true;
  if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == ENOBUFS || errno == EINTR)) {
    ++m_missed;  // the viewer is behind: the line is dropped, the trace goes on
    return false;
  }
  // The viewer has gone away.
  ::close(m_socket);
  m_socket = -1;
  return false;
}

void CSpyWindowSocket::AppendText(const QString& line) { Send(line.toUtf8()); }

void CSpyWindowSocket::ClearText() { Send(QByteArray("\f")); }

QString CSpyWindowSocket::DefaultPath() {
  QString folder = qEnvironmentVariable("XDG_RUNTIME_DIR");
  if (folder.isEmpty()) folder = QDir::tempPath();
  return QDir(folder).filePath(QStringLiteral("Lum-Spy Window"));
}

CDebugTrace::SpyWindowFinder CSpyWindowSocket::Finder(const QString& path) {
  static std::mutex mutex;
  static std::map<QString, std::unique_ptr<CSpyWindowSocket>>* windows =
      new std::map<QString, std::unique_ptr<CSpyWindowSocket>>();  // never freed: traces may point at them
  CSpyWindowSocket* window;
  {
    std::lock_guard<std::mutex> l(mutex);
    auto& slot = (*windows)[path];
    if (!slot) slot = std::make_unique<CSpyWindowSocket>(path);
    window = slot.get();
  }
  return [window]() -> IDebugSpyWindow* { return window->Connect() ? window : nullptr; };
}
