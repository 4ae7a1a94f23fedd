// Test code only: what the tests' private database servers (pgtestserver.h,
// mariadbtestserver.h) share. The server's files live in a temporary
// folder; it listens on 127.0.0.1 at a free port. Run as root, the server
// and its administration client run as an unprivileged user. The server
// follows the test program when that dies (parent-death signal), and a
// watchdog then stops it and removes the folder.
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
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/plocale.h"
#include "platform/tests/odbcdriver.h"
#include "testsupport/testfiles.h"

// How a kind of server is started and stopped.
struct TestDbServerKind {
  const char* name;         // for messages: "PostgreSQL"
  const char* user;         // the account it runs as under root
  const char* folder;       // the start of its folder's name: "bridge-pg"
  const char* pidFile;      // in data/: the server's process id on its first line
  const char* dataOption;   // what stands before the data folder in its command line
  int stopSignal;           // an orderly shutdown
  int firmSignal;           // a quicker one, when that takes too long
  int deathSignal;          // what it gets when the test program dies first
  const char* environment;  // its variables, separated by ';'
};

class TestDbServer {
 public:
  // The login of the tests' clients: its password, with ';', '=' and
  // blanks, works only when it reaches the server exactly. The servers
  // listen on kHost.
  static constexpr const char* kUser = "bridge_reader";
  static constexpr const char* kPassword = "Pass;Data Source=Nowhere; =word";
  static constexpr const char* kHost = "127.0.0.1";

  TestDbServer(const TestDbServer&) = delete;
  TestDbServer& operator=(const TestDbServer&) = delete;

  int Port() const { return port_; }
  // The process id of the running server, 0 while it is stopped.
  pid_t Pid() const { return pid_; }
  const std::string& Folder() const { return root_; }

  // Freezes (SIGSTOP) or thaws (SIGCONT) one process of the server, a
  // backend mostly, as a host that stops answering would; false when the
  // process is gone.
  bool Freeze(int64_t pid, bool frozen) {
    return pid > 0 && kill(static_cast<pid_t>(pid), frozen ? SIGSTOP : SIGCONT) == 0;
  }

  // Stops the server: its sessions end and its process exits.
  void Stop() {
    if (pid_ == 0) return;
    const pid_t pid = pid_;
    pid_ = 0;
    if (StopProcess(pid, kind_.stopSignal, std::chrono::seconds(15))) return;
    if (StopProcess(pid, kind_.firmSignal, std::chrono::seconds(5))) return;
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

  // The quoted SQL text of text, quotes doubled.
  static std::string Literal(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) {
      quoted += c;
      if (c == '\'') quoted += c;
    }
    return quoted + "'";
  }

