#include "attendance/attendancecache.h"

#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "foundation/xdate.h"
#include "foundation/xtime.h"
#include "libraries/sqlitewrapper/cpp/database.h"
#include "libraries/sqlitewrapper/cpp/query.h"
#include "platform/pfile.h"

namespace {

// Room for the longest statement below with both names filled in.
constexpr int32_t kSqlSize = 512;

// The statement with every "?" replaced by its value as an SQL literal.
XString ShownStatement(const char* sql, const char* const* values, int count) {
  std::string shown;
  int next = 0;
  for (const char* p = sql; *p != 0; ++p) {
    if (*p != '?' || next >= count) {
      shown += *p;
      continue;
    }
    const char* value = values[next++];
    if (value == nullptr) {
      shown += "NULL";
      continue;
    }
    shown += '\'';
    for (const char* v = value; *v != 0; ++v) {
      if (*v == '\'') shown += '\'';
      shown += *v;
    }
    shown += '\'';
  }
  return XString(shown.c_str());
}

// The row statements, each run many times with new values.
enum RowStatement {
  kUpdateNewCode,
  kUpdateOldCode,
  kUpdateBothCodes,
  kInsertNewCode,
  kInsertOldCode,
  kInsertBothCodes,
  kMarkExported,
  kMarkExportedWithEmptyHeader,  // the form the log shows; run as the two below
  kMarkExportedUnderEmptyHeader,
  kAnyRowUnderEmptyHeader,
  kUpsertNewCode,  // with the own key only
  kMarkRowExported,
  kKeepSentCode,
  kDeleteUnsent,
  kRowStatements
};

// Formats with the table name first and the key column second (and third).
const char* const kRowFormats[kRowStatements] = {
    // The update row carries the excused flag: a new flag makes the row
    // pending as a new code does, by forgetting the code last exported.
    "UPDATE %s SET newcode=?, oldcode=CASE WHEN excused IS ? THEN oldcode END, excused=?, "
    "absent=?, tardy=?, truant=?, discipline=? WHERE stdkey=? AND attdate=? AND %s=? AND "
    "header=?",
    "UPDATE %s SET oldcode=?, excused=?, absent=?, tardy=?, truant=?, discipline=? "
    "WHERE stdkey=? AND attdate=? AND %s=? AND header=?",
    // The header is part of the row's key here too, so a row of another
    // header with the same student, date and key is never overwritten.
    "UPDATE %s SET newcode=?, oldcode=?, excused=?, absent=?, tardy=?, discipline=?, "
    "truant=? WHERE stdkey=? AND attdate=? AND %s=? AND header=?",
    "INSERT INTO %s (stdkey, attdate, reason, excused, absent, tardy, truant, discipline, "
    "%s, header, newcode) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
    "INSERT INTO %s (stdkey, attdate, reason, excused, absent, tardy, truant, discipline, "
    "%s, header, oldcode) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
    "INSERT INTO %s (stdkey, attdate, reason, excused, absent, tardy, truant, discipline, "
    "%s, header, oldcode, newcode) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
    "UPDATE %s SET oldcode=newcode WHERE stdkey=? AND attdate=? AND %s=? AND newcode=? "
    "AND header=?",
    "UPDATE %s SET oldcode=newcode WHERE stdkey=? AND attdate=? AND %s=? AND newcode=? "
    "AND (header=? OR header='')",
    "UPDATE %s SET oldcode=newcode WHERE stdkey=? AND attdate=? AND %s=? AND newcode=? "
    "AND header=''",
    "SELECT 1 FROM %s WHERE header='' LIMIT 1",
    // The update and the insert of a row with a new code in one statement:
    // the key's unique index finds the row the update would have matched.
    "INSERT INTO %s (stdkey, attdate, reason, excused, absent, tardy, truant, discipline, "
    "%s, header, newcode) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?) ON CONFLICT (stdkey, "
    "attdate, %s, header) DO UPDATE SET newcode=excluded.newcode, oldcode=CASE WHEN excused IS "
    "excluded.excused THEN oldcode END, excused=excluded.excused, "
    "absent=excluded.absent, tardy=excluded.tardy, truant=excluded.truant, "
    "discipline=excluded.discipline",
    "UPDATE %s SET oldcode=newcode WHERE rowid=? AND stdkey=? AND attdate=? AND %s=? AND "
    "newcode=? AND header=?",
    // A dropped pending row: the importer keeps the code it was last sent,
    // and the row forgets only what was never sent.
    "UPDATE %s SET newcode=oldcode WHERE stdkey=? AND attdate=? AND %s=? AND header=? AND "
    "newcode IS NOT NULL AND oldcode IS NOT NULL AND newcode <> oldcode",
    "DELETE FROM %s WHERE stdkey=? AND attdate=? AND %s=? AND header=? AND newcode IS NOT NULL "
    "AND oldcode IS NULL",
};

const char kPeriodTableSql[] =
    "CREATE TABLE PERIOD_ATT (stdkey VARCHAR(100), attdate DATETIME, perkey VARCHAR(100), "
    "reason VARCHAR(100), excused VARCHAR(100), absent VARCHAR(100), tardy VARCHAR(100), "
    "truant VARCHAR(100), discipline VARCHAR(100), header VARCHAR(10), oldcode VARCHAR(100), "
    "newcode VARCHAR(100), PRIMARY KEY (stdkey, attdate, perkey, header))";

// The statement's text for the table, formatted once per process.
const char* RowSql(RowStatement statement, AttendanceTable table) {
  static XString texts[kRowStatements][2];
  XString& text = texts[statement][table == AttendanceTable::kDaily ? 1 : 0];
  if (text.IsEmpty()) {
    text.Format(kSqlSize, kRowFormats[statement], AttendanceTableName(table),
                AttendanceKeyColumn(table), AttendanceKeyColumn(table));
  }
  return text;
}

// The condition of the pending rows of a header name, with the name as its
// one parameter: the empty-header name also takes the rows stored under "".
const char* PendingCondition(AttendanceTable table, const XString& header) {
  return header == AttendanceEmptyHeaderName(table)
             ? "newcode IS NOT NULL AND (newcode <> oldcode OR oldcode IS NULL) AND "
               "(header=? OR header='')"
             : "newcode IS NOT NULL AND (newcode <> oldcode OR oldcode IS NULL) AND header=?";
}

// Binds the values in order from parameter first on, runs the statement
// and gives the rows it changed.
int StepBound(sqlite::Database& database, sqlite::Query& query, int first,
              const char* const* values, int count) {
  for (int i = 0; i < count; ++i) {
    if (values[i] == nullptr) {
      query.BindNull(first + i);
    } else {
      query.BindUnowned(first + i, values[i]);
    }
  }
  query.Step();
  query.Reset();
  return database.Changes();
}

// Runs one statement with its values bound in order and gives the rows it
// changed. The statement is the connection's kept one, so it is parsed once
// however many rows it stores, and the values are bound where they lie: they
// outlive the step. Its text with the values, which only a failure's log
// lines show, is built only when it fails.
int RunBound(sqlite::Database& database, const char* sql, const char* const* values, int count,
             XString* statement) {
  try {
    return StepBound(database, database.Prepared(sql), 1, values, count);
  } catch (...) {
    if (statement != nullptr) *statement = ShownStatement(sql, values, count);
    throw;
  }
}

}  // namespace

