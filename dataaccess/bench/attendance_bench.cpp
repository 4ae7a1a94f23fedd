// A large school through the SQLite ODBC driver, extracted by the built
// program and compared in the same run with the sqlite3 shell doing the same
// window reads and cache inserts. The school is the demo school's database
// with N generated students (seven schedule rows each) and M period-
// attendance rows per student spread over the school year.
//
// Measured: (a) a first run of the program into an empty folder, its
// attendance part (from the start of the attendance table to the end of the
// extraction, by the arrival of its console lines) and its peak memory, then
// a second run right after with nothing changed; (b) the sqlite3 shell
// running the program's own window queries (taken from its log) over the
// source, attached, and inserting their rows into a cache table of the same
// shape and key in one transaction. Then the same for 2N students.
//
// Every figure is the best of a few repetitions (default 3).
//
// Not a test: run it by hand (see README.md).
//   attendance_bench [students [rows-per-student [repeats]]]   (4000, 60, 3)
#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "dataaccess/bench/benchsupport.h"
#include "platform/pchild.h"
#include "platform/tests/odbctestsupport.h"

namespace {

namespace fs = std::filesystem;

const char kDsn[] = "BenchSchool";

// The generated part of the school: students of school 101 who attend, a
// seventh section so that every student has seven distinct ones, and the
// period attendance spread over 2012-09-04 to 2013-06-13, one period a row.
std::string SchoolSql(int students, int rowsPerStudent) {
  const std::string n = std::to_string(students);
  const std::string m = std::to_string(rowsPerStudent);
  return "BEGIN;"
         "INSERT INTO CourseCodes VALUES ('2012-2013', '101', 'PE', 'Physical Education');"
         "INSERT INTO CourseMaster VALUES ('2012-2013', '101', 'PE', '1', 'Y', 'AB', '7', '7',"
         " 'GYM', 'HARPERL');"
         "CREATE TEMP TABLE n(i INTEGER PRIMARY KEY);"
         "WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM c WHERE i < " +
         n +
         ")"
         " INSERT INTO n SELECT i FROM c;"
         "CREATE TEMP TABLE k(j INTEGER PRIMARY KEY);"
         "WITH RECURSIVE c(j) AS (SELECT 0 UNION ALL SELECT j + 1 FROM c WHERE j < " +
         m + " - 1) INSERT INTO k SELECT j FROM c;" + BenchStudentsSql() + BenchEnrolmentsSql() +
         BenchAttendanceSql(rowsPerStudent) + "COMMIT;";
}

struct School {
  int students = 0;
  int rowsPerStudent = 0;
  std::string database;
  std::string dsn;
};

School BuildSchool(OdbcTestSource& odbc, int students, int rowsPerStudent) {
  School school;
  school.students = students;
  school.rowsPerStudent = rowsPerStudent;
  school.dsn = std::string(kDsn) + std::to_string(students);
  const std::string file = "school-" + std::to_string(students) + ".db";
  school.database = odbc.CreateDatabase(file, BenchReadFile(DEMO_SQL));
  odbc.CreateDatabase(file, SchoolSql(students, rowsPerStudent));
  odbc.AddDataSource(school.dsn, school.database);
  return school;
}

// One run of the program as the front end starts it.
struct ProgramRun {
  PChildRun child;
  double attendanceSeconds = -1;
  double exportSeconds = -1;  // the cached export, within the attendance part
};

double StampOf(const PChildRun& run, const char* text) {
  for (const PChildLine& line : run.lines) {
    if (line.text.find(text) != std::string::npos) return line.seconds;
  }
  return -1;
}

ProgramRun RunProgram(const OdbcTestSource& odbc, const School& school, const std::string& out) {
  ProgramRun run;
  run.child = BenchRunBridge(odbc, school.dsn, "demo", "demo", out);
  const double start = StampOf(run.child, "Start Attendance Table at:");
  const double exportStart = StampOf(run.child, "Exporting Period Attendance from DB");
  const double end = StampOf(run.child, "Finished Extraction");
  if (start >= 0 && end >= start) run.attendanceSeconds = end - start;
  if (exportStart >= 0 && end >= exportStart) run.exportSeconds = end - exportStart;
  return run;
}

// The window queries the program sent, in the order it sent them, with the
// Access date literals written as the ISO text the source holds.
std::vector<std::string> WindowQueries(const std::string& folder) {
  const std::vector<std::string> lines = BenchLogLines(folder);
  const std::string marker = ": SELECT DISTINCT ";
  std::vector<std::string> queries;
  for (size_t i = 1; i < lines.size(); ++i) {
    if (lines[i - 1].find("ODBCDataAccess::RunQuery: Running Query") == std::string::npos) continue;
    const size_t at = lines[i].find(marker);
    if (at == std::string::npos || lines[i].find("FROM Attendance_By_Class") == std::string::npos)
      continue;
    queries.push_back(BenchIsoDates(lines[i].substr(at + 2)));
  }
  return queries;
}

struct ShellRun {
  double seconds = -1;
  double cpuSeconds = -1;
  int64_t peakKb = 0;
  long long cacheRows = -1;
};

long long CountRows(const std::string& database, const char* table) {
  sqlite3* db = nullptr;
  long long count = -1;
  if (sqlite3_open_v2(database.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* statement = nullptr;
    const std::string sql = std::string("SELECT COUNT(*) FROM ") + table;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) == SQLITE_OK &&
        sqlite3_step(statement) == SQLITE_ROW) {
      count = sqlite3_column_int64(statement, 0);
    }
    sqlite3_finalize(statement);
  }
  sqlite3_close(db);
  return count;
}

