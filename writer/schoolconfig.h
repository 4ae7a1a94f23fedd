// The run-state file "SchoolConfig.xml" of an output folder: one tag line per
// element with its value in one attribute, under the root "SchoolConfig".
// The next run reads it to learn whether the configuration changed, from
// which day to read attendance again and where a shared cache lies.
// Entries (XStringTriple: element, attribute, value) are owned by the vector
// they are stored in; the factories hand out new entries to the caller.
#pragma once

#include <string>

#include "foundation/xdate.h"
#include "foundation/xdatetime.h"
#include "foundation/xpath.h"
#include "foundation/xstringtriple.h"
#include "foundation/xvector.h"

class SchoolConfig {
 public:
  // The number of elements a complete file names.
  static constexpr int32_t kEntryCount = 14;

  // The folder's "SchoolConfig.xml". Only a regular file under that name is
  // ever read; anything else (a link, a folder, a pipe) reads as missing.
  static XPath File(const XPath& folder);

  // The UpdateDate value read with "dd-mmm-yyyy"; null when the file, the
  // element or a readable value is missing. A missing file is not created.
  static XDate ReadUpdateDate(const XPath& folder);
  // The UpdateDateTime value, date and time part each read with
  // "dd-mmm-yyyy hh:nn:ss"; a part that does not read stays null.
  static XDateTime ReadUpdateDateTime(const XPath& folder);
  // The GlobalFolder value as a path; empty when missing. Raises as
  // XPath::Set does for a value that is no absolute path.
  static XPath ReadGlobalFolder(const XPath& folder);
  // ReadGlobalFolder of a folder named as the system names it (UTF-8), such
  // as a real path that no Windows-1252 text can hold.
  static XPath ReadGlobalFolderUtf8(const std::string& folder);
  // Replaces the vector's entries by those of the file: each known element
  // with its own attribute name; others are ignored.
  static void ReadAll(const XPath& folder, XVector& entries);

  // Stores the entry (the vector takes it) in place of the one with the same
  // element name, which is deleted.
  static void SetEntry(XVector& entries, XStringTriple* entry);
  // Writes the vector as the folder's file. Written under a temporary name
  // and renamed over the old file only when complete, so an interrupted
  // write never leaves half a run state. Raises the file layer's failures.
  static void Write(const XPath& folder, const XVector& entries);
  // Writes the folder's file with the GlobalFolder entry alone, as Write
  // does.
  static void WriteGlobalFolder(const XPath& folder, const char* value);

  // New entries of each element with its attribute name and the value.
  static XStringTriple* MakeGlobalFolderEntry(const char* value);
  static XStringTriple* MakeLastBridgeLogLevelEntry(const char* value);
  static XStringTriple* MakeLastBridgeVersionEntry(const char* value);
  static XStringTriple* MakeLastDSNEntry(const char* value);
  static XStringTriple* MakeLastDistrictEntry(const char* value);
  static XStringTriple* MakeLastMasterFileEntry(const char* value);
  static XStringTriple* MakeLastMasterFolderEntry(const char* value);
  static XStringTriple* MakeLastSchoolNumberEntry(const char* value);
  static XStringTriple* MakeLastSchoolYearEntry(const char* value);
  static XStringTriple* MakeLastSecurityFileEntry(const char* value);
  static XStringTriple* MakeOverlapInDaysEntry(const char* value);
  static XStringTriple* MakeQelEntry(const char* value);
  static XStringTriple* MakeUpdateDateEntry(const char* value);
  static XStringTriple* MakeUpdateDateTimeEntry(const char* value);
};
