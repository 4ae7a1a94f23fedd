// The extraction engine: the one task object of the process, which knows the
// tables of the source system. A run finds the school's current year and
// school days, connects, builds the reference lists and the student
// inclusion, hands every table to the writer in a fixed order and finishes
// the extraction. Through its bases the same object is run driver, file
// writer, data source and attendance cache. The engine owns its lists and
// their records; field references point into the current query and are
// forgotten at the end of every export.
//
// Value getters and row filters are engine operations passed to the writer
// as static_cast<ValueGetter>(&ExpEngine::CalendarDayCode) (see
// writer/exportcolumn.h).
//
// Bodies: expengine.cpp (lifecycle, Run, lists, field references),
// expengine_calendar.cpp (export pattern, scope conditions, key getters,
// calendar), expengine_schoolyear.cpp (school year and school days),
// expengine_lists.cpp (reference lists), expengine_students.cpp (student
// inclusion and row filters), expengine_providers.cpp (connection test and
// list providers).
#pragma once

#include <QMap>
#include <QString>

#include <cstdint>
#include <map>
#include <string>

#include "engine/odbcexpenginebase.h"
#include "foundation/xdate.h"
#include "foundation/xkeyrecord.h"
#include "foundation/xstring.h"
#include "foundation/xvector.h"

class DataAccessField;

class ExpEngine : public ODBCExpEngineBase {
 public:
  // One grade type: keyed by the grade area number.
  class YvRhmScore : public XKeyRecord {
   public:
    YvRhmScore(const XString& gradeArea, const XString& shortName, const XString& termNumber,
               bool comment);
    ~YvRhmScore() override;

    const XString& GradeArea() const { return key_; }

    XString shortName;
    XString termNumber;
    bool comment;
  };

  // Builds every layer with the engine's settings (Access, existence checks,
  // progress counts, pragmas). Raises what ODBCDataAccess raises.
  ExpEngine();
  ~ExpEngine() override;

  // ---- Run (expengine.cpp) ----

  // One extraction of the school named by the settings. True whenever it
  // returns; every failure leaves as XException. A school year that cannot
  // be found ends the run before the output folder is touched; tables
  // skipped after a lost connection fail the run once the other tables are
  // written, and then no header file is written.
  bool Run(QMap<QString, QString> settings, int32_t mode) override;
  // Forgets every field reference of the current export.
  void ResetFieldRefs() override;
  // DataAccessBase::OpenTable, but a table skipped after a lost or timed-out
  // connection is not written as an empty table: inside ExportTable the
  // table is noted and left out (its previous data file stays); anywhere
  // else (a list pass, the school days) it raises at level 2, since what
  // follows depends on the rows.
  bool OpenTable(bool run) override;
  // Deletes the records of every member list and empties them.
  void ClearLists();

  // ---- Export pattern (expengine_calendar.cpp) ----

