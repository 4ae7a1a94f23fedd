// Rows and values of ODBCDataAccess: the conversions of provider values,
// then every getter against the real SQLite ODBC data source, and against
// the scripted source for what that driver cannot report (exact decimals, a
// field status other than OK, an unknown record count, Oracle's integers).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "dataaccess/odbcdataaccess.h"
#include "dataaccess/odbcfield.h"
#include "dataaccess/tests/odbcaccesstestsupport.h"
#include "foundation/xexception.h"
#include "platform/adofake.h"
#include "platform/adorowstore.h"
#include "platform/tests/odbctestsupport.h"

namespace {

using dataaccesstest::RecordingDataAccess;
using dataaccesstest::ScopedConnectionFactory;

// Builds a decimal worth the mantissa divided by ten to the scale, with the sign held apart from
// the digits: Decimal(1250, 2, true) is -12.50. hi32 supplies the bits above the low 64, so a
// mantissa can reach 96 bits. Because the sign is separate, a negative zero can be built, and one
// of the cases does so.
AdoDecimal Decimal(uint64_t mantissa, uint8_t scale, bool negative, uint32_t hi32 = 0) {
  AdoDecimal value;
  value.lo64 = mantissa;
  value.hi32 = hi32;
  value.scale = scale;
  value.sign = negative ? kAdoDecimalNegative : 0;
  return value;
}

// XDate::FromYMD takes its arguments here as day, year, month, so this wrapper lets the tables
// write year, month, day. Keep the swapped order in the call; the check against 150850 in
// VariantDateToDay fails if it is disturbed.
int32_t Day(int32_t year, int32_t month, int32_t day) { return XDate::FromYMD(day, year, month); }

// Milliseconds since midnight, the unit XDateTime and the time getters are compared in: 13:05:00
// is 785 minutes, 47100 seconds, 47100000 ms. The last second of a day gives 86399000, well inside
// 32 bits.
int32_t Ms(int32_t hour, int32_t minute, int32_t second) {
  return ((hour * 60 + minute) * 60 + second) * 1000;
}

// ---- Conversions of provider values ----

struct StringCase {
  // Shown when a case fails, since the value itself is not printed.
  const char* name;
  AdoVariant value;
  // Expected bytes in the code page, not UTF-8. An empty string stands both for values without
  // text and for types that are not converted.
  const char* text;
};

// Shared by the direct conversion test and by the test that reads the same values through a row
// set, so a case added here is checked on both paths. Floats and decimals are written with at most
// four decimals and no trailing zeros: 1.23455 becomes 1.2346, and -0.00001 becomes 0 without a
// sign. The literal for the accented name is split because a hex escape would otherwise swallow
// the following e as another digit.
std::vector<StringCase> StringCases() {
  return {
      {"I1 (a signed byte)", AdoVariant::FromI1(-3), "-3"},
      {"UI1", AdoVariant::FromUI1(200), "200"},
      {"I2", AdoVariant::FromI2(-32768), "-32768"},
      {"UI2", AdoVariant::FromUI2(65535), "65535"},
      {"I4", AdoVariant::FromI4(-42), "-42"},
      {"INT", AdoVariant::FromInt(7), "7"},
      {"UI4 above the signed range", AdoVariant::FromUI4(4000000000u), "4000000000"},
      {"I8", AdoVariant::FromI8(-9000000000LL), "-9000000000"},
      {"UI8", AdoVariant::FromUI8(18446744073709551615ULL), "18446744073709551615"},
      {"R4 with a fraction", AdoVariant::FromR4(2.5f), "2.5"},
      {"R8 whole", AdoVariant::FromR8(3.0), "3"},
      {"R8 below the fourth decimal", AdoVariant::FromR8(0.00001), "0"},
      {"R8 negative just below zero", AdoVariant::FromR8(-0.00001), "0"},
      {"R8 negative", AdoVariant::FromR8(-12.5), "-12.5"},
      {"R8 rounded to four decimals", AdoVariant::FromR8(1234.56789), "1234.5679"},
      {"R8 large", AdoVariant::FromR8(1e20), "100000000000000000000"},
      {"R8 NaN is no number", AdoVariant::FromR8(std::nan("")), ""},
      {"R8 infinity", AdoVariant::FromR8(HUGE_VAL), ""},
      {"R8 minus infinity", AdoVariant::FromR8(-HUGE_VAL), ""},
      {"R4 infinity", AdoVariant::FromR4(HUGE_VALF), ""},
      {"R4 NaN", AdoVariant::FromR4(std::nanf("")), ""},
      {"DECIMAL negative", AdoVariant::FromDecimal(Decimal(1250, 2, true)), "-12.5"},
      {"DECIMAL rounded half up", AdoVariant::FromDecimal(Decimal(123455, 5, false)), "1.2346"},
      {"DECIMAL of 28 digits keeps every digit",
       AdoVariant::FromDecimal(Decimal(0xFFFFFFFFFFFFFFFFULL, 0, false, 0xFFFFFFFFu)),
       "79228162514264337593543950335"},
      {"DECIMAL zero with scale", AdoVariant::FromDecimal(Decimal(0, 3, true)), "0"},
      {"DATE with a time", AdoVariant::FromDate(AdoOleDate(2013, 1, 5, 12, 0, 0)),
       "2013/01/05 12:00:00"},
      {"DATE of a time that is not exact in binary",
       AdoVariant::FromDate(AdoOleDate(2013, 1, 5, 13, 5, 0)), "2013/01/05 13:05:00"},
      {"DATE 0.0", AdoVariant::FromDate(0.0), ""},
      {"BSTR", AdoVariant::FromText("Smith"), "Smith"},
      {"BSTR outside ASCII", AdoVariant::FromBstr(u"Ren\u00e9e"),
       "Ren\xe9"
       "e"},
      {"BOOL true", AdoVariant::FromBool(true), "True"},
      {"BOOL false", AdoVariant::FromBool(false), "False"},
      {"EMPTY", AdoVariant(), ""},
      {"NULL", AdoVariant::Null(), ""},
      {"CY", AdoVariant::FromCy(123456), ""},
      {"UINT", AdoVariant::FromUInt(5), ""},
      {"ERROR", AdoVariant::FromError(3), ""},
      {"bytes", AdoVariant::FromBytes({1, 2}), ""},
  };
}

TEST(TranslateTest, StringOfEveryVariantType) {
  RecordingDataAccess access;
  for (const StringCase& c : StringCases()) {
    EXPECT_STREQ(access.TranslateString(c.value).Text(), c.text) << c.name;
  }
}

// One value with the answer expected from each numeric conversion. The columns are separate
// because the conversions disagree on purpose: a currency value is read as a double but gives 0 as
// a float and false as a boolean.
struct NumberCase {
  const char* name;
  AdoVariant value;
  // Expected from both TranslateInt and TranslateLong, which must agree.
  int32_t asInt;
  float asFloat;
  double asDouble;
  bool asBool;
};

// Integers too wide for 32 bits keep their low bits (4000000000 - 4294967296 = -294967296), while
// floats and digit strings that are too large stop at 2147483647, and NaN or infinity gives 0.
// Text is an integer only if it is all digits, so "-5" and "4.2" give 0. As a boolean, text is
// true unless, trimmed and ignoring case, it is empty, "0", "n", "no", "f" or "false"; hence "00"
// is true though its number is 0.
TEST(TranslateTest, NumbersAndBooleansOfEveryVariantType) {
  const NumberCase kCases[] = {
      {"I1", AdoVariant::FromI1(-3), -3, -3.0f, -3.0, true},
      {"UI1", AdoVariant::FromUI1(200), 200, 200.0f, 200.0, true},
      {"I2 zero", AdoVariant::FromI2(0), 0, 0.0f, 0.0, false},
      {"UI2", AdoVariant::FromUI2(65535), 65535, 65535.0f, 65535.0, true},
      {"I4", AdoVariant::FromI4(-42), -42, -42.0f, -42.0, true},
      {"UI4 as signed bits", AdoVariant::FromUI4(4000000000u), -294967296, 4e9f, 4e9, true},
      {"I8 keeps its low 32 bits", AdoVariant::FromI8(0x100000005LL), 5, 4294967301.0f,
       4294967301.0, true},
      {"UI8", AdoVariant::FromUI8(0x1FFFFFFFFULL), -1, 8589934591.0f, 8589934591.0, true},
      {"R4 cut toward zero", AdoVariant::FromR4(-2.75f), -2, -2.75f, -2.75, true},
      {"R8 cut toward zero", AdoVariant::FromR8(12.9), 12, 12.9f, 12.9, true},
      {"R8 zero", AdoVariant::FromR8(0.0), 0, 0.0f, 0.0, false},
      {"R8 beyond 32 bits saturates", AdoVariant::FromR8(3e10), 2147483647, 3e10f, 3e10, true},
      {"R8 NaN reads as no number", AdoVariant::FromR8(std::nan("")), 0, 0.0f, 0.0, false},
      {"R8 infinity", AdoVariant::FromR8(HUGE_VAL), 0, 0.0f, 0.0, false},
      {"R4 minus infinity", AdoVariant::FromR4(-HUGE_VALF), 0, 0.0f, 0.0, false},
      {"DECIMAL", AdoVariant::FromDecimal(Decimal(1250, 2, true)), -12, -12.5f, -12.5, true},
      {"DECIMAL zero", AdoVariant::FromDecimal(Decimal(0, 2, false)), 0, 0.0f, 0.0, false},
      {"BSTR of digits", AdoVariant::FromText("42"), 42, 42.0f, 42.0, true},
      {"BSTR with a sign", AdoVariant::FromText("-5"), 0, 0.0f, 0.0, true},
      {"BSTR empty", AdoVariant::FromText(""), 0, 0.0f, 0.0, false},
      {"BSTR with a point", AdoVariant::FromText("4.2"), 0, 4.2f, 4.2, true},
      {"BSTR with two points", AdoVariant::FromText("4.2.1"), 0, 0.0f, 0.0, true},
      {"BSTR zero", AdoVariant::FromText("0"), 0, 0.0f, 0.0, false},
      {"BSTR double zero", AdoVariant::FromText("00"), 0, 0.0f, 0.0, true},
      {"BSTR of too many digits saturates", AdoVariant::FromText("99999999999"), 2147483647,
       99999999999.0f, 99999999999.0, true},
      {"BSTR of a word", AdoVariant::FromText("yes"), 0, 0.0f, 0.0, true},
      {"BSTR N", AdoVariant::FromText("N"), 0, 0.0f, 0.0, false},
      {"BSTR no", AdoVariant::FromText("no"), 0, 0.0f, 0.0, false},
      {"BSTR FALSE", AdoVariant::FromText("FALSE"), 0, 0.0f, 0.0, false},
      {"BSTR f", AdoVariant::FromText("f"), 0, 0.0f, 0.0, false},
      {"BSTR No between blanks", AdoVariant::FromText("  No "), 0, 0.0f, 0.0, false},
      {"BSTR zero between blanks", AdoVariant::FromText(" 0 "), 0, 0.0f, 0.0, false},
      {"BSTR blanks", AdoVariant::FromText("   "), 0, 0.0f, 0.0, false},
      {"BSTR Y", AdoVariant::FromText("Y"), 0, 0.0f, 0.0, true},
      {"BSTR a word beginning with no", AdoVariant::FromText("None"), 0, 0.0f, 0.0, true},
      {"BOOL", AdoVariant::FromBool(true), 1, 1.0f, 1.0, true},
      {"CY only as a double", AdoVariant::FromCy(123456), 0, 0.0f, 12.3456, false},
      {"DATE is not a number", AdoVariant::FromDate(2.0), 0, 0.0f, 0.0, false},
      {"NULL", AdoVariant::Null(), 0, 0.0f, 0.0, false},
      {"EMPTY", AdoVariant(), 0, 0.0f, 0.0, false},
  };
  RecordingDataAccess access;
  for (const NumberCase& c : kCases) {
    EXPECT_EQ(access.TranslateInt(c.value), c.asInt) << c.name;
    EXPECT_EQ(access.TranslateLong(c.value), c.asInt) << c.name;
    // The float comparison allows a few units in the last place, which values such as 12.9 need
    // because they have no exact binary form.
    EXPECT_FLOAT_EQ(access.TranslateFloat(c.value), c.asFloat) << c.name;
    EXPECT_DOUBLE_EQ(access.TranslateDouble(c.value), c.asDouble) << c.name;
    EXPECT_EQ(access.TranslateBool(c.value), c.asBool) << c.name;
  }
}

// On an Oracle source a negative decimal with scale 0 goes through an integer conversion and
// leaves a level 4 message. The integer, text and double conversions each log one, the boolean
// none, which makes three.
TEST(TranslateTest, OracleReadsNegativeWholeDecimalsAsIntegers) {
  RecordingDataAccess oracle(OptReserved, kDBTypeOracleODBC);
  const AdoVariant value = AdoVariant::FromDecimal(Decimal(42, 0, true));
  EXPECT_EQ(oracle.TranslateInt(value), -42);
  EXPECT_STREQ(oracle.TranslateString(value).Text(), "-42");
  EXPECT_DOUBLE_EQ(oracle.TranslateDouble(value), -42.0);
  EXPECT_TRUE(oracle.TranslateBool(value));
  const dataaccesstest::LogLine* line = oracle.FindLog("Possibly wrong type trying as Int");
  ASSERT_NE(line, nullptr);
  EXPECT_EQ(line->level, 4);
  EXPECT_EQ(line->method, "ODBCDataAccess::TranslateInt");
  EXPECT_EQ(oracle.CountLogged(4, "Possibly wrong type"), 3);  // not for the boolean

  // One that does not fit 32 bits fails as the variant conversion does.
  EXPECT_THROW(oracle.TranslateInt(AdoVariant::FromDecimal(Decimal(3000000000u, 0, true))),
               AdoError);

  // Other sources, and a decimal with a fraction, take the ordinary way.
  RecordingDataAccess access;
  // The same -42 gives the same number on a source of the default type, but without the message,
  // as the FindLog check below shows.
  EXPECT_EQ(access.TranslateInt(value), -42);
  // 4250 with scale 2 is -42.50. Its fraction keeps it off the integer path, so it is cut toward
  // zero to -42 and adds no message.
  EXPECT_EQ(oracle.TranslateInt(AdoVariant::FromDecimal(Decimal(4250, 2, true))), -42);
  EXPECT_EQ(access.FindLog("Possibly wrong type"), nullptr);
  // The fourth message comes from the conversion that threw: it is logged before the number turns
  // out not to fit.
  EXPECT_EQ(oracle.CountLogged(4, "Possibly wrong type"), 4);
}

// A day number is the whole part of the OLE date plus 109571, so 41279.75 gives 41279 + 109571 =
// 150850 and the time of day is dropped. Exactly 0.0 means no date and gives -1, although 0.5,
// which lies on the same day, gives 109571. NaN and values far out of range also give -1 instead
// of an undefined integer cast.
TEST(TranslateTest, VariantDateToDay) {
  struct Case {
    double ole;
    int32_t day;
  };
  const Case kCases[] = {
      {0.0, -1},          {2.0, 109573},  // 1900-01-01
      {0.5, 109571},                      // noon of 1899-12-30
      {-1.5, 109570},                     // cut toward zero
      {41279.75, 150850},                 // 2013-01-05 18:00
      {1e300, -1},        {-1e300, -1},  {std::numeric_limits<double>::quiet_NaN(), -1},
  };
  // Ties the Day helper to a literal number, so the tables that use it do not merely compare XDate
  // with itself.
  EXPECT_EQ(Day(2013, 1, 5), 150850);
  for (const Case& c : kCases) {
    EXPECT_EQ(VariantDateToDay(c.ole).Number(), c.day) << c.ole;
  }
}

// The first argument is a count of UTF-16 units, with -1 meaning up to the terminator. The target
// is replaced, not appended to, and a null source empties it.
TEST(TranslateTest, BstrToXString) {
  // Starts out filled so that the null case below proves the old text is cleared.
  XString target("old");
  BstrToXString(-1, nullptr, target);
  EXPECT_STREQ(target.Text(), "");
  BstrToXString(-1, u"Gar\u00e7on", target);
  EXPECT_STREQ(target.Text(), "Gar\xe7on");
  BstrToXString(3, u"Garcon", target);
  EXPECT_STREQ(target.Text(), "Gar");
  BstrToXString(0, u"Garcon", target);
  EXPECT_STREQ(target.Text(), "");
  // Latin text keeps its bytes; what the code page must map or compose goes
  // through it.
  BstrToXString(-1, u"\u00a0\u00ff", target);
  EXPECT_STREQ(target.Text(), "\xa0\xff");
  // The euro sign has a code page byte of its own, 0x80, while U+0081 passes through as the same
  // byte value.
  BstrToXString(-1, u"\u20ac\u0081", target);
  EXPECT_STREQ(target.Text(), "\x80\x81");
  // U+0080 must not be copied as byte 0x80, which would read back as a euro sign; having no place
  // in the code page, it becomes a question mark.
  BstrToXString(-1, u"\u0080", target);
  EXPECT_STREQ(target.Text(), "?");
  // The plain e followed by a combining accent is composed into the single byte 0xe9, so the
  // result is one byte shorter than the input has units.
  BstrToXString(-1, u"Gar\u00e7one\u0301", target);
  EXPECT_STREQ(target.Text(), "Gar\xe7on\xe9");
  // A letter the code page lacks falls back to its nearest plain letter here, not to a question
  // mark.
  BstrToXString(-1, u"\u0141ukasz", target);
  EXPECT_STREQ(target.Text(), "Lukasz");
}

// ---- The real SQLite data source ----

const char* const kColumns[] = {"id",   "txt", "born", "stamp",  "at",   "flag", "n",
                                "tiny", "un",  "big",  "amount", "note", "data"};

// 10000 characters but 10001 bytes in UTF-8, because the accented letter at index 5000 takes two.
// A length counted in the wrong encoding, or a read cut at a buffer's end, therefore shows up. It
// holds no quote, so it can be pasted into the SQL literal as it is.
std::string LongText() { return std::string(5000, 'a') + "\xc3\xa9" + std::string(4999, 'b'); }

// Row 1 has an ordinary value in each column, row 2 is NULL apart from its id, and row 3 holds
// empty and zero values. Rows 2 and 3 together show whether a getter tells NULL from zero. The
// declared column types matter, since the type names the tests expect follow from them. The ids
// run from 1 in row order, which MoveTo relies on.
std::string Schema() {
  return "CREATE TABLE V (id INTEGER, txt TEXT, born DATE, stamp DATETIME, at TIME, flag BOOLEAN,"
         " n INTEGER, tiny TINYINT, un INTEGER UNSIGNED, big BIGINT, amount REAL, note TEXT,"
         " data BLOB);"
         "INSERT INTO V VALUES (1, '  Smith' || char(9) || 'Jones  ', '2013-10-02',"
         " '2013-01-05 12:00:00', '13:05:00', 1, 42, -3, 4000000000, 9000000000, 1234.5, '" +
         LongText() +
         "', x'00FF10');"
         "INSERT INTO V VALUES (2, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL,"
         " NULL, NULL);"
         "INSERT INTO V VALUES (3, '', '1900-01-01', '1899-12-30 00:00:00', '00:00:00', 0, 0, 0,"
         " 0, 0, 0.0, 'line one' || char(13, 10) || 'line two', x'');";
}

// Gives each test a fresh database with table V behind a real ODBC data source. The access objects
// are locals of the tests, so they are gone before the fixture releases the source.
class RealSourceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The skip macro returns from SetUp and the test body is then not run, so no test meets a null
    // source_.
    if (!OdbcTestSource::DriverInstalled())
      GTEST_SKIP() << "the SQLite ODBC driver is not installed";
    source_ = std::make_unique<OdbcTestSource>();
    source_->AddDataSource("Values", source_->CreateDatabase("values.db", Schema()));
  }

  // Connects and runs the SELECT over the whole table but moves to no row; tests call
  // GetFirstRecord or MoveTo before they read. The query result is checked with EXPECT because the
  // ASSERT macros can only be used in functions returning void.
  std::unique_ptr<RecordingDataAccess> Open(ODBCOptions options = OptReserved) {
    auto access = std::make_unique<RecordingDataAccess>(options);
    access->OpenConnection("Values", "", "");
    EXPECT_EQ(access->RunQuery(SelectAll()), 0);
    return access;
  }

  // Lists the columns in the order of kColumns, so an index into that array is also the ordinal in
  // the result. The ORDER BY makes row n the one with id n.
  static XString SelectAll() {
    std::string sql = "SELECT ";
    // The last column is recognised by comparing pointers, which works because column is taken
    // from the same array. It must stay in step with the array's length, or a comma is missing or
    // left over.
    for (const char* column : kColumns)
      sql += std::string(column) + (column == kColumns[12] ? "" : ", ");
    return XString((sql + " FROM V ORDER BY id").c_str());
  }

  // The query field of the column, numbered as the SELECT list numbers it.
  ODBCField* Field(const char* column) {
    for (int32_t i = 0; i < 13; ++i) {
      if (std::string(kColumns[i]) == column) {
        // The fixture owns the field, so the returned pointer stays valid until the test ends,
        // even when fields_ grows: only the unique_ptr moves, not the field.
        fields_.push_back(std::make_unique<ODBCField>(nullptr, column, i));
        return fields_.back().get();
      }
    }
    // The failure has to be recorded here. The getters accept a null field and answer with empty
    // values, so a misspelt column could otherwise pass as an empty one.
    ADD_FAILURE() << "no column " << column;
    return nullptr;
  }

  // Rows count from 1, and each call rewinds first, so the cases of a table may name rows in any
  // order. A failed ASSERT leaves only this function; the calling test goes on with whatever row
  // is current.
  static void MoveTo(ODBCDataAccess& access, int32_t row) {
    ASSERT_TRUE(access.GetFirstRecord());
    for (int32_t i = 1; i < row; ++i) ASSERT_TRUE(access.GetNextRecord());
  }

  std::unique_ptr<OdbcTestSource> source_;
  std::vector<std::unique_ptr<ODBCField>> fields_;
};

