#include "platform/adoodbctypes.h"

#include <sqlext.h>

#include <cstring>
#include <limits>

#include "platform/codepage.h"

namespace adoodbc {

std::string AsciiUpper(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') {
      c = static_cast<char>(c - 'a' + 'A');
    }
  }
  return text;
}

bool IsIntegerType(SQLSMALLINT type) {
  return type == SQL_TINYINT || type == SQL_SMALLINT || type == SQL_INTEGER || type == SQL_BIGINT;
}

std::u16string NarrowText(const char* utf8, size_t length) {
  const std::string text = Utf8ToWin1252(std::string(utf8, length));
  return Win1252ToUtf16(text.data(), text.size());
}

bool IsPlainAscii(const unsigned char* bytes, size_t size) {
  for (size_t i = 0; i < size; ++i) {
    if (bytes[i] >= 0x80 || bytes[i] == '?' || bytes[i] == 0) {
      return false;
    }
  }
  return true;
}

namespace {

bool IsNumericText(const std::string& text) {
  bool digit = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c >= '0' && c <= '9') {
      digit = true;
    } else if (!(c == '.' || ((c == '-' || c == '+') && i == 0))) {
      return false;
    }
  }
  return digit;
}

// The texts of NaN and the infinities that servers give for an exact
// number (PostgreSQL's numeric holds them), in any case.
bool NonFiniteText(const std::string& text, double* value) {
  std::string word = AsciiUpper(text);
  const bool negative = !word.empty() && word[0] == '-';
  if (!word.empty() && (word[0] == '-' || word[0] == '+')) {
    word.erase(0, 1);
  }
  if (word == "NAN") {
    *value = std::numeric_limits<double>::quiet_NaN();
  } else if (word == "INF" || word == "INFINITY") {
    *value = negative ? -std::numeric_limits<double>::infinity()
                      : std::numeric_limits<double>::infinity();
  } else {
    return false;
  }
  return true;
}

std::string TrimmedBlanks(const std::string& text) {
  const size_t begin = text.find_first_not_of(' ');
  if (begin == std::string::npos) {
    return std::string();
  }
  return text.substr(begin, text.find_last_not_of(' ') + 1 - begin);
}

template <typename T>
T Load(const unsigned char* data) {
  T value;
  std::memcpy(&value, data, sizeof value);
  return value;
}

// An integer as the variant of its column's type, or of the narrowest wider
// type that holds it: a column's declared size does not bound its values.
AdoVariant SignedValue(int32_t type, int64_t value) {
  if (type == adTinyInt && value >= INT8_MIN && value <= INT8_MAX) {
    return AdoVariant::FromI1(static_cast<int8_t>(value));
  }
  if ((type == adTinyInt || type == adSmallInt) && value >= INT16_MIN && value <= INT16_MAX) {
    return AdoVariant::FromI2(static_cast<int16_t>(value));
  }
  if (type != adBigInt && value >= INT32_MIN && value <= INT32_MAX) {
    return AdoVariant::FromI4(static_cast<int32_t>(value));
  }
  return AdoVariant::FromI8(value);
}

AdoVariant UnsignedValue(int32_t type, uint64_t value) {
  if (type == adUnsignedTinyInt && value <= UINT8_MAX) {
    return AdoVariant::FromUI1(static_cast<uint8_t>(value));
  }
  if ((type == adUnsignedTinyInt || type == adUnsignedSmallInt) && value <= UINT16_MAX) {
    return AdoVariant::FromUI2(static_cast<uint16_t>(value));
  }
  if (type != adUnsignedBigInt && value <= UINT32_MAX) {
    return AdoVariant::FromUI4(static_cast<uint32_t>(value));
  }
  return AdoVariant::FromUI8(value);
}

AdoCell DecimalCell(const unsigned char* data, SQLLEN indicator) {
  if (indicator == SQL_NO_TOTAL || indicator < 0 || indicator >= kDecimalTextBytes) {
    return AdoCell(AdoVariant(), adFieldDataOverflow);
  }
  const std::string text = TrimmedBlanks(
      std::string(reinterpret_cast<const char*>(data), static_cast<size_t>(indicator)));
  AdoDecimal value;
  if (!AdoDecimal::FromText(text, &value)) {
    double special = 0;
    if (NonFiniteText(text, &special)) {
      // No decimal holds it; as a double it reads as the float columns'
      // NaN and infinities do, instead of failing the run.
      return AdoCell(AdoVariant::FromR8(special));
    }
    return AdoCell(AdoVariant(),
                   IsNumericText(text) ? adFieldDataOverflow : adFieldCantConvertValue);
  }
  return AdoCell(AdoVariant::FromDecimal(value));
}

}  // namespace

FixedFormat FixedFormatOf(int32_t type) {
  switch (type) {
    case adNumeric:
      return {SQL_C_CHAR, kDecimalTextBytes};
    case adBoolean:
      return {SQL_C_BIT, sizeof(unsigned char)};
    // Integers are read at full width whatever the declared size: SQLite
    // keeps 64-bit values in a column it describes as INTEGER, and a 32-bit
    // read would hand over only their low bits.
    case adTinyInt:
    case adSmallInt:
    case adInteger:
    case adBigInt:
      return {SQL_C_SBIGINT, sizeof(SQLBIGINT)};
    case adUnsignedTinyInt:
    case adUnsignedSmallInt:
    case adUnsignedInt:
    case adUnsignedBigInt:
      return {SQL_C_UBIGINT, sizeof(SQLUBIGINT)};
    case adSingle:
      return {SQL_C_FLOAT, sizeof(SQLREAL)};
    case adDouble:
      return {SQL_C_DOUBLE, sizeof(SQLDOUBLE)};
    case adDBDate:
      return {SQL_C_TYPE_DATE, sizeof(SQL_DATE_STRUCT)};
    case adDBTime:
      return {SQL_C_TYPE_TIME, sizeof(SQL_TIME_STRUCT)};
    case adDBTimeStamp:
      return {SQL_C_TYPE_TIMESTAMP, sizeof(SQL_TIMESTAMP_STRUCT)};
    default:
      return {0, 0};
  }
}

