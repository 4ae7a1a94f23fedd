// The steps every table export and list pass shares, the standard scope
// conditions, the shared key getters and the calendar export.

#include <cstring>

#include "dataaccess/dataaccesstable.h"
#include "dataaccess/odbcfield.h"
#include "engine/expengine.h"
#include "foundation/xexception.h"
#include "foundation/xstringpair.h"

namespace {

// Raised by OpenTable inside ExportTable when the table was skipped after a
// lost connection. It leaves WriteTable before the data file is created, so
// the previous data file is never replaced by an empty one.
struct TableSkipped {};

// The rank of a key whose line is written: no row matches it any more.
const int32_t kKeyWritten = -1;

}  // namespace

XString ExpEngine::SqlTextLiteral(const XString& text) {
  XString literal("'");
  for (int32_t i = 0; i < text.Length(); ++i) {
    const char c = text.Text()[i];
    if (c == '\'') literal += "'";
    literal += XString(c);
  }
  literal += "'";
  return literal;
}

XString ExpEngine::TableName(const XString& name) { return XString("") + name; }

void ExpEngine::BeginTable(const XString& title, const XString& dataFileName) {
  StartTable(title, dataFileName);
  DeleteColumns(&curColumns_);
  ClearQuery();
}

void ExpEngine::AddSchoolScope(DataAccessField* locationField) {
  AddCondition(locationField, "AND", "=", schoolNumber_, 1);
  AddCondition(locationField, "OR", "=", "'ALL'", 1);
  AddCondition(locationField, "OR", "IS", "NULL", 0);
}

void ExpEngine::AddYearScope(DataAccessField* schoolYearField) {
  if (!schoolYearField) return;
  AddCondition(schoolYearField, "AND", "=", schoolYear_, 1);
  AddCondition(schoolYearField, "OR", "=", "'ALL'", 1);
  AddCondition(schoolYearField, "OR", "IS", "NULL", 0);
}

void ExpEngine::AddActiveRows(DataAccessField* activeField) {
  AddCondition(activeField, "AND", "=", "'Y'", 0);
}

void ExpEngine::AddCalendarScope(DataAccessTable* calendar) {
  DataAccessField* active =
      AddExportField("ACTIVE", nullptr, nullptr, kColumnNothing, calendar, true);
  locationField_ =
      AddExportField("School_Location", nullptr, nullptr, kColumnNothing, calendar, true);

  AddActiveRows(active);
  AddYearScope(schoolYearField_);
  AddSchoolScope(locationField_);
}

bool ExpEngine::OpenTable(bool run) {
  // The first pass's rows, already at hand: WriteTable reads them again.
  if (run && rowsRewound_) {
    rowsRewound_ = false;
    return true;
  }
  if (ODBCExpEngineBase::OpenTable(run)) return true;
  if (!run) return false;
  if (exportingTable_) throw TableSkipped();
  LogAndThrow(2, "ExpEngine::OpenTable",
              XString("Could not read ") + curTitle_ +
                  " after a lost connection; the run cannot go on without it.");
}

int32_t ExpEngine::ExportTable(const XString& leadingLine, RowFilter rowFilter,
                               KeyGetter onePerKey) {
  int32_t lines = -1;
  exportingTable_ = true;
  try {
    if (onePerKey) {
      OpenTable(true);
      RankRowsByKey(rowFilter, onePerKey);
      rowFilter = static_cast<RowFilter>(&ExpEngine::FilterBestOfKey);
      rowsRewound_ = RewindRows();
    }
    lines = WriteTable(leadingLine, rowFilter);
  } catch (const TableSkipped&) {
    exportingTable_ = false;
    rowsRewound_ = false;
    NoteSkippedTable("ExpEngine::ExportTable");
  } catch (...) {
    exportingTable_ = false;
    rowsRewound_ = false;
    keyRanks_.clear();
    throw;
  }
  exportingTable_ = false;
  rowsRewound_ = false;
  keyRanks_.clear();
  FinishTable();
  return lines;
}

bool ExpEngine::RewindRows() {
  if (!CanRewindRows()) return false;
  Log(8, "", XString("Reading ") + curTitle_ + " again from its first row.");
  return true;
}

void ExpEngine::RankRowsByKey(RowFilter rowFilter, KeyGetter key) {
  keyRanks_.clear();
  keyRowFilter_ = rowFilter;
  keyGetter_ = key;
  for (bool more = GetFirstRecord(); more; more = GetNextRecord()) {
    if (rowFilter && !(this->*rowFilter)()) continue;
    const int32_t rank = OwnRowRank();
    const auto entry = keyRanks_.emplace((this->*key)().Text(), rank);
    if (!entry.second && rank < entry.first->second) entry.first->second = rank;
  }
}

bool ExpEngine::FilterBestOfKey() {
  if (keyRowFilter_ && !(this->*keyRowFilter_)()) return false;
  const auto entry = keyRanks_.emplace((this->*keyGetter_)().Text(), kKeyWritten);
  // A key the first pass did not see (a row added in between) is written
  // once like any other.
  if (entry.second) return true;
  if (entry.first->second != OwnRowRank()) return false;
  entry.first->second = kKeyWritten;
  return true;
}