  // text enclosed in single quotes, every single quote inside doubled.
  static XString SqlTextLiteral(const XString& text);
  // The source table name to use for name (no prefix in this system).
  XString TableName(const XString& name);
  // The opening steps of an export or list pass: StartTable, then an empty
  // column list and query description.
  void BeginTable(const XString& title, const XString& dataFileName);
  // The school scope on the location field: = school, = 'ALL' or NULL.
  void AddSchoolScope(DataAccessField* locationField);
  // The year scope on the school-year field: = year, = 'ALL' or NULL;
  // nothing when the field is null.
  void AddYearScope(DataAccessField* schoolYearField);
  // ACTIVE = 'Y'.
  void AddActiveRows(DataAccessField* activeField);
  // The calendar's ACTIVE and School_Location columns (the latter as
  // locationField_), last in the column list, and the active, year (on
  // schoolYearField_) and school scopes on them.
  void AddCalendarScope(DataAccessTable* calendar);
  // A column that only serves conditions and the walk: no output field.
  DataAccessField* SelectOnly(DataAccessTable* table, const char* column, bool required);
  // Adds key/value to a sorted list unless the key is there: the first
  // record of a key wins.
  static void AddFirstOfKey(XVector& list, const XString& key, const XString& value);
  static void AddFirstOfKey(XVector& list, const XString& key);
  // Notes the current table as skipped after a lost connection (its previous
  // data file stays) and says so in a warning under the method's name.
  void NoteSkippedTable(const char* method);
  // A getter of the current row's key in its data file.
  typedef XString (ExpEngine::*KeyGetter)();
  // The closing steps of a table export: WriteTable, then the closing
  // sequence (FinishTable). The number of lines, or -1 when the table was
  // skipped after a lost connection; its data file is then left as it was
  // and a warning names it. With a key getter the table gets one line per
  // key: a first pass over the query finds the best OwnRowRank of each key
  // among the rows the filter keeps, and the first row of that rank is the
  // one written.
  int32_t ExportTable(const XString& leadingLine, RowFilter rowFilter = nullptr,
                      KeyGetter onePerKey = nullptr);
  // How much the current row is the school's own, by the location and
  // school-year fields: 0 for the school and the current year, 1 for the
  // school, 2 for the year, 3 for neither.
  int32_t OwnRowRank();
  // Shared key getters: "MP" + term, "\"" + course + "\"",
  // "\"" + course + "-" + section + "\""; "" when a part is empty.
  XString MarkingPeriodKey();
  XString CourseKey();
  XString SectionKey();
  // Key getter of the code tables: the code field's text on one line.
  XString CodeKey();

  // The calendar export ("Calendar.yef") and its getters.
  void CreateCalendar();
  XString CalendarDayCode();
  XString CalendarAttValue();
  // Key getter of the calendar: the day and the calendar number.
  XString CalendarKey();

  // ---- School year and school days (expengine_schoolyear.cpp) ----

  // The school year of the school's latest flagged calendar day, on a
  // connection of its own; "" when none is flagged. Catches every failure:
  // it then gives "" and SchoolYearFailure() holds the reason.
  XString FindCurrentSchoolYear();
  // Sets the first and last active school day of the school and year; its
  // connection stays open. Raises every failure.
  void SetSchoolStartEndDates();

  // ---- Reference lists (expengine_lists.cpp) ----

  void BuildDayList();
  void BuildIncludedStaff();
  void LoadCodes();
  void BuildPeriodList();
  void BuildTermList();
  void BuildSemesterList();
  // Whether the school has a period attendance code; leaves distinct on.
  // A missing table gives false and sets *missing (when given).
  bool PeriodCodesExist(bool* missing = nullptr);
  bool AttendanceCodesExist(bool* missing = nullptr);
  // The probe under both: whether the code table has a row of the school.
  bool CodeTableHasRows(const char* title, const char* table, const char* alias, bool distinct,
                        bool* missing);

  // ---- Student inclusion and row filters (expengine_students.cpp) ----

  // Skips the records without a student number, with one warning line
  // that counts them.
  void BuildStudentInclusion();
  // The scope of every read of the students' own records: School_Location,
  // Current_Year_Active and Next_Year_Active of students, selected only;
  // Current_Year_Active = 0 unless an inactive date is given, and the school
  // scope. Gives the location field.
  DataAccessField* AddStudentScope(DataAccessTable* students);
  // The row filter of the student exports.
  bool IsStudentIncluded();
  // The cached-attendance hook: whether the student is in the included list.
  bool IsStudentIncluded(const XString& studentKey) override;
  // Key getter of the student tables: the trimmed student number. A student
  // with two records in the school scope (the school's and one of every or
  // no school) gets one line, from the school's own record.
  XString StudentNumber();
  bool IsStudentKeyIncluded();
  XString CurrentStudentKey();
  bool IsMarkingPeriodIncluded();
  bool IsSectionIncluded();
  bool CollectSectionKey();

