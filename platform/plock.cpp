#include "platform/plock.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "platform/winerror.h"

int PLockFileTry(const char* path, int32_t* error) {
  const std::string osPath = path ? std::string(path) : std::string();
  // No link is followed: the lock file is ours and lies where it is named.
  // O_NONBLOCK: a pipe under the name must not hold the run at the open.
  const int fd = open(osPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0644);
  if (fd < 0) {
    if (error) *error = PWinErrorForPath(errno, osPath.c_str());
    return -1;
  }
  // Only a regular file is a lock another run takes alike.
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    if (error) *error = kWinErrorAccessDenied;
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
