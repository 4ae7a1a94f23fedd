/*
 * Builds, converts and reads the tagged values passed through the data-access code. A factory
 * stores the type code and fills one of the storage members; a getter first runs Expect on the
 * code and then reads a member, so both must agree on which member serves a type. Decimals go from
 * text to a 96-bit mantissa and back through a 128-bit accumulator, and dates become day counts
 * relative to 1899-12-30. Text is held as UTF-16 and converted only in FromText and BstrText.
 */
#include "platform/adovariant.h"

#include <algorithm>
#include <utility>

#include "platform/adoerror.h"
#include "platform/codepage.h"

namespace {

// The accumulator holds 38 decimal digits, since 10^38 is below 2^128. __extension__ keeps
// pedantic GCC and Clang builds from complaining about the non-standard type.
__extension__ typedef unsigned __int128 Mantissa;

const Mantissa kMaxMantissa = (static_cast<Mantissa>(1) << 96) - 1;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Days from 1970-01-01 in the proleptic Gregorian calendar.
int64_t DaysFromCivil(int64_t year, int64_t month, int64_t day) {
  // January and February count as the last months of the previous year, so a leap day falls at the
  // year's end and shifts no later month.
  year -= month <= 2 ? 1 : 0;
  // Integer division truncates towards zero, so negative years are lowered by 399 first: year -1
  // gives era -1 and yearOfEra 399.
  const int64_t era = (year >= 0 ? year : year - 399) / 400;
  const int64_t yearOfEra = year - era * 400;
  // Days since 1 March: 1 March gives 0, and 30 December gives (153 * 9 + 2) / 5 + 29 = 304.
  const int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  return era * 146097 + dayOfEra - 719468;
}

const char* TypeName(uint16_t type) {
  switch (type) {
    case VT_EMPTY:
      return "VT_EMPTY";
    case VT_NULL:
      return "VT_NULL";
    case VT_I2:
      return "VT_I2";
    case VT_I4:
      return "VT_I4";
    case VT_R4:
      return "VT_R4";
    case VT_R8:
      return "VT_R8";
    case VT_CY:
      return "VT_CY";
    case VT_DATE:
      return "VT_DATE";
    case VT_BSTR:
      return "VT_BSTR";
    case VT_ERROR:
      return "VT_ERROR";
    case VT_BOOL:
      return "VT_BOOL";
    case VT_DECIMAL:
      return "VT_DECIMAL";
    case VT_I1:
      return "VT_I1";
    case VT_UI1:
      return "VT_UI1";
    case VT_UI2:
      return "VT_UI2";
    case VT_UI4:
      return "VT_UI4";
    case VT_I8:
      return "VT_I8";
    case VT_UI8:
      return "VT_UI8";
    case VT_INT:
      return "VT_INT";
    case VT_UINT:
      return "VT_UINT";
    case VT_ARRAY | VT_UI1:
      return "VT_ARRAY|VT_UI1";
    default:
      return "another type";
  }
}

}  // namespace

// Writes to result only on success, so a caller's value survives a false return.
bool AdoDecimal::FromText(const std::string& text, AdoDecimal* result) {
  size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  std::string whole, fraction;
  while (i < text.size() && IsDigit(text[i])) {
    whole += text[i++];
  }
  if (i < text.size() && text[i] == '.') {
    ++i;
    while (i < text.size() && IsDigit(text[i])) {
      fraction += text[i++];
    }
  }
  // Every character must have been consumed, which rejects "1e5" and " 1"; a sign or point without
  // a digit fails too.
  if (i != text.size() || (whole.empty() && fraction.empty())) {
    return false;
  }
  // For an empty or all-zero run the search returns npos, and min turns that into erasing the
  // whole string. Leading zeros therefore never count towards the digit limit.
  whole.erase(0, std::min(whole.find_first_not_of('0'), whole.size()));
  // The largest mantissa has 29 digits. This check also keeps the unsigned 38 - whole.size() below
  // from wrapping.
  if (whole.size() > 29) {
    return false;
  }
  // Drop fraction digits, rounding half away from zero, until the mantissa
  // fits; 38 digits always fit the accumulator.
  size_t keep = std::min<size_t>({fraction.size(), 28, 38 - whole.size()});
  // Each pass starts again from the original digits, so a value is never rounded twice. For
  // "7922816251426433759354395033.56", two decimals are too large, one decimal rounds up to just
  // past the limit, and none gives 7922816251426433759354395034.
  for (;;) {
    Mantissa mantissa = 0;
    for (char c : whole) {
      mantissa = mantissa * 10 + static_cast<unsigned>(c - '0');
    }
    for (size_t j = 0; j < keep; ++j) {
      mantissa = mantissa * 10 + static_cast<unsigned>(fraction[j] - '0');
    }
    if (keep < fraction.size() && fraction[keep] >= '5') {
      ++mantissa;
    }
    if (mantissa <= kMaxMantissa) {
      // The scale counts the digits kept, trailing zeros included, so "12.50" is stored as 1250
      // with scale 2. The sign is kept even for zero.
      result->scale = static_cast<uint8_t>(keep);
      result->sign = negative ? kAdoDecimalNegative : 0;
      result->hi32 = static_cast<uint32_t>(mantissa >> 64);
      result->lo64 = static_cast<uint64_t>(mantissa);
      return true;
    }
    if (keep == 0) {
      return false;
    }
    --keep;
  }
}

