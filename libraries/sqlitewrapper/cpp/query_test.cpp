/*
 * Runs Query against a real SQLite database in a temporary folder and checks both stored results
 * and raised errors. The fixture opens the database and creates table t before each test; a test
 * then prepares, binds and steps statements through Query and usually reads the outcome back with
 * Scalar, which uses a second Query on the same connection. Failures are caught by SqliteRaised,
 * whose result is compared by code, place and texts. The order Prepare, Bind, Step, Reset is
 * itself under test, since calls out of that order must raise.
 */
#include "libraries/sqlitewrapper/cpp/query.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdio>
#include <functional>
#include <string>
#include <typeinfo>
#include <vector>

#include "libraries/sqlitewrapper/cpp/database.h"
#include "libraries/sqlitewrapper/cpp/sqlerror.h"
#include "testsupport/sqlitetestsupport.h"
#include "testsupport/testtempfolder.h"

namespace {

class QueryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // GoogleTest builds a new fixture object for each test, so table t starts empty and keys may
    // begin at 1 again.
    db_.Open(folder_.Path("Attendance.db").c_str(), sqlite::DatabaseKey());
    db_.Execute("CREATE TABLE t (k INTEGER PRIMARY KEY, v VARCHAR(100))");
  }

  // The single text value of a one-row, one-column query.
  std::string Scalar(const char* sql) {
    // The text belongs to the statement, which ends with this local query, so it is copied into
    // the returned string first. SQL NULL comes back as "<null>" to keep it apart from an empty
    // text.
    sqlite::Query query(db_);
    query.Prepare(sql);
    EXPECT_TRUE(query.Step());
    const char* text = query.StringColumn(0);
    return text != nullptr ? text : "<null>";
  }

  // Declared before db_ because members are destroyed in reverse order: the database object goes
  // first, and the folder that holds its file after it.
  TestTempFolder folder_{"sqlitewrapper"};
  sqlite::Database db_;
};

TEST_F(QueryTest, StepsThroughRowsAndReadsColumnsByName) {
  db_.Execute("INSERT INTO t VALUES (1, 'one'), (2, NULL), (3, '')");
  sqlite::Query query(db_);
  // The aliases differ in case from the names looked up below, so the lookups pass only if
  // FindColumn folds case. Column names belong to the prepared statement, which is why they can be
  // asked for before the first Step.
  query.Prepare("SELECT k AS UPDATED, v AS Element FROM t ORDER BY k");
  int key = query.FindColumn("updated");
  int value = query.FindColumn("ELEMENT");
  EXPECT_EQ(key, 0);
  EXPECT_EQ(value, 1);

  ASSERT_TRUE(query.Step());
  // The key is stored as an integer; SQLite converts it to "1" when it is read as text.
  EXPECT_STREQ(query.StringColumn(key), "1");
  EXPECT_STREQ(query.StringColumn(value), "one");
  ASSERT_TRUE(query.Step());
  EXPECT_EQ(query.StringColumn(value), nullptr);  // SQL NULL
  ASSERT_TRUE(query.Step());
  ASSERT_NE(query.StringColumn(value), nullptr);  // '' is not NULL
  EXPECT_STREQ(query.StringColumn(value), "");
  EXPECT_FALSE(query.Step());
  query.Finalize();
}

// Columns 0 and 2 both match "a" once case is ignored; the search runs upwards from 0 and stops at
// the first match.
TEST_F(QueryTest, FindColumnGivesTheFirstOfEqualNames) {
  sqlite::Query query(db_);
  query.Prepare("SELECT 1 AS a, 2 AS b, 3 AS A");
  EXPECT_EQ(query.FindColumn("a"), 0);
  EXPECT_EQ(query.FindColumn("B"), 1);
}

