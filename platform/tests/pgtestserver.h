// Test code only: a private PostgreSQL server for the tests that need a real
// client-server database (the folder, port, user and watchdog of
// testdbserver.h). It listens on 127.0.0.1 and on a Unix socket inside its
// folder. The superuser is reached only through that socket; the login role
// kUser has a password with ';', '=' and blanks, so it works only when it
// reaches the server exactly. kEscapesUser, a member of kUser with the same
// password, starts its sessions with standard_conforming_strings off, as
// older servers did: a backslash in a quoted text is an escape for it. Run
// as root, the server runs as the unprivileged 'postgres' user. Shared()
// starts one server per test program and stops it by its own process id
// when the program exits.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/tests/testdbserver.h"

class PgTestServer : public TestDbServer {
 public:
  static constexpr const char* kEscapesUser = "bridge_escapes";

  // The libraries of the PostgreSQL ODBC drivers.
  static const char* UnicodeDriver() {
    static const std::string path =
        RequiredDriver("PostgreSQL Unicode", "odbc-postgresql", "psqlodbcw.so");
    return path.c_str();
  }
  static const char* AnsiDriver() {
    static const std::string path =
        RequiredDriver("PostgreSQL ANSI", "odbc-postgresql", "psqlodbca.so");
    return path.c_str();
  }

  // The one server of this test program, started on the first call. Raises
  // std::runtime_error (with the server's log) when it cannot be started.
  static PgTestServer& Shared() { return SharedInstance<PgTestServer>(); }

  // A server of its own, for a test of the fixture itself; the others use
  // Shared().
  PgTestServer() : TestDbServer(Kind()) {
    binaries_ = FindBinaries();
    for (const char* sub : {"/data", "/sock"}) MakeServerFolder(sub);
    InitCluster();
    Launch();
    Sql("postgres",
        std::string("CREATE ROLE ") + kUser + " LOGIN PASSWORD " + Literal(kPassword) + ";");
    Sql("postgres", std::string("CREATE ROLE ") + kEscapesUser + " LOGIN PASSWORD " +
                        Literal(kPassword) + " IN ROLE " + kUser + ";\nALTER ROLE " + kEscapesUser +
                        " SET standard_conforming_strings = off;");
  }

  // Runs sql (UTF-8) as the superuser in database; raises with psql's
  // output when a statement fails.
  void Sql(const std::string& database, const std::string& sql) { Psql(database, sql, false); }

  // The rows of a query, one line each, fields separated by '|'.
  std::string Query(const std::string& database, const std::string& sql) {
    std::string rows = Psql(database, sql, true);
    while (!rows.empty() && rows.back() == '\n') rows.pop_back();
    return rows;
  }