void AttendanceStatement::Keep(const char* sql, const char* const* values, int count) {
  sql_ = sql;
  count_ = count < kMaxValues ? count : kMaxValues;
  for (int i = 0; i < count_; ++i) {
    null_[i] = values[i] == nullptr;
    values_[i].assign(null_[i] ? "" : values[i]);
  }
}

XString AttendanceStatement::Text() const {
  if (sql_ == nullptr) return XString();
  const char* values[kMaxValues];
  for (int i = 0; i < count_; ++i) values[i] = null_[i] ? nullptr : values_[i].c_str();
  return ShownStatement(sql_, values, count_);
}

const char* AttendanceTableName(AttendanceTable table) {
  return table == AttendanceTable::kDaily ? "DAILY_ATT" : "PERIOD_ATT";
}

const char* AttendanceKeyColumn(AttendanceTable table) {
  return table == AttendanceTable::kDaily ? "timeframe" : "perkey";
}

const char* AttendanceEmptyHeaderName(AttendanceTable table) {
  return table == AttendanceTable::kDaily ? "AttTimeFrameRef" : "AttPerRef";
}

bool AttendanceTableFromName(const char* name, AttendanceTable* table) {
  if (name == nullptr) return false;
  if (std::strcmp(name, "PERIOD_ATT") == 0) {
    *table = AttendanceTable::kPeriod;
    return true;
  }
  if (std::strcmp(name, "DAILY_ATT") == 0) {
    *table = AttendanceTable::kDaily;
    return true;
  }
  return false;
}

AttendanceCache::AttendanceCache(sqlite::Database& database, bool ownKey)
    : database_(database), ownKey_(ownKey) {}

