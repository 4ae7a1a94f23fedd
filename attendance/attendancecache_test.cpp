/*
 * These tests run the attendance cache against a real SQLite file in a fresh temporary folder. For
 * the cache tests the fixture opens the database and makes PERIOD_ATT before each test, and
 * effects are read back with separate queries instead of being taken from the cache's own answers.
 * Many tests run a table of cases twice, without and with the own key, and expect the same rows
 * from both, because the shorter statement forms may change nothing but the work done. The stamp
 * tests also pin the process clock and release it again afterwards, while the file tests work on
 * plain files and open no database.
 */
#include "attendance/attendancecache.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "foundation/xexception.h"
#include "libraries/sqlitewrapper/cpp/database.h"
#include "libraries/sqlitewrapper/cpp/query.h"
#include "libraries/sqlitewrapper/cpp/sqlerror.h"
#include "platform/pclock.h"
#include "testsupport/testclock.h"
#include "testsupport/testtempfolder.h"

namespace fs = std::filesystem;

namespace {

// Builds a row with its key values and codes only. The flags and reason stay "", and hasRowid and
// storedAsRead stay false, so a mark of such a row goes by its key and cannot be deferred. A code
// given as "" means "no code" to Upsert and Insert, which is how the cases choose a branch.
AttendanceCacheRow Row(const char* stdkey, const char* attdate, const char* key, const char* header,
                       const char* oldcode, const char* newcode) {
  AttendanceCacheRow row;
  row.stdkey = stdkey;
  row.attdate = attdate;
  row.key = key;
  row.header = header;
  row.oldcode = oldcode;
  row.newcode = newcode;
  return row;
}

// Member order matters: cache_ keeps a reference to db_, so db_ is declared before it and
// destroyed after it, and folder_ comes first so that the folder outlives the open database file.
// cache_ is built while db_ is still closed; it runs no statement until SetUp has opened the file.
class AttendanceCacheTest : public ::testing::Test {
 protected:
  // A failed ASSERT here keeps the test body from running, so no test works on a database without
  // its folder. Each test starts with an empty PERIOD_ATT made by CreatePeriodTable, which is also
  // what makes the own key true for it.
  void SetUp() override {
    ASSERT_TRUE(folder_.Ok());
    db_.Open(folder_.Path("Attendance.db").c_str(), sqlite::DatabaseKey());
    cache_.CreatePeriodTable();
  }

  // Every row of the table as "col=value|..." texts in key order; NULL
  // shows as <null>.
  std::vector<std::string> Rows(const char* table = "PERIOD_ATT", const char* key = "perkey") {
    // Reads the whole table, so a test that compares the result also proves that no other row was
    // added, lost or changed.
    std::vector<std::string> rows;
    sqlite::Query query(db_);
    // Table and column names cannot be bound as parameters, so they are joined into the text; the
    // callers pass fixed names only. The header is the last sort column, so of rows with the same
    // student, date and key the one stored under "" comes first.
    std::string sql = std::string("SELECT stdkey, attdate, ") + key +
                      ", reason, excused, absent, tardy, truant, discipline, header, oldcode, "
                      "newcode FROM " +
                      table + " ORDER BY stdkey, attdate, " + key + ", header";
    query.Prepare(sql.c_str());
    while (query.Step()) {
      std::string row;
      for (int i = 0; i < 12; ++i) {
        // A null pointer stands for SQL NULL and must stay distinct from "", since a NULL oldcode
        // means "never exported". A row with no reason and no flags shows seven bars between its
        // key and header, as in "3|||||||AttPerRef": six empty columns lie between them.
        const char* text = query.StringColumn(i);
        if (i) row += "|";
        row += text != nullptr ? text : "<null>";
      }
      rows.push_back(row);
    }
    return rows;
  }

  // The cache class creates only PERIOD_ATT, so tests of the daily table make it themselves. It
  // has the same four-column key with timeframe in place of perkey, yet HasOwnKey is expected to
  // be false for it.
  void CreateDailyTable() {
    db_.Execute(
        "CREATE TABLE DAILY_ATT (stdkey VARCHAR(100), attdate DATETIME, timeframe VARCHAR(100), "
        "reason VARCHAR(100), excused VARCHAR(100), absent VARCHAR(100), tardy VARCHAR(100), "
        "truant VARCHAR(100), discipline VARCHAR(100), header VARCHAR(10), oldcode VARCHAR(100), "
        "newcode VARCHAR(100), PRIMARY KEY (stdkey, attdate, timeframe, header))");
  }

