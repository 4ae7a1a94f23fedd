// Report periods: the first and last day of each marking period, derived
// from the terms of the school's calendar days. Unlike the other table
// exports the lines are built here, one per run of days of one term, and
// written into the data file directly.
#include "dataaccess/odbcfield.h"
#include "engine/expengine.h"
#include "foundation/xexception.h"
#include "foundation/xtextfile.h"
#include "writer/atomicfile.h"

void ExpEngine::CreateTermDates() {
  const char* const kDatePattern = "mm/dd/yyyy";
  BeginTable("Report Period: ", "TermDates.yef");
  AddHeaderField("TermKey");
  AddHeaderField("TermStartDate");
  AddHeaderField("TermEndDate");

  XTextFile file('\t', "", "", "");
  // Written under a temporary name: a run that fails half-way leaves the
  // previous report periods in place rather than a part of the new ones.
  AtomicFile guard(file, DataFilePath(curDataFileName_));

  DeleteColumns(&curColumns_);
  ClearQuery();
  DataAccessTable* calendar = AddTable("", TableName("Calendar"), "cal", true);
  schoolYearField_ = SelectOnly(calendar, "School_Year", false);
  termNumberField_ = SelectOnly(calendar, "Term_no", true);
  DataAccessField* date = SelectOnly(calendar, "Date", false);
  locationField_ = SelectOnly(calendar, "School_Location", true);
  DataAccessField* active = SelectOnly(calendar, "ACTIVE", true);
  AddActiveRows(active);
  AddYearScope(schoolYearField_);
  AddSchoolScope(locationField_);
  // A day without a date sorts first on some databases and last on others,
  // and would start or end a period with an empty date.
  if (date) AddCondition(date, "AND", "IS NOT", "NULL", 0);
  AddOrder(date);

  // A lost connection skips the table as ExportTable does: an empty file
  // would tell the importer the school has no report periods.
  if (!OpenOwnDataTable()) {
    FinishTable();
    return;
  }
  PutJobText("Reading Classes...");

  try {
    XString previousTerm;
    XString previousDate;
    XString currentDate;
    bool open = false;
    for (bool more = GetFirstRecord(); more; more = GetNextRecord()) {
      currentDate = GetFieldDate(date).Format(kDatePattern);
      const XString term = GetFieldTextClean(termNumberField_);
      // A period ends with the day before the next period's first day,
      // whatever term that day has: days of terms that are not exported
      // belong to the period they follow.
      if (IsMarkingPeriodIncluded() && term != previousTerm) {
        if (open) {
          file.WriteField(previousDate);
          file.WriteLineEnd();
          open = false;
        }
        file.WriteField(term);
        file.WriteField(currentDate);
        open = true;
      }
      previousTerm = term;
      previousDate = currentDate;
    }
    if (open) {
      file.WriteField(currentDate);
      file.WriteLineEnd();
    }
    guard.Commit();
  } catch (const XException& e) {
    LogAndThrow(2, "ExpEngine::CreateTermDates",
                XString("Failed with error [") + e.what() + "] while writing Report Periods.");
  } catch (const char* text) {
    LogAndThrow(2, "ExpEngine::CreateTermDates",
                XString("Failed with error [") + text + "] while writing Report Periods.");
  } catch (...) {
    LogAndThrow(2, "ExpEngine::CreateTermDates",
                "Failed with unknown error while writing Report Periods.");
  }
  FinishTable();
}

void ExpEngine::ResetTermDateRefs() {}
