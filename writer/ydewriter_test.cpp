#include "writer/ydewriter.h"

#include <gtest/gtest.h>

#include <QMap>
#include <QString>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "attendance/attendancecache.h"
#include "foundation/xtextfile.h"
#include "libraries/sqlitewrapper/cpp/database.h"
#include "libraries/sqlitewrapper/cpp/query.h"
#include "platform/pclock.h"
#include "platform/tests/failio.h"
#include "platform/tests/filesizelimit.h"
#include "platform/tests/namedpipe.h"
#include "testsupport/testclock.h"
#include "testsupport/testfiles.h"
#include "testsupport/testraised.h"
#include "testsupport/testtempfolder.h"
#include "testsupport/testydewriter.h"

namespace {

namespace fs = std::filesystem;

class WriterLifecycleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(temp.Ok());
    writer.SetFolder(temp.Folder());
  }
  void TearDown() override { PClockPin(nullptr); }

  void Pin(int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute, int32_t second) {
    PinClock(year, month, day, hour, minute, second);
  }

  // What earlier runs left in the cache of a run into the folder.
  static void FillCache(const std::string& folder,
                        const std::function<void(AttendanceCache&)>& fill) {
    TestYDEWriter earlier;
    earlier.SetFolder(folder);
    ASSERT_TRUE(earlier.SetAttendanceDatabase(folder.c_str()));
    AttendanceCache cache(earlier.AttendanceDatabase());
    fill(cache);
  }

  // An attendance run's update into the folder: its file opened, then the
  // cache (with the files earlier runs recorded put in place), the rows
  // written and the file closed. Gives the folder's entries but the cache's.
  static std::vector<std::string> RunUpdateInto(const std::string& folder, const char* rows = "") {
    TestYDEWriter run;
    run.SetFolder(folder);
    XTextFile file('\t', "", "", "");
    run.StartUpdate(file);
    run.StartAttTable();
    if (*rows != 0) file.WriteString(rows);
    run.CloseUpdate();
    std::vector<std::string> names = Entries(folder);
    names.erase(std::remove(names.begin(), names.end(), "Attendance"), names.end());
    return names;
  }

  TestTempFolder temp;
  TestYDEWriter writer;
};

TEST_F(WriterLifecycleTest, StartImportDropsTheHeadersOfTheListPasses) {
  writer.StartTable(XString("Teachers"), XString(""));
  writer.AddHeaderField("TchKey");
  writer.StartTable(XString("Codes"), XString(""));
  writer.SetUpdateFile(nullptr, XPath());
  writer.logs.clear();

  writer.StartImport();
  EXPECT_FALSE(writer.UpdateMode());
  EXPECT_EQ(0, writer.TableHeaders().Count());
  EXPECT_EQ(nullptr, writer.CurrentHeader());
  std::vector<std::string> lines;
  for (const TestYDEWriter::LogLine& line : writer.logs) {
    lines.push_back(std::to_string(line.level) + " " + line.method + " " + line.message);
  }
  const std::vector<std::string> expected = {
      "7 YDEWriter::StartImport Starting Import",
      "8 YDEWriter::StartImport Clear Headers",
      "8 YDEWriter::StartImport Clear Custom Field Lists",
      "8 YDEWriter::StartImport Start Import finished",
  };
  EXPECT_EQ(expected, lines);
}

TEST_F(WriterLifecycleTest, TheDestructorStampsItsLogLines) {
  Pin(2013, 3, 5, 14, 7, 9);
  std::vector<std::string> lines;
  TestYDEWriter* doomed = new TestYDEWriter;
  doomed->StartTable(XString("Courses"), XString("Courses.yef"));
  doomed->AddColumn(nullptr, XString("1"), nullptr, kColumnDefaultValue);
  QObject::connect(doomed, &AppTaskBase::writeLog,
                   [&lines](int level, const QString& message, const QString& method) {
                     lines.push_back(std::to_string(level) + " [" + method.toStdString() + "] " +
                                     message.toStdString());
                   });
  delete doomed;
  const std::vector<std::string> expected = {
      "7 [] 05/03/2013|14:07:09 YDE Writer Desctructor start",
      "7 [] 05/03/2013|14:07:09 YDE Writer Destructor end",
  };
  EXPECT_EQ(expected, lines);
}

