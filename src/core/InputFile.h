#pragma once
// Opening a file that the program reads (configuration, job and data files), or one it
// writes at a job's paths (the run and success logs, the processed-record map), without
// being led astray by what stands at its path. Only a regular file is opened: a FIFO
// would hold the open (and every read or write) until its other end comes, a device such
// as /dev/zero never ends, and what is written to it vanishes. The kind is judged before
// anything is opened, the open itself never waits, and what was opened is judged again
// by its own kind; a file larger than its kind may hold is refused before a byte of it
// is read. Links are followed: what counts is the file a link leads to.
#include <QByteArray>
#include <QString>

namespace ZvInputFile {
// The most a configuration or job file (INI-form text) may hold: far more than any
// real one, little enough that reading it whole costs nothing worth noticing.
inline constexpr qint64 kMaxTextFileBytes = 16 * 1024 * 1024;
// No limit on the size (data files, which are read in windows).
inline constexpr qint64 kAnySize = -1;

// Why the file at path cannot be read as a file of at most maxBytes, judged from its
// kind and size alone (nothing is opened): "is a FIFO (named pipe), not a regular
// file", "is 300.0 MB, more than the 16 MB such a file may hold", ... Empty when it is a
// regular file that fits, and when nothing is there (exists then tells which).
QString Refusal(const QString& path, qint64 maxBytes, bool* exists = nullptr);

// A read-only descriptor (close-on-exec, blocking reads) of the regular file at path
// of at most maxBytes; -1 with why set (when given) when the file is missing, of
// another kind, too large or cannot be opened.
int Open(const QString& path, qint64 maxBytes, QString* why = nullptr);

// A descriptor (close-on-exec, blocking writes) of the regular file at path, opened for
// writing with flags: O_WRONLY or O_RDWR, with O_APPEND and O_CREAT (a new file then gets
// mode 0666 less the umask) as the caller needs. Anything else at the path is refused by
// its kind and left as it is: nothing but a regular file is opened at all, and should
// something else take the file's place between the look and the open, the open returns at
// once (a FIFO without a reader) or what it opened is closed again unwritten. -1 when the
// file is refused or cannot be opened: why then holds the refusal ("is a FIFO (named
// pipe), not a regular file"; refused set) or the system's text for the failed open
// ("Permission denied"; refused cleared). With O_NOFOLLOW in flags a link at the path,
// wherever it leads, is refused too ("is a link, not a regular file"; refused set).
int OpenToWrite(const QString& path, int flags, QString* why = nullptr, bool* refused = nullptr);

// The whole file at path, refused as Open refuses. A file that grows past maxBytes
// while it is read is refused too. False with why set on any failure.
bool ReadAll(const QString& path, qint64 maxBytes, QByteArray& bytes, QString* why = nullptr);

// The rest of the file open at fd (one Open gave), read into a buffer of the size the
// file has, not of the most it may hold; a file that grows while it is read gets more
// room, up to maxBytes (kAnySize: no limit). False with why set when the file grew past
// maxBytes (bytes then empty) or a read failed (bytes then hold what was read before).
// fd stays open.
bool ReadOpened(int fd, qint64 maxBytes, QByteArray& bytes, QString* why = nullptr);

// Reads n bytes of the file at fd from offset (fewer only at the file's end), whatever
// its position; -1 when a read failed.
qint64 ReadAt(int fd, qint64 offset, void* buffer, qint64 n);

// A size as the refusals show it ("300.0 MB", "16 MB", "512 bytes").
QString SizeText(qint64 bytes);
// The refusal of a file of size bytes that may hold at most maxBytes: "is 300.0 MB, more
// than the 16 MB such a file may hold". Where the file's size as SizeText rounds it would
// look no larger than the bound, it is given in bytes ("is 1,048,577 bytes, more than the
// 1 MB such a file may hold"), and so is a bound that SizeText rounds. Empty when the file
// fits.
QString SizeRefusal(qint64 size, qint64 maxBytes);

// A refusal as a sentence of a message box: "The file is a FIFO (named pipe), not a
// regular file."
QString RefusalSentence(const QString& why);

// Moves a damaged or refused file of the program's own aside, so that it is kept for
// inspection before a new file takes its place: to path + ".damaged", or, where earlier
// copies are kept, the first free of path + ".damaged.2", ".damaged.3" ... (up to
// kMaxKeptAside; every copy is kept). The path it was moved to; empty when it could not
// be moved.
inline constexpr int kMaxKeptAside = 9999;
QString KeepAside(const QString& path);
// The name KeepAside would move the file at path to now (the first of the names above
// that nothing takes); empty when every one is taken.
QString FreeAsideName(const QString& path);

// Whether anything stands at path: a file of any kind, or a link, even one that leads
// nowhere or to itself.
bool Present(const QString& path);

// Why files cannot be made in the folder (by this process, as it is now): the system's
// text ("Permission denied", "Read-only file system", "No such file or directory");
// empty when they can.
QString FolderWriteRefusal(const QString& folder);

// Makes what was done to the entries of the folder holding path (a file created in it,
// renamed over another or moved aside) reach the disk. False when that failed.
bool SyncFolderOf(const QString& path);
}  // namespace ZvInputFile
