/*
 * Moves a time of day around the 24-hour circle and counts the midnights crossed. AddHalfDay,
 * SubtractWrap and NullToMidnight go through Add or Subtract, so the null and wrap rules live in
 * those two, and Diff takes the same path on a copy. XDatePattern does the text work.
 */
#include "foundation/xtime.h"

#include <cmath>

#include "foundation/xdatepattern.h"

XTime& XTime::Add(int32_t ms, int32_t* days) {
  int32_t count = 0;
  if (ms >= 0) {
    count = ms / kDay;
    ms %= kDay;
    int64_t sum = (IsNull() ? 0 : ms_) + static_cast<int64_t>(ms);
    while (sum >= kDay) {
      sum -= kDay;
      ++count;
    }
    ms_ = static_cast<int32_t>(sum);
  }
  if (days) *days = count;
  return *this;
}

XTime& XTime::AddHalfDay(int32_t* days) { return Add(kHalfDay, days); }

XTime& XTime::Subtract(int32_t ms, int32_t* days) {
  int32_t count = 0;
  if (ms >= 0) {
    count = ms / kDay;
    ms %= kDay;
    int64_t value = IsNull() ? 0 : ms_;
    // Borrow a day first so the difference cannot go below midnight.
    if (value < kDay) {
      value += kDay;
      ++count;
    }
    // 1:00 minus two hours is 3600000 + 86400000 - 7200000 = 82800000, or 23:00 with one day
    // counted. From 10:00 the result still exceeds kDay, so the loop hands the borrowed day back
    // and the count returns to 0.
    value -= ms;
    while (value >= kDay) {
      value -= kDay;
      --count;
    }
    ms_ = static_cast<int32_t>(value);
  }
  if (days) *days = count;
  return *this;
}

XTime& XTime::SubtractWrap(const XTime& other) { return Subtract(other.ms_); }

XTime& XTime::NullToMidnight() { return Subtract(0); }

int32_t XTime::Diff(const XTime& other) const {
  XTime copy(*this);
  return copy.SubtractWrap(other).ms_;
}

XString XTime::Format() const { return Format("hh:NN:SS"); }

XString XTime::Format(const char* pattern) const {
  XString out;
  FormatInto(&out, pattern);
  return out;
}

void XTime::FormatInto(XString* out, const char* pattern) const {
  XDatePattern::FormatTime(ms_, pattern, out);
}

bool XTime::Parse(const char* text, const char* pattern, int32_t* ms) {
  return XDatePattern::ParseTime(text, pattern, ms);
}

int32_t XTime::FromOleDate(double ole) {
  if (ole == 0.0 || !std::isfinite(ole)) return kNull;
  double whole = 0;
  // Before 1899-12-30 the whole part counts backwards but the fraction still
  // runs forward from midnight.
  double fraction = std::fabs(std::modf(ole, &whole));
  // For -1.25 the fraction is 0.25, which gives 21600000, or 6:00; the cast drops any part of a
  // millisecond.
  return static_cast<int32_t>(fraction * kDay);
}
