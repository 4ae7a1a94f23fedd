#include "platform/adoodbc.h"

#include <sql.h>
#include <sqlext.h>
#include <sqlucode.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "platform/adodialect.h"
#include "platform/codepage.h"

static_assert(sizeof(SQLWCHAR) == sizeof(char16_t), "ODBC wide text must be UTF-16");

namespace {

const char kConnectionSource[] = "AdoConnection";
const char kProviderSource[] = "ODBC";
const SQLSMALLINT kMaxDiagnostics = 50;

class OdbcRecordset;

void AppendDiagnostics(SQLSMALLINT handleType, SQLHANDLE handle, AdoErrors* errors) {
  if (handle == SQL_NULL_HANDLE) {
    return;
  }
  std::vector<SQLCHAR> message(1024);
  for (SQLSMALLINT record = 1; record <= kMaxDiagnostics;) {
    SQLCHAR state[6] = {0};
    SQLINTEGER nativeError = 0;
    SQLSMALLINT length = 0;
    const SQLRETURN rc =
        SQLGetDiagRec(handleType, handle, record, state, &nativeError, message.data(),
                      static_cast<SQLSMALLINT>(message.size()), &length);
    if (!SQL_SUCCEEDED(rc)) {
      return;
    }
    if (length >= static_cast<SQLSMALLINT>(message.size()) && message.size() < 32000) {
      message.resize(static_cast<size_t>(length) + 1);
      continue;  // the same record again, with room for all of it
    }
    const size_t size = std::min(static_cast<size_t>(length), message.size() - 1);
    errors->push_back(AdoMakeErrorRecord(
        std::string(reinterpret_cast<const char*>(state)), static_cast<int32_t>(nativeError),
        Utf8ToWin1252(std::string(reinterpret_cast<const char*>(message.data()), size))));
    ++record;
  }
}

// The failure of an ODBC call that left no diagnostic record still needs a
// description.
AdoErrors WithFallback(AdoErrors errors, const char* call) {
  if (errors.empty()) {
    errors.push_back(AdoMakeErrorRecord("HY000", 0, std::string(call) + " failed."));
  }
  return errors;
}

std::string AsciiUpper(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') {
      c = static_cast<char>(c - 'a' + 'A');
    }
  }
  return text;
}

bool IsIntegerType(SQLSMALLINT type) {
  return type == SQL_TINYINT || type == SQL_SMALLINT || type == SQL_INTEGER ||
         type == SQL_BIGINT;
}

bool IsNumericText(const std::string& text) {
  bool digit = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c >= '0' && c <= '9') {
      digit = true;
    } else if (!(c == '.' || ((c == '-' || c == '+') && i == 0))) {
      return false;
    }
  }
  return digit;
}

std::string TrimmedBlanks(const std::string& text) {
  const size_t begin = text.find_first_not_of(' ');
  if (begin == std::string::npos) {
    return std::string();
  }
  return text.substr(begin, text.find_last_not_of(' ') + 1 - begin);
}

}  // namespace

struct AdoOdbcConnection::Link {
  ~Link() {
    if (dbc != SQL_NULL_HDBC) {
      SQLDisconnect(dbc);
      SQLFreeHandle(SQL_HANDLE_DBC, dbc);
    }
    if (env != SQL_NULL_HENV) {
      SQLFreeHandle(SQL_HANDLE_ENV, env);
    }
  }

  const AdoOdbcConnection* owner = nullptr;  // none once the connection is destroyed
  SQLHENV env = SQL_NULL_HENV;
  SQLHDBC dbc = SQL_NULL_HDBC;
  bool open = false;
  bool access = false;
  AdoErrors errors;
  // Recordsets that hold a statement of this connection.
  std::vector<OdbcRecordset*> readers;
};

namespace {

using Link = AdoOdbcConnection::Link;

class OdbcRecordset : public AdoRecordset {
 public:
  explicit OdbcRecordset(std::shared_ptr<Link> link) : link_(std::move(link)) {}
  ~OdbcRecordset() override { Finish(); }

