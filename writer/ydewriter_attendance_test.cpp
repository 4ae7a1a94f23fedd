#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "attendance/attendancecache.h"
#include "libraries/sqlitewrapper/cpp/database.h"
#include "libraries/sqlitewrapper/cpp/query.h"
#include "platform/pclock.h"
#include "testsupport/testclock.h"
#include "testsupport/testtempfolder.h"
#include "testsupport/testydewriter.h"

namespace fs = std::filesystem;

namespace {

class YDEWriterAttendanceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(yde_.Ok());
    ASSERT_TRUE(global_.Ok());
  }
  void TearDown() override { PClockPin(nullptr); }

  static void Touch(const std::string& path) { std::ofstream(path) << "x"; }

  std::string YdeCache() const { return yde_.Path("Attendance/Attendance.db"); }
  std::string GlobalCache() const { return global_.Path("Attendance/Attendance.db"); }

  TestTempFolder yde_;
  TestTempFolder global_;
};

TEST_F(YDEWriterAttendanceTest, OpensTheFolderCacheOnceAndKeepsIt) {
  TestYDEWriter writer;
  writer.SetFolders(yde_.Folder(), "");
  EXPECT_TRUE(writer.SetAttendanceDatabase(yde_.Folder().c_str()));
  EXPECT_EQ(YdeCache(), writer.OpenAttendanceFile());
  EXPECT_TRUE(writer.lines.empty());

  // Whatever file is open stays the cache.
  EXPECT_TRUE(writer.SetAttendanceDatabase(global_.Folder().c_str()));
  EXPECT_EQ(YdeCache(), writer.OpenAttendanceFile());
  EXPECT_FALSE(fs::exists(GlobalCache()));
}

TEST_F(YDEWriterAttendanceTest, FolderTextsItAccepts) {
  struct Case {
    const char* name;
    std::string folder;
    std::string file;
    std::vector<std::string> lines;
  };
  const Case kCases[] = {
      {"without the closing separator",
       global_.Path("sub"),
       global_.Path("sub/Attendance/Attendance.db"),
       {}},
      {"a missing folder falls back to the YDE folder",
       global_.Path("missing/"),
       YdeCache(),
       {"8 [SetAttendanceDatabase] Folder does not exist" + global_.Path("missing/") +
        " trying: " + yde_.Folder()}},
  };
  fs::create_directory(global_.Path("sub"));
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    TestYDEWriter writer;
    writer.SetFolders(yde_.Folder(), "");
    EXPECT_TRUE(writer.SetAttendanceDatabase(c.folder.c_str()));
    EXPECT_EQ(c.file, writer.OpenAttendanceFile());
    EXPECT_EQ(c.lines, writer.lines);
  }
}

TEST_F(YDEWriterAttendanceTest, AFolderThatCannotHoldTheCacheIsLogged) {
  Touch(yde_.Path("Attendance"));  // a file where the folder belongs
  TestYDEWriter writer;
  writer.SetFolders(yde_.Folder(), "");
  EXPECT_FALSE(writer.SetAttendanceDatabase(yde_.Folder().c_str()));
  EXPECT_EQ("", writer.OpenAttendanceFile());
  ASSERT_EQ(2u, writer.lines.size());
  EXPECT_EQ("8 [SetAttendanceDatabase] Set Database: ", writer.lines[0]);
  EXPECT_EQ("8 [SetAttendanceDatabase] Tried to set: " + yde_.Folder() + " tried: " + YdeCache(),
            writer.lines[1]);
}

TEST_F(YDEWriterAttendanceTest, DeletingClosesAndRemovesTheYdeCacheOnly) {
  TestYDEWriter writer;
  writer.SetFolders(yde_.Folder(), global_.Folder());
  fs::create_directories(global_.Path("Attendance"));
  Touch(GlobalCache());
  ASSERT_TRUE(writer.SetAttendanceDatabase(yde_.Folder().c_str()));
  Touch(YdeCache() + "-journal");
  Touch(YdeCache() + "-wal");

  EXPECT_TRUE(writer.DeleteAttendanceDatabase());
  EXPECT_FALSE(writer.AttendanceDatabase().IsOpen());
  for (const char* suffix : {"", "-journal", "-wal", "-shm"}) {
    EXPECT_FALSE(fs::exists(YdeCache() + suffix)) << suffix;
  }
  EXPECT_TRUE(fs::exists(GlobalCache())) << "the shared cache is never deleted";
  EXPECT_FALSE(writer.DeleteAttendanceDatabase()) << "nothing left to delete";
  EXPECT_TRUE(writer.lines.empty());
}

TEST_F(YDEWriterAttendanceTest, ARefusedDeleteIsLoggedAndKeepsTheJournal) {
  fs::create_directories(yde_.Path("Attendance/Attendance.db/inner"));
  Touch(YdeCache() + "-journal");
  TestYDEWriter writer;
  writer.SetFolders(yde_.Folder(), "");
  EXPECT_FALSE(writer.DeleteAttendanceDatabase());
  EXPECT_EQ(std::vector<std::string>{"8 [] Attendance: Database could not be deleted"},
            writer.lines);
  EXPECT_TRUE(fs::exists(YdeCache() + "-journal"));
}