// Asking for the count first must not disturb the walk. Running past the end is an ordinary false,
// and GetFirstRecord can still rewind from there without logging an error.
TEST_F(RealSourceTest, WalksTheRowsAndRewinds) {
  auto access = Open();
  EXPECT_EQ(access->GetRecordCount(), 3);
  EXPECT_TRUE(access->Logged(8, "GetRecordCount: Driver supports RecordCount"));
  EXPECT_TRUE(access->Logged(8, "GetRecordCount: Found Record Count of 3"));
  ASSERT_TRUE(access->GetFirstRecord());
  EXPECT_EQ(access->GetFieldInt(Field("id")), 1);
  EXPECT_TRUE(access->GetNextRecord());
  EXPECT_TRUE(access->GetNextRecord());
  EXPECT_EQ(access->GetFieldInt(Field("id")), 3);
  EXPECT_FALSE(access->GetNextRecord());
  EXPECT_FALSE(access->GetNextRecord());  // past the end: false, never a failure
  ASSERT_TRUE(access->GetFirstRecord());
  EXPECT_EQ(access->GetFieldInt(Field("id")), 1);
  EXPECT_EQ(access->FindLog("GetFirstRecord Error"), nullptr);
}

// A count of 0 is a real answer from the driver and must not be taken for an unknown count, which
// is why the message that the driver supports the count is expected here too.
TEST_F(RealSourceTest, EmptyResultHasNoFirstRow) {
  auto access = Open();
  ASSERT_EQ(access->RunQuery("SELECT id FROM V WHERE id > 99"), 0);
  EXPECT_EQ(access->GetRecordCount(), 0);
  EXPECT_TRUE(access->Logged(8, "GetRecordCount: Driver supports RecordCount"));
  EXPECT_FALSE(access->GetFirstRecord());
  EXPECT_FALSE(access->GetNextRecord());
}