// The message is composed in a buffer that the Query owns, and SqlError keeps its own copy, so the
// texts can be checked after the call has ended.
TEST_F(QueryTest, FindColumnOfAMissingNameRaises) {
  sqlite::Query query(db_);
  query.Prepare("SELECT k, v FROM t");
  sqlite::SqlError e = SqliteRaised([&] { query.FindColumn("nosuch"); });
  EXPECT_EQ(e.Code(), -1);
  EXPECT_STREQ(e.Detail(), "Request for non-existent column \"nosuch\"");
  EXPECT_STREQ(e.Where(), "sqlite::Query::FindColumn");
  // A prefix is no match either.
  EXPECT_EQ(SqliteRaised([&] { query.FindColumn("vv"); }).Code(), -1);
}

TEST_F(QueryTest, TextWithoutAStatementRaises101) {
  // Null and "" leave no stored text at all, so prepare() returns false without asking SQLite. The
  // blank and comment texts do reach SQLite, which succeeds but gives no statement; both ways must
  // end in the same error.
  const char* const kTexts[] = {nullptr, "", "   ", "-- only a comment", " /* c */ \n"};
  for (const char* text : kTexts) {
    SCOPED_TRACE(text != nullptr ? text : "null");
    sqlite::Query query(db_);
    const std::type_info* type = nullptr;
    sqlite::SqlError e = SqliteRaised([&] { query.Prepare(text); }, &type);
    EXPECT_EQ(*type, typeid(sqlite::SqlError));
    EXPECT_EQ(e.Code(), 101);
    EXPECT_STREQ(e.Detail(), "no statement to prepare");
    EXPECT_STREQ(e.Where(), "sqlite::Query::Prepare");
    // Nothing is left prepared.
    EXPECT_EQ(SqliteRaised([&] { query.Step(); }).Code(), -1);
  }
}

TEST_F(QueryTest, OnlyTheFirstStatementOfATextIsPrepared) {
  sqlite::Query query(db_);
  // SQLite compiles up to the first semicolon and hands back the rest as the tail, which Query
  // never runs. Only key 1 is therefore in the table afterwards.
  query.Prepare("INSERT INTO t VALUES (1, 'a'); INSERT INTO t VALUES (2, 'b')");
  EXPECT_FALSE(query.Step());
  query.Finalize();
  EXPECT_EQ(Scalar("SELECT group_concat(k) FROM t"), "1");
}

// Detail is the wrapper's fixed word, while the explanation of what went wrong comes from the
// connection's message. The constructor of SqlError also sets that message as the secondary text.
TEST_F(QueryTest, PrepareFailureRaisesWithSqliteText) {
  sqlite::Query query(db_);
  sqlite::SqlError e = SqliteRaised([&] { query.Prepare("SELECT * FROM missing"); });
  EXPECT_EQ(e.Code(), SQLITE_ERROR);
  EXPECT_STREQ(e.Detail(), "failed");
  EXPECT_STREQ(e.Where(), "sqlite::QueryImp::prepare");
  EXPECT_STREQ(e.ErrorText(), "no such table: missing");
  EXPECT_STREQ(e.Secondary(), "no such table: missing");
}

// The missing connection is found before SQLite is called, so the code is the wrapper's own -1 and
// there is no SQLite message to report.
TEST_F(QueryTest, PrepareOnAClosedDatabaseRaises) {
  sqlite::Database closed;
  sqlite::Query query(closed);
  sqlite::SqlError e = SqliteRaised([&] { query.Prepare("SELECT 1"); });
  EXPECT_EQ(e.Code(), -1);
  EXPECT_STREQ(e.Detail(), "No database");
  EXPECT_STREQ(e.Where(), "sqlite::QueryImp::prepare");
  EXPECT_EQ(e.ErrorText(), nullptr);
}

TEST_F(QueryTest, PrepareReplacesThePreviousStatement) {
  db_.Execute("INSERT INTO t VALUES (1, 'a'), (2, 'b')");
  sqlite::Query query(db_);
  query.Prepare("SELECT v FROM t ORDER BY k");
  ASSERT_TRUE(query.Step());
  // The first statement still stands on a row here. Prepare must finalize it and start the new one
  // from its beginning, so column 0 now holds the count, 2.
  query.Prepare("SELECT count(*) FROM t");
  ASSERT_TRUE(query.Step());
  EXPECT_STREQ(query.StringColumn(0), "2");
  EXPECT_FALSE(query.Step());
}