TEST_F(YDEWriterAttendanceTest, DropsByTheTwelveHourRule) {
  PinClock(2013, 10, 2, 19, 59);

  struct Case {
    const char* name;
    const char* table;
    const char* updated;  // UPDATECONFIG row for the table; null: no such table
    bool dropped;
    std::vector<std::string> lines;
  };
  const Case kCases[] = {
      {"no UPDATECONFIG",
       "PERIOD_ATT",
       nullptr,
       true,
       {"9 [] UpdateConfig Query: SELECT UPDATED FROM UPDATECONFIG WHERE ELEMENT='PERIOD_ATT'",
        "8 [] Check SQLite Update Date: no such table: UPDATECONFIG"}},
      {"refreshed long ago",
       "PERIOD_ATT",
       "2013-10-01 08:00:00.000",
       true,
       {"9 [] UpdateConfig Query: SELECT UPDATED FROM UPDATECONFIG WHERE ELEMENT='PERIOD_ATT'"}},
      {"refreshed within twelve hours",
       "PERIOD_ATT",
       "2013-10-02 08:00:00.000",
       false,
       {"9 [] UpdateConfig Query: SELECT UPDATED FROM UPDATECONFIG WHERE ELEMENT='PERIOD_ATT'"}},
      {"a missing table",
       "DAILY_ATT",
       nullptr,
       false,
       {"9 [] UpdateConfig Query: SELECT UPDATED FROM UPDATECONFIG WHERE ELEMENT='DAILY_ATT'",
        "8 [] Check SQLite Update Date: no such table: UPDATECONFIG",
        "3 [] Failed to Drop table: DAILY_ATT: no such table: DAILY_ATT"}},
      {"another table", "UPDATECONFIG", "2013-10-01 08:00:00.000", false, {}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    std::error_code ignored;
    fs::remove_all(yde_.Path("Attendance"), ignored);
    TestYDEWriter writer;
    writer.SetFolders(yde_.Folder(), "");
    ASSERT_TRUE(writer.SetAttendanceDatabase(yde_.Folder().c_str()));
    sqlite::Database& db = writer.AttendanceDatabase();
    AttendanceCache(db).CreatePeriodTable();
    if (c.updated != nullptr) {
      db.Execute("CREATE TABLE UPDATECONFIG (ELEMENT VARCHAR(100), UPDATED VARCHAR(100))");
      sqlite::Query insert(db);
      insert.Prepare("INSERT INTO UPDATECONFIG VALUES (?, ?)");
      insert.Bind(1, c.table);
      insert.Bind(2, c.updated);
      insert.Step();
    }
    AttendanceCache cache(db);
    bool existed = cache.TableExists(c.table);
    writer.lines.clear();
    // A drop gives the change count SQLite has left from earlier statements.
    int32_t result = writer.DropAttendanceTable(c.table);
    if (!c.dropped) {
      EXPECT_EQ(0, result);
    }
    EXPECT_EQ(c.dropped, existed && !cache.TableExists(c.table));
    EXPECT_EQ(c.lines, writer.lines);
  }
}

TEST_F(YDEWriterAttendanceTest, CheckOnAClosedDatabaseAllowsTheDrop) {
  TestYDEWriter writer;
  writer.SetFolders(yde_.Folder(), "");
  EXPECT_TRUE(writer.CheckSQLiteUpdateDate("PERIOD_ATT"));
  EXPECT_TRUE(writer.LoggedLine("8 [] Check SQLite Update Date: "));
  writer.lines.clear();
  EXPECT_EQ(0, writer.DropAttendanceTable("PERIOD_ATT"));
  EXPECT_TRUE(writer.LoggedLine("3 [] Failed to Drop table: PERIOD_ATT: "));
}

TEST_F(YDEWriterAttendanceTest, OneOutputFolderAlwaysFindsTheSameCache) {
  struct Case {
    const char* name;
    bool globalSet;
    bool globalExists;
    bool global;  // the cache lies in the global folder
  };
  const Case kCases[] = {
      {"no global folder", false, false, false},
      {"a global folder that exists", true, true, true},
      {"a global folder that is missing", true, false, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    std::error_code ignored;
    fs::remove_all(yde_.Path("Attendance"), ignored);
    fs::remove_all(global_.Path("shared"), ignored);
    if (c.globalExists) fs::create_directory(global_.Path("shared"));
    std::string globalFolder = c.globalSet ? global_.Path("shared/") : "";
    std::string expected = c.global ? global_.Path("shared/Attendance/Attendance.db") : YdeCache();

    // A run after a configuration change: the clean-up deletes the YDE
    // folder's cache and opens the shared one when there is one.
    TestYDEWriter changed;
    changed.SetFolders(yde_.Folder(), globalFolder);
    EXPECT_EQ(c.global ? globalFolder : yde_.Folder(), changed.AttendanceFolder().Text());
    changed.DeleteAttendanceDatabase();
    if (c.globalExists) {
      ASSERT_TRUE(changed.SetAttendanceDatabase(globalFolder.c_str()));
      changed.DropAttendanceTable("PERIOD_ATT");
      changed.DropAttendanceTable("DAILY_ATT");
    }
    ASSERT_TRUE(changed.SetAttendanceDatabase(changed.AttendanceFolder()));
    EXPECT_EQ(expected, changed.OpenAttendanceFile());

    // Every later run of the same folder.
    for (int run = 0; run < 2; ++run) {
      TestYDEWriter later;
      later.SetFolders(yde_.Folder(), globalFolder);
      ASSERT_TRUE(later.SetAttendanceDatabase(later.AttendanceFolder()));
      EXPECT_EQ(expected, later.OpenAttendanceFile());
    }
  }
}

}  // namespace
