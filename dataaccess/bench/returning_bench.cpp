// The check of returning students, measured with the built program: a school
// of generated students, each with a number of absences (one period each, or
// each a range of periods); some or all of them leave, one absence of each
// is changed while they are away, and an attendance run then finds them
// back, so their waiting rows are checked against the source before they go
// out. Beside it, the school's first attendance run into an empty folder and
// a normal attendance run of the same school: the same change with nobody
// away. Each is run on the SQLite ODBC driver and, when a private PostgreSQL
// server can be started, through psqlODBC; both at the drivers' defaults,
// which hold each whole result, and with the large-school setting of the
// README, which has them hand rows over as they are read; both with and
// without an index on the attendance table's student column. Each timed
// run's update file must hold exactly the changed rows.
//
// Every figure is the best of a few repetitions (default 3), the peak memory
// the largest; the setup runs before a timed run are not timed.
// BENCH_WHOLE_RESULTS=1 measures the drivers' defaults only, =0 rows as read
// only; BENCH_INDEX=0 or =1 only without or with the index; BENCH_SERVER=0
// leaves PostgreSQL out; BENCH_AWAY_FROM_START=1 has the students away from
// the first run on, so every row of theirs waits and is checked.
//
// Not a test: run it by hand (see README.md).
//   returning_bench [students [absences [periods [returning [repeats]]]]]
//                   (16000, 5, 1, every student, 3)
#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "dataaccess/bench/benchsupport.h"
#include "platform/pchild.h"
#include "platform/tests/odbctestsupport.h"
#include "platform/tests/pgtestserver.h"
#include "testsupport/testclock.h"

