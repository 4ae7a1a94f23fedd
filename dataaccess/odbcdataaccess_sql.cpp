// The query description (tables, fields, conditions, orders, the attendance
// day window) and the two builders that turn it into a SELECT text.
#include "dataaccess/odbccondition.h"
#include "dataaccess/odbcdataaccess.h"
#include "dataaccess/odbcfield.h"
#include "dataaccess/odbcorder.h"
#include "dataaccess/odbctable.h"

namespace {

// Deletes the records of one list as their own type, then lets the vector
// free its storage (DeleteAll skips the slots already emptied).
template <typename Record>
void DeleteRecords(XVector& list) {
  void** elements = list.Elements();
  for (int32_t i = 0; i < list.Count(); ++i) {
    delete static_cast<Record*>(elements[i]);
    elements[i] = nullptr;
  }
  list.DeleteAll();
}

// Appends the record, deleting it when the list cannot grow.
template <typename Record>
Record* Append(XVector& list, Record* record) {
  try {
    list.Add(record);
  } catch (...) {
    delete record;
    throw;
  }
  return record;
}

ODBCField* AsField(DataAccessField* field) { return dynamic_cast<ODBCField*>(field); }

XString Quoted(const XString& text) { return XString("\"") + text + "\""; }

// What both builders share: the texts of one field or table, and the parts
// of the statement before the FROM list and after the WHERE clause.
struct SqlParts {
  bool quoteFieldNames;
  bool quoteTableNames;
  bool qualifyWithAlias;
  bool distinct;
  bool mssql;
  const XString& selectPrefix;
  ODBCField* aggregate;
  int32_t rowLimit;

  // alias.name, the alias always written.
  XString Qualified(const ODBCField* field) const {
    XString text(field->table->alias);
    text += ".";
    text += quoteFieldNames ? Quoted(field->name) : field->name;
    return text;
  }

  // The FROM text, and the alias when it differs from it.
  XString FromEntry(const ODBCTable* table) const {
    XString text(quoteTableNames ? Quoted(table->fromText) : table->fromText);
    if (table->alias != table->fromText) {
      text += " ";
      text += table->alias;
    }
    return text;
  }

  XString SelectEntry(const ODBCField* field) const {
    XString text;
    if (field == aggregate) text += "MAX(";
    if (!field->prefix.IsEmpty()) {
      text += field->prefix;
      text += " ";
    }
    if (qualifyWithAlias) {
      text += field->table->alias;
      text += ".";
    }
    text += quoteFieldNames ? Quoted(field->name) : field->name;
    if (field == aggregate) text += ")";
    if (!field->prefix.IsEmpty()) {
      if (field->suffix.IsEmpty()) {
        text += ")";
      } else {
        text += " ";
        text += field->suffix;
      }
    }
    if (!field->outputAlias.IsEmpty()) {
      text += " as ";
      text += field->outputAlias;
    }
    return text;
  }

  // "SELECT ", "DISTINCT " and the field list.
  XString SelectList(const XVector& fields) const {
    XString sql(selectPrefix.IsEmpty() ? XString("SELECT") : selectPrefix);
    if (sql.IsEmpty() || sql.Text()[sql.Length() - 1] != ' ') sql += " ";
    if (distinct) sql += "DISTINCT ";
    for (int32_t i = 0; i < fields.Count(); ++i) {
      if (i > 0) sql += ", ";
      sql += SelectEntry(static_cast<const ODBCField*>(fields.At(i)));
    }
    return sql;
  }

  void AppendGroupBy(XString& sql, const XVector& fields, const XVector& groupBy) const {
    if (groupBy.Count() > 0) {
      sql += " GROUP BY ";
      for (int32_t i = 0; i < groupBy.Count(); ++i) {
        if (i > 0) sql += ", ";
        sql += Qualified(static_cast<const ODBCField*>(groupBy.At(i)));
      }
    } else if (aggregate) {
      sql += " GROUP BY ";
      bool first = true;
      for (int32_t i = 0; i < fields.Count(); ++i) {
        const auto* field = static_cast<const ODBCField*>(fields.At(i));
        if (field == aggregate) continue;
        if (!first) sql += ", ";
        sql += Qualified(field);
        first = false;
      }
    }
  }

  void AppendOrderBy(XString& sql, const XVector& orders) const {
    for (int32_t i = 0; i < orders.Count(); ++i) {
      const auto* order = static_cast<const ODBCOrder*>(orders.At(i));
      sql += i == 0 ? " ORDER BY " : ", ";
      sql +=
          order->field->outputAlias.IsEmpty() ? Qualified(order->field) : order->field->outputAlias;
      if (order->descending) sql += " DESC";
    }
  }

