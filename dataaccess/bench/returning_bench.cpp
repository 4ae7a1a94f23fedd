// The check of returning students, measured with the built program: a school
// whose N generated students each have five absences; every student leaves,
// one absence of each is changed while they are away, and an attendance run
// then finds them all back, so their waiting rows are checked against the
// source before they go out. Beside it, a normal attendance run of the same
// school: the same change with nobody away. Each is run on the SQLite ODBC
// driver and, when a private PostgreSQL server can be started, through
// psqlODBC; both with and without an index on the attendance table's
// student column. Each timed run's update file must hold exactly the changed
// rows.
//
// Every figure is the best of a few repetitions (default 3); the setup runs
// before a timed run are not timed. The drivers hand rows over as they are
// read (see school_bench); BENCH_WHOLE_RESULTS=1 keeps their defaults.
//
// Not a test: run it by hand (see README.md).
//   returning_bench [students [repeats]]   (16000, 3)
#include <sqlite3.h>

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "dataaccess/bench/benchsupport.h"
#include "platform/pchild.h"
#include "platform/tests/odbctestsupport.h"
#include "platform/tests/pgtestserver.h"

namespace {

namespace fs = std::filesystem;

const int kAbsences = 5;
const std::vector<std::string> kAttendanceOnly = {"--att"};

// The generated students with their absences; the first absence of each
// lies before 2012-09-08, every later one after it.
std::string SchoolSql(int students) {
  return "BEGIN;"
         "CREATE TEMP TABLE n(i INTEGER PRIMARY KEY);"
         "WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM c WHERE i < " +
         std::to_string(students) +
         ") INSERT INTO n SELECT i FROM c;"
         "CREATE TEMP TABLE k(j INTEGER PRIMARY KEY);"
         "WITH RECURSIVE c(j) AS (SELECT 0 UNION ALL SELECT j + 1 FROM c WHERE j < " +
         std::to_string(kAbsences - 1) + ") INSERT INTO k SELECT j FROM c;" + BenchStudentsSql() +
         BenchAttendanceSql(kAbsences) + "COMMIT;";
}

const char kGenerated[] = "ID_Number LIKE '5%'";
const char kFirstAbsences[] = "ID_Number LIKE '5%' AND Absence_Date < '2012-09-08'";

// Today in the program's terms, so that the run after the change reads it
// in its one window from the last run's day on.
std::string TodayNoon() {
  const std::time_t now = std::time(nullptr);
  std::tm local = {};
  localtime_r(&now, &local);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d 12:00:00", &local);
  return text;
}

// One absence of every generated student gets another code.
std::string ChangeSql() {
  return std::string(
             "UPDATE Attendance_By_Class SET Attendance_Code = CASE Attendance_Code WHEN "
             "'A' THEN 'T' ELSE 'A' END, Date_Changed = '") +
         TodayNoon() + "' WHERE " + kFirstAbsences + ";";
}

std::string LeaveSql() {
  return std::string("UPDATE Demographics SET Exit_Date = '2013-06-01', Exit_Code = '02' WHERE ") +
         kGenerated + ";";
}

std::string ReturnSql() {
  return std::string("UPDATE Demographics SET Exit_Date = NULL, Exit_Code = NULL WHERE ") +
         kGenerated + ";";
}

const char kIndexSql[] = "CREATE INDEX att_student ON Attendance_By_Class (ID_Number);";

// Where a run reads the school: a SQLite file copied afresh from its
// template, or a database made afresh from a template on the server.
class Backend {
 public:
  virtual ~Backend() = default;
  virtual const char* Name() const = 0;
  // The source as built, with or without the index.
  virtual void Reset(bool indexed) = 0;
  virtual void Apply(const std::string& sql) = 0;
  virtual const std::string& Dsn() const = 0;
  virtual const char* User() const { return "demo"; }
  virtual const char* Password() const { return "demo"; }
};

class SqliteBackend : public Backend {
 public:
  SqliteBackend(OdbcTestSource& odbc, int students) : odbc_(odbc) {
    template_ = odbc.CreateDatabase("school.db", BenchReadFile(DEMO_SQL));
    odbc.CreateDatabase("school.db", SchoolSql(students));
    fs::copy_file(template_, odbc.PathOf("school-indexed.db"));
    odbc.CreateDatabase("school-indexed.db", kIndexSql);
    run_ = odbc.PathOf("run.db");
    odbc.AddDataSourceEntry(dsn_, "Driver=" + std::string(OdbcTestSource::DriverPath()) +
                                      "\nDatabase=" + run_ + "\nNoCreat=1\n" +
                                      (BenchWholeResults() ? "" : "StepAPI=1\n"));
  }
  const char* Name() const override { return "SQLite ODBC driver"; }
  void Reset(bool indexed) override {
    fs::copy_file(indexed ? odbc_.PathOf("school-indexed.db") : template_, run_,
                  fs::copy_options::overwrite_existing);
  }
  void Apply(const std::string& sql) override { odbc_.CreateDatabase("run.db", sql); }
  const std::string& Dsn() const override { return dsn_; }
  const std::string& Template() const { return template_; }

