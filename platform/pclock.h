// The local wall clock, broken down as the date and time types need it.
// Tests can pin the clock so that "now" is the same on every run.
#pragma once

#include <cstdint>

struct PClockTime {
  int32_t year = 0;
  int32_t month = 0;  // 1 to 12
  int32_t day = 0;    // 1 to 31
  int32_t hour = 0;   // 0 to 23
  int32_t minute = 0;
  int32_t second = 0;
  int32_t millisecond = 0;
};

// The current local date and time with milliseconds (or the pinned value).
PClockTime PClockNow();
// The current local year (or the pinned one).
int32_t PClockLocalYear();

// Pins the clock to the given value; null restores the system clock. For
// tests only: not safe while other threads read the clock.
void PClockPin(const PClockTime* time);
