// A private ODBC configuration for tests that reach the real SQLite ODBC
// driver: a temporary folder with its own odbcinst.ini and odbc.ini, put in
// force through ODBCSYSINI and ODBCINI (so it must exist before the first
// ODBC call), and SQLite databases made in that folder. Of the machine's
// own ODBC configuration only the driver list is read, to find the driver
// (odbcdriver.h); nothing of it is written. Tests link SQLite::SQLite3.
#pragma once

#include <sqlite3.h>

#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "platform/plocale.h"
#include "platform/tests/odbcdriver.h"
#include "testsupport/testtempfolder.h"

class OdbcTestSource {
 public:
  // The SQLite ODBC driver's library; "" when it is not installed.
  static const char* DriverPath() {
    static const std::string path = OdbcTestDriver("SQLite3", "libsqliteodbc", "libsqlite3odbc.so");
    return path.c_str();
  }
  // Whether the SQLite ODBC driver is there; the tests that need it skip
  // when it is not, except in CI, where this raises so that they fail.
  static bool DriverInstalled() {
    if (*DriverPath() != '\0') return true;
    if (OdbcTestInCi()) {
      throw std::runtime_error(
          "the SQLite ODBC driver (package libsqliteodbc) is not installed; "
          "CI runs the tests that need it (scripts/setup.sh)");
    }
    return false;
  }

  OdbcTestSource() {
    // As the program does at start: drivers convert texts in the C library.
    UseUtf8TextLocale();
    if (!temp_.Ok()) throw std::runtime_error("cannot make a temporary folder");
    Remember("ODBCSYSINI");
    Remember("ODBCINI");
    WriteFile("odbcinst.ini",
              "[ODBC]\nTrace=No\n\n[SQLite3]\nDescription=SQLite3 ODBC driver\nDriver=" +
                  std::string(DriverPath()) + "\n");
    WriteDataSources();
    setenv("ODBCSYSINI", temp_.Root().c_str(), 1);
    setenv("ODBCINI", (temp_.Root() + "/odbc.ini").c_str(), 1);
  }

  ~OdbcTestSource() {
    for (const auto& [name, value] : saved_) {
      if (value.first) {
        setenv(name.c_str(), value.second.c_str(), 1);
      } else {
        unsetenv(name.c_str());
      }
    }
  }

  OdbcTestSource(const OdbcTestSource&) = delete;
  OdbcTestSource& operator=(const OdbcTestSource&) = delete;

  const std::string& Folder() const { return temp_.Root(); }
  std::string PathOf(const std::string& fileName) const { return temp_.Root() + "/" + fileName; }

  // Creates (or extends) the SQLite database fileName in the folder by
  // running sql (UTF-8); returns its path.
  std::string CreateDatabase(const std::string& fileName, const std::string& sql) {
    const std::string path = PathOf(fileName);
    sqlite3* db = nullptr;
    if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) {
      sqlite3_close(db);
      throw std::runtime_error("cannot create " + path);
    }
    char* message = nullptr;
    const int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message);
    const std::string failure = message != nullptr ? message : "";
    sqlite3_free(message);
    sqlite3_close(db);
    if (rc != SQLITE_OK) {
      throw std::runtime_error("cannot fill " + path + ": " + failure);
    }
    return path;
  }

  // Registers the data source dsn for the SQLite driver on databasePath.
  // NoCreat=1 makes a wrong path fail instead of creating an empty database.
  void AddDataSource(const std::string& dsn, const std::string& databasePath) {
    AddDataSourceEntry(dsn, "Driver=" + std::string(DriverPath()) + "\nDatabase=" + databasePath +
                                "\nNoCreat=1\n");
  }

  // Registers the data source dsn with the lines of its odbc.ini section
  // ("Key=value\n" each), for a driver other than SQLite's.
  void AddDataSourceEntry(const std::string& dsn, const std::string& entry) {
    sources_.emplace_back(dsn, entry);
    WriteDataSources();
  }

 private:
  void Remember(const char* name) {
    const char* value = std::getenv(name);
    saved_.emplace_back(name, std::make_pair(value != nullptr, value != nullptr ? value : ""));
  }

  void WriteFile(const std::string& fileName, const std::string& text) {
    std::ofstream out(PathOf(fileName), std::ios::binary | std::ios::trunc);
    out << text;
    if (!out) {
      throw std::runtime_error("cannot write " + PathOf(fileName));
    }
  }

  void WriteDataSources() {
    std::string text = "[ODBC]\nTrace=No\n";
    for (const auto& [dsn, entry] : sources_) {
      text += "\n[" + dsn + "]\n" + entry;
    }
    WriteFile("odbc.ini", text);
  }

  TestTempFolder temp_{"bridge-odbc"};
  std::vector<std::pair<std::string, std::string>> sources_;
  std::vector<std::pair<std::string, std::pair<bool, std::string>>> saved_;
};
