#include "libraries/sqlitewrapper/cpp/database.h"

#include <sqlite3.h>

#include <cstdarg>
#include <string>

#include "libraries/sqlitewrapper/cpp/query.h"
#include "libraries/sqlitewrapper/cpp/sqlerror.h"
#include "platform/codepage.h"
#include "platform/pfile.h"
#include "platform/psignal.h"
#include "platform/pstopwatcher.h"

namespace sqlite {

namespace {

// The folders above the file may be links (a linked home, mount or share),
// but SQLite, told not to follow links, refuses a link anywhere in the path.
// Given the folder's real path, it can meet a link only at the file's own
// names, which stay refused. The empty path (a temporary database) stays
// empty; false when the folder cannot be reached.
bool RealFileName(const std::string& path, std::string* utf8) {
  utf8->clear();
  if (path.empty()) return true;
  const size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? std::string(".")
                             : slash == 0               ? std::string("/")
                                                        : path.substr(0, slash);
  int32_t error = 0;
  if (!PPathRealFolderUtf8(folder.c_str(), utf8, &error)) return false;
  if (utf8->back() != '/') *utf8 += '/';
  // Our path is Windows-1252; SQLite, like the file system, takes UTF-8.
  *utf8 += Win1252ToUtf8(slash == std::string::npos ? path : path.substr(slash + 1));
  return true;
}

// How many virtual machine steps a statement runs between two looks at the
// stop request: a look costs a call, and a thousand steps take microseconds.
constexpr int kStopCheckSteps = 1000;

// A stop request ends the statement under way (SQLITE_INTERRUPT), so a cache
// file whose trigger or view never finishes cannot hold a stopped run. Read
// on the connection's own thread: nothing touches the connection from
// another one, which could outlive it.
int StopRequested(void*) { return StopSignal() != 0 ? 1 : 0; }

// SQLite's own waits for a lock another connection holds (those of
// sqlite3_busy_timeout, up to *context milliseconds), cut short by a stop
// request.
int WaitWhileBusy(void* context, int count) {
  if (StopSignal() != 0) return 0;
  static const int kDelays[] = {1, 2, 5, 10, 15, 20, 25, 25, 25, 50, 50, 100};
  constexpr int kSteps = static_cast<int>(sizeof kDelays / sizeof kDelays[0]);
  const int32_t timeout = *static_cast<const int32_t*>(context);
  int64_t waited = 0;
  for (int i = 0; i < count && i < kSteps; ++i) waited += kDelays[i];
  if (count > kSteps) waited += int64_t{kDelays[kSteps - 1]} * (count - kSteps);
  int64_t delay = kDelays[count < kSteps ? count : kSteps - 1];
  if (waited + delay > timeout) delay = timeout - waited;
  if (delay <= 0) return 0;
  sqlite3_sleep(static_cast<int>(delay));
  return 1;
}

// Turns one of SQLite's per-connection switches to value; false when SQLite
// did not take it.
bool SetSwitch(sqlite3* db, int option, int value) {
  int now = -1;
  return sqlite3_db_config(db, option, value, &now) == SQLITE_OK && now == value;
}

}  // namespace

bool DisableMemoryStatistics() { return sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0) == SQLITE_OK; }

Database::Database() = default;

Database::~Database() {
  try {
    Close();
  } catch (...) {
    // A destructor must not throw; the connection is given up.
  }
  sqlite3_free(path_);
}

