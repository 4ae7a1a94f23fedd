#include <cmath>
#include <cstdint>

#include "dataaccess/dataaccessbase.h"
#include "foundation/xchar.h"
#include "foundation/xdate.h"
#include "writer/dataaccessfield.h"
#include "writer/exportcolumn.h"
#include "writer/texthelpers.h"

namespace {

// Room for any double in fixed-point form: up to 309 digits before the point.
constexpr int32_t kFixedSize = 400;

// The part of a source value a failure line shows.
constexpr int32_t kShownValueLength = 40;

void BlankControls(XString& text, bool tabs) {
  char* data = text.Data();
  for (int32_t i = 0; i < text.Length(); ++i) {
    if (data[i] == '\r' || data[i] == '\n' || (tabs && data[i] == '\t')) data[i] = ' ';
  }
}

XString Blanked(const XString& text) { return text == "0" ? XString() : text; }

// A double cut toward zero; a value beyond the 32-bit range saturates and a
// NaN gives 0, where the bare conversion would be undefined.
int64_t TruncatedInt(double value) {
  if (std::isnan(value)) return 0;
  if (value >= 2147483647.0) return INT32_MAX;
  if (value <= -2147483648.0) return INT32_MIN;
  return static_cast<int64_t>(value);
}

// A number too large for its float (the conversions already read NaN and
// infinities as missing) prints as a missing number does, never as "inf".
XString Fixed(double value, const char* format) {
  if (!std::isfinite(value)) value = 0;
  XString text;
  text.Format(kFixedSize, format, value);
  return text;
}

// Reads least to most digits at *at, moving past them.
bool ReadDigits(const char** at, int32_t least, int32_t most, int32_t* value) {
  int32_t count = 0;
  *value = 0;
  while (count < most && XIsDigit(**at)) {
    *value = *value * 10 + (**at - '0');
    ++*at;
    ++count;
  }
  return count >= least;
}

// What a date text holds.
enum class TextDay { kDay, kBeforeCalendar, kNone };

// The day a text holds as year, month and day in that order, as a source
// keeps a date in a text column: "2013-10-02", also "2013-1-7" and
// "2013/01/15", and with a time after it ("2013-10-02 08:30:00"). Every
// byte of the text counts, a NUL too. A text that puts the day or the
// month first cannot say which it does: no day. A real day before 1600 is
// one the calendar cannot hold.
TextDay DayOfText(const XString& text, int32_t* number) {
  const char* at = text.Text();
  const char* const end = at + text.Length();
  int32_t year = 0;
  int32_t month = 0;
  int32_t day = 0;
  if (!ReadDigits(&at, 4, 4, &year)) return TextDay::kNone;
  const char separator = *at;
  if (separator != '-' && separator != '/') return TextDay::kNone;
  ++at;
  if (!ReadDigits(&at, 1, 2, &month) || *at != separator) return TextDay::kNone;
  ++at;
  if (!ReadDigits(&at, 1, 2, &day)) return TextDay::kNone;
  if (at != end && (*at == ' ' || *at == 'T')) {
    ++at;
    if (!XIsDigit(*at)) return TextDay::kNone;
    while (XIsDigit(*at) || *at == ':' || *at == '.') ++at;
  }
  if (at != end) return TextDay::kNone;
  if (year < 1600) {
    // The calendar's leap years repeat every 400 years: a year 2000 later
    // has the same days.
    return XDate::IsValidYMD(day, year + 2000, month) ? TextDay::kBeforeCalendar : TextDay::kNone;
  }
  if (!XDate::IsValidYMD(day, year, month)) return TextDay::kNone;
  *number = XDate::FromYMD(day, year, month);
  return TextDay::kDay;
}

// A source value as a log line shows it: its start, on one line.
XString ShownValue(const XString& text) {
  XString shown = text.Length() > kShownValueLength ? text.Left(kShownValueLength) + "..." : text;
  BlankControls(shown, true);
  char* data = shown.Data();
  for (int32_t i = 0; i < shown.Length(); ++i) {
    if (data[i] == 0) data[i] = ' ';
  }
  return shown;
}

}  // namespace

XString DataAccessBase::GetText() {
  const ExportColumn* column = CurrentColumn();
  // One named result on every path, so that it is built in place rather
  // than copied on the way out.
  XString text = column ? GetFieldTextClean(column->field) : XString();
  text.Trim();
  BlankControls(text, true);
  return text;
}

XString DataAccessBase::GetRawText() {
  const ExportColumn* column = CurrentColumn();
  if (!column) return XString();
  XString text = GetFieldTextClean(column->field);
  text.Trim();
  return text;
}

XString DataAccessBase::GetUpperText() {
  XString text = GetText();
  text.Upper();
  return text;
}

