/*
 * Runs the current table's query, binds source columns to output columns and header entries, and
 * closes the table down again. OpenTable decides by a result code whether a table is read or
 * skipped, and reports a raised failure at level 2 together with the SQL text. AddExportColumn
 * asks for the query field first and touches columns and header only after that. FinishTable then
 * takes down query, columns and remembered fields before the table ends.
 */
#include "dataaccess/dataaccessbase.h"

#include "foundation/xexception.h"
#include "foundation/xstringpair.h"
#include "writer/exportcolumn.h"

DataAccessBase::DataAccessBase()
    : connectionTimeout_(15),
      commandTimeout_(30),
      queryAttempts_(1),
      studentsTotal_(0),
      studentsAfterFilter_(0),
      relationshipTable_(5, CompareXStrings) {
  // Not through the virtual table: a derived class is not built yet.
  DataAccessBase::InitRelationshipTable();
}

DataAccessBase::~DataAccessBase() {
  Log(7, "", "Start DataAccessBase Destructor");
  DeletePairs(&relationshipTable_);
  Log(7, "", "End DataAccessBase Destructor");
}

void DataAccessBase::ExportCachedAttendance() { CreateAttendanceFromDB(false); }

const XString& DataAccessBase::GetDSN() { return dataSource_; }

XString DataAccessBase::GetTableName() { return curTitle_; }

bool DataAccessBase::OpenTable(bool run) {
  try {
    Log(8, "DataAccessBase::OpenTable", XString("Opening ") + GetTableName() + " table/query.");
    // Starts nonzero, so a call with run false, or with queryAttempts_ at 0, ends as skipped
    // without a query.
    int32_t result = 1;
    if (run) {
      // With queryAttempts_ at 1, a code of 1629 gives one run, one Reconnect and then the skip
      // below.
      for (int32_t attempt = 0; attempt < queryAttempts_; ++attempt) {
        result = RunBuiltQuery();
        if (result == 0) break;
        // The new connection serves the next table (or the next attempt).
        Reconnect();
      }
    }
    if (result == 0) {
      Log(8, "", "Ran query");
      GetRecordCount();
      Log(8, "", XString("Opened ") + curTitle_ + " table/query.");
      return true;
    }
    Log(7, "", XString("Open table ") + curTitle_ + " failed, skipping.");
    return false;
  } catch (const XException& e) {
    LogAndThrow(
        2, "",
        XString("Failed with error [") + e.what() + "] while parsing query: " + BuildQuery());
  } catch (const char* text) {
    LogAndThrow(2, "",
                XString("Failed with error [") + text + "] while parsing query: " + BuildQuery());
  } catch (...) {
    LogAndThrow(2, "", XString("Failed with unknown error while parsing query: ") + BuildQuery());
  }
}

DataAccessField* DataAccessBase::AddExportColumn(
    const XString& sourceName, ValueGetter getter, const char* headerName, const char* customName,
    const char* customTitle, const char* customDirective, const char* customFormat,
    ExportColumnCommand command, DataAccessTable* table, bool required) {
  DataAccessField* field = nullptr;
  if (table) {
    field = AddField(table, sourceName, required);
    // A missing optional column leaves columns and header as they were, so
    // the caller can try another source name.
    if (!field) return nullptr;
  }
  AddColumn(field, sourceName, getter, command);
  AddHeaderField(headerName, customName, customTitle, customDirective, customFormat);
  return field;
}

void DataAccessBase::FinishTable() {
  CloseQuery();
  // The columns hold pointers to query fields, so they go before the query description is cleared.
  DeleteColumns(&curColumns_);
  ClearQuery();
  ResetFieldRefs();
  EndTable();
}

void DataAccessBase::ResetFieldRefs() {}

void DataAccessBase::CreateAttendanceFromDB(bool filter) {
  // Daily rows come first; if this call raises, the period export does not run.
  CreateStudentDailyAttendanceFromDB(filter);
  CreateStudentPeriodAttendanceFromDB(filter);
}