void AttendanceCache::CreatePeriodTable() { database_.Execute(kPeriodTableSql); }

bool AttendanceCache::TableExists(const char* name) {
  sqlite::Query query(database_);
  query.Prepare("SELECT * FROM sqlite_master WHERE type='table' AND name=?");
  query.Bind(1, name != nullptr ? name : "");
  return query.Step();
}

bool AttendanceCache::HasOwnKey(AttendanceTable table) {
  // SQLite keeps a table's CREATE statement as it was given, so the text
  // tells the table made here from any other, whatever its key. A trigger
  // would see an insert where the plain statements run an update.
  if (table != AttendanceTable::kPeriod) return false;
  sqlite::Query query(database_);
  query.Prepare(
      "SELECT type, sql FROM sqlite_master WHERE (type='table' AND name=?1 COLLATE NOCASE) OR "
      "(type='trigger' AND tbl_name=?1 COLLATE NOCASE)");
  query.Bind(1, AttendanceTableName(table));
  bool own = false;
  while (query.Step()) {
    const char* type = query.StringColumn(0);
    const char* sql = query.StringColumn(1);
    if (type != nullptr && std::strcmp(type, "trigger") == 0) return false;
    own = sql != nullptr && std::strcmp(sql, kPeriodTableSql) == 0;
  }
  return own;
}

int AttendanceCache::Upsert(AttendanceTable table, const AttendanceCacheRow& row,
                            XString* statement) {
  const char* oldCode = row.oldcode;
  const char* newCode = row.newcode;
  int changed = 0;
  if (ownKey_ && *oldCode == 0 && *newCode != 0) {
    const char* values[] = {row.stdkey, row.attdate, row.reason, row.excused,
                            row.absent, row.tardy,   row.truant, row.discipline,
                            row.key,    row.header,  row.newcode};
    return RunBound(database_, RowSql(kUpsertNewCode, table), values, 11, statement);
  }
  if (*oldCode == 0) {
    const char* values[] = {newCode,     row.excused, row.excused,    row.absent,
                            row.tardy,   row.truant,  row.discipline, row.stdkey,
                            row.attdate, row.key,     row.header};
    changed = RunBound(database_, RowSql(kUpdateNewCode, table), values, 11, statement);
    if (changed == 0 && *newCode != 0) return Insert(table, row, statement);
  }
  if (*newCode == 0) {
    const char* values[] = {oldCode,        row.excused, row.absent,  row.tardy, row.truant,
                            row.discipline, row.stdkey,  row.attdate, row.key,   row.header};
    changed = RunBound(database_, RowSql(kUpdateOldCode, table), values, 10, statement);
    if (changed == 0 && *oldCode != 0) return Insert(table, row, statement);
    return changed;
  }
  if (*oldCode == 0) return changed;
  const char* values[] = {newCode,     row.oldcode,    row.excused, row.absent,
                          row.tardy,   row.discipline, row.truant,  row.stdkey,
                          row.attdate, row.key,        row.header};
  changed = RunBound(database_, RowSql(kUpdateBothCodes, table), values, 11, statement);
  if (changed == 0) return Insert(table, row, statement);
  return changed;
}

int AttendanceCache::Insert(AttendanceTable table, const AttendanceCacheRow& row,
                            XString* statement) {
  bool hasOld = !row.oldcode.IsEmpty();
  bool hasNew = !row.newcode.IsEmpty();
  if (!hasOld && !hasNew) return 0;
  const char* values[] = {row.stdkey, row.attdate, row.reason, row.excused,
                          row.absent, row.tardy,   row.truant, row.discipline,
                          row.key,    row.header,  nullptr,    nullptr};
  int count = 11;
  RowStatement kind;
  if (!hasOld) {
    values[10] = row.newcode;
    kind = kInsertNewCode;
  } else if (!hasNew) {
    values[10] = row.oldcode;
    kind = kInsertOldCode;
  } else {
    values[10] = row.oldcode;
    values[11] = row.newcode;
    count = 12;
    kind = kInsertBothCodes;
  }
  return RunBound(database_, RowSql(kind, table), values, count, statement);
}

