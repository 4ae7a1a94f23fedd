// Test code only: a local time for the program's clock, and the clock
// pinned to it (PClockPin copies it) until PClockPin(nullptr).
#pragma once

#include <cstdint>

#include "platform/pclock.h"

inline PClockTime ClockTime(int32_t year, int32_t month, int32_t day, int32_t hour = 0,
                            int32_t minute = 0, int32_t second = 0, int32_t millisecond = 0) {
  PClockTime time;
  time.year = year;
  time.month = month;
  time.day = day;
  time.hour = hour;
  time.minute = minute;
  time.second = second;
  time.millisecond = millisecond;
  return time;
}

inline void PinClock(int32_t year, int32_t month, int32_t day, int32_t hour = 0, int32_t minute = 0,
                     int32_t second = 0, int32_t millisecond = 0) {
  const PClockTime time = ClockTime(year, month, day, hour, minute, second, millisecond);
  PClockPin(&time);
}
