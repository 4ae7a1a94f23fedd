#include "attendance/attendanceowner.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/xexception.h"
#include "libraries/sqlitewrapper/cpp/database.h"
#include "libraries/sqlitewrapper/cpp/query.h"
#include "libraries/sqlitewrapper/cpp/transaction.h"
#include "testsupport/testtempfolder.h"

namespace {

class AttendanceOwnerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folder_.Ok());
    db_.Open(folder_.Path("Attendance.db").c_str(), sqlite::DatabaseKey());
    db_.Execute("CREATE TABLE PERIOD_ATT (stdkey VARCHAR(100))");
  }

  std::vector<std::string> Tables() {
    std::vector<std::string> names;
    sqlite::Query query(db_);
    query.Prepare("SELECT name FROM sqlite_master WHERE type='table' ORDER BY name");
    while (query.Step()) names.push_back(query.StringColumn(0));
    return names;
  }
  int OwnerRows() {
    sqlite::Query query(db_);
    query.Prepare("SELECT COUNT(*) FROM CACHE_OWNER");
    query.Step();
    return std::stoi(query.StringColumn(0));
  }

  TestTempFolder folder_;
  sqlite::Database db_;
};

// A cache never recorded has no owner, and asking makes no table.
TEST_F(AttendanceOwnerTest, ACacheNeverRecordedHasNoOwnerAndKeepsItsTables) {
  EXPECT_EQ(ReadAttendanceCacheOwner(db_), "");
  EXPECT_EQ(Tables(), std::vector<std::string>{"PERIOD_ATT"});
}

// One row, whatever was recorded before: the latest folder, byte for byte
// (a real path is UTF-8 and may hold a quote).
TEST_F(AttendanceOwnerTest, TheLatestRecordIsTheOneOwner) {
  const char* const kFolders[] = {"/srv/out", "/srv/O'Neil \xCE\xA9", "/srv/out"};
  for (const char* folder : kFolders) {
    SCOPED_TRACE(folder);
    RecordAttendanceCacheOwner(db_, folder);
    EXPECT_EQ(ReadAttendanceCacheOwner(db_), folder);
    EXPECT_EQ(OwnerRows(), 1);
  }
  EXPECT_EQ(Tables(), (std::vector<std::string>{"CACHE_OWNER", "PERIOD_ATT"}));
}

// The record stands or falls with the transaction it was made in, table
// and all.
TEST_F(AttendanceOwnerTest, ARecordRolledBackLeavesNoneAndOneCommittedStays) {
  {
    sqlite::Transaction claim(db_);
    RecordAttendanceCacheOwner(db_, "/srv/a");
  }
  EXPECT_EQ(ReadAttendanceCacheOwner(db_), "");
  EXPECT_EQ(Tables(), std::vector<std::string>{"PERIOD_ATT"});
  {
    sqlite::Transaction claim(db_);
    RecordAttendanceCacheOwner(db_, "/srv/b");
    claim.Commit();
  }
  db_.Close();
  db_.Open(folder_.Path("Attendance.db").c_str(), sqlite::DatabaseKey());
  EXPECT_EQ(ReadAttendanceCacheOwner(db_), "/srv/b");
}

// A table of that name with another layout is no record to trust: both
// operations raise rather than read or write something else.
TEST_F(AttendanceOwnerTest, ATableOfAnotherLayoutRaises) {
  db_.Execute("CREATE TABLE CACHE_OWNER (name TEXT)");
  EXPECT_THROW(ReadAttendanceCacheOwner(db_), XException);
  EXPECT_THROW(RecordAttendanceCacheOwner(db_, "/srv/a"), XException);
}

}  // namespace
