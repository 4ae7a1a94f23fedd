/*
 * Holds the session with the source database: it opens the connection, turns SQL text into the
 * current record set and turns provider failures into exceptions or return codes. Start opens the
 * connection, RunBuiltQuery builds the SQL from the query description and hands it to RunQuery,
 * and the rows then stay in recordset_ until CloseQuery or the next run. A lost link or a time-out
 * comes back as a code, while other query failures raise XException. Two kinds of state tie the
 * steps together: the probe answers, valid for one connection, and pendingFailure_, which carries
 * a failure met by a probe into the next RunBuiltQuery.
 */
#include "dataaccess/odbcdataaccess.h"

#include <QString>

#include <cstring>
#include <exception>
#include <string>

#include "writer/texthelpers.h"

namespace {

// The length is passed along with the pointer, so a zero byte inside the text does not cut the
// copy short.
std::string StdText(const XString& text) {
  return std::string(text.Text(), static_cast<size_t>(text.Length()));
}

// Matches the whole number, not its bits. The values from 65536 up are single bits, so two of them
// together, such as 65536 + 131072 = 196608, fall to the default text, as does the -1 of
// FieldStatusException. The results are literals, so nobody frees them.
const char* FieldStatusText(int32_t status) {
  switch (status) {
    case 0:
      return "adFieldOK - OK.";
    case 2:
      return "adFieldCantConvertValue - The field cannot be retrieved or stored without loss of "
             "data.";
    case 3:
      return "adFieldIsNull - The provider returned a VARIANT value of type VT_NULL and that the "
             "field is not empty.";
    case 4:
      return "adFieldTruncated - Variable-length data was truncated when reading from the data "
             "source.";
    case 5:
      return "adFieldSignMismatch - Data value returned by the provider was signed but the data "
             "type of the ADO field value was unsigned.";
    case 6:
      return "adFieldDataOverflow - The data returned from the provider overflowed the data type "
             "of the field.";
    case 7:
      return "adFieldCantCreate - The field could not be added because the provider exceeded a "
             "limitation (such as the number of fields allowed).";
    case 8:
      return "adFieldUnavailable - The provider could not determine the value when reading from "
             "the data source. For example, the row was just created, the default value for the "
             "column was not available, and a new value had not yet been specified.";
    case 9:
      return "adFieldPermissionDenied - The field cannot be modified because it is defined as "
             "read-only.";
    case 10:
      return "adFieldIntegrityViolation - The field cannot be modified because it is a "
             "calculated or derived entity.";
    case 11:
      return "adFieldSchemaViolation - The value violated the data source schema constraint for "
             "the field.";
    case 12:
      return "adFieldBadStatus - An invalid status value was sent from ADO to the OLE DB "
             "provider. Possible causes include an OLE DB 1.0 or 1.1 provider, or an improper "
             "combination of Value and Status.";
    case 13:
      return "adFieldDefault - The default value for the field was used when setting data.";
    case 15:
      return "adFieldIgnore - This field was skipped when setting data values in the source. The "
             "provider set no value.";
    case 16:
      return "adFieldDoesNotExist - The field specified does not exist.";
    case 17:
      return "adFieldInvalidURL - The data source URL contains invalid characters.";
    case 18:
      return "adFieldResourceLocked - The provider was unable to perform the operation because "
             "the data source is locked by one or more other application or process.";
    case 19:
      return "adFieldResourceExists - The provider was unable to perform the operation because "
             "an object already exists at the destination URL and it is not able to overwrite "
             "the object.";
    case 20:
      return "adFieldCannotComplete - The server of the URL specified by Source could not "
             "complete the operation.";
    case 21:
      return "adFieldVolumeNotFound - The provider is unable to locate the storage volume "
             "indicated by the URL.";
    case 22:
      return "adFieldOutOfSpace - The provider is unable to obtain enough storage space to "
             "complete a move or copy operation.";
    case 23:
      return "adFieldCannotDeleteSource - During a move operation, a tree or subtree was moved to "
             "a new location, but the source could not be deleted.";
    case 24:
      return "adFieldReadOnly - The field in the data source is defined as read-only.";
    case 25:
      return "adFieldResourceOutOfScope - A source or destination URL is outside the scope of the "
             "current record.";
    case 26:
      return "adFieldAlreadyExists - The specified field already exists.";
    case 65536:
      return "adFieldPendingInsert - The Append operation caused the status to be set. The Field "
             "has been marked to be added to the Fields collection after the Update method is "
             "called.";
    case 131072:
      return "adFieldPendingDelete - The Delete operation caused the status to be set. The field "
             "has been marked for deletion from the Fields collection after the Update method is "
             "called.";
    case 262144:
      return "adFieldPendingChange - Either the field has been deleted and then re-added, perhaps "
             "with a different data type, or that the value of the field which previously had a "
             "status of adFieldOK has changed. The final form of the field will modify the Fields "
             "collection after the Update method is called.";
    case 524288:
      return "adFieldPendingUnknown - The provider cannot determine what operation caused field "
             "status to be set.";
    case 1048576:
      return "adFieldPendingUnknownDelete - The provider cannot determine what operation caused "
             "field status to be set, and that the field will be deleted from the Fields "
             "collection after the Update method is called.";
    default:
      return "Undefined field status.";
  }
}

}  // namespace

