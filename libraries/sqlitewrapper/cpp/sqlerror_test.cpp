/*
 * Pins down which class CheckError throws and which texts the thrown error carries. The first
 * tests pass a null connection, so the code and the caller's words alone decide the result. The
 * fixture then provokes a real syntax error on an in-memory database and keeps SQLite's message in
 * message_ for comparison. Raise hands the caught error back by value, so the tests that use it
 * also run SqlError's copy constructor.
 */
#include "libraries/sqlitewrapper/cpp/sqlerror.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstring>
#include <string>
#include <typeinfo>

namespace {

struct ClassCase {
  int32_t code;
  const std::type_info& type;
};

// An extended code keeps its primary code in the low eight bits: 516 is 2 * 256 + 4, so it is an
// abort, and 1555 is 6 * 256 + 19, which has no subclass. The low bits of -1 are 255, which also
// leaves the base class.
const ClassCase kClassCases[] = {
    {3, typeid(sqlite::PermError)},
    {4, typeid(sqlite::AbortError)},
    {516, typeid(sqlite::AbortError)},  // abort by rollback
    {5, typeid(sqlite::BusyError)},
    {261, typeid(sqlite::BusyError)},  // busy during recovery
    {10, typeid(sqlite::IOError)},
    {266, typeid(sqlite::IOError)},  // read error
    {20, typeid(sqlite::DataTypeMismatchError)},
    {1, typeid(sqlite::SqlError)},
    {19, typeid(sqlite::SqlError)},
    {1555, typeid(sqlite::SqlError)},  // primary key constraint
    {14, typeid(sqlite::SqlError)},
    {-1, typeid(sqlite::SqlError)},
    {101, typeid(sqlite::SqlError)},
};

TEST(SqlErrorTest, ClassIsChosenByPrimaryCodeAndFullCodeIsKept) {
  for (const ClassCase& c : kClassCases) {
    SCOPED_TRACE(c.code);
    try {
      sqlite::CheckError(false, c.code, nullptr, "here", "what");
      FAIL() << "no throw";
    } catch (const XException& e) {
      // typeid on a reference gives the thrown object's own class, so this fails for a subclass
      // where the plain SqlError is expected; a catch clause would accept both.
      EXPECT_EQ(typeid(e), c.type);
      EXPECT_EQ(e.Code(), c.code);
    }
  }
}

TEST(SqlErrorTest, OkDoesNothing) {
  EXPECT_NO_THROW(sqlite::CheckError(true, 1, nullptr, "here", "what"));
}

TEST(SqlErrorTest, WithoutConnectionTheMessageHasNoSqliteText) {
  try {
    sqlite::CheckError(false, -1, nullptr, "sqlite::Database::Execute", "db not open");
    FAIL() << "no throw";
  } catch (const sqlite::SqlError& e) {
    // Two spaces follow the colon because the SQLite text that belongs between them is empty.
    EXPECT_STREQ(e.what(), "Sql Error:  (db not open) (sqlite::Database::Execute)");
    EXPECT_STREQ(e.Where(), "sqlite::Database::Execute");
    EXPECT_STREQ(e.Detail(), "db not open");
    EXPECT_EQ(e.ErrorText(), nullptr);
    EXPECT_EQ(e.Secondary(), nullptr);
  }
}

TEST(SqlErrorTest, EmptyTextsAreKeptAsNull) {
  try {
    sqlite::CheckError(false, 1, nullptr, "", "");
    FAIL() << "no throw";
  } catch (const sqlite::SqlError& e) {
    // The message keeps its brackets around empty texts, though the getters give null.
    EXPECT_STREQ(e.what(), "Sql Error:  () ()");
    EXPECT_EQ(e.Where(), nullptr);
    EXPECT_EQ(e.Detail(), nullptr);
  }
}

// The connection's message must be copied at once: SQLite overwrites it with
// the next call, and the cache logs the error long after it was raised.
class SqlErrorConnectionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(sqlite3_open_v2(":memory:", &db_, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    ASSERT_NE(sqlite3_exec(db_, "bogus", nullptr, nullptr, nullptr), SQLITE_OK);
    // Copied into a string before another call on db_ can replace the connection's buffer.
    message_ = sqlite3_errmsg(db_);
  }
  void TearDown() override { sqlite3_close_v2(db_); }

  sqlite::SqlError Raise() {
    try {
      sqlite::CheckError(false, 1, db_, "sqlite::Database::Execute", "failed");
    } catch (const sqlite::SqlError& e) {
      return e;
    }
    ADD_FAILURE() << "no throw";
    // Reached only when nothing was thrown. FAIL() returns without a value and so cannot be used
    // in a function that returns one.
    return sqlite::SqlError("", 0, nullptr, nullptr, nullptr);
  }

  sqlite3* db_ = nullptr;
  std::string message_;
};

TEST_F(SqlErrorConnectionTest, MessageAndSecondaryCarrySqliteText) {
  sqlite::SqlError e = Raise();
  EXPECT_EQ(message_, "near \"bogus\": syntax error");
  EXPECT_EQ(std::string(e.what()),
            "Sql Error: " + message_ + " (failed) (sqlite::Database::Execute)");
  ASSERT_NE(e.ErrorText(), nullptr);
  ASSERT_NE(e.Secondary(), nullptr);
  EXPECT_EQ(e.ErrorText(), message_);
  EXPECT_EQ(e.Secondary(), message_);
  // Compares addresses, not characters: the error must hold its own copy.
  EXPECT_NE(e.Secondary(), sqlite3_errmsg(db_));
}

TEST_F(SqlErrorConnectionTest, TextsOutliveTheConnectionsNextCall) {
  sqlite::SqlError e = Raise();
  sqlite3_exec(db_, "SELECT * FROM missing", nullptr, nullptr, nullptr);
  // Closing frees the connection's message buffer. The reopened handle goes into db_, so TearDown
  // closes the new connection and not the old one twice.
  sqlite3_close_v2(db_);
  ASSERT_EQ(sqlite3_open_v2(":memory:", &db_, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
  EXPECT_EQ(e.Secondary(), message_);
  EXPECT_EQ(e.ErrorText(), message_);
}

TEST_F(SqlErrorConnectionTest, CopiesOwnTheirTexts) {
  sqlite::SqlError copy("", 0, nullptr, nullptr, nullptr);
  {
    sqlite::SqlError original = Raise();
    sqlite::SqlError constructed(original);
    // Both sources are destroyed at the end of this block, so a copy that merely shared their
    // pointers would be read after being freed below.
    copy = constructed;
  }
  EXPECT_EQ(copy.Code(), 1);
  EXPECT_STREQ(copy.Where(), "sqlite::Database::Execute");
  EXPECT_STREQ(copy.Detail(), "failed");
  EXPECT_EQ(copy.ErrorText(), message_);
  EXPECT_EQ(copy.Secondary(), message_);
  EXPECT_EQ(std::string(copy.what()),
            "Sql Error: " + message_ + " (failed) (sqlite::Database::Execute)");
}

// Callers catch by value as XException; the sliced copy must keep the text
// their failure lines append.
TEST_F(SqlErrorConnectionTest, SecondarySurvivesCatchByValueAsXException) {
  try {
    sqlite::CheckError(false, 1, db_, "here", "failed");
    FAIL() << "no throw";
  } catch (const XException& e) {
    // Slicing drops the SqlError part with its ErrorText, so the text survives only if XException
    // holds a copy too.
    XException sliced(e);
    ASSERT_NE(sliced.Secondary(), nullptr);
    EXPECT_EQ(sliced.Secondary(), message_);
  }
}

TEST(DupStringTest, NullOrEmptyGivesNullOtherwiseACopy) {
  EXPECT_EQ(sqlite::DupString(nullptr), nullptr);
  EXPECT_EQ(sqlite::DupString(""), nullptr);
  // The byte 0xE9 followed by a space is not valid UTF-8, so the copy has to be made byte for
  // byte, with the quotes left undoubled.
  const char text[] = "caf\xe9 'x'";
  char* copy = sqlite::DupString(text);
  ASSERT_NE(copy, nullptr);
  EXPECT_NE(copy, text);
  EXPECT_STREQ(copy, text);
  sqlite3_free(copy);
}

}  // namespace
