// Test code only: fails one kind of file operation for the files whose name
// holds a given text, so a test sees what a full disk or a file system that
// reports errors late does to a commit. Loaded with LD_PRELOAD into the
// built program, or linked into a test program; either way it forwards
// every call until the environment arms it:
//   FAILIO_OP     write, close, fsync or rename (rename also fails link)
//   FAILIO_NAME   text the file's name (for rename: the new name) holds
//   FAILIO_AFTER  for write: bytes that still succeed first (default 0)
//   FAILIO_ERRNO  the error (default ENOSPC for write, EIO otherwise)
//   FAILIO_SKIP   armed calls on matching files that still pass first
//   FAILIO_KILL   when set, the process is killed instead of failing, as a
//                 power cut or a killed run stops it at that very call
// FAILIO_OP=signal instead sends the process FAILIO_SIGNAL (default
// SIGTERM) when it opens the named file, to stop it at a known point.
// FAILIO_OP=stall instead holds each fsync of the named file for ever, as a
// share that stopped answering does: the call never returns, signals or not.
// FAILIO_OP=fileop instead strikes each operation that changes or syncs an
// entry of the folder FAILIO_DIR or below it (the folder itself included):
// every rename, link and unlink with either name there, and every fsync of a
// descriptor opened there; with FAILIO_SKIP and FAILIO_KILL a run can be
// killed at each such step in turn. FAILIO_TRACE names a file that receives
// a line "op path" for each of them, armed or not, before it runs, so a test
// can count a run's steps and tell where it stopped.
// FAILIO_CLOCK (seconds since 1970) pins the wall clock (CLOCK_REALTIME,
// time, gettimeofday), so a run of the built program takes its dates and
// stamps from the test; the monotonic clock runs on.
// The variables are read at each call, so a test may arm and disarm it.
#undef _FORTIFY_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/time.h>
#include <sys/types.h>
#include <time.h>
#include <unistd.h>