  TestTempFolder folder_;
  sqlite::Database db_;
  AttendanceCache cache_{db_};
};

// The layout is checked through SQLite's own description, because HasOwnKey and the one-statement
// store depend on exactly this key.
TEST_F(AttendanceCacheTest, CreatesThePeriodTableOnceWithItsLayout) {
  EXPECT_TRUE(cache_.TableExists("PERIOD_ATT"));
  EXPECT_FALSE(cache_.TableExists("DAILY_ATT"));

  std::string columns;
  sqlite::Query query(db_);
  query.Prepare("PRAGMA table_info(PERIOD_ATT)");
  while (query.Step()) {
    // The columns of table_info used here are the name (1), the declared type (2) and the place in
    // the primary key (5), counted from 1 with 0 for a column outside it. So "header VARCHAR(10)
    // 4" says that header is the fourth key column although it is the tenth column of the table.
    columns += std::string(query.StringColumn(1)) + " " + query.StringColumn(2) + " " +
               query.StringColumn(5) + ";";
  }
  EXPECT_EQ(
      "stdkey VARCHAR(100) 1;attdate DATETIME 2;perkey VARCHAR(100) 3;reason VARCHAR(100) 0;"
      "excused VARCHAR(100) 0;absent VARCHAR(100) 0;tardy VARCHAR(100) 0;truant VARCHAR(100) 0;"
      "discipline VARCHAR(100) 0;header VARCHAR(10) 4;oldcode VARCHAR(100) 0;"
      "newcode VARCHAR(100) 0;",
      columns);

  // Every later attendance run tries again and is refused.
  try {
    // ADD_FAILURE is reached only when the call returns normally. The second creation must raise
    // and leave the table as it is, so a caller can tell an existing cache from a new one by the
    // error text.
    cache_.CreatePeriodTable();
    ADD_FAILURE() << "no throw";
  } catch (const XException& e) {
    ASSERT_NE(e.Secondary(), nullptr);
    EXPECT_STREQ("table PERIOD_ATT already exists", e.Secondary());
  }
}

// An answer of false would read as "no such table" and could lead a caller to create or skip one,
// so a connection that cannot be asked has to raise instead.
TEST_F(AttendanceCacheTest, TableTestOnAClosedDatabaseRaises) {
  db_.Close();
  EXPECT_THROW(cache_.TableExists("PERIOD_ATT"), sqlite::SqlError);
}

// The database is closed first so that the file is complete and released before it is read as
// bytes. An SQLite file starts with a 16-byte header text whose last byte is NUL; only the 15
// visible characters are compared.
TEST_F(AttendanceCacheTest, AnOrdinarySqliteFile) {
  db_.Close();
  std::ifstream in(folder_.Path("Attendance.db"), std::ios::binary);
  char magic[16] = {};
  in.read(magic, sizeof magic);
  EXPECT_EQ(std::string("SQLite format 3", 15), std::string(magic, 15));
}

// Each case starts from one stored row: 100, 2013-10-02, period 3,
// AttPerRef, reason "R1", excused "N", oldcode "A", newcode "A".
struct UpsertCase {
  // result is the count Upsert returns, and rows is the complete table afterwards in the order of
  // Rows(), so a case that must not touch the stored row lists kStored as well.
  const char* name;
  AttendanceCacheRow row;
  int result;
  std::vector<std::string> rows;
};

// Takes the row by value, so the change stays in the copy. Rows built without this helper have
// excused "", which differs from the stored "N" and therefore counts as a changed flag.
AttendanceCacheRow WithFlags(AttendanceCacheRow row, const char* reason, const char* excused) {
  row.reason = reason;
  row.excused = excused;
  return row;
}

// The starting row as Rows() prints it: exported, because both codes are "A". After "N" come four
// empty flags, then the header and the two codes.
const char kStored[] = "100|2013-10-02|3|R1|N|||||AttPerRef|A|A";

// Most rows that match the stored one carry reason "R2" or "", yet the result keeps "R1", because
// only an insert writes the reason. Excused decides whether a new code clears oldcode: "N" to "N"
// with code "P" gives A|P, while "N" to "Y" with the unchanged code "A" gives <null>|A, which is
// pending again. With both codes "", both updates run: the first empties newcode, the second sets
// oldcode to "", so the row ends as "" and "" and not as NULL. The undated row sorts before
// kStored because "" precedes every date.
const UpsertCase kUpsertCases[] = {
    {"new code on the stored row updates code and flags only",
     WithFlags(Row("100", "2013-10-02", "3", "AttPerRef", "", "P"), "R2", "N"),
     1,
     {"100|2013-10-02|3|R1|N|||||AttPerRef|A|P"}},
    {"the same code and flag leave the row exported",
     WithFlags(Row("100", "2013-10-02", "3", "AttPerRef", "", "A"), "R2", "N"),
     1,
     {kStored}},
    {"a new excused flag alone makes the row pending",
     WithFlags(Row("100", "2013-10-02", "3", "AttPerRef", "", "A"), "R2", "Y"),
     1,
     {"100|2013-10-02|3|R1|Y|||||AttPerRef|<null>|A"}},
    {"a flag that is no longer given makes the row pending too",
     Row("100", "2013-10-02", "3", "AttPerRef", "", "A"),
     1,
     {"100|2013-10-02|3|R1||||||AttPerRef|<null>|A"}},
    {"new code and new flag",
     WithFlags(Row("100", "2013-10-02", "3", "AttPerRef", "", "P"), "R2", "Y"),
     1,
     {"100|2013-10-02|3|R1|Y|||||AttPerRef|<null>|P"}},
    {"new row is inserted without an old code",
     WithFlags(Row("100", "2013-10-03", "3", "AttPerRef", "", "T"), "R2", "Y"),
     1,
     {kStored, "100|2013-10-03|3|R2|Y|||||AttPerRef|<null>|T"}},
    {"another header is another row",
     Row("100", "2013-10-02", "3", "AttSecRef", "", "T"),
     1,
     {kStored, "100|2013-10-02|3|||||||AttSecRef|<null>|T"}},
    {"empty codes clear both codes of the stored row",
     Row("100", "2013-10-02", "3", "AttPerRef", "", ""),
     1,
     {"100|2013-10-02|3|R1||||||AttPerRef||"}},
    {"empty codes insert nothing",
     Row("100", "2013-10-09", "3", "AttPerRef", "", ""),
     0,
     {kStored}},
    {"old code only on a new row leaves newcode NULL",
     Row("200", "2013-10-02", "1", "AttPerRef", "X", ""),
     1,
     {kStored, "200|2013-10-02|1|||||||AttPerRef|X|<null>"}},
    {"old code only on the stored row sets oldcode",
     Row("100", "2013-10-02", "3", "AttPerRef", "X", ""),
     1,
     {"100|2013-10-02|3|R1||||||AttPerRef|X|A"}},
    {"both codes on the stored row set both",
     Row("100", "2013-10-02", "3", "AttPerRef", "X", "Y"),
     1,
     {"100|2013-10-02|3|R1||||||AttPerRef|X|Y"}},
    {"both codes never touch the row of another header",
     Row("100", "2013-10-02", "3", "AttSecRef", "X", "Y"),
     1,
     {kStored, "100|2013-10-02|3|||||||AttSecRef|X|Y"}},
    {"an unreadable date is stored as empty text",
     Row("100", "", "3", "AttPerRef", "", "A"),
     1,
     {"100||3|||||||AttPerRef|<null>|A", kStored}},
};

// The own key's one-statement store must leave every row as the update and
// insert do.
TEST_F(AttendanceCacheTest, UpsertByCodes) {
  for (bool ownKey : {false, true}) {
    // Claiming the own key is allowed here because the table is the one SetUp made. On a table
    // without that key the one-statement store would have no conflict to turn into an update.
    AttendanceCache cache(db_, ownKey);
    for (const UpsertCase& c : kUpsertCases) {
      SCOPED_TRACE(std::string(c.name) + (ownKey ? ", own key" : ""));
      // The row is put back before each case, since the cases overwrite it and must not depend on
      // their order. The reset uses plain SQL and not the cache, so a fault in Upsert cannot spoil
      // the starting state.
      db_.Execute("DELETE FROM PERIOD_ATT");
      db_.Execute(
          "INSERT INTO PERIOD_ATT VALUES ('100', '2013-10-02', '3', 'R1', 'N', '', '', '', '', "
          "'AttPerRef', 'A', 'A')");
      XString statement;
      EXPECT_EQ(c.result, cache.Upsert(AttendanceTable::kPeriod, c.row, &statement));
      EXPECT_EQ(c.rows, Rows());
    }
  }
}

// A false answer costs only the shorter statements, while a wrong true would let them run on a
// table where they may store or mark differently. That is why even a table with the same columns
// and the same key must give false when it was not made by CreatePeriodTable.
TEST_F(AttendanceCacheTest, OnlyThePeriodTableMadeHereWithoutTriggersHasItsOwnKey) {
  const char kSameColumns[] =
      "stdkey VARCHAR(100), attdate DATETIME, perkey VARCHAR(100), reason VARCHAR(100), "
      "excused VARCHAR(100), absent VARCHAR(100), tardy VARCHAR(100), truant VARCHAR(100), "
      "discipline VARCHAR(100), header VARCHAR(10), oldcode VARCHAR(100), newcode VARCHAR(100)";
  struct Case {
    const char* name;
    std::string setup;  // run on a fresh PERIOD_ATT made here
    bool own;
  };
  // The trigger names the table in lower case. SQLite matches table names without regard to case,
  // so it belongs to PERIOD_ATT all the same and has to be found. The missing table must give a
  // plain false and not an error.
  const Case kCases[] = {
      {"made here", "", true},
      {"with a trigger", "CREATE TRIGGER t AFTER UPDATE ON period_att BEGIN SELECT 1; END", false},
      {"made elsewhere with the same key",
       std::string("DROP TABLE PERIOD_ATT; CREATE TABLE PERIOD_ATT (") + kSameColumns +
           ", PRIMARY KEY(stdkey, attdate, perkey, header))",
       false},
      {"made elsewhere without a key",
       std::string("DROP TABLE PERIOD_ATT; CREATE TABLE PERIOD_ATT (") + kSameColumns + ")", false},
      {"missing", "DROP TABLE PERIOD_ATT", false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // IF EXISTS is needed because a case may have left no table behind. Dropping the table also
    // removes the trigger of an earlier case, so each setup starts from a table that does have its
    // own key.
    db_.Execute("DROP TABLE IF EXISTS PERIOD_ATT");
    cache_.CreatePeriodTable();
    if (!c.setup.empty()) db_.Execute(c.setup.c_str());
    EXPECT_EQ(c.own, cache_.HasOwnKey(AttendanceTable::kPeriod));
  }
  CreateDailyTable();
  // The daily table has a matching primary key, but it was created by the test's own statement, so
  // the shorter forms stay off for it.
  EXPECT_FALSE(cache_.HasOwnKey(AttendanceTable::kDaily));
}

TEST_F(AttendanceCacheTest, ValuesWithQuotesAreStoredAndMatchedExactly) {
  // Quotes stand in every key column that can hold one here, and the reason would end the
  // statement early if it were pasted into the SQL. The "%s" would show up as damage if a value
  // were ever used as a format text.
  AttendanceCacheRow row = Row("O'Brien", "2013-10-02", "3'", "Att'Per", "", "A'");
  row.reason = "it's'); DROP TABLE PERIOD_ATT; --";
  row.discipline = "\"quoted\" %s";
  // The logged text is built only for a statement that fails: a refused
  // insert shows it with every value as a literal.
  db_.Execute(
      "CREATE TRIGGER refuse BEFORE INSERT ON PERIOD_ATT BEGIN SELECT RAISE(ABORT, 'refused'); "
      "END");
  XString statement;
  // The update runs first and matches nothing in the empty table, so it succeeds; the insert that
  // follows is the statement the trigger refuses. The text given back must therefore be the
  // insert.
  EXPECT_THROW(cache_.Upsert(AttendanceTable::kPeriod, row, &statement), sqlite::SqlError);
  // Single quotes are doubled as SQL requires, while double quotes and "%s" pass through
  // unchanged. oldcode is not in the column list at all, which is how an inserted row gets NULL
  // there and not "".
  EXPECT_STREQ(
      "INSERT INTO PERIOD_ATT (stdkey, attdate, reason, excused, absent, tardy, truant, "
      "discipline, perkey, header, newcode) VALUES ('O''Brien', '2013-10-02', "
      "'it''s''); DROP TABLE PERIOD_ATT; --', '', '', '', '', '\"quoted\" %s', '3''', "
      "'Att''Per', 'A''')",
      statement.Text());
  db_.Execute("DROP TRIGGER refuse");

  // The kept statement that failed serves the next row; a success builds
  // no text.
  statement = "";
  // A kept statement that failed must be reset before it can run again; this second call with the
  // same row shows that the failure left nothing behind in it.
  EXPECT_EQ(1, cache_.Upsert(AttendanceTable::kPeriod, row, &statement));
  EXPECT_EQ(std::vector<std::string>{"O'Brien|2013-10-02|3'|it's'); DROP TABLE PERIOD_ATT; --|"
                                     "||||\"quoted\" %s|Att'Per|<null>|A'"},
            Rows());
  EXPECT_STREQ("", statement.Text());

  // The same keys find the row again: an update, not a second row.
  row.newcode = "P";
  // Only newcode changed, and the header and keys with their quotes must match the stored texts
  // exactly. If one of them were altered on the way in, the update would find nothing and a second
  // row would appear.
  EXPECT_EQ(1, cache_.Upsert(AttendanceTable::kPeriod, row, &statement));
  ASSERT_EQ(1u, Rows().size());
  EXPECT_NE(std::string::npos, Rows()[0].find("|<null>|P"));
}

// The same call with the other table value has to use timeframe as its key column and leave
// PERIOD_ATT empty.
TEST_F(AttendanceCacheTest, DailyRowsUseTheTimeFrameColumn) {
  CreateDailyTable();
  XString statement;
  EXPECT_EQ(1,
            cache_.Upsert(AttendanceTable::kDaily,
                          Row("100", "2013-10-02", "AM", "AttTimeFrameRef", "", "A"), &statement));
  EXPECT_EQ(std::vector<std::string>{"100|2013-10-02|AM|||||||AttTimeFrameRef|<null>|A"},
            Rows("DAILY_ATT", "timeframe"));
  EXPECT_TRUE(Rows().empty());
}

TEST_F(AttendanceCacheTest, AFailingStatementRaisesAndNamesItself) {
  XString statement;
  try {
    // DAILY_ATT does not exist in this test. The update is the first statement of a row with only
    // a new code, so it is the one that fails, before any insert is tried.
    cache_.Upsert(AttendanceTable::kDaily, Row("1", "2013-10-02", "AM", "H", "", "A"), &statement);
    ADD_FAILURE() << "no throw";
  } catch (const XException& e) {
    EXPECT_STREQ("no such table: DAILY_ATT", e.Secondary());
  }
  // The CASE has no ELSE, so a changed excused flag gives NULL and makes the row pending. Its
  // condition sees the value stored before the update, although the same statement also sets
  // excused. IS is used and not =, so a stored NULL compares as different from '' instead of
  // giving an unknown result.
  EXPECT_STREQ(
      "UPDATE DAILY_ATT SET newcode='A', oldcode=CASE WHEN excused IS '' THEN oldcode END, "
      "excused='', absent='', tardy='', truant='', discipline='' WHERE stdkey='1' AND "
      "attdate='2013-10-02' AND timeframe='AM' AND "
      "header='H'",
      statement.Text());
}

// The statement text keeps what the caller had in it, so a log line built after a call that did
// nothing must not take it for the statement of this row.
TEST_F(AttendanceCacheTest, InsertWithoutCodesRunsNothing) {
  db_.Close();  // any statement would raise now
  XString statement("untouched");
  EXPECT_EQ(0, cache_.Insert(AttendanceTable::kPeriod, Row("1", "", "1", "H", "", ""), &statement));
  EXPECT_STREQ("untouched", statement.Text());
}

TEST_F(AttendanceCacheTest, PendingRowsAndMarkingThemExported) {
  // The students are inserted in ascending order, so the order of rowids and the order of keys
  // agree and one expected list serves both ways of reading.
  const char* const kInserts[] = {
      // new, changed, exported, without code
      "('1', '2013-10-02', '1', '', 'N', '', '', '', '', 'AttPerRef', NULL, 'A')",
      "('2', '2013-10-02', '1', 'R', 'Y', 'a', 't', 'u', 'd', 'AttPerRef', 'A', 'T')",
      "('3', '2013-10-02', '1', '', '', '', '', '', '', 'AttPerRef', 'A', 'A')",
      "('4', '2013-10-02', '1', '', '', '', '', '', '', 'AttPerRef', 'A', NULL)",
      // stored under "" and under another header
      "('5', '2013-10-02', '2', '', '', '', '', '', '', '', NULL, 'E')",
      "('6', '2013-10-02', '2', '', '', '', '', '', '', 'AttSecRef', NULL, 'S')",
  };
  // The cases run one after another on the same rows, so what one marks stays marked for the next.
  // Student 5, stored under "", is taken by the AttPerRef walk and must not appear under
  // AttSecRef.
  struct Case {
    const char* header;
    std::vector<std::string> pending;  // stdkey:newcode:oldcode
  };
  const Case kCases[] = {
      {"AttPerRef", {"1:A:<null>", "2:T:A", "5:E:<null>"}},
      {"AttSecRef", {"6:S:<null>"}},
      {"AttTimeSlot", {}},
  };
  // With the own key the rows are read with their rowids and marked by them.
  for (bool ownKey : {false, true}) {
    db_.Execute("DELETE FROM PERIOD_ATT");
    for (const char* values : kInserts) {
      db_.Execute(("INSERT INTO PERIOD_ATT VALUES " + std::string(values)).c_str());
    }
    AttendanceCache cache(db_, ownKey);
    for (const Case& c : kCases) {
      SCOPED_TRACE(std::string(c.header) + (ownKey ? ", own key" : ""));
      std::vector<std::string> pending;
      // The rowid is asked for only together with the own key, as the selection requires, so this
      // one flag switches both the reading and the marking to their rowid forms.
      AttendancePendingRows rows(db_, AttendanceTable::kPeriod, c.header, ownKey);
      AttendanceCacheRow row;
      while (rows.Next(&row)) {
        // newcode needs no NULL check, because a pending row has one by definition. oldcode does:
        // "1:A:<null>" is a new row and "2:T:A" one whose code changed after it was exported.
        pending.push_back(std::string(row.stdkey) + ":" + row.newcode.Text() + ":" +
                          (row.oldcodeNull ? "<null>" : row.oldcode.Text()));
        // The row carries the walked name even when it is stored under "", as student 5 is. A
        // caller therefore cannot tell the two apart by the header, and the mark has to look for
        // both.
        EXPECT_STREQ(c.header, row.header.Text());
        EXPECT_EQ(ownKey, row.hasRowid);
        // Marked while the selection is still being stepped.
        AttendanceStatement statement;
        // Changing oldcode takes the current row out of the selection's condition while the
        // selection is still open. The list compared below shows that this neither skips a later
        // row nor returns one twice.
        EXPECT_EQ(1, cache.MarkExported(AttendanceTable::kPeriod, row, c.header, &statement));
      }
      rows.Finalize();
      EXPECT_EQ(c.pending, pending);
      // A second selection must come up empty. It also shows that the marks really reached the
      // table, which the returned counts alone would not prove.
      AttendancePendingRows again(db_, AttendanceTable::kPeriod, c.header, ownKey);
      EXPECT_FALSE(again.Next(&row)) << "marked rows are no longer pending";
    }

    // The log shows the selection without the rowid it may read.
    AttendancePendingRows rows(db_, AttendanceTable::kPeriod, "AttPerRef", ownKey);
    EXPECT_STREQ(
        "SELECT stdkey, attdate, reason, excused, absent, tardy, truant, discipline, perkey, "
        "oldcode, newcode FROM PERIOD_ATT WHERE newcode IS NOT NULL AND (newcode <> oldcode OR "
        "oldcode IS NULL) AND (header='AttPerRef' OR header='')",
        rows.Statement().Text());
  }
}

// A stored date the export writes otherwise (here "2013-10-2", marked as
// "2013-10-02") is not the row of its rowid: the mark then goes by the key,
// as without the own key, and marks the row stored under the written date.
TEST_F(AttendanceCacheTest, AMarkByRowidFallsBackToTheKeyAsWritten) {
  for (bool ownKey : {false, true}) {
    SCOPED_TRACE(ownKey ? "own key" : "plain");
    db_.Execute("DELETE FROM PERIOD_ATT");
    // The two dates are different texts and so two different keys. The short one is inserted first
    // and gets the lower rowid, so the walk meets it before the other.
    for (const char* date : {"2013-10-2", "2013-10-02"}) {
      db_.Execute((std::string("INSERT INTO PERIOD_ATT VALUES ('1', '") + date +
                   "', '1', '', '', '', '', '', '', 'AttSecRef', NULL, 'A')")
                      .c_str());
    }
    AttendanceCache cache(db_, ownKey);
    std::vector<std::string> walk;  // date read:rows marked
    AttendancePendingRows rows(db_, AttendanceTable::kPeriod, "AttSecRef", ownKey);
    AttendanceCacheRow row;
    while (rows.Next(&row)) {
      const std::string read = row.attdate.Text();
      // Stands for an export that normalises the date between reading and marking. The row now
      // holds the rowid of one stored row and the key of the other, and the key has to win.
      if (read == "2013-10-2") row.attdate = "2013-10-02";
      walk.push_back(
          read + ":" +
          std::to_string(cache.MarkExported(AttendanceTable::kPeriod, row, "AttSecRef", nullptr)));
    }
    rows.Finalize();
    // One entry is expected although two rows were pending: the mark of the first changed the
    // second, which was no longer pending when the walk came to it.
    EXPECT_EQ(std::vector<std::string>{"2013-10-2:1"}, walk);
    // "2013-10-02" sorts before "2013-10-2" because '0' is less than '2'. The short date keeps its
    // NULL oldcode, so it stays pending for the next export.
    EXPECT_EQ((std::vector<std::string>{"1|2013-10-02|1|||||||AttSecRef|A|A",
                                        "1|2013-10-2|1|||||||AttSecRef|<null>|A"}),
              Rows());
  }
}

// A mark must confirm the code that was written to the export and not whichever is stored by then.
// Otherwise the newer code "P" would count as exported without ever having been sent.
TEST_F(AttendanceCacheTest, AMarkFindsNoRowWhoseCodeChangedSinceItWasRead) {
  for (bool ownKey : {false, true}) {
    SCOPED_TRACE(ownKey ? "own key" : "plain");
    db_.Execute("DELETE FROM PERIOD_ATT");
    db_.Execute(
        "INSERT INTO PERIOD_ATT VALUES ('1', '2013-10-02', '1', '', '', '', '', '', '', "
        "'AttPerRef', NULL, 'A')");
    AttendancePendingRows rows(db_, AttendanceTable::kPeriod, "AttPerRef", ownKey);
    AttendanceCacheRow row;
    ASSERT_TRUE(rows.Next(&row));
    rows.Finalize();
    // The change falls between the read and the mark. The rowid still fits the row, so only the
    // comparison of newcode can stop the mark.
    db_.Execute("UPDATE PERIOD_ATT SET newcode='P'");
    AttendanceStatement statement;
    EXPECT_STREQ("", statement.Text().Text());
    AttendanceEmptyHeaderRows emptyHeaderRows = AttendanceEmptyHeaderRows::kUnknown;
    AttendanceCache cache(db_, ownKey);
    // Gives 0 and leaves the row pending. The text checked below names both headers in one
    // condition even when the carried knowledge lets the cache run fewer lookups, so the log line
    // has the same form in each mode.
    EXPECT_EQ(0, cache.MarkExported(AttendanceTable::kPeriod, row, "AttPerRef", &statement,
                                    &emptyHeaderRows));
    // The kept statement shows the values it ran with, also once the row that
    // gave them has changed.
    row.stdkey = "changed";
    EXPECT_STREQ(
        "UPDATE PERIOD_ATT SET oldcode=newcode WHERE stdkey='1' AND attdate='2013-10-02' AND "
        "perkey='1' AND newcode='A' AND (header='AttPerRef' OR header='')",
        statement.Text().Text());
  }
}

// The empty-header name marks the row under its name and the one under ""
// alike, and nothing under another name, whether or not the caller carries
// over what it learned of the rows under "".
TEST_F(AttendanceCacheTest, TheEmptyHeaderNameMarksBothItsRowsOfAKey) {
  // learned is the value of the carried variable after the first mark. When nothing is handed over
  // the cache cannot report anything, so the variable keeps kUnknown.
  struct Case {
    const char* name;
    bool rowUnderEmptyHeader;
    bool carried;  // an AttendanceEmptyHeaderRows is handed over, first unknown
    int marked;
    AttendanceEmptyHeaderRows learned;
  };
  const Case kCases[] = {
      {"both rows, nothing carried", true, false, 2, AttendanceEmptyHeaderRows::kUnknown},
      {"both rows, carried", true, true, 2, AttendanceEmptyHeaderRows::kSome},
      {"no row under \"\", nothing carried", false, false, 1, AttendanceEmptyHeaderRows::kUnknown},
      {"no row under \"\", carried", false, true, 1, AttendanceEmptyHeaderRows::kNone},
  };
  for (const Case& c : kCases) {
    for (bool ownKey : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (ownKey ? ", own key" : ""));
      AttendanceCache cache(db_, ownKey);
      db_.Execute("DELETE FROM PERIOD_ATT");
      // Up to three rows per student that differ in the header alone. The AttSecRef row is the
      // control: a mark under the empty-header name must never reach it.
      for (const char* header : {"AttPerRef", "", "AttSecRef"}) {
        if (*header == 0 && !c.rowUnderEmptyHeader) continue;
        for (const char* stdkey : {"1", "2"}) {
          db_.Execute((std::string("INSERT INTO PERIOD_ATT VALUES ('") + stdkey +
                       "', '2013-10-02', '1', '', '', '', '', '', '', '" + header + "', NULL, 'A')")
                          .c_str());
        }
      }
      AttendanceEmptyHeaderRows learned = AttendanceEmptyHeaderRows::kUnknown;
      AttendanceEmptyHeaderRows* carried = c.carried ? &learned : nullptr;
      // The row as the selection reads it: with the own key, its rowid too.
      auto read = [this, ownKey](const char* stdkey) {
        AttendanceCacheRow row = Row(stdkey, "2013-10-02", "1", "AttPerRef", "", "A");
        sqlite::Query query(db_);
        query.Prepare("SELECT rowid FROM PERIOD_ATT WHERE stdkey=? AND header='AttPerRef'");
        query.Bind(1, stdkey);
        EXPECT_TRUE(query.Step());
        row.rowid = query.Int64Column(0);
        row.hasRowid = ownKey;
        return row;
      };
      AttendanceCacheRow row = read("1");
      EXPECT_EQ(c.marked,
                cache.MarkExported(AttendanceTable::kPeriod, row, "AttPerRef", nullptr, carried));
      EXPECT_EQ(c.learned, learned);
      // The next mark goes by what the first one learned.
      row = read("2");
      EXPECT_EQ(c.marked,
                cache.MarkExported(AttendanceTable::kPeriod, row, "AttPerRef", nullptr, carried));
      // The expected rows follow the order of Rows(): the "" row first, then AttPerRef, then
      // AttSecRef, which still has a NULL oldcode at this point.
      std::vector<std::string> expected;
      for (const char* stdkey : {"1", "2"}) {
        const std::string key = std::string(stdkey) + "|2013-10-02|1|||||||";
        if (c.rowUnderEmptyHeader) expected.push_back(key + "|A|A");
        expected.push_back(key + "AttPerRef|A|A");
        expected.push_back(key + "AttSecRef|<null>|A");
      }
      EXPECT_EQ(expected, Rows());
      // The row now has the key of student 1 but still the rowid of student 2's AttPerRef row.
      // With the own key the try by rowid must therefore fail and the key lookup must find the
      // AttSecRef row. The count of 1 also shows that a row stored under "" is left out for any
      // other header name.
      row.stdkey = "1";
      EXPECT_EQ(1,
                cache.MarkExported(AttendanceTable::kPeriod, row, "AttSecRef", nullptr, carried));
    }
  }
}

// Marks kept and run together by rowid change exactly the rows that marks
// run one at a time change, in the export's walk: a failed mark ends the
// marks of the walk, a row stored otherwise than read (a blob, a text with a
// NUL, a number, a date written otherwise) goes by its own statement, a
// row under "" shares the mark of its key under the empty-header name, and
// a row the walk leaves out (as the student filter does) or one that is no
// longer pending keeps its codes although rows around it are marked.
TEST_F(AttendanceCacheTest, MarksRunTogetherChangeTheRowsMarksOneByOneChange) {
  // The test names no expected rows: the marks run one by one are the reference, and the marks run
  // together must give the same counts and the same table.
  struct Case {
    const char* name;
    const char* header;
    std::vector<std::string> inserts;       // value lists
    std::vector<std::string> leftOut = {};  // stdkeys the walk reads but does not mark
    const char* index = nullptr;            // made on the table for the case
  };
  std::vector<std::string> many;  // more than one set of marks
  for (int i = 0; i < 1203; ++i) {
    many.push_back("('" + std::to_string(i) +
                   "', '2013-10-02', '1', '', '', '', '', '', '', "
                   "'AttSecRef', NULL, 'A')");
  }
  // The tail of a value list after the student key, so a case can give the key as a text or as
  // something else, such as the blob X'32'.
  const std::string plain = "'2013-10-02', '1', '', '', '', '', '', '', 'AttSecRef', NULL, 'A')";
  // X'32' has the same byte as the text '2' but is a blob, which SQLite never finds equal to a
  // text, so its mark changes nothing and ends the walk. In the case with students 1 to 6 only
  // rows 1 and 6 are read; they follow each other in the walk, so one statement may cover rowids 1
  // to 6, and the walk's condition inside it must spare 2 to 5. With the index, an order by code
  // would be 1, 3, 2, and a range from first to last rowid would no longer describe the rows read.
  const Case kCases[] = {
      {"many rows", "AttSecRef", many},
      {"a blob key", "AttSecRef", {"('1', " + plain, "(X'32', " + plain, "('3', " + plain}},
      {"a text with a NUL",
       "AttSecRef",
       {"('1', " + plain,
        "('2', '2013-10-02', '1' || char(0) || 'x', '', '', '', '', '', '', "
        "'AttSecRef', NULL, 'A')",
        "('3', " + plain}},
      {"a number as the code",
       "AttSecRef",
       {"('1', " + plain, "('2', '2013-10-02', '1', '', '', '', '', '', '', 'AttSecRef', NULL, 7)",
        "('3', " + plain}},
      {"a date written otherwise",
       "AttSecRef",
       {"('1', " + plain, "('2', '2013-10-2', '1', '', '', '', '', '', '', 'AttSecRef', NULL, 'A')",
        "('3', " + plain}},
      {"a date written otherwise that finds no row",
       "AttSecRef",
       {"('1', " + plain, "('2', '2013-1-02', '1', '', '', '', '', '', '', 'AttSecRef', NULL, 'A')",
        "('3', " + plain}},
      {"the empty-header name without rows under \"\"",
       "AttPerRef",
       {"('1', '2013-10-02', '1', '', '', '', '', '', '', 'AttPerRef', NULL, 'A')",
        "('2', '2013-10-02', '1', '', '', '', '', '', '', 'AttPerRef', 'B', 'A')"}},
      {"the empty-header name with a row under \"\"",
       "AttPerRef",
       {"('1', '2013-10-02', '1', '', '', '', '', '', '', 'AttPerRef', NULL, 'A')",
        "('1', '2013-10-02', '1', '', '', '', '', '', '', '', NULL, 'A')",
        "('2', '2013-10-02', '1', '', '', '', '', '', '', 'AttPerRef', 'B', 'A')"}},
      {"rows left out among marked ones",
       "AttSecRef",
       {"('1', " + plain, "('2', " + plain, "('3', " + plain, "('4', " + plain, "('5', " + plain},
       {"2", "4"}},
      {"rows not pending or of another name among marked ones",
       "AttSecRef",
       {"('1', " + plain, "('2', '2013-10-02', '1', '', '', '', '', '', '', 'AttSecRef', 'A', 'A')",
        "('3', '2013-10-02', '1', '', '', '', '', '', '', 'AttSecRef', 'B', NULL)",
        "('4', '2013-10-02', '1', '', '', '', '', '', '', 'AttPerRef', NULL, 'A')",
        "('5', '2013-10-02', '1', '', '', '', '', '', '', '', NULL, 'A')", "('6', " + plain}},
      {"a blob key left out between marked rows",
       "AttSecRef",
       {"('1', " + plain, "(X'32', " + plain, "('3', " + plain},
       {"2"}},
      {"an index that would order the rows by code",
       "AttSecRef",
       {"('1', " + plain,
        "('2', '2013-10-02', '1', '', '', '', '', '', '', 'AttSecRef', NULL, 'B')",
        "('3', " + plain},
       {},
       "CREATE INDEX byCode ON PERIOD_ATT (header, newcode)"},
  };
  // The export's walk: rows marked as they are read until one mark fails,
  // the stored date rewritten as the export writes it.
  auto walk = [this](const char* header, bool together, const std::vector<std::string>& leftOut) {
    std::vector<std::string> marks;
    // The own key is claimed in both modes, so the only difference between the two walks is
    // whether marks are kept. PERIOD_ATT comes from SetUp, which makes the claim true.
    AttendanceCache cache(db_, true);
    AttendanceEmptyHeaderRows emptyHeaderRows = AttendanceEmptyHeaderRows::kUnknown;
    AttendancePendingRows rows(db_, AttendanceTable::kPeriod, header, true);
    // Declared after rows, so it is destroyed before the walk it refers to.
    AttendanceRowMarks kept(db_, rows);
    AttendanceCacheRow row;
    bool marking = true;
    while (marking && rows.Next(&row)) {
      // The row has been read, so it has used up a place in the walk, but no mark is asked for.
      // With students 2 and 4 left out, the marked places are 1, 3 and 5; the gaps tell the kept
      // marks that one range over all five would also mark rows nobody exported.
      if (std::find(leftOut.begin(), leftOut.end(), row.stdkey.Text()) != leftOut.end()) continue;
      std::string date = row.attdate.Text();
      if (date == "2013-10-2") date = "2013-10-02";
      // The flag may only be lowered here, never raised: it stays true when it was true and the
      // date is unchanged. If it survived the rewriting, the mark would be deferred by rowid and
      // change the short-dated row instead of the one named by the key.
      row.storedAsRead = row.storedAsRead && row.attdate == date.c_str();
      row.attdate = date.c_str();
      // A kept mark counts as 1 at once, before its statement has run, so both modes record the
      // same numbers as long as the kept marks later succeed.
      const int marked = cache.MarkExported(AttendanceTable::kPeriod, row, header, nullptr,
                                            &emptyHeaderRows, together ? &kept : nullptr);
      marks.push_back(std::string(row.stdkey) + ":" + std::to_string(marked));
      // A mark that changed nothing ends the walk, and the rows after it stay pending. Both modes
      // have to stop at the same row for the tables to agree.
      marking = marked > 0;
    }
    // Marks still kept when the walk ends would be lost without this call. It comes before
    // Finalize, and inside the caller's transaction, because the kept marks belong to both.
    EXPECT_TRUE(kept.Run());
    rows.Finalize();
    return marks;
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // Both arrays are indexed by the bool: 0 holds the walk that marks one by one, 1 the walk that
    // runs marks together.
    std::vector<std::string> walks[2];
    std::vector<std::string> tables[2];
    for (bool together : {false, true}) {
      // Kept marks are tied to one transaction, and so is what is learned about rows under "".
      // Working inside one also spares a commit for each of the 1203 inserts.
      db_.Execute("begin transaction");
      db_.Execute("DELETE FROM PERIOD_ATT");
      if (c.index != nullptr) db_.Execute(c.index);
      for (const std::string& values : c.inserts) {
        db_.Execute(("INSERT INTO PERIOD_ATT VALUES " + values).c_str());
      }
      walks[together] = walk(c.header, together, c.leftOut);
      db_.Execute("commit transaction");
      // Deleting the rows does not remove the index, so it is dropped here; otherwise the second
      // round could not create it again.
      if (c.index != nullptr) db_.Execute("DROP INDEX byCode");
      tables[together] = Rows();
    }
    EXPECT_EQ(walks[0], walks[1]);
    EXPECT_EQ(tables[0], tables[1]);
    // Guards against a hollow success, since two walks that mark nothing would also give equal
    // tables. Texts sort before blobs in SQLite, so the first row is the first text key even in
    // the blob cases.
    EXPECT_NE(tables[0][0].find("|A|A"), std::string::npos) << "the first row is marked";
  }
}

// The held students and the pending rows, which the check of returning
// students walks once and drops from: a row exported or without code is
// never among them. A dropped row the importer has received keeps the code
// it was sent, no longer pending; one it never received is deleted.
TEST_F(AttendanceCacheTest, HeldStudentsTheirPendingRowsAndTheDrop) {
  auto held = [this] {
    std::vector<std::string> students;
    for (const XString& student : cache_.HeldStudents()) students.push_back(student.Text());
    return students;
  };
  // The walk promises no particular order, so the texts are sorted before they are compared. This
  // is a byte order of the joined line in which '|' follows the letters; a row under "" therefore
  // comes after AttSecRef here, while Rows() lists it first.
  auto pending = [this] {
    std::vector<std::string> rows;
    cache_.WalkPendingRows(AttendanceTable::kPeriod, [&rows](const AttendanceCacheRow& row) {
      rows.push_back(std::string(row.stdkey) + "|" + row.attdate.Text() + "|" + row.key.Text() +
                     "|" + row.header.Text() + "|" +
                     (row.oldcodeNull ? "<null>" : row.oldcode.Text()) + "|" + row.newcode.Text());
    });
    std::sort(rows.begin(), rows.end());
    return rows;
  };
  EXPECT_TRUE(held().empty());
  EXPECT_TRUE(pending().empty());
  EXPECT_FALSE(cache_.TableExists("HELD_STUDENT")) << "a cache that never held a student";
  // 1003 comes twice and must be kept once. O'Neil shows that the key is bound and not pasted, and
  // it sorts after the digits.
  for (const char* student : {"1003", "1001", "1003", "O'Neil", "1005"}) {
    cache_.RecordHeldStudent(student);
  }
  EXPECT_EQ(held(), (std::vector<std::string>{"1001", "1003", "1005", "O'Neil"}));
  cache_.ForgetHeldStudent("1005");
  EXPECT_EQ(held(), (std::vector<std::string>{"1001", "1003", "O'Neil"}));

  const char* const kInserts[] = {
      // new, changed, exported, without code; under "" and another header
      "('1003', '2013-10-02', '2', '', '', '', '', '', '', 'AttPerRef', 'A', 'T')",
      "('1003', '2013-10-02', '1', '', '', '', '', '', '', 'AttPerRef', NULL, 'A')",
      "('1003', '2013-10-02', '3', '', '', '', '', '', '', 'AttPerRef', 'A', 'A')",
      "('1003', '2013-10-02', '4', '', '', '', '', '', '', 'AttPerRef', 'A', NULL)",
      "('1003', '2013-10-02', '1', '', '', '', '', '', '', '', NULL, 'E')",
      "('1003', '2013-10-02', '1', '', '', '', '', '', '', 'AttSecRef', NULL, 'S')",
      "('1004', '2013-10-02', '1', '', '', '', '', '', '', 'AttPerRef', NULL, 'A')",
      "('O''Neil', '2013-09-30', '1', '', '', '', '', '', '', 'AttPerRef', 'M', 'A')",
  };
  for (const char* values : kInserts) {
    db_.Execute(("INSERT INTO PERIOD_ATT VALUES " + std::string(values)).c_str());
  }
  // Student 1004 is not held and is listed all the same: this walk gives the pending rows of
  // everyone and leaves the choice to its caller.
  EXPECT_EQ(pending(),
            (std::vector<std::string>{
                "1003|2013-10-02|1|AttPerRef|<null>|A", "1003|2013-10-02|1|AttSecRef|<null>|S",
                "1003|2013-10-02|1||<null>|E", "1003|2013-10-02|2|AttPerRef|A|T",
                "1004|2013-10-02|1|AttPerRef|<null>|A", "O'Neil|2013-09-30|1|AttPerRef|M|A"}));
  // The header takes part in the key; an exported row is not touched.
  struct Drop {
    // The codes of these rows are "" because the drop goes by the four key values alone; what
    // happens to a stored row depends on the codes it has in the table.
    AttendanceCacheRow row;
    int changed;
  };
  // In order: never received (NULL, A), so deleted; received as A and changed to T, so set back to
  // A; already exported, so 0; without a new code, so 0; received as M and changed to A, so set
  // back to M.
  const Drop kDrops[] = {
      {Row("1003", "2013-10-02", "1", "AttPerRef", "", ""), 1},
      {Row("1003", "2013-10-02", "2", "AttPerRef", "", ""), 1},
      {Row("1003", "2013-10-02", "3", "AttPerRef", "", ""), 0},
      {Row("1003", "2013-10-02", "4", "AttPerRef", "", ""), 0},
      {Row("O'Neil", "2013-09-30", "1", "AttPerRef", "", ""), 1},
  };
  for (const Drop& drop : kDrops) {
    EXPECT_EQ(cache_.DropPendingRows(AttendanceTable::kPeriod, drop.row), drop.changed)
        << drop.row.key.Text();
  }
  // Dropping period 1 under AttPerRef leaves the rows of that period under "" and AttSecRef
  // pending. Here the header has to match exactly, unlike in a mark, where the empty-header name
  // also takes the rows under "".
  EXPECT_EQ(pending(), (std::vector<std::string>{"1003|2013-10-02|1|AttSecRef|<null>|S",
                                                 "1003|2013-10-02|1||<null>|E",
                                                 "1004|2013-10-02|1|AttPerRef|<null>|A"}));
  EXPECT_EQ(Rows(), (std::vector<std::string>{
                        "1003|2013-10-02|1||||||||<null>|E",
                        "1003|2013-10-02|1|||||||AttSecRef|<null>|S",
                        "1003|2013-10-02|2|||||||AttPerRef|A|A",
                        "1003|2013-10-02|3|||||||AttPerRef|A|A",
                        "1003|2013-10-02|4|||||||AttPerRef|A|<null>",
                        "1004|2013-10-02|1|||||||AttPerRef|<null>|A",
                        "O'Neil|2013-09-30|1|||||||AttPerRef|M|M",
                    }));

  // A table made elsewhere may hold a key twice: both rows are dropped,
  // each by what the importer has of it.
  db_.Execute("DROP TABLE PERIOD_ATT");
  // Made without a primary key, so that the same key can be stored twice.
  db_.Execute(
      "CREATE TABLE PERIOD_ATT (stdkey, attdate, perkey, reason, excused, absent, tardy, truant, "
      "discipline, header, oldcode, newcode)");
  db_.Execute(
      "INSERT INTO PERIOD_ATT VALUES ('1001', '2013-10-02', '1', '', '', '', '', '', '', "
      "'AttPerRef', 'A', 'T'), ('1001', '2013-10-02', '1', '', '', '', '', '', '', 'AttPerRef', "
      "NULL, 'T')");
  EXPECT_EQ(pending().size(), 2u);
  // The count adds up both kinds of change: the row the importer has as A is set back, and the one
  // with a NULL oldcode is deleted. One row is left.
  EXPECT_EQ(cache_.DropPendingRows(AttendanceTable::kPeriod,
                                   Row("1001", "2013-10-02", "1", "AttPerRef", "", "")),
            2);
  EXPECT_EQ(Rows(), std::vector<std::string>{"1001|2013-10-02|1|||||||AttPerRef|A|A"});
}

// The waiting rows are the pending rows of the held students, handed over
// in attdate order, those without a date first, a slice at a time: a walk
// stopped by its visit gives the place to go on from and leaves the cache
// file free for another connection's writes. Rows kept aside, also while
// that walk goes on, come back per student ordered by attdate, key and
// header, then as kept, and go again by their key; a start empties them,
// also after the transaction that forgot them was rolled back; they live
// only in the connection's temporary database.
TEST_F(AttendanceCacheTest, TheWaitingRowsInSlicesAndTheRowsKeptAside) {
  // Five of the seven rows will wait. The row of 1001 on 2013-10-01 is already exported (A and A),
  // and 1002 is pending but never recorded as held.
  db_.Execute(
      "INSERT INTO PERIOD_ATT VALUES ('1003', '2013-10-02', '2', '', '', '', '', '', '', "
      "'AttPerRef', NULL, 'T'), ('1003', '2013-09-30', '1', '', '', '', '', '', '', 'AttSecRef', "
      "NULL, 'S'), ('1001', '2013-10-01', '1', '', '', '', '', '', '', 'AttPerRef', 'A', 'A'), "
      "('1003', '', '1', '', '', '', '', '', '', 'AttPerRef', NULL, 'M'), ('1001', "
      "'2013-09-30', '1', '', '', '', '', '', '', 'AttPerRef', NULL, 'A'), ('1003', "
      "'2013-09-30', '1', '', '', '', '', '', '', 'AttPerRef', 'A', 'E'), ('1002', "
      "'2013-09-29', '1', '', '', '', '', '', '', 'AttPerRef', NULL, 'A')");
  // The days of the waiting rows from the place from on, stopping after
  // stop rows; the place to go on from in *next.
  auto walk = [this](int64_t from, size_t stop, int64_t* next) {
    std::vector<std::string> days;
    *next = cache_.WalkWaitingRows(from, [&](const AttendanceCacheRow& row) {
      // Refuses the row after the last one wanted, so the place given back is that of a row not
      // yet taken. With a stop of 2 the third row is refused, and the next slice starts with it.
      if (days.size() == stop) return false;
      days.push_back(row.stdkey.Text() + std::string("|") + row.attdate.Text());
      return true;
    });
    return days;
  };
  // Starts at a value the walk never gives, so the 0 checked below must have been written by it.
  int64_t next = -1;
  cache_.StartWaitingRows(AttendanceTable::kPeriod);
  EXPECT_TRUE(walk(1, 99, &next).empty()) << "no student held";
  EXPECT_EQ(next, 0);
  cache_.RecordHeldStudent("1001");
  cache_.RecordHeldStudent("1003");
  // The waiting rows are a copy taken at this moment. The two students were recorded after the
  // first copy, so a new start is needed to see them, and it replaces the empty one.
  cache_.StartWaitingRows(AttendanceTable::kPeriod);
  const std::vector<std::string> kWaiting = {"1003|", "1001|2013-09-30", "1003|2013-09-30",
                                             "1003|2013-09-30", "1003|2013-10-02"};
  std::vector<std::string> all = walk(1, 99, &next);
  // The order within one day is left open, so only the three rows of 2013-09-30 are sorted. The
  // first and the last row stay where the walk put them, which proves that the undated row leads
  // and the latest day ends the list.
  std::sort(all.begin() + 1, all.end() - 1);  // one day's rows in any order
  EXPECT_EQ(all, kWaiting);
  EXPECT_EQ(next, 0);
  std::vector<std::string> slices = walk(1, 2, &next);
  ASSERT_GT(next, 1);
  {
    sqlite::Database other;
    // A second connection to the same file takes the write lock and commits while the first walk
    // is only half done. A statement left open by the walk would hold a read lock and could block
    // the commit; the short busy timeout makes that fail quickly instead of hanging.
    other.Open(folder_.Path("Attendance.db").c_str(), sqlite::DatabaseKey());
    other.SetBusyTimeout(10);
    other.Execute("BEGIN IMMEDIATE; CREATE TABLE written (x); COMMIT");
  }
  // next is passed by value as the starting place before the same variable receives the new place,
  // so using it twice is sound.
  const std::vector<std::string> rest = walk(next, 99, &next);
  slices.insert(slices.end(), rest.begin(), rest.end());
  EXPECT_EQ(next, 0);
  std::sort(slices.begin() + 1, slices.end() - 1);
  EXPECT_EQ(slices, kWaiting) << "the refused row first in the next slice";
  cache_.ForgetWaitingRows();
  // The copy is a table, so walking it after it was dropped raises; it does not look like an empty
  // list.
  EXPECT_THROW(walk(1, 99, &next), XException) << "gone";

  auto kept = [this](const char* student) {
    std::vector<std::string> rows;
    cache_.WalkKeptRows(student, [&rows](const AttendanceCacheRow& row) {
      rows.push_back(std::string(row.stdkey) + "|" + row.attdate.Text() + "|" + row.key.Text() +
                     "|" + row.header.Text() + "|" + row.newcode.Text());
    });
    return rows;
  };
  cache_.StartKeptRows();
  cache_.StartWaitingRows(AttendanceTable::kPeriod);
  // Rows are stored from inside the visit, while the walk's own statement is open. Both tables are
  // in the temporary database, so this write must not disturb the reading.
  cache_.WalkWaitingRows(1, [this](const AttendanceCacheRow& row) {
    cache_.KeepRow(row);
    return true;
  });
  // Has the same student, date, key and header as the waiting row with code E. Kept rows have no
  // unique key, so both stay, and E comes before X because it was kept first.
  AttendanceCacheRow again = Row("1003", "2013-09-30", "1", "AttPerRef", "", "X");
  cache_.KeepRow(again);
  EXPECT_EQ(kept("1003"), (std::vector<std::string>{
                              "1003||1|AttPerRef|M", "1003|2013-09-30|1|AttPerRef|E",
                              "1003|2013-09-30|1|AttPerRef|X", "1003|2013-09-30|1|AttSecRef|S",
                              "1003|2013-10-02|2|AttPerRef|T"}));
  EXPECT_EQ(kept("1001"), std::vector<std::string>{"1001|2013-09-30|1|AttPerRef|A"});
  // 1002 had a pending row but was never held, so it was never among the rows handed to KeepRow.
  EXPECT_TRUE(kept("1002").empty());
  EXPECT_FALSE(cache_.TableExists("KEPT_ROW")) << "not in the cache file";
  EXPECT_FALSE(cache_.TableExists("WAITING_ROW"));
  cache_.ForgetWaitingRows();
  // Takes out both E and X, since the code is not part of the match. The AttSecRef row of the same
  // day stays because its header differs.
  EXPECT_EQ(cache_.ForgetKeptRow(again), 2) << "every row of the key, whatever its code";
  EXPECT_EQ(cache_.ForgetKeptRow(again), 0);
  EXPECT_EQ(kept("1003"),
            (std::vector<std::string>{"1003||1|AttPerRef|M", "1003|2013-09-30|1|AttSecRef|S",
                                      "1003|2013-10-02|2|AttPerRef|T"}));

  // Temporary tables take part in transactions too: the rollback brings back the dropped table
  // with its rows. A later use can therefore meet old rows, and StartKeptRows has to clear them.
  db_.Execute("BEGIN");
  cache_.ForgetKeptRows();
  db_.Execute("ROLLBACK");
  EXPECT_EQ(kept("1001").size(), 1u);
  cache_.StartKeptRows();
  EXPECT_TRUE(kept("1001").empty());
  EXPECT_TRUE(kept("1003").empty());
  cache_.ForgetKeptRows();
  sqlite::Query temp(db_);
  // Counts every object in the temporary database, so it would also reveal an index or a waiting
  // table that was left behind.
  temp.Prepare("SELECT count(*) FROM sqlite_temp_master");
  ASSERT_TRUE(temp.Step());
  EXPECT_EQ(temp.Int64Column(0), 0);
}

// Records of a folder's waiting update files, stored under whatever
// spelling of the folder a run named: those whose folder resolves to the
// folder's real path are its own, in name order; one of a folder that is
// gone or lies elsewhere is another's.
TEST_F(AttendanceCacheTest, RecordsOfAnySpellingOfTheFolderAreItsOwn) {
  const std::string root = folder_.Root();
  fs::create_directories(root + "/out");
  fs::create_directories(root + "/other");
  // linked is another name for the right folder, above reaches it through a link higher up in the
  // path, and astray is a link to the wrong folder. Comparing path texts would misjudge all three.
  fs::create_directory_symlink(root + "/out", root + "/linked");
  fs::create_directory_symlink(root, root + "/above");
  fs::create_directory_symlink(root + "/other", root + "/astray");
  XString key;
  int32_t error = 0;
  ASSERT_TRUE(AttendanceFolderKey((root + "/linked").c_str(), &key, &error));
  // The expected key is built with canonical because the temporary folder may itself be reached
  // through a link, and then root is not its real path.
  EXPECT_EQ(fs::canonical(root + "/out").string() + "/", key.Text());
  EXPECT_FALSE(AttendanceFolderKey((root + "/gone/").c_str(), &key, &error));
  EXPECT_NE(0, error);
  // Asked again, so that the rest of the test does not depend on what the failed call left in key.
  ASSERT_TRUE(AttendanceFolderKey((root + "/out").c_str(), &key, &error));

  EXPECT_TRUE(cache_.PendingUpdatesOf(key.Text()).empty()) << "without the table";
  struct Case {
    std::string folder;
    bool ours;
  };
  // Eight spellings resolve to the folder and four do not. The record with folder "" must not
  // match either, although it names no other folder.
  const Case kCases[] = {
      {key.Text(), true},           {root + "/out", true},           {root + "//out/", true},
      {root + "/./out/", true},     {root + "/other/../out/", true}, {root + "/linked/", true},
      {root + "/above/out/", true}, {root + "/above/linked", true},  {root + "/gone/", false},
      {root + "/other/", false},    {root + "/astray/", false},      {"", false},
  };
  // Stored in reverse, so the name order shows.
  const size_t count = std::size(kCases);
  // The condition tests i and then lowers it, so the body sees 11 down to 0 and the unsigned index
  // never wraps. The numbers 10 to 21 all have two digits, so the order of names equals the order
  // of the cases.
  for (size_t i = count; i-- > 0;) {
    const std::string name = ".~Update 201310022316" + std::to_string(10 + i) + ".YDU.part";
    cache_.RecordPendingUpdate(kCases[i].folder.c_str(), name.c_str());
  }
  std::vector<std::string> expected;
  for (size_t i = 0; i < count; ++i) {
    const std::string name = ".~Update 201310022316" + std::to_string(10 + i) + ".YDU.part";
    // The folder is expected in the spelling it was stored under and not as the resolved key,
    // because ForgetPendingUpdate needs that spelling to find the record.
    if (kCases[i].ours) expected.push_back(kCases[i].folder + "|" + name);
  }
  std::vector<std::string> found;
  for (const AttendancePendingUpdate& record : cache_.PendingUpdatesOf(key.Text())) {
    found.push_back(std::string(record.folder.Text()) + "|" + record.name.Text());
  }
  EXPECT_EQ(expected, found);
  // Each is forgotten under the folder as it was stored.
  for (const AttendancePendingUpdate& record : cache_.PendingUpdatesOf(key.Text())) {
    // The loop runs over a finished list, so deleting records meanwhile does not affect it.
    cache_.ForgetPendingUpdate(record.folder.Text(), record.name.Text());
  }
  EXPECT_TRUE(cache_.PendingUpdatesOf(key.Text()).empty());
  // The records of other folders must survive: 12 were stored and 8 forgotten, which leaves 4.
  EXPECT_EQ(4u, cache_.PendingUpdates().size());
}

// The last update file name given: none until one is kept, and a cache
// that never gave one keeps the tables it had.
TEST_F(AttendanceCacheTest, OnlyTheLastUpdateNameGivenIsKept) {
  // Asking must not create the table as a side effect; the next line checks that it is still
  // missing.
  EXPECT_STREQ("", cache_.LastUpdateName().Text());
  EXPECT_FALSE(cache_.TableExists("LAST_UPDATE"));
  cache_.KeepLastUpdateName("Update 20131002231646.YDU");
  cache_.KeepLastUpdateName("Update 20131002231647.YDU");
  EXPECT_STREQ("Update 20131002231647.YDU", cache_.LastUpdateName().Text());
  // Counts the rows directly, because LastUpdateName alone could not show whether the first name
  // was replaced or a second row was added.
  sqlite::Query rows(db_);
  rows.Prepare("SELECT COUNT(*) FROM LAST_UPDATE");
  ASSERT_TRUE(rows.Step());
  EXPECT_STREQ("1", rows.StringColumn(0));
}

TEST_F(AttendanceCacheTest, DropsOnlyAnExistingTable) {
  // The returned count is not checked: it is the connection's change count and says nothing about
  // the rows that were in the table.
  cache_.DropTable(AttendanceTable::kPeriod);
  EXPECT_FALSE(cache_.TableExists("PERIOD_ATT"));
  try {
    cache_.DropTable(AttendanceTable::kDaily);
    ADD_FAILURE() << "no throw";
  } catch (const XException& e) {
    EXPECT_STREQ("no such table: DAILY_ATT", e.Secondary());
  }
}

TEST(AttendanceTableNames, OnlyTheTwoCacheTables) {
  struct Case {
    const char* name;
    bool known;
    AttendanceTable table;
  };
  // Names are compared whole and with their case, which keeps text that merely begins with a table
  // name from being accepted where names are joined into SQL.
  const Case kCases[] = {
      {"PERIOD_ATT", true, AttendanceTable::kPeriod},
      {"DAILY_ATT", true, AttendanceTable::kDaily},
      {"period_att", false, AttendanceTable::kPeriod},
      {"UPDATECONFIG", false, AttendanceTable::kPeriod},
      {"PERIOD_ATT; DROP TABLE x", false, AttendanceTable::kPeriod},
      {"", false, AttendanceTable::kPeriod},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    AttendanceTable table = AttendanceTable::kPeriod;
    EXPECT_EQ(c.known, AttendanceTableFromName(c.name, &table));
    // The table value is looked at only for a known name, since nothing is promised about it after
    // a false answer.
    if (c.known) {
      EXPECT_EQ(c.table, table);
    }
  }
  // A null name has to be refused before the output pointer is used, which is null here as well.
  EXPECT_FALSE(AttendanceTableFromName(nullptr, nullptr));
}

// The 12-hour rule against a pinned clock.
class AttendanceStampTest : public AttendanceCacheTest {
 protected:
  // The pinned clock is shared by the whole process. Without this release, tests that run later
  // would see a time in October 2013.
  void TearDown() override { PClockPin(nullptr); }