TEST_F(WriterLifecycleTest, CloseUpdateWithoutAnUpdateFileDoesNothing) {
  writer.CloseUpdate();
  EXPECT_TRUE(fs::is_empty(temp.Folder()));
  EXPECT_TRUE(writer.logs.empty());
}

// The importer takes every "*.YDU" it finds: until the update is closed the
// file must not carry that name.
TEST_F(WriterLifecycleTest, TheUpdateFileAppearsOnlyWhenClosed) {
  Pin(2013, 10, 2, 23, 16, 46);
  WriteFile(temp.Path("Update 20131001080000.YDU"), "earlier update\r\n");
  XTextFile file('\t', "", "", "");
  writer.StartUpdate(file);
  EXPECT_TRUE(writer.UpdateMode());
  EXPECT_EQ(&file, writer.OpenUpdate());
  const std::vector<std::string> open = {".~Update 20131002231646.YDU.tmp",
                                         "Update 20131001080000.YDU"};
  EXPECT_EQ(open, Entries(temp.Folder()));
  file.WriteString("ROWS\r\n");
  const std::string written = ReadFile(temp.Path(".~Update 20131002231646.YDU.tmp"));

  writer.CloseUpdate();
  EXPECT_TRUE(writer.UpdateMode());
  EXPECT_EQ(nullptr, writer.OpenUpdate());
  EXPECT_FALSE(file.IsOpen());
  const std::vector<std::string> closed = {"Update 20131001080000.YDU",
                                           "Update 20131002231646.YDU"};
  EXPECT_EQ(closed, Entries(temp.Folder()));
  const std::string complete = ReadFile(temp.Path("Update 20131002231646.YDU"));
  EXPECT_EQ(0u, complete.find(std::string(91, '/') + "\r\n"));
  // The timing block follows what was written while the file was open.
  ASSERT_GT(complete.size(), written.size());
  EXPECT_EQ(written, complete.substr(0, written.size()));
  EXPECT_NE(std::string::npos, complete.find("//  Timing ", written.size()));
  EXPECT_EQ("earlier update\r\n", ReadFile(temp.Path("Update 20131001080000.YDU")));
}

// The timing block is the update file's last write and may still be in the
// write buffer when the file closes: failing to write it fails the update.
TEST_F(WriterLifecycleTest, AnUpdateFileWhoseEndCannotBeWrittenIsDiscarded) {
  Pin(2013, 10, 2, 23, 16, 46);
  XTextFile file('\t', "", "", "");
  writer.StartUpdate(file);
  file.WriteString("ROWS\r\n");
  const std::string temporary = temp.Path(".~Update 20131002231646.YDU.tmp");
  {
    FileSizeLimit limit(fs::file_size(temporary));
    ASSERT_TRUE(limit.Ok());
    XException e = Raised([&] { writer.CloseUpdate(); });
    EXPECT_EQ("Error writing to file: " + temporary, e.what());
  }
  EXPECT_FALSE(file.IsOpen());
  EXPECT_EQ(nullptr, writer.OpenUpdate());
  EXPECT_TRUE(fs::is_empty(temp.Folder()));
}

// An update file never replaces another: the rows of the one in place are
// marked exported already. The next free second's name is taken.
TEST_F(WriterLifecycleTest, AnUpdateFileOfTheSameSecondTakesTheNextFreeSecond) {
  Pin(2013, 12, 31, 23, 59, 59);
  WriteFile(temp.Path("Update 20131231235959.YDU"), "first\r\n");
  WriteFile(temp.Path("Update 20140101000000.YDU"), "second\r\n");
  XTextFile file('\t', "", "", "");
  writer.StartUpdate(file);
  writer.CloseUpdate();
  const std::vector<std::string> names = {"Update 20131231235959.YDU", "Update 20140101000000.YDU",
                                          "Update 20140101000001.YDU"};
  EXPECT_EQ(names, Entries(temp.Folder()));
  EXPECT_EQ("first\r\n", ReadFile(temp.Path("Update 20131231235959.YDU")));
  EXPECT_EQ("second\r\n", ReadFile(temp.Path("Update 20140101000000.YDU")));
  EXPECT_NE(std::string::npos,
            ReadFile(temp.Path("Update 20140101000001.YDU")).find("//  Timing "));
}

