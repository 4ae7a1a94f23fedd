// One run at a time per output folder: a run holds an exclusive lock on the
// folder's "Extract.lock" from before it touches anything in the folder to
// its end. The operating system drops the lock when the process ends, so a
// killed run never keeps the folder locked.
#ifndef FRAMEWORK_OUTPUTFOLDERLOCK_H
#define FRAMEWORK_OUTPUTFOLDERLOCK_H

#include <QString>

class OutputFolderLock {
 public:
  OutputFolderLock() = default;
  ~OutputFolderLock() { Release(); }
  OutputFolderLock(const OutputFolderLock&) = delete;
  OutputFolderLock& operator=(const OutputFolderLock&) = delete;

  // Creates the folder when missing and takes the lock. False only when
  // another run holds it; a lock file that cannot be made at all leaves the
  // run to the failures of its own steps.
  bool Take(const QString& folder);
  void Release();

 private:
  int fd_ = -1;
};

// Removes the files of the folder that carry the program's temporary name
// (".~" + name + ".tmp"), which only a run that ended before its commit
// leaves behind; no other file. Gives the number removed.
int RemoveStaleTemporaryFiles(const QString& folder);

#endif  // FRAMEWORK_OUTPUTFOLDERLOCK_H
