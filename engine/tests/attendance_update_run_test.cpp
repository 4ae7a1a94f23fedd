// The attendance update of the built program under faults: a run that fails
// or is killed at any step of writing the update file, followed by a run
// without the fault, leaves every changed row in a complete update file,
// never lost and never twice; two runs never share one output folder; and
// over many runs with a changing source the importer's view of the update
// files stays the source's. Faults and the pinned clock come from the
// file-operation shim preloaded into the program.
#include <gtest/gtest.h>
#include <time.h>

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTimeZone>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "engine/tests/bridgeprocess.h"
#include "engine/tests/demosource.h"
#include "engine/tests/exporttestsupport.h"
#include "framework/outputfolderlock.h"
#include "libraries/sqlitewrapper/cpp/database.h"
#include "libraries/sqlitewrapper/cpp/query.h"
#include "platform/tests/failio.h"
#include "platform/tests/filetaker.h"
#include "testsupport/testfiles.h"
#include "testsupport/testtempfolder.h"

namespace {

using Env = std::vector<std::pair<std::string, std::string>>;

// Two students with a code on each of eight periods (11 to 18, which no
// demo row uses) of every day from the first school day on, all entered on
// the school's last day, which the runs of that day read: an update file of
// over 100 KB, so its rows reach the disk in several writes.
const char kManyRows[] =
    "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 2239) "
    "INSERT INTO Attendance_By_Class SELECT '101', s.id, date('2012-09-04', '+' || (i / 8) || "
    "' days'), 'A', '', CAST(i % 8 + 11 AS TEXT), CAST(i % 8 + 11 AS TEXT), NULL, "
    "'2013-06-14 10:00:00', NULL FROM n, (SELECT '1001' AS id UNION ALL SELECT '1003') s;";

class AttendanceUpdateRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!DemoSource::Available()) GTEST_SKIP() << "the SQLite ODBC driver is not installed";
    ASSERT_TRUE(home_.Ok());
  }

  std::string Out(const std::string& name = "") const {
    return home_.Root() + "/out" + (name.empty() ? "" : "/" + name);
  }

  // An attendance run into Out(); faults arms the shim in the program only.
  Outcome RunAttendance(const Env& faults = {}) { return RunAttendanceInto(Out(), faults); }

  // The program runs with the shim, its wall clock pinned to now_.
  Outcome RunAttendanceInto(const std::string& folder, const Env& faults = {}) {
    QProcess process;
    StartAttendance(process, folder, faults);
    return FinishBridge(process);
  }
  void StartAttendance(QProcess& process, const std::string& folder, const Env& faults = {}) {
    QProcessEnvironment env = DemoEnvironment(*demo_, QString::fromStdString(home_.Root()));
    env.insert(QStringLiteral("LD_PRELOAD"), QLatin1String(kFailIoLibrary));
    env.insert(QStringLiteral("TZ"), QStringLiteral("UTC"));
    env.insert(QString::fromStdString(now_.first), QString::fromStdString(now_.second));
    for (const auto& [name, value] : faults) {
      env.insert(QString::fromStdString(name), QString::fromStdString(value));
    }
    StartDemoProgram(process, env, QString::fromStdString(home_.Root()),
                     DemoRunArguments(QString::fromStdString(folder),
                                      QString::fromStdString(home_.Root() + "/logs"))
                         << QStringLiteral("--att"));
  }

  // The row lines of a complete update file, each split at its TABs; a file
  // under the importer's name that is not complete is a failure of its own.
  static std::vector<std::vector<std::string>> UpdateRows(const QString& path) {
    return UpdateRowsOf(ReadFile(path), path.toStdString());
  }
  static std::vector<std::vector<std::string>> UpdateRowsOf(const std::string& text,
                                                            const std::string& name) {
    std::vector<std::vector<std::string>> rows;
    const size_t timing = text.rfind("//  Timing \r\n");
    EXPECT_TRUE(timing != std::string::npos && text.size() > 4 &&
                text.compare(text.size() - 4, 4, "\r\n\r\n") == 0)
        << name << " is not complete (" << text.size() << " bytes)";
    for (const std::string& line : enginetest::UpdateRowLines(text)) {
      rows.push_back(enginetest::SplitAtTabs(line));
    }
    return rows;
  }

  // student|yyyy-mm-dd|period of a row line.
  static std::string RowKey(const std::vector<std::string>& fields) {
    const std::string& date = fields[1];  // mm/dd/yyyy
    return fields[0] + "|" + date.substr(6, 4) + "-" + date.substr(0, 2) + "-" + date.substr(3, 2) +
           "|" + fields[2];
  }

  // What the importer knows after replaying the update files of the folder
  // in name order: student|date|period -> code TAB excused.
  static std::map<std::string, std::string> ImporterView(const QDir& out) {
    std::map<std::string, std::string> view;
    for (const QString& name : out.entryList({QStringLiteral("*.YDU")}, QDir::Files, QDir::Name)) {
      for (const auto& fields : UpdateRows(out.filePath(name))) {
        view[RowKey(fields)] = fields[3] + "\t" + fields[5];
      }
    }
    return view;
  }

  // The rows of periods 21 and later (which no demo row uses) in an update
  // file's text: student|date|period -> code TAB excused.
  static std::map<std::string, std::string> WatchedRowsOf(const std::string& text,
                                                          const std::string& name) {
    std::map<std::string, std::string> rows;
    for (const auto& fields : UpdateRowsOf(text, name)) {
      if (std::stoi(fields[2]) >= 21) rows[RowKey(fields)] = fields[3] + "\t" + fields[5];
    }
    return rows;
  }

  // An empty output folder and a new demo source with the script run on it.
  void StartAfresh(const std::string& script) {
    QDir(QString::fromStdString(Out())).removeRecursively();
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(Out())));
    demo_.reset();
    demo_ = std::make_unique<DemoSource>(script);
  }

  // Whether there is a PENDING_UPDATE record left.
  bool FileWaits() const {
    sqlite::Database cache;
    cache.Open(Out("Attendance/Attendance.db").c_str(), sqlite::DatabaseKey());
    sqlite::Query waiting(cache);
    waiting.Prepare(
        "SELECT COUNT(*) FROM sqlite_master WHERE name = 'PENDING_UPDATE' AND "
        "EXISTS (SELECT 1 FROM PENDING_UPDATE)");
    const bool waits = waiting.Step() && std::string(waiting.StringColumn(0)) != "0";
    waiting.Finalize();
    return waits;
  }

  // How often each row (student|date|period) stands in the complete update
  // files of the folder.
  std::map<std::string, int> ExportedRows(const std::string& folder = "") const {
    std::map<std::string, int> rows;
    const QDir out(QString::fromStdString(folder.empty() ? Out() : folder));
    for (const QString& name : out.entryList({QStringLiteral("*.YDU")}, QDir::Files)) {
      for (const auto& fields : UpdateRows(out.filePath(name))) ++rows[RowKey(fields)];
    }
    return rows;
  }

  // The cache's rows with a code, and whether each is marked exported; the
  // cache also keeps the rows of the demo's student 1004, who has left and
  // is never sent, which are left out here.
  std::map<std::string, bool> CacheRows() const {
    std::map<std::string, bool> rows;
    sqlite::Database cache;
    cache.Open(Out("Attendance/Attendance.db").c_str(), sqlite::DatabaseKey());
    sqlite::Query query(cache);
    query.Prepare(
        "SELECT stdkey || '|' || attdate || '|' || perkey, oldcode IS newcode FROM PERIOD_ATT "
        "WHERE newcode IS NOT NULL AND stdkey <> '1004'");
    while (query.Step()) rows[query.StringColumn(0)] = std::string(query.StringColumn(1)) == "1";
    query.Finalize();
    return rows;
  }

  // Every row of the cache, all its columns, in key order.
  static std::vector<std::string> CacheTable(const std::string& folder) {
    std::vector<std::string> rows;
    sqlite::Database cache;
    cache.Open((folder + "/Attendance/Attendance.db").c_str(), sqlite::DatabaseKey());
    sqlite::Query query(cache);
    query.Prepare(
        "SELECT quote(stdkey) || quote(attdate) || quote(perkey) || quote(reason) || "
        "quote(excused) || quote(absent) || quote(tardy) || quote(truant) || "
        "quote(discipline) || quote(header) || quote(oldcode) || quote(newcode) FROM PERIOD_ATT "
        "ORDER BY stdkey, attdate, perkey, header");
    while (query.Step()) rows.push_back(query.StringColumn(0));
    query.Finalize();
    return rows;
  }

  // The log files of the runs, with every encoded (level 9) line decoded.
  std::string RunLog() const {
    std::string log;
    const QDir logs(QString::fromStdString(home_.Root() + "/logs"));
    const QLatin1String tag("proprietary:");
    for (const QString& name : logs.entryList({QStringLiteral("*.log")}, QDir::Files)) {
      for (const QByteArray& line : QByteArray::fromStdString(ReadFile(
                                        logs.filePath(name).toStdString()))
                                        .split('\n')) {
        log += line.startsWith(tag) ? QByteArray::fromBase64(line.mid(tag.size())).toStdString()
                                    : line.toStdString();
        log += '\n';
      }
    }
    return log;
  }

  QStringList Leftovers() const {
    return QDir(QString::fromStdString(Out()))
        .entryList({QStringLiteral(".~*")}, QDir::Files | QDir::Hidden);
  }

  // The importer's stash and a global folder for Out() to name.
  std::string Stash() const { return home_.Path("taken"); }
  std::string Global() const { return home_.Path("global"); }
  // A new demo source with the watched rows, Out() empty, and the stash and
  // the global folder there and empty.
  void StartWatched();
  class Importer;

  TestTempFolder home_;
  std::unique_ptr<DemoSource> demo_;
  // The moment the next run takes as now: the school's last day, after the
  // entries of kManyRows unless a test moves it.
  std::pair<std::string, std::string> now_ = FailIoClock(2013, 6, 14, 12, 0);
};

