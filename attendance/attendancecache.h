// The attendance cache inside "Attendance.db": the tables PERIOD_ATT and
// DAILY_ATT (one row per student, date, period or time frame and header name,
// with the code last read and the code last exported), the UPDATECONFIG
// stamps that another program may keep there, and the file with its journal
// companions. Every value travels as a bound parameter, so it is stored
// exactly as given; table and column names come only from the fixed set here.
// Statement failures raise sqlite::SqlError (an XException).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "foundation/xdatetime.h"
#include "foundation/xpath.h"
#include "foundation/xstring.h"

namespace sqlite {
class Database;
class Query;
}  // namespace sqlite

// The two cache tables; only their key column differs.
enum class AttendanceTable { kPeriod, kDaily };

// "PERIOD_ATT" or "DAILY_ATT".
const char* AttendanceTableName(AttendanceTable table);
// "perkey" or "timeframe".
const char* AttendanceKeyColumn(AttendanceTable table);
// The header name whose entry also carries the rows stored under "":
// "AttPerRef" or "AttTimeFrameRef".
const char* AttendanceEmptyHeaderName(AttendanceTable table);
// False for every name but the two table names (compared exactly).
bool AttendanceTableFromName(const char* name, AttendanceTable* table);

// One row of a cache table. Codes read as NULL are "" with their flag set.
struct AttendanceCacheRow {
  XString stdkey;
  XString attdate;  // "YYYY-MM-DD"; "" when the source date did not parse
  XString key;      // perkey or timeframe
  XString reason;
  XString excused;
  XString absent;
  XString tardy;
  XString truant;
  XString discipline;
  XString header;
  XString oldcode;  // the code last exported
  XString newcode;  // the code last read from the source
  bool oldcodeNull = false;
  bool newcodeNull = false;
  // The row's rowid, when the selection read it (AttendancePendingRows with
  // rowids); a mark then finds the row by it first.
  int64_t rowid = 0;
  bool hasRowid = false;
  // stdkey, attdate, key and newcode are stored as exactly these texts, so a
  // mark that compares them with these values finds the row. A caller that
  // changes one of them clears it.
  bool storedAsRead = false;
  // The row's place in the walk that read it (1 for its first row), so that
  // marks kept together know the rows a caller left out.
  int64_t walkPosition = 0;
};

// A PENDING_UPDATE record: the folder as it was stored, and the name.
struct AttendancePendingUpdate {
  XString folder;
  XString name;
};

// The folder a PENDING_UPDATE record is stored under: the folder's real path
// (UTF-8, as the cache itself is opened by) with a closing '/', so a link to
// it or to a folder above it gives the same key. False when the folder
// cannot be reached, with the system's error in *error.
bool AttendanceFolderKey(const char* folder, XString* key, int32_t* error);

// Whether a cache table holds rows stored under "", as far as an export knows.
enum class AttendanceEmptyHeaderRows { kUnknown, kNone, kSome };

class AttendancePendingRows;

// The marks of a walk's rows kept to be run together: rows the walk read one
// after another, each certain to change its own row only, are marked by one
// statement over their rowid range with the walk's own condition. That range
// holds no other pending row because the walk with rowids reads the table in
// rowid order. Belongs to one walk (which must outlive it) and to the
// transaction the marks are run in.
class AttendanceRowMarks {
 public:
  AttendanceRowMarks(sqlite::Database& database, const AttendancePendingRows& walk);

  // Keeps the mark of a row the walk read; the kept marks run first when
  // the row does not follow them in the walk. False when a run changed
  // fewer rows than it marked.
  bool Add(const AttendanceCacheRow& row);
  // Runs the kept marks; false as Add.
  bool Run();

 private:
  sqlite::Database& database_;
  const AttendancePendingRows& walk_;
  int64_t firstRowid_ = 0;
  int64_t lastRowid_ = 0;
  int64_t lastPosition_ = 0;
  int64_t count_ = 0;
};

// A row statement with the values it ran with, kept so that the text a log
// line shows of it (every "?" replaced by its value as an SQL literal) is
// built only when a line asks for it.
class AttendanceStatement {
 public:
  // Keeps the statement (one of the fixed texts of this file's statements,
  // which live as long as the process) and copies of its values.
  void Keep(const char* sql, const char* const* values, int count);
  // "" when none was kept.
  XString Text() const;

 private:
  static constexpr int kMaxValues = 12;
  const char* sql_ = nullptr;
  int count_ = 0;
  std::string values_[kMaxValues];  // reused from row to row
  bool null_[kMaxValues] = {};
};

// The statements on an open cache database, which must outlive this object.
// The row statements are the connection's kept ones (sqlite::Database::
// Prepared), parsed once however many rows they store. Where an operation
// takes a statement text pointer (may be null), it receives the statement
// with its values shown as SQL literals, for the caller's log lines only,
// never executed; Upsert and Insert give it only when a statement fails
// (that one).
class AttendanceCache {
 public:
  // ownKey: the caller found HasOwnKey true for the table it stores or marks
  // in, inside the transaction it works in; the row statements may then take
  // the shorter forms that this key makes equal to the plain ones.
  explicit AttendanceCache(sqlite::Database& database, bool ownKey = false);