  // A SQLite script with each word outside quoted texts, quoted names and
  // comments replaced by what word gives for it (given in upper case, with
  // the script and the place after it); those are copied unchanged.
  static std::string ConvertSqliteWords(
      const std::string& script,
      const std::function<std::string(const std::string& upper, const std::string& word,
                                      const std::string& script, size_t end)>& word) {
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
        const std::string original = script.substr(i, end - i);
        std::string upper = original;
        for (char& u : upper) u = static_cast<char>(std::toupper(static_cast<unsigned char>(u)));
        out += word(upper, original, script, end);
        i = end;
      } else {
        out += c;
        ++i;
      }
    }
    return out;
  }

 protected:
  // Makes the folder and starts its watchdog. Raises std::runtime_error
  // when the server's user is missing or the folder cannot be made.
  explicit TestDbServer(const TestDbServerKind& kind) : kind_(kind) {
    // As the program does at start: drivers convert texts in the C library.
    UseUtf8TextLocale();
    std::string variables = kind.environment;
    for (size_t start = 0; start <= variables.size();) {
      const size_t end = std::min(variables.find(';', start), variables.size());
      if (end > start) environment_.push_back(variables.substr(start, end - start));
      start = end + 1;
    }
    const bool root = geteuid() == 0;
    if (root) {
      const passwd* user = getpwnam(kind.user);
      if (user == nullptr) {
        throw std::runtime_error(std::string("no '") + kind.user + "' user to run the server as");
      }
      uid_ = user->pw_uid;
      gid_ = user->pw_gid;
    }
    // A short path: a socket's full name must fit in 107 bytes.
    std::string base = root ? "/tmp" : std::filesystem::temp_directory_path().string();
    if (base.size() > 60) base = "/tmp";
    std::string pattern = base + "/" + kind.folder + "-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot make " + pattern);
    root_ = pattern;
    try {
      StartWatchdog();
      // The folder stays ours; the server user may pass through it to its
      // files and socket.
      chmod(root_.c_str(), 0711);
    } catch (...) {
      RemoveFolder();
      throw;
    }
  }

  // Also when the derived server's constructor fails.
  virtual ~TestDbServer() {
    try {
      Stop();
    } catch (...) {
    }
    RemoveFolder();
  }

  // The one Server of this test program, started on the first call; it is
  // stopped by its own process id when the program exits.
  template <typename Server>
  static Server& SharedInstance() {
    Server*& server = SharedSlot<Server>();
    if (server == nullptr) {
      server = new Server();
      std::atexit([] {
        delete SharedSlot<Server>();
        SharedSlot<Server>() = nullptr;
      });
    }
    return *server;
  }

  // Starts the server and waits until it accepts connections.
  virtual void Launch() = 0;

  // The name the server's user has, for a client that logs in as it.
  std::string ServerUserName() const {
    if (geteuid() == 0) return kind_.user;
    const passwd* user = getpwuid(geteuid());
    return user != nullptr ? user->pw_name : std::to_string(geteuid());
  }

  // Makes sub in the folder, the server user's alone.
  void MakeServerFolder(const char* sub) {
    const std::string path = root_ + sub;
    std::filesystem::create_directory(path);
    chmod(path.c_str(), 0700);
    if (geteuid() == 0 && chown(path.c_str(), uid_, gid_) != 0) {
      throw std::runtime_error("cannot hand " + path + " to the '" + kind_.user + "' user");
    }
  }

  // The library of an ODBC driver the server tests need. They never skip:
  // a missing driver raises, as a missing server does.
  static std::string RequiredDriver(const char* name, const char* package, const char* library) {
    const std::string path = OdbcTestDriver(name, package, library);
    if (path.empty()) {
      throw std::runtime_error(std::string("the ODBC driver '") + name + "' (package " + package +
                               ") is not installed (scripts/setup.sh)");
    }
    return path;
  }

  // Starts the server with spawn until ready tells it accepts connections.
  // A first start takes a free port and tries another when that one was
  // taken meanwhile; a later one keeps the port.
  void LaunchOnFreePort(const std::function<pid_t()>& spawn, const std::function<bool()>& ready,
                        const std::string& logPath) {
    const bool fixedPort = port_ != 0;
    std::string failure;
    for (int attempt = 0; attempt < (fixedPort ? 1 : 4); ++attempt) {
      if (!fixedPort) port_ = FreePort();
      const size_t logStart = ReadFile(logPath).size();
      pid_ = spawn();
      if (ready()) return;
      failure = ReadFile(logPath).substr(std::min(logStart, ReadFile(logPath).size()));
      Stop();
    }
    if (!fixedPort) port_ = 0;
    throw std::runtime_error(std::string("the ") + kind_.name +
                             " server did not start: " + failure);
  }

  // Whether the server process is still there; clears the process id when
  // it has exited.
  bool ServerRunning() {
    int status = 0;
    if (pid_ != 0 && waitpid(pid_, &status, WNOHANG) == pid_) pid_ = 0;
    return pid_ != 0;
  }

  // Starts program with arguments, output appended to logPath (its error
  // output to errorPath when one is given); as the server user when
  // asServer is set. The server itself (dieWithParent) gets the kind's
  // death signal when this program ends without stopping it. Every value
  // the child needs is made before the fork.
  pid_t Spawn(const std::vector<std::string>& arguments, const std::string& logPath, bool asServer,
              bool dieWithParent, const std::string& errorPath = std::string()) {
    std::vector<char*> argv;
    for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (const std::string& v : environment_) envp.push_back(const_cast<char*>(v.c_str()));
    envp.push_back(nullptr);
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
    const int deathSignal = kind_.deathSignal;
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
        prctl(PR_SET_PDEATHSIG, deathSignal);
        if (getppid() != parent) _exit(1);
      }
      execve(argv[0], argv.data(), envp.data());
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

  std::string root_;
  uid_t uid_ = 0;
  gid_t gid_ = 0;
  int port_ = 0;
  pid_t pid_ = 0;

 private:
  template <typename Server>
  static Server*& SharedSlot() {
    static Server* server = nullptr;
    return server;
  }

  void RemoveFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
    StopWatchdog();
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
        "pid=$(head -n 1 \"$data/$2\" 2>/dev/null)\n"
        "ours() { [ -n \"$pid\" ] && tr '\\0' '\\n' < \"/proc/$pid/cmdline\" 2>/dev/null |"
        " grep -qxF -- \"$3$data\"; }\n"
        "if ours; then kill -\"$4\" \"$pid\"; fi\n"
        "i=0\n"
        "while ours && [ $i -lt 100 ]; do sleep 0.1; i=$((i+1)); done\n"
        "if ours; then kill -KILL \"$pid\"; fi\n"
        "rm -rf -- \"$1\" 2>/dev/null || { sleep 0.5; rm -rf -- \"$1\"; }\n";
    const char* folder = root_.c_str();
    const std::string signal = std::to_string(kind_.stopSignal);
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
      execl("/bin/sh", "sh", "-c", kScript, "db-watchdog", folder, kind_.pidFile, kind_.dataOption,
            signal.c_str(), static_cast<char*>(nullptr));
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

  const TestDbServerKind& kind_;
  std::vector<std::string> environment_;
  pid_t watchdogPid_ = 0;
  int watchdogPipe_ = -1;
};
