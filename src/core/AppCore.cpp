#include "AppCore.h"

#include <QCoreApplication>
#include <QStringList>
#include <cstdarg>

#include "MessageBoxService.h"
#include "StringTable.h"

namespace {
KovAppCore* g_appCore = nullptr;
}

KovAppCore* GetAppCore() { return g_appCore; }

KovAppCore::KovAppCore() {
  if (!g_appCore) g_appCore = this;
}

KovAppCore::~KovAppCore() {
  // The last line reaches only an open debug log file: no log window exists any more.
  m_logWindow = nullptr;
  Log(QStringLiteral("Exiting"));
  m_debugLogFile.reset();
  m_logQueue.clear();
  if (g_appCore == this) g_appCore = nullptr;
}

void KovAppCore::SetProgramFolder(const QString& folder) {
  m_programFolder = folder;
  if (!m_programFolder.isEmpty() && !m_programFolder.endsWith(QLatin1Char('/'))) m_programFolder += QLatin1Char('/');
}

// --- View ----------------------------------------------------------------------------

void KovAppCore::PublishView(QObject* view) {
  std::lock_guard<std::mutex> lock(m_viewMutex);
  m_view = view;
}

void KovAppCore::WithdrawView(QObject* view) {
  std::lock_guard<std::mutex> lock(m_viewMutex);
  if (m_view == view) m_view = nullptr;
}

bool KovAppCore::HasView() const {
  std::lock_guard<std::mutex> lock(m_viewMutex);
  return m_view != nullptr;
}

QObject* KovAppCore::GetView() const {
  std::lock_guard<std::mutex> lock(m_viewMutex);
  return m_view;
}

bool KovAppCore::PostToView(int message, CPostedMsg* record) {
  if (!record) return false;
  record->SetMessage(message);
  {
    // The view withdraws under the same lock before it is destroyed, so a record posted
    // here always reaches a live receiver; Qt deletes it after delivery or, when the view
    // goes first, together with the view's other pending events.
    std::lock_guard<std::mutex> lock(m_viewMutex);
    if (m_view) {
      QCoreApplication::postEvent(m_view, record);
      return true;
    }
  }
  delete record;
  return false;
}

void KovAppCore::SetLogWindow(IAppLogWindow* window) { m_logWindow = window; }

// --- Log fronts ------------------------------------------------------------------------

void KovAppCore::Log(const QString& text) { LogStamped(LOG_PLAIN, CPerfTime(), text); }

void KovAppCore::LogTyped(int type, const QString& text) { LogStamped(type, CPerfTime(), text); }

void KovAppCore::LogError(const QString& text) { LogStamped(LOG_ERROR, CPerfTime(), text); }

void KovAppCore::LogTypedV(int type, const CPerfTime& stamp, const char* format, va_list args) {
  LogStamped(type, stamp, QString::vasprintf(format, args));
}

void KovAppCore::LogTypedF(int type, const char* format, ...) {
  CPerfTime now;
  va_list args;
  va_start(args, format);
  LogTypedV(type, now, format, args);
  va_end(args);
}

void KovAppCore::LogStampedF(int type, const CPerfTime& stamp, const char* format, ...) {
  va_list args;
  va_start(args, format);
  LogTypedV(type, stamp, format, args);
  va_end(args);
}

#define ZV_LOG_FRONT(name, type)                 \
  void KovAppCore::name(const char* format, ...) { \
    CPerfTime now;                                 \
    va_list args;                                  \
    va_start(args, format);                        \
    LogTypedV(type, now, format, args);            \
    va_end(args);                                  \
  }
ZV_LOG_FRONT(LogF, LOG_PLAIN)
ZV_LOG_FRONT(LogNoticeF, LOG_NOTICE)
ZV_LOG_FRONT(LogWarningF, LOG_WARNING)
ZV_LOG_FRONT(LogErrorF, LOG_ERROR)
#undef ZV_LOG_FRONT

void KovAppCore::LogWarningResF(int stringId, ...) {
  CPerfTime now;
  QString format;
  LoadResString(format, stringId);
  const QByteArray f = format.toUtf8();
  va_list args;
  va_start(args, stringId);
  LogTypedV(LOG_WARNING, now, f.constData(), args);
  va_end(args);
}

void KovAppCore::LogColoredF(ZvRgb backColour, bool markTab, const char* format, ...) {
  CPerfTime now;
  va_list args;
  va_start(args, format);
  const QString text = QString::vasprintf(format, args);
  va_end(args);
  AddLogLine(LOG_PLAIN, now, markTab, ZvRGB(0, 0, 0), backColour, text);
}

void KovAppCore::LogStamped(int type, const CPerfTime& stamp, const QString& text) {
  ZvRgb textColour, backColour;
  GetLogLineColors(type, textColour, backColour);
  AddLogLine(type, stamp, true, textColour, backColour, text);
}