// Each step of writing the update file fails, or the run is killed there;
// the run after it exports what the broken run did not send, and nothing
// twice: the marks are committed with the record of their complete file,
// which the next run puts in place when the broken one could not.
TEST_F(AttendanceUpdateRunTest, AFaultAtAnyStepLosesNoRow) {
  struct Case {
    const char* name;
    Env faults;
    bool placedByBroken;  // the broken run's file stands when it ends
  };
  const Env rowWrite = {
      {"FAILIO_OP", "write"}, {"FAILIO_NAME", "Update"}, {"FAILIO_AFTER", "3000"}};
  // The complete file is renamed twice: to the name it is recorded under,
  // then, after the commit, to the importer's.
  const Env recordedName = {{"FAILIO_OP", "rename"}, {"FAILIO_NAME", "Update"}};
  const Env rename = {{"FAILIO_OP", "rename"}, {"FAILIO_NAME", "Update"}, {"FAILIO_SKIP", "1"}};
  // The cache syncs three times a transaction: the fill's, then the one of
  // the marks and their file's record, then the one that forgets it.
  const Env commit = {
      {"FAILIO_OP", "fsync"}, {"FAILIO_NAME", "Attendance.db"}, {"FAILIO_SKIP", "3"}};
  const Env forget = {
      {"FAILIO_OP", "fsync"}, {"FAILIO_NAME", "Attendance.db"}, {"FAILIO_SKIP", "6"}};
  const Env kill = {{"FAILIO_KILL", "1"}};
  auto with = [](Env a, const Env& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  const Case kCases[] = {
      {"a row line cannot be written", rowWrite, false},
      {"the last buffer cannot be flushed",
       {{"FAILIO_OP", "write"}, {"FAILIO_NAME", "Update"}, {"FAILIO_AFTER", "70000"}},
       false},
      {"the sync fails", {{"FAILIO_OP", "fsync"}, {"FAILIO_NAME", "Update"}}, false},
      {"the close fails", {{"FAILIO_OP", "close"}, {"FAILIO_NAME", "Update"}}, false},
      {"the rename to the name it is recorded under fails", recordedName, false},
      {"the marks cannot be committed", commit, false},
      {"the rename after the commit fails", rename, false},
      {"the record cannot be forgotten", forget, true},
      {"the cache's disk is full while the rows are stored",
       {{"FAILIO_OP", "write"}, {"FAILIO_NAME", "Attendance.db"}},
       false},
      {"killed while writing a row line", with(rowWrite, kill), false},
      {"killed while the marks commit", with(commit, kill), false},
      {"killed at the rename", with(rename, kill), false},
      {"killed while the record is forgotten", with(forget, kill), true},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // A folder in use: its first run is done, then the source changes.
    QDir(QString::fromStdString(Out())).removeRecursively();
    demo_.reset();
    demo_ = std::make_unique<DemoSource>();
    now_ = FailIoClock(2013, 6, 14, 9, 0);
    ASSERT_EQ(RunAttendance().code, 0);
    const size_t exportedBefore = ExportedRows().size();
    demo_->Apply(kManyRows);

    now_ = FailIoClock(2013, 6, 14, 12, 0);
    const Outcome broken = RunAttendance(c.faults);
    EXPECT_NE(broken.code, 0) << broken.out;
    // A failure is said, and the cache's failures name the cache.
    const bool killed = c.faults.back().first == "FAILIO_KILL";
    if (!killed) {
      EXPECT_NE(broken.out.find("log\tError "), std::string::npos) << broken.out;
    }
    if (!killed && c.faults[1].second == "Attendance.db") {
      EXPECT_NE(broken.out.find("The attendance cache " + Out("Attendance/Attendance.db") +
                                " could not be updated: "),
                std::string::npos)
          << broken.out;
    }
    const size_t placedByBroken = ExportedRows().size() - exportedBefore;

    now_ = FailIoClock(2013, 6, 14, 12, 30);
    const Outcome next = RunAttendance();
    ASSERT_EQ(next.code, 0) << next.out;
    EXPECT_TRUE(Leftovers().isEmpty()) << Leftovers().join(QLatin1Char(' ')).toStdString();

    const std::map<std::string, bool> cache = CacheRows();
    const std::map<std::string, int> exported = ExportedRows();
    ASSERT_GT(cache.size(), 4000u);
    for (const auto& [row, marked] : cache) {
      EXPECT_TRUE(marked) << row;
      const auto found = exported.find(row);
      ASSERT_NE(found, exported.end()) << row << " was lost";
      EXPECT_EQ(found->second, 1) << row << " was sent twice";
    }
    EXPECT_EQ(exported.size(), cache.size());
    if (c.placedByBroken) {
      EXPECT_GT(placedByBroken, 4000u);
    } else {
      EXPECT_EQ(placedByBroken, 0u);
    }
  }
}

// A run that finds the folder held by another run changes nothing in it.
TEST_F(AttendanceUpdateRunTest, ASecondRunIntoAHeldFolderChangesNothing) {
  demo_ = std::make_unique<DemoSource>();
  ASSERT_EQ(RunAttendance().code, 0);
  auto snapshot = [this]() {
    std::string all;
    const QDir out(QString::fromStdString(Out()));
    for (const QString& name :
         out.entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name)) {
      all += name.toStdString() + "=" + ReadFile(out.filePath(name)) + "\n";
    }
    return all;
  };
  const std::string before = snapshot();
  OutputFolderLock running;
  ASSERT_TRUE(running.Take(QString::fromStdString(Out())));

  const Outcome refused = RunAttendance();
  EXPECT_EQ(refused.code, 1);
  EXPECT_NE(refused.err.find("error\tFolder In Use\tAnother run is using the output folder " +
                             Out() + "; this run changed nothing in it.\n"),
            std::string::npos)
      << refused.err;
  EXPECT_EQ(snapshot(), before);
}

// Two runs started together: one refuses or they run one after the other;
// either way every row is exported once and the folder is whole.
TEST_F(AttendanceUpdateRunTest, TwoRunsAtOnceShareNoFolder) {
  demo_ = std::make_unique<DemoSource>(kManyRows);
  Outcome first;
  Outcome second;
  {
    auto start = [this](Outcome* outcome) { *outcome = RunAttendance(); };
    std::thread a(start, &first);
    std::thread b(start, &second);
    a.join();
    b.join();
  }
  EXPECT_TRUE(first.code == 0 || second.code == 0);
  for (const Outcome* o : {&first, &second}) {
    if (o->code != 0) {
      EXPECT_NE(o->err.find("error\tFolder In Use\t"), std::string::npos) << o->err;
    }
  }
  const std::map<std::string, int> exported = ExportedRows();
  for (const auto& [row, marked] : CacheRows()) {
    EXPECT_TRUE(marked) << row;
    const auto found = exported.find(row);
    ASSERT_NE(found, exported.end()) << row << " was lost";
    EXPECT_EQ(found->second, 1) << row;
  }
  EXPECT_TRUE(Leftovers().isEmpty());
}

// A cache table made by another program, with the same columns and key,
// is stored and marked by the plain statements; the table made here takes
// the shorter ones. Both give the same cache and the same update files,
// on the first run and on one that reads changed codes.
TEST_F(AttendanceUpdateRunTest, ACacheTableMadeElsewhereEndsAsTheOneMadeHere) {
  demo_ = std::make_unique<DemoSource>(kManyRows);
  const std::string elsewhere = home_.Root() + "/elsewhere";
  ASSERT_TRUE(QDir().mkpath(QString::fromStdString(elsewhere + "/Attendance")));
  {
    sqlite::Database cache;
    cache.Open((elsewhere + "/Attendance/Attendance.db").c_str(), sqlite::DatabaseKey());
    cache.Execute(
        "CREATE TABLE PERIOD_ATT (stdkey VARCHAR(100), attdate DATETIME, perkey VARCHAR(100), "
        "reason VARCHAR(100), excused VARCHAR(100), absent VARCHAR(100), tardy VARCHAR(100), "
        "truant VARCHAR(100), discipline VARCHAR(100), header VARCHAR(10), "
        "oldcode VARCHAR(100), newcode VARCHAR(100), "
        "PRIMARY KEY(stdkey, attdate, perkey, header))");
  }
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round == 0 ? "first run" : "changed codes");
    now_ = FailIoClock(2013, 6, 14, 12 + round, 0);
    if (round == 1) {
      demo_->Apply(
          "UPDATE Attendance_By_Class SET Attendance_Code = 'T', "
          "Date_Changed = '2013-06-14 11:00:00' WHERE ID_Number = '1001' AND "
          "Period_From IN ('12', '15');");
    }
    ASSERT_EQ(RunAttendance().code, 0);
    ASSERT_EQ(RunAttendanceInto(elsewhere).code, 0);
    const std::vector<std::string> cache = CacheTable(Out());
    ASSERT_GT(cache.size(), 4000u);
    EXPECT_EQ(cache, CacheTable(elsewhere));
    EXPECT_EQ(ExportedRows(), ExportedRows(elsewhere));
  }
  // Two periods of one student on each of 280 days took the new code and
  // were exported with it.
  size_t changed = 0;
  for (const std::string& row : CacheTable(Out())) {
    const std::string tail = "'T''T'";
    if (row.rfind("'1001'", 0) == 0 && row.size() > tail.size() &&
        row.compare(row.size() - tail.size(), tail.size(), tail) == 0) {
      ++changed;
    }
  }
  EXPECT_EQ(changed, 560u);
}

// ---- Changes over several runs ----

