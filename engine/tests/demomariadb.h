// The demo school on the test program's MariaDB server
// (MariaDbTestServer::Shared()): each object loads the demo script, in
// MariaDB's form and followed by the SQL it is given, into a database of its
// own, so a test may change its data freely, and registers it as kDsn in the
// private ODBC configuration of a DemoSource; the database goes with the
// object.
#pragma once

#include <string>

#include "engine/tests/demosource.h"
#include "platform/tests/mariadbtestserver.h"

class DemoMariaDbSource {
 public:
  static constexpr const char* kDsn = "BrennixMariaDb";
  static constexpr const char* kUser = MariaDbTestServer::kUser;
  static constexpr const char* kPassword = MariaDbTestServer::kPassword;

  // Raises std::runtime_error when the server cannot start or the script fails.
  explicit DemoMariaDbSource(DemoSource& demo, const std::string& variantSql = std::string())
      : server_(MariaDbTestServer::Shared()) {
    static int counter = 0;
    database_ = "brennix_demo_" + std::to_string(++counter);
    server_.CreateDatabase(database_);
    server_.Sql(database_, MariaDbTestServer::FromSqlite(DemoSource::Script() + variantSql));
    demo.AddDataSourceEntry(kDsn, server_.OdbcEntry(database_));
  }

  ~DemoMariaDbSource() {
    try {
      if (server_.Pid() != 0) server_.Sql("", "DROP DATABASE IF EXISTS " + database_ + ";");
    } catch (...) {
    }
  }

  DemoMariaDbSource(const DemoMariaDbSource&) = delete;
  DemoMariaDbSource& operator=(const DemoMariaDbSource&) = delete;

  // Runs sql in the object's database, its texts read as SQLite reads them.
  void Sql(const std::string& sql) { server_.Sql(database_, sql); }
  std::string Query(const std::string& sql) { return server_.Query(database_, sql); }

  const std::string& Database() const { return database_; }
  MariaDbTestServer& Server() { return server_; }

 private:
  MariaDbTestServer& server_;
  std::string database_;
};
