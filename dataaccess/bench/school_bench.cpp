// A whole large school through the SQLite ODBC driver (and, when a private
// PostgreSQL server can be started, through psqlODBC), extracted by the built
// program and compared part by part, in the same run, with
//   - the sqlite3 shell running the program's own SELECTs (taken from its
//     log) and writing their rows into TSV files; for the attendance part it
//     also fills a cache table of the program's shape and key in one
//     transaction and writes that table out, as the program does;
//   - odbc_floor, a raw ODBC client of the project's own that reads the same
//     SELECTs through the same driver with bound columns and 256-row fetches.
// The school is the demo school's database with N generated students, each
// with `kAbsences` period-attendance rows, three contacts, `kEnrolments`
// enrolments (two grades each), three discipline incidents, a health record
// of nine dates and three medical lines; then the same for 2N students.
//
// Each figure is the best of a few repetitions (default 3), which take the
// program, the shell and the floor in turn so that a busy machine weighs on
// all three alike. Not a test: run it by hand (see README.md).
//   school_bench [students [repeats]]   (4000, 3)
//
// Both drivers are set to hand rows over as they are read (StepAPI=1 for
// SQLite's, a 20,000-row cursor for psqlODBC): at their defaults they hold
// every result whole, so no client of theirs, the floor included, runs in
// flat memory. BENCH_WHOLE_RESULTS=1 in the environment keeps the defaults.
#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "dataaccess/bench/benchsupport.h"
#include "platform/pchild.h"
#include "platform/tests/odbctestsupport.h"
#include "platform/tests/pgtestserver.h"

#ifndef ODBC_FLOOR_EXE
#error "ODBC_FLOOR_EXE names the raw ODBC client"
#endif

namespace {

namespace fs = std::filesystem;

const int kAbsences = 60;
const int kEnrolments = 20;
const char kUser[] = "demo";
const char kPassword[] = "demo";

// The parts of a run, by the titles of the program's progress lines.
enum Part {
  kOther,
  kStudents,
  kContacts,
  kSchedule,
  kGrades,
  kConduct,
  kHealth,
  kMedical,
  kAttendance,
  kParts
};
const char* const kPartNames[kParts] = {"other (lists, staff, courses)",
                                        "students",
                                        "contacts",
                                        "schedule",
                                        "grades",
                                        "conduct",
                                        "health",
                                        "medical",
                                        "attendance"};

bool Has(const std::string& text, const char* word) { return text.find(word) != std::string::npos; }

Part PartOfTitle(const std::string& title) {
  if (Has(title, "Contact Information")) return kContacts;
  if (Has(title, "Student Demographics...") || Has(title, "Calendar Demographics")) {
    return kStudents;
  }
  if (Has(title, "Student Schedule")) return kSchedule;
  if (Has(title, "Student Grades")) return kGrades;
  if (Has(title, "Discipline") || Has(title, "Infraction") || Has(title, "Penalty")) {
    return kConduct;
  }
  if (Has(title, "Health History")) return kHealth;
  if (Has(title, "Medical")) return kMedical;
  return kOther;
}

// Follows the part of a run through its lines, whether console or log:
// the attendance part runs from its start line to the end of the extraction.
class PartTracker {
 public:
  // The part from this line on, or -1 when the line changes nothing.
  int Next(const std::string& line) {
    if (Has(line, "Start Attendance Table at:")) {
      inAttendance_ = true;
      return part_ = kAttendance;
    }
    if (Has(line, "Finished Extraction")) {
      inAttendance_ = false;
      return part_ = kOther;
    }
    if (inAttendance_) return -1;
    const char* marker = progressMarker_;
    const size_t at = line.find(marker);
    if (at == std::string::npos) return -1;
    return part_ = PartOfTitle(line.substr(at + std::string(marker).size()));
  }
  int Current() const { return part_; }

  explicit PartTracker(const char* progressMarker) : progressMarker_(progressMarker) {}

