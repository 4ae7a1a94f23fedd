#include "foundation/xdatepattern.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "foundation/xchar.h"
#include "foundation/xdate.h"

namespace {

// The decimal digits of value, zero-padded to at least width characters
// counting the sign, as printf's "%0*d" writes them (without its cost, which
// a run pays for every date it writes); gives the length, no terminator.
size_t FormatNumber(char* out, int32_t value, size_t width) {
  char digits[12];
  size_t count = 0;
  uint32_t magnitude = value < 0 ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
  do {
    digits[count++] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  size_t length = 0;
  if (value < 0) out[length++] = '-';
  while (length + count < width) out[length++] = '0';
  while (count > 0) out[length++] = digits[--count];
  return length;
}

// A growing text for the passes; the patterns are short, so doubling from a
// small start is plenty.
class TextBuilder {
 public:
  TextBuilder() = default;
  TextBuilder(const TextBuilder&) = delete;
  TextBuilder& operator=(const TextBuilder&) = delete;
  ~TextBuilder() { std::free(text_); }

  void Append(const char* text, size_t count) {
    if (length_ + count + 1 > capacity_) {
      size_t capacity = capacity_ ? capacity_ : 64;
      while (length_ + count + 1 > capacity) capacity *= 2;
      char* grown = static_cast<char*>(std::realloc(text_, capacity));
      if (!grown) return;  // out of memory: the text stays cut short
      text_ = grown;
      capacity_ = capacity;
    }
    std::memcpy(text_ + length_, text, count);
    length_ += count;
    text_[length_] = '\0';
  }
  void Append(const char* text) { Append(text, std::strlen(text)); }
  void AppendNumber(int32_t value, bool twoDigits) {
    char buffer[16];
    Append(buffer, FormatNumber(buffer, value, twoDigits ? 2 : 1));
  }
  const char* Text() const { return text_ ? text_ : ""; }

 private:
  char* text_ = nullptr;
  size_t length_ = 0;
  size_t capacity_ = 0;
};

// Length of the run of c (compared upper-cased) starting at text.
size_t RunLength(const char* text, char upper) {
  size_t n = 0;
  while (text[n] && XToUpper(text[n]) == upper) ++n;
  return n;
}

// The first count characters of a name, or the whole name when shorter.
void AppendNamePrefix(TextBuilder* out, const char* name, size_t count) {
  size_t length = std::strlen(name);
  out->Append(name, count < length ? count : length);
}

// A run of one or two letters is the number (two: padded to two digits),
// three the name's first three letters, more the whole name.
void AppendNumberOrName(TextBuilder* out, size_t run, int32_t number, const char* name) {
  if (run <= 2) {
    out->AppendNumber(number, run == 2);
  } else {
    AppendNamePrefix(out, name, run == 3 ? 3 : std::strlen(name));
  }
}

// ---- parsing --------------------------------------------------------------

struct Token {
  const char* start = nullptr;
  size_t length = 0;
};

bool StartsWithUpperMonthName(const char* p) { return p[0] == 'M' && p[1] == 'M' && p[2] == 'M'; }

// The next token: a run of letters or a run of digits. In a pattern
// (monthNames) an upper-case "MMM" always opens a token of its own, so
// "DDMMMYYYY" reads as DD, MMM and YYYY; a stray digit run there is a token
// that matches no field.
bool NextToken(const char** cursor, Token* token, bool monthNames) {
  const char* p = *cursor;
  while (*p && !XIsAlnum(*p)) ++p;
  if (!*p) return false;
  const char* start = p;
  if (XIsDigit(*p)) {
    while (XIsDigit(*p)) ++p;
  } else if (monthNames && StartsWithUpperMonthName(p)) {
    while (*p == 'M' || *p == 'm') ++p;
  } else {
    while (XIsAlpha(*p) && !(monthNames && StartsWithUpperMonthName(p))) ++p;
  }
  token->start = start;
  token->length = static_cast<size_t>(p - start);
  *cursor = p;
  return true;
}

// Offset of the upper-case field name in the pattern token (compared
// upper-cased), or -1.
long FindField(const Token& token, const char* field) {
  size_t n = std::strlen(field);
  for (size_t i = 0; i + n <= token.length; ++i) {
    size_t k = 0;
    while (k < n && XToUpper(token.start[i + k]) == field[k]) ++k;
    if (k == n) return static_cast<long>(i);
  }
  return -1;
}

// Copies up to max characters of the text token from offset into buffer
// (NUL-terminated) and gives their count; 0 when the field lies beyond it.
size_t TakeField(const Token& pattern, const char* field, const Token& text, size_t max,
                 char* buffer) {
  long offset = FindField(pattern, field);
  if (offset < 0 || static_cast<size_t>(offset) >= text.length) return 0;
  size_t count = text.length - static_cast<size_t>(offset);
  if (count > max) count = max;
  std::memcpy(buffer, text.start + offset, count);
  buffer[count] = '\0';
  return count;
}

bool AllDigits(const char* text) {
  if (!*text) return false;
  for (; *text; ++text) {
    if (!XIsDigit(*text)) return false;
  }
  return true;
}

// Month 1 to 12 whose name starts with the text (ignoring case); 0 when none.
int32_t MatchMonthName(const char* text) {
  for (int32_t i = 0; i < 12; ++i) {
    if (CompareNoCasePrefix(text, XDate::MonthName(i)) == 0) return i + 1;
  }
  return 0;
}

}  // namespace

void XDatePattern::FormatDate(int32_t number, const char* pattern, XString* out) {
  if (number < 0 || !pattern) {
    *out = "";
    return;
  }
  int32_t year = 0, month = 0, day = 0;
  XDate::ToYMD(number, &year, &month, &day);
  const char* weekday = XDate::WeekdayName(XDate(number).Weekday());
  const char* monthName = XDate::MonthName(month - 1);
  char yearText[16];
  size_t yearLength = FormatNumber(yearText, year, 1);
  yearText[yearLength] = '\0';

  TextBuilder text;
  for (const char* p = pattern; *p;) {
    char upper = XToUpper(*p);
    if (upper != 'D' && upper != 'M' && upper != 'W' && upper != 'Y') {
      text.Append(p, 1);
      ++p;
      continue;
    }
    size_t run = RunLength(p, upper);
    switch (upper) {
      case 'D':
        AppendNumberOrName(&text, run, day, weekday);
        break;
      case 'M':
        AppendNumberOrName(&text, run, month, monthName);
        break;
      case 'W':
        AppendNamePrefix(&text, weekday, run <= 3 ? run : std::strlen(weekday));
        break;
      case 'Y':
        if (run == 4) {
          text.Append(yearText);
        } else if (run == 2 || run == 1) {
          // "YY" from the third character of the year, "Y" from the fourth.
          size_t from = run == 2 ? 2 : 3;
          if (from < yearLength) text.Append(yearText + from);
        } else {
          text.Append(p, run);
        }
        break;
    }
    p += run;
  }
  *out = text.Text();
}

void XDatePattern::FormatTime(int32_t ms, const char* pattern, XString* out) {
  if (ms < 0 || !pattern) {
    *out = "";
    return;
  }
  int32_t hour = ms / 3600000;
  int32_t minutes = (ms % 3600000) / 60000;
  int32_t seconds = (ms % 60000) / 1000;
  int32_t millis = ms % 1000;
  // Only an upper-case marker switches the hour to the 12-hour form.
  bool twelveHour = std::strstr(pattern, "AA") != nullptr;

  TextBuilder text;
  for (const char* p = pattern; *p;) {
    char upper = XToUpper(*p);
    if (upper != 'A' && upper != 'H' && upper != 'N' && upper != 'S' && upper != 'L') {
      text.Append(p, 1);
      ++p;
      continue;
    }
    size_t run = RunLength(p, upper);
    char next = p[run];
    if (upper == 'H' && run == 2) {
      int32_t shown = hour;
      if (twelveHour) {
        if (shown == 0) {
          shown = 12;
        } else if (shown > 12) {
          shown -= 12;
        }
      }
      // A fixed-width stamp such as "HHNNSS" needs the zero; "H:NN" reads
      // better without it.
      text.AppendNumber(shown, next == '\0' || XIsAlpha(next));
    } else if (upper == 'N' && run == 2) {
      text.AppendNumber(minutes, true);
    } else if (upper == 'S' && run == 2) {
      text.AppendNumber(seconds, true);
    } else if (upper == 'L' && run == 3) {
      char buffer[16];
      text.Append(buffer, FormatNumber(buffer, millis, 3));
    } else if (upper == 'A' && run == 2) {
      text.Append(hour < 12 ? "AM" : "PM");
    } else {
      text.Append(p, run);
    }
    p += run;
  }
  *out = text.Text();
}

bool XDatePattern::ParseDate(const char* text, const char* pattern, int32_t* number) {
  if (number) *number = XDate::kNull;
  if (!pattern || !text || !*text) return false;

  int32_t year = 0, month = 0, day = 0;
  bool haveYear = false, haveMonth = false, haveDay = false;
  const char* p = pattern;
  const char* t = text;
  Token pt, tt;
  char field[8];
  while (NextToken(&p, &pt, true) && NextToken(&t, &tt, false)) {
    // A four-digit field that reaches into the text rules out the two-digit
    // reading, even when the text there is too short for it.
    if (TakeField(pt, "YYYY", tt, 4, field) > 0) {
      if (std::strlen(field) == 4 && AllDigits(field)) {
        year = std::atoi(field);
        haveYear = true;
      }
    } else if (TakeField(pt, "YY", tt, 2, field) > 0 && AllDigits(field)) {
      year = XDate::ExpandTwoDigitYear(std::atoi(field));
      haveYear = true;
    }

    if (TakeField(pt, "MMM", tt, 3, field) > 0) {
      month = MatchMonthName(field);
      // An unknown name is no month at all, not December.
      if (month == 0) return false;
      haveMonth = true;
    } else if (TakeField(pt, "MM", tt, 2, field) > 0 && AllDigits(field)) {
      month = std::atoi(field);
      haveMonth = true;
    }

    if (TakeField(pt, "DD", tt, 2, field) > 0 && AllDigits(field)) {
      day = std::atoi(field);
      haveDay = true;
    }
  }
  if (!haveYear || !haveMonth || !haveDay) return false;
  // 31-Feb or month 13 is a wrong text, not a date to roll over.
  if (!XDate::IsValidYMD(day, year, month)) return false;
  if (number) *number = XDate::FromYMD(day, year, month);
  return true;
}

bool XDatePattern::ParseTime(const char* text, const char* pattern, int32_t* ms) {
  if (ms) *ms = -1;
  if (!text || !pattern) return false;

  int64_t hour = 0, minutes = 0, seconds = 0, millis = 0;
  bool haveHour = false, hasMarker = false, haveMarker = false, pm = false;
  size_t i = 0, j = 0;
  while (text[j]) {
    char c = pattern[i];
    if (!c) break;
    char upper = XToUpper(c);
    size_t run = RunLength(pattern + i, upper);
    if (upper == 'A') {
      int taken = 0;
      char first = 0;
      for (size_t k = 0; k < run; ++k) {
        char u = XToUpper(text[j]);
        if (u == 'A' || u == 'M' || u == 'P') {
          if (taken == 0) first = u;
          ++taken;
          ++j;
        }
      }
      hasMarker = true;
      if (taken == 2) {
        haveMarker = true;
        pm = first == 'P';
      }
      i += run;
    } else if (upper == 'H' || upper == 'N' || upper == 'S' || upper == 'L') {
      int64_t value = 0;
      int digits = 0;
      for (size_t k = 0; k < run; ++k) {
        if (!XIsDigit(text[j])) continue;
        // More digits than any field can hold: the text is no time.
        if (value > 100000000) return false;
        value = value * 10 + (text[j] - '0');
        ++digits;
        ++j;
      }
      if (digits > 0) {
        if (upper == 'H') {
          hour = value;
          haveHour = true;
        } else if (upper == 'N') {
          minutes = value;
        } else if (upper == 'S') {
          seconds = value;
        } else {
          millis = value;
        }
      }
      i += run;
    } else {
      // A fixed-width separator or date part: one text character per
      // pattern character, whatever it is.
      ++i;
      ++j;
    }
  }
  if (!haveHour || (hasMarker && !haveMarker)) return false;
  if (haveMarker) {
    if (pm && hour < 12) hour += 12;
    if (!pm && hour == 12) hour = 0;
  }
  int64_t value = ((hour * 60 + minutes) * 60 + seconds) * 1000 + millis;
  if (value > INT32_MAX) return false;
  if (ms) *ms = static_cast<int32_t>(value);
  return true;
}
