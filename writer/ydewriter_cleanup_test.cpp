// Detecting a changed configuration and the clean-up it triggers.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "attendance/attendancecache.h"
#include "attendance/attendanceowner.h"
#include "foundation/xdate.h"
#include "foundation/xexception.h"
#include "libraries/sqlitewrapper/cpp/database.h"
#include "libraries/sqlitewrapper/cpp/query.h"
#include "testsupport/testclock.h"
#include "testsupport/testfiles.h"
#include "testsupport/testtempfolder.h"
#include "testsupport/testydewriter.h"
#include "writer/schoolconfig.h"
#include "writer/texthelpers.h"

namespace fs = std::filesystem;

namespace {

// Every entry under the folder with what it holds.
std::map<std::string, std::string> Tree(const std::string& root) {
  std::map<std::string, std::string> tree;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root)) {
    const std::string name = fs::relative(entry.path(), root).string();
    tree[name] = entry.is_symlink()     ? "-> " + fs::read_symlink(entry.path()).string()
                 : entry.is_directory() ? "<folder>"
                                        : ReadFile(entry.path().string());
  }
  return tree;
}

// The cache file's tables, in name order.
std::vector<std::string> Tables(const std::string& file) {
  sqlite::Database db;
  db.Open(file.c_str(), sqlite::DatabaseKey());
  sqlite::Query tables(db);
  tables.Prepare("SELECT name FROM sqlite_master WHERE type='table' ORDER BY name");
  std::vector<std::string> names;
  while (tables.Step()) names.push_back(tables.StringColumn(0));
  return names;
}

std::string LastName(const std::string& file) {
  sqlite::Database db;
  db.Open(file.c_str(), sqlite::DatabaseKey());
  return AttendanceCache(db).LastUpdateName().Text();
}

// A cache of a run that gave the name and holds a record of a file still
// waiting under part (neither when "").
void MakeCache(const std::string& file, const char* name, const char* part = "") {
  fs::create_directories(fs::path(file).parent_path());
  sqlite::Database db;
  db.Open(file.c_str(), sqlite::DatabaseKey());
  AttendanceCache cache(db);
  cache.CreatePeriodTable();
  if (*name) cache.KeepLastUpdateName(name);
  if (*part) cache.RecordPendingUpdate("/elsewhere/", part);
  cache.RecordHeldStudent("1001");
  RecordAttendanceCacheOwner(db, "/elsewhere");
  db.Execute("CREATE VIEW \"odd \"\" view\" AS SELECT 1");
}

class ConfigCheckTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(tmp_.Ok());
    XDate::LoadLocaleNames();
    folder_.Set(tmp_.Folder().c_str());
  }

  // Saves the configuration as a previous run would have.
  void SaveBaseline(const std::function<void(TestYDEWriter&)>& change = nullptr) {
    TestYDEWriter previous;
    previous.ConfigureRun(folder_);
    if (change) change(previous);
    previous.SaveBridgeConfig();
  }

  std::vector<std::string> Changes(const TestYDEWriter& writer) const {
    std::vector<std::string> lines;
    for (const std::string& line : writer.Messages(7)) {
      if (line.find("Changed. Old=") != std::string::npos) lines.push_back(line);
    }
    return lines;
  }

  TestTempFolder tmp_;
  XPath folder_;
};

TEST_F(ConfigCheckTest, MissingRunStateCountsAsChangedAndIsNotCreated) {
  TestYDEWriter writer;
  writer.ConfigureRun(folder_);
  EXPECT_TRUE(writer.CheckBridgeConfigChanged());
  EXPECT_TRUE(Changes(writer).empty());
  EXPECT_FALSE(fs::exists(tmp_.Path("SchoolConfig.xml")));
}

TEST_F(ConfigCheckTest, IncompleteRunStateCountsAsChangedWithoutComparing) {
  WriteFile(tmp_.Path("SchoolConfig.xml"),
            "<SchoolConfig>\r\n<LastBridgeVersion LastBridgeVersionValue=\"1.0\"/>\r\n"
            "</SchoolConfig>\r\n");
  TestYDEWriter writer;
  writer.ConfigureRun(folder_);
  EXPECT_TRUE(writer.CheckBridgeConfigChanged());
  EXPECT_TRUE(Changes(writer).empty());
  EXPECT_EQ(writer.configEntries_.Count(), 1);
}

TEST_F(ConfigCheckTest, UnchangedConfigurationFindsWhatItSaved) {
  SaveBaseline();
  TestYDEWriter writer;
  writer.ConfigureRun(folder_);
  EXPECT_FALSE(writer.CheckBridgeConfigChanged());
  EXPECT_TRUE(Changes(writer).empty());
  EXPECT_EQ(writer.configEntries_.Count(), SchoolConfig::kEntryCount);
}

