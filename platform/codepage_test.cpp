#include "platform/codepage.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(CodePage, EveryByteRoundTripsThroughUtf16AndUtf8) {
  std::string all;
  for (int c = 0; c < 256; ++c) all.push_back(static_cast<char>(c));
  std::u16string wide = Win1252ToUtf16(all.data(), all.size());
  ASSERT_EQ(wide.size(), 256u);
  EXPECT_EQ(Utf16ToWin1252(wide.data(), wide.size()), all);
  EXPECT_EQ(Utf8ToWin1252(Win1252ToUtf8(all)), all);
}

struct ByteCase {
  unsigned char byte;
  char16_t unit;
};

const ByteCase kByteCases[] = {
    {'A', u'A'},       {0x80, u'\u20AC'}, {0x81, u'\u0081'}, {0x8D, u'\u008D'}, {0x8F, u'\u008F'},
    {0x90, u'\u0090'}, {0x9D, u'\u009D'}, {0x8A, u'\u0160'}, {0x96, u'\u2013'}, {0x9F, u'\u0178'},
    {0xA0, u'\u00A0'}, {0xE9, u'\u00E9'}, {0xFF, u'\u00FF'},
};

TEST(CodePage, TableEntries) {
  for (const ByteCase& c : kByteCases) {
    EXPECT_EQ(Win1252ToUtf16(c.byte), c.unit) << int(c.byte);
    EXPECT_EQ(Win1252FromCodePoint(c.unit), c.byte) << int(c.byte);
  }
  EXPECT_EQ(Win1252FromCodePoint(0x0100), -1);
  EXPECT_EQ(Win1252FromCodePoint(0x0082), -1);  // a C1 control that 0x82 does not carry
  EXPECT_EQ(Win1252ToUtf8("\x80"), "\xE2\x82\xAC");
}

struct Utf8Case {
  const char* utf8;
  const char* expected;
};

const Utf8Case kUtf8Cases[] = {
    {"plain", "plain"},
    {"caf\xC3\xA9", "caf\xE9"},
    {"cafe\xCC\x81", "caf\xE9"},  // decomposed e + acute
    {"S\xCC\x8C"
     "y\xCC\x88",
     "\x8A\xFF"},        // S + caron, y + diaeresis
    {"q\xCC\x81", "q"},  // a mark that composes with nothing
    {"\xCC\x81"
     "a",
     "a"},                         // a mark with no letter before it
    {"\xC5\x81ukasz", "Lukasz"},   // a letter the code page lacks
    {"\xC3\xBC\xCC\x81", "\xFC"},  // u-diaeresis + acute: the mark is dropped
    {"\xE4\xB8\x80", "?"},         // no byte for it
    {"\xF0\x9F\x98\x80", "?"},     // one character outside the BMP
    {"a\xC3", "a?"},               // truncated sequence
    {"\xC0\xAF", "??"},            // overlong form
    {"\xED\xA0\x80", "???"},       // encoded surrogate
    {"\xFF", "?"},
};

TEST(CodePage, Utf8ToWin1252) {
  for (const Utf8Case& c : kUtf8Cases) {
    EXPECT_EQ(Utf8ToWin1252(c.utf8), c.expected) << c.utf8;
  }
}

struct NearestCase {
  char16_t letter;
  const char* expected;
};

// Letters without a byte: canonical decompositions, the letters with a stroke
// or bar that have none, and letters the code page has, which stay.
const NearestCase kNearestCases[] = {
    {u'\u0141', "L"},    {u'\u0142', "l"},    {u'\u0110', "D"},    {u'\u0111', "d"},
    {u'\u0126', "H"},    {u'\u0127', "h"},    {u'\u0131', "i"},    {u'\u0166', "T"},
    {u'\u0167', "t"},    {u'\u0100', "A"},    {u'\u0107', "c"},    {u'\u010D', "c"},
    {u'\u011B', "e"},    {u'\u0144', "n"},    {u'\u0151', "o"},    {u'\u015F', "s"},
    {u'\u017C', "z"},    {u'\u0219', "s"},    {u'\u021B', "t"},    {u'\u01B0', "u"},
    {u'\u1EBF', "\xEA"}, {u'\u01D8', "\xFC"}, {u'\u01FE', "\xD8"}, {u'\u1EA0', "A"},
    {u'\u1E9E', "\xDF"}, {u'\u00D8', "\xD8"}, {u'\u00F8', "\xF8"}, {u'\u0152', "\x8C"},
    {u'\u0153', "\x9C"}, {u'\u00DF', "\xDF"}, {u'\u0160', "\x8A"}, {u'\u0161', "\x9A"},
    {u'\u017D', "\x8E"}, {u'\u017E', "\x9E"}, {u'\u0178', "\x9F"}, {u'\u0192', "\x83"},
    {u'\u0132', "?"},    {u'\u0416', "?"},    {u'\u03A9', "?"},    {u'\u2260', "?"},
};

TEST(CodePage, NearestLetter) {
  for (const NearestCase& c : kNearestCases) {
    EXPECT_EQ(Utf16ToWin1252(&c.letter, 1), c.expected) << std::hex << int(c.letter);
    std::string utf8 = Utf16ToUtf8(&c.letter, 1);
    EXPECT_EQ(Utf8ToWin1252(utf8), c.expected) << std::hex << int(c.letter);
  }
  // A nearest letter still composes with a mark that follows it.
  const char16_t horn[] = {u'\u01A1', 0x0301, u'\u0141', 0x0301};
  EXPECT_EQ(Utf16ToWin1252(horn, 4), "\xF3L");
}

TEST(CodePage, Utf16Conversions) {
  const char16_t lone[] = {u'a', 0xD800, u'b', 0xDC00};
  EXPECT_EQ(Utf16ToWin1252(lone, 4), "a?b?");
  const char16_t pair[] = {0xD83D, 0xDE00, u'E', 0x0300};
  EXPECT_EQ(Utf16ToWin1252(pair, 4), "?\xC8");
  EXPECT_EQ(Utf16ToUtf8(pair, 4),
            "\xF0\x9F\x98\x80"
            "E\xCC\x80");
  EXPECT_EQ(Utf16ToWin1252(pair, 0), "");
}

}  // namespace