// The lost-link codes are tested first, so a text that holds both ORA-03113 and ORA-12170 gives
// 1629. The answer 1, also given for null, means "neither"; callers test for a code above 1 before
// they act on it.
int32_t ClassifyProviderError(const char* text) {
  if (text == nullptr) return 1;
  if (std::strstr(text, "ORA-03135") != nullptr || std::strstr(text, "ORA-03113") != nullptr) {
    return kProviderConnectionLost;
  }
  if (std::strstr(text, "ORA-12170") != nullptr) return kProviderTimedOut;
  return 1;
}

// ---- Lifecycle ----

ODBCDataAccess::ODBCDataAccess(ODBCOptions options)
    : options_(options),
      dbType_(kDBTypeUnset),
      nextOrdinal_(0),
      distinct_(false),
      quoteFieldNames_(false),
      quoteTableNames_(false),
      ansiJoins_(false),
      countProbeOnce_(false),
      qualifyWithAlias_(true),
      bareServerDate_(false),
      tableProbeTemplate_("SELECT * FROM %s"),
      fieldProbeTemplate_("SELECT %s FROM %s"),
      rowLimit_(0),
      keepConnection_(false),
      pendingFailure_(0),
      tables_(5),
      secondTables_(5),
      fields_(5),
      conditions_(5),
      joins_(5),
      orders_(2),
      groupByFields_(1),
      aggregateField_(nullptr),
      enteredDateField_(nullptr),
      changeDateField_(nullptr) {
  // The fallback code for a failure that brings no number of its own: another exception, or a
  // creation that returns nothing. An AdoError replaces it with its number.
  int32_t code = kAdoErrProvider;
  try {
    connection_ = AdoCreateConnection();
  } catch (const AdoError& failure) {
    code = failure.Number();
  } catch (const std::exception&) {
  }
  // One test covers both a thrown failure and an empty result. As no object survives this throw,
  // later methods such as Disconnect and RunQuery can use connection_ without testing it for null.
  if (!connection_) throw XException("Failed to initialize connection.", code);
}

ODBCDataAccess::~ODBCDataAccess() {
  Log(8, "", TimeStampText() + "Start ODBCDataAccess Destructor");
  // The rows go before the connection they were created on. Keep this order.
  recordset_.reset();
  connection_.reset();
  Log(8, "", TimeStampText() + "End ODBCDataAccess Destructor");
  try {
    ClearQueryParts();
  } catch (...) {
    // Only allocation can fail on the way, and the object is going anyway.
  }
}

// ---- Run ----

void ODBCDataAccess::Start(const XString& dataSource, const XString& user,
                           const XString& password) {
  // The call goes through the base type to reach the writer's Start without arguments, which this
  // class keeps private, and not the overload being run here.
  YDEWriter* writer = this;
  writer->Start();
  // Each run begins with the connection due to be closed at its end, so a caller who wants to keep
  // it open must set the flag after Start, not before.
  keepConnection_ = false;
  OpenConnection(dataSource, user, password);
  // The comparison is exact and case-sensitive: "True" or "1" leaves the schema log off.
  if (Setting(QStringLiteral("logSchema")) == QStringLiteral("true")) {
    try {
      LogSchema();
    } catch (...) {
      // The schema log is a diagnosis; the run goes on without it.
    }
  }
}