// Each fault of the issue, shown by two runs with a change between them:
// the importer's view after the second run holds the source's values.
TEST_F(AttendanceUpdateRunTest, EveryKindOfChangeReachesTheImporter) {
  struct Case {
    const char* name;
    const char* before;  // the source at the first run (added rows)
    const char* change;  // made between the runs
    Env firstFaults;     // the first run dies of them; a clean run follows at once
    std::pair<std::string, std::string> secondNow;
    std::map<std::string, std::string> expected;  // of the rows of periods 31 and 32
    // A change that takes the student away: made while away and read by a
    // run then, and made after that run, before the student returns.
    const char* whileAway = "";
    const char* beforeReturn = "";
  };
  const char* kAbsence =
      "INSERT INTO Attendance_By_Class VALUES ('101', '1001', '2013-05-20', 'A', '31', '31', "
      "'31', NULL, '2013-06-10 08:00:00', NULL);";
  const char* kLeaves =
      "UPDATE Demographics SET Exit_Date = '2013-06-10', Exit_Code = '02' WHERE ID_Number = "
      "'1001';";
  const char* kChangedWhileAway =
      "UPDATE Attendance_By_Class SET Attendance_Code = 'M', Excused_code = 'E', "
      "Date_Changed = '2013-06-10 15:00:00' WHERE Period = '31';";
  const Case kCases[] = {
      {"a kill while the marks commit, then the code goes back to the one sent before",
       kAbsence,
       "UPDATE Attendance_By_Class SET Attendance_Code = 'A', Date_Changed = "
       "'2013-06-11 09:00:00' WHERE Period = '31';",
       {{"FAILIO_OP", "fsync"},
        {"FAILIO_NAME", "Attendance.db"},
        {"FAILIO_SKIP", "3"},
        {"FAILIO_KILL", "1"}},
       FailIoClock(2013, 6, 11, 12, 0),
       {{"1001|2013-05-20|31", "A\tN"}}},
      {"a kill after the marks' commit, then the code goes back to the one sent before",
       kAbsence,
       "UPDATE Attendance_By_Class SET Attendance_Code = 'A', Date_Changed = "
       "'2013-06-11 09:00:00' WHERE Period = '31';",
       {{"FAILIO_OP", "rename"}, {"FAILIO_NAME", "Update"}, {"FAILIO_KILL", "1"}},
       FailIoClock(2013, 6, 11, 12, 0),
       {{"1001|2013-05-20|31", "A\tN"}}},
      {"an absence of the year entered after its last day",
       kAbsence,
       "INSERT INTO Attendance_By_Class VALUES ('101', '1002', '2013-06-12', 'T', '32', '32', "
       "'32', NULL, '2013-06-24 09:00:00', NULL), ('101', '1002', '2013-06-17', 'A', '32', "
       "'32', '32', NULL, '2013-06-24 09:00:00', NULL);",
       {},
       FailIoClock(2013, 6, 25, 12, 0),
       {{"1001|2013-05-20|31", "A\tN"}, {"1002|2013-06-12|32", "T\tN"}}},
      {"a change made while the student was away, sent when the student returns",
       kAbsence,
       kLeaves,
       {},
       FailIoClock(2013, 6, 11, 12, 0),
       {{"1001|2013-05-20|31", "M\tY"}},
       kChangedWhileAway},
      {"a change made while the student was away, the number padded in the source, sent when "
       "the student returns",
       "INSERT INTO Attendance_By_Class VALUES ('101', '1001 ', '2013-05-20', 'A', '31', '31', "
       "'31', NULL, '2013-06-10 08:00:00', NULL);",
       kLeaves,
       {},
       FailIoClock(2013, 6, 11, 12, 0),
       {{"1001|2013-05-20|31", "M\tY"}},
       kChangedWhileAway},
      {"an absence added while the student was away and deleted before the return is not "
       "sent, the change still in the source is",
       kAbsence,
       kLeaves,
       {},
       FailIoClock(2013, 6, 11, 12, 0),
       {{"1001|2013-05-20|31", "M\tY"}},
       "UPDATE Attendance_By_Class SET Attendance_Code = 'M', Excused_code = 'E', "
       "Date_Changed = '2013-06-10 15:00:00' WHERE Period = '31'; INSERT INTO "
       "Attendance_By_Class VALUES ('101', '1001', '2013-05-21', 'A', '32', '32', '32', NULL, "
       "'2013-06-10 15:00:00', NULL);",
       "DELETE FROM Attendance_By_Class WHERE Period = '32';"},
      {"a row changed while the student was away and deleted before the return keeps what "
       "was sent before",
       kAbsence,
       kLeaves,
       {},
       FailIoClock(2013, 6, 11, 12, 0),
       {{"1001|2013-05-20|31", "A\tN"}},
       kChangedWhileAway,
       "DELETE FROM Attendance_By_Class WHERE Period = '31';"},
      {"the excused flag alone",
       kAbsence,
       "UPDATE Attendance_By_Class SET Excused_code = 'E', Date_Changed = "
       "'2013-06-11 09:00:00' WHERE Period = '31';",
       {},
       FailIoClock(2013, 6, 11, 12, 0),
       {{"1001|2013-05-20|31", "A\tY"}}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    QDir(QString::fromStdString(Out())).removeRecursively();
    demo_.reset();
    demo_ = std::make_unique<DemoSource>(c.before);
    now_ = FailIoClock(2013, 6, 10, 12, 0);
    ASSERT_EQ(RunAttendance().code, 0);
    const bool away = std::string(c.change).rfind("UPDATE Demographics", 0) == 0;
    if (!c.firstFaults.empty()) {
      // The source changed again before the run that dies.
      demo_->Apply(
          "UPDATE Attendance_By_Class SET Attendance_Code = 'T', Date_Changed = "
          "'2013-06-10 13:00:00' WHERE Period = '31';");
      now_ = FailIoClock(2013, 6, 10, 14, 0);
      EXPECT_NE(RunAttendance(c.firstFaults).code, 0);
    }
    demo_->Apply(c.change);
    if (away) {
      demo_->Apply(c.whileAway);
      now_ = FailIoClock(2013, 6, 10, 16, 0);
      ASSERT_EQ(RunAttendance().code, 0);
      demo_->Apply(std::string(c.beforeReturn) +
                   "UPDATE Demographics SET Exit_Date = NULL, Exit_Code = NULL WHERE ID_Number "
                   "= '1001';");
    }
    now_ = c.secondNow;
    ASSERT_EQ(RunAttendance().code, 0);
    std::map<std::string, std::string> view;
    for (const auto& [key, value] : ImporterView(QDir(QString::fromStdString(Out())))) {
      const std::string period = key.substr(key.rfind('|') + 1);
      if (period == "31" || period == "32") view[key] = value;
    }
    EXPECT_EQ(view, c.expected);
    // Nothing is left waiting: what was not sent was dropped.
    for (const auto& [row, marked] : CacheRows()) EXPECT_TRUE(marked) << row;
    EXPECT_TRUE(Leftovers().isEmpty()) << Leftovers().join(QLatin1Char(' ')).toStdString();
  }
}

// A row changed and deleted while its student was away keeps, on the
// return, the code the importer holds: entered again with that code it is
// no change, with another it is sent once.
TEST_F(AttendanceUpdateRunTest, ARowDroppedOnTheReturnKeepsWhatTheImporterHolds) {
  struct Case {
    const char* name;
    const char* code;  // of the row entered again after the return
    int sends;         // of the row, over every update file
    std::string view;  // what the importer holds of it in the end
  };
  const Case kCases[] = {
      {"entered again with the code the importer holds", "A", 1, "A\tN"},
      {"entered again with another code", "T", 2, "T\tN"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    QDir(QString::fromStdString(Out())).removeRecursively();
    demo_.reset();
    demo_ = std::make_unique<DemoSource>(
        "INSERT INTO Attendance_By_Class VALUES ('101', '1001', '2013-05-20', 'A', '31', '31', "
        "'31', NULL, '2013-06-10 08:00:00', NULL);");
    // The source as changed before each run, and the run's moment.
    const std::pair<std::string, std::pair<std::string, std::string>> kSteps[] = {
        {"", FailIoClock(2013, 6, 10, 12, 0)},
        {"UPDATE Demographics SET Exit_Date = '2013-06-10', Exit_Code = '02' WHERE ID_Number = "
         "'1001'; UPDATE Attendance_By_Class SET Attendance_Code = 'M', Date_Changed = "
         "'2013-06-10 15:00:00' WHERE Period = '31';",
         FailIoClock(2013, 6, 10, 16, 0)},
        {"DELETE FROM Attendance_By_Class WHERE Period = '31'; UPDATE Demographics SET Exit_Date "
         "= NULL, Exit_Code = NULL WHERE ID_Number = '1001';",
         FailIoClock(2013, 6, 11, 12, 0)},
        {std::string("INSERT INTO Attendance_By_Class VALUES ('101', '1001', '2013-05-20', '") +
             c.code + "', '31', '31', '31', NULL, '2013-06-12 08:00:00', NULL);",
         FailIoClock(2013, 6, 12, 12, 0)},
    };
    for (const auto& [sql, at] : kSteps) {
      if (!sql.empty()) demo_->Apply(sql);
      now_ = at;
      ASSERT_EQ(RunAttendance().code, 0) << sql;
    }
    EXPECT_EQ(ExportedRows()["1001|2013-05-20|31"], c.sends);
    EXPECT_EQ(ImporterView(QDir(QString::fromStdString(Out())))["1001|2013-05-20|31"], c.view);
    for (const auto& [row, marked] : CacheRows()) EXPECT_TRUE(marked) << row;
  }
}

// However many students return, the check reads the source once for each
// week of absence dates from a day of their waiting rows on, and no other
// week: the attendance query limited by the absence date, where the fill's
// window queries are limited by the change stamps. A padded number, and a
// row one of them lost while away, are told apart within that read; the
// row lost is proved gone by one more read, without bounds.
TEST_F(AttendanceUpdateRunTest, ReturningStudentsAreCheckedInTheWeeksOfTheirWaitingRows) {
  demo_ = std::make_unique<DemoSource>(
      "INSERT INTO Attendance_By_Class VALUES ('101', '1001', '2013-05-20', 'A', '31', '31', "
      "'31', NULL, '2013-06-10 08:00:00', NULL), ('101', '1002 ', '2013-05-20', 'A', '31', "
      "'31', '31', NULL, '2013-06-10 08:00:00', NULL), ('101', '1003', '2013-05-20', 'A', '31', "
      "'31', '31', NULL, '2013-06-10 08:00:00', NULL), ('101', '1001', '2013-06-03', 'A', "
      "'31', '31', '31', NULL, '2013-06-10 08:00:00', NULL);");
  now_ = FailIoClock(2013, 6, 10, 12, 0);
  ASSERT_EQ(RunAttendance().code, 0);
  const char kThree[] = "ID_Number IN ('1001', '1002', '1003');";
  demo_->Apply(std::string("UPDATE Demographics SET Exit_Date = '2013-06-10', Exit_Code = '02' "
                           "WHERE ") +
               kThree +
               "UPDATE Attendance_By_Class SET Attendance_Code = 'M', Date_Changed = "
               "'2013-06-10 15:00:00' WHERE Period = '31';");
  now_ = FailIoClock(2013, 6, 10, 16, 0);
  ASSERT_EQ(RunAttendance().code, 0);
  demo_->Apply(
      std::string("DELETE FROM Attendance_By_Class WHERE Period = '31' AND ID_Number = '1003';"
                  "UPDATE Demographics SET Exit_Date = NULL, Exit_Code = NULL WHERE ") +
      kThree);
  QDir(QString::fromStdString(home_.Root() + "/logs")).removeRecursively();
  now_ = FailIoClock(2013, 6, 11, 12, 0);
  ASSERT_EQ(RunAttendance().code, 0);

  const QDir out(QString::fromStdString(Out()));
  const QStringList files = out.entryList({QStringLiteral("*.YDU")}, QDir::Files, QDir::Name);
  ASSERT_FALSE(files.isEmpty());
  std::vector<std::string> sent;
  for (const auto& fields : UpdateRows(out.filePath(files.last()))) {
    sent.push_back(RowKey(fields) + "|" + fields[3]);
  }
  EXPECT_EQ(sent, (std::vector<std::string>{"1001|2013-05-20|31|M", "1002|2013-05-20|31|M",
                                            "1001|2013-06-03|31|M"}));

  int windows = 0;
  std::vector<std::string> checks;  // the bounds of each of the check's reads
  std::string log;
  const QDir logs(QString::fromStdString(home_.Root() + "/logs"));
  for (const QString& name : logs.entryList({QStringLiteral("*.log")}, QDir::Files)) {
    log += ReadFile(logs.filePath(name).toStdString());
  }
  // Each query the program runs is logged, encoded, after the line that
  // says so.
  const QLatin1String tag("proprietary:");
  const QStringList lines = QString::fromLatin1(log.c_str()).split(QStringLiteral("\r\n"));
  for (qsizetype i = 1; i < lines.size(); ++i) {
    if (!lines[i - 1].contains(QLatin1String("ODBCDataAccess::RunQuery: Running Query")) ||
        !lines[i].startsWith(tag)) {
      continue;
    }
    const std::string sql =
        QByteArray::fromBase64(lines[i].mid(tag.size()).toLatin1()).toStdString();
    if (sql.find("FROM Attendance_By_Class") == std::string::npos) continue;
    if (sql.find("Date_Entered >=") != std::string::npos) {
      ++windows;
      continue;
    }
    const size_t bounds = sql.find(" AND att.Absence_Date >=");
    if (bounds != std::string::npos) {
      checks.push_back(sql.substr(bounds));
    } else {
      const bool none = sql.find("Absence_Date <") == std::string::npos &&
                        sql.find("Absence_Date >") == std::string::npos;
      checks.push_back(none ? "without bounds" : sql);
    }
  }
  EXPECT_GT(windows, 0);
  EXPECT_EQ(checks,
            (std::vector<std::string>{
                " AND att.Absence_Date >= #20-May-2013# AND att.Absence_Date < #27-May-2013#",
                " AND att.Absence_Date >= #03-Jun-2013# AND att.Absence_Date < #10-Jun-2013#",
                "without bounds"}))
      << log;
  for (const char* line :
       {"Attendance: the reads of their weeks lack 1 waiting row of the returning students; the "
        "source is read once over every date.",
        "Attendance: dropped the waiting row of student 1003 on 2013-05-20, AttPerRef 31, code "
        "M: the source no longer holds it.",
        "Attendance: the source no longer holds the row that waited for returning student 1003: "
        "dropped, not sent.",
        "Attendance: of the 4 rows that waited for 3 returning students, the source no longer "
        "holds 1: dropped, not sent."}) {
    EXPECT_NE(log.find(line), std::string::npos) << line;
  }
  EXPECT_EQ(log.find("waited for returning student 1001"), std::string::npos)
      << "a line for a student who lost no row";
}

// Absence dates stored as texts in forms the database compares otherwise
// than the driver reads them: a week's read with its bounds in SQL misses
// some and gives another (2012-09-1, read as the first, compares inside the
// week from the eighth). A returning student's waiting rows under them are
// all sent, as a student who stays gets them; a row deleted while away is
// still dropped; and neither that run nor the next fails.
TEST_F(AttendanceUpdateRunTest, ReturningStudentsRowsUnderDatesInAnyFormAreSentUnlessGone) {
  struct Row {
    const char* stored;  // Absence_Date
    const char* day;     // as read
    const char* period;
  };
  const Row kRows[] = {{"2013-1-7", "2013-01-07", "31"},   {"2013-1-9", "2013-01-09", "32"},
                       {"2013/01/15", "2013-01-15", "33"}, {" 2012-09-05", "2012-09-05", "34"},
                       {"2012-9-5", "2012-09-05", "35"},   {"2012-09-1", "2012-09-01", "36"},
                       {"2012-09-08", "2012-09-08", "37"}, {"2013-05-20", "2013-05-20", "38"}};
  std::string rows;
  for (const Row& row : kRows) {
    rows += std::string(rows.empty() ? "" : ", ") + "('101', '1001', '" + row.stored + "', 'A', '" +
            row.period + "', '" + row.period + "', '" + row.period +
            "', NULL, '2013-06-10 08:00:00', NULL)";
  }
  demo_ = std::make_unique<DemoSource>("INSERT INTO Attendance_By_Class VALUES " + rows + ";");
  now_ = FailIoClock(2013, 6, 10, 12, 0);
  ASSERT_EQ(RunAttendance().code, 0);
  const QDir out(QString::fromStdString(Out()));
  auto watched = [&out] {
    std::map<std::string, std::string> view;
    for (const auto& [key, value] : ImporterView(out)) {
      if (std::stoi(key.substr(key.rfind('|') + 1)) >= 31) view[key] = value;
    }
    return view;
  };
  std::map<std::string, std::string> expected;
  for (const Row& row : kRows) expected[std::string("1001|") + row.day + "|" + row.period] = "A\tN";
  ASSERT_EQ(watched(), expected) << "the fill reads every form as its day";

  demo_->Apply(
      "UPDATE Demographics SET Exit_Date = '2013-06-10', Exit_Code = '02' WHERE ID_Number = "
      "'1001'; UPDATE Attendance_By_Class SET Attendance_Code = 'M', Date_Changed = "
      "'2013-06-10 15:00:00' WHERE CAST(Period AS INTEGER) >= 31;");
  now_ = FailIoClock(2013, 6, 10, 16, 0);
  ASSERT_EQ(RunAttendance().code, 0);
  EXPECT_EQ(watched(), expected) << "the rows wait";
  demo_->Apply(
      "DELETE FROM Attendance_By_Class WHERE Period = '38'; UPDATE Demographics SET Exit_Date = "
      "NULL, Exit_Code = NULL WHERE ID_Number = '1001';");
  QDir(QString::fromStdString(home_.Root() + "/logs")).removeRecursively();
  now_ = FailIoClock(2013, 6, 11, 12, 0);
  const Outcome back = RunAttendance();
  ASSERT_EQ(back.code, 0) << back.out << back.err;
  for (auto& [key, value] : expected) {
    if (key.substr(key.rfind('|') + 1) != "38") value = "M\tN";
  }
  EXPECT_EQ(watched(), expected) << "only the deleted row keeps what was sent before";
  for (const auto& [row, marked] : CacheRows()) EXPECT_TRUE(marked) << row;
  std::string log;
  const QDir logs(QString::fromStdString(home_.Root() + "/logs"));
  for (const QString& name : logs.entryList({QStringLiteral("*.log")}, QDir::Files)) {
    log += ReadFile(logs.filePath(name).toStdString());
  }
  EXPECT_NE(log.find("Attendance: of the 8 rows that waited for returning student 1001, the "
                     "source no longer holds 1: dropped, not sent."),
            std::string::npos)
      << log;

  now_ = FailIoClock(2013, 6, 12, 12, 0);
  EXPECT_EQ(RunAttendance().code, 0);
  EXPECT_EQ(watched(), expected);
}

// The text of a moment for the source's stamps.
std::string StampText(int64_t seconds) {
  const time_t moment = static_cast<time_t>(seconds);
  struct tm parts = {};
  gmtime_r(&moment, &parts);
  char text[32];
  strftime(text, sizeof(text), "%Y-%m-%d %H:%M:%S", &parts);
  return text;
}

// A school's life over many runs into one folder: a seeded sequence of
// source changes (new absences, code changes, changes back, excused-only
// changes, entries after the last day, a student leaving and returning)
// with a run killed at each step of the export in turn, each followed by a
// clean run. After every clean run the update files replayed in name order
// give exactly the source's code and flag of every row of every included
// student; no row of a student never included is sent; and a row is sent
// again only after the source changed it.
TEST_F(AttendanceUpdateRunTest, ManyRunsWithChangesAndKillsGiveTheImporterTheSource) {
  demo_ = std::make_unique<DemoSource>();
  std::mt19937 random(17);
  auto pick = [&random](size_t n) { return static_cast<size_t>(random() % n); };
  const std::vector<std::string> kStudents = {"1001", "1002", "1003", "1004"};
  const std::string kNever = "1004";      // left before the year's end: never included
  const std::string kReturning = "1003";  // leaves and returns
  const std::vector<std::string> kDates = {"2012-09-10", "2012-11-05", "2013-01-14",
                                           "2013-03-18", "2013-05-20", "2013-06-14"};
  const std::vector<std::string> kPeriods = {"21", "22", "23"};
  const std::vector<std::string> kCodes = {"A", "T", "M"};

  struct SourceRow {
    std::string code;
    bool excused = false;
    std::vector<std::string> earlier;  // codes it had, for changes back
    std::vector<int> changedBefore;    // the runs each change came before
  };
  std::map<std::string, SourceRow> source;  // student|date|period
  std::vector<std::string> keys;
  std::set<std::string> nextYear;  // rows dated after the last day
  bool away = false;

  const std::vector<Env> kFaults = [] {
    std::vector<Env> faults = {
        {{"FAILIO_OP", "write"}, {"FAILIO_NAME", "Update"}, {"FAILIO_AFTER", "100"}},
        {{"FAILIO_OP", "write"}, {"FAILIO_NAME", "Update"}, {"FAILIO_AFTER", "1500"}},
        {{"FAILIO_OP", "fsync"}, {"FAILIO_NAME", "Update"}},
        {{"FAILIO_OP", "close"}, {"FAILIO_NAME", "Update"}},
        {{"FAILIO_OP", "rename"}, {"FAILIO_NAME", "Update"}},
    };
    // Every sync of the cache: the fill's commit, the marks' with their
    // file's record, the one that forgets the record.
    for (int skip = 0; skip < 9; ++skip) {
      faults.push_back({{"FAILIO_OP", "fsync"},
                        {"FAILIO_NAME", "Attendance.db"},
                        {"FAILIO_SKIP", std::to_string(skip)}});
    }
    for (Env& fault : faults) fault.push_back({"FAILIO_KILL", "1"});
    return faults;
  }();

  std::vector<int64_t> runTimes;  // the moment of each run, in order
  std::map<std::string, int> lastSent;
  std::map<std::string, std::string> view;
  std::set<QString> seen;
  std::map<std::string, int> demoSent;
  const QDir out(QString::fromStdString(Out()));
  auto runOf = [&runTimes](const QString& name) {
    // "Update YYYYMMDDHHNNSS.YDU": a later second than its run's at most.
    const QDateTime stamp =
        QDateTime::fromString(name.mid(7, 14), QStringLiteral("yyyyMMddHHmmss"));
    const int64_t seconds =
        QDateTime(stamp.date(), stamp.time(), QTimeZone::utc()).toSecsSinceEpoch();
    int run = -1;
    for (size_t i = 0; i < runTimes.size(); ++i) {
      if (runTimes[i] <= seconds) run = static_cast<int>(i);
    }
    return run;
  };

  // Replays the files that are new since the last look.
  auto check = [&](const std::string& when) {
    SCOPED_TRACE(when);
    for (const QString& name : out.entryList({QStringLiteral("*.YDU")}, QDir::Files, QDir::Name)) {
      if (!seen.insert(name).second) continue;
      const int run = runOf(name);
      for (const auto& fields : UpdateRows(out.filePath(name))) {
        const std::string key = RowKey(fields);
        EXPECT_NE(fields[0], kNever) << key << " of a student never included was sent";
        // The demo's own rows lie on periods 1 to 6 and never change.
        if (std::stoi(fields[2]) < 21) {
          EXPECT_EQ(++demoSent[key], 1) << key << " was sent twice";
          continue;
        }
        const auto found = source.find(key);
        if (found == source.end()) {
          ADD_FAILURE() << key << " is no row of the year";
          continue;
        }
        const int last = lastSent.count(key) ? lastSent[key] : -1;
        bool changed = false;
        for (int before : found->second.changedBefore) changed |= before > last && before <= run;
        EXPECT_TRUE(changed) << key << " in " << name.toStdString()
                             << " was sent again without a change";
        lastSent[key] = run;
        view[key] = fields[3] + "\t" + fields[5];
      }
    }
    for (const auto& [key, row] : source) {
      const std::string student = key.substr(0, 4);
      if (student == kNever || (student == kReturning && away)) continue;
      const auto found = view.find(key);
      const std::string expected = row.code + "\t" + (row.excused ? "Y" : "N");
      EXPECT_TRUE(found != view.end() && found->second == expected)
          << key << ": the importer has "
          << (found == view.end() ? std::string("nothing") : found->second) << ", the source "
          << expected;
    }
    EXPECT_TRUE(Leftovers().isEmpty()) << Leftovers().join(QLatin1Char(' ')).toStdString();
  };

  auto run = [&](int64_t at, const Env& faults) {
    runTimes.push_back(at);
    now_ = {"FAILIO_CLOCK", std::to_string(static_cast<long long>(at))};
    return RunAttendance(faults);
  };

  struct tm start = {};
  start.tm_year = 2013 - 1900;
  start.tm_mon = 5;
  start.tm_mday = 1;
  start.tm_hour = 6;
  int64_t at = static_cast<int64_t>(timegm(&start));
  const int64_t lastDayEnd = at + 14 * 86400 - 6 * 3600;  // 2013-06-15 00:00
  size_t fault = 0;
  int killed = 0;
  for (int step = 0; step < 60; ++step) {
    at += 18 * 3600;
    const std::string stamp = "'" + StampText(at - 3600) + "'";
    const int next = static_cast<int>(runTimes.size());
    std::string sql;
    const int changes = step == 0 ? 10 : 2 + static_cast<int>(pick(4));
    for (int n = 0; n < changes; ++n) {
      const size_t op = keys.empty() ? 0 : pick(6);
      if (op == 0 || op == 5) {
        const std::string student = kStudents[pick(kStudents.size())];
        const std::string period = kPeriods[pick(kPeriods.size())];
        if (op == 5 && at > lastDayEnd) {
          // The next year's first entries, after the last day.
          const std::string date = "2013-06-2" + std::to_string(pick(5));
          nextYear.insert(student + "|" + date + "|" + period);
          sql += "INSERT INTO Attendance_By_Class VALUES ('101', '" + student + "', '" + date +
                 "', 'A', '" + period + "', '" + period + "', '" + period + "', NULL, " + stamp +
                 ", NULL);";
          continue;
        }
        const std::string date = kDates[pick(kDates.size())];
        const std::string key = student + "|" + date + "|" + period;
        if (source.count(key)) continue;
        SourceRow& row = source[key];
        row.code = kCodes[pick(kCodes.size())];
        row.excused = pick(2) == 0;
        row.changedBefore.push_back(next);
        keys.push_back(key);
        sql += "INSERT INTO Attendance_By_Class VALUES ('101', '" + student + "', '" + date +
               "', '" + row.code + "', '" + period + "', '" + period + "', '" + period + "', " +
               (row.excused ? "'E'" : "NULL") + ", " + stamp + ", NULL);";
        continue;
      }
      if (op == 4) {
        if (step % 5 != 2) continue;
        away = !away;
        sql += away ? "UPDATE Demographics SET Exit_Date = '2013-06-01', Exit_Code = '02' "
                      "WHERE ID_Number = '" +
                          kReturning + "';"
                    : "UPDATE Demographics SET Exit_Date = NULL, Exit_Code = NULL WHERE "
                      "ID_Number = '" +
                          kReturning + "';";
        continue;
      }
      const std::string& key = keys[pick(keys.size())];
      SourceRow& row = source[key];
      if (op == 1) {  // another code
        row.earlier.push_back(row.code);
        std::string code;
        do code = kCodes[pick(kCodes.size())];
        while (code == row.code);
        row.code = code;
      } else if (op == 2) {  // back to the code before
        if (row.earlier.empty()) continue;
        row.code = row.earlier.back();
        row.earlier.pop_back();
      } else {  // the excused flag alone
        row.excused = !row.excused;
      }
      row.changedBefore.push_back(next);
      const size_t bar = key.find('|');
      sql += "UPDATE Attendance_By_Class SET Attendance_Code = '" + row.code +
             "', Excused_code = " + (row.excused ? "'E'" : "NULL") + ", Date_Changed = " + stamp +
             " WHERE ID_Number = '" + key.substr(0, bar) + "' AND Absence_Date = '" +
             key.substr(bar + 1, 10) + "' AND Period = '" + key.substr(bar + 12) + "';";
    }
    if (!sql.empty()) demo_->Apply(sql);

    if (step % 3 != 0) {
      const Env& faults = kFaults[fault++ % kFaults.size()];
      const Outcome broken = run(at, faults);
      if (broken.code == 0) {
        check("step " + std::to_string(step) + ", the fault did not strike");
      } else {
        ++killed;
      }
      at += 600;
    }
    const Outcome clean = run(at, {});
    ASSERT_EQ(clean.code, 0) << clean.out;
    check("step " + std::to_string(step));
  }
  // Most faults struck; the dates went past the last day.
  EXPECT_GT(killed, 30);
  EXPECT_GT(source.size(), 30u);
  EXPECT_GT(at, lastDayEnd + 10 * 86400);
  EXPECT_FALSE(nextYear.empty());
  for (const auto& [key, value] : view) EXPECT_EQ(nextYear.count(key), 0u) << key;
}

}  // namespace

// ---- A kill at every file step ----

// A run killed at each step that changes or syncs the output folder (every
// rename, link, unlink and sync, the cache's journal included), each time
// followed by a clean run in the very same second, while an importer takes
// and removes every update file the instant it stands under its name: the
// importer never reads a half file, the clean run succeeds and leaves
// nothing waiting, and the files taken give each row's code and flag as
// the source holds them, each change once. The same again when the killed
// run starts by placing the file of a run stopped before it.
TEST_F(AttendanceUpdateRunTest, AKillAtEveryFileStepThenARunInTheSameSecondSendsEachChangeOnce) {
  struct Row {
    std::string student;
    std::string date;  // yyyy-mm-dd
    std::string period;
    int code = 0;  // index into kCodes
    bool excused = false;
    int changed = -1;  // the round of its last change
    int sent = -2;     // the round it was last sent in
  };
  const char* const kCodes[] = {"A", "T", "M"};
  std::vector<Row> rows = {
      {"1001", "2013-06-03", "21"}, {"1002", "2013-06-04", "22"}, {"1003", "2013-06-05", "23"},
      {"1001", "2013-06-10", "22"}, {"1002", "2013-06-11", "23"}, {"1003", "2013-06-12", "21"},
  };
  auto key = [](const Row& row) { return row.student + "|" + row.date + "|" + row.period; };
  auto excused = [](const Row& row) { return std::string(row.excused ? "'E'" : "NULL"); };

  std::string sql;
  for (const Row& row : rows) {
    sql += "INSERT INTO Attendance_By_Class VALUES ('101', '" + row.student + "', '" + row.date +
           "', 'A', '" + row.period + "', '" + row.period + "', '" + row.period +
           "', NULL, '2013-06-13 08:00:00', NULL);";
  }
  demo_ = std::make_unique<DemoSource>(sql);
  ASSERT_TRUE(QDir().mkpath(QString::fromStdString(Out())));
  const std::string stash = home_.Path("taken");
  ASSERT_TRUE(QDir().mkpath(QString::fromStdString(stash)));
  FileTaker importer(Out(), stash, [](const std::string& name) {
    return name.size() == 25 && name.rfind("Update ", 0) == 0 && name.compare(21, 4, ".YDU") == 0;
  });

  std::map<std::string, std::string> view;  // student|date|period -> code TAB flag
  std::map<std::string, int> demoSent;
  // Replays what the importer took in this round.
  auto take = [&](int round) {
    for (const auto& [name, bytes] : importer.TakeAll()) {
      for (const auto& fields : UpdateRowsOf(bytes, name)) {
        const std::string row = RowKey(fields);
        if (std::stoi(fields[2]) < 21) {
          EXPECT_EQ(++demoSent[row], 1) << row << " of the demo was sent twice";
          continue;
        }
        Row* found = nullptr;
        for (Row& r : rows) found = key(r) == row ? &r : found;
        if (found == nullptr) {
          ADD_FAILURE() << row << " is no row of the source";
          continue;
        }
        EXPECT_TRUE(found->changed > found->sent && found->changed <= round)
            << row << " in " << name << " was sent without a change since it was last sent";
        found->sent = round;
        view[row] = fields[3] + "\t" + fields[5];
      }
    }
  };
  auto check = [&](int round) {
    take(round);
    for (const Row& row : rows) {
      const auto found = view.find(key(row));
      const std::string expected = std::string(kCodes[row.code]) + "\t" + (row.excused ? "Y" : "N");
      EXPECT_TRUE(found != view.end() && found->second == expected)
          << key(row) << ": the importer has "
          << (found == view.end() ? std::string("nothing") : found->second) << ", the source "
          << expected;
    }
    EXPECT_TRUE(Leftovers().isEmpty()) << Leftovers().join(QLatin1Char(' ')).toStdString();
    EXPECT_FALSE(FileWaits()) << "a file still waits for its place";
    for (const auto& [row, marked] : CacheRows()) EXPECT_TRUE(marked) << row << " is pending";
  };

  struct tm start = {};
  start.tm_year = 2013 - 1900;
  start.tm_mon = 5;
  start.tm_mday = 14;
  start.tm_hour = 6;
  const int64_t first = static_cast<int64_t>(timegm(&start));
  auto at = [](int64_t seconds) {
    return std::make_pair(std::string("FAILIO_CLOCK"), std::to_string(seconds));
  };
  const std::string trace = home_.Path("steps");
  auto steps = [&trace]() {
    std::vector<std::string> lines;
    QFile file(QString::fromStdString(trace));
    if (file.open(QIODevice::ReadOnly)) {
      for (const QByteArray& line : file.readAll().split('\n')) {
        if (!line.isEmpty()) lines.push_back(line.toStdString());
      }
    }
    QFile::remove(QString::fromStdString(trace));
    return lines;
  };
  const Env traced = {{"FAILIO_DIR", Out()}, {"FAILIO_TRACE", trace}};

  // The folder's first run, then one that counts the steps of a run.
  now_ = at(first);
  ASSERT_EQ(RunAttendance().code, 0);
  for (Row& row : rows) row.changed = 0;
  check(0);
  now_ = at(first + 60);
  ASSERT_EQ(RunAttendance(traced).code, 0);
  const size_t counted = steps().size();
  ASSERT_GT(counted, 10u);

  // Then the same with a run before the killed one that was stopped after
  // its marks' commit, so the killed run starts by placing that run's file.
  struct Prelude {
    const char* name;
    Env faults;  // none: no run before the killed one
  };
  const Prelude kPreludes[] = {
      {"nothing waits", {}},
      {"an earlier run's file waits for its place",
       {{"FAILIO_OP", "rename"},
        {"FAILIO_NAME", "Update"},
        {"FAILIO_SKIP", "1"},
        {"FAILIO_KILL", "1"}}},
  };
  int round = 0;
  for (const Prelude& prelude : kPreludes) {
    SCOPED_TRACE(prelude.name);
    size_t killedAt = 0;
    for (;;) {
      ++round;
      ASSERT_LT(killedAt, 2 * counted) << "the run never got past its steps";
      // Two rows change: another code, or the excused flag alone.
      const int64_t second = first + 60 * (round + 1);
      std::string change;
      for (Row* row : {&rows[round % rows.size()], &rows[(round + 3) % rows.size()]}) {
        if (round % 2 == 0) {
          row->excused = !row->excused;
        } else {
          row->code = (row->code + 1) % 3;
        }
        row->changed = round;
        change += "UPDATE Attendance_By_Class SET Attendance_Code = '" +
                  std::string(kCodes[row->code]) + "', Excused_code = " + excused(*row) +
                  ", Date_Changed = '" + StampText(second - 30) + "' WHERE ID_Number = '" +
                  row->student + "' AND Absence_Date = '" + row->date + "' AND Period = '" +
                  row->period + "';";
      }
      demo_->Apply(change);

      now_ = at(second);
      if (!prelude.faults.empty()) {
        EXPECT_NE(RunAttendance(prelude.faults).code, 0) << "the run before was not stopped";
      }
      Env kill = traced;
      kill.insert(kill.end(), {{"FAILIO_OP", "fileop"},
                               {"FAILIO_SKIP", std::to_string(killedAt)},
                               {"FAILIO_KILL", "1"}});
      const Outcome broken = RunAttendance(kill);
      const std::vector<std::string> done = steps();
      const std::string where = done.empty() ? std::string("before any step") : done.back();
      SCOPED_TRACE("killed at step " + std::to_string(killedAt) + ": " + where);
      const Outcome clean = RunAttendance();
      EXPECT_EQ(clean.code, 0) << clean.out;
      check(round);
      if (clean.code != 0 || HasFailure()) return;
      if (broken.code == 0) break;  // past the last step
      EXPECT_EQ(done.size(), killedAt + 1);
      ++killedAt;
    }
    EXPECT_GE(killedAt, counted);
  }
}

namespace {

// Four rows of the source on periods 21 to 24, first all "A" and not
// excused, and the changes made to them.
class WatchedRows {
 public:
  static constexpr size_t kCount = 4;

  // The source script that adds them.
  static std::string Script() {
    std::string sql;
    for (size_t i = 0; i < kCount; ++i) {
      sql += "INSERT INTO Attendance_By_Class VALUES ('101', '" + Student(i) + "', '" + Date(i) +
             "', 'A', '" + Period(i) + "', '" + Period(i) + "', '" + Period(i) +
             "', NULL, '2013-06-13 08:00:00', NULL);";
    }
    return sql;
  }
  // student|yyyy-mm-dd|period of row i.
  static std::string Key(size_t i) { return Student(i) + "|" + Date(i) + "|" + Period(i); }

  WatchedRows() {
    for (size_t i = 0; i < kCount; ++i) source_[Key(i)] = "A\tN";
  }
  // The statement that gives row i the code and flag, stamped at the moment.
  std::string Change(size_t i, const std::string& code, bool excused, int64_t changedAt) {
    source_[Key(i)] = code + (excused ? "\tY" : "\tN");
    return "UPDATE Attendance_By_Class SET Attendance_Code = '" + code +
           "', Excused_code = " + (excused ? "'E'" : "NULL") + ", Date_Changed = '" +
           StampText(changedAt) + "' WHERE ID_Number = '" + Student(i) + "' AND Absence_Date = '" +
           Date(i) + "' AND Period = '" + Period(i) + "';";
  }
  // student|date|period -> code TAB excused, as the source holds them.
  const std::map<std::string, std::string>& Source() const { return source_; }

 private:
  static std::string Student(size_t i) {
    return i % 3 == 0 ? "1001" : i % 3 == 1 ? "1002" : "1003";
  }
  static std::string Date(size_t i) { return "2013-06-0" + std::to_string(3 + i); }
  static std::string Period(size_t i) { return std::to_string(21 + i); }

  std::map<std::string, std::string> source_;
};

bool IsUpdateFileName(const std::string& name) {
  return name.size() == 25 && name.rfind("Update ", 0) == 0 && name.compare(21, 4, ".YDU") == 0;
}

std::pair<std::string, std::string> PinnedAt(int64_t seconds) {
  return {"FAILIO_CLOCK", std::to_string(static_cast<long long>(seconds))};
}

// 2013-06-14 06:00:00 UTC, on the school's last day.
constexpr int64_t kLastDayMorning = 1371189600;

}  // namespace

// ---- Update files under another spelling of the folder and in the order made ----

// A run killed after its marks' commit, before its file went in place,
// leaves that file waiting in the folder it named; a run in the same second
// that names the folder another way (by its real path, or through a link to
// it or to a folder above it) puts the waiting file in place before its own,
// and a later run under the first spelling finds nothing left to place.
TEST_F(AttendanceUpdateRunTest, AWaitingFileIsPlacedOnceByARunThatNamesItsFolderAnotherWay) {
  const std::string linked = home_.Path("linked");  // -> out
  const std::string above = home_.Path("above");    // -> the folder that holds out
  std::filesystem::create_directory_symlink(Out(), linked);
  std::filesystem::create_directory_symlink(home_.Root(), above);
  struct Case {
    const char* name;
    std::string killedIn;
    std::string thenIn;
  };
  const Case kCases[] = {
      {"killed through a link to the folder, then by its real path", linked, Out()},
      {"killed by the real path, then through a link to the folder", Out(), linked},
      {"killed through a link to a folder above, then by the real path", above + "/out", Out()},
      {"killed by the real path, then through a link to a folder above", Out(), above + "/out"},
  };
  const Env killedAtPlacing = {{"FAILIO_OP", "rename"},
                               {"FAILIO_NAME", "Update"},
                               {"FAILIO_SKIP", "1"},
                               {"FAILIO_KILL", "1"}};
  const std::string stash = home_.Path("taken");
  ASSERT_TRUE(QDir().mkpath(QString::fromStdString(stash)));
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    ASSERT_NO_FATAL_FAILURE(StartAfresh(WatchedRows::Script()));
    WatchedRows rows;
    FileTaker importer(Out(), stash, IsUpdateFileName);
    std::map<std::string, std::string> view;
    auto take = [&importer, &view]() {
      std::vector<std::pair<std::string, std::map<std::string, std::string>>> files;
      for (const auto& [name, bytes] : importer.TakeAll()) {
        files.emplace_back(name, WatchedRowsOf(bytes, name));
        for (const auto& [key, value] : files.back().second) view[key] = value;
      }
      return files;
    };

    now_ = PinnedAt(kLastDayMorning);
    ASSERT_EQ(RunAttendanceInto(c.killedIn).code, 0);
    ASSERT_EQ(take().size(), 1u);
    demo_->Apply(rows.Change(0, "T", false, kLastDayMorning + 30));
    now_ = PinnedAt(kLastDayMorning + 60);
    EXPECT_NE(RunAttendanceInto(c.killedIn, killedAtPlacing).code, 0);
    EXPECT_TRUE(take().empty()) << "the killed run's file went in place";
    demo_->Apply(rows.Change(1, "M", true, kLastDayMorning + 30));

    const Outcome next = RunAttendanceInto(c.thenIn);
    ASSERT_EQ(next.code, 0) << next.out;
    const auto files = take();
    ASSERT_EQ(files.size(), 2u) << "the waiting file was not put in place";
    EXPECT_LT(files[0].first, files[1].first);
    const std::map<std::string, std::string> waiting = {{WatchedRows::Key(0), "T\tN"}};
    const std::map<std::string, std::string> own = {{WatchedRows::Key(1), "M\tY"}};
    EXPECT_EQ(files[0].second, waiting);
    EXPECT_EQ(files[1].second, own);
    EXPECT_FALSE(FileWaits()) << "a file still waits for its place";

    const Outcome again = RunAttendanceInto(c.killedIn);
    ASSERT_EQ(again.code, 0) << again.out;
    const auto last = take();
    ASSERT_EQ(last.size(), 1u);
    EXPECT_GT(last[0].first, files[1].first);
    EXPECT_TRUE(last[0].second.empty()) << "a row was sent again";
    EXPECT_EQ(view, rows.Source());
    EXPECT_TRUE(Leftovers().isEmpty()) << Leftovers().join(QLatin1Char(' ')).toStdString();
  }
}