namespace {

namespace fs = std::filesystem;

const std::vector<std::string> kAttendanceOnly = {"--att"};

// The school's shape, from the command line.
struct Shape {
  int students = 16000;
  int absences = 5;
  int periods = 1;    // of each absence: 1 is a single period, more a range from period 1
  int returning = 0;  // the first students of the school leave and return
  int repeats = 3;
};

// absences rows for each student of n(i) on distinct days: the first one
// before 2012-09-08, every later one from 2012-09-10 on. A single period
// a row, or the range 1 to periods.
std::string AttendanceSql(const Shape& shape) {
  const std::string m = std::to_string(shape.absences);
  const std::string period = shape.periods > 1 ? "'1'" : "'' || (1 + (n.i + k.j) % 7)";
  const std::string last = shape.periods > 1 ? "'" + std::to_string(shape.periods) + "'" : "period";
  const std::string later = shape.absences > 1 ? "(k.j - 1) * 276 / (" + m + " - 1)" : "0";
  return "INSERT INTO Attendance_By_Class (School_Location, ID_Number, Absence_Date,"
         " Attendance_Code, Period, Period_From, Period_To, Excused_code, Date_Entered,"
         " Date_Changed)"
         " SELECT '101', printf('%d', 500000 + i), day, substr('ATM', 1 + (i + j) % 3, 1),"
         " period, period, " +
         last +
         ", CASE (i + j) % 4 WHEN 0 THEN 'E' END, day || ' 08:15:00', NULL"
         " FROM (SELECT n.i AS i, k.j AS j, " +
         period +
         " AS period, CASE k.j WHEN 0 THEN date('2012-09-04', '+' || (n.i % 4) || ' days')"
         " ELSE date('2012-09-10', '+' || (" +
         later + " + n.i % 4) || ' days') END AS day FROM n, k WHERE k.j < " + m + ");";
}

std::string SchoolSql(const Shape& shape) {
  return "BEGIN;"
         "CREATE TEMP TABLE n(i INTEGER PRIMARY KEY);"
         "WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM c WHERE i < " +
         std::to_string(shape.students) +
         ") INSERT INTO n SELECT i FROM c;"
         "CREATE TEMP TABLE k(j INTEGER PRIMARY KEY);"
         "WITH RECURSIVE c(j) AS (SELECT 0 UNION ALL SELECT j + 1 FROM c WHERE j < " +
         std::to_string(shape.absences - 1) + ") INSERT INTO k SELECT j FROM c;" +
         BenchStudentsSql() + AttendanceSql(shape) + "COMMIT;";
}

const char kGenerated[] = "ID_Number LIKE '5%'";
const char kFirstAbsences[] = "ID_Number LIKE '5%' AND Absence_Date < '2012-09-08'";

// The students who leave and return: the numbers are all six digits long.
std::string Returning(const Shape& shape) {
  return std::string(kGenerated) + " AND ID_Number <= '" +
         std::to_string(500000 + shape.returning) + "'";
}

// The first absence of every generated student gets another code.
std::string ChangeSql() {
  return std::string(
             "UPDATE Attendance_By_Class SET Attendance_Code = CASE Attendance_Code WHEN "
             "'A' THEN 'T' ELSE 'A' END, Date_Changed = '") +
         TodayNoon() + "' WHERE " + kFirstAbsences + ";";
}

std::string LeaveSql(const Shape& shape) {
  return "UPDATE Demographics SET Exit_Date = '2013-06-01', Exit_Code = '02' WHERE " +
         Returning(shape) + ";";
}

std::string ReturnSql(const Shape& shape) {
  return "UPDATE Demographics SET Exit_Date = NULL, Exit_Code = NULL WHERE " + Returning(shape) +
         ";";
}

const char kIndexSql[] = "CREATE INDEX att_student ON Attendance_By_Class (ID_Number);";

// The large-school setting of each driver (README, platform notes).
const char kSqliteRowsAsRead[] = "StepAPI=1\n";
const char kServerRowsAsRead[] = "UseDeclareFetch=1\nFetch=20000\n";

// Where a run reads the school: a SQLite file copied afresh from its
// template, or a database made afresh from a template on the server; each
// through a data source at the driver's defaults and one with rows handed
// over as read.
class Backend {
 public:
  virtual ~Backend() = default;
  virtual const char* Name() const = 0;
  // The source as built, with or without the index.
  virtual void Reset(bool indexed) = 0;
  virtual void Apply(const std::string& sql) = 0;
  virtual std::string Dsn(bool wholeResults) const = 0;
  virtual const char* User() const { return "demo"; }
  virtual const char* Password() const { return "demo"; }
};

class SqliteBackend : public Backend {
 public:
  SqliteBackend(OdbcTestSource& odbc, const Shape& shape) : odbc_(odbc) {
    template_ = odbc.CreateDatabase("school.db", BenchReadFile(DEMO_SQL));
    odbc.CreateDatabase("school.db", SchoolSql(shape));
    fs::copy_file(template_, odbc.PathOf("school-indexed.db"));
    odbc.CreateDatabase("school-indexed.db", kIndexSql);
    run_ = odbc.PathOf("run.db");
    for (const bool whole : {false, true}) {
      odbc.AddDataSourceEntry(Dsn(whole), "Driver=" + std::string(OdbcTestSource::DriverPath()) +
                                              "\nDatabase=" + run_ + "\nNoCreat=1\n" +
                                              (whole ? "" : kSqliteRowsAsRead));
    }
  }
  const char* Name() const override { return "SQLite ODBC driver"; }
  void Reset(bool indexed) override {
    fs::copy_file(indexed ? odbc_.PathOf("school-indexed.db") : template_, run_,
                  fs::copy_options::overwrite_existing);
  }
  void Apply(const std::string& sql) override { odbc_.CreateDatabase("run.db", sql); }
  std::string Dsn(bool wholeResults) const override {
    return wholeResults ? "BenchReturningWhole" : "BenchReturning";
  }
  const std::string& Template() const { return template_; }

 private:
  OdbcTestSource& odbc_;
  std::string template_;
  std::string run_;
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
    for (const bool whole : {false, true}) {
      odbc.AddDataSourceEntry(
          Dsn(whole), server_.OdbcEntry("returning_run", false) + (whole ? "" : kServerRowsAsRead));
    }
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
  std::string Dsn(bool wholeResults) const override {
    return wholeResults ? "BenchReturningServerWhole" : "BenchReturningServer";
  }
  const char* User() const override { return PgTestServer::kUser; }
  const char* Password() const override { return PgTestServer::kPassword; }