  // Asks the same question as a caller: read the stamp from the table, then compare it with the
  // current time. The clock is pinned first because XDateTime::Now takes its time from it.
  bool DueAt(int32_t day, int32_t hour, int32_t minute, int32_t second = 0,
             int32_t millisecond = 0) {
    PinClock(2013, 10, day, hour, minute, second, millisecond);
    XString statement;
    return AttendanceRefreshDue(cache_.ReadUpdateStamp("PERIOD_ATT", &statement), XDateTime::Now());
  }

  // Leaves exactly one row for the element, so the rule that the last row wins plays no part in
  // these cases. A null pointer stores SQL NULL, which differs from storing "".
  void Stamp(const char* updated) {
    db_.Execute("DELETE FROM UPDATECONFIG");
    sqlite::Query query(db_);
    query.Prepare("INSERT INTO UPDATECONFIG VALUES ('PERIOD_ATT', ?)");
    if (updated != nullptr) {
      query.Bind(1, updated);
    } else {
      query.BindNull(1);
    }
    query.Step();
  }
};

TEST_F(AttendanceStampTest, TwelveHoursAfterTheStamp) {
  db_.Execute("CREATE TABLE UPDATECONFIG (ELEMENT VARCHAR(100), UPDATED VARCHAR(100))");
  struct Case {
    const char* updated;  // null: a NULL value; "-": no row
    int32_t day, hour, minute, second, millisecond;
    bool due;
  };
  // The limit itself is not due: 08:00 plus twelve hours is 20:00:00.000, which gives false, and
  // one millisecond later gives true. 21:30 leads to 09:30 on the 3rd, so 09:29 is false and 09:31
  // true. Without a readable stamp the earliest day counts, so even midnight on the 1st is due.
  const Case kCases[] = {
      {"2013-10-02 08:00:00.000", 2, 19, 59, 0, 0, false},
      {"2013-10-02 08:00:00.000", 2, 20, 0, 0, 0, false},
      {"2013-10-02 08:00:00.000", 2, 20, 0, 0, 1, true},
      {"2013-10-02 08:00:00.000", 2, 20, 1, 0, 0, true},
      {"2013-10-02 08:00:00.000", 1, 23, 0, 0, 0, false},
      // Twelve hours on from the evening is the next morning.
      {"2013-10-02 21:30:00.000", 3, 9, 29, 0, 0, false},
      {"2013-10-02 21:30:00.000", 3, 9, 31, 0, 0, true},
      {"2013-10-02 21:30:00.000", 4, 0, 0, 0, 0, true},
      // A date without its time counts from midnight.
      {"2013-10-02", 2, 11, 59, 0, 0, false},
      {"2013-10-02", 2, 12, 1, 0, 0, true},
      // No stamp at all.
      {nullptr, 1, 0, 0, 0, 0, true},
      {"-", 1, 0, 0, 0, 0, true},
      {"", 1, 0, 0, 0, 0, true},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.updated ? c.updated : "NULL") + " at " + std::to_string(c.day) +
                 " " + std::to_string(c.hour) + ":" + std::to_string(c.minute));
    // "-" stands for a missing row and is handled before Stamp, which would store it as a text.
    if (c.updated != nullptr && std::string(c.updated) == "-") {
      db_.Execute("DELETE FROM UPDATECONFIG");
    } else {
      Stamp(c.updated);
    }
    EXPECT_EQ(c.due, DueAt(c.day, c.hour, c.minute, c.second, c.millisecond));
  }
}

