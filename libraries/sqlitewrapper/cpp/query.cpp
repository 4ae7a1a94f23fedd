#include "libraries/sqlitewrapper/cpp/query.h"

#include <sqlite3.h>

#include <cstdarg>
#include <cstring>
#include <string>

#include "libraries/sqlitewrapper/cpp/database.h"
#include "libraries/sqlitewrapper/cpp/sqlerror.h"
#include "platform/pstopwatcher.h"

namespace sqlite {

// The statement state behind a Query.
class QueryImp {
 public:
  explicit QueryImp(Database* database) : database_(database) {}
  virtual ~QueryImp();

  QueryImp(const QueryImp&) = delete;
  QueryImp& operator=(const QueryImp&) = delete;

  // The connection, or null when the database is closed.
  sqlite3* Connection() const { return database_ != nullptr ? database_->db_ : nullptr; }
  // The connection of the prepared statement, for SQLite's error message.
  sqlite3* StatementConnection() const { return sqlite3_db_handle(statement_); }
  void CheckPrepared(const char* where) const {
    CheckError(statement_ != nullptr, -1, nullptr, where, "No prepared statement");
  }
  void SetSql(const char* sql);
  // Prepares the statement at the tail; false when the text holds none.
  bool prepare();
  // Finalizes the statement; the handle is cleared also when this raises.
  void finalize();

  // The parameter's bit (1 to 64; 0 for any other) in emptyText_.
  static uint64_t Bit(int index) {
    return index >= 1 && index <= 64 ? uint64_t{1} << (index - 1) : 0;
  }

