// The demo school as an ODBC data source for the engine tests: the database
// of demo/brennix-demo.sql (the script named by DEMO_SQL), built in a private
// ODBC configuration (OdbcTestSource) and registered as kDsn. A test changes
// it with SQL statements of its own, or registers variants of it under other
// data source names. The configuration is in force in this process from the
// constructor on; a program started by the test sees it through Environment().
// The folder and the databases go with the object.
#pragma once

#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "platform/tests/odbctestsupport.h"
#include "testsupport/testfiles.h"

#ifndef DEMO_SQL
#error "DEMO_SQL names the demo school's SQL script"
#endif

class DemoSource {
 public:
  static constexpr const char* kDsn = "BrennixDemo";
  static constexpr const char* kUser = "demo";
  static constexpr const char* kPassword = "demo";
  // The demo school, the other school of the database, and the school year
  // that the calendar of the demo school makes current.
  static constexpr const char* kSchool = "101";
  static constexpr const char* kOtherSchool = "102";
  static constexpr const char* kSchoolYear = "2012-2013";

  // Tests that need the data source skip when this is false; in CI a
  // missing driver raises instead (OdbcTestSource::DriverInstalled).
  static bool Available() { return OdbcTestSource::DriverInstalled(); }

  // The demo script as it stands in demo/.
  static std::string Script() {
    if (!std::ifstream(DEMO_SQL)) throw std::runtime_error(std::string("cannot read ") + DEMO_SQL);
    return ReadFile(DEMO_SQL);
  }

  // Builds the demo database, runs variantSql on it (when given) and
  // registers it as kDsn. Raises std::runtime_error when a statement fails.
  explicit DemoSource(const std::string& variantSql = std::string()) {
    path_ = Build("brennix-demo.db", variantSql);
    odbc_.AddDataSource(kDsn, path_);
  }

  DemoSource(const DemoSource&) = delete;
  DemoSource& operator=(const DemoSource&) = delete;

  // Runs sql on the demo database; connections opened afterwards see it.
  void Apply(const std::string& sql) { odbc_.CreateDatabase(FileName(path_), sql); }

  // Builds a second database from the demo script followed by variantSql and
  // registers it as dsn; returns its path. The demo database stays as it is.
  std::string AddVariant(const std::string& dsn, const std::string& variantSql) {
    const std::string path = Build(dsn + ".db", variantSql);
    odbc_.AddDataSource(dsn, path);
    return path;
  }

  // Registers dsn for a database file that does not exist: connecting fails.
  void AddMissingSource(const std::string& dsn) {
    odbc_.AddDataSource(dsn, odbc_.PathOf(dsn + "-missing.db"));
  }

  // Registers dsn with the lines of its odbc.ini section, for a source that
  // another driver reaches.
  void AddDataSourceEntry(const std::string& dsn, const std::string& entry) {
    odbc_.AddDataSourceEntry(dsn, entry);
  }

  // Registers dsn for a file that is no database at all (a damaged copy).
  void AddCorruptSource(const std::string& dsn) {
    const std::string path = odbc_.PathOf(dsn + "-corrupt.db");
    std::ofstream(path, std::ios::binary) << std::string(4096, 'x');
    odbc_.AddDataSource(dsn, path);
  }

  const std::string& DatabasePath() const { return path_; }
  const std::string& Folder() const { return odbc_.Folder(); }

  // The variables that put this configuration in force, for a child process.
  std::vector<std::pair<std::string, std::string>> Environment() const {
    return {{"ODBCSYSINI", odbc_.Folder()}, {"ODBCINI", odbc_.PathOf("odbc.ini")}};
  }

 private:
  static std::string FileName(const std::string& path) {
    return path.substr(path.find_last_of('/') + 1);
  }

  std::string Build(const std::string& fileName, const std::string& variantSql) {
    const std::string path = odbc_.CreateDatabase(fileName, Script());
    if (!variantSql.empty()) odbc_.CreateDatabase(fileName, variantSql);
    return path;
  }

  OdbcTestSource odbc_;
  std::string path_;
};
