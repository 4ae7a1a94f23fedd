#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <typeinfo>
#include <utility>

#include "dataaccess/odbcdataaccess.h"
#include "dataaccess/odbcfield.h"
#include "foundation/xchar.h"
#include "foundation/xexception.h"
#include "writer/texthelpers.h"

namespace {

// The variant conversion's answer for a value that does not fit the target.
constexpr int32_t kVariantOverflow = static_cast<int32_t>(0x8002000Au);

constexpr int32_t kDay19000101 = 109573;

__extension__ typedef unsigned __int128 Mantissa;

Mantissa MantissaOf(const AdoDecimal& value) {
  return (static_cast<Mantissa>(value.hi32) << 64) | value.lo64;
}

Mantissa PowerOfTen(int32_t exponent) {
  Mantissa result = 1;
  for (int32_t i = 0; i < exponent; ++i) result *= 10;
  return result;
}

bool IsNegative(const AdoDecimal& value) { return value.sign == kAdoDecimalNegative; }

int32_t Saturated(int64_t value) {
  if (value > INT32_MAX) return INT32_MAX;
  if (value < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(value);
}

// Cut toward zero; beyond the 32-bit range the result saturates (and a NaN
// gives 0) instead of the undefined bare conversion.
int32_t Truncated(double value) {
  if (std::isnan(value)) return 0;
  if (value >= 2147483647.0) return INT32_MAX;
  if (value <= -2147483648.0) return INT32_MIN;
  return static_cast<int32_t>(value);
}

int32_t TruncatedDecimal(const AdoDecimal& value) {
  const Mantissa whole = MantissaOf(value) / PowerOfTen(value.scale);
  if (whole > static_cast<Mantissa>(INT64_MAX)) return IsNegative(value) ? INT32_MIN : INT32_MAX;
  const int64_t magnitude = static_cast<int64_t>(whole);
  return Saturated(IsNegative(value) ? -magnitude : magnitude);
}

// The four-decimal text without trailing zeros ("2.5", "3", "1234.5679").
XString StrippedFixed(char* text) {
  size_t length = std::strlen(text);
  if (std::memchr(text, '.', length)) {
    while (length > 0 && text[length - 1] == '0') --length;
    if (length > 0 && text[length - 1] == '.') --length;
  }
  text[length] = 0;
  if (std::strcmp(text, "-0") == 0) return XString("0");
  return XString(text);
}

XString FixedText(double value) {
  // Room for every double: up to 309 digits before the point. The same
  // digits as "%.4f", without printf's cost on every value.
  char buffer[400];
  const std::to_chars_result end =
      std::to_chars(buffer, buffer + sizeof buffer - 1, value, std::chars_format::fixed, 4);
  *end.ptr = '\0';
  return StrippedFixed(buffer);
}

// NaN and the infinities are no number an importer reads: every conversion
// takes them as the missing value a null is.
// In place: every value read passes here, and a variant is costly to move.
void DropNonFinite(AdoVariant& value) {
  const uint16_t type = value.Type();
  if ((type == VT_R8 && !std::isfinite(value.R8())) ||
      (type == VT_R4 && !std::isfinite(value.R4()))) {
    value = AdoVariant::Null();
  }
}

// The same from the decimal's own digits, rounded half away from zero, so
// that no digit of a long exact number is lost on a detour through double.
XString FixedText(const AdoDecimal& value) {
  Mantissa mantissa = MantissaOf(value);
  int32_t scale = value.scale;
  if (scale > 4) {
    const Mantissa divisor = PowerOfTen(scale - 4);
    const Mantissa rest = mantissa % divisor;
    mantissa /= divisor;
    if (rest * 2 >= divisor) ++mantissa;
    scale = 4;
  }
  std::string digits;
  do {
    digits.insert(digits.begin(), static_cast<char>('0' + static_cast<int>(mantissa % 10)));
    mantissa /= 10;
  } while (mantissa != 0);
  while (digits.size() < static_cast<size_t>(scale) + 1) digits.insert(digits.begin(), '0');
  if (scale > 0) digits.insert(digits.size() - static_cast<size_t>(scale), 1, '.');
  if (IsNegative(value)) digits.insert(digits.begin(), '-');
  return StrippedFixed(digits.data());
}

XString DecimalText(int64_t value) {
  char text[24];
  *std::to_chars(text, text + sizeof text - 1, value).ptr = '\0';
  return XString(text);
}

XString UnsignedText(uint64_t value) {
  char text[24];
  *std::to_chars(text, text + sizeof text - 1, value).ptr = '\0';
  return XString(text);
}

XString TextOf(std::u16string_view wide) {
  XString text;
  BstrToXString(static_cast<int32_t>(wide.size()), wide.data(), text);
  return text;
}

XString TextOf(const AdoVariant& value) { return TextOf(std::u16string_view(value.Bstr())); }

// atoi of a text of digits only, saturating instead of overflowing.
int32_t DigitsToInt(const XString& digits) {
  int64_t value = 0;
  for (int32_t i = 0; i < digits.Length(); ++i) {
    value = value * 10 + (digits.Text()[i] - '0');
    if (value > INT32_MAX) return INT32_MAX;
  }
  return static_cast<int32_t>(value);
}

// atof of a text of digits with at most one '.', else 0. The text never
// has a sign or an exponent; read without the C library's locale.
double DigitsToDouble(const XString& text) {
  int32_t points = 0;
  for (int32_t i = 0; i < text.Length(); ++i) {
    const char c = text.Text()[i];
    if (c == '.') {
      ++points;
    } else if (!XIsDigit(c)) {
      return 0;
    }
  }
  if (points > 1) return 0;
  double value = 0;
  const char* begin = text.Text();
  const char* end = begin + text.Length();
  if (std::from_chars(begin, end, value, std::chars_format::fixed).ec != std::errc()) return 0;
  return value;
}

// The Oracle provider hands some integers over as negative decimals of
// scale 0; those are read as the variant conversion would read them.
bool IsOracleInteger(DBType type, const AdoVariant& value) {
  return type == kDBTypeOracleODBC && value.Type() == VT_DECIMAL && value.Decimal().scale == 0 &&
         IsNegative(value.Decimal());
}

int32_t DecimalAsInt(const AdoDecimal& value) {
  const Mantissa mantissa = MantissaOf(value);
  const Mantissa limit = static_cast<Mantissa>(IsNegative(value) ? 2147483648u : 2147483647u);
  if (mantissa > limit) {
    throw AdoError(kVariantOverflow, "Overflow.", "AdoVariant");
  }
  const int64_t magnitude = static_cast<int64_t>(mantissa);
  return static_cast<int32_t>(IsNegative(value) ? -magnitude : magnitude);
}

// The record set's field of the query field; a column the record set does
// not have ends the run like any other field failure.
std::optional<AdoField> FieldOf(ODBCDataAccess& self, DataAccessField* field) {
  try {
    return self.GetAdoField(field);
  } catch (const AdoError& failure) {
    throw self.ComErrorException(self.Connection(), failure);
  }
}

// Reads the current row's value of the field and converts it; none for no
// field, the XBase type or no current record set.
template <typename Result, typename Convert>
Result ReadValue(ODBCDataAccess& self, DataAccessField* field, Result none, Convert convert) {
  if (!field || self.DatabaseType() == kDBTypeDBaseXBase) return none;
  const std::optional<AdoField> ado = FieldOf(self, field);
  if (!ado) return none;
  try {
    return convert(ado->Value());
  } catch (const AdoError& failure) {
    throw self.FieldStatusException(self.Connection(), failure, *ado);
  }
}

// The same for the date getters: a value that overflowed its type reads as
// no date instead of ending the run.
template <typename Result, typename Convert>
Result ReadDateValue(ODBCDataAccess& self, DataAccessField* field, Result none, Convert convert) {
  if (!field || self.DatabaseType() == kDBTypeDBaseXBase) return none;
  const std::optional<AdoField> ado = FieldOf(self, field);
  if (!ado) return none;
  try {
    return convert(ado->Value());
  } catch (const AdoError& failure) {
    int32_t status = adFieldOK;
    try {
      status = ado->Status();
    } catch (const AdoError&) {
      // A closed record set: no status, so the failure stands.
    }
    if (status == adFieldDataOverflow) return none;
    throw self.FieldStatusException(self.Connection(), failure, *ado);
  }
}

// The date and time of an OLE date, the time rounded to the nearest
// millisecond: the fraction of a time such as 13:05:00 is not exact in
// binary, and cutting it would read 13:04:59.999. A time that rounds up to
// midnight belongs to the next day. Both null for 0.0, as FromOleDate.
XDateTime OleDateTime(double ole) {
  if (ole == 0.0 || !std::isfinite(ole)) return XDateTime();
  double whole = 0;
  const double fraction = std::fabs(std::modf(ole, &whole));
  int64_t ms = std::llround(fraction * XTime::kDay);
  XDate day = whole == 0.0 ? XDate(XDate::kOleEpoch) : VariantDateToDay(whole);
  if (ms >= XTime::kDay) {
    ms = 0;
    if (!day.IsNull()) day = XDate(day.Number() + 1);
  }
  return XDateTime(day, XTime(static_cast<int32_t>(ms)));
}

// The days of 400 years, after which the calendar's leap years repeat.
constexpr int32_t kDaysOf400Years = 146097;

// "YYYY-MM-DD" of an OLE date before 1600-01-01, the first day XDate holds
// (a year before 1 as ISO 8601 numbers it: 0000 is 1 BC, -0001 2 BC); "" for
// a later one and for one beyond any year a source keeps (16 bits with sign).
XString DayBeforeCalendar(double oleDate) {
  if (!std::isfinite(oleDate)) return XString();
  const double number = std::trunc(oleDate) + XDate::kOleEpoch;
  if (number >= 0 || number < -100.0 * kDaysOf400Years) return XString();
  // Read in a later cycle of 400 years, which has the same days.
  const int32_t cycles = static_cast<int32_t>(-number) / kDaysOf400Years + 1;
  int32_t year = 0;
  int32_t month = 0;
  int32_t day = 0;
  XDate::ToYMD(static_cast<int32_t>(number) + cycles * kDaysOf400Years, &year, &month, &day);
  year -= 400 * cycles;
  XString text;
  text.Format(24, "%s%04d-%02d-%02d", year < 0 ? "-" : "", year < 0 ? -year : year, month, day);
  return text;
}

XString& TrimClean(XString& text) {
  text.Trim();
  if (std::memchr(text.Text(), '\t', static_cast<size_t>(text.Length()))) text.RemoveChars("\t");
  return text;
}

void BlankLineControls(XString& text) {
  char* data = text.Data();
  for (int32_t i = 0; i < text.Length(); ++i) {
    if (data[i] == '\t' || data[i] == '\r' || data[i] == '\n') data[i] = ' ';
  }
}

}  // namespace

void BstrToXString(int32_t length, const char16_t* wide, XString& target) {
  if (!wide || length < -1) {
    target = "";
    return;
  }
  size_t count = 0;
  if (length == -1) {
    while (wide[count]) ++count;
  } else {
    count = static_cast<size_t>(length);
  }
  // Latin text (below U+0100, without the C1 range where the code page
  // differs) is its own bytes and holds no combining marks, so it skips the
  // code page's composing conversion: most values of a run are such text.
  for (size_t i = 0; i < count; ++i) {
    if (wide[i] >= 0x100 || (wide[i] >= 0x80 && wide[i] < 0xA0)) {
      target.WCharToWin(wide, static_cast<int32_t>(count), 0);
      return;
    }
  }
  target.Alloc(static_cast<int32_t>(count));
  char* bytes = target.Data();
  for (size_t i = 0; i < count; ++i) bytes[i] = static_cast<char>(wide[i]);
}

XDate VariantDateToDay(double oleDate) {
  if (oleDate == 0.0) return XDate(XDate::kNull);
  const double days = std::trunc(oleDate);
  // Far outside the calendar (or not a number): no date rather than an
  // undefined conversion.
  if (!(days > -2.0e9 && days < 2.0e9)) return XDate(XDate::kNull);
  const int64_t number = static_cast<int64_t>(days) + XDate::kOleEpoch;
  if (number > INT32_MAX || number < INT32_MIN) return XDate(XDate::kNull);
  return XDate(static_cast<int32_t>(number));
}

// ---- Rows and columns ----

int32_t ODBCDataAccess::GetRecordCount() {
  if (dbType_ == kDBTypeDBaseXBase || !recordset_) return 0;
  int64_t count = -1;
  try {
    count = recordset_->RecordCount();
    Log(8, "", "GetRecordCount: Finishing Getting Record Count.");
  } catch (const AdoError& failure) {
    Log(8, "", XString("GetRecordCount: ") + FormatComError(connection_.get(), failure));
    count = -1;
  }
  Log(8, "", "GetRecordCount: Validating RecordCount.");
  if (count == -1) {
    Log(8, "", "GetRecordCount: Lets determine record count manually.");
    count = 0;
    if (GetFirstRecord()) {
      count = 1;
      while (GetNextRecord()) ++count;
    }
  } else {
    Log(8, "", "GetRecordCount: Driver supports RecordCount");
  }
  const int32_t result = Saturated(count);
  Log(8, "", XString("GetRecordCount: Found Record Count of ") + DecimalText(result));
  return result;
}

bool ODBCDataAccess::GetFirstRecord() {
  ++rowSerial_;
  // Every row loop passes here, so a stop request ends it within one row.
  ThrowIfStopped();
  if (dbType_ == kDBTypeDBaseXBase || !recordset_) return false;
  try {
    if (recordset_->Eof() && recordset_->Bof()) return false;
    // Also rewinds rows that an earlier walk left at their end.
    recordset_->MoveFirst();
    return !recordset_->Eof();
  } catch (const AdoError& failure) {
    Log(8, "", XString("GetFirstRecord Error: ") + failure.Description().c_str());
  } catch (...) {
    Log(8, "", "GetFirstRecord Error: Unknown");
  }
  return false;
}

bool ODBCDataAccess::GetNextRecord() {
  ++rowSerial_;
  ThrowIfStopped();
  if (dbType_ == kDBTypeDBaseXBase || !recordset_) return false;
  try {
    recordset_->MoveNext();
    return !recordset_->Eof();
  } catch (const AdoError&) {
    return false;
  }
}

int32_t ODBCDataAccess::GetFieldCount() {
  if (dbType_ == kDBTypeDBaseXBase || !recordset_) return 0;
  try {
    return recordset_->FieldCount();
  } catch (const AdoError& failure) {
    throw ComErrorException(connection_.get(), failure);
  }
}

XString ODBCDataAccess::GetFieldName(int32_t index) {
  if (dbType_ == kDBTypeDBaseXBase || !recordset_) return XString();
  return XString(recordset_->Field(index).Name().c_str());
}

XString ODBCDataAccess::GetFieldTypeName(int32_t index) {
  if (dbType_ == kDBTypeDBaseXBase || !recordset_) return XString();
  switch (recordset_->Field(index).Type()) {
    case 0:
      return XString("Empty");
    case 2:
      return XString("SmallInt");
    case 3:
      return XString("Integer");
    case 4:
      return XString("Single");
    case 5:
      return XString("Double");
    case 6:
      return XString("Currency");
    case 7:
      return XString("Date");
    case 8:
      return XString("BSTR");
    case 9:
      return XString("Dispatch");
    case 10:
      return XString("Error");
    case 11:
      return XString("Boolean");
    case 12:
      return XString("Variant");
    case 13:
      return XString("Unknown");
    case 14:
      return XString("Decimal");
    case 16:
      return XString("TinyInt");
    case 17:
      return XString("UnsignedTinyInt");
    case 18:
      return XString("UnsignedSmallInt");
    case 19:
      return XString("UnsignedInt");
    case 20:
      return XString("Big Int");
    case 21:
      return XString("UnsignedBigInt");
    case 64:
      return XString("File Time");
    case 72:
      return XString("GUID");
    case 128:
      return XString("Binary");
    case 129:
      return XString("Char");
    case 130:
      return XString("WChar");
    case 131:
      return XString("Numeric");
    case 132:
      return XString("User Defined");
    case 133:
      return XString("DBDate");
    case 134:
      return XString("DBTime");
    case 135:
      return XString("DBTimeStamp");
    case 136:
      return XString("Chapter");
    case 138:
      return XString("Prop Variant");
    case 139:
      return XString("Var Numeric");
    case 200:
      return XString("VarChar");
    case 201:
      return XString("LongVarChar");
    case 202:
      return XString("VarWChar");
    case 203:
      return XString("LongVarWChar");
    case 204:
      return XString("VarBinary");
    case 205:
      return XString("LongVarBinary");
    case 8192:
      return XString("Array");
    default:
      return XString("UNKNOWN!");
  }
}

std::optional<AdoField> ODBCDataAccess::GetAdoField(DataAccessField* field) {
  if (dbType_ == kDBTypeDBaseXBase || !recordset_ || !field) return std::nullopt;
  // ODBCField is final: a type check does what a cast would, at every value.
  const ODBCField* odbcField =
      typeid(*field) == typeid(ODBCField) ? static_cast<const ODBCField*>(field) : nullptr;
  if ((options_ & OptFieldsByName) || !odbcField) {
    return recordset_->Field(std::string(field->GetName().Text()));
  }
  return recordset_->Field(static_cast<int16_t>(odbcField->ordinal));
}

// ---- Value getters ----

XString ODBCDataAccess::GetFieldText(DataAccessField* field) {
  if (!field || dbType_ == kDBTypeDBaseXBase) return XString();
  const std::optional<AdoField> ado = FieldOf(*this, field);
  if (!ado) return XString();
  try {
    // Every value of a run passes here: the common ones are converted where
    // the record set keeps them, as TranslateString would convert a copy.
    AdoValueView view;
    ado->Peek(&view);
    if (view.status == adFieldOK || view.status == adFieldIsNull) {
      switch (view.type) {
        case VT_EMPTY:
        case VT_NULL:
          return XString();
        case VT_BSTR:
          if (view.ascii) return XString(view.text.data(), static_cast<int32_t>(view.text.size()));
          break;
        case VT_I1:
        case VT_I2:
        case VT_I4:
        case VT_INT:
        case VT_I8:
          return DecimalText(view.signedValue);
        case VT_UI1:
        case VT_UI2:
        case VT_UI4:
        case VT_UI8:
          return UnsignedText(view.unsignedValue);
        case VT_R4:
        case VT_R8:
          return std::isfinite(view.realValue) ? FixedText(view.realValue) : XString();
        default:
          break;
      }
    }
    std::u16string_view wide;
    if (ado->TextView(&wide)) return TextOf(wide);
    return TranslateString(ado->Value());
  } catch (const AdoError& failure) {
    throw FieldStatusException(connection_.get(), failure, *ado);
  }
}

XString ODBCDataAccess::GetFieldTextClean(DataAccessField* field) {
  // One named result on every path, so that it is built in place rather
  // than copied on the way out.
  XString text = field ? GetFieldText(field) : XString();
  TrimClean(text);
  return text;
}

XString ODBCDataAccess::GetFieldTextOneLine(DataAccessField* field) {
  if (!field) return XString();
  XString text = GetFieldTextClean(field);
  text.Trim();
  BlankLineControls(text);
  return text;
}

XBuffer ODBCDataAccess::GetFieldBytes(DataAccessField* field) {
  if (!field || dbType_ == kDBTypeDBaseXBase) return XBuffer();
  const std::optional<AdoField> found = FieldOf(*this, field);
  if (!found) return XBuffer();
  AdoField ado = *found;
  AdoVariant value;
  int64_t size = 0;
  try {
    if (ado.Attributes() & adFldLong) {
      try {
        size = ado.ActualSize();
        value = ado.GetChunk(size);
      } catch (const AdoError&) {
        Log(8, "", XString("Could not read ByteArray Field value from ") + field->GetName());
        return XBuffer();
      }
    } else {
      value = ado.Value();
      size = ado.ActualSize();
    }
  } catch (const AdoError& failure) {
    throw FieldStatusException(connection_.get(), failure, ado);
  }
  if (size < 0) size = 0;
  if (value.Type() & VT_ARRAY) {
    const std::vector<uint8_t>& bytes = value.Bytes();
    const size_t count = std::min(bytes.size(), static_cast<size_t>(size));
    return XBuffer(bytes.data(), static_cast<uint32_t>(count));
  }
  if (value.IsNull()) return XBuffer();
  XString text;
  if (value.Type() == VT_BSTR) {
    const std::u16string& wide = value.Bstr();
    const size_t units = std::min(wide.size(), static_cast<size_t>(size));
    BstrToXString(static_cast<int32_t>(units), wide.data(), text);
  } else {
    text = TranslateString(std::move(value));
  }
  return XBuffer(text.Text(), static_cast<uint32_t>(text.Length()));
}

XDate ODBCDataAccess::GetFieldDate(DataAccessField* field) {
  // Read where the record set keeps it when it can be read at all: every
  // date column of every row passes here.
  if (field && dbType_ != kDBTypeDBaseXBase) {
    const std::optional<AdoField> ado = FieldOf(*this, field);
    if (!ado) return XDate(XDate::kNull);
    AdoValueView view;
    try {
      ado->Peek(&view);
    } catch (const AdoError& failure) {
      throw FieldStatusException(connection_.get(), failure, *ado);
    }
    if (view.status == adFieldOK || view.status == adFieldIsNull) {
      return view.type == VT_DATE ? VariantDateToDay(view.realValue) : XDate(XDate::kNull);
    }
  }
  return ReadDateValue(*this, field, XDate(XDate::kNull), [](const AdoVariant& value) {
    return value.Type() == VT_DATE ? VariantDateToDay(value.Date()) : XDate(XDate::kNull);
  });
}

XString ODBCDataAccess::GetFieldDayBeforeCalendar(DataAccessField* field) {
  if (!field || dbType_ == kDBTypeDBaseXBase) return XString();
  const std::optional<AdoField> ado = FieldOf(*this, field);
  if (!ado) return XString();
  AdoValueView view;
  try {
    ado->Peek(&view);
  } catch (const AdoError& failure) {
    throw FieldStatusException(connection_.get(), failure, *ado);
  }
  // A value of another status is one GetFieldDate reads as none or raises on.
  if (view.status != adFieldOK || view.type != VT_DATE) return XString();
  return DayBeforeCalendar(view.realValue);
}

XDateTime ODBCDataAccess::GetFieldDateTime(DataAccessField* field) {
  return ReadDateValue(*this, field, XDateTime(), [](const AdoVariant& value) {
    return value.Type() == VT_DATE ? OleDateTime(value.Date()) : XDateTime();
  });
}

XTime ODBCDataAccess::GetFieldTime(DataAccessField* field) {
  return ReadDateValue(*this, field, XTime(XTime::kNull), [](const AdoVariant& value) {
    return value.Type() == VT_DATE ? OleDateTime(value.Date()).Time() : XTime(XTime::kNull);
  });
}

int32_t ODBCDataAccess::GetFieldInt(DataAccessField* field) {
  return ReadValue(*this, field, int32_t{0},
                   [this](AdoVariant value) { return TranslateInt(std::move(value)); });
}

int32_t ODBCDataAccess::GetFieldLong(DataAccessField* field) {
  return ReadValue(*this, field, int32_t{0},
                   [this](AdoVariant value) { return TranslateLong(std::move(value)); });
}

float ODBCDataAccess::GetFieldFloat(DataAccessField* field) {
  return ReadValue(*this, field, 0.0f,
                   [this](AdoVariant value) { return TranslateFloat(std::move(value)); });
}

double ODBCDataAccess::GetFieldDouble(DataAccessField* field) {
  return ReadValue(*this, field, 0.0,
                   [this](AdoVariant value) { return TranslateDouble(std::move(value)); });
}

bool ODBCDataAccess::GetFieldBool(DataAccessField* field) {
  return ReadValue(*this, field, false,
                   [this](AdoVariant value) { return TranslateBool(std::move(value)); });
}

XString ODBCDataAccess::GetFieldBoolText(DataAccessField* field) {
  if (!field) return XString();
  if (dbType_ == kDBTypeDBaseXBase) return XString("0");
  return XString(GetFieldBool(field) ? "1" : "0");
}

bool ODBCDataAccess::IsFieldNull(DataAccessField* field) {
  if (!field) return true;
  if (dbType_ == kDBTypeDBaseXBase) return false;
  return ReadValue(*this, field, true,
                   [](const AdoVariant& value) { return value.Type() == VT_NULL; });
}

bool ODBCDataAccess::IsFieldTextEmpty(DataAccessField* field) {
  return IsFieldTextBlank(field, false);
}

bool ODBCDataAccess::IsFieldTextEmptyOrZero(DataAccessField* field) {
  return IsFieldTextBlank(field, true);
}

bool ODBCDataAccess::IsFieldTextBlank(DataAccessField* field, bool zeroToo) {
  if (field && dbType_ != kDBTypeDBaseXBase) {
    const std::optional<AdoField> ado = FieldOf(*this, field);
    AdoValueView view;
    bool peeked = false;
    if (ado) {
      try {
        ado->Peek(&view);
        peeked = view.status == adFieldOK || view.status == adFieldIsNull;
      } catch (const AdoError&) {
        // GetFieldTextClean below reports it.
      }
    }
    if (peeked && (view.type == VT_NULL || view.type == VT_EMPTY)) return true;
    if (peeked && view.ascii) {
      // Trimmed, the text has no TAB at either end, so the TABs that the
      // clean text drops cannot make it empty or "0".
      std::string_view text = view.text;
      while (!text.empty() && XIsSpace(text.front())) text.remove_prefix(1);
      while (!text.empty() && XIsSpace(text.back())) text.remove_suffix(1);
      return text.empty() || (zeroToo && text == "0");
    }
  }
  const XString text = GetFieldTextClean(field);
  return text.IsEmpty() || (zeroToo && text == "0");
}

XString ODBCDataAccess::GetFieldTextZeroBlank(DataAccessField* field) {
  XString text = GetFieldTextClean(field);
  return text == "0" ? XString() : text;
}

XString ODBCDataAccess::GetFieldTextNABlank(DataAccessField* field) {
  XString text = GetFieldTextClean(field);
  return text == "N/A" ? XString() : text;
}

XString ODBCDataAccess::GetFieldTextOneLineTrimmed(DataAccessField* field) {
  XString text = GetFieldTextOneLine(field);
  text.Trim();
  return text == "0" ? XString() : text;
}

XDate ODBCDataAccess::GetFieldDateNoDefault(DataAccessField* field) {
  const XDate day = GetFieldDate(field);
  return day.Number() == kDay19000101 ? XDate(XDate::kNull) : day;
}

// ---- Conversions of a provider value ----

bool ODBCDataAccess::TakeAsOracleInteger(AdoVariant& value) {
  DropNonFinite(value);
  if (!IsOracleInteger(dbType_, value)) return false;
  Log(4, "ODBCDataAccess::TranslateInt", "Possibly wrong type trying as Int");
  return true;
}

XString ODBCDataAccess::TranslateString(AdoVariant value) {
  if (TakeAsOracleInteger(value)) {
    return DecimalText(DecimalAsInt(value.Decimal()));
  }
  switch (value.Type()) {
    case VT_I1:
      return DecimalText(value.I1());
    case VT_UI1:
      return DecimalText(value.UI1());
    case VT_I2:
      return DecimalText(value.I2());
    case VT_UI2:
      return DecimalText(value.UI2());
    case VT_I4:
    case VT_INT:
      return DecimalText(value.I4());
    case VT_UI4:
      return UnsignedText(value.UI4());
    case VT_I8:
      return DecimalText(value.I8());
    case VT_UI8:
      return UnsignedText(value.UI8());
    case VT_R4:
      return FixedText(value.R4());
    case VT_R8:
      return FixedText(value.R8());
    case VT_DECIMAL:
      return FixedText(value.Decimal());
    case VT_DATE:
      return OleDateTime(value.Date()).Format("YYYY/MM/DD HH:NN:SS");
    case VT_BSTR:
      return TextOf(value);
    case VT_BOOL:
      return XString(value.BoolVal() != 0 ? "True" : "False");
    default:
      return XString();
  }
}

int32_t ODBCDataAccess::TranslateInt(AdoVariant value) {
  if (TakeAsOracleInteger(value)) {
    return DecimalAsInt(value.Decimal());
  }
  switch (value.Type()) {
    case VT_I1:
      return value.I1();
    case VT_UI1:
      return value.UI1();
    case VT_I2:
      return value.I2();
    case VT_UI2:
      return value.UI2();
    case VT_I4:
    case VT_INT:
      return value.I4();
    case VT_UI4:
      return static_cast<int32_t>(value.UI4());
    case VT_I8:
      return static_cast<int32_t>(static_cast<uint32_t>(value.I8()));
    case VT_UI8:
      return static_cast<int32_t>(static_cast<uint32_t>(value.UI8()));
    case VT_R4:
      return Truncated(value.R4());
    case VT_R8:
      return Truncated(value.R8());
    case VT_DECIMAL:
      return TruncatedDecimal(value.Decimal());
    case VT_BSTR: {
      const XString text = TextOf(value);
      return text.IsNumeric() ? DigitsToInt(text) : 0;
    }
    case VT_BOOL:
      return value.BoolVal() != 0 ? 1 : 0;
    default:
      return 0;
  }
}

int32_t ODBCDataAccess::TranslateLong(AdoVariant value) { return TranslateInt(std::move(value)); }

float ODBCDataAccess::TranslateFloat(AdoVariant value) {
  if (TakeAsOracleInteger(value)) {
    return static_cast<float>(value.Decimal().ToDouble());
  }
  switch (value.Type()) {
    case VT_R4:
      return value.R4();
    case VT_BSTR:
      return static_cast<float>(DigitsToDouble(TextOf(value)));
    case VT_CY:
      return 0;
    default:
      return static_cast<float>(TranslateDouble(std::move(value)));
  }
}

double ODBCDataAccess::TranslateDouble(AdoVariant value) {
  if (TakeAsOracleInteger(value)) {
    return value.Decimal().ToDouble();
  }
  switch (value.Type()) {
    case VT_I1:
      return value.I1();
    case VT_UI1:
      return value.UI1();
    case VT_I2:
      return value.I2();
    case VT_UI2:
      return value.UI2();
    case VT_I4:
    case VT_INT:
      return value.I4();
    case VT_UI4:
      return value.UI4();
    case VT_I8:
      return static_cast<double>(value.I8());
    case VT_UI8:
      return static_cast<double>(value.UI8());
    case VT_R4:
      return value.R4();
    case VT_R8:
      return value.R8();
    case VT_DECIMAL:
      return value.Decimal().ToDouble();
    case VT_CY:
      return static_cast<double>(value.Cy()) / 10000.0;
    case VT_BSTR:
      return DigitsToDouble(TextOf(value));
    case VT_BOOL:
      return value.BoolVal() != 0 ? 1 : 0;
    default:
      return 0;
  }
}

bool ODBCDataAccess::TranslateBool(AdoVariant value) {
  DropNonFinite(value);
  switch (value.Type()) {
    case VT_I1:
      return value.I1() != 0;
    case VT_UI1:
      return value.UI1() != 0;
    case VT_I2:
      return value.I2() != 0;
    case VT_UI2:
      return value.UI2() != 0;
    case VT_I4:
    case VT_INT:
      return value.I4() != 0;
    case VT_UI4:
      return value.UI4() != 0;
    case VT_I8:
      return value.I8() != 0;
    case VT_UI8:
      return value.UI8() != 0;
    case VT_R4:
      return value.R4() != 0.0f;
    case VT_R8:
      return value.R8() != 0.0;
    case VT_DECIMAL:
      return MantissaOf(value.Decimal()) != 0;
    case VT_BSTR: {
      // Sources keep flags as words too: "N" is as false as 0.
      return ReadFlagText(TextOf(value)) != kFlagNo;
    }
    case VT_BOOL:
      return value.BoolVal() != 0;
    default:
      return false;
  }
}
