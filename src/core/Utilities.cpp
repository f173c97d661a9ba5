#include "Utilities.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "DebugOutput.h"
#include "MessageBoxService.h"

CByteBuffer::~CByteBuffer() {
  if (m_pData != m_inline) delete[] m_pData;
}

char* CByteBuffer::Reserve(std::uint32_t size, bool keepContents) {
  if (size <= m_capacity) return m_pData;
  char* block = new char[size];
  if (keepContents) std::memcpy(block, m_pData, m_capacity);
  if (m_pData != m_inline) delete[] m_pData;
  m_pData = block;
  m_capacity = size;
  return m_pData;
}

CPathParts::CPathParts(const QString& path) {
  const QStringList pieces = QString(path).replace(QLatin1Char('\\'), QLatin1Char('/')).split(QLatin1Char('/'), Qt::SkipEmptyParts);
  if (path.startsWith(QLatin1Char('/'))) m_folder = QStringLiteral("/");
  for (qsizetype i = 0; i + 1 < pieces.size(); ++i) m_folder += pieces[i] + QLatin1Char('/');
  if (!pieces.isEmpty()) m_name = pieces.last();
  const qsizetype dot = m_name.lastIndexOf(QLatin1Char('.'));
  if (dot >= 0) m_extension = m_name.mid(dot);
}

void CPathParts::GetTitle(QString& out) const {
  const qsizetype at = m_extension.isEmpty() ? -1 : m_name.indexOf(m_extension);
  out = at < 0 ? m_name : m_name.left(at);
}

int TruncatedPixels(double value) {
  if (std::isnan(value)) return 0;
  if (value >= kMaxPixelExtent) return kMaxPixelExtent;
  if (value <= -kMaxPixelExtent) return -kMaxPixelExtent;
  return int(value);
}

bool StartsWithNoCase(const QString& prefix, const QString& text) {
  return text.startsWith(prefix, Qt::CaseInsensitive);
}

int FindPrefixIndex(const QString& text, const char* const* prefixes) {
  for (int i = 0; prefixes && prefixes[i]; ++i)
    if (StartsWithNoCase(QString::fromLatin1(prefixes[i]), text)) return i;
  return 0;
}

void FormatThousands(unsigned long long value, QString& out) {
  const QString digits = QString::number(value);
  out.clear();
  for (qsizetype i = 0; i < digits.size(); ++i) {
    const qsizetype fromRight = digits.size() - i;
    out += digits.at(i);
    if (fromRight > 1 && (fromRight - 1) % 3 == 0) out += QLatin1Char(',');
  }
}

double DistanceBetween(const QPoint& a, const QPoint& b) {
  const double dx = double(a.x()) - b.x(), dy = double(a.y()) - b.y();
  return std::sqrt(dx * dx + dy * dy);
}

void GetCenteredOrigin(const QRect& rect, const QSize& size, QPoint& out) {
  out = QPoint(rect.left() + (rect.width() - size.width()) / 2, rect.top() + (rect.height() - size.height()) / 2);
}

void CenterInRect(QPoint& out, const QRect& rect, const QSize& size) { GetCenteredOrigin(rect, size, out); }

namespace {
struct Hooks {
  std::mutex mutex;
  QString programFolder;
  ZvShellOpener opener;
  std::function<void(const QString&)> statusSink;
  std::function<void()> assertHandler;
};
Hooks& TheHooks() {
  static Hooks h;
  return h;
}

QString ExecutableFolder() {
  QString dir;
  if (QCoreApplication::instance()) {
    dir = QCoreApplication::applicationDirPath();
  } else {
    dir = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    dir = dir.isEmpty() ? QDir::currentPath() : QFileInfo(dir).absolutePath();
  }
  return dir.endsWith(QLatin1Char('/')) ? dir : dir + QLatin1Char('/');
}

int DefaultShellOpen(const QString& path, const QString& workingFolder) {
  const QFileInfo info(path);
  if (!info.exists()) return QFileInfo(info.absolutePath()).isDir() ? 2 : 3;
  if (!info.isReadable()) return 5;
  return QProcess::startDetached(QStringLiteral("xdg-open"), {path}, workingFolder) ? 33 : 31;
}
}  // namespace

