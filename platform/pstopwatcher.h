// A stop request that must end the work even while a call into a driver
// blocks on a server that stopped answering. The work marks such calls with
// PBlockingCall; a watcher thread started for the work cancels them when a
// stop arrives and, when one still blocks after a grace time, abandons the
// work and ends the process.
#pragma once

#include <functional>

// Marks the calling thread as blocked in a call for the object's lifetime.
// cancel, when given, asks the call to return early; the watcher runs it on
// a thread of its own (it may block too), and the object's end waits until
// it has returned. Cheap when no watcher runs.
class PBlockingCall {
 public:
  explicit PBlockingCall(std::function<void()> cancel = {});
  ~PBlockingCall();
  PBlockingCall(const PBlockingCall&) = delete;
  PBlockingCall& operator=(const PBlockingCall&) = delete;

  // Lives in the object, so marking a call (every row fetch) allocates
  // nothing.
  struct State {
    std::function<void()> cancel;
    State* outer = nullptr;   // the call this one runs inside, if any
    bool cancelled = false;   // the cancel was started (or there is none)
    bool cancelling = false;  // the cancel runs on its own thread
  };

 private:
  State state_;
  bool marked_ = false;  // a watcher ran when the call began
};

// Starts, once, the thread that serves a stop request (see
// InstallStopSignals, which must come first). Once a stop arrives it cancels
// the blocking call under way and each one started later; when a blocking
// call is under way graceMilliseconds after the request, it calls abandon
// and ends the process with exit code 1 without waiting for the call.
// abandon runs while the work is held inside that call, so it may use the
// work's state; it must not wait for the work.
void StartStopWatcher(int graceMilliseconds, std::function<void()> abandon);
