// A date and a time of day side by side; each part may be null on its own.
#pragma once

#include "foundation/xdate.h"
#include "foundation/xstring.h"
#include "foundation/xtime.h"

class XDateTime {
 public:
  XDateTime() = default;
  explicit XDateTime(const XDate& date) : date_(date) {}
  XDateTime(const XDate& date, const XTime& time) : date_(date), time_(time) {}

  XDate& Date() { return date_; }
  const XDate& Date() const { return date_; }
  XTime& Time() { return time_; }
  const XTime& Time() const { return time_; }
  bool IsNull() const { return date_.IsNull() && time_.IsNull(); }

  // The local date and time from the system clock.
  static XDateTime Now();
  // Both parts null for exactly 0.0 (so midnight of 1899-12-30 cannot be
  // expressed).
  static XDateTime FromOleDate(double ole);

  // The date pass over the pattern, then the time pass over its result; ""
  // when either part is null.
  XString Format(const char* pattern) const;

 private:
  XDate date_;
  XTime time_;
};