  // The connection closes under this recordset.
  void Drop() noexcept { Abandon(); }

 protected:
  bool Execute(const std::string& source, std::vector<AdoColumn>* columns) override;
  bool Fetch(std::vector<AdoCell>* row) override;
  void Finish() noexcept override;

 private:
  [[noreturn]] void Fail(const char* call);
  AdoCell ReadCell(SQLUSMALLINT column, int32_t type);
  AdoCell ReadText(SQLUSMALLINT column);
  AdoCell ReadBytes(SQLUSMALLINT column);
  AdoCell ReadDecimal(SQLUSMALLINT column);
  // A value the driver could not hand over: a status for conversion
  // problems, a raised failure for anything else.
  AdoCell CellFailure(const char* call);
  template <typename T>
  bool ReadFixed(SQLUSMALLINT column, SQLSMALLINT cType, T* value, AdoCell* cell);

  std::shared_ptr<Link> link_;
  SQLHSTMT stmt_ = SQL_NULL_HSTMT;
  std::vector<int32_t> types_;
};

bool OdbcRecordset::Execute(const std::string& source, std::vector<AdoColumn>* columns) {
  if (!link_->open || link_->owner == nullptr) {
    throw AdoError(kAdoErrObjectClosed, "The operation is not allowed: the connection is closed.",
                   "AdoRecordset");
  }
  link_->errors.clear();
  types_.clear();
  if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, link_->dbc, &stmt_))) {
    stmt_ = SQL_NULL_HSTMT;
    AdoErrors errors;
    AppendDiagnostics(SQL_HANDLE_DBC, link_->dbc, &errors);
    link_->errors = WithFallback(std::move(errors), "SQLAllocHandle");
    throw AdoError(link_->errors, kProviderSource);
  }
  link_->readers.push_back(this);
  const SQLULEN timeout = static_cast<SQLULEN>(std::max(0, link_->owner->CommandTimeout()));
  SQLSetStmtAttr(stmt_, SQL_ATTR_QUERY_TIMEOUT, reinterpret_cast<SQLPOINTER>(timeout), 0);

  const std::string text = Win1252ToUtf8(link_->access ? source : AdoRewriteAccessDates(source));
  std::vector<SQLCHAR> statement(text.begin(), text.end());
  statement.push_back(0);
  const SQLRETURN rc =
      SQLExecDirect(stmt_, statement.data(), static_cast<SQLINTEGER>(text.size()));
  if (rc == SQL_NO_DATA) {
    return false;
  }
  if (!SQL_SUCCEEDED(rc)) {
    Fail("SQLExecDirect");
  }
  SQLSMALLINT count = 0;
  if (!SQL_SUCCEEDED(SQLNumResultCols(stmt_, &count))) {
    Fail("SQLNumResultCols");
  }
  if (count <= 0) {
    return false;
  }
  std::vector<SQLCHAR> name(256);
  for (SQLUSMALLINT i = 1; i <= static_cast<SQLUSMALLINT>(count); ++i) {
    SQLSMALLINT nameLength = 0, sqlType = 0, digits = 0, nullable = 0;
    SQLULEN size = 0;
    SQLRETURN described = SQLDescribeCol(stmt_, i, name.data(), static_cast<SQLSMALLINT>(name.size()),
                                         &nameLength, &sqlType, &size, &digits, &nullable);
    if (SQL_SUCCEEDED(described) && nameLength >= static_cast<SQLSMALLINT>(name.size())) {
      name.resize(static_cast<size_t>(nameLength) + 1);
      described = SQLDescribeCol(stmt_, i, name.data(), static_cast<SQLSMALLINT>(name.size()),
                                 &nameLength, &sqlType, &size, &digits, &nullable);
    }
    if (!SQL_SUCCEEDED(described)) {
      Fail("SQLDescribeCol");
    }
    SQLLEN isUnsigned = SQL_FALSE;
    if (IsIntegerType(sqlType)) {
      SQLColAttribute(stmt_, i, SQL_DESC_UNSIGNED, nullptr, 0, nullptr, &isUnsigned);
    }
    const AdoOdbcTypeMap map = AdoMapOdbcType(sqlType, isUnsigned == SQL_TRUE);
    AdoColumn column;
    column.name = Utf8ToWin1252(std::string(
        reinterpret_cast<const char*>(name.data()),
        std::min(static_cast<size_t>(std::max<SQLSMALLINT>(nameLength, 0)), name.size() - 1)));
    column.type = map.type;
    column.attributes = map.attributes;
    if (nullable == SQL_NULLABLE) {
      column.attributes |= adFldIsNullable | adFldMayBeNull;
    } else if (nullable == SQL_NULLABLE_UNKNOWN) {
      column.attributes |= adFldMayBeNull;
    }
    columns->push_back(column);
    types_.push_back(map.type);
  }
  return true;
}