std::string AdoDecimal::ToText() const {
  Mantissa mantissa = (static_cast<Mantissa>(hi32) << 64) | lo64;
  const bool isZero = mantissa == 0;
  std::string digits;
  // Digits come out lowest first; the do loop gives zero its one digit.
  do {
    digits += static_cast<char>('0' + static_cast<int>(mantissa % 10));
    mantissa /= 10;
  } while (mantissa != 0);
  // Padding guarantees a digit before the point: mantissa 5 with scale 1 becomes "50", is reversed
  // to "05" and prints as "0.5".
  while (digits.size() < static_cast<size_t>(scale) + 1) {
    digits += '0';
  }
  std::reverse(digits.begin(), digits.end());
  if (scale > 0) {
    digits.insert(digits.size() - scale, 1, '.');
  }
  if (sign == kAdoDecimalNegative && !isZero) {
    digits.insert(0, 1, '-');
  }
  return digits;
}

// Divides by ten once per decimal place, so 1250 with scale 2 passes through 125 to 12.5. The
// result may be rounded; ToText is the exact form.
double AdoDecimal::ToDouble() const {
  const Mantissa mantissa = (static_cast<Mantissa>(hi32) << 64) | lo64;
  long double value = static_cast<long double>(mantissa);
  for (int i = 0; i < scale; ++i) {
    value /= 10;
  }
  return static_cast<double>(sign == kAdoDecimalNegative ? -value : value);
}

double AdoOleDate(int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute,
                  int32_t second, int32_t millisecond) {
  const int64_t days = DaysFromCivil(year, month, day) - DaysFromCivil(1899, 12, 30);
  const double time = ((hour * 60.0 + minute) * 60.0 + second + millisecond / 1000.0) / 86400.0;
  // Before the epoch the time is subtracted, to move the fraction away from zero: 1899-12-29 06:00
  // is -1 - 0.25 = -1.25. Adding it would give -0.75, which means 18:00 on 1899-12-30.
  return days >= 0 ? static_cast<double>(days) + time : static_cast<double>(days) - time;
}

AdoVariant AdoVariant::Null() {
  AdoVariant v;
  v.type_ = VT_NULL;
  return v;
}

// Widening to 64 bits preserves the value, so the matching getter can narrow it back without loss.
// Pass only types whose getter reads signed_.
AdoVariant AdoVariant::MakeSigned(uint16_t type, int64_t value) {
  AdoVariant v;
  v.type_ = type;
  v.signed_ = value;
  return v;
}

AdoVariant AdoVariant::MakeUnsigned(uint16_t type, uint64_t value) {
  AdoVariant v;
  v.type_ = type;
  v.unsigned_ = value;
  return v;
}

AdoVariant AdoVariant::FromI1(int8_t value) { return MakeSigned(VT_I1, value); }
AdoVariant AdoVariant::FromI2(int16_t value) { return MakeSigned(VT_I2, value); }
AdoVariant AdoVariant::FromI4(int32_t value) { return MakeSigned(VT_I4, value); }
AdoVariant AdoVariant::FromInt(int32_t value) { return MakeSigned(VT_INT, value); }
AdoVariant AdoVariant::FromI8(int64_t value) { return MakeSigned(VT_I8, value); }
// The amount is a scaled integer: 12.5 is passed as 125000, and Cy returns that same count.
AdoVariant AdoVariant::FromCy(int64_t tenThousandths) { return MakeSigned(VT_CY, tenThousandths); }
AdoVariant AdoVariant::FromError(int32_t code) { return MakeSigned(VT_ERROR, code); }
// True is -1, so compare BoolVal with zero, not with 1.
AdoVariant AdoVariant::FromBool(bool value) { return MakeSigned(VT_BOOL, value ? -1 : 0); }
AdoVariant AdoVariant::FromUI1(uint8_t value) { return MakeUnsigned(VT_UI1, value); }
AdoVariant AdoVariant::FromUI2(uint16_t value) { return MakeUnsigned(VT_UI2, value); }
AdoVariant AdoVariant::FromUI4(uint32_t value) { return MakeUnsigned(VT_UI4, value); }
AdoVariant AdoVariant::FromUInt(uint32_t value) { return MakeUnsigned(VT_UINT, value); }
AdoVariant AdoVariant::FromUI8(uint64_t value) { return MakeUnsigned(VT_UI8, value); }

