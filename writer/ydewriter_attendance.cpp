// The writer's side of the attendance cache: finding, opening, checking,
// dropping and deleting "Attendance.db", and the output folder it belongs
// to. The statements live in attendance/.

#include <sqlite3.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <QString>

#include "attendance/attendancecache.h"
#include "attendance/attendanceowner.h"
#include "foundation/xdatetime.h"
#include "foundation/xexception.h"
#include "libraries/sqlitewrapper/cpp/sqlerror.h"
#include "libraries/sqlitewrapper/cpp/transaction.h"
#include "platform/codepage.h"
#include "platform/pfile.h"
#include "platform/pfilereplace.h"
#include "writer/schoolconfig.h"
#include "writer/texthelpers.h"
#include "writer/ydewriter.h"

namespace {

// What the cache's failure lines append: SQLite's own error text, which only
// sqlite::SqlError carries.
const char* ErrorText(const XException& e) { return e.Secondary() != nullptr ? e.Secondary() : ""; }

// A folder text as a folder path, so that a value saved without its closing
// separator does not lose its last part.
XPath AsFolder(const char* folder) {
  XString text(folder);
  if (!text.IsEmpty() && text.Text()[text.Length() - 1] != '/' &&
      text.Text()[text.Length() - 1] != '\\') {
    text += "/";
  }
  XPath path;
  path.Set(text);
  return path;
}

// Makes the folder itself when it is not there, never a folder above it:
// a global folder gone since it was checked is not made anew with an empty
// cache in it. Not checked: the open or write after it reports a folder
// that is not there.
void MakeLastFolder(const XPath& folder) {
  if (folder.Exists()) return;
  XString made(folder.Text());
  made = made.Left(made.Length() - 1);
  int32_t ignored = 0;
  PPathMakeFolder(made.Text(), &ignored);
}

// The folder whose "Attendance" holds the cache of the output folder with
// that global folder: the global folder whenever one is named, so that a
// run never works on another cache while it is away (Start refuses it).
XPath CacheFolderOf(const XPath& ydeFolder, const XPath& globalFolder) {
  return globalFolder.IsEmpty() ? ydeFolder : AsFolder(globalFolder);
}

// The cache file the runs of the output folder at that real path (UTF-8)
// open, as the system names it: by the global folder its run state names,
// else by its own "Attendance". A value that run ignores names none.
std::string CacheFileOfFolder(const std::string& folder) {
  XPath global;
  try {
    global = SchoolConfig::ReadGlobalFolderUtf8(folder);
    if (!global.IsEmpty() && global.Text()[0] != '/') global = XPath();
  } catch (const XException&) {
    global = XPath();
  }
  if (!global.IsEmpty()) return Win1252ToUtf8(AttendanceDatabaseFile(AsFolder(global)).Text());
  return AttendanceDatabaseFile(XPath("/")).UnderSystemFolder(folder);
}

// What a cache records as its folder: the real path, the same whatever
// links a run names the folder through.
std::string RealFolderUtf8(const XPath& folder) {
  std::string real;
  int32_t error = 0;
  if (!PPathRealFolderUtf8(folder.Text(), &real, &error)) {
    ThrowError(error, "The output folder %s cannot be reached (error %d)", folder.Text(),
               static_cast<int>(error));
  }
  return real;
}

// A recorded folder (UTF-8) as a message can show it: each character
// without a Windows-1252 code is a '?', never a look-alike letter.
XString ShownFolder(const std::string& folder) {
  std::string shown;
  for (const char32_t c :
       QString::fromUtf8(folder.data(), static_cast<qsizetype>(folder.size())).toUcs4()) {
    const int byte = c == 0xFFFD ? -1 : Win1252FromCodePoint(c);
    shown += byte < 0 ? '?' : static_cast<char>(byte);
  }
  return XString(shown.c_str());
}

}  // namespace

XPath YDEWriter::AttendanceFolder() const { return CacheFolderOf(ydeFolder_, globalFolder_); }

