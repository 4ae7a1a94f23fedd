// The reference lists a run builds once after connecting: day codes,
// included staff, code descriptions, periods, marking periods and
// semesters, and the two presence checks of the attendance codes. Each is
// a list pass: a table entry without a data file, one query, a walk over
// its rows, the closing sequence.
#include "engine/expengine.h"

#include "dataaccess/odbcfield.h"
#include "foundation/xstringpair.h"

void ExpEngine::BuildDayList() {
  BeginTable("Days", "");
  distinct_ = true;
  DataAccessTable* course = AddTable("", TableName("CourseMaster"), "course", true);
  DataAccessField* dayCodes = SelectOnly(course, "Day_Codes", false);
  schoolYearField_ = SelectOnly(course, "School_Year", false);
  AddYearScope(schoolYearField_);

  OpenTable(true);
  onlyDayCode_ = "";
  XString last;
  for (bool more = GetFirstRecord(); more; more = GetNextRecord()) {
    const XString codes = GetFieldTextClean(dayCodes);
    for (int32_t i = 0; i < codes.Length(); ++i) {
      last = XString(codes.Text()[i]);
      AddFirstOfKey(dayCodes_, last);
    }
  }
  FinishTable();
  if (dayCodes_.Count() == 1) onlyDayCode_ = last;
  distinct_ = false;
}

void ExpEngine::BuildIncludedStaff() {
  BeginTable("Included Staff", "");
  distinct_ = true;
  DataAccessTable* staff = AddTable("", TableName("Teachers"), "staff", false);
  if (staff != nullptr) {
    DataAccessField* code = SelectOnly(staff, "Teacher_Code", false);
    schoolYearField_ = SelectOnly(staff, "School_Year", false);
    DataAccessField* yearScope = SelectOnly(staff, "School_Year", false);
    locationField_ = SelectOnly(staff, "School_Location", false);
    DataAccessField* fullName =
        AddExportField("Teacher_Name", nullptr, "StaffFullName", kColumnNothing, staff, false);
    DataAccessField* lastName =
        AddExportField("Last_Name", nullptr, "StaffLastName", kColumnNothing, staff, false);
    DataAccessField* firstName =
        AddExportField("First_Name", nullptr, "StaffFirstName", kColumnNothing, staff, false);
    AddYearScope(yearScope);
    // Teachers without a location column serve every school, as a missing
    // optional column does everywhere else.
    if (locationField_ != nullptr) {
      AddCondition(locationField_, "AND", "=", schoolNumber_, 1);
      AddCondition(locationField_, "OR", "IS", "NULL", 1);
      AddCondition(locationField_, "OR", "=", "''", 0);
    }

    OpenTable(true);
    for (bool more = GetFirstRecord(); more; more = GetNextRecord()) {
      const XString teacher = GetFieldTextClean(code);
      if (teacher.IsEmpty()) continue;
      if (GetFieldTextClean(fullName).IsEmpty() && GetFieldTextClean(lastName).IsEmpty() &&
          GetFieldTextClean(firstName).IsEmpty()) {
        continue;
      }
      AddFirstOfKey(includedStaff_, teacher);
    }
  }
  FinishTable();
  distinct_ = false;
}

void ExpEngine::LoadCodes() {
  BeginTable("Codes", "");
  DataAccessTable* codes = AddTable("", TableName("Z_Other_Codes"), "code", true);
  locationField_ = SelectOnly(codes, "School_Location", true);
  AddSchoolScope(locationField_);
  DataAccessField* codeId = SelectOnly(codes, "CodeID", true);
  DataAccessField* code = SelectOnly(codes, "Code", true);
  DataAccessField* description = SelectOnly(codes, "Description", true);

  OpenTable(true);
  DeletePairs(&codes_);
  for (bool more = GetFirstRecord(); more; more = GetNextRecord()) {
    AddFirstOfKey(codes_, GetFieldTextClean(codeId) + GetFieldTextClean(code),
                  GetFieldTextClean(description));
  }
  FinishTable();
}