// The shell's cache: the same table, key and transaction as the program's.
ShellRun RunShell(const OdbcTestSource& odbc, const School& school,
                  const std::vector<std::string>& queries) {
  const std::string tag = std::to_string(school.students);
  const std::string cache = odbc.PathOf("shell-cache-" + tag + ".db");
  const std::string script = odbc.PathOf("shell-" + tag + ".sql");
  fs::remove(cache);
  std::ofstream sql(script, std::ios::binary | std::ios::trunc);
  sql << "ATTACH '" << school.database << "' AS src;\n"
      << "CREATE TABLE PERIOD_ATT (stdkey VARCHAR(100), attdate DATETIME, perkey VARCHAR(100),"
         " reason VARCHAR(100), excused VARCHAR(100), absent VARCHAR(100), tardy VARCHAR(100),"
         " truant VARCHAR(100), discipline VARCHAR(100), header VARCHAR(10),"
         " oldcode VARCHAR(100), newcode VARCHAR(100),"
         " PRIMARY KEY (stdkey, attdate, perkey, header));\n"
      << "CREATE TEMP TABLE periods (n INTEGER PRIMARY KEY);\n"
      << "WITH RECURSIVE c(n) AS (SELECT 0 UNION ALL SELECT n + 1 FROM c WHERE n < 99)"
         " INSERT INTO periods SELECT n FROM c;\n"
      << "BEGIN;\n";
  for (const std::string& query : queries) {
    const std::string window = std::regex_replace(query, std::regex("FROM Attendance_By_Class"),
                                                  "FROM src.Attendance_By_Class");
    // A row is stored once for every period of its range. Consecutive
    // windows share their edge day, so a row can come twice; the second time
    // it replaces the first, as the program's update does.
    sql << "INSERT OR REPLACE INTO PERIOD_ATT (stdkey, attdate, perkey, reason, excused, absent,"
           " tardy, truant, discipline, header, newcode) SELECT w.ID_Number, w.Absence_Date,"
           " CAST(p.n AS TEXT), '', CASE WHEN w.Excused_code = 'E' THEN 'Y' ELSE 'N' END, '', '',"
           " '', '', 'AttPerRef', w.Attendance_Code FROM ("
        << window
        << ") w JOIN temp.periods p ON p.n BETWEEN CAST(w.Period_From AS INTEGER)"
           " AND CAST(w.Period_To AS INTEGER);\n";
  }
  sql << "COMMIT;\n";
  sql.close();

  ShellRun run;
  const PChildRun child =
      PRunChild({"/usr/bin/sqlite3", "-bail", cache, ".read " + script}, {}, odbc.Folder());
  if (child.exitCode != 0) {
    std::fprintf(stderr, "the sqlite3 shell failed (exit code %d)\n", child.exitCode);
    for (const PChildLine& line : child.lines) std::fprintf(stderr, "  %s\n", line.text.c_str());
    return run;
  }
  run.seconds = child.seconds;
  run.cpuSeconds = child.cpuSeconds;
  run.peakKb = child.peakResidentKb;
  run.cacheRows = CountRows(cache, "PERIOD_ATT");
  return run;
}

// Each figure is the best of the repetitions, which alternate the program
// and the shell, so that a busy machine weighs on both alike.
struct Measure {
  School school;
  std::vector<ProgramRun> firsts;
  std::vector<ProgramRun> seconds;
  std::vector<ShellRun> shells;
  long long cacheRows = -1;
  size_t windows = 0;
};

Measure MeasureSchool(OdbcTestSource& odbc, int students, int rowsPerStudent, int repeats) {
  Measure measure;
  std::printf("building a school of %d students, %d attendance rows each...\n", students,
              rowsPerStudent);
  std::fflush(stdout);
  measure.school = BuildSchool(odbc, students, rowsPerStudent);
  std::vector<std::string> queries;
  for (int repeat = 0; repeat < repeats; ++repeat) {
    const std::string out =
        odbc.PathOf("out-" + std::to_string(students) + "-" + std::to_string(repeat));
    fs::create_directories(out);
    measure.firsts.push_back(RunProgram(odbc, measure.school, out));
    if (repeat == 0) {
      queries = WindowQueries(out);
      measure.windows = queries.size();
      measure.cacheRows = CountRows(out + "/Attendance/Attendance.db", "PERIOD_ATT");
    }
    measure.seconds.push_back(RunProgram(odbc, measure.school, out));
    measure.shells.push_back(RunShell(odbc, measure.school, queries));
  }
  return measure;
}