  Database* database_;
  sqlite3_stmt* statement_ = nullptr;
  // The parameters that BindUnowned bound to "" and nothing has bound since:
  // SQLite keeps a bound value from step to step, so binding "" again is
  // left out.
  uint64_t emptyText_ = 0;
  char* errorText_ = nullptr;  // owned (SQLite allocator)
  char* sql_ = nullptr;        // owned (SQLite allocator)
  const char* tail_ = nullptr;
};

QueryImp::~QueryImp() {
  if (statement_ != nullptr) {
    try {
      finalize();
    } catch (...) {
      // A destructor must not throw; the statement is released regardless.
    }
  }
  sqlite3_free(sql_);
  sqlite3_free(errorText_);
}

void QueryImp::SetSql(const char* sql) {
  sqlite3_free(sql_);
  sql_ = DupString(sql);
  tail_ = sql_;
}

bool QueryImp::prepare() {
  CheckError(Connection() != nullptr, -1, nullptr, "sqlite::QueryImp::prepare", "No database");
  if (tail_ == nullptr) {
    return false;
  }
  const char* next = nullptr;
  // Reads the schema from the file, which may lie on a share that stopped
  // answering.
  const PBlockingCall call;
  int rc = sqlite3_prepare_v2(Connection(), tail_, -1, &statement_, &next);
  CheckError(rc == SQLITE_OK, rc, Connection(), "sqlite::QueryImp::prepare", "failed");
  tail_ = next;
  return statement_ != nullptr;
}

void QueryImp::finalize() {
  int rc = sqlite3_finalize(statement_);
  statement_ = nullptr;
  emptyText_ = 0;
  // After Database::Close the connection may be gone with this statement, so
  // its message is taken only from an open database.
  CheckError(rc == SQLITE_OK, rc, Connection(), "sqlite::QueryImp::finalize", "failed");
}

namespace {

// ASCII-only, whatever the locale; a null name compares as "".
bool EqualNoCase(const char* a, const char* b) {
  if (a == nullptr) a = "";
  if (b == nullptr) b = "";
  for (;; ++a, ++b) {
    char ca = *a;
    char cb = *b;
    if (ca >= 'A' && ca <= 'Z') ca = static_cast<char>(ca - 'A' + 'a');
    if (cb >= 'A' && cb <= 'Z') cb = static_cast<char>(cb - 'A' + 'a');
    if (ca != cb) return false;
    if (ca == '\0') return true;
  }
}

}  // namespace

Query::Query(Database& database) : imp_(new QueryImp(&database)) {}

Query::~Query() { delete imp_; }

void Query::Prepare(const char* sql) {
  imp_->SetSql(sql);
  if (imp_->statement_ != nullptr) {
    imp_->finalize();
  }
  if (!imp_->prepare()) {
    CheckError(false, SQLITE_DONE, imp_->Connection(), "sqlite::Query::Prepare",
               "no statement to prepare");
  }
}

void Query::PrepareFormat(const char* format, ...) {
  va_list args;
  va_start(args, format);
  const std::string text = FormatSql(format, args);
  va_end(args);
  // Out of memory gives no text, which Prepare reports as no statement.
  Prepare(text.c_str());
}

namespace {

const char kBindWhere[] = "sqlite::Query::Bind";

}  // namespace

void Query::Bind(int index, const char* text) {
  imp_->CheckPrepared(kBindWhere);
  imp_->emptyText_ &= ~QueryImp::Bit(index);
  int rc = sqlite3_bind_text(imp_->statement_, index, text, -1, SQLITE_TRANSIENT);
  CheckError(rc == SQLITE_OK, rc, imp_->StatementConnection(), kBindWhere, "failed");
}

void Query::BindUnowned(int index, const char* text) {
  imp_->CheckPrepared(kBindWhere);
  const uint64_t bit = QueryImp::Bit(index);
  if (text != nullptr && *text == 0) {
    if ((imp_->emptyText_ & bit) != 0) return;
    // A text of our own, which lives as long as the process.
    int rc = sqlite3_bind_text(imp_->statement_, index, "", 0, SQLITE_STATIC);
    CheckError(rc == SQLITE_OK, rc, imp_->StatementConnection(), kBindWhere, "failed");
    imp_->emptyText_ |= bit;
    return;
  }
  imp_->emptyText_ &= ~bit;
  int rc = sqlite3_bind_text(imp_->statement_, index, text, -1, SQLITE_STATIC);
  CheckError(rc == SQLITE_OK, rc, imp_->StatementConnection(), kBindWhere, "failed");
}

void Query::Bind(int index, int32_t value) {
  imp_->CheckPrepared(kBindWhere);
  imp_->emptyText_ &= ~QueryImp::Bit(index);
  int rc = sqlite3_bind_int(imp_->statement_, index, value);
  CheckError(rc == SQLITE_OK, rc, imp_->StatementConnection(), kBindWhere, "failed");
}

void Query::Bind(int index, int64_t value) {
  imp_->CheckPrepared(kBindWhere);
  imp_->emptyText_ &= ~QueryImp::Bit(index);
  int rc = sqlite3_bind_int64(imp_->statement_, index, value);
  CheckError(rc == SQLITE_OK, rc, imp_->StatementConnection(), kBindWhere, "failed");
}

void Query::Bind(int index, double value) {
  imp_->CheckPrepared(kBindWhere);
  imp_->emptyText_ &= ~QueryImp::Bit(index);
  int rc = sqlite3_bind_double(imp_->statement_, index, value);
  CheckError(rc == SQLITE_OK, rc, imp_->StatementConnection(), kBindWhere, "failed");
}

void Query::BindNull(int index) {
  imp_->CheckPrepared(kBindWhere);
  imp_->emptyText_ &= ~QueryImp::Bit(index);
  int rc = sqlite3_bind_null(imp_->statement_, index);
  CheckError(rc == SQLITE_OK, rc, imp_->StatementConnection(), kBindWhere, "failed");
}

bool Query::Step() {
  imp_->CheckPrepared("sqlite::Query::Step");
  int rc = 0;
  {
    // A stop ends the statement itself; the watcher is for a call that
    // waits on the file (see Database).
    const PBlockingCall call;
    rc = sqlite3_step(imp_->statement_);
  }
  if (rc == SQLITE_ROW) {
    return true;
  }
  CheckError(rc == SQLITE_DONE, rc, imp_->StatementConnection(), "sqlite::Query::Step", "failed");
  return false;
}

void Query::Reset() {
  imp_->CheckPrepared("sqlite::Query::Reset");
  // The statement is rewound whatever this gives; a non-zero result only
  // repeats the failure the last Step raised.
  sqlite3_reset(imp_->statement_);
}

void Query::Finalize() {
  imp_->CheckPrepared("sqlite::Query::Finalize");
  imp_->finalize();
}

int Query::FindColumn(const char* name) {
  imp_->CheckPrepared("sqlite::Query::FindColumn");
  int index = find_column(name);
  if (index < 0) {
    sqlite3_free(imp_->errorText_);
    imp_->errorText_ = sqlite3_mprintf("Request for non-existent column \"%s\"", name);
    CheckError(false, -1, imp_->StatementConnection(), "sqlite::Query::FindColumn",
               imp_->errorText_);
  }
  return index;
}

int Query::find_column(const char* name) {
  imp_->CheckPrepared("sqlite::Query::find_column");
  int count = sqlite3_column_count(imp_->statement_);
  for (int i = 0; i < count; ++i) {
    if (EqualNoCase(sqlite3_column_name(imp_->statement_, i), name)) {
      return i;
    }
  }
  return -1;
}

const char* Query::StringColumn(int index) {
  imp_->CheckPrepared("sqlite::Query::StringColumn");
  return reinterpret_cast<const char*>(sqlite3_column_text(imp_->statement_, index));
}

int64_t Query::Int64Column(int index) {
  imp_->CheckPrepared("sqlite::Query::Int64Column");
  return sqlite3_column_int64(imp_->statement_, index);
}

const char* Query::StringColumn(int index, bool* plainText) {
  imp_->CheckPrepared("sqlite::Query::StringColumn");
  sqlite3_stmt* statement = imp_->statement_;
  // The type first: it is the stored one only until the text is read.
  const bool isText = sqlite3_column_type(statement, index) == SQLITE_TEXT;
  const char* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, index));
  *plainText = isText && text != nullptr &&
               std::strlen(text) == static_cast<size_t>(sqlite3_column_bytes(statement, index));
  return text;
}

}  // namespace sqlite
