// The built program against the demo school on a real PostgreSQL server,
// through both of its ODBC drivers, as a front end runs it: the files equal
// those of the SQLite source; a session that the server ends, a server
// restart and a probe that times out take the skip path (the table's
// previous file kept, the run failed, the next run complete); a wrong
// password fails the run with a clear error line.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QThread>

#include <algorithm>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "engine/tests/bridgeprocess.h"
#include "engine/tests/demoserver.h"
#include "engine/tests/demosource.h"
#include "engine/tests/exporttestsupport.h"
#include "engine/tests/importfiles.h"
#include "testsupport/testfiles.h"
#include "testsupport/testtempfolder.h"

namespace {

class BridgeServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(temp_.Ok());
    server_ = std::make_unique<DemoServerSource>(demo_);
  }

  std::string Folder(const std::string& name) const { return temp_.Root() + "/" + name; }

  // Starts a run of the demo school from dsn into the folder out; the
  // program's home is beside it, so runs into one folder share it.
  void Start(QProcess& process, const char* dsn, const std::string& out,
             const std::string& password = DemoServerSource::kPassword) {
    QProcessEnvironment env = DemoEnvironment(demo_, QString::fromStdString(out + "-home"));
    for (const auto& [name, value] : localeVariables_) env.insert(name, value);
    StartDemoProgram(
        process, env, QString::fromStdString(temp_.Root()),
        {QStringLiteral("run"), QStringLiteral("--path=") + QString::fromStdString(out),
         QStringLiteral("--dsn=") + QString::fromUtf8(dsn),
         QStringLiteral("--user=") + QString::fromUtf8(DemoServerSource::kUser),
         QStringLiteral("--pwd=") + QString::fromStdString(password),
         QStringLiteral("--school=") + QString::fromUtf8(DemoSource::kSchool)});
    ASSERT_TRUE(process.waitForStarted());
  }

  Outcome Run(const char* dsn, const std::string& out,
              const std::string& password = DemoServerSource::kPassword) {
    QProcess process;
    Start(process, dsn, out, password);
    return FinishBridge(process);
  }

  // The files of the demo school from its SQLite source, made once.
  const Files& SqliteFiles() {
    static const Files files = [this] {
      const std::string out = Folder("sqlite");
      const Outcome run = Run(DemoSource::kDsn, out);
      EXPECT_EQ(run.code, 0) << run.out << run.err;
      return ImportFiles(out);
    }();
    return files;
  }

  static std::string Status(const std::string& out) {
    return ReadFile(out + "/Data ExtractorStatus.tmp", kNoFile);
  }

  // The logs that a run left in its folder.
  static std::string Logs(const std::string& out) {
    std::string logs;
    for (const std::string& name : Entries(out)) {
      if (EndsWith(name, ".log")) logs += ReadFile(out + "/" + name, kNoFile);
    }
    return logs;
  }

  // Puts a view in the place of the Discipline table whose rows pass
  // through a function with body, for planting a fault in a query that
  // reads the table.
  // With atPlanTime the body runs while a statement on Discipline is
  // planned (a function taken for immutable is evaluated then), so it also
  // meets statements that read no row.
  void PlantInDiscipline(const std::string& body, bool atPlanTime = false) {
    server_->Sql(std::string("ALTER TABLE Discipline RENAME TO Discipline_Rows;\n"
                             "CREATE SEQUENCE fault_shots;\n"
                             "CREATE FUNCTION fault() RETURNS boolean LANGUAGE plpgsql ") +
                 (atPlanTime ? "IMMUTABLE " : "") + "AS $$\nBEGIN\n" + body +
                 "\nRETURN true;\nEND $$;\n"
                 "CREATE VIEW Discipline AS SELECT * FROM Discipline_Rows WHERE fault();\n");
  }

  DemoSource demo_;
  std::unique_ptr<DemoServerSource> server_;
  // Set for the program; it starts with no locale variable otherwise.
  std::vector<std::pair<QString, QString>> localeVariables_;
  TestTempFolder temp_;
};