  // ---- Connection test and list providers (expengine_providers.cpp) ----

  bool ValidateConnection(const XString& dataSource, const XString& userName,
                          const XString& password);
  bool ValidateSchoolNumber(const XString& schoolNumber);
  // Fills schools with XStringTriple items {key, name, display text}.
  bool LoadSchoolList(XVector& schools, const XString& dataSource, const XString& userName,
                      const XString& password);
  // Fills teachers with XStringPair items {code, display name}.
  bool LoadBridgeList(XVector& teachers, const XString& paramKey, QMap<QString, QString> settings);

  // ---- Student demographics and special education (expengine_demographics.cpp) ----

  void CreateStudentDemographics();
  // Writes nothing, not even a table entry, when Demographics has no
  // Special_Ed_YN column.
  void CreateStudentSpecialEducation();
  // Forgets the field references of these exports.
  void ResetDemographicsRefs();
  // Home-address getters: "" unless the record has a street line (street,
  // permanent line 1 or 2). The state getters give "ST, zip", or whichever
  // part is not empty.
  XString AddressCity();
  XString AddressStateZip();
  XString AddressCountry();
  XString AddressCounty();
  // Mailing-address getters: house number, direction and street name, each
  // but the last followed by a blank; the other two are "" unless one of
  // those three is not empty.
  XString MailingAddress();
  XString MailingStateZip();
  XString MailingCountry();
  // Code descriptions from the code list; "" for a code it does not hold.
  XString EthnicDescription();
  XString EntryCodeDescription();
  XString ExitCodeDescription();
  // The non-empty texts of the bound locker (combination) columns joined
  // with ", ".
  XString LockerNumber();
  XString LockerCombination();
  // The notes on one line: CR and LF made blanks.
  XString NoteText();
  // Row filter of the special-education table: the student is included and
  // Special_Ed_YN is bound.
  bool FilterSpecialEducationRow();

  // ---- Student schedule (expengine_schedule.cpp) ----

  void CreateStudentSchedule();
  // Row filter of the schedule and grade tables: collects the record's
  // course-section key whatever follows, then keeps the record when its
  // student (or the main record of a duplicate) is included and its
  // inactive code is blank.
  bool FilterScheduleRow();
  // Forgets the field references of these exports.
  void ResetScheduleRefs();

  // ---- Grade bins, grade comments, student grades and terms (expengine_grades.cpp) ----

  void LoadGradeBins();
  void CreateGradeComments();
  void CreateStudentGrades();
  void CreateTerms();
  // Getter of comment codes: "gs_" + the current column's text; "" stays "".
  XString GradeScoreKey();
  // Row filter of the terms: the term is one of the grade bins.
  bool IsGradeBin();
  // Row filter of the grade tables: FilterScheduleRow, then at least one
  // grade, absence or tardy value of the bin that is neither "" nor "0".
  bool FilterGradeRow();
  // Forgets the field references of these exports.
  void ResetGradeRefs();

  // ---- Parent, emergency, non-custodial and doctor contacts (expengine_contacts.cpp) ----

  void CreateStudentMother();
  void CreateStudentFather();
  void CreateStudentEmergencyContact();
  void CreateStudentEmergencyContact1();
  void CreateStudentEmergencyContact2();
  void CreateStudentNonCustodialContact();
  void CreateStudentDoctor();
  // Forgets the field references of these exports.
  void ResetContactRefs();
  // The description the code list holds for codeName followed by the
  // field's text (a null field reads ""); "" when there is none.
  XString LookupCode(DataAccessField* field, const XString& codeName);
  // Value getters: LookupCode on the relationship field with the code name
  // of each family.
  XString LookupParentRelationship();
  XString LookupParent2Relationship();
  XString LookupFatherRelationship();
  XString LookupMotherRelationship();
  XString LookupFemaleHeadRelationship();
  XString LookupMaleHeadRelationship();
  // Value getters of a combined "City, ST 12345" column: the first splits
  // the current row's value and gives the city; the other two give the
  // parts of that split, so a table binds the city column first.
  XString SplitCityStateZip();
  XString SplitState();
  XString SplitZip();
  // Row filter of every contact export: the student is included and the
  // bound name (full name, else first + last name) is not empty.
  bool FilterContactRow();
  // Value getter: the column's text, or "Emergency" when it is empty.
  XString EmergencyRelationship();