int32_t ExpEngine::OwnRowRank() {
  const bool ownSchool = SqlTextLiteral(GetFieldTextClean(locationField_)) == schoolNumber_;
  const bool currentYear = SqlTextLiteral(GetFieldTextClean(schoolYearField_)) == schoolYear_;
  return (ownSchool ? 0 : 2) + (currentYear ? 0 : 1);
}

XString ExpEngine::MarkingPeriodKey() {
  const XString term = GetFieldTextClean(termNumberField_);
  if (term.IsEmpty()) return XString();
  return XString("MP") + term;
}

XString ExpEngine::CourseKey() {
  const XString course = GetFieldTextClean(courseNumberField_);
  if (course.IsEmpty()) return XString();
  return XString("\"") + course + "\"";
}

XString ExpEngine::SectionKey() {
  if (sectionKeyKept_ && sectionKeyRow_ == RowSerial()) return sectionKey_;
  // Kept again only once the key is made, whatever raises on the way.
  sectionKeyKept_ = false;
  const XString course = GetFieldTextClean(courseNumberField_);
  const XString section = GetFieldTextClean(sectionField_);
  if (course.IsEmpty() || section.IsEmpty()) {
    sectionKey_ = "";
  } else {
    // Built in one buffer: every enrolment and grade row asks for its key.
    sectionKey_.Alloc(course.Length() + section.Length() + 3);
    char* out = sectionKey_.Data();
    *out++ = '"';
    std::memcpy(out, course.Text(), static_cast<size_t>(course.Length()));
    out += course.Length();
    *out++ = '-';
    std::memcpy(out, section.Text(), static_cast<size_t>(section.Length()));
    out += section.Length();
    *out = '"';
  }
  sectionKeyRow_ = RowSerial();
  sectionKeyKept_ = true;
  return sectionKey_;
}

XString ExpEngine::CodeKey() { return GetFieldTextOneLine(codeField_); }

XString ExpEngine::CalendarKey() {
  return XString(static_cast<int>(GetFieldDate(calendarDateField_).Number())) + "\t" +
         GetFieldTextOneLine(calendarNumberField_);
}

void ExpEngine::CreateCalendar() {
  BeginTable("Calendar Demographics: ", "Calendar.yef");
  DataAccessTable* calendar = AddTable("", TableName("Calendar"), "cal", true);
  schoolYearField_ =
      AddExportField("School_Year", nullptr, nullptr, kColumnNothing, calendar, false);
  calendarDateField_ =
      AddExportField("Date", static_cast<ValueGetter>(&DataAccessBase::GetDateText), "CalDate",
                     kColumnNothing, calendar, true);
  calendarNumberField_ =
      AddExportField("Calendar_Number", static_cast<ValueGetter>(&DataAccessBase::GetText),
                     "CalKey", kColumnNothing, calendar, true);
  dayCodeField_ = AddExportField("Day_Codes", static_cast<ValueGetter>(&ExpEngine::CalendarDayCode),
                                 "CalDateDayRef", kColumnNothing, calendar, true);
  AddColumn(nullptr, "", static_cast<ValueGetter>(&ExpEngine::CalendarAttValue), kColumnNothing);
  AddHeaderField("CalDateAttValue");
  AddCalendarScope(calendar);
  // A day of the school's own calendar wins over the same day given for
  // every school or for none.
  ExportTable("", nullptr, static_cast<KeyGetter>(&ExpEngine::CalendarKey));
}

XString ExpEngine::CalendarDayCode() {
  const XString code = GetFieldTextClean(dayCodeField_);
  if (code.IsEmpty()) return onlyDayCode_;
  return code;
}

XString ExpEngine::CalendarAttValue() {
  if (dayCodeField_ && GetFieldTextClean(dayCodeField_).IsEmpty() && onlyDayCode_.IsEmpty()) {
    return "0";
  }
  return "1";
}

DataAccessField* ExpEngine::SelectOnly(DataAccessTable* table, const char* column, bool required) {
  return AddExportField(column, nullptr, nullptr, kColumnNothing, table, required);
}

void ExpEngine::AddFirstOfKey(XVector& list, const XString& key) {
  // The empty value is made only for a key that is new.
  if (list.BinarySearch(&key) == nullptr) AddFirstOfKey(list, key, XString());
}

void ExpEngine::AddFirstOfKey(XVector& list, const XString& key, const XString& value) {
  if (list.BinarySearch(&key) != nullptr) return;
  XString* pair = new XStringPair(key, value);
  try {
    list.AddSorted(pair);
  } catch (...) {
    delete pair;
    throw;
  }
}

void ExpEngine::NoteSkippedTable(const char* method) {
  XString* name = new XString(curDataFileName_);
  try {
    skippedTables_.Add(name);
  } catch (...) {
    delete name;
    throw;
  }
  Log(4, method,
      XString("Skipped ") + curTitle_ + " after a lost connection; the previous " +
          curDataFileName_ + " is kept.");
}