  void AppendLimit(XString& sql) const {
    if (rowLimit != 0) {
      sql += " LIMIT ";
      sql += XString(static_cast<int>(rowLimit));
    }
  }
};

// Whether the builders write the conditions of this condition list; the
// ANSI builder leaves the joins out of the WHERE clause.
enum class WhereConditions { kAll, kValuesOnly };

}  // namespace

// ---- Tables and fields ----

DataAccessTable* ODBCDataAccess::AddTable(const XString& source, const XString& name,
                                          const XString& alias, bool required) {
  if ((options_ & OptCheckExistence) && !ExistsForQuery(name, nullptr)) {
    const XString message = XString("Table does not exist : ") + name;
    // The probe's own failure tells why: "file is not a database" is no
    // missing table.
    if (required) {
      LogAndThrow(2, "", probeFailure_.IsEmpty() ? message : message + " (" + probeFailure_ + ")");
    }
    Log(8, "", message);
    return nullptr;
  }
  ODBCTable* table =
      source.IsEmpty() ? new ODBCTable(name, alias) : new ODBCTable(source, name, alias);
  return Append(tables_, table);
}

ODBCTable* ODBCDataAccess::AddODBCTable(const XString& source, const XString& name,
                                        const XString& alias, bool required) {
  return static_cast<ODBCTable*>(AddTable(source, name, alias, required));
}

DataAccessField* ODBCDataAccess::AddField(DataAccessTable* table, const XString& fieldName,
                                          bool required) {
  return AddField(fieldName, dynamic_cast<ODBCTable*>(table), required);
}

DataAccessField* ODBCDataAccess::AddFieldUnchecked(DataAccessTable* table, const XString& fieldName,
                                                   bool) {
  return AddFieldUnchecked(dynamic_cast<ODBCTable*>(table), fieldName);
}

ODBCField* ODBCDataAccess::AddField(const XString& fieldName, ODBCTable* table, bool required) {
  if (!table) {
    const XString message = XString("Table was NULL when searching for: ") + fieldName;
    if (required) LogAndThrow(2, "", message);
    Log(8, "", message);
    return nullptr;
  }
  if ((options_ & OptCheckExistence) && !ExistsForQuery(table->name, &fieldName)) {
    const XString message =
        XString("Field does not exist : ") + fieldName + " in table " + table->fromText;
    Log(required ? 2 : 8, "", message);
    if (options_ & OptDumpOnMissingField) DumpTableContents(table);
    if (required) LogAndThrow(2, "", XString("Required ") + message);
    return nullptr;
  }
  return AddFieldUnchecked(table, fieldName);
}

ODBCField* ODBCDataAccess::AddFieldUnchecked(ODBCTable* table, const XString& fieldName) {
  // Every builder reads the field's table; a field without one is refused.
  if (!table) LogAndThrow(2, "", XString("Table was NULL when searching for: ") + fieldName);
  ODBCField* field = Append(fields_, new ODBCField(table, fieldName, nextOrdinal_));
  ++nextOrdinal_;
  return field;
}

ODBCField* ODBCDataAccess::AddExportField(const XString& sourceName, ValueGetter getter,
                                          const char* headerName, ExportColumnCommand command,
                                          DataAccessTable* table, bool required) {
  return AsField(AddExportColumn(sourceName, getter, headerName, nullptr, nullptr, nullptr, nullptr,
                                 command, table, required));
}

ODBCField* ODBCDataAccess::AddExportFieldEx(const XString& sourceName, ValueGetter getter,
                                            const char* headerName, const char* customName,
                                            const char* customTitle, const char* customDirective,
                                            const char* customFormat, ExportColumnCommand command,
                                            DataAccessTable* table, bool required) {
  return AsField(AddExportColumn(sourceName, getter, headerName, customName, customTitle,
                                 customDirective, customFormat, command, table, required));
}

// ---- Conditions and orders ----

void ODBCDataAccess::AddCondition(DataAccessField* field, const XString& conjunction,
                                  const XString& op, DataAccessField* secondField) {
  ODBCField* left = AsField(field);
  if (!left) {
    LogAndThrow(2, "ODBCDataAccess::AddCondition", "Primary field NULL in XODBC::AddCondition.");
  }
  ODBCField* right = AsField(secondField);
  if (!right) {
    LogAndThrow(2, "ODBCDataAccess::AddCondition",
                XString("Second field with ") + left->name + "is NULL in XODBC::AddCondition.");
  }
  Append(conditions_, new ODBCCondition(conjunction, left, op, right));
}

