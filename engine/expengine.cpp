#include "engine/expengine.h"

#include "engine/xstringitem.h"
#include "foundation/xexception.h"
#include "foundation/xpath.h"
#include "foundation/xstringpair.h"
#include "foundation/xtextfile.h"
#include "foundation/xversion.h"
#include "writer/texthelpers.h"

namespace {

// A run that skipped tables must not end as a success: the importer would
// take the old data files of those tables for this run's.
void FailOnSkippedTables(ExpEngine& engine) {
  const XVector& skipped = engine.SkippedTables();
  if (skipped.Count() == 0) return;
  XString names;
  for (int32_t i = 0; i < skipped.Count(); ++i) {
    if (i > 0) names += ", ";
    names += *static_cast<const XString*>(skipped.At(i));
  }
  engine.LogAndThrow(2, "ExpEngine::Run",
                     XString("The extraction is incomplete: tables skipped after a lost "
                             "connection: ") +
                         names +
                         ". Their previous data files are kept and no header file "
                         "was written.");
}

}  // namespace

ExpEngine::YvRhmScore::YvRhmScore(const XString& gradeArea, const XString& scoreShortName,
                                  const XString& scoreTermNumber, bool isComment)
    : XKeyRecord(gradeArea),
      shortName(scoreShortName),
      termNumber(scoreTermNumber),
      comment(isComment) {}

ExpEngine::YvRhmScore::~YvRhmScore() = default;

ExpEngine::ExpEngine()
    : ODBCExpEngineBase(OptReserved | OptCheckExistence),
      gradeTypes_(3, CompareRecordKey),
      includedStudents_(25, CompareXStrings),
      includedSections_(25, CompareXStrings),
      includedStaff_(10, CompareXStrings),
      periods_(3, CompareXStrings),
      dayCodes_(3, CompareXStrings),
      gradeBins_(10, CompareXStrings),
      codes_(10, CompareXStrings),
      terms_(10, CompareXStrings),
      semesters_(10, CompareXStrings),
      gradeColumns_(10, CompareKeyText),
      healthKeyCounter_(0),
      schoolYearField_(nullptr),
      locationField_(nullptr),
      studentNumberField_(nullptr),
      termNumberField_(nullptr),
      courseNumberField_(nullptr),
      sectionField_(nullptr),
      dayCodeField_(nullptr),
      periodFromField_(nullptr),
      periodToField_(nullptr),
      skippedTables_(5),
      exportingTable_(false) {
  options_ = OptReserved | OptCheckExistence;
  dbType_ = kDBTypeAccess;
  setupTotal_ = 2;
  lookupTableTotal_ = 8;
  importTotal_ = 33;
  periodAttendanceTotal_ = 1;
  dailyAttendanceTotal_ = 0;
  termsAreBins_ = true;
  minImporterVersion_ = ParseVersion("7.5.0.0");
  dateFormat_ = "mm/dd/yyyy";
}

ExpEngine::~ExpEngine() {
  // The engine is destroyed with the application object, after the outcome
  // is written and the log file copied into the output folder; the bases'
  // destructor lines would trail the outcome on the console and make the
  // log differ from its copy.
  disconnect();
  ClearLists();
  skippedTables_.DeleteAll();
}

void ExpEngine::ClearLists() {
  DeletePairs(&includedSections_);
  DeletePairs(&includedStaff_);
  DeletePairs(&periods_);
  DeletePairs(&dayCodes_);
  DeletePairs(&gradeBins_);
  DeletePairs(&codes_);
  DeletePairs(&terms_);
  DeletePairs(&semesters_);
  DeletePairs(&includedStudents_);
  gradeTypes_.DeleteAll();
  DeleteItems(&gradeColumns_);
  healthKeys_.clear();
}