  // Creates PERIOD_ATT; raises when it exists already.
  void CreatePeriodTable();
  // Whether the database holds a table of that name.
  bool TableExists(const char* name);
  // Whether the table is the one CreatePeriodTable makes: a rowid table with
  // the key (stdkey, attdate, key column, header), so at most one row has a
  // given key. A table made by another program may lack that key.
  bool HasOwnKey(AttendanceTable table);

  // Stores the row by its two codes (the header takes part in every match):
  // old code "": sets newcode and the flags of the matching row, and clears
  // its oldcode when the excused flag changes, so the row is pending; new code
  // "": sets oldcode and the flags (both run when both codes are ""); both
  // set: sets both codes and the flags. A branch that matched no row inserts
  // the row instead. reason is written only by an insert. Gives the changed
  // rows of the last statement run (0 when both codes are "" and no row
  // matched). Raises at the first failing statement. With the own key, a row
  // with only a new code is stored by one insert that updates the row of its
  // key instead when there is one.
  int Upsert(AttendanceTable table, const AttendanceCacheRow& row, XString* statement);
  // Inserts the row, leaving NULL the code that is ""; runs nothing and
  // gives 0 when both codes are "".
  int Insert(AttendanceTable table, const AttendanceCacheRow& row, XString* statement);
  // Marks one written row as exported (oldcode = newcode) where stdkey,
  // attdate, the key and newcode equal the row's and header equals the given
  // one (or "" for the table's empty-header name). Gives the rows changed.
  // The statement is kept in *statement (may be null) before it runs.
  // emptyHeaderRows (may be null: both lookups always run) carries over the marks of one
  // export whether the table holds any row under "", asked at the first mark
  // of the empty-header name; it holds only within one transaction.
  // With the own key and the row's rowid, the row of that rowid is tried
  // first; the key lookup runs only when it was not that row.
  // With deferred (may be null), the mark of a row that is certain to change
  // that row only (the own key, its rowid, stored as read, no row under ""
  // to share its key) is kept there to run with others; it counts as 1. Any
  // other mark runs the kept ones first, and gives 0 when they failed.
  int MarkExported(AttendanceTable table, const AttendanceCacheRow& row, const char* header,
                   AttendanceStatement* statement,
                   AttendanceEmptyHeaderRows* emptyHeaderRows = nullptr,
                   AttendanceRowMarks* deferred = nullptr);

  // The UPDATED stamp of the element's UPDATECONFIG row (the last row read
  // when there are several); null date and time when there is none.
  XDateTime ReadUpdateStamp(const char* element, XString* statement);

  // The update files whose marks are committed but which may not stand
  // under their importer name yet, by output folder (its key,
  // AttendanceFolderKey) and the name they were written under. Kept in
  // PENDING_UPDATE, made by the first record, so the one commit of the
  // marks records their file as well.
  void RecordPendingUpdate(const char* folder, const char* name);
  // The names recorded for any folder, in name order; none without the
  // table.
  std::vector<XString> PendingUpdates();
  void ForgetPendingUpdate(const char* folder, const char* name);
  // Forgets every record, with the table.
  void ForgetPendingUpdates();
  // The records of the folder of that key (AttendanceFolderKey), in name
  // order, each with the folder as it was stored: the key itself or any
  // spelling that resolves to it (a record kept the folder as its run named
  // it). A folder that cannot be reached or resolves elsewhere is another's.
  // A null key gives the records of every folder.
  std::vector<AttendancePendingUpdate> PendingUpdatesOf(const char* key);

  // The last update file name the cache gave, kept in LAST_UPDATE (made by
  // the first Keep, like PENDING_UPDATE); "" when none was kept.
  XString LastUpdateName();
  void KeepLastUpdateName(const char* name);
  // Drops every table and view but LAST_UPDATE and CACHE_OWNER (indexes
  // and triggers go with their tables), leaving a cache that knows only the
  // last name given and the output folder it belongs to. Belongs in the
  // caller's transaction.
  void DropAllButLastUpdateAndOwner();