void ODBCDataAccess::FinishExtraction() {
  Log(7, "", "Finished Extraction");
  Log(8, "", "Finishing Import");
  // With keepConnection_ set, the link stays open past the end of the run, and the next
  // OpenConnection closes it before it opens another.
  if (!keepConnection_) {
    Log(8, "", "Disconnecting");
    Disconnect();
  }
  Log(8, "", "Saving Bridge Config");
  SaveBridgeConfig();
  Log(8, "", "Clearing Run Data");
  tableHeaders_.DeleteAll();
  // Cleared together with the list, so that no pointer to a dropped header stays behind.
  curHeader_ = nullptr;
  Log(5, "", "Export complete.");
  emit writeProgress(QStringLiteral("end_progress"), -1);
  Log(8, "", "End Extract Log");
  Log(8, "", "Extract Log Ended");
  // The two progress keys go out after the configuration is saved and the run data cleared, so a
  // directly connected receiver finds the run already wound up.
  emit writeProgress(QStringLiteral("bridge_complete"), -1);
}

// ---- Connection ----

void ODBCDataAccess::OpenConnection(const XString& dataSource, const XString& user,
                                    const XString& password) {
  // Copies: the arguments may be the stored values themselves (Reconnect).
  const XString source(dataSource);
  const XString login(user);
  const XString secret(password);
  if (IsConnected()) Disconnect();
  // What the old link's probes said may not hold for the source of the new one.
  probeAnswers_.clear();
  listedColumns_.clear();
  probedColumns_.clear();
  // Returns normally with nothing opened and the last connection values unchanged. Disconnect,
  // RunQuery and CloseQuery also leave the provider alone for this type.
  if (dbType_ == kDBTypeDBaseXBase) {
    Log(7, "", "Connect - Could not connect need to define USE_XBASE");
    return;
  }
  // Stored before the attempt, so Reconnect can try the same values again even when this open
  // fails.
  dataSourceUsed_ = source;
  userUsed_ = login;
  passwordUsed_ = secret;
  try {
    // The mode and the time-outs are set ahead of Open because ADO takes the mode and the
    // connection time-out only while the connection is closed. With the options value 3, 3 & 0x20
    // is 0, so the connection is opened for reading.
    if (options_ & OptExclusive) {
      connection_->SetMode(adModeShareExclusive);
      Log(8, "", "Open in Exclusive Access Mode.");
    } else {
      connection_->SetMode(adModeRead);
      Log(8, "", "Open in Read Only Access Mode.");
    }
    connection_->SetConnectionTimeout(connectionTimeout_);
    connection_->SetCommandTimeout(commandTimeout_);
    // The three values go to the driver apart and exactly as given: joined
    // into a string and split again, a ';' in a password would pick another
    // data source.
    connection_->Open(StdText(source), StdText(login), StdText(secret), 0);
  } catch (const AdoError& failure) {
    throw ComErrorException(connection_.get(), failure);
  }
  // Catches an Open that came back without raising but left the connection not open.
  if (connection_->State() != adStateOpen) {
    Log(8, "", "Failed to connect to data source with connection string.");
    // The string is built just for the message, since Open took the values apart. It contains the
    // password, so the masking must stay ahead of ThrowError. For a type without a connection
    // string, BuildConnectionString raises its own exception, and the caller gets that one
    // instead.
    XString masked = BuildConnectionString(source, login.Text(), secret.Text());
    MaskPassword(masked, secret);
    ThrowError(0, "Failed to connect to data source with connection string: %s", masked.Text());
  }
  // Reached only with the new link open; after a failed open the code stays and the next
  // RunBuiltQuery still returns it.
  pendingFailure_ = 0;  // it concerned the link that is gone
  Log(8, "", "Connected to data source.");
}

void ODBCDataAccess::Reconnect() { OpenConnection(dataSourceUsed_, userUsed_, passwordUsed_); }

bool ODBCDataAccess::IsConnected() { return connection_ && connection_->State() == adStateOpen; }

// Closing a closed connection does nothing, so repeated calls are harmless. The connection object
// itself is kept, and OpenConnection opens the same one again.
void ODBCDataAccess::Disconnect() {
  if (dbType_ == kDBTypeDBaseXBase) {
    Log(7, "", "Disconnect: Xbase not defined!");
    return;
  }
  try {
    if (connection_->State() == adStateOpen) connection_->Close();
  } catch (const AdoError& failure) {
    throw ComErrorException(connection_.get(), failure);
  }
}