TEST_F(AttendanceStampTest, TheLastRowOfTheElementWins) {
  db_.Execute("CREATE TABLE UPDATECONFIG (ELEMENT VARCHAR(100), UPDATED VARCHAR(100))");
  db_.Execute(
      "INSERT INTO UPDATECONFIG VALUES ('PERIOD_ATT', '2013-10-01 08:00:00.000'), "
      "('DAILY_ATT', '2013-09-01 08:00:00.000'), ('PERIOD_ATT', '2013-10-02 08:00:00.000')");
  // 19:00 is eleven hours after the last PERIOD_ATT stamp, so nothing is due. The first row of the
  // element or the DAILY_ATT row, both more than twelve hours old, would have given true.
  EXPECT_FALSE(DueAt(2, 19, 0));
  XString statement;
  cache_.ReadUpdateStamp("PERIOD_ATT", &statement);
  EXPECT_STREQ("SELECT UPDATED FROM UPDATECONFIG WHERE ELEMENT='PERIOD_ATT'", statement.Text());
}

// A missing row means "never stamped" and gives a null stamp, but a missing table is an error that
// the caller has to handle.
TEST_F(AttendanceStampTest, WithoutTheTableTheQueryRaises) {
  XString statement;
  try {
    cache_.ReadUpdateStamp("PERIOD_ATT", &statement);
    ADD_FAILURE() << "no throw";
  } catch (const XException& e) {
    EXPECT_STREQ("no such table: UPDATECONFIG", e.Secondary());
  }
}

