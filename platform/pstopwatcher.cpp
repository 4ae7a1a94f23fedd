#include "platform/pstopwatcher.h"

#include <errno.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>
#include <utility>

#include "platform/psignal.h"

namespace {

// Never destroyed: the watcher still waits on them while the process exits.
std::mutex& g_mutex = *new std::mutex;
std::condition_variable& g_changed = *new std::condition_variable;
PBlockingCall::State* g_current = nullptr;  // the innermost blocking call
bool g_watching = false;

// Runs the call's cancel on a thread of its own, so a cancel that blocks
// too (a server that takes no connection for it) holds up nothing.
void StartCancel(PBlockingCall::State* call) {
  call->cancelled = true;
  if (!call->cancel) return;
  call->cancelling = true;
  try {
    std::thread([call] {
      call->cancel();
      const std::lock_guard<std::mutex> lock(g_mutex);
      call->cancelling = false;
      g_changed.notify_all();
    }).detach();
  } catch (const std::system_error&) {
    call->cancelling = false;
  }
}

void WaitForStopRequest() {
  const int fd = StopSignalDescriptor();
  while (StopSignal() == 0) {
    pollfd wait = {fd, POLLIN, 0};
    if (poll(&wait, 1, fd < 0 ? 200 : -1) > 0) {
      char bytes[16];
      while (read(fd, bytes, sizeof bytes) > 0) {
      }
    }
  }
}

void Watch(int graceMilliseconds, const std::function<void()>& abandon) {
  WaitForStopRequest();
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(graceMilliseconds);
  std::unique_lock<std::mutex> lock(g_mutex);
  for (;;) {
    for (PBlockingCall::State* call = g_current; call != nullptr; call = call->outer) {
      if (!call->cancelled) StartCancel(call);
    }
    if (g_current != nullptr && std::chrono::steady_clock::now() >= deadline) {
      // The lock stays taken: the work cannot leave its call meanwhile.
      abandon();
      std::fflush(nullptr);
      _exit(1);
    }
    if (std::chrono::steady_clock::now() < deadline) {
      g_changed.wait_until(lock, deadline);
    } else {
      g_changed.wait(lock);
    }
  }
}

}  // namespace

PBlockingCall::PBlockingCall(std::function<void()> cancel) {
  const std::lock_guard<std::mutex> lock(g_mutex);
  if (!g_watching) return;
  marked_ = true;
  state_.cancel = std::move(cancel);
  state_.outer = g_current;
  g_current = &state_;
  g_changed.notify_all();
}

PBlockingCall::~PBlockingCall() {
  if (!marked_) return;
  std::unique_lock<std::mutex> lock(g_mutex);
  // The cancel may still use what the call used.
  g_changed.wait(lock, [this] { return !state_.cancelling; });
  g_current = state_.outer;
  g_changed.notify_all();
}

void StartStopWatcher(int graceMilliseconds, std::function<void()> abandon) {
  const std::lock_guard<std::mutex> lock(g_mutex);
  if (g_watching) return;
  // The stop signals stay with the work's thread, whose calls they may
  // interrupt; this thread learns of them through the descriptor.
  sigset_t stops, previous;
  sigemptyset(&stops);
  sigaddset(&stops, SIGTERM);
  sigaddset(&stops, SIGINT);
  pthread_sigmask(SIG_BLOCK, &stops, &previous);
  try {
    std::thread(Watch, graceMilliseconds, std::move(abandon)).detach();
    g_watching = true;
  } catch (const std::system_error&) {
    // Without the thread a stop is still seen at the work's next check.
  }
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
}
