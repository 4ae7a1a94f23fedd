// The layer of the task object that talks to the source database through
// the data-access objects of platform/ (AdoConnection, AdoRecordset): the
// connection and its reconnect, the query description and its SQL, running
// a query into the current rows, the existence probes, and reading the
// current row's values. The object owns its connection, its current rows
// and the query description; fields and tables it hands out stay valid
// until the description is cleared.
//
// Bodies: odbcdataaccess.cpp (lifecycle, connection, execution, failure
// texts, database type), odbcdataaccess_probes.cpp (existence probes,
// schema and column logs), odbcdataaccess_sql.cpp (query
// description and SQL builders), odbcdataaccess_records.cpp (rows and
// provider values).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "dataaccess/dataaccessbase.h"
#include "dataaccess/dbtype.h"
#include "foundation/xbuffer.h"
#include "foundation/xdate.h"
#include "foundation/xdatetime.h"
#include "foundation/xexception.h"
#include "foundation/xstring.h"
#include "foundation/xtime.h"
#include "foundation/xvector.h"
#include "platform/adoconnection.h"
#include "platform/adoerror.h"
#include "platform/adofield.h"
#include "platform/adorecordset.h"
#include "platform/adovariant.h"

class DataAccessField;
class DataAccessTable;
class ODBCField;
class ODBCTable;

// Option bits given to the constructor; the engine passes 3.
typedef uint32_t ODBCOptions;
enum : ODBCOptions {
  OptReserved = 0x01,            // tested nowhere
  OptCheckExistence = 0x02,      // AddTable and AddField probe before adding
  OptFieldsByName = 0x04,        // values are read by field name, not ordinal
  OptForwardOnly = 0x08,         // queries open forward-only, not static
  OptPessimisticLock = 0x10,     // pessimistic locking instead of read-only
  OptExclusive = 0x20,           // exclusive connection instead of read-only
  OptDumpOnMissingField = 0x40,  // a missing field logs the table's columns
  OptGenericProbes = 0x80,       // the two probe templates for every type
};

// The two provider failures RunQuery returns instead of raising.
constexpr int32_t kProviderConnectionLost = 1629;
constexpr int32_t kProviderTimedOut = 12170;

// 1629 when the provider text says the connection was lost ("ORA-03135",
// "ORA-03113"), else 12170 when it timed out ("ORA-12170"), else 1. Exact,
// case-sensitive substring search.
int32_t ClassifyProviderError(const char* text);

// Wide text to 8-bit text in the ANSI code page: length units, or up to the
// terminator for -1; a null text gives "".
void BstrToXString(int32_t length, const char16_t* wide, XString& target);
// The day of an OLE date: -1 for 0.0, else the whole days (truncated toward
// zero) after 1899-12-30.
XDate VariantDateToDay(double oleDate);

class ODBCDataAccess : public DataAccessBase {
 public:
  // Creates the connection object (AdoCreateConnection), not yet open.
  // Raises XException "Failed to initialize connection." when it cannot.
  explicit ODBCDataAccess(ODBCOptions options);
  ~ODBCDataAccess() override;

  // ---- Run (odbcdataaccess.cpp) ----

  // YDEWriter::Start, then OpenConnection (its failure ends the run), then
  // the schema log when the setting "logSchema" is "true" (its failures are
  // dropped).
  virtual void Start(const XString& dataSource, const XString& user, const XString& password);
  // Ends a run: disconnects (unless keepConnection_), saves the run state,
  // drops the table headers and reports the end of the export.
  void FinishExtraction() override;

  // ---- Connection (odbcdataaccess.cpp) ----

  // Closes an open connection, then opens the data source with the user and
  // password exactly as given, the mode of the options and the time-outs of
  // DataAccessBase. Nothing of them is logged. Raises ComErrorException of a
  // provider failure.
  void OpenConnection(const XString& dataSource, const XString& user, const XString& password);
  // OpenConnection with the values of the last one.
  void Reconnect() override;
  bool IsConnected();
  // Closes the connection when it is open; raises ComErrorException.
  void Disconnect();