TEST(AttendanceRefreshDue, NowWithoutATimeIsNotLaterOnTheSameDay) {
  // The stamp is midnight, so the limit is noon of day 150000. The next day counts as later even
  // without a time. 86399999 is the last millisecond of a day, so the third check shows that a
  // late time does not make up for an earlier date.
  XDateTime stamp(XDate(150000), XTime(0));
  EXPECT_FALSE(AttendanceRefreshDue(stamp, XDateTime(XDate(150000))));
  EXPECT_TRUE(AttendanceRefreshDue(stamp, XDateTime(XDate(150001))));
  EXPECT_FALSE(AttendanceRefreshDue(stamp, XDateTime(XDate(149999), XTime(86399999))));
}

// The file and its journal companions.
class AttendanceFileTest : public ::testing::Test {
 protected:
  // No database is opened in these tests: deleting goes by path, so any file of that name will do.
  void SetUp() override { ASSERT_TRUE(folder_.Ok()); }

  // Creates the file or overwrites it with one byte. The stream is a temporary that closes at the
  // end of the statement, so the file is complete and no longer open when the deletion is tried.
  static void Touch(const std::string& path) { std::ofstream(path) << "x"; }
  bool OnDisk(const char* relative) { return fs::exists(folder_.Path(relative)); }

