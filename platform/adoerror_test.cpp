/*
 * Checks how states are classified, singly and within lists, and how records and exceptions
 * present them. The states are plain literals run through the same functions the data-access code
 * uses, so no connection is needed.
 */
#include "platform/adoerror.h"

#include <gtest/gtest.h>

namespace {

TEST(AdoError, ClassifiesLostLinksAndTimeouts) {
  struct Case {
    const char* state;
    bool lost;
    bool timeout;
  };
  // 57P04 and the bare "08" are near misses that must match neither test, and the empty state must
  // pass through without an exception.
  const Case kCases[] = {
      {"08S01", true, false},  {"08003", true, false},  {"08007", true, false},
      {"08001", true, false},  {"08S02", true, false},  {"57P01", true, false},
      {"57P02", true, false},  {"57P03", true, false},  {"57P04", false, false},
      {"HYT00", false, true},  {"HYT01", false, true},  {"HY008", false, true},
      {"57014", false, false}, {"HY000", false, false}, {"42S02", false, false},
      {"08", false, false},    {"", false, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.state);
    EXPECT_EQ(IsLostConnection(c.state), c.lost);
    EXPECT_EQ(IsTimeout(c.state), c.timeout);
    // The 01000 record comes first so that a list test looking at the front record alone would
    // fail here.
    const AdoErrors errors = {AdoMakeErrorRecord("01000", 0, "a warning first"),
                              AdoMakeErrorRecord(c.state, 0, "then this")};
    EXPECT_EQ(IsLostConnection(errors), c.lost);
    EXPECT_EQ(IsTimeout(errors), c.timeout);
  }
  EXPECT_FALSE(IsLostConnection(AdoErrors()));
  // A cancel is a time-out only under a time-out of the statement's own.
  EXPECT_TRUE(IsTimeout(AdoErrors{AdoMakeErrorRecord("57014", 0, "canceled", true)}));
  EXPECT_FALSE(IsTimeout(AdoErrors{AdoMakeErrorRecord("57014", 0, "canceled", false)}));
  // timeoutSet by itself changes nothing; it matters for 57014 and leaves HY000 a plain provider
  // failure.
  EXPECT_FALSE(IsTimeout(AdoErrors{AdoMakeErrorRecord("HY000", 0, "other", true)}));
}

TEST(AdoError, RecordsNameStateAndNativeCode) {
  const AdoErrorRecord record = AdoMakeErrorRecord("HY000", 14, "[SQLite]connect failed");
  EXPECT_EQ(record.description, "SQLSTATE HY000, native error 14: [SQLite]connect failed");
  EXPECT_EQ(record.number, kAdoErrProvider);
  EXPECT_EQ(record.message, "[SQLite]connect failed");
  EXPECT_EQ(AdoMakeErrorRecord("HYT00", 0, "x").number, kAdoErrTimeout);
  EXPECT_EQ(AdoMakeErrorRecord("42000", 0, "x").number, kAdoErrCommandFailed);

  // Number, description and what() come from the first record, while the second is still kept in
  // Errors().
  const AdoError failure({record, AdoMakeErrorRecord("01000", 0, "second")}, "ODBC");
  EXPECT_EQ(failure.Number(), kAdoErrProvider);
  EXPECT_EQ(failure.Description(), record.description);
  EXPECT_STREQ(failure.what(), record.description.c_str());
  EXPECT_EQ(failure.Source(), "ODBC");
  EXPECT_EQ(failure.Errors().size(), 2u);

  EXPECT_EQ(AdoErrorMessage(kAdoErrProvider), "Unspecified error");
  // This number has no text of its own, so it takes the default branch and is printed as eight hex
  // digits.
  EXPECT_EQ(AdoErrorMessage(kAdoErrObjectClosed), "Unknown error 0x800A0E78");
}

}  // namespace
