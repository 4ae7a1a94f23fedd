// A calendar date as a day number: days since 1600-01-01 (day 0, a Saturday)
// in the proleptic Gregorian calendar; -1 is no date. Also holds the
// process-wide two-digit-year window and the month and weekday names that the
// date patterns use (written once at start-up, read-only afterwards).
#pragma once

#include <cstdint>

#include "foundation/xstring.h"

class XDate {
 public:
  static constexpr int32_t kNull = -1;
  // 1899-12-30, the day 0.0 of an OLE date.
  static constexpr int32_t kOleEpoch = 109571;

  XDate() = default;
  XDate(int32_t number) : number_(number) {}

  int32_t Number() const { return number_; }
  void SetNumber(int32_t number) { number_ = number; }
  bool IsNull() const { return number_ < 0; }

  // -1 when the year is before 1600 or the month or day is 0 (or negative);
  // a month above 12 or a day beyond the month's end is not checked.
  static int32_t FromYMD(int32_t day, int32_t year, int32_t month);
  // Year, month (1 to 12) and day (1 to 31) of a day number; all 0 for a
  // negative number.
  static void ToYMD(int32_t number, int32_t* year, int32_t* month, int32_t* day);
  // True when the day exists in the calendar (month 1 to 12, day within it).
  static bool IsValidYMD(int32_t day, int32_t year, int32_t month);

  // 0 Monday to 6 Sunday; -1 for no date.
  int32_t Weekday() const;

  // "YYYY-MM-DD"; "" for no date.
  XString ToISO() const;
  // The date pass of the pattern language; "" for no date.
  XString Format(const char* pattern) const;
  void FormatInto(XString* out, const char* pattern) const;

  // True and the day number when year, month and day were read and form a
  // real date; false and -1 otherwise.
  static bool Parse(const char* text, const char* pattern, int32_t* number);

  // Sets the two-digit-year window from the current local year (done at
  // start-up) or from the given year.
  static void InitCenturyWindow();
  static void InitCenturyWindow(int32_t year);
  // A two-digit year through the window: above the pivot in the base
  // century, otherwise in the next one.
  static int32_t ExpandTwoDigitYear(int32_t twoDigits);

  // Fills the name slots (done at start-up). The names are English whatever
  // the user's locale.
  static void LoadLocaleNames();
  // January is 0; null outside 0 to 11.
  static const char* MonthName(int32_t index);
  // Monday is 0; null outside 0 to 6.
  static const char* WeekdayName(int32_t index);

 private:
  int32_t number_ = kNull;
};
