// Test code only: a private MariaDB server for the tests that need a
// MySQL-family database (the folder, port, user and watchdog of
// testdbserver.h). It listens on 127.0.0.1 and on a Unix socket inside its
// folder. The administrator is reached only through that socket, as the
// server's own user; the login user kUser has a password with ';', '=' and
// blanks, so it works only when it reaches the server exactly. Run as root,
// the server runs as the unprivileged 'mysql' user. Shared() starts one
// server per test program and stops it by its own process id when the
// program exits.
#pragma once

#include <sys/socket.h>
#include <sys/un.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/tests/testdbserver.h"

class MariaDbTestServer : public TestDbServer {
 public:
  // The library of the MariaDB ODBC driver.
  static const char* Driver() {
    static const std::string path =
        RequiredDriver("MariaDB Unicode", "odbc-mariadb", "libmaodbc.so");
    return path.c_str();
  }

  // The one server of this test program, started on the first call. Raises
  // std::runtime_error (with the server's log) when it cannot be started.
  static MariaDbTestServer& Shared() { return SharedInstance<MariaDbTestServer>(); }

  // A server of its own, for a test of the fixture itself; the others use
  // Shared().
  MariaDbTestServer() : TestDbServer(Kind()) {
    server_ = Program("mariadbd", {"/usr/sbin", "/usr/bin"});
    client_ = Program("mariadb", {"/usr/bin"});
    for (const char* sub : {"/data", "/sock", "/tmp"}) MakeServerFolder(sub);
    // Its temporary tables stay in its folder, as the server's do: a
    // clean-up of the machine's temporary folder while it ran (another
    // server starting) failed the install.
    std::vector<std::string> install = {Program("mariadb-install-db", {"/usr/bin"}),
                                        "--no-defaults",
                                        "--datadir=" + root_ + "/data",
                                        "--tmpdir=" + root_ + "/tmp",
                                        "--auth-root-authentication-method=socket",
                                        "--auth-root-socket-user=" + ServerUserName(),
                                        "--skip-test-db"};
    for (const char* option : kStorageOptions) install.push_back(option);
    RunToEnd(install, true);
    Launch();
    Sql("", std::string("CREATE USER '") + kUser + "'@'" + kHost + "' IDENTIFIED BY " +
                Literal(kPassword) + ";");
  }

  // Makes database, in UTF-8 compared by code point as SQLite compares,
  // with every right on it for kUser.
  void CreateDatabase(const std::string& database) {
    Sql("", "CREATE DATABASE `" + database +
                "` CHARACTER SET utf8mb4 COLLATE utf8mb4_bin;\nGRANT ALL ON `" + database +
                "`.* TO '" + kUser + "'@'" + kHost + "';");
  }

  // Runs sql (UTF-8) as the administrator in database (none when empty),
  // in a session that reads quoted texts as standard SQL does and takes ||
  // for concatenation; raises with the client's output when a statement
  // fails.
  void Sql(const std::string& database, const std::string& sql) { Client(database, sql, false); }

  // The rows of a query, one line each, fields separated by a tab.
  std::string Query(const std::string& database, const std::string& sql) {
    std::string rows = Client(database, sql, true);
    while (!rows.empty() && rows.back() == '\n') rows.pop_back();
    return rows;
  }

  // The body of an odbc.ini section that reaches database. The credentials
  // are not in it: they are what the client passes when it connects.
  std::string OdbcEntry(const std::string& database) const {
    return std::string("Driver=") + Driver() + "\nServer=" + kHost +
           "\nPort=" + std::to_string(port_) + "\nDatabase=" + database + "\n";
  }