void ODBCDataAccess::AddCondition(DataAccessField* field, const XString& conjunction,
                                  const XString& op, const XString& value, int32_t level) {
  ODBCField* left = AsField(field);
  if (!left) {
    LogAndThrow(2, "ODBCDataAccess::AddCondition", "Primary field NULL in XODBC::AddCondition.");
  }
  Append(conditions_, new ODBCCondition(conjunction, left, op, value, level));
}

void ODBCDataAccess::RemoveLastCondition() {
  const int32_t last = conditions_.Count() - 1;
  if (last < 0) return;
  delete static_cast<ODBCCondition*>(conditions_.At(last));
  conditions_.RemoveAt(last);
}

void ODBCDataAccess::AddOrder(DataAccessField* field) {
  ODBCField* sortField = AsField(field);
  if (!sortField) {
    Log(4, "", "Field NULL in ODBC::AddOrder.");
    return;
  }
  Append(orders_, new ODBCOrder(sortField, false));
}

// ---- Attendance window ----

void ODBCDataAccess::FilterAttendance(const XDate& first, const XDate& last) {
  ODBCField* const entered = enteredDateField_;
  ODBCField* const changed = changeDateField_;
  if (!entered && !changed) {
    LogAndThrow(5, "", "FilterAttendance: There is no change date set! So cannot filter.");
  }
  const bool useFirst = first.Number() != -1 && first.Number() != 0;
  const bool useLast = last.Number() != -1 && last.Number() != 0;
  // A date literal is compared as a date; with a text column it either
  // fails or, as a text in another form, misses the days. A column of days
  // kept as "YYYY-MM-DD" texts compares as texts with the day in that form.
  if (dayWindow_ && dayText_ < 0 && entered && !changed && (useFirst || useLast)) {
    dayText_ = FieldKeptAsText(entered) ? 1 : 0;
  }
  // The literals first, so a type without date literals raises before the
  // previous window's conditions are gone.
  auto literal = [this](const XDate& day) {
    return dayWindow_ && dayText_ == 1 ? "'" + day.ToISO() + "'" : SQLDate(day);
  };
  const XString firstLiteral = useFirst ? literal(first) : XString();
  // The last day counts whole: a change made at noon on it has a stamp
  // after its midnight, so the bound is the next day's midnight, excluded.
  const XString lastLiteral = useLast ? literal(XDate(last.Number() + 1)) : XString();

  // The previous window's conditions are the last ones of the list. When
  // the list was emptied meanwhile, removing finds nothing and the count
  // still comes back to 0.
  while (attendanceFilterCount_ > 0) {
    RemoveLastCondition();
    --attendanceFilterCount_;
  }

  struct Bound {
    bool used;
    const char* op;
    const XString& literal;
  };
  const Bound bounds[] = {{useFirst, ">=", firstLiteral}, {useLast, "<", lastLiteral}};
  for (const Bound& bound : bounds) {
    if (!bound.used) continue;
    if (entered && changed) {
      // ( change date OR entered date ), the parenthesis closed in the value.
      AddCondition(changed, "AND (", bound.op, bound.literal, 0);
      ++attendanceFilterCount_;
      AddCondition(entered, "OR", bound.op, bound.literal + ")", 0);
      ++attendanceFilterCount_;
    } else {
      AddCondition(entered ? entered : changed, "AND", bound.op, bound.literal, 0);
      ++attendanceFilterCount_;
    }
  }
}

bool ODBCDataAccess::FieldKeptAsText(const ODBCField* field) {
  const SqlParts parts{quoteFieldNames_,        quoteTableNames_, qualifyWithAlias_, distinct_,
                       dbType_ == kDBTypeMSSQL, selectPrefix_,    nullptr,           0};
  const XString sql =
      "SELECT " + parts.Qualified(field) + " FROM " + parts.FromEntry(field->table) + " WHERE 1=0";
  int32_t type = adEmpty;
  try {
    ThrowIfStopped();
    std::unique_ptr<AdoRecordset> rows = OpenProbe(sql);
    type = rows->Field(int16_t{0}).Type();
    CloseProbe(rows);
  } catch (const AdoError& failure) {
    ThrowIfStopped();
    // Taken for a date, a text column would be bounded wrongly.
    LogAndThrow(2, "",
                "Could not read the type of " + field->name + ": " +
                    FormatComError(connection_.get(), failure));
  }
  switch (type) {
    case adBSTR:
    case adChar:
    case adWChar:
    case adVarChar:
    case adLongVarChar:
    case adVarWChar:
    case adLongVarWChar:
      return true;
    default:
      return false;
  }
}

