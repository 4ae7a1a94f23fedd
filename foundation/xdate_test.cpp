/*
 * Exercises XDate from outside: day numbers against known dates and a calendar counted day by day,
 * then weekdays, names, the two-digit-year window, and text written and read by pattern. Later
 * tests build dates and expected numbers with FromYMD, so a fault there spreads, and the calendar
 * tests are the ones to read first. FromYMD, IsValidYMD and the Case tables order their fields
 * day, year, month. The century window belongs to the whole process, so tests that expand
 * two-digit years use a fixture that sets and restores it.
 */
#include "foundation/xdate.h"

#include <gtest/gtest.h>

#include <cstring>

#include "foundation/xdatepattern.h"

namespace {

// Two-digit years depend on the year the process started; pin it.
class CenturyWindow2013 : public ::testing::Test {
 protected:
  // With 2013 the pivot is 33, so two-digit years run from 1934 to 2033.
  void SetUp() override { XDate::InitCenturyWindow(2013); }
  // Recomputes the window from the current year, so later tests in the same process inherit
  // neither 2013 nor the 2080 set below.
  void TearDown() override { XDate::InitCenturyWindow(); }
};

// As an OLE date this day is 41549, and 41549 + 109571 (kOleEpoch) is 151120.
const int32_t k2013Oct02 = 151120;

TEST(XDateCalendar, KnownDayNumbers) {
  struct Case {
    int32_t day, year, month;
    int32_t number;
  };
  // The rows sit where the leap rule shows: 1600 has 366 days, so 1601 begins at 366, while 1
  // March 1900 is 109573 + 31 + 28 = 109632, as 1900 has no 29 February. A 400-year cycle is
  // 146097 days, so 29 February 2000 is that plus 59.
  const Case kCases[] = {
      {1, 1600, 1, 0},      {31, 1600, 1, 30},         {1, 1600, 2, 31},
      {29, 1600, 2, 59},    {1, 1600, 3, 60},          {31, 1600, 12, 365},
      {1, 1601, 1, 366},    {30, 1899, 12, 109571},    {1, 1900, 1, 109573},
      {1, 1900, 3, 109632}, {2, 2013, 10, k2013Oct02}, {29, 2000, 2, 146097 + 59},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << c.year << "-" << c.month << "-" << c.day);
    EXPECT_EQ(XDate::FromYMD(c.day, c.year, c.month), c.number);
    int32_t y = 0, m = 0, d = 0;
    XDate::ToYMD(c.number, &y, &m, &d);
    EXPECT_EQ(y, c.year);
    EXPECT_EQ(m, c.month);
    EXPECT_EQ(d, c.day);
  }
}

TEST(XDateCalendar, InvalidInputGivesNull) {
  EXPECT_EQ(XDate::FromYMD(31, 1599, 12), -1);
  EXPECT_EQ(XDate::FromYMD(1, 2013, 0), -1);
  EXPECT_EQ(XDate::FromYMD(0, 2013, 1), -1);
  EXPECT_TRUE(XDate().IsNull());
  EXPECT_TRUE(XDate(XDate::FromYMD(1, 1500, 1)).IsNull());
}

TEST(XDateCalendar, FromYMDDoesNotCheckRanges) {
  // Unchecked by design: day 32 of January is 1 February, month 13 is the
  // next January.
  EXPECT_EQ(XDate::FromYMD(32, 2013, 1), XDate::FromYMD(1, 2013, 2));
  EXPECT_EQ(XDate::FromYMD(1, 2013, 13), XDate::FromYMD(1, 2014, 1));
}