TEST_F(ConfigCheckTest, EachComparedValueIsDetectedAndLogged) {
  struct Case {
    const char* name;
    std::function<void(TestYDEWriter&)> change;  // the current run's difference
    const char* line;                            // empty: counts as unchanged
  };
  const Case kCases[] = {
      {"version", [](TestYDEWriter& w) { w.settings["appVersion_"] = "3.2.0.0"; },
       "Version Changed. Old=3.1.0.0 new=3.2.0.0"},
      {"dsn", [](TestYDEWriter& w) { w.dsn = "Other"; }, "DSN Changed. Old=Brennix new=Other"},
      {"district", [](TestYDEWriter& w) { w.district_ = "D1"; }, "District Changed. Old= new=D1"},
      {"master file", [](TestYDEWriter& w) { w.masterFilePath_.Set("/m/file.txt"); },
       "MasterFile Changed. Old= new=/m/file.txt"},
      {"master folder", [](TestYDEWriter& w) { w.masterFolderPath_.Set("/m/"); },
       "MasterFolder Changed. Old= new=/m/"},
      {"school", [](TestYDEWriter& w) { w.schoolNumber_ = "'043'"; },
       "School Changed. Old='042' new='043'"},
      {"year", [](TestYDEWriter& w) { w.schoolYear_ = "'2014-2015'"; },
       "Year Changed. Old='2013-2014' new='2014-2015'"},
      {"security file", [](TestYDEWriter& w) { w.securityFilePath_.Set("/s.key"); },
       "Security File Changed. Old= new=/s.key"},
      {"alias", [](TestYDEWriter& w) { w.SetAlias("other"); },
       "Qel Changed. Old=brennix new=other"},
      // Only A to Z compare without regard to case.
      {"dsn in other case", [](TestYDEWriter& w) { w.dsn = "BRENNIX"; }, ""},
      {"accented letter in other case", [](TestYDEWriter& w) { w.dsn = "Brennix\xC9"; },
       "DSN Changed. Old=Brennix\xE9 new=Brennix\xC9"},
      // Not compared.
      {"global folder", [](TestYDEWriter& w) { w.globalFolder_.Set("/g/"); }, ""},
      {"update date", [](TestYDEWriter& w) { w.updateDate_ = XDate(XDate::FromYMD(1, 2013, 9)); },
       ""},
  };
  for (const Case& c : kCases) {
    const bool accented = std::string(c.name) == "accented letter in other case";
    SaveBaseline([accented](TestYDEWriter& w) {
      if (accented) w.dsn = "Brennix\xE9";
    });
    TestYDEWriter writer;
    writer.ConfigureRun(folder_);
    c.change(writer);
    bool changed = writer.CheckBridgeConfigChanged();
    std::vector<std::string> lines = Changes(writer);
    if (*c.line) {
      EXPECT_TRUE(changed) << c.name;
      // The message is Windows-1252 text; the log carries it as Qt text.
      std::string line = QStringFromXString(c.line).toStdString();
      EXPECT_EQ(lines, std::vector<std::string>{line}) << c.name;
    } else {
      EXPECT_FALSE(changed) << c.name;
      EXPECT_TRUE(lines.empty()) << c.name;
    }
  }
}

class CleanupTest : public ConfigCheckTest {
 protected:
  void SetUp() override {
    ConfigCheckTest::SetUp();
    ASSERT_TRUE(outside_.Ok());
  }

  // A folder as a previous run of another configuration leaves it.
  void Populate() {
    SaveBaseline([](TestYDEWriter& w) { w.schoolNumber_ = "'001'"; });
    WriteFile(tmp_.Path("Update 20131001120000.YDU"));
    WriteFile(tmp_.Path("update 20131002120000.ydu"));
    // An update file of the old configuration still waiting for its place.
    WriteFile(tmp_.Path(".~Update 20131003120000.YDU.part"));
    WriteFile(tmp_.Path("TestBridge.YDE"));
    WriteFile(tmp_.Path("Courses.yef"));
    fs::create_directories(tmp_.Path("PAT/sub"));
    WriteFile(tmp_.Path("PAT/sub/a.txt"));
    fs::create_directories(tmp_.Path("DAT"));
    WriteFile(tmp_.Path("DAT/b.txt"));
    fs::create_directories(tmp_.Path("AATP2013/x"));
    WriteFile(tmp_.Path("AATP2013/x/c.txt"));
    fs::create_directories(tmp_.Path("aatd-lower"));
    WriteFile(tmp_.Path("AATDfile.txt"));
    fs::create_directories(tmp_.Path("XAATP"));
    fs::create_directories(tmp_.Path("Attendance"));
    WriteFile(tmp_.Path("Attendance/Attendance.db"), "");
    // Links into a folder outside: the links go, what they point at stays.
    WriteFile(outside_.Path("keep.txt"));
    fs::create_directory_symlink(outside_.Path(""), tmp_.Path("AATPlink"));
    fs::create_directory_symlink(outside_.Path(""), tmp_.Path("DAT/link"));
  }

