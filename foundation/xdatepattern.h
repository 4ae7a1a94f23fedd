// The pattern language in which dates and times become text and are read
// back. A pattern is text in which runs of field letters (either case) stand
// for values and every other character stands for itself; the date pass
// knows D, M, W and Y, the time pass A, H, N, S and L. Formatting never
// fails; parsing reports failure by false and -1 and raises nothing.
#pragma once

#include <cstdint>

#include "foundation/xstring.h"

class XDatePattern {
 public:
  // Replaces *out by the pattern with its date fields filled in; "" for a
  // null (negative) day number or a null pattern.
  static void FormatDate(int32_t number, const char* pattern, XString* out);
  // Replaces *out by the pattern with its time fields filled in; "" for a
  // null (negative) time or a null pattern.
  static void FormatTime(int32_t ms, const char* pattern, XString* out);

  // Reads year, month and day token by token as the pattern places them;
  // an unknown month name or a day that the calendar lacks fails.
  static bool ParseDate(const char* text, const char* pattern, int32_t* number);
  // Walks text and pattern together, reading hour, minutes, seconds,
  // milliseconds and an AM/PM marker.
  static bool ParseTime(const char* text, const char* pattern, int32_t* ms);
};