// ---- Execution ----

int32_t ODBCDataAccess::RunBuiltQuery() {
  // The code is handed out once and then cleared. If a probe timed out, this call returns 12170
  // without building any SQL, and the next call runs its query as usual.
  if (pendingFailure_ != 0) {
    const int32_t code = pendingFailure_;
    pendingFailure_ = 0;
    Log(8, "ODBCDataAccess::RunBuiltQuery",
        "Query not run: an existence probe of it lost the connection or timed out.");
    return code;
  }
  return RunQuery(ansiJoins_ ? BuildAnsiJoinQuery() : BuildQuery());
}

// False stands for the lost link or the time-out alone; a query that fails for another reason
// raises, so callers need not look for it here.
bool ODBCDataAccess::OpenBuiltQuery() { return RunBuiltQuery() == 0; }

int32_t ODBCDataAccess::RunQuery(const XString& sql) {
  Log(8, "ODBCDataAccess::RunQuery", "Running Query");
  if (dbType_ == kDBTypeDBaseXBase) return 0;
  // Raised before the old rows are replaced, so values remembered under the earlier number count
  // as stale even when the new query fails to open.
  ++rowSerial_;
  // The new record set is created first and the previous one released on assignment. If Open fails
  // below, the member holds a record set that is not open, which is why CanRewindRows tests the
  // state as well as the pointer.
  recordset_ = CreateRecordset();
  Log(9, "", sql);
  try {
    recordset_->SetCursorLocation(adUseClient);
    recordset_->SetCursorType(adOpenStatic);
    // The options choose cursor and lock here. For the options value 3, both 3 & 0x08 and 3 & 0x10
    // are 0, which gives a static, read-only record set that can be read again from the first row.
    recordset_->Open(StdText(sql), (options_ & OptForwardOnly) ? adOpenForwardOnly : adOpenStatic,
                     (options_ & OptPessimisticLock) ? adLockPessimistic : adLockReadOnly,
                     adCmdText);
  } catch (const AdoError& failure) {
    const XString text = FormatComError(connection_.get(), failure);
    Log(9, "", XString("RunQuery: While executing: ") + sql + ", " + text);
    const int32_t code = ClassifyFailure(text, failure);
    // Only 1629 and 12170 pass this test. The neutral 1 is never returned; it leads to the
    // exception below.
    if (code > 1) return code;
    const XString again = FormatComError(connection_.get(), failure);
    ThrowError(0, "While executing query: %s", again.Text());
  }
  return 0;
}

void ODBCDataAccess::CloseQuery() {
  ClearQuery();
  if (dbType_ == kDBTypeDBaseXBase) return;
  // Moved out of the member first, so the object has no current rows even when Close raises; the
  // local pointer then frees the record set on the way out.
  std::unique_ptr<AdoRecordset> rows = std::move(recordset_);
  try {
    if (rows && rows->State() == adStateOpen) rows->Close();
  } catch (const AdoError& failure) {
    throw ComErrorException(connection_.get(), failure);
  }
}

// Asks the record set for its cursor type instead of testing OptForwardOnly, so the answer follows
// the rows at hand and not what was requested.
bool ODBCDataAccess::CanRewindRows() const {
  return recordset_ && recordset_->State() == adStateOpen &&
         recordset_->CursorType() != adOpenForwardOnly;
}

std::unique_ptr<AdoRecordset> ODBCDataAccess::CreateRecordset() {
  std::unique_ptr<AdoRecordset> rows;
  try {
    rows = connection_->CreateRecordset();
  } catch (const std::exception&) {
  }
  // A thrown failure and an empty result end in the same message. It shows the SQL of the query
  // description, which can differ from a text passed straight to RunQuery.
  if (!rows) {
    const XString query = BuildQuery();
    ThrowError(0, "Failed to create query object for: %s", query.Text());
  }
  return rows;
}

// ---- Failure texts ----

