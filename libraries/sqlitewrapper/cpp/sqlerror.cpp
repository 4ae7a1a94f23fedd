/*
 * Turns a failed SQLite result into a typed C++ exception. CheckError lets success through, and
 * otherwise picks the reason, a pending stop or the connection's message, and hands it to
 * RaiseError, which composes the full message and chooses the class by result code. The exception
 * owns copies of its texts, so it can outlive the statement and connection it came from.
 */
#include "libraries/sqlitewrapper/cpp/sqlerror.h"

#include <sqlite3.h>

#include <cstring>
#include <string>

#include "platform/psignal.h"

namespace sqlite {

// Gives null for null, for "" and when memory runs out, so callers must expect null in each case.
// The copy is to be freed with sqlite3_free.
char* DupString(const char* text) {
  if (text == nullptr || *text == '\0') {
    return nullptr;
  }
  size_t size = std::strlen(text) + 1;
  char* copy = static_cast<char*>(sqlite3_malloc64(size));
  if (copy != nullptr) {
    std::memcpy(copy, text, size);
  }
  return copy;
}

SqlError::SqlError(const char* message, int32_t code, const char* where, const char* errorText,
                   const char* detail)
    : XException(message, code),
      where_(DupString(where)),
      errorText_(DupString(errorText)),
      detail_(DupString(detail)) {
  SetSecondary(errorText_);
}

SqlError::SqlError(const SqlError& other)
    : XException(other),
      where_(DupString(other.where_)),
      errorText_(DupString(other.errorText_)),
      detail_(DupString(other.detail_)) {}

SqlError& SqlError::operator=(const SqlError& other) {
  // The old texts are freed before the new ones are copied, so self-assignment would read freed
  // memory.
  if (this != &other) {
    XException::operator=(other);
    sqlite3_free(where_);
    sqlite3_free(errorText_);
    sqlite3_free(detail_);
    where_ = DupString(other.where_);
    errorText_ = DupString(other.errorText_);
    detail_ = DupString(other.detail_);
  }
  return *this;
}

SqlError::~SqlError() {
  sqlite3_free(where_);
  sqlite3_free(errorText_);
  sqlite3_free(detail_);
}

namespace {

template <class Error>
[[noreturn]] void Raise(const std::string& message, int32_t code, const char* where,
                        const char* errorText, const char* detail) {
  throw Error(message.c_str(), code, where, errorText, detail);
}

}  // namespace

void CheckError(bool ok, int32_t code, sqlite3* db, const char* where, const char* detail) {
  if (ok) {
    return;
  }
  // A statement or a wait that a stop request ended gives the stop as its
  // reason, in the words of every other step a stop ends.
  const int32_t primary = code & 0xff;
  // Both tests are needed: an interrupt or busy result without a stop signal stays an ordinary
  // SQLite error.
  if ((primary == SQLITE_INTERRUPT || primary == SQLITE_BUSY) && StopSignal() != 0) {
    try {
      ThrowIfStopped();
    } catch (const XException& stop) {
      // The stop's words replace SQLite's, but the code stays, so a busy result still arrives as
      // BusyError.
      RaiseError(code, stop.what(), where, detail);
    }
  }
  RaiseError(code, db != nullptr ? sqlite3_errmsg(db) : nullptr, where, detail);
}

void RaiseError(int32_t code, const char* errorText, const char* where, const char* detail) {
  // SQLite's printf prints a null text as nothing, which gives the double
  // blank after "Sql Error:" when there is no error text.
  char* composed = sqlite3_mprintf("Sql Error: %s (%s) (%s)", errorText, detail, where);
  std::string message = composed != nullptr ? composed : "";
  sqlite3_free(composed);
  // The low byte is the primary code: 266, a read error, gives 10 and so IOError, while the
  // exception keeps 266. No case needs a break, since Raise never returns.
  switch (code & 0xff) {
    case SQLITE_PERM:
      Raise<PermError>(message, code, where, errorText, detail);
    case SQLITE_ABORT:
      Raise<AbortError>(message, code, where, errorText, detail);
    case SQLITE_BUSY:
      Raise<BusyError>(message, code, where, errorText, detail);
    case SQLITE_IOERR:
      Raise<IOError>(message, code, where, errorText, detail);
    case SQLITE_MISMATCH:
      Raise<DataTypeMismatchError>(message, code, where, errorText, detail);
    default:
      Raise<SqlError>(message, code, where, errorText, detail);
  }
}

}  // namespace sqlite