void ODBCDataAccess::ResetFilterFields() {
  enteredDateField_ = nullptr;
  changeDateField_ = nullptr;
  dayWindow_ = false;
  dayText_ = -1;
  attendanceFilterCount_ = 0;
}

void ODBCDataAccess::ClearQuery() {
  // The fields a value was worked out from go with the description.
  ++rowSerial_;
  nextOrdinal_ = 0;
  ClearQueryParts();
}

void ODBCDataAccess::ClearQueryParts() {
  DeleteRecords<ODBCTable>(tables_);
  DeleteRecords<ODBCTable>(secondTables_);
  DeleteRecords<ODBCField>(fields_);
  DeleteRecords<ODBCCondition>(conditions_);
  DeleteRecords<ODBCJoin>(joins_);
  DeleteRecords<ODBCOrder>(orders_);
  DeleteRecords<ODBCField>(groupByFields_);
  extraWhere_ = "";
  aggregateField_ = nullptr;
}

// ---- Builders ----

namespace {

// The WHERE clause: levels that rise open one parenthesis, levels that fall
// close one, and what is still open is closed at the end. logStage names
// the builder in its level-9 lines.
template <typename LogFn>
void AppendWhere(XString& sql, const XVector& conditions, const SqlParts& parts,
                 WhereConditions which, const char* logStage, LogFn log) {
  int32_t previous = 0;
  int32_t open = 0;
  int32_t written = 0;
  bool joinsLetThrough = false;
  for (int32_t i = 0; i < conditions.Count(); ++i) {
    const auto* condition = static_cast<const ODBCCondition*>(conditions.At(i));
    if (which == WhereConditions::kValuesOnly) {
      // A condition without field lets every later join through.
      if (!condition->field) {
        joinsLetThrough = true;
        continue;
      }
      if (condition->secondField && !joinsLetThrough) continue;
    }
    if (written == 0) {
      sql += " WHERE ";
    } else {
      sql += " ";
      sql += condition->conjunction;
      sql += " ";
    }
    if (previous < condition->level) {
      sql += "(";
      ++open;
    }
    if (written == 0 && condition->conjunction.Text()[0] == '(') {
      sql += condition->conjunction;
      sql += " ";
    }
    sql += parts.Qualified(condition->field);
    sql += " ";
    sql += condition->op;
    sql += " ";
    if (condition->secondField) {
      sql += parts.Qualified(condition->secondField);
    } else {
      sql += condition->value;
    }
    if (previous > condition->level) {
      sql += ")";
      --open;
    }
    previous = condition->level;
    ++written;
    log(XString(logStage) + ": Conditions:\n" + sql);
  }
  if (written > 0) {
    for (; open > 0; --open) sql += ")";
    log(XString(logStage) + ": Conditions Finished:\n" + sql);
  }
}

}  // namespace

XString ODBCDataAccess::BuildQuery() {
  if (dbType_ == kDBTypeDBaseXBase) {
    // A file back end: the query names the table's file in the data folder.
    aggregateField_ = nullptr;
    if (tables_.Count() > 1) LogAndThrow(8, "", "Cannot use more than 1 table in XBase query");
    if (tables_.Count() == 0) return XString();
    return dataSource_ + static_cast<const ODBCTable*>(tables_.At(0))->fromText + ".dbf";
  }
  if (dbType_ == kDBTypeAccess) {
    Log(4, "ODBCDataAccess::BuildQuery",
        XString("Joins may not work for this DB Type: ") + GetDBTypeName());
  }
  const SqlParts parts{quoteFieldNames_,        quoteTableNames_, qualifyWithAlias_, distinct_,
                       dbType_ == kDBTypeMSSQL, selectPrefix_,    aggregateField_,   rowLimit_};
  auto log9 = [this](const XString& text) { Log(9, "", text); };

  XString sql = parts.SelectList(fields_);
  log9(XString("BuildQuery: Fields Finished:\n") + sql);

  sql += " FROM ";
  const bool lockHints = parts.mssql && joins_.Count() == 0;
  for (int32_t i = 0; i < tables_.Count(); ++i) {
    if (i > 0) sql += ", ";
    sql += parts.FromEntry(static_cast<const ODBCTable*>(tables_.At(i)));
    if (lockHints) sql += " WITH (NOLOCK) ";
  }
  log9(XString("BuildQuery: Tables Finished:\n") + sql);

  log9(XString("BuildQuery: Join Count: ") + XString(static_cast<int>(joins_.Count())) + ":\n" +
       sql);
  for (int32_t i = 0; i < joins_.Count(); ++i) {
    sql += " ";
    sql += static_cast<const ODBCJoin*>(joins_.At(i))->text;
    sql += " ";
  }
  log9(XString("BuildQuery: Joins Finished:\n") + sql);

  sql += " ";
  sql += extraWhere_;
  AppendWhere(sql, conditions_, parts, WhereConditions::kAll, "BuildQuery", log9);

  parts.AppendGroupBy(sql, fields_, groupByFields_);
  parts.AppendOrderBy(sql, orders_);
  log9(XString("BuildQuery: Orders Finished:\n") + sql);
  parts.AppendLimit(sql);
  log9(XString("BuildQuery Finished:") + sql);
  aggregateField_ = nullptr;
  return sql;
}