// One call on a Query and the place its error must name.
struct StateCase {
  const char* where;
  std::function<void(sqlite::Query&)> call;
};

// The typed literals select the overload of Bind to be called. The whole Bind family, BindUnowned
// and BindNull included, reports the same place, so a caller can't tell the overloads apart by it.
const StateCase kStateCases[] = {
    {"sqlite::Query::Step", [](sqlite::Query& q) { q.Step(); }},
    {"sqlite::Query::Finalize", [](sqlite::Query& q) { q.Finalize(); }},
    {"sqlite::Query::FindColumn", [](sqlite::Query& q) { q.FindColumn("k"); }},
    {"sqlite::Query::StringColumn", [](sqlite::Query& q) { q.StringColumn(0); }},
    {"sqlite::Query::Reset", [](sqlite::Query& q) { q.Reset(); }},
    {"sqlite::Query::Bind", [](sqlite::Query& q) { q.Bind(1, "x"); }},
    {"sqlite::Query::Bind", [](sqlite::Query& q) { q.Bind(1, int32_t{1}); }},
    {"sqlite::Query::Bind", [](sqlite::Query& q) { q.Bind(1, int64_t{1}); }},
    {"sqlite::Query::Bind", [](sqlite::Query& q) { q.Bind(1, 1.5); }},
    {"sqlite::Query::Bind", [](sqlite::Query& q) { q.BindNull(1); }},
    {"sqlite::Query::Bind", [](sqlite::Query& q) { q.BindUnowned(1, "x"); }},
};

// A Query has a null statement handle both before its first Prepare and after Finalize.
// CheckPrepared must catch both states before the handle is passed to SQLite.
TEST_F(QueryTest, CallsWithoutAPreparedStatementRaise) {
  for (bool finalized : {false, true}) {
    for (const StateCase& c : kStateCases) {
      SCOPED_TRACE(std::string(c.where) + (finalized ? " after Finalize" : " before Prepare"));
      // A new Query for each case keeps one call from changing the state that the next one meets.
      sqlite::Query query(db_);
      if (finalized) {
        query.Prepare("SELECT k FROM t");
        query.Finalize();
      }
      const std::type_info* type = nullptr;
      sqlite::SqlError e = SqliteRaised([&] { c.call(query); }, &type);
      EXPECT_EQ(*type, typeid(sqlite::SqlError));
      EXPECT_EQ(e.Code(), -1);
      EXPECT_STREQ(e.Detail(), "No prepared statement");
      EXPECT_STREQ(e.Where(), c.where);
      EXPECT_EQ(e.ErrorText(), nullptr);
    }
  }
}

