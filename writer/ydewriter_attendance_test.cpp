#include <gtest/gtest.h>
#include <signal.h>

#include <QObject>
#include <QString>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "attendance/attendancecache.h"
#include "attendance/attendanceowner.h"
#include "foundation/xexception.h"
#include "libraries/sqlitewrapper/cpp/database.h"
#include "libraries/sqlitewrapper/cpp/query.h"
#include "platform/pclock.h"
#include "platform/psignal.h"
#include "testsupport/testclock.h"
#include "testsupport/testfiles.h"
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
    std::string file;  // "": none is opened
    std::vector<std::string> lines;
  };
  Touch(global_.Path("file"));
  const Case kCases[] = {
      {"without the closing separator",
       global_.Path("sub"),
       global_.Path("sub/Attendance/Attendance.db"),
       {}},
      // Never the YDE folder's cache instead, nor the folder made anew.
      {"a missing folder opens nothing",
       global_.Path("missing/"),
       "",
       {"8 [SetAttendanceDatabase] Folder does not exist" + global_.Path("missing/")}},
      {"a file opens nothing",
       global_.Path("file/"),
       "",
       {"8 [SetAttendanceDatabase] Folder does not exist" + global_.Path("file/")}},
  };
  fs::create_directory(global_.Path("sub"));
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    TestYDEWriter writer;
    writer.SetFolders(yde_.Folder(), "");
    EXPECT_EQ(writer.SetAttendanceDatabase(c.folder.c_str()), !c.file.empty());
    EXPECT_EQ(c.file, writer.OpenAttendanceFile());
    EXPECT_EQ(c.lines, writer.lines);
    EXPECT_FALSE(fs::exists(yde_.Path("Attendance")));
    EXPECT_FALSE(fs::exists(global_.Path("missing")));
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
      // Never the folder's own cache instead: the run is refused.
      {"a global folder that is missing", true, false, true},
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
    if (c.globalSet && !c.globalExists) {
      EXPECT_THROW(changed.CheckGlobalFolder(), XException);
      EXPECT_FALSE(fs::exists(yde_.Path("Attendance")));
      continue;
    }
    EXPECT_NO_THROW(changed.CheckGlobalFolder());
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

// Output folders a and b whose "Attendance" folders both lead to shared/,
// a global folder g/ with a cache, and c/ with a cache of its own; b runs.
class CacheOwnerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(root_.Ok());
    root = fs::canonical(root_.Root()).string();
    for (const char* folder : {"shared", "a", "b", "c/Attendance", "g/Attendance"}) {
      fs::create_directories(root + "/" + folder);
    }
    fs::create_directory_symlink(root + "/shared", root + "/a/Attendance");
    fs::create_directory_symlink(root + "/shared", root + "/b/Attendance");
    fs::create_directory_symlink(root + "/b", root + "/old-b");
    fs::create_directories(root + "/" + kSchool);
    fs::create_directory_symlink(root + "/shared", root + "/" + kSchool + "/Attendance");
    fs::create_symlink(root + "/loop", root + "/loop");
    for (const char* cache : {"shared", "c/Attendance", "g/Attendance"}) {
      FreshCache(root + "/" + cache + "/Attendance.db");
    }
  }

  // A cache that records no folder.
  static void FreshCache(const std::string& file) {
    fs::remove(file);
    sqlite::Database db;
    db.Open(file.c_str(), sqlite::DatabaseKey());
    db.Execute("CREATE TABLE PERIOD_ATT (stdkey VARCHAR(100))");
  }

  // The cache b opens with or without the global folder.
  std::string Cache(bool global) const {
    return root + (global ? "/g" : "/b") + "/Attendance/Attendance.db";
  }
  static std::string Owner(const std::string& file) {
    sqlite::Database db;
    db.Open(file.c_str(), sqlite::DatabaseKey());
    return ReadAttendanceCacheOwner(db);
  }
  static void Record(const std::string& file, const std::string& folder) {
    sqlite::Database db;
    db.Open(file.c_str(), sqlite::DatabaseKey());
    RecordAttendanceCacheOwner(db, folder);
  }
  // a's run state naming that global folder.
  void NameGlobalFolder(const std::string& global) const {
    WriteFile(root + "/a/SchoolConfig.xml", "<SchoolConfig>\n<GlobalFolder GlobalFolderValue=\"" +
                                                global +
                                                "\"/>\n"
                                                "</SchoolConfig>\n");
  }

  // A folder name no Windows-1252 text holds, and as a line shows it.
  static constexpr const char* kSchool = "\xd0\xa8\xd0\xba\xd0\xbe\xd0\xbb\xd0\xb0";  // Школа
  static constexpr const char* kShownSchool = "?????";

  TestTempFolder root_;
  std::string root;
};

