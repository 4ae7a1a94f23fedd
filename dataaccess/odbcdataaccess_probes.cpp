#include "dataaccess/odbcdataaccess.h"

#include <string>

#include "dataaccess/odbctable.h"

namespace {

// The probe text with each "%s" replaced, in order, by the next filling.
// Filled by hand rather than through printf, so that nothing in a name can
// act as a conversion and no name is cut.
XString FillProbe(const char* pattern, const XString& first, const XString& second = XString()) {
  const XString* fillings[] = {&first, &second};
  int used = 0;
  XString text;
  const char* run = pattern;
  for (const char* p = pattern; *p != '\0'; ++p) {
    if (p[0] == '%' && p[1] == 's' && used < 2) {
      text += XString(std::string(run, static_cast<size_t>(p - run)).c_str());
      text += *fillings[used++];
      run = p + 2;
      ++p;
    }
  }
  text += run;
  return text;
}

// The Postgres probes name the table as a literal.
XString DoubleToSingleQuotes(const XString& text) {
  XString result(text);
  for (int32_t i = 0; i < result.Length(); ++i) {
    if (result.Data()[i] == '"') result.Data()[i] = '\'';
  }
  return result;
}

std::string StdText(const XString& text) {
  return std::string(text.Text(), static_cast<size_t>(text.Length()));
}

// A table and a column of it, or a table alone, as one key: a name holds no
// NUL, so no two questions share a key.
std::string ProbeKey(const XString& table, const XString* fieldName) {
  std::string key = StdText(table);
  if (fieldName) {
    key += '\0';
    key += StdText(*fieldName);
  }
  return key;
}

}  // namespace

// ---- Running a probe ----

std::unique_ptr<AdoRecordset> ODBCDataAccess::OpenProbe(const XString& sql) {
  std::unique_ptr<AdoRecordset> rows = CreateRecordset();
  rows->Open(StdText(sql), adOpenForwardOnly, adLockReadOnly, adCmdText);
  return rows;
}

int32_t ODBCDataAccess::ProbeRecordCount(std::unique_ptr<AdoRecordset>& rows) {
  recordset_.swap(rows);
  int32_t count = 0;
  try {
    count = GetRecordCount();
  } catch (...) {
    recordset_.swap(rows);
    throw;
  }
  recordset_.swap(rows);
  return count;
}

bool ODBCDataAccess::ProbeFirstValue(std::unique_ptr<AdoRecordset>& rows, int32_t* value) {
  recordset_.swap(rows);
  bool found = false;
  try {
    found = GetFirstRecord();
    if (found) *value = TranslateInt(recordset_->Field(0).Value());
  } catch (...) {
    recordset_.swap(rows);
    throw;
  }
  recordset_.swap(rows);
  return found;
}

void ODBCDataAccess::CloseProbe(std::unique_ptr<AdoRecordset>& rows) {
  if (rows && rows->State() == adStateOpen) rows->Close();
  rows.reset();
}

bool ODBCDataAccess::RunProbe(const XString& sql, ProbeTest test) {
  std::unique_ptr<AdoRecordset> rows = OpenProbe(sql);
  bool passed = true;
  if (test == kProbeCount) {
    passed = ProbeRecordCount(rows) >= 1;
  } else if (test == kProbeFirstValue) {
    int32_t value = 0;
    passed = ProbeFirstValue(rows, &value) && value >= 1;
  }
  CloseProbe(rows);
  return passed;
}

bool ODBCDataAccess::TrialQuery(const XString& sql) {
  try {
    std::unique_ptr<AdoRecordset> rows = OpenProbe(sql);
    CloseProbe(rows);
    return true;
  } catch (...) {
    // A stop is no answer about the query; the run ends with it.
    ThrowIfStopped();
    return false;
  }
}

// ---- Existence probes ----

