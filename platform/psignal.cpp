#include "platform/psignal.h"

#include <signal.h>

namespace {

volatile sig_atomic_t g_stopSignal = 0;

void RecordStop(int signal) { g_stopSignal = signal; }

}  // namespace

void IgnoreBrokenPipe() { signal(SIGPIPE, SIG_IGN); }

void InstallStopSignals() {
  struct sigaction action = {};
  action.sa_handler = &RecordStop;
  sigemptyset(&action.sa_mask);
  // Calls under way finish; the work notices the request at its next check.
  action.sa_flags = SA_RESTART;
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGINT, &action, nullptr);
}

int StopSignal() { return g_stopSignal; }

void SetStopSignal(int signal) { g_stopSignal = signal; }
