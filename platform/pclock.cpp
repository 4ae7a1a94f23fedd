/*
 * Reads the system's real-time clock and breaks it down into local time, unless PClockPin has
 * stored a fixed value, which is then returned instead.
 */
#include "platform/pclock.h"

#include <time.h>

namespace {

bool gPinned = false;
PClockTime gPinnedTime;

}  // namespace

PClockTime PClockNow() {
  if (gPinned) return gPinnedTime;
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  tm local{};
  localtime_r(&now.tv_sec, &local);
  PClockTime result;
  // tm counts years from 1900 and months from 0, so 113 and 9 become 2013 and 10.
  result.year = local.tm_year + 1900;
  result.month = local.tm_mon + 1;
  result.day = local.tm_mday;
  result.hour = local.tm_hour;
  result.minute = local.tm_min;
  // A leap second reads as the last second of the minute.
  result.second = local.tm_sec > 59 ? 59 : local.tm_sec;
  result.millisecond = static_cast<int32_t>(now.tv_nsec / 1000000);
  return result;
}

int32_t PClockLocalYear() { return PClockNow().year; }

void PClockPin(const PClockTime* time) {
  if (time) {
    gPinnedTime = *time;
    gPinned = true;
  } else {
    gPinned = false;
  }
}