// A link, pipe or folder under this second's name is no update file of an
// earlier run: it is left alone, never opened, and the next second is taken.
TEST_F(WriterLifecycleTest, AnEntryThatIsNoFileUnderTheNameTakesTheNextSecond) {
  struct Case {
    const char* name;
    void (*plant)(const std::string& path, const std::string& outside);
  };
  const Case kCases[] = {
      {"a link to a file outside",
       [](const std::string& path, const std::string& outside) {
         WriteFile(outside, "outside\r\n");
         fs::create_symlink(outside, path);
       }},
      {"a dangling link", [](const std::string& path,
                             const std::string& outside) { fs::create_symlink(outside, path); }},
      {"a named pipe",
       [](const std::string& path, const std::string&) { ASSERT_TRUE(MakeNamedPipe(path)); }},
      {"a folder", [](const std::string& path, const std::string&) { fs::create_directory(path); }},
  };
  int n = 0;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const std::string folder = temp.Path("planted" + std::to_string(n) + "/");
    const std::string outside = temp.Path("outside" + std::to_string(n++));
    fs::create_directories(folder);
    c.plant(folder + "Update 20131231235959.YDU", outside);
    Pin(2013, 12, 31, 23, 59, 59);
    TestYDEWriter run;
    run.SetFolder(folder);
    XTextFile file('\t', "", "", "");
    run.StartUpdate(file);
    run.CloseUpdate();
    const std::vector<std::string> names = {"Update 20131231235959.YDU",
                                            "Update 20140101000000.YDU"};
    EXPECT_EQ(names, Entries(folder));
    EXPECT_NE(std::string::npos,
              ReadFile(folder + "Update 20140101000000.YDU").find("//  Timing "));
    if (fs::exists(outside)) {
      EXPECT_EQ("outside\r\n", ReadFile(outside));
    }
  }
}

