// Detecting a changed configuration and removing the incremental state that
// belonged to the old one: update files, run state, the PAT/DAT/AATP*/AATD*
// folders and the attendance cache.

#include <cstring>
#include <vector>

#include "attendance/attendancecache.h"
#include "foundation/xexception.h"
#include "foundation/xfindfile.h"
#include "foundation/xpath.h"
#include "foundation/xstringtriple.h"
#include "platform/pfile.h"
#include "writer/schoolconfig.h"
#include "writer/texthelpers.h"
#include "writer/ydewriter.h"

namespace {

// Only A to Z change, whatever the user's locale.
XString AsciiLower(const XString& text) {
  XString lower(text);
  char* bytes = lower.Data();
  for (int32_t i = 0; i < lower.Length(); ++i) {
    if (bytes[i] >= 'A' && bytes[i] <= 'Z') bytes[i] = static_cast<char>(bytes[i] - 'A' + 'a');
  }
  return lower;
}

bool SameNoCase(const XString& a, const char* b) { return CompareNoCase(a, b) == 0; }

}  // namespace

bool YDEWriter::CheckBridgeConfigChanged() {
  SchoolConfig::ReadAll(ydeFolder_, configEntries_);
  // A missing, empty or incomplete file: nothing to compare with.
  if (configEntries_.Count() != SchoolConfig::kEntryCount) return true;

  struct Compared {
    const char* element;
    const char* attribute;
    XString current;
    const char* label;
  };
  const Compared kCompared[] = {
      {"LastBridgeVersion", "LastBridgeVersionValue",
       XStringFromQString(Setting(QStringLiteral("appVersion_"))), "Version Changed. Old="},
      {"LastDSN", "LastDSNValue", GetDSN(), "DSN Changed. Old="},
      {"LastDistrict", "LastDistrictValue", district_, "District Changed. Old="},
      {"LastMasterFile", "LastMasterFileValue", masterFilePath_.Text(), "MasterFile Changed. Old="},
      {"LastMasterFolder", "LastMasterFolderValue", masterFolderPath_.Text(),
       "MasterFolder Changed. Old="},
      {"LastSchoolNumber", "LastSchoolNumberValue", schoolNumber_, "School Changed. Old="},
      {"LastSchoolYear", "LastSchoolYearValue", schoolYear_, "Year Changed. Old="},
      {"LastSecurityFile", "LastSecurityFileValue", securityFilePath_.Text(),
       "Security File Changed. Old="},
      {"Qel", "QelValue", alias_, "Qel Changed. Old="},
  };

  bool changed = false;
  for (int32_t i = 0; i < configEntries_.Count(); ++i) {
    const XStringTriple* entry = static_cast<const XStringTriple*>(configEntries_.At(i));
    for (const Compared& c : kCompared) {
      if (!SameNoCase(entry->first, c.element) || !SameNoCase(entry->second, c.attribute)) continue;
      if (std::strcmp(AsciiLower(entry->third), AsciiLower(c.current)) != 0) {
        Log(7, "", XString(c.label) + entry->third + " new=" + c.current);
        changed = true;
      }
      break;
    }
  }
  return changed;
}

void YDEWriter::DeleteUpdateFiles(const XPath& folder) {
  try {
    // Read before anything goes: an importer that remembers the names it
    // took would skip a file under a name given again.
    const XString lastName = LastUpdateNameOfCleanUp(folder);
    Log(8, "", "DeleteUpdateFiles: Assigned import folder");
    RemoveUpdateFilesAndRunState(folder);
    RemoveWorkFolders(folder);
    ResetAttendanceDatabase(lastName);
    // Only once the run's cache holds the name.
    RecordCacheFolder();
  } catch (const XException& e) {
    LogAndThrow(2, "",
                XString("Error: Failed while trying to remove YDU Files.\n Please manually remove "
                        "all .ydu files from the Import Directory, and try extracting again.\n") +
                    e.what() + "\nExiting Extractor.");
  }
}

XString YDEWriter::LastUpdateNameOfCleanUp(const XPath& folder) {
  const XString lastName = LastUpdateNameGiven(folder);
  // The cache the folder's runs worked on until the global folder was
  // cleared or changed gave names too.
  const XPath recorded = RecordedOtherCacheFolder();
  if (recorded.IsEmpty()) return lastName;
  const XPath left = AttendanceDatabaseFile(recorded);
  if (PPathClassify(left.Text()) != kPPathFile) {
    Log(4, "",
        "Attendance: the cache " + XString(left.Text()) +
            " cannot be reached; the names of the update files it gave are not known here.");
  }
  return LatestUpdateName({lastName, LastUpdateNameGiven(recorded)});
}

void YDEWriter::RemoveUpdateFilesAndRunState(const XPath& folder) {
  XPath path(folder);
  DeleteYduFiles(path);
  // Update files of the old configuration still waiting for their place.
  RemoveUpdateParts(path);
  Log(8, "", "Deleted ydu files");
  path.SetFileName("SchoolConfig.xml");
  Log(8, "", "Changed FileName to SchoolConfig");
  ResetBridgeConfig();
  Log(8, "", "Reset SchoolConfig");
  path.StripLast();
  Log(8, "", "Got Parent Folder");
}

void YDEWriter::RemoveWorkFolders(const XPath& folder) {
  // XPath::Delete removes a symbolic link itself and never what it points
  // at, so nothing outside the folder goes.
  RemoveSubFolder(folder, "PAT", "Appended PAT", "Found PAT Folder", "Deleted PAT Folder");
  Log(8, "", "Reset YDE Folder");
  RemoveSubFolder(folder, "DAT", "Appended DAT Folder", "Found DAT Folder", "Deleted DAT Folder");
  RemoveEntries(folder, "AATP*", "Assigned AATP Iterator", "Iterating AATP Folder",
                "Deleted AATP Folder");
  RemoveEntries(folder, "AATD*", "Assigned AATD Iterator", nullptr, nullptr);
}

void YDEWriter::RemoveSubFolder(const XPath& folder, const char* name, const char* appended,
                                const char* found, const char* deleted) {
  XPath path(folder);
  path.SetFolderName(name);
  Log(8, "", appended);
  if (!path.Exists()) return;
  Log(8, "", found);
  path.Delete();
  Log(8, "", deleted);
}

void YDEWriter::RemoveEntries(const XPath& folder, const char* pattern, const char* assigned,
                              const char* iterating, const char* deleted) {
  XFindFile find(pattern, folder.Text(), XFindFile::kFindFolders);
  find.BuildSpec();
  Log(8, "", assigned);
  XPath entry;
  for (bool more = find.First(entry); more; more = find.Next(entry)) {
    if (iterating != nullptr) Log(8, "", iterating);
    entry.Delete();
    if (deleted != nullptr) Log(8, "", deleted);
  }
}

void YDEWriter::DeleteYDEFiles(const XPath& folder) {
  try {
    Log(8, "", "DeleteYDEFiles: Assigned import folder");
    XFindFile find("*.yde", folder.Text(), XFindFile::kFindFiles);
    find.BuildSpec();
    XPath entry;
    for (bool more = find.First(entry); more; more = find.Next(entry)) entry.Delete();
  } catch (const XException& e) {
    LogAndThrow(2, "",
                XString("Error: Failed while trying to remove YDE Files.\n Please manually remove "
                        "all .yde (except for CustomFieldConfig.yde) files from the Import "
                        "Directory, and try extracting again.\n") +
                    e.what() + "\nExiting Extractor.");
  }
}
