// The layer of the task object between the import-file writer and a
// concrete database interface. It runs the current table's query with one
// attempt and a reconnect after a lost connection (OpenTable), binds source
// columns to output columns (AddExportColumn), offers the value formatters
// that output columns use as getters, holds the relationship table and the
// connection settings of the run, and routes the writer's attendance export.
// The query description, its execution, record navigation and raw field
// values are abstract here; ODBCDataAccess supplies them.
//
// Bodies: dataaccessbase.cpp (lifecycle, tables, columns, attendance
// routing), formatters.cpp (value formatters) and relationships.cpp
// (relationship table).
#pragma once

#include <cstddef>
#include <cstdint>
#include <unordered_map>

#include "foundation/xbuffer.h"
#include "foundation/xdate.h"
#include "foundation/xdatetime.h"
#include "foundation/xstring.h"
#include "foundation/xtime.h"
#include "foundation/xvector.h"
#include "writer/exportcolumn.h"
#include "writer/ydewriter.h"

class DataAccessField;
class DataAccessTable;

class DataAccessBase : public YDEWriter {
 public:
  // Fills the relationship table.
  DataAccessBase();
  ~DataAccessBase() override;

  // ---- The writer's data-source operations given bodies here ----

  // CreateAttendanceFromDB(false).
  void ExportCachedAttendance() override;
  // Runs the current query (RunBuiltQuery, then Reconnect after a lost or
  // timed-out connection). False when the table is skipped or run is false.
  // Any other failure raises (level 2) "Failed with error [...] while
  // parsing query: " + the SQL text.
  bool OpenTable(bool run) override;
  const XString& GetDSN() override;

  // ---- Value formatters: getters of output columns (formatters.cpp) ----
  // Each reads the field of the writer's current column; "" (or the
  // documented negative answer) without a current column.

  // The field's clean text, trimmed, with TAB, CR and LF made blanks.
  virtual XString GetText();
  // The field's clean text, trimmed, line breaks kept.
  virtual XString GetRawText();
  virtual XString GetUpperText();
  virtual XString GetQuotedText();
  // GetText, but "" for exactly "0".
  virtual XString GetTextZeroBlank();
  virtual XString ZeroToBlank(const XString& text);
  virtual XString GetZeroBlankText();
  // GetText, but "" for exactly "N/A".
  virtual XString GetTextNABlank();
  virtual XString GetPhoneTextNABlank();
  virtual XString GetTextOneLine();
  virtual XString GetTextNoControls();
  // TAB, CR and LF made blanks.
  virtual XString ReplaceControls(const XString& text);
  // "$" and the amount with two decimals.
  virtual XString GetCurrencyText();
  // The date through the writer's date format; "" for a null date.
  virtual XString GetDateText();
  // GetDateText, also of a text that holds the day as year, month and day
  // ("2013-10-02", "2013-1-7", "2013/01/15", a time after it allowed),
  // every byte of it read; "" for a NULL or blank value. For a day before
  // 1600, in a text or a date, and a text that holds no such day: "" when
  // the writer sets the row aside (SetRowDateAside), else raises (level 2).
  virtual XString GetDateTextOrIsoText();
  // The field's date (the current column's for null); "" for 1900-01-01.
  virtual XString GetDateTextOf(DataAccessField* field);
  virtual XString GetDateTextCurrent();
  // "" also for 1600-01-01, 1899-12-30, 1900-01-01 and null.
  virtual XString GetDateTextNullBlankOf(DataAccessField* field);
  virtual XString GetDateTextNullBlank();
  virtual XString GetDateTextZeroBlank();
  virtual XString GetTimeText();
  virtual XString GetDateTimeText();
  virtual XString GetDateTimeAsDateText();
  virtual XString GetIntText();
  virtual XString GetIntTextZeroBlank();
  // The field's boolean (the current column's for null).
  virtual bool GetBoolOf(DataAccessField* field);
  virtual XString YesNo(bool value);
  virtual XString GetYesNo();
  virtual XString GetNoYes();
  virtual XString GetNoYesOf(DataAccessField* field);
  virtual XString YesOrBlank(bool value);
  virtual XString GetYesOrBlank();
  virtual XString GetYesOrBlankOf(DataAccessField* field);
  // "Yes" or "" for a text that reads as a flag, the text itself otherwise:
  // for a column that some sources fill with a flag and others with a name.
  virtual XString GetYesOrBlankOrText();
  virtual XString GetOneZero();
  virtual XString YesNoTextToOneZero();
  virtual bool IsYesText();
  virtual XString GetDoubleIntText();
  virtual XString GetFloatText();
  // The field's float (the current column's for null) with no decimals.
  virtual XString GetFloatTextOf(DataAccessField* field);
  virtual XString GetFloatTextWhole(DataAccessField* field);
  virtual XString GetFeeTypeText();

