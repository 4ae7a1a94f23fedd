/*
 * Wraps the POSIX file and folder calls so that a failure can come back as a return value plus a
 * Windows error code through an optional pointer. Windows-1252 paths go through ToOs first, while
 * UTF-8 paths are used as they are, and both then meet in the same helpers. Files opened by name
 * pass through OpenRegular, which keeps only regular files. PFileSaveUtf8 combines the helpers to
 * replace a file by way of a temporary one, and a PDir carries a folder listing from PDirOpen to
 * PDirClose.
 */
#include "platform/pfile.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/codepage.h"
#include "platform/winerror.h"

namespace {

// A null path becomes an empty one. Opening that fails as a missing file, while the folder
// functions that test for it take it as the current folder.
std::string ToOs(const char* path) {
  return Win1252ToUtf8(path ? std::string(path) : std::string());
}

void SetError(int32_t* error, int err, const std::string& osPath) {
  if (error) *error = PWinErrorForPath(err, osPath.c_str());
}

void SetError(int32_t* error, int err) {
  if (error) *error = PWinError(err);
}

bool CloseFd(int fd, int32_t* error);

int OpenOs(const std::string& os, int flags, int32_t* error) {
  int fd;
  do {
    fd = open(os.c_str(), flags, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    // Saved before SetError, whose mapping may overwrite errno, because OpenRegular still tests it
    // for ENXIO after the return.
    const int err = errno;
    SetError(error, err, os);
    errno = err;  // the caller may tell causes apart
    return -1;
  }
  if (error) *error = 0;
  return fd;
}

// Opens without waiting for the other end of a pipe, then keeps the
// descriptor only when it is a regular file: a pipe, device or folder under
// a file's name would block the run or take its bytes.
int OpenRegular(const std::string& os, int flags, int32_t* error) {
  const int fd = OpenOs(os, flags | O_NONBLOCK, error);
  if (fd < 0) {
    // A pipe nobody reads, or a device without its driver: no file either.
    if (errno == ENXIO && error) *error = kWinErrorAccessDenied;
    return -1;
  }
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    CloseFd(fd, nullptr);
    if (error) *error = kWinErrorAccessDenied;
    return -1;
  }
  // O_NONBLOCK was only wanted for the open itself. The other status flags, such as O_APPEND, are
  // read back and kept.
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

int CreateFresh(const std::string& os, int flags, int32_t* error) {
  // unlink takes a link itself, never what it points to; O_EXCL then refuses
  // whatever appeared meanwhile instead of opening it.
  if (unlink(os.c_str()) != 0 && errno != ENOENT) {
    SetError(error, errno, os);
    return -1;
  }
  return OpenRegular(os, flags | O_CREAT | O_EXCL | O_NOFOLLOW, error);
}

// write may take fewer bytes than it was given: if 4 of 10 are stored, the next round writes 6
// from offset 4. A count of 0 succeeds without a call.
bool WriteAll(int fd, const void* bytes, size_t count, int32_t* error) {
  const char* at = static_cast<const char*>(bytes);
  size_t done = 0;
  while (done < count) {
    ssize_t n = write(fd, at + done, count - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      SetError(error, errno);
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

bool SyncFd(int fd, int32_t* error) {
  int rc;
  do {
    rc = fsync(fd);
  } while (rc != 0 && errno == EINTR);
  if (rc != 0) {
    SetError(error, errno);
    return false;
  }
  return true;
}

bool CloseFd(int fd, int32_t* error) {
  if (fd < 0) return true;
  // Linux releases the descriptor even when close fails, so it is never
  // retried; EINTR still means the bytes may not have been stored.
  if (close(fd) != 0) {
    SetError(error, errno);
    return false;
  }
  return true;
}

// Makes new, renamed or removed names in a folder durable, which syncing a file alone does not
// promise. It uses OpenOs directly because OpenRegular refuses folders.
bool SyncFolderOs(const std::string& os, int32_t* error) {
  int fd = OpenOs(os.empty() ? std::string(".") : os, O_RDONLY | O_DIRECTORY | O_CLOEXEC, error);
  if (fd < 0) return false;
  int rc;
  do {
    rc = fsync(fd);
  } while (rc != 0 && errno == EINTR);
  // Taken before CloseFd, since a failing close would replace the errno that fsync left.
  const int err = errno;
  CloseFd(fd, nullptr);
  // Some file systems cannot sync a folder at all; nothing more can be done.
  if (rc != 0 && err != EINVAL && err != ENOTSUP) {
    SetError(error, err);
    return false;
  }
  return true;
}

// "/a/b" gives "/a", "/a" gives "/" and "a" gives ".", so the result can always be opened as a
// folder path and is never empty.
std::string FolderOf(const std::string& os) {
  size_t slash = os.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? std::string("/") : os.substr(0, slash);
}

// Translates the access bits and the creation mode into open flags. Writing with
// kPFileCreateAlways, for example, gives O_WRONLY with O_CREAT and O_TRUNC; access with neither
// the read nor the write bit opens for reading.
int OpenFile(const std::string& os, int32_t access, PFileCreation creation, int32_t* error) {
  // A link under the name is never followed: what the program opens by name
  // is its own file where it is named, never one elsewhere.
  int flags = O_CLOEXEC | O_NOFOLLOW | (creation == kPFileOpenExisting ? 0 : O_CREAT);
  if ((access & kPFileRead) && (access & kPFileWrite)) {
    flags |= O_RDWR;
  } else if (access & kPFileWrite) {
    flags |= O_WRONLY;
  } else {
    flags |= O_RDONLY;
  }
  if (access & kPFileAppend) flags |= O_APPEND;
  if (creation == kPFileCreateAlways) flags |= O_TRUNC;
  if (creation == kPFileCreateNew) flags |= O_EXCL;
  if (creation == kPFileCreateFresh) return CreateFresh(os, flags, error);
  return OpenRegular(os, flags, error);
}

// lstat describes a link itself, so a link to a folder is kPPathLink. Any lstat failure counts as
// missing, also one caused by a folder that may not be searched.
PPathKind Classify(const std::string& os) {
  struct stat st;
  if (os.empty() || lstat(os.c_str(), &st) != 0) return kPPathMissing;
  if (S_ISLNK(st.st_mode)) return kPPathLink;
  if (S_ISDIR(st.st_mode)) return kPPathFolder;
  return S_ISREG(st.st_mode) ? kPPathFile : kPPathOther;
}

}  // namespace

int PFileOpen(const char* path, int32_t access, PFileCreation creation, int32_t* error) {
  return OpenFile(ToOs(path), access, creation, error);
}

int PFileOpenUtf8(const char* utf8Path, int32_t access, PFileCreation creation, int32_t* error) {
  return OpenFile(utf8Path ? std::string(utf8Path) : std::string(), access, creation, error);
}

bool PFileClose(int fd, int32_t* error) { return CloseFd(fd, error); }

bool PFileSync(int fd, int32_t* error) { return SyncFd(fd, error); }

// On entry count holds the bytes wanted, on return the bytes read, also after a failure. Reaching
// the end is no error: asking for 10 with 4 left returns true and sets count to 4.
bool PFileRead(int fd, void* buffer, uint32_t* count, int32_t* error) {
  char* at = static_cast<char*>(buffer);
  uint32_t done = 0;
  while (done < *count) {
    ssize_t n = read(fd, at + done, *count - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      SetError(error, errno);
      *count = done;
      return false;
    }
    if (n == 0) break;
    done += static_cast<uint32_t>(n);
  }
  *count = done;
  return true;
}

bool PFileWrite(int fd, const void* bytes, uint32_t count, int32_t* error) {
  return WriteAll(fd, bytes, count, error);
}

// Returns the new position from the start of the file. A distance may be negative, but a target
// before the start fails with -1 and leaves the position as it was.
int64_t PFileSeek(int fd, int64_t distance, PSeekOrigin origin, int32_t* error) {
  int whence = origin == kPSeekBegin ? SEEK_SET : origin == kPSeekCurrent ? SEEK_CUR : SEEK_END;
  off_t at = lseek(fd, static_cast<off_t>(distance), whence);
  if (at < 0) {
    SetError(error, errno);
    return -1;
  }
  return static_cast<int64_t>(at);
}

int64_t PFileSize(int fd, int32_t* error) {
  struct stat st;
  if (fstat(fd, &st) != 0) {
    SetError(error, errno);
    return -1;
  }
  return static_cast<int64_t>(st.st_size);
}

PPathKind PPathClassify(const char* path) { return Classify(ToOs(path)); }

PPathKind PPathClassifyUtf8(const char* utf8Path) {
  return Classify(utf8Path ? std::string(utf8Path) : std::string());
}

bool PPathRealFolderUtf8(const char* folder, std::string* utf8Path, int32_t* error) {
  std::string os = ToOs(folder);
  // Given a null buffer, realpath allocates the result, which is why it is freed below. The result
  // stays in the system's own bytes, so characters without a Windows-1252 byte are not lost.
  char* real = realpath(os.empty() ? "." : os.c_str(), nullptr);
  if (real == nullptr) {
    SetError(error, errno, os);
    return false;
  }
  *utf8Path = real;
  free(real);
  if (error) *error = 0;
  return true;
}

namespace {

// False with error 0 means the entries differ or one is missing; any other lstat failure sets
// error. Links are compared as themselves, and two hard links to one file count as the same entry.
bool SameEntryOs(const std::string& a, const std::string& b, int32_t* error) {
  if (error) *error = 0;
  auto examine = [error](const std::string& os, struct stat* st) {
    if (!os.empty() && lstat(os.c_str(), st) == 0) return true;
    const int err = os.empty() ? ENOENT : errno;
    // A name below something that is no folder is missing as well.
    if (err != ENOENT && err != ENOTDIR) SetError(error, err, os);
    return false;
  };
  struct stat first;
  struct stat second;
  if (!examine(a, &first) || !examine(b, &second)) return false;
  // Inode numbers are unique only within one device, so both values must match.
  return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

}  // namespace

bool PPathSameEntry(const char* a, const char* b, int32_t* error) {
  return SameEntryOs(ToOs(a), ToOs(b), error);
}

bool PPathSameEntryUtf8(const char* utf8A, const char* utf8B, int32_t* error) {
  return SameEntryOs(utf8A ? std::string(utf8A) : std::string(),
                     utf8B ? std::string(utf8B) : std::string(), error);
}

bool PPathMakeFolder(const char* path, int32_t* error) {
  std::string os = ToOs(path);
  if (mkdir(os.c_str(), 0777) != 0) {
    SetError(error, errno, os);
    return false;
  }
  return true;
}

bool PPathDeleteFile(const char* path, int32_t* error) {
  std::string os = ToOs(path);
  struct stat st;
  // chmod would follow a link to its target, so only a real file gets it.
  if (lstat(os.c_str(), &st) == 0 && S_ISREG(st.st_mode) && !(st.st_mode & S_IWUSR)) {
    // Adds the owner's write bit and keeps the other permissions, so 0444 becomes 0644. The result
    // is not checked, as unlink below decides the outcome.
    chmod(os.c_str(), (st.st_mode & 07777) | S_IWUSR);
  }
  if (unlink(os.c_str()) != 0) {
    SetError(error, errno, os);
    return false;
  }
  return true;
}

bool PPathRemoveFolder(const char* path, int32_t* error) {
  std::string os = ToOs(path);
  if (rmdir(os.c_str()) != 0) {
    SetError(error, errno, os);
    return false;
  }
  return true;
}

bool PPathSyncFolder(const char* folder, int32_t* error) {
  return SyncFolderOs(ToOs(folder), error);
}

// Writes and syncs a temporary file before renaming it over the target, so that a reader of the
// name finds either the old content or the complete new one. The temporary lies in the target's
// folder because rename cannot cross file systems.
bool PFileSaveUtf8(const char* utf8Path, const void* bytes, size_t count, int32_t* error) {
  const std::string target = utf8Path ? utf8Path : "";
  const size_t slash = target.rfind('/');
  const size_t nameAt = slash == std::string::npos ? 0 : slash + 1;
  const std::string temporary =
      target.substr(0, nameAt) + kPTemporaryPrefix + target.substr(nameAt) + kPTemporarySuffix;
  int fd = CreateFresh(temporary, O_WRONLY | O_CLOEXEC, error);
  if (fd < 0) return false;
  bool ok = WriteAll(fd, bytes, count, error) && SyncFd(fd, error);
  // The descriptor is closed even after a failed write, but then without the error pointer, so
  // that the first cause is what the caller sees.
  ok = CloseFd(fd, ok ? error : nullptr) && ok;
  if (ok && rename(temporary.c_str(), target.c_str()) != 0) {
    SetError(error, errno, target);
    ok = false;
  }
  if (!ok) {
    unlink(temporary.c_str());
    return false;
  }
  // The rename has already happened here: a false result from this step means the new content is
  // in place but may not survive a power cut.
  return SyncFolderOs(FolderOf(target), error);
}

struct PDir {
  DIR* dir = nullptr;
};

// The caller owns the returned PDir and must hand it to PDirClose, which also closes the system's
// listing.
PDir* PDirOpen(const char* folder, int32_t* error) {
  std::string os = ToOs(folder);
  if (os.empty()) os = ".";
  DIR* d = opendir(os.c_str());
  if (!d) {
    SetError(error, errno, os);
    return nullptr;
  }
  PDir* dir = new PDir;
  dir->dir = d;
  return dir;
}

bool PDirNext(PDir* dir, PDirEntry* entry) {
  if (!dir || !dir->dir) return false;
  // readdir returns null both at the end and on failure, and sets errno only on failure. Both give
  // false here, with errno still 0 at the end.
  errno = 0;
  dirent* e = readdir(dir->dir);
  if (!e) return false;
  entry->name = Utf8ToWin1252(e->d_name);
  struct stat st;
  // Looks the entry up by its raw name, not by entry->name: the conversion can change letters, and
  // the changed name might not exist.
  if (fstatat(dirfd(dir->dir), e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0) {
    entry->isFolder = S_ISDIR(st.st_mode);
    entry->readOnly = !S_ISLNK(st.st_mode) && !(st.st_mode & S_IWUSR);
  } else {
    // Gone since the listing; the caller's delete or open will say so.
    entry->isFolder = false;
    entry->readOnly = false;
  }
  return true;
}

void PDirClose(PDir* dir) {
  if (!dir) return;
  if (dir->dir) closedir(dir->dir);
  delete dir;
}