  TestTempFolder folder_;
};

TEST_F(AttendanceFileTest, PathsUnderTheFolder) {
  XPath base(folder_.Folder().c_str());
  // The folder path ends with '/', which marks it as a folder and lets the file name be appended
  // to it directly.
  EXPECT_EQ(folder_.Path("Attendance/"), AttendanceDatabaseFolder(base).Text());
  EXPECT_EQ(folder_.Path("Attendance/Attendance.db"), AttendanceDatabaseFile(base).Text());
}

TEST_F(AttendanceFileTest, DeletesTheDatabaseWithItsCompanions) {
  struct Case {
    const char* name;
    bool database;
    bool deleted;
  };
  // In the second case the answer is false because there was no database file, but the companions
  // must go all the same: SQLite could otherwise apply an old journal to a new database of the
  // same name.
  const Case kCases[] = {
      {"database and companions", true, true},
      {"stale companions without a database", false, false},
  };
  const char* const kFiles[] = {"Attendance.db-journal", "Attendance.db-wal", "Attendance.db-shm"};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    if (c.database) Touch(folder_.Path("Attendance.db"));
    for (const char* name : kFiles) Touch(folder_.Path(name));
    // Begins with the database's name but has none of the three known suffixes, so it shows that
    // the deletion does not go by a name pattern.
    Touch(folder_.Path("Attendance.db.bak"));
    EXPECT_EQ(c.deleted,
              DeleteAttendanceDatabaseFile(XPath(folder_.Path("Attendance.db").c_str())));
    EXPECT_FALSE(OnDisk("Attendance.db"));
    for (const char* name : kFiles) EXPECT_FALSE(OnDisk(name)) << name;
    EXPECT_TRUE(OnDisk("Attendance.db.bak")) << "other files stay";
  }
}

TEST_F(AttendanceFileTest, ARefusedDatabaseKeepsItsJournal) {
  // A folder in the file's place is refused as a file.
  fs::create_directories(folder_.Path("Attendance.db/inner"));
  // The folder standing in for the database is not empty, so even a removal that accepts empty
  // folders is refused. The journal has to outlast the failure, because a database that is still
  // there may need it to recover.
  Touch(folder_.Path("Attendance.db-journal"));
  EXPECT_THROW(DeleteAttendanceDatabaseFile(XPath(folder_.Path("Attendance.db").c_str())),
               XException);
  EXPECT_TRUE(OnDisk("Attendance.db-journal"));
}

}  // namespace