bool OdbcRecordset::Fetch(std::vector<AdoCell>* row) {
  const SQLRETURN rc = SQLFetch(stmt_);
  if (rc == SQL_NO_DATA) {
    return false;
  }
  if (!SQL_SUCCEEDED(rc)) {
    Fail("SQLFetch");
  }
  row->clear();
  row->reserve(types_.size());
  for (size_t i = 0; i < types_.size(); ++i) {
    row->push_back(ReadCell(static_cast<SQLUSMALLINT>(i + 1), types_[i]));
  }
  return true;
}

void OdbcRecordset::Finish() noexcept {
  if (stmt_ == SQL_NULL_HSTMT) {
    return;
  }
  SQLFreeHandle(SQL_HANDLE_STMT, stmt_);
  stmt_ = SQL_NULL_HSTMT;
  std::vector<OdbcRecordset*>& readers = link_->readers;
  readers.erase(std::remove(readers.begin(), readers.end(), this), readers.end());
}

void OdbcRecordset::Fail(const char* call) {
  AdoErrors errors;
  AppendDiagnostics(SQL_HANDLE_STMT, stmt_, &errors);
  AppendDiagnostics(SQL_HANDLE_DBC, link_->dbc, &errors);
  link_->errors = WithFallback(std::move(errors), call);
  throw AdoError(link_->errors, kProviderSource);
}

AdoCell OdbcRecordset::CellFailure(const char* call) {
  AdoErrors errors;
  AppendDiagnostics(SQL_HANDLE_STMT, stmt_, &errors);
  const std::string state = errors.empty() ? std::string() : errors.front().sqlState;
  if (state == "22003" || state == "22008" || state == "22001") {
    return AdoCell(AdoVariant(), adFieldDataOverflow);
  }
  if (state == "22018" || state == "22007" || state == "07006") {
    return AdoCell(AdoVariant(), adFieldCantConvertValue);
  }
  AppendDiagnostics(SQL_HANDLE_DBC, link_->dbc, &errors);
  link_->errors = WithFallback(std::move(errors), call);
  throw AdoError(link_->errors, kProviderSource);
}

template <typename T>
bool OdbcRecordset::ReadFixed(SQLUSMALLINT column, SQLSMALLINT cType, T* value, AdoCell* cell) {
  SQLLEN indicator = 0;
  const SQLRETURN rc = SQLGetData(stmt_, column, cType, value, sizeof(T), &indicator);
  if (!SQL_SUCCEEDED(rc)) {
    *cell = CellFailure("SQLGetData");
    return false;
  }
  if (indicator == SQL_NULL_DATA) {
    *cell = AdoCell(AdoVariant::Null());
    return false;
  }
  return true;
}

