// A time of day in milliseconds since midnight, 0 to 86399999; -1 is no
// time. Arithmetic wraps around midnight and can report the day boundaries
// it passed; a null time counts as midnight there.
#pragma once

#include <cstdint>

#include "foundation/xstring.h"

class XTime {
 public:
  static constexpr int32_t kNull = -1;
  static constexpr int32_t kDay = 86400000;
  static constexpr int32_t kHalfDay = 43200000;

  XTime() = default;
  XTime(int32_t ms) : ms_(ms) {}

  int32_t Ms() const { return ms_; }
  void SetMs(int32_t ms) { ms_ = ms; }
  bool IsNull() const { return ms_ < 0; }

  // Adds the amount, wrapping at midnight; days gets the number of midnights
  // passed. A null (negative) amount changes nothing.
  XTime& Add(int32_t ms, int32_t* days = nullptr);
  XTime& AddHalfDay(int32_t* days = nullptr);
  // Subtracts the amount, wrapping at midnight; days gets the number of
  // midnights passed backwards. A null (negative) amount changes nothing.
  XTime& Subtract(int32_t ms, int32_t* days = nullptr);
  // This time minus the other, modulo one day; a null other changes nothing.
  XTime& SubtractWrap(const XTime& other);
  // A null time becomes midnight; any other time stays.
  XTime& NullToMidnight();
  // The milliseconds from the other time forward to this one.
  int32_t Diff(const XTime& other) const;

  // "hh:NN:SS": 9:05:07, 23:16:46. "" for no time.
  XString Format() const;
  // The time pass of the pattern language; "" for no time.
  XString Format(const char* pattern) const;
  void FormatInto(XString* out, const char* pattern) const;

  // True and the time when the hour (and a marker the pattern asks for) was
  // read; false and -1 otherwise.
  static bool Parse(const char* text, const char* pattern, int32_t* ms);

  // The time part of an OLE date; -1 for exactly 0.0.
  static int32_t FromOleDate(double ole);

 private:
  int32_t ms_ = kNull;
};
