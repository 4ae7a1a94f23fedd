// What the benchmarks share: the generated students and their attendance on
// top of the demo school, the run of the built program as a front end starts
// it, and its log read back. Benchmark code only.
#pragma once

#include <sqlite3.h>
#include <QByteArray>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/pchild.h"
#include "platform/tests/odbctestsupport.h"

#ifndef BRIDGE_EXE
#error "BRIDGE_EXE names the program to measure"
#endif
#ifndef DEMO_SQL
#error "DEMO_SQL names the demo school's SQL script"
#endif

// The numbers of the command line, each 1 or more, the defaults standing in
// for those not given; empty after the usage line, or when the SQLite ODBC
// driver is not installed.
inline std::vector<int> BenchArguments(int argc, char** argv, std::vector<int> values,
                                       const char* usage) {
  for (size_t i = 0; i < values.size() && static_cast<int>(i) + 1 < argc; ++i) {
    values[i] = std::atoi(argv[i + 1]);
  }
  for (const int value : values) {
    if (value < 1) {
      std::fprintf(stderr, "usage: %s\n", usage);
      return {};
    }
  }
  if (!OdbcTestSource::DriverInstalled()) {
    std::fprintf(stderr, "the SQLite ODBC driver (libsqliteodbc) is not installed\n");
    return {};
  }
  return values;
}

inline std::string BenchReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Whether BENCH_WHOLE_RESULTS asks for the drivers' defaults, which hold
// every result whole, instead of rows handed over as they are read.
inline bool BenchWholeResults() {
  const char* whole = std::getenv("BENCH_WHOLE_RESULTS");
  return whole != nullptr && *whole != '\0' && std::string(whole) != "0";
}

// Students of school 101 who attend, numbered from 500001, one for each row
// of the temporary table n(i), with their mother and father.
inline std::string BenchStudentsSql() {
  return "INSERT INTO Demographics (ID_Number, School_Location, Current_Year_Active,"
         " Next_Year_Active, Entry_Date, Entry_Code, Student_Last_Name, Student_First_Name,"
         " Student_Middle_Name, Sex, Birth_Date, Grade_Year, Home_Room, HR_Teacher, Counselor,"
         " Ethnic_Code, Physical_Street, Physical_City, State_Province, Physical_Zip,"
         " Home_Phone, Mother_Relationship, Mother_Last_Name, Mother_First_Name,"
         " Mother_Home_Phone, Father_Relationship, Father_Last_Name, Father_First_Name,"
         " Father_Home_Phone)"
         " SELECT printf('%d', 500000 + i), '101', 0, 0, '2012-09-04', 'E1', 'Last' || (i % 997),"
         " 'First' || (i % 331), 'M' || (i % 26), CASE i % 2 WHEN 0 THEN 'F' ELSE 'M' END,"
         " date('1997-01-01', '+' || (i % 1400) || ' days'), printf('%02d', 9 + i % 4),"
         " '1' || (i % 40), 'HARPERL', 'MORALESP', '' || (1 + i % 6), i || ' Birch Court',"
         " 'Lakemont', 'OR', '97031', printf('541555%04d', i % 10000), 'M', 'Last' || (i % 997),"
         " 'Mother' || (i % 211), printf('541556%04d', i % 10000), 'F', 'Last' || (i % 997),"
         " 'Father' || (i % 199), printf('541557%04d', i % 10000) FROM n;";
}

// Each student of n(i) enrolled in every section of school 101, with two
// grades in each.
inline std::string BenchEnrolmentsSql() {
  return "INSERT INTO Curr_Yr_Schedules (School_Year, School_Location, ID_Number,"
         " Course_Number, Section, Semester, Entry_Date, Grade_area_1, Grade_area_3,"
         " Abs_Term_1, Abs_Term_2, Tar_Term_1, Tar_Term_2)"
         " SELECT '2012-2013', '101', printf('%d', 500000 + n.i), cm.Course_Number, cm.Section,"
         " cm.Semester, '2012-09-04', 'B', 'A-', n.i % 3, n.i % 2, n.i % 4, 0"
         " FROM n JOIN CourseMaster cm ON cm.School_Location = '101'"
         " AND cm.School_Year = '2012-2013';";
}

