#include "writer/atomicfile.h"

#include "foundation/xexception.h"
#include "foundation/xstring.h"
#include "platform/pfile.h"
#include "platform/pfilereplace.h"
#include "platform/winerror.h"

AtomicFile::AtomicFile(XFile& file, const XPath& target)
    : file_(file), target_(target), temporary_(TemporaryPath(target)) {
  Open(file_, temporary_);
}

AtomicFile::~AtomicFile() {
  if (done_) return;
  file_.Close();
  Discard(temporary_);
}

void AtomicFile::Commit() {
  if (done_) return;
  // A failure here leaves done_ unset, so the destructor removes the
  // temporary file and the target stays as it was.
  file_.Finish();
  done_ = true;
  Replace(temporary_, target_);
}

void AtomicFile::Open(XFile& file, const XPath& temporary) {
  file.Open(temporary, XFile::kWrite | XFile::kFresh);
}

XPath AtomicFile::TemporaryPath(const XPath& target) {
  // A folder path stays one, so opening it fails as it would without us.
  if (target.IsFolder()) return target;
  XPath temporary(target);
  XString name(kPTemporaryPrefix);
  name += target.FileName();
  name += kPTemporarySuffix;
  temporary.SetTemporaryFileName(name);
  return temporary;
}

void AtomicFile::Replace(const XPath& temporary, const XPath& target) {
  // Nothing is put in place once a stop was asked for: the work abandons
  // what it has, as after any failure.
  DiscardIfStopped(temporary);
  int32_t error = 0;
  if (!PFileReplace(temporary.Text(), target.Text(), &error)) {
    Discard(temporary);
    ThrowError(error, "Could not replace file ( %d ): %s", error, target.Text());
  }
  SyncFolder(target);
}

void AtomicFile::SyncFolder(const XPath& target) {
  // Until the folder is synced a power cut may still lose the rename.
  int32_t error = 0;
  if (!PPathSyncFolder(target.Parent().Text(), &error)) {
    ThrowError(error, "Error writing to file: %s", target.Text());
  }
}

bool AtomicFile::PlaceNew(const XPath& temporary, const XPath& target) {
  DiscardIfStopped(temporary);
  try {
    return MoveNew(temporary, target);
  } catch (...) {
    Discard(temporary);
    throw;
  }
}

bool AtomicFile::MoveNew(const XPath& from, const XPath& target) {
  int32_t error = 0;
  if (PFileRenameNoReplace(from.Text(), target.Text(), &error)) {
    SyncFolder(target);
    return true;
  }
  if (error == kWinErrorFileExists) return false;
  ThrowError(error, "Could not rename file ( %d ): %s", error, target.Text());
}

void AtomicFile::DiscardIfStopped(const XPath& temporary) {
  try {
    ThrowIfStopped();
  } catch (...) {
    Discard(temporary);
    throw;
  }
}

void AtomicFile::Discard(const XPath& temporary) {
  if (temporary.IsEmpty() || temporary.IsFolder()) return;
  int32_t error = 0;
  PPathDeleteFile(temporary.Text(), &error);
}