TEST_F(RealSourceTest, NamesAndTypesOfTheColumns) {
  auto access = Open();
  ASSERT_EQ(access->GetFieldCount(), 13);
  const char* const kTypes[] = {"Integer", "LongVarChar", "DBDate",  "DBTimeStamp", "DBTime",
                                "Boolean", "Integer",     "TinyInt", "UnsignedInt", "Big Int",
                                "Double",  "LongVarChar", "Binary"};
  // kTypes runs parallel to kColumns, so both arrays need an entry at the same place when a column
  // is added.
  for (int32_t i = 0; i < 13; ++i) {
    EXPECT_STREQ(access->GetFieldName(i).Text(), kColumns[i]);
    EXPECT_STREQ(access->GetFieldTypeName(i).Text(), kTypes[i]) << kColumns[i];
  }
}

struct TextCase {
  int32_t row;
  const char* column;
  const char* text;
  // The blanks around the text and the tab inside it are gone, while inner blanks and inner line
  // breaks stay.
  const char* clean;
  // The clean text with each carriage return and line feed turned into a blank, so one CR LF pair
  // leaves two blanks.
  const char* oneLine;
};

// Dates are written with a time even at midnight, and the hour has no leading zero. A time column
// has no date of its own and so shows 1899/12/30, day zero of OLE dates. NULL and empty text look
// alike here; IsFieldNull is what tells them apart.
TEST_F(RealSourceTest, TextGetters) {
  const TextCase kCases[] = {
      {1, "txt", "  Smith\tJones  ", "SmithJones", "SmithJones"},
      {1, "born", "2013/10/02 0:00:00", "2013/10/02 0:00:00", "2013/10/02 0:00:00"},
      {1, "stamp", "2013/01/05 12:00:00", "2013/01/05 12:00:00", "2013/01/05 12:00:00"},
      {1, "at", "1899/12/30 13:05:00", "1899/12/30 13:05:00", "1899/12/30 13:05:00"},
      {1, "flag", "True", "True", "True"},
      {1, "n", "42", "42", "42"},
      {1, "tiny", "-3", "-3", "-3"},
      {1, "un", "4000000000", "4000000000", "4000000000"},
      {1, "big", "9000000000", "9000000000", "9000000000"},
      {1, "amount", "1234.5", "1234.5", "1234.5"},
      {2, "txt", "", "", ""},
      {2, "born", "", "", ""},
      {2, "flag", "", "", ""},
      {2, "n", "", "", ""},
      {2, "amount", "", "", ""},
      {2, "note", "", "", ""},
      {3, "txt", "", "", ""},
      {3, "born", "1900/01/01 0:00:00", "1900/01/01 0:00:00", "1900/01/01 0:00:00"},
      {3, "stamp", "", "", ""},  // 1899-12-30 00:00 is the OLE date 0.0
      {3, "flag", "False", "False", "False"},
      {3, "amount", "0", "0", "0"},
      {3, "note", "line one\r\nline two", "line one\r\nline two", "line one  line two"},
  };
  auto access = Open();
  for (const TextCase& c : kCases) {
    MoveTo(*access, c.row);
    ODBCField* field = Field(c.column);
    EXPECT_STREQ(access->GetFieldText(field).Text(), c.text) << c.row << " " << c.column;
    EXPECT_STREQ(access->GetFieldTextClean(field).Text(), c.clean) << c.row << " " << c.column;
    EXPECT_STREQ(access->GetFieldTextOneLine(field).Text(), c.oneLine) << c.row << " " << c.column;
  }
}