// rowsPerStudent period-attendance rows for each student of n(i), spread over
// 2012-09-04 to 2013-06-13, one period a row; the temporary table k(j) holds
// at least 0 to rowsPerStudent - 1.
inline std::string BenchAttendanceSql(int rowsPerStudent) {
  const std::string m = std::to_string(rowsPerStudent);
  return "INSERT INTO Attendance_By_Class (School_Location, ID_Number, Absence_Date,"
         " Attendance_Code, Period, Period_From, Period_To, Excused_code, Date_Entered,"
         " Date_Changed)"
         " SELECT '101', printf('%d', 500000 + i), day, substr('ATM', 1 + (i + j) % 3, 1),"
         " period, period, period, CASE (i + j) % 4 WHEN 0 THEN 'E' END, day || ' 08:15:00',"
         " NULL FROM (SELECT n.i AS i, k.j AS j, '' || (1 + (n.i + k.j) % 7) AS period,"
         " date('2012-09-04', '+' || (k.j * 282 / " +
         m +
         " + n.i % 4) || ' days') AS day"
         " FROM n, k WHERE k.j < " +
         m + ");";
}

// Access date literals as the ISO text the source holds, for the shell.
inline std::string BenchIsoDates(std::string sql) {
  const std::regex accessDate("#([0-9]{1,2})-([A-Za-z]{3})-([0-9]{4})#");
  const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                 "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  std::string rewritten;
  std::smatch match;
  while (std::regex_search(sql, match, accessDate)) {
    int month = 0;
    while (month < 12 && match[2].str() != kMonths[month]) ++month;
    char iso[16];
    std::snprintf(iso, sizeof iso, "'%s-%02d-%02d'", match[3].str().c_str(), month + 1,
                  std::atoi(match[1].str().c_str()));
    rewritten += match.prefix().str() + iso;
    sql = match.suffix().str();
  }
  return rewritten + sql;
}

// The rows of every table of a SQLite database as COPY statements with
// their data in CSV form, which psql takes from its script.
inline std::string BenchTableRowsSql(const OdbcTestSource& odbc, const std::string& database) {
  std::string sql;
  sqlite3* db = nullptr;
  std::vector<std::string> tables;
  if (sqlite3_open_v2(database.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT name FROM sqlite_master WHERE type = 'table'", -1,
                           &statement, nullptr) == SQLITE_OK) {
      while (sqlite3_step(statement) == SQLITE_ROW) {
        tables.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)));
      }
    }
    sqlite3_finalize(statement);
  }
  sqlite3_close(db);
  for (const std::string& table : tables) {
    const std::string file = odbc.PathOf("copy-" + table + ".csv");
    const PChildRun dump = PRunChild(
        {"/usr/bin/sqlite3", "-bail", "-cmd", ".mode csv", "-cmd", ".separator , \\n", "-cmd",
         ".nullvalue '\\N'", "-cmd", ".output " + file, database, "SELECT * FROM " + table + ";"},
        {}, odbc.Folder());
    if (dump.exitCode != 0) throw std::runtime_error("cannot read the table " + table);
    sql += "TRUNCATE " + table + ";\nCOPY " + table +
           " FROM STDIN WITH (FORMAT csv, NULL '\\N');\n" + BenchReadFile(file) + "\\.\n";
  }
  return sql;
}

// One run of the program as the front end starts it, with a private home;
// extra options follow the run's own.
inline PChildRun BenchRunBridge(const OdbcTestSource& odbc, const std::string& dsn,
                                const std::string& user, const std::string& password,
                                const std::string& out,
                                const std::vector<std::string>& extra = {}) {
  const std::string home = odbc.PathOf("home");
  std::filesystem::create_directories(home);
  std::vector<std::string> args = {
      BRIDGE_EXE,          "run",         "--path=" + out, "--dsn=" + dsn, "--user=" + user,
      "--pwd=" + password, "--school=101"};
  args.insert(args.end(), extra.begin(), extra.end());
  const std::vector<std::string> env = {"HOME=" + home, "XDG_CONFIG_HOME=" + home + "/.config",
                                        "XDG_DATA_HOME=" + home + "/.local/share",
                                        "XDG_CACHE_HOME=" + home + "/.cache"};
  PChildRun run = PRunChild(args, env, odbc.Folder());
  if (run.exitCode != 0) {
    std::fprintf(stderr, "the program failed (exit code %d); its last lines:\n", run.exitCode);
    const size_t from = run.lines.size() > 20 ? run.lines.size() - 20 : 0;
    for (size_t i = from; i < run.lines.size(); ++i) {
      std::fprintf(stderr, "  %s\n", run.lines[i].text.c_str());
    }
  }
  return run;
}

// The log file lines of the run in folder, the level-9 ones decoded.
inline std::vector<std::string> BenchLogLines(const std::string& folder) {
  std::vector<std::string> lines;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (entry.path().extension() != ".log") continue;
    std::istringstream in(BenchReadFile(entry.path().string()));
    std::string line;
    while (std::getline(in, line)) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      const std::string tag = "proprietary:";
      if (line.compare(0, tag.size(), tag) == 0) {
        QByteArray raw = QByteArray::fromBase64(QByteArray::fromStdString(line.substr(tag.size())));
        line = raw.toStdString();
      }
      lines.push_back(line);
    }
  }
  return lines;
}
