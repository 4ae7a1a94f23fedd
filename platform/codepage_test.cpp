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
    {'A', u'A'},       {0x80, u'\u20AC'}, {0x81, u'\u0081'}, {0x8D, u'\u008D'},
    {0x8F, u'\u008F'}, {0x90, u'\u0090'}, {0x9D, u'\u009D'}, {0x8A, u'\u0160'},
    {0x96, u'\u2013'}, {0x9F, u'\u0178'}, {0xA0, u'\u00A0'}, {0xE9, u'\u00E9'},
    {0xFF, u'\u00FF'},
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
    {"cafe\xCC\x81", "caf\xE9"},            // decomposed e + acute
    {"S\xCC\x8C" "y\xCC\x88", "\x8A\xFF"},  // S + caron, y + diaeresis
    {"q\xCC\x81", "q?"},                    // a mark that composes with nothing
    {"\xE4\xB8\x80", "?"},                  // no byte for it
    {"\xF0\x9F\x98\x80", "?"},              // one character outside the BMP
    {"a\xC3", "a?"},                        // truncated sequence
    {"\xC0\xAF", "??"},                     // overlong form
    {"\xED\xA0\x80", "???"},                // encoded surrogate
    {"\xFF", "?"},
};

TEST(CodePage, Utf8ToWin1252) {
  for (const Utf8Case& c : kUtf8Cases) {
    EXPECT_EQ(Utf8ToWin1252(c.utf8), c.expected) << c.utf8;
  }
}

TEST(CodePage, Utf16Conversions) {
  const char16_t lone[] = {u'a', 0xD800, u'b', 0xDC00};
  EXPECT_EQ(Utf16ToWin1252(lone, 4), "a?b?");
  const char16_t pair[] = {0xD83D, 0xDE00, u'E', 0x0300};
  EXPECT_EQ(Utf16ToWin1252(pair, 4), "?\xC8");
  EXPECT_EQ(Utf16ToUtf8(pair, 4), "\xF0\x9F\x98\x80" "E\xCC\x80");
  EXPECT_EQ(Utf16ToWin1252(pair, 0), "");
}

}  // namespace