  std::vector<std::string> Remaining() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(tmp_.Path(""))) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  TestTempFolder outside_;
};

TEST_F(CleanupTest, ChangedConfigurationCleansTheFolder) {
  Populate();
  TestYDEWriter writer;
  writer.ConfigureRun(folder_);
  writer.updateDate_ = XDate(XDate::FromYMD(1, 2013, 10));
  writer.Start();

  EXPECT_TRUE(writer.Logged("School Changed. Old='001' new='042'"));
  EXPECT_TRUE(writer.Logged("Bridge Configuration Changed."));
  EXPECT_TRUE(writer.updateDate_.IsNull());
  const std::vector<std::string> kept = {"Attendance", "Courses.yef", "SchoolConfig.xml",
                                         "TestBridge.YDE", "XAATP"};
  EXPECT_EQ(Remaining(), kept);
  // Reset, never deleted: only the global folder is left, which the next
  // run reads as a changed configuration.
  EXPECT_EQ(ReadFile(tmp_.Path("SchoolConfig.xml")),
            "<SchoolConfig>\r\n<GlobalFolder GlobalFolderValue=\"\"/>\r\n</SchoolConfig>\r\n");
  EXPECT_FALSE(fs::exists(tmp_.Path("Attendance/Attendance.db")));
  EXPECT_TRUE(fs::exists(outside_.Path("keep.txt")));
  // An empty global folder opens no database.
  EXPECT_FALSE(writer.AttendanceDatabase().IsOpen());
}

TEST_F(CleanupTest, UnchangedConfigurationKeepsTheFolder) {
  Populate();
  SaveBaseline();
  TestYDEWriter writer;
  writer.ConfigureRun(folder_);
  writer.updateDate_ = XDate(XDate::FromYMD(1, 2013, 10));
  writer.Start();
  EXPECT_TRUE(writer.Logged("Bridge Configuration Did Not Change."));
  EXPECT_EQ(writer.updateDate_.Number(), XDate::FromYMD(1, 2013, 10));
  EXPECT_TRUE(fs::exists(tmp_.Path("Update 20131001120000.YDU")));
  EXPECT_TRUE(fs::exists(tmp_.Path(".~Update 20131003120000.YDU.part")));
  EXPECT_TRUE(fs::exists(tmp_.Path("AATP2013/x/c.txt")));
}

// Named in the run state, a global folder that is not there (or no
// folder) refuses every run, changed configuration or not, before anything
// is compared or deleted: the folder's own cache holds other marks.
TEST_F(CleanupTest, AGlobalFolderThatIsNotThereRefusesTheRunAndChangesNothing) {
  WriteFile(outside_.Path("file"));
  fs::create_directory_symlink(outside_.Path("gone"), outside_.Path("dangling"));
  struct Case {
    const char* name;
    std::string global;
    bool changed;  // the configuration changed since the saved run
  };
  const Case kCases[] = {
      {"missing", outside_.Path("gone/"), false},
      {"missing, configuration changed", outside_.Path("gone/"), true},
      {"a file", outside_.Path("file/"), true},
      {"a link to nothing", outside_.Path("dangling/"), false},
  };
  Populate();
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    SaveBaseline([&c](TestYDEWriter& w) {
      if (c.changed) w.schoolNumber_ = "'001'";
      w.globalFolder_.Set(c.global.c_str());
    });
    const std::map<std::string, std::string> before = Tree(tmp_.Path(""));

    TestYDEWriter writer;
    writer.ConfigureRun(folder_);
    std::vector<std::string> errors;
    QObject::connect(&writer, &AppTaskBase::writeError,
                     [&errors](const QString& key, const QString& message) {
                       errors.push_back(key.toStdString() + "\t" + message.toStdString());
                     });
    EXPECT_THROW(writer.Start(), XException);
    const std::string message = "The global folder " + c.global +
                                " that SchoolConfig.xml names for the attendance cache cannot be "
                                "reached; nothing was changed, as no other cache holds what the "
                                "importer was sent.";
    EXPECT_EQ(errors, std::vector<std::string>{"Global Folder Not Found\t" + message});
    EXPECT_EQ(writer.Messages(2), std::vector<std::string>{message});
    EXPECT_FALSE(writer.Logged(7, "Bridge Configuration Changed."));
    EXPECT_EQ(Tree(tmp_.Path("")), before);
    EXPECT_FALSE(writer.AttendanceDatabase().IsOpen());
    EXPECT_FALSE(fs::exists(outside_.Path("gone")));
  }
}

