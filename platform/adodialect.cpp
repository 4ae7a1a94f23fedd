/*
 * Rewrites date literals in one pass from left to right. AdoRewriteAccessDates tracks whether it
 * is inside quotes and, at a '#' outside them, asks MatchDate for a complete ODBC escape; without
 * a match the '#' is copied and the scan goes on. The session statement is a separate choice, made
 * by searching the DBMS name. Letters are compared by ASCII range, so the locale has no effect.
 */
#include "platform/adodialect.h"

#include <cstdio>
#include <cstring>

namespace {

const char* const kMonths[12] = {"jan", "feb", "mar", "apr", "may", "jun",
                                 "jul", "aug", "sep", "oct", "nov", "dec"};

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// month must be 1 to 12, since it indexes the table; MatchDate calls this only after a month name
// has matched.
int DaysInMonth(int year, int month) {
  static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

// Matches a literal whose opening '#' is at sql[at]; on success gives the
// escape and the length of the literal.
bool MatchDate(const std::string& sql, size_t at, std::string* escape, size_t* length) {
  size_t i = at + 1;
  int day = 0;
  size_t dayDigits = 0;
  while (i < sql.size() && IsDigit(sql[i]) && dayDigits < 2) {
    day = day * 10 + (sql[i] - '0');
    ++i;
    ++dayDigits;
  }
  // With i at the first '-', i + 4 is the second one, so this single bound covers the three
  // letters read in between. A third day digit fails the '-' test.
  if (dayDigits == 0 || i >= sql.size() || sql[i] != '-' || i + 4 >= sql.size()) {
    return false;
  }
  ++i;
  int month = 0;
  for (int m = 0; m < 12 && month == 0; ++m) {
    if (AsciiLower(sql[i]) == kMonths[m][0] && AsciiLower(sql[i + 1]) == kMonths[m][1] &&
        AsciiLower(sql[i + 2]) == kMonths[m][2]) {
      month = m + 1;
    }
  }
  if (month == 0 || sql[i + 3] != '-') {
    return false;
  }
  i += 4;
  int year = 0;
  for (int k = 0; k < 4; ++k, ++i) {
    if (i >= sql.size() || !IsDigit(sql[i])) {
      return false;
    }
    year = year * 10 + (sql[i] - '0');
  }
  // A fifth year digit stands where '#' must be, so "#02-Oct-20133#" is refused.
  if (i >= sql.size() || sql[i] != '#' || day < 1 || day > DaysInMonth(year, month)) {
    return false;
  }
  char text[48];
  std::snprintf(text, sizeof text, "{d '%04d-%02d-%02d'}", year, month, day);
  *escape = text;
  *length = i + 1 - at;
  return true;
}

bool ContainsIgnoringCase(const std::string& text, const char* word) {
  const size_t length = std::strlen(word);
  // Adding to at, rather than subtracting length from the size, avoids unsigned wrap-around when
  // the text is shorter than the word.
  for (size_t at = 0; at + length <= text.size(); ++at) {
    size_t i = 0;
    while (i < length && AsciiLower(text[at + i]) == AsciiLower(word[i])) ++i;
    if (i == length) return true;
  }
  return false;
}

}  // namespace

std::string AdoRewriteAccessDates(const std::string& sql) {
  std::string result;
  result.reserve(sql.size());
  // Holds the quote character that opened the string, or 0 outside one. The other kind of quote is
  // then plain text, and an unclosed string runs to the end unchanged.
  char quote = 0;
  for (size_t i = 0; i < sql.size(); ++i) {
    const char c = sql[i];
    if (quote != 0) {
      // A doubled quote is one quote character and does not end the string.
      if (c == quote) {
        if (i + 1 < sql.size() && sql[i + 1] == quote) {
          result += c;
          ++i;
        } else {
          quote = 0;
        }
      }
      result += c;
      continue;
    }
    if (c == '\'' || c == '"') {
      quote = c;
      result += c;
      continue;
    }
    std::string escape;
    size_t length = 0;
    if (c == '#' && MatchDate(sql, i, &escape, &length)) {
      result += escape;
      // For "#2-oct-2013#", 12 characters long, i moves on by 11 and the loop's own step does the
      // rest, so a literal directly after it is still found.
      i += length - 1;
      continue;
    }
    result += c;
  }
  return result;
}

const char* AdoSessionSetupStatement(const std::string& dbmsName) {
  if (ContainsIgnoringCase(dbmsName, "mysql") || ContainsIgnoringCase(dbmsName, "mariadb")) {
    // Added to the modes the server gives the session, which stay as they
    // are; NULLIF keeps an empty mode from leaving a leading comma.
    return "SET SESSION sql_mode = CONCAT_WS(',', NULLIF(@@SESSION.sql_mode, ''), "
           "'NO_BACKSLASH_ESCAPES')";
  }
  if (ContainsIgnoringCase(dbmsName, "postgresql")) {
    return "SET standard_conforming_strings = on";
  }
  return nullptr;
}
