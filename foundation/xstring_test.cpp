/*
 * Exercises the string class through its public interface, along with the character helpers and
 * exceptions it is built on. Plain cases compare with literal results, while the two exhaustive
 * tests run the same edit on a std::string and expect equal contents, length and terminator. Many
 * inputs are chosen around the 23 bytes that fit inside the object, or point into the string being
 * changed, since those decide which buffer path an edit takes. Two tests on megabytes of text also
 * bound the time taken, to catch a return to quadratic work.
 */
#include "foundation/xstring.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>

#include "foundation/xchar.h"
#include "foundation/xexception.h"

namespace {

// Callers pass Text() straight to C functions, so an empty string must still point at a NUL and
// not be null.
TEST(XStringConstruction, EmptyFormsHoldATerminatedBuffer) {
  XString fromNull(static_cast<const char*>(nullptr));
  XString byDefault;
  for (const XString* s : {&fromNull, &byDefault}) {
    ASSERT_NE(s->Text(), nullptr);
    EXPECT_EQ(s->Length(), 0);
    EXPECT_EQ(s->Text()[0], '\0');
  }
}

// The integer minima are the longest texts their constructors print, 11 and 20 characters, so they
// test the size of the local digit buffers.
TEST(XStringConstruction, NumbersAndCharacters) {
  EXPECT_STREQ(XString(0).Text(), "0");
  EXPECT_STREQ(XString(-42).Text(), "-42");
  EXPECT_STREQ(XString(INT32_MIN).Text(), "-2147483648");
  EXPECT_STREQ(XString(static_cast<int64_t>(INT64_MIN)).Text(), "-9223372036854775808");
  EXPECT_STREQ(XString(static_cast<int64_t>(1234567890123)).Text(), "1234567890123");
  EXPECT_STREQ(XString(3.14159, 2).Text(), "3.14");
  EXPECT_STREQ(XString(2.5f, 0).Text(), "2");  // round-half-even as printf does
  EXPECT_STREQ(XString(-0.125, 4).Text(), "-0.1250");
  EXPECT_STREQ(XString('x').Text(), "x");
  // 41 digits, the point and 2 decimals make 44 characters, too long for the small buffer and for
  // a guess at a usual number's width.
  XString big(1e40, 2);
  EXPECT_EQ(big.Length(), static_cast<int32_t>(std::strlen(big.Text())));
  EXPECT_EQ(big.Length(), 44);
}

TEST(XStringConstruction, CopiesOwnTheirBuffers) {
  XString a("abc");
  XString b(a);
  // Both texts are short, so each must sit in its own object's small buffer; a copied pointer
  // would show up here and in the Upper call below.
  EXPECT_NE(a.Text(), b.Text());
  b.Upper();
  EXPECT_STREQ(a.Text(), "abc");
  EXPECT_STREQ(b.Text(), "ABC");
}

TEST(XStringAssign, SelfAndOwnBuffer) {
  XString s("hello world");
  const XString& itself = s;
  // The reference keeps this a real self-assignment without a compiler warning about it.
  s = itself;
  EXPECT_STREQ(s.Text(), "hello world");
  // The same pointer comes back in, which the assignment recognises before it copies anything.
  s = s.Text();
  EXPECT_STREQ(s.Text(), "hello world");
  s = s.Text() + 6;  // points into the buffer that the assignment replaces
  EXPECT_STREQ(s.Text(), "world");
  EXPECT_EQ(s.Length(), 5);
  s = static_cast<const char*>(nullptr);
  EXPECT_STREQ(s.Text(), "");
  // Shorter, then longer again, into the same buffer and out of it.
  XString t("a longer text");
  t = XString("short");
  EXPECT_STREQ(t.Text(), "short");
  EXPECT_EQ(t.Length(), 5);
  // 5 + 23 = 28 characters no longer fit in 23, so the text moves to a heap buffer with room for
  // 34.
  t += " and longer than before";
  EXPECT_STREQ(t.Text(), "short and longer than before");
  // 11 characters fit in the heap buffer, so the tail is moved to its front and the 34 bytes of
  // room remain.
  t = t.Text() + 17;
  EXPECT_STREQ(t.Text(), "than before");
  // 35 characters, one more than the room of 34, so this assignment has to take a new buffer.
  t = "the longest text of them all so far";
  EXPECT_STREQ(t.Text(), "the longest text of them all so far");
}

TEST(XStringAssign, AppendIncludingItself) {
  XString s("ab");
  s += "cd";
  s += static_cast<const char*>(nullptr);
  s += XString("");
  EXPECT_STREQ(s.Text(), "abcd");
  // The appended text is the string itself, so its length must be taken before the first byte is
  // written over the terminator.
  s += s;
  EXPECT_STREQ(s.Text(), "abcdabcd");
  // Offset 6 of "abcdabcd" is "cd"; it lands at 8 and 9, which gives the length of 10 checked
  // below.
  s += s.Text() + 6;
  EXPECT_STREQ(s.Text(), "abcdabcdcd");
  EXPECT_EQ(s.Length(), 10);
  EXPECT_STREQ((XString("x") + XString("yz")).Text(), "xyz");
}

// A null pointer compares as an empty text, equal to "" and different from "a".
TEST(XStringCompare, EqualityAndNull) {
  XString empty;
  XString text("a");
  EXPECT_TRUE(empty == static_cast<const char*>(nullptr));
  EXPECT_FALSE(text == static_cast<const char*>(nullptr));
  EXPECT_TRUE(text != static_cast<const char*>(nullptr));
  EXPECT_TRUE(text == XString("a"));
  EXPECT_FALSE(text == XString("A"));
}

TEST(XStringCompare, NoCase) {
  EXPECT_EQ(XString("abc").CompareNoCase("ABC"), 0);
  EXPECT_LT(XString("abc").CompareNoCase("abd"), 0);
  // The longer text is greater: 'D' meets the terminator, 68 - 0. The next line is the same case
  // the other way round.
  EXPECT_GT(XString("abcd").CompareNoCase("ABC"), 0);
  EXPECT_LT(XString("ab").CompareNoCase("abc"), 0);
  EXPECT_EQ(XString("").CompareNoCase(nullptr), 0);
  // Bytes above 127 have no case: 0xE9 and 0xC9 differ.
  EXPECT_NE(XString("\xE9").CompareNoCase("\xC9"), 0);
  EXPECT_EQ(CompareNoCase("Monday", "MONDAY"), 0);
  // The token may be shorter than the name but not longer: an empty one matches, and "Januaryx"
  // fails where the name has its terminator.
  EXPECT_EQ(CompareNoCasePrefix("jan", "January"), 0);
  EXPECT_EQ(CompareNoCasePrefix("", "January"), 0);
  EXPECT_NE(CompareNoCasePrefix("janx", "January"), 0);
  EXPECT_NE(CompareNoCasePrefix("Januaryx", "January"), 0);
}

// As signed bytes 0xE9 is -23 and sorts before 'A', while an unsigned comparison would put it
// last. The final check pins the value itself, the difference of the first differing bytes, and
// not just its sign.
TEST(XStringCompare, CompareXStringsUsesSignedBytes) {
  XString upperB("B"), lowerA("a"), accented("\xE9"), upperA("A"), ab("ab");
  EXPECT_LT(CompareXStrings(&upperB, &lowerA), 0);
  EXPECT_LT(CompareXStrings(&accented, &upperA), 0);
  EXPECT_GT(CompareXStrings(&ab, &lowerA), 0);
  EXPECT_EQ(CompareXStrings(&ab, &ab), 0);
  EXPECT_EQ(CompareXStrings(&lowerA, &upperA), 'a' - 'A');
}

TEST(XStringParts, LeftMidInsert) {
  XString s("abcdef");
  EXPECT_STREQ(s.Left(2).Text(), "ab");
  // Counts beyond the text give all of it, and negative ones give an empty text.
  EXPECT_STREQ(s.Left(99).Text(), "abcdef");
  EXPECT_STREQ(s.Left(0).Text(), "");
  EXPECT_STREQ(s.Left(-1).Text(), "");
  EXPECT_STREQ(s.Mid(4).Text(), "ef");
  EXPECT_STREQ(s.Mid(6).Text(), "");
  // A negative start gives "", not the text from its beginning.
  EXPECT_STREQ(s.Mid(-1).Text(), "");
  EXPECT_STREQ(s.Quoted().Text(), "\"abcdef\"");
  EXPECT_STREQ(XString("AbC\xC9").Lower().Text(), "abc\xC9");

  XString hour("7:05");
  hour.Insert(0, "0");
  EXPECT_STREQ(hour.Text(), "07:05");
  // The index is brought back to the length, so this appends.
  hour.Insert(99, "!");
  EXPECT_STREQ(hour.Text(), "07:05!");
  // The inserted text is the buffer being edited. "07", then the whole "07:05!", then ":05!" make
  // 12 characters.
  hour.Insert(2, hour.Text());
  EXPECT_STREQ(hour.Text(), "0707:05!:05!");
}

// One row per trim; a null set skips that side, so a row can test one end alone.
struct TrimCase {
  const char* text;
  const char* left;   // set for TrimLeft, or null
  const char* right;  // set for TrimRight, or null
  const char* expected;
};

// Rows cover a text trimmed away completely, zeros inside the number that must stay, a set of two
// characters and sets that match nothing.
const TrimCase kTrimCases[] = {
    {"000", nullptr, "0", ""},          {"12.0500", nullptr, "0", "12.05"},
    {"12.5000", nullptr, "0.", "12.5"}, {"007", "0", nullptr, "7"},
    {"000", "0", nullptr, ""},          {"abc", "x", "y", "abc"},
};

TEST(XStringEdit, TrimLeftAndRight) {
  for (const TrimCase& c : kTrimCases) {
    XString s(c.text);
    if (c.left) s.TrimLeft(c.left);
    if (c.right) s.TrimRight(c.right);
    EXPECT_STREQ(s.Text(), c.expected) << c.text;
    // The stored length is checked as well as the text, since EXPECT_STREQ alone stops at the
    // terminator.
    EXPECT_EQ(s.Length(), static_cast<int32_t>(std::strlen(c.expected)));
  }
  // Two calls in this order drop the zeros and then the point. A single set "0." would also eat
  // zeros of the whole number: "10.00" would become "1" instead of "10".
  XString number("7.0000");
  number.TrimRight("0");
  number.TrimRight(".");
  EXPECT_STREQ(number.Text(), "7");
}

TEST(XStringEdit, TrimWhiteSpace) {
  // All five characters are blank, so the scan from the left reaches the end and nothing is left
  // for the one from the right.
  XString blanks(" \t \t ");
  blanks.Trim();
  EXPECT_STREQ(blanks.Text(), "");
  // Blanks between the letters stay; the trim works on the two ends.
  XString mixed("\r\n\v\f a b \t");
  mixed.Trim();
  EXPECT_STREQ(mixed.Text(), "a b");
  // 0xA0 and 0x85 are not white space in our 8-bit text.
  XString high("\xA0x\x85");
  high.Trim();
  EXPECT_STREQ(high.Text(), "\xA0x\x85");
}

TEST(XStringEdit, RemoveCharsRangeAll) {
  XString phone("(555) 123-4567");
  phone.RemoveChars("() -");
  EXPECT_STREQ(phone.Text(), "5551234567");

  // The literal is split because a hex escape takes all hex digits that follow, and 'b' is one:
  // "\x1Fb" would be read as a single escape.
  XString mixed(
      "a\x01\x1F"
      "b\xE9\x7F");
  // 0xE9 is -23 and 0x7F is 127 as signed bytes, so both lie outside 0 to 31 and stay.
  mixed.RemoveRange(0, 31);
  EXPECT_STREQ(mixed.Text(), "ab\xE9\x7F");
  mixed.RemoveRange(-128, -1);  // the bytes 128 to 255
  EXPECT_STREQ(mixed.Text(), "ab\x7F");

  XString nested("aabb");
  // Removing the inner "ab" joins the outer letters into a second match, which must go too.
  nested.RemoveAll("ab");
  EXPECT_STREQ(nested.Text(), "");
  XString same("xyz");
  // An empty pattern and a null one both leave the text alone.
  same.RemoveAll("");
  same.RemoveAll(nullptr);
  EXPECT_STREQ(same.Text(), "xyz");
  XString repeated("a--b--c");
  repeated.RemoveAll("--");
  EXPECT_STREQ(repeated.Text(), "abc");
  EXPECT_EQ(repeated.Length(), 3);
}

// Every text of up to ten letters a and b, less each pattern, is what
// removing the first match and searching again from the start leaves; past
// a NUL byte too, as the text is its length.
TEST(XStringEdit, RemoveAllLeavesWhatRemovingTheFirstMatchAgainAndAgainLeaves) {
  // The plain definition of the result: erase the first match and search again from the start
  // until none is left. It is slow but easy to verify, and RemoveAll must agree with it.
  auto model = [](std::string text, const std::string& pattern) {
    for (size_t hit; (hit = text.find(pattern)) != std::string::npos;)
      text.erase(hit, pattern.size());
    return text;
  };
  // The patterns include some that overlap themselves, such as "aa", "aba" and "bab", where the
  // choice of which match goes first can change what remains.
  for (const char* pattern : {"a", "ab", "aa", "aab", "aba", "abba", "bab"}) {
    for (int length = 0; length <= 10; ++length) {
      // Each bit of the counter picks one letter, so the loop visits all 2 to the power of length
      // texts. Over lengths 0 to 10 that is 2047 texts per pattern.
      for (int bits = 0; bits < (1 << length); ++bits) {
        std::string text;
        for (int i = 0; i < length; ++i) text += (bits >> i & 1) ? 'b' : 'a';
        XString s(text.c_str());
        s.RemoveAll(pattern);
        const std::string expected = model(text, pattern);
        ASSERT_EQ(std::string(s.Text(), static_cast<size_t>(s.Length())), expected)
            << text << " less " << pattern;
        ASSERT_EQ(s.Text()[s.Length()], '\0');
      }
    }
  }
  // sizeof minus 1 gives the 7 bytes without the literal's own terminator. The constructor with a
  // length is needed below, because the one from a C string would stop at the NUL after 3 bytes.
  const char kWithNul[] = "x'S\0y'S";
  const std::string withNul(kWithNul, sizeof kWithNul - 1);
  XString s(withNul.data(), static_cast<int32_t>(withNul.size()));
  s.RemoveAll("'S");
  EXPECT_EQ(std::string(s.Text(), static_cast<size_t>(s.Length())), std::string("x\0y", 3));
}

// A relationship text of megabytes made of matches, side by side or each
// inside the next, is read once: well under a second, where a search from
// the start after each removal took minutes.
TEST(XStringEdit, RemoveAllOfALongTextTakesLinearTime) {
  // The side by side text has 3 bytes per piece, about 6 million. The nested one has all quotes
  // first and then all letters, so each 'S' completes a match with the last quote still kept.
  const int32_t kPieces = 2 * 1024 * 1024;
  std::string apart;
  for (int32_t i = 0; i < kPieces; ++i) apart += "x'S";
  const std::string nested = std::string(kPieces, '\'') + std::string(kPieces, 'S');
  // The clock also covers building the two strings, which is linear too.
  const auto start = std::chrono::steady_clock::now();
  XString side(apart.c_str());
  side.RemoveAll("'S");
  XString inside(nested.c_str());
  inside.RemoveAll("'S");
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(std::string(side.Text(), static_cast<size_t>(side.Length())),
            std::string(kPieces, 'x'));
  // Each of the 2097152 letters removes one quote, so nothing is left.
  EXPECT_EQ(inside.Length(), 0);
  EXPECT_LT(took, std::chrono::seconds(20));
}

// 0xE9 and 0xFF are lower-case letters in Windows-1252, yet Upper must leave them as they are.
TEST(XStringEdit, CaseMappingIsAsciiOnly) {
  XString s("abz\xE9\xFF");
  s.Upper();
  EXPECT_STREQ(s.Text(), "ABZ\xE9\xFF");
}

TEST(XStringSearch, FindAndNumeric) {
  // Absent characters give the length, 3 here, and not -1.
  EXPECT_EQ(XString("abc").Find(';'), 3);
  EXPECT_EQ(XString("a;b;c").Find(';'), 1);
  EXPECT_TRUE(XString("").IsNumeric());
  EXPECT_TRUE(XString("0123").IsNumeric());
  EXPECT_FALSE(XString("12a").IsNumeric());
  // Digits alone count, so a negative number is not numeric; the empty text above is.
  EXPECT_FALSE(XString("-1").IsNumeric());
  EXPECT_FALSE(XString("\xB2").IsNumeric());  // superscript two
  EXPECT_TRUE(IsAllDigits(""));
  EXPECT_FALSE(IsAllDigits("1.5"));
  EXPECT_TRUE(IsDecimalNumber("1.5"));
  EXPECT_TRUE(IsDecimalNumber(".5"));
  EXPECT_TRUE(IsDecimalNumber(""));
  EXPECT_FALSE(IsDecimalNumber("1.5.0"));
  EXPECT_FALSE(IsDecimalNumber("-1.5"));
}

TEST(XStringFormat, SizeLimits) {
  XString s("old");
  // Size 0 leaves no room even for a terminator, so the string is emptied without printing.
  s.Format(0, "%d", 5);
  EXPECT_STREQ(s.Text(), "");
  s.Format(10, "%02d", 7);
  EXPECT_STREQ(s.Text(), "07");
  EXPECT_EQ(s.Length(), 2);
  // Size counts the terminator: of six characters, 4 - 1 = 3 are stored, and the length must be 3
  // and not the 6 that vsnprintf reports.
  s.Format(4, "%s", "abcdef");  // cut to size - 1
  EXPECT_STREQ(s.Text(), "abc");
  EXPECT_EQ(s.Length(), 3);
  // The old text must stay readable until printing is done, so the result has to be built in
  // another buffer.
  s.Format(20, "<%s>", s.Text());  // the argument is the string itself
  EXPECT_STREQ(s.Text(), "<abc>");
  s.Format(20, "%.2f", 1.005e2);
  EXPECT_STREQ(s.Text(), "100.50");
}

TEST(XStringBuffer, AllocAndSetLength) {
  XString s("abcdef");
  s.SetLength(3);
  EXPECT_STREQ(s.Text(), "abc");
  s.SetLength(5);
  EXPECT_EQ(s.Length(), 5);
  // Growing from 3 to 5 leaves the two new bytes unspecified, so the test looks at the three old
  // ones and the new terminator.
  EXPECT_EQ(std::memcmp(s.Text(), "abc", 3), 0);
  EXPECT_EQ(s.Text()[5], '\0');
  s.Alloc(2);
  EXPECT_EQ(s.Length(), 2);
  EXPECT_EQ(s.Text()[2], '\0');
}

// A short text is kept in the string itself and a long one on the heap:
// every edit that crosses between the two, or works on the string's own
// text, must give what the same edit of a std::string gives.
TEST(XStringBuffer, EditsAcrossTheShortAndLongForms) {
  // Each edit is applied to the string and to a std::string model. The lambdas capture nothing,
  // which lets them convert to the plain function pointer.
  struct Case {
    const char* name;
    void (*edit)(XString& s, std::string& model);
  };
  const Case kCases[] = {
      {"append to fit", [](XString& s, std::string& m) { s += "0123456789"; m += "0123456789"; }},
      {"append one at a time",
       [](XString& s, std::string& m) {
         // 26 appends take the two-character start to 28, across the limit of 23 in the middle of
         // the loop.
         for (char c = 'A'; c <= 'Z'; ++c) {
           s += XString(c);
           m += c;
         }
       }},
      {"append itself",
       [](XString& s, std::string& m) {
         s += s;
         m += m;
       }},
      {"append own tail",
       [](XString& s, std::string& m) {
         // A shorter text is skipped: with one character, offset 2 lies behind the terminator and
         // substr(2) would throw.
         if (s.Length() < 3) return;
         s += s.Text() + 2;
         m += m.substr(2);
       }},
      {"assign own tail",
       [](XString& s, std::string& m) {
         // Offset 1 of an empty text would lie behind its terminator.
         if (s.Length() < 1) return;
         s = s.Text() + 1;
         m = m.substr(1);
       }},
      {"assign short", [](XString& s, std::string& m) { s = "short one"; m = "short one"; }},
      {"assign long",
       [](XString& s, std::string& m) {
         s = "a text longer than twenty-three bytes";
         m = "a text longer than twenty-three bytes";
       }},
      {"assign a copy",
       [](XString& s, std::string& m) {
         // Built from the model, so it holds the same text in its own buffer. Assigning "x" in
         // between makes sure the final copy really has to replace something.
         const XString other(m.c_str());
         s = XString("x");
         s = other;
       }},
      {"grow", [](XString& s, std::string& m) {
         s.SetLength(30);
         // SetLength leaves new bytes unset, so they are filled to match the model's 'g'. For a
         // text longer than 30 this is a cut, and the count to fill is 0.
         std::memset(s.Data() + std::min<size_t>(m.size(), 30), 'g', 30 - std::min<size_t>(m.size(), 30));
         m.resize(30, 'g');
       }},
      {"cut", [](XString& s, std::string& m) {
         s.SetLength(5);
         m.resize(5, ' ');
         // A text of fewer than five characters has grown here, with unset bytes; copying the
         // model's five gives both the same padding.
         std::memcpy(s.Data(), m.data(), 5);
       }},
      {"insert", [](XString& s, std::string& m) {
         s.Insert(1, "<inserted>");
         // std::string throws for a position past its end, so the model clamps the index as Insert
         // does.
         m.insert(std::min<size_t>(1, m.size()), "<inserted>");
       }},
      {"trim", [](XString& s, std::string& m) {
         // The temporary lives until the assignment is done. Blanks already at the ends of the
         // model's text go as well, hence the loops below.
         s = ("  " + m + "  ").c_str();
         s.Trim();
         while (!m.empty() && m.front() == ' ') m.erase(0, 1);
         while (!m.empty() && m.back() == ' ') m.pop_back();
       }},
      {"alloc short", [](XString& s, std::string& m) {
         // Alloc drops the text and leaves the four bytes unset, but has already written the
         // terminator behind them.
         s.Alloc(4);
         std::memcpy(s.Data(), "four", 4);
         m = "four";
       }},
      {"alloc long", [](XString& s, std::string& m) {
         // 26 bytes are three more than the small buffer holds, which puts the string on the heap.
         s.Alloc(26);
         std::memset(s.Data(), 'L', 26);
         m.assign(26, 'L');
       }},
  };
  // Every edit after every other, from a short and from a long start.
  for (const char* start : {"ab", "a start longer than the short form"}) {
    // Two starts and 14 edits in either position give 2 * 14 * 14 = 392 runs, so an edit meets the
    // buffers left by all others and by itself.
    for (const Case& first : kCases) {
      for (const Case& second : kCases) {
        XString s(start);
        std::string model(start);
        first.edit(s, model);
        // Taken between the two edits, so that the last check can show it does not share the
        // buffer the second edit works on.
        const XString copy(s);
        second.edit(s, model);
        SCOPED_TRACE(std::string(start) + ": " + first.name + ", then " + second.name);
        ASSERT_EQ(s.Length(), static_cast<int32_t>(model.size()));
        EXPECT_EQ(std::string(s.Text(), static_cast<size_t>(s.Length())), model);
        EXPECT_EQ(s.Text()[s.Length()], '\0');
        XString assigned;
        // Copies into a fresh string, whose small buffer is in use: short texts are written there,
        // longer ones need a heap buffer.
        assigned = s;
        EXPECT_EQ(std::string(assigned.Text()), std::string(s.Text()));
        EXPECT_NE(assigned.Text(), s.Text());
        EXPECT_NE(copy.Text(), s.Text());
      }
    }
  }
}

// Built a character at a time, as a quoted literal of a long text is, a
// string of megabytes takes well under a second, also where every growth
// is a copy (a memory checker's allocator): the buffer grows by a share of
// what it holds, not by what is appended.
TEST(XStringBuffer, ALongTextBuiltACharacterAtATimeTakesLinearTime) {
  // With room growing by half, 23, 34, 51 and so on, about thirty growths reach these 4194304
  // characters. Growing by one each time would copy the text millions of times.
  const int32_t kLength = 4 * 1024 * 1024;
  const auto start = std::chrono::steady_clock::now();
  XString built("'");
  // Starts at 1 because the quote already fills position 0, so position i holds the letter for i %
  // 26.
  for (int32_t i = 1; i < kLength; ++i) built += XString(static_cast<char>('a' + i % 26));
  const auto took = std::chrono::steady_clock::now() - start;
  ASSERT_EQ(built.Length(), kLength);
  EXPECT_EQ(built.Text()[kLength - 1], 'a' + (kLength - 1) % 26);
  EXPECT_LT(took, std::chrono::seconds(20));
}

TEST(XStringHelpers, FixedAndInt64) {
  char buffer[kFixedTextSize];
  FormatFixed(2.0 / 3.0, 3, buffer);
  EXPECT_STREQ(buffer, "0.667");
  // The full text would take 101 digits, the point and 2 decimals, 104 characters; 63 and the
  // terminator are stored.
  FormatFixed(1e100, 2, buffer);  // longer than the buffer: cut, not overrun
  EXPECT_EQ(std::strlen(buffer), kFixedTextSize - 1);
  // 21 bytes is the smallest buffer Int64ToText may be given.
  char digits[21];
  Int64ToText(INT64_MAX, digits);
  EXPECT_STREQ(digits, "9223372036854775807");
}

TEST(XStringWide, WinToWCharRoundTrip) {
  // Every byte value 1..255, the five undefined ones included.
  std::string all;
  // Starts at 1 because a NUL would end the C string passed to the constructor. Byte c therefore
  // stands at index c - 1 in the wide text.
  for (int c = 1; c < 256; ++c) all.push_back(static_cast<char>(c));
  XString s(all.c_str());
  char16_t wide[256];
  // 255 characters and the terminator fill the 256 units exactly, the tightest capacity that must
  // be accepted.
  s.WinToWChar(wide, 256);
  EXPECT_EQ(wide[255], u'\0');
  EXPECT_EQ(wide[0x80 - 1], u'\u20AC');
  // 0x81 has no character in Windows-1252 and maps to the control code of the same number, which
  // is what lets the round trip return it.
  EXPECT_EQ(wide[0x81 - 1], u'\u0081');
  EXPECT_EQ(wide[0x9F - 1], u'\u0178');
  EXPECT_EQ(wide[0xE9 - 1], u'\u00E9');
  XString back;
  back.WCharToWin(wide, -1, 1252);
  EXPECT_EQ(back.Length(), 255);
  EXPECT_EQ(std::string(back.Text()), all);
}

TEST(XStringWide, WinToWCharTooSmallRaises) {
  XString s("abc");
  // Three units hold the characters but not the terminator, so 3 + 1 > 3 must raise.
  char16_t wide[3];
  try {
    s.WinToWChar(wide, 3);  // no room for the terminator
    FAIL() << "no exception";
  } catch (const XException& e) {
    EXPECT_STREQ(e.what(), "XString::WinToWChar error");
    EXPECT_NE(e.Code(), 0);
  }
}

TEST(XStringWide, WCharToWinLengthIsByteCount) {
  XString s("old");
  s.WCharToWin(nullptr, -1, 1252);
  EXPECT_STREQ(s.Text(), "");
  // A surrogate pair is one character, so one '?', and e + combining acute
  // composes to one byte: the length follows the bytes, not the wide count.
  const char16_t wide[] = {u'a', 0xD83D, 0xDE00, u'e', 0x0301, u'\u20AC', u'\u4E00', 0};
  // Seven units become five bytes: 'a', one '?' for the pair, 0xE9, 0x80 for the euro sign, and
  // '?' for a character the code page lacks.
  s.WCharToWin(wide, -1, 1252);
  EXPECT_STREQ(s.Text(), "a?\xE9\x80?");
  EXPECT_EQ(s.Length(), 5);
  // An explicit count of 1 stops after the first unit, although the text goes on.
  s.WCharToWin(wide, 1, 1252);
  EXPECT_STREQ(s.Text(), "a");
  // Five units end after the combining accent: 1 + 4 + 1 + 2 = 8 bytes of UTF-8, where the accent
  // is kept apart from its letter.
  s.WCharToWin(wide, 5, 65001);
  EXPECT_STREQ(s.Text(),
               "a\xF0\x9F\x98\x80"
               "e\xCC\x81");
  EXPECT_EQ(s.Length(), 8);
}

TEST(XChar, ClassesAreAsciiOnly) {
  // Bytes above 127 may be negative as char, so this also covers negative arguments to the
  // helpers.
  for (int c = 128; c < 256; ++c) {
    char byte = static_cast<char>(c);
    EXPECT_FALSE(XIsDigit(byte) || XIsSpace(byte) || XIsAlpha(byte) || XIsAlnum(byte)) << c;
    EXPECT_EQ(XToUpper(byte), byte);
    EXPECT_EQ(XToLower(byte), byte);
  }
  EXPECT_TRUE(XIsSpace('\v'));
  EXPECT_FALSE(XIsSpace('\0'));
  EXPECT_EQ(XToUpper('q'), 'Q');
  EXPECT_EQ(XToLower('Q'), 'q');
  // '[' comes right after 'Z' in ASCII, so it shows a range test that reaches one too far.
  EXPECT_EQ(XToUpper('['), '[');
}

TEST(XExceptionTest, ConstructCopyAssign) {
  XException e("broken", 7);
  EXPECT_STREQ(e.what(), "broken");
  EXPECT_EQ(e.Code(), 7);
  EXPECT_EQ(e.Secondary(), nullptr);
  XException copy(e);
  EXPECT_STREQ(copy.what(), "broken");
  // Different pointers show that the copy holds its own message text.
  EXPECT_NE(copy.what(), e.what());
  XException other("x", 1);
  other = e;
  EXPECT_STREQ(other.what(), "broken");
  EXPECT_EQ(other.Code(), 7);
  EXPECT_STREQ(XException(nullptr, 0).what(), "");
}

// Gives the tests an exception with a second text, set in the constructor of a derived class.
class DetailedError : public XException {
 public:
  DetailedError(const char* message, const char* detail) : XException(message, 1) {
    SetSecondary(detail);
  }
};

// The source dies at the end of the inner block, so reading the text from the copy afterwards
// works only if the assignment duplicated it. The sliced copy shows that the second text belongs
// to the base class.
TEST(XExceptionTest, SecondaryTextSurvivesCopies) {
  XException copy("", 0);
  {
    DetailedError error("outer", "inner detail");
    copy = error;
    XException sliced(error);
    EXPECT_STREQ(sliced.Secondary(), "inner detail");
  }
  EXPECT_STREQ(copy.Secondary(), "inner detail");
}

// The message is built by printf rules and must arrive with the code in an XException.
TEST(ThrowErrorTest, FormatsAndCarriesCode) {
  try {
    ThrowError(5, "Could not delete spec: %s", "/tmp/x");
    FAIL() << "no exception";
  } catch (const XException& e) {
    EXPECT_STREQ(e.what(), "Could not delete spec: /tmp/x");
    EXPECT_EQ(e.Code(), 5);
  }
}

TEST(ThrowErrorTest, LongTextIsCutAt1024) {
  std::string longText(2000, 'x');
  // 'y' is the 1024th character and the last to be kept, 'z' the first to be dropped, so a cut
  // that is off by one in either direction fails.
  longText[1023] = 'y';
  longText[1024] = 'z';
  try {
    ThrowError(0, "%s", longText.c_str());
    FAIL() << "no exception";
  } catch (const XException& e) {
    ASSERT_EQ(std::strlen(e.what()), 1024u);
    EXPECT_EQ(e.what()[1023], 'y');
  }
}

}  // namespace