// The row filters' tests read plain text in place: they must answer what
// the clean text says, for texts the driver hands over as ASCII and for
// the others.
TEST_F(RealSourceTest, EmptyAndZeroTestsAnswerAsTheCleanText) {
  struct Case {
    const char* value;  // an SQL expression
    bool empty;
    // True for empty text as well as for a lone zero. "00" is not zero, and a tab between two
    // zeros is removed by the cleaning, which leaves "00" again.
    bool emptyOrZero;
  };
  const Case kCases[] = {
      {"''", true, true},
      {"'   '", true, true},
      {"char(9) || ' ' || char(13) || char(10)", true, true},
      {"NULL", true, true},
      {"'0'", false, true},
      {"' 0 '", false, true},
      {"char(9) || '0' || char(9)", false, true},
      {"0", false, true},
      {"'00'", false, false},
      {"'0' || char(9) || '0'", false, false},
      {"' a '", false, false},
      {"'O'", false, false},
      {"1.5", false, false},
      {"'caf' || char(233)", false, false},
      {"char(160)", false, false},
  };
  // Puts the cases into one query, each as a row with its index as k. The index is an integer, so
  // the sort is numeric and row 10 follows row 9; the loop below depends on the rows coming in the
  // order of kCases.
  std::string sql = "SELECT v FROM (";
  for (size_t i = 0; i < sizeof kCases / sizeof kCases[0]; ++i) {
    sql += std::string(i == 0 ? "" : " UNION ALL ") + "SELECT " + std::to_string(i) + " AS k, " +
           kCases[i].value + " AS v";
  }
  sql += ") ORDER BY k";
  auto access = Open();
  ASSERT_EQ(access->RunQuery(XString(sql.c_str())), 0);
  ODBCField value(nullptr, "v", 0);
  bool more = access->GetFirstRecord();
  for (const Case& c : kCases) {
    ASSERT_TRUE(more) << c.value;
    const XString clean = access->GetFieldTextClean(&value);
    EXPECT_EQ(access->IsFieldTextEmpty(&value), c.empty) << c.value;
    EXPECT_EQ(access->IsFieldTextEmptyOrZero(&value), c.emptyOrZero) << c.value;
    // The clean text is held to the same expectations as the two quick tests. If the cleaning
    // rules change, this shows that the table needs changing, not only that the two ways differ.
    EXPECT_EQ(clean.IsEmpty(), c.empty) << c.value;
    EXPECT_EQ(clean.IsEmpty() || clean == "0", c.emptyOrZero) << c.value;
    more = access->GetNextRecord();
  }
  // Proves that the rows and the cases ran out together.
  EXPECT_FALSE(more);
  EXPECT_TRUE(access->IsFieldTextEmpty(nullptr));
}