bool IsBinaryType(int32_t type) {
  return type == adBinary || type == adVarBinary || type == adLongVarBinary;
}

AdoCell FixedCell(int32_t type, const unsigned char* data, SQLLEN indicator) {
  if (indicator == SQL_NULL_DATA) {
    return AdoCell(AdoVariant::Null());
  }
  switch (type) {
    case adNumeric:
      return DecimalCell(data, indicator);
    case adBoolean:
      return AdoCell(AdoVariant::FromBool(Load<unsigned char>(data) != 0));
    case adTinyInt:
    case adSmallInt:
    case adInteger:
    case adBigInt:
      return AdoCell(SignedValue(type, Load<SQLBIGINT>(data)));
    case adUnsignedTinyInt:
    case adUnsignedSmallInt:
    case adUnsignedInt:
    case adUnsignedBigInt:
      return AdoCell(UnsignedValue(type, Load<SQLUBIGINT>(data)));
    case adSingle:
      return AdoCell(AdoVariant::FromR4(Load<SQLREAL>(data)));
    case adDouble:
      return AdoCell(AdoVariant::FromR8(Load<SQLDOUBLE>(data)));
    case adDBDate: {
      const SQL_DATE_STRUCT value = Load<SQL_DATE_STRUCT>(data);
      if (value.month < 1 || value.month > 12 || value.day < 1 || value.day > 31) {
        return AdoCell(AdoVariant(), adFieldCantConvertValue);
      }
      return AdoCell(AdoVariant::FromDate(AdoOleDate(value.year, value.month, value.day)));
    }
    case adDBTime: {
      const SQL_TIME_STRUCT value = Load<SQL_TIME_STRUCT>(data);
      if (value.hour > 23 || value.minute > 59 || value.second > 61) {
        return AdoCell(AdoVariant(), adFieldCantConvertValue);
      }
      return AdoCell(
          AdoVariant::FromDate(AdoOleDate(1899, 12, 30, value.hour, value.minute, value.second)));
    }
    default: {
      const SQL_TIMESTAMP_STRUCT value = Load<SQL_TIMESTAMP_STRUCT>(data);
      if (value.month < 1 || value.month > 12 || value.day < 1 || value.day > 31 ||
          value.hour > 23 || value.minute > 59 || value.second > 61) {
        return AdoCell(AdoVariant(), adFieldCantConvertValue);
      }
      return AdoCell(AdoVariant::FromDate(
          AdoOleDate(value.year, value.month, value.day, value.hour, value.minute, value.second,
                     static_cast<int32_t>(value.fraction / 1000000))));
    }
  }
}

}  // namespace adoodbc

AdoOdbcTypeMap AdoMapOdbcType(int32_t sqlType, bool isUnsigned) {
  switch (sqlType) {
    case SQL_CHAR:
      return {adChar, adFldFixed};
    case SQL_VARCHAR:
      return {adVarChar, 0};
    case SQL_LONGVARCHAR:
      return {adLongVarChar, adFldLong};
    case SQL_WCHAR:
      return {adWChar, adFldFixed};
    case SQL_WVARCHAR:
      return {adVarWChar, 0};
    case SQL_WLONGVARCHAR:
      return {adLongVarWChar, adFldLong};
    case SQL_BIT:
      return {adBoolean, adFldFixed};
    case SQL_TINYINT:
      return {isUnsigned ? adUnsignedTinyInt : adTinyInt, adFldFixed};
    case SQL_SMALLINT:
      return {isUnsigned ? adUnsignedSmallInt : adSmallInt, adFldFixed};
    case SQL_INTEGER:
      return {isUnsigned ? adUnsignedInt : adInteger, adFldFixed};
    case SQL_BIGINT:
      return {isUnsigned ? adUnsignedBigInt : adBigInt, adFldFixed};
    case SQL_REAL:
      return {adSingle, adFldFixed};
    case SQL_FLOAT:
    case SQL_DOUBLE:
      return {adDouble, adFldFixed};
    case SQL_NUMERIC:
    case SQL_DECIMAL:
      return {adNumeric, adFldFixed};
    case SQL_TYPE_DATE:
    case SQL_DATE:
      return {adDBDate, adFldFixed};
    case SQL_TYPE_TIME:
    case SQL_TIME:
      return {adDBTime, adFldFixed};
    case SQL_TYPE_TIMESTAMP:
    case SQL_TIMESTAMP:
      return {adDBTimeStamp, adFldFixed};
    case SQL_BINARY:
      return {adBinary, adFldFixed};
    case SQL_VARBINARY:
      return {adVarBinary, 0};
    case SQL_LONGVARBINARY:
      return {adLongVarBinary, adFldLong};
    case SQL_GUID:
      return {adGUID, adFldFixed};
    default:
      return {adVarWChar, 0};
  }
}
