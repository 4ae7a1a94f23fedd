// The errors of the SQLite wrapper. Every failed SQLite call and every call
// made in the wrong state is thrown as SqlError or, by the primary result
// code, as one of its subclasses; callers catch them as XException.
#pragma once

#include <cstdint>

#include "foundation/xexception.h"

struct sqlite3;

namespace sqlite {

// A copy made with SQLite's allocator, to be released with sqlite3_free; a
// null or empty source gives null.
char* DupString(const char* text);

// XException's code is the full SQLite result code (extended bits kept), -1
// for a check of the wrapper's own, 101 for a text that holds no statement.
// XException's secondary text is the SQLite error text below.
class SqlError : public XException {
 public:
  SqlError(const char* message, int32_t code, const char* where, const char* errorText,
           const char* detail);
  SqlError(const SqlError& other);
  SqlError& operator=(const SqlError& other);
  ~SqlError() override;

  // Each of these is null when its source was null or empty.
  // The operation that failed, such as "sqlite::Database::Execute".
  const char* Where() const { return where_; }
  // SQLite's error message of the connection when the failure was raised
  // (RaiseError: the wrapper's reason).
  const char* ErrorText() const { return errorText_; }
  // The caller's detail, such as "failed" or a file path.
  const char* Detail() const { return detail_; }

 private:
  char* where_ = nullptr;
  char* errorText_ = nullptr;
  char* detail_ = nullptr;
};

class PermError : public SqlError {
 public:
  using SqlError::SqlError;
};

class AbortError : public SqlError {
 public:
  using SqlError::SqlError;
};

class BusyError : public SqlError {
 public:
  using SqlError::SqlError;
};

class IOError : public SqlError {
 public:
  using SqlError::SqlError;
};

class DataTypeMismatchError : public SqlError {
 public:
  using SqlError::SqlError;
};

// Does nothing when ok; otherwise throws the error class chosen by the low
// eight bits of code, with the message "Sql Error: <SQLite's message of db>
// (<detail>) (<where>)". db may be null when no connection is at hand.
// Once a stop is requested, an interrupt or busy code gets the stop's words
// ("Stopped by signal 15.") in place of SQLite's message.
void CheckError(bool ok, int32_t code, sqlite3* db, const char* where, const char* detail);
// Throws as CheckError does, with errorText in place of SQLite's message:
// the wrapper's own reason for refusing a call before SQLite saw it.
[[noreturn]] void RaiseError(int32_t code, const char* errorText, const char* where,
                             const char* detail);

}  // namespace sqlite