  // ---- Conduct exports (expengine_conduct.cpp) ----

  void CreateConductIncidents();
  void CreateConductIncidentTypes();
  void CreateConductOutcomes();
  void CreateConductOutcomeTypes();
  // The incident note: the notes and the comments on one line, joined by
  // "; " when both are given.
  XString ConductNote();
  // Forgets the field references of these exports.
  void ResetConductRefs();

  // ---- Staff exports (expengine_staff.cpp) ----

  void CreateStaff();
  void CreateStaffContacts();
  // Row filter of the staff: the trimmed staff key is in the included-staff
  // list (case-sensitive) and is neither a "_" placeholder nor
  // "Do Not Delete" in any letter case.
  bool IsStaffIncluded();
  // Row filter of the staff contacts: a home phone and an included staff key.
  bool FilterStaffRow();
  // Key getter of both: the trimmed staff key.
  XString StaffKey();
  // Forgets the field references of these exports.
  void ResetStaffRefs();

  // ---- Report periods (expengine_termdates.cpp) ----

  // Writes "TermDates.yef" itself, one line per run of calendar days of an
  // included term. A failure while the lines are written raises "Failed
  // with error [...] while writing Report Periods." and keeps the previous
  // file; a lost connection skips the table as ExportTable does.
  void CreateTermDates();
  // Forgets the field references of these exports.
  void ResetTermDateRefs();

  // ---- Courses and sections (expengine_courses.cpp) ----

  void CreateCourses();
  // Only the sections in the included-section list, so it runs after the
  // schedule and grade exports.
  void CreateSections();
  // The marking periods of the semester field's code in the semester list;
  // "" when the list does not hold it.
  XString SemesterTermGroup();
  // The current column's text, but "" for the study-hall teacher "STUDY".
  XString SectionStaffRef();
  // Forgets the field references of these exports.
  void ResetCourseRefs();

  // ---- Medical notes and medical conditions (expengine_medical.cpp) ----

  // "StuMedCond.yef" from Health_Standard and "MedicalNotes.yef" from
  // Demographics: one line per filled note column of an included student.
  // Each writes its data file itself, under a temporary name that replaces
  // the previous file only when the export completes. Raise a missing table
  // or required column.
  void CreateStudentMedicalConditions();
  void CreateStudentMedicalNotes();
  // Forgets the field references of these exports.
  void ResetMedicalRefs();
  // Runs the query of an export that writes its own data file. False when
  // the table was skipped after a lost connection: it is then noted as
  // ExportTable notes it, and the caller keeps the previous data file.
  bool OpenOwnDataTable();

  // ---- Health history (expengine_health.cpp) ----

  // "Health_" + table + ".yef": one line per examination, immunization or
  // remark of each included student's record in the health table. Writes
  // its data file itself, like the medical exports. A missing health table
  // gives an empty file; a missing Demographics or required column raises.
  void CreateStudentHealthHistory(const XString& table);
  // The health-history key counter as decimal text; then adds 1 to it.
  XString NextHealthKey();
  // Forgets the field references of these exports.
  void ResetHealthRefs();

  // ---- Attendance codes and the period-attendance source (expengine_attendance.cpp) ----

