// The stop watcher in a process of its own per case (it ends the process):
// a blocking call that its cancel ends lets the work finish by itself; one
// that does not return within the grace time, or that starts after it, is
// abandoned with exit code 1.
#include "platform/pstopwatcher.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "platform/psignal.h"

namespace {

constexpr int kGraceMilliseconds = 300;

// A call that returns once its cancel has run (or never, without one).
struct Call {
  std::mutex mutex;
  std::condition_variable done;
  bool cancelled = false;

  void Cancel() {
    const std::lock_guard<std::mutex> lock(mutex);
    cancelled = true;
    done.notify_all();
  }
  void Wait() {
    std::unique_lock<std::mutex> lock(mutex);
    done.wait(lock, [this] { return cancelled; });
  }
};

enum class Kind {
  kCancelReturns,   // the cancel ends the call: the work goes on
  kCancelBlocks,    // the cancel itself never returns
  kNoCancel,        // a call no cancel reaches (a login)
  kCallAfterGrace,  // the work starts a blocking call after the grace time
  kNoCallUnderWay,  // the stop comes between calls
};

[[noreturn]] void Work(Kind kind) {
  InstallStopSignals();
  StartStopWatcher(kGraceMilliseconds, [] { std::fputs("abandoned\n", stderr); });
  const auto sleep = [](int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); };
  Call call;
  switch (kind) {
    case Kind::kCancelReturns: {
      const PBlockingCall blocking([&call] { call.Cancel(); });
      kill(getpid(), SIGTERM);
      call.Wait();
      break;
    }
    case Kind::kCancelBlocks: {
      const PBlockingCall blocking([] { pause(); });
      kill(getpid(), SIGTERM);
      pause();
      break;
    }
    case Kind::kNoCancel: {
      const PBlockingCall blocking;
      kill(getpid(), SIGTERM);
      pause();
      break;
    }
    case Kind::kCallAfterGrace: {
      kill(getpid(), SIGTERM);
      sleep(2 * kGraceMilliseconds);
      const PBlockingCall blocking;
      pause();
      break;
    }
    case Kind::kNoCallUnderWay:
      kill(getpid(), SIGTERM);
      sleep(2 * kGraceMilliseconds);
      break;
  }
  // The work notices the request itself, as at its next check.
  std::fprintf(stderr, "stopped by %d\n", StopSignal());
  std::fflush(stderr);
  _exit(0);
}

TEST(PStopWatcherTest, AStopEndsTheWorkWithinTheGraceTime) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  struct Case {
    const char* name;
    Kind kind;
    int code;
    const char* output;
  };
  const Case kCases[] = {
      {"the cancel ends the call", Kind::kCancelReturns, 0, "^stopped by 15\n$"},
      {"the cancel blocks", Kind::kCancelBlocks, 1, "^abandoned\n$"},
      {"no cancel reaches the call", Kind::kNoCancel, 1, "^abandoned\n$"},
      {"a call after the grace time", Kind::kCallAfterGrace, 1, "^abandoned\n$"},
      {"no call under way", Kind::kNoCallUnderWay, 0, "^stopped by 15\n$"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EXIT(Work(c.kind), ::testing::ExitedWithCode(c.code), c.output);
  }
}

}  // namespace