int AttendanceCache::MarkExported(AttendanceTable table, const AttendanceCacheRow& row,
                                  const char* header, AttendanceStatement* statement,
                                  AttendanceEmptyHeaderRows* emptyHeaderRows,
                                  AttendanceRowMarks* deferred) {
  const char* values[] = {row.stdkey, row.attdate, row.key, row.newcode, header};
  // With the own key at most one row has the key, so the row of the rowid,
  // when it has the key, is the one the key lookup would mark.
  const bool byRowid = ownKey_ && row.hasRowid;
  // The caller read the row under header, so the row of the rowid has the
  // values the mark compares: its mark takes place.
  const bool certain = byRowid && row.storedAsRead && deferred != nullptr;
  if (std::strcmp(header, AttendanceEmptyHeaderName(table)) != 0) {
    const char* sql = RowSql(kMarkExported, table);
    if (statement != nullptr) statement->Keep(sql, values, 5);
    if (certain) return deferred->Add(row) ? 1 : 0;
    if (deferred != nullptr && !deferred->Run()) return 0;
    if (byRowid) {
      const int changed = MarkRow(table, row.rowid, values);
      if (changed > 0) return changed;
    }
    return RunBound(database_, sql, values, 5, nullptr);
  }
  if (statement != nullptr) statement->Keep(RowSql(kMarkExportedWithEmptyHeader, table), values, 5);
  // The rows under the name and those under "" are marked apart: the two
  // full-key lookups cost far less than the one statement, for which SQLite
  // builds a temporary table of the two header values on every run.
  // A mark never changes a header, so with no row under "" at the first
  // mark, the second lookup can change none for the rest of the transaction.
  if (emptyHeaderRows != nullptr && *emptyHeaderRows == AttendanceEmptyHeaderRows::kUnknown) {
    sqlite::Query& query = database_.Prepared(RowSql(kAnyRowUnderEmptyHeader, table));
    const bool some = query.Step();
    query.Reset();
    *emptyHeaderRows = some ? AttendanceEmptyHeaderRows::kSome : AttendanceEmptyHeaderRows::kNone;
  }
  const bool noneUnderEmpty =
      emptyHeaderRows != nullptr && *emptyHeaderRows == AttendanceEmptyHeaderRows::kNone;
  // A row under "" may share its key with the row under the name, and then
  // both are marked: only with none under "" is the rowid enough.
  if (certain && noneUnderEmpty) return deferred->Add(row) ? 1 : 0;
  if (deferred != nullptr && !deferred->Run()) return 0;
  if (byRowid && noneUnderEmpty) {
    const int changed = MarkRow(table, row.rowid, values);
    if (changed > 0) return changed;
  }
  const int changed = RunBound(database_, RowSql(kMarkExported, table), values, 5, nullptr);
  if (noneUnderEmpty) return changed;
  return changed +
         RunBound(database_, RowSql(kMarkExportedUnderEmptyHeader, table), values, 4, nullptr);
}

int AttendanceCache::MarkRow(AttendanceTable table, int64_t rowid, const char* const* values) {
  sqlite::Query& query = database_.Prepared(RowSql(kMarkRowExported, table));
  query.Bind(1, rowid);
  return StepBound(database_, query, 2, values, 5);
}

AttendanceRowMarks::AttendanceRowMarks(sqlite::Database& database,
                                       const AttendancePendingRows& walk)
    : database_(database), walk_(walk) {}

bool AttendanceRowMarks::Add(const AttendanceCacheRow& row) {
  // A row left out of the marks, or one out of rowid order, would lie in
  // the range of the kept marks: they run before it.
  bool ran = true;
  if (count_ > 0 && (row.walkPosition != lastPosition_ + 1 || row.rowid <= lastRowid_)) {
    ran = Run();
  }
  if (count_ == 0) firstRowid_ = row.rowid;
  lastRowid_ = row.rowid;
  lastPosition_ = row.walkPosition;
  ++count_;
  return ran;
}

bool AttendanceRowMarks::Run() {
  if (count_ == 0) return true;
  // The walk's condition over the range finds the rows the walk read there
  // and nothing else: a mark only ever ends a row's pending state.
  static XString texts[2][2];
  const AttendanceTable table = walk_.Table();
  const bool emptyHeader = walk_.Header() == AttendanceEmptyHeaderName(table);
  XString& sql = texts[table == AttendanceTable::kDaily ? 1 : 0][emptyHeader ? 1 : 0];
  if (sql.IsEmpty()) {
    sql.Format(kSqlSize, "UPDATE %s SET oldcode=newcode WHERE rowid BETWEEN ? AND ? AND %s",
               AttendanceTableName(table), PendingCondition(table, walk_.Header()));
  }
  sqlite::Query& query = database_.Prepared(sql);
  query.Bind(1, firstRowid_);
  query.Bind(2, lastRowid_);
  query.BindUnowned(3, walk_.Header());
  query.Step();
  query.Reset();
  const int64_t marked = count_;
  count_ = 0;
  return database_.Changes() == marked;
}

