// Courses and sections: what is taught. Every course number of the source
// is written once; a section of the school and year only when a schedule
// record of the run refers to it, with the marking periods of its semester
// and its teacher.
#include "dataaccess/odbcfield.h"
#include "engine/expengine.h"
#include "foundation/xstringpair.h"

namespace {

// The teacher code of study halls, which have no teacher of their own.
const char kStudyTeacher[] = "STUDY";

YDEWriter::ValueGetter TextGetter() {
  return static_cast<YDEWriter::ValueGetter>(&DataAccessBase::GetText);
}

}  // namespace

void ExpEngine::CreateCourses() {
  BeginTable("Courses", "Courses.yef");
  DataAccessTable* course = AddTable("", TableName("CourseCodes"), "course", true);
  schoolYearField_ = SelectOnly(course, "School_Year", false);
  courseNumberField_ =
      AddExportField("Course_Number", static_cast<ValueGetter>(&ExpEngine::CourseKey), "CrsKey",
                     kColumnNothing, course, true);
  AddExportField("Title", TextGetter(), "CrsName", kColumnNothing, course, true);
  locationField_ = SelectOnly(course, "School_Location", true);
  // Courses of every school and year are written, but each key once: the
  // school's own course of the year before any other of that number.
  ExportTable("", nullptr, static_cast<KeyGetter>(&ExpEngine::CourseKey));
}

void ExpEngine::CreateSections() {
  BeginTable("Sections", "Sections.yef");
  DataAccessTable* course = AddTable("", TableName("CourseMaster"), "course", true);
  sectionField_ = AddExportField("Section", static_cast<ValueGetter>(&ExpEngine::SectionKey),
                                 "SecKey", kColumnNothing, course, true);
  courseNumberField_ =
      AddExportField("Course_Number", TextGetter(), "SecCrsRef", kColumnNothing, course, true);
  semesterField_ =
      AddExportField("Semester", static_cast<ValueGetter>(&ExpEngine::SemesterTermGroup),
                     "SecTermGroup", kColumnNothing, course, false);
  AddExportField("Day_Codes", TextGetter(), "SecDayGroup", kColumnNothing, course, false);
  AddExportField("Period_From", TextGetter(), "SecStartBlock", kColumnNothing, course, false);
  AddExportField("Period_To", TextGetter(), "SecEndBlock", kColumnNothing, course, false);
  AddExportField("Period_From", TextGetter(), "SecPerRef", kColumnNothing, course, false);
  AddExportField("Room_Number", TextGetter(), "SecRoomNum", kColumnNothing, course, false);
  AddExportField("Teacher_Code", static_cast<ValueGetter>(&ExpEngine::SectionStaffRef),
                 "SecStaffRef", kColumnNothing, course, false);
  // A section key is the school's and the year's: another school's section
  // of the same course and number has its own teacher and room.
  schoolYearField_ = SelectOnly(course, "School_Year", false);
  locationField_ = SelectOnly(course, "School_Location", false);
  AddYearScope(schoolYearField_);
  if (locationField_) AddSchoolScope(locationField_);
  ExportTable("", static_cast<RowFilter>(&ExpEngine::IsSectionIncluded),
              static_cast<KeyGetter>(&ExpEngine::SectionKey));
}

XString ExpEngine::SemesterTermGroup() {
  const XString semester = GetFieldTextClean(semesterField_);
  const XString* found = static_cast<const XString*>(semesters_.BinarySearch(&semester));
  if (found == nullptr) return XString();
  return static_cast<const XStringPair*>(found)->value;
}

XString ExpEngine::SectionStaffRef() {
  const XString teacher = GetText();
  if (teacher == kStudyTeacher) return XString();
  return teacher;
}

void ExpEngine::ResetCourseRefs() { semesterField_ = nullptr; }