// A run killed before it placed its file, then the whole output folder
// moved: the cache and the waiting file went along, and the first run in
// the new place puts that file in place before its own.
TEST_F(AttendanceUpdateRunTest, AWaitingFileMovesWithItsOutputFolder) {
  ASSERT_NO_FATAL_FAILURE(StartAfresh(WatchedRows::Script()));
  WatchedRows rows;
  const std::string stash = home_.Path("taken");
  ASSERT_TRUE(QDir().mkpath(QString::fromStdString(stash)));
  const Env killedAtPlacing = {{"FAILIO_OP", "rename"},
                               {"FAILIO_NAME", "Update"},
                               {"FAILIO_SKIP", "1"},
                               {"FAILIO_KILL", "1"}};
  now_ = PinnedAt(kLastDayMorning);
  {
    FileTaker importer(Out(), stash, IsUpdateFileName);
    ASSERT_EQ(RunAttendance().code, 0);
    ASSERT_EQ(importer.TakeAll().size(), 1u);
    demo_->Apply(rows.Change(0, "T", false, kLastDayMorning + 30));
    now_ = PinnedAt(kLastDayMorning + 60);
    EXPECT_NE(RunAttendance(killedAtPlacing).code, 0);
    EXPECT_TRUE(importer.TakeAll().empty()) << "the killed run's file went in place";
  }
  const std::string moved = home_.Path("moved");
  std::filesystem::rename(Out(), moved);
  demo_->Apply(rows.Change(1, "M", true, kLastDayMorning + 30));

  FileTaker importer(moved, stash, IsUpdateFileName);
  const Outcome next = RunAttendanceInto(moved);
  ASSERT_EQ(next.code, 0) << next.out;
  const auto files = importer.TakeAll();
  ASSERT_EQ(files.size(), 2u) << "the waiting file was not put in place";
  EXPECT_LT(files[0].first, files[1].first);
  const std::map<std::string, std::string> waiting = {{WatchedRows::Key(0), "T\tN"}};
  const std::map<std::string, std::string> own = {{WatchedRows::Key(1), "M\tY"}};
  EXPECT_EQ(WatchedRowsOf(files[0].second, files[0].first), waiting);
  EXPECT_EQ(WatchedRowsOf(files[1].second, files[1].first), own);
  EXPECT_TRUE(QDir(QString::fromStdString(moved))
                  .entryList({QStringLiteral(".~*")}, QDir::Files | QDir::Hidden)
                  .isEmpty());
}