// A run whose cache records another output folder that still opens that
// file (through a link of its own, through the same global folder, or
// where that cannot be told) is refused before and after it opens the
// cache, and the cache stays as it was; a cache of no folder, of this one
// (by any path), of one gone, or of one with a file of its own becomes
// this folder's.
TEST_F(CacheOwnerTest, ACacheBelongsToTheOneFolderThatStillUsesIt) {
  struct Case {
    const char* name;
    std::string recorded;    // "": none
    bool global;             // b's run names g/ as its global folder
    std::string aGlobal;     // what a's run state names
    const char* refusal;     // null: b may use the cache
    std::string after;       // the record once b opened the cache
    std::string shown = "";  // the recorded folder in the lines, "": as recorded
  };
  const std::string a = root + "/a";
  const std::string b = root + "/b";
  const char* inUse = "which still uses it";
  const Case kCases[] = {
      {"none recorded", "", false, "", nullptr, b},
      {"this folder", b, false, "", nullptr, b},
      {"this folder by a link left at its old name", root + "/old-b", false, "", nullptr,
       root + "/old-b"},
      {"a folder whose Attendance leads to the same folder", a, false, "", inUse, a},
      {"a folder of the same global folder", a, true, root + "/g", inUse, a},
      // Its runs are refused until that one is back, and then use it.
      {"a folder of a global folder that is gone", a, false, root + "/gone", nullptr, b},
      {"a folder that uses another global folder", a, true, root + "/gone", nullptr, b},
      {"a folder moved away", root + "/gone", false, "", nullptr, b},
      {"a folder with a cache of its own", root + "/c", false, "", nullptr, b},
      {"a folder that cannot be examined", root + "/loop/a", false, "",
       "whose use of it could not be checked (error ", root + "/loop/a"},
      // Compared as the system names it, whatever its real path holds.
      {"a folder beyond Windows-1252 that still uses it", root + "/" + kSchool, false, "", inUse,
       root + "/" + kSchool, root + "/" + kShownSchool},
      {"a folder beyond Windows-1252 moved away", root + "/" + kSchool + "-gone", false, "",
       nullptr, b, root + "/" + kShownSchool + "-gone"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const std::string cache = Cache(c.global);
    FreshCache(cache);
    if (!c.recorded.empty()) Record(cache, c.recorded);
    NameGlobalFolder(c.aGlobal);
    const std::string before = ReadFile(cache);

    TestYDEWriter writer;
    writer.SetFolders(b + "/", c.global ? root + "/g/" : "");
    std::vector<std::string> errors;
    QObject::connect(&writer, &AppTaskBase::writeError,
                     [&errors](const QString& key, const QString& message) {
                       errors.push_back(key.toStdString() + "\t" + message.toStdString());
                     });
    const std::string shown = c.shown.empty() ? c.recorded : c.shown;
    const std::string prefix = "Attendance Cache In Use\tThe attendance cache " + cache +
                               " belongs to the output folder " + shown + ", ";
    const std::string suffix = "; the output folder " + b +
                               " cannot share it, as each importer would miss what the other "
                               "was sent.";
    auto expectRefused = [&]() {
      ASSERT_EQ(errors.size(), 1u);
      EXPECT_EQ(errors[0].rfind(prefix + c.refusal, 0), 0u) << errors[0];
      EXPECT_EQ(errors[0].substr(errors[0].size() - std::min(errors[0].size(), suffix.size())),
                suffix);
      EXPECT_TRUE(writer.Logged(2, errors[0].substr(errors[0].find('\t') + 1)));
      errors.clear();
    };
    if (c.refusal != nullptr) {
      EXPECT_THROW(writer.CheckCacheOwners(false), XException);
      expectRefused();
    } else {
      EXPECT_NO_THROW(writer.CheckCacheOwners(false));
      EXPECT_TRUE(errors.empty());
    }
    EXPECT_EQ(ReadFile(cache), before) << "the check changes nothing";

    // Opened, as a run that started before the record was made would.
    ASSERT_TRUE(writer.SetAttendanceDatabase(writer.AttendanceFolder().Text()));
    if (c.refusal != nullptr) {
      EXPECT_THROW(writer.ClaimAttendanceCache(), XException);
      expectRefused();
    } else {
      EXPECT_NO_THROW(writer.ClaimAttendanceCache());
    }
    writer.AttendanceDatabase().Close();
    EXPECT_EQ(Owner(cache), c.after);
    const bool tookOver = !c.recorded.empty() && c.after != c.recorded;
    EXPECT_EQ(
        writer.Logged(7, "Attendance: the cache " + cache + " belonged to the output folder " +
                             shown + ", which no longer uses it; it now belongs to " + b + "/"),
        tookOver);
    if (c.refusal != nullptr || c.after == c.recorded) {
      EXPECT_EQ(ReadFile(cache), before) << "nothing written";
    }
  }
}

// After a configuration change the clean-up deletes the folder's own cache
// even while the run's cache lies in a global folder: that file is checked
// too, then and only then.
TEST_F(CacheOwnerTest, AChangedConfigurationChecksTheCacheItDeletes) {
  Record(Cache(false), root + "/a");
  NameGlobalFolder("");
  TestYDEWriter writer;
  writer.SetFolders(root + "/b/", root + "/g/");
  EXPECT_NO_THROW(writer.CheckCacheOwners(false));
  EXPECT_THROW(writer.CheckCacheOwners(true), XException);
  EXPECT_TRUE(writer.Logged(2, "The attendance cache " + Cache(false) +
                                   " belongs to the output folder " + root +
                                   "/a, which still uses it; the output folder " + root +
                                   "/b cannot share it, as each importer would miss what the "
                                   "other was sent."));
}

// A cache no run can open or read as a database holds no record to
// protect; one whose record cannot be read is no answer, and refuses.
TEST_F(CacheOwnerTest, ARecordThatCannotBeReadRefusesTheRun) {
  struct Case {
    const char* name;
    const char* bytes;  // the cache file's; null: a record table of another layout
    const char* line;   // null: not refused
  };
  const Case kCases[] = {
      {"damaged", "no database, just some text in its place", nullptr},
      {"a record of another layout", nullptr, "could not be read: no such column: folder"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const std::string cache = Cache(false);
    fs::remove(cache);
    if (c.bytes != nullptr) {
      WriteFile(cache, c.bytes);
    } else {
      sqlite::Database db;
      db.Open(cache.c_str(), sqlite::DatabaseKey());
      db.Execute("CREATE TABLE CACHE_OWNER (id INTEGER, name TEXT)");
    }
    const std::string before = ReadFile(cache);
    TestYDEWriter writer;
    writer.SetFolders(root + "/b/", "");
    if (c.line == nullptr) {
      EXPECT_NO_THROW(writer.CheckCacheOwners(true));
    } else {
      EXPECT_THROW(writer.CheckCacheOwners(true), XException);
      EXPECT_TRUE(writer.Logged(2, "The attendance cache " + cache + " " + c.line)) << c.line;
    }
    EXPECT_EQ(ReadFile(cache), before);
  }
}

// A cache another program holds locked gives no answer once a stop is
// requested: the wait ends at once and the read raises the stop, where a
// failed read would allow a refresh that drops the tables, or say a table
// whose rows are waiting is not there.
TEST_F(YDEWriterAttendanceTest, AReadAStopCutsShortIsNoAnswer) {
  TestYDEWriter writer;
  writer.SetFolders(yde_.Folder(), "");
  ASSERT_TRUE(writer.SetAttendanceDatabase(yde_.Folder().c_str()));
  sqlite::Database& db = writer.AttendanceDatabase();
  AttendanceCache(db).CreatePeriodTable();
  db.Execute("CREATE TABLE UPDATECONFIG (ELEMENT VARCHAR(100), UPDATED VARCHAR(100))");
  struct Case {
    const char* name;
    std::function<void()> read;
  };
  const Case kCases[] = {
      {"the refresh check", [&] { writer.CheckSQLiteUpdateDate("PERIOD_ATT"); }},
      {"the table check", [&] { writer.SQLiteTableExists(db, "PERIOD_ATT"); }},
  };
  sqlite::Database other;
  other.Open(YdeCache().c_str(), sqlite::DatabaseKey());
  other.Execute("BEGIN EXCLUSIVE");
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    SetStopSignal(SIGTERM);
    std::string raised;
    try {
      c.read();
    } catch (const XException& e) {
      raised = e.what();
    }
    SetStopSignal(0);
    EXPECT_EQ(raised, "Stopped by signal 15.");
  }
  other.Execute("ROLLBACK");
  EXPECT_TRUE(AttendanceCache(db).TableExists("PERIOD_ATT"));
}

}  // namespace
