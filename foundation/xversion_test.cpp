/*
 * Checks the packing of dotted versions, its inverse, the ordering of packed values and the
 * mapping from platform id and version to a name. Tables of cases drive the parsing and naming
 * checks, with expected values built by Pack independently of the parser's own table. The last
 * test expects a system that reports no Windows version.
 */
#include "foundation/xversion.h"

#include <gtest/gtest.h>

namespace {

// Does not mask: a part wider than its field would run into the next one up, so the cases pass
// parts already cut.
uint32_t Pack(uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
  return a << 27 | b << 22 | c << 16 | d;
}

TEST(XVersion, ParseVersion) {
  struct Case {
    const char* text;
    uint32_t packed;
  };
  const Case kCases[] = {
      {"7.5.0.0", Pack(7, 5, 0, 0)},
      {"1.2", Pack(1, 2, 0, 0)},
      {"3", Pack(3, 0, 0, 0)},
      {"", 0},
      {"40.1.1.1", Pack(8, 1, 1, 1)},  // each part cut to its width
      {"1.33.64.65536", Pack(1, 1, 0, 0)},
      {"31.31.63.65535", 0xFFFFFFFFu},
      {"1.2.3.4.5", Pack(1, 2, 3, 4)},
      {"10.x.3", Pack(10, 0, 3, 0)},
  };
  // For 1.33.64.65536 the masks give 33 & 31 = 1, 64 & 63 = 0 and 65536 & 65535 = 0, hence
  // 1.1.0.0.
  for (const Case& c : kCases) {
    EXPECT_EQ(ParseVersion(c.text), c.packed) << '"' << c.text << '"';
  }
  EXPECT_EQ(ParseVersion(nullptr), 0u);
}

TEST(XVersion, FormatVersion) {
  EXPECT_STREQ(FormatVersion(0).Text(), "0.0.0.0");
  EXPECT_STREQ(FormatVersion(0xFFFFFFFFu).Text(), "31.31.63.65535");
  const char* const kRoundTrips[] = {"7.5.0.0", "1.2.3.4", "0.0.0.1", "31.31.63.65535"};
  for (const char* text : kRoundTrips) {
    EXPECT_STREQ(FormatVersion(ParseVersion(text)).Text(), text);
  }
}

TEST(XVersion, PackedValuesCompareLikeVersions) {
  // The largest lower parts must not outweigh a step in the second one.
  EXPECT_LT(ParseVersion("7.4.63.65535"), ParseVersion("7.5.0.0"));
  EXPECT_LT(ParseVersion("7.5.0.0"), ParseVersion("7.5.0.1"));
  EXPECT_LT(ParseVersion("7.5"), ParseVersion("8"));
}

TEST(XVersion, OSVersionTable) {
  struct Case {
    int32_t platformId, major, minor;
    const char* name;
  };
  const Case kCases[] = {
      {1, 4, 0, "Windows 95"},    {1, 4, 10, "Windows 98"},   {1, 4, 90, "Windows ME"},
      {1, 4, 3, "Windows"},       {1, 5, 0, "Windows"},       {2, 3, 51, "Windows NT"},
      {2, 4, 0, "Windows NT"},    {2, 5, 0, "Windows 2000"},  {2, 5, 1, "Windows XP"},
      {2, 5, 2, "Windows 2003"},  {2, 5, 3, "Windows"},       {2, 6, 0, "Windows Vista"},
      {2, 6, 1, "Windows Vista"}, {2, 6, 3, "Windows Vista"}, {2, 7, 0, "Windows"},
      {2, 10, 0, "Windows"},      {3, 10, 0, "Windows"},      {0, 0, 0, "Windows"},
  };
  for (const Case& c : kCases) {
    EXPECT_STREQ(OSName(OSVersionCode(c.platformId, c.major, c.minor)), c.name)
        << c.platformId << " " << c.major << "." << c.minor;
  }
  EXPECT_EQ(OSVersionCode(2, 6, 1), kOSWindowsVista);
  EXPECT_STREQ(OSName(0), "Windows");
  EXPECT_STREQ(OSName(42), "Windows");
}

TEST(XVersion, RunningSystemHasNoWindowsVersion) {
  EXPECT_EQ(DetectOSVersion(), kOSWindows);
  EXPECT_STREQ(GetOSName(), "Windows");
  // The second call answers from the stored code.
  EXPECT_STREQ(GetOSName(), "Windows");
}

}  // namespace
