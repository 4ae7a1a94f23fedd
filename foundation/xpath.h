// A path of at most 260 characters that knows whether it names a file or a
// folder (a folder path ends with the separator). '/' is the separator here;
// '\' is converted on entry. Failures raise XException.
#pragma once

#include <cstdint>
#include <string>

#include "foundation/xstring.h"

class XDateTime;

// Watches a long deletion: told how many files are gone, at most every
// 125 ms, and asked then whether to stop. CheckCancel raises XException
// (code 0) with the cancel message when the work was cancelled.
class XDeleteProgress {
 public:
  virtual ~XDeleteProgress() = default;
  virtual void Report(uint32_t filesDeleted) = 0;
  virtual void CheckCancel() = 0;

  // Kept here so that nested folders share one count and one pace.
  uint32_t filesDeleted = 0;
  uint32_t lastReportTick = 0;
  bool reported = false;
};

class XPath {
 public:
  static constexpr int32_t kMaxPath = 260;
  // How much longer than kMaxPath a temporary name may make a path.
  static constexpr int32_t kTemporaryRoom = 8;

  XPath();
  explicit XPath(const char* text);
  XPath(const XPath& other);
  XPath& operator=(const XPath& other);

  const char* Text() const { return path_; }
  operator const char*() const { return path_; }
  // Null for a folder path or the empty path.
  const char* FileName() const { return fileName_; }
  bool IsFolder() const { return fileName_ == nullptr; }
  bool IsEmpty() const { return path_[0] == 0; }

  // Null gives the empty path. Raises for a text that starts with '.'
  // (relative) or is longer than kMaxPath.
  void Set(const char* text);
  // Replaces what follows the last separator by the name (null leaves a
  // folder path); raises when the result would exceed kMaxPath.
  void SetFileName(const char* name);
  // SetFileName for the temporary name of a file: kTemporaryRoom more
  // characters fit, so the temporary beside a final path that fits always
  // fits too.
  void SetTemporaryFileName(const char* name);
  // SetFileName, then the result is a folder path.
  void SetFolderName(const char* name);
  // The folder that holds this path; empty above the root.
  XPath Parent() const;
  // Cuts the last part off in place, leaving a folder path; false when no
  // separator is left (the shortened text stays).
  bool StripLast();
  // This path, read from the root, under a folder as the system names it
  // (UTF-8, with or without its closing separator), which need not fit an
  // XPath: "/Attendance/Attendance.db" under "/real/out/" is
  // "/real/out/Attendance/Attendance.db". The folder's bytes are kept as
  // they are, separators included.
  std::string UnderSystemFolder(const std::string& folder) const;
  bool Exists() const;
  // Creates the folder with its missing ancestors, or an empty file whose
  // folder exists. Raises for a missing volume or a refused file.
  void Create() const;
  // A file, or a folder with everything in it; false when the path does not
  // exist. Raises when the system refuses to delete a file.
  // The progress object is never passed by this program.
  bool Delete(XDeleteProgress* progress = nullptr) const;
  // Deletes everything inside the folder. A symbolic link counts as a file,
  // so the deletion never leaves the tree.
  static void DeleteTree(const XPath& folder, XDeleteProgress* progress = nullptr);
  // The file name with the current date and time before its extension:
  // Trace.log gives Trace_20131002231646.log.
  XString TimestampedName() const;
  XString TimestampedName(const XDateTime& now) const;

 private:
  void SetFileNamePointer();
  void SetName(const char* name, int32_t reserve);

  char path_[kMaxPath + kTemporaryRoom + 4];
  char* fileName_;
};

// Deletes every file of the folder that matches "*.ydu".
void DeleteYduFiles(const XPath& folder);
