// The relationship classifier and the masking of passwords in connection
// strings.
#include <gtest/gtest.h>

#include <string>

#include "dataaccess/tests/odbcaccesstestsupport.h"
#include "foundation/xstringpair.h"

namespace {

using dataaccesstest::RecordingDataAccess;

TEST(ClassifyRelationshipTest, CleansTheTextBeforeTheExactLookup) {
  struct Case {
    const char* text;
    const char* category;
  };
  const Case kCases[] = {
      {"Mother", "Family"},      {"Step Father", "Family"},  // upper case, blank and STEP removed
      {"step-mother", "Family"},                             // the hyphen goes before STEP does
      {"Grandma's", "Family"},   {"GRANDPA'S", "Family"},
      {"Dr.", "Health"},         {"dentist", "Health"},
      {"Guardian", "Emergency"}, {"emergency contact", "Contact"},
      {"Neighbor", "Contact"},   {"", "Contact"},
      {"MOTHER 2", "Family"},  // blank and digit removed
      {"[Aunt]", "Family"},      {"{Uncle}~", "Family"},
      {"Godmother", "Contact"},                              // only whole keys match
      {"StepSon", "Contact"},    {"Mother\xe9", "Contact"},  // bytes above 127 stay
      {"Mot\x01her", "Contact"},                             // and so do control characters
  };
  RecordingDataAccess access;
  for (const Case& c : kCases) {
    EXPECT_STREQ(access.ClassifyRelationship(c.text).Text(), c.category) << c.text;
  }
}

TEST(ClassifyRelationshipTest, TableIsRebuiltWithoutDuplicates) {
  RecordingDataAccess access;
  access.InitRelationshipTable();
  access.InitRelationshipTable();
  const XVector& table = access.RelationshipTable();
  ASSERT_EQ(table.Count(), 18);
  for (int32_t i = 1; i < table.Count(); ++i) {
    EXPECT_LT(CompareXStrings(table.At(i - 1), table.At(i)), 0) << i;
  }
  EXPECT_STREQ(access.ClassifyRelationship("partner").Text(), "Family");
}

struct MaskCase {
  const char* name;
  const char* input;
  const char* masked;
};

TEST(MaskPasswordTest, HidesTheWholeValueBehindOneFixedMask) {
  const MaskCase kCases[] = {
      {"the program's own string",
       "Persist Security Info=False;Data Source=src;User ID=me;Password=abc",
       "Persist Security Info=False;Data Source=src;User ID=me;Password=********"},
      {"a long password", "Data Source=src;Password=correct horse battery staple",
       "Data Source=src;Password=********"},
      {"an empty password",
       "Data Source=src;User ID=me;Password=", "Data Source=src;User ID=me;Password=********"},
      {"';' and '=' inside a bare value", "Data Source=src;Password=a;b=c;d",
       "Data Source=src;Password=********"},
      {"a bare value before further keys",
       "Data Source=src;Password=abc;Persist Security Info=True;",
       "Data Source=src;Password=********"},
      {"a double-quoted value",
       "Data Source=src;Password=\"a;b=\"\"c\";Persist Security Info=True;",
       "Data Source=src;Password=********;Persist Security Info=True;"},
      {"a single-quoted value", "Password='it''s;x';Mode=Read", "Password=********;Mode=Read"},
      {"a braced value", "DSN=src;PWD={p}}w;d};UID=me", "DSN=src;PWD=********;UID=me"},
      {"text after the closing quote", "Password=\"ab\"cd;UID=me", "Password=********;UID=me"},
      {"a quote that is never closed", "Data Source=src;Password=\"ab;cd",
       "Data Source=src;Password=********"},
      {"the key in lower case", "Data Source=src;password=secret",
       "Data Source=src;password=********"},
      {"blanks around the key", "Data Source=src; Password = secret",
       "Data Source=src; Password = ********"},
      {"PWD", "DSN=src;UID=me;PWD=secret;", "DSN=src;UID=me;PWD=********"},
      {"Pwd", "DSN=src;Uid=me;Pwd=secret;", "DSN=src;Uid=me;Pwd=********"},
      {"PWD before Password", "PWD=\"one\";Password=two", "PWD=********;Password=********"},
      {"a password key twice", "Password='one';Password=two",
       "Password=********;Password=********"},
      {"no password", "Data Source=src;User ID=me", "Data Source=src;User ID=me"},
      {"a key that only ends like one", "Data Source=src;OldPassword=x",
       "Data Source=src;OldPassword=x"},
      {"the word as a value", "Data Source=src;User ID=password",
       "Data Source=src;User ID=password"},
      {"the empty string", "", ""},
  };
  RecordingDataAccess access;
  for (const MaskCase& c : kCases) {
    XString text(c.input);
    access.MaskPassword(text);
    EXPECT_STREQ(text.Text(), c.masked) << c.name;
  }
}

TEST(MaskPasswordTest, TheMaskTellsNothingOfTheLength) {
  RecordingDataAccess access;
  XString shortOne("Data Source=src;Password=a");
  XString longOne("Data Source=src;Password=abcdefghijklmnopqrstuvwxyz");
  access.MaskPassword(shortOne);
  access.MaskPassword(longOne);
  EXPECT_STREQ(shortOne.Text(), longOne.Text());
}

TEST(MaskPasswordTest, MaskPasswordAfterAKey) {
  RecordingDataAccess access;
  XString text("DSN=src;PWD=\"secret\";UID=me");
  EXPECT_FALSE(access.MaskPasswordAfter(nullptr, text));
  EXPECT_STREQ(text.Text(), "DSN=src;PWD=\"secret\";UID=me");
  EXPECT_FALSE(access.MaskPasswordAfter("Password=", text));
  EXPECT_STREQ(text.Text(), "DSN=src;PWD=\"secret\";UID=me");
  // The empty key stands for PWD= followed by a double quote.
  EXPECT_TRUE(access.MaskPasswordAfter("", text));
  EXPECT_STREQ(text.Text(), "DSN=src;PWD=********;UID=me");

  XString bare("DSN=src;PWD=secret");
  EXPECT_FALSE(access.MaskPasswordAfter("", bare));
  EXPECT_STREQ(bare.Text(), "DSN=src;PWD=secret");
  EXPECT_TRUE(access.MaskPasswordAfter("PWD=", bare));
  EXPECT_STREQ(bare.Text(), "DSN=src;PWD=********");
}

}  // namespace