XString ODBCDataAccess::BuildAnsiJoinQuery() {
  if (dbType_ == kDBTypeDBaseXBase) return BuildQuery();
  if (dbType_ == kDBTypeAccess) {
    Log(4, "ODBCDataAccess::BuildAnsiJoinQuery",
        XString("Joins may not work for this DB Type: ") + GetDBTypeName());
  }
  const SqlParts parts{quoteFieldNames_,        quoteTableNames_, qualifyWithAlias_, distinct_,
                       dbType_ == kDBTypeMSSQL, selectPrefix_,    aggregateField_,   rowLimit_};
  auto log9 = [this](const XString& text) { Log(9, "", text); };

  XString sql = parts.SelectList(fields_);
  log9(XString("BuildAnsiJoinQuery: Fields Finished:\n") + sql);

  sql += " FROM ";
  if (tables_.Count() == 1) {
    sql += parts.FromEntry(static_cast<const ODBCTable*>(tables_.At(0)));
    if (parts.mssql) sql += " WITH (NOLOCK) ";
  } else {
    // The FROM clause follows the joins: the first join's left table, then
    // every table a join reaches.
    auto joinEntry = [&parts](const ODBCTable* table) {
      XString text(parts.quoteTableNames ? Quoted(table->fromText) : table->fromText);
      text += " ";
      text += table->alias;
      return text;
    };
    auto side = [&parts](const ODBCField* field) { return parts.Qualified(field) + " "; };
    int32_t previous = 0;
    bool started = false;
    bool joined = false;
    bool inGroup = false;
    XString leftAlias;
    XString rightAlias;
    for (int32_t i = 0; i < conditions_.Count(); ++i) {
      const auto* condition = static_cast<const ODBCCondition*>(conditions_.At(i));
      if (!condition->field) {
        Log(7, "", "BuildAnsiJoinQuery: Conditions: Primary field Null, end Join called\n");
        break;
      }
      if (!condition->secondField) continue;
      if (inGroup && condition->level == previous) {
        sql += " ";
        sql += condition->conjunction;
        sql += " ";
        sql += side(condition->field);
        sql += " = ";
        sql += side(condition->secondField);
        started = true;
      } else {
        inGroup = false;
        const ODBCTable* left = condition->field->table;
        const ODBCTable* right = condition->secondField->table;
        if (!started) sql += joinEntry(left);
        if (joined && left->alias == leftAlias && right->alias == rightAlias) {
          sql += " AND ";
        } else {
          sql += " INNER JOIN ";
          sql += joinEntry(right);
          if (parts.mssql) sql += " (NOLOCK) ";
          sql += " ON ";
        }
        if (condition->level != previous) inGroup = true;
        sql += side(condition->field);
        sql += condition->op;
        sql += side(condition->secondField);
        leftAlias = left->alias;
        rightAlias = right->alias;
        started = true;
        joined = true;
      }
      previous = condition->level;
    }
  }

  sql += " ";
  sql += extraWhere_;
  AppendWhere(sql, conditions_, parts, WhereConditions::kValuesOnly, "BuildAnsiJoinQuery", log9);

  parts.AppendGroupBy(sql, fields_, groupByFields_);
  parts.AppendOrderBy(sql, orders_);
  log9(XString("BuildAnsiJoinQuery: Orders Finished:\n") + sql);
  parts.AppendLimit(sql);
  log9(XString("BuildAnsiJoinQuery Finished:") + sql);
  aggregateField_ = nullptr;
  return sql;
}
