#include "writer/atomicfile.h"

#include "foundation/xexception.h"
#include "foundation/xstring.h"
#include "platform/pfile.h"
#include "platform/pfilereplace.h"
#include "platform/winerror.h"

AtomicFile::AtomicFile(XFile& file, const XPath& target)
    : file_(file), target_(target), temporary_(TemporaryPath(target)) {
  file_.Open(temporary_, XFile::kWrite);
}

AtomicFile::~AtomicFile() {
  if (done_) return;
  file_.Close();
  Discard(temporary_);
}

void AtomicFile::Commit() {
  if (done_) return;
  // Closing swallows a failed write of the buffered tail; flushed here, a
  // disk that fills at the end still fails the file and keeps the target.
  file_.Flush();
  done_ = true;
  file_.Close();
  Replace(temporary_, target_);
}

XPath AtomicFile::TemporaryPath(const XPath& target) {
  // A folder path stays one, so opening it fails as it would without us.
  if (target.IsFolder()) return target;
  XPath temporary(target);
  XString name(".~");
  name += target.FileName();
  name += ".tmp";
  temporary.SetFileName(name);
  return temporary;
}

void AtomicFile::Replace(const XPath& temporary, const XPath& target) {
  int32_t error = 0;
  if (PFileReplace(temporary.Text(), target.Text(), &error)) return;
  Discard(temporary);
  ThrowError(error, "Could not replace file ( %d ): %s", error, target.Text());
}

bool AtomicFile::PlaceNew(const XPath& temporary, const XPath& target) {
  int32_t error = 0;
  if (PFileRenameNoReplace(temporary.Text(), target.Text(), &error)) return true;
  if (error == kWinErrorFileExists) return false;
  Discard(temporary);
  ThrowError(error, "Could not rename file ( %d ): %s", error, target.Text());
}

void AtomicFile::Discard(const XPath& temporary) {
  if (temporary.IsEmpty() || temporary.IsFolder()) return;
  int32_t error = 0;
  PPathDeleteFile(temporary.Text(), &error);
}