 private:
  PgTestServer& server_;
};

// Rows as their number and two sums of 64-bit digests of their texts,
// compared instead of the rows: the bench checks millions of rows, and a
// child's peak memory counts what the bench holds when it starts the child
// (the child's first pages are the bench's own until it runs the program).
// A row missing, added or sent twice changes the sums.
struct RowSums {
  uint64_t count = 0;
  uint64_t sum = 0;
  uint64_t mixed = 0;

  void Add(const std::string& row) {
    uint64_t hash = 14695981039346656037ull;  // FNV-1a
    for (const unsigned char c : row) hash = (hash ^ c) * 1099511628211ull;
    uint64_t mix = hash + 0x9e3779b97f4a7c15ull;  // splitmix64's finish
    mix = (mix ^ (mix >> 30)) * 0xbf58476d1ce4e5b9ull;
    mix = (mix ^ (mix >> 27)) * 0x94d049bb133111ebull;
    ++count;
    sum += hash;
    mixed += mix ^ (mix >> 31);
  }
  bool operator==(const RowSums& other) const {
    return count == other.count && sum == other.sum && mixed == other.mixed;
  }
  bool operator!=(const RowSums& other) const { return !(*this == other); }
};

// student|yyyy-mm-dd|period|code of every period of the changed absences
// of the students the condition selects, or of all their absences, as the
// update file must carry it.
RowSums ChangedRows(const std::string& database, const std::string& students, bool all = false) {
  RowSums rows;
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(database.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* statement = nullptr;
    const std::string sql =
        "SELECT ID_Number || '|' || Absence_Date, CAST(Period_From AS INTEGER), "
        "CAST(Period_To AS INTEGER), CASE WHEN NOT (" +
        std::string(kFirstAbsences) +
        ") THEN Attendance_Code WHEN Attendance_Code = 'A' THEN 'T' ELSE 'A' END "
        "FROM Attendance_By_Class WHERE " +
        (all ? std::string(kGenerated) : std::string(kFirstAbsences)) + " AND " + students +
        " AND Absence_Date <= '2013-06-13'";
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) == SQLITE_OK) {
      while (sqlite3_step(statement) == SQLITE_ROW) {
        const std::string day = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
        const std::string code = reinterpret_cast<const char*>(sqlite3_column_text(statement, 3));
        for (int period = sqlite3_column_int(statement, 1);
             period <= sqlite3_column_int(statement, 2); ++period) {
          rows.Add(day + "|" + std::to_string(period) + "|" + code);
        }
      }
    }
    sqlite3_finalize(statement);
  }
  sqlite3_close(db);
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
// gives them, a row sent twice twice.
RowSums NewUpdateRows(const std::string& folder, const std::set<std::string>& before) {
  RowSums rows;
  for (const std::string& file : UpdateFiles(folder)) {
    if (before.count(file) > 0) continue;
    std::ifstream lines(file, std::ios::binary);
    if (!lines) throw std::runtime_error("cannot read " + file);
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
      rows.Add(fields[0] + "|" + date.substr(6, 4) + "-" + date.substr(0, 2) + "-" +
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

// The changed rows the timed runs must send.
struct Expected {
  RowSums everyone;   // a normal run
  RowSums others;     // the run while the students are away
  RowSums returning;  // the run that finds them back
};

double StampOf(const PChildRun& run, const char* text) {
  for (const PChildLine& line : run.lines) {
    if (line.text.find(text) != std::string::npos) return line.seconds;
  }
  return -1;
}

bool Run(OdbcTestSource& odbc, const Backend& backend, bool whole, const std::string& out,
         PChildRun* run) {
  *run = BenchRunBridge(odbc, backend.Dsn(whole), backend.User(), backend.Password(), out,
                        kAttendanceOnly);
  return run->exitCode == 0;
}

Timed TimedOf(const PChildRun& run) {
  Timed timed;
  timed.seconds = run.seconds;
  timed.cpuSeconds = run.cpuSeconds;
  timed.peakKb = run.peakResidentKb;
  return timed;
}

// Whether the students are away from the first run on, so every row of
// theirs waits, instead of leaving after it.
bool AwayFromStart() {
  const char* value = std::getenv("BENCH_AWAY_FROM_START");
  return value != nullptr && *value != '\0' && std::string(value) != "0";
}

// One repetition: the first run into an empty folder, the setup runs, then
// the timed one, whose update file is checked. Returning: the students
// leave, one absence of everyone changes, a run while they are away, then
// they are back. Normal: the same change, nobody away.
bool MeasureOnce(OdbcTestSource& odbc, Backend& backend, const Shape& shape, bool whole,
                 bool indexed, bool returning, const Expected& expected, const std::string& out,
                 Timed* first, Timed* timed) {
  fs::remove_all(out);
  fs::create_directories(out);
  backend.Reset(indexed);
  const bool awayFirst = returning && AwayFromStart();
  if (awayFirst) backend.Apply(LeaveSql(shape));
  PChildRun run;
  if (!Run(odbc, backend, whole, out, &run)) return false;
  *first = TimedOf(run);
  if (returning) {
    backend.Apply((awayFirst ? "" : LeaveSql(shape)) + ChangeSql());
    const std::set<std::string> before = UpdateFiles(out);
    if (!Run(odbc, backend, whole, out, &run)) return false;
    const RowSums sent = NewUpdateRows(out, before);
    if (sent != expected.others) {
      std::fprintf(stderr,
                   "the run while they are away sent %llu rows, not the %llu of the others\n",
                   static_cast<unsigned long long>(sent.count),
                   static_cast<unsigned long long>(expected.others.count));
      return false;
    }
    backend.Apply(ReturnSql(shape));
  } else {
    backend.Apply(ChangeSql());
  }
  const std::set<std::string> before = UpdateFiles(out);
  if (!Run(odbc, backend, whole, out, &run)) return false;
  const RowSums sent = NewUpdateRows(out, before);
  const RowSums& changed = returning ? expected.returning : expected.everyone;
  if (sent != changed) {
    std::fprintf(stderr, "the update file holds %llu rows, not the %llu changed ones\n",
                 static_cast<unsigned long long>(sent.count),
                 static_cast<unsigned long long>(changed.count));
    return false;
  }
  *timed = TimedOf(run);
  const double start = StampOf(run, "Reading Attendance of returning students...");
  const double end = StampOf(run, "Reading Cached Period Attendance...");
  if (returning && start >= 0 && end >= start) timed->checkSeconds = end - start;
  return true;
}

// The best time of each, the largest peak.
void Keep(const Timed& timed, Timed* best) {
  const int64_t peak = std::max(best->peakKb, timed.peakKb);
  if (best->seconds < 0 || timed.seconds < best->seconds) *best = timed;
  best->peakKb = peak;
}

bool Best(OdbcTestSource& odbc, Backend& backend, const Shape& shape, bool whole, bool indexed,
          bool returning, const Expected& expected, Timed* first, Timed* best) {
  for (int repeat = 0; repeat < shape.repeats; ++repeat) {
    Timed firstRun;
    Timed timed;
    if (!MeasureOnce(odbc, backend, shape, whole, indexed, returning, expected, odbc.PathOf("out"),
                     &firstRun, &timed)) {
      return false;
    }
    // The school's own first run: with nobody away.
    if (!returning) Keep(firstRun, first);
    Keep(timed, best);
  }
  return true;
}

// This process's resident set now, in kilobytes.
int64_t ResidentKb() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmRSS:", 0) == 0) return std::atoll(line.c_str() + 6);
  }
  return 0;
}

double Ratio(double a, double b) { return a > 0 && b > 0 ? a / b : 0; }

// -1 for both, else the one setting the variable names.
int Only(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || *value == '\0') return -1;
  return std::string(value) != "0" ? 1 : 0;
}