// Values reach the database as bound bytes, copied or bound where they lie:
// quotes, printf directives and Windows-1252 characters are stored exactly
// as given, and nothing of them can become SQL.
TEST_F(QueryTest, BoundTextIsStoredAsItsBytes) {
  // The bytes above 0x7F do not form valid UTF-8. They are here to show that neither binding nor
  // reading converts or drops them.
  const char* const kValues[] = {
      "O'Brien",
      "''",
      "x'); DROP TABLE t; --",
      "%s %d %q",
      "caf\xe9 \x93quoted\x94 \x80 \xff",
      "back\\slash \"double\"",
      "",
  };
  // The key runs on through both passes, so the seven values give keys 1 to 14 and no insert meets
  // a key already used.
  int key = 0;
  for (const bool unowned : {false, true}) {
    for (const char* value : kValues) {
      SCOPED_TRACE(std::string(value) + (unowned ? " (unowned)" : ""));
      ++key;
      sqlite::Query insert(db_);
      insert.Prepare("INSERT INTO t (k, v) VALUES (?1, ?2)");
      insert.Bind(1, key);
      if (unowned) {
        insert.BindUnowned(2, value);
      } else {
        insert.Bind(2, value);
      }
      EXPECT_FALSE(insert.Step());
      EXPECT_EQ(db_.Changes(), 1);

      sqlite::Query select(db_);
      // Searching by the value as well as the key shows that a bound text compares equal to the
      // stored one. The key is needed because each value is stored twice, once copied and once
      // unowned.
      select.Prepare("SELECT v, hex(v), typeof(v) FROM t WHERE v = ? AND k = ?");
      select.Bind(1, value);
      select.Bind(2, key);
      ASSERT_TRUE(select.Step());
      ASSERT_NE(select.StringColumn(0), nullptr);
      EXPECT_EQ(std::string(select.StringColumn(0)), value);
      // The expected hex is built from the C string itself, for example 4F27427269656E for
      // O'Brien, so a changed byte shows even where the text would look alike.
      std::string hex;
      for (const char* p = value; *p != '\0'; ++p) {
        char byte[3];
        // Without the cast, a signed char 0xE9 would widen to FFFFFFE9 and be cut to "FF" in the
        // three-byte buffer.
        std::snprintf(byte, sizeof byte, "%02X", static_cast<unsigned char>(*p));
        hex += byte;
      }
      EXPECT_STREQ(select.StringColumn(1), hex.c_str());
      EXPECT_STREQ(select.StringColumn(2), "text");
      EXPECT_FALSE(select.Step());
    }
  }
  // All 14 rows are still there, so the value that contains DROP TABLE was stored and not run.
  EXPECT_EQ(Scalar("SELECT count(*) FROM t"), std::to_string(key));
}

TEST_F(QueryTest, BoundNumbersAndNullKeepTheirTypes) {
  // The columns have no declared type and so no affinity: SQLite keeps each value in the type it
  // was bound with, which typeof then shows.
  db_.Execute("CREATE TABLE n (a, b, c, d, e)");
  sqlite::Query insert(db_);
  insert.Prepare("INSERT INTO n VALUES (?, ?, ?, ?, ?)");
  insert.Bind(1, int32_t{-2147483647 - 1});
  // This is 2^53 + 1, which a double can't hold; on a detour through double it would come back as
  // 9007199254740992.
  insert.Bind(2, int64_t{9007199254740993});
  insert.Bind(3, 2.5);
  insert.BindNull(4);
  insert.Bind(5, static_cast<const char*>(nullptr));
  EXPECT_FALSE(insert.Step());
  EXPECT_EQ(Scalar("SELECT a || ' ' || b || ' ' || c FROM n"), "-2147483648 9007199254740993 2.5");
  EXPECT_EQ(Scalar("SELECT typeof(a) || typeof(b) || typeof(c) || typeof(d) || typeof(e) FROM n"),
            "integerintegerrealnullnull");
}

TEST_F(QueryTest, ResetRunsTheStatementAgainWithNewValues) {
  sqlite::Query insert(db_);
  insert.Prepare("INSERT INTO t VALUES (?, ?)");
  for (int32_t key = 1; key <= 3; ++key) {
    insert.Bind(1, key);
    // The temporary string dies at the end of this line, before Step reads the parameter. That
    // works because Bind has SQLite take a copy; BindUnowned would leave a dangling pointer here.
    insert.Bind(2, std::to_string(key * 10).c_str());
    EXPECT_FALSE(insert.Step());
    insert.Reset();
  }
  // Kept bindings: a Step after Reset repeats the last row and breaks the key.
  sqlite::SqlError e = SqliteRaised([&] { insert.Step(); });
  EXPECT_EQ(e.Code(), SQLITE_CONSTRAINT_PRIMARYKEY);
  // The failed Step left the statement in need of a rewind; without it the next Bind would be
  // refused.
  insert.Reset();
  insert.Bind(1, int32_t{4});
  EXPECT_FALSE(insert.Step());
  // Only the key was bound anew for the fourth row, so it repeats the 30 kept from the third.
  EXPECT_EQ(Scalar("SELECT group_concat(k || '=' || v) FROM t"), "1=10,2=20,3=30,4=30");
}

