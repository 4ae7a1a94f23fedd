// The relationship classifier and the masking of passwords in connection
// strings.
#include <gtest/gtest.h>

#include <string>

#include "dataaccess/dbtype.h"
#include "dataaccess/tests/odbcaccesstestsupport.h"
#include "foundation/xstringpair.h"

namespace {

using dataaccesstest::RecordingDataAccess;

// The order of the clean-up steps decides these results. "Grandma's" loses 'S while its apostrophe
// is still there; if punctuation went first, GRANDMAS would be left and match nothing.
// "step-mother" becomes STEPMOTHER and only then MOTHER. What remains must equal a keyword, so
// "emergency contact" ends as EMERGENCYCONTACT and falls back to Contact.
TEST(ClassifyRelationshipTest, CleansTheTextBeforeTheExactLookup) {
  struct Case {
    const char* text;
    const char* category;
  };
  // A hex escape takes in every hex digit that follows it. "Mot\x01her" works because h is not
  // one; a letter from a to f there would become part of the escape.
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
  // InitRelationshipTable is not called here, so the matches below also need the table to be
  // filled by construction alone.
  RecordingDataAccess access;
  for (const Case& c : kCases) {
    EXPECT_STREQ(access.ClassifyRelationship(c.text).Text(), c.category) << c.text;
  }
}

// Each call empties the table before filling it again, so repeated calls must leave one entry per
// keyword.
TEST(ClassifyRelationshipTest, TableIsRebuiltWithoutDuplicates) {
  RecordingDataAccess access;
  access.InitRelationshipTable();
  access.InitRelationshipTable();
  const XVector& table = access.RelationshipTable();
  // This is the number of entries in the keyword list, all with different keywords. It has to
  // change with that list.
  ASSERT_EQ(table.Count(), 18);
  for (int32_t i = 1; i < table.Count(); ++i) {
    // Strictly less checks two things at once: the ascending order that the binary search depends
    // on, and the absence of equal neighbours, which would compare as 0.
    EXPECT_LT(CompareXStrings(table.At(i - 1), table.At(i)), 0) << i;
  }
  EXPECT_STREQ(access.ClassifyRelationship("partner").Text(), "Family");
}

// One masking example; the name is printed when the comparison fails.
struct MaskCase {
  const char* name;
  const char* input;
  const char* password;  // the one the string was built with
  const char* masked;
};

// Every value after a password key goes behind the same mask, up to its ';'
// or, quoted or braced, to its closing mark; the rest of the text stays.
TEST(MaskPasswordTest, HidesTheWholeValueBehindOneFixedMask) {
  // The cases with a known password show how two ends of a value compete, the farther one winning.
  // For PWD=ab;; with password "ab;" the bare value would end at the first ';', but the known text
  // carries the mask to the second, which stays as the separator. For PWD='ab;cd' with password
  // 'ab the closing quote lies farther, so it decides. Keys inside a masked value are not seen,
  // because the walk goes on behind the mask.
  const MaskCase kCases[] = {
      {"the program's own string",
       "Persist Security Info=False;Data Source=src;User ID=me;Password=abc", "abc",
       "Persist Security Info=False;Data Source=src;User ID=me;Password=********"},
      {"a value before further keys", "Data Source=src;Password=abc;User ID=me", "abc",
       "Data Source=src;Password=********;User ID=me"},
      {"a long password", "Data Source=src;Password=correct horse battery staple;Mode=Read",
       "correct horse battery staple", "Data Source=src;Password=********;Mode=Read"},
      {"an empty password at the end", "Data Source=src;User ID=me;Password=", "",
       "Data Source=src;User ID=me;Password=********"},
      {"an empty password before further keys", "DSN=src;PWD=;UID=me", "",
       "DSN=src;PWD=********;UID=me"},
      {"PWD up to the trailing ';'", "DSN=src;UID=me;PWD=secret;", "secret",
       "DSN=src;UID=me;PWD=********;"},
      {"a value other than the password", "DSN=src;PWD=abc;UID=me", "xyz",
       "DSN=src;PWD=********;UID=me"},
      {"the password unknown", "Data Source=src;Password=abc;Persist Security Info=True;", "",
       "Data Source=src;Password=********;Persist Security Info=True;"},
      // The password goes into the string as it is.
      {"';' and '=' in the password",
       "Data Source=src;Password=a;b=c;d;Persist Security Info=True;", "a;b=c;d",
       "Data Source=src;Password=********;Persist Security Info=True;"},
      {"';' and '=' in the password at the end", "Data Source=src;Password=a;b=c;d", "a;b=c;d",
       "Data Source=src;Password=********"},
      {"a key inside the password", "DSN=src;UID=me;PWD=x;PWD=y;Password=z;", "x;PWD=y;Password=z",
       "DSN=src;UID=me;PWD=********;"},
      {"the password ending in ';'", "DSN=src;PWD=ab;;UID=me", "ab;",
       "DSN=src;PWD=********;UID=me"},
      {"the password starting with blanks", "Password=  x;y;UID=me", "  x;y",
       "Password=********;UID=me"},
      {"the password a value's start only", "DSN=src;PWD=abcd;UID=me", "ab",
       "DSN=src;PWD=********;UID=me"},
      {"a double-quoted value",
       "Data Source=src;Password=\"a;b=\"\"c\";Persist Security Info=True;", "",
       "Data Source=src;Password=********;Persist Security Info=True;"},
      {"a single-quoted value", "Password='it''s;x';Mode=Read", "", "Password=********;Mode=Read"},
      {"a braced value", "DSN=src;PWD={p}}w;d};UID=me", "", "DSN=src;PWD=********;UID=me"},
      {"text after the closing quote", "Password=\"ab\"cd;UID=me", "", "Password=********;UID=me"},
      {"a quoted value that starts like the password", "PWD='ab;cd';UID=me", "'ab",
       "PWD=********;UID=me"},
      {"a quote that is never closed", "Data Source=src;Password=\"ab;cd", "",
       "Data Source=src;Password=********"},
      {"the key in lower case", "Data Source=src;password=secret;UID=me", "secret",
       "Data Source=src;password=********;UID=me"},
      {"the key in upper case", "PASSWORD=secret;UID=me", "secret", "PASSWORD=********;UID=me"},
      {"Pwd", "DSN=src;Uid=me;Pwd=secret;", "secret", "DSN=src;Uid=me;Pwd=********;"},
      {"pWd", "DSN=src;pWd=secret", "secret", "DSN=src;pWd=********"},
      {"blanks around the key", "Data Source=src; Password = secret ;UID=me", "secret",
       "Data Source=src; Password = ********;UID=me"},
      {"PWD before Password", "PWD=\"one\";Password=two", "", "PWD=********;Password=********"},
      {"a password key twice", "Password='one';Password=two;UID=me", "",
       "Password=********;Password=********;UID=me"},
      {"the password under two keys", "DSN=src;PWD=a;b;UID=me;Password=a;b", "a;b",
       "DSN=src;PWD=********;UID=me;Password=********"},
      {"the data source's own password and ours", "DSN=src;PWD=other;UID=me;PWD=a;b", "a;b",
       "DSN=src;PWD=********;UID=me;PWD=********"},
      {"no password", "Data Source=src;User ID=me", "me", "Data Source=src;User ID=me"},
      {"a key that only ends like one", "Data Source=src;OldPassword=x", "x",
       "Data Source=src;OldPassword=x"},
      {"the word as a value", "Data Source=src;User ID=password", "",
       "Data Source=src;User ID=password"},
      {"the empty string", "", "", ""},
  };
  RecordingDataAccess access;
  for (const MaskCase& c : kCases) {
    // MaskPassword rewrites its argument in place, so each case needs a string of its own.
    XString text(c.input);
    access.MaskPassword(text, c.password);
    // Comparing the whole string also catches changes to the keys, separators and values around
    // the password.
    EXPECT_STREQ(text.Text(), c.masked) << c.name;
  }
}

// Whatever the password holds and wherever the form puts it, the masked
// string is the one built with the mask as the password.
TEST(MaskPasswordTest, NoCharacterOfThePasswordShowsInAnyForm) {
  // Each entry strains a different rule: separators inside or at the end, key names within the
  // text, leading blanks, and quotes or braces that could be taken for the marks around a value.
  const char* const kPasswords[] = {
      "S3cr3t", "a;b=c", "x;PWD=y;Password=z", "  lead;", "end;", "ab;;", "p{w}'\"q", "{a}b",
  };
  RecordingDataAccess access;
  // The loop casts every number between the two ends to a DBType, so a type placed outside this
  // range is not tested.
  for (int32_t type = kDBTypeDBaseODBC; type <= kDBTypeCADatacom; ++type) {
    if (!DBTypeHasConnectionString(static_cast<DBType>(type))) continue;
    // The expected text comes from the same builder, with the mask in the password's place. No
    // text has to be written out per type, and a change to a connection string's form needs no
    // change here.
    const XString masked =
        DBTypeConnectionString(static_cast<DBType>(type), "School", "teacher", "********");
    for (const char* password : kPasswords) {
      SCOPED_TRACE(std::string(DBTypeName(static_cast<DBType>(type))) + ", " + password);
      // The string is built afresh for each password, since the call below overwrites it.
      XString text =
          DBTypeConnectionString(static_cast<DBType>(type), "School", "teacher", password);
      access.MaskPassword(text, password);
      EXPECT_STREQ(text.Text(), masked.Text());
    }
  }
}

// Without the password given, the one the object connects with is known.
TEST(MaskPasswordTest, TheObjectsOwnPasswordIsKnown) {
  // Sets the stored password directly, so no connection is needed.
  class OwnPassword : public RecordingDataAccess {
   public:
    OwnPassword() { password_ = "a;b=c"; }
  };
  OwnPassword access;
  XString text("DSN=src;PWD=a;b=c;UID=me");
  // No password is passed. Were the stored one not used, the mask would stop at the first ';' and
  // leave b=c readable: PWD=********;b=c;UID=me.
  access.MaskPassword(text);
  EXPECT_STREQ(text.Text(), "DSN=src;PWD=********;UID=me");
}

// Passwords of 1 and 26 characters must give identical strings. They are compared with each other,
// so the test does not depend on what the mask looks like.
TEST(MaskPasswordTest, TheMaskTellsNothingOfTheLength) {
  RecordingDataAccess access;
  XString shortOne("Data Source=src;Password=a");
  XString longOne("Data Source=src;Password=abcdefghijklmnopqrstuvwxyz");
  access.MaskPassword(shortOne);
  access.MaskPassword(longOne);
  EXPECT_STREQ(shortOne.Text(), longOne.Text());
}

// Unlike MaskPassword, this call looks for one given key and reports whether it found it. The
// first string stays unmasked through the two failing calls, so the third still has a quoted value
// to find.
TEST(MaskPasswordTest, MaskPasswordAfterAKey) {
  RecordingDataAccess access;
  XString text("DSN=src;PWD=\"secret\";UID=me");
  // A null key is refused before the string is looked at.
  EXPECT_FALSE(access.MaskPasswordAfter(nullptr, text));
  EXPECT_STREQ(text.Text(), "DSN=src;PWD=\"secret\";UID=me");
  // The trailing '=' is dropped and the name Password is compared with each key. PWD is a
  // different key, so nothing is masked although the string holds a password.
  EXPECT_FALSE(access.MaskPasswordAfter("Password=", text));
  EXPECT_STREQ(text.Text(), "DSN=src;PWD=\"secret\";UID=me");
  // The empty key stands for PWD= followed by a double quote.
  EXPECT_TRUE(access.MaskPasswordAfter("", text));
  // The quotes belong to the value and go with it.
  EXPECT_STREQ(text.Text(), "DSN=src;PWD=********;UID=me");

  XString bare("DSN=src;PWD=secret");
  // With the empty key a bare value does not count as found: the result is false and the text
  // stays as it was.
  EXPECT_FALSE(access.MaskPasswordAfter("", bare));
  EXPECT_STREQ(bare.Text(), "DSN=src;PWD=secret");
  // Naming PWD= outright lifts the demand for a quote, so the same bare value is now masked up to
  // the end of the string.
  EXPECT_TRUE(access.MaskPasswordAfter("PWD=", bare));
  EXPECT_STREQ(bare.Text(), "DSN=src;PWD=********");
}

}  // namespace
