#include "libraries/sqlitewrapper/cpp/transaction.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "libraries/sqlitewrapper/cpp/database.h"
#include "libraries/sqlitewrapper/cpp/query.h"
#include "libraries/sqlitewrapper/cpp/sqlerror.h"
#include "testsupport/sqlitetestsupport.h"
#include "testsupport/testtempfolder.h"

namespace {

class TransactionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    db_.Open(path_.c_str(), sqlite::DatabaseKey());
    db_.Execute("CREATE TABLE t (k INTEGER)");
  }

  // The rows another connection sees, so only committed ones count.
  std::string Committed() {
    sqlite::Database other;
    other.Open(path_.c_str(), sqlite::DatabaseKey());
    sqlite::Query query(other);
    query.Prepare("SELECT count(*) FROM t");
    query.Step();
    const std::string count = query.StringColumn(0);
    query.Finalize();
    return count;
  }

  // Whether the connection holds no transaction: a new one can begin.
  bool NoneOpen() {
    try {
      db_.Execute("begin transaction");
    } catch (const XException&) {
      return false;
    }
    db_.Execute("rollback transaction");
    return true;
  }

  TestTempFolder folder_{"sqlitewrapper"};
  std::string path_ = folder_.Path("Attendance.db");
  sqlite::Database db_;
};

TEST_F(TransactionTest, CommitKeepsTheRowsAndLeavingTheScopeOpenRollsThemBack) {
  {
    sqlite::Transaction transaction(db_);
    EXPECT_FALSE(NoneOpen());
    db_.Execute("INSERT INTO t VALUES (1)");
    transaction.Commit();
    EXPECT_FALSE(transaction.IsOpen());
    // Once ended, neither a second commit nor the destructor runs anything.
    EXPECT_NO_THROW(transaction.Commit());
    db_.Execute("INSERT INTO t VALUES (2)");
  }
  EXPECT_EQ(Committed(), "2");

  try {
    sqlite::Transaction transaction(db_);
    db_.Execute("INSERT INTO t VALUES (3)");
    throw XException("source failed", 0);
  } catch (const XException&) {
  }
  EXPECT_TRUE(NoneOpen());
  EXPECT_EQ(Committed(), "2");

  // The connection closed under it rolled back already: nothing is run.
  {
    sqlite::Transaction transaction(db_);
    db_.Execute("INSERT INTO t VALUES (4)");
    db_.Close();
  }
  EXPECT_EQ(Committed(), "2");
}

TEST_F(TransactionTest, ABeginThatFailsRaisesAndLeavesTheOpenTransactionAlone) {
  db_.Execute("begin transaction; INSERT INTO t VALUES (1)");
  EXPECT_THROW(sqlite::Transaction transaction(db_), sqlite::SqlError);
  db_.Execute("commit transaction");
  EXPECT_EQ(Committed(), "1");
}

// A commit the database refuses raises its own failure, and the rows it
// held are rolled back so no later statement can commit them.
TEST_F(TransactionTest, AFailingCommitRaisesAndLeavesNoTransactionOpen) {
  struct Case {
    const char* name;
    const char* error;  // the start of the commit's error text
  };
  const Case kCases[] = {
      {"a deferred key the commit refuses", "FOREIGN KEY constraint failed"},
      {"another connection reading the file", "database is locked"},
  };
  db_.Execute(
      "PRAGMA foreign_keys = ON; CREATE TABLE p (k INTEGER PRIMARY KEY); CREATE TABLE c (k "
      "INTEGER REFERENCES p (k) DEFERRABLE INITIALLY DEFERRED); INSERT INTO p VALUES (1)");
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const bool locked = std::string(c.error) == "database is locked";
    sqlite::Database reader;
    sqlite::Query reading(reader);
    std::vector<std::string> reported;
    sqlite::Transaction transaction(db_, [&reported](const XException& e) {
      reported.push_back(e.Secondary() != nullptr ? e.Secondary() : "");
    });
    db_.Execute("INSERT INTO t VALUES (1)");
    if (locked) {
      reader.Open(path_.c_str(), sqlite::DatabaseKey());
      reading.Prepare("SELECT k FROM p");
      ASSERT_TRUE(reading.Step());
      db_.SetBusyTimeout(10);
    } else {
      db_.Execute("INSERT INTO c VALUES (7)");
    }
    const sqlite::SqlError e = SqliteRaised([&] { transaction.Commit(); });
    EXPECT_EQ(std::string(e.ErrorText()).rfind(c.error, 0), 0u) << e.ErrorText();
    EXPECT_FALSE(transaction.IsOpen());
    EXPECT_TRUE(reported.empty());
    if (locked) reading.Finalize();
    EXPECT_TRUE(NoneOpen());
    EXPECT_EQ(Committed(), "0");
  }
}

// SQLite may end a transaction itself; the rollback that then fails is
// reported, and the commit still raises its own failure.
TEST_F(TransactionTest, ARollbackThatFailsIsReportedAndNeverRaises) {
  for (const bool commit : {false, true}) {
    SCOPED_TRACE(commit ? "from the commit" : "on its own");
    std::vector<std::string> reported;
    sqlite::Transaction transaction(db_, [&reported](const XException& e) {
      reported.push_back(e.Secondary() != nullptr ? e.Secondary() : "");
    });
    db_.Execute("rollback transaction");
    if (commit) {
      const sqlite::SqlError e = SqliteRaised([&] { transaction.Commit(); });
      EXPECT_STREQ(e.ErrorText(), "cannot commit - no transaction is active");
    } else {
      EXPECT_NO_THROW(transaction.RollBack());
    }
    EXPECT_FALSE(transaction.IsOpen());
    EXPECT_EQ(reported, std::vector<std::string>{"cannot rollback - no transaction is active"});
    EXPECT_NO_THROW(transaction.RollBack());
    EXPECT_EQ(reported.size(), 1u);
  }
  EXPECT_TRUE(NoneOpen());
}

}  // namespace
