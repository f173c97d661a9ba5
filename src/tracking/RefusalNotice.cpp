#include "RefusalNotice.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSaveFile>
#include <QSet>
#include <QStringDecoder>
#include <mutex>

#include "core/DebugTrace.h"
#include "core/InputFile.h"
#include "core/SaveLeftovers.h"

namespace {
const QString kSeparator = QStringLiteral("\n\n");

// The texts this run of the program noted itself, by note. Read back from the same note
// (the job's files are opened again as the job is set up) they are its own words still,
// and the stop shows them as it did before; only a text noted by an earlier run, or by
// anyone else, or in another note, is told as read.
std::mutex g_notedLock;
QHash<QString, QSet<QString>>& NotedThisRun() {
  static QHash<QString, QSet<QString>> texts;
  return texts;
}
void NoteOwnText(const QString& note, const QString& text) {
  std::lock_guard<std::mutex> lock(g_notedLock);
  NotedThisRun()[note].insert(text);
}
bool IsOwnText(const QString& note, const QString& text) {
  std::lock_guard<std::mutex> lock(g_notedLock);
  const auto it = NotedThisRun().constFind(note);
  return it != NotedThisRun().cend() && it->contains(text);
}
}  // namespace

const QString CRefusalNotice::kReadLead = QStringLiteral("Noted at an earlier start and not acknowledged yet: ");

CRefusalNotice::CRefusalNotice(const QString& refusedPath) : m_path(refusedPath + QStringLiteral(".refused")) {
  if (!ZvInputFile::Present(m_path)) return;
  // Whatever stands there says that a refusal was not acknowledged; what it holds is
  // only the text to show.
  QByteArray bytes;
  QString why;
  if (ZvInputFile::ReadAll(m_path, kMaxBytes, bytes, &why)) {
    QStringDecoder decode(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decode(bytes);
    if (decode.hasError() || text.contains(QChar(0)))
      why = QStringLiteral("is damaged (it is not text)");
    else if (text.trimmed().isEmpty())
      why = QStringLiteral("is empty");
    else
      AddReadTexts(text);
  }
  if (m_texts.isEmpty()) {
    m_texts << QStringLiteral("The note \"%1\" of a file refused at an earlier start %2: what the refused file held is "
                              "not known. Check the records of the job before the line runs on.")
                   .arg(ZvQuotedText(m_path), why);
  }
}

void CRefusalNotice::AddReadTexts(const QString& text) {
  // What a note holds is text from outside now (anyone may have written the file): each
  // text is taken as quoted text, its line ends and invisible characters written visibly,
  // so that it cannot start a line within its paragraph; the program's own texts hold
  // none and come back unchanged. Each is shown after the program's own words (GetTexts):
  // a text the note's blank lines set apart cannot begin a paragraph of its own.
  for (const QString& t : text.split(kSeparator, Qt::SkipEmptyParts)) {
    const QString quoted = ZvQuotedText(t);
    if (t.trimmed().isEmpty() || m_texts.contains(quoted)) continue;
    m_texts << quoted;
    if (!IsOwnText(m_path, quoted)) m_readTexts << quoted;
  }
}

QStringList CRefusalNotice::GetTexts() const {
  QStringList shown;
  shown.reserve(m_texts.size());
  for (const QString& text : m_texts) shown << (m_readTexts.contains(text) ? kReadLead + text : text);
  return shown;
}

QString CRefusalNotice::NotNotedText(const QString& notePath, const QString& why) {
  return QStringLiteral("The note \"%1\" that keeps this stop until it is acknowledged could not be written (%2): a "
                        "start before it is acknowledged does not make it again.")
      .arg(ZvQuotedText(notePath), why);
}

QString CRefusalNotice::NoteAndKeepAside(const std::function<QString(const QString& aside)>& text, QString* notNoted) {
  const QString refused = m_path.chopped(int(QStringLiteral(".refused").size()));
  // The note names the copy the file is about to become; should another name be taken
  // meanwhile, the note is put right after the move.
  const QString planned = ZvInputFile::FreeAsideName(refused);
  QString why;
  bool noted = Add(text(planned), &why);
  const QString aside = ZvInputFile::KeepAside(refused);
  if (aside != planned) noted = Replace(text(planned), text(aside), noted ? &why : nullptr) && noted;
  if (!noted) {
    ZvTracef(ZV_TRACE_ERROR, "The note \"%s\" of a refused file cannot be written: %s", ZvTraceText(m_path).constData(),
             qUtf8Printable(why));
    if (notNoted) *notNoted = NotNotedText(m_path, why);
  }
  return aside;
}

QString CRefusalNotice::GetText() const { return GetTexts().join(kSeparator); }

bool CRefusalNotice::Add(const QString& text, QString* why) {
  // A text the note held already that this program notes now is its own.
  NoteOwnText(m_path, text);
  m_readTexts.removeAll(text);
  if (m_texts.contains(text)) return true;
  m_texts << text;
  return Write(why);
}

bool CRefusalNotice::Replace(const QString& old, const QString& text, QString* why) {
  const qsizetype at = m_texts.indexOf(old);
  if (at < 0) return Add(text, why);
  NoteOwnText(m_path, text);
  m_readTexts.removeAll(text);
  if (old == text) return true;
  m_readTexts.removeAll(old);
  m_texts[at] = text;
  m_texts.removeDuplicates();
  return Write(why);
}

bool CRefusalNotice::Write(QString* why) {
  // Whole or not at all, synced (the save file's commit) and its name in its folder on the
  // disk too: the caller moves the refused file aside only after this.
  // Only a regular file is written over: what else stands there (a FIFO would hold the
  // write) is left as it is, and still stands for a refusal at the next start.
  const QFileInfo info(m_path);
  if (ZvInputFile::Present(m_path) && (info.isSymLink() || !info.isFile())) {
    if (why) *why = QStringLiteral("it is not a regular file");
    return false;
  }
  ZvSaveLeftovers::Remove(m_path);
  QSaveFile file(m_path);
  const QByteArray bytes = m_texts.join(kSeparator).toUtf8();
  const bool written = file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit();
  if (!written) {
    if (why) *why = file.errorString();
    return false;
  }
  if (!ZvInputFile::SyncFolderOf(m_path)) {
    if (why) *why = QStringLiteral("its folder could not be synced to the disk");
    return false;
  }
  return true;
}

bool CRefusalNotice::Remove(QString* why) {
  if (m_path.isEmpty()) return true;
  QFile file(m_path);
  if (!file.remove() && ZvInputFile::Present(m_path)) {
    if (why) *why = file.errorString();
    return false;
  }
  m_texts.clear();
  m_readTexts.clear();
  return true;
}