// The export's marks are committed together with the record of their
// complete update file, which is put in place only then: a failure before
// the commit leaves every row pending and no file; one after it leaves the
// file and its record, and the next run puts the file in place first.
TEST_F(WriterLifecycleTest, TheMarksCommitWithTheRecordOfTheirFileWhichThenGoesInPlace) {
  struct Case {
    const char* name;
    const char* fault;  // "", "rename" or "commit"
    const char* error;  // the start of the raised message; "" for none
    bool filePlaced;
    const char* oldcode;  // what a fresh connection reads afterwards
    int records;          // PENDING_UPDATE rows left behind
  };
  const Case kCases[] = {
      {"nothing fails", "", "", true, "A", 0},
      {"the rename fails", "rename", "Could not rename file ( ", false, "A", 1},
      {"the commit fails", "commit", "The attendance cache ", false, "NULL", 0},
  };
  int n = 0;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Pin(2013, 10, 2, 23, 16, 40 + n);
    const std::string name = "Update 201310022316" + std::to_string(40 + n) + ".YDU";
    const std::string part = ".~" + name + ".part";
    const std::string folder = temp.Path("run" + std::to_string(n++) + "/");
    fs::create_directories(folder);
    auto records = [&folder]() {
      sqlite::Database other;
      other.Open((folder + "Attendance/Attendance.db").c_str(), sqlite::DatabaseKey());
      sqlite::Query table(other);
      table.Prepare("SELECT 1 FROM sqlite_master WHERE name='PENDING_UPDATE'");
      if (!table.Step()) return 0;
      table.Finalize();
      sqlite::Query query(other);
      query.Prepare("SELECT COUNT(*) FROM PENDING_UPDATE");
      query.Step();
      const int count = std::stoi(query.StringColumn(0));
      query.Finalize();
      return count;
    };
    {
      TestYDEWriter run;
      run.SetFolder(folder);
      ASSERT_TRUE(run.SetAttendanceDatabase(folder.c_str()));
      ASSERT_TRUE(run.CreateAttendanceTable());
      sqlite::Database& cache = run.AttendanceDatabase();
      cache.Execute(
          "INSERT INTO PERIOD_ATT (stdkey, attdate, perkey, header, newcode) "
          "VALUES ('1001', '2013-10-01', '1', 'AttPerRef', 'A')");
      XTextFile file('\t', "", "", "");
      run.StartUpdate(file);
      run.BeginExportMarks();
      cache.Execute("UPDATE PERIOD_ATT SET oldcode = newcode");
      // Another program reading the cache holds it while the commit runs.
      sqlite::Database reader;
      reader.Open((folder + "Attendance/Attendance.db").c_str(), sqlite::DatabaseKey());
      sqlite::Query reading(reader);
      if (std::string(c.fault) == "commit") {
        cache.SetBusyTimeout(10);
        reading.Prepare("SELECT stdkey FROM PERIOD_ATT");
        ASSERT_TRUE(reading.Step());
      }
      std::string message;
      try {
        // The rename to the name it is recorded under passes; the one to
        // the importer's name fails.
        FailIo fault(std::string(c.fault) == "rename" ? "rename" : "none", name.c_str(), 0, 0, 1);
        run.CloseUpdate();
      } catch (const XException& e) {
        message = e.what();
      }
      if (std::string(c.fault) == "commit") reading.Finalize();
      EXPECT_EQ(0u, message.find(c.error)) << message;
      EXPECT_EQ(*c.error == 0, message.empty()) << message;
      EXPECT_EQ(c.filePlaced, fs::exists(folder + name));
      // The file of committed marks is kept; any other goes.
      EXPECT_EQ(c.records > 0, fs::exists(folder + part));
      EXPECT_EQ(nullptr, run.OpenUpdate());
      // No transaction is left open behind the failure.
      EXPECT_NO_THROW(cache.Execute("begin transaction; commit transaction"));
    }

    sqlite::Database other;
    other.Open((folder + "Attendance/Attendance.db").c_str(), sqlite::DatabaseKey());
    sqlite::Query query(other);
    query.Prepare("SELECT IFNULL(oldcode, 'NULL') FROM PERIOD_ATT");
    ASSERT_TRUE(query.Step());
    EXPECT_STREQ(c.oldcode, query.StringColumn(0));
    query.Finalize();
    // The name is given with the marks, or not at all.
    EXPECT_STREQ(std::string(c.oldcode) == "A" ? name.c_str() : "",
                 AttendanceCache(other).LastUpdateName().Text());
    other.Close();
    EXPECT_EQ(c.records, records());

    // The next run's cache start puts a recorded file in place first.
    Pin(2013, 10, 2, 23, 30, 0);
    TestYDEWriter next;
    next.SetFolder(folder);
    next.StartAttTable();
    EXPECT_EQ(c.filePlaced || c.records > 0, fs::exists(folder + name));
    EXPECT_FALSE(fs::exists(folder + part));
    EXPECT_EQ(0, records());
    EXPECT_EQ(c.records > 0,
              next.Logged(7, "Attendance: put the update file " + folder + name +
                                 " in place, which an earlier run completed but could not "
                                 "place."));
  }
}

