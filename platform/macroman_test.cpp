/*
 * Checks that the two Mac Roman conversions undo each other, then compares chosen bytes with fixed
 * units.
 */
#include "platform/macroman.h"

#include <gtest/gtest.h>

namespace {

// Getting each of the 256 bytes back also proves that no two bytes share a unit, since the reverse
// conversion could return only one of them.
TEST(MacRoman, EveryByteRoundTrips) {
  for (int c = 0; c < 256; ++c) {
    char16_t unit = MacRomanToUtf16(static_cast<unsigned char>(c));
    EXPECT_EQ(c, MacRomanFromUtf16(unit)) << c;
  }
}

TEST(MacRoman, TableEntriesAndMissingCharacters) {
  struct Case {
    unsigned char byte;
    char16_t unit;
  };
  const Case kCases[] = {
      {'A', u'A'},       {0x80, u'\u00C4'}, {0x8E, u'\u00E9'}, {0xA5, u'\u2022'}, {0xCA, u'\u00A0'},
      {0xD2, u'\u201C'}, {0xDB, u'\u20AC'}, {0xF0, u'\uF8FF'}, {0xFF, u'\u02C7'},
  };
  for (const Case& c : kCases) EXPECT_EQ(c.unit, MacRomanToUtf16(c.byte)) << int(c.byte);
  // Windows-1252 letters that Mac Roman lacks.
  EXPECT_EQ(-1, MacRomanFromUtf16(u'\u00A6'));
  EXPECT_EQ(-1, MacRomanFromUtf16(u'\u0160'));
}

}  // namespace