void GetProgramFolder(QString& out) {
  {
    std::lock_guard<std::mutex> lock(TheHooks().mutex);
    out = TheHooks().programFolder;
  }
  if (out.isEmpty()) out = ExecutableFolder();
}

QString ProgramFolder() {
  QString s;
  GetProgramFolder(s);
  return s;
}

void SetProgramFolder(const QString& folder) {
  std::lock_guard<std::mutex> lock(TheHooks().mutex);
  TheHooks().programFolder =
      folder.isEmpty() || folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}

QString ShellOpenErrorText(int code) {
  switch (code) {
    case 2: return QStringLiteral("The specified file was not found.");
    case 3: return QStringLiteral("The specified path was not found. ");
    case 5: return QStringLiteral("The operating system denied access to the specified file.  ");
    case 8: return QStringLiteral("There was not enough memory to complete the operation. ");
    case 11: return QStringLiteral("The .exe file is invalid (non-Win32\u00AE .exe or error in .exe image). ");
    case 26: return QStringLiteral("A sharing violation occurred. ");
    case 27: return QStringLiteral("The file name association is incomplete or invalid. ");
    case 28: return QStringLiteral("The DDE transaction could not be completed because the request timed out. ");
    case 29: return QStringLiteral("The DDE transaction failed. ");
    case 30:
      return QStringLiteral(
          "The DDE transaction could not be completed because other DDE transactions were being processed. ");
    case 31:
      return QStringLiteral(
          "There is no application associated with the given file name extension. This error will also be "
          "returned if you attempt to print a file that is not printable. ");
    case 32: return QStringLiteral("The specified dynamic-link library was not found.  ");
    default: return QString();
  }
}

void SetShellOpener(ZvShellOpener opener) {
  std::lock_guard<std::mutex> lock(TheHooks().mutex);
  TheHooks().opener = std::move(opener);
}

bool ShellOpenFile(const QString& folder, const QString& fileName) {
  QString path = fileName;
  if (!folder.isEmpty())
    path = (folder.endsWith(QLatin1Char('/')) || folder.endsWith(QLatin1Char('\\')) ? folder : folder + QLatin1Char('/')) +
           fileName;
  ZvShellOpener opener;
  {
    std::lock_guard<std::mutex> lock(TheHooks().mutex);
    opener = TheHooks().opener;
  }
  const int code = opener ? opener(path, folder) : DefaultShellOpen(path, folder);
  if (code > 32) return true;
  const QString reason = ShellOpenErrorText(code);
  if (!reason.isEmpty())
    ZvMessageBox(QString::asprintf("Error opening %s\\%s\n%s", folder.toUtf8().constData(),
                                   fileName.toUtf8().constData(), reason.toUtf8().constData()),
                 QStringLiteral("Error:"));
  return false;
}

void SetStatusText(const QString& text) {
  std::function<void(const QString&)> sink;
  {
    std::lock_guard<std::mutex> lock(TheHooks().mutex);
    sink = TheHooks().statusSink;
  }
  if (sink) sink(text);
}

void SetStatusTextSink(std::function<void(const QString&)> sink) {
  std::lock_guard<std::mutex> lock(TheHooks().mutex);
  TheHooks().statusSink = std::move(sink);
}

void SetAssertFailureHandler(std::function<void()> handler) {
  std::lock_guard<std::mutex> lock(TheHooks().mutex);
  TheHooks().assertHandler = std::move(handler);
}

void ReportAssertFailure(const char* file, int line) {
  const QString text = QString::asprintf("!!!Assert failed!!!\n\nFile: %s\nLine: %d\n", file ? file : "", line);
  ZvDebug::Output(text);
  ZvMessageBox(text, QString(), ZV_MB_OK);
  std::function<void()> handler;
  {
    std::lock_guard<std::mutex> lock(TheHooks().mutex);
    handler = TheHooks().assertHandler;
  }
  if (handler) {
    handler();
    return;
  }
  std::abort();
}