void ODBCDataAccess::ProbeFailed(const XString& table, const AdoError& failure) {
  const XString text = FormatComError(connection_.get(), failure);
  Log(8, "", text);
  // A probe that lost its link or ran out of time says nothing about the
  // table; taking it for "absent" would drop a column or a whole file.
  const int32_t code = ClassifyFailure(text, failure);
  if (code > 1) throw XException((XString("While probing ") + table + ": " + text).Text(), code);
  probeFailure_ = failure.Errors().empty() || failure.Errors().front().message.empty()
                      ? XString(failure.Description().c_str())
                      : XString(failure.Errors().front().message.c_str());
}

bool ODBCDataAccess::ExistsForQuery(const XString& table, const XString* fieldName) {
  // A stop ends the run here, whether or not a probe runs.
  ThrowIfStopped();
  // The link is gone already: the query will not run, so no probe either.
  if (pendingFailure_ != 0) return true;
  // The exports describe the same tables and columns again and again; the
  // answer of this connection's first probe stands for the rest of it.
  const std::string key = ProbeKey(table, fieldName);
  const auto known = probeAnswers_.find(key);
  if (known != probeAnswers_.end()) {
    const char* answer = known->second.exists ? " exists" : " absent";
    if (fieldName) {
      Log(9, "", XString("Field Exists known:") + table + "." + *fieldName + answer);
    } else {
      probeFailure_ = known->second.failure;
      Log(9, "", XString("Table Exists known:") + table + answer);
    }
    return known->second.exists;
  }
  try {
    probeUnanswered_ = false;
    const bool exists = fieldName ? DoFieldExists(table, *fieldName) : DoTableExists(table);
    if (!probeUnanswered_) probeAnswers_[key] = ProbeAnswer{exists, probeFailure_};
    return exists;
  } catch (const XException& e) {
    if (e.Code() != kProviderConnectionLost && e.Code() != kProviderTimedOut) throw;
    pendingFailure_ = e.Code();
    return true;
  }
}

