// Test code only: arms the file-operation shim (failio_shim.cpp) while the
// object lives. Test programs that link the shim see the fault themselves;
// a child process sees it when started with LD_PRELOAD=kFailIoLibrary and
// the environment this object set.
#pragma once

#include <stdlib.h>
#include <time.h>

#include <string>
#include <utility>

#ifdef FAILIO_LIBRARY
constexpr const char kFailIoLibrary[] = FAILIO_LIBRARY;
// In a program that links the shim: the armed calls of FAILIO_SKIP count
// from here.
extern "C" void FailIoRestartCount();
#endif

class FailIo {
 public:
  // op: "write", "close", "fsync" or "rename"; name: a text the file's name
  // holds; after: bytes a write still takes first; error: errno, 0 = default;
  // skip: armed calls that still pass first.
  FailIo(const char* op, const char* name, unsigned long after = 0, int error = 0,
         unsigned long skip = 0) {
    setenv("FAILIO_OP", op, 1);
    setenv("FAILIO_NAME", name, 1);
    setenv("FAILIO_AFTER", std::to_string(after).c_str(), 1);
    if (error != 0) {
      setenv("FAILIO_ERRNO", std::to_string(error).c_str(), 1);
    } else {
      unsetenv("FAILIO_ERRNO");
    }
    if (skip != 0) {
      setenv("FAILIO_SKIP", std::to_string(skip).c_str(), 1);
    } else {
      unsetenv("FAILIO_SKIP");
    }
#ifdef FAILIO_LIBRARY
    FailIoRestartCount();
#endif
  }
  ~FailIo() {
    unsetenv("FAILIO_OP");
    unsetenv("FAILIO_NAME");
    unsetenv("FAILIO_AFTER");
    unsetenv("FAILIO_ERRNO");
    unsetenv("FAILIO_SKIP");
  }
  FailIo(const FailIo&) = delete;
  FailIo& operator=(const FailIo&) = delete;
};

// The variable that pins the wall clock of a program started with the shim
// to that moment, read in UTC: start the program with TZ=UTC as well.
inline std::pair<std::string, std::string> FailIoClock(int year, int month, int day, int hour,
                                                       int minute, int second = 0) {
  struct tm moment = {};
  moment.tm_year = year - 1900;
  moment.tm_mon = month - 1;
  moment.tm_mday = day;
  moment.tm_hour = hour;
  moment.tm_min = minute;
  moment.tm_sec = second;
  return {"FAILIO_CLOCK", std::to_string(static_cast<long long>(timegm(&moment)))};
}