// What a run finds of earlier runs' update files when it opens the cache:
// a recorded file is put in place (under a later second when its name is
// taken, not at all when the file there is itself), a record without its
// file is forgotten, an unrecorded file is removed; this run's own file,
// the records of another output folder sharing the cache and a file that
// one of them names are left alone.
TEST_F(WriterLifecycleTest, RecordedUpdateFilesArePutInPlaceAndOthersRemoved) {
  struct Case {
    const char* name;
    bool recorded;
    bool elsewhere;  // a record of another folder names the file
    bool partThere;
    const char* atTarget;            // the file already under the importer's name; null: none
    std::vector<std::string> names;  // of the folder afterwards, the cache's folder aside
  };
  const std::string part = ".~Update 20131002231646.YDU.part";
  const Case kCases[] = {
      {"recorded, its name free",
       true,
       false,
       true,
       nullptr,
       {"Update 20131002231646.YDU", "Update 20131002233000.YDU"}},
      {"recorded, its name taken by another file",
       true,
       false,
       true,
       "another\r\n",
       {"Update 20131002231646.YDU", "Update 20131002231647.YDU", "Update 20131002233000.YDU"}},
      {"recorded, and under its name already (a cut link and unlink)",
       true,
       false,
       true,
       "ROWS\r\n",
       {"Update 20131002231646.YDU", "Update 20131002233000.YDU"}},
      {"recorded, placed before the stop",
       true,
       false,
       false,
       "ROWS\r\n",
       {"Update 20131002231646.YDU", "Update 20131002233000.YDU"}},
      {"not recorded: its marks never committed",
       false,
       false,
       true,
       nullptr,
       {"Update 20131002233000.YDU"}},
      {"recorded for another folder only, its file here (the folder was moved)",
       false,
       true,
       true,
       nullptr,
       {"Update 20131002231646.YDU", "Update 20131002233000.YDU"}},
  };
  int n = 0;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const std::string folder = temp.Path("pending" + std::to_string(n++) + "/");
    fs::create_directories(folder);
    FillCache(folder, [&](AttendanceCache& cache) {
      if (c.recorded) cache.RecordPendingUpdate(folder.c_str(), part.c_str());
      // Another folder's record whose file is not here: not this run's to
      // finish.
      cache.RecordPendingUpdate("/elsewhere/", ".~Update 20131002231640.YDU.part");
      if (c.elsewhere) cache.RecordPendingUpdate("/elsewhere/", part.c_str());
    });
    if (c.partThere) WriteFile(folder + part, "ROWS\r\n");
    if (c.atTarget != nullptr) WriteFile(folder + "Update 20131002231646.YDU", c.atTarget);

    Pin(2013, 10, 2, 23, 30, 0);
    EXPECT_EQ(c.names, RunUpdateInto(folder));
    if ((c.recorded || c.elsewhere) && c.partThere) {
      EXPECT_EQ("ROWS\r\n", ReadFile(folder + (c.atTarget != nullptr && *c.atTarget == 'a'
                                                   ? "Update 20131002231647.YDU"
                                                   : "Update 20131002231646.YDU")));
    }
    sqlite::Database other;
    other.Open((folder + "Attendance/Attendance.db").c_str(), sqlite::DatabaseKey());
    sqlite::Query query(other);
    query.Prepare("SELECT folder FROM PENDING_UPDATE");
    ASSERT_TRUE(query.Step());
    EXPECT_STREQ("/elsewhere/", query.StringColumn(0));
    EXPECT_FALSE(query.Step());
  }
}

// A run names its own file only once every earlier run's recorded file is
// in place, and never with a name a record holds: a run started in the
// second of an earlier run's file takes the next one, whether that file
// waits, went in place and was taken by the importer before its record was
// forgotten, or is recorded for another folder.
TEST_F(WriterLifecycleTest, AFileTakesNoNameARecordHolds) {
  struct Case {
    const char* name;
    const char* recordFolder;  // null: nothing recorded; "": this folder
    bool partThere;
    std::vector<std::string> names;  // of the folder afterwards, the cache's folder aside
  };
  const std::string part = ".~Update 20131002231646.YDU.part";
  const Case kCases[] = {
      {"the earlier file waits",
       "",
       true,
       {"Update 20131002231646.YDU", "Update 20131002231647.YDU"}},
      {"the earlier file went in place and was taken", "", false, {"Update 20131002231647.YDU"}},
      {"another folder's record holds the name",
       "/elsewhere/",
       false,
       {"Update 20131002231647.YDU"}},
      {"nothing recorded", nullptr, false, {"Update 20131002231646.YDU"}},
  };
  int n = 0;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const std::string folder = temp.Path("named" + std::to_string(n++) + "/");
    fs::create_directories(folder);
    FillCache(folder, [&](AttendanceCache& cache) {
      if (c.recordFolder != nullptr) {
        cache.RecordPendingUpdate(*c.recordFolder ? c.recordFolder : folder.c_str(), part.c_str());
      }
    });
    if (c.partThere) WriteFile(folder + part, "waiting\r\n");

    Pin(2013, 10, 2, 23, 16, 46);
    EXPECT_EQ(c.names, RunUpdateInto(folder, "ROWS\r\n"));
    if (c.partThere) {
      EXPECT_EQ("waiting\r\n", ReadFile(folder + "Update 20131002231646.YDU"));
    }
    EXPECT_NE(std::string::npos, ReadFile(folder + c.names.back()).find("ROWS\r\n"));
  }
}

