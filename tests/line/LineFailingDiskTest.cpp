// A disk that fails its writes under a running line: the line's folder lies on an ext2 of
// its own whose sparse image lies on a small tmpfs (FillableDisk). Once the program is
// ready the tmpfs is filled, so that every block of the image written for the first time
// fails to reach it, and good pieces are logged: the system takes their lines into its
// cache, fails their write-back and forgets the failure once it has told it (the pages
// stay in the cache, clean, and a later sync of the file returns 0). The program must say
// so, as a stop naming the log that cannot be synced; once the tmpfs is emptied it must
// write again what it kept before it says so, and before any later sync counts. After the
// program's end the disk is unmounted and mounted afresh: the success log, the run log,
// the print journal and the processed-record map must hold on the disk every byte the
// program had in them when it ended (what it said it kept).
//
// Needs root and loop devices; otherwise the test is skipped, saying why.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <iostream>
#include <memory>

#include "LineDisk.h"
#include "LineProgram.h"

using zvline::LineProgram;

namespace {

// What a file holds, told shortly: its size, its lines and the zero bytes in it.
std::string Described(const QByteArray& bytes) {
  return std::to_string(bytes.size()) + " bytes, " + std::to_string(bytes.count('\n')) + " lines, " +
         std::to_string(bytes.count('\0')) + " zero bytes";
}

// The lines of a success log that hold a key (its third field).
int LinesWithKey(const QByteArray& successLog, const QString& key) {
  int n = 0;
  for (const QByteArray& l : successLog.split('\n'))
    if (QString::fromLatin1(l).section('\t', 2, 2) == key) ++n;
  return n;
}

class LineFailingDisk : public zvline::ProgramTest {};

TEST_F(LineFailingDisk, LinesLoggedWhileTheDiskFailsWritesAreOnItAfterItTakesThemAgain) {
  zvline::FillableDisk disk;
  if (!disk.Ready()) GTEST_SKIP() << "no disk of its own that can be filled for the line: " << disk.Why().toStdString();
  QTemporaryDir traces;  // the trace stays off the disk that fails
  ASSERT_TRUE(traces.isValid());
  std::unique_ptr<LineProgram> made;
  {
    zvline::TemporaryFoldersIn onTheDisk(disk.Path());
    made = std::make_unique<LineProgram>(74);
  }
  LineProgram& line = *made;
  ASSERT_TRUE(line.folder.Path().startsWith(disk.Path()));
  line.traceFolder = traces.path();
  line.dataRecords = 60;
  // Long lines: the lines written while the disk fails span several blocks.
  line.dataTownSuffix = " " + QByteArray(300, 'x');
  ASSERT_TRUE(line.WriteFiles({}, "CheckDups=1\r\n"));
  ASSERT_TRUE(disk.Disk().Sync());
  ASSERT_TRUE(line.Start()) << line.Why().toStdString();

  // The disk fails its writes from now on; good pieces are logged.
  ASSERT_TRUE(disk.Fill()) << "the tmpfs under the disk could not be trimmed and filled";
  int lastKey = 0;
  QStringList good;
  const auto logGood = [&](int pieces) {
    for (int k = 0; k < pieces; ++k) {
      good << QString("K%1").arg(++lastKey, 3, 10, QChar('0'));
      if (!line.Cycle(good.last().toLatin1() + "\r\n")) return false;
    }
    for (int k = 0; k < 4; ++k)
      if (!line.Cycle("NOREAD\r\n")) return false;
    return true;
  };
  ASSERT_TRUE(logGood(24)) << line.Why().toStdString();

  // The program says the success log cannot be synced, as a stop.
  const QString successLog = line.folder.File("line.oks");
  const QString syncFault = "The success log \"" + successLog + "\" cannot be synced to the disk: ";
  ASSERT_TRUE(line.WaitWhileRunning([&] { return line.Traced(syncFault); }, zvline::kLimitMs))
      << "the success log's failed sync was not told\n" << line.Why().toStdString() << "\n" << line.Trace().toStdString();
  EXPECT_TRUE(line.Traced(syncFault + "No space left on device")) << line.TraceLinesWith(syncFault).join('\n').toStdString();
  EXPECT_TRUE(line.Traced("Its lines may be lost to a power cut until it can be synced again."));
  const QStringList stops = line.TraceLinesWith("EStop");
  EXPECT_TRUE(std::any_of(stops.begin(), stops.end(),
                          [](const QString& s) { return s.contains("cannot be synced to the disk"); }))
      << stops.join('\n').toStdString();

  // The system writes back on its own, within half a minute, what the program left in its
  // cache: here at once, while the disk still fails (the failure is the program's to hear
  // at its next sync of each file).
  disk.Disk().Sync();
  // The disk takes writes again: the program writes again what it kept, and says so, for
  // every file it said could not be written or synced.
  ASSERT_TRUE(disk.Empty());
  QStringList faulted;
  for (const char* name : {"line.oks", "line.log", "line.sent", "line.dup"})
    if (line.Traced("\"" + line.folder.File(name) + "\" cannot be ")) faulted << line.folder.File(name);
  EXPECT_TRUE(faulted.contains(successLog));
  for (const QString& path : faulted)
    EXPECT_TRUE(line.WaitWhileRunning(
        [&] { return line.Traced("\"" + path + "\" is written again: what was kept for it is in it now."); },
        zvline::kLimitMs))
        << path.toStdString() << " was not said written again\n" << line.Why().toStdString();
  // The line goes on.
  ASSERT_TRUE(logGood(2)) << line.Why().toStdString();
  ASSERT_TRUE(line.Stop()) << line.Why().toStdString();

  // What the program kept: a line for every good piece in the success log, a piece line for
  // each in the run log.
  const QStringList files = {"line.oks", "line.log", "line.sent", "line.dup"};
  QMap<QString, QByteArray> kept;
  for (const QString& name : files) kept[name] = line.folder.Read(name);
  for (const QString& key : good) {
    EXPECT_EQ(LinesWithKey(kept["line.oks"], key), 1) << key.toStdString();
    EXPECT_EQ(line.RunLogPieceLines().filter("\t" + key + "\t").size(), 1) << key.toStdString();
  }

  // On the disk, mounted afresh: all of it.
  ASSERT_TRUE(disk.Disk().Remount()) << disk.Disk().Why().toStdString();
  int onDisk = 0;
  const QByteArray successLogOnDisk = line.folder.Read("line.oks");
  for (const QString& key : good) onDisk += LinesWithKey(successLogOnDisk, key) > 0 ? 1 : 0;
  EXPECT_EQ(onDisk, good.size()) << "the success log on the disk holds " << onDisk << " of the " << good.size()
                                 << " good pieces' lines";
  for (const QString& name : files) {
    SCOPED_TRACE(name.toStdString());
    const QByteArray stored = line.folder.Read(name);
    EXPECT_TRUE(stored == kept[name]) << "kept by the program: " << Described(kept[name])
                                      << "; on the disk: " << Described(stored);
  }
  std::cout << "files said written again: " << faulted.join(", ").toStdString() << "; the success log on the disk holds "
            << onDisk << " of the " << good.size() << " good pieces' lines\n";
}

}  // namespace