void Database::Open(const char* path, const DatabaseKey& key) {
  // Refused before anything is stored, so the path and key stay those of the
  // open file.
  CheckError(db_ == nullptr, -1, nullptr, "sqlite::Database::Open", "!db_");

  // SQLite gets the real path: the given one stays what every message names.
  const std::string given = path != nullptr ? path : "";
  std::string fileName;
  CheckError(RealFileName(given, &fileName), SQLITE_CANTOPEN, nullptr, "sqlite::Database::Open",
             given.c_str());

  // The database and its journals are files of our own: a link under one of
  // their names would have the database written elsewhere (or made where a
  // dangling link points), and a pipe would hold the connection for ever.
  // The reason is the error text, as SQLite's own would be, so whoever
  // shows the failure says what stands there.
  for (const char* suffix : {"", "-journal", "-wal", "-shm"}) {
    const PPathKind kind = PPathClassifyUtf8((fileName + suffix).c_str());
    if (kind == kPPathMissing || kind == kPPathFile) continue;
    const char* what = kind == kPPathLink     ? " is a symbolic link, not a file"
                       : kind == kPPathFolder ? " is a folder, not a file"
                                              : " is a named pipe or device, not a file";
    RaiseError(SQLITE_CANTOPEN, (given + suffix + what).c_str(), "sqlite::Database::Open",
               given.c_str());
  }

  sqlite3_free(path_);
  path_ = DupString(path);
  key_ = key;
  // A connection and its statements serve one thread, so SQLite's lock
  // around every call on it is left out (the process keeps its threading
  // mode: the ODBC driver's connections still take theirs).
  openFlags_ =
      SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOFOLLOW | SQLITE_OPEN_NOMUTEX;

  sqlite3* handle = nullptr;
  int rc = sqlite3_open_v2(fileName.c_str(), &handle, openFlags_, nullptr);
  if (rc != SQLITE_OK) {
    // SQLite usually hands back a handle even on failure; it holds nothing
    // but the message, and the error carries the path instead.
    if (handle != nullptr) {
      sqlite3_close_v2(handle);
    }
    CheckError(false, rc, nullptr, "sqlite::Database::Open", path_ != nullptr ? path_ : "");
  }
  // A file's schema is data from outside: defensive mode refuses what could
  // damage the file on purpose (a writable schema, a journal turned off), and
  // an untrusted schema lets its views and triggers call only the functions
  // SQLite marks harmless.
  if (!SetSwitch(handle, SQLITE_DBCONFIG_DEFENSIVE, 1) ||
      !SetSwitch(handle, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0)) {
    sqlite3_close_v2(handle);
    RaiseError(SQLITE_ERROR, "SQLite refused its defensive settings", "sqlite::Database::Open",
               path_ != nullptr ? path_ : "");
  }
  db_ = handle;
  sqlite3_extended_result_codes(db_, 1);
  sqlite3_progress_handler(db_, kStopCheckSteps, &StopRequested, nullptr);
  // A cache file in a shared folder may be in use by another program.
  SetBusyTimeout(30000);
  // The key is not applied: this SQLite has no encryption, and the empty key
  // in use would leave the file unencrypted anyway.
}

void Database::Close() {
  if (db_ == nullptr) {
    return;
  }
  // The kept statements go first (their finalize failures are swallowed),
  // so they never hold the connection open.
  prepared_.clear();
  // The _v2 form never leaves the file open behind a statement that is still
  // prepared: the connection is released once that statement is finalized.
  int rc = sqlite3_close_v2(db_);
  CheckError(rc == SQLITE_OK, rc, db_, "sqlite::Database::Close", "failed");
  db_ = nullptr;
}

int Database::Execute(const char* sql) {
  CheckError(db_ != nullptr, -1, nullptr, "sqlite::Database::Execute", "db not open");
  char* message = nullptr;
  int rc = 0;
  {
    // As Query::Step.
    const PBlockingCall call;
    rc = sqlite3_exec(db_, sql, nullptr, nullptr, &message);
  }
  if (rc != SQLITE_OK) {
    std::string detail = message != nullptr ? message : "failed";
    sqlite3_free(message);
    CheckError(false, rc, db_, "sqlite::Database::Execute", detail.c_str());
  }
  sqlite3_free(message);
  return sqlite3_changes(db_);
}

std::string FormatSql(const char* format, va_list args) {
  char* sql = sqlite3_vmprintf(format, args);
  std::string text = sql != nullptr ? sql : "";
  sqlite3_free(sql);
  return text;
}

int Database::ExecuteFormat(const char* format, ...) {
  va_list args;
  va_start(args, format);
  const std::string text = FormatSql(format, args);
  va_end(args);
  // Out of memory gives no text, which runs as an empty statement text.
  return Execute(text.c_str());
}

int Database::Changes() const {
  CheckError(db_ != nullptr, -1, nullptr, "sqlite::Database::Changes", "db not open");
  return sqlite3_changes(db_);
}

void Database::SetBusyTimeout(int32_t ms) {
  CheckError(db_ != nullptr, -1, nullptr, "sqlite::Database::SetBusyTimeout", "db not open");
  busyTimeout_ = ms;
  sqlite3_busy_handler(db_, ms > 0 ? &WaitWhileBusy : nullptr, &busyTimeout_);
}

Query& Database::Prepared(const char* sql) {
  const char* text = sql != nullptr ? sql : "";
  // A handful of statements at most: a walk finds one faster than a map.
  for (const auto& kept : prepared_) {
    if (kept.first == text) {
      kept.second->Reset();
      return *kept.second;
    }
  }
  auto query = std::make_unique<Query>(*this);
  query->Prepare(text);
  prepared_.emplace_back(text, std::move(query));
  return *prepared_.back().second;
}

}  // namespace sqlite