  // ---- Execution (odbcdataaccess.cpp) ----

  // Builds the current query and runs it: 0, or kProviderConnectionLost /
  // kProviderTimedOut for a lost or timed-out connection. Raises every
  // other failure.
  int32_t RunBuiltQuery() override;
  // RunBuiltQuery() == 0.
  bool OpenBuiltQuery() override;
  // Runs the SQL text into a new current record set; the codes as above.
  // Raises XException "While executing query: ..." for any other failure.
  int32_t RunQuery(const XString& sql);
  // ClearQuery, then closes and drops the current record set.
  void CloseQuery() override;
  // Whether the current rows are a snapshot that can be read again from
  // the first row (not forward-only), so their query need not run twice.
  bool CanRewindRows() const;
  // A new closed record set on the connection. Raises XException "Failed to
  // create query object for: " + the built query when it cannot.
  std::unique_ptr<AdoRecordset> CreateRecordset();

  // ---- Failure texts (odbcdataaccess.cpp) ----

  // The provider's records of the connection (when given), one "Error
  // number:" line each, then the failure's own line; logged at level 8.
  XString FormatComError(AdoConnection* connection, const AdoError& failure);
  XException ComErrorException(AdoConnection* connection, const AdoError& failure);
  // A failure while reading the field: FormatComError + " Field Status: " +
  // the status text; the code is the field's status.
  XException FieldStatusException(AdoConnection* connection, const AdoError& failure,
                                  const AdoField& field);
  // kProviderConnectionLost or kProviderTimedOut when the failure (with its
  // formatted text) means a lost link or a time-out, else 1.
  int32_t ClassifyFailure(const XString& text, const AdoError& failure);

  // ---- Database type (odbcdataaccess.cpp) ----

  // The display name of the object's type; "" when it has none.
  XString GetDBTypeName();

  // ---- Existence probes and diagnostic logs (odbcdataaccess_probes.cpp) ----

  // Whether the table, or the table's column, exists, asked of the source
  // without reading rows; a failure gives false, except a lost link or a
  // time-out, which raises XException with the code kProviderConnectionLost
  // or kProviderTimedOut.
  bool DoTableExists(const XString& table);
  bool DoFieldExists(const XString& table, const XString& fieldName);
  // The probe for a query about to be described (AddTable without a field
  // name, AddField with one), asked once per connection: a lost link or
  // time-out counts as present and is kept, so the query's run reports it
  // and the table is skipped.
  bool ExistsForQuery(const XString& table, const XString* fieldName);
  // Whether the SQL text opens (forward-only, read-only); logs nothing.
  bool TrialQuery(const XString& sql);
  // Logs the source's tables and columns at level 7. Raises what RunQuery
  // raises; true when it ends normally.
  bool LogSchema();
  // Logs the column names of the table through a second connection; drops
  // every failure. Nothing for a null table.
  void DumpTableContents(ODBCTable* table);

  // ---- Query description (odbcdataaccess_sql.cpp) ----