YDEWriter::CacheOwnerUse YDEWriter::UseOfCacheOwner(const std::string& owner, const XPath& file,
                                                    int32_t* error) const {
  *error = 0;
  if (owner.empty()) return CacheOwnerUse::kNone;
  if (owner == RealFolderUtf8(ydeFolder_)) return CacheOwnerUse::kThisFolder;
  // Compared as the system names the folders: a real path need not be
  // Windows-1252 text. Through a folder path, so a link left at the old
  // name to this folder counts as this folder.
  const std::string other = owner.back() == '/' ? owner : owner + "/";
  if (PPathSameEntryUtf8(other.c_str(), Win1252ToUtf8(ydeFolder_.Text()).c_str(), error)) {
    return CacheOwnerUse::kThisFolder;
  }
  if (*error != 0) return CacheOwnerUse::kUnchecked;
  std::string used;
  try {
    used = CacheFileOfFolder(owner);
  } catch (const XException&) {
    // A global folder too long for the cache's name under it.
    return CacheOwnerUse::kUnchecked;
  }
  if (PPathSameEntryUtf8(used.c_str(), Win1252ToUtf8(file.Text()).c_str(), error)) {
    return CacheOwnerUse::kInUse;
  }
  return *error != 0 ? CacheOwnerUse::kUnchecked : CacheOwnerUse::kGone;
}

void YDEWriter::RefuseSharedCache(const std::string& owner, const XPath& file, CacheOwnerUse use,
                                  int32_t error) {
  const XString why =
      use == CacheOwnerUse::kInUse
          ? XString("which still uses it")
          : "whose use of it could not be checked (error " + XString(static_cast<int>(error)) + ")";
  XString self(ydeFolder_.Text());
  if (self.Length() > 1) self = self.Left(self.Length() - 1);
  const XString message = "The attendance cache " + XString(file.Text()) +
                          " belongs to the output folder " + ShownFolder(owner) + ", " + why +
                          "; the output folder " + self +
                          " cannot share it, as each importer would miss what the other was sent.";
  // The front end shows it as the run's refusal, as it does a folder in use.
  emit writeError(QStringLiteral("Attendance Cache In Use"), QStringFromXString(message));
  LogAndThrow(2, "", message);
}

bool YDEWriter::ReadCacheFile(const XPath& file,
                              const std::function<void(sqlite::Database&)>& read) {
  // Anything but a file under the name is refused by every open.
  if (PPathClassify(file.Text()) != kPPathFile) return false;
  try {
    sqlite::Database cache;
    cache.Open(file, sqlite::DatabaseKey());
    read(cache);
    cache.Close();
    return true;
  } catch (const XException& e) {
    if ((e.Code() & 0xff) == SQLITE_CANTOPEN || IsDamagedCache(e)) return false;
    // Busy is no answer: the folder recorded may be the one using it now.
    LogAndThrow(2, "",
                "The attendance cache " + XString(file.Text()) +
                    " could not be read: " + (e.Secondary() != nullptr ? e.Secondary() : e.what()));
  }
}

void YDEWriter::CheckCacheOwners(bool configurationChanged) {
  std::vector<XPath> files = {AttendanceDatabaseFile(AttendanceFolder())};
  const XPath own = AttendanceDatabaseFile(ydeFolder_);
  if (configurationChanged && std::strcmp(own.Text(), files.front().Text()) != 0) {
    files.push_back(own);
  }
  for (const XPath& file : files) {
    std::string owner;
    if (!ReadCacheFile(
            file, [&owner](sqlite::Database& cache) { owner = ReadAttendanceCacheOwner(cache); })) {
      continue;
    }
    int32_t error = 0;
    const CacheOwnerUse use = UseOfCacheOwner(owner, file, &error);
    if (use == CacheOwnerUse::kInUse || use == CacheOwnerUse::kUnchecked) {
      RefuseSharedCache(owner, file, use, error);
    }
  }
}

