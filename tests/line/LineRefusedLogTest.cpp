// The running program on a job whose run log or success log cannot be opened: at the log's
// path stands a FIFO, a socket, a link to a device, a folder or a link that loops. The
// start says so, naming the file and what it is, and nothing else: the job's data file is
// loaded and bound, so each piece is matched to its record and printed as on any line,
// only the refused log gets no lines (the other one does). Nobody answers the box here:
// the line runs on while it is on the screen, as a line does while the operator reads it.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QFileInfo>

#include "LineProgram.h"

using zvline::LineProgram;

namespace {

// What is put at the log's path, and how.
enum class Kind { Fifo, Socket, DeviceLink, Folder, LoopingLink };

bool MakeSocket(const QString& path) {
  const QByteArray native = QFile::encodeName(path);
  sockaddr_un address{};
  if (size_t(native.size()) >= sizeof(address.sun_path)) return false;
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, native.constData(), size_t(native.size()));
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  const bool bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0;
  ::close(fd);  // the socket's file stays
  return bound;
}

bool Make(Kind kind, const QString& path) {
  const QByteArray native = QFile::encodeName(path);
  switch (kind) {
    case Kind::Fifo: return zvtest::MakeSpecialFile({"FIFO", {}}, path);
    case Kind::Socket: return MakeSocket(path);
    case Kind::DeviceLink: return ::symlink("/dev/null", native.constData()) == 0;
    case Kind::Folder: return zvtest::MakeSpecialFile({"folder", {}}, path);
    case Kind::LoopingLink: return ::symlink(native.constData(), native.constData()) == 0;
  }
  return false;
}

struct RefusedLogCase {
  const char* name;
  Kind kind;
  const char* file;  // "line.log" or "line.oks"
  int line;          // the line's addresses (LineProgram)
};

void PrintTo(const RefusedLogCase& c, std::ostream* os) { *os << c.name; }

class LineRefusedLog : public ::testing::TestWithParam<RefusedLogCase> {};

// The keys of the records the program sent to the printer, in order.
QStringList PrintedKeys(const LineProgram& line) {
  QStringList keys;
  for (const auto& m : line.printer.Received())
    if (m.id == 0x10000003) keys << m.Texts().value(0);
  return keys;
}

TEST_P(LineRefusedLog, PiecesAreMatchedToTheDataFileAndPrintedAsOnAnyLine) {
  if (!QFileInfo::exists(zvline::ProgramPath())) GTEST_SKIP() << "the program is not built";
  const RefusedLogCase& c = GetParam();
  LineProgram line(c.line);
  ASSERT_TRUE(line.WriteFiles()) << line.Why().toStdString();
  const QString path = line.folder.File(c.file);
  ASSERT_TRUE(Make(c.kind, path));
  const QFileInfo before(path);
  ASSERT_TRUE(line.Start()) << line.Why().toStdString();

  // The refusal is told, naming the file.
  const QString told = "Error Creating Log File: " + path + ": ";
  ASSERT_TRUE(line.WaitWhileRunning([&] { return line.Traced(told); }, zvline::kLimitMs)) << line.Trace().toStdString();

  // Four good pieces and one misread: each good one is matched to its record, printed and
  // logged good; the misread fails as a misread, for no other cause.
  const QByteArrayList reads = {"K001\r\n", "K002\r\n", "NOREAD\r\n", "K003\r\n", "K004\r\n"};
  for (const QByteArray& read : reads) ASSERT_TRUE(line.Cycle(read)) << line.Why().toStdString();
  for (int k = 0; k < 4; ++k) ASSERT_TRUE(line.Cycle("NOREAD\r\n")) << line.Why().toStdString();
  ASSERT_TRUE(line.WaitPrinterAcknowledged()) << line.Why().toStdString();
  const QString trace = line.Trace();
  EXPECT_FALSE(trace.contains("No Data-File is loaded")) << trace.toStdString();
  EXPECT_FALSE(trace.contains("NO DATA-FILE LOADED")) << trace.toStdString();
  EXPECT_EQ(PrintedKeys(line).join(' ').toStdString(), "K001 K002 K003 K004") << trace.toStdString();
  EXPECT_EQ(line.TraceCount("logged ok"), 4) << trace.toStdString();

  // The other log has the pieces' lines.
  if (QString(c.file) == "line.log") {
    const QStringList good = line.SuccessLogLines();
    ASSERT_EQ(good.size(), 4) << good.join('\n').toStdString();
    for (int i = 0; i < 4; ++i) EXPECT_EQ(good[i].section('\t', 2, 3), QString("K00%1\t%2").arg(i + 1).arg(i + 2));
  } else {
    const QStringList pieces = line.RunLogPieceLines();
    EXPECT_EQ(pieces.filter("\tPIECE OK\t").size(), 4) << pieces.join('\n').toStdString();
    EXPECT_FALSE(pieces.join('\n').contains("Data-File")) << pieces.join('\n').toStdString();
  }
  ASSERT_TRUE(line.Stop()) << line.Why().toStdString();

  // Left as it was.
  const QFileInfo after(path);
  EXPECT_EQ(after.isSymLink(), before.isSymLink());
  EXPECT_EQ(after.symLinkTarget(), before.symLinkTarget());
  EXPECT_EQ(after.isDir(), before.isDir());
  EXPECT_FALSE(after.isFile() && !after.isSymLink());
}

INSTANTIATE_TEST_SUITE_P(Kinds, LineRefusedLog,
                         ::testing::Values(RefusedLogCase{"FifoRunLog", Kind::Fifo, "line.log", 66},
                                           RefusedLogCase{"SocketSuccessLog", Kind::Socket, "line.oks", 67},
                                           RefusedLogCase{"DeviceLinkRunLog", Kind::DeviceLink, "line.log", 68},
                                           RefusedLogCase{"FolderSuccessLog", Kind::Folder, "line.oks", 69},
                                           RefusedLogCase{"LoopingLinkRunLog", Kind::LoopingLink, "line.log", 70}),
                         [](const ::testing::TestParamInfo<RefusedLogCase>& info) { return std::string(info.param.name); });

}  // namespace
