// A disk slow to sync one of the files of a program under test: put in with LD_PRELOAD, it
// stands in for the system's fdatasync and fsync. While the file named by ZV_HELD_SYNC
// exists, a sync of a regular file whose name holds the text ZV_HELD_SYNC_NAME waits; it
// then goes to the system's. Every other sync (a folder's among them) goes to the system's
// at once.
#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

namespace {

bool IsHeldFile(int fd) {
  const char* name = std::getenv("ZV_HELD_SYNC_NAME");
  if (!name || !*name) return false;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return false;
  char path[4096];
  const std::string link = "/proc/self/fd/" + std::to_string(fd);
  const ssize_t n = ::readlink(link.c_str(), path, sizeof path - 1);
  if (n <= 0) return false;
  path[n] = '\0';
  const char* base = std::strrchr(path, '/');
  return std::strstr(base ? base + 1 : path, name) != nullptr;
}

void WaitWhileHeld(int fd) {
  const char* held = std::getenv("ZV_HELD_SYNC");
  if (!held || !*held || !IsHeldFile(fd)) return;
  struct stat st {};
  const timespec step{0, 1000000};
  while (::stat(held, &st) == 0) ::nanosleep(&step, nullptr);
}

using Sync = int (*)(int);

}  // namespace

extern "C" int fdatasync(int fd) {
  static const Sync system = reinterpret_cast<Sync>(::dlsym(RTLD_NEXT, "fdatasync"));
  WaitWhileHeld(fd);
  return system ? system(fd) : -1;
}

extern "C" int fsync(int fd) {
  static const Sync system = reinterpret_cast<Sync>(::dlsym(RTLD_NEXT, "fsync"));
  WaitWhileHeld(fd);
  return system ? system(fd) : -1;
}