bool ODBCDataAccess::DoTableExists(const XString& table) {
  // The probes read no row, so they look for a stop themselves.
  ThrowIfStopped();
  probeFailure_ = XString();
  Log(9, "", XString("Table Exists query:") + table);
  if (dbType_ == kDBTypeDBaseXBase) {
    Log(8, "", "Need to define USE_XBASE!!");
    return false;
  }
  try {
    XString probe;
    ProbeTest test = kProbeOpens;
    if (options_ & OptGenericProbes) {
      probe = FillProbe(tableProbeTemplate_.Text(), table);
    } else {
      switch (dbType_) {
        // A select that can give no row is checked against the table
        // without reading any of it.
        case kDBTypeDBaseODBC:
        case kDBTypeFoxProODBC:
        case kDBTypeUnnamed22:
        case kDBTypeFoxProDBF:
        case kDBTypeSybaseOLE:
          probe = FillProbe("SELECT * FROM %s WHERE 1=0", table);
          break;
        case kDBTypeMSSQL:
          probe = FillProbe(
              "SELECT name FROM sysobjects WHERE (xtype = 'U' OR xtype = 'V') AND UPPER(name) = "
              "UPPER('%s')",
              table);
          test = kProbeCount;
          break;
        case kDBTypeMySQL:
          probe = FillProbe(
              "SELECT TABLE_NAME FROM information_schema.TABLES T WHERE (table_name = '%s')",
              table);
          test = kProbeCount;
          break;
        case kDBTypeSQLite:
          // The catalogue query runs whether or not the table is there, so
          // only a row says it exists.
          probe = FillProbe("SELECT * FROM sqlite_master WHERE type='table' AND name='%s'", table);
          test = kProbeCount;
          break;
        case kDBTypeAccess: {
          const XString catalogue =
              FillProbe("SELECT Name FROM MSysObjects WHERE Type=1 AND Flags=0 AND Name='%s'",
                        table);
          if (TrialQuery(catalogue)) {
            probe = catalogue;
            test = kProbeCount;
          } else {
            probe = FillProbe(quoteTableNames_ ? "Select * From \"%s\" Where 1=0"
                                               : "Select * From %s Where 1=0",
                              table);
          }
          break;
        }
        case kDBTypePostgres:
          if (countProbeOnce_) {
            probe = FillProbe("SELECT COUNT(*) FROM %s", table);
          } else {
            probe = FillProbe(
                "SELECT tablename FROM pg_tables WHERE tableowner = current_user AND tablename = "
                "%s",
                DoubleToSingleQuotes(table));
          }
          countProbeOnce_ = false;
          test = kProbeCount;
          break;
        case kDBTypeOracleODBC:
        case kDBTypeOracleOLE:
        case kDBTypeOracleMSDAORA:
          probe = FillProbe(
              "SELECT DISTINCT table_name FROM all_tab_columns WHERE UPPER(table_name) = "
              "UPPER('%s')",
              table);
          test = kProbeCount;
          break;
        case kDBTypeSybaseODBC:
          probe = FillProbe(
              "SELECT name FROM sysobjects WHERE (type = 'U' OR type = 'V') AND UPPER(name) = "
              "UPPER('%s')",
              table);
          test = kProbeCount;
          break;
        case kDBTypeProgress:
          // A catalogue query again: a row, not the query running, decides.
          probe = FillProbe(
              "SELECT DISTINCT tbl FROM sysprogress.\"SYSTABLES\" WHERE UPPER(tbl) = UPPER('%s')",
              table);
          test = kProbeCount;
          break;
        case kDBTypeInformix: {
          const XString catalogue =
              FillProbe("SELECT COUNT(*) FROM systables WHERE tabname = '%s'", table);
          probe = TrialQuery(catalogue) ? catalogue : FillProbe("Select COUNT(*) From %s", table);
          test = kProbeFirstValue;
          break;
        }
        case kDBTypeTopSpeed:
        case kDBTypeLotusNotes:
          probe = FillProbe("Select * From %s Where 1=0", table);
          break;
        // The first value is the table's row count, which decides here.
        case kDBTypeCADatacom:
          probe = FillProbe("Select COUNT(*) From %s", table);
          test = kProbeFirstValue;
          break;
        case kDBTypeUnnamed23:
          return true;
        case kDBTypeUnset:
        case kDBTypeDB2:
        case kDBTypeMimer:
          throw XException("DB Type not defined for TableExists yet, feel free to do so.", 0);
        default:
          if (dbType_ < 0) {
            throw XException("DB Type not defined for TableExists yet, feel free to do so.", 0);
          }
          break;  // no probe text: its Open fails
      }
    }
    Log(9, "", XString("Table Exists query:") + probe);
    return RunProbe(probe, test);
  } catch (const AdoError& failure) {
    // A stop that came while probing must end the run with its own message,
    // not as a missing table.
    ThrowIfStopped();
    ProbeFailed(table, failure);
  } catch (...) {
    ThrowIfStopped();
    probeUnanswered_ = true;
    Log(8, "", "Unknown Error occured in DoTableExists");
  }
  return false;
}