// In the code page the accented letter is the single byte 0xe9, so the text is 10000 bytes long
// and the second half begins at index 5001.
TEST_F(RealSourceTest, LongTextArrivesWholeInTheCodePage) {
  auto access = Open();
  MoveTo(*access, 1);
  const XString text = access->GetFieldText(Field("note"));
  ASSERT_EQ(text.Length(), 10000);
  EXPECT_EQ(std::string(text.Text(), 5001), std::string(5000, 'a') + "\xe9");
  EXPECT_EQ(std::string(text.Text() + 5001), std::string(4999, 'b'));

  // The bytes of a text column are its code page bytes as well: UTF-8 would give 10001 of them and
  // UTF-16 20000.
  const XBuffer bytes = access->GetFieldBytes(Field("note"));
  ASSERT_EQ(bytes.Length(), 10000u);
  EXPECT_EQ(bytes.Data()[5000], 0xe9);
}

// What a source holds and a narrow read or printf would spoil: 64-bit keys
// in a column SQLite describes as INTEGER (4294967297 read as 32 bits is 1,
// another incident's key), and floats that are no number.
TEST_F(RealSourceTest, WideKeysAndNonFiniteNumbersAreWrittenExactly) {
  // SQLite reads 1e999 as infinity, since it exceeds what a double can hold. The ids lie just
  // beyond the 32-bit limits in both directions, and one is the largest signed 64-bit integer.
  source_->AddDataSource("Edges", source_->CreateDatabase(
                                      "edges.db",
                                      "CREATE TABLE E (k INTEGER, id INTEGER, r REAL, f FLOAT);"
                                      "INSERT INTO E VALUES (1, 4294967297, 1e999, 2.5);"
                                      "INSERT INTO E VALUES (2, -4294967297, -1e999, -1e999);"
                                      "INSERT INTO E VALUES (3, 9223372036854775807, 'nan', 'NaN');"
                                      "INSERT INTO E VALUES (4, 2147483648, 0.25, 'inf');"
                                      "INSERT INTO E VALUES (5, 1, NULL, 1e999);"));
  struct Case {
    const char* id;
    const char* r;
    const char* f;
    // 0.0 wherever r is infinite, NULL or not a number; only the 0.25 row has a value to return.
    double rAsDouble;
  };
  const Case kCases[] = {
      {"4294967297", "", "2.5", 0.0},
      {"-4294967297", "", "", 0.0},
      {"9223372036854775807", "", "", 0.0},
      {"2147483648", "0.25", "", 0.25},
      {"1", "", "", 0.0},
  };
  // Opens its own connection because the fixture's Open queries table V, which this database does
  // not have.
  RecordingDataAccess access;
  access.OpenConnection("Edges", "", "");
  ASSERT_EQ(access.RunQuery("SELECT id, r, f FROM E ORDER BY k"), 0);
  ODBCField id(nullptr, "id", 0), r(nullptr, "r", 1), f(nullptr, "f", 2);
  ASSERT_TRUE(access.GetFirstRecord());
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.id);
    EXPECT_STREQ(access.GetFieldTextClean(&id).Text(), c.id);
    EXPECT_STREQ(access.GetFieldTextClean(&r).Text(), c.r);
    EXPECT_STREQ(access.GetFieldTextClean(&f).Text(), c.f);
    EXPECT_DOUBLE_EQ(access.GetFieldDouble(&r), c.rAsDouble);
    // The result is not checked, since the call after the last case properly returns false.
    access.GetNextRecord();
  }
}

// What each scalar getter returns for one field of one row. isNull is the only column that
// separates a NULL from a stored zero.
struct NumberRowCase {
  int32_t row;
  const char* column;
  int32_t asInt;
  float asFloat;
  double asDouble;
  bool asBool;
  const char* boolText;
  bool isNull;
};

// Wide integers keep their low 32 bits through the getters too: 9000000000 - 2 * 4294967296 =
// 410065408. A true flag reads as 1, not as the -1 that a variant boolean holds inside. A word is
// true as a boolean though its number is 0, and a date counts as neither a number nor true.
TEST_F(RealSourceTest, NumberAndBooleanGetters) {
  const NumberRowCase kCases[] = {
      {1, "n", 42, 42.0f, 42.0, true, "1", false},
      {1, "tiny", -3, -3.0f, -3.0, true, "1", false},
      {1, "un", -294967296, 4e9f, 4e9, true, "1", false},
      {1, "big", 410065408, 9e9f, 9e9, true, "1", false},
      {1, "amount", 1234, 1234.5f, 1234.5, true, "1", false},
      {1, "flag", 1, 1.0f, 1.0, true, "1", false},
      {1, "txt", 0, 0.0f, 0.0, true, "1", false},
      {1, "born", 0, 0.0f, 0.0, false, "0", false},
      {2, "n", 0, 0.0f, 0.0, false, "0", true},
      {2, "flag", 0, 0.0f, 0.0, false, "0", true},
      {2, "amount", 0, 0.0f, 0.0, false, "0", true},
      {2, "txt", 0, 0.0f, 0.0, false, "0", true},
      {3, "n", 0, 0.0f, 0.0, false, "0", false},
      {3, "flag", 0, 0.0f, 0.0, false, "0", false},
      {3, "amount", 0, 0.0f, 0.0, false, "0", false},
      {3, "txt", 0, 0.0f, 0.0, false, "0", false},
  };
  auto access = Open();
  for (const NumberRowCase& c : kCases) {
    MoveTo(*access, c.row);
    ODBCField* field = Field(c.column);
    EXPECT_EQ(access->GetFieldInt(field), c.asInt) << c.row << " " << c.column;
    EXPECT_EQ(access->GetFieldLong(field), c.asInt) << c.row << " " << c.column;
    EXPECT_FLOAT_EQ(access->GetFieldFloat(field), c.asFloat) << c.row << " " << c.column;
    EXPECT_DOUBLE_EQ(access->GetFieldDouble(field), c.asDouble) << c.row << " " << c.column;
    EXPECT_EQ(access->GetFieldBool(field), c.asBool) << c.row << " " << c.column;
    EXPECT_STREQ(access->GetFieldBoolText(field).Text(), c.boolText) << c.row << " " << c.column;
    EXPECT_EQ(access->IsFieldNull(field), c.isNull) << c.row << " " << c.column;
  }
}