AdoCell OdbcRecordset::ReadText(SQLUSMALLINT column) {
  std::u16string text;
  SQLWCHAR buffer[2048];
  const SQLLEN capacity = static_cast<SQLLEN>(sizeof buffer);
  for (;;) {
    SQLLEN indicator = 0;
    const SQLRETURN rc = SQLGetData(stmt_, column, SQL_C_WCHAR, buffer, capacity, &indicator);
    if (rc == SQL_NO_DATA) {
      break;
    }
    if (!SQL_SUCCEEDED(rc)) {
      return CellFailure("SQLGetData");
    }
    if (indicator == SQL_NULL_DATA) {
      return AdoCell(AdoVariant::Null());
    }
    // A part that filled the buffer leaves its last unit for the terminator.
    const bool truncated = rc == SQL_SUCCESS_WITH_INFO &&
                           (indicator == SQL_NO_TOTAL ||
                            indicator > capacity - static_cast<SQLLEN>(sizeof(SQLWCHAR)));
    const size_t units = truncated ? sizeof buffer / sizeof(SQLWCHAR) - 1
                                   : static_cast<size_t>(indicator) / sizeof(SQLWCHAR);
    text.append(reinterpret_cast<const char16_t*>(buffer), units);
    if (!truncated) {
      break;
    }
  }
  return AdoCell(AdoVariant::FromBstr(std::move(text)));
}

AdoCell OdbcRecordset::ReadBytes(SQLUSMALLINT column) {
  std::vector<uint8_t> bytes;
  unsigned char buffer[4096];
  const SQLLEN capacity = static_cast<SQLLEN>(sizeof buffer);
  for (;;) {
    SQLLEN indicator = 0;
    const SQLRETURN rc = SQLGetData(stmt_, column, SQL_C_BINARY, buffer, capacity, &indicator);
    if (rc == SQL_NO_DATA) {
      break;
    }
    if (!SQL_SUCCEEDED(rc)) {
      return CellFailure("SQLGetData");
    }
    if (indicator == SQL_NULL_DATA) {
      return AdoCell(AdoVariant::Null());
    }
    const bool truncated =
        rc == SQL_SUCCESS_WITH_INFO && (indicator == SQL_NO_TOTAL || indicator > capacity);
    const size_t size = truncated ? sizeof buffer : static_cast<size_t>(indicator);
    bytes.insert(bytes.end(), buffer, buffer + size);
    if (!truncated) {
      break;
    }
  }
  return AdoCell(AdoVariant::FromBytes(std::move(bytes)));
}

AdoCell OdbcRecordset::ReadDecimal(SQLUSMALLINT column) {
  // As text, so that no digit is lost on the way.
  SQLCHAR buffer[128];
  SQLLEN indicator = 0;
  const SQLRETURN rc = SQLGetData(stmt_, column, SQL_C_CHAR, buffer, sizeof buffer, &indicator);
  if (!SQL_SUCCEEDED(rc)) {
    return CellFailure("SQLGetData");
  }
  if (indicator == SQL_NULL_DATA) {
    return AdoCell(AdoVariant::Null());
  }
  if (rc == SQL_SUCCESS_WITH_INFO &&
      (indicator == SQL_NO_TOTAL || indicator >= static_cast<SQLLEN>(sizeof buffer))) {
    return AdoCell(AdoVariant(), adFieldDataOverflow);
  }
  const std::string text =
      TrimmedBlanks(std::string(reinterpret_cast<const char*>(buffer), static_cast<size_t>(indicator)));
  AdoDecimal value;
  if (!AdoDecimal::FromText(text, &value)) {
    return AdoCell(AdoVariant(),
                   IsNumericText(text) ? adFieldDataOverflow : adFieldCantConvertValue);
  }
  return AdoCell(AdoVariant::FromDecimal(value));
}

