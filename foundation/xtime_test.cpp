/*
 * Checks time-of-day arithmetic, formatting, parsing and OLE conversion, first on XTime alone and
 * then inside XDateTime. The table tests run each row through the same calls and label a failure
 * with the row's name, text or pattern. Date number 151120, which is 2 October 2013, links the
 * OLE, date formatting and pinned clock tests. The clock tests share state: the first pins the
 * clock and has to let it go before the second reads the system time.
 */
#include "foundation/xtime.h"

#include <gtest/gtest.h>

#include "foundation/xdatetime.h"
#include "platform/pclock.h"
#include "testsupport/testclock.h"

namespace {

const int32_t kHour = 3600000;
const int32_t kMinute = 60000;

int32_t Hms(int32_t h, int32_t m, int32_t s, int32_t ms = 0) {
  // Hms(9, 5, 7) is 545 minutes, then 32707 seconds, then 32707000 ms. The parts are not
  // range-checked.
  return ((h * 60 + m) * 60 + s) * 1000 + ms;
}

TEST(XTimeArithmetic, AddAndSubtract) {
  enum Op { kAdd, kAddHalfDay, kSubtract };
  struct Case {
    const char* name;
    int32_t start;
    Op op;
    int32_t amount;
    int32_t expected;
    int32_t days;
  };
  // The whole-day rows separate the two sources of the count. Adding three days and an hour to
  // 23:00 counts 3 from the division and 1 from the wrap, so 4. Subtracting two days and an hour
  // from 0:30 counts 2 and then 1 for the borrow, ending at 23:30. For kAddHalfDay the amount
  // column is not used.
  const Case kCases[] = {
      {"add across midnight", 86399999, kAdd, 1, 0, 1},
      {"add within the day", Hms(1, 0, 0), kAdd, kHour, Hms(2, 0, 0), 0},
      {"add whole days first", Hms(23, 0, 0), kAdd, 3 * XTime::kDay + kHour, 0, 4},
      {"add exactly one day", Hms(5, 0, 0), kAdd, XTime::kDay, Hms(5, 0, 0), 1},
      {"add to a null time", -1, kAdd, 5, 5, 0},
      {"add a null amount", 1000, kAdd, -1, 1000, 0},
      {"half day from noon", XTime::kHalfDay, kAddHalfDay, 0, 0, 1},
      {"half day from null", -1, kAddHalfDay, 0, XTime::kHalfDay, 0},
      {"subtract across midnight", Hms(1, 0, 0), kSubtract, 2 * kHour, Hms(23, 0, 0), 1},
      {"subtract within the day", Hms(10, 0, 0), kSubtract, 2 * kHour, Hms(8, 0, 0), 0},
      {"subtract to midnight", Hms(10, 0, 0), kSubtract, 10 * kHour, 0, 0},
      {"subtract whole days first", Hms(0, 30, 0), kSubtract, 2 * XTime::kDay + kHour,
       Hms(23, 30, 0), 3},
      {"subtract from a null time", -1, kSubtract, kHour, Hms(23, 0, 0), 1},
      {"subtract a null amount", 1000, kSubtract, -1, 1000, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    XTime time(c.start);
    // No row expects 99, so a call that left days unwritten would fail; the null-amount rows thus
    // require a written 0.
    int32_t days = 99;
    switch (c.op) {
      case kAdd:
        time.Add(c.amount, &days);
        break;
      case kAddHalfDay:
        time.AddHalfDay(&days);
        break;
      case kSubtract:
        time.Subtract(c.amount, &days);
        break;
    }
    EXPECT_EQ(time.Ms(), c.expected);
    EXPECT_EQ(days, c.days);
    // The count is optional and does not change the result.
    XTime again(c.start);
    if (c.op == kSubtract) {
      again.Subtract(c.amount);
    } else if (c.op == kAdd) {
      again.Add(c.amount);
    } else {
      again.AddHalfDay();
    }
    EXPECT_EQ(again.Ms(), c.expected);
  }
}

TEST(XTimeArithmetic, DiffAndSubtractWrap) {
  // The difference runs forward from the argument to the object, so swapping the two gives the
  // rest of the day: 2 hours one way, 22 the other.
  EXPECT_EQ(XTime(Hms(1, 0, 0)).Diff(XTime(Hms(23, 0, 0))), 2 * kHour);
  EXPECT_EQ(XTime(Hms(23, 0, 0)).Diff(XTime(Hms(1, 0, 0))), 22 * kHour);
  EXPECT_EQ(XTime(Hms(7, 0, 0)).Diff(XTime(Hms(7, 0, 0))), 0);
  EXPECT_EQ(XTime(Hms(7, 0, 0)).Diff(XTime()), Hms(7, 0, 0));
  // A null time on the left counts as midnight, and going back 23 hours from there lands on 1:00.
  EXPECT_EQ(XTime().Diff(XTime(Hms(23, 0, 0))), kHour);

  XTime t(Hms(1, 0, 0));
  t.SubtractWrap(XTime(Hms(1, 30, 0)));
  EXPECT_EQ(t.Ms(), Hms(23, 30, 0));
  // Diff leaves the time itself alone.
  XTime u(Hms(1, 0, 0));
  u.Diff(XTime(Hms(2, 0, 0)));
  EXPECT_EQ(u.Ms(), Hms(1, 0, 0));
}

TEST(XTimeArithmetic, NullToMidnight) {
  // Null and midnight are different values, -1 and 0; only the first may change here, and both
  // must end at 0.
  EXPECT_EQ(XTime().NullToMidnight().Ms(), 0);
  EXPECT_EQ(XTime(0).NullToMidnight().Ms(), 0);
  EXPECT_EQ(XTime(Hms(13, 1, 2)).NullToMidnight().Ms(), Hms(13, 1, 2));
}

TEST(XTimeFormat, Patterns) {
  struct Case {
    int32_t ms;
    const char* pattern;
    const char* expected;
  };
  const int32_t late = Hms(23, 16, 46, 7);
  const int32_t early = Hms(9, 5, 7);
  // These rows fix when the hour loses its leading zero: 9:05 gives "9" before a colon, dot or
  // space, but "09" before a letter or at the end of the pattern. An upper-case AA switches to the
  // 12-hour clock, where hour 0 and hour 12 both print as 12. Letter runs of an unsupported
  // length, such as H or NNN, come out as they stand.
  const Case kCases[] = {
      {late, "HH:NN:SS AA", "11:16:46 PM"},
      {late, "HH:NN:SS aa", "23:16:46 PM"},  // lower-case marker keeps 24 hours
      {late, "HH:NN:SS.LLL", "23:16:46.007"},
      {early, "HH:NN:SS", "9:05:07"},
      {early, "HH:NN:SS AA", "9:05:07 AM"},
      {early, "HHNNSS", "090507"},
      {early, "HH", "09"},
      {early, "HHx", "09x"},  // a letter after the hour keeps the zero
      {early, "HH.", "9."},
      {early, "H:NN", "H:05"},
      {early, "hh:nn:ss", "9:05:07"},
      {early, "YYYYMMDDHHNNSS", "YYYYMMDD090507"},  // date letters are copied
      {early, "HHH NNN S LL A", "HHH NNN S LL A"},
      {0, "HH AA", "12 AM"},
      {XTime::kHalfDay, "HH AA", "12 PM"},
      {Hms(13, 0, 0), "HH AA", "1 PM"},
      {Hms(0, 30, 0), "HH:NN aa", "0:30 AM"},
      {Hms(11, 59, 59, 999), "HH:NN:SS.LLL AA", "11:59:59.999 AM"},
  };
  for (const Case& c : kCases) {
    EXPECT_STREQ(XTime(c.ms).Format(c.pattern).Text(), c.expected) << c.pattern;
  }
}

TEST(XTimeFormat, DefaultPatternAndNull) {
  EXPECT_STREQ(XTime(Hms(9, 5, 7)).Format().Text(), "9:05:07");
  EXPECT_STREQ(XTime(Hms(23, 16, 46)).Format().Text(), "23:16:46");
  EXPECT_STREQ(XTime().Format().Text(), "");
  EXPECT_STREQ(XTime().Format("HH:NN").Text(), "");
}

TEST(XTimeParse, Patterns) {
  struct Case {
    const char* text;
    const char* pattern;
    int32_t expected;  // -1: the parse fails
  };
  // Only the hour is required: "7" against a longer pattern gives 7:00:00. Text that stops before
  // the marker is read as a 24-hour time, while a marker begun but not finished fails the whole
  // parse. The rows with dates show that the date fields are passed over to reach the time.
  const Case kCases[] = {
      {"23:16:46", "HH:NN:SS", Hms(23, 16, 46)},
      {"9:05:07", "HH:NN:SS", Hms(9, 5, 7)},
      {"23:16:46.007", "HH:NN:SS.LLL", Hms(23, 16, 46, 7)},
      {"11:16 PM", "HH:NN AA", Hms(23, 16, 0)},
      {"11:16 pm", "HH:NN AA", Hms(23, 16, 0)},
      {"12:30 AM", "HH:NN AA", Hms(0, 30, 0)},
      {"12:30 PM", "HH:NN AA", Hms(12, 30, 0)},
      {"11:16", "HH:NN AA", Hms(11, 16, 0)},  // the text ends before the marker
      {"11:16 P", "HH:NN AA", -1},            // half a marker
      {" PM", "HH AA", -1},                   // no hour digits
      {"", "HH:NN", -1},
      {"xx", "HH", -1},
      {"7", "HH:NN:SS", Hms(7, 0, 0)},
      {"02-Oct-2013 23:16:46", "dd-mmm-yyyy hh:nn:ss", Hms(23, 16, 46)},
      {"10/02/2013 11:16:46 PM", "mm/dd/yyyy HH:NN:SS AA", Hms(23, 16, 46)},
      {"20131002090507", "YYYYMMDDHHNNSS", Hms(9, 5, 7)},
      {"2013-10-02 23:16:46.007", "YYYY-MM-DD HH:NN:SS.LLL", Hms(23, 16, 46, 7)},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << '"' << c.text << "\" with " << c.pattern);
    // The seed is neither a row's result nor -1, so a failed parse has to store -1 itself to pass.
    int32_t ms = 12345;
    EXPECT_EQ(XTime::Parse(c.text, c.pattern, &ms), c.expected >= 0);
    EXPECT_EQ(ms, c.expected);
  }
}

TEST(XTimeParse, RoundTripsWhatItFormats) {
  const char* const kPatterns[] = {"HH:NN:SS", "HH:NN:SS AA", "HHNNSS", "HH:NN:SS.LLL"};
  for (const char* pattern : kPatterns) {
    // The step is 421003 ms, so minutes, seconds and milliseconds all vary along the day without
    // testing every value. The second time tried is 0:07:01.003.
    for (int32_t ms = 0; ms < XTime::kDay; ms += 7 * kMinute + 1003) {
      int32_t expected = ms;
      // A pattern without LLL loses the milliseconds when formatting, so 421003 can only come back
      // as 421000.
      if (std::string(pattern).find("LLL") == std::string::npos) expected -= ms % 1000;
      int32_t back = -1;
      ASSERT_TRUE(XTime::Parse(XTime(ms).Format(pattern), pattern, &back)) << pattern;
      ASSERT_EQ(back, expected) << pattern << " " << XTime(ms).Format(pattern).Text();
    }
  }
}

TEST(XTimeOle, FromOleDate) {
  struct Case {
    double ole;
    int32_t date;
    int32_t time;
  };
  // Day 1.0 is date number 109572, so the two counts lie 109571 apart: 41549 becomes 151120 and -1
  // becomes 109570. The 1.0 row also shows that a zero fraction is a real midnight; only 0.0 as a
  // whole means no date and no time.
  const Case kCases[] = {
      {41549.5, 151120, XTime::kHalfDay},
      {41549.25, 151120, 6 * kHour},
      {1.0, 109572, 0},
      {0.0, -1, -1},
      {2.75, 109573, 18 * kHour},
      // Before 1899-12-30 the fraction still counts forward from midnight.
      {-1.25, 109570, 6 * kHour},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.ole);
    XDateTime dt = XDateTime::FromOleDate(c.ole);
    EXPECT_EQ(dt.Date().Number(), c.date);
    EXPECT_EQ(dt.Time().Ms(), c.time);
    EXPECT_EQ(XTime::FromOleDate(c.ole), c.time);
  }
  EXPECT_TRUE(XDateTime::FromOleDate(0.0).IsNull());
}