// Day numbers and milliseconds since midnight, with -1 for no date or no time. A midnight value
// has time 0, which must stay distinct from -1.
struct DateRowCase {
  int32_t row;
  const char* column;
  int32_t day;
  int32_t stampDay;
  int32_t stampTime;
  int32_t time;
  // Differs from day for 1900-01-01 (109573), which this getter treats as a default meaning no
  // date. 1899-12-30 (109571) is still returned.
  int32_t dayNoDefault;
};

// 13:05 is 785/1440 of a day, which binary cannot hold exactly, so cutting the fraction instead of
// rounding it could lose the last millisecond. The row 3 stamp is exactly OLE 0.0 and therefore
// has neither date nor time. Text and numbers are not turned into dates.
TEST_F(RealSourceTest, DateAndTimeGetters) {
  const DateRowCase kCases[] = {
      {1, "born", Day(2013, 10, 2), Day(2013, 10, 2), 0, 0, Day(2013, 10, 2)},
      {1, "stamp", Day(2013, 1, 5), Day(2013, 1, 5), Ms(12, 0, 0), Ms(12, 0, 0), Day(2013, 1, 5)},
      // A time column is a time on 1899-12-30; 13:05 is not exact as a fraction of a day.
      {1, "at", 109571, 109571, Ms(13, 5, 0), Ms(13, 5, 0), 109571},
      {1, "txt", -1, -1, -1, -1, -1},
      {1, "n", -1, -1, -1, -1, -1},
      {2, "born", -1, -1, -1, -1, -1},
      {2, "at", -1, -1, -1, -1, -1},
      {3, "born", 109573, 109573, 0, 0, -1},
      {3, "stamp", -1, -1, -1, -1, -1},
  };
  auto access = Open();
  for (const DateRowCase& c : kCases) {
    MoveTo(*access, c.row);
    ODBCField* field = Field(c.column);
    EXPECT_EQ(access->GetFieldDate(field).Number(), c.day) << c.row << " " << c.column;
    const XDateTime stamp = access->GetFieldDateTime(field);
    EXPECT_EQ(stamp.Date().Number(), c.stampDay) << c.row << " " << c.column;
    EXPECT_EQ(stamp.Time().Ms(), c.stampTime) << c.row << " " << c.column;
    EXPECT_EQ(access->GetFieldTime(field).Ms(), c.time) << c.row << " " << c.column;
    EXPECT_EQ(access->GetFieldDateNoDefault(field).Number(), c.dayNoDefault)
        << c.row << " " << c.column;
  }
}

// The columns are found by position, so the names given to the fields below need not match the
// result. The zero-blanking getter empties ' 0 ' but keeps '00', and the N/A getter leaves a zero
// alone.
TEST_F(RealSourceTest, BlankingTextGetters) {
  auto access = Open();
  ASSERT_EQ(access->RunQuery("SELECT ' 0 ', '00', 'N/A', ' a' || char(13, 10) || 'b 0', "
                             "char(13) || '0' || char(10)"),
            0);
  ASSERT_TRUE(access->GetFirstRecord());
  ODBCField zero(nullptr, "zero", 0), doubleZero(nullptr, "dz", 1), na(nullptr, "na", 2),
      lines(nullptr, "lines", 3), wrapped(nullptr, "wrapped", 4);
  EXPECT_STREQ(access->GetFieldTextZeroBlank(&zero).Text(), "");
  EXPECT_STREQ(access->GetFieldTextZeroBlank(&doubleZero).Text(), "00");
  EXPECT_STREQ(access->GetFieldTextNABlank(&na).Text(), "");
  EXPECT_STREQ(access->GetFieldTextNABlank(&zero).Text(), "0");
  EXPECT_STREQ(access->GetFieldTextOneLineTrimmed(&lines).Text(), "a  b 0");
  // The line breaks become blanks, the blanks are trimmed, and the lone "0" that remains is
  // blanked as well.
  EXPECT_STREQ(access->GetFieldTextOneLineTrimmed(&wrapped).Text(), "");
  EXPECT_STREQ(access->GetFieldTextOneLineTrimmed(&doubleZero).Text(), "00");
}

// The blob begins with a zero byte, so its length has to come from the value and not from a
// terminator. Bytes of a text column are the uncleaned text, tab and outer blanks included. NULL
// and an empty blob both give length 0.
TEST_F(RealSourceTest, BytesOfBinaryTextAndNull) {
  auto access = Open();
  MoveTo(*access, 1);
  const XBuffer data = access->GetFieldBytes(Field("data"));
  ASSERT_EQ(data.Length(), 3u);
  EXPECT_EQ(data.Data()[0], 0x00);
  EXPECT_EQ(data.Data()[1], 0xFF);
  EXPECT_EQ(data.Data()[2], 0x10);
  const XBuffer text = access->GetFieldBytes(Field("txt"));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(text.Data()), text.Length()),
            "  Smith\tJones  ");
  MoveTo(*access, 2);
  EXPECT_EQ(access->GetFieldBytes(Field("data")).Length(), 0u);
  EXPECT_EQ(access->GetFieldBytes(Field("txt")).Length(), 0u);
  MoveTo(*access, 3);
  EXPECT_EQ(access->GetFieldBytes(Field("data")).Length(), 0u);
}

// The field carries ordinal 0, which is the id column with value 1; getting 42 proves that the
// name decided.
TEST_F(RealSourceTest, FieldsByNameIgnoreTheOrdinal) {
  auto access = Open(OptReserved | OptFieldsByName);
  MoveTo(*access, 1);
  ODBCField byName(nullptr, "N", 0);  // names compare ignoring case
  EXPECT_EQ(access->GetFieldInt(&byName), 42);
  // Ordinal 0 would be valid, so the exception shows that an unknown name does not fall back to
  // the position.
  ODBCField unknown(nullptr, "nothing", 0);
  EXPECT_THROW(access->GetFieldText(&unknown), XException);
}

TEST_F(RealSourceTest, AColumnTheRowsDoNotHaveEndsTheRun) {
  auto access = Open();
  MoveTo(*access, 1);
  // The columns are numbered 0 to 12, so this is the first ordinal past the end.
  ODBCField beyond(nullptr, "beyond", 13);
  EXPECT_THROW(access->GetFieldText(&beyond), XException);
  EXPECT_THROW(access->GetFieldDate(&beyond), XException);
}