namespace {

constexpr int kMaxFd = 4096;
// The path each descriptor was opened with, so a fault armed after the open
// still finds its file.
char* gPaths[kMaxFd];
unsigned long gWritten[kMaxFd];

template <typename F>
F Next(const char* name) {
  return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

bool Armed(const char* op) {
  const char* armed = getenv("FAILIO_OP");
  return armed && strcmp(armed, op) == 0;
}

bool NameMatches(const char* path) {
  const char* name = getenv("FAILIO_NAME");
  if (!name || !*name || !path) return false;
  const char* slash = strrchr(path, '/');
  return strstr(slash ? slash + 1 : path, name) != nullptr;
}

int ArmedErrno(int fallback) {
  const char* text = getenv("FAILIO_ERRNO");
  return text && *text ? atoi(text) : fallback;
}

int Track(int fd, const char* path) {
  if (fd >= 0 && path && Armed("signal") && NameMatches(path)) {
    const char* text = getenv("FAILIO_SIGNAL");
    kill(getpid(), text && *text ? atoi(text) : SIGTERM);
  }
  if (fd >= 0 && fd < kMaxFd) {
    free(gPaths[fd]);
    gPaths[fd] = path ? strdup(path) : nullptr;
    gWritten[fd] = 0;
  }
  return fd;
}

bool Watched(int fd) { return fd >= 0 && fd < kMaxFd && NameMatches(gPaths[fd]); }

bool Under(const char* path) {
  const char* dir = getenv("FAILIO_DIR");
  if (!dir || !*dir || !path) return false;
  size_t n = strlen(dir);
  while (n > 1 && dir[n - 1] == '/') --n;
  return strncmp(path, dir, n) == 0 && (path[n] == 0 || path[n] == '/');
}

const char* PathOf(int fd) { return fd >= 0 && fd < kMaxFd ? gPaths[fd] : nullptr; }

// Appends "op path" to FAILIO_TRACE, through the calls behind ours so the
// trace file is never tracked or struck itself.
void TraceFileOp(const char* op, const char* path) {
  const char* trace = getenv("FAILIO_TRACE");
  if (!trace || !*trace) return;
  static auto nextOpen = Next<int (*)(const char*, int, ...)>("open");
  static auto nextWrite = Next<ssize_t (*)(int, const void*, size_t)>("write");
  static auto nextClose = Next<int (*)(int)>("close");
  char line[4200];
  const int length = snprintf(line, sizeof(line), "%s %s\n", op, path);
  if (length <= 0 || static_cast<size_t>(length) >= sizeof(line)) return;
  const int fd = nextOpen(trace, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) return;
  // A trace cut short shows in the test's count.
  nextWrite(fd, line, static_cast<size_t>(length));
  nextClose(fd);
}

unsigned long gFired = 0;

// Whether an armed call on a matching file fails now: the first
// FAILIO_SKIP of them pass; with FAILIO_KILL the process dies here.
bool Fires() {
  const char* skip = getenv("FAILIO_SKIP");
  if (skip && gFired++ < strtoul(skip, nullptr, 10)) return false;
  const char* die = getenv("FAILIO_KILL");
  if (die && *die) kill(getpid(), SIGKILL);
  return true;
}

// Whether the armed operation op hits this file; sets errno when it does.
bool Fails(const char* op, bool matches) {
  if (!matches || !Armed(op) || !Fires()) return false;
  errno = ArmedErrno(EIO);
  return true;
}

// Whether the step op on path (or on other, the second name of a rename or
// link) is one of FAILIO_DIR's and fails now; sets errno when it does.
bool FileOpFails(const char* op, const char* path, const char* other = nullptr) {
  const char* under = Under(path) ? path : Under(other) ? other : nullptr;
  if (under == nullptr) return false;
  TraceFileOp(op, under);
  return Fails("fileop", true);
}

// Whether a write of *count bytes may go on, cutting *count short where the
// armed fault lets only part of it through; sets errno when it may not.
bool Writable(int fd, size_t* count) {
  if (!Watched(fd) || !Armed("write")) return true;
  const char* after = getenv("FAILIO_AFTER");
  const unsigned long allowed = after ? strtoul(after, nullptr, 10) : 0;
  if (gWritten[fd] >= allowed && Fires()) {
    errno = ArmedErrno(ENOSPC);
    return false;
  }
  // A short write, as a disk that fills in the middle of a call gives.
  if (gWritten[fd]<allowed&& * count> allowed - gWritten[fd]) *count = allowed - gWritten[fd];
  return true;
}

ssize_t Counted(int fd, ssize_t written) {
  if (written > 0 && fd >= 0 && fd < kMaxFd) gWritten[fd] += static_cast<unsigned long>(written);
  return written;
}

// Never returns when the sync of fd is armed to stall; a signal's handler
// runs and the wait goes on.
void StallSync(int fd) {
  if (!Watched(fd) || !Armed("stall")) return;
  for (;;) pause();
}

bool PinnedClock() {
  const char* pinned = getenv("FAILIO_CLOCK");
  return pinned && *pinned;
}

time_t PinnedSeconds() { return static_cast<time_t>(strtoll(getenv("FAILIO_CLOCK"), nullptr, 10)); }

mode_t ModeArg(int flags, va_list args) {
  return (flags & (O_CREAT | O_TMPFILE)) ? static_cast<mode_t>(va_arg(args, int)) : 0;
}

}  // namespace

extern "C" {

int open(const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  mode_t mode = ModeArg(flags, args);
  va_end(args);
  static auto next = Next<int (*)(const char*, int, ...)>("open");
  return Track(next(path, flags, mode), path);
}

int open64(const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  mode_t mode = ModeArg(flags, args);
  va_end(args);
  static auto next = Next<int (*)(const char*, int, ...)>("open64");
  return Track(next(path, flags, mode), path);
}

int openat(int dir, const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  mode_t mode = ModeArg(flags, args);
  va_end(args);
  static auto next = Next<int (*)(int, const char*, int, ...)>("openat");
  return Track(next(dir, path, flags, mode), path);
}

int openat64(int dir, const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  mode_t mode = ModeArg(flags, args);
  va_end(args);
  static auto next = Next<int (*)(int, const char*, int, ...)>("openat64");
  return Track(next(dir, path, flags, mode), path);
}

ssize_t write(int fd, const void* bytes, size_t count) {
  static auto next = Next<ssize_t (*)(int, const void*, size_t)>("write");
  if (!Writable(fd, &count)) return -1;
  return Counted(fd, next(fd, bytes, count));
}

// SQLite writes its files at offsets.
ssize_t pwrite(int fd, const void* bytes, size_t count, off_t offset) {
  static auto next = Next<ssize_t (*)(int, const void*, size_t, off_t)>("pwrite");
  if (!Writable(fd, &count)) return -1;
  return Counted(fd, next(fd, bytes, count, offset));
}

ssize_t pwrite64(int fd, const void* bytes, size_t count, off64_t offset) {
  static auto next = Next<ssize_t (*)(int, const void*, size_t, off64_t)>("pwrite64");
  if (!Writable(fd, &count)) return -1;
  return Counted(fd, next(fd, bytes, count, offset));
}

int fsync(int fd) {
  static auto next = Next<int (*)(int)>("fsync");
  StallSync(fd);
  if (Fails("fsync", Watched(fd)) || FileOpFails("fsync", PathOf(fd))) return -1;
  return next(fd);
}

int fdatasync(int fd) {
  static auto next = Next<int (*)(int)>("fdatasync");
  StallSync(fd);
  if (Fails("fsync", Watched(fd)) || FileOpFails("fsync", PathOf(fd))) return -1;
  return next(fd);
}

int close(int fd) {
  static auto next = Next<int (*)(int)>("close");
  const bool fail = Watched(fd) && Armed("close") && Fires();
  Track(fd, nullptr);
  int rc = next(fd);
  if (fail) {
    // The descriptor is gone, as after a real failed close.
    errno = ArmedErrno(EIO);
    return -1;
  }
  return rc;
}

int rename(const char* from, const char* to) {
  static auto next = Next<int (*)(const char*, const char*)>("rename");
  if (Fails("rename", NameMatches(to)) || FileOpFails("rename", from, to)) return -1;
  return next(from, to);
}

int renameat(int fromDir, const char* from, int toDir, const char* to) {
  static auto next = Next<int (*)(int, const char*, int, const char*)>("renameat");
  if (Fails("rename", NameMatches(to)) || FileOpFails("rename", from, to)) return -1;
  return next(fromDir, from, toDir, to);
}

int renameat2(int fromDir, const char* from, int toDir, const char* to, unsigned flags) {
  static auto next = Next<int (*)(int, const char*, int, const char*, unsigned)>("renameat2");
  if (Fails("rename", NameMatches(to)) || FileOpFails("rename", from, to)) return -1;
  return next(fromDir, from, toDir, to, flags);
}

int link(const char* from, const char* to) {
  static auto next = Next<int (*)(const char*, const char*)>("link");
  if (Fails("rename", NameMatches(to)) || FileOpFails("link", from, to)) return -1;
  return next(from, to);
}

int linkat(int fromDir, const char* from, int toDir, const char* to, int flags) {
  static auto next = Next<int (*)(int, const char*, int, const char*, int)>("linkat");
  if (Fails("rename", NameMatches(to)) || FileOpFails("link", from, to)) return -1;
  return next(fromDir, from, toDir, to, flags);
}

int unlink(const char* path) {
  static auto next = Next<int (*)(const char*)>("unlink");
  if (FileOpFails("unlink", path)) return -1;
  return next(path);
}

int unlinkat(int dir, const char* path, int flags) {
  static auto next = Next<int (*)(int, const char*, int)>("unlinkat");
  if (FileOpFails("unlink", path)) return -1;
  return next(dir, path, flags);
}

void FailIoRestartCount() { gFired = 0; }

int clock_gettime(clockid_t clock, struct timespec* now) {
  static auto next = Next<int (*)(clockid_t, struct timespec*)>("clock_gettime");
  if ((clock == CLOCK_REALTIME || clock == CLOCK_REALTIME_COARSE) && PinnedClock()) {
    now->tv_sec = PinnedSeconds();
    now->tv_nsec = 0;
    return 0;
  }
  return next(clock, now);
}

time_t time(time_t* now) {
  static auto next = Next<time_t (*)(time_t*)>("time");
  if (!PinnedClock()) return next(now);
  const time_t pinned = PinnedSeconds();
  if (now) *now = pinned;
  return pinned;
}

int gettimeofday(struct timeval* now, void* zone) {
  static auto next = Next<int (*)(struct timeval*, void*)>("gettimeofday");
  if (!PinnedClock()) return next(now, zone);
  now->tv_sec = PinnedSeconds();
  now->tv_usec = 0;
  return 0;
}

}  // extern "C"