AdoCell OdbcRecordset::ReadCell(SQLUSMALLINT column, int32_t type) {
  AdoCell cell;
  switch (type) {
    case adBinary:
    case adVarBinary:
    case adLongVarBinary:
      return ReadBytes(column);
    case adNumeric:
      return ReadDecimal(column);
    case adBoolean: {
      unsigned char value = 0;
      return ReadFixed(column, SQL_C_BIT, &value, &cell) ? AdoCell(AdoVariant::FromBool(value != 0))
                                                         : cell;
    }
    case adTinyInt: {
      signed char value = 0;
      return ReadFixed(column, SQL_C_STINYINT, &value, &cell)
                 ? AdoCell(AdoVariant::FromI1(static_cast<int8_t>(value)))
                 : cell;
    }
    case adUnsignedTinyInt: {
      unsigned char value = 0;
      return ReadFixed(column, SQL_C_UTINYINT, &value, &cell) ? AdoCell(AdoVariant::FromUI1(value))
                                                              : cell;
    }
    case adSmallInt: {
      SQLSMALLINT value = 0;
      return ReadFixed(column, SQL_C_SSHORT, &value, &cell) ? AdoCell(AdoVariant::FromI2(value))
                                                            : cell;
    }
    case adUnsignedSmallInt: {
      SQLUSMALLINT value = 0;
      return ReadFixed(column, SQL_C_USHORT, &value, &cell) ? AdoCell(AdoVariant::FromUI2(value))
                                                            : cell;
    }
    case adInteger: {
      SQLINTEGER value = 0;
      return ReadFixed(column, SQL_C_SLONG, &value, &cell) ? AdoCell(AdoVariant::FromI4(value))
                                                           : cell;
    }
    case adUnsignedInt: {
      SQLUINTEGER value = 0;
      return ReadFixed(column, SQL_C_ULONG, &value, &cell) ? AdoCell(AdoVariant::FromUI4(value))
                                                           : cell;
    }
    case adBigInt: {
      SQLBIGINT value = 0;
      return ReadFixed(column, SQL_C_SBIGINT, &value, &cell) ? AdoCell(AdoVariant::FromI8(value))
                                                             : cell;
    }
    case adUnsignedBigInt: {
      SQLUBIGINT value = 0;
      return ReadFixed(column, SQL_C_UBIGINT, &value, &cell) ? AdoCell(AdoVariant::FromUI8(value))
                                                             : cell;
    }
    case adSingle: {
      SQLREAL value = 0;
      return ReadFixed(column, SQL_C_FLOAT, &value, &cell) ? AdoCell(AdoVariant::FromR4(value))
                                                           : cell;
    }
    case adDouble: {
      SQLDOUBLE value = 0;
      return ReadFixed(column, SQL_C_DOUBLE, &value, &cell) ? AdoCell(AdoVariant::FromR8(value))
                                                            : cell;
    }
    case adDBDate: {
      SQL_DATE_STRUCT value{};
      if (!ReadFixed(column, SQL_C_TYPE_DATE, &value, &cell)) {
        return cell;
      }
      if (value.month < 1 || value.month > 12 || value.day < 1 || value.day > 31) {
        return AdoCell(AdoVariant(), adFieldCantConvertValue);
      }
      return AdoCell(AdoVariant::FromDate(AdoOleDate(value.year, value.month, value.day)));
    }
    case adDBTime: {
      SQL_TIME_STRUCT value{};
      if (!ReadFixed(column, SQL_C_TYPE_TIME, &value, &cell)) {
        return cell;
      }
      if (value.hour > 23 || value.minute > 59 || value.second > 61) {
        return AdoCell(AdoVariant(), adFieldCantConvertValue);
      }
      return AdoCell(
          AdoVariant::FromDate(AdoOleDate(1899, 12, 30, value.hour, value.minute, value.second)));
    }
    case adDBTimeStamp: {
      SQL_TIMESTAMP_STRUCT value{};
      if (!ReadFixed(column, SQL_C_TYPE_TIMESTAMP, &value, &cell)) {
        return cell;
      }
      if (value.month < 1 || value.month > 12 || value.day < 1 || value.day > 31 ||
          value.hour > 23 || value.minute > 59 || value.second > 61) {
        return AdoCell(AdoVariant(), adFieldCantConvertValue);
      }
      return AdoCell(AdoVariant::FromDate(
          AdoOleDate(value.year, value.month, value.day, value.hour, value.minute, value.second,
                     static_cast<int32_t>(value.fraction / 1000000))));
    }
    default:
      return ReadText(column);
  }
}

}  // namespace

