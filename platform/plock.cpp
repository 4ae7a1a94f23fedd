#include "platform/plock.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <string>

#include "platform/winerror.h"

int PLockFileTry(const char* path, int32_t* error) {
  const std::string osPath = path ? std::string(path) : std::string();
  // No link is followed: the lock file is ours and lies where it is named.
  const int fd = open(osPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (fd < 0) {
    if (error) *error = PWinErrorForPath(errno, osPath.c_str());
    return -1;
  }
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int err = errno;
    close(fd);
    if (error) *error = err == EWOULDBLOCK ? kWinErrorSharingViolation : PWinError(err);
    return -1;
  }
  if (error) *error = 0;
  return fd;
}

void PLockFileRelease(int fd) {
  if (fd < 0) return;
  flock(fd, LOCK_UN);
  close(fd);
}