XString DataAccessBase::GetQuotedText() { return XString("\"") + GetText() + "\""; }

XString DataAccessBase::GetTextZeroBlank() { return Blanked(GetText()); }

XString DataAccessBase::ZeroToBlank(const XString& text) { return Blanked(text); }

XString DataAccessBase::GetZeroBlankText() { return GetTextZeroBlank(); }

XString DataAccessBase::GetTextNABlank() {
  XString text = GetText();
  return text == "N/A" ? XString() : text;
}

XString DataAccessBase::GetPhoneTextNABlank() {
  XString text = GetText();
  if (text == "N/A") text = "";
  XString note;
  XString phone = FormatPhoneNumber(text, note);
  if (!note.IsEmpty()) Log(7, "", note);
  return phone;
}

XString DataAccessBase::GetPhoneText() {
  XString note;
  XString phone = FormatPhoneNumber(GetText(), note);
  if (!note.IsEmpty()) Log(7, "", note);
  return phone;
}

XString DataAccessBase::GetTextOneLine() {
  XString text = GetText();
  BlankControls(text, false);
  return text;
}

XString DataAccessBase::GetTextNoControls() {
  XString text = GetText();
  BlankControls(text, true);
  return text;
}

XString DataAccessBase::ReplaceControls(const XString& text) {
  XString result(text);
  BlankControls(result, true);
  return result;
}

XString DataAccessBase::GetCurrencyText() {
  const ExportColumn* column = CurrentColumn();
  if (!column) return XString();
  return Fixed(GetFieldDouble(column->field), "$%.2f");
}

XString DataAccessBase::GetDateText() {
  const ExportColumn* column = CurrentColumn();
  if (!column) return XString();
  return ShownDate(GetFieldDate(column->field));
}

XString DataAccessBase::GetFieldDayBeforeCalendar(DataAccessField*) { return XString(); }

XString DataAccessBase::GetDateTextOrIsoText() {
  const ExportColumn* column = CurrentColumn();
  if (!column) return XString();
  const XDate day = GetFieldDate(column->field);
  if (!day.IsNull()) return ShownDate(day);
  const XString field = column->field ? column->field->GetName() : XString();
  // Sent as "", the row would go out without its day and share its key
  // with every other such row of the student.
  auto noDay = [&](const XString& shown, bool early) {
    if (SetRowDateAside(field, shown, early)) return XString();
    LogAndThrow(2, "",
                "The value \"" + shown + "\" of " + field +
                    (early ? " is a day before 1600, the first year the run's calendar holds"
                           : " is no date the run can read (YYYY-MM-DD)") +
                    "; the run stops so that no row goes out without its date.");
  };
  // A real date the calendar cannot hold is null to GetFieldDate, like a
  // NULL, and has no text of a day either.
  const XString early = GetFieldDayBeforeCalendar(column->field);
  if (!early.IsEmpty()) return noDay(early, true);
  // A source may keep the day in a text column; the value is then no date
  // to the driver but the text of one.
  XString text = GetFieldTextClean(column->field);
  text.Trim();
  if (text.IsEmpty()) return XString();
  int32_t number = XDate::kNull;
  const TextDay read = DayOfText(text, &number);
  if (read == TextDay::kDay) return ShownDate(XDate(number));
  return noDay(ShownValue(text), read == TextDay::kBeforeCalendar);
}

XString DataAccessBase::ShownDate(const XDate& day) {
  if (shownDaysFormat_ != dateFormat_ || shownDays_.size() >= kShownDaysKept) {
    shownDays_.clear();
    shownDaysFormat_ = dateFormat_;
  }
  const auto kept = shownDays_.find(day.Number());
  if (kept != shownDays_.end()) return kept->second;
  XString text = day.Format(dateFormat_);
  shownDays_.emplace(day.Number(), text);
  return text;
}

XString DataAccessBase::GetDateTextOf(DataAccessField* field) {
  if (!field && CurrentColumn()) field = CurrentColumn()->field;
  const XDate day = GetFieldDate(field);
  if (day.Number() == 109573) return XString();  // 1900-01-01 stands for no date
  return ShownDate(day);
}

XString DataAccessBase::GetDateTextCurrent() {
  return GetDateTextOf(CurrentColumn() ? CurrentColumn()->field : nullptr);
}

XString DataAccessBase::GetDateTextNullBlankOf(DataAccessField* field) {
  if (!field && CurrentColumn()) field = CurrentColumn()->field;
  const XDate day = GetFieldDate(field);
  // The days that providers use for an unset date: day 0, the OLE epoch
  // and 1900-01-01.
  switch (day.Number()) {
    case -1:
    case 0:
    case XDate::kOleEpoch:
    case 109573:
      return XString();
    default:
      return ShownDate(day);
  }
}