// ---- The scripted source ----

class FakeSourceTest : public ::testing::Test {
 protected:
  // Connections opened while the fixture lives come from source_ through this callback, so no
  // driver is needed. The callback uses source_, which is declared before factory_ and is
  // therefore built first and destroyed last; keep that order.
  FakeSourceTest() : factory_([this] { return source_.CreateConnection(); }) {}

  // The result has to be registered before RunQuery, which is answered from it. The database type
  // can be chosen because some conversions depend on it, as with Oracle's integers.
  std::unique_ptr<RecordingDataAccess> Open(AdoFakeResult result, DBType type = kDBTypeAccess) {
    source_.AddResult("FROM F", std::move(result));
    auto access = std::make_unique<RecordingDataAccess>(OptReserved, type);
    access->OpenConnection("Fake", "", "");
    EXPECT_EQ(access->RunQuery("SELECT v FROM F"), 0);
    return access;
  }

  AdoFakeSource source_;
  ScopedConnectionFactory factory_;
  ODBCField value_{nullptr, "v", 0};
};

// The SQLite driver reports no exact decimals, so this value is scripted. The source is not Oracle
// and the value has a fraction, hence no message about a wrong type.
TEST_F(FakeSourceTest, ExactDecimals) {
  auto access = Open({{{"v", adNumeric}}, {{AdoVariant::FromDecimal(Decimal(1250, 2, true))}}});
  ASSERT_TRUE(access->GetFirstRecord());
  EXPECT_STREQ(access->GetFieldText(&value_).Text(), "-12.5");
  EXPECT_EQ(access->GetFieldInt(&value_), -12);
  EXPECT_DOUBLE_EQ(access->GetFieldDouble(&value_), -12.5);
  EXPECT_TRUE(access->GetFieldBool(&value_));
  EXPECT_EQ(access->FindLog("Possibly wrong type"), nullptr);
}

// The getters read the common values where the rows keep them: the text
// and the date must be those of the conversion of the value, for every
// type, in memory and from rows gone to a file.
TEST_F(FakeSourceTest, ValuesReadInPlaceAreTheConversions) {
  const std::vector<StringCase> cases = StringCases();
  // The column is declared as text although its rows hold many types: what counts for the getters
  // is the type of each value.
  AdoFakeResult result{{{"v", adVarWChar}}, {}};
  for (const StringCase& c : cases) result.rows.push_back({AdoCell(c.value)});
  // The default limit keeps these few rows in memory, while a limit of one byte sends them to a
  // file, so both ways of storing a row are read.
  for (const size_t spillBytes : {AdoRowStore::kDefaultSpillBytes, size_t{1}}) {
    SCOPED_TRACE(spillBytes);
    // The limit is a default shared by the whole process. It must be set before Open runs the
    // query, and it is put back straight afterwards so that later tests keep their rows in memory.
    AdoRowStore::SetDefaultSpillBytes(spillBytes);
    auto access = Open(result);
    AdoRowStore::SetDefaultSpillBytes(AdoRowStore::kDefaultSpillBytes);
    bool more = access->GetFirstRecord();
    for (const StringCase& c : cases) {
      ASSERT_TRUE(more) << c.name;
      EXPECT_STREQ(access->GetFieldText(&value_).Text(), c.text) << c.name;
      // Only a value of date type gives a day; text or a number that might look like a date must
      // not.
      const XDate day = c.value.Type() == VT_DATE ? VariantDateToDay(c.value.Date()) : XDate(XDate::kNull);
      EXPECT_EQ(access->GetFieldDate(&value_).Number(), day.Number()) << c.name;
      more = access->GetNextRecord();
    }
    EXPECT_FALSE(more);
  }
}

// Values worked out from a row are kept by its serial: it must change at
// every move, query and cleared description, and only then.
TEST_F(FakeSourceTest, TheRowSerialChangesWheneverTheRowMay) {
  auto access = Open({{{"v", adInteger}}, {{AdoVariant::FromI4(1)}, {AdoVariant::FromI4(2)}}});
  // Holds each serial met so far. A step must give one that has not occurred before, not merely
  // one that differs from the last: a value remembered for an earlier serial could otherwise be
  // returned for the wrong row.
  std::vector<uint64_t> seen{access->RowSerial()};
  auto changed = [&](const char* step) {
    EXPECT_EQ(std::count(seen.begin(), seen.end(), access->RowSerial()), 0) << step;
    seen.push_back(access->RowSerial());
  };
  ASSERT_TRUE(access->GetFirstRecord());
  changed("first row");
  access->GetFieldText(&value_);
  access->GetFieldDate(&value_);
  access->IsFieldTextEmpty(&value_);
  EXPECT_EQ(access->RowSerial(), seen.back()) << "reading moves nothing";
  ASSERT_TRUE(access->GetNextRecord());
  changed("next row");
  // Moving past the end returns false but still changes the serial, because there is no longer a
  // row for remembered values to belong to.
  EXPECT_FALSE(access->GetNextRecord());
  changed("past the end");
  // The first row again, yet with a new serial: the serial marks a move, not a row's position.
  ASSERT_TRUE(access->GetFirstRecord());
  changed("rewound");
  access->ClearQuery();
  changed("description cleared");
  source_.AddResult("FROM F", {{{"v", adInteger}}, {{AdoVariant::FromI4(3)}}});
  ASSERT_EQ(access->RunQuery("SELECT v FROM F"), 0);
  changed("another query");
  access->CloseQuery();
  changed("closed");
}

// -42 fits and is only logged; -5000000000 lies below the 32-bit minimum of -2147483648. The text
// getter fails as well, because on this type a negative whole decimal goes through the integer
// conversion whatever result is asked for.
TEST_F(FakeSourceTest, OracleIntegerTooLargeEndsTheRun) {
  auto access = Open({{{"v", adNumeric}},
                      {{AdoVariant::FromDecimal(Decimal(42, 0, true))},
                       {AdoVariant::FromDecimal(Decimal(5000000000u, 0, true))}}},
                     kDBTypeOracleODBC);
  ASSERT_TRUE(access->GetFirstRecord());
  EXPECT_EQ(access->GetFieldInt(&value_), -42);
  EXPECT_TRUE(access->Logged(4, "Possibly wrong type trying as Int"));
  ASSERT_TRUE(access->GetNextRecord());
  EXPECT_THROW(access->GetFieldInt(&value_), XException);
  EXPECT_THROW(access->GetFieldText(&value_), XException);
}