XDateTime AttendanceCache::ReadUpdateStamp(const char* element, XString* statement) {
  const char* sql = "SELECT UPDATED FROM UPDATECONFIG WHERE ELEMENT=?";
  const char* values[] = {element != nullptr ? element : ""};
  if (statement != nullptr) *statement = ShownStatement(sql, values, 1);
  sqlite::Query query(database_);
  query.Prepare(sql);
  query.Bind(1, values[0]);
  XDateTime stamp;
  while (query.Step()) {
    stamp = ParseAttendanceStamp(query.StringColumn(query.FindColumn("UPDATED")));
  }
  return stamp;
}

void AttendanceCache::RecordPendingUpdate(const char* folder, const char* name) {
  // Made when first needed, so a cache that never had a pending file keeps
  // the tables it had.
  database_.Execute(
      "CREATE TABLE IF NOT EXISTS PENDING_UPDATE (folder VARCHAR(260), name VARCHAR(260))");
  sqlite::Query query(database_);
  query.Prepare("INSERT INTO PENDING_UPDATE (folder, name) VALUES (?, ?)");
  query.Bind(1, folder);
  query.Bind(2, name);
  query.Step();
}

std::vector<XString> AttendanceCache::PendingUpdates() {
  std::vector<XString> names;
  if (!TableExists("PENDING_UPDATE")) return names;
  sqlite::Query query(database_);
  query.Prepare("SELECT name FROM PENDING_UPDATE ORDER BY name");
  while (query.Step()) {
    const char* name = query.StringColumn(0);
    if (name != nullptr) names.push_back(XString(name));
  }
  return names;
}

void AttendanceCache::ForgetPendingUpdate(const char* folder, const char* name) {
  sqlite::Query query(database_);
  query.Prepare("DELETE FROM PENDING_UPDATE WHERE folder=? AND name=?");
  query.Bind(1, folder);
  query.Bind(2, name);
  query.Step();
}

void AttendanceCache::ForgetPendingUpdates() {
  database_.Execute("DROP TABLE IF EXISTS PENDING_UPDATE");
}

std::vector<AttendancePendingUpdate> AttendanceCache::PendingUpdatesOf(const char* key) {
  std::vector<AttendancePendingUpdate> records;
  if (!TableExists("PENDING_UPDATE")) return records;
  // Each spelling is resolved once, however many records it holds.
  std::map<std::string, bool> ours;
  sqlite::Query query(database_);
  query.Prepare("SELECT folder, name FROM PENDING_UPDATE ORDER BY name, folder");
  while (query.Step()) {
    const char* folder = query.StringColumn(0);
    const char* name = query.StringColumn(1);
    if (folder == nullptr || name == nullptr) continue;
    auto found = ours.find(folder);
    if (found == ours.end()) {
      XString resolved;
      int32_t error = 0;
      const bool same = key == nullptr || std::strcmp(folder, key) == 0 ||
                        (*folder != 0 && AttendanceFolderKey(folder, &resolved, &error) &&
                         std::strcmp(resolved.Text(), key) == 0);
      found = ours.emplace(folder, same).first;
    }
    if (found->second) records.push_back({XString(folder), XString(name)});
  }
  return records;
}

XString AttendanceCache::LastUpdateName() {
  XString name;
  if (!TableExists("LAST_UPDATE")) return name;
  sqlite::Query query(database_);
  query.Prepare("SELECT name FROM LAST_UPDATE");
  while (query.Step()) {
    const char* text = query.StringColumn(0);
    if (text != nullptr) name = text;
  }
  return name;
}

void AttendanceCache::KeepLastUpdateName(const char* name) {
  // One row only: the key admits nothing but 1.
  database_.Execute(
      "CREATE TABLE IF NOT EXISTS LAST_UPDATE (id INTEGER PRIMARY KEY CHECK (id = 1), "
      "name VARCHAR(260))");
  sqlite::Query query(database_);
  query.Prepare("INSERT OR REPLACE INTO LAST_UPDATE (id, name) VALUES (1, ?)");
  query.Bind(1, name);
  query.Step();
}