// A run's own update file sorts after every update file of the folder (the
// wildcard's words in any case), every recorded name of any folder and the
// last name the cache gave: it takes its own second when that comes after
// them all, else the second after the latest. A name without a second
// orders nothing. The name given is kept.
TEST_F(WriterLifecycleTest, AnUpdateFileNameSortsAfterEveryNameGivenBefore) {
  struct Case {
    const char* name;
    std::vector<std::string> files;  // in the folder before the run
    const char* recorded;            // for another folder; null: none
    const char* lastGiven;           // null: none
    const char* expected;            // at 2013-10-02 23:16:46
  };
  const Case kCases[] = {
      {"nothing before it", {}, nullptr, nullptr, "Update 20131002231646.YDU"},
      {"only earlier names",
       {"Update 20131002231645.YDU"},
       ".~Update 20131002231600.YDU.part",
       "Update 20131002231645.YDU",
       "Update 20131002231646.YDU"},
      {"a waiting file an hour ahead",
       {"Update 20131003001646.YDU"},
       nullptr,
       nullptr,
       "Update 20131003001647.YDU"},
      {"a waiting file whose words are in another case",
       {"update 20131003001646.ydu"},
       nullptr,
       nullptr,
       "Update 20131003001647.YDU"},
      {"another folder's record an hour ahead",
       {},
       ".~Update 20131003001646.YDU.part",
       nullptr,
       "Update 20131003001647.YDU"},
      {"the last name given an hour ahead: the clock was set back",
       {},
       nullptr,
       "Update 20131003001646.YDU",
       "Update 20131003001647.YDU"},
      {"the latest of them, at the end of a day",
       {"Update 20131002231700.YDU"},
       ".~Update 20131002231800.YDU.part",
       "Update 20131002235959.YDU",
       "Update 20131003000000.YDU"},
      {"names without a second",
       {"Update 20131003001646 copy.YDU", "Update 20131303001646.YDU", "Update 2013100300164x.YDU",
        "Update 20131003001646.YDU.bak", "Updates 20131003001646.YDU"},
       ".~Update next.YDU.part",
       "Update 99999999999999.YDU",
       "Update 20131002231646.YDU"},
  };
  int n = 0;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const std::string folder = temp.Path("ordered" + std::to_string(n++) + "/");
    fs::create_directories(folder);
    FillCache(folder, [&c](AttendanceCache& cache) {
      if (c.recorded != nullptr) cache.RecordPendingUpdate("/elsewhere/", c.recorded);
      if (c.lastGiven != nullptr) cache.KeepLastUpdateName(c.lastGiven);
    });
    for (const std::string& name : c.files) WriteFile(folder + name, "earlier\r\n");

    Pin(2013, 10, 2, 23, 16, 46);
    std::vector<std::string> names = RunUpdateInto(folder);
    for (const std::string& name : c.files) {
      names.erase(std::remove(names.begin(), names.end(), name), names.end());
    }
    EXPECT_EQ(std::vector<std::string>{c.expected}, names);
    sqlite::Database cache;
    cache.Open((folder + "Attendance/Attendance.db").c_str(), sqlite::DatabaseKey());
    EXPECT_STREQ(c.expected, AttendanceCache(cache).LastUpdateName().Text());
  }
}

TEST_F(WriterLifecycleTest, AnAbandonedUpdateLeavesNoFile) {
  Pin(2013, 10, 2, 23, 16, 46);
  WriteFile(temp.Path("Update 20131001080000.YDU"), "earlier update\r\n");
  XTextFile file('\t', "", "", "");
  writer.StartUpdate(file);
  file.WriteString("half of the rows");
  writer.AbandonUpdate();
  EXPECT_FALSE(file.IsOpen());
  EXPECT_EQ(nullptr, writer.OpenUpdate());
  EXPECT_EQ(std::vector<std::string>{"Update 20131001080000.YDU"}, Entries(temp.Folder()));
  writer.CloseUpdate();
  writer.AbandonUpdate();
  EXPECT_EQ(std::vector<std::string>{"Update 20131001080000.YDU"}, Entries(temp.Folder()));
}

