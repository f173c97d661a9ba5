#include "ImageSaver.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>
#include <chrono>
#include <csetjmp>
#include <cstdlib>
#include <cstdio>
#include <ctime>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <jpeglib.h>

#include "AppCore.h"
#include "StringTable.h"

namespace {

// libjpeg reports errors through a callback that must not return: it jumps back to the
// call that set the jump buffer, so a failure never ends the process.
struct JpegErrorManager {
  jpeg_error_mgr base;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

void JpegErrorExit(j_common_ptr info) {
  auto* manager = reinterpret_cast<JpegErrorManager*>(info->err);
  (*info->err->format_message)(info, manager->message);
  std::longjmp(manager->jump, 1);
}

void JpegOutputMessage(j_common_ptr) {}  // warnings are not shown

// Encodes into memory. The buffer is freed by the caller with free().
bool EncodeJpeg(const CSaverFrame& frame, int quality, unsigned char*& buffer, unsigned long& size, QString& reason) {
  jpeg_compress_struct info{};
  JpegErrorManager errors{};
  info.err = jpeg_std_error(&errors.base);
  errors.base.error_exit = JpegErrorExit;
  errors.base.output_message = JpegOutputMessage;
  buffer = nullptr;
  size = 0;
  if (setjmp(errors.jump)) {
    reason = QString::fromLatin1(errors.message);
    jpeg_destroy_compress(&info);
    return false;
  }
  jpeg_create_compress(&info);
  jpeg_mem_dest(&info, &buffer, &size);
  info.image_width = JDIMENSION(frame.width);
  info.image_height = JDIMENSION(frame.height);
  info.input_components = 1;
  info.in_color_space = JCS_GRAYSCALE;
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, quality, TRUE);
  jpeg_start_compress(&info, TRUE);
  while (info.next_scanline < info.image_height) {
    JSAMPROW row = const_cast<JSAMPROW>(frame.pixels.data() + size_t(info.next_scanline) * size_t(frame.width));
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  return true;
}

void LowerThreadPriority() {
  // Below normal: a nice value of 5 for this thread alone (Linux threads have their own).
  ::setpriority(PRIO_PROCESS, id_t(::syscall(SYS_gettid)), 5);
}

}  // namespace

CImageSaver::CImageSaver() {
  m_reporter = [](int type, const QString& text) {
    KovAppCore* app = GetAppCore();
    if (!app) return;
    auto* msg = new CTextMsg(WM_APP_LOG);
    msg->number = type;
    msg->text = text;
    app->PostToView(WM_APP_LOG, msg);  // deletes the record when it cannot be posted
  };
}

CImageSaver::~CImageSaver() {
  if (m_thread.joinable()) {
    if (m_running.load()) PostStop();
    m_thread.join();
  }
  for (CImageSaveCommand* command : m_queue) delete command;
  m_queue.clear();
}

void CImageSaver::SetOptions(const Options& options) {
  std::lock_guard<std::mutex> lock(m_stateLock);
  m_options = options;
}

void CImageSaver::SetImageFolder(const QString& folder) {
  std::lock_guard<std::mutex> lock(m_stateLock);
  m_imageFolder = folder;
}

bool CImageSaver::Start() {
  if (m_running.load() || m_thread.joinable()) return false;
  m_running = true;
  try {
    m_thread = std::thread([this] {
      LowerThreadPriority();
      Run();
    });
  } catch (const std::system_error&) {
    m_running = false;
    return false;
  }
  return true;
}

void CImageSaver::Join() {
  if (m_thread.joinable()) m_thread.join();
}

void CImageSaver::SetQueueLimit(qint64 bytes, int images) {
  std::lock_guard<std::mutex> lock(m_queueLock);
  m_limitBytes = std::max<qint64>(bytes, 0);
  m_limitImages = std::max(images, 1);
}

void CImageSaver::SetRetryPauses(int firstMs, int longestMs) {
  std::lock_guard<std::mutex> lock(m_queueLock);
  m_firstRetryMs = std::max(firstMs, 1);
  m_longestRetryMs = std::max(longestMs, m_firstRetryMs);
}

int CImageSaver::GetDroppedCount() const {
  std::lock_guard<std::mutex> lock(m_queueLock);
  return m_dropped;
}

qint64 CImageSaver::BytesOf(const CImageSaveCommand* command) {
  if (!command || command->kind != CImageSaveCommand::SAVE) return 0;
  const auto* save = static_cast<const CSaveImageCommand*>(command);
  return save->frame ? qint64(save->frame->pixels.size()) : 0;
}

int CImageSaver::DropOldestLocked() {
  int dropped = 0;
  // The newest image stays: it is the one the operator is most likely to look for.
  while ((m_queuedBytes > m_limitBytes || m_queuedImages > m_limitImages) && m_queuedImages > 1) {
    auto it = std::find_if(m_queue.begin(), m_queue.end(),
                           [](const CImageSaveCommand* c) { return c->kind == CImageSaveCommand::SAVE; });
    if (it == m_queue.end()) break;
    CImageSaveCommand* oldest = *it;
    m_queue.erase(it);
    m_queuedBytes -= BytesOf(oldest);
    --m_queuedImages;
    delete oldest;
    ++dropped;
  }
  m_dropped += dropped;
  m_droppedSinceSaved += dropped;
  return dropped;
}

void CImageSaver::Post(CImageSaveCommand* command, bool atFront) {
  if (!command) return;
  QString report;
  {
    std::lock_guard<std::mutex> lock(m_queueLock);
    if (atFront)
      m_queue.push_front(command);
    else
      m_queue.push_back(command);
    if (command->kind == CImageSaveCommand::SAVE) {
      m_queuedBytes += BytesOf(command);
      ++m_queuedImages;
      if (DropOldestLocked() > 0 && !m_dropReported) {
        m_dropReported = true;
        report = QStringLiteral("The queue of images to save is full: the oldest images waiting are dropped "
                                "(%1 images, %2 MB wait).")
                     .arg(m_queuedImages)
                     .arg(double(m_queuedBytes) / double(1 << 20), 0, 'f', 1);
      }
    } else {
      // A stop or a new folder is taken at once, even while a failed save pauses.
      m_commandWake = true;
    }
    m_wakeSet = true;
  }
  m_wake.notify_one();
  if (!report.isEmpty()) Report(report);
}

bool CImageSaver::IsQueueEmpty() const {
  std::lock_guard<std::mutex> lock(m_queueLock);
  return m_queue.empty();
}

int CImageSaver::QueuedCount() const {
  std::lock_guard<std::mutex> lock(m_queueLock);
  return int(m_queue.size());
}

QString CImageSaver::GetRunFolder() const {
  std::lock_guard<std::mutex> lock(m_stateLock);
  return m_runFolder;
}

int CImageSaver::GetFilesInRunFolder() const {
  std::lock_guard<std::mutex> lock(m_stateLock);
  return m_filesInRunFolder;
}

void CImageSaver::Report(const QString& text) {
  if (m_reporter) m_reporter(3, text);
}

void CImageSaver::Run() {
  {
    std::lock_guard<std::mutex> lock(m_stateLock);
    m_newRunFolderNeeded = true;
  }
  m_stopRequested = false;
  m_errorPending = false;
  m_quit = false;
  while (!m_quit) {
    {
      std::unique_lock<std::mutex> lock(m_queueLock);
      if (m_retryMs > 0 && m_errorPending) {
        // After a failed save: new images do not wake the worker (each would fail the
        // same way); the pause ends by itself, or with a stop or a new folder.
        m_wake.wait_for(lock, std::chrono::milliseconds(m_retryMs), [this] { return m_commandWake; });
      } else {
        m_wake.wait(lock, [this] { return m_wakeSet; });
      }
      m_wakeSet = false;  // auto-reset
      m_commandWake = false;
    }
    for (;;) {  // one pass
      CImageSaveCommand* command = nullptr;
      {
        std::lock_guard<std::mutex> lock(m_queueLock);
        if (m_queue.empty()) {
          m_quit = m_stopRequested;
          break;
        }
        command = m_queue.front();
        m_queue.pop_front();
        if (command->kind == CImageSaveCommand::SAVE) {
          m_queuedBytes -= BytesOf(command);
          --m_queuedImages;
        }
      }
      if (command->kind == CImageSaveCommand::STOP) {
        m_stopRequested = true;
        if (m_errorPending) m_quit = true;
      } else if (command->kind == CImageSaveCommand::SAVE) {
        if (!SaveQueuedImage(static_cast<CSaveImageCommand*>(command))) {
          // The save put the command back into the queue; the pass ends.
          m_quit = m_stopRequested;
          break;
        }
      } else if (command->kind == CImageSaveCommand::SET_FOLDER) {
        m_errorPending = false;
        m_retryMs = 0;
        std::lock_guard<std::mutex> lock(m_stateLock);
        m_newRunFolderNeeded = true;
        m_imageFolder = static_cast<CSetImageFolderCommand*>(command)->folder;
      }
      delete command;
    }
  }
  {
    std::lock_guard<std::mutex> lock(m_queueLock);
    for (CImageSaveCommand* command : m_queue) delete command;
    m_queue.clear();
    m_queuedBytes = 0;
    m_queuedImages = 0;
  }
  m_running = false;
}

QString CImageSaver::FormatTime(std::int64_t time) {
  const std::time_t t = std::time_t(time);
  std::tm local{};
  localtime_r(&t, &local);
  char text[64];
  if (std::strftime(text, sizeof text, "%y-%m-%d %H.%M.%S", &local) == 0) text[0] = '\0';
  return QString::fromLatin1(text);
}

QString CImageSaver::FilterReadText(const QString& text) {
  static const QString kKept = QStringLiteral("^&'@{}[],$=!-#()%.+~_");
  QString out;
  out.reserve(text.size());
  for (QChar c : text) {
    const char16_t u = c.unicode();
    const bool keep = (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') ||
                      (u < 128 && kKept.contains(c));
    out += keep ? c : QLatin1Char('_');
  }
  return out;
}

QString CImageSaver::MakeFileName(const QString& runFolder, const CSaveImageCommand& command,
                                  bool decodeResultInFileName) {
  const QString t = FormatTime(command.time);
  const int s = command.frame ? command.frame->sequenceNumber : 0;
  const int c = command.cameraNumber;
  QString name;
  if (command.cameraHasNoTools) {
    name = QStringLiteral("%1-%2 C %3.jpg").arg(t).arg(s).arg(c);
  } else if (decodeResultInFileName) {
    const QString mark = command.readText.isEmpty() ? QStringLiteral("X") : QStringLiteral("P ");
    name = QStringLiteral("%1-%2 T %3 %4%5.jpg").arg(t).arg(s).arg(c).arg(mark, FilterReadText(command.readText));
  } else {
    name = QStringLiteral("%1-%2 T %3 %4.jpg")
               .arg(t)
               .arg(s)
               .arg(c)
               .arg(command.readText.isEmpty() ? QStringLiteral("X") : QStringLiteral("P"));
  }
  return runFolder + QLatin1Char('/') + name;
}

bool CImageSaver::WriteJpeg(const QString& path, const CSaverFrame& frame, int quality, QString* reason) {
  QString why;
  bool ok = frame.width > 0 && frame.height > 0 &&
            frame.pixels.size() >= size_t(frame.width) * size_t(frame.height);
  if (!ok) why = QStringLiteral("no image");
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  if (ok) ok = EncodeJpeg(frame, std::clamp(int(std::uint8_t(quality)), 1, 100), buffer, size, why);
  if (ok) {
    QSaveFile file(path);
    ok = file.open(QIODevice::WriteOnly | QIODevice::Unbuffered) &&
         file.write(reinterpret_cast<const char*>(buffer), qint64(size)) == qint64(size) && file.commit();
    if (!ok) why = file.errorString();
  }
  std::free(buffer);
  if (!ok && reason) *reason = why;
  return ok;
}

bool CImageSaver::SaveQueuedImage(CSaveImageCommand* command) {
  Options options;
  QString imageFolder;
  bool newRunFolder;
  {
    std::lock_guard<std::mutex> lock(m_stateLock);
    options = m_options;
    imageFolder = m_imageFolder;
    newRunFolder = m_newRunFolderNeeded;
  }
  bool ok = true;
  if (newRunFolder) {
    const QString path = imageFolder + QLatin1Char('/') + FormatTime(command->time);
    if (!QFileInfo::exists(path)) ok = QDir().mkdir(path);  // one level only
    if (!ok) {
      QString format, text;
      LoadResStringPart(format, 40101, 0);
      FormatString(text, format, path);
      Report(text);
    } else {
      std::lock_guard<std::mutex> lock(m_stateLock);
      m_newRunFolderNeeded = false;
      m_filesInRunFolder = 0;
      m_runFolder = path;
    }
  }
  if (ok) {
    const QString fileName = MakeFileName(GetRunFolder(), *command, options.decodeResultInFileName);
    ok = command->frame && WriteJpeg(fileName, *command->frame, options.jpegQuality);
    if (!ok) {
      QString format, text;
      LoadResStringPart(format, 40101, 1);
      FormatString(text, format, fileName);
      Report(text);
    } else {
      {
        std::lock_guard<std::mutex> lock(m_stateLock);
        ++m_filesInRunFolder;
        if (m_filesInRunFolder == options.fileCount) m_newRunFolderNeeded = true;
      }
      m_errorPending = false;
      m_retryMs = 0;
      int dropped = 0;
      {
        std::lock_guard<std::mutex> lock(m_queueLock);
        if (m_dropReported) {
          m_dropReported = false;
          dropped = m_droppedSinceSaved;
        }
        m_droppedSinceSaved = 0;
      }
      if (dropped > 0)
        Report(QStringLiteral("Images are saved again; %1 images were dropped from the full queue.").arg(dropped));
      if (m_pauseMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(m_pauseMs));
      return true;
    }
  }
  // The image waits just before the first save still queued, ahead of later images; the
  // next try comes after a pause that grows with every failure in a row.
  m_errorPending = true;
  std::lock_guard<std::mutex> lock(m_queueLock);
  m_retryMs = m_retryMs == 0 ? m_firstRetryMs : std::min(m_retryMs * 2, m_longestRetryMs);
  auto it = m_queue.begin();
  while (it != m_queue.end() && (*it)->kind != CImageSaveCommand::SAVE) ++it;
  m_queue.insert(it, command);
  m_queuedBytes += BytesOf(command);
  ++m_queuedImages;
  return false;
}
