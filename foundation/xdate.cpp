/*
 * Converts between calendar dates and day numbers, with 1 January 1600 as day 0, and derives
 * weekdays, full years from two digits and English names. Formatting and parsing are handed to
 * XDatePattern. The century window and the name slots are file-wide state filled by a static
 * object at program start; code that runs before that initialisation sees zeros and empty names.
 */
#include "foundation/xdate.h"

#include <cstring>

#include "foundation/xdatepattern.h"
#include "platform/pclock.h"

namespace {

const size_t kNameSlot = 20;

const char* const kMonthNames[12] = {"January",   "February", "March",    "April",
                                     "May",       "June",     "July",     "August",
                                     "September", "October",  "November", "December"};
const char* const kWeekdayNames[7] = {"Monday", "Tuesday",  "Wednesday", "Thursday",
                                      "Friday", "Saturday", "Sunday"};

char gMonthSlots[12][kNameSlot];
char gWeekdaySlots[7][kNameSlot];

int32_t gPivot = 0;
int32_t gBaseCentury = 0;
int32_t gNextCentury = 0;

void FillSlot(char* slot, const char* name) {
  // At most 19 characters, the rest of the slot zero.
  size_t length = std::strlen(name);
  if (length > kNameSlot - 1) length = kNameSlot - 1;
  std::memset(slot, 0, kNameSlot);
  std::memcpy(slot, name, length);
}

bool IsLeapYear(int32_t year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// The window and the names are fixed before the program's main work starts.
struct StartUp {
  StartUp() {
    XDate::InitCenturyWindow();
    XDate::LoadLocaleNames();
  }
} gStartUp;

}  // namespace

int32_t XDate::FromYMD(int32_t day, int32_t year, int32_t month) {
  if (year < 1600 || month <= 0 || day <= 0) return kNull;
  // The general formula counts from 1 March 1600, so the two months before
  // it are counted directly.
  if (year == 1600 && month == 1) return day - 1;
  if (year == 1600 && month == 2) return day + 30;
  int64_t y = year - 1600;
  if (month < 3) --y;
  int64_t m = month;
  // Years run from March so that a leap day falls at their end; January and February count as
  // months 13 and 14 of the year before, hence 1836 = 12 * 153. 1 March 1600 gives 1 + 59 = 60,
  // and 1 January 1601 gives 1 + 306 + 59 = 366.
  int64_t number = day + (y / 100) * 146097 / 4 + (153 * m - 457 + (m < 3 ? 1836 : 0)) / 5 +
                   ((y % 100) * 1461) / 4 + 59;
  return static_cast<int32_t>(number);
}

void XDate::ToYMD(int32_t number, int32_t* year, int32_t* month, int32_t* day) {
  // A negative number matches no branch below and yields 0 for all three parts.
  int32_t y = 0, m = 0, d = 0;
  if (number >= 0 && number <= 30) {
    y = 1600;
    m = 1;
    d = number + 1;
  } else if (number >= 31 && number <= 59) {
    y = 1600;
    m = 2;
    d = number - 30;
  } else if (number > 59) {
    // Undoes FromYMD in quarter days, since a century averages 146097 / 4 days. For 366, b and c
    // are 1227, e is 1532 and k is 10 with remainder 2, giving day 1, month 1 and, with the year
    // stepped on, 1601.
    int64_t b = 4 * static_cast<int64_t>(number) - 237;
    int64_t c = ((b % 146097) & ~static_cast<int64_t>(3)) + 3;
    int64_t e = ((c % 1461) + 4) / 4 * 5 - 3;
    int64_t k = e / 153;
    d = static_cast<int32_t>(((e % 153) + 5) / 5);
    y = static_cast<int32_t>((b / 146097) * 100 + c / 1461 + 1600);
    if (k > 9) {
      m = static_cast<int32_t>(k - 9);
      ++y;
    } else {
      m = static_cast<int32_t>(k + 3);
    }
  }
  if (year) *year = y;
  if (month) *month = m;
  if (day) *day = d;
}

bool XDate::IsValidYMD(int32_t day, int32_t year, int32_t month) {
  static const int32_t kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (year < 1600 || month < 1 || month > 12 || day < 1) return false;
  int32_t last = kDays[month - 1] + (month == 2 && IsLeapYear(year) ? 1 : 0);
  return day <= last;
}

int32_t XDate::Weekday() const {
  if (IsNull()) return -1;
  // Day 0 was a Saturday, so it gives 5, the index of Saturday in kWeekdayNames, where Monday is
  // 0.
  return (number_ + 5) % 7;
}

XString XDate::ToISO() const { return Format("YYYY-MM-DD"); }

XString XDate::Format(const char* pattern) const {
  XString out;
  FormatInto(&out, pattern);
  return out;
}

void XDate::FormatInto(XString* out, const char* pattern) const {
  XDatePattern::FormatDate(number_, pattern, out);
}

bool XDate::Parse(const char* text, const char* pattern, int32_t* number) {
  return XDatePattern::ParseDate(text, pattern, number);
}

void XDate::InitCenturyWindow() { InitCenturyWindow(PClockLocalYear()); }

void XDate::InitCenturyWindow(int32_t year) {
  // For 2024 the start is 1944, so the pivot is 44 and the centuries are 1900 and 2000: 45 expands
  // to 1945 and 44 to 2044.
  int32_t start = year - 80;
  gPivot = start % 100;
  gBaseCentury = start / 100 * 100;
  gNextCentury = gBaseCentury + 100;
}

int32_t XDate::ExpandTwoDigitYear(int32_t twoDigits) {
  return twoDigits > gPivot ? gBaseCentury + twoDigits : gNextCentury + twoDigits;
}

void XDate::LoadLocaleNames() {
  for (int32_t i = 0; i < 12; ++i) FillSlot(gMonthSlots[i], kMonthNames[i]);
  for (int32_t i = 0; i < 7; ++i) FillSlot(gWeekdaySlots[i], kWeekdayNames[i]);
}

const char* XDate::MonthName(int32_t index) {
  return index >= 0 && index < 12 ? gMonthSlots[index] : nullptr;
}

const char* XDate::WeekdayName(int32_t index) {
  return index >= 0 && index < 7 ? gWeekdaySlots[index] : nullptr;
}
