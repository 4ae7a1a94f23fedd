// The writer's side of the attendance cache: finding, opening, checking,
// dropping and deleting "Attendance.db". The statements live in
// attendance/attendancecache.

#include "attendance/attendancecache.h"
#include "foundation/xexception.h"
#include "writer/ydewriter.h"

namespace {

// What the cache's failure lines append: SQLite's own error text, which only
// sqlite::SqlError carries.
const char* ErrorText(const XException& e) {
  return e.Secondary() != nullptr ? e.Secondary() : "";
}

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
    if (!attendanceDb_.IsOpen()) attendanceDb_.Open(file, sqlite::DatabaseKey());
    return true;
  } catch (const XException& e) {
    Log(8, "SetAttendanceDatabase", XString("Set Database: ") + ErrorText(e));
    Log(8, "SetAttendanceDatabase",
        "Tried to set: " + given + " tried: " + XString(file.Text()));
    return false;
  }
}

bool YDEWriter::DeleteAttendanceDatabase() {
  // A failing close is the caller's to handle: the file is still in use.
  if (attendanceDb_.IsOpen()) attendanceDb_.Close();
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