  // The students whose rows wait in the cache because the export leaves
  // them out, kept in HELD_STUDENT (made by the first record, so a cache
  // that never held a student keeps the tables it had). Recording a student
  // twice keeps one record.
  void RecordHeldStudent(const char* stdkey);
  // In key order; none without the table.
  std::vector<XString> HeldStudents();
  void ForgetHeldStudent(const char* stdkey);
  // Forgets every held student, with the table.
  void ForgetHeldStudents();
  // Hands each pending row of the table, under any header, to visit: its
  // stdkey, attdate, key, header and codes, in the table's own order. One
  // pass over the table whatever its indexes, for a check of many students
  // at once. visit must not change the table.
  void WalkPendingRows(AttendanceTable table,
                       const std::function<void(const AttendanceCacheRow&)>& visit);
  // The waiting rows of a check, walked a slice at a time with no statement
  // left open between the slices (the caller reads the source there): a
  // copy in a table of the connection's temporary database, which SQLite
  // keeps in a file, so they cost no memory however many. StartWaitingRows
  // copies the pending rows of the table of every student HELD_STUDENT
  // records (none without it), in attdate order as SQLite sorts the values,
  // replacing an earlier copy; WalkWaitingRows hands visit the rows from the
  // place from on (1 is the first), with their stdkey, attdate, key, header
  // and newcode, until visit gives false, and gives the place of the row it
  // refused, 0 after the last row; ForgetWaitingRows drops the copy.
  void StartWaitingRows(AttendanceTable table);
  int64_t WalkWaitingRows(int64_t from,
                          const std::function<bool(const AttendanceCacheRow&)>& visit);
  void ForgetWaitingRows();
  // Rows kept aside for a later transaction, however many, at no cost in
  // memory: in a table of the connection's temporary database, which SQLite
  // keeps in a file. StartKeptRows empties it (also of what an earlier use
  // left, whose transaction was rolled back); KeepRow adds the row's stdkey,
  // attdate, key, header and newcode; WalkKeptRows hands the rows of a
  // student to visit with those values, ordered by attdate, key and header
  // as texts, then as kept; ForgetKeptRow takes the kept rows with the
  // row's stdkey, attdate, key and header out again and gives how many;
  // ForgetKeptRows drops the table.
  void StartKeptRows();
  void KeepRow(const AttendanceCacheRow& row);
  int ForgetKeptRow(const AttendanceCacheRow& row);
  void WalkKeptRows(const char* stdkey,
                    const std::function<void(const AttendanceCacheRow&)>& visit);
  void ForgetKeptRows();
  // Takes the pending rows with the row's stdkey, attdate, key and header (a
  // table made elsewhere may hold several) out of the export: one the
  // importer has received (oldcode set) gets that code back as its newcode,
  // so it is no longer pending and the importer's code read again later is
  // no change; one it never received is deleted. Gives the rows changed.
  int DropPendingRows(AttendanceTable table, const AttendanceCacheRow& row);

  // Drops the table; gives the connection's change count. Raises when the
  // table is missing.
  int DropTable(AttendanceTable table);

 private:
  // The mark of the row of that rowid if it has the values (stdkey, attdate,
  // key, newcode, header); gives the rows changed.
  int MarkRow(AttendanceTable table, int64_t rowid, const char* const* values);

  sqlite::Database& database_;
  bool ownKey_;
};

// The pending rows of one header name of a cache table: a code read but not
// yet exported (newcode set and oldcode NULL or different), in SQLite's
// order. The table's empty-header name also takes the rows stored under "".
class AttendancePendingRows {
 public:
  // Prepares the selection; raises when it cannot. withRowid (for a table
  // with its own key) also reads each row's rowid and reads the rows in
  // rowid order, which the statement shown for the log leaves out.
  AttendancePendingRows(sqlite::Database& database, AttendanceTable table, const char* header,
                        bool withRowid = false);
  ~AttendancePendingRows();

  AttendancePendingRows(const AttendancePendingRows&) = delete;
  AttendancePendingRows& operator=(const AttendancePendingRows&) = delete;

  // The selection, for the log.
  const XString& Statement() const { return statement_; }
  AttendanceTable Table() const { return table_; }
  const XString& Header() const { return header_; }
  // Reads the next row (header set to the walked name); false at the end.
  bool Next(AttendanceCacheRow* row);
  void Finalize();

 private:
  // The eleven selected columns: the details, the key, oldcode, newcode.
  static constexpr int kColumns = 11;

  AttendanceTable table_;
  XString header_;
  XString statement_;
  bool withRowid_;
  sqlite::Query* query_;
  int64_t read_ = 0;              // the rows read so far
  int columns_[kColumns] = {-1};  // their indices; -1 first until the first row
};

// The 12-hour rule: true when now is later than the stamp plus twelve hours.
// A stamp without a date counts as the earliest day, one without a time as
// midnight; a now without a time is never later on the same day.
bool AttendanceRefreshDue(const XDateTime& stamp, const XDateTime& now);
// An UPDATED text: "YYYY-MM-DD", a blank, "HH:NN:SS.LLL". Null gives no
// stamp; a text too short for the time gives a date without a time.
XDateTime ParseAttendanceStamp(const char* text);

// The folder "Attendance" under a folder path, and "Attendance.db" in it.
XPath AttendanceDatabaseFolder(const XPath& folder);
// Under a folder the system names (UTF-8), the cache file is
// AttendanceDatabaseFile(XPath("/")).UnderSystemFolder(folder).
XPath AttendanceDatabaseFile(const XPath& folder);
// The suffixes of a cache file's journal companions, and the path of one.
inline constexpr const char* kAttendanceCompanions[] = {"-journal", "-wal", "-shm"};
XPath AttendanceCompanionFile(const XPath& file, const char* suffix);
// Deletes the database file and then its journal companions, so that a new
// database never replays a stale journal.
// When the file is missing, only leftover companions are deleted. False when
// the file did not exist. Raises XException when the system refuses a
// delete; a refused database file keeps its companions, which it may still
// need for recovery.
bool DeleteAttendanceDatabaseFile(const XPath& file);
