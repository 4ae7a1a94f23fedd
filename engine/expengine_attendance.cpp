// The attendance side of the source: the attendance-code table of an import
// run, and the period attendance that an attendance run hands to the cache.
#include "dataaccess/odbcfield.h"
#include "engine/expengine.h"

void ExpEngine::CreateAttendanceCodes() {
  // Both probes leave distinct on, so the codes of several rows of one code
  // come out once.
  XString chosen;
  bool periodMissing = false;
  bool dailyMissing = false;
  if (PeriodCodesExist(&periodMissing)) {
    chosen = TableName("Attendance_Codes_Period");
  } else if (AttendanceCodesExist(&dailyMissing)) {
    chosen = TableName("Attendance_Codes");
  } else {
    if (periodMissing) {
      const XString period = TableName("Attendance_Codes_Period");
      const XString daily = TableName("Attendance_Codes");
      Log(4, "",
          "Attendance codes: " +
              (dailyMissing
                   ? "neither " + period + " nor " + daily + " exists"
                   : period + " does not exist and " + daily + " holds no code of the school") +
              "; the attendance codes are not exported.");
    }
    return;
  }

  BeginTable("Period Based Attendance", "StudentAttendance.yef");
  DataAccessTable* codes = AddTable("", chosen, "attPer", true);
  locationField_ = SelectOnly(codes, "School_Location", true);
  AddSchoolScope(locationField_);
  codeField_ = AddExportField("Attendance_Code", static_cast<ValueGetter>(&DataAccessBase::GetText),
                              "AttCodeKey", kColumnNothing, codes, true);
  tardyCountField_ =
      AddExportField("Count_Toward_Daily", static_cast<ValueGetter>(&ExpEngine::AttCodeTardyValue),
                     "AttCodeTardy", kColumnNothing, codes, false);
  absentCountField_ =
      AddExportField("Count_Toward_Daily", static_cast<ValueGetter>(&ExpEngine::AttCodeAbsentValue),
                     "AttCodeAbs", kColumnNothing, codes, false);
  AddExportField("Description", static_cast<ValueGetter>(&DataAccessBase::GetText), "AttCodeDesc",
                 kColumnNothing, codes, false);
  // A code of the school and the same code for every school give one line,
  // the school's.
  ExportTable("", nullptr, static_cast<KeyGetter>(&ExpEngine::CodeKey));
}

void ExpEngine::CreateAttendanceByClass(const XDate& firstDay, const XDate& lastDay) {
  StartAttTable();
  DeleteColumns(&curColumns_);
  ClearQuery();
  DescribeAttendanceByClass();
  // Every student of the school is kept; the export chooses who is sent.
  WriteAttendanceTable(firstDay, lastDay, nullptr);
  FinishTable();
}

void ExpEngine::DescribeAttendanceByClass(bool windowed) {
  DataAccessTable* attendance = AddTable("", TableName("Attendance_By_Class"), "att", true);
  if (windowed) {
    // The window filter limits the query by these two dates.
    enteredDateField_ =
        AddExportField("Date_Entered", nullptr, nullptr, kColumnNothing, attendance, false);
    changeDateField_ =
        AddExportField("Date_Changed", nullptr, nullptr, kColumnNothing, attendance, false);
  }
  locationField_ = SelectOnly(attendance, "School_Location", true);
  // A read of keys only takes a row read twice as once: the source need not
  // sort its whole table to leave repeats out.
  distinct_ = windowed;
  AddSchoolScope(locationField_);
  studentNumberField_ =
      AddExportField("ID_Number", static_cast<ValueGetter>(&DataAccessBase::GetText), "AttStdRef",
                     kColumnNothing, attendance, true);
  // Some sources keep the day as text; read the same way, the fill and the
  // check key its rows alike.
  ODBCField* absenceDate = AddExportField(
      "Absence_Date", static_cast<ValueGetter>(&DataAccessBase::GetDateTextOrIsoText), "AttDate",
      kColumnNothing, attendance, false);
  absenceDateField_ = absenceDate;
  // The check of returning students reads the weeks of their waiting rows:
  // its windows are of absence dates.
  if (!windowed) enteredDateField_ = absenceDate;
  dayWindow_ = !windowed;
  attendanceCodeField_ =
      AddExportField("Attendance_Code", static_cast<ValueGetter>(&DataAccessBase::GetText),
                     "AttAttCodeRef", kColumnNothing, attendance, false);
  if (windowed) periodField_ = SelectOnly(attendance, "Period", false);
  periodFromField_ =
      AddExportField("Period_From", static_cast<ValueGetter>(&ExpEngine::PeriodFromValue),
                     "AttStartPerRef", kColumnNothing, attendance, false);
  periodToField_ = AddExportField("Period_To", static_cast<ValueGetter>(&ExpEngine::PeriodToValue),
                                  "AttEndPerRef", kColumnNothing, attendance, false);
  excusedCodeField_ =
      AddExportField("Excused_code", static_cast<ValueGetter>(&ExpEngine::ExcusedFlag),
                     "AttExcused", kColumnNothing, attendance, false);
}

void ExpEngine::ExportCachedAttendance() {
  // A row that waited for its student may have left the source meanwhile:
  // it is checked before it can go out, against the school's rows of the
  // weeks that hold waiting rows, read once for every returning student.
  const std::vector<XString> returning = ReturningStudents();
  if (!returning.empty()) {
    BeginTable("Attendance of returning students", "");
    DescribeAttendanceByClass(false);
    ConfirmHeldRows(returning);
    FinishTable();
  }
  CreateAttendanceFromDB(true);
}

XString ExpEngine::ExcusedFlag() { return GetFieldTextClean(excusedCodeField_) == "E" ? "Y" : "N"; }

XString ExpEngine::AttCodeTardyValue() {
  return GetFieldTextClean(tardyCountField_) == "N" ? "1" : "0";
}

XString ExpEngine::AttCodeAbsentValue() {
  return GetFieldTextClean(absentCountField_) == "Y" ? "1" : "0";
}

bool ExpEngine::IsListedPeriod(const XString& period) {
  return periods_.BinarySearch(&period) != nullptr;
}

namespace {

// The section periods list "2" where the attendance may say "02". Changes
// the period in place, so the value read is handed on without a copy.
void ToListedPeriod(ExpEngine& engine, XString* period) {
  if (engine.IsListedPeriod(*period)) return;
  int32_t zeros = 0;
  while (zeros < period->Length() && period->Text()[zeros] == '0') ++zeros;
  const XString stripped = period->Mid(zeros);
  if (engine.IsListedPeriod(stripped)) *period = stripped;
}

}  // namespace

XString ExpEngine::PeriodFromValue() {
  XString period = GetFieldTextClean(periodFromField_);
  ToListedPeriod(*this, &period);
  return period;
}

XString ExpEngine::PeriodToValue() {
  XString period = GetFieldTextClean(periodToField_);
  ToListedPeriod(*this, &period);
  return period;
}

void ExpEngine::ResetAttendanceRefs() {
  excusedCodeField_ = nullptr;
  tardyCountField_ = nullptr;
  absentCountField_ = nullptr;
  periodField_ = nullptr;
  absenceDateField_ = nullptr;
  attendanceCodeField_ = nullptr;
}
