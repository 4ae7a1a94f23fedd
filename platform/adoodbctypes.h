// What the ODBC connection knows of types and values without asking the
// driver: the field type of an ODBC column type, the C type a value is read
// as, and the variant a driver's buffer holds. No function here makes a
// driver call, so each can be tested on bytes alone.
#pragma once

#include <sql.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/adofield.h"

// The field type and attribute bits (adFldLong, adFldFixed) of an ODBC
// column type; isUnsigned chooses between the signed and unsigned integer
// types. Types without a counterpart read as adVarWChar text.
struct AdoOdbcTypeMap {
  int32_t type;
  int32_t attributes;
};
AdoOdbcTypeMap AdoMapOdbcType(int32_t sqlType, bool isUnsigned);

namespace adoodbc {

// The text with the ASCII letters a-z made capitals; other bytes stay.
std::string AsciiUpper(std::string text);
// Whether an ODBC column type is one of the integer types, whose sign the
// driver tells apart.
bool IsIntegerType(SQLSMALLINT type);
// A narrow text of the driver (UTF-8) as the wide value the layer hands
// on, through the program's code page so that a character without a
// Windows-1252 byte becomes its nearest letter as any other text does.
std::u16string NarrowText(const char* utf8, size_t length);
// Text whose narrow bytes read the same in every ASCII-based character set;
// a '?' may stand for a character a driver could not convert, and a NUL
// may end a narrow text early.
bool IsPlainAscii(const unsigned char* bytes, size_t size);

// The C type and buffer size a value of a fixed-size column is read with;
// a C type of 0 for text and binary values, whose size is not fixed.
struct FixedFormat {
  SQLSMALLINT cType;
  SQLLEN width;
};

// Decimals travel as text, so that no digit is lost on the way.
constexpr SQLLEN kDecimalTextBytes = 128;

FixedFormat FixedFormatOf(int32_t type);
bool IsBinaryType(int32_t type);
// The cell of a fixed-size value as the driver left it in data (in the
// format FixedFormatOf gives for the type). A decimal that no decimal
// holds, or a date or time out of range, gives an empty value with the
// overflow or cannot-convert status; NaN and the infinities of an exact
// number read as doubles.
AdoCell FixedCell(int32_t type, const unsigned char* data, SQLLEN indicator);

}  // namespace adoodbc