void YDEWriter::ClaimAttendanceCache() {
  try {
    sqlite::Transaction claim(attendanceDb_);
    const std::string owner = ReadAttendanceCacheOwner(attendanceDb_);
    int32_t error = 0;
    const CacheOwnerUse use = UseOfCacheOwner(owner, attendanceDbFile_, &error);
    if (use == CacheOwnerUse::kInUse || use == CacheOwnerUse::kUnchecked) {
      RefuseSharedCache(owner, attendanceDbFile_, use, error);
    }
    if (use == CacheOwnerUse::kThisFolder) return;
    RecordAttendanceCacheOwner(attendanceDb_, RealFolderUtf8(ydeFolder_));
    claim.Commit();
    if (use == CacheOwnerUse::kGone) {
      Log(7, "",
          "Attendance: the cache " + XString(attendanceDbFile_.Text()) +
              " belonged to the output folder " + ShownFolder(owner) +
              ", which no longer uses it; it now belongs to " + ydeFolder_.Text());
    }
  } catch (const sqlite::SqlError& e) {
    if (!IsDamagedCache(e)) ThrowCacheFailure(e);
  }
}

void YDEWriter::CheckGlobalFolder() {
  if (globalFolder_.IsEmpty()) return;
  // As a folder path, so a link to the folder counts and a file does not.
  if (PPathClassify(AttendanceFolder().Text()) == kPPathFolder) return;
  const XString message = "The global folder " + XString(globalFolder_.Text()) +
                          " that SchoolConfig.xml names for the attendance cache cannot be "
                          "reached; nothing was changed, as no other cache holds what the "
                          "importer was sent.";
  emit writeError(QStringLiteral("Global Folder Not Found"), QStringFromXString(message));
  LogAndThrow(2, "", message);
}

XPath YDEWriter::RecordedCacheFolder() const {
  try {
    const XPath global = SchoolConfig::ReadGlobalFolder(AttendanceDatabaseFolder(ydeFolder_));
    if (!global.IsEmpty() && global.Text()[0] == '/') return AsFolder(global.Text());
  } catch (const XException&) {
    // A record no run can use names no cache.
  }
  return XPath();
}

void YDEWriter::CheckCacheFolderRecord() {
  if (globalFolder_.IsEmpty()) return;
  XPath file;
  try {
    file = SchoolConfig::File(AttendanceDatabaseFolder(ydeFolder_));
  } catch (const XException&) {
    // A name too long for a record: its write reports it.
    return;
  }
  // No record can be written over a folder: refused before anything
  // changes, not at the end of a clean-up.
  if (PPathClassify(file.Text()) != kPPathFolder) return;
  LogAndThrow(2, "",
              "The record " + XString(file.Text()) +
                  " of the global folder whose cache this output folder's runs work on is a "
                  "folder, not a file; nothing was changed.");
}

bool YDEWriter::IsRunCacheFolder(const XPath& folder) const {
  const XPath current = AttendanceFolder();
  if (std::strcmp(folder.Text(), current.Text()) == 0) return true;
  // Another spelling of the same folder, or a link to it.
  int32_t error = 0;
  return PPathSameEntry(folder.Text(), current.Text(), &error);
}

void YDEWriter::RecordCacheFolder() {
  const XPath record = AttendanceDatabaseFolder(ydeFolder_);
  const XPath recorded = RecordedCacheFolder();
  if (globalFolder_.IsEmpty()) {
    if (recorded.IsEmpty()) return;
    const XPath file = SchoolConfig::File(record);
    int32_t error = 0;
    if (!PPathDeleteFile(file.Text(), &error) && PPathClassify(file.Text()) != kPPathMissing) {
      LogAndThrow(2, "",
                  "The record " + XString(file.Text()) +
                      " says this output folder's runs worked on the cache in the global folder " +
                      recorded.Text() + "; it could not be removed (error " +
                      XString(static_cast<int>(error)) +
                      "), and left there it would have every later run clean up again.");
    }
    return;
  }
  if (std::strcmp(recorded.Text(), AttendanceFolder().Text()) == 0) return;
  MakeLastFolder(record);
  SchoolConfig::WriteGlobalFolder(record, AttendanceFolder().Text());
}

XPath YDEWriter::RecordedOtherCacheFolder() const {
  const XPath recorded = RecordedCacheFolder();
  return recorded.IsEmpty() || IsRunCacheFolder(recorded) ? XPath() : recorded;
}