void AttendanceCache::DropAllButLastUpdateAndOwner() {
  // Read whole first: a drop while the walk of the schema runs would
  // change what it reads.
  std::vector<std::pair<std::string, std::string>> objects;
  {
    sqlite::Query query(database_);
    query.Prepare(
        "SELECT type, name FROM sqlite_master WHERE type IN ('table', 'view') "
        "AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\' AND name NOT IN ('LAST_UPDATE', "
        "'CACHE_OWNER')");
    while (query.Step()) objects.emplace_back(query.StringColumn(0), query.StringColumn(1));
  }
  for (const auto& [type, name] : objects) {
    // A name another program gave may hold anything: quoted as SQLite
    // quotes an identifier.
    std::string quoted = "\"";
    for (const char c : name) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
    quoted += '"';
    database_.Execute(((type == "view" ? "DROP VIEW " : "DROP TABLE ") + quoted).c_str());
  }
}

void AttendanceCache::RecordHeldStudent(const char* stdkey) {
  // Made when first needed, as PENDING_UPDATE is.
  if (!TableExists("HELD_STUDENT")) {
    database_.Execute("CREATE TABLE HELD_STUDENT (stdkey VARCHAR(100) PRIMARY KEY)");
  }
  // Kept: an export may record or forget thousands of students.
  const char* const values[] = {stdkey};
  RunBound(database_, "INSERT OR IGNORE INTO HELD_STUDENT (stdkey) VALUES (?)", values, 1, nullptr);
}

std::vector<XString> AttendanceCache::HeldStudents() {
  std::vector<XString> students;
  if (!TableExists("HELD_STUDENT")) return students;
  sqlite::Query query(database_);
  query.Prepare("SELECT stdkey FROM HELD_STUDENT ORDER BY stdkey");
  while (query.Step()) {
    const char* stdkey = query.StringColumn(0);
    if (stdkey != nullptr) students.push_back(XString(stdkey));
  }
  return students;
}

void AttendanceCache::ForgetHeldStudent(const char* stdkey) {
  const char* const values[] = {stdkey};
  RunBound(database_, "DELETE FROM HELD_STUDENT WHERE stdkey=?", values, 1, nullptr);
}

void AttendanceCache::ForgetHeldStudents() {
  database_.Execute("DROP TABLE IF EXISTS HELD_STUDENT");
}

void AttendanceCache::WalkPendingRows(AttendanceTable table,
                                      const std::function<void(const AttendanceCacheRow&)>& visit) {
  sqlite::Query query(database_);
  // Through the key's index every row would cost a second lookup.
  query.PrepareFormat(
      "SELECT stdkey, attdate, %s, header, oldcode, newcode FROM %s NOT INDEXED WHERE newcode "
      "IS NOT NULL AND (newcode <> oldcode OR oldcode IS NULL)",
      AttendanceKeyColumn(table), AttendanceTableName(table));
  AttendanceCacheRow row;
  while (query.Step()) {
    XString* const texts[] = {&row.stdkey, &row.attdate, &row.key, &row.header};
    for (int i = 0; i < 4; ++i) *texts[i] = query.StringColumn(i);
    const char* oldCode = query.StringColumn(4);
    row.oldcodeNull = oldCode == nullptr;
    row.oldcode = oldCode;
    row.newcode = query.StringColumn(5);
    visit(row);
  }
}

void AttendanceCache::StartWaitingRows(AttendanceTable table) {
  ForgetWaitingRows();
  database_.Execute(
      "CREATE TEMP TABLE WAITING_ROW (stdkey TEXT, attdate TEXT, keyvalue TEXT, header TEXT, "
      "newcode TEXT)");
  if (!TableExists("HELD_STUDENT")) return;
  // One statement, so the main file is read under one lock and SQLite
  // sorts in bounded memory. The rows take their places in the order
  // selected. The student is compared as the text a walk reads it as.
  database_.ExecuteFormat(
      "INSERT INTO temp.WAITING_ROW (stdkey, attdate, keyvalue, header, newcode) SELECT stdkey, "
      "attdate, %s, header, newcode FROM %s NOT INDEXED WHERE newcode IS NOT NULL AND (newcode "
      "<> oldcode OR oldcode IS NULL) AND CAST(stdkey AS TEXT) IN (SELECT stdkey FROM "
      "main.HELD_STUDENT) ORDER BY attdate",
      AttendanceKeyColumn(table), AttendanceTableName(table));
}

