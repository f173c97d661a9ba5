// A disk that holds back the syncs of the print journal, for a program under test: put
// in with LD_PRELOAD, it stands in for the system's fdatasync. While the file named by
// ZV_HELD_JOURNAL_SYNC exists, a sync of a journal of records sent to the printers
// ("<job>.sent", or the copy it is written anew through) waits; it then goes to the
// system's. Every other sync goes to the system's at once.
#include <dlfcn.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <sys/stat.h>

namespace {

bool IsJournal(int fd) {
  char path[4096];
  const std::string link = "/proc/self/fd/" + std::to_string(fd);
  const ssize_t n = ::readlink(link.c_str(), path, sizeof path - 1);
  if (n <= 0) return false;
  path[n] = '\0';
  const char* name = std::strrchr(path, '/');
  return std::strstr(name ? name : path, ".sent") != nullptr;
}

}  // namespace

extern "C" int fdatasync(int fd) {
  using Sync = int (*)(int);
  static const Sync system = reinterpret_cast<Sync>(::dlsym(RTLD_NEXT, "fdatasync"));
  const char* held = std::getenv("ZV_HELD_JOURNAL_SYNC");
  if (held && *held && IsJournal(fd)) {
    struct stat st {};
    const timespec step{0, 1000000};
    while (::stat(held, &st) == 0) ::nanosleep(&step, nullptr);
  }
  return system ? system(fd) : -1;
}