// A global folder gone after the start check passed fails the clean-up as
// the check does: the folder's own cache, which the global one was to take
// the last name from, stays, and the global folder is not made anew.
TEST_F(CleanupTest, AGlobalFolderGoneBeforeTheCleanUpOpensItFailsIt) {
  TestTempFolder global;
  ASSERT_TRUE(global.Ok());
  const std::string own = tmp_.Path("Attendance/Attendance.db");
  MakeCache(own, "Update 20140101080000.YDU");
  const std::string folder = global.Path("shared/");
  fs::create_directories(folder);
  SaveBaseline([&folder](TestYDEWriter& w) {
    w.schoolNumber_ = "'001'";
    w.globalFolder_.Set(folder.c_str());
  });
  TestYDEWriter writer;
  writer.ConfigureRun(folder_);
  std::vector<std::string> errors;
  QObject::connect(
      &writer, &AppTaskBase::writeError,
      [&errors](const QString& key, const QString&) { errors.push_back(key.toStdString()); });
  writer.globalFolder_.Set(folder.c_str());
  ASSERT_NO_THROW(writer.CheckGlobalFolder());
  fs::remove_all(global.Path("shared"));
  EXPECT_THROW(writer.DeleteUpdateFiles(folder_), XException);
  EXPECT_EQ(errors, std::vector<std::string>{"Global Folder Not Found"});
  EXPECT_FALSE(fs::exists(global.Path("shared")));
  EXPECT_FALSE(writer.AttendanceDatabase().IsOpen());
  EXPECT_EQ(LastName(own), "Update 20140101080000.YDU");
  EXPECT_EQ(SchoolConfig::ReadGlobalFolder(folder_).Text(), folder);
}