// A statement run row after row with its text bound where it lies stores
// each row's own value, whatever was bound to the parameter before: "", a
// text, a number, NULL, or a new statement prepared in its place.
TEST_F(QueryTest, EachRowStoresTheValueBoundForIt) {
  using Bind = void (*)(sqlite::Query&);
  // One row of a sequence: how parameter 2 is bound, and what the table must then hold.
  struct Step {
    Bind bind;
    const char* stored;  // typeof(v) || ':' || v
  };
  const Bind empty = [](sqlite::Query& q) { q.BindUnowned(2, ""); };
  const Bind text = [](sqlite::Query& q) { q.BindUnowned(2, "x"); };
  const Bind copied = [](sqlite::Query& q) { q.Bind(2, "y"); };
  // This "" goes through the copying Bind, which clears the parameter's bit in emptyText_ although
  // the value is empty; the mark stands only for a "" bound by BindUnowned.
  const Bind copiedEmpty = [](sqlite::Query& q) { q.Bind(2, ""); };
  const Bind number = [](sqlite::Query& q) { q.Bind(2, int32_t{7}); };
  const Bind wide = [](sqlite::Query& q) { q.Bind(2, int64_t{8}); };
  const Bind real = [](sqlite::Query& q) { q.Bind(2, 0.5); };
  const Bind null = [](sqlite::Query& q) { q.BindNull(2); };
  const Bind nullText = [](sqlite::Query& q) { q.BindUnowned(2, nullptr); };
  // A new statement starts with all parameters NULL. If finalizing the old one did not clear
  // emptyText_, the "" bound here would be skipped as already bound and NULL would be stored.
  const Bind reprepared = [](sqlite::Query& q) {
    q.Prepare("INSERT INTO n (k, v) VALUES (?, ?)");
    q.BindUnowned(2, "");
  };
  // The sequences put "" before and after each other kind of binding. In the first, row 1 binds ""
  // and sets bit 2 for parameter 2, row 2 skips the call, "x" clears the bit, and row 4 must bind
  // "" again. A binding that left the bit set would make the following "" store the earlier value,
  // such as "y" in the second sequence.
  const std::vector<std::vector<Step>> kSequences = {
      {{empty, "text:"}, {empty, "text:"}, {text, "text:x"}, {empty, "text:"}},
      {{empty, "text:"}, {copied, "text:y"}, {empty, "text:"}, {copiedEmpty, "text:"}},
      {{empty, "text:"}, {number, "integer:7"}, {empty, "text:"}, {wide, "integer:8"},
       {empty, "text:"}, {real, "real:0.5"}, {empty, "text:"}},
      {{empty, "text:"}, {null, "null:"}, {empty, "text:"}, {nullText, "null:"}, {empty, "text:"}},
      {{empty, "text:"}, {reprepared, "text:"}, {text, "text:x"}, {reprepared, "text:"}},
  };
  db_.Execute("CREATE TABLE n (k INTEGER, v)");
  for (size_t s = 0; s < kSequences.size(); ++s) {
    SCOPED_TRACE("sequence " + std::to_string(s));
    // The keys restart at 1 and the final query reads the whole table, so rows of the previous
    // sequence must be gone.
    db_.Execute("DELETE FROM n");
    sqlite::Query insert(db_);
    insert.Prepare("INSERT INTO n (k, v) VALUES (?, ?)");
    std::string expected;
    int32_t key = 0;
    for (const Step& step : kSequences[s]) {
      step.bind(insert);
      insert.Bind(1, ++key);
      EXPECT_FALSE(insert.Step());
      insert.Reset();
      expected += (expected.empty() ? "" : ",") + std::string(step.stored);
    }
    // A NULL would make the whole concatenation NULL, and group_concat would drop that row; ifnull
    // keeps it as "null:". The inner query feeds the rows in key order to match the expected list.
    EXPECT_EQ(Scalar("SELECT group_concat(typeof(v) || ':' || ifnull(v, ''), ',') FROM "
                     "(SELECT v FROM n ORDER BY k)"),
              expected);
  }
}