  // "StudentAttendance.yef" from Attendance_Codes_Period, else
  // Attendance_Codes; nothing when the school has neither.
  void CreateAttendanceCodes();
  // Fills the attendance cache from Attendance_By_Class for the school's
  // days, window by window, with the rows of every student of the school:
  // a student who is away keeps the changes made meanwhile for the day they
  // are included again.
  void CreateAttendanceByClass(const XDate& firstDay, const XDate& lastDay);
  // The school's period-attendance query over Attendance_By_Class, its
  // value columns named for the fill in the current table entry. Windowed,
  // the fill's: its rows distinct, with the two dates the window filter
  // limits. Otherwise the check's read of keys: the same value columns and
  // scope, nothing it does not use, the window filter limiting the absence
  // date.
  void DescribeAttendanceByClass(bool windowed = true);
  // Writes the changed cached rows of the included students into the open
  // update file; the rows of the others stay pending. The waiting rows of
  // the students included again are first checked against the fill's query
  // read for the weeks of absence dates that hold them, and once without
  // bounds for a row its week lacks (ConfirmHeldRows), which raises,
  // dropping nothing, when it cannot be read.
  void ExportCachedAttendance() override;
  // "Y" for the excused code "E", else "N".
  XString ExcusedFlag();
  // "1" for Count_Toward_Daily "N" (a tardy), else "0".
  XString AttCodeTardyValue();
  // "1" for Count_Toward_Daily "Y" (an absence), else "0".
  XString AttCodeAbsentValue();
  // The period as listed, or without its leading zeros when only that form
  // is listed, else as read.
  XString PeriodFromValue();
  XString PeriodToValue();
  // Whether the period list holds the text (exact).
  bool IsListedPeriod(const XString& period);
  // Forgets the field references of these exports.
  void ResetAttendanceRefs();

  // ---- Accessors ----

  const XDate& InactiveDate() const { return inactiveDate_; }
  const XDate& FirstSchoolDay() const { return firstSchoolDay_; }
  const XDate& LastSchoolDay() const { return lastSchoolDay_; }
  const XString& DuplicateMarker() const { return duplicateMarker_; }
  const XString& OnlyDayCode() const { return onlyDayCode_; }
  // The quoted forms the scope conditions use.
  const XString& QuotedSchoolNumber() const { return schoolNumber_; }
  const XString& QuotedSchoolYear() const { return schoolYear_; }
  // Why the last FindCurrentSchoolYear gave ""; "" when its search ran.
  const XString& SchoolYearFailure() const { return schoolYearFailure_; }
  // Data-file names of the tables this run skipped (XString elements).
  const XVector& SkippedTables() const { return skippedTables_; }
  const XVector& IncludedStudents() const { return includedStudents_; }
  const XVector& IncludedSections() const { return includedSections_; }
  const XVector& IncludedStaff() const { return includedStaff_; }
  const XVector& Periods() const { return periods_; }
  const XVector& DayCodes() const { return dayCodes_; }
  const XVector& GradeTypes() const { return gradeTypes_; }
  const XVector& GradeBins() const { return gradeBins_; }
  const XVector& Codes() const { return codes_; }
  const XVector& Terms() const { return terms_; }
  const XVector& Semesters() const { return semesters_; }
  const XVector& GradeColumns() const { return gradeColumns_; }

 protected:
  // Member lists, sorted by key, one record per key (the first wins).
  XVector gradeTypes_;        // YvRhmScore
  XVector includedStudents_;  // XStringPair: ID_Number / exit-date text
  XVector includedSections_;  // XStringPair: section key / ""
  XVector includedStaff_;     // XStringPair: teacher code / ""
  XVector periods_;           // XStringPair: period text / ""
  XVector dayCodes_;          // XStringPair: one day-code character / ""
  XVector gradeBins_;         // XStringPair: term number of a grade type / ""
  XVector codes_;             // XStringPair: CodeID + Code / description
  XVector terms_;             // XStringPair: "MP" + term number / ""
  XVector semesters_;         // XStringPair: semester / marking periods covered
  XVector gradeColumns_;      // XStringItem: grade column key / bound field