bool YDEWriter::AttendanceCacheMoved() {
  // The value cleared or changed since the folder's runs last worked on a
  // global folder's cache.
  const XPath recorded = RecordedOtherCacheFolder();
  if (!recorded.IsEmpty()) {
    Log(7, "",
        "Attendance Cache Changed. Old=" + XString(AttendanceDatabaseFile(recorded).Text()) +
            " new=" + AttendanceDatabaseFile(AttendanceFolder()).Text());
    return true;
  }
  if (globalFolder_.IsEmpty()) return false;
  const XPath own = AttendanceDatabaseFile(ydeFolder_);
  if (PPathClassify(own.Text()) != kPPathFile) return false;
  const XPath shared = AttendanceDatabaseFile(AttendanceFolder());
  int32_t error = 0;
  if (PPathSameEntry(own.Text(), shared.Text(), &error)) return false;
  if (error != 0) {
    LogAndThrow(2, "",
                "The attendance cache " + XString(shared.Text()) +
                    " could not be examined (error " + XString(static_cast<int>(error)) + ").");
  }
  Log(7, "", "Attendance Cache Changed. Old=" + XString(own.Text()) + " new=" + shared.Text());
  return true;
}

void YDEWriter::ResetAttendanceDatabase(const XString& lastName) {
  if (globalFolder_.IsEmpty()) {
    EmptyOwnAttendanceDatabase(lastName);
    return;
  }
  // The global folder's cache is emptied, never deleted. Left where it
  // cannot be opened, the folder's own cache is found beside it again by
  // the next run, which cleans up once more.
  if (!SetAttendanceDatabase(AttendanceFolder().Text())) {
    CheckGlobalFolder();
    ThrowCacheOpenFailure(AttendanceDatabaseFile(AttendanceFolder()));
  }
  ClaimAttendanceCache();
  try {
    sqlite::Transaction reset(attendanceDb_);
    AttendanceCache cache(attendanceDb_);
    DropGlobalAttendanceTables(cache, lastName);
    reset.Commit();
  } catch (const XException& e) {
    ThrowCacheFailure(e);
  }
  // Only once the global cache holds the name.
  const XPath own = AttendanceDatabaseFile(ydeFolder_);
  int32_t error = 0;
  if (!PPathSameEntry(own.Text(), attendanceDbFile_.Text(), &error) && error == 0) {
    DeleteOwnAttendanceFile();
  }
}

XString YDEWriter::UpdateNameToKeep(AttendanceCache& cache, const XString& lastName) const {
  std::vector<XString> given = GivenUpdateNames(cache, ydeFolder_);
  given.push_back(lastName);
  return LatestUpdateName(given);
}

void YDEWriter::EmptyAttendanceCache(AttendanceCache& cache, const XString& lastName) {
  // Marks, stamps, held students and the records of waiting files all
  // describe what the old configuration sent, and its waiting files are
  // gone; the names those files were given still count as given.
  const XString latest = UpdateNameToKeep(cache, lastName);
  cache.DropAllButLastUpdateAndOwner();
  if (!latest.IsEmpty()) KeepLaterUpdateName(cache, latest.Text());
}

void YDEWriter::DropGlobalAttendanceTables(AttendanceCache& cache, const XString& lastName) {
  const XString latest = UpdateNameToKeep(cache, lastName);
  // Another program may share this cache and refresh its tables: a table
  // it refreshed within twelve hours stays, with the marks and waiting rows
  // in it, so its rows are neither sent again nor lost.
  DropAttendanceTable("PERIOD_ATT");
  DropAttendanceTable("DAILY_ATT");
  // A held student's rows wait in the tables.
  if (!cache.TableExists("PERIOD_ATT") && !cache.TableExists("DAILY_ATT")) {
    cache.ForgetHeldStudents();
  }
  // The clean-up removed the files these records name.
  cache.ForgetPendingUpdates();
  if (!latest.IsEmpty()) KeepLaterUpdateName(cache, latest.Text());
}

