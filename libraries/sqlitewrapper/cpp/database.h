// A connection to one SQLite database file, opened for reading and writing
// (the file is created when missing) with extended result codes and a
// 30-second busy timeout, in SQLite's defensive mode and with the file's
// schema untrusted. Failures are thrown as sqlite::SqlError. A stop request
// (platform/psignal.h) ends the statement under way and any wait for a lock:
// it fails with SQLITE_INTERRUPT or SQLITE_BUSY and the stop as its reason.
// Each statement is a blocking call of the stop watcher (platform/
// pstopwatcher.h), which ends the run when one still waits on the file (a
// share that stopped answering) after the grace time.
// A Database and its Queries belong to one thread at a time: the connection
// is opened without SQLite's own lock.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

struct sqlite3;

namespace sqlite {

// Turns off SQLite's allocation statistics for the whole process, the ODBC
// driver's connections included: nothing here reads them, and they take a
// process-wide lock at every allocation, which the driver makes for every
// value of a result. Has effect only before SQLite's first use; false when
// SQLite refused it.
bool DisableMemoryStatistics();

class Query;

// The text of SQLite's printf over args, for the *Format operations; ""
// when SQLite is out of memory.
std::string FormatSql(const char* format, va_list args);

// The key of an encrypted database: a length and up to 16 key bytes. The
// empty key (the default) is the only one in use; the key is recorded but
// never sent to SQLite, so every file is a plain SQLite 3 database.
struct DatabaseKey {
  int32_t length = 0;
  uint8_t bytes[16] = {};
};

class Database {
 public:
  Database();
  // Closes an open connection; a failure to close is swallowed.
  virtual ~Database();

  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;

  // Opens or creates the file; the path is Windows-1252 text, as all our
  // text is, and becomes UTF-8 only for SQLite. The folders above the file
  // may be links. Raises when the file cannot be opened (the connection
  // stays closed), when the file or one of its journal names ("-journal",
  // "-wal", "-shm") holds anything but a regular file (a link there is never
  // followed; the error text says what stands under which name), and when
  // the connection is already open (the open connection is kept as it was).
  void Open(const char* path, const DatabaseKey& key);
  // Closes an open connection; does nothing when closed. Statements still
  // prepared on it are released when their Query finalizes them.
  void Close();
  bool IsOpen() const { return db_ != nullptr; }

  // Runs every statement of the text and discards result rows. Gives SQLite's
  // change count of the connection, which only INSERT, UPDATE and DELETE set.
  // Values belong in bound parameters (sqlite::Query::Bind), not in the text.
  int Execute(const char* sql);
  // Formats with SQLite's printf ("%s" inserts the text unchanged, nothing
  // for null; no quoting), then Execute. Meant for names, not for values.
  int ExecuteFormat(const char* format, ...) __attribute__((format(printf, 2, 3)));
  // The rows changed by the latest INSERT, UPDATE or DELETE on the connection,
  // for statements run through sqlite::Query.
  int Changes() const;
  // How long a statement waits for a lock another connection holds before
  // it fails as busy (30 seconds from the open on; a stop ends the wait).
  void SetBusyTimeout(int32_t ms);

  // The statement of that text, prepared on its first use and kept for
  // reuse until the connection closes, so a statement run once per row is
  // parsed once: each call gives it rewound, ready for new bound values
  // (which it must get, all of them, before its Step). The Query belongs to
  // the connection. Raises what Query::Prepare raises; a failed text is not
  // kept.
  Query& Prepared(const char* sql);

 private:
  friend class QueryImp;

  sqlite3* db_ = nullptr;
  char* path_ = nullptr;  // owned (SQLite allocator); null for an empty path
  DatabaseKey key_;
  int32_t openFlags_ = 0;
  int32_t busyTimeout_ = 0;  // milliseconds; read by the busy handler
  // The kept statements by their texts; finalized before the connection
  // closes.
  std::vector<std::pair<std::string, std::unique_ptr<Query>>> prepared_;
};

}  // namespace sqlite
