#include "SocketIo.h"

#include <cerrno>
#include <sys/socket.h>
#include <sys/types.h>

bool SocketWriteAll(int fd, const std::uint8_t* data, int length) {
  int done = 0;
  while (done < length) {
    const ssize_t n = ::send(fd, data + done, size_t(length - done), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += int(n);
  }
  return true;
}

bool SocketReadAll(int fd, std::uint8_t* data, int length) {
  int done = 0;
  while (done < length) {
    const ssize_t n = ::recv(fd, data + done, size_t(length - done), 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += int(n);
  }
  return true;
}