  // Polls query until it gives expected; false when it has not within the time.
  bool WaitFor(const std::string& database, const std::string& query, const std::string& expected,
               std::chrono::milliseconds timeout = std::chrono::seconds(15)) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < end) {
      if (Query(database, query) == expected) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }

  // The body of an odbc.ini section that reaches database through the
  // Unicode or the ANSI driver. The credentials are not in it: they are
  // what the client passes when it connects.
  std::string OdbcEntry(const std::string& database, bool ansi = false) const {
    return std::string("Driver=") + (ansi ? AnsiDriver() : UnicodeDriver()) +
           "\nServername=" + kHost + "\nPort=" + std::to_string(port_) + "\nDatabase=" + database +
           "\nSSLMode=disable\n";
  }

  // The SQLite SQL of a script in the form PostgreSQL takes, the data kept
  // as it is: DATETIME becomes TIMESTAMP, REAL (an 8-byte number in SQLite)
  // DOUBLE PRECISION, and char(n) chr(n). Quoted texts, quoted names and
  // comments are copied unchanged.
  static std::string FromSqlite(const std::string& script) {
    return ConvertSqliteWords(script,
                              [](const std::string& upper, const std::string& word,
                                 const std::string& text, size_t end) -> std::string {
                                if (upper == "DATETIME") return "TIMESTAMP";
                                if (upper == "REAL") return "DOUBLE PRECISION";
                                if (upper == "CHAR" && end < text.size() && text[end] == '(')
                                  return "chr";
                                return word;
                              });
  }

 private:
  static constexpr const char* kAdmin = "bridge_admin";

  static const TestDbServerKind& Kind() {
    // A fast shutdown ends the sessions with "terminating connection due to
    // administrator command"; an immediate one follows a dead program.
    static const TestDbServerKind kind = {
        "PostgreSQL",     "postgres", "bridge-pg",
        "postmaster.pid", "",         SIGINT,
        SIGQUIT,          SIGQUIT,    "PATH=/usr/bin:/bin;LC_ALL=C;PGCLIENTENCODING=UTF8"};
    return kind;
  }

  static std::string FindBinaries() {
    std::string best;
    int bestVersion = -1;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/usr/lib/postgresql", error)) {
      const std::string name = entry.path().filename().string();
      const int version = std::atoi(name.c_str());
      if (version > bestVersion && std::filesystem::exists(entry.path() / "bin" / "postgres")) {
        bestVersion = version;
        best = (entry.path() / "bin").string();
      }
    }
    if (best.empty()) {
      throw std::runtime_error("no PostgreSQL server in /usr/lib/postgresql (scripts/setup.sh)");
    }
    return best;
  }

  void InitCluster() {
    RunToEnd({binaries_ + "/initdb", "-D", root_ + "/data", "-U", kAdmin, "-A", "trust", "-E",
              "UTF8", "--locale=C", "--no-sync"},
             true);
    // The superuser only through the private socket; the login role only
    // with its password.
    WriteFile(root_ + "/data/pg_hba.conf", std::string("local all ") + kAdmin +
                                               " trust\nhost all all 127.0.0.1/32 scram-sha-256\n");
  }

  void Launch() override {
    const std::string logPath = root_ + "/server.log";
    LaunchOnFreePort(
        [&] {
          return Spawn({binaries_ + "/postgres", "-D", root_ + "/data", "-p", std::to_string(port_),
                        "-c", std::string("listen_addresses=") + kHost, "-c",
                        "unix_socket_directories=" + root_ + "/sock", "-c", "fsync=off", "-c",
                        "full_page_writes=off", "-c", "synchronous_commit=off", "-c",
                        "max_connections=30", "-c", "shared_buffers=16MB"},
                       logPath, true, true);
        },
        [&] { return WaitReady(); }, logPath);
  }

  // The server writes "ready" into its pid file once it accepts connections.
  bool WaitReady() {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < end) {
      if (!ServerRunning()) return false;
      std::istringstream lines(ReadFile(root_ + "/data/postmaster.pid"));
      std::string line;
      std::vector<std::string> fields;
      while (std::getline(lines, line)) fields.push_back(line);
      if (fields.size() >= 8 && fields[0] == std::to_string(pid_) &&
          fields[7].rfind("ready", 0) == 0) {
        return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }

  std::string Psql(const std::string& database, const std::string& sql, bool rows) {
    const std::string file = root_ + "/statements.sql";
    WriteFile(file, sql);
    chmod(file.c_str(), 0644);
    std::vector<std::string> arguments = {binaries_ + "/psql",
                                          "-X",
                                          "-q",
                                          "-v",
                                          "ON_ERROR_STOP=1",
                                          "-h",
                                          root_ + "/sock",
                                          "-p",
                                          std::to_string(port_),
                                          "-U",
                                          kAdmin,
                                          "-d",
                                          database,
                                          "-f",
                                          file};
    if (rows) arguments.insert(arguments.begin() + 1, "-At");
    // As the server user, whom alone the socket's folder lets in.
    return RunToEnd(arguments, true);
  }

  std::string binaries_;
};
