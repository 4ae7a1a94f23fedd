// Test code only: a private PostgreSQL server for the tests that need a real
// client-server database. Its cluster lives in a temporary folder; it listens
// on 127.0.0.1 at a free port and on a Unix socket inside that folder. The
// superuser is reached only through that socket; the login role kUser has a
// password with ';', '=' and blanks, so it works only when it reaches the
// server exactly. Run as root, the server runs as the unprivileged 'postgres'
// user. Shared() starts one server per test program and stops it by its own
// process id when the program exits; should the program die first, the
// server follows it (parent-death signal) and a watchdog removes the folder.
#pragma once

#include <fcntl.h>
#include <grp.h>
#include <netinet/in.h>
#include <pwd.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/plocale.h"
#include "platform/tests/odbcdriver.h"
#include "testsupport/testfiles.h"

class PgTestServer {
 public:
  static constexpr const char* kUser = "bridge_reader";
  static constexpr const char* kPassword = "Pass;Data Source=Nowhere; =word";
  static constexpr const char* kHost = "127.0.0.1";

  // The libraries of the PostgreSQL ODBC drivers. The server tests never
  // skip: a missing driver raises, as a missing server does.
  static const char* UnicodeDriver() {
    static const std::string path = Driver("PostgreSQL Unicode", "psqlodbcw.so");
    return path.c_str();
  }
  static const char* AnsiDriver() {
    static const std::string path = Driver("PostgreSQL ANSI", "psqlodbca.so");
    return path.c_str();
  }

  // The one server of this test program, started on the first call. Raises
  // std::runtime_error (with the server's log) when it cannot be started.
  static PgTestServer& Shared() {
    PgTestServer*& server = Slot();
    if (server == nullptr) {
      server = new PgTestServer();
      std::atexit([] {
        delete Slot();
        Slot() = nullptr;
      });
    }
    return *server;
  }

