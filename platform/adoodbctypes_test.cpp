#include "platform/adoodbctypes.h"

#include <sqlext.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace {

using adoodbc::FixedCell;
using adoodbc::FixedFormatOf;

// A value laid out as the driver leaves it in a buffer of the column's
// C type.
template <typename T>
std::vector<unsigned char> Bytes(const T& value) {
  std::vector<unsigned char> bytes(sizeof value);
  std::memcpy(bytes.data(), &value, sizeof value);
  return bytes;
}

// An integer variant's value, read through the accessor of its own type.
int64_t SignedOf(const AdoVariant& value) {
  switch (value.Type()) {
    case VT_I1:
      return value.I1();
    case VT_I2:
      return value.I2();
    case VT_I4:
      return value.I4();
    default:
      return value.I8();
  }
}

uint64_t UnsignedOf(const AdoVariant& value) {
  switch (value.Type()) {
    case VT_UI1:
      return value.UI1();
    case VT_UI2:
      return value.UI2();
    case VT_UI4:
      return value.UI4();
    default:
      return value.UI8();
  }
}

AdoCell DecimalOf(const std::string& text) {
  return FixedCell(adNumeric, reinterpret_cast<const unsigned char*>(text.data()),
                   static_cast<SQLLEN>(text.size()));
}

TEST(AdoOdbcTypesTest, TypeMapCoversWhatSQLiteNeverReports) {
  struct Case {
    int32_t sqlType;
    bool isUnsigned;
    int32_t type;
    bool isLong;
  };
  const Case kCases[] = {
      {SQL_NUMERIC, false, adNumeric, false},
      {SQL_DECIMAL, false, adNumeric, false},
      {SQL_CHAR, false, adChar, false},
      {SQL_WCHAR, false, adWChar, false},
      {SQL_WVARCHAR, false, adVarWChar, false},
      {SQL_WLONGVARCHAR, false, adLongVarWChar, true},
      {SQL_LONGVARCHAR, false, adLongVarChar, true},
      {SQL_TINYINT, true, adUnsignedTinyInt, false},
      {SQL_TINYINT, false, adTinyInt, false},
      {SQL_INTEGER, true, adUnsignedInt, false},
      {SQL_REAL, false, adSingle, false},
      {SQL_FLOAT, false, adDouble, false},
      {SQL_DATE, false, adDBDate, false},
      {SQL_TIME, false, adDBTime, false},
      {SQL_TIMESTAMP, false, adDBTimeStamp, false},
      {SQL_VARBINARY, false, adVarBinary, false},
      {SQL_LONGVARBINARY, false, adLongVarBinary, true},
      {SQL_GUID, false, adGUID, false},
      {SQL_INTERVAL_DAY, false, adVarWChar, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.sqlType);
    const AdoOdbcTypeMap map = AdoMapOdbcType(c.sqlType, c.isUnsigned);
    EXPECT_EQ(map.type, c.type);
    EXPECT_EQ((map.attributes & adFldLong) != 0, c.isLong);
  }
}

// A value read with SQLGetData lands in a buffer of kDecimalTextBytes
// whatever the type, so no fixed format may ask for more.
TEST(AdoOdbcTypesTest, EveryFixedFormatFitsTheValueBuffer) {
  const int32_t kFixed[] = {adNumeric,     adBoolean,        adTinyInt,         adSmallInt,
                            adInteger,     adBigInt,         adUnsignedTinyInt, adUnsignedSmallInt,
                            adUnsignedInt, adUnsignedBigInt, adSingle,          adDouble,
                            adDBDate,      adDBTime,         adDBTimeStamp};
  for (int32_t type : kFixed) {
    SCOPED_TRACE(type);
    const adoodbc::FixedFormat format = FixedFormatOf(type);
    EXPECT_NE(format.cType, 0);
    EXPECT_GT(format.width, 0);
    EXPECT_LE(format.width, adoodbc::kDecimalTextBytes);
    EXPECT_FALSE(adoodbc::IsBinaryType(type));
  }
  const int32_t kVariable[] = {adChar,   adVarChar,   adVarWChar,      adLongVarWChar,
                               adBinary, adVarBinary, adLongVarBinary, adGUID};
  for (int32_t type : kVariable) {
    SCOPED_TRACE(type);
    EXPECT_EQ(FixedFormatOf(type).cType, 0);
  }
  EXPECT_TRUE(adoodbc::IsBinaryType(adLongVarBinary));
}

// Integers arrive at 64 bits; the variant is the column's type, or the
// narrowest wider one that holds the value.
TEST(AdoOdbcTypesTest, IntegersTakeTheNarrowestTypeThatHoldsThem) {
  struct Case {
    int32_t type;
    int64_t value;
    uint16_t variant;
  };
  const Case kSigned[] = {
      {adTinyInt, -128, VT_I1},      {adTinyInt, 300, VT_I2},
      {adSmallInt, -32768, VT_I2},   {adSmallInt, 70000, VT_I4},
      {adInteger, INT32_MIN, VT_I4}, {adInteger, int64_t{1} << 40, VT_I8},
      {adBigInt, 1, VT_I8},
  };
  for (const Case& c : kSigned) {
    SCOPED_TRACE(c.value);
    const std::vector<unsigned char> data = Bytes(static_cast<SQLBIGINT>(c.value));
    const AdoCell cell = FixedCell(c.type, data.data(), sizeof(SQLBIGINT));
    EXPECT_EQ(cell.status, adFieldOK);
    EXPECT_EQ(cell.value.Type(), c.variant);
    EXPECT_EQ(SignedOf(cell.value), c.value);
  }
  const Case kUnsigned[] = {
      {adUnsignedTinyInt, 255, VT_UI1},    {adUnsignedTinyInt, 256, VT_UI2},
      {adUnsignedSmallInt, 65536, VT_UI4}, {adUnsignedInt, int64_t{1} << 33, VT_UI8},
      {adUnsignedBigInt, 7, VT_UI8},
  };
  for (const Case& c : kUnsigned) {
    SCOPED_TRACE(c.value);
    const std::vector<unsigned char> data = Bytes(static_cast<SQLUBIGINT>(c.value));
    const AdoCell cell = FixedCell(c.type, data.data(), sizeof(SQLUBIGINT));
    EXPECT_EQ(cell.status, adFieldOK);
    EXPECT_EQ(cell.value.Type(), c.variant);
    EXPECT_EQ(UnsignedOf(cell.value), static_cast<uint64_t>(c.value));
  }
}