bool ODBCDataAccess::DoFieldExists(const XString& table, const XString& fieldName) {
  ThrowIfStopped();
  if (dbType_ == kDBTypeDBaseXBase) return false;
  std::unique_ptr<AdoRecordset> rows;
  try {
    XString probe;
    ProbeTest test = kProbeOpens;
    if (options_ & OptGenericProbes) {
      probe = FillProbe(fieldProbeTemplate_.Text(), fieldName, table);
    } else {
      switch (dbType_) {
        // As for tables: the column is checked, no row is read.
        case kDBTypeDBaseODBC:
        case kDBTypeFoxProODBC:
        case kDBTypeSybaseOLE:
        case kDBTypeUnnamed22:
        case kDBTypeFoxProDBF:
          probe = FillProbe("SELECT %s FROM %s WHERE 1=0", fieldName, table);
          break;
        case kDBTypeMSSQL:
        case kDBTypeSybaseODBC:
          probe = FillProbe(
              "SELECT syscolumns.name FROM syscolumns JOIN sysobjects ON "
              "syscolumns.id=sysobjects.id WHERE UPPER(sysobjects.name) = UPPER('%s') AND "
              "UPPER(syscolumns.name) = UPPER('%s')",
              table, fieldName);
          test = kProbeCount;
          break;
        case kDBTypeMySQL:
          probe = FillProbe(
              "SELECT column_name FROM information_schema.COLUMNS C WHERE (table_name = '%s' AND "
              "column_name = '%s')",
              table, fieldName);
          test = kProbeCount;
          break;
        case kDBTypeSQLite:
          probe = FillProbe("SELECT sql FROM sqlite_master WHERE name='%s' AND sql LIKE '%s '",
                            table, fieldName);
          break;
        case kDBTypeAccess: {
          const char* pattern =
              quoteFieldNames_ ? (quoteTableNames_ ? "Select \"%s\" From \"%s\" Where 1=0"
                                                   : "Select \"%s\" From %s Where 1=0")
                               : (quoteTableNames_ ? "Select %s From \"%s\" Where 1=0"
                                                   : "Select %s From %s Where 1=0");
          probe = FillProbe(pattern, fieldName, table);
          break;
        }
        case kDBTypePostgres:
          probe = FillProbe(
              "SELECT attname AS testfield FROM pg_class, pg_attribute WHERE relname = %s AND "
              "pg_class.oid = attrelid  AND attnum > 0 AND attname='%s'",
              DoubleToSingleQuotes(table), fieldName);
          test = kProbeCount;
          break;
        case kDBTypeOracleODBC:
        case kDBTypeOracleOLE:
        case kDBTypeOracleMSDAORA:
          probe = FillProbe(
              "SELECT column_name FROM all_tab_columns WHERE UPPER(table_name) = UPPER('%s') AND "
              "UPPER(column_name) = UPPER('%s')",
              table, fieldName);
          test = kProbeCount;
          break;
        case kDBTypeProgress:
          probe = FillProbe(
              "SELECT \"_Field-Name\" FROM pub.\"_field\" WHERE \"_Field-Name\" = '%s' AND "
              "\"_file-recid\" = (SELECT ROWID FROM pub.\"_file\" WHERE \"_file-name\" = '%s')",
              fieldName, table);
          test = kProbeCount;
          break;
        case kDBTypeInformix: {
          const XString catalogue = FillProbe(
              "select tabid from systables where tabname='%s' and colname = '%s' ", table,
              fieldName);
          if (TrialQuery(catalogue)) {
            probe = catalogue;
          } else {
            Log(8, "", "TrialQuery Failed.  Trying Count");
            Log(9, "", XString("TrialQuery Failed: ") + catalogue);
            probe = FillProbe("Select COUNT(%s) From %s", fieldName, table);
          }
          test = kProbeFirstValue;
          break;
        }
        case kDBTypeTopSpeed:
          probe = FillProbe(quoteFieldNames_ ? "Select \"%s\" From %s Where 1=0"
                                             : "Select %s From %s Where 1=0",
                            fieldName, table);
          break;
        case kDBTypeLotusNotes:
          probe = FillProbe("SELECT \"%s\" FROM \"%s\" WHERE 1=0", fieldName, table);
          break;
        case kDBTypeCADatacom:
          probe = FillProbe("Select %s From %s Where 1=0", fieldName, table);
          break;
        case kDBTypeUnnamed23:
          return true;
        default:
          throw XException("DB Type not defined for FieldExists yet, feel free to do so.", 0);
      }
    }
    Log(9, "", XString("Field Exists query:") + probe);
    rows = OpenProbe(probe);
    Log(8, "", "Query Succeeded.");
    if (test == kProbeCount) {
      Log(8, "", "Check Result Count.");
      const int32_t count = ProbeRecordCount(rows);
      if (count < 1) {
        CloseProbe(rows);
        Log(8, "", XString("Query RecordCount = ") + XString(static_cast<int>(count)));
        return false;
      }
    } else if (test == kProbeFirstValue) {
      Log(8, "", "Check Result.");
      int32_t value = 0;
      if (!ProbeFirstValue(rows, &value)) {
        CloseProbe(rows);
        Log(8, "", "No Record.");
        return false;
      }
      Log(8, "", "Record Found.");
      if (value < 1) {
        CloseProbe(rows);
        Log(8, "", XString("Record Value =") + XString(static_cast<int>(value)));
        return false;
      }
    }
    CloseProbe(rows);
    Log(8, "", "Field Valid.");
    return true;
  } catch (const AdoError& failure) {
    // As for tables: a stop must not drop the column as absent.
    ThrowIfStopped();
    ProbeFailed(table, failure);
  } catch (...) {
    ThrowIfStopped();
    probeUnanswered_ = true;
    Log(8, "", "Unknown Error in DoFieldExists");
  }
  return false;
}