TEST_F(WriterLifecycleTest, FinishImportWritesTheHeaderFileOfTheTables) {
  QMap<QString, QString> settings;
  settings["appShortName_"] = "Brennix";
  writer.UseSettings(&settings);
  writer.StartImport();
  writer.rows = {{"C1", "Algebra"}};
  writer.StartTable(XString("Courses"), XString("Courses.yef"));
  writer.AddHeaderField("CrsKey");
  writer.AddHeaderField("CrsName");
  writer.AddValueColumn("CrsKey", 0);
  writer.AddValueColumn("CrsName", 1);
  writer.WriteTable(XString());
  DeleteColumns(&writer.CurrentColumns());
  writer.EndTable();
  // A table without header names still writes its data file.
  writer.StartTable(XString("Silent"), XString("Silent.yef"));
  writer.AddValueColumn("CrsKey", 0);
  writer.WriteTable(XString());
  DeleteColumns(&writer.CurrentColumns());
  writer.EndTable();

  writer.FinishImport();
  writer.UseSettings(nullptr);
  const std::vector<std::string> names = {"Brennix.YDE", "Courses.yef", "Silent.yef"};
  EXPECT_EQ(names, Entries(temp.Folder()));
  const std::string header = ReadFile(temp.Path("Brennix.YDE"));
  EXPECT_NE(std::string::npos,
            header.find("// Courses\r\nCrsKey\tCrsName\r\n#include \"Courses.yef\"\r\n*\r\n\r\n"));
  EXPECT_EQ(std::string::npos, header.find("Silent"));
  EXPECT_EQ("C1\tAlgebra\r\n", ReadFile(temp.Path("Courses.yef")));
  EXPECT_TRUE(writer.Logged(8, "Begin Finish Import"));
}

TEST_F(WriterLifecycleTest, AFirstRunCleansTheFolderAndForgetsTheUpdateDate) {
  WriteFile(temp.Path("Update 20131001080000.YDU"));
  WriteFile(temp.Path("Courses.yef"));
  writer.SetUpdate(XDate(150000));
  writer.Start();
  EXPECT_TRUE(writer.Update().IsNull());
  // The run state is reset until the run's end saves it whole.
  EXPECT_EQ((std::vector<std::string>{"Courses.yef", "SchoolConfig.xml"}), Entries(temp.Folder()));
  EXPECT_TRUE(writer.Logged(7, "Starting YDE Writer"));
  EXPECT_TRUE(writer.Logged(7, "Bridge Configuration Changed."));
  EXPECT_FALSE(writer.Logged(7, "Bridge Configuration Did Not Change."));
  EXPECT_TRUE(writer.Logged(7, "Import Folder: " + temp.Folder()));
}

TEST_F(WriterLifecycleTest, ARunOfTheSameConfigurationKeepsItsState) {
  Pin(2013, 10, 2, 12, 0, 0);
  QMap<QString, QString> settings;
  settings["appVersion_"] = "3.1.0.0";
  writer.UseSettings(&settings);
  writer.SetUpdate(XDate(150000));
  writer.StartTable(XString("Courses"), XString("Courses.yef"));
  writer.FinishExtraction();
  writer.UseSettings(nullptr);
  EXPECT_TRUE(fs::exists(temp.Path("SchoolConfig.xml")));
  EXPECT_EQ(0, writer.TableHeaders().Count());
  EXPECT_EQ(nullptr, writer.CurrentHeader());
  EXPECT_TRUE(writer.Logged(5, "Export complete."));
  EXPECT_EQ("Export complete.", writer.increments.back());
  EXPECT_EQ(std::vector<std::string>{"bridge_complete -1"}, writer.progress);

  TestYDEWriter next;
  next.SetFolder(temp.Folder());
  next.UseSettings(&settings);
  WriteFile(temp.Path("Update 20131001080000.YDU"));
  next.SetUpdate(XDate(149999));
  next.Start();
  next.UseSettings(nullptr);
  EXPECT_TRUE(next.Logged(7, "Bridge Configuration Did Not Change."));
  EXPECT_EQ(149999, next.Update().Number());
  EXPECT_TRUE(fs::exists(temp.Path("Update 20131001080000.YDU")));
}

TEST(WriterConstructionTest, TheDailyHeaderNamesHoldTheTimeFrame) {
  TestYDEWriter writer;
  ASSERT_EQ(1, writer.DailyHeaderNames().Count());
  EXPECT_STREQ("AttTimeFrameRef", *static_cast<XString*>(writer.DailyHeaderNames().At(0)));
  EXPECT_FALSE(writer.UpdateMode());
  EXPECT_EQ(0, writer.CustomFields().Count());
}

}  // namespace