int64_t AttendanceCache::WalkWaitingRows(
    int64_t from, const std::function<bool(const AttendanceCacheRow&)>& visit) {
  sqlite::Query& query = database_.Prepared(
      "SELECT rowid, stdkey, attdate, keyvalue, header, newcode FROM temp.WAITING_ROW WHERE "
      "rowid >= ? ORDER BY rowid");
  query.Bind(1, from);
  AttendanceCacheRow row;
  int64_t refused = 0;
  try {
    while (query.Step()) {
      XString* const texts[] = {&row.stdkey, &row.attdate, &row.key, &row.header, &row.newcode};
      for (int i = 0; i < 5; ++i) *texts[i] = query.StringColumn(i + 1);
      if (!visit(row)) {
        refused = query.Int64Column(0);
        break;
      }
    }
  } catch (...) {
    query.Reset();
    throw;
  }
  query.Reset();
  return refused;
}

void AttendanceCache::ForgetWaitingRows() {
  database_.Execute("DROP TABLE IF EXISTS temp.WAITING_ROW");
}

void AttendanceCache::StartKeptRows() {
  // The table lies in the connection's own temporary database, which no
  // other connection sees and which SQLite keeps in a file of its own.
  database_.Execute("DROP TABLE IF EXISTS temp.KEPT_ROW");
  database_.Execute(
      "CREATE TEMP TABLE KEPT_ROW (stdkey TEXT, attdate TEXT, keyvalue TEXT, header TEXT, "
      "newcode TEXT)");
  database_.Execute(
      "CREATE INDEX temp.KEPT_ROW_KEY ON KEPT_ROW (stdkey, attdate, keyvalue, header)");
}

void AttendanceCache::KeepRow(const AttendanceCacheRow& row) {
  const char* const values[] = {row.stdkey, row.attdate, row.key, row.header, row.newcode};
  RunBound(database_,
           "INSERT INTO temp.KEPT_ROW (stdkey, attdate, keyvalue, header, newcode) VALUES (?, ?, "
           "?, ?, ?)",
           values, 5, nullptr);
}

int AttendanceCache::ForgetKeptRow(const AttendanceCacheRow& row) {
  const char* const values[] = {row.stdkey, row.attdate, row.key, row.header};
  return RunBound(database_,
                  "DELETE FROM temp.KEPT_ROW WHERE stdkey=? AND attdate=? AND keyvalue=? AND "
                  "header=?",
                  values, 4, nullptr);
}

void AttendanceCache::WalkKeptRows(const char* stdkey,
                                   const std::function<void(const AttendanceCacheRow&)>& visit) {
  sqlite::Query& query = database_.Prepared(
      "SELECT stdkey, attdate, keyvalue, header, newcode FROM temp.KEPT_ROW WHERE stdkey=? "
      "ORDER BY attdate, keyvalue, header, rowid");
  query.BindUnowned(1, stdkey);
  AttendanceCacheRow row;
  try {
    while (query.Step()) {
      XString* const texts[] = {&row.stdkey, &row.attdate, &row.key, &row.header, &row.newcode};
      for (int i = 0; i < 5; ++i) *texts[i] = query.StringColumn(i);
      visit(row);
    }
  } catch (...) {
    query.Reset();
    throw;
  }
  query.Reset();
}

void AttendanceCache::ForgetKeptRows() { database_.Execute("DROP TABLE IF EXISTS temp.KEPT_ROW"); }

int AttendanceCache::DropPendingRows(AttendanceTable table, const AttendanceCacheRow& row) {
  const char* const values[] = {row.stdkey, row.attdate, row.key, row.header};
  return RunBound(database_, RowSql(kKeepSentCode, table), values, 4, nullptr) +
         RunBound(database_, RowSql(kDeleteUnsent, table), values, 4, nullptr);
}

int AttendanceCache::DropTable(AttendanceTable table) {
  return database_.ExecuteFormat("DROP TABLE %s", AttendanceTableName(table));
}

AttendancePendingRows::AttendancePendingRows(sqlite::Database& database, AttendanceTable table,
                                             const char* header, bool withRowid)
    : table_(table), header_(header), withRowid_(withRowid), query_(new sqlite::Query(database)) {
  const char* format =
      "SELECT stdkey, attdate, reason, excused, absent, tardy, truant, discipline, %s, "
      "oldcode, newcode%s FROM %s%s WHERE %s";
  const char* condition = PendingCondition(table, header_);
  XString shown;
  shown.Format(kSqlSize, format, AttendanceKeyColumn(table), "", AttendanceTableName(table), "",
               condition);
  // Without an index the table is read in rowid order, which the marks kept
  // together by rowid range rely on; no index serves the condition anyway.
  XString sql;
  sql.Format(kSqlSize, format, AttendanceKeyColumn(table), withRowid_ ? ", rowid" : "",
             AttendanceTableName(table), withRowid_ ? " NOT INDEXED" : "", condition);
  const char* values[] = {header_};
  statement_ = ShownStatement(shown, values, 1);
  try {
    query_->Prepare(sql);
    query_->Bind(1, header_);
  } catch (...) {
    delete query_;
    throw;
  }
}

