// One run at a time per output folder: a run holds an exclusive lock on the
// folder's "Extract.lock" from before it touches anything in the folder to
// its end. The operating system drops the lock when the process ends, so a
// killed run never keeps the folder locked.
#pragma once

#include <QString>

#include <cstdint>

class OutputFolderLock {
 public:
  OutputFolderLock() = default;
  ~OutputFolderLock() { Release(); }
  OutputFolderLock(const OutputFolderLock&) = delete;
  OutputFolderLock& operator=(const OutputFolderLock&) = delete;

  // Creates the folder when missing and takes the lock. False when it is
  // not held: another run holds it (InUse), or the lock file cannot be made
  // or locked (a link, a folder or a pipe under its name, a folder that
  // refuses it). A run never goes on without the lock, except into a folder
  // that cannot be made at all, where no run can write.
  bool Take(const QString& folder);
  void Release();
  // After a failed Take: whether another run holds the lock.
  bool InUse() const;
  // After a failed Take: the Windows error of the lock file.
  int32_t Error() const { return error_; }

 private:
  int fd_ = -1;
  int32_t error_ = 0;
};

// Removes the files of the folder that carry the program's temporary name
// (".~" + name + ".tmp"), which only a run that ended before its commit
// leaves behind; no other file. Gives the number removed.
int RemoveStaleTemporaryFiles(const QString& folder);