TEST_F(FakeSourceTest, FieldStatusOtherThanOkRaises) {
  auto access = Open({{{"v", adVarWChar}}, {{AdoCell(AdoVariant(), adFieldCantConvertValue)}}});
  ASSERT_TRUE(access->GetFirstRecord());
  // Caught by hand, since EXPECT_THROW would not let the code and the message be examined.
  try {
    access->GetFieldText(&value_);
    FAIL() << "no failure";
  } catch (const XException& e) {
    EXPECT_EQ(e.Code(), adFieldCantConvertValue);
    EXPECT_NE(std::string(e.what()).find(" Field Status: adFieldCantConvertValue - The field "
                                         "cannot be retrieved or stored without loss of data."),
              std::string::npos)
        << e.what();
  }
  EXPECT_THROW(access->GetFieldTextClean(&value_), XException);
  EXPECT_THROW(access->GetFieldInt(&value_), XException);
  EXPECT_THROW(access->GetFieldDouble(&value_), XException);
  EXPECT_THROW(access->GetFieldBool(&value_), XException);
  // An unreadable field is not the same as a null one, so this raises too instead of answering
  // true for the empty value.
  EXPECT_THROW(access->IsFieldNull(&value_), XException);
  EXPECT_THROW(access->GetFieldBytes(&value_), XException);
  // A date getter raises for every status but an overflow.
  EXPECT_THROW(access->GetFieldDate(&value_), XException);
  EXPECT_THROW(access->GetFieldTime(&value_), XException);
}

// For this one status the date getters answer as for a missing date, so a date outside the
// representable range does not stop the caller. The text getter still raises.
TEST_F(FakeSourceTest, OverflowedDateReadsAsNoDate) {
  auto access = Open({{{"v", adDBTimeStamp}}, {{AdoCell(AdoVariant(), adFieldDataOverflow)}}});
  ASSERT_TRUE(access->GetFirstRecord());
  EXPECT_EQ(access->GetFieldDate(&value_).Number(), -1);
  EXPECT_TRUE(access->GetFieldDateTime(&value_).IsNull());
  EXPECT_EQ(access->GetFieldTime(&value_).Ms(), -1);
  EXPECT_EQ(access->GetFieldDateNoDefault(&value_).Number(), -1);
  EXPECT_THROW(access->GetFieldText(&value_), XException);  // only the dates are lenient
}

TEST_F(FakeSourceTest, UnknownRecordCountIsCountedByWalking) {
  AdoFakeResult result({{"v", adInteger}},
                       {{AdoVariant::FromI4(1)}, {AdoVariant::FromI4(2)}, {AdoVariant::FromI4(3)}});
  // -1 is how the source says that it does not know its count.
  result.recordCount = -1;
  auto access = Open(std::move(result));
  EXPECT_EQ(access->GetRecordCount(), 3);
  const std::vector<std::string> expected = {
      "GetRecordCount: Finishing Getting Record Count.", "GetRecordCount: Validating RecordCount.",
      "GetRecordCount: Lets determine record count manually.",
      "GetRecordCount: Found Record Count of 3"};
  std::vector<std::string> lines;
  // Only the messages that begin with the method's name are compared, and as a whole list, so an
  // extra, missing or reordered line fails.
  for (const std::string& line : access->Messages(8)) {
    if (line.rfind("GetRecordCount", 0) == 0) lines.push_back(line);
  }
  EXPECT_EQ(lines, expected);
  // The walk left the rows at their end; the first row is still there.
  EXPECT_FALSE(access->GetNextRecord());
  // After counting, a caller has to rewind before reading: the walk used up the rows.
  ASSERT_TRUE(access->GetFirstRecord());
  EXPECT_EQ(access->GetFieldInt(&value_), 1);
}

// After the exception the object stays usable. GetFirstRecord returns false and logs the error
// instead of throwing again, and GetNextRecord is simply false.
TEST_F(FakeSourceTest, AFailedQueryLeavesNoRowsToRead) {
  AdoFakeResult failing;
  failing.openErrors = {AdoFakeError("42S02", "no such table: F")};
  source_.AddResult("FROM F", failing);
  RecordingDataAccess access;
  access.OpenConnection("Fake", "", "");
  EXPECT_THROW(access.RunQuery("SELECT v FROM F"), XException);
  EXPECT_FALSE(access.GetFirstRecord());
  EXPECT_NE(access.FindLog("GetFirstRecord Error: "), nullptr);
  EXPECT_FALSE(access.GetNextRecord());
}

// Before any query the getters return their empty values and do not fail.
TEST_F(FakeSourceTest, NoRecordSetAndTheXBaseTypeReadNothing) {
  RecordingDataAccess fresh;
  EXPECT_EQ(fresh.GetRecordCount(), 0);
  EXPECT_FALSE(fresh.GetFirstRecord());
  EXPECT_FALSE(fresh.GetNextRecord());
  EXPECT_EQ(fresh.GetFieldCount(), 0);
  EXPECT_STREQ(fresh.GetFieldText(&value_).Text(), "");
  EXPECT_EQ(fresh.GetFieldDate(&value_).Number(), -1);
  EXPECT_TRUE(fresh.IsFieldNull(nullptr));

  auto access = Open({{{"v", adInteger}}, {{AdoVariant::FromI4(7)}}});
  ASSERT_TRUE(access->GetFirstRecord());
  // Switching the type on an open row set shows that the type alone turns reading off: the row is
  // still there, but the getters no longer look at it.
  access->dbType_ = kDBTypeDBaseXBase;
  EXPECT_EQ(access->GetRecordCount(), 0);
  EXPECT_FALSE(access->GetFirstRecord());
  EXPECT_EQ(access->GetFieldInt(&value_), 0);
  EXPECT_STREQ(access->GetFieldText(&value_).Text(), "");
  EXPECT_FALSE(access->IsFieldNull(&value_));
  // A field that is given but not read is "0", while a null field pointer gives an empty string.
  EXPECT_STREQ(access->GetFieldBoolText(&value_).Text(), "0");
  EXPECT_FALSE(access->GetAdoField(&value_).has_value());
  access->dbType_ = kDBTypeAccess;
  // With the type restored the same row is read again, so the calls in between did not move it.
  EXPECT_EQ(access->GetFieldInt(&value_), 7);
}

// A null pointer stands for a column the caller does not have. Each getter returns its empty
// value, even with a row present: -1 for dates and times, 0 for numbers, and empty text, also for
// the boolean text, which is not "0" here.
TEST_F(FakeSourceTest, NullFieldGivesTheEmptyValues) {
  auto access = Open({{{"v", adInteger}}, {{AdoVariant::FromI4(7)}}});
  ASSERT_TRUE(access->GetFirstRecord());
  EXPECT_STREQ(access->GetFieldText(nullptr).Text(), "");
  EXPECT_STREQ(access->GetFieldTextClean(nullptr).Text(), "");
  EXPECT_STREQ(access->GetFieldTextOneLine(nullptr).Text(), "");
  EXPECT_STREQ(access->GetFieldBoolText(nullptr).Text(), "");
  EXPECT_EQ(access->GetFieldBytes(nullptr).Length(), 0u);
  EXPECT_EQ(access->GetFieldDate(nullptr).Number(), -1);
  EXPECT_TRUE(access->GetFieldDateTime(nullptr).IsNull());
  EXPECT_EQ(access->GetFieldTime(nullptr).Ms(), -1);
  EXPECT_EQ(access->GetFieldInt(nullptr), 0);
  EXPECT_EQ(access->GetFieldDouble(nullptr), 0.0);
  EXPECT_FALSE(access->GetFieldBool(nullptr));
  EXPECT_TRUE(access->IsFieldNull(nullptr));
  // Contrast to the line above: a field with a stored value is not null.
  EXPECT_FALSE(access->IsFieldNull(&value_));
}

}  // namespace