void ExpEngine::ResetFieldRefs() {
  schoolYearField_ = nullptr;
  locationField_ = nullptr;
  studentNumberField_ = nullptr;
  termNumberField_ = nullptr;
  courseNumberField_ = nullptr;
  sectionField_ = nullptr;
  dayCodeField_ = nullptr;
  periodFromField_ = nullptr;
  periodToField_ = nullptr;
  codeField_ = nullptr;
  calendarDateField_ = nullptr;
  calendarNumberField_ = nullptr;
  ResetDemographicsRefs();
  ResetScheduleRefs();
  ResetGradeRefs();
  ResetContactRefs();
  ResetConductRefs();
  ResetStaffRefs();
  ResetTermDateRefs();
  ResetCourseRefs();
  ResetMedicalRefs();
  ResetHealthRefs();
  ResetAttendanceRefs();
}

bool ExpEngine::Run(QMap<QString, QString> settings, int32_t mode) {
  const XString method("ExpEngine::Run");
  auto parameter = [&settings](const char* key) {
    return XStringFromQString(settings.value(QString::fromLatin1(key)));
  };

  alias_ = parameter("bridgeAlias_");
  userName_ = parameter("user");
  password_ = parameter("pwd");
  dataSource_ = parameter("dsn");
  int32_t inactiveDay = XDate::kNull;
  if (!XDate::Parse(parameter("inactivedate"), dateFormat_, &inactiveDay)) {
    inactiveDay = XDate::kNull;
  }
  inactiveDate_ = XDate(inactiveDay);
  const XString school = parameter("school");
  schoolNumber_ = SqlTextLiteral(school);
  skippedTables_.DeleteAll();

  // Without its school year a run would scope every table to the wrong
  // year, and the empty year would count as a changed configuration whose
  // clean-up deletes the pending update files and the attendance cache; so
  // the run stops here, before the output folder is touched.
  const XString year = FindCurrentSchoolYear();
  if (!schoolYearFailure_.IsEmpty()) {
    LogAndThrow(2, method,
                XString("The current school year could not be found: ") + schoolYearFailure_);
  }
  if (year.IsEmpty()) {
    LogAndThrow(2, method,
                XString("The current school year could not be found: the calendar has no "
                        "start or end day for school ") +
                    schoolNumber_ + ".");
  }
  schoolYear_ = SqlTextLiteral(year);
  SetSchoolStartEndDates();
  duplicateMarker_ = "XXX";

  Start(dataSource_, userName_, password_);

  ClearLists();
  BuildDayList();
  BuildStudentInclusion();
  BuildIncludedStaff();
  LoadGradeBins();
  LoadCodes();
  BuildPeriodList();
  BuildTermList();
  BuildSemesterList();

  if (mode & 1) {
    // Removed now and written only when the import has succeeded, so a
    // failed run never leaves a header file naming a mix of old and new
    // data files.
    const XPath header =
        DataFilePath(XStringFromQString(Setting(QStringLiteral("appShortName_"))) + ".YDE");
    if (header.Exists()) {
      header.Delete();
      Log(8, method, XString("Removed the previous header file ") + header.Text());
    }
    StartImport();
    CreateGradeComments();
    CreateStudentHealthHistory("Health_Standard");
    CreateStudentHealthHistory("Health_Records");
    CreateStudentMedicalConditions();
    CreateStudentMedicalNotes();
    CreateConductIncidents();
    CreateConductIncidentTypes();
    CreateConductOutcomes();
    CreateConductOutcomeTypes();
    CreateCalendar();
    CreateStudentDemographics();
    CreateStudentMother();
    CreateStudentFather();
    CreateStudentEmergencyContact();
    CreateStudentEmergencyContact1();
    CreateStudentEmergencyContact2();
    CreateStudentNonCustodialContact();
    CreateStudentDoctor();
    CreateStudentSchedule();
    CreateStudentGrades();
    CreateAttendanceCodes();
    CreateStaff();
    CreateStaffContacts();
    CreateTerms();
    CreateTermDates();
    CreateCourses();
    CreateSections();
    CreateStudentSpecialEducation();
    FailOnSkippedTables(*this);
    FinishImport();
  }

  if (mode & 2) {
    XTextFile updateFile('\t', "", "", "");
    StartUpdate(updateFile);
    try {
      CreateAttendanceByClass(firstSchoolDay_, lastSchoolDay_);
      ExportCachedAttendance();
      CloseUpdate();
    } catch (...) {
      AbandonUpdate();
      throw;
    }
  }

  FinishExtraction();
  return true;
}