void KovAppCore::GetLogLineColors(int type, ZvRgb& textColour, ZvRgb& backColour) {
  textColour = ZvRGB(0, 0, 0);
  switch (type) {
    case LOG_NOTICE: backColour = ZvRGB(128, 232, 128); break;
    case LOG_WARNING: backColour = ZvRGB(185, 185, 255); break;
    case LOG_ERROR: backColour = ZvRGB(255, 164, 164); break;
    default: backColour = ZvRGB(255, 255, 255); break;
  }
}

void KovAppCore::GetLogTabColors(int type, ZvRgb& textColour, ZvRgb& backColour) {
  switch (type) {
    case LOG_NOTICE: textColour = ZvRGB(0, 0, 0); backColour = ZvRGB(128, 232, 128); break;
    case LOG_WARNING: textColour = ZvRGB(255, 255, 255); backColour = ZvRGB(0, 0, 255); break;
    case LOG_ERROR: textColour = ZvRGB(0, 0, 0); backColour = ZvRGB(255, 0, 0); break;
    default: textColour = ZvRGB(255, 255, 255); backColour = ZvRGB(0, 0, 0); break;
  }
}

// --- Common path -----------------------------------------------------------------------

QString KovAppCore::Prefixed(const QString& piece, const CPerfTime& stamp) const {
  if (!m_timestampLog) return piece;
  return QString::asprintf("%.4f: ", (stamp - m_startStamp).GetSeconds()) + piece;
}

void KovAppCore::WriteToDebugFile(const QString& piece, const CPerfTime& stamp) {
  // Every line is flushed at once so that a killed process leaves whole lines behind.
  m_debugLogFile->write((Prefixed(piece, stamp) + QStringLiteral("\r\n")).toUtf8());
  m_debugLogFile->flush();
}

void KovAppCore::AddLogLine(int type, const CPerfTime& stamp, bool markTab, ZvRgb textColour, ZvRgb backColour,
                            const QString& text) {
  // Queued lines always go before newer ones.
  if (m_logWindow && !m_logQueue.empty()) FlushPendingLog();
  if (m_logWindow) {
    ShowLogLine(type, stamp, markTab, textColour, backColour, false, text);
    return;
  }
  const bool toFile = m_debugLogFile != nullptr;
  if (toFile) {
    for (const QString& piece : text.split(QLatin1Char('\n'))) WriteToDebugFile(piece, stamp);
  }
  auto entry = std::make_unique<CLogEntry>();
  entry->type = type;
  entry->stamp = stamp;
  entry->text = text;
  entry->markTab = markTab;
  entry->writtenToFile = toFile;
  entry->textColour = textColour;
  entry->backColour = backColour;
  m_logQueue.push_back(std::move(entry));
}

void KovAppCore::ShowLogLine(int type, const CPerfTime& stamp, bool markTab, ZvRgb textColour, ZvRgb backColour,
                             bool writtenToFile, const QString& text) {
  if (!m_logWindow) return;
  for (const QString& piece : text.split(QLatin1Char('\n'))) {
    m_logWindow->AddLine(Prefixed(piece, stamp), textColour, backColour);
    if (m_debugLogFile && !writtenToFile) WriteToDebugFile(piece, stamp);
  }
  if (markTab) m_logWindow->FlagLogTab(type);
}

void KovAppCore::FlushPendingLog() {
  if (!m_logWindow) return;
  while (!m_logQueue.empty()) {
    std::unique_ptr<CLogEntry> e = std::move(m_logQueue.front());
    m_logQueue.pop_front();
    ShowLogLine(e->type, e->stamp, e->markTab, e->textColour, e->backColour, e->writtenToFile, e->text);
  }
}

void KovAppCore::EmptyLogQueue() { m_logQueue.clear(); }

// --- Debug switches --------------------------------------------------------------------

bool KovAppCore::ApplyDebugOptions(const CDebugOptions& o) {
  m_timestampLog = o.timestampLog;
  m_debugEnabled = o.enable;
  m_debugToLog = o.toLog;
  const unsigned oldMask = m_traceMask;
  m_traceMask = (o.images ? TRACE_IMAGES : 0u) | (o.decodes ? TRACE_DECODES : 0u) |
                (o.showSlotAttributes ? TRACE_SLOT_ATTRIBUTES : 0u);
  if (((oldMask ^ m_traceMask) & TRACE_SLOT_ATTRIBUTES) && m_rebuildSlotDisplay) m_rebuildSlotDisplay();

  bool toFile = o.toFile;
  if (o.toFile && !m_debugLogFile) {
    auto file = std::make_unique<QFile>(GetDebugLogFilePath());
    if (file->open(QIODevice::WriteOnly | QIODevice::Truncate)) {
      m_debugLogFile = std::move(file);
    } else {
      ZvMessageBox(QStringLiteral("Unable to open log file:\n\n\"%1\"").arg(GetDebugLogFilePath()));
      toFile = false;
    }
  } else if (!o.toFile && m_debugLogFile) {
    m_debugLogFile.reset();
  }
  m_saveDebugImages = o.saveImages;
  return toFile;
}
