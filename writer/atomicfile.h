// Writes a file under a temporary name in its own folder and renames it over
// its target only when it is complete, so that neither the importer nor the
// next run ever finds half a file, and a failed write leaves the previous
// file as it was. The temporary name is ".~" + name + ".tmp", which no
// clean-up pattern ("*.ydu", "*.yde", "AATP*", "AATD*") and no importer
// pattern ("*.yef", "*.YDE", "*.YDU") matches.
#pragma once

#include "foundation/xfile.h"
#include "foundation/xpath.h"

class AtomicFile {
 public:
  // Opens the file object for writing at the temporary path of the target
  // (see Open). Raises what XFile::Open raises.
  AtomicFile(XFile& file, const XPath& target);
  // Unless committed: closes the file and removes the temporary file, so a
  // failed write leaves the target untouched.
  ~AtomicFile();
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;

  // Finishes the file (written, synced and closed, XFile::Finish) and moves
  // it over the target (see Replace). On a failure the destructor removes
  // the temporary file, so the target stays as it was.
  void Commit();

  const XPath& Target() const { return target_; }
  const XPath& TemporaryPath() const { return temporary_; }

  // The temporary path of a target file; it fits whenever the target fits.
  static XPath TemporaryPath(const XPath& target);
  // Opens a temporary file for writing: a stale file of that name (left by
  // a killed run) or a link there is removed, never followed, and the file
  // is created exclusively.
  static void Open(XFile& file, const XPath& temporary);
  // Moves the finished temporary file over the target, replacing it, and
  // syncs the folder. Once a stop signal arrived it moves nothing, removes
  // the temporary file and raises as ThrowIfStopped does. On a failed move
  // removes the temporary file and raises XException "Could not replace
  // file ( %d ): %s" with the Windows error and the target's path; a failed
  // sync raises as SyncFolder does.
  static void Replace(const XPath& temporary, const XPath& target);
  // Moves the finished temporary file to the target unless a file stands
  // there; false then, with the temporary file kept. Syncs the folder as
  // Replace does. Other failures remove
  // the temporary file and raise "Could not rename file ( %d ): %s".
  static bool PlaceNew(const XPath& temporary, const XPath& target);
  // PlaceNew for a file that must never be lost: moves it whatever signal
  // arrived, and keeps it where it is on every failure.
  static bool MoveNew(const XPath& from, const XPath& target);
  // Makes the rename of the target durable; raises "Error writing to file:
  // %s" with the target's path.
  static void SyncFolder(const XPath& target);
  // Removes a temporary file that will not be committed; never raises.
  static void Discard(const XPath& temporary);

 private:
  // Removes the temporary file and raises when a stop was asked for.
  static void DiscardIfStopped(const XPath& temporary);

  XFile& file_;
  XPath target_;
  XPath temporary_;
  bool done_ = false;
};