  // A server of its own, for a test of the fixture itself; the others use
  // Shared().
  PgTestServer() {
    // As the program does at start: drivers convert texts in the C library.
    UseUtf8TextLocale();
    binaries_ = FindBinaries();
    const bool root = geteuid() == 0;
    if (root) {
      const passwd* user = getpwnam("postgres");
      if (user == nullptr) throw std::runtime_error("no 'postgres' user to run the server as");
      uid_ = user->pw_uid;
      gid_ = user->pw_gid;
    }
    // A short path: the socket's full name must fit in 107 bytes.
    std::string base = root ? "/tmp" : std::filesystem::temp_directory_path().string();
    if (base.size() > 60) base = "/tmp";
    std::string pattern = base + "/bridge-pg-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot make " + pattern);
    root_ = pattern;
    try {
      StartWatchdog();
      // The folder stays ours; the server user may pass through it to its
      // cluster and socket, and read the statements that psql runs.
      chmod(root_.c_str(), 0711);
      for (const char* sub : {"/data", "/sock"}) {
        std::filesystem::create_directory(root_ + sub);
        chmod((root_ + sub).c_str(), 0700);
        if (root && chown((root_ + sub).c_str(), uid_, gid_) != 0) {
          throw std::runtime_error("cannot hand " + root_ + sub + " to the 'postgres' user");
        }
      }
      InitCluster();
      Launch();
      Sql("postgres",
          std::string("CREATE ROLE ") + kUser + " LOGIN PASSWORD " + Literal(kPassword) + ";");
    } catch (...) {
      Stop();
      std::error_code ignored;
      std::filesystem::remove_all(root_, ignored);
      StopWatchdog();
      throw;
    }
  }

  PgTestServer(const PgTestServer&) = delete;
  PgTestServer& operator=(const PgTestServer&) = delete;

  ~PgTestServer() {
    try {
      Stop();
    } catch (...) {
    }
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
    StopWatchdog();
  }

  int Port() const { return port_; }
  // The process id of the running server, 0 while it is stopped.
  pid_t Pid() const { return pid_; }
  const std::string& Folder() const { return root_; }

  // Runs sql (UTF-8) as the superuser in database; raises with psql's
  // output when a statement fails.
  void Sql(const std::string& database, const std::string& sql) { Psql(database, sql, false); }

  // Freezes (SIGSTOP) or thaws (SIGCONT) one process of the server, a
  // backend mostly, as a host that stops answering would; false when the
  // process is gone.
  bool Freeze(int64_t pid, bool frozen) {
    return pid > 0 && kill(static_cast<pid_t>(pid), frozen ? SIGSTOP : SIGCONT) == 0;
  }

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

  // Fast shutdown: sessions end with "terminating connection due to
  // administrator command" and the server process exits.
  void Stop() {
    if (pid_ == 0) return;
    const pid_t pid = pid_;
    pid_ = 0;
    if (StopProcess(pid, SIGINT, std::chrono::seconds(15))) return;
    if (StopProcess(pid, SIGQUIT, std::chrono::seconds(5))) return;
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  }

  // Starts the server again on the same folder and port.
  void Start() {
    if (pid_ == 0) Launch();
  }

  // Stops and starts the server. A client given by its process id is held
  // stopped meanwhile, so it meets the restart only when it runs on and
  // finds the server back when it reconnects.
  void Restart(int64_t pausedClient = 0) {
    const pid_t client = static_cast<pid_t>(pausedClient);
    if (client > 0 && kill(client, SIGSTOP) != 0) {
      throw std::runtime_error("cannot pause the client " + std::to_string(client));
    }
    try {
      Stop();
      Launch();
    } catch (...) {
      if (client > 0) kill(client, SIGCONT);
      throw;
    }
    if (client > 0) kill(client, SIGCONT);
  }

  // The SQLite SQL of a script in the form PostgreSQL takes, the data kept
  // as it is: DATETIME becomes TIMESTAMP, REAL (an 8-byte number in SQLite)
  // DOUBLE PRECISION, and char(n) chr(n). Quoted texts, quoted names and
  // comments are copied unchanged.
  static std::string FromSqlite(const std::string& script) {
    std::string out;
    out.reserve(script.size() + script.size() / 16);
    size_t i = 0;
    const size_t n = script.size();
    while (i < n) {
      const char c = script[i];
      if (c == '\'' || c == '"') {
        // A doubled quote stays inside the text.
        size_t end = i + 1;
        while (end < n) {
          if (script[end] == c) {
            if (end + 1 < n && script[end + 1] == c) {
              end += 2;
              continue;
            }
            break;
          }
          ++end;
        }
        end = std::min(end + 1, n);
        out.append(script, i, end - i);
        i = end;
      } else if (c == '-' && i + 1 < n && script[i + 1] == '-') {
        const size_t end = std::min(script.find('\n', i), n);
        out.append(script, i, end - i);
        i = end;
      } else if (std::isalpha(static_cast<unsigned char>(c)) || c == '_') {
        size_t end = i;
        while (end < n &&
               (std::isalnum(static_cast<unsigned char>(script[end])) || script[end] == '_')) {
          ++end;
        }
        std::string word = script.substr(i, end - i);
        std::string upper = word;
        for (char& u : upper) u = static_cast<char>(std::toupper(static_cast<unsigned char>(u)));
        if (upper == "DATETIME") {
          word = "TIMESTAMP";
        } else if (upper == "REAL") {
          word = "DOUBLE PRECISION";
        } else if (upper == "CHAR" && end < n && script[end] == '(') {
          word = "chr";
        }
        out += word;
        i = end;
      } else {
        out += c;
        ++i;
      }
    }
    return out;
  }

 private:
  static constexpr const char* kAdmin = "bridge_admin";

  static std::string Driver(const char* name, const char* library) {
    const std::string path = OdbcTestDriver(name, "odbc-postgresql", library);
    if (path.empty()) {
      throw std::runtime_error(std::string("the ODBC driver '") + name +
                               "' (package odbc-postgresql) is not installed (scripts/setup.sh)");
    }
    return path;
  }

  static PgTestServer*& Slot() {
    static PgTestServer* server = nullptr;
    return server;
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

  static std::string Literal(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) {
      quoted += c;
      if (c == '\'') quoted += c;
    }
    return quoted + "'";
  }

  // Waits for a child; true when it ended within the time. status gets its
  // wait status.
  static bool Reap(pid_t pid, std::chrono::milliseconds timeout, int* status) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    for (;;) {
      const pid_t done = waitpid(pid, status, WNOHANG);
      if (done == pid || (done < 0 && errno == ECHILD)) return true;
      if (std::chrono::steady_clock::now() >= end) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }

  static bool StopProcess(pid_t pid, int signal, std::chrono::milliseconds timeout) {
    int status = 0;
    if (kill(pid, signal) != 0 && errno == ESRCH) {
      waitpid(pid, &status, 0);
      return true;
    }
    return Reap(pid, timeout, &status);
  }

  // Starts program with arguments, output appended to logPath (its error
  // output to errorPath when one is given); as the server
  // user when asServer is set. The server itself (dieWithParent) gets
  // SIGQUIT, an immediate shutdown, when this program ends without stopping
  // it. Every value the child needs is made before the fork.
  pid_t Spawn(const std::vector<std::string>& arguments, const std::string& logPath, bool asServer,
              bool dieWithParent, const std::string& errorPath = std::string()) {
    std::vector<char*> argv;
    for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    static const char* const kEnvironment[] = {"PATH=/usr/bin:/bin", "LC_ALL=C",
                                               "PGCLIENTENCODING=UTF8", nullptr};
    const int log = open(logPath.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (log < 0) throw std::runtime_error("cannot open " + logPath);
    const int errors =
        errorPath.empty() ? dup(log)
                          : open(errorPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (errors < 0) {
      close(log);
      throw std::runtime_error("cannot open " + errorPath);
    }
    const pid_t parent = getpid();
    const bool switchUser = asServer && geteuid() == 0;
    const uid_t uid = uid_;
    const gid_t gid = gid_;
    const char* folder = root_.c_str();
    const pid_t pid = fork();
    if (pid < 0) {
      close(log);
      close(errors);
      throw std::runtime_error("cannot start " + arguments[0]);
    }
    if (pid == 0) {
      const int none = open("/dev/null", O_RDONLY);
      if (none < 0 || dup2(none, 0) < 0 || dup2(log, 1) < 0 || dup2(errors, 2) < 0) _exit(125);
      if (chdir(folder) != 0) _exit(125);
      if (switchUser && (setgroups(0, nullptr) != 0 || setgid(gid) != 0 || setuid(uid) != 0)) {
        _exit(126);
      }
      if (dieWithParent) {
        // Set after the user switch, which clears it.
        prctl(PR_SET_PDEATHSIG, SIGQUIT);
        if (getppid() != parent) _exit(1);
      }
      execve(argv[0], argv.data(), const_cast<char* const*>(kEnvironment));
      _exit(127);
    }
    close(log);
    close(errors);
    return pid;
  }

  // Runs a program to its end and gives its standard output; raises with
  // its error output when it fails.
  std::string RunToEnd(const std::vector<std::string>& arguments, bool asServer) {
    const std::string outPath = root_ + "/run.out";
    const std::string errorPath = root_ + "/run.err";
    std::filesystem::remove(outPath);
    const pid_t pid = Spawn(arguments, outPath, asServer, false, errorPath);
    int status = 0;
    if (!Reap(pid, std::chrono::seconds(60), &status)) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
      throw std::runtime_error(arguments[0] + " did not finish: " + ReadFile(errorPath));
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      throw std::runtime_error(arguments[0] + " failed: " + ReadFile(outPath) +
                               ReadFile(errorPath));
    }
    return ReadFile(outPath);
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

  static int FreePort() {
    const int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (s < 0) throw std::runtime_error("cannot open a socket");
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    socklen_t length = sizeof address;
    const bool ok = bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                    getsockname(s, reinterpret_cast<sockaddr*>(&address), &length) == 0;
    close(s);
    if (!ok) throw std::runtime_error("no free loopback port");
    return ntohs(address.sin_port);
  }

  // Starts the server and waits until it accepts connections. A first start
  // takes a free port and tries another when that one was taken meanwhile.
  void Launch() {
    const bool fixedPort = port_ != 0;
    std::string failure;
    for (int attempt = 0; attempt < (fixedPort ? 1 : 4); ++attempt) {
      if (!fixedPort) port_ = FreePort();
      const std::string logPath = root_ + "/server.log";
      const size_t logStart = ReadFile(logPath).size();
      pid_ = Spawn({binaries_ + "/postgres", "-D", root_ + "/data", "-p", std::to_string(port_),
                    "-c", std::string("listen_addresses=") + kHost, "-c",
                    "unix_socket_directories=" + root_ + "/sock", "-c", "fsync=off", "-c",
                    "full_page_writes=off", "-c", "synchronous_commit=off", "-c",
                    "max_connections=30", "-c", "shared_buffers=16MB"},
                   logPath, true, true);
      if (WaitReady()) return;
      failure = ReadFile(logPath).substr(logStart);
      Stop();
    }
    if (!fixedPort) port_ = 0;
    throw std::runtime_error("the PostgreSQL server did not start: " + failure);
  }

  // The server writes "ready" into its pid file once it accepts connections.
  bool WaitReady() {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < end) {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = 0;
        return false;
      }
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

  // A shell that waits for this program's end (the pipe's write end closes
  // with it) and then stops the server it finds in the folder, if it is
  // still that server, and removes the folder. It leaves the process group,
  // so whatever kills the test program's group leaves it running.
  void StartWatchdog() {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("cannot make the watchdog's pipe");
    static const char kScript[] =
        "trap '' INT TERM HUP\n"
        "read -r _\n"
        "data=\"$1/data\"\n"
        "pid=$(head -n 1 \"$data/postmaster.pid\" 2>/dev/null)\n"
        "ours() { [ -n \"$pid\" ] && tr '\\0' '\\n' < \"/proc/$pid/cmdline\" 2>/dev/null |"
        " grep -qxF -- \"$data\"; }\n"
        "if ours; then kill -INT \"$pid\"; fi\n"
        "i=0\n"
        "while ours && [ $i -lt 100 ]; do sleep 0.1; i=$((i+1)); done\n"
        "if ours; then kill -KILL \"$pid\"; fi\n"
        "rm -rf -- \"$1\" 2>/dev/null || { sleep 0.5; rm -rf -- \"$1\"; }\n";
    const char* folder = root_.c_str();
    const pid_t pid = fork();
    if (pid < 0) {
      close(fds[0]);
      close(fds[1]);
      throw std::runtime_error("cannot start the watchdog");
    }
    if (pid == 0) {
      setsid();
      if (dup2(fds[0], 0) < 0) _exit(125);
      const int none = open("/dev/null", O_WRONLY);
      if (none >= 0) {
        dup2(none, 1);
        dup2(none, 2);
      }
      execl("/bin/sh", "sh", "-c", kScript, "pg-watchdog", folder, static_cast<char*>(nullptr));
      _exit(127);
    }
    close(fds[0]);
    watchdogPid_ = pid;
    watchdogPipe_ = fds[1];
  }

  void StopWatchdog() {
    if (watchdogPipe_ >= 0) close(watchdogPipe_);
    watchdogPipe_ = -1;
    if (watchdogPid_ > 0) {
      int status = 0;
      if (!Reap(watchdogPid_, std::chrono::seconds(15), &status)) {
        kill(watchdogPid_, SIGKILL);
        waitpid(watchdogPid_, nullptr, 0);
      }
    }
    watchdogPid_ = 0;
  }

  std::string binaries_;
  std::string root_;
  uid_t uid_ = 0;
  gid_t gid_ = 0;
  int port_ = 0;
  pid_t pid_ = 0;
  pid_t watchdogPid_ = 0;
  int watchdogPipe_ = -1;
};
