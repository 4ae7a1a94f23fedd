#include "writer/texthelpers.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/codepage.h"

namespace {

const char kNoteTail[] =
    ", cannot parse into right format.  This means that the phone number in "
    "your database is not in phone number format.";

struct PhoneCase {
  const char* input;
  const char* expected;
  bool unparsable;  // the note names the input
};

const PhoneCase kPhoneCases[] = {
    {"", "", false},
    {"555 1234", "555-1234", false},
    {"(555) 123-4567", "555 123-4567", false},
    {"1 555 123 4567", "+1-555-123-4567", false},
    {"44 20 7946 0958", "+44 207 946-0958", false},
    {"3531234567890", "+353 123 456-7890", false},
    {"49-30-1234567890", "+4930 123 456-7890", false},
    {"1234-5678", "12345678", false},
    {"12-345-6789", "123456789", false},
    // The three extension markers, blanks inside the extension dropped.
    {"555-123-4567 ext 12", "555 123-4567 x12", false},
    {"555-123-4567 Ext 12", "555 123-4567 x12", false},
    {"555-123-4567 x 12", "555 123-4567 x12", false},
    {"555-1234 ext", "555-1234", false},
    {"555-1234ext7x8", "555-1234 x7x8", false},
    // Unreadable texts come back as given, an extension not added twice.
    {"555-123", "555-123", true},
    {"555.123.4567", "555.123.4567", true},
    {"+1 555 123 4567", "+1 555 123 4567", true},
    {"555-1234 EXT 5", "555-1234 EXT 5", true},
    {"call 555.1234 x 12", "call 555.1234 x 12", true},
    {"123456789012345", "123456789012345", true},
    {"x12", "x12", true},
};

TEST(FormatPhoneNumberTest, LaysOutDigitsOrPassesTheTextOn) {
  for (const PhoneCase& c : kPhoneCases) {
    SCOPED_TRACE(c.input);
    XString note("stale");
    const XString result = FormatPhoneNumber(XString(c.input), note);
    EXPECT_STREQ(result.Text(), c.expected);
    const std::string expectedNote =
        c.unparsable ? std::string("Phone number: ") + c.input + kNoteTail : "";
    EXPECT_EQ(std::string(note.Text()), expectedNote);
  }
}

struct JoinCase {
  const char* head;
  const char* tail;
  const char* expected;
};

TEST(JoinNonEmptyTest, AddsTheSeparatorOnlyBetweenTwoTexts) {
  const JoinCase cases[] = {
      {"555-1234", "12", "555-1234 x12"},
      {"", "12", "12"},
      {"555-1234", "", "555-1234"},
      {"", "", ""},
  };
  for (const JoinCase& c : cases) {
    SCOPED_TRACE(std::string(c.head) + "|" + c.tail);
    EXPECT_STREQ(JoinNonEmpty(XString(c.head), " x", XString(c.tail)).Text(), c.expected);
  }
}

TEST(QtConversionTest, QtStringsBecomeWindows1252AndBack) {
  // e-acute is 0xE9 and the euro sign 0x80 in the program's code page.
  const QString text = QString::fromUtf8("Caf\xC3\xA9 \xE2\x82\xAC 5");
  const XString bytes = XStringFromQString(text);
  EXPECT_EQ(std::string(bytes.Text(), bytes.Length()), "Caf\xE9 \x80 5");
  EXPECT_EQ(QStringFromXString(bytes), text);
  // A character the code page lacks cannot pass unnoticed as another one.
  EXPECT_STREQ(XStringFromQString(QString::fromUtf8("\xE2\x98\x83")).Text(), "?");
  EXPECT_TRUE(XStringFromQString(QString()).IsEmpty());
  // Every byte, a NUL among them, becomes its own code page character.
  for (int b = 0; b < 256; ++b) {
    const char byte[] = {'<', static_cast<char>(b), '>'};
    const QString one = QStringFromXString(XString(byte, 3));
    ASSERT_EQ(one.size(), 3) << b;
    EXPECT_EQ(one.at(1).unicode(), Win1252ToUtf16(static_cast<unsigned char>(b))) << b;
    EXPECT_EQ(one.at(2), QLatin1Char('>')) << b;
  }
  EXPECT_TRUE(QStringFromXString(XString()).isEmpty());
}

}  // namespace
