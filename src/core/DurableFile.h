#pragma once
// Writes a whole file so that it is on the disk, and tells whether it is: the bytes go to
// a new file beside it ("<name>.XXXXXX", which a save that did not end leaves behind and
// ZvSaveLeftovers removes), that file is synced and the sync's result checked, it is
// renamed over the old one, and the folder that holds it is synced and checked (or left
// to the caller, which syncs it later, before it counts the file as on the disk). A sync
// that failed is never taken as kept: the save fails, and what stood at the path before
// stays there until a later save succeeds.
//
// The file is never written through a link: a link at the path (wherever it leads, or
// nowhere) is refused, as is anything else that is no regular file, and left as it is; a
// rename always happens in the folder the path names, the folder synced.
#include <QByteArray>
#include <QString>

namespace ZvDurableFile {
// The system call that makes a descriptor's file durable (fdatasync for the file, fsync
// for its folder); a test puts in one that fails.
using SyncFunction = int (*)(int fd);

struct CWrite {
  // Null: the system's.
  SyncFunction sync = nullptr;
  // The folder holding the file is synced here; false: the caller syncs it before it
  // counts the file's new name as on the disk.
  bool syncFolder = true;
  // The new file stays open (read and write) for the caller to go on writing it.
  bool keepOpen = false;
};

// What a write did, for a caller that goes on with the file: the new file's descriptor
// (with keepOpen, once renamed into place; the caller closes it), whether it took the
// path's name, and whether its folder is synced too.
struct CWritten {
  int fd = -1;
  bool renamed = false;
  bool folderSynced = false;
};

// Why nothing is written at path: "is a link, not a regular file", "is a FIFO (named
// pipe), not a regular file", ...; empty when a regular file or nothing stands there.
QString WriteRefusal(const QString& path);

// Writes bytes as the whole file at path (see above). False with why set (the refusal,
// or the system's text for what failed: "No space left on device", "Input/output
// error") when the file is not on the disk as written; the file beside is then removed.
// A write whose new file took the name but whose folder could not be synced returns
// false with written->renamed set.
bool Write(const QString& path, const QByteArray& bytes, const CWrite& how, QString* why,
           CWritten* written = nullptr);

// Syncs the folder holding path (fsync, or the sync given); false with errno set when
// that failed.
bool SyncFolder(const QString& path, SyncFunction sync = nullptr);
}  // namespace ZvDurableFile