// Whatever locale the front end leaves to the program: the Unicode driver
// converts texts in the C library, which fails outside a UTF-8 locale.
TEST_F(BridgeServerTest, AFullRunGivesTheFilesOfTheSqliteSource) {
  struct Case {
    const char* name;
    std::vector<std::pair<QString, QString>> variables;
  };
  const Case kCases[] = {
      {"no-lang", {}},
      {"lang-c", {{QStringLiteral("LANG"), QStringLiteral("C")}}},
      {"lc-all-posix",
       {{QStringLiteral("LANG"), QStringLiteral("C.UTF-8")},
        {QStringLiteral("LC_ALL"), QStringLiteral("POSIX")}}},
      {"lang-utf8", {{QStringLiteral("LANG"), QStringLiteral("C.UTF-8")}}},
  };
  const Files& expected = SqliteFiles();
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    localeVariables_ = c.variables;
    const std::string out = Folder(std::string("server-") + c.name);
    const Outcome run = Run(DemoServerSource::kDsn, out);
    EXPECT_EQ(run.code, 0) << run.out << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_TRUE(Contains(Status(out), "\tSucceeded\tSucceeded\r\n")) << Status(out);
    ExpectSameFiles(expected, ImportFiles(out));
    // The run state names the data source that was given.
    EXPECT_TRUE(
        Contains(ReadFile(out + "/SchoolConfig.xml", kNoFile),
                 std::string("<LastDSN LastDSNValue=\"") + DemoServerSource::kDsn + "\"/>"));
    EXPECT_FALSE(Contains(run.out + Logs(out), DemoServerSource::kPassword));
  }
}

// The server sorts a calendar day without a date after the dated ones,
// where SQLite sorts it first; the report periods take only dated days.
TEST_F(BridgeServerTest, AnUndatedCalendarDayLeavesTheReportPeriodsAlone) {
  const Files& expected = SqliteFiles();
  server_->Sql(
      "INSERT INTO Calendar (School_Year, School_Location, Calendar_Number, Date, Day_Codes, "
      "Term_no, Start_End_Flag, ACTIVE) VALUES ('2012-2013', '101', '1', NULL, 'A', '2', NULL, "
      "'Y');");
  const std::string out = Folder("undated");
  const Outcome run = Run(DemoServerSource::kDsn, out);
  EXPECT_EQ(run.code, 0) << run.out << run.err;
  const Files files = ImportFiles(out);
  for (const char* name : {"TermDates.yef", "Terms.yef"}) {
    EXPECT_EQ(files.at(name), expected.at(name)) << name;
  }
}

TEST_F(BridgeServerTest, TheAnsiDriverGivesTheSameFiles) {
  const Files& expected = SqliteFiles();
  const std::string out = Folder("ansi");
  const Outcome run = Run(DemoServerSource::kAnsiDsn, out);
  EXPECT_EQ(run.code, 0) << run.out << run.err;
  ExpectSameFiles(expected, ImportFiles(out));
}

TEST_F(BridgeServerTest, AWrongPasswordFailsTheRunWithAClearError) {
  const std::string out = Folder("refused");
  const Outcome run =
      Run(DemoServerSource::kDsn, out, std::string(DemoServerSource::kPassword) + "x");
  EXPECT_EQ(run.code, 1);
  // The server's own reason, on an error line.
  bool reported = false;
  std::istringstream lines(run.out);
  for (std::string line; std::getline(lines, line);) {
    reported = reported || (line.rfind("log\tError", 0) == 0 &&
                            Contains(line, "password authentication failed for user \"" +
                                               std::string(DemoServerSource::kUser) + "\""));
  }
  EXPECT_TRUE(reported) << run.out;
  EXPECT_TRUE(Contains(Status(out), "\tFailed\t")) << Status(out);
  EXPECT_FALSE(Contains(run.out + run.err + Logs(out), DemoServerSource::kPassword));
  EXPECT_FALSE(QFile::exists(QString::fromStdString(out + "/Students.yef")));
}