// A run whose cache lies in the global folder while the folder's own cache
// still stands (the value was set since, or the global folder was away
// once) cleans up as a changed configuration does; a link of the folder's
// "Attendance" to the global one is the same cache.
TEST_F(CleanupTest, AGlobalCacheBesideTheFoldersOwnCleansUp) {
  struct Case {
    const char* name;
    bool linked;  // the folder's Attendance leads to the global one
    bool moved;
  };
  const Case kCases[] = {
      {"an own cache beside the global one", false, true},
      {"the folder's Attendance is the global one's", true, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    TestTempFolder global;
    ASSERT_TRUE(global.Ok());
    std::error_code ignored;
    fs::remove_all(tmp_.Path("Attendance"), ignored);
    if (c.linked) fs::create_directory_symlink(global.Path("Attendance"), tmp_.Path("Attendance"));
    MakeCache(global.Path("Attendance/Attendance.db"), "Update 20130901080000.YDU");
    if (!c.linked) MakeCache(tmp_.Path("Attendance/Attendance.db"), "Update 20131001080000.YDU");
    fs::remove(global.Path("Attendance/Attendance.db"));
    WriteFile(tmp_.Path("Update 20131001080000.YDU"));
    SaveBaseline([&global](TestYDEWriter& w) { w.globalFolder_.Set(global.Folder().c_str()); });

    TestYDEWriter writer;
    writer.ConfigureRun(folder_);
    writer.Start();
    const std::string own = tmp_.Path("Attendance/Attendance.db");
    const std::string shared = global.Path("Attendance/Attendance.db");
    EXPECT_EQ(writer.Logged(7, "Attendance Cache Changed. Old=" + own + " new=" + shared), c.moved);
    EXPECT_EQ(writer.Logged(7, "Bridge Configuration Changed."), c.moved);
    EXPECT_EQ(fs::exists(tmp_.Path("Update 20131001080000.YDU")), !c.moved);
    if (c.moved) {
      EXPECT_FALSE(fs::exists(own));
      EXPECT_TRUE(writer.AttendanceDatabase().IsOpen());
      // The global cache starts again from the first day, with the name
      // the folder's own gave.
      EXPECT_EQ(LastName(shared), "Update 20131001080000.YDU");
      EXPECT_TRUE(writer.Update().IsNull());
    }
    writer.AttendanceDatabase().Close();
    fs::remove_all(tmp_.Path("Attendance"), ignored);
  }
}

// The clean-up of a changed configuration keeps the last update file name
// the cache gave (or a recorded file's, when later), so an importer that
// remembers the names it took never meets one again; with nothing to keep
// the folder's own cache goes whole, as before. Either cache, the folder's
// own or the global one, keeps that name and the folder it belongs to, and
// nothing else: the marks, held students and records of waiting files are
// the old configuration's, and the waiting files are gone.
TEST_F(CleanupTest, TheCleanUpKeepsTheLastUpdateFileNameGiven) {
  const std::string part = ".~Update 20131003120000.YDU.part";
  const std::string laterPart = ".~Update 20160101080000.YDU.part";
  struct Case {
    const char* name;
    const char* given;  // LAST_UPDATE of the folder's own cache
    std::string part;   // a recorded file still waiting
    bool global;        // the run's cache lies in a global folder
    const char* globalGiven;
    std::string globalPart;  // a file the global cache records as waiting
    const char* kept;        // "": the own cache is deleted
  };
  const Case kCases[] = {
      {"the cache's last name", "Update 20140101080000.YDU", "", false, "", "",
       "Update 20140101080000.YDU"},
      {"a recorded file's later name", "Update 20131001080000.YDU", part, false, "", "",
       "Update 20131003120000.YDU"},
      {"no name", "", "", false, "", "", ""},
      {"into the global cache", "Update 20140101080000.YDU", "", true, "Update 20131201080000.YDU",
       "", "Update 20140101080000.YDU"},
      {"the global cache's later name stays", "Update 20140101080000.YDU", "", true,
       "Update 20150101080000.YDU", "", "Update 20150101080000.YDU"},
      {"a file the global cache records, named later", "Update 20140101080000.YDU", "", true,
       "Update 20150101080000.YDU", laterPart, "Update 20160101080000.YDU"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    TestTempFolder global;
    ASSERT_TRUE(global.Ok());
    std::error_code ignored;
    fs::remove_all(tmp_.Path("Attendance"), ignored);
    const std::string own = tmp_.Path("Attendance/Attendance.db");
    const std::string shared = global.Path("Attendance/Attendance.db");
    MakeCache(own, c.given, c.part.c_str());
    if (c.global) MakeCache(shared, c.globalGiven, c.globalPart.c_str());
    WriteFile(tmp_.Path(part));
    WriteFile(tmp_.Path(laterPart));
    SaveBaseline([&](TestYDEWriter& w) {
      w.schoolNumber_ = "'001'";
      if (c.global) w.globalFolder_.Set(global.Folder().c_str());
    });

    TestYDEWriter writer;
    writer.ConfigureRun(folder_);
    writer.Start();
    EXPECT_TRUE(writer.Logged(7, "Bridge Configuration Changed."));
    EXPECT_FALSE(fs::exists(tmp_.Path(part)));
    EXPECT_FALSE(fs::exists(tmp_.Path(laterPart)));
    // The global cache stays open as the run's cache.
    EXPECT_EQ(writer.AttendanceDatabase().IsOpen(), c.global);
    writer.AttendanceDatabase().Close();
    if (c.global) {
      EXPECT_FALSE(fs::exists(own));
    }
    if (!*c.kept) {
      EXPECT_FALSE(fs::exists(own));
      continue;
    }
    const std::string cache = c.global ? shared : own;
    EXPECT_EQ(Tables(cache), (std::vector<std::string>{"CACHE_OWNER", "LAST_UPDATE"}));
    EXPECT_EQ(LastName(cache), c.kept);
    sqlite::Database check;
    check.Open(cache.c_str(), sqlite::DatabaseKey());
    // The global cache was claimed before it was emptied.
    EXPECT_EQ(ReadAttendanceCacheOwner(check),
              c.global ? fs::canonical(tmp_.Root()).string() : std::string("/elsewhere"));
  }
}

// The global folder's cache may be shared with a program that refreshes
// its tables and stamps each refresh in UPDATECONFIG, which this system
// only reads. After a configuration change each of PERIOD_ATT and
// DAILY_ATT is dropped only when no stamp of it (the last one read) lies
// within twelve hours, and takes its rows, marks and waiting rows along;
// the held students stay while a table is left. Another program's tables
// and the last update name stay either way; the records of waiting files,
// whose files the clean-up removed, go.
TEST_F(CleanupTest, TheGlobalCacheLosesEachTableOnlyByTheTwelveHourRule) {
  using Stamps = std::vector<std::pair<const char*, const char*>>;  // ELEMENT, UPDATED
  struct Case {
    const char* name;
    bool stampTable;  // UPDATECONFIG is there
    Stamps stamps;    // in the order SQLite reads them
    bool daily;       // the cache holds a DAILY_ATT
    bool periodKept;
    bool dailyKept;
  };
  // The run is at 2013-10-02 20:00.
  const Case kCases[] = {
      {"refreshed 1 h ago", true, {{"PERIOD_ATT", "2013-10-02 19:00:00.000"}}, false, true, false},
      {"refreshed 11 h ago", true, {{"PERIOD_ATT", "2013-10-02 09:00:00.000"}}, false, true, false},
      {"refreshed 13 h ago", true, {{"PERIOD_ATT", "2013-10-02 07:00:00.000"}}, false, false,
       false},
      {"refreshed 30 h ago", true, {{"PERIOD_ATT", "2013-10-01 14:00:00.000"}}, false, false,
       false},
      {"no UPDATECONFIG", false, {}, false, false, false},
      {"no stamp of the table", true, {{"DAILY_ATT", "2013-10-01 14:00:00.000"}}, false, false,
       false},
      {"two stamps, the last read recent",
       true,
       {{"PERIOD_ATT", "2013-10-01 14:00:00.000"}, {"PERIOD_ATT", "2013-10-02 19:00:00.000"}},
       false,
       true,
       false},
      {"two stamps, the last read old",
       true,
       {{"PERIOD_ATT", "2013-10-02 19:00:00.000"}, {"PERIOD_ATT", "2013-10-01 14:00:00.000"}},
       false,
       false,
       false},
      {"DAILY_ATT refreshed, PERIOD_ATT not",
       true,
       {{"PERIOD_ATT", "2013-10-01 14:00:00.000"}, {"DAILY_ATT", "2013-10-02 19:00:00.000"}},
       true,
       false,
       true},
      {"both old", true, {}, true, false, false},
  };
  const char kPeriodRows[] =
      "INSERT INTO PERIOD_ATT (stdkey, attdate, perkey, header, oldcode, newcode) VALUES "
      "('1001', '2013-10-01', '1', 'AttPerRef', 'A', 'A'), "
      "('1001', '2013-10-02', '1', 'AttPerRef', NULL, 'T')";
  const char kDailyTable[] =
      "CREATE TABLE DAILY_ATT (stdkey VARCHAR(100), attdate DATETIME, timeframe VARCHAR(100), "
      "reason VARCHAR(100), excused VARCHAR(100), absent VARCHAR(100), tardy VARCHAR(100), "
      "truant VARCHAR(100), discipline VARCHAR(100), header VARCHAR(10), oldcode VARCHAR(100), "
      "newcode VARCHAR(100))";
  const char kDailyRows[] =
      "INSERT INTO DAILY_ATT (stdkey, attdate, timeframe, header, oldcode, newcode) VALUES "
      "('1001', '2013-10-02', 'AM', 'AttTimeFrameRef', NULL, 'A')";
  const auto rowsOf = [](sqlite::Database& db, const char* table) {
    std::vector<std::string> rows;
    sqlite::Query query(db);
    query.PrepareFormat("SELECT quote(stdkey) || quote(attdate) || quote(oldcode) || "
                        "quote(newcode) FROM %s ORDER BY rowid",
                        table);
    while (query.Step()) rows.push_back(query.StringColumn(0));
    return rows;
  };
  PinClock(2013, 10, 2, 20, 0);
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    TestTempFolder global;
    ASSERT_TRUE(global.Ok());
    const std::string shared = global.Path("Attendance/Attendance.db");
    std::vector<std::string> periodRows;
    std::vector<std::string> dailyRows;
    {
      MakeCache(shared, "Update 20131002120000.YDU", ".~Update 20131002130000.YDU.part");
      sqlite::Database db;
      db.Open(shared.c_str(), sqlite::DatabaseKey());
      RecordAttendanceCacheOwner(db, fs::canonical(tmp_.Root()).string());
      db.Execute(kPeriodRows);
      if (c.daily) {
        db.Execute(kDailyTable);
        db.Execute(kDailyRows);
        dailyRows = rowsOf(db, "DAILY_ATT");
      }
      periodRows = rowsOf(db, "PERIOD_ATT");
      db.Execute("CREATE TABLE OTHER_PROGRAM (x)");
      if (c.stampTable) {
        db.Execute("CREATE TABLE UPDATECONFIG (ELEMENT VARCHAR(100), UPDATED VARCHAR(100))");
        for (const auto& [element, updated] : c.stamps) {
          sqlite::Query insert(db);
          insert.Prepare("INSERT INTO UPDATECONFIG VALUES (?, ?)");
          insert.Bind(1, element);
          insert.Bind(2, updated);
          insert.Step();
        }
      }
    }
    SaveBaseline([&](TestYDEWriter& w) {
      w.schoolNumber_ = "'001'";
      w.globalFolder_.Set(global.Folder().c_str());
    });

    TestYDEWriter writer;
    writer.ConfigureRun(folder_);
    writer.Start();
    EXPECT_TRUE(writer.AttendanceDatabase().IsOpen());
    writer.AttendanceDatabase().Close();

    std::vector<std::string> rule;
    for (const std::string& line : writer.lines) {
      if (line.find("UpdateConfig") != std::string::npos ||
          line.find("Update Date") != std::string::npos ||
          line.find("Drop table") != std::string::npos) {
        rule.push_back(line);
      }
    }
    std::vector<std::string> expected;
    for (const char* table : {"PERIOD_ATT", "DAILY_ATT"}) {
      expected.push_back("9 [] UpdateConfig Query: SELECT UPDATED FROM UPDATECONFIG WHERE "
                         "ELEMENT='" + std::string(table) + "'");
      if (!c.stampTable) {
        expected.push_back("8 [] Check SQLite Update Date: no such table: UPDATECONFIG");
      }
      if (!c.daily && std::string(table) == "DAILY_ATT") {
        expected.push_back("3 [] Failed to Drop table: DAILY_ATT: no such table: DAILY_ATT");
      }
    }
    EXPECT_EQ(rule, expected);

    std::vector<std::string> tables = {"CACHE_OWNER", "LAST_UPDATE", "OTHER_PROGRAM"};
    if (c.dailyKept) tables.push_back("DAILY_ATT");
    if (c.periodKept || c.dailyKept) tables.push_back("HELD_STUDENT");
    if (c.periodKept) tables.push_back("PERIOD_ATT");
    if (c.stampTable) tables.push_back("UPDATECONFIG");
    std::sort(tables.begin(), tables.end());
    EXPECT_EQ(Tables(shared), tables);
    sqlite::Database check;
    check.Open(shared.c_str(), sqlite::DatabaseKey());
    if (c.periodKept) {
      EXPECT_EQ(rowsOf(check, "PERIOD_ATT"), periodRows);
    }
    if (c.dailyKept) {
      EXPECT_EQ(rowsOf(check, "DAILY_ATT"), dailyRows);
    }
    // The waiting file's name counts as given.
    EXPECT_EQ(AttendanceCache(check).LastUpdateName().Text(),
              std::string("Update 20131002130000.YDU"));
    sqlite::Query view(check);
    view.Prepare("SELECT COUNT(*) FROM sqlite_master WHERE type='view'");
    ASSERT_TRUE(view.Step());
    EXPECT_STREQ(view.StringColumn(0), "1") << "another program's view was dropped";
  }
  PClockPin(nullptr);
}

// The folder records the global folder its runs work on; a run whose value
// was cleared, or names another folder, or a respelling of it, finds the
// record: the first two clean up as after a configuration change and carry
// the name the recorded cache gave into the run's cache, then record the
// run's folder (none for the folder's own); the respelling is the same
// cache. A recorded folder that is away gives no name, with a warning.
TEST_F(CleanupTest, ARunOnAnotherCacheThanTheRecordedOneCarriesItsName) {
  struct Case {
    const char* name;
    const char* next;  // the run's global folder under the root; "" for none
    bool away;         // the recorded folder is not there
    bool cleans;
  };
  const Case kCases[] = {
      {"the value cleared", "", false, true},
      {"another global folder", "other/", false, true},
      {"the same folder spelled otherwise", "x/../g", false, false},
      {"the recorded folder away", "", true, true},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    TestTempFolder root;
    ASSERT_TRUE(root.Ok());
    fs::create_directories(root.Path("x"));
    fs::create_directories(root.Path("other"));
    std::error_code ignored;
    fs::remove_all(tmp_.Path("Attendance"), ignored);
    const std::string recorded = root.Path("g/");
    MakeCache(root.Path("g/Attendance/Attendance.db"), "Update 20140101080000.YDU");
    if (c.away) fs::rename(root.Path("g"), root.Path("g-away"));
    // As the last run on the recorded folder left the output folder.
    fs::create_directories(tmp_.Path("Attendance"));
    XVector record(1, &CompareXStringTriples);
    SchoolConfig::SetEntry(record, SchoolConfig::MakeGlobalFolderEntry(recorded.c_str()));
    XPath recordFolder;
    recordFolder.Set(tmp_.Path("Attendance/").c_str());
    SchoolConfig::Write(recordFolder, record);
    XVector::DeleteTriples(&record);
    const std::string next = *c.next ? root.Path(c.next) : "";
    SaveBaseline([&next](TestYDEWriter& w) { w.globalFolder_.Set(next.c_str()); });

    TestYDEWriter writer;
    writer.ConfigureRun(folder_);
    writer.Start();
    writer.AttendanceDatabase().Close();
    EXPECT_EQ(writer.Logged(7, "Bridge Configuration Changed."), c.cleans);
    const std::string cache = (*c.next ? next + "/" : tmp_.Path("")) + "Attendance/Attendance.db";
    if (!c.cleans) {
      // Not emptied: the marks are the importer's.
      EXPECT_EQ(Tables(cache).size(), 4u);
      EXPECT_EQ(SchoolConfig::ReadGlobalFolder(recordFolder).Text(), recorded);
      continue;
    }
    EXPECT_TRUE(writer.Logged(
        7, "Attendance Cache Changed. Old=" + recorded +
               "Attendance/Attendance.db new=" + fs::path(cache).lexically_normal().string()));
    EXPECT_EQ(writer.Logged(4, "Attendance: the cache " + recorded +
                                   "Attendance/Attendance.db cannot be reached; the names of the "
                                   "update files it gave are not known here."),
              c.away);
    if (c.away) {
      EXPECT_FALSE(fs::exists(cache));
    } else {
      EXPECT_EQ(LastName(cache), "Update 20140101080000.YDU");
    }
    EXPECT_STREQ(SchoolConfig::ReadGlobalFolder(recordFolder).Text(), next.c_str());
  }
}

// A shared-cache folder that no run can use is ignored with a warning and
// saved empty, so one bad value never fails every later run.
TEST_F(CleanupTest, AGlobalFolderThatCannotBeUsedIsIgnoredAndRewritten) {
  struct Case {
    std::string value;
    std::string warning;
  };
  const std::string tooLong = "/" + std::string(300, 'g') + "/";
  const Case kCases[] = {
      {"./cache/", "No support for relative paths: ./cache/"},
      {"cache/", "No support for relative paths: cache/"},
      {tooLong, "Path length (302) exceeds maximum 260: " + tooLong},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.value);
    SaveBaseline();
    const std::string path = tmp_.Path("SchoolConfig.xml");
    std::string text = ReadFile(path);
    const std::string empty = "GlobalFolderValue=\"\"";
    ASSERT_NE(text.find(empty), std::string::npos);
    text.replace(text.find(empty), empty.size(), "GlobalFolderValue=\"" + c.value + "\"");
    WriteFile(path, text);

    TestYDEWriter writer;
    writer.ConfigureRun(folder_);
    writer.Start();
    EXPECT_TRUE(writer.GlobalFolder().IsEmpty());
    EXPECT_EQ(writer.Messages(4),
              std::vector<std::string>{"Ignoring the GlobalFolderValue of SchoolConfig.xml: " +
                                       c.warning});
    writer.SaveBridgeConfig();
    EXPECT_NE(ReadFile(path).find(empty), std::string::npos);
  }
}

