// Test code only: the write end of a pipe whose reader is already closed,
// as a front end leaves it when it has gone before the first line. A child
// given it as its standard output meets a broken pipe at its first write,
// every time, with no wait for a reader to go away.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <stdexcept>

class ClosedPipe {
 public:
  ClosedPipe() {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("cannot make a pipe");
    close(fds[0]);
    writeEnd_ = fds[1];
  }
  ~ClosedPipe() { close(writeEnd_); }
  ClosedPipe(const ClosedPipe&) = delete;
  ClosedPipe& operator=(const ClosedPipe&) = delete;

  // For a child between fork and exec: makes the pipe its standard output
  // (the copy keeps no close-on-exec), or ends the child when it cannot.
  void BecomeStandardOutput() const {
    if (dup2(writeEnd_, STDOUT_FILENO) < 0) _exit(125);
  }

 private:
  int writeEnd_ = -1;
};
