// The value of a field as the data-access code receives it: a VARIANT-like
// tagged value with the VT type codes that its conversions switch on. Text
// is UTF-16 as BSTRs were; dates are OLE dates; exact decimals keep the OLE
// DECIMAL layout.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

enum AdoVarType : uint16_t {
  VT_EMPTY = 0,
  VT_NULL = 1,
  VT_I2 = 2,
  VT_I4 = 3,
  VT_R4 = 4,
  VT_R8 = 5,
  VT_CY = 6,
  VT_DATE = 7,
  VT_BSTR = 8,
  VT_DISPATCH = 9,
  VT_ERROR = 10,
  VT_BOOL = 11,
  VT_VARIANT = 12,
  VT_UNKNOWN = 13,
  VT_DECIMAL = 14,
  VT_I1 = 16,
  VT_UI1 = 17,
  VT_UI2 = 18,
  VT_UI4 = 19,
  VT_I8 = 20,
  VT_UI8 = 21,
  VT_INT = 22,
  VT_UINT = 23,
  VT_ARRAY = 0x2000,
};

constexpr uint8_t kAdoDecimalNegative = 0x80;

// An exact decimal: the 96-bit unsigned mantissa (hi32:lo64) divided by ten
// to the power of scale (0 to 28), negative when sign is kAdoDecimalNegative.
struct AdoDecimal {
  uint8_t scale = 0;
  uint8_t sign = 0;
  uint32_t hi32 = 0;
  uint64_t lo64 = 0;

  // Parses "[+|-]digits[.digits]" (either digit run may be empty, not both).
  // Fraction digits beyond 28, or beyond what 96 bits hold, are rounded off;
  // false when the text is malformed or the whole part does not fit.
  static bool FromText(const std::string& text, AdoDecimal* result);
  // The exact text with scale decimals, e.g. "-12.50"; '.' always.
  std::string ToText() const;
  double ToDouble() const;
};

// OLE date of a broken-down local date and time: days since 1899-12-30, the
// fraction being the time of day (before 1899-12-30 the fraction counts
// forward from the day, as OLE dates do: -1.25 is 1899-12-29 06:00).
double AdoOleDate(int32_t year, int32_t month, int32_t day, int32_t hour = 0, int32_t minute = 0,
                  int32_t second = 0, int32_t millisecond = 0);

class AdoVariant {
 public:
  AdoVariant() = default;  // VT_EMPTY

  static AdoVariant Null();
  static AdoVariant FromI1(int8_t value);
  static AdoVariant FromUI1(uint8_t value);
  static AdoVariant FromI2(int16_t value);
  static AdoVariant FromUI2(uint16_t value);
  static AdoVariant FromI4(int32_t value);
  static AdoVariant FromInt(int32_t value);  // VT_INT
  static AdoVariant FromUI4(uint32_t value);
  static AdoVariant FromUInt(uint32_t value);  // VT_UINT
  static AdoVariant FromI8(int64_t value);
  static AdoVariant FromUI8(uint64_t value);
  static AdoVariant FromR4(float value);
  static AdoVariant FromR8(double value);
  static AdoVariant FromCy(int64_t tenThousandths);
  static AdoVariant FromDate(double oleDate);
  static AdoVariant FromBool(bool value);  // VARIANT_BOOL -1 or 0
  static AdoVariant FromError(int32_t code);
  static AdoVariant FromDecimal(const AdoDecimal& value);
  static AdoVariant FromBstr(std::u16string text);
  static AdoVariant FromText(const std::string& win1252);   // a BSTR of Windows-1252 text
  static AdoVariant FromBytes(std::vector<uint8_t> bytes);  // VT_ARRAY | VT_UI1

  uint16_t Type() const { return type_; }
  bool IsNull() const { return type_ == VT_NULL; }
  bool IsEmpty() const { return type_ == VT_EMPTY; }

  // Each getter raises AdoError (kAdoErrTypeMismatch) for a value of
  // another type. I4 also reads VT_INT, UI4 also VT_UINT.
  int8_t I1() const;
  uint8_t UI1() const;
  int16_t I2() const;
  uint16_t UI2() const;
  int32_t I4() const;
  uint32_t UI4() const;
  int64_t I8() const;
  uint64_t UI8() const;
  float R4() const;
  double R8() const;
  int64_t Cy() const;
  double Date() const;
  int16_t BoolVal() const;  // -1 for true
  int32_t ErrorCode() const;
  const AdoDecimal& Decimal() const;
  const std::u16string& Bstr() const;
  std::string BstrText() const;  // the BSTR in Windows-1252 (codepage.h rules)
  const std::vector<uint8_t>& Bytes() const;

 private:
  static AdoVariant MakeSigned(uint16_t type, int64_t value);
  static AdoVariant MakeUnsigned(uint16_t type, uint64_t value);
  void Expect(uint16_t type, uint16_t alternative = VT_EMPTY) const;

  uint16_t type_ = VT_EMPTY;
  int64_t signed_ = 0;
  uint64_t unsigned_ = 0;
  double real_ = 0;
  AdoDecimal decimal_;
  std::u16string text_;
  std::vector<uint8_t> bytes_;
};