void ExpEngine::BuildPeriodList() {
  BeginTable("Period List", "");
  DataAccessTable* course = AddTable("", TableName("CourseMaster"), "course", true);
  schoolYearField_ = SelectOnly(course, "School_Year", false);
  AddYearScope(schoolYearField_);
  distinct_ = true;
  periodFromField_ = SelectOnly(course, "Period_From", true);
  periodToField_ = SelectOnly(course, "Period_To", true);

  OpenTable(true);
  for (bool more = GetFirstRecord(); more; more = GetNextRecord()) {
    // Only the ends of a section's range: the periods between them are not
    // known to be periods of this school.
    const XString from = GetFieldTextClean(periodFromField_);
    const XString to = GetFieldTextClean(periodToField_);
    AddFirstOfKey(periods_, from);
    if (to != from) AddFirstOfKey(periods_, to);
  }
  FinishTable();
  distinct_ = false;
}

void ExpEngine::BuildTermList() {
  BeginTable("Term List", "");
  DataAccessTable* term = AddTable("", TableName("Z_Grade_Types"), "term", true);
  termNumberField_ = SelectOnly(term, "Term_no", true);
  distinct_ = true;

  // The grade types of every school and year count.
  OpenTable(true);
  for (bool more = GetFirstRecord(); more; more = GetNextRecord()) {
    AddFirstOfKey(terms_, MarkingPeriodKey());
  }
  FinishTable();
  distinct_ = false;
}

void ExpEngine::BuildSemesterList() {
  BeginTable("Build Semester List", "");
  DataAccessTable* term = AddTable("", TableName("Z_Term_Code"), "term", true);
  DataAccessTable* course = AddTable("", TableName("CourseMaster"), "course", true);
  schoolYearField_ = SelectOnly(course, "School_Year", true);
  DataAccessField* termYear = SelectOnly(term, "School_Year", true);
  DataAccessField* semester = SelectOnly(term, "Semester", true);
  DataAccessField* courseSemester = SelectOnly(course, "Semester", true);
  DataAccessField* covered = SelectOnly(term, "Marking_Periods_Covered", true);
  distinct_ = true;
  AddCondition(schoolYearField_, "AND", "=", schoolYear_, 0);
  AddCondition(termYear, "AND", "=", schoolYear_, 1);
  AddCondition(termYear, "OR", "IS", "NULL", 1);
  AddCondition(termYear, "OR", "=", "''", 0);
  // Only the semesters that a section of the year uses.
  AddCondition(courseSemester, "AND", "=", semester);

  OpenTable(true);
  for (bool more = GetFirstRecord(); more; more = GetNextRecord()) {
    AddFirstOfKey(semesters_, GetFieldTextClean(semester), GetFieldTextClean(covered));
  }
  FinishTable();
  distinct_ = false;
}

bool ExpEngine::PeriodCodesExist(bool* missing) {
  // Left on, also when the table is missing: the attendance-code and staff
  // exports that follow select distinct rows.
  return CodeTableHasRows("Period Codes", "Attendance_Codes_Period", "attPer", true, missing);
}

bool ExpEngine::AttendanceCodesExist(bool* missing) {
  return CodeTableHasRows("Checking Attendance Codes", "Attendance_Codes", "att", false, missing);
}

bool ExpEngine::CodeTableHasRows(const char* title, const char* table, const char* alias,
                                 bool distinct, bool* missing) {
  BeginTable(title, "");
  if (distinct) distinct_ = true;
  // Optional: a source without the table has no such codes, which only
  // skips the code export; a lost link still raises in the probe.
  DataAccessTable* codes = AddTable("", TableName(table), alias, false);
  if (missing != nullptr) *missing = codes == nullptr;
  if (codes == nullptr) {
    FinishTable();
    return false;
  }
  locationField_ = SelectOnly(codes, "School_Location", true);
  AddSchoolScope(locationField_);
  SelectOnly(codes, "Attendance_Code", true);

  OpenTable(true);
  const bool found = GetFirstRecord();
  FinishTable();
  return found;
}