TEST(AdoOdbcTypesTest, DecimalTextsKeepEveryDigitOrSayWhyNot) {
  struct Case {
    const char* text;
    int32_t status;
    const char* decimal;  // the value's text when it is a decimal
  };
  const Case kCases[] = {
      {"12.50", adFieldOK, "12.50"},
      {"  -7 ", adFieldOK, "-7"},
      {"123456789012345678901234567890123", adFieldDataOverflow, nullptr},
      {"1e5", adFieldCantConvertValue, nullptr},
      {"abc", adFieldCantConvertValue, nullptr},
      {"", adFieldCantConvertValue, nullptr},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text);
    const AdoCell cell = DecimalOf(c.text);
    EXPECT_EQ(cell.status, c.status);
    if (c.decimal != nullptr) {
      ASSERT_EQ(cell.value.Type(), VT_DECIMAL);
      EXPECT_EQ(cell.value.Decimal().ToText(), c.decimal);
    } else {
      EXPECT_TRUE(cell.value.IsEmpty());
    }
  }
  // NaN and the infinities no decimal holds read as doubles.
  EXPECT_TRUE(std::isnan(DecimalOf("NaN").value.R8()));
  EXPECT_EQ(DecimalOf("-Infinity").value.R8(), -std::numeric_limits<double>::infinity());
  EXPECT_EQ(DecimalOf("+inf").value.R8(), std::numeric_limits<double>::infinity());
  // A length the driver could not tell, or one beyond the buffer, is not read.
  const char text[] = "1";
  const auto* data = reinterpret_cast<const unsigned char*>(text);
  EXPECT_EQ(FixedCell(adNumeric, data, SQL_NO_TOTAL).status, adFieldDataOverflow);
  EXPECT_EQ(FixedCell(adNumeric, data, adoodbc::kDecimalTextBytes).status, adFieldDataOverflow);
}

TEST(AdoOdbcTypesTest, DatesAndTimesOutOfRangeCannotConvert) {
  const SQL_DATE_STRUCT date = {2013, 10, 2};
  const SQL_DATE_STRUCT badDate = {2013, 13, 2};
  const SQL_TIME_STRUCT time = {12, 34, 56};
  const SQL_TIME_STRUCT badTime = {24, 0, 0};
  const SQL_TIMESTAMP_STRUCT stamp = {2013, 10, 2, 1, 2, 3, 500000000};
  const SQL_TIMESTAMP_STRUCT badStamp = {2013, 10, 0, 1, 2, 3, 0};
  struct Case {
    const char* name;
    int32_t type;
    std::vector<unsigned char> data;
    int32_t status;
    double date;
  };
  const Case kCases[] = {
      {"date", adDBDate, Bytes(date), adFieldOK, AdoOleDate(2013, 10, 2)},
      {"bad date", adDBDate, Bytes(badDate), adFieldCantConvertValue, 0},
      {"time", adDBTime, Bytes(time), adFieldOK, AdoOleDate(1899, 12, 30, 12, 34, 56)},
      {"bad time", adDBTime, Bytes(badTime), adFieldCantConvertValue, 0},
      {"stamp", adDBTimeStamp, Bytes(stamp), adFieldOK, AdoOleDate(2013, 10, 2, 1, 2, 3, 500)},
      {"bad stamp", adDBTimeStamp, Bytes(badStamp), adFieldCantConvertValue, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const AdoCell cell = FixedCell(c.type, c.data.data(), static_cast<SQLLEN>(c.data.size()));
    EXPECT_EQ(cell.status, c.status);
    if (c.status == adFieldOK) {
      ASSERT_EQ(cell.value.Type(), VT_DATE);
      EXPECT_DOUBLE_EQ(cell.value.Date(), c.date);
    } else {
      EXPECT_TRUE(cell.value.IsEmpty());
    }
  }
  // A null value is null whatever the buffer holds.
  EXPECT_TRUE(FixedCell(adDBDate, Bytes(badDate).data(), SQL_NULL_DATA).value.IsNull());
}

TEST(AdoOdbcTypesTest, NarrowTextsComeThroughTheCodePage) {
  // UTF-8 of "\u20ac and \u0101": the euro sign has a Windows-1252 byte,
  // the a with macron becomes its nearest letter.
  const char utf8[] = "\xE2\x82\xAC and \xC4\x81";
  EXPECT_EQ(adoodbc::NarrowText(utf8, sizeof utf8 - 1), u"\u20ac and a");

  struct Case {
    std::string bytes;
    bool plain;
  };
  const Case kCases[] = {
      {"Ann-01 x", true},
      {"", true},
      {"caf\xC3\xA9", false},
      {"a?b", false},  // may stand for a character the driver could not convert
      {std::string("a\0b", 3), false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.bytes);
    EXPECT_EQ(adoodbc::IsPlainAscii(reinterpret_cast<const unsigned char*>(c.bytes.data()),
                                    c.bytes.size()),
              c.plain);
  }
}

}  // namespace
