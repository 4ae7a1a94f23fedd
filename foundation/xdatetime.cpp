/*
 * Builds a date and time pair from the system clock or an OLE date, whose whole part becomes the
 * day and whose time XTime extracts, and formats it in two passes.
 */
#include "foundation/xdatetime.h"

#include <cmath>

#include "platform/pclock.h"

XDateTime XDateTime::Now() {
  PClockTime now = PClockNow();
  int32_t ms = ((now.hour * 60 + now.minute) * 60 + now.second) * 1000 + now.millisecond;
  return XDateTime(XDate::FromYMD(now.day, now.year, now.month), XTime(ms));
}

XDateTime XDateTime::FromOleDate(double ole) {
  XDateTime result;
  if (ole == 0.0 || !std::isfinite(ole)) return result;
  double whole = std::trunc(ole);
  // Before 1600 or far beyond: no date rather than an overflowed number.
  if (whole >= -XDate::kOleEpoch && whole < 1e9) {
    // For 41549.75 the whole part gives 41549 + 109571 = 151120, which is 2013-10-02.
    result.date_ = XDate(static_cast<int32_t>(whole) + XDate::kOleEpoch);
  }
  result.time_ = XTime(XTime::FromOleDate(ole));
  return result;
}

XString XDateTime::Format(const char* pattern) const {
  XString out;
  if (date_.IsNull() || time_.IsNull()) return out;
  XString datePass;
  date_.FormatInto(&datePass, pattern);
  time_.FormatInto(&out, datePass);
  return out;
}