 private:
  OdbcTestSource& odbc_;
  std::string template_;
  std::string run_;
  const std::string dsn_ = "BenchReturning";
};

class ServerBackend : public Backend {
 public:
  ServerBackend(OdbcTestSource& odbc, const std::string& sqliteSchool)
      : server_(PgTestServer::Shared()) {
    for (const char* name : {"returning_run", "returning_school", "returning_indexed"}) {
      server_.Sql("postgres", std::string("DROP DATABASE IF EXISTS ") + name + ";");
    }
    server_.Sql("postgres",
                std::string("CREATE DATABASE returning_school OWNER ") + PgTestServer::kUser + ";");
    server_.Sql("returning_school", std::string("SET ROLE ") + PgTestServer::kUser + ";\n" +
                                        PgTestServer::FromSqlite(BenchReadFile(DEMO_SQL)) +
                                        "BEGIN;\n" + BenchTableRowsSql(odbc, sqliteSchool) +
                                        "COMMIT;\nANALYZE;\n");
    server_.Sql("postgres", std::string("CREATE DATABASE returning_indexed TEMPLATE "
                                        "returning_school OWNER ") +
                                PgTestServer::kUser + ";");
    server_.Sql("returning_indexed",
                std::string("SET ROLE ") + PgTestServer::kUser + ";\n" + kIndexSql + "ANALYZE;\n");
    odbc.AddDataSourceEntry(dsn_,
                            server_.OdbcEntry("returning_run", false) +
                                (BenchWholeResults() ? "" : "UseDeclareFetch=1\nFetch=20000\n"));
  }
  const char* Name() const override { return "PostgreSQL (psqlODBC)"; }
  void Reset(bool indexed) override {
    server_.Sql("postgres", "DROP DATABASE IF EXISTS returning_run;");
    server_.Sql("postgres", std::string("CREATE DATABASE returning_run TEMPLATE ") +
                                (indexed ? "returning_indexed" : "returning_school") + " OWNER " +
                                PgTestServer::kUser + ";");
  }
  void Apply(const std::string& sql) override {
    server_.Sql("returning_run",
                "SET ROLE " + std::string(PgTestServer::kUser) + ";\n" + sql + "\nANALYZE;\n");
  }
  const std::string& Dsn() const override { return dsn_; }
  const char* User() const override { return PgTestServer::kUser; }
  const char* Password() const override { return PgTestServer::kPassword; }

