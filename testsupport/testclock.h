// Test code only: a local time for the program's clock, and the clock
// pinned to it (PClockPin copies it) until PClockPin(nullptr).
#pragma once

#include <time.h>

#include <cstdint>
#include <ctime>
#include <string>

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

// Today at noon by the local clock, as a source stamps a change
// ("YYYY-MM-DD 12:00:00"): a run of the unpinned program today reads it.
inline std::string TodayNoon() {
  const std::time_t now = std::time(nullptr);
  std::tm local = {};
  localtime_r(&now, &local);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d 12:00:00", &local);
  return text;
}