void YDEWriter::EmptyOwnAttendanceDatabase(const XString& lastName) {
  const XPath file = AttendanceDatabaseFile(ydeFolder_);
  const PPathKind kind = PPathClassify(file.Text());
  // With no name to keep, the cache goes whole; so does anything but a file
  // under its name (a link goes itself, never where it leads). A missing
  // one is made to hold a name a global folder's cache gave.
  if (lastName.IsEmpty() || (kind != kPPathFile && kind != kPPathMissing)) {
    DeleteAttendanceDatabase();
    return;
  }
  if (kind == kPPathMissing) MakeLastFolder(AttendanceDatabaseFolder(ydeFolder_));
  sqlite::Database cache;
  try {
    cache.Open(file, sqlite::DatabaseKey());
    {
      sqlite::Transaction empty(cache);
      AttendanceCache attendance(cache);
      EmptyAttendanceCache(attendance, lastName);
      empty.Commit();
    }
    try {
      // Only the pages the dropped tables held: nothing is lost without it.
      cache.Execute("VACUUM");
    } catch (const XException& e) {
      Log(8, "", XString("Attendance: the emptied cache keeps its size: ") + ErrorText(e));
    }
    cache.Close();
  } catch (const XException& e) {
    if (!IsDamagedCache(e)) {
      LogAndThrow(2, "",
                  "The attendance cache " + XString(file.Text()) + " could not be emptied: " +
                      (e.Secondary() != nullptr ? e.Secondary() : e.what()));
    }
    // Nothing in it can be read: it goes, as a damaged cache's marks would.
    try {
      if (cache.IsOpen()) cache.Close();
    } catch (const XException&) {
      // Given up either way; the file is what matters here.
    }
    DeleteOwnAttendanceFile();
  }
}

void YDEWriter::ThrowCacheOpenFailure(const XPath& file) {
  LogAndThrow(2, "",
              "The attendance cache " + XString(file.Text()) + " could not be opened" +
                  (attendanceOpenError_.IsEmpty() ? XString() : ": " + attendanceOpenError_) + ".");
}

bool YDEWriter::SetAttendanceDatabase(const char* folder) {
  XString given(folder);
  XPath file;
  attendanceOpenError_ = XString();
  try {
    const XPath chosen = AsFolder(given);
    // Never another folder instead: a cache elsewhere holds other marks.
    // As a folder path, so a link to the folder counts and a file does not.
    if (PPathClassify(chosen.Text()) != kPPathFolder) {
      Log(8, "SetAttendanceDatabase", "Folder does not exist" + given);
      attendanceOpenError_ = "the folder " + given + " is not there";
      return false;
    }
    const XPath cacheFolder = AttendanceDatabaseFolder(chosen);
    file = AttendanceDatabaseFile(chosen);
    MakeLastFolder(cacheFolder);
    // One database per process: whatever file is open stays the cache.
    if (!attendanceDb_.IsOpen()) {
      attendanceDb_.Open(file, sqlite::DatabaseKey());
      // Rows from a server that sorts by date land in random key order; with
      // SQLite's small default page cache each insert would read its pages
      // back. 16 MB (given in KB, taken only as it fills) holds the table of
      // a school of some 4,000 students and bounds the memory of a larger one.
      // Only a hint: the pragma reads the file's schema, and a damaged or
      // locked cache is reported by the statements that need it.
      try {
        attendanceDb_.Execute("PRAGMA cache_size = -16384");
      } catch (const XException& e) {
        Log(8, "SetAttendanceDatabase", XString("Page cache left as it was: ") + ErrorText(e));
      }
      attendanceDbFile_ = file;
    }
    return true;
  } catch (const XException& e) {
    attendanceOpenError_ = ErrorText(e);
    Log(8, "SetAttendanceDatabase", XString("Set Database: ") + ErrorText(e));
    Log(8, "SetAttendanceDatabase", "Tried to set: " + given + " tried: " + XString(file.Text()));
    return false;
  }
}

bool YDEWriter::DeleteAttendanceDatabase() {
  // A failing close is the caller's to handle: the file is still in use.
  if (attendanceDb_.IsOpen()) attendanceDb_.Close();
  exportMarks_.reset();
  return DeleteOwnAttendanceFile();
}

bool YDEWriter::DeleteOwnAttendanceFile() {
  if (ydeFolder_.IsEmpty()) return false;
  try {
    return DeleteAttendanceDatabaseFile(AttendanceDatabaseFile(ydeFolder_));
  } catch (const XException&) {
    Log(8, "", "Attendance: Database could not be deleted");
    return false;
  }
}

