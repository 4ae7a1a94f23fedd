#include "libraries/sqlitewrapper/cpp/database.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <typeinfo>
#include <vector>

#include "libraries/sqlitewrapper/cpp/query.h"
#include "libraries/sqlitewrapper/cpp/sqlerror.h"
#include "libraries/sqlitewrapper/cpp/transaction.h"
#include "platform/psignal.h"
#include "platform/tests/namedpipe.h"
#include "testsupport/sqlitetestsupport.h"
#include "testsupport/testfiles.h"
#include "testsupport/testtempfolder.h"

namespace {

// A second, plain connection to the same file, as another program would
// have; it never waits for a lock.
class RawConnection {
 public:
  explicit RawConnection(const std::string& path, int flags = SQLITE_OPEN_READWRITE) {
    EXPECT_EQ(sqlite3_open_v2(path.c_str(), &db_, flags, nullptr), SQLITE_OK);
  }
  ~RawConnection() { sqlite3_close_v2(db_); }
  int Exec(const char* sql) { return sqlite3_exec(db_, sql, nullptr, nullptr, nullptr); }
  // The first column of the first row as text, "<none>" without a row.
  std::string Scalar(const char* sql) {
    sqlite3_stmt* statement = nullptr;
    std::string result = "<error>";
    if (sqlite3_prepare_v2(db_, sql, -1, &statement, nullptr) == SQLITE_OK) {
      if (sqlite3_step(statement) == SQLITE_ROW) {
        const unsigned char* text = sqlite3_column_text(statement, 0);
        result = text != nullptr ? reinterpret_cast<const char*>(text) : "<null>";
      } else {
        result = "<none>";
      }
    }
    sqlite3_finalize(statement);
    return result;
  }

 private:
  sqlite3* db_ = nullptr;
};

class DatabaseTest : public ::testing::Test {
 protected:
  void OpenDb() { db_.Open(path_.c_str(), sqlite::DatabaseKey()); }