  // Writes the changed cached attendance, daily then period, into the open
  // update file; with filter set, only the students IsStudentIncluded
  // accepts. Raises what the two exports raise.
  virtual void CreateAttendanceFromDB(bool filter);

  virtual XString PrefixGs(const XString& text);
  virtual XString GetGsText();

  // ---- Query execution, supplied by the database interface ----

  // Builds and runs the current query; true when it opened. Raises a
  // failure other than a lost or timed-out connection.
  virtual bool OpenBuiltQuery() = 0;
  // The same, as a code: 0, 1629 (connection lost) or 12170 (timed out).
  virtual int32_t RunBuiltQuery() = 0;
  // Opens the connection again with the values of the last one.
  virtual void Reconnect() = 0;
  // Clears the query description and closes the current rows.
  virtual void CloseQuery() = 0;
  // Forgets the fields a derived class remembered for the current export;
  // nothing here.
  virtual void ResetFieldRefs();
  virtual int32_t GetRecordCount() = 0;

  // ---- Relationship table (relationships.cpp) ----

  // Empties the relationship table and fills it with the keyword table.
  virtual void InitRelationshipTable();
  // The category of a free-text relationship: "Family", "Health",
  // "Emergency" or "Contact".
  virtual XString ClassifyRelationship(const XString& relationship);

  // ---- Query description and raw values, supplied by the interface ----

  // Adds the column of the table to the SELECT list. None when the table is
  // none or the column is missing and not required; raises (level 2) when
  // it is required.
  virtual DataAccessField* AddField(DataAccessTable* table, const XString& fieldName,
                                    bool required) = 0;
  // The same without any check; the table must be given.
  virtual DataAccessField* AddFieldUnchecked(DataAccessTable* table, const XString& fieldName,
                                             bool unused) = 0;
  // The current row's value of the field; each gives its empty value for a
  // null field.
  virtual XString GetFieldText(DataAccessField* field) = 0;
  virtual XString GetFieldTextClean(DataAccessField* field) = 0;
  virtual XString GetFieldTextOneLine(DataAccessField* field) = 0;
  virtual XBuffer GetFieldBytes(DataAccessField* field) = 0;
  virtual XDate GetFieldDate(DataAccessField* field) = 0;
  virtual XDateTime GetFieldDateTime(DataAccessField* field) = 0;
  virtual XTime GetFieldTime(DataAccessField* field) = 0;
  virtual int32_t GetFieldInt(DataAccessField* field) = 0;

  // "" for no field or "0"; else the field's integer in decimal.
  virtual XString GetIntTextZeroBlankOf(DataAccessField* field);

  virtual int32_t GetFieldLong(DataAccessField* field) = 0;
  virtual float GetFieldFloat(DataAccessField* field) = 0;
  virtual double GetFieldDouble(DataAccessField* field) = 0;
  virtual bool GetFieldBool(DataAccessField* field) = 0;
  virtual XString GetFieldBoolText(DataAccessField* field) = 0;
  virtual bool IsFieldNull(DataAccessField* field) = 0;
  // The current row's value as "YYYY-MM-DD" when it is a date of the
  // source before 1600, which GetFieldDate gives as a null date since the
  // calendar cannot hold it; "" for any other value, and here.
  virtual XString GetFieldDayBeforeCalendar(DataAccessField* field);

