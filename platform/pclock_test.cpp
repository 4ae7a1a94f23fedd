/*
 * Checks the ranges of the broken-down local time, the pinning and releasing of the clock, and the
 * version query on Linux.
 */
#include "platform/pclock.h"

#include <gtest/gtest.h>

#include "platform/posversion.h"

namespace {

TEST(PClock, NowIsABrokenDownLocalTime) {
  PClockTime now = PClockNow();
  EXPECT_GE(now.year, 2020);
  EXPECT_GE(now.month, 1);
  EXPECT_LE(now.month, 12);
  EXPECT_GE(now.day, 1);
  EXPECT_LE(now.day, 31);
  EXPECT_GE(now.hour, 0);
  EXPECT_LE(now.hour, 23);
  EXPECT_GE(now.minute, 0);
  EXPECT_LE(now.minute, 59);
  EXPECT_GE(now.second, 0);
  EXPECT_LE(now.second, 59);
  EXPECT_GE(now.millisecond, 0);
  EXPECT_LE(now.millisecond, 999);
}

TEST(PClock, PinnedClockAnswersUntilReleased) {
  PClockTime pinned;
  pinned.year = 2013;
  pinned.month = 10;
  pinned.day = 2;
  pinned.millisecond = 7;
  PClockPin(&pinned);
  EXPECT_EQ(PClockNow().year, 2013);
  EXPECT_EQ(PClockNow().millisecond, 7);
  EXPECT_EQ(PClockLocalYear(), 2013);
  // The pin is shared by the whole process, so it has to be released or later tests would read
  // 2013 too.
  PClockPin(nullptr);
  EXPECT_GE(PClockLocalYear(), 2020);
}

TEST(POSVersion, LinuxReportsNoWindowsVersion) {
  // Starting from -5 shows that the zeros below were written by the call, even though it returns
  // false.
  int32_t platformId = -5, major = -5, minor = -5;
  EXPECT_FALSE(POSVersionInfo(&platformId, &major, &minor));
  EXPECT_EQ(platformId, 0);
  EXPECT_EQ(major, 0);
  EXPECT_EQ(minor, 0);
}

}  // namespace
