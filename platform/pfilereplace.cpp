#include "platform/pfilereplace.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <string>

#include "platform/codepage.h"
#include "platform/winerror.h"

bool PFileReplace(const char* from, const char* to, int32_t* error) {
  std::string osFrom = Win1252ToUtf8(from ? std::string(from) : std::string());
  std::string osTo = Win1252ToUtf8(to ? std::string(to) : std::string());
  if (rename(osFrom.c_str(), osTo.c_str()) != 0) {
    if (error) *error = PWinErrorForPath(errno, osTo.c_str());
    return false;
  }
  if (error) *error = 0;
  return true;
}

bool PFileRenameNoReplace(const char* from, const char* to, int32_t* error) {
  std::string osFrom = Win1252ToUtf8(from ? std::string(from) : std::string());
  std::string osTo = Win1252ToUtf8(to ? std::string(to) : std::string());
  int rc = renameat2(AT_FDCWD, osFrom.c_str(), AT_FDCWD, osTo.c_str(), RENAME_NOREPLACE);
  if (rc != 0 && (errno == EINVAL || errno == ENOSYS || errno == ENOTSUP)) {
    // A file system without the flag: a hard link fails just as well on a
    // taken name, and the temporary name goes once the link stands.
    rc = link(osFrom.c_str(), osTo.c_str());
    if (rc == 0) unlink(osFrom.c_str());
  }
  if (rc != 0) {
    if (error) *error = PWinErrorForPath(errno, osTo.c_str());
    return false;
  }
  if (error) *error = 0;
  return true;
}