// Values the server holds that a 32-bit read or a printf would spoil: a
// 64-bit incident key stays whole in the incident and its outcome, and a
// decimal amount that is no number is written empty instead of failing the
// run, through either driver.
TEST_F(BridgeServerTest, WideKeysAndAmountsThatAreNoNumberAreWrittenSoundly) {
  server_->Sql(
      "ALTER TABLE Discipline ALTER COLUMN ID TYPE BIGINT;\n"
      "ALTER TABLE Discipline ALTER COLUMN Penalty_Amount TYPE NUMERIC;\n"
      "UPDATE Discipline SET ID = 4294967297, Penalty_Amount = 'NaN' WHERE ID = 1;\n"
      "UPDATE Discipline SET Penalty_Amount = 'Infinity' WHERE ID = 2;\n");
  for (const char* dsn : {DemoServerSource::kDsn, DemoServerSource::kAnsiDsn}) {
    SCOPED_TRACE(dsn);
    const std::string out = Folder(std::string("edges-") + dsn);
    const Outcome run = Run(dsn, out);
    EXPECT_EQ(run.code, 0) << run.out << run.err;
    const Files files = ImportFiles(out);
    const std::string& incidents = files.at("ConductIncident.yef");
    EXPECT_TRUE(Contains(incidents, "\n4294967297\t10/03/2012\tDISR\t") ||
                incidents.rfind("4294967297\t10/03/2012\tDISR\t", 0) == 0)
        << incidents;
    // The amounts stand before the incident numbers.
    EXPECT_TRUE(Contains(incidents, "\t101\t\t2013-0001\t")) << incidents;
    EXPECT_TRUE(Contains(incidents, "\t101\t\t2013-0002\t")) << incidents;
    for (const char* word : {"\tnan\t", "\tinf\t", "\tNaN\t", "\tInfinity\t"}) {
      EXPECT_FALSE(Contains(incidents, word)) << incidents;
    }
    EXPECT_TRUE(Contains(files.at("ConductOutcome.yef"), "4294967297\t4294967297\t1002\t"))
        << files.at("ConductOutcome.yef");
  }
}

// How the session of the Discipline Incidents query ends under the program:
// the server ends it, or restarts while the query waits.
struct LostSession {
  const char* name;
  const char* fault;
  bool restart;
};

class BridgeServerLostSessionTest : public BridgeServerTest,
                                    public ::testing::WithParamInterface<LostSession> {};

// The table is skipped and its previous file kept; the Discipline Outcomes
// that follow read the changed rows over a new connection; the run fails,
// and the next run is complete.
TEST_P(BridgeServerLostSessionTest, SkipsTheTableAndTheNextRunIsComplete) {
  const LostSession& c = GetParam();
  const std::string out = Folder(c.name);
  Outcome run = Run(DemoServerSource::kDsn, out);
  ASSERT_EQ(run.code, 0) << run.out << run.err;
  const Files before = ImportFiles(out);

  server_->Sql("UPDATE Discipline SET Comments = 'Parent called twice' WHERE ID = 1;");
  PlantInDiscipline(
      std::string("IF current_query() LIKE 'SELECT %' AND nextval('fault_shots') = 1 THEN\n") +
      c.fault + "\nEND IF;");
  QProcess process;
  Start(process, DemoServerSource::kDsn, out);
  if (c.restart) {
    ASSERT_TRUE(server_->Server().WaitFor(
        "postgres",
        "SELECT count(*) FROM pg_stat_activity WHERE wait_event = 'PgSleep' AND datname = '" +
            server_->Database() + "'",
        "1"));
    server_->Server().Restart(process.processId());
  }
  run = FinishBridge(process);
  EXPECT_EQ(run.code, 1) << run.out << run.err;
  EXPECT_TRUE(Contains(run.out, "Open table Discipline Incidents failed, skipping.")) << run.out;
  EXPECT_TRUE(Contains(Status(out), "\tFailed\t")) << Status(out);
  const Files failed = ImportFiles(out);
  EXPECT_EQ(failed.at("ConductIncident.yef"), before.at("ConductIncident.yef"));
  EXPECT_TRUE(Contains(failed.at("ConductOutcome.yef"), "Parent called twice"));
  EXPECT_EQ(failed.at("Students.yef"), before.at("Students.yef"));

  run = Run(DemoServerSource::kDsn, out);
  EXPECT_EQ(run.code, 0) << run.out << run.err;
  EXPECT_TRUE(Contains(Status(out), "\tSucceeded\tSucceeded\r\n")) << Status(out);
  EXPECT_TRUE(Contains(ImportFiles(out).at("ConductIncident.yef"),
                       "Talking during a test; Parent called twice"));
}