 private:
  const char* progressMarker_;
  bool inAttendance_ = false;
  int part_ = kOther;
};

// ---- The school ----

// Everything per student, so that the whole school scales with N.
std::string SchoolSql(int students) {
  const std::string n = std::to_string(students);
  std::string sql =
      "BEGIN;"
      "CREATE TEMP TABLE n(i INTEGER PRIMARY KEY);"
      "WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM c WHERE i < " +
      n +
      ")"
      " INSERT INTO n SELECT i FROM c;"
      "CREATE TEMP TABLE k(j INTEGER PRIMARY KEY);"
      "WITH RECURSIVE c(j) AS (SELECT 0 UNION ALL SELECT j + 1 FROM c WHERE j < 99)"
      " INSERT INTO k SELECT j FROM c;"
      // Sections enough for every student to take kEnrolments of them.
      "INSERT INTO CourseCodes SELECT '2012-2013', '101', printf('EL%02d', j),"
      " 'Elective ' || j FROM k WHERE j < " +
      std::to_string(kEnrolments - 6) +
      ";"
      "INSERT INTO CourseMaster SELECT '2012-2013', '101', printf('EL%02d', j), '1', 'Y', 'AB',"
      " '' || (1 + j % 7), '' || (1 + j % 7), 'R' || j, 'HARPERL' FROM k WHERE j < " +
      std::to_string(kEnrolments - 6) + ";" + BenchStudentsSql() +
      "UPDATE Demographics SET Emergency_Relationship = 'Aunt',"
      " Emerg_Contact = 'Aunt' || (CAST(ID_Number AS INTEGER) % 97),"
      " Emerg_Phone = printf('541558%04d', CAST(ID_Number AS INTEGER) % 10000)"
      " WHERE CAST(ID_Number AS INTEGER) > 500000;" +
      BenchEnrolmentsSql() + BenchAttendanceSql(kAbsences) +
      "INSERT INTO Discipline (ID, School_Year, School_Location, ID_Number, Date_of_Infraction,"
      " Infraction_Code, Points, Notes, Teacher_Code, Date_Changed, Action_Penalty)"
      " SELECT 1000 + n.i * 3 + k.j, '2012-2013', '101', printf('%d', 500000 + n.i),"
      " date('2012-09-10', '+' || ((n.i * 7 + k.j * 61) % 270) || ' days'),"
      " substr('DISRFIGHTTARD', 1 + 4 * k.j, CASE k.j WHEN 1 THEN 5 ELSE 4 END), 1 + k.j,"
      " 'Incident ' || k.j, 'HARPERL', '2012-10-04 10:15:00', 'DET' FROM n, k WHERE k.j < 3;"
      "INSERT INTO Health_Standard (ID_Number, School_Location, Medical_Condition_1, Notes,"
      " Complete, Last_Phys_Date, Last_Phys_Status, Dpt_1, Dpt_2, Dpt_3, Oral_Polio_1,"
      " Oral_Polio_2, Meas_Mumps_Rubella_1, HIB, Hep_B_Date_1)"
      " SELECT printf('%d', 500000 + i), '101', 'Condition ' || (i % 13), 'Note ' || i, 'Y',"
      " '2012-08-20', 'Normal', '1998-05-15', '1998-07-14', '1998-09-16', '1998-05-15',"
      " '1998-07-14', '1999-03-15', '1998-05-15', '1998-03-15' FROM n;"
      "COMMIT;";
  return sql;
}

struct School {
  int students = 0;
  std::string database;  // the SQLite file
  std::string dsn;
  std::string user = kUser;
  std::string password = kPassword;
  bool server = false;
};

School BuildSqliteSchool(OdbcTestSource& odbc, int students) {
  School school;
  school.students = students;
  school.dsn = "BenchSchool" + std::to_string(students);
  const std::string file = "school-" + std::to_string(students) + ".db";
  school.database = odbc.CreateDatabase(file, BenchReadFile(DEMO_SQL));
  odbc.CreateDatabase(file, SchoolSql(students));
  odbc.AddDataSourceEntry(school.dsn, "Driver=" + std::string(OdbcTestSource::DriverPath()) +
                                          "\nDatabase=" + school.database + "\nNoCreat=1\n" +
                                          (BenchWholeResults() ? "" : "StepAPI=1\n"));
  return school;
}

// The same school on the private PostgreSQL server, reached through the
// Unicode psqlODBC driver.
School BuildServerSchool(OdbcTestSource& odbc, const School& source) {
  PgTestServer& server = PgTestServer::Shared();
  School school = source;
  school.server = true;
  school.dsn = "BenchServer" + std::to_string(source.students);
  school.user = PgTestServer::kUser;
  school.password = PgTestServer::kPassword;
  const std::string database = "bench_school_" + std::to_string(source.students);
  server.Sql("postgres", "DROP DATABASE IF EXISTS " + database + ";");
  server.Sql("postgres", "CREATE DATABASE " + database + " OWNER " + PgTestServer::kUser + ";");
  server.Sql(database, std::string("SET ROLE ") + PgTestServer::kUser + ";\n" +
                           PgTestServer::FromSqlite(BenchReadFile(DEMO_SQL)) + "BEGIN;\n" +
                           BenchTableRowsSql(odbc, source.database) + "COMMIT;\nANALYZE;\n");
  odbc.AddDataSourceEntry(school.dsn,
                          server.OdbcEntry(database, false) +
                              (BenchWholeResults() ? "" : "UseDeclareFetch=1\nFetch=20000\n"));
  return school;
}

// ---- One repetition ----

struct Figures {
  double seconds[kParts] = {};
  double total = 0;
  int64_t peakKb = 0;
  bool ok = false;
};

// The program's first run into an empty folder; its parts by the arrival of
// its progress lines.
Figures RunProgram(const OdbcTestSource& odbc, const School& school, const std::string& out) {
  Figures figures;
  const PChildRun run = BenchRunBridge(odbc, school.dsn, school.user, school.password, out);
  figures.ok = run.exitCode == 0;
  figures.total = run.seconds;
  figures.peakKb = run.peakResidentKb;
  PartTracker parts("inc_progress\t");
  double since = 0;
  for (const PChildLine& line : run.lines) {
    const int before = parts.Current();
    if (parts.Next(line.text) < 0) continue;
    figures.seconds[before] += line.seconds - since;
    since = line.seconds;
  }
  figures.seconds[parts.Current()] += run.seconds - since;
  return figures;
}

// The program's queries, by part, from its log.
std::vector<std::string> QueriesOfRun(const std::string& folder, int part) {
  const std::vector<std::string> lines = BenchLogLines(folder);
  std::vector<std::string> queries;
  PartTracker parts("BridgeTaskBase::PutJobText: ");
  for (size_t i = 0; i < lines.size(); ++i) {
    parts.Next(lines[i]);
    if (i == 0 || !Has(lines[i - 1], "ODBCDataAccess::RunQuery: Running Query")) continue;
    const size_t tag = lines[i].find("Proprietary");
    const size_t at = tag == std::string::npos ? tag : lines[i].find(": ", tag);
    if (at == std::string::npos || parts.Current() != part) continue;
    const std::string sql = lines[i].substr(at + 2);
    if (!sql.empty()) queries.push_back(sql);
  }
  return queries;
}

struct Helper {
  double seconds = 0;
  int64_t peakKb = 0;
  bool ok = true;
};

// The shell on the part's queries: every row into a file; the attendance
// windows into a cache table first, then the table into the file.
Helper RunShell(const OdbcTestSource& odbc, const School& school,
                const std::vector<std::string>& queries, int part) {
  Helper helper;
  if (queries.empty()) return helper;
  const std::string tag = std::to_string(school.students) + "-" + std::to_string(part);
  const std::string script = odbc.PathOf("shell-" + tag + ".sql");
  const std::string cache = odbc.PathOf("shell-cache-" + tag + ".db");
  fs::remove(cache);
  std::ofstream sql(script, std::ios::binary | std::ios::trunc);
  sql << ".mode tabs\n.output " << odbc.PathOf("shell-" + tag + ".tsv") << "\n";
  bool windows = false;
  for (const std::string& query : queries) {
    const std::string select = BenchIsoDates(query);
    if (part != kAttendance || !Has(select, "FROM Attendance_By_Class")) {
      sql << select << ";\n";
      continue;
    }
    if (!windows) {
      windows = true;
      sql << "ATTACH '" << cache << "' AS cache;\n"
          << "CREATE TABLE cache.PERIOD_ATT (stdkey VARCHAR(100), attdate DATETIME,"
             " perkey VARCHAR(100), reason VARCHAR(100), excused VARCHAR(100),"
             " absent VARCHAR(100), tardy VARCHAR(100), truant VARCHAR(100),"
             " discipline VARCHAR(100), header VARCHAR(10), oldcode VARCHAR(100),"
             " newcode VARCHAR(100), PRIMARY KEY (stdkey, attdate, perkey, header));\n"
          << "CREATE TEMP TABLE periods (n INTEGER PRIMARY KEY);\n"
          << "WITH RECURSIVE c(n) AS (SELECT 0 UNION ALL SELECT n + 1 FROM c WHERE n < 99)"
             " INSERT INTO periods SELECT n FROM c;\n"
          << "BEGIN;\n";
    }
    // A row is stored once for every period of its range; a row that two
    // windows share replaces itself, as the program's update does.
    sql << "INSERT OR REPLACE INTO cache.PERIOD_ATT (stdkey, attdate, perkey, reason, excused,"
           " absent, tardy, truant, discipline, header, newcode) SELECT w.ID_Number,"
           " w.Absence_Date, CAST(p.n AS TEXT), '', CASE WHEN w.Excused_code = 'E' THEN 'Y'"
           " ELSE 'N' END, '', '', '', '', 'AttPerRef', w.Attendance_Code FROM ("
        << select
        << ") w JOIN temp.periods p ON p.n BETWEEN CAST(w.Period_From AS INTEGER)"
           " AND CAST(w.Period_To AS INTEGER);\n";
  }
  if (windows) sql << "COMMIT;\nSELECT * FROM cache.PERIOD_ATT;\n";
  sql.close();
  const PChildRun child = PRunChild(
      {"/usr/bin/sqlite3", "-bail", school.database, ".read " + script}, {}, odbc.Folder());
  helper.ok = child.exitCode == 0;
  if (!helper.ok) {
    std::fprintf(stderr, "the sqlite3 shell failed on %s\n", script.c_str());
    for (const PChildLine& line : child.lines) std::fprintf(stderr, "  %s\n", line.text.c_str());
  }
  helper.seconds = child.seconds;
  helper.peakKb = child.peakResidentKb;
  return helper;
}

// The floor on every part's queries in one connection, each part timed by
// the client itself; the whole is the client's run, its connection included.
Figures RunFloor(const OdbcTestSource& odbc, const School& school,
                 const std::vector<std::vector<std::string>>& queries) {
  Figures figures;
  const std::string tag = (school.server ? "pg-" : "") + std::to_string(school.students);
  const std::string statements = odbc.PathOf("floor-" + tag + ".sql");
  std::ofstream sql(statements, std::ios::binary | std::ios::trunc);
  for (int part = 0; part < kParts; ++part) {
    sql << "--part " << part << "\n";
    for (const std::string& query : queries[part]) sql << query << "\n";
  }
  sql.close();
  const PChildRun child = PRunChild({ODBC_FLOOR_EXE, school.dsn, school.user, school.password,
                                     statements, odbc.PathOf("floor-" + tag + ".tsv")},
                                    {}, odbc.Folder());
  figures.ok = child.exitCode == 0;
  if (!figures.ok) {
    std::fprintf(stderr, "odbc_floor failed on %s\n", statements.c_str());
    for (const PChildLine& line : child.lines) std::fprintf(stderr, "  %s\n", line.text.c_str());
  }
  for (const PChildLine& line : child.lines) {
    int part = 0;
    double seconds = 0;
    if (std::sscanf(line.text.c_str(), "part\t%d\t%lf", &part, &seconds) == 2 && part >= 0 &&
        part < kParts) {
      figures.seconds[part] = seconds;
    }
  }
  figures.total = child.seconds;
  figures.peakKb = child.peakResidentKb;
  return figures;
}

// ---- Best of the repetitions ----

struct Measure {
  School school;
  Figures program;  // each figure the best of the repetitions
  Figures shell;
  Figures floor;
  long long lines = 0;  // lines of the program's data and update files
  bool ok = true;
};

void KeepBest(Figures* best, const Figures& run, bool first) {
  for (int part = 0; part < kParts; ++part) {
    if (first || run.seconds[part] < best->seconds[part]) best->seconds[part] = run.seconds[part];
  }
  if (first || run.total < best->total) best->total = run.total;
  best->peakKb = std::max(best->peakKb, run.peakKb);
}

long long LinesOfOutput(const std::string& folder) {
  long long lines = 0;
  for (const auto& entry : fs::directory_iterator(folder)) {
    const std::string extension = entry.path().extension().string();
    if (extension != ".yef" && extension != ".YDU") continue;
    const std::string text = BenchReadFile(entry.path().string());
    lines += std::count(text.begin(), text.end(), '\n');
  }
  return lines;
}

Measure MeasureSchool(const OdbcTestSource& odbc, const School& school, int repeats,
                      bool withHelpers) {
  Measure measure;
  measure.school = school;
  std::vector<std::vector<std::string>> queries(kParts);
  const std::string name = (school.server ? "pg-" : "") + std::to_string(school.students);
  for (int repeat = 0; repeat < repeats; ++repeat) {
    const std::string out = odbc.PathOf("out-" + name + "-" + std::to_string(repeat));
    fs::create_directories(out);
    const Figures program = RunProgram(odbc, school, out);
    if (!program.ok) {
      measure.ok = false;
      return measure;
    }
    KeepBest(&measure.program, program, repeat == 0);
    if (repeat == 0) {
      for (int part = 0; part < kParts; ++part) queries[part] = QueriesOfRun(out, part);
      measure.lines = LinesOfOutput(out);
    }
    if (!withHelpers) continue;
    Figures shell;
    for (int part = 0; part < kParts && !school.server; ++part) {
      const Helper s = RunShell(odbc, school, queries[part], part);
      shell.seconds[part] = s.seconds;
      shell.total += s.seconds;
      shell.peakKb = std::max(shell.peakKb, s.peakKb);
      if (!s.ok) measure.ok = false;
    }
    const Figures floor = RunFloor(odbc, school, queries);
    if (!floor.ok) measure.ok = false;
    KeepBest(&measure.shell, shell, repeat == 0);
    KeepBest(&measure.floor, floor, repeat == 0);
  }
  return measure;
}

// ---- The report ----

double Ratio(double a, double b) { return a > 0 && b > 0 ? a / b : 0; }

double WithoutAttendance(const Figures& f) { return f.total - f.seconds[kAttendance]; }

void Report(const Measure& m, bool withShell) {
  const int n = m.school.students;
  std::printf(
      "\n%s (%s), %d students (%d absences, ~%d contacts, %d enrolments, %d incidents,"
      " %d health and %d medical rows); output %lld lines\n",
      m.school.server ? "PostgreSQL (psqlODBC)" : "SQLite ODBC driver",
      BenchWholeResults() ? "whole results" : "rows as read", n, n * kAbsences, n * 3,
      n * kEnrolments, n * 3, n * 9, n * 3, m.lines);
  if (!m.ok) {
    std::printf("  failed: see the messages above\n");
    return;
  }
  std::printf("  %-30s %9s %9s %9s %9s %9s %9s\n", "part (seconds)", "program", "shell", "floor",
              "prog/sh", "prog/fl", "fl/sh");
  auto row = [&](const char* name, double p, double s, double f) {
    std::printf("  %-30s %9.3f %9.3f %9.3f %9.2f %9.2f %9.2f\n", name, p, s, f, Ratio(p, s),
                Ratio(p, f), Ratio(f, s));
  };
  for (int part = 0; part < kParts; ++part) {
    row(kPartNames[part], m.program.seconds[part], withShell ? m.shell.seconds[part] : 0,
        m.floor.seconds[part]);
  }
  row("all but attendance", WithoutAttendance(m.program),
      withShell ? WithoutAttendance(m.shell) : 0, WithoutAttendance(m.floor));
  row("whole run", m.program.total, withShell ? m.shell.total : 0, m.floor.total);
  std::printf("  peak memory: program %lld KB, shell %lld KB, floor %lld KB\n",
              static_cast<long long>(m.program.peakKb), static_cast<long long>(m.shell.peakKb),
              static_cast<long long>(m.floor.peakKb));
}

void ReportGrowth(const Measure& single, const Measure& twice) {
  std::printf(
      "\n  growth from %d to %d students: program %.2fx (target at most 2.1), floor %.2fx,"
      " peak memory %.2fx (target at most 1.15)\n",
      single.school.students, twice.school.students,
      Ratio(twice.program.total, single.program.total),
      Ratio(twice.floor.total, single.floor.total),
      Ratio(static_cast<double>(twice.program.peakKb), static_cast<double>(single.program.peakKb)));
}

void ReportTargets(const Measure& m) {
  std::printf(
      "\n  targets at %d students: whole run / shell %.2f (at most 1.5), all but"
      " attendance / floor %.2f (at most 1.5), attendance / shell %.2f (at most 1.3),"
      " peak memory %.1f MB (under 64)\n",
      m.school.students, Ratio(m.program.total, m.shell.total),
      Ratio(WithoutAttendance(m.program), WithoutAttendance(m.floor)),
      Ratio(m.program.seconds[kAttendance], m.shell.seconds[kAttendance]),
      static_cast<double>(m.program.peakKb) / 1024);
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<int> numbers =
      BenchArguments(argc, argv, {4000, 3}, "school_bench [students [repeats]]");
  if (numbers.empty()) return 1;
  const int students = numbers[0];
  const int repeats = numbers[1];
  try {
    OdbcTestSource odbc;
    std::vector<Measure> measures;
    for (const int n : {students, 2 * students}) {
      std::printf("building a school of %d students...\n", n);
      std::fflush(stdout);
      const School school = BuildSqliteSchool(odbc, n);
      measures.push_back(MeasureSchool(odbc, school, repeats, true));
    }
    std::vector<Measure> server;
    try {
      for (const Measure& m : measures) {
        std::printf("loading the school of %d students into PostgreSQL...\n", m.school.students);
        std::fflush(stdout);
        server.push_back(MeasureSchool(odbc, BuildServerSchool(odbc, m.school), repeats, true));
      }
    } catch (const std::exception& e) {
      std::printf("no PostgreSQL figures: %s\n", e.what());
    }
    for (const Measure& m : measures) Report(m, true);
    ReportGrowth(measures[0], measures[1]);
    ReportTargets(measures[0]);
    for (const Measure& m : server) Report(m, false);
    if (server.size() == 2) ReportGrowth(server[0], server[1]);
    bool ok = true;
    for (const Measure& m : measures) ok = ok && m.ok;
    return ok ? 0 : 1;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "school_bench: %s\n", e.what());
    return 1;
  }
}
