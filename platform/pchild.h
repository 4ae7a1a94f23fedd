// Runs a program as a child process for the benchmarks: its standard output
// and standard error come back line by line, each stamped with the moment it
// arrived, and the child's own peak memory is taken when it ends.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct PChildLine {
  double seconds;  // since the child was started
  std::string text;
};

struct PChildRun {
  int exitCode = -1;  // -1 when it could not be started or did not exit normally
  double seconds = 0;
  double cpuSeconds = 0;       // the child's own user and system time
  int64_t peakResidentKb = 0;  // the child's own largest resident set
  std::vector<PChildLine> lines;
};

// argv[0] is the program's path. The child gets this process's environment
// with the "NAME=value" entries of env put over it, and starts in workDir
// (unchanged when empty). Waits until it ends.
PChildRun PRunChild(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                    const std::string& workDir);