 private:
  PgTestServer& server_;
  const std::string dsn_ = "BenchReturningServer";
};

// student|yyyy-mm-dd|period|code of every absence changed, as the update
// file must carry it.
std::set<std::string> ChangedRows(const std::string& database) {
  std::set<std::string> rows;
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(database.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* statement = nullptr;
    const std::string sql =
        std::string(
            "SELECT ID_Number || '|' || Absence_Date || '|' || Period || '|' || CASE "
            "Attendance_Code WHEN 'A' THEN 'T' ELSE 'A' END FROM Attendance_By_Class "
            "WHERE ") +
        kFirstAbsences;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) == SQLITE_OK) {
      while (sqlite3_step(statement) == SQLITE_ROW) {
        rows.insert(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)));
      }
    }
    sqlite3_finalize(statement);
  }
  sqlite3_close(db);
  if (rows.empty()) throw std::runtime_error("no changed rows in " + database);
  return rows;
}

std::set<std::string> UpdateFiles(const std::string& folder) {
  std::set<std::string> files;
  for (const auto& entry : fs::directory_iterator(folder)) {
    if (entry.path().extension() == ".YDU") files.insert(entry.path().string());
  }
  return files;
}

// The rows of the update files that appeared since before, as ChangedRows
// gives them.
std::vector<std::string> NewUpdateRows(const std::string& folder,
                                       const std::set<std::string>& before) {
  std::vector<std::string> rows;
  for (const std::string& file : UpdateFiles(folder)) {
    if (before.count(file) > 0) continue;
    std::istringstream lines(BenchReadFile(file));
    bool inRows = false;
    for (std::string line; std::getline(lines, line);) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (line.rfind("AttStdRef\tAttDate\tAttPerRef\t", 0) == 0) {
        inRows = true;
        continue;
      }
      if (line == "*") inRows = false;
      if (!inRows) continue;
      std::vector<std::string> fields;
      std::istringstream parts(line);
      for (std::string field; std::getline(parts, field, '\t');) fields.push_back(field);
      if (fields.size() < 4 || fields[1].size() != 10) continue;
      const std::string& date = fields[1];  // mm/dd/yyyy
      rows.push_back(fields[0] + "|" + date.substr(6, 4) + "-" + date.substr(0, 2) + "-" +
                     date.substr(3, 2) + "|" + fields[2] + "|" + fields[3]);
    }
  }
  return rows;
}

struct Timed {
  double seconds = -1;
  double cpuSeconds = -1;
  double checkSeconds = -1;  // the check's read and drops, within the run
  int64_t peakKb = 0;
};

double StampOf(const PChildRun& run, const char* text) {
  for (const PChildLine& line : run.lines) {
    if (line.text.find(text) != std::string::npos) return line.seconds;
  }
  return -1;
}

bool Run(OdbcTestSource& odbc, const Backend& backend, const std::string& out, PChildRun* run) {
  *run =
      BenchRunBridge(odbc, backend.Dsn(), backend.User(), backend.Password(), out, kAttendanceOnly);
  return run->exitCode == 0;
}

// One repetition: the setup runs, then the timed one, whose update file is
// checked. Returning: everyone leaves, one absence each changes, a run while
// they are away, then everyone is back. Normal: the same change, nobody away.
Timed MeasureOnce(OdbcTestSource& odbc, Backend& backend, bool indexed, bool returning,
                  const std::set<std::string>& changed, const std::string& out) {
  Timed timed;
  fs::remove_all(out);
  fs::create_directories(out);
  backend.Reset(indexed);
  PChildRun run;
  if (!Run(odbc, backend, out, &run)) return timed;
  if (returning) {
    backend.Apply(LeaveSql() + ChangeSql());
    const std::set<std::string> before = UpdateFiles(out);
    if (!Run(odbc, backend, out, &run)) return timed;
    if (!NewUpdateRows(out, before).empty()) {
      std::fprintf(stderr, "rows of students away were sent\n");
      return timed;
    }
    backend.Apply(ReturnSql());
  } else {
    backend.Apply(ChangeSql());
  }
  const std::set<std::string> before = UpdateFiles(out);
  if (!Run(odbc, backend, out, &run)) return timed;
  const std::vector<std::string> rows = NewUpdateRows(out, before);
  const std::set<std::string> sent(rows.begin(), rows.end());
  if (rows.size() != sent.size() || sent != changed) {
    std::fprintf(stderr,
                 "the update file holds %zu rows (%zu distinct), not the %zu changed ones\n",
                 rows.size(), sent.size(), changed.size());
    return timed;
  }
  timed.seconds = run.seconds;
  timed.cpuSeconds = run.cpuSeconds;
  timed.peakKb = run.peakResidentKb;
  const double start = StampOf(run, "Reading Attendance of returning students...");
  const double end = StampOf(run, "Reading Cached Period Attendance...");
  if (returning && start >= 0 && end >= start) timed.checkSeconds = end - start;
  return timed;
}