AttendancePendingRows::~AttendancePendingRows() { delete query_; }

bool AttendancePendingRows::Next(AttendanceCacheRow* row) {
  if (!query_->Step()) return false;
  const char* const kNames[kColumns] = {"stdkey",  "attdate",    "reason",
                                        "excused", "absent",     "tardy",
                                        "truant",  "discipline", AttendanceKeyColumn(table_),
                                        "oldcode", "newcode"};
  // The columns are looked up by name once; every row has the same ones.
  if (columns_[0] < 0) {
    for (int i = 0; i < kColumns; ++i) columns_[i] = query_->FindColumn(kNames[i]);
  }
  // Whether a value is stored as read has use only for a mark by rowid, and
  // only for the values that mark compares.
  XString* const kValues[] = {&row->stdkey,  &row->attdate,    &row->reason,
                              &row->excused, &row->absent,     &row->tardy,
                              &row->truant,  &row->discipline, &row->key};
  bool plain = withRowid_;
  for (int i = 0; i < kColumns - 2; ++i) {
    const bool compared = i == 0 || i == 1 || i == kColumns - 3;
    if (plain && compared) {
      *kValues[i] = query_->StringColumn(columns_[i], &plain);
    } else {
      *kValues[i] = query_->StringColumn(columns_[i]);
    }
  }
  const char* oldCode = query_->StringColumn(columns_[kColumns - 2]);
  row->oldcodeNull = oldCode == nullptr;
  row->oldcode = oldCode;
  const char* newCode = plain ? query_->StringColumn(columns_[kColumns - 1], &plain)
                              : query_->StringColumn(columns_[kColumns - 1]);
  row->newcodeNull = newCode == nullptr;
  row->newcode = newCode;
  row->storedAsRead = plain;
  row->header = header_;
  row->hasRowid = withRowid_;
  row->rowid = withRowid_ ? query_->Int64Column(kColumns) : 0;
  row->walkPosition = ++read_;
  return true;
}

void AttendancePendingRows::Finalize() { query_->Finalize(); }

bool AttendanceRefreshDue(const XDateTime& stamp, const XDateTime& now) {
  int32_t day = stamp.Date().IsNull() ? 0 : stamp.Date().Number();
  XTime time = stamp.Time();
  int32_t carried = 0;
  time.AddHalfDay(&carried);
  day += carried;
  if (now.Date().Number() != day) return now.Date().Number() > day;
  if (now.Time().IsNull()) return false;
  return now.Time().Ms() > time.Ms();
}

XDateTime ParseAttendanceStamp(const char* text) {
  XDateTime stamp;
  if (text == nullptr) return stamp;
  int32_t number = XDate::kNull;
  XDate::Parse(text, "YYYY-MM-DD", &number);
  stamp.Date() = XDate(number);
  if (std::strlen(text) >= 12) {
    int32_t ms = XTime::kNull;
    XTime::Parse(text + 11, "HH:NN:SS.LLL", &ms);
    stamp.Time() = XTime(ms);
  }
  return stamp;
}

bool AttendanceFolderKey(const char* folder, XString* key, int32_t* error) {
  std::string real;
  if (!PPathRealFolderUtf8(folder, &real, error)) return false;
  if (real.empty() || real.back() != '/') real += '/';
  *key = XString(real.c_str());
  return true;
}

namespace {

const char kCacheFolderName[] = "Attendance";
const char kCacheFileName[] = "Attendance.db";

}  // namespace

XPath AttendanceDatabaseFolder(const XPath& folder) {
  XPath path(folder);
  path.SetFolderName(kCacheFolderName);
  return path;
}

XPath AttendanceDatabaseFile(const XPath& folder) {
  XPath path = AttendanceDatabaseFolder(folder);
  path.SetFileName(kCacheFileName);
  return path;
}

bool DeleteAttendanceDatabaseFile(const XPath& file) {
  bool deleted = file.Delete();
  // Only once the database is gone: a journal beside a live database may
  // hold what recovery needs.
  for (const char* suffix : kAttendanceCompanions) AttendanceCompanionFile(file, suffix).Delete();
  return deleted;
}

XPath AttendanceCompanionFile(const XPath& file, const char* suffix) {
  XPath companion(file);
  companion.SetFileName(XString(file.FileName()) + suffix);
  return companion;
}