void Show(const char* what, const Timed& timed) {
  std::printf("    %-30s %8.3f s  (cpu %.3f s), peak memory %lld KB\n", what, timed.seconds,
              timed.cpuSeconds, static_cast<long long>(timed.peakKb));
}

bool Measure(OdbcTestSource& odbc, Backend& backend, const Shape& shape, const Expected& expected) {
  bool ok = true;
  const std::string absence = shape.periods > 1
                                  ? "absences of periods 1 to " + std::to_string(shape.periods)
                                  : "single-period absences";
  std::printf(
      "\n%s: %d students, %d %s each; %d %s, one absence of everyone is changed, "
      "they return\n",
      backend.Name(), shape.students, shape.absences, absence.c_str(), shape.returning,
      AwayFromStart() ? "away from the first run on" : "leave");
  // A figure of a child near this one may be the bench's, not the program's.
  std::printf("  (the bench itself: %lld KB resident)\n", static_cast<long long>(ResidentKb()));
  for (const bool whole : {true, false}) {
    const int onlyWhole = Only("BENCH_WHOLE_RESULTS");
    if (onlyWhole >= 0 && (onlyWhole == 1) != whole) continue;
    for (const bool indexed : {false, true}) {
      const int onlyIndexed = Only("BENCH_INDEX");
      if (onlyIndexed >= 0 && (onlyIndexed == 1) != indexed) continue;
      Timed first;
      Timed normal;
      Timed back;
      const bool measured =
          Best(odbc, backend, shape, whole, indexed, false, expected, &first, &normal) &&
          Best(odbc, backend, shape, whole, indexed, true, expected, &first, &back);
      ok = ok && measured;
      std::printf("  %s, %s index on the student column:%s\n",
                  whole ? "driver's defaults (whole results)" : "rows as read",
                  indexed ? "with an" : "without an", measured ? "" : " FAILED");
      if (!measured) continue;
      Show("first attendance run:", first);
      Show("normal attendance run:", normal);
      Show("run with the students back:", back);
      std::printf("      of which the check:       %8.3f s\n", back.checkSeconds);
      std::printf("    returning / normal: time %.2f (at most 3), memory %.2f (at most 1.5)\n",
                  Ratio(back.seconds, normal.seconds),
                  Ratio(static_cast<double>(back.peakKb), static_cast<double>(normal.peakKb)));
      std::printf("    returning / first run: time %.2f (at most 1 for ranged absences)\n",
                  Ratio(back.seconds, first.seconds));
      std::fflush(stdout);
    }
  }
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<int> numbers =
      BenchArguments(argc, argv, {16000, 5, 1, 1 << 30, 3},
                     "returning_bench [students [absences [periods [returning [repeats]]]]]");
  if (numbers.empty()) return 1;
  Shape shape;
  shape.students = numbers[0];
  shape.absences = numbers[1];
  shape.periods = numbers[2];
  shape.returning = std::min(numbers[3], shape.students);
  shape.repeats = numbers[4];
  if (shape.absences > 277 || shape.periods > 99) {
    std::fprintf(stderr, "at most 277 absences a student and 99 periods an absence\n");
    return 1;
  }
  try {
    OdbcTestSource odbc;
    std::printf("building a school of %d students...\n", shape.students);
    std::fflush(stdout);
    SqliteBackend sqlite(odbc, shape);
    const Expected expected = {ChangedRows(sqlite.Template(), kGenerated),
                               ChangedRows(sqlite.Template(), "NOT (" + Returning(shape) + ")"),
                               ChangedRows(sqlite.Template(), Returning(shape), AwayFromStart())};
    if (expected.everyone.count == 0) throw std::runtime_error("no changed rows");
    bool ok = Measure(odbc, sqlite, shape, expected);
    if (Only("BENCH_SERVER") == 0) return ok ? 0 : 1;
    try {
      std::printf("\nloading the school into PostgreSQL...\n");
      std::fflush(stdout);
      ServerBackend server(odbc, sqlite.Template());
      ok = Measure(odbc, server, shape, expected) && ok;
    } catch (const std::exception& e) {
      std::printf("no PostgreSQL figures: %s\n", e.what());
    }
    return ok ? 0 : 1;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "returning_bench: %s\n", e.what());
    return 1;
  }
}