TEST(XDateTimeFormat, DatePassThenTimePass) {
  struct Case {
    const char* pattern;
    const char* expected;
  };
  // The hour keeps its zero in the run-together patterns and drops it before a colon, as in the
  // time-only table. Literal characters such as the underscore and the bar must survive both
  // passes.
  const Case kCases[] = {
      {"mm/dd/yyyy HH:NN:SS AA", "10/02/2013 9:05:07 AM"},
      {"YYYYMMDDHHNNSS", "20131002090507"},
      {"_YYYYMMDDHHNNSS", "_20131002090507"},
      {"WWW, MMM DD, YYYY: HH:NN:SS AA", "Wed, Oct 02, 2013: 9:05:07 AM"},
      {"dd/mm/yyyy|hh:nn:ss", "02/10/2013|9:05:07"},
      {"dd-mmm-yyyy hh:nn:ss", "02-Oct-2013 9:05:07"},
      {"MMM DD, YYYY HH:NN:SS", "Oct 02, 2013 9:05:07"},
      {"YYYYMMDDHH", "2013100209"},
  };
  XDateTime dt(XDate(151120), XTime(Hms(9, 5, 7)));
  for (const Case& c : kCases) {
    EXPECT_STREQ(dt.Format(c.pattern).Text(), c.expected) << c.pattern;
  }
  // Either half being null empties the whole text, even when the pattern asks only for the half
  // that is present, as "HH" does with a null date.
  EXPECT_STREQ(XDateTime(XDate(151120)).Format("mm/dd/yyyy HH:NN:SS AA").Text(), "");
  EXPECT_STREQ(XDateTime(XDate(), XTime(0)).Format("HH").Text(), "");
  EXPECT_STREQ(XDateTime().Format("YYYY").Text(), "");
}

TEST(XDateTimeNow, ReadsThePinnedClock) {
  PinClock(2013, 10, 2, 23, 16, 46, 7);
  XDateTime now = XDateTime::Now();
  // The pin comes off before the checks, because the next test expects a date after 2020 and the
  // pinned one lies in 2013.
  PClockPin(nullptr);
  EXPECT_EQ(now.Date().Number(), 151120);
  EXPECT_EQ(now.Time().Ms(), Hms(23, 16, 46, 7));
}

TEST(XDateTimeNow, SystemClockIsPlausible) {
  XDateTime now = XDateTime::Now();
  // The system time cannot be known in advance, so only its bounds are checked.
  EXPECT_GT(now.Date().Number(), XDate::FromYMD(1, 2020, 1));
  EXPECT_GE(now.Time().Ms(), 0);
  EXPECT_LT(now.Time().Ms(), XTime::kDay);
  EXPECT_EQ(PClockLocalYear(), PClockNow().year);
}

}  // namespace