// Walks the calendar one day at a time and checks both directions against it.
TEST(XDateCalendar, RoundTripAgainstDayByDayCalendar) {
  // A separate leap-year rule that calls nothing in XDate, so an error there cannot cancel itself
  // out here.
  auto daysIn = [](int32_t year, int32_t month) {
    static const int32_t kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return kDays[month - 1] + (month == 2 && leap ? 1 : 0);
  };
  int32_t year = 1600, month = 1, day = 1;
  // n counts the days walked since 1600-01-01. Running to the end of 2500 covers two full 400-year
  // cycles and part of a third, with 2000 and 2400 as leap centuries between the common ones.
  for (int32_t n = 0; year <= 2500; ++n) {
    // ASSERT stops the walk at the first wrong day; one slip could otherwise be reported for some
    // 329,000 days.
    ASSERT_EQ(XDate::FromYMD(day, year, month), n) << year << "-" << month << "-" << day;
    int32_t y = 0, m = 0, d = 0;
    XDate::ToYMD(n, &y, &m, &d);
    ASSERT_TRUE(y == year && m == month && d == day)
        << n << " gave " << y << "-" << m << "-" << d << ", not " << year << "-" << month << "-"
        << day;
    ASSERT_TRUE(XDate::IsValidYMD(day, year, month));
    if (++day > daysIn(year, month)) {
      day = 1;
      if (++month > 12) {
        month = 1;
        ++year;
      }
    }
  }
}

TEST(XDateCalendar, Weekday) {
  EXPECT_EQ(XDate(0).Weekday(), 5);           // 1600-01-01, a Saturday
  // 151120 leaves 4 when divided by 7, and four days on from Saturday (5) wraps round to 2.
  EXPECT_EQ(XDate(k2013Oct02).Weekday(), 2);  // a Wednesday
  EXPECT_EQ(XDate(XDate::FromYMD(7, 2013, 10)).Weekday(), 0);
  EXPECT_EQ(XDate(XDate::FromYMD(6, 2013, 10)).Weekday(), 6);
  EXPECT_EQ(XDate().Weekday(), -1);
}

TEST(XDateCalendar, IsValidYMD) {
  EXPECT_TRUE(XDate::IsValidYMD(29, 2000, 2));
  EXPECT_TRUE(XDate::IsValidYMD(29, 1600, 2));
  EXPECT_FALSE(XDate::IsValidYMD(29, 1900, 2));
  EXPECT_FALSE(XDate::IsValidYMD(29, 2013, 2));
  EXPECT_FALSE(XDate::IsValidYMD(31, 2013, 4));
  EXPECT_FALSE(XDate::IsValidYMD(1, 2013, 13));
  EXPECT_FALSE(XDate::IsValidYMD(0, 2013, 1));
}

TEST(XDateNames, EnglishAndMondayFirst) {
  XDate::LoadLocaleNames();
  EXPECT_STREQ(XDate::MonthName(0), "January");
  EXPECT_STREQ(XDate::MonthName(8), "September");
  EXPECT_STREQ(XDate::MonthName(11), "December");
  EXPECT_STREQ(XDate::WeekdayName(0), "Monday");
  EXPECT_STREQ(XDate::WeekdayName(6), "Sunday");
  EXPECT_EQ(XDate::MonthName(12), nullptr);
  EXPECT_EQ(XDate::WeekdayName(-1), nullptr);
}

// 33 is not above the pivot and goes to the next century, 2000; 34 is above it and stays in the
// base century, 1900.
TEST_F(CenturyWindow2013, TwoDigitYears) {
  EXPECT_EQ(XDate::ExpandTwoDigitYear(33), 2033);
  EXPECT_EQ(XDate::ExpandTwoDigitYear(34), 1934);
  EXPECT_EQ(XDate::ExpandTwoDigitYear(0), 2000);
  EXPECT_EQ(XDate::ExpandTwoDigitYear(99), 1999);
  XDate::InitCenturyWindow(2080);  // pivot 0: every two-digit year above it
  EXPECT_EQ(XDate::ExpandTwoDigitYear(0), 2100);
  EXPECT_EQ(XDate::ExpandTwoDigitYear(1), 2001);
}