// Twelve runs pinned to one second, each after a change, while an importer
// now and then takes the earliest-named waiting update file and at the end
// all the rest in name order: each name is one the importer never saw, the
// files come to it in the order they were made, and it ends with the
// source's codes. A waiting file named an hour ahead of the clock (written
// before the clock was set back) sorts before them all.
TEST_F(AttendanceUpdateRunTest, UpdateFileNamesSortInTheOrderTheFilesWereMade) {
  struct Case {
    const char* name;
    int takeEvery;  // runs between two takes of the earliest file; 0: none until the end
    bool ahead;
  };
  const Case kCases[] = {
      {"the importer takes the earliest file after each run", 1, false},
      {"the importer takes the earliest file after every second run", 2, false},
      {"the importer takes none until the end", 0, false},
      {"a file an hour ahead of the clock waits, none taken until the end", 0, true},
  };
  constexpr int kRuns = 12;
  const char* const kCodes[] = {"T", "M", "A"};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    ASSERT_NO_FATAL_FAILURE(StartAfresh(WatchedRows::Script()));
    WatchedRows rows;
    const std::string aheadName = "Update 20130614070000.YDU";

    // The run each change was made before: student|date|period TAB code TAB
    // flag; the first run sends every row as it was.
    std::map<std::string, int> runOfChange;
    std::set<std::string> seen;
    std::map<std::string, std::string> view;
    int lastRun = -1;
    auto takeEarliest = [&](int count) {
      const QDir out(QString::fromStdString(Out()));
      for (const QString& file :
           out.entryList({QStringLiteral("*.YDU")}, QDir::Files, QDir::Name).mid(0, count)) {
        const std::string name = file.toStdString();
        const std::string bytes = ReadFile(Out(name));
        ASSERT_TRUE(QFile::remove(out.filePath(file)));
        EXPECT_TRUE(seen.insert(name).second) << name << " was taken before";
        const std::map<std::string, std::string> watched = WatchedRowsOf(bytes, name);
        if (name == aheadName) {
          EXPECT_TRUE(watched.empty());
          EXPECT_LT(lastRun, 1) << "a file made after " << name << " sorts before it";
          continue;
        }
        int run = -1;
        if (watched.size() == WatchedRows::kCount) {
          run = 0;
        } else if (watched.size() == 1) {
          const auto found =
              runOfChange.find(watched.begin()->first + "\t" + watched.begin()->second);
          ASSERT_TRUE(found != runOfChange.end()) << name << " holds no change made";
          run = found->second;
        } else {
          ADD_FAILURE() << name << " holds " << watched.size() << " rows";
        }
        EXPECT_GT(run, lastRun) << name << " of run " << run << " came after a file of run "
                                << lastRun;
        lastRun = run;
        for (const auto& [key, value] : watched) view[key] = value;
      }
    };

    now_ = PinnedAt(kLastDayMorning);
    for (int run = 0; run < kRuns; ++run) {
      SCOPED_TRACE("run " + std::to_string(run));
      if (run > 0) {
        const size_t row = static_cast<size_t>(run - 1) % WatchedRows::kCount;
        const int round = (run - 1) / static_cast<int>(WatchedRows::kCount);
        // The third round's "A" is excused, unlike the first run's.
        demo_->Apply(rows.Change(row, kCodes[round], round == 2, kLastDayMorning - 30));
        runOfChange[WatchedRows::Key(row) + "\t" + rows.Source().at(WatchedRows::Key(row))] = run;
      }
      const Outcome outcome = RunAttendance();
      ASSERT_EQ(outcome.code, 0) << outcome.out;
      if (c.takeEvery != 0 && (run + 1) % c.takeEvery == 0) takeEarliest(1);
      // The folder's first run clears it of every update file.
      if (run == 0 && c.ahead) WriteFile(Out(aheadName), "//  Timing \r\n\r\n");
    }
    takeEarliest(-1);
    EXPECT_EQ(seen.size(), static_cast<size_t>(kRuns + (c.ahead ? 1 : 0)));
    EXPECT_EQ(view, rows.Source());
    EXPECT_TRUE(Leftovers().isEmpty()) << Leftovers().join(QLatin1Char(' ')).toStdString();
  }
}