TEST_F(CleanupTest, RefusedDeleteEndsTheRunWithTheLevelTwoMessage) {
  WriteFile(tmp_.Path("Update 20131001120000.YDU"));
  // A non-empty folder where the run-state file should be cannot be
  // replaced by a file.
  fs::create_directories(tmp_.Path("SchoolConfig.xml/inner"));
  TestYDEWriter writer;
  writer.ConfigureRun(folder_);
  std::string message;
  try {
    writer.DeleteUpdateFiles(folder_);
  } catch (const XException& e) {
    message = e.what();
  }
  const std::string head =
      "Error: Failed while trying to remove YDU Files.\n Please manually remove all .ydu files "
      "from the Import Directory, and try extracting again.\nCould not replace file ( ";
  EXPECT_EQ(message.compare(0, head.size(), head), 0) << message;
  EXPECT_NE(message.find("SchoolConfig.xml\nExiting Extractor."), std::string::npos) << message;
  EXPECT_EQ(writer.Messages(2), std::vector<std::string>{message});
  // The update files went before the failure.
  EXPECT_FALSE(fs::exists(tmp_.Path("Update 20131001120000.YDU")));
}

TEST_F(CleanupTest, DeleteYDEFilesRemovesHeaderFilesOfEitherCase) {
  WriteFile(tmp_.Path("TestBridge.YDE"));
  WriteFile(tmp_.Path("other.yde"));
  WriteFile(tmp_.Path("Courses.yef"));
  TestYDEWriter writer;
  writer.DeleteYDEFiles(folder_);
  EXPECT_EQ(Remaining(), std::vector<std::string>{"Courses.yef"});
  EXPECT_TRUE(writer.Logged("DeleteYDEFiles: Assigned import folder"));
}

}  // namespace