Timed Best(OdbcTestSource& odbc, Backend& backend, bool indexed, bool returning, int repeats,
           const std::set<std::string>& changed) {
  Timed best;
  for (int repeat = 0; repeat < repeats; ++repeat) {
    const Timed timed = MeasureOnce(odbc, backend, indexed, returning, changed, odbc.PathOf("out"));
    if (timed.seconds < 0) return Timed();
    if (best.seconds < 0 || timed.seconds < best.seconds) {
      const int64_t peak = std::max(best.peakKb, timed.peakKb);
      best = timed;
      best.peakKb = peak;
    }
  }
  return best;
}

double Ratio(double a, double b) { return a > 0 && b > 0 ? a / b : 0; }

bool Measure(OdbcTestSource& odbc, Backend& backend, int students, int repeats,
             const std::set<std::string>& changed) {
  bool ok = true;
  std::printf("\n%s (%s), %d students returning, %d absences each, one changed while away\n",
              backend.Name(), BenchWholeResults() ? "whole results" : "rows as read", students,
              kAbsences);
  for (const bool indexed : {false, true}) {
    const Timed normal = Best(odbc, backend, indexed, false, repeats, changed);
    const Timed back = Best(odbc, backend, indexed, true, repeats, changed);
    ok = ok && normal.seconds >= 0 && back.seconds >= 0;
    std::printf("  %s index on the student column:\n", indexed ? "with an" : "without an");
    std::printf("    normal attendance run:    %7.3f s  (cpu %.3f s), peak memory %lld KB\n",
                normal.seconds, normal.cpuSeconds, static_cast<long long>(normal.peakKb));
    std::printf("    run with every student back: %7.3f s  (cpu %.3f s), peak memory %lld KB\n",
                back.seconds, back.cpuSeconds, static_cast<long long>(back.peakKb));
    std::printf("      of which the check:     %7.3f s\n", back.checkSeconds);
    std::printf("    ratio returning / normal: %7.2f  (target at most 3)\n",
                Ratio(back.seconds, normal.seconds));
  }
  std::fflush(stdout);
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<int> numbers =
      BenchArguments(argc, argv, {16000, 3}, "returning_bench [students [repeats]]");
  if (numbers.empty()) return 1;
  const int students = numbers[0];
  const int repeats = numbers[1];
  try {
    OdbcTestSource odbc;
    std::printf("building a school of %d students...\n", students);
    std::fflush(stdout);
    SqliteBackend sqlite(odbc, students);
    const std::set<std::string> changed = ChangedRows(sqlite.Template());
    bool ok = Measure(odbc, sqlite, students, repeats, changed);
    try {
      std::printf("\nloading the school into PostgreSQL...\n");
      std::fflush(stdout);
      ServerBackend server(odbc, sqlite.Template());
      ok = Measure(odbc, server, students, repeats, changed) && ok;
    } catch (const std::exception& e) {
      std::printf("no PostgreSQL figures: %s\n", e.what());
    }
    return ok ? 0 : 1;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "returning_bench: %s\n", e.what());
    return 1;
  }
}
