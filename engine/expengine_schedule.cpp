// The student schedule: one line per class enrolment of an included
// student. Its row filter also collects every section the schedule names,
// which the section export reads later in the run.
#include "engine/expengine.h"

#include "dataaccess/odbcfield.h"

void ExpEngine::CreateStudentSchedule() {
  BeginTable("Student Schedule", "StudentSched.yef");
  DataAccessTable* schedule = AddTable("", TableName("Curr_Yr_Schedules"), "schedule", true);
  studentNumberField_ =
      AddExportField("ID_Number", static_cast<ValueGetter>(&ExpEngine::CurrentStudentKey), "StdKey",
                     kColumnNothing, schedule, true);
  sectionField_ = AddExportField("Section", static_cast<ValueGetter>(&ExpEngine::SectionKey),
                                 "StdSecRef", kColumnNothing, schedule, true);
  courseNumberField_ =
      AddExportField("Course_Number", nullptr, nullptr, kColumnNothing, schedule, true);
  scheduleSemesterField_ =
      AddExportField("Semester", nullptr, nullptr, kColumnNothing, schedule, true);
  scheduleInactiveCodeField_ =
      AddExportField("Delete_Inactive_code", nullptr, nullptr, kColumnNothing, schedule, true);
  scheduleExitDateField_ =
      AddExportField("Exit_Date", static_cast<ValueGetter>(&DataAccessBase::GetDateText),
                     "StdSecEndDate", kColumnNothing, schedule, false);
  AddExportField("Entry_Date", static_cast<ValueGetter>(&DataAccessBase::GetDateText),
                 "StdSecStartDate", kColumnNothing, schedule, false);

  // Neither school nor year limits the schedule: only the student filter
  // does, and the section collection must see every record.
  ExportTable("", static_cast<RowFilter>(&ExpEngine::FilterScheduleRow));
}

bool ExpEngine::FilterScheduleRow() {
  // First, so that a section is collected even when its record is not
  // written.
  CollectSectionKey();
  if (!IsStudentKeyIncluded()) return false;
  return IsFieldTextEmpty(scheduleInactiveCodeField_);
}

void ExpEngine::ResetScheduleRefs() {
  scheduleSemesterField_ = nullptr;
  scheduleInactiveCodeField_ = nullptr;
  scheduleExitDateField_ = nullptr;
}
