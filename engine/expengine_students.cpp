// Which students a run exports, decided once per run from Demographics,
// and the row filters that keep every student export to them; also the
// filters on marking periods and sections and the collection of the
// schedule's sections.
#include "engine/expengine.h"

#include <cstring>

#include "dataaccess/odbcfield.h"
#include "foundation/xstringpair.h"

namespace {

// The code of a withdrawal that still counts as enrolled.
const char kKeptExitCode[] = "19";

bool Contains(const XVector& list, const XString& key) {
  return list.BinarySearch(&key) != nullptr;
}

bool StartsWith(const XString& text, const XString& head) {
  return text.Length() >= head.Length() &&
         std::memcmp(text.Text(), head.Text(), static_cast<size_t>(head.Length())) == 0;
}

}  // namespace

void ExpEngine::BuildStudentInclusion() {
  BeginTable("Student Inclusion", "");
  DataAccessTable* students = AddTable("", TableName("Demographics"), "stu", true);
  studentNumberField_ = SelectOnly(students, "ID_Number", true);
  DataAccessField* exitDate = SelectOnly(students, "Exit_Date", true);
  DataAccessField* currentYearActive = SelectOnly(students, "Current_Year_Active", true);
  DataAccessField* nextYearActive = SelectOnly(students, "Next_Year_Active", true);
  locationField_ = SelectOnly(students, "School_Location", true);
  DataAccessField* exitCode = SelectOnly(students, "Exit_Code", false);
  const bool inactiveDateGiven = !inactiveDate_.IsNull();
  if (!inactiveDateGiven) AddCondition(currentYearActive, "AND", "=", "0", 0);
  AddSchoolScope(locationField_);
  AddOrder(studentNumberField_);

  OpenTable(true);
  DeletePairs(&includedStudents_);
  int32_t withoutNumber = 0;
  for (bool more = GetFirstRecord(); more; more = GetNextRecord()) {
    const XString id = GetFieldTextClean(studentNumberField_);
    // A record without a number would reach every student table under an
    // empty key.
    if (id.IsEmpty()) {
      ++withoutNumber;
      continue;
    }
    const XString exit = GetFieldTextClean(exitDate);
    const XString code = GetFieldTextClean(exitCode);
    const XString cya = GetFieldTextClean(currentYearActive);
    const XString nya = GetFieldTextClean(nextYearActive);
    const bool keptExit = cya == "0" && (exit.IsEmpty() || code == kKeptExitCode);
    bool included = keptExit;
    if (inactiveDateGiven && !included) {
      if (exit.IsEmpty()) {
        included = cya == "0" || (cya == "1" && (nya == "0" || nya == "1"));
      } else {
        // A student who left after the inactive date still belongs to the
        // period being exported.
        const XDate left = GetFieldDate(exitDate);
        included = !left.IsNull() && left.Number() > inactiveDate_.Number();
      }
    }
    if (included) AddFirstOfKey(includedStudents_, id, exit);
  }
  if (withoutNumber > 0) {
    Log(4, "ExpEngine::BuildStudentInclusion",
        XString("Student records without an ID_Number skipped: ") +
            XString(static_cast<int>(withoutNumber)));
  }

  // A student's second record carries the number followed by the marker;
  // when the main record is included too, the second one goes, and the
  // schedule and grade filters map it onto the main record.
  if (!duplicateMarker_.IsEmpty()) {
    XString previous;
    bool removed = false;
    int32_t index = 0;
    while (index < includedStudents_.Count()) {
      XStringPair* record =
          static_cast<XStringPair*>(static_cast<XString*>(includedStudents_.At(index)));
      const XString current(*record);
      if (!previous.IsEmpty() && StartsWith(current, previous) &&
          current.Length() == previous.Length() + duplicateMarker_.Length() &&
          std::strstr(current.Text(), duplicateMarker_.Text()) != nullptr) {
        includedStudents_.RemoveAt(index);
        delete record;
        removed = true;
      } else {
        ++index;
      }
      previous = current;
    }
    if (!removed) duplicateMarker_ = "";
  }
  FinishTable();
}

DataAccessField* ExpEngine::AddStudentScope(DataAccessTable* students) {
  DataAccessField* location = SelectOnly(students, "School_Location", true);
  DataAccessField* currentYearActive = SelectOnly(students, "Current_Year_Active", true);
  SelectOnly(students, "Next_Year_Active", true);
  // Without an inactive date only the students who attend this year are
  // read, as in the inclusion pass.
  if (inactiveDate_.IsNull()) AddCondition(currentYearActive, "AND", "=", "0", 0);
  AddSchoolScope(location);
  return location;
}

bool ExpEngine::IsStudentIncluded() {
  return Contains(includedStudents_, GetFieldTextClean(studentNumberField_));
}

bool ExpEngine::IsStudentIncluded(const XString& studentKey) {
  return Contains(includedStudents_, studentKey);
}

XString ExpEngine::StudentNumber() { return GetFieldTextClean(studentNumberField_); }

bool ExpEngine::IsStudentKeyIncluded() {
  const XString key = GetFieldTextClean(studentNumberField_);
  currentStudentKey_ = key;
  if (Contains(includedStudents_, key)) return true;
  if (duplicateMarker_.IsEmpty()) return false;
  const char* marker = std::strstr(key.Text(), duplicateMarker_.Text());
  if (marker == nullptr) return false;
  currentStudentKey_ = key.Left(static_cast<int32_t>(marker - key.Text()));
  return Contains(includedStudents_, currentStudentKey_);
}

XString ExpEngine::CurrentStudentKey() { return currentStudentKey_; }

bool ExpEngine::IsMarkingPeriodIncluded() { return Contains(terms_, MarkingPeriodKey()); }

bool ExpEngine::IsSectionIncluded() { return Contains(includedSections_, SectionKey()); }

bool ExpEngine::CollectSectionKey() {
  AddFirstOfKey(includedSections_, SectionKey());
  return true;
}