  // Appends a source table. With OptCheckExistence a missing table is
  // logged and none returned, or raised (level 2) when required. An empty
  // source text makes the name the FROM text.
  DataAccessTable* AddTable(const XString& source, const XString& name, const XString& alias,
                            bool required);
  ODBCTable* AddODBCTable(const XString& source, const XString& name, const XString& alias,
                          bool required);
  DataAccessField* AddField(DataAccessTable* table, const XString& fieldName,
                            bool required) override;
  DataAccessField* AddFieldUnchecked(DataAccessTable* table, const XString& fieldName,
                                     bool unused) override;
  // Appends the table's column with the next ordinal. None for a null
  // table, and (with OptCheckExistence) for a missing column, which raises
  // (level 2) when required.
  ODBCField* AddField(const XString& fieldName, ODBCTable* table, bool required);
  ODBCField* AddFieldUnchecked(ODBCTable* table, const XString& fieldName);
  // AddExportColumn without, or with, the custom-field texts; the result
  // as a field of the description.
  ODBCField* AddExportField(const XString& sourceName, ValueGetter getter, const char* headerName,
                            ExportColumnCommand command, DataAccessTable* table, bool required);
  ODBCField* AddExportFieldEx(const XString& sourceName, ValueGetter getter, const char* headerName,
                              const char* customName, const char* customTitle,
                              const char* customDirective, const char* customFormat,
                              ExportColumnCommand command, DataAccessTable* table, bool required);
  // A field-to-field condition (a join). Raises (level 2) for a null field.
  void AddCondition(DataAccessField* field, const XString& conjunction, const XString& op,
                    DataAccessField* secondField);
  // A value condition; the value is written into the SQL as given. Raises
  // (level 2) for a null field.
  void AddCondition(DataAccessField* field, const XString& conjunction, const XString& op,
                    const XString& value, int32_t level);
  // Removes the last condition; nothing when there is none.
  void RemoveLastCondition();
  // Appends an ascending sort field; a null field is logged and skipped.
  void AddOrder(DataAccessField* field);
  // Replaces the day conditions of the previous call by those of first to
  // last on the entered-date and change-date fields.
  void FilterAttendance(const XDate& first, const XDate& last) override;
  void ResetFilterFields() override;
  // Empties the description and restarts the ordinals; distinct stays.
  void ClearQuery() override;
  void ClearQueryParts();
  // The SELECT text of the description (joins in the WHERE clause).
  XString BuildQuery() override;
  // The same with INNER JOIN ... ON clauses.
  XString BuildAnsiJoinQuery();

  // ---- Rows and values (odbcdataaccess_records.cpp) ----

  // The number of rows of the current record set (walked when the provider
  // does not know it); 0 without one.
  int32_t GetRecordCount() override;
  bool GetFirstRecord() override;
  bool GetNextRecord() override;
  // A number that changes whenever the current row may have: at every
  // move and query, and when the description is cleared. A value worked
  // out from a row's fields is the row's as long as the number stays.
  uint64_t RowSerial() const { return rowSerial_; }
  // Raises ComErrorException.
  int32_t GetFieldCount();
  XString GetFieldName(int32_t index);
  XString GetFieldTypeName(int32_t index);
  // The current record set's field of the query field, by name or ordinal;
  // none for the XBase type or without a current record set.
  std::optional<AdoField> GetAdoField(DataAccessField* field);

  XString GetFieldText(DataAccessField* field) override;
  XString GetFieldTextClean(DataAccessField* field) override;
  XString GetFieldTextOneLine(DataAccessField* field) override;
  XBuffer GetFieldBytes(DataAccessField* field) override;
  XDate GetFieldDate(DataAccessField* field) override;
  XDateTime GetFieldDateTime(DataAccessField* field) override;
  XTime GetFieldTime(DataAccessField* field) override;
  int32_t GetFieldInt(DataAccessField* field) override;
  int32_t GetFieldLong(DataAccessField* field) override;
  float GetFieldFloat(DataAccessField* field) override;
  double GetFieldDouble(DataAccessField* field) override;
  bool GetFieldBool(DataAccessField* field) override;
  XString GetFieldBoolText(DataAccessField* field) override;
  bool IsFieldNull(DataAccessField* field) override;
  // Of a VT_DATE value before 1600-01-01. Raises as GetFieldDate does.
  XString GetFieldDayBeforeCalendar(DataAccessField* field) override;

  // Whether GetFieldTextClean would give "" (or, for the second, "" or
  // "0"), read in place for plain text: for row filters that only test a
  // value. Raises what GetFieldTextClean raises.
  bool IsFieldTextEmpty(DataAccessField* field);
  bool IsFieldTextEmptyOrZero(DataAccessField* field);