INSTANTIATE_TEST_SUITE_P(
    Faults, BridgeServerLostSessionTest,
    ::testing::Values(LostSession{"terminated", "PERFORM pg_terminate_backend(pg_backend_pid());",
                                  false},
                      LostSession{"restarted", "PERFORM pg_sleep(30);", true}),
    [](const ::testing::TestParamInfo<LostSession>& c) { return std::string(c.param.name); });

// The probe of an optional Discipline column (alone or with the table's
// other columns) is cancelled by the server's statement time-out (planted
// while the probe is planned, since a probe reads no row). The column must not vanish: the table is
// skipped with its previous file, the run fails, and the next run is complete.
TEST_F(BridgeServerTest, AProbeThatTimesOutFailsTheRun) {
  const std::string out = Folder("probe");
  Outcome run = Run(DemoServerSource::kDsn, out);
  ASSERT_EQ(run.code, 0) << run.out << run.err;
  const Files before = ImportFiles(out);
  ASSERT_TRUE(Contains(before.at("Brennix.YDE"), "\"IndOfficer\""));

  server_->Sql("UPDATE Discipline SET Comments = 'Parent called twice' WHERE ID = 1;");
  PlantInDiscipline(
      "IF current_query() ILIKE 'Select %Independent_Hearing_Officer% From%'"
      " AND nextval('fault_shots') = 1 THEN\n"
      "  RAISE EXCEPTION 'canceling statement due to statement timeout'"
      " USING ERRCODE = 'query_canceled';\n"
      "END IF;",
      true);
  run = Run(DemoServerSource::kDsn, out);
  EXPECT_EQ(run.code, 1) << run.out << run.err;
  EXPECT_TRUE(Contains(Status(out), "\tFailed\t")) << Status(out);
  const Files failed = ImportFiles(out);
  EXPECT_EQ(failed.at("ConductIncident.yef"), before.at("ConductIncident.yef"));

  run = Run(DemoServerSource::kDsn, out);
  EXPECT_EQ(run.code, 0) << run.out << run.err;
  const Files after = ImportFiles(out);
  EXPECT_TRUE(Contains(after.at("Brennix.YDE"), "\"IndOfficer\""));
  EXPECT_TRUE(Contains(after.at("ConductIncident.yef"), "Parent called twice"));
}

// A front end stops a run (SIGTERM) while it waits on the server: in its
// Discipline Incidents query, which the server can still cancel or whose
// backend is frozen so the cancel never arrives, or in its login to a
// server whose postmaster is frozen. Either way the run ends as a failure
// within the grace time, with its status and finished marker, no temporary
// file and the previous import files, and the lock is free for the next run.
struct HungServer {
  const char* name;
  enum { kNothing, kBackend, kPostmaster } frozen;
  bool header;  // whether the previous header stays: an import removes it first
};