// The least of a figure over the runs; -1 when a run failed or has none.
template <typename Run, typename Figure>
double Best(const std::vector<Run>& runs, Figure figure) {
  double best = -1;
  for (const Run& run : runs) {
    const double value = figure(run);
    if (value < 0) return -1;
    if (best < 0 || value < best) best = value;
  }
  return best;
}

template <typename Run, typename Figure>
long long Most(const std::vector<Run>& runs, Figure figure) {
  long long most = 0;
  for (const Run& run : runs) most = std::max<long long>(most, figure(run));
  return most;
}

double Wall(const ProgramRun& run) { return run.child.exitCode == 0 ? run.child.seconds : -1; }
double Cpu(const ProgramRun& run) { return run.child.exitCode == 0 ? run.child.cpuSeconds : -1; }
double Attendance(const ProgramRun& run) { return run.attendanceSeconds; }
double CachedExport(const ProgramRun& run) { return run.exportSeconds; }
long long Peak(const ProgramRun& run) { return run.child.peakResidentKb; }
double ShellWall(const ShellRun& run) { return run.seconds; }
double ShellCpu(const ShellRun& run) { return run.seconds < 0 ? -1 : run.cpuSeconds; }

double Ratio(double a, double b) { return a > 0 && b > 0 ? a / b : 0; }

bool Failed(const Measure& m) {
  return Best(m.firsts, Wall) < 0 || Best(m.seconds, Wall) < 0 || Best(m.shells, ShellWall) < 0;
}

void Report(const Measure& m) {
  std::printf(
      "\n%d students, %d schedule rows, %d period-attendance rows, %zu windows"
      " (best of %zu runs)\n",
      m.school.students, m.school.students * 7, m.school.students * m.school.rowsPerStudent,
      m.windows, m.firsts.size());
  std::printf("  (a) program, first run:   %7.3f s  (cpu %.3f s), peak memory %lld KB\n",
              Best(m.firsts, Wall), Best(m.firsts, Cpu), Most(m.firsts, Peak));
  std::printf("      of which attendance:  %7.3f s  (of which the cached export %.3f s)\n",
              Best(m.firsts, Attendance), Best(m.firsts, CachedExport));
  std::printf("      second run:           %7.3f s  (cpu %.3f s), peak memory %lld KB\n",
              Best(m.seconds, Wall), Best(m.seconds, Cpu), Most(m.seconds, Peak));
  std::printf("  (b) sqlite3 shell:        %7.3f s  (cpu %.3f s), peak memory %lld KB\n",
              Best(m.shells, ShellWall), Best(m.shells, ShellCpu),
              Most(m.shells, [](const ShellRun& run) { return run.peakKb; }));
  std::printf("      cache rows: program %lld, shell %lld\n", m.cacheRows,
              m.shells.empty() ? -1 : m.shells[0].cacheRows);
  std::printf("  ratio first run / shell:  %7.2f  (target at most 3)\n",
              Ratio(Best(m.firsts, Wall), Best(m.shells, ShellWall)));
  std::printf("  ratio attendance / shell: %7.2f  (target at most 2)\n",
              Ratio(Best(m.firsts, Attendance), Best(m.shells, ShellWall)));
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<int> numbers = BenchArguments(
      argc, argv, {4000, 60, 3}, "attendance_bench [students [rows-per-student [repeats]]]");
  if (numbers.empty()) return 1;
  const int students = numbers[0];
  const int rows = numbers[1];
  const int repeats = numbers[2];
  try {
    OdbcTestSource odbc;
    const Measure single = MeasureSchool(odbc, students, rows, repeats);
    const Measure twice = MeasureSchool(odbc, 2 * students, rows, repeats);
    Report(single);
    Report(twice);
    std::printf(
        "\ngrowth from %d to %d students: program first run %.2fx, attendance part"
        " %.2fx, shell %.2fx  (target at most 2.2)\n",
        students, 2 * students, Ratio(Best(twice.firsts, Wall), Best(single.firsts, Wall)),
        Ratio(Best(twice.firsts, Attendance), Best(single.firsts, Attendance)),
        Ratio(Best(twice.shells, ShellWall), Best(single.shells, ShellWall)));
    const double second = Best(single.seconds, Wall);
    std::printf("second run under 2 s: %s\n", second >= 0 && second < 2 ? "yes" : "no");
    return Failed(single) || Failed(twice) ? 1 : 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "attendance_bench: %s\n", e.what());
    return 1;
  }
}