// ---- One cache for every run of a folder, and names over a clean-up ----

namespace {

// The run state with its GlobalFolder value set, as the program that
// shares the folder enters it.
void NameGlobalFolder(const std::string& folder, const std::string& global) {
  const std::string path = folder + "/SchoolConfig.xml";
  std::string state = ReadFile(path);
  const size_t at = state.find("<GlobalFolder GlobalFolderValue=\"");
  ASSERT_NE(at, std::string::npos) << state;
  const size_t end = state.find("\"/>", at);
  state.replace(at, end - at, "<GlobalFolder GlobalFolderValue=\"" + global);
  WriteFile(path, state);
}

// The importer of the update files placed in a folder: it takes each into
// the stash as it comes, fails the test for a name it was given before, and
// replays the watched rows of each in the order taken.
class AttendanceUpdateRunTest::Importer {
 public:
  Importer(const std::string& folder, const std::string& stash)
      : taker_(folder, stash, IsUpdateFileName) {}

  // Takes the files placed since the last call.
  void Take() {
    taken_.clear();
    for (const auto& [name, bytes] : taker_.TakeAll()) {
      EXPECT_TRUE(std::find(names_.begin(), names_.end(), name) == names_.end())
          << name << " was given twice";
      names_.push_back(name);
      for (const auto& [key, value] : WatchedRowsOf(bytes, name)) {
        view_[key] = value;
        ++taken_[key];
      }
    }
  }
  // How often each watched row stood in the files of the last Take().
  const std::map<std::string, int>& LastTaken() const { return taken_; }
  // The names taken, in the order taken.
  const std::vector<std::string>& Names() const { return names_; }
  // student|date|period -> code TAB excused, of the watched rows.
  const std::map<std::string, std::string>& View() const { return view_; }

 private:
  FileTaker taker_;
  std::vector<std::string> names_;
  std::map<std::string, std::string> view_;
  std::map<std::string, int> taken_;
};

void AttendanceUpdateRunTest::StartWatched() {
  ASSERT_NO_FATAL_FAILURE(StartAfresh(WatchedRows::Script()));
  for (const std::string& folder : {Stash(), Global()}) {
    QDir(QString::fromStdString(folder)).removeRecursively();
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(folder)));
  }
}

}  // namespace

// The global folder named in the run state is there, then away (a share not
// mounted), then back, with a change before every run: a run without it
// fails and changes nothing, as the folder's own cache holds other marks,
// and after every run that succeeds the importer holds the source's codes.
TEST_F(AttendanceUpdateRunTest, ARunWithoutItsGlobalFolderFailsAndTheImporterStaysExact) {
  ASSERT_NO_FATAL_FAILURE(StartWatched());
  WatchedRows rows;
  const std::string global = Global();
  const std::string away = home_.Path("global-away");
  Importer importer(Out(), Stash());
  int64_t at = kLastDayMorning;
  now_ = PinnedAt(at);
  ASSERT_EQ(RunAttendance().code, 0);
  importer.Take();
  ASSERT_EQ(importer.View(), rows.Source());
  ASSERT_NO_FATAL_FAILURE(NameGlobalFolder(Out(), global + "/"));

  struct Step {
    const char* name;
    bool present;
    size_t row;
    const char* code;
  };
  const Step kSteps[] = {
      {"the global folder is there", true, 1, "T"},
      {"the global folder is away", false, 1, "A"},
      {"the global folder is back", true, 2, "M"},
      {"the global folder is away again", false, 2, "A"},
      {"the change back to the code sent while it was away", true, 1, "T"},
  };
  for (const Step& step : kSteps) {
    SCOPED_TRACE(step.name);
    if (step.present != QFileInfo::exists(QString::fromStdString(global))) {
      std::filesystem::rename(step.present ? away : global, step.present ? global : away);
    }
    at += 60;
    demo_->Apply(rows.Change(step.row, step.code, false, at - 30));
    now_ = PinnedAt(at);
    const QDir out(QString::fromStdString(Out()));
    const QStringList before =
        out.entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    const std::string state = ReadFile(Out("SchoolConfig.xml"));
    const Outcome outcome = RunAttendance();
    importer.Take();
    if (outcome.code == 0) {
      EXPECT_EQ(importer.View(), rows.Source()) << "a run that succeeded left the importer stale";
    }
    if (step.present) {
      ASSERT_EQ(outcome.code, 0) << outcome.out << outcome.err;
      EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(Out("Attendance/Attendance.db"))));
      continue;
    }
    EXPECT_NE(outcome.code, 0) << outcome.out;
    EXPECT_NE(outcome.err.find("error\tGlobal Folder Not Found\tThe global folder " + global +
                               "/ that SchoolConfig.xml names for the attendance cache cannot be "
                               "reached; nothing was changed, as no other cache holds what the "
                               "importer was sent.\n"),
              std::string::npos)
        << outcome.err;
    EXPECT_NE(ReadFile(Out("Data ExtractorStatus.tmp"), kNoFile).find("\tFailed\t"),
              std::string::npos);
    EXPECT_EQ(ReadFile(Out("SchoolConfig.xml")), state);
    const QStringList after = out.entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    EXPECT_EQ(after, before);
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(global)));
  }
}

