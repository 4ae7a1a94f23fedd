#include "platform/adoodbc.h"

#include <sql.h>
#include <sqlext.h>
#include <sqlucode.h>

#include <algorithm>
#include <cstring>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/adodialect.h"
#include "platform/adoodbctypes.h"
#include "platform/codepage.h"
#include "platform/pstopwatcher.h"

static_assert(sizeof(SQLWCHAR) == sizeof(char16_t), "ODBC wide text must be UTF-16");

using adoodbc::AsciiUpper;
using adoodbc::FixedCell;
using adoodbc::FixedFormat;
using adoodbc::FixedFormatOf;
using adoodbc::IsBinaryType;
using adoodbc::IsIntegerType;
using adoodbc::IsPlainAscii;
using adoodbc::kDecimalTextBytes;
using adoodbc::NarrowText;

namespace {

const char kConnectionSource[] = "AdoConnection";
const char kProviderSource[] = "ODBC";
const SQLSMALLINT kMaxDiagnostics = 50;

class OdbcRecordset;

void AppendDiagnostics(SQLSMALLINT handleType, SQLHANDLE handle, AdoErrors* errors,
                       bool timeoutSet = false) {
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
        Utf8ToWin1252(std::string(reinterpret_cast<const char*>(message.data()), size)),
        timeoutSet));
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

// The driver's answer to an identifier-case question; unknown when it
// gives none or one outside the four of the ODBC API.
AdoIdentifierCase IdentifierCaseInfo(SQLHDBC dbc, SQLUSMALLINT question) {
  SQLUSMALLINT answer = 0;
  if (!SQL_SUCCEEDED(SQLGetInfo(dbc, question, &answer, sizeof answer, nullptr))) {
    return adIdentifierCaseUnknown;
  }
  switch (answer) {
    case SQL_IC_UPPER:
      return adIdentifierCaseUpper;
    case SQL_IC_LOWER:
      return adIdentifierCaseLower;
    case SQL_IC_SENSITIVE:
      return adIdentifierCaseSensitive;
    case SQL_IC_MIXED:
      return adIdentifierCaseMixed;
    default:
      return adIdentifierCaseUnknown;
  }
}

// Ends a connected handle's link and frees it. A lost link refuses the
// disconnect; the handle is freed all the same. An open transaction is
// rolled back first.
void DisconnectAndFree(SQLHDBC dbc) {
  if (!SQL_SUCCEEDED(SQLDisconnect(dbc))) {
    SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_ROLLBACK);
    SQLDisconnect(dbc);
  }
  SQLFreeHandle(SQL_HANDLE_DBC, dbc);
}

// Runs a statement that returns no rows on a new connection; false with
// the driver's records when it fails.
bool RunSessionSetup(SQLHDBC dbc, const char* sql, int32_t timeout, AdoErrors* errors) {
  SQLHSTMT stmt = SQL_NULL_HSTMT;
  if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt))) {
    AppendDiagnostics(SQL_HANDLE_DBC, dbc, errors);
    return false;
  }
  const SQLULEN seconds = static_cast<SQLULEN>(std::max(0, timeout));
  SQLSetStmtAttr(stmt, SQL_ATTR_QUERY_TIMEOUT, reinterpret_cast<SQLPOINTER>(seconds), 0);
  std::vector<SQLCHAR> statement(sql, sql + std::strlen(sql) + 1);
  SQLRETURN rc = SQL_ERROR;
  {
    const PBlockingCall call([stmt] { SQLCancel(stmt); });
    rc = SQLExecDirect(stmt, statement.data(), SQL_NTS);
  }
  const bool ok = SQL_SUCCEEDED(rc) || rc == SQL_NO_DATA;
  if (!ok) {
    AppendDiagnostics(SQL_HANDLE_STMT, stmt, errors, seconds > 0);
  }
  SQLFreeHandle(SQL_HANDLE_STMT, stmt);
  return ok;
}

}  // namespace

