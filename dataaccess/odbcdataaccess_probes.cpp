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

// A table that a probe names as a literal.
XString DoubleToSingleQuotes(const XString& text) {
  XString result(text);
  for (int32_t i = 0; i < result.Length(); ++i) {
    if (result.Data()[i] == '"') result.Data()[i] = '\'';
  }
  return result;
}

XString Quoted(const XString& name) { return XString("\"") + name + "\""; }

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

// Whether the name stands in a probe as it is: a bare name of letters,
// digits and underscores, or, in double quotes, printable ASCII but the quote.
bool NameFits(const std::string& name, bool quoted) {
  if (name.empty()) return false;
  for (size_t i = 0; i < name.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(name[i]);
    if (quoted) {
      if (c < 0x20 || c > 0x7e || c == '"') return false;
    } else if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' ||
                 (i > 0 && c >= '0' && c <= '9'))) {
      return false;
    }
  }
  return true;
}

// The name as the source compares it: folded as it stores names, in lower
// case where it ignores case.
std::string FoldedName(std::string name, AdoIdentifierCase rule) {
  for (char& c : name) {
    if (rule == adIdentifierCaseUpper && c >= 'a' && c <= 'z') {
      c = static_cast<char>(c - 'a' + 'A');
    } else if ((rule == adIdentifierCaseLower || rule == adIdentifierCaseMixed) && c >= 'A' &&
               c <= 'Z') {
      c = static_cast<char>(c - 'A' + 'a');
    }
  }
  return name;
}