AdoOdbcTypeMap AdoMapOdbcType(int32_t sqlType, bool isUnsigned) {
  switch (sqlType) {
    case SQL_CHAR:
      return {adChar, adFldFixed};
    case SQL_VARCHAR:
      return {adVarChar, 0};
    case SQL_LONGVARCHAR:
      return {adLongVarChar, adFldLong};
    case SQL_WCHAR:
      return {adWChar, adFldFixed};
    case SQL_WVARCHAR:
      return {adVarWChar, 0};
    case SQL_WLONGVARCHAR:
      return {adLongVarWChar, adFldLong};
    case SQL_BIT:
      return {adBoolean, adFldFixed};
    case SQL_TINYINT:
      return {isUnsigned ? adUnsignedTinyInt : adTinyInt, adFldFixed};
    case SQL_SMALLINT:
      return {isUnsigned ? adUnsignedSmallInt : adSmallInt, adFldFixed};
    case SQL_INTEGER:
      return {isUnsigned ? adUnsignedInt : adInteger, adFldFixed};
    case SQL_BIGINT:
      return {isUnsigned ? adUnsignedBigInt : adBigInt, adFldFixed};
    case SQL_REAL:
      return {adSingle, adFldFixed};
    case SQL_FLOAT:
    case SQL_DOUBLE:
      return {adDouble, adFldFixed};
    case SQL_NUMERIC:
    case SQL_DECIMAL:
      return {adNumeric, adFldFixed};
    case SQL_TYPE_DATE:
    case SQL_DATE:
      return {adDBDate, adFldFixed};
    case SQL_TYPE_TIME:
    case SQL_TIME:
      return {adDBTime, adFldFixed};
    case SQL_TYPE_TIMESTAMP:
    case SQL_TIMESTAMP:
      return {adDBTimeStamp, adFldFixed};
    case SQL_BINARY:
      return {adBinary, adFldFixed};
    case SQL_VARBINARY:
      return {adVarBinary, 0};
    case SQL_LONGVARBINARY:
      return {adLongVarBinary, adFldLong};
    case SQL_GUID:
      return {adGUID, adFldFixed};
    default:
      return {adVarWChar, 0};
  }
}

AdoOdbcConnection::AdoOdbcConnection() : link_(std::make_shared<Link>()) { link_->owner = this; }

AdoOdbcConnection::~AdoOdbcConnection() {
  if (link_->open) {
    try {
      Close();
    } catch (...) {
      // Close only raises for a closed connection.
    }
  }
  link_->owner = nullptr;
}

int32_t AdoOdbcConnection::State() const { return link_->open ? adStateOpen : adStateClosed; }

