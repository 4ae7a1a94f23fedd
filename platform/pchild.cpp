/*
 * Starts a program with fork and execve, collects its output and error text through one shared
 * pipe, then waits for it and fills a PChildRun. MergedEnvironment and Pointers prepare the arrays
 * that execve needs. Reading has to come before waiting: a child that fills the pipe blocks until
 * somebody drains it.
 */
#include "platform/pchild.h"

#include <sys/resource.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>

extern char** environ;

namespace {

std::vector<std::string> MergedEnvironment(const std::vector<std::string>& overrides) {
  std::vector<std::string> merged;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const char* equals = std::strchr(*entry, '=');
    // The compared length takes in the '=', so the override "PATH=/x" replaces "PATH=/bin" (5
    // characters compared) but leaves "PATHEXT=a" alone.
    const size_t nameLength = equals != nullptr ? equals - *entry + 1 : std::strlen(*entry);
    bool replaced = false;
    for (const std::string& o : overrides) {
      if (o.compare(0, nameLength, *entry, nameLength) == 0) replaced = true;
    }
    if (!replaced) merged.emplace_back(*entry);
  }
  merged.insert(merged.end(), overrides.begin(), overrides.end());
  return merged;
}

// The pointers lead into the strings themselves, so texts must stay alive and unchanged while they
// are in use. execve finds the end of the array by the closing null.
std::vector<char*> Pointers(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  for (std::string& text : texts) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

}  // namespace

PChildRun PRunChild(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                    const std::string& workDir) {
  PChildRun run;
  if (argv.empty()) return run;
  std::vector<std::string> args(argv);
  std::vector<std::string> environment = MergedEnvironment(env);
  // Built before the fork: the child only calls what is safe after it.
  std::vector<char*> argp = Pointers(args);
  std::vector<char*> envp = Pointers(environment);

  int pipeEnds[2];
  if (pipe(pipeEnds) != 0) return run;
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid < 0) {
    close(pipeEnds[0]);
    close(pipeEnds[1]);
    return run;
  }
  if (pid == 0) {
    dup2(pipeEnds[1], 1);
    dup2(pipeEnds[1], 2);
    close(pipeEnds[0]);
    close(pipeEnds[1]);
    if (!workDir.empty() && chdir(workDir.c_str()) != 0) _exit(127);
    execve(argp[0], argp.data(), envp.data());
    _exit(127);
  }
  // read reports the end only once no write end is open; keeping this one would make the loop
  // below wait for ever.
  close(pipeEnds[1]);

  auto elapsed = [&start] {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  };
  std::string pending;
  char buffer[65536];
  for (;;) {
    const ssize_t got = read(pipeEnds[0], buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    const double now = elapsed();
    // A chunk can end inside a line: after "ab\ncd" the line "ab" is stored and "cd" stays
    // pending, to be stamped when its own line end arrives.
    pending.append(buffer, static_cast<size_t>(got));
    size_t begin = 0;
    for (size_t end; (end = pending.find('\n', begin)) != std::string::npos; begin = end + 1) {
      run.lines.push_back({now, pending.substr(begin, end - begin)});
    }
    pending.erase(0, begin);
  }
  close(pipeEnds[0]);
  if (!pending.empty()) run.lines.push_back({elapsed(), pending});

  int status = 0;
  rusage usage{};
  // wait4 gives the usage for this one pid, where getrusage would add up the children waited for
  // earlier.
  while (wait4(pid, &status, 0, &usage) < 0) {
    if (errno != EINTR) return run;
  }
  run.seconds = elapsed();
  run.cpuSeconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                   static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  run.peakResidentKb = static_cast<int64_t>(usage.ru_maxrss);  // kilobytes on Linux
  run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}