  // The SQLite SQL of a script in the form MariaDB takes, the data kept as
  // it is: BEGIN TRANSACTION becomes START TRANSACTION and REAL (an 8-byte
  // number in SQLite) DOUBLE. Quoted texts, quoted names and comments are
  // copied unchanged; Sql() reads them and || as SQLite does.
  static std::string FromSqlite(const std::string& script) {
    return ConvertSqliteWords(
        script,
        [](const std::string& upper, const std::string& word, const std::string& text,
           size_t end) -> std::string {
          if (upper == "REAL") return "DOUBLE";
          if (upper == "BEGIN") {
            const size_t next = text.find_first_not_of(" \t\r\n", end);
            std::string following = next == std::string::npos ? "" : text.substr(next, 12);
            for (char& u : following) {
              u = static_cast<char>(std::toupper(static_cast<unsigned char>(u)));
            }
            if (following.rfind("TRANSACTION", 0) == 0 &&
                (following.size() == 11 ||
                 !std::isalnum(static_cast<unsigned char>(following[11])))) {
              return "START";
            }
          }
          return word;
        });
  }

 private:
  // Small and quick: the data is thrown away with the folder.
  static constexpr const char* kStorageOptions[] = {
      "--innodb-buffer-pool-size=16M",
      "--innodb-log-file-size=4M",
      "--innodb-data-file-path=ibdata1:12M:autoextend",
      "--innodb-autoextend-increment=4",
      "--innodb-flush-log-at-trx-commit=0",
      "--innodb-doublewrite=0",
      "--skip-log-bin"};

  static const TestDbServerKind& Kind() {
    static const TestDbServerKind kind = {
        "MariaDB",      "mysql",      "bridge-maria",
        "mariadbd.pid", "--datadir=", SIGTERM,
        SIGKILL,        SIGKILL,      "PATH=/usr/bin:/bin:/usr/sbin;LC_ALL=C"};
    return kind;
  }

  static std::string Program(const char* name, std::initializer_list<const char*> folders) {
    for (const char* folder : folders) {
      const std::string path = std::string(folder) + "/" + name;
      if (access(path.c_str(), X_OK) == 0) return path;
    }
    throw std::runtime_error(std::string("no ") + name +
                             " (package mariadb-server, scripts/setup.sh)");
  }

  void Launch() override {
    const std::string logPath = root_ + "/server.log";
    LaunchOnFreePort(
        [&] {
          // Its temporary tables stay in its folder, out of reach of any
          // clean-up of the machine's own.
          std::vector<std::string> arguments = {server_,
                                                "--no-defaults",
                                                "--datadir=" + root_ + "/data",
                                                "--tmpdir=" + root_ + "/tmp",
                                                "--pid-file=" + root_ + "/data/mariadbd.pid",
                                                "--socket=" + Socket(),
                                                "--port=" + std::to_string(port_),
                                                std::string("--bind-address=") + kHost,
                                                "--skip-name-resolve",
                                                "--max-connections=30",
                                                "--character-set-server=utf8mb4",
                                                "--collation-server=utf8mb4_bin"};
          for (const char* option : kStorageOptions) arguments.push_back(option);
          return Spawn(arguments, logPath, true, true);
        },
        [&] { return WaitReady(); }, logPath);
  }

  std::string Socket() const { return root_ + "/sock/mariadbd.sock"; }

  // The server opens its socket once it accepts connections, after the
  // TCP port: a port that was taken ends it before.
  bool WaitReady() {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    const std::string path = Socket();
    while (std::chrono::steady_clock::now() < end) {
      if (!ServerRunning()) return false;
      const int s = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
      if (s < 0) return false;
      sockaddr_un address{};
      address.sun_family = AF_UNIX;
      std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
      const bool accepted = connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
      close(s);
      if (accepted) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }

  std::string Client(const std::string& database, const std::string& sql, bool rows) {
    std::vector<std::string> arguments = {
        client_,
        "--no-defaults",
        "--socket=" + Socket(),
        "--user=" + ServerUserName(),
        "--default-character-set=utf8mb4",
        "--init-command=SET SESSION sql_mode = CONCAT_WS(',', NULLIF(@@SESSION.sql_mode, ''), "
        "'NO_BACKSLASH_ESCAPES', 'PIPES_AS_CONCAT')",
        "--batch",
        "--raw",
        "--execute=" + sql};
    if (rows) arguments.push_back("--skip-column-names");
    if (!database.empty()) arguments.push_back("--database=" + database);
    // As the server user, whom alone the socket's folder lets in.
    return RunToEnd(arguments, true);
  }

  std::string server_;
  std::string client_;
};
