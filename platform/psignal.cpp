#include "platform/psignal.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

namespace {

volatile sig_atomic_t g_stopSignal = 0;
// The self-pipe: the handler may only write a byte.
int g_stopPipe[2] = {-1, -1};

void WakeWatcher() {
  if (g_stopPipe[1] < 0) return;
  const int saved = errno;
  const char byte = 1;
  // A full pipe already holds a wake-up.
  [[maybe_unused]] const ssize_t written = write(g_stopPipe[1], &byte, 1);
  errno = saved;
}

void RecordStop(int signal) {
  g_stopSignal = signal;
  WakeWatcher();
}

}  // namespace

void IgnoreBrokenPipe() { signal(SIGPIPE, SIG_IGN); }

void InstallStopSignals() {
  if (g_stopPipe[0] < 0 && pipe2(g_stopPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
    g_stopPipe[0] = g_stopPipe[1] = -1;
  }
  struct sigaction action = {};
  action.sa_handler = &RecordStop;
  sigemptyset(&action.sa_mask);
  // Calls under way finish; the work notices the request at its next check.
  action.sa_flags = SA_RESTART;
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGINT, &action, nullptr);
}

int StopSignal() { return g_stopSignal; }

void SetStopSignal(int signal) {
  g_stopSignal = signal;
  if (signal != 0) WakeWatcher();
}

int StopSignalDescriptor() { return g_stopPipe[0]; }