void AdoOdbcConnection::Open(const std::string& connectionString, const std::string& user,
                             const std::string& password, int32_t /*options*/) {
  if (link_->open) {
    throw AdoError(kAdoErrObjectOpen, "The connection is already open.", kConnectionSource);
  }
  link_->errors.clear();
  AdoConnectionParams params = AdoParseConnectionString(connectionString);
  if (!user.empty()) {
    params.user = user;
  }
  if (!password.empty()) {
    params.password = password;
  }
  if (params.dataSource.empty()) {
    throw AdoError(kAdoErrInvalidArgument, "The connection string names no data source.",
                   kConnectionSource);
  }
  if (link_->env == SQL_NULL_HENV) {
    SQLHENV env = SQL_NULL_HENV;
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env))) {
      throw AdoError(kAdoErrProvider, "The ODBC driver manager could not be initialised.",
                     kConnectionSource);
    }
    SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    link_->env = env;
  }
  SQLHDBC dbc = SQL_NULL_HDBC;
  if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_DBC, link_->env, &dbc))) {
    AdoErrors errors;
    AppendDiagnostics(SQL_HANDLE_ENV, link_->env, &errors);
    link_->errors = WithFallback(std::move(errors), "SQLAllocHandle");
    throw AdoError(link_->errors, kProviderSource);
  }
  const SQLULEN loginTimeout = static_cast<SQLULEN>(std::max(0, ConnectionTimeout()));
  SQLSetConnectAttr(dbc, SQL_ATTR_LOGIN_TIMEOUT, reinterpret_cast<SQLPOINTER>(loginTimeout), 0);
  if ((Mode() & adModeReadWrite) == adModeRead) {
    SQLSetConnectAttr(dbc, SQL_ATTR_ACCESS_MODE, reinterpret_cast<SQLPOINTER>(SQL_MODE_READ_ONLY),
                      0);
  }

  // Three separate arguments: nothing in them is parsed as a key.
  const std::string dsn = Win1252ToUtf8(params.dataSource);
  const std::string userText = Win1252ToUtf8(params.user);
  const std::string passwordText = Win1252ToUtf8(params.password);
  std::vector<SQLCHAR> dsnArg(dsn.begin(), dsn.end()), userArg(userText.begin(), userText.end()),
      passwordArg(passwordText.begin(), passwordText.end());
  dsnArg.push_back(0);
  userArg.push_back(0);
  passwordArg.push_back(0);
  const SQLRETURN rc = SQLConnect(
      dbc, dsnArg.data(), static_cast<SQLSMALLINT>(dsn.size()),
      userText.empty() ? nullptr : userArg.data(), static_cast<SQLSMALLINT>(userText.size()),
      passwordText.empty() ? nullptr : passwordArg.data(),
      static_cast<SQLSMALLINT>(passwordText.size()));
  if (!SQL_SUCCEEDED(rc)) {
    AdoErrors errors;
    AppendDiagnostics(SQL_HANDLE_DBC, dbc, &errors);
    SQLFreeHandle(SQL_HANDLE_DBC, dbc);
    link_->errors = WithFallback(std::move(errors), "SQLConnect");
    throw AdoError(link_->errors, kProviderSource);
  }
  link_->dbc = dbc;
  link_->open = true;

  SQLCHAR dbmsName[256] = {0};
  SQLSMALLINT length = 0;
  link_->access = SQL_SUCCEEDED(SQLGetInfo(dbc, SQL_DBMS_NAME, dbmsName, sizeof dbmsName, &length)) &&
                  AsciiUpper(reinterpret_cast<const char*>(dbmsName)).find("ACCESS") !=
                      std::string::npos;
}

void AdoOdbcConnection::Close() {
  if (!link_->open) {
    throw AdoError(kAdoErrObjectClosed, "The operation is not allowed: the connection is closed.",
                   kConnectionSource);
  }
  const std::vector<OdbcRecordset*> readers = link_->readers;
  for (OdbcRecordset* reader : readers) {
    reader->Drop();
  }
  // A lost link refuses the disconnect; the handle is freed all the same and
  // the connection ends closed. An open transaction is rolled back first.
  if (!SQL_SUCCEEDED(SQLDisconnect(link_->dbc))) {
    SQLEndTran(SQL_HANDLE_DBC, link_->dbc, SQL_ROLLBACK);
    SQLDisconnect(link_->dbc);
  }
  SQLFreeHandle(SQL_HANDLE_DBC, link_->dbc);
  link_->dbc = SQL_NULL_HDBC;
  link_->open = false;
  link_->access = false;
}

const AdoErrors& AdoOdbcConnection::Errors() const { return link_->errors; }

std::unique_ptr<AdoRecordset> AdoOdbcConnection::CreateRecordset() {
  return std::make_unique<OdbcRecordset>(link_);
}

bool AdoOdbcConnection::IsAccessDriver() const { return link_->open && link_->access; }