// For D and M the run length picks number, short name or full name. W has no number form, so one
// to three letters cut the weekday name to that length. Y knows only runs of 1, 2 and 4; YYY and
// yyyyy come out unchanged.
TEST(XDateFormat, Patterns) {
  struct Case {
    int32_t day, year, month;
    const char* pattern;
    const char* expected;
  };
  const Case kCases[] = {
      {2, 2013, 10, "dd-mmm-yyyy", "02-Oct-2013"},
      {2, 2013, 10, "MMMM D, YYYY", "October 2, 2013"},
      {2, 2013, 10, "mm/dd/yyyy", "10/02/2013"},
      {5, 2013, 3, "M/D/YYYY", "3/5/2013"},
      {2, 2013, 10, "YYYY-MM-DD", "2013-10-02"},
      {2, 2013, 10, "YYYYMMDD", "20131002"},
      {2, 2013, 10, "Dd", "02"},  // mixed case is one run
      {2, 2013, 10, "W", "W"},
      {2, 2013, 10, "WW", "We"},
      {2, 2013, 10, "WWW", "Wed"},
      {2, 2013, 10, "WWWW", "Wednesday"},
      {2, 2013, 10, "DDD", "Wed"},
      {2, 2013, 10, "dddd", "Wednesday"},
      {2, 2013, 10, "YY", "13"},
      {2, 2013, 10, "Y", "3"},
      {2, 2013, 10, "YYY", "YYY"},
      {2, 2013, 10, "yyyyy", "yyyyy"},
      {9, 2013, 5, "MMM", "May"},
      {9, 2013, 5, "MMMMMM DD", "May 09"},
      {2, 2013, 10, "_YYYYMM", "_201310"},
      {2, 2013, 10, "MMM DD, YYYY", "Oct 02, 2013"},
      // Time letters are left for the time pass.
      {2, 2013, 10, "dd-mmm-yyyy hh:nn:ss.lll aa", "02-Oct-2013 hh:nn:ss.lll aa"},
      {2, 2013, 10, "WWW, MMM DD, YYYY: HH:NN:SS AA", "Wed, Oct 02, 2013: HH:NN:SS AA"},
  };
  for (const Case& c : kCases) {
    XDate date(XDate::FromYMD(c.day, c.year, c.month));
    EXPECT_STREQ(date.Format(c.pattern).Text(), c.expected) << c.pattern;
  }
}

TEST(XDateFormat, NullDateGivesEmptyText) {
  EXPECT_STREQ(XDate().Format("dd-mmm-yyyy").Text(), "");
  EXPECT_STREQ(XDate().ToISO().Text(), "");
  EXPECT_STREQ(XDate(k2013Oct02).ToISO().Text(), "2013-10-02");
  XString out("stale");
  XDate().FormatInto(&out, "YYYY");
  EXPECT_STREQ(out.Text(), "");
  XString pattern("YYYY/MM/DD");
  EXPECT_STREQ(XDate(k2013Oct02).Format(pattern).Text(), "2013/10/02");
}

