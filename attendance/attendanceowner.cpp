/*
 * Stores one folder string inside the cache database; the writer creates the table on demand,
 * while the reader only looks.
 */
#include "attendance/attendanceowner.h"

#include "attendance/attendancecache.h"
#include "libraries/sqlitewrapper/cpp/database.h"
#include "libraries/sqlitewrapper/cpp/query.h"

std::string ReadAttendanceCacheOwner(sqlite::Database& database) {
  // Preparing the SELECT against a missing table would raise, so that case returns early.
  if (!AttendanceCache(database).TableExists("CACHE_OWNER")) return std::string();
  sqlite::Query query(database);
  query.Prepare("SELECT folder FROM CACHE_OWNER WHERE id=1");
  const char* folder = query.Step() ? query.StringColumn(0) : nullptr;
  // A std::string must not be built from null, which here also means no row.
  return folder != nullptr ? std::string(folder) : std::string();
}

void RecordAttendanceCacheOwner(sqlite::Database& database, const std::string& folder) {
  // The fixed key holds the one row: a cache belongs to one folder.
  database.Execute(
      "CREATE TABLE IF NOT EXISTS CACHE_OWNER (id INTEGER PRIMARY KEY CHECK (id=1), "
      "folder VARCHAR(260) NOT NULL)");
  sqlite::Query query(database);
  // A second record collides on id 1, so REPLACE drops the old row where a plain INSERT would
  // fail.
  query.Prepare("INSERT OR REPLACE INTO CACHE_OWNER (id, folder) VALUES (1, ?)");
  query.Bind(1, folder.c_str());
  query.Step();
}