  virtual XString GetFieldTextZeroBlank(DataAccessField* field);
  virtual XString GetFieldTextNABlank(DataAccessField* field);
  virtual XString GetFieldTextOneLineTrimmed(DataAccessField* field);
  virtual XDate GetFieldDateNoDefault(DataAccessField* field);

  // Conversions of a provider value.
  XString TranslateString(AdoVariant value);
  int32_t TranslateInt(AdoVariant value);
  int32_t TranslateLong(AdoVariant value);
  float TranslateFloat(AdoVariant value);
  double TranslateDouble(AdoVariant value);
  bool TranslateBool(AdoVariant value);

  // ---- Operations new in this class (odbcdataaccess.cpp) ----

  // writeError with the key "Error" and context + ": " + message.
  virtual void ReportError(const XString& context, const XString& message);
  // The connection string of the object's type. Raises XException for a
  // type without one.
  virtual XString BuildConnectionString(const XString& dataSource, const char* user,
                                        const char* password);
  // The SQL literal of the day for the type (0: the object's own). Raises
  // XException for a type outside 1 to 21.
  virtual XString SQLDate(const XDate& day, DBType type = kDBTypeUnset);

  // ---- Accessors ----

  ODBCOptions Options() const { return options_; }
  DBType DatabaseType() const { return dbType_; }
  AdoConnection* Connection() const { return connection_.get(); }
  AdoRecordset* CurrentRecordset() const { return recordset_.get(); }

 protected:
  ODBCOptions options_;
  DBType dbType_;          // 0 until the engine sets Access
  int32_t nextOrdinal_;    // ordinal of the next field added to the SELECT list
  bool distinct_;          // "DISTINCT " after SELECT; the engine sets it per query
  bool quoteFieldNames_;   // field names in double quotes; nothing sets it
  bool quoteTableNames_;   // table names in double quotes; nothing sets it
  bool ansiJoins_;         // BuildAnsiJoinQuery instead of BuildQuery; nothing sets it
  bool countProbeOnce_;    // one Postgres table probe by row count; nothing sets it
  bool qualifyWithAlias_;  // select fields written as alias.field
  bool bareServerDate_;    // MSSQL date literal without quotes; nothing sets it
  // The values of the last OpenConnection, for Reconnect and the second
  // connection of the column log; the password is never logged.
  XString dataSourceUsed_;
  XString userUsed_;
  XString passwordUsed_;
  XString tableProbeTemplate_;  // "SELECT * FROM %s", filled with the table
  XString fieldProbeTemplate_;  // "SELECT %s FROM %s", field then table
  XString selectPrefix_;        // replaces "SELECT" when set; nothing sets it
  int32_t rowLimit_;            // " LIMIT n" when not 0; nothing sets it
  // FinishExtraction leaves the connection open; Start clears it.
  bool keepConnection_;
  // The lost link or time-out (kProviderConnectionLost, kProviderTimedOut)
  // that a probe of the query being described met; the next RunBuiltQuery
  // returns it without running, so the table is skipped as after a failed
  // query. 0 when none; a new connection clears it.
  int32_t pendingFailure_;
  // The driver's message of the last table probe that failed; empty when it ran.
  XString probeFailure_;
  // The answers of this connection's probes for the query description, by
  // table, or table and column, with the message of a failed table probe; a
  // new connection starts without any. A probe that lost the link, timed out
  // or met an unexpected failure leaves no answer.
  struct ProbeAnswer {
    bool exists;
    XString failure;
  };
  std::map<std::string, ProbeAnswer> probeAnswers_;
  bool probeUnanswered_ = false;  // the last probe ended in an unexpected failure
  // The columns of a table that one select of them all showed to exist, by
  // the table as the column probes name it (and whether they quote the
  // column); each kept in the form a column asked is compared in. Empty
  // when the table's columns could not be asked together. Per connection.
  std::map<std::string, std::set<std::string>> listedColumns_;
  // The column names of this connection's table probes that opened a select
  // of every column, by statement, so the column list need not ask again.
  std::map<std::string, std::vector<std::string>> probedColumns_;