// Text and pattern are cut into runs of letters or digits and paired in order, so separators need
// not agree. In DDMMMYYYY the upper-case MMM opens its own token, lining up 02, OCT and 2013;
// YYYYMMDD is one token with fields at offsets 0, 4 and 6. Pairing ends when either side runs out,
// so trailing text is ignored.
TEST_F(CenturyWindow2013, ParseDate) {
  struct Case {
    const char* text;
    const char* pattern;
    int32_t day, year, month;  // year 0: the parse fails
  };
  const Case kCases[] = {
      {"02-Oct-2013", "dd-mmm-yyyy", 2, 2013, 10},
      {"02-oct-2013 23:16:46", "dd-mmm-yyyy hh:nn:ss", 2, 2013, 10},
      {"20131002", "YYYYMMDD", 2, 2013, 10},
      {"20131002", "yyyymmdd", 2, 2013, 10},
      {"2013-10-02", "YYYY-MM-DD", 2, 2013, 10},
      {"2013/10/02 23:16:46", "YYYY/MM/DD HH:NN:SS", 2, 2013, 10},
      {"10/02/2013", "mm/dd/yyyy", 2, 2013, 10},
      {"10/02/2013 11:16:46 PM", "mm/dd/yyyy HH:NN:SS AA", 2, 2013, 10},
      {"02/10/2013|23:16:46", "dd/mm/yyyy|hh:nn:ss", 2, 2013, 10},
      {"Oct  2 2013", "MMM DD YYYY", 2, 2013, 10},
      {"Oct 02 2013 23:16:46", "MMM DD YYYY HH:NN:SS", 2, 2013, 10},
      {"October 2, 2013", "MMM DD, YYYY", 2, 2013, 10},
      {"02OCT2013", "DDMMMYYYY", 2, 2013, 10},
      {"2-Sep-2013", "dd-mmm-yyyy", 2, 2013, 9},
      {"1-ja-2013", "dd-mmm-yyyy", 1, 2013, 1},  // a shorter name still matches
      {"10/02/13", "mm/dd/yy", 2, 2013, 10},
      {"10/02/50", "mm/dd/yy", 2, 1950, 10},
      {"01/01/33", "mm/dd/yy", 1, 2033, 1},
      {"01/01/34", "mm/dd/yy", 1, 1934, 1},
      {"01/01/00", "mm/dd/yy", 1, 2000, 1},
      {"29-Feb-2012", "dd-mmm-yyyy", 29, 2012, 2},
      {"2013-10-02 and more", "YYYY-MM-DD", 2, 2013, 10},
      {"2013-10", "YYYY-MM-DD", 0, 0, 0},   // no day
      {"10/02/13", "mm/dd/yyyy", 0, 0, 0},  // two digits for YYYY
      {"", "YYYY-MM-DD", 0, 0, 0},
      {"1599-12-31", "YYYY-MM-DD", 0, 0, 0},  // before day 0
      {"abc", "YYYY-MM-DD", 0, 0, 0},
      // Wrong dates fail instead of giving December or rolling over.
      {"02-Xyz-2013", "dd-mmm-yyyy", 0, 0, 0},
      {"02-10-2013", "dd-mmm-yyyy", 0, 0, 0},
      {"31-Feb-2013", "dd-mmm-yyyy", 0, 0, 0},
      {"29-Feb-2013", "dd-mmm-yyyy", 0, 0, 0},
      {"29-Feb-1900", "dd-mmm-yyyy", 0, 0, 0},
      {"31/04/2013", "dd/mm/yyyy", 0, 0, 0},
      {"13/01/2013", "mm/dd/yyyy", 0, 0, 0},
      {"00/10/2013", "mm/dd/yyyy", 0, 0, 0},
      {"10/00/2013", "mm/dd/yyyy", 0, 0, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << '"' << c.text << "\" with " << c.pattern);
    // Seeded with a value that no row yields, so a failed parse must be seen to write -1, not just
    // leave the number alone.
    int32_t number = 12345;
    bool ok = XDate::Parse(c.text, c.pattern, &number);
    if (c.year == 0) {
      EXPECT_FALSE(ok);
      EXPECT_EQ(number, -1);
    } else {
      EXPECT_TRUE(ok);
      EXPECT_EQ(number, XDate::FromYMD(c.day, c.year, c.month));
    }
  }
}

TEST(XDateParse, MissingTextOrPattern) {
  int32_t number = 7;
  EXPECT_FALSE(XDate::Parse("2013-10-02", nullptr, &number));
  EXPECT_EQ(number, -1);
  number = 7;
  EXPECT_FALSE(XDate::Parse(nullptr, "YYYY-MM-DD", &number));
  EXPECT_EQ(number, -1);
}

TEST(XDateParse, RoundTripsWhatItFormats) {
  const char* const kPatterns[] = {"dd-mmm-yyyy",  "YYYYMMDD",   "mm/dd/yyyy",
                                   "MMM DD, YYYY", "YYYY-MM-DD", "DD-MMM-YYYY"};
  for (const char* pattern : kPatterns) {
    // The range passes two year ends and a leap February: 29 February 2000 is 90 days after the
    // start, so steps of three land on it. Each pattern has a four-digit year, so the century
    // window plays no part.
    for (int32_t n = XDate::FromYMD(1, 1999, 12); n < XDate::FromYMD(1, 2001, 3); n += 3) {
      int32_t back = -1;
      ASSERT_TRUE(XDate::Parse(XDate(n).Format(pattern), pattern, &back)) << pattern << " " << n;
      ASSERT_EQ(back, n) << pattern;
    }
  }
}

}  // namespace