  TestTempFolder folder_{"sqlitewrapper"};
  std::string path_ = folder_.Path("Attendance.db");
  sqlite::Database db_;
};

TEST_F(DatabaseTest, CreatesAPlainFileAnyConnectionCanRead) {
  OpenDb();
  EXPECT_TRUE(db_.IsOpen());
  db_.Execute("CREATE TABLE t (k VARCHAR(100), v VARCHAR(100))");
  db_.Execute("INSERT INTO t VALUES ('a', '1'); INSERT INTO t VALUES ('b', '2')");
  db_.Close();
  EXPECT_FALSE(db_.IsOpen());

  std::ifstream file(path_, std::ios::binary);
  char header[16] = {};
  file.read(header, sizeof header);
  EXPECT_EQ(std::memcmp(header, "SQLite format 3", 16), 0);

  RawConnection raw(path_, SQLITE_OPEN_READONLY);
  EXPECT_EQ(raw.Scalar("SELECT group_concat(k || v, ',') FROM t"), "a1,b2");
}

// The folder is made by our file layer under its UTF-8 name; SQLite must
// find the same folder from the Windows-1252 path.
TEST_F(DatabaseTest, Windows1252PathNamesTheUtf8File) {
  std::string utf8Folder = folder_.Path("Caf\xc3\xa9");
  ASSERT_TRUE(std::filesystem::create_directory(utf8Folder));
  std::string path = folder_.Path("Caf\xe9/Attendance.db");
  db_.Open(path.c_str(), sqlite::DatabaseKey());
  db_.Execute("CREATE TABLE t (k INTEGER)");
  db_.Close();
  EXPECT_TRUE(std::filesystem::exists(utf8Folder + "/Attendance.db"));
}

TEST_F(DatabaseTest, ExecuteGivesChangesOfTheLastDataStatement) {
  OpenDb();
  EXPECT_EQ(db_.Execute("CREATE TABLE t (k INTEGER)"), 0);
  EXPECT_EQ(db_.Execute("INSERT INTO t VALUES (1), (2), (3)"), 3);
  // Statements that change no rows leave the count of the last one that did.
  EXPECT_EQ(db_.Execute("begin transaction"), 3);
  EXPECT_EQ(db_.Execute("UPDATE t SET k = k + 10 WHERE k > 1"), 2);
  EXPECT_EQ(db_.Execute("COMMIT"), 2);
  EXPECT_EQ(db_.Changes(), 2);
  EXPECT_EQ(db_.Execute("DELETE FROM t WHERE k = 99"), 0);
  EXPECT_EQ(db_.ExecuteFormat("DELETE FROM %s WHERE k %s", "t", "> 10"), 2);
}

TEST_F(DatabaseTest, ClosedDatabaseRefusesWork) {
  for (bool wasOpen : {false, true}) {
    SCOPED_TRACE(wasOpen);
    if (wasOpen) {
      OpenDb();
      db_.Close();
    }
    const std::type_info* type = nullptr;
    sqlite::SqlError e = SqliteRaised([&] { db_.Execute("SELECT 1"); }, &type);
    EXPECT_EQ(*type, typeid(sqlite::SqlError));
    EXPECT_EQ(e.Code(), -1);
    EXPECT_STREQ(e.Detail(), "db not open");
    EXPECT_STREQ(e.Where(), "sqlite::Database::Execute");
    EXPECT_EQ(e.ErrorText(), nullptr);
    EXPECT_EQ(SqliteRaised([&] { db_.Changes(); }).Code(), -1);
    EXPECT_NO_THROW(db_.Close());
  }
}

TEST_F(DatabaseTest, FailedOpenLeavesItClosedAndCarriesThePath) {
  std::string missing = folder_.Path("no-such-folder/Attendance.db");
  sqlite::SqlError e = SqliteRaised([&] { db_.Open(missing.c_str(), sqlite::DatabaseKey()); });
  EXPECT_EQ(e.Code(), SQLITE_CANTOPEN);
  EXPECT_STREQ(e.Detail(), missing.c_str());
  EXPECT_STREQ(e.Where(), "sqlite::Database::Open");
  EXPECT_EQ(e.ErrorText(), nullptr);
  EXPECT_EQ(e.Secondary(), nullptr);
  EXPECT_FALSE(db_.IsOpen());

  OpenDb();
  EXPECT_TRUE(db_.IsOpen());
}

// What a restore or another user may leave under the database's name or
// one of its journals: a link to a file elsewhere, a link to nothing, a
// named pipe, a folder. The open refuses each, also in a folder reached
// through a link, names it by the path it was given, writes nothing
// elsewhere and makes nothing where a link points; once the entry is gone
// it opens.
TEST_F(DatabaseTest, AnythingButAFileUnderItsNamesIsRefused) {
  namespace fs = std::filesystem;
  const std::string outside = folder_.Path("outside.db");
  const std::string nowhere = folder_.Path("nowhere.db");
  ASSERT_TRUE(fs::create_directory(folder_.Path("real")));
  fs::create_directory_symlink(folder_.Path("real"), folder_.Path("linked"));
  struct Plant {
    const char* what;
    bool (*make)(const std::string& at, const std::string& outside, const std::string& nowhere);
  };
  const Plant kPlants[] = {
      {" is a symbolic link, not a file",
       [](const std::string& at, const std::string& out, const std::string&) {
         fs::create_symlink(out, at);
         return true;
       }},
      {" is a symbolic link, not a file",
       [](const std::string& at, const std::string&, const std::string& none) {
         fs::create_symlink(none, at);
         return true;
       }},
      {" is a named pipe or device, not a file",
       [](const std::string& at, const std::string&, const std::string&) {
         return MakeNamedPipe(at);
       }},
      {" is a folder, not a file", [](const std::string& at, const std::string&,
                                      const std::string&) { return fs::create_directory(at); }},
  };
  for (const std::string& path : {path_, folder_.Path("linked/Attendance.db")}) {
    for (const char* suffix : {"", "-journal", "-wal", "-shm"}) {
      for (const Plant& plant : kPlants) {
        const std::string at = path + suffix;
        SCOPED_TRACE(at + plant.what);
        { std::ofstream(outside, std::ios::trunc) << "not ours"; }
        ASSERT_TRUE(plant.make(at, outside, nowhere));
        sqlite::SqlError e = SqliteRaised([&] { db_.Open(path.c_str(), sqlite::DatabaseKey()); });
        EXPECT_EQ(e.Code(), SQLITE_CANTOPEN);
        EXPECT_EQ(std::string(e.ErrorText()), at + plant.what);
        EXPECT_EQ(std::string(e.Detail()), path);
        EXPECT_FALSE(db_.IsOpen());
        EXPECT_EQ(ReadFile(outside), "not ours");
        EXPECT_FALSE(fs::exists(fs::symlink_status(nowhere)));
        fs::remove(at);
        db_.Open(path.c_str(), sqlite::DatabaseKey());
        db_.Execute("CREATE TABLE IF NOT EXISTS t (a)");
        db_.Close();
        fs::remove(path);
      }
    }
  }
}

// A linked home, mount or share above the database, or a link as its own
// folder: the database opens through it as in a plain folder, and it and
// its journal lie in the folder the link leads to, which may be named
// outside Windows-1252.
TEST_F(DatabaseTest, FoldersAboveTheFileMayBeLinks) {
  namespace fs = std::filesystem;
  struct Case {
    const char* name;
    const char* real;  // the folder the link leads to
    const char* link;
    const char* path;  // the path opened
  };
  const Case kCases[] = {
      {"a linked folder above", "home-real/out", "home", "home/out/Attendance.db"},
      {"the file's own folder a link", "cache", "out/Attendance", "out/Attendance/Attendance.db"},
      {"a link to a folder named outside Windows-1252", "\xCE\xA9", "omega", "omega/Attendance.db"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const std::string real = folder_.Path(c.real);
    const std::string link = folder_.Path(c.link);
    ASSERT_TRUE(fs::create_directories(real));
    fs::create_directories(fs::path(link).parent_path());
    // The link leads to the first folder of the real path, the rest below it.
    const std::string top = folder_.Path(fs::path(c.real).begin()->string());
    fs::create_directory_symlink(top, link);

    const std::string path = folder_.Path(c.path);
    db_.Open(path.c_str(), sqlite::DatabaseKey());
    db_.Execute("CREATE TABLE t (k INTEGER); BEGIN; INSERT INTO t VALUES (7)");
    EXPECT_TRUE(fs::is_regular_file(real + "/Attendance.db-journal"));
    db_.Execute("COMMIT");
    db_.Close();

    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(Entries(real), std::vector<std::string>{"Attendance.db"});
    RawConnection raw(real + "/Attendance.db", SQLITE_OPEN_READONLY);
    EXPECT_EQ(raw.Scalar("SELECT k FROM t"), "7");
    // Opened again through the link, it is the same database.
    db_.Open(path.c_str(), sqlite::DatabaseKey());
    EXPECT_EQ(db_.Execute("UPDATE t SET k = 8"), 1);
    db_.Close();
  }
}

TEST_F(DatabaseTest, SecondOpenIsRefusedAndKeepsTheFirstFile) {
  OpenDb();
  db_.Execute("CREATE TABLE first (k INTEGER)");
  std::string other = folder_.Path("other.db");
  sqlite::SqlError e = SqliteRaised([&] { db_.Open(other.c_str(), sqlite::DatabaseKey()); });
  EXPECT_EQ(e.Code(), -1);
  EXPECT_STREQ(e.Where(), "sqlite::Database::Open");
  EXPECT_NO_THROW(db_.Execute("INSERT INTO first VALUES (1)"));
}

struct FailureCase {
  const char* name;
  const char* sql;
  int32_t code;
  const std::type_info& type;
};

const FailureCase kFailureCases[] = {
    {"syntax", "SELEC 1", SQLITE_ERROR, typeid(sqlite::SqlError)},
    {"missing table", "SELECT * FROM nothing", SQLITE_ERROR, typeid(sqlite::SqlError)},
    {"primary key", "INSERT INTO t VALUES (1, 'a', 'x')", SQLITE_CONSTRAINT_PRIMARYKEY,
     typeid(sqlite::SqlError)},
    {"unique", "INSERT INTO t VALUES (2, 'a', 'x')", SQLITE_CONSTRAINT_UNIQUE,
     typeid(sqlite::SqlError)},
    {"not null", "INSERT INTO t VALUES (3, 'c', NULL)", SQLITE_CONSTRAINT_NOTNULL,
     typeid(sqlite::SqlError)},
    {"type mismatch", "INSERT INTO t VALUES ('abc', 'd', 'x')", SQLITE_MISMATCH,
     typeid(sqlite::DataTypeMismatchError)},
};

TEST_F(DatabaseTest, FailedStatementsRaiseByResultCode) {
  OpenDb();
  db_.Execute(
      "CREATE TABLE t (id INTEGER PRIMARY KEY, u TEXT UNIQUE, n TEXT NOT NULL);"
      "INSERT INTO t VALUES (1, 'a', 'x')");
  for (const FailureCase& c : kFailureCases) {
    SCOPED_TRACE(c.name);
    const std::type_info* type = nullptr;
    sqlite::SqlError e = SqliteRaised([&] { db_.Execute(c.sql); }, &type);
    EXPECT_EQ(*type, c.type);
    EXPECT_EQ(e.Code(), c.code);
    EXPECT_STREQ(e.Where(), "sqlite::Database::Execute");
    // The detail is the message of the call; the connection's says the same.
    ASSERT_NE(e.Detail(), nullptr);
    ASSERT_NE(e.ErrorText(), nullptr);
    EXPECT_STREQ(e.Detail(), e.ErrorText());
    EXPECT_STREQ(e.Secondary(), e.ErrorText());
  }
  RawConnection raw(path_);
  EXPECT_EQ(raw.Scalar("SELECT count(*) FROM t"), "1");
}

TEST_F(DatabaseTest, FailureInsideATextStopsTheRestOfIt) {
  OpenDb();
  db_.Execute("CREATE TABLE t (k INTEGER PRIMARY KEY)");
  SqliteRaised([&] {
    db_.Execute(
        "INSERT INTO t VALUES (1); INSERT INTO t VALUES (1); "
        "INSERT INTO t VALUES (2)");
  });
  RawConnection raw(path_);
  EXPECT_EQ(raw.Scalar("SELECT group_concat(k) FROM t"), "1");
}

// A connection that already reads in a transaction and then wants to write
// while another holds the write lock gets "busy" at once: waiting could
// deadlock, so SQLite skips the busy handler.
TEST_F(DatabaseTest, LockHeldByAnotherConnectionRaisesBusy) {
  OpenDb();
  db_.Execute("CREATE TABLE t (k INTEGER)");
  RawConnection other(path_);
  ASSERT_EQ(other.Exec("BEGIN IMMEDIATE"), SQLITE_OK);
  db_.Execute("BEGIN; SELECT * FROM t");
  const std::type_info* type = nullptr;
  sqlite::SqlError e = SqliteRaised([&] { db_.Execute("INSERT INTO t VALUES (1)"); }, &type);
  EXPECT_EQ(*type, typeid(sqlite::BusyError));
  EXPECT_EQ(e.Code() & 0xff, SQLITE_BUSY);
  db_.Execute("ROLLBACK");
}

TEST_F(DatabaseTest, WaitsForALockThatIsReleasedSoon) {
  OpenDb();
  db_.Execute("CREATE TABLE t (k INTEGER)");
  RawConnection other(path_);
  ASSERT_EQ(other.Exec("BEGIN EXCLUSIVE"), SQLITE_OK);
  std::thread release([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    other.Exec("COMMIT");
  });
  auto start = std::chrono::steady_clock::now();
  EXPECT_NO_THROW(db_.Execute("INSERT INTO t VALUES (1)"));
  auto waited = std::chrono::steady_clock::now() - start;
  release.join();
  EXPECT_GE(waited, std::chrono::milliseconds(300));
}

bool CanLockExclusively(const std::string& path) {
  RawConnection raw(path);
  bool locked = raw.Exec("BEGIN EXCLUSIVE") == SQLITE_OK;
  raw.Exec("ROLLBACK");
  return locked;
}

TEST_F(DatabaseTest, DestructorClosesTheConnection) {
  {
    sqlite::Database db;
    db.Open(path_.c_str(), sqlite::DatabaseKey());
    db.Execute("CREATE TABLE t (k INTEGER); BEGIN EXCLUSIVE; INSERT INTO t VALUES (1)");
    EXPECT_FALSE(CanLockExclusively(path_));
  }
  EXPECT_TRUE(CanLockExclusively(path_));
  RawConnection raw(path_);
  EXPECT_EQ(raw.Scalar("SELECT count(*) FROM t"), "0");  // the open transaction rolled back
}

// A statement still prepared must not keep the file open once both the
// connection is closed and the statement is gone.
TEST_F(DatabaseTest, CloseWithAStatementStillPreparedReleasesTheFileLater) {
  OpenDb();
  db_.Execute("CREATE TABLE t (k INTEGER); INSERT INTO t VALUES (1), (2)");
  {
    sqlite::Query query(db_);
    query.Prepare("SELECT k FROM t");
    ASSERT_TRUE(query.Step());
    EXPECT_NO_THROW(db_.Close());
    EXPECT_FALSE(db_.IsOpen());
    sqlite::SqlError e = SqliteRaised([&] { query.Prepare("SELECT 1"); });
    EXPECT_EQ(e.Code(), -1);
    EXPECT_STREQ(e.Detail(), "No database");
    EXPECT_STREQ(e.Where(), "sqlite::QueryImp::prepare");
  }
  EXPECT_TRUE(CanLockExclusively(path_));
}

TEST_F(DatabaseTest, KeptStatementServesEveryRowRewoundWithNewValues) {
  OpenDb();
  db_.Execute("CREATE TABLE t (k INTEGER PRIMARY KEY, v TEXT)");
  db_.Execute("begin transaction");
  sqlite::Query& insert = db_.Prepared("INSERT INTO t VALUES (?, ?)");
  for (int k = 1; k <= 3; ++k) {
    sqlite::Query& again = db_.Prepared("INSERT INTO t VALUES (?, ?)");
    EXPECT_EQ(&insert, &again);
    again.Bind(1, k);
    again.Bind(2, ("v" + std::to_string(k)).c_str());
    EXPECT_FALSE(again.Step());
  }
  // A failed step leaves the statement usable for the next values.
  sqlite::Query& duplicate = db_.Prepared("INSERT INTO t VALUES (?, ?)");
  duplicate.Bind(1, 1);
  duplicate.Bind(2, "twice");
  EXPECT_EQ(SqliteRaised([&] { duplicate.Step(); }).Code() & 0xff, SQLITE_CONSTRAINT);
  sqlite::Query& fourth = db_.Prepared("INSERT INTO t VALUES (?, ?)");
  fourth.Bind(1, 4);
  fourth.Bind(2, "v4");
  EXPECT_FALSE(fourth.Step());
  // Another text is another statement.
  EXPECT_NE(&insert, &db_.Prepared("SELECT v FROM t WHERE k = ?"));
  EXPECT_NO_THROW(db_.Execute("commit transaction"));

  RawConnection raw(path_);
  EXPECT_EQ(raw.Scalar("SELECT group_concat(v, ',') FROM (SELECT v FROM t ORDER BY k)"),
            "v1,v2,v3,v4");
}

TEST_F(DatabaseTest, TextThatCannotBePreparedIsNotKept) {
  OpenDb();
  const char* const kSql = "SELECT v FROM t";
  EXPECT_STREQ(SqliteRaised([&] { db_.Prepared(kSql); }).ErrorText(), "no such table: t");
  db_.Execute("CREATE TABLE t (v TEXT); INSERT INTO t VALUES ('now')");
  sqlite::Query& query = db_.Prepared(kSql);
  ASSERT_TRUE(query.Step());
  EXPECT_STREQ(query.StringColumn(0), "now");
}

// Kept statements are the connection's: closing it finalizes them at once,
// even one in the middle of its rows, so nothing holds the file.
TEST_F(DatabaseTest, CloseFinalizesTheKeptStatements) {
  OpenDb();
  db_.Execute("CREATE TABLE t (k INTEGER); INSERT INTO t VALUES (1), (2)");
  ASSERT_TRUE(db_.Prepared("SELECT k FROM t").Step());
  db_.Close();
  EXPECT_TRUE(CanLockExclusively(path_));

  // Opened again, the same text is prepared anew on the new connection.
  OpenDb();
  sqlite::Query& query = db_.Prepared("SELECT k FROM t");
  ASSERT_TRUE(query.Step());
  EXPECT_STREQ(query.StringColumn(0), "1");
}

// A query that never ends by itself.
const char kEndless[] =
    "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n) SELECT count(*) FROM n";

// Requests a stop after a while from another thread, as the signal handler
// would, and withdraws it at the end of the scope.
class StopLater {
 public:
  explicit StopLater(std::chrono::milliseconds after)
      : thread_([after] {
          std::this_thread::sleep_for(after);
          SetStopSignal(SIGTERM);
        }) {}
  ~StopLater() {
    thread_.join();
    SetStopSignal(0);
  }

 private:
  std::thread thread_;
};

// A stop request ends a statement that would never end: one run directly,
// one stepped, and a write whose trigger never ends, inside a transaction,
// which leaves what the file held before. The failure names the stop, and
// once the stop is withdrawn the connection works again.
TEST_F(DatabaseTest, AStopEndsAStatementThatNeverEnds) {
  OpenDb();
  db_.Execute("CREATE TABLE t (k INTEGER); INSERT INTO t VALUES (1)");
  db_.Execute((std::string("CREATE TRIGGER forever BEFORE INSERT ON t BEGIN SELECT * FROM (") +
               kEndless + "); END")
                  .c_str());
  struct Case {
    const char* name;
    std::function<void()> run;
  };
  const Case kCases[] = {
      {"executed", [&] { db_.Execute(kEndless); }},
      {"stepped",
       [&] {
         sqlite::Query query(db_);
         query.Prepare(kEndless);
         query.Step();
       }},
      {"a trigger in a transaction",
       [&] {
         sqlite::Transaction write(db_);
         db_.Execute("DELETE FROM t");
         db_.Execute("INSERT INTO t VALUES (2)");
         write.Commit();
       }},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const auto start = std::chrono::steady_clock::now();
    sqlite::SqlError e("", 0, nullptr, nullptr, nullptr);
    {
      const StopLater stop(std::chrono::milliseconds(200));
      e = SqliteRaised(c.run);
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_EQ(e.Code() & 0xff, SQLITE_INTERRUPT);
    EXPECT_STREQ(e.ErrorText(), "Stopped by signal 15.");
    EXPECT_NE(std::string(e.what()).find("Stopped by signal 15."), std::string::npos) << e.what();

    RawConnection raw(path_);
    EXPECT_EQ(raw.Scalar("SELECT group_concat(k) FROM t"), "1");
    sqlite::Query query(db_);
    query.Prepare("SELECT count(*) FROM t");
    ASSERT_TRUE(query.Step());
    EXPECT_STREQ(query.StringColumn(0), "1");
  }
}

// A stop ends a wait for a lock another program holds at once, not after
// the busy timeout.
TEST_F(DatabaseTest, AStopEndsAWaitForALock) {
  OpenDb();
  db_.Execute("CREATE TABLE t (k INTEGER)");
  RawConnection other(path_);
  ASSERT_EQ(other.Exec("BEGIN EXCLUSIVE"), SQLITE_OK);
  const auto start = std::chrono::steady_clock::now();
  sqlite::SqlError e("", 0, nullptr, nullptr, nullptr);
  {
    const StopLater stop(std::chrono::milliseconds(300));
    e = SqliteRaised([&] { db_.Execute("INSERT INTO t VALUES (1)"); });
  }
  const auto waited = std::chrono::steady_clock::now() - start;
  EXPECT_GE(waited, std::chrono::milliseconds(250));
  EXPECT_LT(waited, std::chrono::seconds(5));
  EXPECT_EQ(e.Code() & 0xff, SQLITE_BUSY);
  EXPECT_STREQ(e.ErrorText(), "Stopped by signal 15.");
  other.Exec("ROLLBACK");
  EXPECT_NO_THROW(db_.Execute("INSERT INTO t VALUES (1)"));
}

// A file's schema is another program's: its views and triggers may not call
// what SQLite does not mark harmless (table-valued functions here), and the
// schema cannot be rewritten behind SQLite's back. Each refusal is a failed
// statement that changes nothing; the file's own tables stay usable.
TEST_F(DatabaseTest, AFilesSchemaCannotReachBeyondItsData) {
  {
    RawConnection planted(path_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    ASSERT_EQ(planted.Exec("CREATE TABLE t (k INTEGER); INSERT INTO t VALUES (1);"
                           "CREATE TABLE u (k INTEGER);"
                           "CREATE VIEW v AS SELECT count(*) FROM pragma_table_info('t');"
                           "CREATE TRIGGER w BEFORE INSERT ON u BEGIN "
                           "SELECT * FROM sqlite_stmt; END;"),
              SQLITE_OK);
    // Another program that trusts the schema runs both.
    ASSERT_EQ(planted.Scalar("SELECT * FROM v"), "1");
    ASSERT_EQ(planted.Exec("INSERT INTO u VALUES (1)"), SQLITE_OK);
  }
  OpenDb();
  struct Case {
    const char* sql;
    const char* error;
  };
  const Case kCases[] = {
      {"SELECT * FROM v", "unsafe use of virtual table \"pragma_table_info\""},
      {"INSERT INTO u VALUES (2)", "unsafe use of virtual table \"sqlite_stmt\""},
      {"PRAGMA writable_schema = ON; UPDATE sqlite_master SET sql = 'CREATE TABLE t (x)' "
       "WHERE name = 't'",
       "table sqlite_master may not be modified"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.sql);
    EXPECT_STREQ(SqliteRaised([&] { db_.Execute(c.sql); }).ErrorText(), c.error);
  }
  RawConnection raw(path_);
  EXPECT_EQ(raw.Scalar("SELECT group_concat(k) FROM u"), "1");
  EXPECT_EQ(raw.Scalar("SELECT sql FROM sqlite_master WHERE name = 't'"),
            "CREATE TABLE t (k INTEGER)");
  // What the cache does itself stays allowed.
  EXPECT_NO_THROW(db_.Execute(
      "CREATE TEMP TABLE k (x TEXT); CREATE INDEX temp.kx ON k (x); INSERT INTO k VALUES ('a');"
      "DROP TABLE t; VACUUM"));
}

}  // namespace