AdoVariant AdoVariant::FromR4(float value) {
  AdoVariant v;
  v.type_ = VT_R4;
  v.real_ = value;
  return v;
}

AdoVariant AdoVariant::FromR8(double value) {
  AdoVariant v;
  v.type_ = VT_R8;
  v.real_ = value;
  return v;
}

AdoVariant AdoVariant::FromDate(double oleDate) {
  AdoVariant v;
  v.type_ = VT_DATE;
  v.real_ = oleDate;
  return v;
}

AdoVariant AdoVariant::FromDecimal(const AdoDecimal& value) {
  AdoVariant v;
  v.type_ = VT_DECIMAL;
  v.decimal_ = value;
  return v;
}

AdoVariant AdoVariant::FromBstr(std::u16string text) {
  AdoVariant v;
  v.type_ = VT_BSTR;
  v.text_ = std::move(text);
  return v;
}

AdoVariant AdoVariant::FromText(const std::string& win1252) {
  return FromBstr(Win1252ToUtf16(win1252.data(), win1252.size()));
}

AdoVariant AdoVariant::FromBytes(std::vector<uint8_t> bytes) {
  AdoVariant v;
  v.type_ = VT_ARRAY | VT_UI1;
  v.bytes_ = std::move(bytes);
  return v;
}

// VT_EMPTY as the alternative means there is none. Without that test, an empty value would match
// the default and read as zero instead of raising the error. The message names only the first
// accepted type.
void AdoVariant::Expect(uint16_t type, uint16_t alternative) const {
  if (type_ != type && (alternative == VT_EMPTY || type_ != alternative)) {
    throw AdoError(kAdoErrTypeMismatch,
                   std::string("Type mismatch: the value is ") + TypeName(type_) + ", not " +
                       TypeName(type) + ".",
                   "AdoVariant");
  }
}

int8_t AdoVariant::I1() const {
  Expect(VT_I1);
  return static_cast<int8_t>(signed_);
}

uint8_t AdoVariant::UI1() const {
  Expect(VT_UI1);
  return static_cast<uint8_t>(unsigned_);
}

int16_t AdoVariant::I2() const {
  Expect(VT_I2);
  return static_cast<int16_t>(signed_);
}

uint16_t AdoVariant::UI2() const {
  Expect(VT_UI2);
  return static_cast<uint16_t>(unsigned_);
}

// VT_INT is accepted because it is stored just like VT_I4. Nothing else is converted, so even a
// VT_I2 raises the error.
int32_t AdoVariant::I4() const {
  Expect(VT_I4, VT_INT);
  return static_cast<int32_t>(signed_);
}

uint32_t AdoVariant::UI4() const {
  Expect(VT_UI4, VT_UINT);
  return static_cast<uint32_t>(unsigned_);
}

int64_t AdoVariant::I8() const {
  Expect(VT_I8);
  return signed_;
}

uint64_t AdoVariant::UI8() const {
  Expect(VT_UI8);
  return unsigned_;
}

float AdoVariant::R4() const {
  Expect(VT_R4);
  return static_cast<float>(real_);
}

double AdoVariant::R8() const {
  Expect(VT_R8);
  return real_;
}

int64_t AdoVariant::Cy() const {
  Expect(VT_CY);
  return signed_;
}

double AdoVariant::Date() const {
  Expect(VT_DATE);
  return real_;
}

int16_t AdoVariant::BoolVal() const {
  Expect(VT_BOOL);
  return static_cast<int16_t>(signed_);
}

int32_t AdoVariant::ErrorCode() const {
  Expect(VT_ERROR);
  return static_cast<int32_t>(signed_);
}

// The reference points into this variant, as do those from Bstr and Bytes; it must not outlive the
// variant, so copy the result when calling on a temporary.
const AdoDecimal& AdoVariant::Decimal() const {
  Expect(VT_DECIMAL);
  return decimal_;
}

const std::u16string& AdoVariant::Bstr() const {
  Expect(VT_BSTR);
  return text_;
}

std::string AdoVariant::BstrText() const {
  Expect(VT_BSTR);
  return Utf16ToWin1252(text_.data(), text_.size());
}

const std::vector<uint8_t>& AdoVariant::Bytes() const {
  Expect(VT_ARRAY | VT_UI1);
  return bytes_;
}