struct AdoOdbcConnection::Link {
  ~Link() {
    if (dbc != SQL_NULL_HDBC) {
      const PBlockingCall call;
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
  // Whether SQLGetData may read any column, bound or not, after a fetch into
  // bound buffers; asked once per connection.
  bool getDataAnyColumn = false;
  // How the driver hands over texts: wide, or only narrow (UTF-8), as
  // ANSI drivers do, refusing wide ones with 07006. Learnt from the first
  // text value read; until then texts are read one by one, since a bound
  // buffer the driver refuses fails the whole fetch, row and all.
  enum class TextFetch { kUnknown, kWide, kNarrow };
  TextFetch textFetch = TextFetch::kUnknown;
  // Whether bound texts of a driver that gives wide ones are fetched narrow
  // all the same: drivers that keep UTF-8 (SQLite's) hand it over as it is,
  // where a wide fetch converts and allocates for every value. Only plain
  // ASCII is taken from the narrow buffer; any other value is read again
  // wide, so every text is the one the wide read gives. Cleared for the
  // connection when a narrow fetch fails.
  bool narrowBound = true;
  // SQL_IDENTIFIER_CASE and SQL_QUOTED_IDENTIFIER_CASE, asked at the connect.
  AdoIdentifierCase bareCase = adIdentifierCaseUnknown;
  AdoIdentifierCase quotedCase = adIdentifierCaseUnknown;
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
  bool FetchRow(AdoRowStore* rows) override;
  void Finish() noexcept override;

 private:
  [[noreturn]] void Fail(const char* call);
  // Marks a driver call on the statement that a stop request may cancel
  // from another thread.
  PBlockingCall CancellableCall() {
    return PBlockingCall([this] { SQLCancel(stmt_); });
  }
  // SQLFetch of the next row: SQL_NO_DATA after the last one, else whether
  // its values are all in their buffers (SQL_SUCCESS) or must be read one
  // by one. Raises when the fetch fails.
  SQLRETURN FetchNext();
  // Binds every column whose value fits a buffer of known size; binary
  // columns stay unbound and are read with SQLGetData.
  void BindColumns(const std::vector<SQLULEN>& sizes);
  // The current row's value of a column, from its bound buffer when the
  // value is all there, else read with SQLGetData.
  AdoCell BoundCell(size_t index);
  AdoCell ReadCell(SQLUSMALLINT column, int32_t type);
  // Reads a value in parts with SQLGetData as cType, appending them to
  // value; terminated for texts, whose parts end in a terminator. False
  // when a call fails.
  template <typename Container>
  bool ReadParts(SQLUSMALLINT column, SQLSMALLINT cType, bool terminated, Container* value,
                 bool* isNull);
  AdoCell ReadText(SQLUSMALLINT column);
  AdoCell ReadNarrowText(SQLUSMALLINT column);
  AdoCell ReadBytes(SQLUSMALLINT column);
  // Whether the statement's last failure is the driver refusing wide
  // characters.
  bool RefusedWideText();
  // Binds the texts too once the connection knows how to read them.
  void BindTextsWhenKnown();
  // A value the driver could not hand over: a status for conversion
  // problems, a raised failure for anything else.
  AdoCell CellFailure(const char* call);

  // Where a bound column's value lands in the row buffer.
  struct Binding {
    SQLSMALLINT cType = 0;  // 0: not bound
    bool text = false;      // a text, wide or narrow by cType
    bool checked = false;   // narrow for a driver that gives wide texts
    SQLLEN width = 0;       // bytes of the value's buffer
    size_t offset = 0;
    SQLLEN indicator = 0;
  };

  std::shared_ptr<Link> link_;
  SQLHSTMT stmt_ = SQL_NULL_HSTMT;
  std::vector<int32_t> types_;
  std::vector<Binding> bindings_;  // one per column while bound, else empty
  std::vector<SQLULEN> sizes_;     // the columns' declared sizes
  bool textsUnbound_ = false;      // texts left to SQLGetData until known
  bool rebind_ = false;            // the columns are bound anew after this row
  std::vector<unsigned char> rowBuffer_;
  SQLUSMALLINT rowStatus_ = SQL_ROW_SUCCESS;
  bool timeoutSet_ = false;  // whether the statement runs under a query time-out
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
  const PBlockingCall call = CancellableCall();
  const SQLULEN timeout = static_cast<SQLULEN>(std::max(0, link_->owner->CommandTimeout()));
  timeoutSet_ = timeout > 0;
  SQLSetStmtAttr(stmt_, SQL_ATTR_QUERY_TIMEOUT, reinterpret_cast<SQLPOINTER>(timeout), 0);

  const std::string text = Win1252ToUtf8(link_->access ? source : AdoRewriteAccessDates(source));
  std::vector<SQLCHAR> statement(text.begin(), text.end());
  statement.push_back(0);
  const SQLRETURN rc = SQLExecDirect(stmt_, statement.data(), static_cast<SQLINTEGER>(text.size()));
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
  std::vector<SQLULEN> sizes;
  for (SQLUSMALLINT i = 1; i <= static_cast<SQLUSMALLINT>(count); ++i) {
    SQLSMALLINT nameLength = 0, sqlType = 0, digits = 0, nullable = 0;
    SQLULEN size = 0;
    SQLRETURN described =
        SQLDescribeCol(stmt_, i, name.data(), static_cast<SQLSMALLINT>(name.size()), &nameLength,
                       &sqlType, &size, &digits, &nullable);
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
    sizes.push_back(size);
  }
  BindColumns(sizes);
  return true;
}

SQLRETURN OdbcRecordset::FetchNext() {
  rowStatus_ = SQL_ROW_NOROW;
  const SQLRETURN rc = SQLFetch(stmt_);
  if (rc == SQL_NO_DATA) {
    return rc;
  }
  const bool bound = !bindings_.empty();
  // A value that failed to convert into its buffer fails the whole fetch
  // of a bound row; read one value at a time, it gets its status instead.
  if (!SQL_SUCCEEDED(rc) && !(bound && rowStatus_ == SQL_ROW_ERROR)) {
    Fail("SQLFetch");
  }
  if (!SQL_SUCCEEDED(rc) && link_->narrowBound && link_->textFetch == Link::TextFetch::kWide) {
    // Perhaps a text the driver could not give narrow: wide from now on.
    link_->narrowBound = false;
    rebind_ = true;
  }
  // A warning (a text longer than its buffer, mostly) may concern any
  // value: the row is read again one value at a time, as without buffers.
  return bound && rc == SQL_SUCCESS ? SQL_SUCCESS : SQL_SUCCESS_WITH_INFO;
}

bool OdbcRecordset::Fetch(std::vector<AdoCell>* row) {
  const PBlockingCall call = CancellableCall();
  const SQLRETURN rc = FetchNext();
  if (rc == SQL_NO_DATA) {
    return false;
  }
  row->clear();
  row->reserve(types_.size());
  for (size_t i = 0; i < types_.size(); ++i) {
    row->push_back(rc == SQL_SUCCESS ? BoundCell(i)
                                     : ReadCell(static_cast<SQLUSMALLINT>(i + 1), types_[i]));
  }
  BindTextsWhenKnown();
  return true;
}

bool OdbcRecordset::FetchRow(AdoRowStore* rows) {
  const PBlockingCall call = CancellableCall();
  const SQLRETURN rc = FetchNext();
  if (rc == SQL_NO_DATA) {
    return false;
  }
  rows->BeginRow();
  try {
    for (size_t i = 0; i < types_.size(); ++i) {
      if (rc != SQL_SUCCESS) {
        rows->AddCell(ReadCell(static_cast<SQLUSMALLINT>(i + 1), types_[i]));
        continue;
      }
      // A text that is all in its buffer goes straight into the store.
      const Binding& binding = bindings_[i];
      const unsigned char* data = rowBuffer_.data() + binding.offset;
      if (binding.text && binding.cType == SQL_C_WCHAR && binding.indicator >= 0 &&
          binding.indicator <= binding.width - static_cast<SQLLEN>(sizeof(SQLWCHAR))) {
        const size_t units = static_cast<size_t>(binding.indicator) / sizeof(SQLWCHAR);
        rows->AddText(std::u16string_view(reinterpret_cast<const char16_t*>(data), units));
      } else if (binding.checked && binding.indicator >= 0 && binding.indicator < binding.width &&
                 IsPlainAscii(data, static_cast<size_t>(binding.indicator))) {
        rows->AddAsciiText(std::string_view(reinterpret_cast<const char*>(data),
                                            static_cast<size_t>(binding.indicator)));
      } else {
        rows->AddCell(BoundCell(i));
      }
    }
  } catch (...) {
    rows->CancelRow();
    throw;
  }
  rows->EndRow();
  BindTextsWhenKnown();
  return true;
}

void OdbcRecordset::BindTextsWhenKnown() {
  if (!rebind_ && (!textsUnbound_ || link_->textFetch == Link::TextFetch::kUnknown)) {
    return;
  }
  rebind_ = false;
  SQLFreeStmt(stmt_, SQL_UNBIND);
  const std::vector<SQLULEN> sizes = sizes_;
  BindColumns(sizes);
}

void OdbcRecordset::Finish() noexcept {
  if (stmt_ == SQL_NULL_HSTMT) {
    return;
  }
  {
    // A driver may wait for the server to close the statement's cursor.
    const PBlockingCall call;
    SQLFreeHandle(SQL_HANDLE_STMT, stmt_);
  }
  stmt_ = SQL_NULL_HSTMT;
  bindings_.clear();
  rowBuffer_.clear();
  std::vector<OdbcRecordset*>& readers = link_->readers;
  readers.erase(std::remove(readers.begin(), readers.end(), this), readers.end());
}

void OdbcRecordset::Fail(const char* call) {
  AdoErrors errors;
  AppendDiagnostics(SQL_HANDLE_STMT, stmt_, &errors, timeoutSet_);
  AppendDiagnostics(SQL_HANDLE_DBC, link_->dbc, &errors);
  link_->errors = WithFallback(std::move(errors), call);
  throw AdoError(link_->errors, kProviderSource);
}

AdoCell OdbcRecordset::CellFailure(const char* call) {
  AdoErrors errors;
  AppendDiagnostics(SQL_HANDLE_STMT, stmt_, &errors, timeoutSet_);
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

// Text columns are bound with room for this many UTF-16 units (the
// declared size when smaller); a longer value is read with SQLGetData.
constexpr SQLULEN kBoundTextUnits = 256;
// Some drivers (SQLite's) hold texts longer than the declared size.
constexpr SQLULEN kMinBoundTextUnits = 32;

size_t Aligned(size_t offset) { return (offset + 7) & ~static_cast<size_t>(7); }

void OdbcRecordset::BindColumns(const std::vector<SQLULEN>& sizes) {
  bindings_.clear();
  rowBuffer_.clear();
  sizes_ = sizes;
  textsUnbound_ = false;
  if (!link_->getDataAnyColumn) {
    return;
  }
  std::vector<Binding> bindings(types_.size());
  size_t total = 0;
  for (size_t i = 0; i < types_.size(); ++i) {
    Binding& binding = bindings[i];
    const FixedFormat fixed = FixedFormatOf(types_[i]);
    if (fixed.cType != 0) {
      binding.cType = fixed.cType;
      binding.width = fixed.width;
    } else if (!IsBinaryType(types_[i]) && link_->textFetch == Link::TextFetch::kUnknown) {
      textsUnbound_ = true;
      continue;
    } else if (!IsBinaryType(types_[i])) {
      const SQLULEN units = sizes[i] > 0 && sizes[i] < kBoundTextUnits
                                ? std::max(sizes[i] + 1, kMinBoundTextUnits)
                                : kBoundTextUnits;
      binding.text = true;
      if (link_->textFetch == Link::TextFetch::kNarrow || link_->narrowBound) {
        // Up to three UTF-8 bytes a unit, and the terminator.
        binding.cType = SQL_C_CHAR;
        binding.width = static_cast<SQLLEN>(units * 3 + 1);
        binding.checked = link_->textFetch == Link::TextFetch::kWide;
      } else {
        binding.cType = SQL_C_WCHAR;
        binding.width = static_cast<SQLLEN>(units * sizeof(SQLWCHAR));
      }
    } else {
      continue;
    }
    binding.offset = total;
    total = Aligned(total + static_cast<size_t>(binding.width));
  }
  rowBuffer_.assign(total, 0);
  for (size_t i = 0; i < bindings.size(); ++i) {
    Binding& binding = bindings[i];
    if (binding.cType == 0) {
      continue;
    }
    if (!SQL_SUCCEEDED(SQLBindCol(stmt_, static_cast<SQLUSMALLINT>(i + 1), binding.cType,
                                  rowBuffer_.data() + binding.offset, binding.width,
                                  &binding.indicator))) {
      // Without its buffers the statement still reads value by value.
      SQLFreeStmt(stmt_, SQL_UNBIND);
      rowBuffer_.clear();
      return;
    }
  }
  SQLSetStmtAttr(stmt_, SQL_ATTR_ROW_STATUS_PTR, &rowStatus_, 0);
  bindings_ = std::move(bindings);
}

bool OdbcRecordset::RefusedWideText() {
  SQLCHAR state[6] = {0};
  SQLINTEGER nativeError = 0;
  SQLSMALLINT length = 0;
  SQLCHAR message[8];
  const SQLRETURN rc = SQLGetDiagRec(SQL_HANDLE_STMT, stmt_, 1, state, &nativeError, message,
                                     sizeof message, &length);
  return SQL_SUCCEEDED(rc) && std::strcmp(reinterpret_cast<const char*>(state), "07006") == 0;
}

AdoCell OdbcRecordset::BoundCell(size_t index) {
  const Binding& binding = bindings_[index];
  const SQLUSMALLINT column = static_cast<SQLUSMALLINT>(index + 1);
  if (binding.cType == 0) {
    return ReadCell(column, types_[index]);
  }
  const unsigned char* data = rowBuffer_.data() + binding.offset;
  if (!binding.text) {
    return FixedCell(types_[index], data, binding.indicator);
  }
  if (binding.indicator == SQL_NULL_DATA) {
    return AdoCell(AdoVariant::Null());
  }
  const SQLLEN unit = binding.cType == SQL_C_WCHAR ? sizeof(SQLWCHAR) : 1;
  // The last unit is the terminator's.
  if (binding.indicator < 0 || binding.indicator > binding.width - unit) {
    return ReadText(column);
  }
  if (binding.checked) {
    if (!IsPlainAscii(data, static_cast<size_t>(binding.indicator))) {
      return ReadText(column);
    }
    return AdoCell(AdoVariant::FromBstr(std::u16string(data, data + binding.indicator)));
  }
  if (binding.cType == SQL_C_CHAR) {
    return AdoCell(AdoVariant::FromBstr(
        NarrowText(reinterpret_cast<const char*>(data), static_cast<size_t>(binding.indicator))));
  }
  return AdoCell(AdoVariant::FromBstr(
      std::u16string(reinterpret_cast<const char16_t*>(data),
                     static_cast<size_t>(binding.indicator) / sizeof(SQLWCHAR))));
}

// The first part of a value; most values fit it.
constexpr SQLLEN kFirstPartBytes = 4096;
// No part is larger, so that a driver's wrong length cannot ask for more
// memory than a value could hold, and a long value is still read in few parts.
constexpr SQLLEN kLargestPartBytes = SQLLEN{64} << 20;

template <typename Container>
bool OdbcRecordset::ReadParts(SQLUSMALLINT column, SQLSMALLINT cType, bool terminated,
                              Container* value, bool* isNull) {
  using Unit = typename Container::value_type;
  const SQLLEN unit = static_cast<SQLLEN>(sizeof(Unit));
  // A text part that fills its buffer leaves its last unit to the terminator.
  const SQLLEN terminator = terminated ? unit : 0;
  alignas(8) char first[kFirstPartBytes];
  *isNull = false;
  value->clear();
  size_t filled = 0;  // units read so far
  SQLLEN part = kFirstPartBytes;
  bool toldRest = false;
  // Drivers convert the whole rest of a value at every call, so the parts
  // after the first hold all that the driver says is left: a long value
  // costs two calls, not one per few kilobytes.
  for (;;) {
    if (filled > 0) {
      value->resize(filled + static_cast<size_t>(part / unit));
    }
    void* buffer = filled > 0 ? static_cast<void*>(value->data() + filled) : first;
    SQLLEN indicator = 0;
    const SQLRETURN rc = SQLGetData(stmt_, column, cType, buffer, part, &indicator);
    if (rc == SQL_NO_DATA) {
      value->resize(filled);
      return true;
    }
    if (!SQL_SUCCEEDED(rc)) {
      value->resize(filled);
      return false;
    }
    if (indicator == SQL_NULL_DATA) {
      value->clear();
      *isNull = true;
      return true;
    }
    const SQLLEN room = part - terminator;
    const bool truncated =
        rc == SQL_SUCCESS_WITH_INFO && (indicator == SQL_NO_TOTAL || indicator > room);
    const SQLLEN bytes = truncated ? room : std::max<SQLLEN>(indicator, 0);
    const size_t units = static_cast<size_t>(bytes / unit);
    if (filled == 0) {
      const Unit* begin = reinterpret_cast<const Unit*>(first);
      value->assign(begin, begin + units);
    } else {
      value->resize(filled + units);
    }
    filled += units;
    if (!truncated) {
      return true;
    }
    // A driver whose length fell short of the truth gets parts that double
    // from then on, as one that never tells it.
    SQLLEN next = std::min(part, kLargestPartBytes / 2) * 2;
    if (indicator != SQL_NO_TOTAL) {
      const SQLLEN rest = std::min(indicator - room + terminator, kLargestPartBytes);
      next = toldRest ? std::max(next, rest) : rest;
      toldRest = true;
    }
    part = std::max((next + unit - 1) / unit * unit, terminator + unit);
  }
}

AdoCell OdbcRecordset::ReadText(SQLUSMALLINT column) {
  if (link_->textFetch == Link::TextFetch::kNarrow) {
    return ReadNarrowText(column);
  }
  std::u16string text;
  bool isNull = false;
  if (!ReadParts(column, SQL_C_WCHAR, true, &text, &isNull)) {
    // A refusal hands nothing over, so the value is all there to read narrow.
    if (text.empty() && link_->textFetch == Link::TextFetch::kUnknown && RefusedWideText()) {
      link_->textFetch = Link::TextFetch::kNarrow;
      return ReadNarrowText(column);
    }
    return CellFailure("SQLGetData");
  }
  if (isNull) {
    return AdoCell(AdoVariant::Null());
  }
  link_->textFetch = Link::TextFetch::kWide;
  return AdoCell(AdoVariant::FromBstr(std::move(text)));
}

AdoCell OdbcRecordset::ReadNarrowText(SQLUSMALLINT column) {
  std::string bytes;
  bool isNull = false;
  if (!ReadParts(column, SQL_C_CHAR, true, &bytes, &isNull)) {
    return CellFailure("SQLGetData");
  }
  if (isNull) {
    return AdoCell(AdoVariant::Null());
  }
  return AdoCell(AdoVariant::FromBstr(NarrowText(bytes.data(), bytes.size())));
}

AdoCell OdbcRecordset::ReadBytes(SQLUSMALLINT column) {
  std::vector<uint8_t> bytes;
  bool isNull = false;
  if (!ReadParts(column, SQL_C_BINARY, false, &bytes, &isNull)) {
    return CellFailure("SQLGetData");
  }
  if (isNull) {
    return AdoCell(AdoVariant::Null());
  }
  return AdoCell(AdoVariant::FromBytes(std::move(bytes)));
}

AdoCell OdbcRecordset::ReadCell(SQLUSMALLINT column, int32_t type) {
  if (IsBinaryType(type)) {
    return ReadBytes(column);
  }
  const FixedFormat format = FixedFormatOf(type);
  if (format.cType == 0) {
    return ReadText(column);
  }
  alignas(8) unsigned char buffer[kDecimalTextBytes] = {};
  SQLLEN indicator = 0;
  const SQLRETURN rc = SQLGetData(stmt_, column, format.cType, buffer, format.width, &indicator);
  if (!SQL_SUCCEEDED(rc)) {
    return CellFailure("SQLGetData");
  }
  return FixedCell(type, buffer, indicator);
}

}  // namespace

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

void AdoOdbcConnection::Open(const std::string& dataSource, const std::string& user,
                             const std::string& password, int32_t /*options*/) {
  if (link_->open) {
    throw AdoError(kAdoErrObjectOpen, "The connection is already open.", kConnectionSource);
  }
  link_->errors.clear();
  if (dataSource.empty()) {
    throw AdoError(kAdoErrInvalidArgument, "The connection names no data source.",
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
  const std::string dsn = Win1252ToUtf8(dataSource);
  const std::string userText = Win1252ToUtf8(user);
  const std::string passwordText = Win1252ToUtf8(password);
  std::vector<SQLCHAR> dsnArg(dsn.begin(), dsn.end()), userArg(userText.begin(), userText.end()),
      passwordArg(passwordText.begin(), passwordText.end());
  dsnArg.push_back(0);
  userArg.push_back(0);
  passwordArg.push_back(0);
  // No cancel reaches a login; the login time-out ends it, or a stop
  // request's grace time.
  const PBlockingCall call;
  const SQLRETURN rc = SQLConnect(dbc, dsnArg.data(), static_cast<SQLSMALLINT>(dsn.size()),
                                  userText.empty() ? nullptr : userArg.data(),
                                  static_cast<SQLSMALLINT>(userText.size()),
                                  passwordText.empty() ? nullptr : passwordArg.data(),
                                  static_cast<SQLSMALLINT>(passwordText.size()));
  if (!SQL_SUCCEEDED(rc)) {
    AdoErrors errors;
    AppendDiagnostics(SQL_HANDLE_DBC, dbc, &errors);
    SQLFreeHandle(SQL_HANDLE_DBC, dbc);
    link_->errors = WithFallback(std::move(errors), "SQLConnect");
    throw AdoError(link_->errors, kProviderSource);
  }

  SQLCHAR dbmsName[256] = {0};
  SQLSMALLINT length = 0;
  const std::string dbms =
      SQL_SUCCEEDED(SQLGetInfo(dbc, SQL_DBMS_NAME, dbmsName, sizeof dbmsName, &length))
          ? std::string(reinterpret_cast<const char*>(dbmsName))
          : std::string();
  // Every connect, a reconnect too, comes through here: no session that
  // would misread the program's texts is ever used, and one whose set-up
  // fails fails the open with the provider's reason.
  if (const char* setup = AdoSessionSetupStatement(dbms)) {
    AdoErrors errors;
    if (!RunSessionSetup(dbc, setup, CommandTimeout(), &errors)) {
      DisconnectAndFree(dbc);
      link_->errors = WithFallback(std::move(errors), "SQLExecDirect");
      throw AdoError(link_->errors, kProviderSource);
    }
  }
  link_->dbc = dbc;
  link_->open = true;
  link_->access = AsciiUpper(dbms).find("ACCESS") != std::string::npos;
  SQLUINTEGER getData = 0;
  link_->getDataAnyColumn =
      SQL_SUCCEEDED(SQLGetInfo(dbc, SQL_GETDATA_EXTENSIONS, &getData, sizeof getData, nullptr)) &&
      (getData & SQL_GD_BOUND) != 0 && (getData & SQL_GD_ANY_COLUMN) != 0;
  link_->bareCase = IdentifierCaseInfo(dbc, SQL_IDENTIFIER_CASE);
  link_->quotedCase = IdentifierCaseInfo(dbc, SQL_QUOTED_IDENTIFIER_CASE);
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
  // The connection ends closed, even over a lost link.
  const PBlockingCall call;
  DisconnectAndFree(link_->dbc);
  link_->dbc = SQL_NULL_HDBC;
  link_->open = false;
  link_->access = false;
  link_->getDataAnyColumn = false;
  link_->textFetch = Link::TextFetch::kUnknown;
  link_->narrowBound = true;
  link_->bareCase = adIdentifierCaseUnknown;
  link_->quotedCase = adIdentifierCaseUnknown;
}

const AdoErrors& AdoOdbcConnection::Errors() const { return link_->errors; }

bool AdoOdbcConnection::IsConnectionDead() const {
  if (!link_->open) {
    return false;
  }
  SQLUINTEGER dead = SQL_CD_FALSE;
  return SQL_SUCCEEDED(
             SQLGetConnectAttr(link_->dbc, SQL_ATTR_CONNECTION_DEAD, &dead, 0, nullptr)) &&
         dead == SQL_CD_TRUE;
}

AdoIdentifierCase AdoOdbcConnection::IdentifierCase(bool quoted) const {
  if (!link_->open) return adIdentifierCaseUnknown;
  return quoted ? link_->quotedCase : link_->bareCase;
}

std::unique_ptr<AdoRecordset> AdoOdbcConnection::CreateRecordset() {
  return std::make_unique<OdbcRecordset>(link_);
}

bool AdoOdbcConnection::IsAccessDriver() const { return link_->open && link_->access; }