class BridgeServerStopTest : public BridgeServerTest,
                             public ::testing::WithParamInterface<HungServer> {};

TEST_P(BridgeServerStopTest, AStopEndsARunThatWaitsOnTheServer) {
  const HungServer& c = GetParam();
  const std::string out = Folder(c.name);
  Outcome run = Run(DemoServerSource::kDsn, out);
  ASSERT_EQ(run.code, 0) << run.out << run.err;
  const Files before = ImportFiles(out);

  PgTestServer& server = server_->Server();
  PlantInDiscipline("IF current_query() LIKE 'SELECT %' THEN\n  PERFORM pg_sleep(120);\nEND IF;");
  // Thawed whatever the test finds, so the server's other sessions go on.
  struct Thaw {
    PgTestServer& server;
    int64_t pid = 0;
    ~Thaw() { server.Freeze(pid, false); }
  } thaw{server};
  QProcess process;
  if (c.frozen == HungServer::kPostmaster) {
    thaw.pid = server.Pid();
    ASSERT_TRUE(server.Freeze(thaw.pid, true));
    Start(process, DemoServerSource::kDsn, out);
    // Long enough to be in the login.
    QThread::msleep(1500);
  } else {
    Start(process, DemoServerSource::kDsn, out);
    const std::string waiting =
        "SELECT pid FROM pg_stat_activity WHERE wait_event = 'PgSleep' AND datname = '" +
        server_->Database() + "'";
    ASSERT_TRUE(server.WaitFor("postgres", "SELECT count(*) FROM (" + waiting + ") AS w", "1"));
    if (c.frozen == HungServer::kBackend) {
      thaw.pid = std::stoll(server.Query("postgres", waiting));
      ASSERT_TRUE(server.Freeze(thaw.pid, true));
    }
  }

  QElapsedTimer stopping;
  stopping.start();
  process.terminate();
  const bool ended = process.waitForFinished(20000);
  const qint64 elapsed = stopping.elapsed();
  if (!ended) {
    process.kill();
    process.waitForFinished();
  }
  ASSERT_TRUE(ended) << "the stopped run did not end";
  // The grace time is five seconds; a loaded machine adds some.
  EXPECT_LT(elapsed, 9000);
  EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(process.exitCode(), 1);
  EXPECT_TRUE(Contains(Status(out), "\tFailed\tFailed on extraction.\r\n")) << Status(out);
  EXPECT_EQ(ReadFile(out + "/finished_bridge.tmp", kNoFile), "finished\r\n");
  EXPECT_TRUE(Contains(Logs(out), "Stopped by signal 15")) << Logs(out);
  for (const std::string& name : Entries(out)) {
    EXPECT_NE(name.rfind(".~", 0), 0u) << name;
  }
  const Files stopped = ImportFiles(out);
  EXPECT_EQ(stopped.count("Brennix.YDE"), c.header ? 1u : 0u);
  EXPECT_EQ(stopped.at("ConductIncident.yef"), before.at("ConductIncident.yef"));
  EXPECT_EQ(stopped.at("Students.yef"), before.at("Students.yef"));

  server.Freeze(thaw.pid, false);
  server_->Sql("DROP VIEW Discipline;\nALTER TABLE Discipline_Rows RENAME TO Discipline;");
  run = Run(DemoServerSource::kDsn, out);
  EXPECT_EQ(run.code, 0) << run.out << run.err;
  EXPECT_TRUE(Contains(Status(out), "\tSucceeded\tSucceeded\r\n")) << Status(out);
}

INSTANTIATE_TEST_SUITE_P(
    Stops, BridgeServerStopTest,
    ::testing::Values(HungServer{"cancelled", HungServer::kNothing, false},
                      HungServer{"frozenbackend", HungServer::kBackend, false},
                      HungServer{"frozenlogin", HungServer::kPostmaster, true}),
    [](const ::testing::TestParamInfo<HungServer>& c) { return std::string(c.param.name); });

}  // namespace