  // ---- Non-virtual operations ----

  // A copy of the current table's title.
  XString GetTableName();

  // Hides the password values of a connection string (the keys "Password="
  // and "PWD=", ignoring case) behind a fixed mask, so the string can go
  // into a failure text; what follows a value from its ';' on stays
  // (relationships.cpp). A value that starts with the password the string
  // was built with (the object's own unless given) is hidden whole, ';' and
  // '=' in it included.
  void MaskPassword(XString& connectionString) { MaskPassword(connectionString, Password()); }
  void MaskPassword(XString& connectionString, const XString& password);
  // Masks the value after each occurrence of the key (none: false; "":
  // "PWD=" followed by a double quote); true when the key was found.
  bool MaskPasswordAfter(const char* key, XString& connectionString) {
    return MaskPasswordAfter(key, connectionString, Password());
  }
  bool MaskPasswordAfter(const char* key, XString& connectionString, const XString& password);

  // Binds a source column to an output column and a header entry. With a
  // table, the column is added to the query first (AddField); a missing
  // optional column returns none and binds nothing. Without a table the
  // column is a constant: the source name is its text. A header name of
  // none gives a query-only column; a custom name registers a custom field.
  // Returns the query field (none without a table). Raises what AddField
  // raises.
  DataAccessField* AddExportColumn(const XString& sourceName, ValueGetter getter,
                                   const char* headerName, const char* customName,
                                   const char* customTitle, const char* customDirective,
                                   const char* customFormat, ExportColumnCommand command,
                                   DataAccessTable* table, bool required);

  // Ends a table read without a data file: CloseQuery, deletes the current
  // columns, ClearQuery, ResetFieldRefs, EndTable.
  void FinishTable();

  // The getter of phone columns: GetText through FormatPhoneNumber; the
  // formatter's note is logged at level 7.
  XString GetPhoneText();

  // The row hook of the attendance export under its other name; asks
  // IsStudentIncluded.
  bool AcceptCachedStudent(const XString& studentKey) { return IsStudentIncluded(studentKey); }

  // The export of the changed rows of DAILY_ATT and PERIOD_ATT into the
  // open update file, marking them inside the marks' transaction that
  // CloseUpdate commits. A failed write raises as the file raises, a failed
  // cache statement as ThrowCacheFailure; the caller then abandons the
  // update, which rolls the marks back.
  void CreateStudentDailyAttendanceFromDB(bool filter);
  void CreateStudentPeriodAttendanceFromDB(bool filter);

  // ---- Accessors ----

  int32_t ConnectionTimeout() const { return connectionTimeout_; }
  int32_t CommandTimeout() const { return commandTimeout_; }
  int32_t QueryAttempts() const { return queryAttempts_; }
  int32_t StudentsTotal() const { return studentsTotal_; }
  int32_t StudentsAfterFilter() const { return studentsAfterFilter_; }
  // XStringPair elements (keyword, category), sorted by CompareXStrings.
  const XVector& RelationshipTable() const { return relationshipTable_; }
  const XString& DataSource() const { return dataSource_; }
  const XString& UserName() const { return userName_; }
  const XString& Password() const { return password_; }

 protected:
  int32_t connectionTimeout_;  // seconds
  int32_t commandTimeout_;     // seconds
  int32_t queryAttempts_;      // runs of a query before the table is skipped
  int32_t studentsTotal_;
  int32_t studentsAfterFilter_;
  // XStringPair elements, owned.
  XVector relationshipTable_;
  // The run's "dsn", "user" and "pwd", set by the engine before it connects.
  XString dataSource_;
  XString userName_;
  XString password_;

 private:
  // The day in the run's date format. A school's rows share few days
  // among many rows, so the days shown are kept with their texts, up to
  // kShownDaysKept of them, for the format they were made in.
  XString ShownDate(const XDate& day);

  static constexpr size_t kShownDaysKept = 8192;
  std::unordered_map<int32_t, XString> shownDays_;
  XString shownDaysFormat_;
};