// The global folder goes after the run's start check passed: the run is
// held (stopped) as it opens its update file, before it opens the cache,
// while the test takes the folder away. The run fails as the start check would have, makes
// no cache of its own nor the global folder anew and changes nothing; with
// the folder back the next run sends what changed, once.
TEST_F(AttendanceUpdateRunTest, AGlobalFolderGoneMidRunFailsTheRunAndMakesNoOtherCache) {
  ASSERT_NO_FATAL_FAILURE(StartWatched());
  WatchedRows rows;
  const std::string global = Global();
  const std::string away = home_.Path("global-away");
  Importer importer(Out(), Stash());
  now_ = PinnedAt(kLastDayMorning);
  ASSERT_EQ(RunAttendance().code, 0);
  ASSERT_NO_FATAL_FAILURE(NameGlobalFolder(Out(), global + "/"));
  now_ = PinnedAt(kLastDayMorning + 60);
  ASSERT_EQ(RunAttendance().code, 0);
  importer.Take();
  ASSERT_EQ(importer.View(), rows.Source());

  demo_->Apply(rows.Change(0, "T", false, kLastDayMorning + 90));
  now_ = PinnedAt(kLastDayMorning + 120);
  const std::string state = ReadFile(Out("SchoolConfig.xml"));
  const std::vector<std::string> globalCache = CacheTable(global);
  QProcessEnvironment env = DemoEnvironment(*demo_, QString::fromStdString(home_.Root()));
  env.insert(QStringLiteral("LD_PRELOAD"), QLatin1String(kFailIoLibrary));
  env.insert(QStringLiteral("TZ"), QStringLiteral("UTC"));
  env.insert(QString::fromStdString(now_.first), QString::fromStdString(now_.second));
  env.insert(QStringLiteral("FAILIO_OP"), QStringLiteral("signal"));
  env.insert(QStringLiteral("FAILIO_NAME"), QStringLiteral(".~Update "));
  env.insert(QStringLiteral("FAILIO_SIGNAL"), QString::number(SIGSTOP));
  QProcess process;
  StartDemoProgram(
      process, env, QString::fromStdString(home_.Root()),
      DemoRunArguments(QString::fromStdString(Out()), QString::fromStdString(home_.Path("logs")))
          << QStringLiteral("--att"));
  ASSERT_TRUE(process.waitForStarted());
  const pid_t pid = static_cast<pid_t>(process.processId());
  // Each open of the update file holds the run again; the folder goes at
  // the first.
  bool moved = false;
  for (int polls = 0; process.state() != QProcess::NotRunning; ++polls) {
    ASSERT_LT(polls, 12000) << "the run did not end";
    if (process.waitForFinished(5)) break;
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    const size_t end = line.rfind(')');
    if (end == std::string::npos || end + 2 >= line.size() || line[end + 2] != 'T') continue;
    if (!moved) {
      std::filesystem::rename(global, away);
      moved = true;
    }
    ::kill(pid, SIGCONT);
  }
  Outcome outcome;
  outcome.out = process.readAllStandardOutput().toStdString();
  outcome.err = process.readAllStandardError().toStdString();
  outcome.code = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
  importer.Take();
  ASSERT_TRUE(moved) << "the run never opened its update file";
  EXPECT_NE(outcome.code, 0) << outcome.out;
  // Held after its start check passed.
  EXPECT_NE(outcome.out.find("Bridge Configuration Did Not Change."), std::string::npos)
      << outcome.out;
  EXPECT_NE(outcome.err.find("error\tGlobal Folder Not Found\tThe global folder " + global + "/"),
            std::string::npos)
      << outcome.err;
  EXPECT_NE(ReadFile(Out("Data ExtractorStatus.tmp"), kNoFile).find("\tFailed\t"),
            std::string::npos);
  EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(Out("Attendance/Attendance.db"))));
  EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(global)));
  EXPECT_EQ(ReadFile(Out("SchoolConfig.xml")), state);
  EXPECT_TRUE(importer.Names().size() == 2) << "the failed run sent a file";
  EXPECT_TRUE(Leftovers().isEmpty()) << Leftovers().join(QLatin1Char(' ')).toStdString();

  std::filesystem::rename(away, global);
  EXPECT_EQ(CacheTable(global), globalCache);
  const Outcome next = RunAttendance();
  ASSERT_EQ(next.code, 0) << next.out << next.err;
  importer.Take();
  EXPECT_EQ(importer.View(), rows.Source());
  EXPECT_EQ(importer.Names().size(), 3u);
}

// A run an hour ahead of the clock gives its update file a name, which the
// importer takes and remembers; a run after a configuration change pinned
// to that second gives a later name, as the clean-up keeps the last name
// given; so does a second change after it.
TEST_F(AttendanceUpdateRunTest, AConfigurationChangeGivesNoNameTwice) {
  ASSERT_NO_FATAL_FAILURE(StartWatched());
  WatchedRows rows;
  Importer importer(Out(), Stash());
  const std::vector<std::string>& names = importer.Names();
  now_ = PinnedAt(kLastDayMorning);
  ASSERT_EQ(RunAttendance().code, 0);
  const int64_t ahead = kLastDayMorning + 3600;
  now_ = PinnedAt(ahead);
  demo_->Apply(rows.Change(0, "T", false, kLastDayMorning + 30));
  ASSERT_EQ(RunAttendance().code, 0);
  importer.Take();
  ASSERT_EQ(names.back(), "Update 20130614070000.YDU");

  for (int change = 0; change < 2; ++change) {
    SCOPED_TRACE(change);
    // Another version of the program wrote the run state.
    const std::string state = ReadFile(Out("SchoolConfig.xml"));
    const std::string version = "LastBridgeVersionValue=\"";
    const size_t at = state.find(version);
    ASSERT_NE(at, std::string::npos);
    WriteFile(Out("SchoolConfig.xml"), std::string(state).insert(at + version.size(), "0."));
    demo_->Apply(rows.Change(1, change == 0 ? "M" : "A", false, kLastDayMorning + 30));
    const Outcome outcome = RunAttendance();
    ASSERT_EQ(outcome.code, 0) << outcome.out;
    EXPECT_NE(outcome.out.find("Bridge Configuration Changed."), std::string::npos);
    importer.Take();
  }
  ASSERT_EQ(names.size(), 4u);
  EXPECT_EQ(std::set<std::string>(names.begin(), names.end()).size(), names.size())
      << "a name was given twice";
  EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
}

namespace {

// The GlobalFolderValue of the folder's run state; kNoFile when there is
// none.
std::string GlobalFolderValueOf(const std::string& folder) {
  const std::string state = ReadFile(folder + "/SchoolConfig.xml", kNoFile);
  const std::string key = "<GlobalFolder GlobalFolderValue=\"";
  const size_t at = state.find(key);
  if (at == std::string::npos) return kNoFile;
  return state.substr(at + key.size(), state.find('"', at + key.size()) - at - key.size());
}

// The run state as another version of the program wrote it: the next run
// counts the configuration as changed.
void ChangeVersionInRunState(const std::string& folder) {
  const std::string path = folder + "/SchoolConfig.xml";
  std::string state = ReadFile(path);
  const std::string version = "LastBridgeVersionValue=\"";
  const size_t at = state.find(version);
  ASSERT_NE(at, std::string::npos) << state;
  WriteFile(path, state.insert(at + version.size(), "0."));
}

}  // namespace

// A run killed at each step of the clean-up of a changed configuration, up
// to the first of its update file, then a run in the same second and one
// more: the
// run state keeps its global folder through every kill, so the runs after
// use the global folder's cache alone, the importer ends with the source's
// codes and never meets a name twice. The same without a global folder,
// and for a global folder just entered beside the folder's own cache.
TEST_F(AttendanceUpdateRunTest, AKillAtEveryStepOfTheCleanUpKeepsTheGlobalFolder) {
  struct Case {
    const char* name;
    bool global;   // the run state names a global folder
    bool entered;  // named since the last run, beside the folder's own cache
  };
  const Case kCases[] = {
      {"no global folder, the configuration changed", false, false},
      {"a global folder, the configuration changed", true, false},
      {"a global folder entered beside the folder's own cache", true, true},
  };
  const std::string global = Global();
  const std::string trace = home_.Path("steps");
  // The steps in the output folder and in the global one.
  const Env traced = {{"FAILIO_DIR", home_.Root()}, {"FAILIO_TRACE", trace}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const std::string expected = c.global ? global + "/" : "";
    // A first run without a kill counts its steps: from the reset of the
    // run state (the status file's come before) to the first step of the
    // update file, which comes after the clean-up.
    size_t first = 0;
    size_t end = 0;
    for (int killedAt = -1; killedAt <= static_cast<int>(end);
         killedAt = killedAt < 0 ? static_cast<int>(first) : killedAt + 1) {
      SCOPED_TRACE("killed at step " + std::to_string(killedAt));
      ASSERT_NO_FATAL_FAILURE(StartWatched());
      WatchedRows rows;
      Importer importer(Out(), Stash());

      now_ = PinnedAt(kLastDayMorning);
      ASSERT_EQ(RunAttendance().code, 0);
      if (c.global) {
        ASSERT_NO_FATAL_FAILURE(NameGlobalFolder(Out(), expected));
      }
      if (c.global && !c.entered) {
        now_ = PinnedAt(kLastDayMorning + 1);
        ASSERT_EQ(RunAttendance().code, 0);
      }
      if (!c.entered) {
        ASSERT_NO_FATAL_FAILURE(ChangeVersionInRunState(Out()));
      }
      importer.Take();
      ASSERT_EQ(importer.View(), rows.Source());

      demo_->Apply(rows.Change(1, "T", false, kLastDayMorning + 30));
      now_ = PinnedAt(kLastDayMorning + 60);
      QFile::remove(QString::fromStdString(trace));
      Env kill = traced;
      if (killedAt >= 0) {
        kill.insert(kill.end(), {{"FAILIO_OP", "fileop"},
                                 {"FAILIO_SKIP", std::to_string(killedAt)},
                                 {"FAILIO_KILL", "1"}});
      }
      const Outcome broken = RunAttendance(kill);
      const std::string steps = ReadFile(trace, "");
      const size_t last = steps.rfind('\n', steps.size() < 2 ? 0 : steps.size() - 2);
      SCOPED_TRACE("at " + steps.substr(last == std::string::npos ? 0 : last + 1));
      if (killedAt < 0) {
        ASSERT_EQ(broken.code, 0) << broken.out << broken.err;
        std::vector<std::string> lines;
        for (const QByteArray& line : QByteArray::fromStdString(steps).split('\n')) {
          lines.push_back(line.toStdString());
        }
        auto at = [&lines](const char* text) {
          return static_cast<size_t>(std::find_if(lines.begin(), lines.end(),
                                                  [text](const std::string& line) {
                                                    return line.find(text) != std::string::npos;
                                                  }) -
                                     lines.begin());
        };
        first = at("SchoolConfig.xml");
        end = at("/.~Update ");
        ASSERT_LT(first, end);
        ASSERT_LT(end, lines.size());
      } else {
        EXPECT_NE(broken.code, 0) << "the run was not killed";
      }
      EXPECT_EQ(GlobalFolderValueOf(Out()), expected) << "the kill lost the global folder";

      // The same second, then one more change a second later.
      for (int run = 0; run < 2; ++run) {
        if (run == 1) demo_->Apply(rows.Change(2, "M", false, kLastDayMorning + 30));
        now_ = PinnedAt(kLastDayMorning + 60 + run);
        const Outcome next = RunAttendance();
        ASSERT_EQ(next.code, 0) << next.out << next.err;
        importer.Take();
        EXPECT_EQ(importer.View(), rows.Source());
        EXPECT_EQ(GlobalFolderValueOf(Out()), expected);
        EXPECT_EQ(QFileInfo::exists(QString::fromStdString(Out("Attendance/Attendance.db"))),
                  !c.global)
            << "the folder's own cache is in use";
        EXPECT_EQ(QFileInfo::exists(QString::fromStdString(global + "/Attendance/Attendance.db")),
                  c.global);
      }
      EXPECT_TRUE(Leftovers().isEmpty()) << Leftovers().join(QLatin1Char(' ')).toStdString();
      if (HasFailure()) return;
    }
  }
}