int32_t YDEWriter::DropAttendanceTable(const char* tableName) {
  AttendanceTable table;
  if (!AttendanceTableFromName(tableName, &table)) return 0;
  if (!CheckSQLiteUpdateDate(tableName)) return 0;
  try {
    AttendanceCache cache(attendanceDb_);
    return cache.DropTable(table);
  } catch (const XException& e) {
    Log(3, "", "Failed to Drop table: " + XString(tableName) + ": " + ErrorText(e));
    // A drop a stop cut short is no kept table: the clean-up ends here.
    ThrowIfStopped();
    return 0;
  }
}

bool YDEWriter::CheckSQLiteUpdateDate(const char* elementName) {
  XString statement;
  XDateTime stamp;
  try {
    AttendanceCache cache(attendanceDb_);
    stamp = cache.ReadUpdateStamp(elementName, &statement);
  } catch (const XException& e) {
    if (!statement.IsEmpty()) Log(9, "", "UpdateConfig Query: " + statement);
    Log(8, "", XString("Check SQLite Update Date: ") + ErrorText(e));
    // A read a stop cut short is no answer: it would drop the tables.
    ThrowIfStopped();
    return true;
  }
  Log(9, "", "UpdateConfig Query: " + statement);
  return AttendanceRefreshDue(stamp, XDateTime::Now());
}

void YDEWriter::ThrowCacheFailure(const XException& e) {
  const XString text(e.Secondary() != nullptr ? e.Secondary() : e.what());
  const XString file(attendanceDbFile_.Text());
  if (IsDamagedCache(e)) SetDamagedCacheAside(e);
  LogAndThrow(2, "", "The attendance cache " + file + " could not be updated: " + text);
}

bool YDEWriter::IsDamagedCache(const XException& e) {
  const int32_t primary = e.Code() & 0xff;
  return e.Code() > 0 && (primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB);
}

void YDEWriter::SetDamagedCacheAside(const XException& e) {
  try {
    attendanceDb_.Close();
  } catch (const XException&) {
    // The handle is given up either way; the file is what matters here.
  }
  exportMarks_.reset();
  const XPath file = attendanceDbFile_;
  XPath aside(file);
  aside.SetFileName("Attendance-damaged-" + XDateTime::Now().Format("YYYYMMDDHHNNSS") + ".db");
  int32_t error = 0;
  if (!PFileRenameNoReplace(file.Text(), aside.Text(), &error)) {
    Log(4, "",
        XString("The damaged attendance cache ") + file.Text() +
            " could not be moved aside: " + XString(static_cast<int>(error)));
    return;
  }
  // A journal belongs to its database: it goes along, so the new cache
  // never replays it.
  for (const char* suffix : kAttendanceCompanions) {
    const XPath from = AttendanceCompanionFile(file, suffix);
    if (from.Exists()) {
      PFileRenameNoReplace(from.Text(), AttendanceCompanionFile(aside, suffix).Text(), &error);
    }
  }
  const char* text = e.Secondary() != nullptr ? e.Secondary() : e.what();
  Log(4, "",
      XString("The attendance cache ") + file.Text() + " is damaged (" + text +
          "); it was moved to " + aside.Text() +
          " and is built anew, so every attendance row of the year is exported again.");
}

void YDEWriter::BeginExportMarks() {
  if (exportMarks_) return;
  try {
    exportMarks_ =
        std::make_unique<sqlite::Transaction>(attendanceDb_, [this](const XException& e) {
          // SQLite rolls back on its own after some failures; nothing is left.
          Log(8, "", XString("Attendance: Rollback: ") + ErrorText(e));
        });
  } catch (const XException& e) {
    ThrowCacheFailure(e);
  }
}

void YDEWriter::CommitExportMarks() {
  if (!exportMarks_) return;
  // Forgotten first: a commit that fails has rolled the marks back, so they
  // never reach the file with a later statement.
  const std::unique_ptr<sqlite::Transaction> marks = std::move(exportMarks_);
  try {
    marks->Commit();
  } catch (const XException& e) {
    ThrowCacheFailure(e);
  }
}

void YDEWriter::RollBackExportMarks() {
  if (!exportMarks_) return;
  const std::unique_ptr<sqlite::Transaction> marks = std::move(exportMarks_);
  marks->RollBack();
}