// ---- Diagnostic logs ----

bool ODBCDataAccess::LogSchema() {
  Log(7, "", "Logging Schema...");
  const char* query = "";
  switch (dbType_) {
    case kDBTypeMSSQL:
    case kDBTypeSybaseODBC:
      query =
          "SELECT sysobjects.name as table_name, syscolumns.name as column_name FROM syscolumns "
          "JOIN sysobjects ON syscolumns.id=sysobjects.id";
      break;
    case kDBTypeMySQL:
      query =
          "SELECT table_name as table_name, column_name as column_name FROM "
          "information_schema.COLUMNS C";
      break;
    case kDBTypeSQLite:
      query = "SELECT name as table_name, sql as column_name FROM sqlite_master ";
      break;
    case kDBTypePostgres:
      query =
          "SELECT relname as table_name, attname as column_name FROM pg_class, pg_attribute "
          "WHERE pg_class.oid = attrelid  AND attnum > 0";
      break;
    case kDBTypeOracleODBC:
    case kDBTypeOracleOLE:
    case kDBTypeOracleMSDAORA:
      query = "SELECT table_name as table_name, column_name as column_name FROM all_tab_columns ";
      break;
    case kDBTypeUnnamed23:
      return true;
    default:
      break;
  }
  Log(7, "", query);
  RunQuery(query);
  for (int32_t i = 0; i < GetFieldCount(); ++i) {
    Log(7, "", GetFieldName(i) + " - " + GetFieldTypeName(i));
  }
  for (bool more = GetFirstRecord(); more; more = GetNextRecord()) {
    const XString tableName = TranslateString(recordset_->Field(0).Value());
    const XString columnName = TranslateString(recordset_->Field(1).Value());
    Log(7, "", tableName + "::" + columnName);
  }
  CloseQuery();
  return true;
}

void ODBCDataAccess::DumpTableContents(ODBCTable* table) {
  if (table == nullptr) return;
  Log(8, "", table->GetName() + " contents:");
  try {
    // A second connection, so the rows and the description of this object
    // stay as they are; its own messages go nowhere.
    ODBCDataAccess second(OptReserved | OptForwardOnly);
    second.OpenConnection(dataSourceUsed_, userUsed_, passwordUsed_);
    second.RunQuery(XString("SELECT * FROM ") + table->GetName());
    for (int32_t i = 0; i < second.GetFieldCount(); ++i) Log(8, "", second.GetFieldName(i));
    second.CloseQuery();
    second.Disconnect();
  } catch (...) {
    // Only a diagnosis: the caller's failure message follows anyway.
  }
}