std::vector<std::string> ColumnNames(AdoRecordset& rows) {
  std::vector<std::string> names;
  if (rows.State() != adStateOpen) return names;
  for (int32_t i = 0; i < rows.FieldCount(); ++i) names.push_back(rows.Field(i).Name());
  return names;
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

bool ODBCDataAccess::RunProbe(const XString& sql, DBProbeTest test) {
  std::unique_ptr<AdoRecordset> rows = OpenProbe(sql);
  bool passed = true;
  // A table probe that selects every column also tells the table's columns.
  if (test == kProbeOpens) probedColumns_[StdText(sql)] = ColumnNames(*rows);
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

void ODBCDataAccess::ProbeThrew(const XString& table, const char* unknownLog) {
  try {
    throw;
  } catch (const AdoError& failure) {
    // A stop that came while probing must end the run with its own message,
    // not drop the table or column as absent.
    ThrowIfStopped();
    ProbeFailed(table, failure);
  } catch (...) {
    ThrowIfStopped();
    probeUnanswered_ = true;
    Log(8, "", unknownLog);
  }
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
    if (fieldName && ColumnListed(table, *fieldName)) {
      Log(9, "", XString("Field Exists listed:") + table + "." + *fieldName + " exists");
      probeAnswers_[key] = ProbeAnswer{true, XString()};
      return true;
    }
    // A failed select of the columns together leaves the column's own probe
    // to answer.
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

XString ODBCDataAccess::ProbeStatement(const DBProbeText& text, const XString& table,
                                       const XString* column) const {
  if (column == nullptr) return ColumnsProbeStatement(text, table, nullptr);
  const XString columnName =
      (text.form & kProbeQuotesColumn) && quoteFieldNames_ ? Quoted(*column) : *column;
  return ColumnsProbeStatement(text, table, &columnName);
}

XString ODBCDataAccess::ColumnsProbeStatement(const DBProbeText& text, const XString& table,
                                              const XString* columns) const {
  XString tableName = text.form & kProbeTableLiteral ? DoubleToSingleQuotes(table) : table;
  if ((text.form & kProbeQuotesTable) && quoteTableNames_) tableName = Quoted(tableName);
  if (columns == nullptr) return FillProbe(text.pattern, tableName);
  return text.form & kProbeColumnFirst ? FillProbe(text.pattern, *columns, tableName)
                                       : FillProbe(text.pattern, tableName, *columns);
}

std::vector<std::string> ODBCDataAccess::DescribedColumns(const XString& sql) {
  const auto probed = probedColumns_.find(StdText(sql));
  if (probed != probedColumns_.end()) return probed->second;
  ThrowIfStopped();
  Log(9, "", XString("Field Exists query:") + sql);
  std::unique_ptr<AdoRecordset> rows = OpenProbe(sql);
  std::vector<std::string> names = ColumnNames(*rows);
  CloseProbe(rows);
  return names;
}

bool ODBCDataAccess::ColumnListed(const XString& table, const XString& fieldName) {
  if ((options_ & OptGenericProbes) || !connection_) return false;
  const DBTypeProbe& probe = DBTypeDialectOf(dbType_).fieldProbe;
  const DBProbeText& text = probe.probe;
  if (probe.kind != kProbeStatement || probe.trial.pattern != nullptr || text.test != kProbeOpens ||
      (text.form & kProbeColumnList) == 0) {
    return false;
  }
  const bool quoted = (text.form & kProbeQuotesColumn) && quoteFieldNames_;
  // Without the source's rule for names, a listed name says nothing about
  // the one asked.
  const AdoIdentifierCase rule = connection_->IdentifierCase(quoted);
  const std::string asked = StdText(fieldName);
  if (rule == adIdentifierCaseUnknown || !NameFits(asked, quoted)) return false;

  const XString every("*");
  const XString describe = ColumnsProbeStatement(text, table, &every);
  std::string key = StdText(describe);
  key += '\0';
  key += quoted ? 'q' : 'b';
  auto listed = listedColumns_.find(key);
  if (listed == listedColumns_.end()) {
    // The names of a select of every column, asked back together in the
    // column probe's own form: the source then has accepted each one as the
    // probe writes it (a reserved word, say, it would refuse). A name that
    // the source would fold to another is left to its own probe.
    std::set<std::string> accepted;
    try {
      std::set<std::string> names;
      XString list;
      for (const std::string& name : DescribedColumns(describe)) {
        if (!NameFits(name, quoted)) continue;
        std::string folded = FoldedName(name, rule);
        if (rule != adIdentifierCaseMixed && folded != name) continue;
        if (!names.insert(std::move(folded)).second) continue;
        if (!list.IsEmpty()) list += ", ";
        list += quoted ? Quoted(XString(name.c_str())) : XString(name.c_str());
      }
      if (!names.empty()) {
        const XString check = ColumnsProbeStatement(text, table, &list);
        ThrowIfStopped();
        Log(9, "", XString("Field Exists query:") + check);
        std::unique_ptr<AdoRecordset> rows = OpenProbe(check);
        CloseProbe(rows);
        accepted = std::move(names);
      }
    } catch (...) {
      // A stop, a lost link or a time-out ends here as for any probe;
      // otherwise each column is asked alone.
      ProbeThrew(table, "Unknown Error while asking the columns together");
      Log(8, "", "The columns could not be asked together; each is asked alone.");
    }
    listed = listedColumns_.emplace(key, std::move(accepted)).first;
  }
  return listed->second.count(FoldedName(asked, rule)) != 0;
}

void ODBCDataAccess::ChooseProbe(const DBTypeProbe& probe, const XString& table,
                                 const XString* column, XString* statement, DBProbeTest* test) {
  if (probe.trial.pattern != nullptr) {
    const XString trial = ProbeStatement(probe.trial, table, column);
    if (TrialQuery(trial)) {
      *statement = trial;
      *test = probe.trial.test;
      return;
    }
    if (column != nullptr) {
      Log(8, "", "TrialQuery Failed.  Trying Count");
      Log(9, "", XString("TrialQuery Failed: ") + trial);
    }
  }
  *statement = ProbeStatement(probe.probe, table, column);
  *test = probe.probe.test;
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
    DBProbeTest test = kProbeOpens;
    if (options_ & OptGenericProbes) {
      probe = FillProbe(tableProbeTemplate_.Text(), table);
    } else {
      const DBTypeDialect& dialect = DBTypeDialectOf(dbType_);
      if (dialect.tableProbe.kind == kProbeAnswersYes) return true;
      if (dialect.tableProbe.kind == kProbeUndefined) {
        throw XException("DB Type not defined for TableExists yet, feel free to do so.", 0);
      }
      const DBProbeText& once = dialect.countOnceTableProbe;
      if (once.pattern != nullptr && countProbeOnce_) {
        probe = ProbeStatement(once, table, nullptr);
        test = once.test;
      } else {
        ChooseProbe(dialect.tableProbe, table, nullptr, &probe, &test);
      }
      if (once.pattern != nullptr) countProbeOnce_ = false;
    }
    Log(9, "", XString("Table Exists query:") + probe);
    return RunProbe(probe, test);
  } catch (...) {
    ProbeThrew(table, "Unknown Error occured in DoTableExists");
  }
  return false;
}

bool ODBCDataAccess::DoFieldExists(const XString& table, const XString& fieldName) {
  ThrowIfStopped();
  if (dbType_ == kDBTypeDBaseXBase) return false;
  std::unique_ptr<AdoRecordset> rows;
  try {
    XString probe;
    DBProbeTest test = kProbeOpens;
    if (options_ & OptGenericProbes) {
      probe = FillProbe(fieldProbeTemplate_.Text(), fieldName, table);
    } else {
      const DBTypeProbe& form = DBTypeDialectOf(dbType_).fieldProbe;
      if (form.kind == kProbeAnswersYes) return true;
      if (form.kind == kProbeUndefined) {
        throw XException("DB Type not defined for FieldExists yet, feel free to do so.", 0);
      }
      ChooseProbe(form, table, &fieldName, &probe, &test);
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
  } catch (...) {
    ProbeThrew(table, "Unknown Error in DoFieldExists");
  }
  return false;
}

// ---- Diagnostic logs ----

bool ODBCDataAccess::LogSchema() {
  Log(7, "", "Logging Schema...");
  const char* query = DBTypeDialectOf(dbType_).schemaQuery;
  if (query == nullptr) return true;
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