  // The parameter inactivedate; null when absent or unreadable.
  XDate inactiveDate_;
  XDate firstSchoolDay_;
  XDate lastSchoolDay_;
  // "XXX" from the start of each run; "" once the inclusion pass found no
  // duplicate record.
  XString duplicateMarker_;
  // The school's one day code when it has exactly one, else "".
  XString onlyDayCode_;
  XString splitCity_;
  XString splitState_;
  XString splitZip_;
  // Left by IsStudentKeyIncluded; ResetFieldRefs keeps it.
  XString currentStudentKey_;
  // The last SectionKey and the row it is of (RowSerial): a schedule or
  // grade row asks for it in its filter and again for its column.
  XString sectionKey_;
  uint64_t sectionKeyRow_ = 0;
  bool sectionKeyKept_ = false;
  // The running key of the health-history export; ResetFieldRefs keeps it.
  int32_t healthKeyCounter_;
  // The next health-history key of each student (ID_Number) in this run.
  std::map<std::string, int32_t> healthKeys_;

  // Field references of the current export, into its query description;
  // null when not bound. Getters and filters read "" through a null one.
  DataAccessField* schoolYearField_;                // School_Year
  DataAccessField* locationField_;                  // School_Location
  DataAccessField* studentNumberField_;             // ID_Number
  DataAccessField* termNumberField_;                // Term_No
  DataAccessField* courseNumberField_;              // Course_Number
  DataAccessField* sectionField_;                   // Section
  DataAccessField* dayCodeField_;                   // Day_Codes of the calendar
  DataAccessField* periodFromField_;                // Period_From
  DataAccessField* periodToField_;                  // Period_To
  DataAccessField* codeField_ = nullptr;            // the code of a code table
  DataAccessField* calendarDateField_ = nullptr;    // Date of the calendar
  DataAccessField* calendarNumberField_ = nullptr;  // Calendar_Number

  // Field references of the student demographics and special education exports
  // (expengine_demographics.cpp).
  DataAccessField* streetField_ = nullptr;           // Physical_Street
  DataAccessField* permanentLine1Field_ = nullptr;   // Permanent_Mailing_Address_1
  DataAccessField* permanentLine2Field_ = nullptr;   // Permanent_Mailing_Address_2
  DataAccessField* cityField_ = nullptr;             // Physical_City, else Permanent_City
  DataAccessField* stateField_ = nullptr;            // State_Province, else Permanent_Province
  DataAccessField* zipField_ = nullptr;              // Physical_Zip, else Permanent_Postal_Code
  DataAccessField* countryField_ = nullptr;          // Permanent_Country
  DataAccessField* countyField_ = nullptr;           // County_Code
  DataAccessField* houseNumberField_ = nullptr;      // House_Number
  DataAccessField* streetDirectionField_ = nullptr;  // Street_Direction
  DataAccessField* streetNameField_ = nullptr;       // Street_Name_Po_Box
  DataAccessField* mailStateField_ = nullptr;        // State_Province of the mailing line
  DataAccessField* mailZipField_ = nullptr;          // Zip_Code_Postal_Code
  DataAccessField* mailCountryField_ = nullptr;      // Permanent_Country of the mailing line
  DataAccessField* ethnicCodeField_ = nullptr;       // Ethnic_Code
  DataAccessField* lockerFields_[3] = {};            // Locker, Locker_No, Locker_Number
  DataAccessField* comboFields_[2] = {};             // Locker_Comb, Locker_Combo
  DataAccessField* notesField_ = nullptr;            // Notes
  DataAccessField* entryCodeField_ = nullptr;        // Entry_Code
  DataAccessField* exitCodeField_ = nullptr;         // Exit_Code
  DataAccessField* specialEdField_ = nullptr;        // Special_Ed_YN

