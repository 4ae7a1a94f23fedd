/*
 * Translates errno values into Windows error numbers by a linear search of one constant table.
 * PWinErrorForPath defers to PWinError except for ENOENT with a path, where it asks the file
 * system whether the containing folder exists.
 */
#include "platform/winerror.h"

#include <errno.h>
#include <sys/stat.h>

#include <string>

namespace {

struct ErrnoMapping {
  int err;
  int32_t win;
};

const ErrnoMapping kErrnoMappings[] = {
    {EPERM, kWinErrorAccessDenied},
    {ENOENT, kWinErrorFileNotFound},
    {EIO, 1117},  // ERROR_IO_DEVICE
    {ENXIO, 21},  // ERROR_NOT_READY
    {EBADF, 6},   // ERROR_INVALID_HANDLE
    {ENOMEM, 8},  // ERROR_NOT_ENOUGH_MEMORY
    {EACCES, kWinErrorAccessDenied},
    {EBUSY, kWinErrorSharingViolation},
    {EEXIST, kWinErrorFileExists},
    {EXDEV, 17},   // ERROR_NOT_SAME_DEVICE
    {ENODEV, 15},  // ERROR_INVALID_DRIVE
    {ENOTDIR, kWinErrorPathNotFound},
    {EISDIR, kWinErrorAccessDenied},
    {EINVAL, 87},  // ERROR_INVALID_PARAMETER
    {ENFILE, kWinErrorTooManyOpenFiles},
    {EMFILE, kWinErrorTooManyOpenFiles},
    {ETXTBSY, kWinErrorSharingViolation},
    {EFBIG, 223},  // ERROR_FILE_TOO_LARGE
    {ENOSPC, kWinErrorDiskFull},
    {ESPIPE, 87},
    {EROFS, kWinErrorWriteProtect},
    {EMLINK, 1142},  // ERROR_TOO_MANY_LINKS
    {EPIPE, 109},    // ERROR_BROKEN_PIPE
    {ENAMETOOLONG, kWinErrorFilenameTooLong},
    {ENOTEMPTY, 145},  // ERROR_DIR_NOT_EMPTY
    {ELOOP, kWinErrorCantResolveFilename},
    {EDQUOT, kWinErrorDiskFull},
    {ENOTSUP, 50},  // ERROR_NOT_SUPPORTED
    {ENOSYS, 50},
};

}  // namespace

int32_t PWinError(int err) {
  if (err == 0) return 0;
  for (const ErrnoMapping& m : kErrnoMappings) {
    if (m.err == err) return m.win;
  }
  // An errno absent from the table still reports a failure: EOWNERDEAD gives 31, never 0.
  return kWinErrorGenFailure;
}

int32_t PWinErrorForPath(int err, const char* utf8Path) {
  if (err != ENOENT || utf8Path == nullptr) return PWinError(err);
  std::string folder(utf8Path);
  // The folder part is what precedes the last separator that a name follows.
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  size_t slash = folder.rfind('/');
  // A bare name has no folder part to check, so it counts as a missing file.
  if (slash == std::string::npos) return kWinErrorFileNotFound;
  // "/a/b" leaves "/a"; "/x" has its slash at 0 and keeps "/", since an empty path would make stat
  // fail.
  folder.resize(slash == 0 ? 1 : slash);
  struct stat st;
  // Whatever makes stat fail, even a denied search, gives 3, as does a parent that is not a
  // folder.
  if (stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return kWinErrorPathNotFound;
  return kWinErrorFileNotFound;
}
