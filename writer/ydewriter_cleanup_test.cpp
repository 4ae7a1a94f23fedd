// Detecting a changed configuration and the clean-up it triggers.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "attendance/attendanceowner.h"
#include "foundation/xdate.h"
#include "foundation/xexception.h"
#include "libraries/sqlitewrapper/cpp/database.h"
#include "libraries/sqlitewrapper/cpp/query.h"
#include "testsupport/testfiles.h"
#include "testsupport/testtempfolder.h"
#include "testsupport/testydewriter.h"
#include "writer/schoolconfig.h"
#include "writer/texthelpers.h"

namespace fs = std::filesystem;

namespace {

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
  const std::vector<std::string> kept = {"Attendance", "Courses.yef", "TestBridge.YDE", "XAATP"};
  EXPECT_EQ(Remaining(), kept);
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

TEST_F(CleanupTest, GlobalFolderCacheHasItsTablesDropped) {
  TestTempFolder global;
  ASSERT_TRUE(global.Ok());
  fs::create_directories(global.Path("Attendance"));
  const std::string cacheFile = global.Path("Attendance/Attendance.db");
  {
    sqlite::Database db;
    db.Open(cacheFile.c_str(), sqlite::DatabaseKey());
    db.Execute("CREATE TABLE PERIOD_ATT (stdkey VARCHAR(100)); CREATE TABLE OTHER (x)");
  }
  SaveBaseline([&global](TestYDEWriter& w) {
    w.schoolNumber_ = "'001'";
    w.globalFolder_.Set(global.Folder().c_str());
  });

  TestYDEWriter writer;
  writer.ConfigureRun(folder_);
  writer.Start();
  EXPECT_STREQ(writer.GlobalFolder().Text(), global.Folder().c_str());
  // The shared cache stays open as the run's cache.
  EXPECT_TRUE(writer.AttendanceDatabase().IsOpen());
  sqlite::Database check;
  check.Open(cacheFile.c_str(), sqlite::DatabaseKey());
  sqlite::Query tables(check);
  tables.Prepare("SELECT name FROM sqlite_master WHERE type='table' ORDER BY name");
  std::vector<std::string> names;
  while (tables.Step()) names.push_back(tables.StringColumn(0));
  // The drops come after the record of the folder they were made for.
  EXPECT_EQ(names, (std::vector<std::string>{"CACHE_OWNER", "OTHER"}));
  EXPECT_EQ(ReadAttendanceCacheOwner(check), fs::canonical(tmp_.Root()).string());
}

TEST_F(CleanupTest, GlobalFolderThatIsMissingOpensNoDatabase) {
  SaveBaseline([this](TestYDEWriter& w) {
    w.schoolNumber_ = "'001'";
    w.globalFolder_.Set(outside_.Path("gone/").c_str());
  });
  TestYDEWriter writer;
  writer.ConfigureRun(folder_);
  writer.Start();
  EXPECT_FALSE(writer.AttendanceDatabase().IsOpen());
  EXPECT_FALSE(fs::exists(outside_.Path("gone")));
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
  // A non-empty folder where the run-state file should be cannot be deleted
  // as a file.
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
      "from the Import Directory, and try extracting again.\nCould not delete spec: ";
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