  uint64_t rowSerial_ = 0;

  std::unique_ptr<AdoConnection> connection_;
  // The rows of the last RunQuery; none before the first and after CloseQuery.
  std::unique_ptr<AdoRecordset> recordset_;

  // The query description, owned: ODBCTable, ODBCTable, ODBCField,
  // ODBCCondition, ODBCJoin, ODBCOrder and ODBCField elements.
  XVector tables_;
  XVector secondTables_;  // nothing in this program fills it
  XVector fields_;
  XVector conditions_;
  XVector joins_;  // nothing in this program fills it
  XVector orders_;
  XVector groupByFields_;      // nothing in this program fills it
  XString extraWhere_;         // nothing in this program sets it
  ODBCField* aggregateField_;  // one of fields_, for one build only; nothing sets it
  // The attendance query's date fields, set by the engine; they outlive
  // ClearQuery until ResetFilterFields.
  ODBCField* enteredDateField_;
  ODBCField* changeDateField_;
  // The window is one of days (the absence date), which a source may keep
  // as text; set by the engine with the field. Whether it does is asked at
  // the first window (1 text, 0 a date, -1 not asked yet).
  bool dayWindow_ = false;
  int8_t dayText_ = -1;

 private:
  // The writer's own Start stays out of reach: a run starts with its data
  // source.
  using YDEWriter::Start;

  // A temporary forward-only, read-only record set of the SQL text; the
  // probes own it, not the object.
  std::unique_ptr<AdoRecordset> OpenProbe(const XString& sql);
  // GetRecordCount, or GetFirstRecord and the first column, with the
  // probe's rows standing in as the current record set for the one call.
  int32_t ProbeRecordCount(std::unique_ptr<AdoRecordset>& rows);
  bool ProbeFirstValue(std::unique_ptr<AdoRecordset>& rows, int32_t* value);
  void CloseProbe(std::unique_ptr<AdoRecordset>& rows);
  // Drops a non-finite float to NULL, then says (and logs) whether value is
  // a negative whole decimal that an Oracle driver hands out for an integer.
  bool TakeAsOracleInteger(AdoVariant& value);
  bool IsFieldTextBlank(DataAccessField* field, bool zeroToo);
  bool RunProbe(const XString& sql, DBProbeTest test);
  // Whether the source gives the field's column as text, by the type a
  // select of no rows reports. Raises (level 2) when it cannot be asked.
  bool FieldKeptAsText(const ODBCField* field);
  // The statement of the probe text for the table (and column), with the
  // names quoted as the object's options and the text's form say.
  XString ProbeStatement(const DBProbeText& text, const XString& table,
                         const XString* column) const;
  // The same with the column's place taking columns as they stand.
  XString ColumnsProbeStatement(const DBProbeText& text, const XString& table,
                                const XString* columns) const;
  // The statement and test of the type's probe: its trial when that opens,
  // else its probe; a failed trial of a column probe is logged.
  void ChooseProbe(const DBTypeProbe& probe, const XString& table, const XString* column,
                   XString* statement, DBProbeTest* test);
  // Whether the column is among those a select of the table's columns
  // showed to exist (asked at the table's first column, see listedColumns_).
  // Only an existing column is answered so; any other is asked alone.
  bool ColumnListed(const XString& table, const XString& fieldName);
  // The column names of a probe statement that opens with every column.
  std::vector<std::string> DescribedColumns(const XString& sql);
  // Logs a probe's failure and keeps its message; raises a lost link or a
  // time-out (see DoTableExists).
  void ProbeFailed(const XString& table, const AdoError& failure);
  // Called from a probe's catch (...) for the exception in flight: a stop
  // ends the run, a source's error goes to ProbeFailed, anything else leaves
  // the probe unanswered and logs unknownLog.
  void ProbeThrew(const XString& table, const char* unknownLog);
};