// The provider's texts first (as ClassifyProviderError reads them), then the
// ODBC states that real drivers give for the same two situations, then the
// driver's word that the link is dead. Only the failure's own records count:
// the connection's list may still hold those of an earlier failure when the
// layer refused the command itself.
int32_t ODBCDataAccess::ClassifyFailure(const XString& text, const AdoError& failure) {
  const int32_t code = ClassifyProviderError(text.Text());
  if (code > 1) return code;
  if (IsLostConnection(failure.Errors())) return kProviderConnectionLost;
  if (IsTimeout(failure.Errors())) return kProviderTimedOut;
  if (!failure.Errors().empty() && connection_ && connection_->IsConnectionDead()) {
    return kProviderConnectionLost;
  }
  // Still 1 at this point: neither the text, the states nor the connection pointed to a lost link
  // or a time-out.
  return code;
}

XString ODBCDataAccess::FormatComError(AdoConnection* connection, const AdoError& failure) {
  XString text;
  if (connection != nullptr) {
    for (const AdoErrorRecord& record : connection->Errors()) {
      XString line;
      // The cast makes a negative error number print as its usual hexadecimal form: -2147467259
      // appears as 80004005.
      line.Format(1000, "Error number: %x\t%s\r\n", static_cast<unsigned>(record.number),
                  record.description.c_str());
      text += line;
    }
  }
  XString com;
  com.Format(1000, "COM Error Code = %08x, Code Meaning = %s\r\nSource = %s, Description = %s",
             static_cast<unsigned>(failure.Number()), AdoErrorMessage(failure.Number()).c_str(),
             failure.Source().c_str(), failure.Description().c_str());
  text += com;
  // Logging happens here, so exceptions made by ComErrorException and FieldStatusException are in
  // the log before they are thrown, and callers need not log them again.
  Log(8, "", text);
  return text;
}

// Returns the exception for the caller to throw. Its code is 0; the provider's number appears in
// the text alone, so a handler cannot tell a lost link by the code.
XException ODBCDataAccess::ComErrorException(AdoConnection* connection, const AdoError& failure) {
  return XException(FormatComError(connection, failure).Text(), 0);
}

XException ODBCDataAccess::FieldStatusException(AdoConnection* connection, const AdoError& failure,
                                                const AdoField& field) {
  // Stays -1 when the status cannot be read; it then becomes the exception's code, next to the
  // text "Undefined field status."
  int32_t status = -1;
  try {
    status = field.Status();
  } catch (const AdoError&) {
    // A closed record set has no status to give; the text says so.
  }
  XString message = FormatComError(connection, failure);
  message += " Field Status: ";
  message += FieldStatusText(status);
  return XException(message.Text(), status);
}

// ---- Database type ----

XString ODBCDataAccess::GetDBTypeName() { return XString(DBTypeName(dbType_)); }

// ---- Operations new in this class ----

void ODBCDataAccess::ReportError(const XString& context, const XString& message) {
  // Emits the signal and returns; it raises nothing, so the caller decides whether the work goes
  // on.
  emit writeError(QStringLiteral("Error"), QStringFromXString(context + ": " + message));
}

XString ODBCDataAccess::BuildConnectionString(const XString& dataSource, const char* user,
                                              const char* password) {
  Log(8, "", XString("Build Connection String for: ") + GetDBTypeName());
  // Both refusals are logged before they are raised. This one is for an object whose type was not
  // set, the next for a set type that has no connection string.
  if (dbType_ <= kDBTypeUnset) {
    const char* message = "Can't build connection string for unknown database type.";
    Log(8, "", message);
    throw XException(message, 0);
  }
  if (!DBTypeHasConnectionString(dbType_)) {
    const char* message = "Database type not yet defined for BuildConnectionString, please define.";
    Log(8, "", message);
    throw XException(message, 0);
  }
  const char* note = DBTypeDialectOf(dbType_).connectionNote;
  if (note != nullptr) Log(8, "", note);
  // The result carries the password as given, so a caller must mask it before showing or logging
  // it, as OpenConnection does.
  return DBTypeConnectionString(dbType_, dataSource, user, password);
}

XString ODBCDataAccess::SQLDate(const XDate& day, DBType type) {
  // An explicit type wins over the object's own: with dbType_ at 5, SQLDate(day) writes the form
  // of type 5 and SQLDate(day, 7) that of type 7.
  return DBTypeDateLiteral(day, type == kDBTypeUnset ? dbType_ : type, bareServerDate_,
                           dateFormat_.Text());
}
