// The demo school on the test program's PostgreSQL server
// (PgTestServer::Shared()): the demo script, in PostgreSQL's form, is loaded
// once into a template database owned by the login role, and each object
// gets a database of its own copied from it, so a test may change its data
// or plant faults freely. The object registers that database as kDsn
// (Unicode driver) and kAnsiDsn (ANSI driver) in the private ODBC
// configuration of a DemoSource; the database goes with the object.
#pragma once

#include <string>

#include "engine/tests/demosource.h"
#include "platform/tests/pgtestserver.h"

class DemoServerSource {
 public:
  static constexpr const char* kDsn = "BrennixServer";
  static constexpr const char* kAnsiDsn = "BrennixServerAnsi";
  static constexpr const char* kUser = PgTestServer::kUser;
  static constexpr const char* kPassword = PgTestServer::kPassword;

  // Raises std::runtime_error when the server cannot start or the script fails.
  explicit DemoServerSource(DemoSource& demo) : server_(PgTestServer::Shared()) {
    static int counter = 0;
    static const bool loaded = LoadTemplate(server_);
    (void)loaded;
    database_ = "brennix_demo_" + std::to_string(++counter);
    server_.Sql("postgres", "CREATE DATABASE " + database_ + " TEMPLATE " + kTemplate + " OWNER " +
                                kUser + ";");
    demo.AddDataSourceEntry(kDsn, server_.OdbcEntry(database_, false));
    demo.AddDataSourceEntry(kAnsiDsn, server_.OdbcEntry(database_, true));
  }

  ~DemoServerSource() {
    try {
      if (server_.Pid() != 0) {
        server_.Sql("postgres", "DROP DATABASE IF EXISTS " + database_ + " WITH (FORCE);");
      }
    } catch (...) {
    }
  }

  DemoServerSource(const DemoServerSource&) = delete;
  DemoServerSource& operator=(const DemoServerSource&) = delete;

  // Runs sql in the object's database as the login role, so what it makes
  // belongs to that role as the demo tables do.
  void Sql(const std::string& sql) {
    server_.Sql(database_, std::string("SET ROLE ") + kUser + ";\n" + sql);
  }
  std::string Query(const std::string& sql) { return server_.Query(database_, sql); }

  const std::string& Database() const { return database_; }
  PgTestServer& Server() { return server_; }

 private:
  static constexpr const char* kTemplate = "brennix_demo";

  static bool LoadTemplate(PgTestServer& server) {
    server.Sql("postgres", std::string("CREATE DATABASE ") + kTemplate + " OWNER " + kUser + ";");
    server.Sql(kTemplate, std::string("SET ROLE ") + kUser + ";\n" +
                              PgTestServer::FromSqlite(DemoSource::Script()));
    return true;
  }

  PgTestServer& server_;
  std::string database_;
};