// The global folder's cache may be shared with a program that refreshes
// its tables and stamps each refresh in UPDATECONFIG. After a configuration
// change a table it stamped within twelve hours (by the last stamp read)
// stays with its marks: the next run sends only what changed. One stamped
// longer ago, or never, is dropped, and every row goes out once more. The
// runs after it send each change once, under names in order, and the
// importer ends with the source's codes.
TEST_F(AttendanceUpdateRunTest, AGlobalCacheRefreshedWithinTwelveHoursKeepsItsMarks) {
  struct Case {
    const char* name;
    bool stampTable;              // UPDATECONFIG is there
    std::vector<int> hoursAgo;    // PERIOD_ATT's stamps, in the order read
    bool kept;
  };
  const Case kCases[] = {
      {"1 h ago", true, {1}, true},
      {"11 h ago", true, {11}, true},
      {"13 h ago", true, {13}, false},
      {"30 h ago", true, {30}, false},
      {"no UPDATECONFIG", false, {}, false},
      {"two stamps, the last read recent", true, {30, 1}, true},
      {"two stamps, the last read old", true, {1, 30}, false},
  };
  const std::string logs = home_.Path("logs");
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    ASSERT_NO_FATAL_FAILURE(StartWatched());
    WatchedRows rows;
    Importer importer(Out(), Stash());
    now_ = PinnedAt(kLastDayMorning);
    ASSERT_EQ(RunAttendance().code, 0);
    ASSERT_NO_FATAL_FAILURE(NameGlobalFolder(Out(), Global() + "/"));
    now_ = PinnedAt(kLastDayMorning + 1);
    ASSERT_EQ(RunAttendance().code, 0);
    importer.Take();
    ASSERT_EQ(importer.View(), rows.Source());

    const int64_t at = kLastDayMorning + 60;
    {
      sqlite::Database shared;
      shared.Open((Global() + "/Attendance/Attendance.db").c_str(), sqlite::DatabaseKey());
      if (c.stampTable) {
        shared.Execute("CREATE TABLE UPDATECONFIG (ELEMENT VARCHAR(100), UPDATED VARCHAR(100))");
      }
      for (const int hours : c.hoursAgo) {
        sqlite::Query stamp(shared);
        stamp.Prepare("INSERT INTO UPDATECONFIG VALUES ('PERIOD_ATT', ?)");
        stamp.Bind(1, (StampText(at - hours * 3600) + ".000").c_str());
        stamp.Step();
      }
    }
    ASSERT_NO_FATAL_FAILURE(ChangeVersionInRunState(Out()));
    demo_->Apply(rows.Change(1, "T", false, kLastDayMorning + 30));
    QDir(QString::fromStdString(logs)).removeRecursively();
    now_ = PinnedAt(at);
    const Outcome changed = RunAttendance();
    ASSERT_EQ(changed.code, 0) << changed.out << changed.err;
    EXPECT_NE(changed.out.find("Bridge Configuration Changed."), std::string::npos);
    importer.Take();
    EXPECT_EQ(importer.View(), rows.Source());
    std::map<std::string, int> sent = {{WatchedRows::Key(1), 1}};
    if (!c.kept) {
      for (size_t i = 0; i < WatchedRows::kCount; ++i) sent[WatchedRows::Key(i)] = 1;
    }
    EXPECT_EQ(importer.LastTaken(), sent);
    // The rule's lines, in order: the level-9 one is kept encoded.
    const std::string log = RunLog();
    std::vector<std::string> rule;
    for (const char* table : {"PERIOD_ATT", "DAILY_ATT"}) {
      rule.push_back("UpdateConfig Query: SELECT UPDATED FROM UPDATECONFIG WHERE ELEMENT='" +
                     std::string(table) + "'");
      if (!c.stampTable) rule.push_back("Check SQLite Update Date: no such table: UPDATECONFIG");
    }
    rule.push_back("Failed to Drop table: DAILY_ATT: no such table: DAILY_ATT");
    size_t from = 0;
    for (const std::string& line : rule) {
      from = log.find(line, from);
      EXPECT_NE(from, std::string::npos) << line << "\n" << log;
      if (from == std::string::npos) break;
    }

    // Each change after it goes out once.
    for (int run = 0; run < 2; ++run) {
      demo_->Apply(rows.Change(2 + run, "M", false, kLastDayMorning + 30));
      now_ = PinnedAt(at + 1 + run);
      const Outcome next = RunAttendance();
      ASSERT_EQ(next.code, 0) << next.out << next.err;
      importer.Take();
      EXPECT_EQ(importer.LastTaken(), (std::map<std::string, int>{{WatchedRows::Key(2 + run), 1}}));
      EXPECT_EQ(importer.View(), rows.Source());
    }
    const std::vector<std::string>& names = importer.Names();
    EXPECT_EQ(names.size(), 5u);
    EXPECT_EQ(std::set<std::string>(names.begin(), names.end()).size(), names.size());
    EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
    EXPECT_TRUE(Leftovers().isEmpty()) << Leftovers().join(QLatin1Char(' ')).toStdString();
    if (HasFailure()) return;
  }
}

// The global folder's value is cleared, or changed to another folder,
// after a run that gave a name in this very second: the run after it works
// on the new cache from the first day, and its name comes after the one the
// old cache gave, which the clean-up carried over; the importer ends with
// the source's codes and the old cache's folder keeps its cache.
TEST_F(AttendanceUpdateRunTest, AGlobalFolderClearedOrChangedGivesNoNameTwice) {
  struct Case {
    const char* name;
    const char* next;  // the new value: "" clears it
  };
  const Case kCases[] = {
      {"the value is cleared", ""},
      {"the value names another folder", "other"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    ASSERT_NO_FATAL_FAILURE(StartWatched());
    WatchedRows rows;
    const std::string global = Global();
    const std::string other = home_.Path("other");
    QDir(QString::fromStdString(other)).removeRecursively();
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(other)));
    Importer importer(Out(), Stash());
    const std::vector<std::string>& names = importer.Names();
    now_ = PinnedAt(kLastDayMorning);
    ASSERT_EQ(RunAttendance().code, 0);
    ASSERT_NO_FATAL_FAILURE(NameGlobalFolder(Out(), global + "/"));
    // Both runs of the global folder in one second, an hour ahead.
    now_ = PinnedAt(kLastDayMorning + 3600);
    ASSERT_EQ(RunAttendance().code, 0);
    demo_->Apply(rows.Change(0, "T", false, kLastDayMorning + 30));
    ASSERT_EQ(RunAttendance().code, 0);
    importer.Take();
    ASSERT_EQ(names.back(), "Update 20130614070001.YDU");

    const std::string next = *c.next ? home_.Path(c.next) + "/" : "";
    ASSERT_NO_FATAL_FAILURE(NameGlobalFolder(Out(), next));
    demo_->Apply(rows.Change(1, "M", false, kLastDayMorning + 30));
    for (int run = 0; run < 2; ++run) {
      const Outcome outcome = RunAttendance();
      ASSERT_EQ(outcome.code, 0) << outcome.out << outcome.err;
      EXPECT_EQ(outcome.out.find("Bridge Configuration Changed.") != std::string::npos, run == 0)
          << outcome.out;
      importer.Take();
      EXPECT_EQ(importer.View(), rows.Source());
    }
    EXPECT_EQ(QFileInfo::exists(QString::fromStdString(Out("Attendance/Attendance.db"))), !*c.next);
    EXPECT_TRUE(QFileInfo::exists(QString::fromStdString(global + "/Attendance/Attendance.db")));
    ASSERT_EQ(names.size(), 5u);
    EXPECT_EQ(std::set<std::string>(names.begin(), names.end()).size(), names.size())
        << "a name was given twice";
    EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
    EXPECT_TRUE(Leftovers().isEmpty()) << Leftovers().join(QLatin1Char(' ')).toStdString();
  }
}

// The run's cache statements can fail or hang: a cache file can hold
// triggers of another program's on PERIOD_ATT, and the file can lie on a
// share that stops answering. A trigger that never ends holds the run in
// its fill, and a stop still ends the run within seconds, before the grace
// time; one that calls what an untrusted schema may not fails the fill at
// once; a sync of the cache that never returns is left behind when the
// grace time is over. Either way the run fails with its reason, its status
// and finished marker, no temporary file, and the cache and the update
// files as they were; then the next run sends the change the failed one
// did not.
TEST_F(AttendanceUpdateRunTest, ACacheThatFailsOrHangsFailsTheRunAndChangesNothing) {
  struct Case {
    const char* name;
    const char* trigger;  // the body of each planted trigger, or none
    Env faults;
    bool held;  // the run waits until it is stopped
    const char* logged;
    bool abandoned;  // the run ends without the call it waits in
  };
  const std::string cacheFile = Out("Attendance/Attendance.db");
  const std::string failed = "The attendance cache " + cacheFile + " could not be updated: ";
  const Case kCases[] = {
      {"a trigger that never ends",
       "SELECT count(*) FROM (WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n) "
       "SELECT i FROM n);",
       {},
       true,
       "Stopped by signal 15.",
       false},
      {"a trigger that calls a table-valued function",
       "SELECT count(*) FROM pragma_table_info('PERIOD_ATT');",
       {},
       false,
       "unsafe use of virtual table \"pragma_table_info\"",
       false},
      {"a sync of the cache that never returns",
       nullptr,
       {{"FAILIO_OP", "stall"}, {"FAILIO_NAME", "Attendance.db-journal"}},
       true,
       "Stopped by signal 15 while a call to the data source or the attendance cache did not "
       "return; the run ends without it.",
       true},
  };
  const std::string changed = "1001|2012-09-04|11";
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    ASSERT_NO_FATAL_FAILURE(StartAfresh(kManyRows));
    ASSERT_EQ(RunAttendance().code, 0);
    const std::vector<std::string> cache = CacheTable(Out());
    const std::map<std::string, int> exported = ExportedRows();
    ASSERT_EQ(exported.count(changed), 1u);
    if (c.trigger != nullptr) {
      sqlite::Database planted;
      planted.Open(cacheFile.c_str(), sqlite::DatabaseKey());
      const std::string body = std::string(" ON PERIOD_ATT BEGIN ") + c.trigger + " END;";
      planted.Execute(("CREATE TRIGGER planted_insert BEFORE INSERT" + body +
                       "CREATE TRIGGER planted_update BEFORE UPDATE" + body)
                          .c_str());
    }
    demo_->Apply(
        "UPDATE Attendance_By_Class SET Attendance_Code = 'T', Date_Changed = "
        "'2013-06-14 11:00:00' WHERE ID_Number = '1001' AND Absence_Date = '2012-09-04' AND "
        "Period_From = '11';");
    QDir(QString::fromStdString(home_.Root() + "/logs")).removeRecursively();

    QProcess process;
    StartAttendance(process, Out(), c.faults);
    ASSERT_TRUE(process.waitForStarted());
    if (c.held) {
      QElapsedTimer waiting;
      waiting.start();
      // Only the update file's: the data files pass through temporary names
      // of their own on the way.
      auto writing = [this]() {
        return !QDir(QString::fromStdString(Out()))
                    .entryList({QStringLiteral(".~Update *")}, QDir::Files | QDir::Hidden)
                    .isEmpty();
      };
      while (!writing() && !process.waitForFinished(20) && waiting.elapsed() < 30000) {
      }
      ASSERT_TRUE(writing()) << "the run wrote no update file";
      // A run takes a fraction of this; one still running is held.
      ASSERT_FALSE(process.waitForFinished(1500)) << "the run was not held";
      process.terminate();
    }
    QElapsedTimer stopping;
    stopping.start();
    const bool ended = process.waitForFinished(20000);
    const qint64 elapsed = stopping.elapsed();
    if (!ended) {
      process.kill();
      process.waitForFinished();
    }
    ASSERT_TRUE(ended) << "the run did not end";
    // The grace time is five seconds; a loaded machine adds some.
    EXPECT_LT(elapsed, c.abandoned ? 9000 : 4000);
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 1);
    std::string log;
    const QDir logs(QString::fromStdString(home_.Root() + "/logs"));
    for (const QString& name : logs.entryList({QStringLiteral("*.log")}, QDir::Files)) {
      log += ReadFile(logs.filePath(name).toStdString());
    }
    EXPECT_NE(log.find((c.abandoned ? std::string() : failed) + c.logged + "\r\n"),
              std::string::npos)
        << log;
    EXPECT_EQ(log.find("the run ends without it") != std::string::npos, c.abandoned) << log;
    EXPECT_NE(ReadFile(Out("Data ExtractorStatus.tmp"), kNoFile)
                  .find("\tFailed\tFailed on extraction.\r\n"),
              std::string::npos)
        << ReadFile(Out("Data ExtractorStatus.tmp"), kNoFile);
    EXPECT_EQ(ReadFile(Out("finished_bridge.tmp"), kNoFile), "finished\r\n");
    EXPECT_EQ(Leftovers(), QStringList());
    EXPECT_EQ(CacheTable(Out()), cache);
    EXPECT_EQ(ExportedRows(), exported);

    if (c.trigger != nullptr) {
      sqlite::Database planted;
      planted.Open(cacheFile.c_str(), sqlite::DatabaseKey());
      planted.Execute("DROP TRIGGER planted_insert; DROP TRIGGER planted_update");
    }
    const Outcome next = RunAttendance();
    ASSERT_EQ(next.code, 0) << next.out << next.err;
    std::map<std::string, int> expected = exported;
    ++expected[changed];
    EXPECT_EQ(ExportedRows(), expected);
  }
}