  // Field references of the student schedule exports (expengine_schedule.cpp).
  DataAccessField* scheduleSemesterField_ = nullptr;      // Semester
  DataAccessField* scheduleInactiveCodeField_ = nullptr;  // Delete_Inactive_code
  DataAccessField* scheduleExitDateField_ = nullptr;      // Exit_Date of the section

  // Field references of the grade bins, grade comments, student grades and terms exports
  // (expengine_grades.cpp).

  // Field references of the parent, emergency, non-custodial and doctor contacts exports
  // (expengine_contacts.cpp).
  DataAccessField* relationshipField_ = nullptr;  // the one looked-up relationship column
  DataAccessField* fullNameField_ = nullptr;      // the name the contact filter tests
  DataAccessField* firstNameField_ = nullptr;
  DataAccessField* lastNameField_ = nullptr;
  DataAccessField* address1Field_ = nullptr;      // Mother_Address_1 or Parent_1_Address
  DataAccessField* cityStateZipField_ = nullptr;  // the column SplitCityStateZip splits
  // The opening of every contact export: the table, the Demographics
  // source in the student scope, the student number, Exit_Date and the
  // "ConKey" and "ConType" constants. Gives the source table.
  DataAccessTable* BeginContactTable(const char* title, const char* dataFileName, const char* key,
                                     const char* type, bool exitDateRequired);
  // The shared body of the mother and father exports.
  void CreateParentContact(bool mother);
  // The closing of every contact export: one line per student, the
  // school's own record first, of the records the contact filter keeps.
  void ExportContactTable();

  // Field references of the conduct exports exports (expengine_conduct.cpp).
  DataAccessField* commentsField_ = nullptr;  // Comments of the incidents

  // Field references of the staff exports exports (expengine_staff.cpp).
  DataAccessField* staffKeyField_ = nullptr;    // Teacher_Code
  DataAccessField* staffPhoneField_ = nullptr;  // Home_Phone of the staff contacts

  // Field references of the report periods exports (expengine_termdates.cpp).

  // Field references of the courses and sections exports (expengine_courses.cpp).
  DataAccessField* semesterField_ = nullptr;  // Semester of CourseMaster

  // Field references of the medical notes and medical conditions exports (expengine_medical.cpp).

  // Field references of the health history exports (expengine_health.cpp).

  // Field references of the attendance codes and the period-attendance source exports
  // (expengine_attendance.cpp).
  DataAccessField* excusedCodeField_ = nullptr;     // Excused_code
  DataAccessField* tardyCountField_ = nullptr;      // Count_Toward_Daily, first binding
  DataAccessField* absentCountField_ = nullptr;     // Count_Toward_Daily, second binding
  DataAccessField* periodField_ = nullptr;          // Period
  DataAccessField* absenceDateField_ = nullptr;     // Absence_Date
  DataAccessField* attendanceCodeField_ = nullptr;  // Attendance_Code

  // Set by FindCurrentSchoolYear when its search failed.
  XString schoolYearFailure_;
  // Data-file names (XString, owned) of the tables skipped in this run.
  XVector skippedTables_;
  // True while ExportTable runs WriteTable.
  bool exportingTable_;
  // The table filter, the key getter and the best rank of each key while
  // ExportTable writes one line per key; a written key's rank is -1.
  RowFilter keyRowFilter_ = nullptr;
  KeyGetter keyGetter_ = nullptr;
  std::map<std::string, int32_t> keyRanks_;
  // The first pass of ExportTable over the query just run, and the filter
  // of its second; an export that writes its own lines runs both itself.
  void RankRowsByKey(RowFilter rowFilter, KeyGetter key);
  bool FilterBestOfKey();
  // Whether the second pass reads the first pass's rows again from their
  // first row instead of running the query again; logs it when it does.
  bool RewindRows();
  // Set by ExportTable for its second pass: OpenTable keeps the rows.
  bool rowsRewound_ = false;
};