XString DataAccessBase::GetDateTextNullBlank() {
  return GetDateTextNullBlankOf(CurrentColumn() ? CurrentColumn()->field : nullptr);
}

XString DataAccessBase::GetDateTextZeroBlank() { return Blanked(GetDateText()); }

XString DataAccessBase::GetTimeText() {
  const ExportColumn* column = CurrentColumn();
  if (!column) return XString();
  return GetFieldTime(column->field).Format(timeFormat_);
}

XString DataAccessBase::GetDateTimeText() {
  const ExportColumn* column = CurrentColumn();
  if (!column) return XString();
  return GetFieldDateTime(column->field).Format(dateTimeFormat_);
}

XString DataAccessBase::GetDateTimeAsDateText() {
  const ExportColumn* column = CurrentColumn();
  if (!column) return XString();
  return GetFieldDateTime(column->field).Format(dateFormat_);
}

XString DataAccessBase::GetIntText() {
  const ExportColumn* column = CurrentColumn();
  if (!column) return XString();
  XString text;
  text.Format(20, "%d", GetFieldInt(column->field));
  return text;
}

XString DataAccessBase::GetIntTextZeroBlank() { return Blanked(GetIntText()); }

XString DataAccessBase::GetIntTextZeroBlankOf(DataAccessField* field) {
  if (!field) return XString();
  XString text;
  text.Format(20, "%d", GetFieldInt(field));
  return Blanked(text);
}

bool DataAccessBase::GetBoolOf(DataAccessField* field) {
  if (!field && CurrentColumn()) field = CurrentColumn()->field;
  return field ? GetFieldBool(field) : false;
}

XString DataAccessBase::YesNo(bool value) { return XString(value ? "Yes" : "No"); }

XString DataAccessBase::GetYesNo() { return YesNo(GetBoolOf(nullptr)); }

XString DataAccessBase::GetNoYes() { return YesNo(!GetBoolOf(nullptr)); }

XString DataAccessBase::GetNoYesOf(DataAccessField* field) {
  return XString(field && GetFieldBool(field) ? "No" : "Yes");
}

XString DataAccessBase::YesOrBlank(bool value) { return XString(value ? "Yes" : ""); }

XString DataAccessBase::GetYesOrBlank() {
  const ExportColumn* column = CurrentColumn();
  if (!column) return XString();
  return GetYesOrBlankOf(column->field);
}

XString DataAccessBase::GetYesOrBlankOf(DataAccessField* field) {
  return YesOrBlank(field && GetFieldBool(field));
}

XString DataAccessBase::GetYesOrBlankOrText() {
  const XString text = GetText();
  switch (ReadFlagText(text)) {
    case kFlagYes:
      return XString("Yes");
    case kFlagNo:
      return XString();
    case kNoFlag:
      break;
  }
  return text;
}

XString DataAccessBase::GetOneZero() { return XString(GetBoolOf(nullptr) ? "1" : "0"); }

XString DataAccessBase::YesNoTextToOneZero() {
  const XString text = GetText();
  if (text.IsEmpty()) return XString();
  if (text == "1" || text.CompareNoCase("yes") == 0 || text.CompareNoCase("y") == 0) {
    return XString("1");
  }
  if (text == "0" || text.CompareNoCase("no") == 0 || text.CompareNoCase("n") == 0) {
    return XString("0");
  }
  return XString();
}

bool DataAccessBase::IsYesText() {
  const XString text = GetText();
  return text == "1" || text.CompareNoCase("yes") == 0 || text.CompareNoCase("y") == 0;
}

XString DataAccessBase::GetDoubleIntText() {
  const ExportColumn* column = CurrentColumn();
  if (!column) return XString();
  return XString(TruncatedInt(GetFieldDouble(column->field)));
}

XString DataAccessBase::GetFloatText() {
  const ExportColumn* column = CurrentColumn();
  if (!column) return XString();
  return Fixed(GetFieldFloat(column->field), "%f");
}

XString DataAccessBase::GetFloatTextOf(DataAccessField* field) {
  if (!field && CurrentColumn()) field = CurrentColumn()->field;
  return Fixed(GetFieldFloat(field), "%.0f");
}

XString DataAccessBase::GetFloatTextWhole(DataAccessField* field) { return GetFloatTextOf(field); }

XString DataAccessBase::GetFeeTypeText() {
  static const char* const kFeeTypes[] = {"activity",   "athletic", "class",
                                          "enrollment", "lunch",    "transit"};
  const XString text = GetText();
  for (const char* type : kFeeTypes) {
    if (text.CompareNoCase(type) == 0) return XString(type);
  }
  return text;
}

XString DataAccessBase::PrefixGs(const XString& text) { return XString("gs_") + text; }

XString DataAccessBase::GetGsText() { return PrefixGs(GetText()); }
