// The writer's side of the attendance cache: finding, opening, checking,
// dropping and deleting "Attendance.db". The statements live in
// attendance/attendancecache.

#include <memory>
#include <utility>

#include "attendance/attendancecache.h"
#include "foundation/xdatetime.h"
#include "foundation/xexception.h"
#include "platform/pfilereplace.h"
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

}  // namespace

XPath YDEWriter::AttendanceFolder() const {
  if (!globalFolder_.IsEmpty() && globalFolder_.Exists()) return AsFolder(globalFolder_);
  return ydeFolder_;
}

bool YDEWriter::SetAttendanceDatabase(const char* folder) {
  XString given(folder);
  XPath file;
  try {
    XPath chosen = AsFolder(given);
    if (!chosen.Exists()) {
      Log(8, "SetAttendanceDatabase",
          "Folder does not exist" + given + " trying: " + XString(ydeFolder_.Text()));
      chosen = ydeFolder_;
    }
    XPath cacheFolder = AttendanceDatabaseFolder(chosen);
    file = AttendanceDatabaseFile(chosen);
    if (!cacheFolder.Exists()) cacheFolder.Create();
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
    Log(8, "SetAttendanceDatabase", XString("Set Database: ") + ErrorText(e));
    Log(8, "SetAttendanceDatabase", "Tried to set: " + given + " tried: " + XString(file.Text()));
    return false;
  }
}

bool YDEWriter::DeleteAttendanceDatabase() {
  // A failing close is the caller's to handle: the file is still in use.
  if (attendanceDb_.IsOpen()) attendanceDb_.Close();
  exportMarks_.reset();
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
  constexpr int32_t kCorrupt = 11;  // SQLITE_CORRUPT
  constexpr int32_t kNotADb = 26;   // SQLITE_NOTADB
  const int32_t primary = e.Code() & 0xff;
  return e.Code() > 0 && (primary == kCorrupt || primary == kNotADb);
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