TEST_F(QueryTest, BadBindingsRaise) {
  sqlite::Query query(db_);
  query.Prepare("INSERT INTO t VALUES (?, ?)");
  // The statement has two parameters, so index 3 is refused by SQLite itself and not by the
  // wrapper.
  sqlite::SqlError range = SqliteRaised([&] { query.Bind(3, "x"); });
  EXPECT_EQ(range.Code(), SQLITE_RANGE);
  EXPECT_STREQ(range.Where(), "sqlite::Query::Bind");
  EXPECT_STREQ(range.Detail(), "failed");

  query.Bind(1, int32_t{1});
  EXPECT_FALSE(query.Step());
  // The statement has run; it takes new values only after Reset.
  EXPECT_EQ(SqliteRaised([&] { query.Bind(1, int32_t{2}); }).Code() & 0xff, SQLITE_MISUSE);
}

TEST_F(QueryTest, FailedStepRaisesByResultCode) {
  db_.Execute("INSERT INTO t VALUES (1, 'a')");
  // A reference suffices for the type, as type_info objects live until the program ends.
  struct Case {
    const char* sql;
    int32_t code;
    const std::type_info& type;
  };
  // A repeated key is a constraint failure, which has no class of its own and arrives as plain
  // SqlError. 'one' can't be converted for an INTEGER PRIMARY KEY, which gives the mismatch class.
  const Case kCases[] = {
      {"INSERT INTO t VALUES (1, 'b')", SQLITE_CONSTRAINT_PRIMARYKEY, typeid(sqlite::SqlError)},
      {"INSERT INTO t VALUES ('one', 'b')", SQLITE_MISMATCH, typeid(sqlite::DataTypeMismatchError)},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.sql);
    sqlite::Query query(db_);
    query.Prepare(c.sql);
    const std::type_info* type = nullptr;
    sqlite::SqlError e = SqliteRaised([&] { query.Step(); }, &type);
    EXPECT_EQ(*type, c.type);
    EXPECT_EQ(e.Code(), c.code);
    EXPECT_STREQ(e.Where(), "sqlite::Query::Step");
    EXPECT_STREQ(e.Detail(), "failed");
    EXPECT_NE(e.ErrorText(), nullptr);
    // The destructor finalizes, which reports the failure again: swallowed.
  }
  EXPECT_EQ(Scalar("SELECT group_concat(k || v) FROM t"), "1a");
}

// sqlite3_finalize returns the last Step's failure once more. The handle is cleared before that
// result is checked, so the later Step finds no statement even though Finalize raised.
TEST_F(QueryTest, FinalizeReportsTheFailureOfTheLastStep) {
  db_.Execute("INSERT INTO t VALUES (1, 'a')");
  sqlite::Query query(db_);
  query.Prepare("INSERT INTO t VALUES (1, 'b')");
  SqliteRaised([&] { query.Step(); });
  sqlite::SqlError e = SqliteRaised([&] { query.Finalize(); });
  EXPECT_EQ(e.Code(), SQLITE_CONSTRAINT_PRIMARYKEY);
  EXPECT_STREQ(e.Where(), "sqlite::QueryImp::finalize");
  // The statement is gone all the same.
  EXPECT_EQ(SqliteRaised([&] { query.Step(); }).Code(), -1);
}

TEST_F(QueryTest, PrepareFormatInsertsTextsUnchanged) {
  db_.Execute("INSERT INTO t VALUES (1, 'a')");
  sqlite::Query query(db_);
  // The text becomes "SELECT v FROM t WHERE k = 1"; quotes added around the inserted names would
  // turn them into string literals.
  query.PrepareFormat("SELECT %s FROM %s WHERE k = %s", "v", "t", "1");
  ASSERT_TRUE(query.Step());
  EXPECT_STREQ(query.StringColumn(0), "a");
}

}  // namespace
