// The school year and the first and last school day, settled from the
// source calendar before the run connects for good.

#include <exception>

#include "dataaccess/dataaccesstable.h"
#include "dataaccess/odbcfield.h"
#include "engine/expengine.h"
#include "foundation/xdatetime.h"
#include "foundation/xexception.h"

// Reads the Calendar table in two separate passes, one for the school year and one for the span of
// school days. The year pass opens and closes its own connection, returns the year of the last row
// read and turns an exception into an empty result. An empty result with an empty
// schoolYearFailure_ means the calendar gave no year; after a failure the reason stands there. The
// date pass lets exceptions through and leaves its results in firstSchoolDay_ and lastSchoolDay_.
XString ExpEngine::FindCurrentSchoolYear() {
  schoolYearFailure_ = "";
  Log(7, "", "Finding Current School Year");
  XString year;
  try {
    OpenConnection(dataSource_, userName_, password_);
    ClearQuery();
    DataAccessTable* calendar = AddTable("", TableName("Calendar"), "cal", true);
    distinct_ = true;
    DataAccessField* yearField = AddField(calendar, "School_Year", true);
    DataAccessField* date = AddField(calendar, "Date", true);
    DataAccessField* flag = AddField(calendar, "Start_End_Flag", true);
    DataAccessField* location =
        AddExportColumn("School_Location", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                        kColumnNothing, calendar, true);
    AddCondition(location, "AND", "=", schoolNumber_, 0);
    AddCondition(flag, "AND", "IS NOT ", "NULL", 0);
    AddOrder(date);

    const XString today = XDateTime::Now().Date().Format(dateFormat_);
    Log(7, "", XString("Today's Date:") + today);
    Log(7, "", today);

    // A lost connection gives no rows, which would read as a school
    // without a calendar.
    if (!OpenBuiltQuery()) ThrowError(0, "The connection was lost while reading the calendar.");
    for (bool more = GetFirstRecord(); more; more = GetNextRecord()) {
      // Each row overwrites the year, so the last one read decides, and no rows leave it empty.
      year = GetFieldTextClean(yearField);
      Log(7, "", XString("Year:") + year);
      Log(7, "", XString("Found:") + year);
    }
    CloseQuery();
    distinct_ = false;
    Disconnect();
  } catch (const std::exception& e) {
    Log(7, "", "Error Extracting School Year.");
    schoolYearFailure_ = e.what();
    // An empty reason would read as no failure, so an exception without a text still gets one.
    if (schoolYearFailure_.IsEmpty()) schoolYearFailure_ = "unknown error";
    year = "";
  } catch (...) {
    Log(7, "", "Error Extracting School Year.");
    schoolYearFailure_ = "unknown error";
    year = "";
  }
  return year;
}

void ExpEngine::SetSchoolStartEndDates() {
  BeginTable("Set School Start End Dates: ", "");
  // Stays open until the run's own connection replaces it.
  OpenConnection(dataSource_, userName_, password_);
  ClearQuery();

  DataAccessTable* calendar = AddTable("", TableName("Calendar"), "cal", true);
  schoolYearField_ =
      AddExportField("School_Year", nullptr, nullptr, kColumnNothing, calendar, false);
  DataAccessField* date = AddExportField("Date", nullptr, nullptr, kColumnNothing, calendar, true);
  AddExportField("Calendar_Number", nullptr, nullptr, kColumnNothing, calendar, true);
  AddCalendarScope(calendar);

  OpenTable(true);
  // Cleared first, so a calendar without dates leaves null days and not those of an earlier call.
  firstSchoolDay_ = XDate();
  lastSchoolDay_ = XDate();
  for (bool more = GetFirstRecord(); more; more = GetNextRecord()) {
    const XDate day = GetFieldDate(date);
    if (day.IsNull()) continue;
    // The scan does not count on the row order: 4 September 2012 sets both ends, then 14 June 2013
    // moves only the last day.
    if (firstSchoolDay_.IsNull() || firstSchoolDay_.Number() > day.Number()) firstSchoolDay_ = day;
    if (lastSchoolDay_.IsNull() || lastSchoolDay_.Number() < day.Number()) lastSchoolDay_ = day;
  }
  FinishTable();
}
